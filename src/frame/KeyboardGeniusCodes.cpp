/*
 * Builds the code search's statement from typed or pasted text, and turns the rows that come back
 * into badges, split codes and completed page addresses. Recently browsed codes take two ways:
 * createRecentKey copies them into a local table of fixed-size records, and setRecentKeyToTop
 * compares them with a received answer and reorders its records in place. Row numbers handed to
 * the tables start at 0 while their firstRow starts at 1, so both subtract one. The code display
 * mode is the one value kept between calls; everything else works on its arguments.
 */
#include "frame/KeyboardGeniusCodes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "connect/DBTableField.h"
#include "connect/ZHFCTableBasePacket.h"

namespace frame {

namespace genius {

namespace {

int64_t gKeyMode = kBadgeThenCode;

// Counts bytes, not characters; cutUtf8 is the one that keeps characters whole.
std::string_view cutAt(std::string_view s, size_t n) {
    return s.substr(0, std::min(s.size(), n));
}

// An initializer_list only points at its elements, so rows belong in the static tables here, whose
// element arrays live as long as they do.
struct TypeRow {
    std::initializer_list<std::string_view> types;
    const char* shortText;
    const char* longText;
    uint32_t fg, bg, border;  // 0 leaves the caller's colour
};

const TypeRow kTypes[] = {
    {{"A", "DA"}, "A", "A", 0, 0, 0},
    {{"B"}, "B", "B", 0, 0, 0},
    {{"S", "IND"}, "指", "指数", 0xffff0000, 0xaa00aaff, 0xff3399ff},
    {{"FU"}, "期", "期货", 0, 0xffffaaff, 0xffee99ee},
    {{"J", "FUND", "MF"}, "基", "基金", 0, 0x90f770bf, 0xfff770bf},
    {{"ORD", "DR"}, "股", "股票", 0, 0, 0},
    {{"FX"}, "汇", "外汇", 0, 0x9033eeee, 0xff11bbbb},
    {{"IR", "G"}, "利率", "利率", 0, 0x9033eeee, 0xff11bbbb},
    {{"OP"}, "权", "期权", 0, 0x90bbbbbb, 0xffbbbbbb},
    {{"Z", "FB", "DQ", "ZC", "F", "K", "P"}, "债", "债券", 0, 0x9faaaaff, 0xffaaaaff},
    {{"Q", "EB"}, "债", "企债", 0, 0x9faaaaff, 0xffaaaaff},
    {{"T"}, "三", "三板", 0, 0, 0xffaaaaef},
    {{"NM"}, "货", "现货", 0, 0x902299ee, 0xff2299ee},
    {{"ETF"}, "ETF", "ETF", 0, 0x90ffaadd, 0xffffaadd},
    {{"XT", "LC"}, "理财", "理财", 0, 0x90aaaaff, 0xffaaaaff},
    {{"WAR", "CBBC"}, "权证", "权证", 0, 0x90eeeeee, 0xff0000ff},
    {{""}, "命令", "命令", 0xffff6666, 0xffffffff, 0xffff6666},
};
// Used when no row of kTypes lists the type. It matches nothing by itself, as its list is empty.
const TypeRow kOtherType{{}, "其它", "其它", 0, 0x90ddddff, 0xffddddff};

struct MarketRow {
    std::initializer_list<std::string_view> markets;
    const char* prefix;
    uint32_t bg, border;  // 0 leaves the colour
};

// A zero colour is common here: such a market adds its prefix and leaves the colours to the type
// or the caller.
const MarketRow kMarkets[] = {
    {{"SH"}, "沪", 0, 0},        {{"SZ"}, "深", 0, 0},
    {{"HK"}, "港", 0x99ee88f0, 0xffdd88e0},
    {{"O", "N", "A"}, "美", 0xaaffaaaa, 0xffff8888},
    {{"L"}, "英", 0, 0},         {{"T", "NG", "OS"}, "日", 0, 0},
    {{"F"}, "德", 0, 0},         {{"PA"}, "法", 0, 0},
    {{"TW", "TWO"}, "台", 0, 0}, {{"CO"}, "丹麦", 0, 0},
    {{"TO", "MSE"}, "加", 0, 0}, {{"THA"}, "泰", 0, 0},
    {{"TD"}, "沙特", 0, 0},      {{"SG"}, "新加坡", 0, 0},
    {{"AT"}, "希腊", 0, 0},      {{"BO", "NS"}, "印度", 0, 0},
    {{"JK"}, "印尼", 0, 0},      {{"KQ", "KS"}, "韩", 0, 0},
    {{"MCX"}, "俄", 0, 0},       {{"ST"}, "瑞典", 0, 0},
    {{"SIX"}, "瑞士", 0, 0},     {{"SA"}, "巴西", 0, 0},
    {{"ML", "BSI"}, "意", 0, 0}, {{"OO"}, "美OTC", 0, 0},
};

void apply(uint32_t value, uint32_t& colour) {
    if (value != 0) colour = value;
}

std::optional<std::string> cellText(connection::ZHFCTableBasePacket& t, int64_t row, const char* field) {
    return t.getDataStringAtRow(row, field, nullptr);
}

// Writes at most `width` bytes of the value into its column.
void put(std::vector<uint8_t>& records, int64_t record, int32_t offset, int32_t width, std::string_view value) {
    // A value as wide as its column fills it with no closing zero, so the width, not a terminator,
    // ends the text. The record must already exist in the buffer, since nothing here grows it.
    const size_t n = std::min(value.size(), static_cast<size_t>(width));
    std::memcpy(records.data() + record * kRecentRecordSize + offset, value.data(), n);
}

// The type goes in the low 16 bits and the flags above them: type 0x26 with flags 2 is stored as
// 0x20026. The zeroed struct and the copy that stops one byte short keep the name terminated.
connection::DBTableField field(const char* name, int32_t type, int32_t flags, int32_t offset, int32_t width) {
    connection::DBTableField f{};
    std::strncpy(f.name, name, sizeof f.name - 1);
    f.type = type | (flags << 16);
    f.offset = offset;
    f.width = width;
    f.attrs = 1;
    return f;
}

}  // namespace

std::string escapeSearchText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // A brace would open a placeholder, and the engine does not send a statement with one unfilled.
        if (u < 0x20 || u == 0x7f || c == '{' || c == '}') continue;
        if (c == '\'' || c == '"' || c == '\\') out += '\\';
        out += c;
    }
    // An escaped backslash just before the closing quote would take the quote for an escape; the
    // server trims a trailing space.
    if (!out.empty() && out.back() == '\\') out += ' ';
    return out;
}

