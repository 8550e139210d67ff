// Running ZSQL statements against the market store (see QueryExecutor.h for the contract).
// Sections, in order: literals and value comparison; rows of a table (cells of securities, quotes and
// bars, search rows); conditions (WHERE compiled to expressions, three-valued truth, the quote fast
// path); statement parts (table references, row windows, period aggregation); SHOW HIERARCHY, SHOW
// DATABASES/TABLES and user-table fields; QueryExecutor::execute (SELECT and SHOW); registered
// statements (add, remove, window, refresh); the quote table's cells by field index and the inputs each
// field is made of; quotePlan (a SELECT a live QuoteView can follow row by row).
#include "QueryExecutor.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <unordered_map>

#include "HalfAwayRound.h"
#include "MarketCatalog.h"
#include "MarketGenerator.h"
#include "MarketStore.h"
#include "MinuteThumbnail.h"
#include "QuoteTree.h"
#include "ReportTables.h"
#include "UserTables.h"
#include "platform/Text.h"
#include "zsql/lexer.h"
#include "zsql/splitter.h"

namespace dataserver {

namespace {

// The statement itself runs at depth 0, so sub-queries run at depths 1 to 4 and a fifth level
// fails in subqueryValues.
constexpr int kMaxDepth = 4;            // nested sub-queries
constexpr size_t kMaxSearchRows = 500;  // code-search matches

// Lets StatementPtr free a parsed statement on early returns too. Statements passed in as raw
// pointers are not wrapped and stay the caller's.
struct StatementDeleter {
    void operator()(zsql::splitter_s* s) const { zsql::splitter_free(s); }
};
using StatementPtr = std::unique_ptr<zsql::splitter_s, StatementDeleter>;

// ---- literals ----

std::string unquote(std::string_view t) {
    // Strips one pair of matching quotes or square brackets and resolves the escapes between
    // quotes: 'it''s' gives it's and [md] gives md. Text without such a pair comes back unchanged,
    // so bare words can pass through here too.
    if (t.size() >= 2) {
        char a = t.front(), b = t.back();
        if ((a == '\'' && b == '\'') || (a == '"' && b == '"')) {
            std::string out;
            // The i + 2 bounds below keep the closing quote out of an escape: in 'a\' the
            // backslash is the last inner character and is kept as it stands.
            for (size_t i = 1; i + 1 < t.size(); ++i) {
                // A backslash before a quote or a backslash stands for that character.
                if (t[i] == '\\' && i + 2 < t.size() &&
                    (t[i + 1] == '\\' || t[i + 1] == '\'' || t[i + 1] == '"')) {
                    out.push_back(t[++i]);
                    continue;
                }
                out.push_back(t[i]);
                if (t[i] == a && i + 2 < t.size() && t[i + 1] == a) ++i;  // doubled quote
            }
            return out;
        }
        if (a == '[' && b == ']') return std::string(t.substr(1, t.size() - 2));
    }
    return std::string(t);
}

std::string literalText(const zsql::splitter_node* n) {
    const char* t = n ? zsql::node_literal_text(n) : nullptr;
    return t ? t : "";
}

// A number token becomes int64 unless its text holds a point or an exponent: 600000 stays whole,
// 1.5 and 1e3 become doubles. Other literals become text with their quotes off, and compare
// decides later whether to read them as numbers.
MarketValue literalValue(const zsql::splitter_node* n) {
    std::string t = literalText(n);
    if (n && n->literal && n->literal->kind == zsql::kTokenNumber) {
        if (t.find_first_of(".eE") == std::string::npos)
            return static_cast<int64_t>(std::strtoll(t.c_str(), nullptr, 10));
        return std::strtod(t.c_str(), nullptr);
    }
    return unquote(t);
}

bool isNumber(const MarketValue& v) {
    return std::holds_alternative<int64_t>(v) || std::holds_alternative<double>(v);
}
double asDouble(const MarketValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return 0;
}
// Doubles are written with ten significant digits, so 12.345 gives "12.345" without the noise of
// binary fractions. An empty value gives an empty string.
std::string asText(const MarketValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        char b[32];
        std::snprintf(b, sizeof b, "%.10g", *d);
        return b;
    }
    return {};
}
// A text that is wholly a number.
bool parseNumber(const std::string& s, double& out) {
    // strtod stops at the first character it can't use, so "12" passes and "12a" fails. The empty
    // text is refused first, since strtod would leave end on its terminator and it would pass as a
    // number.
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == 0;
}

// <0, 0, >0; nullopt when either side is empty.
std::optional<int> compare(const MarketValue& a, const MarketValue& b) {
    if (std::holds_alternative<std::monostate>(a) || std::holds_alternative<std::monostate>(b))
        return std::nullopt;
    double x, y;
    bool na = isNumber(a), nb = isNumber(b);
    // One number is enough to try a numeric comparison: the text "007" equals the number 7. If the
    // other side doesn't parse, both are compared as text without regard to ASCII case. Two texts
    // don't take the numeric path, so '10' sorts before '9'.
    if (na || nb) {
        bool okA = na ? (x = asDouble(a), true) : parseNumber(asText(a), x);
        bool okB = nb ? (y = asDouble(b), true) : parseNumber(asText(b), y);
        if (okA && okB) return x < y ? -1 : x > y ? 1 : 0;
    }
    int c = platform::asciiCompareIgnoreCase(asText(a), asText(b));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The bytes of the UTF-8 character that starts at `at` (1 for a stray byte): `_` takes one character.
size_t utf8Length(std::string_view text, size_t at) {
    // A character cut short or with a wrong follow-up byte counts as one byte, so like moves on by
    // at least one byte and stays within the text.
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + n > text.size()) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return n;
}

// When a character doesn't match, the search returns to the latest % and lets it take one more. In
// "abcb" against "%b" the b at index 1 matches first, but text is left over, so % grows until the
// last b fits. Going back to an earlier % isn't needed, as the latest can absorb whatever an
// earlier one could.
bool like(std::string_view text, std::string_view pattern) {
    // Iterative wildcard match: % any run, _ one character; ASCII letters ignore case.
    size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '_') {
            t += utf8Length(text, t);
            ++p;
        } else if (p < pattern.size() && pattern[p] != '%' &&
                   platform::asciiLower(pattern[p]) == platform::asciiLower(text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '%') {
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            // The % grows by whole characters, so a following _ doesn't begin in the middle of a
            // multi-byte one.
            starT += utf8Length(text, starT);
            t = starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    return p == pattern.size();
}

// ---- rows of a table ----

enum Column {
    // The order must follow kColumnNames, because columnOf turns an array position into the
    // enumerator. kNoColumn stays last: it is the count and also stands for a field name with no
    // known column.
    kZelkcode,
    kCode,
    kName,
    kPinyin,
    kMarket,
    kType,
    kIndustryCode,
    kIndustryName,
    kDate,
    kTime,
    kPreclose,
    kOpen,
    kHigh,
    kLow,
    kMatch,
    kChange,
    kChangeRange,
    kAmplitude,
    kVolume,
    kTurnover,
    kAmount,
    kAvgPrice,
    kMatchItems,
    kBuyPrice1,
    kBuyVolume1,
    kSellPrice1,
    kSellVolume1,
    kPreMinute,
    kThumbnail,
    kCurVolume,
    kSpeed,
    kTurnoverRate,
    kPE,
    kNoColumn
};
constexpr const char* kColumnNames[] = {
    "zelkcode",     "code",         "name",        "pinyin",      "market",      "type",
    "industrycode", "industryname", "_date",       "time",        "preclose",    "open",
    "high",         "low",          "match",       "change",      "changerange", "amplitude",
    "volume",       "turnover",     "amount",      "avgprice",    "matchitems",  "buyprice1",
    "buyvolume1",   "sellprice1",   "sellvolume1", "preminute_t", "thumbnail",
    "curvolume",    "speed",        "turnoverrate", "pe"};
// Catches an entry missing on one side; two swapped names would still compile and mix up cells.
static_assert(std::size(kColumnNames) == kNoColumn);

// Ignores case and falls back to kNoColumn, for which the cell functions give an empty value.
Column columnOf(std::string_view name) {
    for (int i = 0; i < kNoColumn; ++i)
        if (platform::asciiEqualsIgnoreCase(kColumnNames[i], name)) return static_cast<Column>(i);
    return kNoColumn;
}

// Two decimals of a percentage: 0.3 of 11 is 0.02727, times 10000 and rounded is 273, divided by
// 100 is 2.73. A base of zero or less gives an empty cell instead of a division by zero.
MarketValue percent(double part, double whole) {
    return whole > 0 ? MarketValue(std::round(part / whole * 10000.0) / 100.0) : MarketValue();
}

// The last fallback of quoteCell, barCell and sessionSlotCell, so a column none of them knows ends
// as an empty cell here. A missing industry is an empty cell as well, not an empty text:
// conditions on it are unknown and it sorts last.
MarketValue securityCell(const Security& s, const MarketStore& store, Column c) {
    switch (c) {
        case kZelkcode:
            return s.zelkcode;
        case kCode:
            return s.code;
        case kName:
            return s.name;
        case kPinyin:
            return s.pinyin;
        case kMarket:
            return s.market;
        case kType:
            return s.typeText;
        case kIndustryCode:
            return s.industry.empty() ? MarketValue() : MarketValue(s.industry);
        case kIndustryName:
            return s.industry.empty() ? MarketValue() : MarketValue(store.industryName(s.industry));
        default:
            return {};
    }
}

// The quote columns whose values are numbers of the quote alone, without building a MarketValue; false
// for any other column.
bool quoteNumber(const Quote& q, Column c, QuoteNumber* n) {
    // The members set here are empty, whole, real and integer, in that order. Whole numbers fill
    // real as well, so quoteTruth3 can read real without looking at the kind.
    auto real = [n](double v) {
        *n = {false, false, v, 0};
        return true;
    };
    auto whole = [n](int64_t v) {
        *n = {false, true, static_cast<double>(v), v};
        return true;
    };
    auto empty = [n] {
        *n = {true, false, 0, 0};
        return true;
    };
    auto price = [&](double v) { return v > 0 ? real(v) : empty(); };
    auto percent = [&](double part, double of) {
        return of > 0 ? real(RoundHalfAway(part / of * 10000.0) / 100.0) : empty();
    };
    // The result says whether the column is a quote number at all, not whether it has a value: an
    // empty price still returns true. quoteFast relies on this by asking with a blank quote.
    switch (c) {
        case kDate:
            return whole(q.date);
        case kTime:
            return whole(q.time);
        case kPreclose:
        case kPreMinute:  // the price the day's minute chart starts from
            return price(q.preclose);
        case kOpen:
            return price(q.open);
        case kHigh:
            return price(q.high);
        case kLow:
            return price(q.low);
        case kMatch:
            return price(q.match);
        // Rounded to three decimals, which removes the residue of subtracting doubles: 10.37 less
        // 10 gives 0.37. Both prices must be there, or the change would be a whole price.
        case kChange:
            return q.match > 0 && q.preclose > 0
                       ? real(RoundHalfAway((q.match - q.preclose) * 1000.0) / 1000.0)
                       : empty();
        case kChangeRange:
            return q.match > 0 ? percent(q.match - q.preclose, q.preclose) : empty();
        case kAmplitude:
            return q.high > 0 ? percent(q.high - q.low, q.preclose) : empty();
        case kVolume:
            return whole(q.volume);
        case kTurnover:
        case kAmount:
            return real(q.amount);
        case kAvgPrice:
            return q.volume > 0 ? real(q.amount / static_cast<double>(q.volume)) : empty();
        case kMatchItems:
            return whole(q.matchItems);
        case kBuyPrice1:
            return price(q.buyPrice);
        // A side without a price has no volume to show, whatever the member holds.
        case kBuyVolume1:
            return q.buyPrice > 0 ? whole(q.buyVolume) : empty();
        case kSellPrice1:
            return price(q.sellPrice);
        case kSellVolume1:
            return q.sellPrice > 0 ? whole(q.sellVolume) : empty();
        case kCurVolume:
            return q.lastVolume > 0 ? whole(q.lastVolume) : empty();
        case kSpeed:
            return q.match > 0 ? percent(q.match - q.minuteOpen, q.minuteOpen) : empty();
        case kTurnoverRate:
            return percent(static_cast<double>(q.volume), static_cast<double>(q.floatShares));
        case kPE:
            return q.eps > 0 && q.match > 0 ? real(RoundHalfAway(q.match / q.eps * 100.0) / 100.0) : empty();
        default:
            return false;
    }
}

// Tries the plain numbers first, then the thumbnail, which needs both the security and the quote,
// and leaves the rest to the security. Whole columns use the integer member, so large volumes keep
// their exact value.
MarketValue quoteCell(const Security& s, const Quote& q, const MarketStore& store, Column c) {
    if (QuoteNumber n; quoteNumber(q, c, &n))
        return n.empty ? MarketValue() : n.whole ? MarketValue(n.integer) : MarketValue(n.real);
    if (c == kThumbnail) return MinuteThumbnail(s, q);
    return securityCell(s, store, c);
}

// The rise/fall marks of a quote cell: prices against the previous close; the change and its percent
// follow the last price.
uint8_t quoteMarks(const Quote& q, Column c) {
    switch (c) {
        case kOpen:
            return RiseFallMarks(q.open, q.preclose);
        case kHigh:
            return RiseFallMarks(q.high, q.preclose);
        case kLow:
            return RiseFallMarks(q.low, q.preclose);
        case kMatch:
        case kChange:
        case kChangeRange:
            return RiseFallMarks(q.match, q.preclose);
        case kSpeed: {
            // By the shown percent: a move that rounds to 0.00 is no rise.
            QuoteNumber n{};
            if (!quoteNumber(q, c, &n) || n.empty) return 0;
            return n.real > 0 ? kMarkRising : n.real < 0 ? kMarkFalling : 0;
        }
        case kAvgPrice:
            return q.volume > 0 ? RiseFallMarks(q.amount / static_cast<double>(q.volume), q.preclose) : 0;
        case kBuyPrice1:
            return RiseFallMarks(q.buyPrice, q.preclose);
        case kSellPrice1:
            return RiseFallMarks(q.sellPrice, q.preclose);
        default:
            return 0;
    }
}

// A bar's close stands in the match column, and its change is measured against the bar's own
// preclose. Columns a bar lacks, such as amplitude or buyprice1, fall through to securityCell and
// come out empty.
MarketValue barCell(const Security& s, const KLineBar& b, const MarketStore& store, Column c) {
    switch (c) {
        case kDate:
            return static_cast<int64_t>(b.date);
        case kTime:  // the bar's date and time as one time value
            return WallClockMillis(b.date, b.time);
        case kPreclose:
            return priceOrEmpty(b.preclose);
        case kOpen:
            return priceOrEmpty(b.open);
        case kHigh:
            return priceOrEmpty(b.high);
        case kLow:
            return priceOrEmpty(b.low);
        case kMatch:
            return priceOrEmpty(b.close);
        case kChange:
            return b.preclose > 0 ? MarketValue(std::round((b.close - b.preclose) * 1000.0) / 1000.0)
                                  : MarketValue();
        case kChangeRange:
            return percent(b.close - b.preclose, b.preclose);
        case kVolume:
            return b.volume;
        case kTurnover:
        case kAmount:
            return b.amount;
        case kAvgPrice:
            return b.volume > 0 ? MarketValue(b.amount / static_cast<double>(b.volume)) : MarketValue();
        case kMatchItems:
            return {};
        default:
            return securityCell(s, store, c);
    }
}

// The one-minute session's slots after the last bar of its day, to 15:00: the intraday table carries
// its whole session, the minutes still to trade holding their date and time only, so an intraday
// chart's time axis spans the session from the open.
std::vector<KLineBar> sessionSlotsAfter(const KLineBar& last) {
    // Steps over the session's 240 minutes and keeps those later than the last bar. A minute
    // counted from midnight becomes hhmmss: 571 is 9 hours and 31 minutes, so 93100.
    std::vector<KLineBar> slots;
    for (int n = 0; n < 240; ++n) {
        const int minute = MarketGenerator::sessionMinute(n);
        const int32_t time = minute / 60 * 10000 + minute % 60 * 100;
        if (time <= last.time) continue;
        KLineBar slot;
        slot.date = last.date;
        slot.time = time;
        slots.push_back(slot);
    }
    return slots;
}

// A session slot's cell: its date and time, and the security's own columns; no price and no volume.
MarketValue sessionSlotCell(const Security& s, const KLineBar& slot, const MarketStore& store, Column c) {
    // Volume and amount are listed here because barCell returns them as they are, and a minute not
    // traded yet would show a number instead of an empty cell.
    switch (c) {
        case kDate:
        case kTime:
            return barCell(s, slot, store, c);
        case kPreclose:
        case kOpen:
        case kHigh:
        case kLow:
        case kMatch:
        case kChange:
        case kChangeRange:
        case kVolume:
        case kTurnover:
        case kAmount:
        case kAvgPrice:
        case kMatchItems:
            return {};
        default:
            return securityCell(s, store, c);
    }
}

// The rows of one table before filtering: a cell getter over `count` rows.
struct Source {
    // Row numbers count the unfiltered rows, and field numbers are positions in the table's field
    // list, not Column values or places in the answer. run filters and sorts by passing row
    // numbers round and reads cells when it needs them.
    size_t count = 0;
    std::function<MarketValue(size_t, int)> cell;
    std::function<std::string(size_t)> key;
    std::function<uint8_t(size_t, int)> marks;  // rise/fall marks of a cell; unset for none
};

// Callers check that src.marks is set, as calling an unset std::function throws. The result lines
// up with the projection, one byte a field.
std::vector<uint8_t> marksOf(const Source& src, size_t r, const std::vector<int>& projection) {
    std::vector<uint8_t> out;
    out.reserve(projection.size());
    for (int f : projection) out.push_back(f >= 0 ? src.marks(r, f) : 0);
    return out;
}

// The rows go behind a shared pointer because the getters are copied along with the Source; the
// copies then share one table. Cells are read without a bounds test, so a row must have a value
// for each field of its table, in catalogue order. A negative keyField makes the row number the
// key.
Source tableSource(std::vector<std::vector<MarketValue>> rows, int keyField) {
    auto shared = std::make_shared<std::vector<std::vector<MarketValue>>>(std::move(rows));
    Source s;
    s.count = shared->size();
    s.cell = [shared](size_t r, int f) { return (*shared)[r][static_cast<size_t>(f)]; };
    s.key = [shared, keyField](size_t r) {
        return keyField >= 0 ? asText((*shared)[r][static_cast<size_t>(keyField)]) : std::to_string(r);
    };
    return s;
}

// Keeps an entry for unknown names too, so that a field number indexes this list directly.
std::vector<Column> columnsOf(const MarketTableDef& def) {
    std::vector<Column> out;
    for (const MarketField& f : def.fields) out.push_back(columnOf(f.name));
    return out;
}

std::string nowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
    return b;
}

// Security order of the code search: exact code, then code prefix, then initials prefix, then names
// that contain the text.
std::vector<std::vector<MarketValue>> searchRows(const MarketStore& store, std::string_view input) {
    std::vector<std::vector<MarketValue>> rows;
    std::string text(input);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    size_t lead = 0;
    while (lead < text.size() && std::isspace(static_cast<unsigned char>(text[lead]))) ++lead;
    text.erase(0, lead);
    // Blank input finds nothing; an empty prefix would match every security.
    if (text.empty()) return rows;
    const std::string upper = platform::asciiUppercase(text);
    const auto& securities = store.securities();
    std::vector<std::pair<int, size_t>> ranked;
    for (size_t i = 0; i < securities.size(); ++i) {
        const Security& s = securities[i];
        // The tests run from best to worst and the first that holds sets the rank, so a security
        // appears once. "pf" becomes "PF" and finds initials such as PFYH at rank 2. The name test
        // uses the text as typed, without the upper-casing.
        int rank = -1;
        if (platform::asciiEqualsIgnoreCase(s.code, upper) ||
            platform::asciiEqualsIgnoreCase(s.zelkcode, upper))
            rank = 0;
        else if (platform::asciiStartsWithIgnoreCase(s.zelkcode, upper))
            rank = 1;
        else if (!s.pinyin.empty() && platform::asciiStartsWithIgnoreCase(s.pinyin, upper))
            rank = 2;
        else if (s.name.find(text) != std::string::npos)
            rank = 3;
        if (rank >= 0) ranked.emplace_back(rank, i);
    }
    // A stable sort keeps the store's order inside a rank, and sorting before the cut keeps exact
    // codes when more than kMaxSearchRows match.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (ranked.size() > kMaxSearchRows) ranked.resize(kMaxSearchRows);
    for (const auto& [rank, i] : ranked) {
        const Security& s = securities[i];
        const char* badge = s.typeText == "IDX" ? "指数" : s.typeText == "FUT" ? "期货" : "A股";
        // The cells follow the search table's field order, with the code first because run uses
        // field 0 as the row key. The third is the security's position in the store.
        rows.push_back(
            {s.zelkcode, s.name, static_cast<int64_t>(i), std::string(badge), std::string(), int64_t{0}});
    }
    return rows;
}

// ---- conditions ----

// A field the statement names that its table lacks: said in one way, so that its failure carries the
// unknown-field code.
constexpr std::string_view kNoFieldText = "no field ";
std::string noFieldText(const std::string& name, const std::string& table) {
    return std::string(kNoFieldText) + name + " in " + table;
}
MarketResult partFailure(const std::string& error) {
    // The failure is recognised by how its text begins, so further words must go behind it, as
    // orderKeys adds them. A sub-query's failure starts with "sub-query: " and so gets
    // kQueryErrorCannotRun.
    const bool field = error.compare(0, kNoFieldText.size(), kNoFieldText) == 0;
    return MarketResult::failure(error,
                                 field ? tables::kQueryErrorUnknownField : tables::kQueryErrorCannotRun);
}

// A compiled condition as a tree. A constant uses value and a field uses field; kNot holds one
// kid, kCompare and kLike two, kBetween three (value, low, high), kAnd and kOr a chain. kIn has
// the tested value as its one kid and the candidates in list. The evaluators index kids by these
// counts without testing them.
struct Expr {
    enum Kind { kConst, kField, kAnd, kOr, kNot, kCompare, kLike, kIn, kBetween } kind = kConst;
    int op = 0;  // comparison token
    MarketValue value;
    int field = -1;
    std::vector<Expr> kids;
    std::vector<MarketValue> list;
};

// What compiling needs from outside: the table that names resolve against and a way to run nested
// statements. run passes a subquery that executes the text, quotePlan one that merely notes it was
// asked. depth is the level of the statement being compiled.
struct Context {
    zsql::splitter_s* statement;
    const MarketTableDef* def;
    int depth;
    std::function<MarketResult(const std::string&, int)> subquery;
};

// Declared early because compileOperand and compileExpr call each other. Both return nullopt on
// success and the reason otherwise, in which case out may be half built and must be dropped.
std::optional<std::string> compileExpr(const Context& cx, const zsql::splitter_node* n, Expr& out);

// The first-column values (or its zelkcode column) of a nested statement.
std::optional<std::string> subqueryValues(const Context& cx, const zsql::splitter_node* select,
                                          std::vector<MarketValue>& out) {
    if (cx.depth + 1 > kMaxDepth) return std::string("sub-queries nest too deep");
    const char* text = zsql::splitter_node_text(cx.statement, select, 1);
    if (!text) return std::string("can't read the sub-query");
    // Runs once while the condition is compiled, not per row, so its values are constants for the
    // outer statement and the nested one can't refer to an outer row.
    MarketResult r = cx.subquery(text, cx.depth + 1);
    if (!r.ok) return "sub-query: " + r.error;
    // A result with a zelkcode field gives its codes even when that isn't the first field, so a
    // sub-query can select other columns before it.
    int f = r.fieldIndex("zelkcode");
    if (f < 0) f = 0;
    for (const auto& row : r.rows)
        if (!row.empty()) out.push_back(row[static_cast<size_t>(f)]);
    return std::nullopt;
}

std::optional<std::string> compileOperand(const Context& cx, const zsql::splitter_node* n, Expr& out) {
    if (!n) return std::string("incomplete condition");
    if (n->type == zsql::kNodeColumn) {
        std::string name = unquote(literalText(n->child));
        int f = cx.def->field(name);
        if (f < 0) return noFieldText(name, cx.def->name);
        out.kind = Expr::kField;
        out.field = f;
        return std::nullopt;
    }
    if (n->type == zsql::kNodeLiteral) {
        // A bare word may be a field or plain text: it is a field if the table has one of that
        // name, otherwise the word itself becomes the constant. A column node has no such second
        // reading and fails above.
        if (n->literal && n->literal->kind == zsql::kTokenSymbol) {
            int f = cx.def->field(literalText(n));
            if (f >= 0) {
                out.kind = Expr::kField;
                out.field = f;
                return std::nullopt;
            }
        }
        out.kind = Expr::kConst;
        out.value = literalValue(n);
        return std::nullopt;
    }
    // An operator node goes back to compileExpr, which handles both kinds tested here itself, so
    // the two functions can't pass one node to and fro without end.
    if (n->type == zsql::kNodeUnaryExpr || n->type == zsql::kNodeBinaryExpr) return compileExpr(cx, n, out);
    // Anything else (a variable, a list, a sub-query) would come straight back here from compileExpr.
    return std::string("unsupported operand in the condition");
}

std::optional<std::string> compileExpr(const Context& cx, const zsql::splitter_node* n, Expr& out) {
    if (!n) return std::string("incomplete condition");
    if (n->type == zsql::kNodeUnaryExpr) {
        if (n->value != zsql::kTokenNot) return std::string("unsupported operator in the condition");
        out.kind = Expr::kNot;
        out.kids.resize(1);
        return compileExpr(cx, n->child, out.kids[0]);
    }
    if (n->type != zsql::kNodeBinaryExpr) {
        // A bare operand: true when it is a non-empty, non-zero value.
        return compileOperand(cx, n, out);
    }
    const zsql::splitter_node* a = n->child;
    const zsql::splitter_node* b = a ? a->next : nullptr;
    if (!a || !b) return std::string("incomplete condition");
    switch (n->value) {
        case zsql::kTokenAnd:
        case zsql::kTokenOr: {
            // A chain of any length: every term counts.
            out.kind = n->value == zsql::kTokenAnd ? Expr::kAnd : Expr::kOr;
            // The operands of a chain are siblings: a AND b AND c gives three kids, not a nested
            // pair. The new kid is filled in place, and out.kids doesn't grow again until that
            // call has returned, so the reference stays valid.
            for (const zsql::splitter_node* term = a; term; term = term->next)
                if (auto e = compileExpr(cx, term, out.kids.emplace_back())) return e;
            return std::nullopt;
        }
        case zsql::kTokenBetween: {
            out.kind = Expr::kBetween;
            out.kids.resize(3);
            // The bounds are siblings of the tested operand: a is the value, b the low bound,
            // b->next the high one.
            if (!b->next) return std::string("incomplete condition");
            if (auto e = compileOperand(cx, a, out.kids[0])) return e;
            if (auto e = compileOperand(cx, b, out.kids[1])) return e;
            return compileOperand(cx, b->next, out.kids[2]);
        }
        case zsql::kTokenIn: {
            out.kind = Expr::kIn;
            out.kids.resize(1);
            if (auto e = compileOperand(cx, a, out.kids[0])) return e;
            // List entries are read as constants, so a bare word there is text even if a field has
            // that name. Literals and sub-queries may be mixed; their values gather in one list.
            if (b->type == zsql::kNodeList) {
                for (const zsql::splitter_node* v = b->child; v; v = v->next) {
                    if (v->type == zsql::kNodeSelect) {
                        if (auto e = subqueryValues(cx, v, out.list)) return e;
                    } else {
                        out.list.push_back(literalValue(v));
                    }
                }
                return std::nullopt;
            }
            if (b->type == zsql::kNodeSelect) return subqueryValues(cx, b, out.list);
            out.list.push_back(literalValue(b));
            return std::nullopt;
        }
        case zsql::kTokenLike:
        case '=':
        case '<':
        case '>':
        case zsql::kTokenNotEqual:
        case zsql::kTokenGreaterEqual:
        case zsql::kTokenLessEqual:
        case zsql::kTokenNotLess:
        case zsql::kTokenNotGreater: {
            out.kind = n->value == zsql::kTokenLike ? Expr::kLike : Expr::kCompare;
            out.op = n->value;
            out.kids.resize(2);
            if (auto e = compileOperand(cx, a, out.kids[0])) return e;
            return compileOperand(cx, b, out.kids[1]);
        }
        default:
            return std::string("unsupported operator in the condition");
    }
}

// Tells constants from fields in one place, so conditions work over whatever table the Source
// stands for.
MarketValue operandValue(const Expr& e, const Source& src, size_t row) {
    return e.kind == Expr::kField ? src.cell(row, e.field) : e.value;
}

// SQL's three truth values: a condition over an empty cell is neither true nor false (and so is its
// negation), and a row passes only a condition that is true.
enum class WhereTruth : int8_t { kFalse, kUnknown, kTrue };

WhereTruth whereTruthOf(bool b) {
    return b ? WhereTruth::kTrue : WhereTruth::kFalse;
}
WhereTruth whereNot(WhereTruth t) {
    return t == WhereTruth::kUnknown ? t : whereTruthOf(t == WhereTruth::kFalse);
}

// And: false wins, then unknown; or: true wins, then unknown.
template <typename Term>
WhereTruth whereChain(const Expr& e, Term term) {
    // The decisive value ends the chain at once; the start value is its opposite, which survives
    // if no term is decisive or unknown. So false AND unknown is false, true AND unknown is
    // unknown, and unknown OR true is true.
    const WhereTruth decisive = e.kind == Expr::kAnd ? WhereTruth::kFalse : WhereTruth::kTrue;
    WhereTruth out = whereNot(decisive);
    for (const Expr& k : e.kids) {
        const WhereTruth t = term(k);
        if (t == decisive) return t;
        if (t == WhereTruth::kUnknown) out = t;
    }
    return out;
}

// Turns an ordering into a truth for one operator. "Not less" is the same test as "greater or
// equal", and "not greater" as "less or equal".
WhereTruth whereCompare(int op, std::optional<int> c) {
    if (!c) return WhereTruth::kUnknown;
    switch (op) {
        case '=':
            return whereTruthOf(*c == 0);
        case zsql::kTokenNotEqual:
            return whereTruthOf(*c != 0);
        case '<':
            return whereTruthOf(*c < 0);
        case '>':
            return whereTruthOf(*c > 0);
        case zsql::kTokenGreaterEqual:
        case zsql::kTokenNotLess:
            return whereTruthOf(*c >= 0);
        case zsql::kTokenLessEqual:
        case zsql::kTokenNotGreater:
            return whereTruthOf(*c <= 0);
        default:
            return WhereTruth::kFalse;
    }
}

// Reads one row through the Source and recurses over the tree. quoteTruth3 is its quick twin for
// quote rows, so a change to the comparison rules here has to be made there too.
WhereTruth truth3(const Expr& e, const Source& src, size_t row) {
    switch (e.kind) {
        case Expr::kAnd:
        case Expr::kOr:
            return whereChain(e, [&](const Expr& k) { return truth3(k, src, row); });
        case Expr::kNot:
            return whereNot(truth3(e.kids[0], src, row));
        case Expr::kLike: {
            MarketValue v = operandValue(e.kids[0], src, row);
            MarketValue pattern = operandValue(e.kids[1], src, row);
            if (std::holds_alternative<std::monostate>(v) || std::holds_alternative<std::monostate>(pattern))
                return WhereTruth::kUnknown;
            // Both sides are taken as text, so a number matches by its written form: 600000 is
            // like '600%'.
            return whereTruthOf(like(asText(v), asText(pattern)));
        }
        case Expr::kIn: {
            MarketValue v = operandValue(e.kids[0], src, row);
            if (std::holds_alternative<std::monostate>(v)) return WhereTruth::kUnknown;
            // An empty candidate leaves the answer open unless another one matches: 3 IN (1,
            // empty) is unknown, and so is its negation. A sub-query that returns an empty cell
            // can therefore keep rows out of a negated IN.
            WhereTruth out = WhereTruth::kFalse;
            for (const MarketValue& x : e.list) {
                auto c = compare(v, x);
                if (!c) out = WhereTruth::kUnknown;
                else if (*c == 0) return WhereTruth::kTrue;
            }
            return out;
        }
        case Expr::kBetween: {
            MarketValue v = operandValue(e.kids[0], src, row);
            // One bound that fails settles it, even when the other is empty: 5 between 10 and an
            // empty bound is false, and its negation true. With 5 between 1 and an empty bound the
            // answer is unknown.
            const WhereTruth low =
                whereCompare(zsql::kTokenGreaterEqual, compare(v, operandValue(e.kids[1], src, row)));
            const WhereTruth high =
                whereCompare(zsql::kTokenLessEqual, compare(v, operandValue(e.kids[2], src, row)));
            if (low == WhereTruth::kFalse || high == WhereTruth::kFalse) return WhereTruth::kFalse;
            return low == WhereTruth::kTrue && high == WhereTruth::kTrue ? WhereTruth::kTrue : WhereTruth::kUnknown;
        }
        case Expr::kCompare:
            return whereCompare(e.op, compare(operandValue(e.kids[0], src, row), operandValue(e.kids[1], src, row)));
        case Expr::kConst:
        case Expr::kField: {
            MarketValue v = operandValue(e, src, row);
            if (std::holds_alternative<std::monostate>(v)) return WhereTruth::kUnknown;
            // A bare number is true unless it is zero, a bare text unless it is empty; the text
            // "0" is therefore true.
            if (isNumber(v)) return whereTruthOf(asDouble(v) != 0);
            return whereTruthOf(!asText(v).empty());
        }
    }
    return WhereTruth::kFalse;
}

// Unknown counts as not passing. This is decided for the whole condition, after the negations
// inside it have seen the third value.
bool truth(const Expr& e, const Source& src, size_t row) {
    return truth3(e, src, row) == WhereTruth::kTrue;
}

// Conditions over a quote row that compare quote numbers with number constants (and, or, not of
// them) are read straight from the quote, as truth() would read them through the row's cells.
bool quoteFast(const Expr& e, const std::vector<Column>& columns) {
    // A blank quote is enough to ask, because quoteNumber's result depends on the column and not
    // on the values.
    auto numberField = [&](const Expr& x) {
        QuoteNumber n{};
        return x.kind == Expr::kField && x.field >= 0 && static_cast<size_t>(x.field) < columns.size() &&
               quoteNumber(Quote{}, columns[static_cast<size_t>(x.field)], &n);
    };
    auto numberConst = [](const Expr& x) { return x.kind == Expr::kConst && isNumber(x.value); };
    switch (e.kind) {
        case Expr::kAnd:
        case Expr::kOr:
            return std::all_of(e.kids.begin(), e.kids.end(), [&](const Expr& k) { return quoteFast(k, columns); });
        case Expr::kNot:
            return quoteFast(e.kids[0], columns);
        case Expr::kCompare:
            // One side has to be a number field and the other a number constant. Two fields, a
            // text constant, LIKE, IN or BETWEEN make the whole tree take the cell path.
            return (numberField(e.kids[0]) && numberConst(e.kids[1])) ||
                   (numberConst(e.kids[0]) && numberField(e.kids[1]));
        default:
            return false;
    }
}

// Meant for trees that quoteFast accepted: side takes whatever isn't a constant for a field and
// uses its number as an index without a test.
WhereTruth quoteTruth3(const Expr& e, const Quote& q, const std::vector<Column>& columns) {
    switch (e.kind) {
        case Expr::kAnd:
        case Expr::kOr:
            return whereChain(e, [&](const Expr& k) { return quoteTruth3(k, q, columns); });
        case Expr::kNot:
            return whereNot(quoteTruth3(e.kids[0], q, columns));
        default: {
            // A number field against a number constant; an empty cell compares as nothing.
            auto side = [&](const Expr& x, double* v) {
                if (x.kind == Expr::kConst) {
                    *v = asDouble(x.value);
                    return true;
                }
                QuoteNumber n{};
                quoteNumber(q, columns[static_cast<size_t>(x.field)], &n);
                *v = n.real;
                return !n.empty;
            };
            double x = 0, y = 0;
            if (!side(e.kids[0], &x) || !side(e.kids[1], &y)) return WhereTruth::kUnknown;
            // compare also works on doubles, even for whole numbers, so both paths agree on the
            // same row.
            return whereCompare(e.op, x < y ? -1 : x > y ? 1 : 0);
        }
    }
}

bool quoteTruth(const Expr& e, const Quote& q, const std::vector<Column>& columns) {
    return quoteTruth3(e, q, columns) == WhereTruth::kTrue;
}

// ---- statement parts ----

struct TableRef {
    std::string name;                 // "md.quote/day"
    std::vector<std::string> params;  // the cycle list: "day", "1", "forward"
};

// Hierarchy children: database, table, then path parts (a List after a part holds its parameters).
TableRef tableRef(const zsql::splitter_node* hierarchy) {
    TableRef ref;
    std::vector<std::string> parts;
    for (const zsql::splitter_node* c = hierarchy ? hierarchy->child : nullptr; c; c = c->next) {
        if (c->type == zsql::kNodeLiteral) {
            // Lower-cased and unquoted for the catalogue lookup, so [MD].Quote and md.quote give
            // the same name.
            parts.push_back(platform::asciiLowercase(unquote(literalText(c))));
        } else if (c->type == zsql::kNodeList) {
            // A later list replaces an earlier one, so the parameters are those of the last path
            // part that has some.
            ref.params.clear();
            for (const zsql::splitter_node* p = c->child; p; p = p->next)
                ref.params.push_back(platform::asciiLowercase(unquote(literalText(p))));
        }
    }
    // The first separator is a dot, later ones a slash: md, quote, day gives md.quote/day. An
    // empty database part is skipped together with its dot.
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i == 0 && parts[i].empty()) continue;
        if (!ref.name.empty()) ref.name += i == 1 ? "." : "/";
        ref.name += parts[i];
    }
    return ref;
}

