/*
 * Specialises the P81 message by applying the flow settings once the base part is built, so they
 * act on top of a received header. It also fixes the top byte of name IDs and narrows addresses to
 * the single form.
 */
#include "net/CMSMessageP84.h"

#include <cstring>

namespace HalvexBase {

CMSMessageP84::CMSMessageP84() {
    applyP84Settings();
}

CMSMessageP84::CMSMessageP84(const L2PacketHeaderInt64& l2, const P81Header& header, const void* varPart,
                             uint32_t varLen, const void* body, uint32_t bodyLen)
    : CMSMessageP81(l2, header, varPart, varLen, body, bodyLen) {
    applyP84Settings();
}

std::shared_ptr<CMSMessageP84> CMSMessageP84::create() {
    auto m = std::make_shared<CMSMessageP84>();
    m->setPSNO(nextPSNO());
    return m;
}

void CMSMessageP84::setTempResNameID(uint32_t id) {
    // Keeps the low 24 bits and forces the top byte: 0x12345678 becomes 0x83345678.
    m_header.tempResNameID = (id & 0xFFFFFFu) | 0x83000000u;
}

bool CMSMessageP84::toInt32AddrHeader(std::string& error) {
    switch (getAddrType()) {
        case Int32Addr:
            return true;
        case Int64Addr: {
            // Converted into a local first, because both forms share the union that is cleared
            // next.
            Push2ClientL2PacketHeader single = ToSingleInt32(m_l2.int64);
            memset(m_l2.raw, 0, sizeof(m_l2.raw));
            m_l2.single = single;
            return true;
        }
        default:
            error = "the L2 header has no address";
            return false;
    }
}

}  // namespace HalvexBase
