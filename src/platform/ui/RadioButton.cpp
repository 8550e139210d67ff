/*
 * Registers the radio button's class and builds it as a checkbox of radio type.
 */
#include "platform/ui/RadioButton.h"

#include "platform/object/ClassBuilder.h"

namespace platform {

HX_CLASS(RadioButton) {}

RadioButton::RadioButton(const Rect& frame, std::string title) : CheckBox(frame, std::move(title)) {
    setButtonType(kRadio);
}

}  // namespace platform
