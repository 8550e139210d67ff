#pragma once

#include <cstdint>

// One data series of the formula engine: numbers, 64-bit integers or texts, with the index range
// [nBegin, nEnd] of the items that hold data.
class HHExpressions_Data {
  public:
    HHExpressions_Data() = default;
    HHExpressions_Data(const HHExpressions_Data&) = delete;
    HHExpressions_Data& operator=(const HHExpressions_Data&) = delete;
    ~HHExpressions_Data();

    // Storage for count + extra items: type 0 numbers (all invalid), 1 integers (all -1),
    // 2 and 3 texts (all null). Existing storage of the same type is reused when large enough.
    void New(int count, int type, int extra);
    // Frees the arrays and buffers and empties the series.
    static void clear(HHExpressions_Data* series);

    unsigned char chState[4] = {0, 0, 0, 0};
    int32_t nType = 0;
    int32_t nItems = 0;    // value count
    int32_t nInvalid = 0;  // -1: every item is the invalid value
    int32_t nBegin = 0;
    int32_t nEnd = 0;  // inclusive
    int64_t* pLong = nullptr;
    double* pData = nullptr;
    char** pText = nullptr;  // texts point into the two buffers, which own them
    char* pBuffer = nullptr;
    char* pBuffer2 = nullptr;

  private:
    int32_t m_nCapacity = 0;
};
