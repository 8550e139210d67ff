// Any bytes as an INI file: a bounded store whose written text reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frame/ZEIniparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    frame::ZEIniparser ini;
    ini.parseText(text);
    const std::string written = ini.fileText();
    frame::ZEIniparser again;
    again.parseText(written);
    if (again.fileText() != written) std::abort();
    char buffer[8];
    int32_t n;
    ini.GetString("a", "b", buffer, sizeof buffer);
    ini.GetInt("a", "b", &n);
    frame::IniSectionInfo info;
    if (ini.GetSection("a", &info) == 0) {
        int32_t walked = 0;
        for (const frame::IniEntry* e = info.first; e; e = e->next) ++walked;
        if (walked < info.count) std::abort();
    }
    return 0;
}
