/*
 * Hands the header's three heap limits to mallopt, and returns free pages through malloc_trim when
 * asked.
 */
#include "HeapBound.h"

#include <malloc.h>

namespace dataserver {

void BoundHeap() {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingFrom));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kArenaTopKept));
    mallopt(M_TOP_PAD, static_cast<int>(kArenaTopPad));
}

void TrimHeap() {
    malloc_trim(kArenaTopPad);
}

}  // namespace dataserver
