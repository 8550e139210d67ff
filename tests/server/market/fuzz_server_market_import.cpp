// Any bytes as the downloaded market test data the data server imports at start: the security list,
// the last-day snapshot and one day and one minute K-line file, cut from the input at each "\n--\n".
// The import reads them without a crash, and every bar it keeps has a date in range.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "MarketImporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path folder = fs::temp_directory_path() / ("hx-fuzz-market-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "DayKLine");
    fs::create_directories(folder / "M1KLine");
    const fs::path files[] = {folder / "symbollist_shsz.js", folder / "shsz_stock_data.js",
                              folder / "DayKLine" / "600000.sh.day.kline.js",
                              folder / "M1KLine" / "600000.SH.minute.kline.json"};
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const fs::path& file : files) {
        size_t cut = input.find("\n--\n");
        std::string_view part = input.substr(0, cut);
        std::ofstream(file, std::ios::binary).write(part.data(), static_cast<std::streamsize>(part.size()));
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 4);
    }
    dataserver::MarketSnapshot snapshot;
    std::string error;
    if (!dataserver::MarketImporter::read(folder, snapshot, error)) return 0;
    for (const auto* series : {&snapshot.dayBars, &snapshot.minuteBars})
        for (const auto& [code, bars] : *series)
            for (const auto& bar : bars)
                if (bar.date < 19000101 || bar.date > 99991231) abort();
    return 0;
}
