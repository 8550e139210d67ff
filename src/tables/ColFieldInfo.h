// Column descriptions of column-table answers, and the small text and field helpers that share
// their module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tables/TableRecords.h"

namespace tables {

// Decodes one column description from bytes[0, length) into `out` (the caller passes a zeroed record;
// members whose item is absent keep their value). Returns the bytes taken, or -1 when the description
// runs past the end (nothing is then allocated in `out`).
int DecodeColFieldInfo(const uint8_t* bytes, size_t length, ColTableFieldInfo* out);

// The merging group keeps such fields of a merged output even when no query asked for them.
bool IsMergeKeptField(const TableFieldBaseInfo& field);

namespace HalvexClient {
// In place; white space is space, tab, line feed, vertical tab, form feed and carriage return.
char* LeftTrim(char* text);
char* RightTrim(char* text);
char* Trim(char* text);
std::string& Trim(std::string& text);
// Pieces between non-overlapping occurrences of the delimiter; empty pieces stay.
std::vector<std::string> Split(const std::string& text, const std::string& delimiter);
}  // namespace HalvexClient

}  // namespace tables
