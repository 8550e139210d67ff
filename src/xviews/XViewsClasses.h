#pragma once

namespace xviews {

// References every class of the area, so that each is registered by name.
void registerClasses();

}  // namespace xviews
