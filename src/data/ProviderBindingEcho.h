// The echo step every observer of a two-way binding takes before it copies a changed value across.
#pragma once

#include "data/ZEDataProviderPage.h"

namespace data {

// An observed change of a two-way binding: true when it is the echo of the binding's own write
// (which ends the echo); otherwise the write the observer is about to make is marked as its own.
inline bool IsEchoOfOwnWrite(ZEProviderBinding& binding) {
    if (!binding.isTwoWay()) return false;
    if (binding.changed()) {
        binding.setChanged(false);
        return true;
    }
    binding.setChanged(true);
    return false;
}

}  // namespace data
