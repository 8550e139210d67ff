/*
 * Checks the tables that back a function picker: category labels, functions per category, search
 * hits, functions joined with data fields, and examples. Each table is read by row and column
 * through Text, after its row count has been checked where a fixed row is expected. The expected
 * counts describe the built-in functions alone, so they depend on the process-wide registry of
 * extension functions being empty. One test registers an extension to see the tables grow. The
 * last test is separate and covers looking up a call's result among variables.
 */
#include "formula/KeyLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formula/ArgumentRecords.h"
#include "formula/HHExpressionsKey.h"
#include "formula/HHFormulaInterface.h"

namespace {
// Gives the registration a valid function address; its body does nothing.
void KeyListsFakeCalc() {}

// Clearing on both sides keeps the counts independent of test order and leaves no extension behind
// for other tests.
class KeyLists : public ::testing::Test {
  protected:
    void SetUp() override { formula::RemoveExtensionFunctions(); }
    void TearDown() override { formula::RemoveExtensionFunctions(); }
};
}  // namespace

TEST_F(KeyLists, LabelsAndCategoryLists) {
    formula::HHKeyListTable labels = formula::HHFormulaInterface::getKeysLabel();
    ASSERT_EQ(labels.nTbRows, 18);
    EXPECT_EQ(labels.nTbTotalRows, 18);
    EXPECT_EQ(labels.nFirstRow, 1);
    EXPECT_EQ(labels.nTbDataSize, 20);
    EXPECT_EQ(labels.nTbRecordSize, 21);
    EXPECT_EQ(labels.Text(0, 0), "全部函数");
    EXPECT_EQ(labels.Text(1, 0), "图表/坐标");

    formula::HHKeyListTable math = formula::HHFormulaInterface::getKeysList("数学函数");
    ASSERT_EQ(math.nTbRows, 23);
    // The first column numbers the rows from 1, so row index 22 reads 23.
    EXPECT_EQ(math.Text(0, 0), "1");
    EXPECT_EQ(math.Text(22, 0), "23");
    // A null category means the same as the label for all functions, down to identical table
    // bytes.
    formula::HHKeyListTable all = formula::HHFormulaInterface::getKeysList(nullptr);
    formula::HHKeyListTable named = formula::HHFormulaInterface::getKeysList("全部函数");
    EXPECT_EQ(all.nTbRows, 283);
    EXPECT_EQ(all.data, named.data);
    EXPECT_EQ(all.Text(0, 1), "ChartStyle");

    // The extension is registered as Pie but listed as PIE. Its category label appears only now,
    // as a nineteenth row after the built-in ones.
    ASSERT_TRUE(formula::HHFormulaInterface::setFunction("Pie", 56, KeyListsFakeCalc, nullptr, nullptr, nullptr, "",
                                                         "饼图", "PIE(X)", ""));
    labels = formula::HHFormulaInterface::getKeysLabel();
    ASSERT_EQ(labels.nTbRows, 19);
    EXPECT_EQ(labels.Text(18, 0), "扩展画图");
    formula::HHKeyListTable plugins = formula::HHFormulaInterface::getKeysList("扩展画图");
    ASSERT_EQ(plugins.nTbRows, 1);
    EXPECT_EQ(plugins.Text(0, 1), "PIE");
    EXPECT_EQ(plugins.Text(0, 2), "饼图");
}

TEST_F(KeyLists, SearchFieldsAndExamples) {
    formula::HHKeyListTable found = formula::HHFormulaInterface::searchKeysList("ma");
    std::string names;
    // Commas on both sides make the check match whole names: ",MA," is not found inside ",EMA,".
    // The lower-case search text must still find the upper-case names.
    for (int r = 0; r < found.nTbRows; ++r) names += "," + found.Text(r, 1) + ",";
    for (const char* name : {",MA,", ",EMA,", ",SMA,", ",MAX,"}) EXPECT_NE(names.find(name), std::string::npos) << name;
    EXPECT_EQ(found.Text(found.nTbRows - 1, 0), std::to_string(found.nTbRows));

    formula::HHKeyListTable keys = formula::HHFormulaInterface::getKeysWithTdField(nullptr, 0);
    ASSERT_EQ(keys.nTbRows, 283 + 16);
    EXPECT_EQ(keys.nTbRecordSize, 2081);
    EXPECT_EQ(keys.Text(keys.nTbRows - 1, 1), "{Latency}");
    int separators = 0;
    for (int r = 0; r < keys.nTbRows; ++r) {
        // Separator rows are recognised by their flags, then checked for dashes in the first
        // column and an empty name.
        if (keys.flags[static_cast<size_t>(r)] == formula::kKeyListSeparatorFlags) {
            ++separators;
            EXPECT_EQ(keys.Text(r, 0), "--------");
            EXPECT_EQ(keys.Text(r, 1), "");
        }
    }
    EXPECT_EQ(separators, 16);

    connection::DBTableField fields[2]{};
    std::strcpy(fields[0].name, "CLOSE");
    std::strcpy(fields[1].name, "OPEN");
    formula::HHKeyListTable withFields = formula::HHFormulaInterface::getKeysWithTdField(fields, 2);
    // Two fields and one separator come before the function list, which keeps its own 16
    // separators: 302 rows in all.
    ASSERT_EQ(withFields.nTbRows, 2 + 1 + 283 + 16);
    EXPECT_EQ(withFields.Text(0, 0), "数据");
    EXPECT_EQ(withFields.Text(1, 2), "OPEN");
    EXPECT_EQ(withFields.Text(2, 0), "--------");

    formula::HHKeyListTable examples = formula::HHFormulaInterface::getExamples();
    ASSERT_EQ(examples.nTbRows, 11);
    EXPECT_EQ(examples.nTbRecordSize, 2065);
    EXPECT_EQ(examples.Text(0, 0), "K线图");
    EXPECT_EQ(examples.Text(3, 0), "MACD");
    EXPECT_EQ(examples.Text(10, 1), "//分时成交\nSTICKLINE(MATCH>0,0,VOLUME,1,1),COLORRed;");
}

TEST(FindVariableByCallId, OnlyCallResults) {
    // The first two variables share id 4 and differ only in kind, so a lookup by id alone would
    // return the wrong one.
    formula::HHExpressions_Variable variables[3];
    variables[0].nKind = formula::HHExpressions_Variable::kDefined;
    variables[0].nID = 4;
    variables[1].nKind = formula::HHExpressions_Variable::kCallResult;
    variables[1].nID = 4;
    variables[2].nKind = formula::HHExpressions_Variable::kCallResult;
    variables[2].nID = 7;
    EXPECT_EQ(formula::FindVariableByCallId(4, variables, 3), &variables[1]);
    EXPECT_EQ(formula::FindVariableByCallId(7, variables, 3), &variables[2]);
    EXPECT_EQ(formula::FindVariableByCallId(5, variables, 3), nullptr);
    // With a count of 2, the match at index 2 lies just outside the range and must not be found.
    EXPECT_EQ(formula::FindVariableByCallId(7, variables, 2), nullptr);
}
