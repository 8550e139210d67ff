#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formula/HHExpressions_Arg.h"
#include "formula/HHExpressions_Node.h"
#include "formula/HHExpressions_Output.h"

namespace formula {

// One statement line of a formula.
struct HHExpressionsLine {
    // Statement kinds set by the splitter and the statement compiler.
    static constexpr int kPlain = 0;
    static constexpr int kPluginOutput = 30;
    static constexpr int kIf = 40;
    static constexpr int kFor = 41;
    static constexpr int kWhile = 42;
    static constexpr int kBreak = 43;
    static constexpr int kExit = 44;
    static constexpr int kNoOutput = -1;

    int32_t nLine = 0;  // 0-based source line
    int32_t nPos = 0;   // offset of the statement in the scanned text
    int32_t nKind = 0;
    int32_t nTarget = -1;  // index of the bound variable
    HHExpressions_Output Output;
    std::unique_ptr<char[]> pszText;  // the statement's source text
    std::unique_ptr<HHExpressions_Node> pRoot;
    int32_t nNodes = 0;                   // nodes counted while compiling
    std::vector<HHExpressions_Arg> Args;  // the emitted argument records
    int32_t nPluginID = 0;                // key identifier of a plug-in function the statement calls
    int32_t nOutputLine = -1;             // the output line (Prop.lines) this output statement shows
};

}  // namespace formula
