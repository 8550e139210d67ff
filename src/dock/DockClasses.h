#pragma once

namespace dock {

// Links every class of the dock area into the object model.
void registerClasses();

}  // namespace dock
