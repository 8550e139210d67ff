#pragma once

#include "net/IL2Parse.h"

namespace HalvexBase {

class L2ParserImpl : public IL2Parse {
  public:
    // Keeps the first callback; later ones are dropped.
    void SetSequenceMsgCallback(SequenceMsgCallback callback) override;
};

}  // namespace HalvexBase
