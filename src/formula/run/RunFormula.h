#pragma once

#include <cstdint>

#include "formula/CHHExpressionsEngine.h"

namespace formula {

// The interpreter: runs a compiled formula object over a run record. The chart data table
// (pSdbData) and the x-axis record (pScaleX) are the caller's.

// Loads the object (null: runs the lines the engine still holds), binds the user's parameter
// values, copies the chart settings, builds the x axis when asked, runs the statements and frees
// what it built. False for an object that fails its checks, nothing to run, or an empty x axis
// that is not to be rebuilt.
bool RunFormula(CHHExpressionsEngine* engine, originalData* data, const uint8_t* object, int32_t length,
                int calcScaleX);

// Statement lines of a compiled object: each returns the bytes it read, or -1 for a record that
// runs past `end`.
int ReadLineRecord(HHExpressionsLine* line, const uint8_t* record, const uint8_t* end);
// Runs the lines in order; false when the stop flag was set.
bool ExecuteStatements(CHHExpressionsEngine* engine, HHExpressionsLine* lines, int count);
// Evaluates a node, leaving the result in it; the result kind.
int EvaluateNode(CHHExpressionsEngine* engine, HHExpressions_Node* node);
int EvalFunctionCall(CHHExpressionsEngine* engine, HHExpressions_Node* node);

// Input data names: a new series owned by the caller, or null.
HHExpressions_Data* ResolveDataName(CHHExpressionsEngine* engine, const char* name);
HHExpressions_Data* ColumnSeries(CHHExpressionsEngine* engine, const tableData* table, const char* name,
                                 const int32_t* sync, int syncCount);

// The x axis.
bool BuildScaleX(CHHExpressionsEngine* engine);
// The axis of a data name; with a split name, its split marks.
scaleXData* ScaleXFromName(CHHExpressionsEngine* engine, const char* name, const char* split);
void DetectScaleXPeriod(scaleXData* scaleX);

// Moving averages and sums of the reference family; the result kind.
int EvalReferenceFunction(int32_t id, HHExpressions_Data* result, originalData* data, HHExpressions_Data** series,
                          const double* scalars, const signed char* kinds);

// Drawing functions: picks the routine by the shapes of the arguments, after taking the display
// attributes written behind the call. 31 for DRAWLINE, 30 for every other id.
int32_t EvalDrawFunction(int32_t id, int32_t shift, originalData* data, HHExpressions_Data** series, double* numbers,
                         char* texts, int32_t stride, signed char* kinds, int32_t count);
// Turns every backslash-n pair into a newline in place; the new length.
int32_t ExpandLineBreaks(char* text);

// The value range of the run's outputs over the window in chartRgn, into ScaleYMaxMin (and the
// x range and map box); always true.
bool CalcChartMaxMin(originalData& data);

}  // namespace formula