// Collects literals that stand in the clause directly or one list deep, in written order and with
// repeats; other nodes, sub-queries among them, are passed over.
std::vector<std::string> literalList(const zsql::splitter_node* clause) {
    std::vector<std::string> out;
    for (const zsql::splitter_node* c = clause ? clause->child : nullptr; c; c = c->next) {
        if (c->type == zsql::kNodeLiteral) out.push_back(unquote(literalText(c)));
        if (c->type == zsql::kNodeList)
            for (const zsql::splitter_node* v = c->child; v; v = v->next)
                if (v->type == zsql::kNodeLiteral) out.push_back(unquote(literalText(v)));
    }
    return out;
}

// The row window of a Range clause: ROW a [TO b], TOP n.
std::optional<QueryExecutor::RowWindow> rangeOf(const zsql::splitter_node* range) {
    // Nullopt means no window, so the whole result. TOP 20 gives rows 1 to 20, ROW 5 TO 9 gives 5
    // to 9, and ROW 5 alone just row 5.
    if (!range || !range->child) return std::nullopt;
    bool top = false;
    std::vector<int64_t> numbers;
    for (const zsql::splitter_node* c = range->child; c; c = c->next) {
        if (c->type == zsql::kNodeKeyword && (c->value == zsql::kTokenTop || c->value == zsql::kTokenLimit))
            top = true;
        if (c->type == zsql::kNodeLiteral)
            numbers.push_back(std::strtoll(literalText(c).c_str(), nullptr, 10));
    }
    if (numbers.empty()) return std::nullopt;
    if (top) return QueryExecutor::RowWindow{1, numbers[0]};
    return QueryExecutor::RowWindow{numbers[0], numbers.size() > 1 ? numbers[1] : numbers[0]};
}

