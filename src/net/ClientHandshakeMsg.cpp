/*
 * Builds NoAddr control messages, either with an empty body and header version 0 or from given
 * headers and body bytes.
 */
#include "net/ClientHandshakeMsg.h"

namespace HalvexBase {

ClientHandshakeMsg::ClientHandshakeMsg() : HBControlMsg(NoAddr, 1) {
    m_hb.ver = 0;
    updateBodyLen(0);
}

ClientHandshakeMsg::ClientHandshakeMsg(const L2PacketHeaderNoAddr& l2, const HBHeader& hb, const void* body,
                                       uint32_t bodyLen)
    : HBControlMsg(NoAddr, 1, &l2, hb, body, bodyLen) {}

}  // namespace HalvexBase
