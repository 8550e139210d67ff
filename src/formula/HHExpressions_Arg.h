#pragma once

#include <cstdint>
#include <memory>

namespace formula {

// One argument record: a node of a statement's tree flattened in pre-order. Written into the
// compiled object as 48 bytes (the data pointer as 0) followed by its data bytes.
struct HHExpressions_Arg {
    int32_t nKind = 0;   // node kind; 90 a shared call result; 40 an IF branch
    int32_t nID = 0;     // key identifier, variable index or call number
    int32_t nCount = 0;  // children; IF branches: THEN lines | ELSE lines << 16
    int32_t nReserved1 = 0;
    double dValue = 0;
    int32_t nModifiers = 0;  // name/value pairs in the data
    int32_t nDataLength = 0;
    int32_t nCallNumber = 0;  // the call that computes this node, 0 none
    int32_t nReserved2 = 0;
    std::unique_ptr<uint8_t[]> pData;
};

constexpr int kArgRecordSize = 48;

}  // namespace formula