// Joins bars by week, month or year (`count` periods a bar), or every `count` bars without a unit.
std::vector<KLineBar> aggregate(const std::vector<KLineBar>& bars, const std::string& unit, int count) {
    if (count < 1) count = 1;
    // A number that is equal for bars of one week, month or year and changes with the next:
    // 2023-12 gives 24288 and 2024-01 gives 24289, so months stay apart across the year end. -1
    // means no calendar unit.
    auto period = [&](const KLineBar& b) -> int64_t {
        int y = b.date / 10000, m = b.date / 100 % 100, d = b.date % 100;
        if (unit == "week") {
            // Days since 1970-01-01 (a Thursday), shifted so that weeks start on Monday.
            int yy = y - (m <= 2);
            int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
            int64_t yoe = yy - era * 400;
            int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
            int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
            // Day 0 gives 3 / 7 = 0, and Monday 1970-01-05, day 4, gives 7 / 7 = 1, so the number
            // changes on Mondays.
            return (days + 3) / 7;
        }
        if (unit == "month") return y * 12 + m;
        if (unit == "year") return y;
        return -1;
    };
    std::vector<KLineBar> out;
    int64_t lastPeriod = 0, group = -1;
    size_t ordinal = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
        const KLineBar& b = bars[i];
        int64_t p = period(b);
        // ordinal counts the periods that have bars, from 1. With count 2, bars of January,
        // February and March get ordinals 1, 2, 3 and groups 0, 0, 1; groups start at the first
        // bar, not at a calendar boundary. Bars must come in time order, since a period is noticed
        // by its change from the bar before.
        if (p >= 0 && (i == 0 || p != lastPeriod)) ++ordinal;
        int64_t g = p >= 0 ? static_cast<int64_t>((ordinal - 1) / static_cast<size_t>(count))
                           : static_cast<int64_t>(i / static_cast<size_t>(count));
        lastPeriod = p;
        // The first bar of a group is copied whole, which gives the joined bar its open and
        // preclose. group starts at -1, so the very first bar opens one and out.back() below has
        // something to refer to.
        if (g != group) {
            out.push_back(b);
            group = g;
            continue;
        }
        KLineBar& t = out.back();
        // The joined bar carries the date, time and close of its latest bar, while high, low,
        // volume and amount gather over the group.
        t.date = b.date;
        t.time = b.time;
        t.high = std::max(t.high, b.high);
        t.low = std::min(t.low, b.low);
        t.close = b.close;
        t.volume += b.volume;
        t.amount += b.amount;
    }
    return out;
}

