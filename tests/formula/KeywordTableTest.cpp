/*
 * Checks the formula keyword table and two text helpers that belong to it. The table holds 283
 * built-in entries at its front, found by name plus function flag or by id, and registered
 * extensions are appended behind them. The built-in tests read only that fixed front part, so they
 * hold whatever follows it. The extension tests change the process-wide table, and their fixture
 * removes registrations before and after each run. The last two tests cover the parsing of a
 * period suffix such as #MIN5 and in-place upper-casing, and need no table.
 */
#include "formula/HHExpressionsKey.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(KeywordTable, BuildsOnceWithEveryBuiltinFoundByNameAndId) {
    // The second call must report 283 again: building is idempotent and does not append the
    // built-ins twice.
    EXPECT_EQ(formula::InitExpressionsKeys(), 283);
    EXPECT_EQ(formula::InitExpressionsKeys(), 283);
    EXPECT_EQ(formula::BuiltinKeyCount(), 283);
    int count = 0;
    formula::HHExpressionsKey* table = formula::GetKeyTable(&count);
    // At least, not exactly, 283: extensions registered elsewhere in the process may follow the
    // built-ins. It is an ASSERT because the loop reads the first 283 slots.
    ASSERT_GE(count, 283);

    for (int i = 0; i < 283; ++i) {
        const formula::HHExpressionsKey& key = table[i];
        SCOPED_TRACE(key.strName.GetBuffer());
        EXPECT_NE(key.strName.GetLength(), 0);
        EXPECT_NE(key.strCategory.GetLength(), 0);
        EXPECT_NE(key.strMeaning.GetLength(), 0);
        EXPECT_NE(key.strUsage.GetLength(), 0);
        // Built-in ids carry the top bit, as in 0x80000606. The cast to unsigned keeps the mask
        // comparison free of sign trouble.
        EXPECT_EQ(static_cast<uint32_t>(key.nID) & 0x80000000u, 0x80000000u);
        EXPECT_EQ(key.nReserved, 0);
        EXPECT_EQ(key.pCalc, nullptr);

        // By name: the key itself, or an earlier one of the same flag and name ("IF" and "CROSS"
        // appear with both flags and are told apart by it).
        const formula::HHExpressionsKey* byName =
            formula::FindKeyByName(key.strName.GetBuffer(), key.bFunction);
        ASSERT_NE(byName, nullptr);
        // Pointer equality demands this very entry, so no two built-ins may share both name and
        // flag; a new entry that repeats such a pair fails here.
        EXPECT_EQ(byName, &key);

        // By id: the first entry with that id.
        const formula::HHExpressionsKey* byId = formula::FindKeyById(key.nID);
        ASSERT_NE(byId, nullptr);
        EXPECT_LE(byId, &key);
        // Ids may be shared, so byId can sit before key. Scanning everything in front of it proves
        // that no earlier entry has the id, which makes the result the first match.
        for (const formula::HHExpressionsKey* k = table; k < byId; ++k) EXPECT_NE(k->nID, key.nID);
    }
}

TEST(KeywordTable, CategoriesInOrderWithTheirSizes) {
    int count = 0;
    formula::HHExpressionsKey* table = formula::GetKeyTable(&count);
    std::vector<std::pair<std::string, int>> groups;
    // Only neighbouring entries are merged, so a category that appears in two separate runs yields
    // two groups and fails. Inserting an entry therefore means placing it inside its category's
    // run and raising that size; the sizes below add up to 283.
    for (int i = 0; i < 283; ++i) {
        std::string category = table[i].strCategory.GetBuffer();
        if (groups.empty() || groups.back().first != category) groups.emplace_back(category, 0);
        ++groups.back().second;
    }
    std::vector<std::pair<std::string, int>> expected = {
        {"图表/坐标", 3}, {"时间函数", 17}, {"引用函数", 33}, {"逻辑函数", 10},   {"数学函数", 23},
        {"统计函数", 9},  {"指标函数", 14}, {"常用函数", 3},  {"字符串函数", 17}, {"协方差函数", 9},
        {"绘图函数", 26}, {"显示区域", 6},  {"显示描述", 86}, {"控制语句", 11},   {"数据浏览", 3},
        {"数据统计", 2},  {"数据库", 11}};
    EXPECT_EQ(groups, expected);
    EXPECT_STREQ(table[0].strName.GetBuffer(), "ChartStyle");
    EXPECT_STREQ(table[282].strName.GetBuffer(), "{Latency}");
}

