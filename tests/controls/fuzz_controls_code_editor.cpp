// Any bytes as the code editor's text and as a script of edits: colouring, paragraph bookkeeping and
// the caret never fail, the text stays valid UTF-8, the paragraphs stay the text's lines and the
// selection stays inside the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "controls/XDevEditView.h"
#include "platform/Text.h"
#include "platform/graphics/RecordingContext.h"

namespace {

void check(controls::XDevTextView& view) {
    const std::string& s = view.string();
    if (!platform::isValidUtf8(s)) std::abort();
    size_t lines = 1;
    for (char c : s) lines += c == '\n';
    if (view.paragraphCount() != lines) std::abort();
    if (view.selectedRange().end() > s.size()) std::abort();
    if (view.paragraphAt(s.size()) != lines - 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 16) return 0;
    // The first byte splits the input: text, then the edit script.
    const size_t split = std::min<size_t>(size - 1, data[0] * (size - 1) / 255);
    const std::string text(reinterpret_cast<const char*>(data) + 1, split);
    auto view = std::make_shared<controls::XDevTextView>();
    view->syntax().addFormulaKeyWords();
    view->syntax().addZSQLKeyWords();
    view->setFrame({0, 0, 300, 200});
    view->setString(text);
    check(*view);
    static const char* const kCommands[] = {"moveLeft:", "moveRight:", "moveUp:", "moveDown:",
                                            "moveToEndOfLine:", "deleteBackward:", "deleteForward:",
                                            "insertNewline:", "selectAll:", "cut:", "paste:",
                                            "moveLeftAndModifySelection:"};
    for (size_t i = 1 + split; i + 1 < size; i += 2) {
        const uint8_t op = data[i], arg = data[i + 1];
        switch (op % 4) {
            case 0: view->performCommand(kCommands[arg % std::size(kCommands)]); break;
            case 1: view->insertText(std::string(1, static_cast<char>(arg))); break;
            case 2: {
                const size_t n = view->string().size();
                size_t at = n ? (arg * n) / 255 : 0;
                while (at > 0 && at < n && (static_cast<unsigned char>(view->string()[at]) & 0xC0) == 0x80) --at;
                view->setSelectedRange({at, 0});
                break;
            }
            default: view->insertText(arg % 2 ? "\"a // select\n" : "中"); break;
        }
        check(*view);
        (void)view->colorAt(view->selectedRange().location);
    }
    platform::RecordingContext rec(view->bounds().size);
    view->displayRectIgnoringOpacity(view->bounds(), rec);
    return 0;
}
