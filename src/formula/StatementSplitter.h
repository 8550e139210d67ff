#pragma once

#include "formula/HHExpressionsLine.h"
#include "formula/HHExpressions_ErrInfo.h"

namespace formula {

struct originalData;
struct tagParameter;

// Classifies and compiles one statement the splitter has cut; 1 success, 0 or below failure
// (with the message in the error record).
using DirectiveCompiler = int (*)(originalData* input, HHExpressionsLine* line, tagParameter* parameters,
                                  HHExpressions_ErrInfo* error, int* outputCounter);

// Parentheses a statement may nest; a deeper one is refused before it is compiled.
constexpr int kMaxParenthesisNesting = 32;

// What the splitter hands to the statement compiler for every statement it cuts; IF statements
// pass the same context on to the splits of their branches.
struct SplitContext {
    originalData* input = nullptr;
    tagParameter* parameters = nullptr;
    HHExpressions_ErrInfo* error = nullptr;
    int* outputCounter = nullptr;
    DirectiveCompiler compileDirective = nullptr;  // none: statements are only cut
};

// Blanks comments, turns BEGIN ... END into braces and refuses over-long words and unbalanced
// blocks. Rewrites the text in place; 1 success, 0 failure.
int CheckBeginEnd(char* text, HHExpressions_ErrInfo* error);

// Cuts the text into statements at semicolons (each becomes a zero byte), keeping an
// IF ... THEN ... END construct together, fills the line records and compiles each statement
// through the context. On entry *lineCount is the capacity of `lines`; on return it is the
// number of statements stored. 1 success, 0 failure.
int SplitStatements(const SplitContext& context, char* text, HHExpressionsLine* lines, int* lineCount);

// The number of ';' in a text, the upper bound of its statements.
int CountSemicolons(const char* text);

}  // namespace formula
