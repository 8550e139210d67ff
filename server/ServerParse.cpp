/*
 * Classifies each incoming frame by its type byte and address form, then hands it with its
 * announced length to the callback given at construction.
 */
#include "ServerParse.h"

#include <cstring>

namespace dataserver {

using namespace HalvexBase;

ServerParse::ServerParse(FrameCallback onFrame) : m_onFrame(std::move(onFrame)) {
    // The base parser hands frames on only while a message callback is set.
    OnMessage = [](std::shared_ptr<CMSMessage>, int) {};
}

bool ServerParse::HandleFrame(uint8_t* frame, int, void*) {
    uint32_t length = 0;
    memcpy(&length, frame + 3, 4);
    // The length travels big-endian: bytes 00 00 01 00 become 256 on a little-endian host.
    length = __builtin_bswap32(length);
    FrameKind kind = FrameKind::Other;
    AddrType form = AddrTypeOf(frame[1]);
    uint8_t type = frame[2];
    // Type 0x01 with neither address form tested here stays Other.
    if (type == 0x01 && form == Int32Addr) {
        kind = FrameKind::ClientHeartbeat;
    } else if (type == 0x01 && form == Int64Addr) {
        kind = FrameKind::NodeHeartbeat;
    } else if (type == 0x80 || type == 0x81 || type == 0x84 || type == 0x83) {
        kind = FrameKind::Message;
    }
    if (m_onFrame) m_onFrame(kind, frame, length);
    return true;
}

}  // namespace dataserver
