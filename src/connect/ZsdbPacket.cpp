#include "connect/ZsdbPacket.h"

#include <cstdlib>
#include <cstring>
#include <random>

#include "tables/TableCodec.h"

bool ReadZsdbHead(const void* block, size_t length, ZSDB_DataHead* head) {
    if (!block || length < kZsdbHeadSize) return false;
    memcpy(head, block, kZsdbHeadSize);
    if (head->headSize < static_cast<int8_t>(kZsdbHeadSize) || head->nDataLen < 0) return false;
    return static_cast<uint64_t>(head->headSize) + static_cast<uint64_t>(head->nDataLen) <= length;
}

uint16_t RandomU16() {
    // Each packet still takes a fresh value from the device; the device stays open for its thread, so
    // a packet costs one read instead of opening, probing and closing the device.
    thread_local std::random_device device("/dev/urandom");
    uint32_t r = device();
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
        uint8_t* block =
            CompressDataLz4(reinterpret_cast<const uint8_t*>(data), static_cast<uint32_t>(length), &packed);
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
