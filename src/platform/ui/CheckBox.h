#pragma once

#include <string>

#include "platform/ui/Button.h"

namespace platform {

// A check box: a button of the switch type, a small box with a tick and the title to its right. A
// click toggles the state, then sends the action; the title takes its own colour so forms on dark
// backgrounds can use it.
class CheckBox : public Button {
    HX_OBJECT(Button)

    explicit CheckBox(const Rect& frame = {}, std::string title = {});
};

}  // namespace platform
