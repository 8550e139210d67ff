#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formula/run/map/MapShapeFile.h"

namespace formula {

// The terminal's own compact map file (<resource>/map/<name>.xmap).

constexpr int32_t kXChartMapMagic = 19981116;
constexpr size_t kXChartMapHeadSize = 336;

struct XChartMapIndex {
    char chID[48];
    char chName[48];
    double dX, dY;  // label point
};
static_assert(sizeof(XChartMapIndex) == 112);

// The box as a record holds it: plain doubles, so that nothing is constructed at the misaligned
// place the 4-byte packing gives it.
struct XChartMapBox {
    double dLeft, dTop, dRight, dBottom;
};
inline MapBox ToMapBox(XChartMapBox b) { return {b.dLeft, b.dTop, b.dRight, b.dBottom}; }
inline XChartMapBox ToXChartMapBox(const MapBox& b) { return {b.dLeft, b.dTop, b.dRight, b.dBottom}; }

#pragma pack(push, 4)
struct XChartMapPolyline {
    int32_t nShapeType;
    XChartMapBox box;
    int32_t nParts;
    int32_t nPoints;
};
#pragma pack(pop)
static_assert(sizeof(XChartMapPolyline) == 44);

struct XChartMapData {
    char chName[64];
    int32_t nShapeType;
    MapHeader mainHeader;
    MapHeader indexHeader;
    MapBox box;
    int32_t nEntries;
    const XChartMapIndex* pIndex;  // into the file's bytes
    const uint8_t* pShapes;        // into the file's bytes; every shape checked to fit
    size_t nShapeBytes;
};

// Writes the map file for `name`; false when it cannot be written. An existing map file is
// replaced only by a complete new one.
bool SaveXChartMap(const MapShapeFile& map, const char* name, double accuracy);

// Builds the file's bytes (what SaveXChartMap writes); false for a map whose counts disagree.
bool BuildXChartMap(const MapShapeFile& map, const char* name, double accuracy, std::vector<uint8_t>* out);

// Checks a map file's bytes; on success fills `data` with pointers into `bytes`.
bool ParseXChartMap(const uint8_t* bytes, size_t size, const char* name, XChartMapData* data);

// Cached by name for the life of the process; null for a missing or malformed file.
const XChartMapData* ReadXChartMap(const char* name);

}  // namespace formula
