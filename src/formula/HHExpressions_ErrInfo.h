#pragma once

#include <cstdint>

#include "formula/ZCString.h"

namespace formula {

// Where and why a compile failed.
struct HHExpressions_ErrInfo {
    int32_t nLine = 0;
    int32_t nPos = 0;
    ZCString strError;  // the message
    ZCString strCode;   // the offending code
};

}  // namespace formula
