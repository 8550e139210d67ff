#pragma once

#include <string>

namespace platform {

class TextEditingView;

// How editing ended (the numbers AppKit gives with the end-of-editing notice).
enum class TextMovement : int { kOther = 0, kReturn = 0x10, kTab = 0x11, kBacktab = 0x12, kCancel = 0x17 };

// Observer of a text field or text view; every method has a default. doCommandBySelector sees each
// editing command ("insertNewline:", "moveUp:", "cancelOperation:", ...) before the view acts on it and
// answers true when it handled the command itself.
class TextDelegate {
public:
    virtual ~TextDelegate() = default;
    virtual void textDidBeginEditing(TextEditingView&) {}
    virtual void textDidChange(TextEditingView&) {}
    virtual bool textShouldEndEditing(TextEditingView&) { return true; }
    virtual void textDidEndEditing(TextEditingView&, TextMovement) {}
    virtual bool doCommandBySelector(TextEditingView&, const std::string& selector) {
        (void)selector;
        return false;
    }
};

}  // namespace platform
