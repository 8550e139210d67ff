#pragma once

#include <cstdint>

class HHExpressions_Node;

// One entry of a compile's call table: a call (or, in later passes, any subtree) whose arguments
// are constants or results of other calls, so that equal calls are computed once.
struct HHExpressions_Call {
    static constexpr int kMaxArgs = 32;

    int32_t nNumber = 0;  // 1-based position in the table
    int32_t nKind = 0;
    int32_t nID = 0;
    int32_t nUses = 0;  // how many other trees reuse this call
    int32_t nArgs = 0;
    int32_t nArgKind[kMaxArgs] = {};  // 90: the result of the call numbered by the id
    int32_t nArgID[kMaxArgs] = {};
    uint64_t lArgValue[kMaxArgs] = {};  // value bytes
    uint8_t cOperators[kMaxArgs] = {};
    HHExpressions_Node* pTree = nullptr;  // not owned
};

// Records a compile's call table holds.
constexpr int kMaxFunctionCalls = 512;

// Copies the candidate into the next free record of the table (use count 0, number = position + 1)
// and returns its number; 0 when the table is full.
int32_t AddFunctionCall(const HHExpressions_Call& candidate, HHExpressions_Call* calls, int32_t* count);
