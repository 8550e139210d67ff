#pragma once

#include <cstdint>
#include <vector>

namespace formula {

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
    // Where the call was entered: the IF branch (0 outside every branch) and, per variable it
    // reads, how many assignments to that variable the walk had passed. A result is shared only
    // where both are the same, so a redefined variable or another branch never reads it.
    int32_t nScope = 0;
    int32_t nArgWrites[kMaxArgs] = {};
};

// Records a compile's call table holds.
constexpr int kMaxFunctionCalls = 512;

// A compile's call table and where the walk over the statements stands. The entries persist
// from pass to pass; the walk state starts again with every pass, which visits the statements
// in the same order.
struct HHExpressions_CallTable {
    HHExpressions_Call* calls = nullptr;  // kMaxFunctionCalls entries, not owned
    int32_t count = 0;
    int32_t scope = 0;             // the IF branch being walked, 0 outside
    int32_t scopes = 0;            // branches met in this pass
    std::vector<int32_t> writes;   // per variable: assignments met in this pass

    void BeginPass() {
        scope = 0;
        scopes = 0;
        writes.clear();
    }
    int32_t Writes(int variable) const {
        return variable >= 0 && static_cast<size_t>(variable) < writes.size() ? writes[static_cast<size_t>(variable)]
                                                                               : 0;
    }
    void Assigned(int variable) {
        if (variable < 0) return;
        if (writes.size() <= static_cast<size_t>(variable)) writes.resize(static_cast<size_t>(variable) + 1, 0);
        ++writes[static_cast<size_t>(variable)];
    }
};

// Copies the candidate into the next free record of the table (use count 0, number = position + 1)
// and returns its number; 0 when the table is full.
int32_t AddFunctionCall(const HHExpressions_Call& candidate, HHExpressions_Call* calls, int32_t* count);

}  // namespace formula