std::string searchStatement(std::string_view input, int64_t firstRow, int64_t pageRows, bool queryLast,
                            int64_t visibleRows) {
    // The input goes inside single quotes, so it must pass through escapeSearchText first. The
    // rows are put in front of this common part below.
    const std::string rest = "stroke, name, key, codetypedes, data, type from rd.elf/code search '" +
                             escapeSearchText(input) + "' CACHE 'SHARED'";
    // Negative rows count from the end: 10 visible rows ask for "row -1 to -10".
    if (queryLast) return "select row -1 to " + std::to_string(-visibleRows) + " " + rest;
    // Rows in the statement start at 1, and the range holds one row more than the page: firstRow 0
    // with pageRows 20 asks for rows 1 to 21.
    return "select row " + std::to_string(firstRow + 1) + " to " + std::to_string(firstRow + pageRows + 1) + " " +
           rest;
}

std::string cutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // text[n] is the first byte left out and exists because the text is longer than maxBytes. With
    // "a" and a three-byte character cut at 3, n goes from 3 back to 1, the lead byte, and only
    // "a" remains.
    size_t n = maxBytes;
    // Back off continuation bytes so the cut falls before a character's lead byte.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return std::string(text.substr(0, n));
}

std::string pastedSearchText(std::string_view text, size_t maxBytes) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    // Line breaks count as blanks here, so empty lines at the start are passed over and the text
    // begins on the first line with something else.
    size_t from = 0;
    while (from < text.size() && blank(text[from])) ++from;
    size_t to = from;
    // Scans no further than the bytes it may keep, whatever the paste's size.
    while (to < text.size() && to - from < maxBytes * 4 && text[to] != '\n' && text[to] != '\r') ++to;
    // The window is four times maxBytes because control characters are dropped from it; with
    // maxBytes 10 at most 40 bytes are looked at. Tabs inside the line go too: "a", tab, "b"
    // becomes "ab".
    std::string line;
    for (size_t i = from; i < to; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x20 && text[i] != 0x7f) line += text[i];
    while (!line.empty() && blank(line.back())) line.pop_back();
    // The final cut comes after the filtering, so dropped bytes do not use up the limit.
    return cutUtf8(line, maxBytes);
}

std::string typeBadge(std::string_view type, BadgeColors& colors, bool shortName) {
    const TypeRow* row = &kOtherType;
    for (const TypeRow& r : kTypes)
        if (std::find(r.types.begin(), r.types.end(), type) != r.types.end()) {
            row = &r;
            break;
        }
    // Only colours the row sets are written, so the caller must pass its defaults, or a market's
    // colours, in.
    apply(row->fg, colors.foreground);
    apply(row->bg, colors.background);
    apply(row->border, colors.border);
    return shortName ? row->shortText : row->longText;
}

