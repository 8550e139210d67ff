#pragma once

#include <cstdint>

namespace formula {

class HHExpressions_Data;

// Small scanners shared by the statement splitter and the control-statement compilers.
// Blanks here are space, tab, carriage return and line feed.

// Finds a control keyword. With `anywhere` off the keyword must start the text (after blanks,
// ASCII case ignored); with it on, the first exact occurrence counts when it stands between
// separators (`separator`, tab, CR, LF) and outside parentheses.
const char* FindControlKeyword(const char* text, const char* keyword, char separator, bool anywhere);

// Length of the first statement (through its ';') or brace block of the text; 0 when there is
// none, -1 when a block is not closed.
int32_t FindStatementEnd(const char* text);

// The first `length` bytes, trimmed, with the braces of a leading block blanked.
// The caller owns the result (array delete).
char* ExtractBranchText(const char* text, int length);

// Item indexes of a series in sorted order (numbers, else integers, else texts).
// Null for an empty series. The caller owns the result (array delete).
int32_t* SortSeriesIndex(const HHExpressions_Data* series, bool descending);

}  // namespace formula
