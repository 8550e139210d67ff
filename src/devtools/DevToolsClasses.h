#pragma once

namespace devtools {
// Registers the developer tools' classes, so the main view can open them by class as dock tabs.
void registerClasses();
}  // namespace devtools
