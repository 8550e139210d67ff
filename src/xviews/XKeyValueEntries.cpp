/*
 * Registers each entry as a key/value x-action with a packet of its own. Value strings must not be
 * null, because a std::string is built from them.
 */
#include "xviews/XKeyValueEntries.h"

#include <memory>
#include <string>

#include "xbase/XActionPacket.h"
#include "xbase/XView.h"

namespace xviews {

void registerKeyValueEntries(xbase::XView& view, std::initializer_list<XKeyValueEntry> entries) {
    for (const XKeyValueEntry& e : entries)
        view.registerReciveXAction(xbase::kXActionKeyValue,
                                   std::make_shared<xbase::XActionPacket_StringForKey>(std::string(e.value), e.key),
                                   e.remark);
}

}  // namespace xviews
