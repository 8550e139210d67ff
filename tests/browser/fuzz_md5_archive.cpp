// The digest archive reader on any bytes: it reads what it wrote or refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "browser/ZEFileMD5Info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto table = browser::md5archive::Read(bytes)) {
        // What it read writes back to the same bytes.
        if (browser::md5archive::Write(*table) != bytes) std::abort();
    }
    return 0;
}
