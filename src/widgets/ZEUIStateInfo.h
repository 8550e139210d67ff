#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/object/Object.h"

namespace widgets {

// One text per widget state for one property (a list column's "uistate" element): applying a state
// sets the property to that state's text, falling back to the nearer states and then to `normal`.
class ZEUIStateInfo : public platform::Object {
    HX_OBJECT(platform::Object)
    using Text = std::optional<std::string>;

    Text prop, disabled, normal, hover, pushed, selected, selectedhover, selectedpushed;

    // Sets the text of the state (a ZEUIStateType code) on the object's property `prop`; false only
    // when setting it failed (logged), true also when the property refused the text.
    bool setObject(platform::Object& object, uint8_t state) const;
    // The text a state applies.
    const Text& textForState(uint8_t state) const;
};

}  // namespace widgets
