#pragma once

#include <cstdint>

namespace platform {

// How many times any object's "tagname" attachment was written. A holder that groups many objects by
// tag keeps its grouping while this stays the same (any thread's write counts, so it only errs on
// the side of grouping again).
uint64_t attachedTagWrites();

}  // namespace platform
