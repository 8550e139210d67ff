// The code-search list's table work: the search statement, the badge tables, the recent-code table
// and the promotion of recently browsed codes, on small hand-made tables.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "connect/DBTableField.h"
#include "connect/ZHFCTableBasePacket.h"
#include "frame/KeyboardGeniusCodes.h"

namespace {

using namespace frame::genius;

// The zeroed struct and the copy of one byte less than the array keep the name terminated even
// when it is too long.
connection::DBTableField field(const char* name, int32_t type, int32_t offset, int32_t width) {
    connection::DBTableField f{};
    std::strncpy(f.name, name, sizeof f.name - 1);
    f.type = type;
    f.offset = offset;
    f.width = width;
    f.attrs = 1;
    return f;
}

// The defaults let a case name just a stroke, as in {"000001.SH"}, and get an ordinary row of type
// 0.
struct Row {
    Row(std::string s, std::string c = {}, int16_t t = 0, bool e = false)
        : stroke(std::move(s)), col3(std::move(c)), type(t), empty(e) {}
    std::string stroke;
    std::string col3;  // "1" marks a command row
    int16_t type;
    bool empty;  // a row without a code or type
};

// An answer of the search's six columns (the code-search record layout).
std::shared_ptr<connection::ZHFCTableBasePacket> answer(const std::vector<Row>& rows) {
    // The columns lie end to end: the last starts at 420 and takes 2 bytes, so a record is 422
    // bytes, which has to agree with kRecentRecordSize.
    std::vector<connection::DBTableField> fields = {
        field("STROKE", 0x53, 0, 64),        field("NAME", 0x52, 64, 64),   field("KEY", 0x26, 128, 4),
        field("CODETYPEDES", 0x52, 132, 32), field("DATA", 0x52, 164, 256), field("TYPE", 0x23, 420, 2)};
    std::vector<uint8_t> records(rows.size() * kRecentRecordSize, 0);
    // One flag byte for each cell, row after row. In row i the stroke's flag is at i * 6 and the
    // type's at i * 6 + 5; the value 3 makes a cell read as having no value.
    std::vector<uint8_t> flags(rows.size() * fields.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        uint8_t* r = records.data() + i * kRecentRecordSize;
        std::memcpy(r, rows[i].stroke.data(), std::min<size_t>(rows[i].stroke.size(), 64));
        // Unlike the stroke, this copy is not cut, so a case's text has to fit the column's 32
        // bytes or it runs into DATA.
        std::memcpy(r + 132, rows[i].col3.data(), rows[i].col3.size());
        std::memcpy(r + 420, &rows[i].type, 2);
        if (rows[i].empty) flags[i * fields.size()] = flags[i * fields.size() + 5] = 3;
    }
    auto t = std::make_shared<connection::ZHFCTableBasePacket>();
    t->setLocalTable(std::move(fields), kRecentRecordSize, std::move(records), std::move(flags));
    return t;
}

// The recent-code provider's table: ZELKCODE and NAME.
std::shared_ptr<connection::ZHFCTableBasePacket> recent(const std::vector<std::string>& codes) {
    // Two columns of 32 bytes each make the 64-byte record used for the row offsets below.
    std::vector<connection::DBTableField> fields = {field("ZELKCODE", 0x53, 0, 32),
                                                    field("NAME", 0x52, 32, 32)};
    std::vector<uint8_t> records(codes.size() * 64, 0);
    std::vector<uint8_t> flags(codes.size() * 2, 0);
    for (size_t i = 0; i < codes.size(); ++i) {
        // A code longer than 32 bytes is cut here and fills its column without a terminator, which
        // the long-code case below relies on.
        std::memcpy(records.data() + i * 64, codes[i].data(), std::min<size_t>(codes[i].size(), 32));
        // The name carries the source row's index, so a test can tell which row survived after
        // others were skipped.
        const std::string name = "名称" + std::to_string(i);
        std::memcpy(records.data() + i * 64 + 32, name.data(), name.size());
        if (codes[i].empty()) flags[i * 2] = 3;
    }
    auto t = std::make_shared<connection::ZHFCTableBasePacket>();
    t->setLocalTable(std::move(fields), 64, std::move(records), std::move(flags));
    return t;
}

// Shows a table's row order as a list of strokes, with "-" for a cell that has no value, so a
// flagged row stays visible in the expected order.
std::vector<std::string> strokes(connection::ZHFCTableBasePacket& t) {
    std::vector<std::string> out;
    for (int64_t r = 0; r < t.tbRows; ++r) out.push_back(t.getDataStringAtRow(r, "STROKE", nullptr).value_or("-"));
    return out;
}

// The first row is counted from 0 and the statement's from 1, and one row more than the page is
// asked for: first 20 with page 12 gives 21 to 33. Quotes and backslashes get a backslash, while
// braces and control characters are dropped. A backslash at the end also gets a space after it,
// which keeps it away from the closing quote.
TEST(KeyboardGeniusCodes, SearchStatementEscapesTheTypedTextAndAsksForTheRowWindow) {
    struct Case {
        const char* typed;
        int64_t first, page;
        bool last;
        const char* statement;
    } cases[] = {
        {"6", 0, 12, false,
         "select row 1 to 13 stroke, name, key, codetypedes, data, type from rd.elf/code search '6' CACHE 'SHARED'"},
        {"6'", 20, 12, false,
         "select row 21 to 33 stroke, name, key, codetypedes, data, type from rd.elf/code search '6\\'' CACHE 'SHARED'"},
        {"a\\b\"", 0, 5, true,
         "select row -1 to -4 stroke, name, key, codetypedes, data, type from rd.elf/code search 'a\\\\b\\\"' CACHE "
         "'SHARED'"},
        {"6\\", 0, 1, false,
         "select row 1 to 2 stroke, name, key, codetypedes, data, type from rd.elf/code search '6\\\\ ' CACHE "
         "'SHARED'"},
        {"6{a}", 0, 1, false,
         "select row 1 to 2 stroke, name, key, codetypedes, data, type from rd.elf/code search '6a' CACHE 'SHARED'"},
        {"平安\n", 0, 1, false,
         "select row 1 to 2 stroke, name, key, codetypedes, data, type from rd.elf/code search '平安' CACHE 'SHARED'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchStatement(c.typed, c.first, c.page, c.last, 4), c.statement) << c.typed;
}

TEST(KeyboardGeniusCodes, SecurityAddressFollowsTheActivePagesType) {
    // Types 0 and 1 share one address, and 4, 5 and 12 all end up as pagetype 5. Type 3 drops the
    // given address altogether and builds one from the last argument with the code and its type.
    struct Case {
        uint64_t type;
        const char* address;
    } cases[] = {
        {0, "q.xml?c=1&pagetype=1&script=activeview('f5m')&pagescript=activeview('minute')"},
        {1, "q.xml?c=1&pagetype=1&script=activeview('f5m')&pagescript=activeview('minute')"},
        {2, "q.xml?c=1&pagetype=2&script=activeview('f5k')&pagescript=activeview('kline')"},
        {3, "f9.xml?ZelkCode=600000.SH&ZelkType=A&pagescript=activeview()"},
        {4, "q.xml?c=1&pagetype=5&script=activeview('f5m')"},
        {5, "q.xml?c=1&pagetype=5&script=activeview('f5m')"},
        {6, "q.xml?c=1&pagetype=6&script=activeview('f5mc')&pagescript=activeview('multicycle')"},
        {7, "q.xml?c=1&pagetype=7&script=activeview('f5d')&pagescript=activeview('dealdetail')"},
        {8, "q.xml?c=1&pagetype=8&script=activeview('f5t')"},
        {12, "q.xml?c=1&pagetype=5&script=activeview('f5m')"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(completeForPageType("q.xml?c=1", c.type, "600000.SH", "A", "f9.xml"), c.address) << c.type;
}

TEST(KeyboardGeniusCodes, CutsOnCharacterBoundaries) {
    const std::string han = "平";  // 3 bytes
    std::string text(253, 'a');
    // 253 + 3 bytes is one over the limit, so the whole character goes and 253 remain, not 255
    // with a broken character at the end. The next case fills exactly 255 and stays whole.
    EXPECT_EQ(cutUtf8(text + han, 255), text);
    EXPECT_EQ(cutUtf8(text + "ab", 255), text + "ab");
    EXPECT_EQ(cutUtf8(std::string(254, 'a') + han, 255), std::string(254, 'a'));
    EXPECT_EQ(cutUtf8("", 255), "");
}

// A paste searches its first line that holds something, trimmed, without control characters, cut to
// the input's bytes however long the paste.
TEST(KeyboardGeniusCodes, PastedTextSearchesItsFirstLine) {
    // The literal "60\x01" "0000" is in two parts because a hex escape takes every hex digit that
    // follows; joined, the zeros would become part of the escape.
    const std::pair<std::string, std::string> cases[] = {
        {"600000", "600000"},          {" 600000\n", "600000"},  {"\n\t浦发银行 \r\nnext", "浦发银行"},
        {"60\x01" "0000", "600000"},  {"\n \n", ""},             {"", ""},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(pastedSearchText(text, 255), want) << text;
    // Ten megabytes on a single line must still come back as just 255 bytes.
    EXPECT_EQ(pastedSearchText(std::string(size_t{10} << 20, '6'), 255), std::string(255, '6'));
}

// A known market puts its own sign before a short type text, as in "沪指" for IND in SH. An empty
// type is a command whatever the market, and an unknown type falls back to "其它".
TEST(KeyboardGeniusCodes, BadgeTables) {
    struct Case {
        const char* type;
        const char* market;
        const char* text;
        BadgeColors colors;
    } cases[] = {
        {"A", "SH", "沪A", {}},
        {"IND", "SH", "沪指", {0xffff0000, 0xaa00aaff, 0xff3399ff}},
        {"ORD", "HK", "港股", {0xffff3333, 0x99ee88f0, 0xffdd88e0}},
        {"A", "O", "美A", {0xffff3333, 0xaaffaaaa, 0xffff8888}},
        {"A", "XX", "A", {}},               // unknown market: the long type text
        {"FUND", "SZ", "基金", {0xffff3333, 0x90f770bf, 0xfff770bf}},  // no prefix for funds
        {"T", "", "三板", {0xffff3333, 0xffeeeeee, 0xffaaaaef}},
        {"", "SH", "命令", kCommandColors},
        {"ZZZ", "SH", "其它", {0xffff3333, 0x90ddddff, 0xffddddff}},
        {"OO", "OO", "其它", {0xffff3333, 0x90ddddff, 0xffddddff}},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that colours set by one case cannot carry over into a case
        // that expects the default ones.
        BadgeColors colors;
        EXPECT_EQ(marketBadge(c.type, colors, c.market), c.text) << c.type << "." << c.market;
        EXPECT_EQ(colors, c.colors) << c.type << "." << c.market;
    }
    BadgeColors colors;
    // With true the type gives its short text, the "指" that follows the market sign in "沪指"; with
    // false it gives the long one.
    EXPECT_EQ(typeBadge("IND", colors, true), "指");
    EXPECT_EQ(typeBadge("Q", colors, false), "企债");
}

// The "|" separates a type only when the cell has a dot, so "AB|C" stays whole as the code. Market
// and type are each cut to 15 bytes while the code keeps its full length: the 19 digits after the
// dot become "234567890123456". The last case passes its length, 11, to get a zero byte into the
// cell; what follows that byte is ignored.
TEST(KeyboardGeniusCodes, SplitsCodeMarketAndType) {
    struct Case {
        std::string cell, code, market, type;
        bool dot;
    } cases[] = {
        {"600000.SH", "600000.SH", "SH", "", true},
        {"600000.SH|A", "600000.SH", "SH", "A", true},
        {"HSI", "HSI", "", "", false},
        {"AB|C", "AB|C", "", "", false},
        {"1.2345678901234567890|TYPETYPETYPETYPE", "1.2345678901234567890", "234567890123456", "TYPETYPETYPETYP",
         true},
        {std::string("600000.SH\0A", 11), "600000.SH", "SH", "", true},
    };
    for (const Case& c : cases) {
        CodeParts p = splitCode(c.cell);
        EXPECT_EQ(p.code, c.code) << c.cell;
        EXPECT_EQ(p.market, c.market) << c.cell;
        EXPECT_EQ(p.type, c.type) << c.cell;
        EXPECT_EQ(p.hasDot, c.dot) << c.cell;
    }
}

// Of three source rows the middle one has no code, so two remain and the total follows. Row 1 of
// the result is source row 2, as its name "名称2" proves. The 80-digit code arrives as 32 digits
// because the source column holds no more.
TEST(KeyboardGeniusCodes, RecentCodeTableHasItsRecordLayoutAndSkipsRowsWithoutACode) {
    const std::string longCode(80, '7');
    auto codes = recent({"600000.SH", "", longCode});
    auto t = createRecentKey(codes.get(), 3);
    EXPECT_EQ(t->tbRecordSize, 422);
    ASSERT_EQ(t->tbRows, 2);
    EXPECT_EQ(t->tbTotalRows, 2);
    EXPECT_EQ(t->firstRow, 1);
    EXPECT_EQ(strokes(*t), (std::vector<std::string>{"600000.SH", std::string(32, '7')}));
    EXPECT_EQ(t->getDataStringAtRow(1, "NAME", nullptr), "名称2");
    EXPECT_EQ(t->getDataStringAtRow(0, "TYPE", nullptr), "0");
    const connection::DBTableField* stroke = t->getTbFieldAtIndex(0);
    EXPECT_EQ(stroke->type, 0x53 | (4 << 16));
    // The same offset as the type column in answer(), so both kinds of table share one record
    // layout.
    EXPECT_EQ(t->getTbFieldAtIndex(5)->offset, 420);
    // No source table gives an empty table, not a null pointer, so the result can be used without
    // a check.
    EXPECT_EQ(createRecentKey(nullptr, 0)->tbRows, 0);
}

// The first row that is not a leading command is the best answer. In the first case its code part
// is 000001; the recent 000001.SZ starts with that and moves from row 3 to row 0. In the second,
// 000001 matches as a tail of 88000001. The returned number includes command rows: one leading
// command and one promoted code give 2.
TEST(KeyboardGeniusCodes, PromotesRecentCodesThatAgreeWithTheBestAnswer) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::vector<std::string> recentCodes;
        std::vector<std::string> order;
        // In the last case the passed "cmd" row already counts as one, so 600001.SH lands in row
        // 1, below 6000.SH, and the result is 2.
        int64_t recentRows;
    } cases[] = {
        {"a code starting with the best code part moves from row 3 to the top",
         {{"000001.SH"}, {"399001.SZ"}, {"300001.SZ"}, {"000001.SZ"}},
         {"000001.SZ"},
         {"000001.SZ", "000001.SH", "399001.SZ", "300001.SZ"},
         1},
        {"a shorter tail of the best code matches",
         {{"88000001.SH"}, {"000001.SH"}},
         {"000001.SH"},
         {"000001.SH", "88000001.SH"},
         1},
        {"a different code does not match",
         {{"600000.SH"}, {"000001.SH"}},
         {"000001.SH"},
         {"600000.SH", "000001.SH"},
         0},
        {"behind the leading command rows, which count as recent",
         {{"600", "1", 1}, {"600000.SH"}, {"600036.SH"}},
         {"600036.SH"},
         {"600", "600036.SH", "600000.SH"},
         2},
        {"in the order of the recent table",
         {{"000001.SH"}, {"000001.SZ"}, {"000001.HK"}},
         {"000001.HK", "000001.SZ"},
         {"000001.HK", "000001.SZ", "000001.SH"},
         2},
        {"a row without a code or type stops the scan",
         {{"600000.SH"}, {"", "", 0, true}, {"600002.SH"}},
         {"600002.SH"},
         {"600000.SH", "-", "600002.SH"},
         0},
        {"a command row passed on the way counts as recent",
         {{"6000.SH"}, {"cmd", "1", 1}, {"600001.SH"}},
         {"600001.SH"},
         {"6000.SH", "600001.SH", "cmd"},
         2},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because the promotion reorders the rows of the table it is
        // given.
        auto t = answer(c.rows);
        auto codes = recent(c.recentCodes);
        // The number and the order are checked separately: a case returning 0 must also leave the
        // rows as they were.
        EXPECT_EQ(setRecentKeyToTop(*t, *codes), c.recentRows) << c.what;
        EXPECT_EQ(strokes(*t), c.order) << c.what;
    }
}

TEST(KeyboardGeniusCodes, MovingARowKeepsTheOthersInOrder) {
    auto t = answer({{"a.X"}, {"b.X"}, {"c.X"}, {"d.X"}});
    // Row 3 is taken out and put in at row 1, so b and c each move down by one and a stays where
    // it is.
    EXPECT_TRUE(moveTablePacketRow(*t, 3, 1));
    EXPECT_EQ(strokes(*t), (std::vector<std::string>{"a.X", "d.X", "b.X", "c.X"}));
    // Four rows have the indexes 0 to 3, so 4 is just past the end.
    EXPECT_FALSE(moveTablePacketRow(*t, 4, 0));  // not held
    EXPECT_FALSE(moveTablePacketRow(*t, 1, 2));  // only upwards
}

// The first check holds only if no earlier test in the process left another mode behind.
TEST(KeyboardGeniusCodes, KeyModeIsProcessWideAndStartsWithBadgeThenCode) {
    EXPECT_EQ(keyMode(), kBadgeThenCode);
    setKeyMode(kCodeAsReceived);
    EXPECT_EQ(keyMode(), kCodeAsReceived);
    // Puts the starting mode back, since the setting outlives this test and would reach later ones
    // in the same process.
    setKeyMode(kBadgeThenCode);
}

}  // namespace
