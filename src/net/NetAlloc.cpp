/*
 * Reallocates through a replaceable function, falling back to realloc.
 */
#include "net/NetAlloc.h"

#include <atomic>
#include <cstdlib>

namespace HalvexBase {

namespace {
std::atomic<ReallocFunction> g_realloc{nullptr};
}

void* NetRealloc(void* block, size_t size) {
    // Loaded once, so a concurrent reset to nullptr cannot fall between the test and the call.
    ReallocFunction fn = g_realloc.load(std::memory_order_relaxed);
    return fn ? fn(block, size) : realloc(block, size);
}

void SetNetReallocForTesting(ReallocFunction fn) {
    g_realloc = fn;
}

}  // namespace HalvexBase
