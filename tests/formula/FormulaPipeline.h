#pragma once

// Runs a formula text through the stages that exist so far: comments and blocks, the split into
// statements, and the expression of every statement (IF statements with their branches). The
// statement compiler proper classifies statements; this stand-in only finds the expression after
// "name:" or "name:=" and before the attribute list, which is enough to drive the compiler from the
// fuzzer and the benchmark.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formula/ExpressionCompiler.h"
#include "formula/HHExpressionsKey.h"
#include "formula/StatementSplitter.h"

namespace formula_pipeline {

inline int CompileStatementExpression(originalData* input, HHExpressionsLine* line, tagParameter* parameters,
                                      HHExpressions_ErrInfo* error, int* counter);

inline const SplitContext& Context(HHExpressions_ErrInfo* error, originalData* input) {
    static thread_local SplitContext context;
    context.error = error;
    context.input = input;
    context.compileDirective = CompileStatementExpression;
    return context;
}

inline int CompileStatementExpression(originalData* input, HHExpressionsLine* line, tagParameter*,
                                      HHExpressions_ErrInfo* error, int*) {
    line->pRoot = std::make_unique<HHExpressions_Node>();
    if (line->nKind == HHExpressionsLine::kBreak || line->nKind == HHExpressionsLine::kExit) return 1;
    std::string text = line->pszText ? line->pszText.get() : "";
    if (line->nKind == HHExpressionsLine::kIf) {
        ToUpperInPlace(text.data());
        return CompileIfStatement(Context(error, input), line, text.c_str(), line->pRoot.get());
    }
    size_t start = 0, end = text.size();
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'') quoted = !quoted;
        if (quoted) continue;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (depth != 0) continue;
        if (c == ':' && start == 0) start = text[i + 1] == '=' ? i + 2 : i + 1;
        if (c == ',') {
            end = i;
            break;
        }
    }
    if (start > end) start = end;
    // Declarations and chart directives are not expressions.
    static const char* const kDirectives[] = {
        "INPUT",      "READSDB",  "FORMULANAME", "FORMULATYPE", "SCALEX",     "SCALEY",  "SCALEZ",
        "CHARTSTYLE", "TITLEBOX", "STATBOX",     "TOPEDGE",     "BOTTOMEDGE", "VARIABLE"};
    if (start > 0) {
        std::string word = text.substr(0, text.find(':'));
        word.erase(0, word.find_first_not_of(" \t\r\n"));
        word.erase(word.find_last_not_of(" \t\r\n") + 1);
        ToUpperInPlace(word.data());
        for (const char* d : kDirectives) {
            if (word == d) return 1;
        }
    }
    std::string expression = text.substr(start, end - start);
    if (expression.find_first_not_of(" \t\r\n") == std::string::npos) return 1;
    return CompileSubExpression(input, line, line->pRoot.get(), expression.c_str(),
                                static_cast<int>(expression.size()), error);
}

// 1 when the whole formula compiled.
inline int CompileFormulaText(const char* data, size_t size, HHExpressions_ErrInfo* error,
                              originalData* input = nullptr) {
    std::vector<char> text(data, data + size);
    if (text.empty() || text.back() != ';') text.push_back(';');
    text.push_back(0);
    if (!CheckBeginEnd(text.data(), error)) return 0;
    int count = CountSemicolons(text.data());
    auto lines = std::make_unique<HHExpressionsLine[]>(static_cast<size_t>(count));
    return SplitStatements(Context(error, input), text.data(), lines.get(), &count);
}

}  // namespace formula_pipeline