// A period named as a table of its own, as the chart's period bar names it ("md.quote/week",
// "md.quote/min5"): the day table joined by that unit, or the minute table by that many minutes, as
// "md.quote/day(week,1)" and "md.quote/minute(minute,5)" would ask. Other names are left alone.
void resolvePeriodTable(TableRef& ref) {
    static constexpr std::string_view kPrefix = "md.quote/";
    if (!ref.params.empty() || !ref.name.starts_with(kPrefix)) return;
    const std::string period = ref.name.substr(kPrefix.size());
    if (period == "week" || period == "month" || period == "year") {
        ref.name = std::string(kPrefix) + "day";
        ref.params = {period, "1"};
        return;
    }
    // "min5" leaves "5"; "minute" leaves "ute", which isn't a number, so the plain minute table
    // keeps its name. The limit of three digits keeps stoi clear of overflow.
    const std::string count = period.starts_with("min") ? period.substr(3) : std::string();
    if (count.empty() || count.size() > 3 || !std::all_of(count.begin(), count.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return;
    const int minutes = std::stoi(count);
    if (minutes < 1 || minutes > 240) return;
    // The parameters are filled in even for one minute, and that tells min1 apart from the plain
    // minute table in run: a table with parameters gets no empty session slots.
    ref.name = std::string(kPrefix) + "minute";
    ref.params = {"minute", std::to_string(minutes)};
}

// The tables of a FROM clause.
std::vector<TableRef> tableRefs(const zsql::splitter_node* from) {
    std::vector<TableRef> refs;
    for (const zsql::splitter_node* c = from->child; c; c = c->next) {
        if (c->type == zsql::kNodeHierarchy) {
            refs.push_back(tableRef(c));
            resolvePeriodTable(refs.back());
        }
        if (c->type == zsql::kNodeMultiHierarchy)
            for (const zsql::splitter_node* h = c->child; h; h = h->next)
                if (h->type == zsql::kNodeHierarchy) refs.push_back(tableRef(h));
    }
    return refs;
}

// The COLLECT list (codes, or the values of sub-queries); unset without one.
std::optional<std::string> collectList(const Context& cx, zsql::splitter_s* statement,
                                       std::optional<std::vector<std::string>>& collect) {
    zsql::splitter_node* c =
        zsql::splitter_find_clause(zsql::splitter_root(statement), zsql::kNodeCollect, nullptr, 0);
    if (!c || !c->child) return std::nullopt;
    // An unset list and an empty one differ: without the clause the caller looks at FIXED or the
    // whole table, while a clause whose sub-query finds nothing chooses no securities.
    collect.emplace();
    auto values = [&](const zsql::splitter_node* select) -> std::optional<std::string> {
        std::vector<MarketValue> found;
        if (auto e = subqueryValues(cx, select, found)) return e;
        for (const MarketValue& v : found) collect->push_back(asText(v));
        return std::nullopt;
    };
    for (const zsql::splitter_node* x = c->child; x; x = x->next) {
        if (x->type == zsql::kNodeSelect) {
            if (auto e = values(x)) return e;
        } else if (x->type == zsql::kNodeList) {
            for (const zsql::splitter_node* v = x->child; v; v = v->next) {
                if (v->type == zsql::kNodeSelect) {
                    if (auto e = values(v)) return e;
                } else {
                    collect->push_back(unquote(literalText(v)));
                }
            }
        } else if (x->type == zsql::kNodeLiteral) {
            collect->push_back(unquote(literalText(x)));
        }
    }
    return std::nullopt;
}

// The ORDER BY keys: field and descending; the reason when one is not a field of the table.
std::optional<std::string> orderKeys(zsql::splitter_s* statement, const MarketTableDef& def,
                                     std::vector<std::pair<int, bool>>& keys) {
    zsql::splitter_node* o = zsql::splitter_get_order(statement);
    if (!o || !o->child) return std::nullopt;
    for (const zsql::splitter_node* item = o->child; item; item = item->next) {
        if (item->type != zsql::kNodeOrderItem) continue;
        std::string name;
        bool desc = false;
        for (const zsql::splitter_node* c = item->child; c; c = c->next) {
            // The name may come as a literal or a column node; the first one found counts. Without
            // DESC the order ascends.
            if (c->type == zsql::kNodeLiteral && name.empty()) name = unquote(literalText(c));
            if (c->type == zsql::kNodeColumn && name.empty()) name = unquote(literalText(c->child));
            if (c->type == zsql::kNodeKeyword && c->value == zsql::kTokenDesc) desc = true;
        }
        int f = def.field(name);
        // The field text comes first, so that partFailure still sees an unknown field.
        if (f < 0) return noFieldText(name, def.name) + ": can't order by " + name;
        keys.emplace_back(f, desc);
    }
    return std::nullopt;
}

// The target list: the table field of each result field, and the result fields (aliases applied).
std::optional<std::string> projectionOf(zsql::splitter_s* statement, const MarketTableDef& def,
                                        std::vector<int>& projection, std::vector<MarketField>& fields) {
    // projection and fields grow in step: entry i of one is the table field behind entry i of the
    // other. run reads cells by the first and describes them by the second.
    auto all = [&] {
        for (size_t i = 0; i < def.fields.size(); ++i) {
            // A mini chart is some 2 KB a row: only a query that names it gets it.
            if (def.fields[i].type == tables::kFieldThumbnail) continue;
            projection.push_back(static_cast<int>(i));
            fields.push_back(def.fields[i]);
        }
    };
    zsql::splitter_node* target = zsql::splitter_get_target(statement);
    if (!target || !target->child) {
        all();
        return std::nullopt;
    }
    for (const zsql::splitter_node* item = target->child; item; item = item->next) {
        if (item->type != zsql::kNodeTargetItem) continue;
        const char* raw = zsql::target_item_name(item);
        std::string name = raw ? unquote(raw) : "";
        if (name == "*") {
            all();
            continue;
        }
        int f = def.field(name);
        if (f < 0) return noFieldText(name, def.name);
        projection.push_back(f);
        MarketField field = def.fields[static_cast<size_t>(f)];
        // An alias renames the answer's copy of the field; the projection still points at the
        // table's.
        if (const char* alias = zsql::target_item_alias(item); alias && *alias) field.name = unquote(alias);
        fields.push_back(std::move(field));
    }
    if (projection.empty()) return std::string("the statement selects no field");
    // A tree table's answer always carries its node key and tree fields: a client cannot show, open or
    // locate nodes without them, whatever fields the statement names.
    if (def.field("_level") >= 0 && def.field("_expand_state") >= 0)
        for (size_t i = 0; i < def.fields.size(); ++i) {
            const MarketField& f = def.fields[i];
            const bool treeField = (f.type & (0x20 << 16)) != 0 || f.name == "_path" || f.name == "_level" ||
                                   f.name == "_num_children" || f.name == "_expand_state";
            if (!treeField || std::find(projection.begin(), projection.end(), static_cast<int>(i)) != projection.end())
                continue;
            // Added at the end and when absent, so the fields the statement asked for keep their
            // places.
            projection.push_back(static_cast<int>(i));
            fields.push_back(f);
        }
    return std::nullopt;
}

// The quote-table fields a condition reads.
// The neighbours of the one FIXED security in the COLLECT list, else in the store's order; a list that
// does not hold it has none.
void neighbourKeys(const MarketStore& store, const std::vector<std::string>& fixed,
                   const std::optional<std::vector<std::string>>& collect, MarketResult& result) {
    if (fixed.size() != 1) return;
    const int self = store.find(fixed[0]);
    if (self < 0) return;
    std::vector<int> list;
    if (collect) {
        // Codes the store doesn't know are dropped, so the neighbours are the nearest known ones
        // in the list.
        for (const std::string& code : *collect)
            if (int i = store.find(code); i >= 0) list.push_back(i);
    } else {
        list.resize(store.securities().size());
        for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int>(i);
    }
    auto keyOf = [&store](int i) {
        const Security& s = store.securities()[static_cast<size_t>(i)];
        return s.zelkcode + "|" + s.typeText;
    };
    // The first place where the security stands counts; at either end of the list the missing
    // neighbour's key stays unset.
    for (size_t p = 0; p < list.size(); ++p) {
        if (list[p] != self) continue;
        if (p > 0) result.previousKey = keyOf(list[p - 1]);
        if (p + 1 < list.size()) result.nextKey = keyOf(list[p + 1]);
        return;
    }
}

// Lists the fields a compiled condition reads, each once, walking the whole tree. quotePlan passes
// the same list for both condition clauses, so fields they share aren't repeated.
void fieldsOf(const Expr& e, std::vector<int>& out) {
    if (e.kind == Expr::kField && std::find(out.begin(), out.end(), e.field) == out.end())
        out.push_back(e.field);
    for (const Expr& k : e.kids) fieldsOf(k, out);
}

// Rows lo..hi (0-based, inclusive) of `total` that a window names; the whole when there is none.
void windowBounds(const std::optional<QueryExecutor::RowWindow>& window, int64_t total, int64_t& lo,
                  int64_t& hi) {
    // With total 0 this leaves lo 0 and hi -1, a range the callers' loops don't enter.
    lo = 0;
    hi = total - 1;
    if (!window || total <= 0) return;
    // Positive positions count from 1, negative ones from the end, and 0 means the first row. Of
    // 100 rows, -10 to -1 gives 90 and 99. The two ends may come in either order. A window past
    // the end gives lo above hi and so no rows.
    auto at = [&](int64_t n) { return n > 0 ? n - 1 : n < 0 ? total + n : 0; };
    lo = std::max<int64_t>(std::min(at(window->first), at(window->last)), 0);
    hi = std::min<int64_t>(std::max(at(window->first), at(window->last)), total - 1);
}

// The window of a statement (its row range clause unless the caller overrides it) over `total` rows; the
// result's total and first row follow it.
void statementWindow(zsql::splitter_s* statement,
                     const std::optional<QueryExecutor::RowWindow>& windowOverride, int64_t total,
                     MarketResult& result, int64_t& lo, int64_t& hi) {
    // An override replaces the statement's own range instead of narrowing it.
    windowBounds(windowOverride ? windowOverride
                                : rangeOf(zsql::splitter_find_clause(zsql::splitter_root(statement),
                                                                     zsql::kNodeRange, nullptr, 0)),
                 total, lo, hi);
    result.totalRows = total;
    result.beginRow = lo + 1;
}

// ---- SHOW HIERARCHY ----

constexpr int32_t kHierarchyKeyRole = 0x01 << 16;  // the chooser copies rows by this field
// The two limits keep a large or deeply nested table list from growing without bound: one stops
// the recursion of items, the other the rows it adds.
constexpr int kHierarchyDepth = 16;
constexpr size_t kHierarchyRows = 20000;

// A table path as written: database, then path parts joined by "/".
std::string hierarchyPath(const zsql::splitter_node* hierarchy) {
    // Unlike tableRef this neither unquotes nor lower-cases the literals. An empty first part
    // leaves no dot behind.
    std::string out;
    int part = 0;
    for (const zsql::splitter_node* c = hierarchy ? hierarchy->child : nullptr; c; c = c->next) {
        if (c->type != zsql::kNodeLiteral) continue;
        const std::string t = literalText(c);
        if (part == 0)
            out = t.empty() ? t : t + ".";
        else
            out += (part == 1 ? "" : "/") + t;
        ++part;
    }
    return out;
}

// A catalog table; a database of one market ("[md-sh2]") falls back to its base ("md").
const MarketTableDef* hierarchyTable(const zsql::splitter_node* hierarchy) {
    // For md-sh2.quote/day the exact name is tried first, then md.quote/day: the part from the
    // dash to the dot is cut out. A dash behind the dot belongs to a table name, so there is no
    // second try.
    std::string name = tableRef(hierarchy).name;
    if (const MarketTableDef* def = MarketCatalog::find(name)) return def;
    const size_t dot = name.find('.'), dash = name.find('-');
    if (dot == std::string::npos || dash == std::string::npos || dash > dot) return nullptr;
    return MarketCatalog::find(name.substr(0, dash) + name.substr(dot));
}

// One item chain of the table list as tree rows: each table a node (its own path as the node path, so
// that toggling its EXPAND finds it), and when expanded its nested tables and then its fields.
struct HierarchyRows {
    // Which name columns the statement asked for. They must be set before items runs, as they
    // decide the width of each row.
    bool showName = false, name = false;
    std::vector<std::vector<MarketValue>> rows;

    // The order must match the field list showHierarchy builds: the names asked for, then path,
    // level, children and expand state. showHierarchy finds the path by counting four back from
    // the end.
    void add(const std::string& show, const std::string& n, const std::string& path, int64_t level,
             int64_t children, int64_t expand) {
        std::vector<MarketValue> row;
        if (showName) row.push_back(show);
        if (name) row.push_back(n);
        row.insert(row.end(), {path, level, children, expand});
        rows.push_back(std::move(row));
    }
    // Writes a table's row before those of its children, so the rows are in display order, and
    // calls itself one level deeper for nested tables.
    void items(zsql::splitter_node* first, int64_t level) {
        for (zsql::splitter_node* item = first; item && rows.size() < kHierarchyRows; item = item->next) {
            if (item->type != zsql::kNodeMultiHierarchy) continue;
            zsql::splitter_node *keyword = nullptr, *hierarchy = nullptr, *alias = nullptr, *nested = nullptr;
            zsql::hierarchy_item_parts(item, &keyword, &hierarchy, &alias, nullptr);
            zsql::hierarchy_item_parts(item, nullptr, nullptr, nullptr, &nested);
            if (!hierarchy) continue;
            const std::string path = hierarchyPath(hierarchy);
            const MarketTableDef* def = hierarchyTable(hierarchy);
            int64_t nestedCount = 0;
            for (const zsql::splitter_node* n = nested; n; n = n->next)
                nestedCount += n->type == zsql::kNodeMultiHierarchy;
            int64_t fieldCount = 0;
            // Fields whose names start with an underscore are left out of the count and, further
            // down, out of the rows; the two tests must stay alike or the count won't match what
            // opens.
            for (const MarketField& f : def ? def->fields : std::vector<MarketField>{})
                fieldCount += !f.name.empty() && f.name[0] != '_';
            const int64_t children = nestedCount + fieldCount;
            // A table is open when its item carries the keyword and it has something to show. A
            // closed one still reports its child count.
            const bool open = keyword && children > 0;
            // "AS name" is the item's literal, or the alias of its table name.
            if (!alias)
                for (zsql::splitter_node* c = hierarchy->child; c; c = c->next)
                    if (c->type == zsql::kNodeAlias) alias = c->child;
            const std::string show = alias ? unquote(literalText(alias)) : path;
            // The state is 1 for an open table and 0 for a closed one; the field rows below carry
            // 3.
            add(show, path, path, level, children, open ? 1 : 0);
            if (!open) continue;
            if (level + 1 < kHierarchyDepth) items(nested, level + 1);
            for (const MarketField& f : def ? def->fields : std::vector<MarketField>{})
                if (!f.name.empty() && f.name[0] != '_' && rows.size() < kHierarchyRows)
                    add(f.name, f.name, path, level + 1, 0, 3);
        }
    }
};

// The tables of a SHOW HIERARCHY list with their fields, as a hierarchy tree (content type 3). Tables
// the service does not hold show as nodes without children.
MarketResult showHierarchy(zsql::splitter_s* statement,
                           const std::optional<QueryExecutor::RowWindow>& windowOverride) {
    HierarchyRows h;
    zsql::splitter_node* target = zsql::splitter_get_target(statement);
    // No target list or a * asks for both name columns; otherwise the names written choose them,
    // and other names fail.
    if (!target || !target->child || zsql::target_has_star(target)) {
        h.showName = h.name = true;
    } else {
        for (const zsql::splitter_node* item = target->child; item; item = item->next) {
            const char* raw = zsql::target_item_name(item);
            const std::string n = raw ? unquote(raw) : std::string();
            if (platform::asciiEqualsIgnoreCase(n, "szShowName"))
                h.showName = true;
            else if (platform::asciiEqualsIgnoreCase(n, "szName"))
                h.name = true;
            else
                return MarketResult::failure("no field " + n, tables::kQueryErrorUnknownField);
        }
    }
    zsql::splitter_node* from = zsql::splitter_get_from(statement);
    if (!from || !from->child) return MarketResult::failure("the statement names no table");
    h.items(from->child, 0);

    MarketResult result;
    result.table = "hierarchy";
    result.contentType = 3;
    if (h.showName) result.fields.push_back({"szShowName", tables::kFieldText, 64, 0});
    if (h.name) result.fields.push_back({"szName", tables::kFieldText | kHierarchyKeyRole, 128, 0});
    result.fields.push_back({"_path", tables::kFieldText, 256, 0});
    result.fields.push_back({"_level", tables::kFieldInt32, 4, 0});
    result.fields.push_back({"_num_children", tables::kFieldInt32, 4, 0});
    result.fields.push_back({"_expand_state", tables::kFieldInt32, 4, 0});
    const int64_t total = static_cast<int64_t>(h.rows.size());
    int64_t lo = 0, hi = 0;
    statementWindow(statement, windowOverride, total, result, lo, hi);
    for (int64_t i = lo; i <= hi && total > 0; ++i) {
        // The position makes the key unique when one table is listed twice. The key is built
        // before the row is moved out, as it reads the row's cells.
        auto& row = h.rows[static_cast<size_t>(i)];
        // Rows are told apart by table path and name.
        result.rowKeys.push_back(ValueText(row[row.size() - 4]) + "|" + ValueText(row.front()) + "|" +
                                 std::to_string(i));
        result.rows.push_back(std::move(row));
    }
    result.ok = true;
    return result;
}

// SHOW DATABASES: the first part of every catalogue table's name; SHOW TABLES FROM a path: the next
// part of the names below it ("md" gives quote, "[md].quote" gives day and minute). Names in column 0,
// each once, in catalogue order.
MarketResult showCatalog(zsql::splitter_s* statement, int32_t kind,
                         const std::optional<QueryExecutor::RowWindow>& windowOverride) {
    std::string parent;
    if (kind == zsql::kStatementShowTables) {
        zsql::splitter_node* from = zsql::splitter_get_from(statement);
        std::vector<TableRef> refs = from && from->child ? tableRefs(from) : std::vector<TableRef>{};
        if (refs.empty() || refs[0].name.empty()) return MarketResult::failure("SHOW TABLES names no database");
        parent = refs[0].name;
    }
    std::vector<std::string> names;
    for (const MarketTableDef& t : MarketCatalog::tables()) {
        std::string_view rest = t.name;
        if (!parent.empty()) {
            // The name has to continue behind the parent by a separator and at least one
            // character. A name such as md2.quote starts with md as well, but its next character
            // isn't the dot, so the separator test rejects it.
            if (rest.size() <= parent.size() + 1 || rest.compare(0, parent.size(), parent) != 0) continue;
            const char separator = rest[parent.size()];
            // Below a database a table follows a dot, below a table a deeper level a slash.
            if (separator != (parent.find('.') == std::string::npos ? '.' : '/')) continue;
            rest.remove_prefix(parent.size() + 1);
        }
        // What follows the next separator belongs to deeper levels: under md, md.quote/day leaves
        // quote/day and gives quote. Several tables can share such a part, so a name already held
        // isn't added again.
        const size_t end = rest.find_first_of(parent.empty() ? "." : "/");
        std::string name(rest.substr(0, end));
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    MarketResult result;
    result.table = parent.empty() ? "databases" : parent;
    // Names are unique within a level: the name is the row's key.
    result.fields.push_back({"szName", tables::kFieldText | kHierarchyKeyRole, 64, 0});
    const int64_t total = static_cast<int64_t>(names.size());
    int64_t lo = 0, hi = 0;
    statementWindow(statement, windowOverride, total, result, lo, hi);
    for (int64_t i = lo; i <= hi && total > 0; ++i) {
        result.rows.push_back({names[static_cast<size_t>(i)]});
        result.rowKeys.push_back(names[static_cast<size_t>(i)]);
    }
    result.ok = true;
    return result;
}

}  // namespace

// A statement kept parsed between refreshes, with the last result to compare the next one with.
// version and due decide whether a refresh has to run it.
struct QueryExecutor::Registered {
    StatementPtr statement;
    std::optional<RowWindow> window;
    MarketResult last;
    uint64_t version = 0;  // of the quotes its last run read
    bool due = false;      // runs at the next refresh whatever moved
    bool readsViewer = false;  // its last run read the viewer's own rows (user tables, sessions)
};

// The field list of a user table (name, type word as uploaded, width): what its uploads declared,
// else the declaration of the tables every user has.
static MarketResult UserTableFields(UserTables& users, const std::string& table,
                                    const std::vector<std::string>& values) {
    struct Declared {
        const char* table;
        std::vector<UserTables::Field> fields;
    };
    // Used when the store has no uploaded field list for the table. A table neither uploaded nor
    // listed here gives an answer without rows, not a failure.
    static const Declared kDeclared[] = {
        {"userdb.user/RecentBrowse", {{"ZelkCode", 327763, 0, 64, 0}}},
        {"userdb.user/RecentlyFunction",
         {{"CommandID", 327717, 0, 4, 0}, {"Name", 262226, 0, 64, 0}, {"ShortCut", 262226, 0, 64, 0}}},
    };
    std::vector<UserTables::Field> fields = users.fields(table, values);
    if (fields.empty())
        for (const Declared& d : kDeclared)
            if (platform::asciiEqualsIgnoreCase(d.table, table)) fields = d.fields;
    MarketResult result;
    result.ok = true;
    result.table = platform::asciiLowercase(table);
    result.fields = {{"szName", tables::kFieldText, 128, 0},
                     {"nType", tables::kFieldInt32, 4, 0},
                     {"nWidth", tables::kFieldInt32, 4, 0}};
    for (const UserTables::Field& f : fields) {
        result.rows.push_back({f.name, static_cast<int64_t>(f.type), static_cast<int64_t>(f.width)});
        result.rowKeys.push_back(f.name);
    }
    result.totalRows = static_cast<int64_t>(result.rows.size());
    return result;
}

// The first key value is the owner's user id in decimal. User id 0 owns nothing; without that test
// the key "0" would match a viewer who isn't logged in.
bool QueryExecutor::Viewer::ownsTable(const std::vector<std::string>& keyValues) const {
    return userId != 0 && !keyValues.empty() && keyValues[0] == std::to_string(userId);
}

bool QueryExecutor::Viewer::ownsSession(std::string_view sessionId) const {
    return std::find(sessions.begin(), sessions.end(), sessionId) != sessions.end();
}

QueryExecutor::QueryExecutor(MarketStore& store) : m_store(store) {}
QueryExecutor::~QueryExecutor() = default;

MarketResult QueryExecutor::execute(std::string_view text, std::optional<RowWindow> window) {
    // Reset for the top statement and not in run, so a sub-query that reads the viewer's rows
    // marks the outer statement too.
    m_readViewerRows = false;
    StatementPtr s(zsql::splitter_new());
    std::string copy(text);
    if (!s || zsql::splitter_parse(s.get(), copy.c_str()) != 0 || !zsql::splitter_root(s.get())) {
        const char* why = s ? zsql::splitter_error_text(s.get()) : nullptr;
        return MarketResult::failure(
            std::string("can't parse the statement") + (why && *why ? ": " + std::string(why) : ""),
            tables::kQueryErrorSyntax);
    }
    return run(s.get(), window, 0);
}

// For a statement the caller has parsed already; it stays the caller's to free.
MarketResult QueryExecutor::execute(zsql::splitter_s* statement, std::optional<RowWindow> window) {
    m_readViewerRows = false;
    if (!statement || !zsql::splitter_root(statement)) return MarketResult::failure("no statement");
    return run(statement, window, 0);
}

// The common path of statements and their sub-queries. It settles the table, puts its rows behind
// a Source, then filters, sorts, projects and cuts the window in that order, so the window counts
// rows that passed the conditions. Failures come back as results, and SHOW statements and user
// tables return early.
MarketResult QueryExecutor::run(zsql::splitter_s* statement, const std::optional<RowWindow>& windowOverride,
                                int depth) {
    const int32_t kind = zsql::splitter_statement_kind(statement);
    if (kind == zsql::kStatementShowHierarchy) return showHierarchy(statement, windowOverride);
    if (kind == zsql::kStatementShowDatabases || kind == zsql::kStatementShowTables)
        return showCatalog(statement, kind, windowOverride);
    if (kind != zsql::kStatementSelect && kind != zsql::kStatementShowFields &&
        kind != zsql::kStatementTree && kind != zsql::kStatementMiniMap)
        return MarketResult::failure(
            "the market service runs SELECT, TREE, MINIMAP, SHOW DATABASES, SHOW TABLES, SHOW FIELDS and SHOW "
            "HIERARCHY statements only");

    // The table.
    zsql::splitter_node* from = zsql::splitter_get_from(statement);
    if (!from || !from->child) return MarketResult::failure("the statement names no table");
    std::vector<TableRef> refs = tableRefs(from);
    if (refs.empty()) return MarketResult::failure("the statement names no table");
    if (UserTables::owns(refs[0].name)) {
        // Set before the checks, so that a statement refused or failed here is also run again when
        // the viewer's rows change.
        m_readViewerRows = true;
        if (!m_store.userTables()) return MarketResult::failure("no user tables on this server");
        std::vector<std::string> values = literalList(zsql::splitter_get_fixed(statement));
        // The fields of a table without a key are those of the viewer's own.
        if (kind == zsql::kStatementShowFields && values.empty() && m_viewer)
            values.push_back(std::to_string(m_viewer->userId));
        // Tested after the default above has been filled in, so SHOW FIELDS without a key passes
        // for a logged-in viewer. Where no viewer is set the check doesn't apply.
        if (m_viewer && !m_viewer->ownsTable(values))
            return MarketResult::failure("the table belongs to another user", tables::kQueryErrorRefused);
        if (kind == zsql::kStatementShowFields)
            return UserTableFields(*m_store.userTables(), refs[0].name, values);
        if (kind == zsql::kStatementTree)
            return UserTableAsTree(m_store.userTables()->select(refs[0].name, values), refs[0].name, values);
        if (IsWatchListStocks(refs[0].name))
            return WatchListStocks(m_store.userTables()->select(refs[0].name, values), m_store);
        return m_store.userTables()->select(refs[0].name, values);
    }
    const MarketTableDef* def = MarketCatalog::find(refs[0].name);
    if (!def) return MarketResult::failure("unknown table " + refs[0].name, tables::kQueryErrorUnknownTable);
    if (kind == zsql::kStatementMiniMap && def->kind != MarketTableKind::Day)
        return MarketResult::failure("MINIMAP runs over day histories only, not " + def->name);
    // The further tables are checked for their kind and then left alone: the rows come from the
    // first one.
    for (size_t i = 1; i < refs.size(); ++i) {
        const MarketTableDef* other = MarketCatalog::find(refs[i].name);
        if (!other)
            return MarketResult::failure("unknown table " + refs[i].name, tables::kQueryErrorUnknownTable);
        if (other->kind != def->kind)
            return MarketResult::failure("can't combine the tables " + refs[0].name + " and " + refs[i].name);
    }

    MarketResult result;
    result.table = def->name;
    // refresh uses this to skip tables that quotes don't move.
    result.live = def->live;

    if (kind == zsql::kStatementShowFields) {
        zsql::splitter_node* target = zsql::splitter_get_target(statement);
        std::vector<std::string> wanted;
        // Without names, or with a *, the whole field list is given. Names the table lacks give no
        // row rather than a failure, and the rows keep catalogue order whatever order was asked.
        if (target && !zsql::target_has_star(target))
            for (const zsql::splitter_node* item = target->child; item; item = item->next)
                if (const char* n = zsql::target_item_name(item)) wanted.push_back(unquote(n));
        result.fields = {{"szName", tables::kFieldText, 128, 0},
                         {"nType", tables::kFieldInt32, 4, 0},
                         {"nWidth", tables::kFieldInt32, 4, 0}};
        for (const MarketField& f : def->fields) {
            bool take = wanted.empty();
            for (const std::string& w : wanted) take = take || platform::asciiEqualsIgnoreCase(w, f.name);
            if (!take) continue;
            result.rows.push_back({f.name, static_cast<int64_t>(f.type), static_cast<int64_t>(f.width)});
            result.rowKeys.push_back(f.name);
        }
        result.live = false;
        result.totalRows = static_cast<int64_t>(result.rows.size());
        result.ok = true;
        return result;
    }

    // Sub-queries come back through run with their own range clause, as no override is passed, and
    // with the depth they were given. They are parsed into a statement of their own, freed on
    // return.
    Context cx{statement, def, depth, [this](const std::string& text, int d) {
                   StatementPtr s(zsql::splitter_new());
                   if (!s || zsql::splitter_parse(s.get(), text.c_str()) != 0)
                       return MarketResult::failure("can't parse " + text);
                   return run(s.get(), std::nullopt, d);
               }};

    // Keys that choose the rows.
    std::vector<std::string> fixed = literalList(zsql::splitter_get_fixed(statement));
    std::optional<std::vector<std::string>> collect;
    if (auto e = collectList(cx, statement, collect)) return MarketResult::failure("collect " + *e);
    const char* searchLiteral = zsql::splitter_get_search(statement);

    Source src;
    std::string locatedKey;  // a tree node LOCATE names
    const std::vector<Column> columns = columnsOf(*def);
    switch (def->kind) {
        case MarketTableKind::Quote: {
            std::vector<int> indices;
            // COLLECT goes before FIXED, and without either the whole store is listed. Unknown
            // codes are dropped without an error; the order and repeats of the list are kept.
            if (collect || !fixed.empty()) {
                for (const std::string& code : collect ? *collect : fixed) {
                    int i = m_store.find(code);
                    if (i >= 0) indices.push_back(i);
                }
            } else {
                indices.resize(m_store.securities().size());
                for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int>(i);
            }
            // A copy of the quotes for this run: conditions, sorting, cells and marks read the
            // same values even if the store moves on meanwhile.
            auto quotes = std::make_shared<std::vector<Quote>>(m_store.quotes());
            auto rows = std::make_shared<std::vector<int>>(std::move(indices));
            MarketStore* store = &m_store;
            src.count = rows->size();
            // Two steps: r picks an entry of rows, which is the position of both the security and
            // its quote in the store.
            src.cell = [store, quotes, rows, columns](size_t r, int f) {
                size_t i = static_cast<size_t>((*rows)[r]);
                return quoteCell(store->securities()[i], (*quotes)[i], *store,
                                 columns[static_cast<size_t>(f)]);
            };
            src.key = [store, rows](size_t r) {
                return store->securities()[static_cast<size_t>((*rows)[r])].zelkcode;
            };
            src.marks = [quotes, rows, columns](size_t r, int f) {
                return quoteMarks((*quotes)[static_cast<size_t>((*rows)[r])], columns[static_cast<size_t>(f)]);
            };
            break;
        }
        case MarketTableKind::Day:
        case MarketTableKind::Minute: {
            // A bar table holds one security, so one code counts. FIXED goes before COLLECT here,
            // the other way round from the quote table.
            std::string code = !fixed.empty()                 ? fixed[0]
                               : collect && !collect->empty() ? collect->front()
                                                              : "";
            if (code.empty())
                return MarketResult::failure(def->name + " needs a security code (FIXED 'code')");
            int index = m_store.find(code);
            if (index < 0) return MarketResult::failure("unknown security " + code);
            std::vector<KLineBar> bars =
                def->kind == MarketTableKind::Day ? m_store.dayBars(index, true) : m_store.minuteBars(index, true);
            const std::vector<std::string>& p = refs[0].params;
            if (!p.empty()) {
                std::string unit = p[0];
                // A missing count is 1, and one that is zero or negative is raised to 1.
                int count = p.size() > 1 ? std::max(1, platform::intValue(p[1])) : 1;
                bool dayUnit = unit == "day" || unit == "week" || unit == "month" || unit == "year";
                bool minuteUnit = unit == "minute" || unit == "min";
                if ((def->kind == MarketTableKind::Day && !dayUnit) ||
                    (def->kind == MarketTableKind::Minute && !minuteUnit))
                    return MarketResult::failure("unsupported cycle " + unit + " for " + def->name);
                // day(day,1) needs no joining. For minutes the unit is passed as "", which makes
                // aggregate count bars: minute(minute,5) joins five at a time.
                if (unit != "day" || count > 1) bars = aggregate(bars, minuteUnit ? "" : unit, count);
            }
            // A minute bar's average price is the day's so far (amount over volume since the open), the
            // line an intraday chart draws beside the price; a bar's own average would hug the price.
            auto dayAverage = std::make_shared<std::vector<double>>();
            // Runs over the joined bars, so there is one average for each bar shown. The totals
            // start again where the date changes: amounts 1000 and 2200 with volumes 100 and 200
            // give 10, then 3200 / 300 = 10.67.
            if (def->kind == MarketTableKind::Minute) {
                double amount = 0, volume = 0;
                int32_t day = 0;
                for (const KLineBar& b : bars) {
                    if (b.date != day) amount = volume = 0, day = b.date;
                    amount += b.amount;
                    volume += static_cast<double>(b.volume);
                    dayAverage->push_back(volume > 0 ? amount / volume : 0);
                }
            }
            // The plain minute table is the intraday session, to its close; a minute period
            // ("md.quote/min1", "minute(minute, 5)") is bars only, as K-lines are.
            const size_t traded = bars.size();
            if (def->kind == MarketTableKind::Minute && p.empty() && !bars.empty()) {
                const std::vector<KLineBar> slots = sessionSlotsAfter(bars.back());
                bars.insert(bars.end(), slots.begin(), slots.end());
            }
            auto shared = std::make_shared<std::vector<KLineBar>>(std::move(bars));
            MarketStore* store = &m_store;
            src.count = shared->size();
            src.cell = [store, shared, dayAverage, columns, index, traded](size_t r, int f) {
                const Column c = columns[static_cast<size_t>(f)];
                const Security& s = store->securities()[static_cast<size_t>(index)];
                if (r >= traded) return sessionSlotCell(s, (*shared)[r], *store, c);
                // A bar with no volume since the open has 0 stored, which is shown as empty.
                if (c == kAvgPrice && r < dayAverage->size())
                    return (*dayAverage)[r] > 0 ? MarketValue((*dayAverage)[r]) : MarketValue();
                return barCell(s, (*shared)[r], *store, c);
            };
            // Date and time of the bar. A joined bar has those of its latest one, so the key of a
            // week still running changes with each day added.
            src.key = [shared](size_t r) {
                return std::to_string((*shared)[r].date) + " " + std::to_string((*shared)[r].time);
            };
            break;
        }
        case MarketTableKind::CodeSearch:
            src = tableSource(searchRows(m_store, searchLiteral ? unquote(searchLiteral) : ""), 0);
            break;
        case MarketTableKind::Sessions:
        case MarketTableKind::SessionInfo:
        case MarketTableKind::UserInfo: {
            // Makes viewerRowsChanged mark this statement, as the quote version says nothing about
            // sessions.
            m_readViewerRows = true;
            std::vector<std::vector<MarketValue>> rows;
            for (const MarketStore::SessionRow& s : m_store.sessions()) {
                if (!fixed.empty() && s.sessionId != fixed[0]) continue;
                // A client sees its own sessions only.
                if (m_viewer && !m_viewer->ownsSession(s.sessionId)) continue;
                // The three tables share one source and differ in their columns; field 0 is the
                // row key, so user rows are keyed by login name.
                if (def->kind == MarketTableKind::Sessions)
                    rows.push_back({s.sessionId, s.userId, s.loginName});
                else if (def->kind == MarketTableKind::UserInfo)
                    rows.push_back({s.loginName, s.userId, s.sessionId});
                else
                    rows.push_back({s.sessionId, s.retCode.empty() ? std::string("0") : s.retCode,
                                    s.serverTime.empty() ? nowText() : s.serverTime, s.localUpgradeServer,
                                    s.remoteUpgradeServer, s.userId});
            }
            if (def->kind != MarketTableKind::Sessions && fixed.empty())
                return MarketResult::failure(def->name + " needs a session id (FIXED 'session')");
            src = tableSource(std::move(rows), 0);
            break;
        }
        case MarketTableKind::ServerNode: {
            m_readViewerRows = true;
            if (fixed.empty())
                return MarketResult::failure(def->name + " needs a session id (FIXED 'session')");
            // session is filled just to learn whether the id exists. An unknown session, or one
            // that isn't the viewer's, gives an empty table and no failure.
            MarketStore::SessionRow session;
            std::vector<std::vector<MarketValue>> rows;
            if ((!m_viewer || m_viewer->ownsSession(fixed[0])) && m_store.session(fixed[0], session))
                for (const ServerNode& n : m_store.serverNodes()) rows.push_back({n.name, n.address, n.port});
            src = tableSource(std::move(rows), 0);
            break;
        }
        case MarketTableKind::SecurityBasic:
        case MarketTableKind::IndustryOf: {
            std::vector<std::vector<MarketValue>> rows;
            std::vector<int> indices;
            if (collect || !fixed.empty()) {
                for (const std::string& code : collect ? *collect : fixed)
                    if (int i = m_store.find(code); i >= 0) indices.push_back(i);
            } else {
                for (size_t i = 0; i < m_store.securities().size(); ++i)
                    indices.push_back(static_cast<int>(i));
            }
            if (def->kind == MarketTableKind::SecurityBasic) neighbourKeys(m_store, fixed, collect, result);
            for (int i : indices) {
                const Security& s = m_store.securities()[static_cast<size_t>(i)];
                if (def->kind == MarketTableKind::SecurityBasic)
                    rows.push_back({s.zelkcode, s.code, s.name, s.market, s.typeText, s.pinyin,
                                    s.industry.empty() ? MarketValue() : MarketValue(s.industry)});
                else if (!s.industry.empty())
                    rows.push_back({s.zelkcode, s.industry, m_store.industryName(s.industry)});
                else  // an index belongs to no industry: its row has no industry code
                    rows.push_back({s.zelkcode, std::string(), std::string()});
            }
            src = tableSource(std::move(rows), 0);
            break;
        }
        case MarketTableKind::Generated: {
            // Served to logged-in clients only.
            if (m_viewer && m_viewer->userId == 0) return MarketResult::failure("not logged in");
            // Trees bring their own row keys and marks: the -1 given to tableSource makes row
            // numbers the keys until src.key is replaced by the paths. Row numbers would shift
            // whenever a node above opens or closes.
            if (IsQuoteTree(*def) || IsSectorTree(*def)) {
                const TreeRequest request = TreeRequestOf(statement);
                QuoteTreeRows tree =
                    IsSectorTree(*def) ? BuildSectorTree(m_store, request) : BuildQuoteTree(m_store, request);
                auto paths = std::make_shared<std::vector<std::string>>(std::move(tree.paths));
                auto marks = std::make_shared<std::vector<std::vector<uint8_t>>>(std::move(tree.marks));
                src = tableSource(std::move(tree.rows), -1);
                src.key = [paths](size_t r) { return (*paths)[r]; };
                src.marks = [marks](size_t r, int f) {
                    const auto& row = (*marks)[r];
                    // A row may have fewer marks than fields; the rest count as unmarked.
                    return static_cast<size_t>(f) < row.size() ? row[static_cast<size_t>(f)] : uint8_t{0};
                };
                locatedKey = request.locate;
                break;
            }
            std::string error;
            auto rows = GeneratedRows(m_store, *def, fixed, &error);
            if (!error.empty()) return MarketResult::failure(def->name + ": " + error);
            src = tableSource(std::move(rows), 0);
            break;
        }
        case MarketTableKind::SectorMembers: {
            if (fixed.empty()) return MarketResult::failure(def->name + " needs a sector id (FIXED sector)");
            std::vector<std::vector<MarketValue>> rows;
            // A sector the store has no name for gives no rows. The sector id is the same in each
            // row, so the key is field 3, the security's code.
            std::string name = m_store.industryName(fixed[0]);
            for (const Security& s : m_store.securities())
                if (!name.empty() && s.industry == fixed[0])
                    rows.push_back({s.industry, name, std::string("BK0000"), s.zelkcode, s.name});
            src = tableSource(std::move(rows), 3);
            break;
        }
    }

    // Conditions.
    std::vector<Expr> conditions;
    // The two condition clauses are compiled apart, and a row has to pass both.
    for (zsql::splitter_node* clause :
         {zsql::splitter_get_his_condition(statement), zsql::splitter_get_condition(statement)}) {
        if (!clause || !clause->child) continue;
        Expr e;
        if (auto error = compileExpr(cx, clause->child, e)) return partFailure(*error);
        conditions.push_back(std::move(e));
    }
    // Row numbers of the Source that passed. Sorting and the window work on this list, and the
    // rows themselves aren't moved.
    std::vector<size_t> order;
    order.reserve(src.count);
    for (size_t r = 0; r < src.count; ++r) {
        bool keep = true;
        for (const Expr& e : conditions) keep = keep && truth(e, src, r);
        if (keep) order.push_back(r);
    }

    // Order.
    std::vector<std::pair<int, bool>> keys;  // field, descending
    if (auto error = orderKeys(statement, *def, keys)) return partFailure(*error);
    if (!keys.empty()) {
        // Sort cells are read once per kept row, as the sort would otherwise build the same cells
        // for one comparison after another. The outer list is indexed by source row, so dropped
        // rows leave empty entries.
        std::vector<std::vector<MarketValue>> sortValues(src.count);
        for (size_t r : order)
            for (const auto& k : keys) sortValues[r].push_back(src.cell(r, k.first));
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            for (size_t k = 0; k < keys.size(); ++k) {
                const MarketValue& x = sortValues[a][k];
                const MarketValue& y = sortValues[b][k];
                bool ex = std::holds_alternative<std::monostate>(x),
                     ey = std::holds_alternative<std::monostate>(y);
                // Decided before the direction is looked at. Two empty cells compare as nothing,
                // so the next key decides, and rows equal in every key keep their table order
                // through the stable sort.
                if (ex != ey) return ey;  // empty cells last either way
                auto c = compare(x, y);
                if (c && *c != 0) return keys[k].second ? *c > 0 : *c < 0;
            }
            return false;
        });
    }

    // Fields.
    std::vector<int> projection;
    if (auto error = projectionOf(statement, *def, projection, result.fields)) return partFailure(*error);
    // A minimap answer starts with the date column, whatever else it names: its readers take column 0 as
    // the date and the first other column as the value.
    if (kind == zsql::kStatementMiniMap) {
        const int date = def->field("_date");
        if (date >= 0 && (projection.empty() || projection.front() != date)) {
            projection.insert(projection.begin(), date);
            result.fields.insert(result.fields.begin(), def->fields[static_cast<size_t>(date)]);
        }
    }

    // Row window.
    const int64_t total = static_cast<int64_t>(order.size());
    int64_t lo = 0, hi = 0;
    statementWindow(statement, windowOverride, total, result, lo, hi);
    // Answer cells are built for the rows inside the window, so a narrow window over a large table
    // costs little beyond its conditions and sort keys.
    for (int64_t i = lo; i <= hi && total > 0; ++i) {
        size_t r = order[static_cast<size_t>(i)];
        std::vector<MarketValue> row;
        row.reserve(projection.size());
        for (int f : projection) row.push_back(src.cell(r, f));
        result.rows.push_back(std::move(row));
        // rows, rowKeys and, where the source has them, marks stay parallel; refresh matches rows
        // by these keys.
        result.rowKeys.push_back(src.key(r));
        if (src.marks) result.marks.push_back(marksOf(src, r, projection));
    }
    // A located tree node comes back as the fixed row, wherever the window lies.
    if (!locatedKey.empty())
        for (size_t r : order)
            if (src.key(r) == locatedKey) {
                // The search goes over the rows that passed the conditions, so a node they exclude
                // isn't located. Its cells follow the same projection as the other rows.
                std::vector<MarketValue> row;
                for (int f : projection) row.push_back(src.cell(r, f));
                result.fixedRows.push_back(std::move(row));
                if (src.marks) result.fixedMarks.push_back(marksOf(src, r, projection));
                break;
            }
    result.ok = true;
    return result;
}

