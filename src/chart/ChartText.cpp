/*
 * Turns the texts that pass between a chart and its data into the forms each side needs, and
 * decides whether the window moves when new items arrive. Parameter texts go through splitTrim
 * into key and value pairs, are merged in a map ordered by numericLess and are written back as one
 * text; the cycle code is read with the same splitter. Query texts are filled by repeated
 * case-blind replacement. The functions keep no state between calls, so they can be called in any
 * order.
 */
#include "chart/ChartText.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/foundation/DateFormatter.h"

namespace chart {

namespace {

// tolower is undefined for negative values, so the character goes through unsigned char; bytes
// above 0x7F would otherwise be negative where char is signed.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// An empty key is never found. ReplaceNoCase depends on this, since a hit of length zero would
// never move its search forward.
size_t findNoCase(std::string_view text, std::string_view key, size_t from = 0) {
    if (key.empty() || text.size() < key.size()) return std::string_view::npos;
    for (size_t i = from; i + key.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < key.size() && lower(text[i + k]) == lower(key[k])) ++k;
        if (k == key.size()) return i;
    }
    return std::string_view::npos;
}

std::string trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::vector<std::string> splitTrim(std::string_view text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop. " a ;; b" cut at ';' gives "a"
    // and "b".
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) {
            std::string piece = trim(text.substr(start, end - start));
            if (!piece.empty()) out.push_back(std::move(piece));
        }
        start = end + 1;
    }
    return out;
}

// Character order with runs of digits compared as numbers.
bool numericLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // Runs are compared as text without leading zeros, so the longer one is the greater
            // number and no run is too long to compare. "MA2" sorts before "MA10" because "2" is
            // shorter than "10".
            std::string_view na(a.data() + i, ei - i), nb(b.data() + j, ej - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            // Equal numbers can differ in length, as "07" and "7" do, so each side moves on by its
            // own run.
            i = ei, j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i, ++j;
    }
    // One text has run out, and the one with nothing left sorts first. "a07" and "a7" both end
    // here, neither is less, and a map holds them as one key.
    return a.size() - i < b.size() - j;
}

}  // namespace

std::string FormatPackedTime(int64_t packed, std::string_view pattern) {
    // The value is sign and magnitude, not two's complement: one second before 1970 is bit 47 plus
    // 1000.
    constexpr int64_t kMagnitude = (int64_t{1} << 47) - 1;
    int64_t ms = packed & kMagnitude;
    if (packed & (int64_t{1} << 47)) ms = -ms;
    // Year 1 starts 62135596800 seconds before 1970.
    if (ms < -62135596800000) return {};
    platform::DateFormatter formatter(pattern, "en_US_POSIX", platform::TimeZone::utc());
    return formatter.stringFromDate(static_cast<double>(ms) / 1000.0);
}

std::string ReplaceNoCase(std::string_view text, std::string_view key, std::string_view value) {
    std::string out;
    size_t at = 0;
    // The search goes on behind each hit in the source text, never in the output, so a value that
    // contains the key is not replaced again.
    for (size_t hit = findNoCase(text, key); hit != std::string_view::npos; hit = findNoCase(text, key, at)) {
        out.append(text.substr(at, hit - at));
        out.append(value);
        at = hit + key.size();
    }
    out.append(text.substr(at));
    return out;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return findNoCase(text, part) != std::string_view::npos;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The size test must come first, because std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Missing rows empty their placeholder, while a missing option, field list or condition leaves its
// placeholder standing. The steps run one after another on the same text, so an option that
// contains "{Fields}" has it filled by the later step.
std::string ReplaceSQLVar(std::string_view text, const QueryFragments& f) {
    std::string s = ReplaceNoCase(text, "{offsettext}", f.offsettext);
    if (f.option) s = ReplaceNoCase(s, "{option}", *f.option);
    s = ReplaceNoCase(s, "{Rows}", f.rows.value_or(""));
    if (f.fields) s = ReplaceNoCase(s, "{Fields}", *f.fields);
    if (f.where) s = ReplaceNoCase(s, "{Where}", *f.where);
    // Tested after filling, so a latency clause brought in by a fragment counts too. A latency of
    // 0 appends " latency(50)".
    if (!ContainsNoCase(s, "latency"))
        s += " latency(" + std::to_string(std::max<int64_t>(f.latency, 50)) + ")";
    return s;
}

std::vector<std::vector<std::string>> SplitParamItems(std::string_view text) {
    std::vector<std::vector<std::string>> items;
    for (const std::string& item : splitTrim(text, ';')) {
        auto pieces = splitTrim(item, ':');
        if (pieces.size() >= 2) items.push_back(std::move(pieces));
    }
    return items;
}

std::string GetNewFullParam(const Text& current, const Text& added) {
    std::string all = current.value_or("");
    if (added && !added->empty()) {
        if (!all.empty()) all += ";";
        all += *added;
    }
    std::map<std::string, std::string, decltype(&numericLess)> pairs(&numericLess);
    // Added items stand last and overwrite earlier ones: "b10:1;b2:5" with "b2:7" gives
    // "b2:7;b10:1". Pieces after the second are dropped.
    for (auto& item : SplitParamItems(all)) pairs[item[0]] = item[1];
    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty()) out += ";";
        out += key + ":" + value;
    }
    return out;
}

