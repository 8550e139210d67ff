// The chart's text rules that need no chart: query placeholders, the parameter text, cycle and price
// adjustment codes, the formula text form and the window-follow rule of an answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chart {

using Text = std::optional<std::string>;

// Replaces every occurrence of `key`, ignoring letter case, by `value`.
std::string ReplaceNoCase(std::string_view text, std::string_view key, std::string_view value);
bool ContainsNoCase(std::string_view text, std::string_view part);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Every occurrence of `from` replaced by `to`.
std::string ReplaceAllText(std::string text, std::string_view from, std::string_view to);

// A packed time (milliseconds in bits 0-46, bit 47 set before 1970) as UTC text by a date pattern;
// empty for a time before year 1.
std::string FormatPackedTime(int64_t packed, std::string_view pattern);

// The query fragments the chart fills itself.
struct QueryFragments {
    std::string offsettext;
    Text option;
    Text rows;
    Text fields;
    Text where;
    int64_t latency = 0;
};
// "{offsettext}", "{option}", "{Rows}", "{Fields}" and "{Where}" filled; " latency(n)" appended
// (n at least 50) when the text has no latency clause.
std::string ReplaceSQLVar(std::string_view text, const QueryFragments& fragments);

// Items of a parameter text: cut at ';', empty pieces dropped, then each item cut at ':' the same way
// and trimmed; items with fewer than two pieces are left out.
std::vector<std::vector<std::string>> SplitParamItems(std::string_view text);
// The merged, key-sorted parameter text of the current text and the new items.
std::string GetNewFullParam(const Text& current, const Text& added);

// Cycle code of a parameter text (10001 day .. 10005 year; minutes as themselves, 3 as 13; 0 none).
uint64_t CycleTypeOf(std::string_view param);
// 1 backward, -1 forward, 0 neither.
int64_t AdjustmentTypeOf(std::string_view param);

// A formula text as line objects keep it: trimmed (when asked), and every ';' followed by exactly
// one CR LF.
std::string NormaliseFormula(std::string_view text, bool trim);

// Whether the window follows the newest item after an answer.
struct FollowState {
    int32_t updateStatus = 1;  // 2: a pushed change of rows already held
    int64_t newItems = 0;      // x-scale items after the run
    int64_t oldItems = 0;      // nTotalItems before the answer
    bool cursorShown = false;
    int64_t cursorIndex = 0;
    int64_t beginIndex = 0;
    int64_t chartItems = 0;
    int64_t edgeItems = 0;
};
bool WindowFollows(const FollowState& s);
// The window start when following: moved so the newest item shows with the edge slots, else kept.
int64_t FollowBegin(int64_t items, int64_t beginIndex, int64_t chartItems, int64_t edgeItems);

}  // namespace chart
