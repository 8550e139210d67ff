#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "formula/originalData.h"  // MapBox

// Region maps read from shapefiles (.shp with its .shx index and .dbf attributes).

#pragma pack(push, 4)

namespace formula {

struct MapHeader {
    int32_t nFileCode;
    int32_t nReserved[5];
    int32_t nFileLength;  // 16-bit words; host order once read
    int32_t nVersion;
    int32_t nShapeType;
    double dXmin, dYmin, dXmax, dYmax, dZmin, dZmax, dMmin, dMmax;
};
#pragma pack(pop)
static_assert(sizeof(MapHeader) == 100);

struct MapPoint {
    double dX, dY;
};

struct MapRecord {
    int32_t nOffset;  // 16-bit words
    int32_t nLength;  // 16-bit words
};

struct MapDotPoint {
    MapPoint point;
};

// A polyline or polygon; a record that failed its checks stays all zero.
struct MapPolygon {
    int32_t nShapeType = 0;
    MapBox box{};
    int32_t nParts = 0;
    int32_t nPoints = 0;
    std::vector<int32_t> parts;
    std::vector<MapPoint> points;
};
using MapPolyline = MapPolygon;

struct MapRecordInf {
    char chID[16];
    char chName[32];
};

struct MapShapeFile {
    uint8_t bLoaded = 0;
    char chName[64] = {};
    char chName2[16] = {};
    int32_t nShapeType = 0;
    MapHeader mainHeader{};
    MapHeader indexHeader{};
    int32_t nRecords = 0;
    std::vector<MapRecord> records;
    std::vector<MapDotPoint> dots;      // point maps
    std::vector<MapPolygon> polygons;   // polyline and polygon maps
    std::vector<MapRecordInf> attributes;  // empty without a readable .dbf
};

// Error codes of ReadShapeFile.
constexpr int kShapeErrorRead = -1;
constexpr int kShapeErrorFileCode = -2;
constexpr int kShapeErrorVersion = -3;
constexpr int kShapeErrorOpen = -4;  // a file could not be opened

struct ShapeBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Parses the three parts held in memory; dbf.data may be null. Every count and offset is checked
// against the bytes given.
std::unique_ptr<MapShapeFile> ParseShapeFile(const char* name, const char* name2, ShapeBytes shp,
                                             ShapeBytes shx, ShapeBytes dbf, int* error);

std::unique_ptr<MapShapeFile> ReadShapeFile(const char* name, const char* name2, const char* path,
                                            int* error);

// Cached by name for the life of the process; reads <resource>/map/<name>/<name>.shp.
const MapShapeFile* LoadMapShape(const char* name);

int StrCaseCompare(const char* a, const char* b);

}  // namespace formula
