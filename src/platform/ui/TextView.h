#pragma once

#include "platform/ui/TextEditingView.h"

namespace platform {

// A multi-line text view: Return and Tab insert, Up and Down move between lines, text wraps at the width.
class TextView : public TextEditingView {
    HX_OBJECT(TextEditingView)

    explicit TextView(const Rect& frame = {}) : TextEditingView(frame, true) {}
    std::string string() const { return stringValue(); }
    void setString(const std::string& s) { setStringValue(s); }
};

}  // namespace platform
