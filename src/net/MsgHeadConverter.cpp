/*
 * Passes each byte-order conversion on to the message it was given.
 */
#include "net/MsgHeadConverter.h"

#include "net/CMSMessage.h"

namespace HalvexBase {

void MsgHeadConverter::toNet() {
    m_message->toNetOrder();
}

void MsgHeadConverter::toHost() {
    m_message->toHostOrder();
}

}  // namespace HalvexBase
