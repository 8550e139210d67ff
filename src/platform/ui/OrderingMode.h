#pragma once

namespace platform {

// Where a subview or child window goes relative to another.
enum class WindowOrderingMode { kAbove, kBelow };

}  // namespace platform
