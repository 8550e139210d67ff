// Upload commits as one upload engine sends them over a write connection: LZ4 inflation, decoding
// against the commits before, and storage in the users' tables.
//
// Input: records, each a flag byte (bit 0: LZ4 with its 4-byte length first), a 2-byte little-endian
// length and its bytes.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "UploadMirror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static dataserver::UserTables* tables = [] {
        auto* t = new dataserver::UserTables();
        std::string error;
        if (!t->open("", error)) abort();
        return t;
    }();
    dataserver::UploadMirror mirror;
    fuzzsupport::ForEachRecord(data, size, [&](uint8_t, const uint8_t* payload, uint32_t length) {
        std::vector<dataserver::UserTables::Operation> operations;
        std::string error;
        if (!mirror.Decode(payload, length, &operations, &error)) {
            mirror = dataserver::UploadMirror();
            return;
        }
        if (!dataserver::UserTables::owns(mirror.table()) || operations.empty()) return;
        tables->apply(dataserver::UserTables::keyOf(mirror.table(), mirror.values()), operations, error);
        tables->select(mirror.table(), mirror.values());
    });
    return 0;
}
