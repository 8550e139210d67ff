#pragma once

#include "formula/HHExpressionsLine.h"
#include "formula/HHExpressions_ErrInfo.h"
#include "formula/HHExpressions_Variable.h"

namespace formula {

struct originalData;
struct tagParameter;
union analysis_ParamUnion;

// Statement kinds (the output record's kind; the line takes the same unless said otherwise).
constexpr int kStatementInput = 1;
constexpr int kStatementReadSdb = 2;
constexpr int kStatementFormulaName = 3;
constexpr int kStatementFormulaType = 4;
constexpr int kStatementScaleX = 5;
constexpr int kStatementScaleY = 6;
constexpr int kStatementScaleZ = 7;
constexpr int kStatementChartStyle = 8;
constexpr int kStatementTitleBox = 9;
constexpr int kStatementStatBox = 10;
constexpr int kStatementTopEdge = static_cast<int>(0x80006008u);
constexpr int kStatementBottomEdge = static_cast<int>(0x80006009u);
constexpr int kStatementVariable = 15;
constexpr int kStatementAssignment = 16;
constexpr int kStatementDefinition = 17;
constexpr int kStatementOutput = 18;
constexpr int kStatementDrawing = 30;
constexpr int kStatementIf = 40;
constexpr int kStatementNone = -1;

// Entries a compile's variable table holds; every table handed to these functions has this room.
constexpr int kMaxVariables = 512;
// What AddVariable answers when the table is full.
constexpr int kVariableTableFull = -2;

// Classifies one statement, fills its output record and line kind, carries out declarations and
// directives at once and compiles every other expression into the line's tree. The splitter calls
// it for every statement it cuts. 1 success, 0 failure with the message in the error record.
int CompileDirective(originalData* input, HHExpressionsLine* line, tagParameter* parameters,
                     HHExpressions_ErrInfo* error, int* outputCounter);

// INPUT:N(12,1,100,1,'remark'),S('abc','label') into the 16 parameter slots.
int ParseInputDeclaration(const char* text, tagParameter* parameters, HHExpressions_ErrInfo* error);
// One parameter field: 3 a quoted text, 1 a number with ".", 0 an integer.
int ParseParamValue(analysis_ParamUnion* slot, const char* text);
// READSDB:S1:=SDB('query'), ScaleX('field')[, ScaleXSync('...')].
int ParseReadSdb(const char* text, originalData* input, HHExpressions_ErrInfo* error);
// VARIABLE:X=1,S='ABC' (the whole statement text).
int CompileVariableDeclaration(originalData* input, const char* text, HHExpressions_Variable* variables,
                               int* variableCount, HHExpressions_ErrInfo* error);
// Enters a name (trimmed, upper-cased) with a kind; an existing variable of the same kind is reused.
// -1 for a function name, a data name or an existing variable of another kind;
// kVariableTableFull when there is no room.
int AddVariable(const originalData* input, int kind, const char* name, HHExpressions_Variable* variables,
                int* variableCount);
// Whether a plug-in modifier name may be used with the plug-in's modifier list.
bool CheckModifierName(const char* name, const char* modifierList, HHExpressions_ErrInfo* error);

}  // namespace formula
