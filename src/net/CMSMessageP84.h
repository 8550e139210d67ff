#pragma once

#include "net/CMSMessageP81.h"

namespace HalvexBase {

// Sequence "Flow" message of a virtual connection; sent in the single-address form.
class CMSMessageP84 : public CMSMessageP81 {
  public:
    CMSMessageP84();
    CMSMessageP84(const L2PacketHeaderInt64& l2, const P81Header& header, const void* varPart,
                  uint32_t varLen, const void* body, uint32_t bodyLen);
    static std::shared_ptr<CMSMessageP84> create();

    void enableUID() override {}
    void setTempResNameID(uint32_t id) override;
    bool toInt32AddrHeader(std::string& error) override;
};

}  // namespace HalvexBase
