#pragma once

#include "platform/ui/CheckBox.h"

namespace platform {

// A radio button: a button of the radio type, a round box with a dot and the title to its right. A
// click turns it on (never off), then sends the action; the owner turns the other buttons of its
// group off.
class RadioButton : public CheckBox {
    HX_OBJECT(CheckBox)

    explicit RadioButton(const Rect& frame = {}, std::string title = {});
};

}  // namespace platform