TEST(KeywordTable, FlagsAliasesDefaultsAndSharedIds) {
    formula::InitExpressionsKeys();
    struct Case {
        const char* name;
        bool function;
        uint32_t id;
    };
    // Lower-case spellings such as "cross" and "islastbar" show that lookup ignores case. The flag
    // picks between entries of one name: "cross" gives 0x80000606 as a function and 0x80001419
    // otherwise.
    const Case cases[] = {
        {"cross", true, 0x80000606},  {"cross", false, 0x80001419},    {"if", true, 0x80000608},
        {"IF", false, 0x80001514},    {"&&", false, 0x8000151A},       {"||", false, 0x8000151B},
        {"ScaleX", true, 0x80000101}, {"{Option}", false, 0x80001613}, {"islastbar", true, 0x80000613},
    };
    for (const Case& c : cases) {
        const formula::HHExpressionsKey* key = formula::FindKeyByName(c.name, c.function);
        ASSERT_NE(key, nullptr) << c.name;
        EXPECT_EQ(static_cast<uint32_t>(key->nID), c.id) << c.name;
    }
    EXPECT_EQ(formula::FindKeyByName("MA", false), nullptr);
    EXPECT_EQ(formula::FindKeyByName(" MA", true), nullptr);  // names are not trimmed

    // When several entries share an id, lookup by id answers with the first in table order, so
    // moving entries of one id changes the name returned here.
    EXPECT_STREQ(formula::FindKeyById(formula::HHKeyId(0x80001440))->strName.GetBuffer(), "COLOR");
    EXPECT_STREQ(formula::FindKeyById(formula::HHKeyId(0x80001200))->strName.GetBuffer(), "COLORRGB");

    // Defaults are compared as unsigned 64-bit patterns, so values with the top bit set, such as
    // that of COLORNULL, need no signed literal.
    const std::map<std::string, uint64_t> defaults = {
        {"COLORRED", 0xFF0000FF},
        {"COLORMAGENTA", 0xFFFF00FF},
        {"COLORCYAN", 0xFFFFFF00},
        {"COLORNULL", 0x8000000000000000},
        {"COLORVIEWTEXT", 0x8000140000000000},
        {"COLOR12", 0x8000340000000000},
        {"DRAWNULL", 9999999999999},
        {"MA", 0},
    };
    for (const auto& [name, value] : defaults) {
        // The non-function entry is tried first and the function second. MA is reached only by the
        // second try, since the lookup of "MA" with false gives null.
        const formula::HHExpressionsKey* key = formula::FindKeyByName(name.c_str(), false);
        if (key == nullptr) key = formula::FindKeyByName(name.c_str(), true);
        ASSERT_NE(key, nullptr) << name;
        EXPECT_EQ(static_cast<uint64_t>(key->lDefault), value) << name;
    }

    // What the interpreter computes: BARSSINCE over the last N items, ISLASTBAR of a series.
    EXPECT_EQ(formula::FindKeyByName("BARSSINCE", true)->cArgs, 2);
    EXPECT_EQ(formula::FindKeyByName("ISLASTBAR", true)->cArgs, 1);
    EXPECT_EQ(formula::FindKeyByName("ISLASTBAR", false), nullptr);

    const formula::HHExpressionsKey* ma = formula::FindKeyByName("MA", true);
    EXPECT_EQ(ma->cArgs, 2);
    EXPECT_STREQ(ma->strPatterns.GetBuffer(), "X,n;X,N");
    EXPECT_STREQ(ma->strUsage.GetBuffer(), "MA(X,N)");
    EXPECT_EQ(formula::FindKeyByName("ABS", true)->nResultKinds, 1);
    EXPECT_EQ(formula::FindKeyByName("COLORBACK", false)->nResultKinds, 1);
    EXPECT_EQ(formula::FindKeyByName("CURRENTDATE", true)->cKeyType, 1);
    EXPECT_STREQ(formula::FindKeyByName("FORMULANAME", false)->strUsage.GetBuffer(), "nFORMULANAME:");
    EXPECT_STREQ(formula::FindKeyByName("STATBOX", false)->strRemark.GetBuffer(), "");
}

