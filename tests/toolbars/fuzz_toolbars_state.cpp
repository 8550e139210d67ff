// Any bytes as the saved per-data-set texts (of the layer and of the view toolbar), the retitled-button
// text and "toolbarItem" elements of a toolbar: restoring, saving and restoring again agree, and
// building never fails.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/foundation/XMLDocument.h"
#include "toolbars/ToolbarStateText.h"
#include "toolbars/ZEUIToolBarView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, toolbars::StateEntry> first;
    toolbars::decodeStateEntries(text, first);
    const std::string saved = toolbars::encodeStateEntries(first);
    std::map<std::string, toolbars::StateEntry> second;
    toolbars::decodeStateEntries(saved, second);
    if (first != second) __builtin_trap();
    if (toolbars::encodeStateEntries(second) != saved) __builtin_trap();

    std::map<std::string, toolbars::ViewStateEntry> viewFirst, viewSecond;
    toolbars::decodeViewStateEntries(text, viewFirst);
    const std::string viewSaved = toolbars::encodeViewStateEntries(viewFirst);
    toolbars::decodeViewStateEntries(viewSaved, viewSecond);
    if (viewFirst != viewSecond) __builtin_trap();

    const auto fields = toolbars::decodeChangeButtonInfo(text);
    if (fields.size() >= 5) {
        const std::vector<std::string> five(fields.begin(), fields.begin() + 5);
        auto back = toolbars::decodeChangeButtonInfo(toolbars::encodeChangeButtonInfo(five));
        back.resize(5);
        if (back != five) __builtin_trap();
    }
    // The same bytes as item attributes: a parse that fails is refused, one that works is read.
    if (auto doc = platform::XMLDocument::parse("<toolbar>" + text + "</toolbar>")) {
        size_t n = 0;
        for (const auto& item : doc->root().children("toolbarItem")) n += item.attributes().size();
        (void)n;
    }
    return 0;
}
