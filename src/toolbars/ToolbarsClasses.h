#pragma once

namespace toolbars {
// References every class of the area, so that creation by name finds them.
void registerClasses();
}  // namespace toolbars
