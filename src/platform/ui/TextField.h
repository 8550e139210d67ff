#pragma once

#include "platform/ui/TextEditingView.h"

namespace platform {

// A single-line text field: Return ends editing and sends the action, Tab moves to the next key view,
// Up and Down go to the start and the end; the delegate sees every command first.
class TextField : public TextEditingView {
    HX_OBJECT(TextEditingView)

    explicit TextField(const Rect& frame = {}) : TextEditingView(frame, false) {}
    // A non-editable, non-selectable label without border or background.
    static std::shared_ptr<TextField> labelWithString(const std::string& text);
    Size intrinsicContentSize() const override;
};

}  // namespace platform
