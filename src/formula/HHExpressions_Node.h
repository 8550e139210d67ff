#pragma once

#include <cstdint>
#include <memory>

#include "formula/HHExpressions_Data.h"
#include "formula/ZCString.h"

namespace formula {

struct HHExpressionsLine;

// One node of a compiled expression tree. A node owns its children, its IF branch lines and
// its modifier texts; destroying the root releases the whole tree.
class HHExpressions_Node {
  public:
    // Node kinds.
    static constexpr int kOperator = 0;
    static constexpr int kAssignmentRoot = 16;
    static constexpr int kKeywordConstant = 20;
    static constexpr int kDataField = 22;
    static constexpr int kNumber = 23;
    static constexpr int kTextVariable = 24;
    static constexpr int kUnresolved = 25;
    static constexpr int kPluginOutput = 30;
    static constexpr int kText = 33;
    static constexpr int kCall = 34;
    static constexpr int kArgument = 35;
    static constexpr int kIf = 40;
    static constexpr int kCallResult = 90;
    static constexpr int kSpecialValue = 91;

    // Result types.
    static constexpr int kResultNone = 0;
    static constexpr int kResultNumber = 23;
    static constexpr int kResultText = 33;
    static constexpr int kResultSpecial = 91;

    HHExpressions_Node();
    HHExpressions_Node(const HHExpressions_Node&) = delete;
    HHExpressions_Node& operator=(const HHExpressions_Node&) = delete;
    ~HHExpressions_Node();

    // Replaces the children (and their operator codes, all 0) by `count` new nodes.
    void AllocChildren(int count);
    // Frees the operator codes and the children.
    static void ClearChildren(HHExpressions_Node* node);

    ZCString strText;
    int32_t nKind = 0;
    ZCString strName;
    int32_t nResultType = 0;
    int32_t nCallNumber = -1;
    int32_t nID = 9;
    double dValue = 0;
    ZCString strTextValue;
    HHExpressions_Data* pBoundSeries = nullptr;  // not owned
    std::unique_ptr<HHExpressions_Data> pResultSeries;
    HHExpressions_Data Data;  // result of the node's series operations
    int32_t nChildren = 0;
    std::unique_ptr<HHExpressions_Node[]> pChildren;
    std::unique_ptr<uint8_t[]> pOperators;  // the operator after each child; the last is 0
    int32_t nExtraChildren = 0;
    int32_t nFirstLines = 0;
    std::unique_ptr<HHExpressionsLine[]> pFirstLines;  // THEN branch
    int32_t nSecondLines = 0;
    std::unique_ptr<HHExpressionsLine[]> pSecondLines;  // ELSE branch
    int32_t nModifiers = 0;
    std::unique_ptr<ZCString[]> pModifierNames;
    std::unique_ptr<ZCString[]> pModifierValues;
};

}  // namespace formula
