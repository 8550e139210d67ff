/*
 * Frees the heap memory behind descriptor values and binary-value entries; null arguments are
 * ignored.
 */
#include "tables/CacheRecords.h"

#include <cstdlib>

namespace tables {

void ReleaseDscData(DscData* data) {
    if (!data) return;
    for (int32_t i = 0; i < data->count && data->items; ++i) free(data->items[i].values);
    free(data->items);
}

void FreeBinaryEntry(void* entry, void*) {
    auto* e = static_cast<BinaryEntry*>(entry);
    if (!e) return;
    free(e->data);
    free(e);
}

}  // namespace tables
