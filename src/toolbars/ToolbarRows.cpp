/*
 * Splits texts, reads a yes-or-no setting and adds user-made buttons to a toolbar's data set.
 */
#include "toolbars/ToolbarRows.h"

#include "data/ZEDataSetDelegate.h"
#include "platform/Text.h"

namespace toolbars {

std::vector<std::string> splitAt(std::string_view text, char sep) {
    // Starting with one part makes the count separators plus one: "a,,b" gives "a", "" and "b".
    std::vector<std::string> parts(1);
    for (char ch : text) {
        if (ch == sep)
            parts.emplace_back();
        else
            parts.back() += ch;
    }
    return parts;
}

bool closeOnLeft(const std::optional<std::string>& value) {
    // Case is ignored, and an empty text that is present counts as set.
    return value && !platform::asciiEqualsIgnoreCase(*value, "false") &&
           !platform::asciiEqualsIgnoreCase(*value, "no");
}

void appendAddedButtonRow(data::ZEDataSetDelegate& set, const std::string& label, const std::string& data) {
    using platform::Value;
    set.disableNotify();
    set.insertRecord();
    const int64_t row = int64_t(set.recordCount()) - 1;
    // The search starts at the new record count: with three rows after the insert, "toolbaritem3"
    // is tried first, then "toolbaritem4". The new row is scanned too, but its nil name is
    // skipped.
    int64_t n = int64_t(set.recordCount());
    auto taken = [&](const std::string& name) {
        for (uint64_t r = 0; r < set.recordCount(); ++r) {
            const Value v = set.valueForName("name", int64_t(r));
            if (!v.isNil() && v.stringValue() == name) return true;
        }
        return false;
    };
    while (taken("toolbaritem" + std::to_string(n))) ++n;
    set.setValue(Value(label), "label", row);
    set.setValue(Value(data), "data", row);
    set.setValue(Value("toolbaritem" + std::to_string(n)), "name", row);
    set.setValue(Value(std::string("YES")), "showClose", row);
    set.enableNotify();
}

}  // namespace toolbars
