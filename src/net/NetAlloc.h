#pragma once
// Growth of frame and body buffers goes through one function so that tests can make it fail.

#include <cstddef>

namespace HalvexBase {

using ReallocFunction = void* (*)(void*, size_t);

void* NetRealloc(void* block, size_t size);
// nullptr restores realloc.
void SetNetReallocForTesting(ReallocFunction fn);

}  // namespace HalvexBase
