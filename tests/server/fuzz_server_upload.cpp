// Upload commits as one upload engine sends them over a write connection: LZ4 inflation, decoding
// against the commits before, and storage in the users' tables.
//
// Input: records, each a flag byte (bit 0: LZ4 with its 4-byte length first), a 2-byte little-endian
// length and its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "UploadMirror.h"
#include "market/UserTables.h"
#include "tables/TableCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static dataserver::UserTables* tables = [] {
        auto* t = new dataserver::UserTables();
        std::string error;
        if (!t->open("", error)) abort();
        return t;
    }();
    dataserver::UploadMirror mirror;
    size_t p = 0;
    while (p + 3 <= size) {
        uint8_t flags = data[p];
        size_t n = data[p + 1] | data[p + 2] << 8;
        p += 3;
        if (n > size - p) n = size - p;
        std::vector<uint8_t> record(data + p, data + p + n);  // exact size, so overreads are caught
        p += n;
        const uint8_t* payload = record.data();
        uint32_t length = static_cast<uint32_t>(record.size());
        std::unique_ptr<uint8_t, decltype(&free)> inflated(nullptr, &free);
        if (flags & 1) {
            inflated.reset(DecompressDataLz4(payload, length, &length));
            if (!inflated) continue;
            payload = inflated.get();
        }
        std::vector<dataserver::UserTables::Operation> operations;
        std::string error;
        if (!mirror.Decode(payload, length, &operations, &error)) {
            mirror = dataserver::UploadMirror();
            continue;
        }
        if (!dataserver::UserTables::owns(mirror.table()) || operations.empty()) continue;
        const std::string key = dataserver::UserTables::keyOf(mirror.table(), mirror.values());
        tables->apply(key, operations, error);
        tables->select(mirror.table(), mirror.values());
    }
    return 0;
}
