#pragma once

#include "formula/HHExpressionsLine.h"
#include "formula/HHExpressions_ErrInfo.h"
#include "formula/HHExpressions_Node.h"
#include "formula/HHExpressions_Output.h"
#include "formula/HHExpressions_Variable.h"
#include "formula/StatementSplitter.h"
#include "formula/ZCString.h"

namespace formula {

struct originalData;

// Results of the compile functions: 1 success, 0 failure, -1 a refused function call (the caller
// then reports the whole text as the offending code).

// Compiles one expression text into `node`, splitting it at the operators of the lowest
// precedence present (OR, AND, comparison, additive, multiplicative) and compiling each part again;
// a text without operators is an atom. The flag has no effect.
int CompileExpression(originalData* input, HHExpressionsLine* line, const char* text,
                      HHExpressions_Node* node, int flag, HHExpressions_ErrInfo* error);

// Compiles the first `length` characters of `text` (trimmed, enclosing parentheses removed) into
// `node`; an empty operand is an error.
int CompileSubExpression(originalData* input, HHExpressionsLine* line, HHExpressions_Node* node,
                         const char* text, int length, HHExpressions_ErrInfo* error);

// A data reference "CODE$FIELD" or "CODE$FIELD#PERIOD", quotes included.
int CompileDataReference(HHExpressionsLine* line, const char* text, int length, HHExpressions_Node* node,
                         HHExpressions_ErrInfo* error);

// A call of `name` with the argument text "(...)" of `argLength` characters.
int CheckFunctionCall(originalData* input, HHExpressionsLine* line, const char* name, const char* args,
                      int argLength, HHExpressions_Node* node, HHExpressions_ErrInfo* error);

// IF cond THEN branch [ELSE branch] END: the condition becomes the node's child, the branches
// are split (through the context, which also gives the input and the error record) into the
// node's first and second lines.
int CompileIfStatement(const SplitContext& context, HHExpressionsLine* line, const char* text,
                       HHExpressions_Node* node);

// Upper-cases the name in place and finds its variable; MA followed by digits also finds the
// internal name of an MA output. The entry found gets its own position as its id.
HHExpressions_Variable* FindVariableByName(ZCString& name, HHExpressions_Variable* variables, int count);

// An empty name or a data name of the input is defined; otherwise "变量 %s 没有定义!".
int CheckNameDefined(const originalData* input, const char* name, const char* code,
                     HHExpressions_ErrInfo* error);

// Index of the ')' that closes the first '(' (quotes not considered), -1 when none within length.
int FindMatchingParen(const char* text, int length);

// The first n characters, trimmed, without parentheses that enclose the whole text.
ZCString StripOuterParentheses(const char* text, int n);

// Cuts "NAME(ARGS)" into the name and the argument text; both stay empty when they do not fit.
void SplitCallText(const char* text, char* name, int nameCapacity, char* args, int argCapacity);

// Tries a bare name as a display attribute (LINETHICK2, COLORFF0000 ...): 1 accepted, with the
// node's id, kind, result type and value set. CompileOutputAttributes unless replaced; null
// restores it.
using OutputAttributeCompiler = int (*)(const char* text, HHExpressions_Output* output,
                                        HHExpressions_Node* node, HHExpressions_ErrInfo* error);
void SetOutputAttributeCompiler(OutputAttributeCompiler compiler);

struct HHExpressions_CallTable;

// Pass modes of CompileStatements: the first passes share equal calls, the settling passes any
// equal subtree of calls and constants, the final pass shares nothing new.
constexpr int kPassCalls = 0;
constexpr int kPassSubtrees = 1;
constexpr int kPassFinal = 10;

// Binds the targets of assignments, definitions and named outputs and emits every line's argument
// records (into `targetLine` when one is given). 1 when every line compiled; 0 or below after an
// error, with the line's number and position in the error record.
int CompileStatements(originalData* input, HHExpressionsLine* lines, int lineCount,
                      HHExpressionsLine* targetLine, HHExpressions_Variable* variables, int* variableCount,
                      HHExpressions_CallTable* table, int mode, HHExpressions_ErrInfo* error);

// Nesting of sub-expressions the compiler accepts before it refuses a text.
constexpr int kMaxExpressionDepth = 200;

}  // namespace formula
