// Any bytes as the pending-uploads file a kill or a disk fault left: read without a crash, every
// upload read back restores or is dropped, and the next upload is kept after whatever was there.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "connect/SDBUpdateDataPacket.h"
#include "connect/UploadJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("hx-fuzz-journal-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / "uploads.pending";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto keyOf = [](const std::vector<uint8_t>& b) -> uint64_t {
        auto p = connection::SDBUpdateDataPacket::restore(b.data(), b.size());
        return p ? p->uploadKey() : 0;
    };
    connection::UploadJournal journal(file, keyOf);
    std::vector<connection::UploadJournal::Entry> before = journal.pending();
    for (const auto& e : before) connection::SDBUpdateDataPacket::restore(e.bytes.data(), e.bytes.size());
    const uint64_t key = 0x5EED5EED5EEDull;
    if (!journal.add(key, {1, 2, 3})) abort();
    std::vector<connection::UploadJournal::Entry> after = connection::UploadJournal(file, keyOf).pending();
    if (std::none_of(after.begin(), after.end(), [&](const auto& e) { return e.key == key; })) abort();
    return 0;
}