std::string marketBadge(std::string_view type, BadgeColors& colors, std::string_view market) {
    // Types outside this list get no market prefix, even when the market is known.
    static constexpr std::string_view kPrefixed[] = {"A", "B", "S", "IND", "ORD", "DR"};
    if (std::find(std::begin(kPrefixed), std::end(kPrefixed), type) != std::end(kPrefixed)) {
        for (const MarketRow& m : kMarkets) {
            if (std::find(m.markets.begin(), m.markets.end(), market) == m.markets.end()) continue;
            // The market's colours go in before typeBadge runs, so a type with its own colours
            // wins. "ORD" in "HK" gives "港股" in the market's colours; "S" in "HK" gives "港指" in
            // the index colours.
            apply(m.bg, colors.background);
            apply(m.border, colors.border);
            return m.prefix + typeBadge(type, colors, true);
        }
    }
    return typeBadge(type, colors, false);
}

CodeParts splitCode(std::string_view cell) {
    CodeParts p;
    // A cell may be a fixed-width column, so the text ends at its first zero byte.
    cell = cutAt(cell.substr(0, cell.find('\0')), 127);
    const size_t dot = cell.find('.');
    if (dot == std::string_view::npos) {
        p.code = std::string(cell);
        return p;
    }
    p.hasDot = true;
    // The search starts behind the dot, so a "|" before it stays part of the code. "600000.SH|A"
    // gives code "600000.SH", market "SH" and type "A": the code keeps its market.
    const size_t bar = cell.find('|', dot + 1);
    p.code = std::string(cell.substr(0, bar));
    const std::string_view market =
        bar == std::string_view::npos ? cell.substr(dot + 1) : cell.substr(dot + 1, bar - dot - 1);
    p.market = std::string(cutAt(market, 15));
    if (bar != std::string_view::npos) p.type = std::string(cutAt(cell.substr(bar + 1), 15));
    return p;
}

int64_t keyMode() {
    return gKeyMode;
}

void setKeyMode(int64_t mode) {
    gKeyMode = mode;
}

// Rows without a code are skipped and take no record, so record numbers can run behind row
// numbers. With no recent codes the result is an empty table that still has its columns.
std::shared_ptr<connection::ZHFCTableBasePacket> createRecentKey(
    const connection::ZHFCTableBasePacket* recentCodes, int64_t recentFunctionRows) {
    // Each offset is the sum of the widths before it, and the last column ends at 420 + 2 = 422,
    // kRecentRecordSize. Change a width and the later offsets, that constant and the put calls
    // below must follow.
    std::vector<connection::DBTableField> fields = {
        field("STROKE", 0x53, 4, 0, 64),        field("NAME", 0x52, 0, 64, 64),
        field("KEY", 0x26, 2, 128, 4),          field("CODETYPEDES", 0x52, 2, 132, 32),
        field("DATA", 0x52, 2, 164, 256),       field("TYPE", 0x23, 2, 420, 2),
    };
    auto table = std::make_shared<connection::ZHFCTableBasePacket>();
    std::vector<uint8_t> records;
    if (recentCodes) {
        auto& codes = const_cast<connection::ZHFCTableBasePacket&>(*recentCodes);
        const bool hasTypeDes = codes.getColumnAtField("CODETYPEDES") >= 0;
        const int64_t first = std::max<int64_t>(0, codes.firstRow - 1);
        // Room for both recent tables and two more records, as the answer tables have.
        records.reserve(static_cast<size_t>((std::max<int64_t>(0, recentFunctionRows) + codes.tbRows + 2) *
                                            kRecentRecordSize));
        int64_t n = 0;
        for (int64_t r = first; r < first + codes.tbRows; ++r) {
            auto code = cellText(codes, r, "ZELKCODE");
            if (!code || code->empty()) continue;
            // New records are zero-filled, which is what KEY, DATA and TYPE keep, since nothing is
            // put into them.
            records.resize(static_cast<size_t>((n + 1) * kRecentRecordSize), 0);
            put(records, n, 0, 64, *code);
            if (auto name = cellText(codes, r, "NAME")) put(records, n, 64, 64, *name);
            if (hasTypeDes)
                if (auto des = cellText(codes, r, "CODETYPEDES")) put(records, n, 132, 32, *des);
            ++n;
        }
    }
    table->setLocalTable(std::move(fields), kRecentRecordSize, std::move(records));
    return table;
}