namespace {
// Empty bodies are enough: the tests need non-null addresses to register, and a null calculation
// pointer is itself a refused case below.
void FakeCalc() {}
void FakeRelease(void*, const void*) {}
}  // namespace

// Registrations change the process-wide table: every test that makes them leaves the built-ins
// alone behind it, so that the tests hold in any order.
class KeywordTableExtensions : public ::testing::Test {
  protected:
    void SetUp() override { formula::RemoveExtensionFunctions(); }
    void TearDown() override { formula::RemoveExtensionFunctions(); }
};

TEST_F(KeywordTableExtensions, UserKLinePluginKeepsTheBuiltinName) {
    // Refused because names are compared without regard to case, and DRAWKLINE is already a
    // built-in function. The plug-in therefore registers under a name of its own, and both entries
    // can be found side by side.
    EXPECT_FALSE(formula::RegisterExtensionFunction("DrawKLine", 58, FakeCalc, FakeRelease, nullptr, nullptr,
                                                    nullptr, "", "", ""));
    EXPECT_TRUE(formula::RegisterExtensionFunction(formula::kUserKLinePluginName, 58, FakeCalc, FakeRelease,
                                                   nullptr, nullptr, nullptr, "", "", ""));
    // The built-in keeps its id. The plug-in's id is 0x80005000 plus the registered number: 58 is
    // 0x3A, which gives 0x8000503A.
    EXPECT_EQ(static_cast<uint32_t>(formula::FindKeyByName("DRAWKLINE", true)->nID), 0x80000F19u);
    EXPECT_EQ(static_cast<uint32_t>(formula::FindKeyByName(formula::kUserKLinePluginName, true)->nID),
              0x8000503Au);
    formula::RemoveExtensionFunctions();
    EXPECT_EQ(formula::FindKeyByName(formula::kUserKLinePluginName, true), nullptr);
    int count = 0;
    formula::GetKeyTable(&count);
    EXPECT_EQ(count, 283);
}

