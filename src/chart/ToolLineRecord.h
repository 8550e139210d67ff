// One drawn tool line's record, its creation defaults per kind, and its saved byte form; the stream
// of a line object's records. Readers never read past the bytes they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/ToolLineKinds.h"

namespace chart {

struct ToolLinePos {
    int64_t iDateTime = 0;  // -1: not placed yet
    int64_t iIndex = 0;
    double dPos = 0;
    bool operator==(const ToolLinePos&) const = default;
};

struct ToolLineParam {
    XChartLineSet lineSet;
    double dValue = 0;
    bool operator==(const ToolLineParam&) const = default;
};

struct ToolLineDataLine {
    int32_t iStartEx = 0;
    int32_t iEndEx = 0;
    int8_t cStartExType = 0;
    int8_t cEndExType = 0;
    bool operator==(const ToolLineDataLine&) const = default;
};

struct ToolLineFontSet {
    int32_t iSize = 0;
    char cSpare[4] = {};
    char szName[64] = {};
};

struct ToolLineDataMark {
    char cSpare[4] = {};
    int32_t iTextSize = 0;
    std::optional<std::string> text;
    int64_t lForeColor = 0, lBackColor = 0, lBorderColor = 0;
    ToolLineFontSet font;
};

struct XChartToolLineRecord {
    int8_t cOrder = 0;
    int8_t cReserved = 0;
    int8_t bLocked = 0;
    int8_t bHidden = 0;
    int32_t iType = 0;
    int32_t iFlags = 0;
    ToolLinePos pos[kToolLineMaxAnchors];
    char szFixedName[kToolLineMaxAnchors][32] = {};
    ToolLineDataLine line;  // kinds 8 to 159
    ToolLineDataMark mark;  // kinds 160 to 171
    int64_t lFillColor = 0;
    XChartLineSet lineSetLocate;
    XChartLineSet lineSet;
    std::vector<ToolLineParam> params;
};

constexpr uint32_t kToolLineMagic = 0x30981116;
// Longest mark text a record keeps, in bytes.
constexpr size_t kToolLineMaxText = 254;
// A numbered mark's (kind 163) text buffer: 16 bytes and the terminator.
constexpr size_t kToolLineOrderMarkBuffer = 17;

// A new tool line's record of the kind, as created for drawing; none for a kind not in the table.
std::optional<XChartToolLineRecord> NewToolLineRecord(int32_t kind, int64_t order);

// The saved form. The key is cut to 63 bytes, a mark text to 254 bytes at a UTF-8 boundary.
std::vector<uint8_t> WriteToolLineRecord(const XChartToolLineRecord& record, std::string_view key);

struct ReadToolLine {
    XChartToolLineRecord record;
    std::string key;
};
// Reads a record: none for a wrong magic, a kind not in the table, or a record shorter than its fields
// claim. A parameter count above 16 or the kind's count keeps defaults for the parameters and kind data.
std::optional<ReadToolLine> ReadToolLineRecord(const uint8_t* data, size_t size);

// A value as the record stores it: times 1,000,000, truncated toward zero.
int64_t ToolLineScaledValue(double v);

// The stream of a line object's records: an int32 count, then per record an int32 length and its
// bytes. Empty for no records.
std::vector<uint8_t> WriteToolLineStream(const std::vector<std::vector<uint8_t>>& records);
struct ToolLineStreamEntry {
    const uint8_t* data = nullptr;
    size_t size = 0;
};
// The records of a stream, in order, up to its count; stops at a negative length or one running past
// the end (the records before it are kept).
std::vector<ToolLineStreamEntry> ReadToolLineStream(const uint8_t* data, size_t size);

// Cuts a UTF-8 text to at most `limit` bytes without splitting a character.
std::string CutUtf8(std::string_view text, size_t limit);

}  // namespace chart
