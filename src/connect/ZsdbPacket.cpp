#include "connect/ZsdbPacket.h"

#include <sys/random.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "tables/TableCodec.h"

namespace connection {

bool ReadZsdbHead(const void* block, size_t length, ZSDB_DataHead* head) {
    if (!block || length < kZsdbHeadSize) return false;
    memcpy(head, block, kZsdbHeadSize);
    if (head->headSize < static_cast<int8_t>(kZsdbHeadSize) || head->nDataLen < 0) return false;
    return static_cast<uint64_t>(head->headSize) + static_cast<uint64_t>(head->nDataLen) <= length;
}

namespace {

// A fresh value from the kernel. No object holds a device open: packets made from destructors at
// thread or process exit, after every thread_local and static object may be gone, still get one.
uint32_t KernelRandom() {
    uint32_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof r)) return r;
    // Without kernel randomness (entropy not ready yet): a per-thread sequence of trivially
    // destructible state, seeded from the clock and the thread.
    thread_local uint64_t state = 0;
    if (state == 0)
        state = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                reinterpret_cast<uintptr_t>(&state) ^ 0x9E3779B97F4A7C15ull;
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(z ^ (z >> 31));
}

}  // namespace

uint16_t RandomU16() {
    uint32_t r = KernelRandom();
    uint32_t seed = r % 2147483647u;
    std::minstd_rand engine(seed == 0 ? 1 : seed);
    std::uniform_int_distribution<int> draw(0, 65536);
    // 65536 does not fit and wraps to 0.
    return static_cast<uint16_t>(draw(engine));
}

void FillHead(uint8_t* packet, int kind, int channel, const void* payload, size_t length, bool compressed) {
    ZSDB_DataHead head{};
    head.headSize = static_cast<int8_t>(kZsdbHeadSize);
    head.version = 1;
    head.packetType = static_cast<int16_t>(kind);
    head.randomId = static_cast<int16_t>(RandomU16());
    head.unused = compressed ? kZsdbFlagLz4 : 0;
    head.nChannel = channel;
    head.nDataLen = static_cast<int32_t>(length);
    memcpy(packet, &head, kZsdbHeadSize);
    if (payload && length) memcpy(packet + kZsdbHeadSize, payload, length);
}

std::unique_ptr<ZsdbPacket> ZsdbPacket::New(int kind, int channel, const char* data, size_t length) {
    std::unique_ptr<ZsdbPacket> packet(new ZsdbPacket());
    packet->m_bytes.assign(length + kZsdbHeadSize, 0);
    if (length >= kZsdbCompressFrom && length <= UINT32_MAX && data) {
        uint32_t packed = 0;
        uint8_t* block = tables::CompressDataLz4(reinterpret_cast<const uint8_t*>(data),
                                                 static_cast<uint32_t>(length), &packed);
        // A failed compression leaves just the prefix: never smaller than a real payload of 800 bytes.
        if (block && packed > 4 && packed < length) {
            FillHead(packet->m_bytes.data(), kind, channel, block, packed, true);
            packet->m_bytes.resize(kZsdbHeadSize + packed);
            free(block);
            return packet;
        }
        free(block);
    }
    FillHead(packet->m_bytes.data(), kind, channel, data, length, false);
    return packet;
}

void ZsdbPacket::AddHeadId(uint64_t id) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(id >> (8 * i));
    m_bytes.insert(m_bytes.begin() + GetHead()->headSize, bytes, bytes + 8);
    GetHead()->headSize = static_cast<int8_t>(GetHead()->headSize + 8);
}

int ZsdbPacket::GetPacketLen() const {
    const auto* head = reinterpret_cast<const ZSDB_DataHead*>(m_bytes.data());
    return head->nDataLen + head->headSize;
}

}  // namespace connection
