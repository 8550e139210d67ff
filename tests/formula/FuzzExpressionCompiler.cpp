// libFuzzer target: one expression compiled as it is and behind enough blanks to make it a long text,
// where the compiler pairs parentheses once for the whole text. Both must give the same tree or the same
// error; anything else is a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "formula/ExpressionCompiler.h"
#include "formula/HHExpressions_Node.h"
#include "tests/formula/FormulaFixture.h"

namespace {

bool SameText(const formula::ZCString& a, const formula::ZCString& b) {
    return std::strcmp(a.GetBuffer(), b.GetBuffer()) == 0;
}

bool SameTree(const formula::HHExpressions_Node& a, const formula::HHExpressions_Node& b) {
    const bool sameValue = a.dValue == b.dValue || (std::isnan(a.dValue) && std::isnan(b.dValue));
    if (a.nKind != b.nKind || a.nID != b.nID || a.nResultType != b.nResultType || !sameValue ||
        a.nChildren != b.nChildren || a.nExtraChildren != b.nExtraChildren || !SameText(a.strName, b.strName) ||
        !SameText(a.strText, b.strText) || !SameText(a.strTextValue, b.strTextValue))
        return false;
    for (int i = 0; i < a.nChildren; ++i) {
        if ((a.pOperators ? a.pOperators[i] : 0) != (b.pOperators ? b.pOperators[i] : 0)) return false;
        if (!SameTree(a.pChildren[i], b.pChildren[i])) return false;
    }
    return true;
}

struct Compiled {
    int result = 0;
    formula::HHExpressionsLine line;
    formula::HHExpressions_Node node;
    formula::HHExpressions_ErrInfo error;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Quoted texts and zero bytes keep the compiler on its plain road; nothing to compare.
    if (text.find('\0') != std::string::npos || text.find('\'') != std::string::npos) return 0;
    const std::string padded = std::string(20000, ' ') + text;
    formula_test::ChartInput input;
    auto shortText = std::make_unique<Compiled>(), longText = std::make_unique<Compiled>();
    shortText->result = formula::CompileExpression(&input.data, &shortText->line, text.c_str(),
                                                   &shortText->node, 0, &shortText->error);
    longText->result = formula::CompileExpression(&input.data, &longText->line, padded.c_str(),
                                                  &longText->node, 0, &longText->error);
    const bool same = shortText->result == longText->result &&
                      SameText(shortText->error.strError, longText->error.strError) &&
                      SameText(shortText->error.strCode, longText->error.strCode) &&
                      shortText->line.nNodes == longText->line.nNodes &&
                      (shortText->result == 0 || SameTree(shortText->node, longText->node));
    if (!same) {
        std::fprintf(stderr, "short: %d %s | long: %d %s\n", shortText->result,
                     shortText->error.strError.GetBuffer(), longText->result, longText->error.strError.GetBuffer());
        __builtin_trap();
    }
    return 0;
}
