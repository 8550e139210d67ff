// The drawing-tool kinds: names, anchor counts, initial option bits, the property dialog's switches
// and the default parameter lines of each kind. A constant table shared by the tool lines, their
// saved records and the kind menus.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace chart {

// Option bits of a tool line.
enum : int32_t {
    kToolExtendStart = 0x1,
    kToolExtendEnd = 0x4,
    kToolShowCrossValue = 0x10,
    kToolShowName = 0x20,
    kToolShowParams = 0x40,
    kToolShowValues = 0x80,
    kToolCreated = 0x100,
    kToolLocateLine = 0x20000000,
    kToolFill = 0x40000000,
};

// How one line is drawn.
struct XChartLineSet {
    int64_t lColor = 0;  // 0xAABBGGRR in the low 32 bits
    int8_t cWidth = 0;
    int8_t cStyle = 0;
    int8_t cShow = 0;
    int8_t cSpare = 0;
    bool operator==(const XChartLineSet&) const = default;
};

struct ToolLineParamDefault {
    std::string name;
    double value = 0;
    XChartLineSet lineSet;  // colour 0xff0000ff, style 0; width, shown and spare per kind
    int8_t cell = 0;        // 0 name only, 1 show box and value, 2 show box only
};

struct ToolLineKind {
    int32_t id = -1;
    std::string group;
    std::string name;
    int32_t anchors = 0;
    int32_t flags = 0;
    // [0] fill, [2] start extension, [3] end extension, [4] crossing value, [7] anchor count,
    // [8] show parameters, [9] show values, [10] locate line, [12] show name, [13] extended rectangle.
    std::array<int8_t, 14> cOption{};
    std::vector<ToolLineParamDefault> params;

    int nParams() const { return int(params.size()); }
    bool isExtRectDraw() const { return cOption[13] != 0; }
};

constexpr int kToolLineMaxAnchors = 9;
constexpr int kToolLineMaxParams = 16;
constexpr int64_t kToolLineRed = 0xff0000ff;

// Every kind in table order (53 entries; the end marker is not included).
const std::vector<ToolLineKind>& ToolLineKindTable();
// The kind with that id, or null.
const ToolLineKind* FindToolLineKind(int32_t id);

inline bool IsToolMarkKind(int32_t id) { return id >= 160 && id <= 171; }
inline bool IsToolLineDataKind(int32_t id) { return id >= 8 && id <= 159; }

}  // namespace chart