// Registers a statement and runs it once. A text that can't be parsed gives 0 and no registration,
// while a statement that parses but fails to run is kept, with the failure as its last result.
int QueryExecutor::add(std::string_view text, std::optional<RowWindow> window, MarketResult& first) {
    StatementPtr s(zsql::splitter_new());
    std::string copy(text);
    if (!s || zsql::splitter_parse(s.get(), copy.c_str()) != 0 || !zsql::splitter_root(s.get())) {
        first = MarketResult::failure("can't parse the statement", tables::kQueryErrorSyntax);
        return 0;
    }
    auto r = std::make_unique<Registered>();
    // Read before the run: if quotes move during it, the stored version is the older one and the
    // next refresh of a live table runs again. Read afterwards, that move could be missed.
    r->version = m_store.quoteVersion();
    r->window = window;
    m_readViewerRows = false;
    r->last = run(s.get(), window, 0);
    r->readsViewer = m_readViewerRows;
    r->statement = std::move(s);
    first = r->last;
    int id = m_nextId++;
    m_registered[id] = std::move(r);
    return id;
}

void QueryExecutor::remove(int id) {
    m_registered.erase(id);
}

// Doesn't run the statement. due makes the next refresh do it even if no quote has moved or the
// table isn't live.
bool QueryExecutor::setWindow(int id, std::optional<RowWindow> window) {
    auto it = m_registered.find(id);
    if (it == m_registered.end()) return false;
    it->second->window = window;
    it->second->due = true;
    return true;
}

