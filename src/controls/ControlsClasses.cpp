#include "controls/ControlsClasses.h"

#include "controls/ZEUIButton.h"

namespace controls {

void registerClasses() {
    ZEUIButton::staticClass();
}

}  // namespace controls
