// The chart's text rules and tables: query texts, parameter merge, cycle and adjustment codes, the
// window-follow rule, fixed-field copies and the colour schemes.
#include <gtest/gtest.h>

#include <cstring>

#include "chart/ChartText.h"
#include "chart/XChartViewColor.h"

namespace charttest {
namespace {

using namespace chart;

// A fragment that is not set is treated by kind: the {rows} slot vanishes, leaving two spaces
// before latency, while {option} and {Where} stay in the text. The latency goes at the end only if
// the text has none in either letter case. A value of 20 comes out as 50, while 800 passes
// unchanged.
TEST(ChartText, QueryTextsFillTheChartsOwnPlaceholdersAndTheLatency) {
    struct Case {
        const char* text;
        QueryFragments f;
        const char* expected;
    } cases[] = {
        {"select {FIELDS} from t {where} {rows}",
         {"", std::string("o"), std::nullopt, std::string("a,b"), std::string("where x=1"), 20},
         "select a,b from t where x=1  latency(50)"},
        {"q {Option}{offsettext} latency(10)",
         {"+1", std::string("opt"), std::string(" row -1 to -9"), {}, {}, 500},
         "q opt+1 latency(10)"},
        {"q {option} {Where}",
         {"", std::nullopt, std::nullopt, {}, std::nullopt, 800},
         "q {option} {Where} latency(800)"},
        {"q LATENCY(5)", {}, "q LATENCY(5)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceSQLVar(c.text, c.f), c.expected) << c.text;
}

// Added entries override current ones, and a key repeated within one text takes its last value.
// Pieces without a colon are dropped, spaces are trimmed and a second colon ends the value, so
// "k9:b:remark" gives k9:b. Capitals sort before small letters, and k2 comes before k10 because
// digits compare as numbers.
TEST(ChartText, ParameterTextsMergeSortedByKeyWithNumbersInOrder) {
    struct Case {
        Text current, added;
        const char* expected;
    } cases[] = {
        {std::string("dbName:md;tbCycle:day"), std::string("tbCycle:week;ZelkCode:000001.SZ"),
         "ZelkCode:000001.SZ;dbName:md;tbCycle:week"},
        {std::string("tbCycle:day"), std::string("Rows:200"), "Rows:200;tbCycle:day"},
        {std::nullopt, std::string(" k10:a ; k9:b:remark ;; bad ; k2:c"), "k2:c;k9:b;k10:a"},
        {std::string(""), std::nullopt, ""},
        {std::string("a:1"), std::string("a:2;a:3"), "a:3"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetNewFullParam(c.current, c.added), c.expected) << c.expected;
}

// Unknown input gives 0, not an error: a minute count of 7, or "Week" with a capital. Forward is
// -1 and backward is 1, and the forward in a later entry does not replace the backward before it.
TEST(ChartText, CycleAndAdjustmentCodesOfAParameterText) {
    struct Case {
        const char* param;
        uint64_t cycle;
        int64_t adjustment;
    } cases[] = {
        {"", 0, 0},
        {"tbCycle:day", 10001, 0},
        {"tbName:quote/minutek(minute, 3)", 13, 0},
        {"tbName:quote/minutek(minute,7)", 0, 0},
        {"tbName:quote/day(week,1,forward)", 10002, -1},
        {"x:day(month, 1,backward);y:(a,forward)", 10003, 1},
        {"tbName:day(year,1)", 10005, 0},
        {"tbName:day(Week,1)", 0, 0},
        {"tbCycle:week", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CycleTypeOf(c.param), c.cycle) << c.param;
        EXPECT_EQ(AdjustmentTypeOf(c.param), c.adjustment) << c.param;
    }
}

// The window's reach is its begin plus its size less the edge. With 155, 150 and 5 that is 300,
// the previous item count, so it follows; begin 10 reaches only 155 and stays put.
TEST(ChartText, TheWindowFollowsTheNewestItemOnlyByTheRules) {
    struct Case {
        FollowState s;
        bool follows;
    } cases[] = {
        {{1, 10, 300, false, 0, 0, 150, 5}, true},       // a full answer always follows
        {{2, 299, 300, false, 0, 150, 150, 5}, false},   // the x-scale shrank
        {{2, 300, 300, true, 299, 0, 150, 5}, true},     // cursor on the previous last item
        {{2, 301, 300, true, 250, 150, 150, 5}, false},  // cursor elsewhere
        {{2, 301, 300, false, 0, 155, 150, 5}, true},    // window reaches the previous end
        {{2, 301, 300, false, 0, 10, 150, 5}, false},    // user looks at older items
        {{2, 301, 150, false, 0, 5, 150, 5}, true},      // window less its edge ends at the previous end
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(WindowFollows(cases[i].s), cases[i].follows) << i;
    EXPECT_EQ(FollowBegin(300, 155, 150, 5), 155);  // the newest item shows already
    // 301 items less the 145 that fit beside the edge give 156.
    EXPECT_EQ(FollowBegin(301, 155, 150, 5), 156);
    // 20 - 145 is negative, so the begin stops at 0.
    EXPECT_EQ(FollowBegin(20, 0, 150, 5), 0);
}

TEST(ChartText, FormulaTextsEndEveryStatementWithOneLineBreak) {
    // Blank lines vanish, and a last statement without a semicolon gets no break.
    EXPECT_EQ(NormaliseFormula("  A:1;  \n\nB:2;C:3  \n", true), "A:1;\r\nB:2;\r\nC:3");
    // With false the leading space survives, but the trailing one gives way to the break.
    EXPECT_EQ(NormaliseFormula(" A:1; ", false), " A:1;\r\n");
}

TEST(ChartText, FixedFieldsTakeWholeCharactersOnly) {
    char field[8];
    // The fill leaves no zero byte, so the first string comparison holds only if the copy writes
    // its own terminator.
    std::memset(field, 'Z', sizeof field);
    EXPECT_TRUE(CopyFixedText(field, sizeof field, "abc"));
    EXPECT_STREQ(field, "abc");
    // Six bytes then a three-byte character: the character does not fit and is left out whole.
    EXPECT_FALSE(CopyFixedText(field, sizeof field, "abcdef中"));
    EXPECT_STREQ(field, "abcdef");
    // 2 + 3 + 3 bytes fill all eight and leave no room for the terminator, so the last character
    // goes.
    EXPECT_FALSE(CopyFixedText(field, sizeof field, "ab中中"));
    EXPECT_STREQ(field, "ab中");
}

TEST(ChartColours, SchemesFillTheDefaultRecord) {
    struct Case {
        uint64_t scheme;
        int64_t background, lineColor3, cursorValue;
    } cases[] = {
        {0, 0xFFFFFFFF, 0xFFF740EB, 0xAA0000FF},  {10, 0xFFFFFFFF, 0xFFF740EB, 0xAA0000FF},
        {2, 0xFF000000, 0xFFFF00FF, 0xFF00FFFF},  {1, 0xFF000000, 0xFFF640EA, 0xAAAAAAAA},
        {12, 0xFF000000, 0xFFF640EA, 0xAAAAAAAA},
    };
    // Set once before the loop: choosing a scheme must leave the font name in the shared record
    // alone.
    std::strcpy(DefaultChartViewColor().chTitleFontName, "Keep");
    for (const auto& c : cases) {
        SetChartColorScheme(c.scheme);
        const XChartViewColor& color = DefaultChartViewColor();
        EXPECT_EQ(color.scaleBackground, c.background) << c.scheme;
        EXPECT_EQ(color.lineColor[3], c.lineColor3) << c.scheme;
        EXPECT_EQ(color.cursorValueIndicatorColor, c.cursorValue) << c.scheme;
        EXPECT_STREQ(color.chTitleFontName, "Keep");
    }
}

}  // namespace
}  // namespace charttest
