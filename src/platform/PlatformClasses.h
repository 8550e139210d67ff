#pragma once

namespace platform {

// Registers every class of the platform layer with the object model. Classes register when their
// translation unit is linked; calling this links them all, so pages and scripts can make any of them
// by name. Each library area has one such entry.
void registerPlatformClasses();

}  // namespace platform
