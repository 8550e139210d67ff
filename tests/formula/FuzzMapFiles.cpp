// libFuzzer target: the shapefile and map-file readers over hostile bytes. The input is
// [.shx size][.dbf size] (two little-endian uint32, cut to what remains) then the .shx, the .dbf
// and the .shp bytes; the whole input is also read as a map file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formula/run/map/MapShapeFile.h"
#include "formula/run/map/XChartMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Copies, so that the readers see buffers ending exactly where the parts end.
    std::vector<uint8_t> whole(data, data + size);
    formula::XChartMapData mapData{};
    formula::ParseXChartMap(whole.data(), whole.size(), "fuzz", &mapData);
    if (size < 8) return 0;
    uint32_t sizes[2];
    std::memcpy(sizes, data, 8);
    size_t rest = size - 8;
    size_t shxSize = std::min<size_t>(sizes[0], rest);
    size_t dbfSize = std::min<size_t>(sizes[1], rest - shxSize);
    const uint8_t* at = data + 8;
    std::vector<uint8_t> shx(at, at + shxSize);
    std::vector<uint8_t> dbf(at + shxSize, at + shxSize + dbfSize);
    std::vector<uint8_t> shp(at + shxSize + dbfSize, data + size);
    int error = 0;
    auto map = formula::ParseShapeFile("", "", {shp.data(), shp.size()}, {shx.data(), shx.size()},
                              {dbf.data(), dbf.size()}, &error);
    if (map) {
        std::vector<uint8_t> bytes;
        if (formula::BuildXChartMap(*map, "fuzz", 0.5, &bytes)) {
            // What we write we must read back.
            if (!formula::ParseXChartMap(bytes.data(), bytes.size(), "fuzz", &mapData)) __builtin_trap();
        }
    }
    return 0;
}
