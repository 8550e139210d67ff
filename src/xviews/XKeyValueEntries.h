// The key/value x-actions a view answers from the start, each with its default value and remark.
#pragma once

#include <initializer_list>

namespace xbase {
class XView;
}

namespace xviews {

struct XKeyValueEntry {
    const char* key;
    const char* value;
    const char* remark;
};

void registerKeyValueEntries(xbase::XView& view, std::initializer_list<XKeyValueEntry> entries);

}  // namespace xviews