// Marks the statements whose last run read sessions or user tables and returns their number; the
// caller still has to refresh them. The quote version doesn't show such changes.
size_t QueryExecutor::viewerRowsChanged() {
    size_t marked = 0;
    for (auto& [id, r] : m_registered)
        if (r->readsViewer) {
            r->due = true;
            ++marked;
        }
    return marked;
}

// Runs a registered statement again if something may have changed and describes the difference
// from the last result. restructured means that rows, window or fields aren't as before, reshaped
// that the fields or the outcome differ; cells names the values that are new or different, by row
// and field of the new result.
QueryExecutor::Refresh QueryExecutor::refresh(int id) {
    Refresh out;
    auto it = m_registered.find(id);
    if (it == m_registered.end()) {
        out.result = MarketResult::failure("no such query");
        return out;
    }
    Registered& r = *it->second;
    uint64_t version = m_store.quoteVersion();
    // Nothing to do when the statement isn't due and either the quotes stand still or the table
    // doesn't follow them. The last result goes back with the change flags untouched.
    if (!r.due && (version == r.version || !r.last.live)) {
        out.result = r.last;
        return out;
    }
    r.version = version;
    r.due = false;
    m_readViewerRows = false;
    MarketResult next = run(r.statement.get(), r.window, 0);
    r.readsViewer = m_readViewerRows;
    const MarketResult& prev = r.last;
    // Success and error text count as well, so a failure that turns into a result, or one reason
    // into another, is reported as reshaped.
    bool sameFields =
        next.ok == prev.ok && next.error == prev.error && next.fields.size() == prev.fields.size();
    for (size_t i = 0; sameFields && i < next.fields.size(); ++i)
        sameFields = next.fields[i].name == prev.fields[i].name && next.fields[i].type == prev.fields[i].type;
    // With equal keys in equal order, row i of one result is row i of the other and can be
    // compared directly.
    const bool sameShape = sameFields && next.rowKeys == prev.rowKeys && next.totalRows == prev.totalRows &&
                           next.beginRow == prev.beginRow;
    if (!sameShape) {
        out.changed = out.restructured = true;
        // With different fields the column numbers no longer mean the same, so no cells are
        // listed.
        out.reshaped = !sameFields;
    }
    if (sameFields) {
        // Rows are matched by what identifies them, so a re-sorted row counts only its own changes.
        auto cellsOf = [&](size_t row, const std::vector<MarketValue>* was) {
            // A null was stands for a row that wasn't there before; its cells are listed whole.
            for (size_t f = 0; f < next.fields.size(); ++f)
                if (!was || f >= was->size() || next.rows[row][f] != (*was)[f])
                    out.cells.push_back({static_cast<uint32_t>(row), static_cast<uint32_t>(f)});
        };
        if (sameShape) {
            for (size_t row = 0; row < next.rows.size(); ++row) cellsOf(row, &prev.rows[row]);
        } else {
            // The views point into prev.rowKeys, which belongs to r.last, so r.last must not be
            // replaced before this comparison is done. With a repeated key emplace keeps the first
            // row.
            std::unordered_map<std::string_view, size_t> held;
            held.reserve(prev.rowKeys.size());
            for (size_t i = 0; i < prev.rowKeys.size() && i < prev.rows.size(); ++i)
                held.emplace(prev.rowKeys[i], i);
            for (size_t row = 0; row < next.rows.size(); ++row) {
                // A row that moved from place 3 to place 1 and has a new price gives one entry,
                // with the new place as its row.
                auto it = row < next.rowKeys.size() ? held.find(next.rowKeys[row]) : held.end();
                cellsOf(row, it == held.end() ? nullptr : &prev.rows[it->second]);
            }
        }
        out.changed = out.changed || !out.cells.empty();
    }
    // prev refers to r.last, so this comes after its last use. next is copied for the coming
    // comparison and then moved out.
    r.last = next;
    out.result = std::move(next);
    return out;
}

