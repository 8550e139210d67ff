// One "script" element of a page file, as the loader collects it for the page's script context.
#pragma once

#include <optional>
#include <string>

namespace page {

struct ZEScriptNode {
    std::optional<std::string> type;   // the "type" attribute
    std::optional<std::string> href;   // a script file to load
    std::optional<std::string> cdata;  // the inline script: the element's whole text
};

}  // namespace page
