// The readers of the user's drawing files on any bytes: one tool-line record, a stream of records,
// and a key-value file whose blocks are read as streams. The first byte picks the reader; records
// that load are written again and must read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "chart/ToolLineRecord.h"
#include "chart/ZEKeyValueMapFile.h"

namespace {

void Record(const uint8_t* data, size_t size) {
    auto read = chart::ReadToolLineRecord(data, size);
    if (!read) return;
    auto again = chart::WriteToolLineRecord(read->record, read->key);
    if (!chart::ReadToolLineRecord(again.data(), again.size())) std::abort();
}

void Stream(const uint8_t* data, size_t size) {
    for (const auto& entry : chart::ReadToolLineStream(data, size)) Record(entry.data, entry.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // An exact copy, so that a read past the input is caught.
    auto copy = std::make_unique<uint8_t[]>(size - 1 ? size - 1 : 1);
    std::copy(data + 1, data + size, copy.get());
    switch (data[0] % 3) {
    case 0: Record(copy.get(), size - 1); break;
    case 1: Stream(copy.get(), size - 1); break;
    default:
        for (const auto& [key, block] : chart::ZEKeyValueMapFile::decode(copy.get(), size - 1))
            Stream(block.data(), block.size());
        break;
    }
    return 0;
}