// field is a position in the field list of md.quote. The column list is worked out once, at the
// first call, and the catalogue must hold md.quote, because the result of find is dereferenced.
// False means out of range or not a plain number; out is then left as it was.
bool QuoteCellNumber(const Quote& quote, int field, QuoteNumber* out) {
    static const std::vector<Column> kColumns = columnsOf(*MarketCatalog::find("md.quote"));
    if (field < 0 || static_cast<size_t>(field) >= kColumns.size()) return false;
    return quoteNumber(quote, kColumns[static_cast<size_t>(field)], out);
}

uint8_t QuoteCellMarks(const Quote& quote, int field) {
    static const std::vector<Column> kColumns = columnsOf(*MarketCatalog::find("md.quote"));
    if (field < 0 || static_cast<size_t>(field) >= kColumns.size()) return 0;
    return quoteMarks(quote, kColumns[static_cast<size_t>(field)]);
}

// Flattened: a tick asks this for every changed row, and a call per cell cost more than the cell.
[[gnu::flatten]] uint64_t QuoteCellNumbersMarks(const Quote& quote, uint64_t fields, QuoteNumber* out,
                                                uint8_t* marks) {
    static const std::vector<Column> kColumns = columnsOf(*MarketCatalog::find("md.quote"));
    // Bit f of the result says that out[f] and marks[f] were written. Both arrays are indexed by
    // field number, not packed, and entries of other fields are left untouched, so the caller
    // reads them by this mask.
    uint64_t plain = 0;
    // left &= left - 1 clears the lowest set bit: from 1010 binary the loop takes field 1, then
    // field 3. The bits come in rising order, so the first field past the list can end it.
    for (uint64_t left = fields; left; left &= left - 1) {
        const auto f = static_cast<size_t>(std::countr_zero(left));
        if (f >= kColumns.size()) break;
        const Column c = kColumns[f];
        if (!quoteNumber(quote, c, &out[f])) continue;
        marks[f] = out[f].empty ? 0 : quoteMarks(quote, c);
        plain |= uint64_t{1} << f;
    }
    return plain;
}

