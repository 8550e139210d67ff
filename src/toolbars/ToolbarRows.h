// What both page toolbars do alike with texts and with the rows of their data sets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace data { class ZEDataSetDelegate; }

namespace toolbars {

// The parts of a text between separators; an empty text gives one empty part.
std::vector<std::string> splitAt(std::string_view text, char sep);

// The close-on-left setting counts as set when present and neither "false" nor "no".
bool closeOnLeft(const std::optional<std::string>& value);

// Appends the row of a button added by the user: its label and data, the next "toolbaritem" number no
// other row carries, and a close box. The set tells its listeners once, after the row is whole.
void appendAddedButtonRow(data::ZEDataSetDelegate& set, const std::string& label, const std::string& data);

}  // namespace toolbars
