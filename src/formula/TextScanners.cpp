/*
 * Provides the low-level searches that statement cutting and IF handling build on, plus an index
 * sort for data series. The text functions work on zero-terminated strings and leave their input
 * unchanged; positions come back as pointers into the input or as lengths from its start, leading
 * blanks included. The sort leaves the series alone too and orders an array of item indexes
 * instead. ExtractBranchText and SortSeriesIndex allocate what they return.
 */
#include "formula/TextScanners.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <utility>

#include "formula/FormulaText.h"
#include "formula/HHExpressions_Data.h"

namespace formula {

namespace {

using formula_text::IsBlank;

bool IsKeywordBoundary(char c, char separator) {
    return c == separator || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// With `anywhere` off, nothing checks what follows the keyword, so "IFX" matches IF. With it on,
// the keyword needs a boundary on both sides, except on the left at the very start of the text; a
// keyword that ends the text is not found, since the terminator is no boundary.
const char* FindControlKeyword(const char* text, const char* keyword, char separator, bool anywhere) {
    if (text == nullptr || keyword == nullptr || *keyword == 0) return nullptr;
    size_t keyLength = std::strlen(keyword);
    if (!anywhere) {
        const char* p = text;
        while (IsBlank(*p)) ++p;
        if (*p == 0) return nullptr;
        return strncasecmp(p, keyword, keyLength) == 0 ? p : nullptr;
    }

    // Only the first occurrence is examined.
    const char* hit = std::strstr(text, keyword);
    if (hit == nullptr) return nullptr;
    if (hit > text && !IsKeywordBoundary(hit[-1], separator)) return nullptr;
    if (!IsKeywordBoundary(hit[keyLength], separator)) return nullptr;

    int depth = 0;
    bool quoted = false;
    for (const char* p = text; p < hit; ++p) {
        if (*p == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (*p == '(') {
            ++depth;
        } else if (*p == ')') {
            --depth;
            if (depth == 0) return hit;
        }
    }
    return depth == 0 ? hit : nullptr;
}

// A leading '{' makes the matching '}' decide, so "{A;B;}" gives 6, whereas "A;B;" gives 2.
// Outside a block, a ';' within quotes does not count: "'a;b';" also gives 6.
int32_t FindStatementEnd(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (IsBlank(*p)) ++p;
    if (*p == '{') {
        int depth = 0;
        for (; *p != 0; ++p) {
            if (*p == '{') {
                ++depth;
            } else if (*p == '}') {
                if (--depth == 0) return static_cast<int32_t>(p + 1 - text);
            }
        }
        return -1;
    }
    bool quoted = false;
    for (p = text; *p != 0; ++p) {
        if (*p == '\'') {
            quoted = !quoted;
        } else if (*p == ';' && !quoted) {
            return static_cast<int32_t>(p + 1 - text);
        }
    }
    return 0;
}

// A length beyond the terminator is cut back to it. Null text or a length of 0 or less still
// yields an allocated empty string, so the caller can release the result in every case.
char* ExtractBranchText(const char* text, int length) {
    size_t available = text != nullptr && length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0;
    size_t begin = 0;
    size_t end = available;
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;

    char* result = new char[end - begin + 1];
    if (end > begin) std::memcpy(result, text + begin, end - begin);
    result[end - begin] = 0;

    char* p = result;
    while (IsBlank(*p)) ++p;
    if (*p == '{') {
        // Finds the '}' that matches the leading brace, so nested blocks keep theirs: "{A;{B;}}"
        // becomes " A;{B;} ".
        int depth = 0;
        for (char* q = p; *q != 0; ++q) {
            if (*q == '{') {
                ++depth;
            } else if (*q == '}' && --depth == 0) {
                *q = ' ';
                break;
            }
        }
        *p = ' ';
    }
    return result;
}

namespace {

// Three-way comparison of two items by the series' preferred array.
int CompareItems(const HHExpressions_Data* s, int32_t a, int32_t b) {
    if (s->pdData != nullptr) {
        double x = s->pdData[a], y = s->pdData[b];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (s->piData != nullptr) {
        int64_t x = s->piData[a], y = s->piData[b];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Reached only without numeric arrays; SortSeriesIndex has made sure that ppchText is then
    // present.
    const char* x = s->ppchText[a];
    const char* y = s->ppchText[b];
    // A null text sorts before any other, and two nulls are equal.
    if (x == nullptr || y == nullptr) return (x != nullptr) - (y != nullptr);
    int c = std::strcmp(x, y);  // strcmp compares as unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void QuickSortIndexes(const HHExpressions_Data* s, int32_t* idx, int32_t first, int32_t last) {
    // The smaller side recurses, the larger one loops, so sorted or adversarial input cannot
    // exhaust the stack.
    while (first < last) {
        // Holds an item index, not a position in idx, so the swaps below cannot change what is
        // compared against.
        int32_t pivot = idx[first + (last - first) / 2];
        int32_t i = first, j = last;
        while (i <= j) {
            while (CompareItems(s, idx[i], pivot) < 0 && i < last) ++i;
            while (CompareItems(s, idx[j], pivot) > 0 && j > first) --j;
            // Includes i == j, where the swap does nothing but both ends still move on, which lets
            // the loop finish.
            if (i <= j) {
                std::swap(idx[i], idx[j]);
                ++i;
                --j;
            }
        }
        if (j - first < last - i) {
            if (first < j) QuickSortIndexes(s, idx, first, j);
            first = i;
        } else {
            if (i < last) QuickSortIndexes(s, idx, i, last);
            last = j;
        }
    }
}

}  // namespace

int32_t* SortSeriesIndex(const HHExpressions_Data* series, bool descending) {
    if (series == nullptr || series->nSize <= 0) return nullptr;
    if (series->pdData == nullptr && series->piData == nullptr && series->ppchText == nullptr) return nullptr;
    int32_t count = series->nSize;
    int32_t* idx = new int32_t[count];
    for (int32_t i = 0; i < count; ++i) idx[i] = i;
    QuickSortIndexes(series, idx, 0, count - 1);
    // Descending order is the ascending one read backwards, ties included: values 5, 9, 7 sort to
    // 0, 2, 1 and reversed to 1, 2, 0.
    if (!descending) return idx;
    int32_t* reversed = new int32_t[count];
    for (int32_t i = 0; i < count; ++i) reversed[i] = idx[count - 1 - i];
    delete[] idx;
    return reversed;
}

}  // namespace formula