namespace {

// Members of a quote, a bit each.
constexpr uint32_t kInDate = 1u << 0;
constexpr uint32_t kInTime = 1u << 1;
constexpr uint32_t kInPreclose = 1u << 2;
constexpr uint32_t kInOpen = 1u << 3;
constexpr uint32_t kInHigh = 1u << 4;
constexpr uint32_t kInLow = 1u << 5;
constexpr uint32_t kInMatch = 1u << 6;
constexpr uint32_t kInVolume = 1u << 7;
constexpr uint32_t kInAmount = 1u << 8;
constexpr uint32_t kInMatchItems = 1u << 9;
constexpr uint32_t kInBuyPrice = 1u << 10;
constexpr uint32_t kInBuyVolume = 1u << 11;
constexpr uint32_t kInSellPrice = 1u << 12;
constexpr uint32_t kInSellVolume = 1u << 13;
constexpr uint32_t kInLastVolume = 1u << 14;
constexpr uint32_t kInMinuteOpen = 1u << 15;
// floatShares and eps share a bit; QuoteInputsChanged sets it when either differs.
constexpr uint32_t kInFundamentals = 1u << 16;
// Seventeen bits, 0 to 16, for the members above. A new bit needs this raised along with it.
constexpr uint32_t kInAll = (1u << 17) - 1;

// What quoteCell and quoteMarks read of the quote for a column; every member for one not listed.
uint32_t quoteInputs(Column c) {
    // Must name at least what quoteNumber and quoteMarks use for the column; a missing bit would
    // hide a change from whoever compares these bits with QuoteInputsChanged. The high price, for
    // one, lists kInPreclose because its mark compares with the previous close.
    switch (c) {
        case kZelkcode:
        case kCode:
        case kName:
        case kPinyin:
        case kMarket:
        case kType:
        case kIndustryCode:
        case kIndustryName:
            return 0;
        case kDate:
            return kInDate;
        case kTime:
            return kInTime;
        case kPreclose:
        case kPreMinute:
            return kInPreclose;
        case kOpen:
            return kInOpen | kInPreclose;
        case kHigh:
            return kInHigh | kInPreclose;
        case kLow:
            return kInLow | kInPreclose;
        case kMatch:
        case kChange:
        case kChangeRange:
            return kInMatch | kInPreclose;
        case kAmplitude:
            return kInHigh | kInLow | kInPreclose;
        case kVolume:
            return kInVolume;
        case kTurnover:
        case kAmount:
            return kInAmount;
        case kAvgPrice:
            return kInVolume | kInAmount | kInPreclose;
        case kMatchItems:
            return kInMatchItems;
        case kBuyPrice1:
            return kInBuyPrice | kInPreclose;
        case kBuyVolume1:
            return kInBuyPrice | kInBuyVolume;
        case kSellPrice1:
            return kInSellPrice | kInPreclose;
        case kSellVolume1:
            return kInSellPrice | kInSellVolume;
        case kCurVolume:
            return kInLastVolume;
        case kSpeed:
            return kInMatch | kInMinuteOpen;
        case kTurnoverRate:
            return kInVolume | kInFundamentals;
        case kPE:
            return kInMatch | kInFundamentals;
        default:
            // The thumbnail ends here, as does a column without a case of its own: a change of any
            // member then counts.
            return kInAll;
    }
}

template <typename T>
bool differs(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) != 0;
}

}  // namespace

// A field out of range is said to depend on every member, so that no change is overlooked.
uint32_t QuoteCellInputs(int field) {
    static const std::vector<Column> kColumns = columnsOf(*MarketCatalog::find("md.quote"));
    if (field < 0 || static_cast<size_t>(field) >= kColumns.size()) return kInAll;
    return quoteInputs(kColumns[static_cast<size_t>(field)]);
}

// Date, preclose, open and the fundamentals are left out; a column that reads just those is not
// touched by the members listed here.
uint32_t QuoteTradeInputs() {
    return kInTime | kInHigh | kInLow | kInMatch | kInVolume | kInAmount | kInMatchItems | kInBuyPrice |
           kInBuyVolume | kInSellPrice | kInSellVolume | kInLastVolume | kInMinuteOpen;
}

uint32_t QuoteInputsChanged(const Quote& a, const Quote& b) {
    // The size check stops the build when the struct grows; the new member then needs a comparison
    // here, a bit above and its place in quoteInputs.
    static_assert(sizeof(Quote) == 136, "a new quote member needs its input bit");
    return (differs(a.date, b.date) ? kInDate : 0) | (differs(a.time, b.time) ? kInTime : 0) |
           (differs(a.preclose, b.preclose) ? kInPreclose : 0) | (differs(a.open, b.open) ? kInOpen : 0) |
           (differs(a.high, b.high) ? kInHigh : 0) | (differs(a.low, b.low) ? kInLow : 0) |
           (differs(a.match, b.match) ? kInMatch : 0) | (differs(a.volume, b.volume) ? kInVolume : 0) |
           (differs(a.amount, b.amount) ? kInAmount : 0) |
           (differs(a.matchItems, b.matchItems) ? kInMatchItems : 0) |
           (differs(a.buyPrice, b.buyPrice) ? kInBuyPrice : 0) |
           (differs(a.buyVolume, b.buyVolume) ? kInBuyVolume : 0) |
           (differs(a.sellPrice, b.sellPrice) ? kInSellPrice : 0) |
           (differs(a.sellVolume, b.sellVolume) ? kInSellVolume : 0) |
           (differs(a.lastVolume, b.lastVolume) ? kInLastVolume : 0) |
           (differs(a.minuteOpen, b.minuteOpen) ? kInMinuteOpen : 0) |
           (differs(a.floatShares, b.floatShares) || differs(a.eps, b.eps) ? kInFundamentals : 0);
}

// The full cell, thumbnail and security columns included, for fields QuoteCellNumber refuses. It
// goes through the same quoteCell as run, so both show the same value. A field out of range gives
// an empty one.
MarketValue QuoteCellValue(const Security& security, const Quote& quote, const MarketStore& store,
                           int field) {
    static const std::vector<Column> kColumns = columnsOf(*MarketCatalog::find("md.quote"));
    if (field < 0 || static_cast<size_t>(field) >= kColumns.size()) return {};
    return quoteCell(security, quote, store, kColumns[static_cast<size_t>(field)]);
}

// Describes a plain SELECT over the quote table so that its rows can be followed one by one.
// Nullopt means the statement has to go through execute, which also reports what is wrong with it,
// if anything. Names are resolved by the same helpers run uses, so both read a statement alike.
std::optional<QuotePlan> QueryExecutor::quotePlan(zsql::splitter_s* statement) {
    if (!statement || !zsql::splitter_root(statement) ||
        zsql::splitter_statement_kind(statement) != zsql::kStatementSelect)
        return std::nullopt;
    zsql::splitter_node* from = zsql::splitter_get_from(statement);
    if (!from || !from->child) return std::nullopt;
    std::vector<TableRef> refs = tableRefs(from);
    if (refs.empty() || UserTables::owns(refs[0].name)) return std::nullopt;
    const MarketTableDef* def = MarketCatalog::find(refs[0].name);
    if (!def || def->kind != MarketTableKind::Quote) return std::nullopt;
    for (size_t i = 1; i < refs.size(); ++i) {
        const MarketTableDef* other = MarketCatalog::find(refs[i].name);
        if (!other || other->kind != def->kind) return std::nullopt;
    }
    // Sub-queries would tie the rows to other results: such statements run whole each time.
    bool nested = false;
    // Stands in for running a sub-query: it notes that there is one and fails, so the compile
    // stops without touching the data.
    Context cx{statement, def, 0, [&nested](const std::string&, int) {
                   nested = true;
                   return MarketResult::failure("nested");
               }};
    QuotePlan plan;
    plan.table = def->name;
    std::vector<std::string> fixed = literalList(zsql::splitter_get_fixed(statement));
    std::optional<std::vector<std::string>> collect;
    if (collectList(cx, statement, collect) || nested) return std::nullopt;
    if (collect || !fixed.empty()) {
        // allRows is cleared even if no code is known; the plan then has no rows, as run would
        // give.
        plan.allRows = false;
        std::vector<bool> seen(m_store.securities().size(), false);
        for (const std::string& code : collect ? *collect : fixed) {
            const int i = m_store.find(code);
            if (i < 0) continue;
            // run shows a security listed twice in two rows; the plan holds each one once, so such
            // a list is left to execute.
            if (seen[static_cast<size_t>(i)]) return std::nullopt;
            seen[static_cast<size_t>(i)] = true;
            plan.sourceRows.push_back(i);
        }
    }
    std::vector<Expr> conditions;
    for (zsql::splitter_node* clause :
         {zsql::splitter_get_his_condition(statement), zsql::splitter_get_condition(statement)}) {
        if (!clause || !clause->child) continue;
        Expr e;
        if (compileExpr(cx, clause->child, e) || nested) return std::nullopt;
        // The fields gather over both clauses, each once, and tell which cells can alter whether a
        // row passes.
        fieldsOf(e, plan.filterFields);
        conditions.push_back(std::move(e));
    }
    if (!conditions.empty()) {
        // The row the filter looks at, set for each call.
        struct Row {
            const Security* security = nullptr;
            const Quote* quote = nullptr;
        };
        // Shared between the filter and the getter inside src, which outlive this call. As both
        // see one Row, the filter must not be called from two threads at a time, and its pointers
        // are meant for the length of a call.
        auto row = std::make_shared<Row>();
        const std::vector<Column> columns = columnsOf(*def);
        MarketStore* store = &m_store;
        Source src;
        src.count = 1;
        src.cell = [row, store, columns](size_t, int f) {
            return quoteCell(*row->security, *row->quote, *store, columns[static_cast<size_t>(f)]);
        };
        bool fast = true;
        for (const Expr& e : conditions) fast = fast && quoteFast(e, columns);
        if (fast) {
            // The quick filter holds its columns and conditions by value and changes nothing
            // between calls.
            plan.filter = [columns, conditions = std::move(conditions)](const Security&, const Quote& q) {
                for (const Expr& e : conditions)
                    if (!quoteTruth(e, q, columns)) return false;
                return true;
            };
        } else {
            plan.filter = [row, src = std::move(src), conditions = std::move(conditions)](const Security& s,
                                                                                          const Quote& q) {
                row->security = &s;
                row->quote = &q;
                for (const Expr& e : conditions)
                    if (!truth(e, src, 0)) return false;
                return true;
            };
        }
    }
    if (orderKeys(statement, *def, plan.order)) return std::nullopt;
    if (projectionOf(statement, *def, plan.projection, plan.fields)) return std::nullopt;
    for (char* text :
         {zsql::splitter_get_where_text(statement), zsql::splitter_get_his_condition_text(statement)}) {
        // rowsKey tells which rows a plan covers: the two condition texts and the securities, with
        // neither order nor fields. The separator keeps the texts apart, so "ab" with "" differs
        // from "a" with "b".
        plan.rowsKey += text ? text : "";
        plan.rowsKey += '\x1f';
        // The strings are released here once their text is in the key; free accepts a null
        // pointer.
        free(text);
    }
    if (plan.allRows) plan.rowsKey += '*';
    // Rows 3 and 7 give "3,7,"; the comma keeps them apart from row 37.
    for (int r : plan.sourceRows) plan.rowsKey += std::to_string(r) + ',';
    if (auto window = rangeOf(
            zsql::splitter_find_clause(zsql::splitter_root(statement), zsql::kNodeRange, nullptr, 0))) {
        // Kept as written, negative positions included, since the number of rows that pass isn't
        // known here.
        plan.hasWindow = true;
        plan.windowFirst = window->first;
        plan.windowLast = window->last;
    }
    return plan;
}

}  // namespace dataserver
