// The 16-byte head of every query request and answer, and the request packets built on it: the head,
// then the payload, which travels LZ4-compressed from 800 bytes on when that makes it smaller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Host byte order, no conversion on the wire. The whole packet is headSize + nDataLen bytes.
#pragma pack(push, 1)

namespace connection {

struct ZSDB_DataHead {
    int8_t headSize;  // the payload starts here
    int8_t version;
    int16_t packetType;
    int16_t randomId;
    int16_t unused;  // low byte bit 0: the payload is a CompressDataLz4 block
    int32_t nChannel;
    int32_t nDataLen;  // payload bytes as stored
};
#pragma pack(pop)
static_assert(sizeof(ZSDB_DataHead) == 16, "the head is 16 bytes on the wire");

// Packet kinds.
enum ZsdbPacketKind : int16_t {
    kZsdbLoginRequest = 1,
    kZsdbLoginAnswer = 2,
    kZsdbQueryCommit = 3,
    kZsdbQueryAnswer = 4,  // group answers and pushes of a query channel
    kZsdbUploadCommit = 5,
    kZsdbUploadAnswer = 6,
    kZsdbClose = 9,
    kZsdbVCodeRequest = 21,
    kZsdbVCodeAnswer = 22,
    kZsdbRegisterRequest = 23,
    kZsdbRegisterAnswer = 24,
};

constexpr size_t kZsdbHeadSize = sizeof(ZSDB_DataHead);
constexpr size_t kZsdbCompressFrom = 800;
constexpr uint8_t kZsdbFlagLz4 = 0x01;

// The head at the start of a received block; false when fewer than 16 bytes came, the head size is
// below 16 or the head's sizes run past the block.
bool ReadZsdbHead(const void* block, size_t length, ZSDB_DataHead* head);
inline bool ZsdbIsCompressed(const ZSDB_DataHead& head) {
    return (static_cast<uint16_t>(head.unused) & kZsdbFlagLz4) != 0;
}

// A fresh random value per packet, 0 to 65535.
uint16_t RandomU16();

class ZsdbPacket {
  public:
    // `data` may be null when `length` is 0.
    static std::unique_ptr<ZsdbPacket> New(int kind, int channel, const char* data, size_t length);
    static std::unique_ptr<ZsdbPacket> NewReq(int kind, int channel, const char* data, size_t length) {
        return New(kind, channel, data, length);
    }

    // Lengthens the head by 8 bytes holding `id` (little-endian): peers read the payload at headSize.
    void AddHeadId(uint64_t id);

    ZSDB_DataHead* GetHead() { return reinterpret_cast<ZSDB_DataHead*>(m_bytes.data()); }
    const char* GetPacketData() const { return reinterpret_cast<const char*>(m_bytes.data()); }
    int GetPacketLen() const;

  private:
    ZsdbPacket() = default;
    std::vector<uint8_t> m_bytes;
};

// Writes the head and, when given, the payload behind it; `packet` has room for 16 + length bytes.
void FillHead(uint8_t* packet, int kind, int channel, const void* payload, size_t length, bool compressed);

}  // namespace connection
