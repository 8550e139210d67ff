#pragma once

#include <cstdint>

namespace platform {

class DraggingSession;

// A drag source may also derive from this to keep its operation mask whatever modifier keys the user
// holds; without it, Option narrows a drag to copy, Control to link and Command to generic/move.
class DraggingModifierKeys {
public:
    virtual ~DraggingModifierKeys() = default;
    virtual bool ignoreModifierKeysForDraggingSession(DraggingSession&) { return false; }
};

// The source's operation mask as the modifier keys narrow it.
unsigned narrowDragMaskByModifiers(unsigned sourceMask, uint32_t modifierFlags);

}  // namespace platform
