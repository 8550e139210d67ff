#pragma once

#include "formula/HHExpressionsLine.h"
#include "formula/HHExpressions_ErrInfo.h"
#include "formula/HHExpressions_Variable.h"

namespace formula {

struct analysis_LineProperty;

// Appends a line to the property for every output statement (IF branches included) whose name is
// not yet a line, at most 16 in all: attributes, automatic colours and title formats.
bool CollectOutputLines(HHExpressionsLine* lines, int lineCount, HHExpressions_Variable* variables,
                        int variableCount, analysis_LineProperty* property, HHExpressions_ErrInfo* error);

// Drops unnamed parameters (the later ones move up) and binds lines to parameters by name.
void BindLineParameters(analysis_LineProperty* property);

// Rewrites the number conversion after the first "=%" of a 32-byte title format.
void SetTitleFormatPrecision(char* format, int decimals);

// The value conversion of a title for a number of decimals ("%4.2f" for 2 and unknown counts).
const char* TitleConversion(int decimals);

}  // namespace formula
