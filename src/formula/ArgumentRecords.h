#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/HHExpressionsLine.h"
#include "formula/HHExpressions_Call.h"
#include "formula/HHExpressions_ErrInfo.h"
#include "formula/HHExpressions_Node.h"
#include "formula/HHExpressions_Variable.h"

namespace formula {

struct originalData;
struct analysis_LineProperty;
struct formulaSDBSql;

// Flattens a tree into the line's argument records in pre-order, resolves names left open and
// shares equal calls through the call table (mode: kPassCalls, kPassSubtrees or kPassFinal).
// 1 success; 0 or -1 failure with the message in the error record.
int EmitArguments(originalData* input, HHExpressionsLine* line, HHExpressions_Node* node,
                  HHExpressions_Variable* variables, int* variableCount, HHExpressions_CallTable* table,
                  int mode, HHExpressions_ErrInfo* error);

// A call node's key must exist; its arguments that name variables are bound to them.
int CheckCallNode(HHExpressions_Node* node, HHExpressions_Variable* variables, int variableCount,
                  HHExpressions_ErrInfo* error);
// The first entry equal to the candidate (kind, id, arguments, operator codes and tree); an entry
// found for another tree counts one more use.
HHExpressions_Call* FindEqualCall(const HHExpressions_Call& candidate, HHExpressions_Call* calls,
                                  int callCount);
// Same child counts and, for leaves, the same text ignoring case.
bool NodesEqual(const HHExpressions_Node* a, const HHExpressions_Node* b);
// The variable of kind 90 that holds the result of call `number`, or none.
HHExpressions_Variable* FindVariableByCallId(int32_t number, HHExpressions_Variable* variables, int count);
// The number when that call is used by another tree, else 0.
int32_t CallNumberIfUsed(int32_t number, const HHExpressions_Call* calls, int callCount);

// The statement-line section: per line a 24-byte head, then its records (48 bytes each) and data.
size_t LineSectionSize(const HHExpressionsLine* lines, int count);
size_t WriteLineSection(HHExpressionsLine* lines, int count, const HHExpressions_Call* calls, int callCount,
                        uint8_t* buffer);
// The property section: a 20-byte head, the output lines and the parameters.
size_t PropSectionSize(const analysis_LineProperty* property);
size_t WritePropSection(const analysis_LineProperty* property, uint8_t* buffer);
// The READSDB data sets: name, ScaleX, ScaleXSync and query of each.
size_t SdbSectionSize(const formulaSDBSql* sets, int count);
size_t WriteSdbSection(const formulaSDBSql* sets, int count, uint8_t* buffer);

}  // namespace formula
