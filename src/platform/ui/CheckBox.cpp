/*
 * Sets the switch type on construction, which also moves the title to the left.
 */
#include "platform/ui/CheckBox.h"

#include "platform/object/ClassBuilder.h"

namespace platform {

HX_CLASS(CheckBox) {}

CheckBox::CheckBox(const Rect& frame, std::string title) : Button(frame, std::move(title)) {
    setButtonType(kSwitch);
}

}  // namespace platform