uint64_t CycleTypeOf(std::string_view param) {
    if (param.empty()) return 0;
    size_t at = param.find("minutek(");
    // The skip is the length of the found word with its bracket, 8 for "minutek(" and 4 for
    // "day(". "day(week,1)" yields the parts "week" and "1", hence 10002.
    size_t skip = 8;
    if (at == std::string_view::npos) at = param.find("day("), skip = 4;
    std::vector<std::string> parts;
    if (at != std::string_view::npos) {
        const size_t from = at + skip;
        const size_t close = param.find(')', from);
        // Without a closing bracket, the arguments run to the end of the text.
        parts = splitTrim(
            param.substr(from, close == std::string_view::npos ? std::string_view::npos : close - from), ',');
    }
    // The "tbCycle:day" form is tried only when no call with two arguments was found.
    if (parts.size() < 2) return ContainsNoCase(param, "tbCycle:day") ? 10001 : 0;
    const std::string& unit = parts[0];
    const long count = std::strtol(parts[1].c_str(), nullptr, 10);
    if (unit == "day") return 10001;
    if (unit == "week") return 10002;
    if (unit == "month") return 10003;
    if (unit == "season") return 10004;
    if (unit == "year") return 10005;
    if (unit == "minute") {
        switch (count) {
            case 1:
            case 5:
            case 10:
            case 15:
            case 30:
            case 60:
            case 120:
            case 240:
                return static_cast<uint64_t>(count);
            case 3:
                return 13;
            default:
                return 0;
        }
    }
    return 0;
}

int64_t AdjustmentTypeOf(std::string_view param) {
    if (param.empty()) return 0;
    // The comma and bracket are part of the match, so the word counts only as the last argument,
    // with no blanks around it. Backward wins if both occur.
    if (ContainsNoCase(param, ",backward)")) return 1;
    if (ContainsNoCase(param, ",forward)")) return -1;
    return 0;
}

std::string ReplaceAllText(std::string text, std::string_view from, std::string_view to) {
    // An empty search text matches at every position, so the loop below would not end.
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string NormaliseFormula(std::string_view text, bool trimmed) {
    std::string source = trimmed ? trim(text) : std::string(text);
    std::string out;
    out.reserve(source.size() + 16);
    for (size_t i = 0; i < source.size(); ++i) {
        out.push_back(source[i]);
        if (source[i] != ';') continue;
        // Blanks and line breaks after the ';' are swallowed before the new break is written, so
        // "a; b;" becomes "a;\r\nb;\r\n" and a second pass changes nothing.
        while (i + 1 < source.size() && (source[i + 1] == ' ' || source[i + 1] == '\t' ||
                                         source[i + 1] == '\r' || source[i + 1] == '\n'))
            ++i;
        out += "\r\n";
    }
    return out;
}

bool WindowFollows(const FollowState& s) {
    if (s.updateStatus != 2) return true;
    // From here on only pushed changes remain. Fewer items than before leave the window where it
    // is.
    if (s.newItems < s.oldItems) return false;
    // A shown cursor decides alone: the window follows only if it stood on the last old item.
    if (s.cursorShown) return s.cursorIndex == s.oldItems - 1;
    return s.beginIndex + s.chartItems >= s.oldItems ||
           s.beginIndex + s.chartItems - s.edgeItems == s.oldItems;
}

int64_t FollowBegin(int64_t items, int64_t beginIndex, int64_t chartItems, int64_t edgeItems) {
    const int64_t last = items > 0 ? items - 1 : 0;
    // With 1001 items, begin 900, 100 slots and 5 edge slots, last is 1000 and reaches 995, so the
    // window starts at 906 and five slots stay free behind the newest item. With 990 items it
    // stays at 900. The lower bound of 0 covers fewer items than slots.
    if (last >= beginIndex + chartItems - edgeItems)
        return std::max<int64_t>(0, items + edgeItems - chartItems);
    return beginIndex;
}

}  // namespace chart
