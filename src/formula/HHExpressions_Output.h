#pragma once

#include <cstdint>

#include "formula/ZCString.h"

namespace formula {

// The output description of one statement: its kind, name and display attributes.
struct HHExpressions_Output {
    int32_t nKind = 0;
    ZCString strName;
    ZCString strFormat;      // quoted text of FORMAT
    ZCString strFormatName;  // name text of FORMAT
    uint64_t crColor = 0;    // 0xAABBGGRR, or a theme colour (bit 63 set, index in bits 40 and up)
    int8_t cPrecision = 2;   // -1 (255): automatic
    int8_t cThick = 1;
    int8_t cLineStyle = 0;
    uint8_t cDrawFlags = 0;
    int8_t cNamedFromExpression = 0;
    int32_t nShift = 0;
    uint32_t nFlags = 0;
    ZCString strFirstValue;
};

}  // namespace formula