TEST_F(KeywordTableExtensions, ExtensionRegistration) {
    formula::InitExpressionsKeys();
    int before = 0;
    formula::GetKeyTable(&before);

    EXPECT_TRUE(formula::RegisterExtensionFunction("Pie", 56, FakeCalc, FakeRelease, nullptr, FakeCalc,
                                          "LEGEND;RADIUS", "饼图", "PIE(X)", "示例"));
    int after = 0;
    formula::HHExpressionsKey* table = formula::GetKeyTable(&after);
    // Must stop the test on failure, since the new entry is read from the last slot, table[after -
    // 1].
    ASSERT_EQ(after, before + 1);
    const formula::HHExpressionsKey& pie = table[after - 1];
    // The name is stored in upper case although it was registered as "Pie". The id follows from
    // the number 56, which is 0x38, hence 0x80005038.
    EXPECT_STREQ(pie.strName.GetBuffer(), "PIE");
    EXPECT_EQ(static_cast<uint32_t>(pie.nID), 0x80005038u);
    EXPECT_EQ(pie.cArgs, -1);
    EXPECT_TRUE(pie.bFunction);
    EXPECT_STREQ(pie.strCategory.GetBuffer(), "扩展画图");
    EXPECT_STREQ(pie.strModifierKeys.GetBuffer(), "LEGEND;RADIUS");
    EXPECT_EQ(formula::FindExtensionKey(pie.nID), &pie);
    EXPECT_EQ(formula::FindExtensionKey(formula::HHKeyId(0x80000510)), nullptr);  // never a built-in
    EXPECT_EQ(formula::BuiltinKeyCount(), 283);

    // From here on one thing is wrong per call: a name that differs only in case from PIE, a
    // built-in's name, a null calculation function, an empty name and a name of 200 characters.
    // The unused number 57 does not rescue the duplicate name.
    EXPECT_FALSE(formula::RegisterExtensionFunction("pie", 57, FakeCalc, nullptr, nullptr, nullptr, nullptr,
                                                    "", "", ""));
    EXPECT_FALSE(formula::RegisterExtensionFunction("ma", 58, FakeCalc, nullptr, nullptr, nullptr, nullptr,
                                                    "", "", ""));
    EXPECT_FALSE(formula::RegisterExtensionFunction("NoCalc", 59, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    "", "", ""));
    EXPECT_FALSE(
        formula::RegisterExtensionFunction("", 59, FakeCalc, nullptr, nullptr, nullptr, nullptr, "", "", ""));
    EXPECT_FALSE(formula::RegisterExtensionFunction(std::string(200, 'Q').c_str(), 59, FakeCalc, nullptr,
                                                    nullptr, nullptr, nullptr, "", "", ""));
    // A refused registration must leave no half-filled entry behind, so the count is still just
    // one above the start.
    formula::GetKeyTable(&after);
    EXPECT_EQ(after, before + 1);

    // Fill the table to its end: the next registration is refused, nothing overflows.
    int n = 0;
    // The count is read again after each registration and ends the loop. The ASSERT matters: if a
    // registration failed, the count would stop growing and the loop would never finish.
    while (after < formula::kExpressionsKeyCapacity) {
        ++n;
        ASSERT_TRUE(formula::RegisterExtensionFunction(("EXT" + std::to_string(n)).c_str(), n, FakeCalc,
                                                       nullptr, nullptr, nullptr, nullptr, "", "", ""));
        formula::GetKeyTable(&after);
    }
    EXPECT_FALSE(formula::RegisterExtensionFunction("ONEMORE", 1, FakeCalc, nullptr, nullptr, nullptr,
                                                    nullptr, "", "", ""));
    formula::GetKeyTable(&after);
    EXPECT_EQ(after, formula::kExpressionsKeyCapacity);
}

TEST(PeriodNameToCode, PeriodTable) {
    struct Case {
        const char* text;
        int code, multiple;
    };
    // The suffix is taken after the first '#', even inside quotes: "A#DAY2"#MIN5 reads as DAY2 and
    // gives 13 and 2. A plain DAY or DAY1 is code 6 with multiple 0, while DAY3 becomes 13 with 3,
    // and MULTIDAY without a number also counts 3. An unknown or absent suffix gives -1 and 0, and
    // a number too large for int is held at 2147483647.
    const Case cases[] = {
        {"CLOSE#MIN5", 2, 5},
        {"CLOSE#MIN2", 1, 2},
        {"X#MIN15", 3, 15},
        {"X#MIN30", 4, 30},
        {"X#MIN60", 5, 60},
        {"X#MIN7", 9, 7},
        {"X#DAY", 6, 0},
        {"X#DAY3", 13, 3},
        {"X#day1", 6, 0},
        {"X#WEEK2", 14, 2},
        {"X#MONTH", 8, 0},
        {"X#MULTIDAY", 13, 3},
        {"X#MULTIMONTH2", 15, 2},
        {"X#MULTIWEEK", 14, 3},
        {"X#TICK", 0, 0},
        {"X#SEASON", 10, 0},
        {"X#HALFYEAR", 11, 0},
        {"X#YEAR", 12, 0},
        {"X#HOUR", -1, 0},
        {"CLOSE", -1, 0},
        {"X#MIN99999999999999", 9, 2147483647},
        {"\"A#DAY2\"#MIN5", 13, 2},
    };
    for (const Case& c : cases) {
        // Both start at 99, a value no case expects, so an output left unwritten shows up as a
        // failure.
        int code = 99, multiple = 99;
        formula::PeriodNameToCode(c.text, &code, &multiple);
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(multiple, c.multiple) << c.text;
    }
}

TEST(ToUpperInPlace, OnlyAsciiLetters) {
    // A writable array, as the change is made in place. In UTF-8 the Chinese characters consist of
    // bytes above 0x7F, which must pass through untouched.
    char text[] = "ma收盘5x";
    formula::ToUpperInPlace(text);
    EXPECT_STREQ(text, "MA收盘5X");
}
