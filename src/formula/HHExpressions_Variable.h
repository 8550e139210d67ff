#pragma once

#include <cstdint>
#include <memory>

#include "formula/HHExpressions_Data.h"
#include "formula/ZCString.h"

namespace formula {

// One entry of a compile's variable table.
class HHExpressions_Variable {
  public:
    // Kinds of variables.
    static constexpr int kNumber = 1;
    static constexpr int kParameterValue = 23;
    static constexpr int kText = 24;
    static constexpr int kDefined = 25;
    static constexpr int kCallResult = 90;

    int32_t nKind = 0;
    int32_t nID = 0;   // index or id; a lookup sets it to the entry's own position
    ZCString strName;  // upper case
    int32_t nReserved1 = 0;
    int32_t nReserved2 = 0;
    int32_t nResultKind = 0;  // kind of the last result a run stored
    double dValue = 0;
    ZCString strText;
    HHExpressions_Data Data;
    int32_t nArrayCount = 0;
    int32_t nArrayType = 0;
    std::unique_ptr<double[]> pArray;
};

}  // namespace formula