// The address must already hold a query, because the parts are added with "&"; f9Address must hold
// none, because its part begins with "?". Types without a case, such as 4 and 5, get page type 5.
std::string completeForPageType(const std::string& address, uint64_t pageType, const std::string& code,
                                const std::string& codeType, const std::string& f9Address) {
    switch (pageType) {
        case 0:
        case 1: return address + "&pagetype=1&script=activeview('f5m')&pagescript=activeview('minute')";
        case 2: return address + "&pagetype=2&script=activeview('f5k')&pagescript=activeview('kline')";
        case 3: return f9Address + "?ZelkCode=" + code + "&ZelkType=" + codeType + "&pagescript=activeview()";
        case 6: return address + "&pagetype=6&script=activeview('f5mc')&pagescript=activeview('multicycle')";
        case 7: return address + "&pagetype=7&script=activeview('f5d')&pagescript=activeview('dealdetail')";
        case 8: return address + "&pagetype=8&script=activeview('f5t')";
        default: return address + "&pagetype=5&script=activeview('f5m')";
    }
}

// strtoll reads the leading number only, so "1" and "1x" count as a command and "10" does not. A
// missing or empty cell does not count.
bool isCommandRow(connection::ZHFCTableBasePacket& table, int64_t row) {
    auto text = table.getDataStringAtRow(row, 3, nullptr);
    return text && !text->empty() && std::strtoll(text->c_str(), nullptr, 10) == 1;
}

bool moveTablePacketRow(connection::ZHFCTableBasePacket& table, int64_t from, int64_t to) {
    const int64_t a = table.localRow(from), b = table.localRow(to);
    if (a < 0 || b < 0 || b >= a || table.tbRecordSize <= 0) return false;
    const size_t size = static_cast<size_t>(table.tbRecordSize);
    // Checking the end of record a covers b as well, since b lies before it.
    if (table.records().size() < (static_cast<size_t>(a) + 1) * size) return false;
    // The table's own buffer: the promotion reorders the received records in place.
    auto* data = const_cast<uint8_t*>(table.records().data());
    // Turns the stretch from b to a by one record: with from 3 and to 1, records 0 1 2 3 4 become
    // 0 3 1 2 4.
    std::rotate(data + static_cast<size_t>(b) * size, data + static_cast<size_t>(a) * size,
                data + (static_cast<size_t>(a) + 1) * size);
    return true;
}

// A promoted row goes behind those already promoted, so they keep the order of the recent codes.
// With rows X, Y, Z, no commands and recent codes Z, Y that both agree with the best answer, the
// rows become Z, X, Y, then Z, Y, X, and the result is 2.
int64_t setRecentKeyToTop(connection::ZHFCTableBasePacket& answer,
                          const connection::ZHFCTableBasePacket& recentCodes) {
    int64_t recentRows = 0;
    if (answer.tbRows <= 0) return 0;
    const int64_t firstAnswer = std::max<int64_t>(0, answer.firstRow - 1);
    const int64_t endAnswer = firstAnswer + answer.tbRows;
    // The first answer row stands for the best answer; only its code before the dot is compared.
    std::string best = cutUtf8(answer.getDataStringAtRow(firstAnswer, "STROKE", nullptr).value_or(""), 63);
    best = best.substr(0, best.find('.'));
    const size_t L = best.size();
    auto& codes = const_cast<connection::ZHFCTableBasePacket&>(recentCodes);
    const int64_t first = std::max<int64_t>(0, codes.firstRow - 1);
    for (int64_t r = first; r < first + codes.tbRows; ++r) {
        auto c = codes.getDataStringAtRow(r, "ZELKCODE", nullptr);
        if (!c) continue;
        const std::string& C = *c;
        const size_t n = std::min(C.find('.'), C.size());
        // A recent code agrees if it begins with the best code, or if its part before the dot is
        // the tail of a longer best code: "600000.SH" agrees with "SH600000". An empty best code
        // agrees with every recent code.
        const bool matches = (C.size() >= L && C.compare(0, L, best) == 0) ||
                             (n < L && best.compare(L - n, n, C, 0, n) == 0);
        if (!matches) continue;
        for (int64_t row = firstAnswer + recentRows; row < endAnswer; ++row) {
            if (isCommandRow(answer, row)) {
                ++recentRows;
                continue;
            }
            auto stroke = answer.getDataStringAtRow(row, "STROKE", nullptr);
            auto type = answer.getDataStringAtRow(row, "TYPE", nullptr);
            if (!stroke || !type) break;
            // Agreement only starts the search; the row to move must hold the whole code, market
            // included, and have type "0".
            if (*type == "0" && *stroke == C) {
                if (row > firstAnswer + recentRows) moveTablePacketRow(answer, row, firstAnswer + recentRows);
                ++recentRows;
                break;
            }
        }
    }
    return recentRows;
}

}  // namespace genius

}  // namespace frame
