#pragma once
// The 64-bit key of a (resource, peer) pair under which sequence messages are ordered.

#include <cstdint>
#include <string>

#include "net/CMSMessage.h"

namespace HalvexBase {

using SequenceKey = uint64_t;

inline SequenceKey MakeSequenceKey(uint32_t resId, uint64_t address) {
    return (static_cast<uint64_t>(resId | 0xFF000000u) << 32) | (address & 0xFFFFFFFFull);
}
inline SequenceKey SequenceKeyOf(CMSMessage& message) {
    return MakeSequenceKey(message.getTempResNameID(), message.getSrcAddr());
}
inline std::string SequenceKeyText(SequenceKey key) {
    return addrToText({static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32)});
}

}  // namespace HalvexBase
