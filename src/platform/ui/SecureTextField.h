#pragma once

#include "platform/ui/TextField.h"

namespace platform {

// A text field that shows a bullet per character and never copies its text out.
class SecureTextField : public TextField {
    HX_OBJECT(TextField)

    explicit SecureTextField(const Rect& frame = {}) : TextField(frame) { secure_ = true; }
};

}  // namespace platform
