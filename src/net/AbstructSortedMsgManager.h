/*
 * Declares the interface through which sequence messages are stored, released and dropped per key,
 * while the state behind it is left to the implementation.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "net/SequenceKey.h"

namespace HalvexBase {

// Buffers sequence messages per key and releases them in TSNO order.
class AbstructSortedMsgManager {
  public:
    using Released = std::pair<std::shared_ptr<CMSMessage>, bool>;

    // Virtual, so that an implementation can be deleted through a pointer to this interface.
    virtual ~AbstructSortedMsgManager() = default;
    virtual Released putAndTakeNext(const std::shared_ptr<CMSMessage>& message) = 0;
    virtual std::shared_ptr<CMSMessage> takeByTsno(uint32_t resId, uint64_t address, uint32_t tsno) = 0;
    virtual void setExpected(uint32_t resId, uint64_t address, int value) = 0;
    virtual void setExpectFlag(bool lock, uint32_t resId, uint64_t address, bool value) = 0;
    virtual void dropBuffered(uint32_t resId, uint64_t address) = 0;
    virtual void dropAll() = 0;
    // Takes the key as one SequenceKey, as takeNext does, where the methods above take resId and
    // address apart.
    virtual std::pair<int, bool> getExpected(SequenceKey key) = 0;
    virtual Released takeNext(SequenceKey key) = 0;
};

}  // namespace HalvexBase
