/*
 * Compares what compiled formulas produce with values worked out in plain C++. Most tests pack
 * bars into a table, compile and run a formula over it, and check the range and items of the
 * output lines. Others skip the compiler and hand built records straight to the name lookup, the
 * x-axis period detection, the output record list or the line record reader. Extension functions
 * and the two call counters are shared by the whole process, so the tests that use them reset them
 * first.
 */
#include "formula/run/RunFormula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formula/HHExpressionsKey.h"
#include "formula/Operators.h"
#include "formula/run/DateArithmetic.h"
#include "tests/formula/RunFixture.h"

using formula_test::Bar;
using formula_test::ChartTable;
using formula_test::FormulaRun;
using formula_test::MakeBars;

namespace {

// Averages the n closes that end at item i. It needs i >= n - 1, since a smaller i would index
// before the first bar.
double Ma(const std::vector<Bar>& bars, int i, int n) {
    double sum = 0;
    for (int k = i - n + 1; k <= i; ++k) sum += bars[static_cast<size_t>(k)].close;
    return sum / n;
}

// A table of `rows` records of `recordSize` bytes over the fields, all of them shown, with their flags.
formula::tableData TableOf(connection::DBTableField* fields, int fieldCount, uint8_t* records, int recordSize,
                  int rows, uint8_t* flags) {
    formula::tableData table;
    table.nTbRecordSize = recordSize;
    table.nTbRows = table.nTbTotalRows = rows;
    table.nFirstRow = 1;
    table.nEndRow = rows;
    table.pTbField = fields;
    table.nTbFields = fieldCount;
    // The table borrows the caller's arrays, which have to stay alive as long as it is read.
    table.pTbData = records;
    table.pchFlags = flags;
    return table;
}

// A run record over a table and an engine that reads data names from it.
struct NameReader {
    formula::originalData data{};
    formula::CHHExpressionsEngine engine;
    explicit NameReader(formula::tableData* table) {
        data.pSdbData = table;
        // The engine points at the data member beside it, so a NameReader must stay where it was
        // built.
        engine.m_pOrgData = &data;
    }
    // Takes ownership of the result; a name that cannot be resolved gives null.
    std::unique_ptr<formula::HHExpressions_Data> Read(const char* name) {
        return std::unique_ptr<formula::HHExpressions_Data>(formula::ResolveDataName(&engine, name));
    }
};

}  // namespace

TEST(RunFormula, OutputRecordsOfExpressionsAndStatements) {
    const std::vector<Bar> bars = MakeBars(40);
    ChartTable table(bars);
    struct Case {
        const char* formula;
        int record;  // the output record checked
        // First and last item with a result, both included. A begin above the end, such as 40 and
        // 39 for a 50-item average over 40 bars, stands for an empty line.
        int begin, end;
        double (*expected)(const std::vector<Bar>&, int);
    };
    const Case cases[] = {
        {"A:CLOSE+1;", 0, 0, 39, [](const std::vector<Bar>& b, int i) { return b[i].close + 1; }},
        {"A:(HIGH-LOW)*2/(1+1);", 0, 0, 39,
         [](const std::vector<Bar>& b, int i) { return b[i].high - b[i].low; }},
        {"A:CLOSE>OPEN;", 0, 0, 39,
         [](const std::vector<Bar>& b, int i) { return b[i].close > b[i].open ? 1.0 : 0.0; }},
        {"M:MA(CLOSE,5);", 0, 4, 39, [](const std::vector<Bar>& b, int i) { return Ma(b, i, 5); }},
        // Too few items for the period: no item has a result.
        {"M:MA(CLOSE,50);", 0, 40, 39, [](const std::vector<Bar>&, int) { return 0.0; }},
        {"M:=MA(CLOSE,5);A:M-MA(CLOSE,10);", 0, 9, 39,
         [](const std::vector<Bar>& b, int i) { return Ma(b, i, 5) - Ma(b, i, 10); }},
        // The second MA is read from the first one's shared result.
        {"A:MA(CLOSE,5)+1;B:MA(CLOSE,5)*2;", 1, 4, 39,
         [](const std::vector<Bar>& b, int i) { return Ma(b, i, 5) * 2; }},
        // A redefined variable is read anew: B is OPEN+1.
        {"X:=CLOSE;A:X+1;X:=OPEN;B:X+1;", 1, 0, 39,
         [](const std::vector<Bar>& b, int i) { return b[i].open + 1; }},
        // A constant fills every item; a shift of 3 moves the line right.
        {"A:2.5;", 0, 0, 39, [](const std::vector<Bar>&, int) { return 2.5; }},
        {"A:CLOSE,SHIFT3;", 0, 3, 42,
         [](const std::vector<Bar>& b, int i) { return i < 3 ? 9999999999999.7 : b[i - 3].close; }},
        // A series condition decides item by item.
        {"X:=0;IF CLOSE>OPEN THEN X:=1; ELSE X:=2;\nEND;A:X;", 0, 0, 39,
         [](const std::vector<Bar>& b, int i) { return b[i].close > b[i].open ? 1.0 : 2.0; }},
        {"X:=5;IF CLOSE>OPEN THEN X:=CLOSE;\nEND;A:X;", 0, 0, 39,
         [](const std::vector<Bar>& b, int i) { return b[i].close > b[i].open ? b[i].close : 5.0; }},
        // "=" keeps the last valid item of a series.
        {"VARIABLE:V=0;V=CLOSE;A:V+0;", 0, 0, 39,
         [](const std::vector<Bar>& b, int) { return b.back().close; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        FormulaRun run(&table.table, c.formula);
        ASSERT_NE(run.object, nullptr) << run.error;
        run.Execute();
        ASSERT_GT(run.data.nOutputs, c.record);
        const formula::BaseLineDefine* line = run.Line(c.record);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->nBegin, c.begin);
        EXPECT_EQ(line->nEnd, c.end);
        // A line shifted by 3 ends at item 42, past the last bar, so the comparison stops at item
        // 39.
        for (int i = c.begin; i <= std::min(c.end, 39); ++i) {
            ASSERT_NEAR(line->pValues[i], c.expected(bars, i), 1e-9) << i;
        }
        // Items before the first result hold none; an empty range leaves zeros that no reader shows.
        // (A shifted line keeps whatever its first slots held: they lie before its range.)
        bool shifted = std::strstr(c.formula, "SHIFT") != nullptr;
        for (int i = 0; !shifted && i < std::min(c.begin, 40); ++i)
            EXPECT_EQ(line->pValues[i], c.begin <= c.end ? formula::kInvalidValue : 0.0) << i;
    }
}

TEST(RunFormula, OutputsFindTheirLinesByStatement) {
    ChartTable table(MakeBars(20));
    // Only the ELSE branch runs: its output is the second line, whatever ran before it.
    FormulaRun branch(&table.table, "IF 1>2 THEN A:CLOSE,COLORRED; ELSE B:OPEN,COLORBLUE;\nEND;");
    ASSERT_NE(branch.object, nullptr) << branch.error;
    branch.Execute();
    ASSERT_EQ(branch.data.nOutputs, 1);
    EXPECT_EQ(branch.Line(0)->nLine, 1);
    EXPECT_STREQ(branch.data.Prop.lines[1].szName, "B");

    FormulaRun repeated(&table.table, "A:CLOSE;A:OPEN;B:HIGH;");
    ASSERT_NE(repeated.object, nullptr) << repeated.error;
    repeated.Execute();
    ASSERT_EQ(repeated.data.nOutputs, 3);
    EXPECT_EQ(repeated.Line(0)->nLine, 0);
    EXPECT_EQ(repeated.Line(1)->nLine, 0);
    EXPECT_EQ(repeated.Line(2)->nLine, 1);

    // EXIT ends the run where it stands.
    FormulaRun exit(&table.table, "A:CLOSE;\nexit;\nX:=1;\nB:OPEN;");
    ASSERT_NE(exit.object, nullptr) << exit.error;
    exit.Execute();
    // B stands after the exit, so the record of A is the only one.
    EXPECT_EQ(exit.data.nOutputs, 1);

    // The first value, and at most 16 output records while later outputs still store their values.
    FormulaRun first(&table.table, "A:CLOSE,FIRSTVALUE:12.5;B:CLOSE;");
    ASSERT_NE(first.object, nullptr) << first.error;
    first.Execute();
    EXPECT_EQ(first.Line(0)->dFirstValue, 12.5);
    // Without FIRSTVALUE the record carries the invalid marker and not zero, which could be a real
    // first value.
    EXPECT_EQ(first.Line(1)->dFirstValue, formula::kInvalidValue);

    std::string many;
    // Builds A1:CLOSE+1; up to A17:CLOSE+17;. With B that makes eighteen outputs for sixteen
    // records, and B reads A17, which lies beyond the limit.
    for (int i = 1; i <= 17; ++i) many += "A" + std::to_string(i) + ":CLOSE+" + std::to_string(i) + ";";
    many += "B:A17*2;";
    FormulaRun limit(&table.table, many.c_str());
    ASSERT_NE(limit.object, nullptr) << limit.error;
    limit.Execute();
    EXPECT_EQ(limit.data.nOutputs, 16);
    // A second run over the same record replaces the first run's records.
    limit.Execute();
    EXPECT_EQ(limit.data.nOutputs, 16);
}

namespace {
int g_calls = 0;
// Counts its calls and returns no result. The parameters have to match what the evaluator passes,
// because the cast at registration hides a mismatch from the compiler.
void* CountingCalc(int32_t, int32_t, formula::HHExpressions_Data**, double*, char*, int32_t, signed char*,
                   int32_t, int32_t, const void*) {
    ++g_calls;
    return nullptr;
}
}  // namespace

TEST(RunFormula, SharedCallsAreEvaluatedOnce) {
    // Registrations outlive a test, so the list is emptied before and after this one.
    formula::RemoveExtensionFunctions();
    // Registered in mixed case and called as COUNTME, so the lookup ignores case.
    ASSERT_TRUE(formula::RegisterExtensionFunction("CountMe", 60,
                                                   reinterpret_cast<formula::HHExtensionFunc>(CountingCalc),
                                                   nullptr, nullptr, nullptr, nullptr, "", "", ""));
    ChartTable table(MakeBars(20));
    {
        // The same call with the same argument stands in two statements. The second takes the
        // stored result and adds 2 where the first added 1, so the function is entered once.
        FormulaRun run(&table.table, "X:=COUNTME(CLOSE)+1;Y:=COUNTME(CLOSE)+2;A:CLOSE;");
        ASSERT_NE(run.object, nullptr) << run.error;
        // Zeroed after compiling, so that the count covers the run alone.
        g_calls = 0;
        run.Execute();
        EXPECT_EQ(g_calls, 1);
    }
    {
        // Across a redefinition the call runs again.
        FormulaRun run(&table.table, "X:=CLOSE;A:=COUNTME(X);X:=OPEN;B:=COUNTME(X);D:CLOSE;");
        ASSERT_NE(run.object, nullptr) << run.error;
        g_calls = 0;
        run.Execute();
        EXPECT_EQ(g_calls, 2);
    }
    formula::RemoveExtensionFunctions();
}

TEST(RunFormula, DriverBindsParametersAndSettings) {
    const std::vector<Bar> bars = MakeBars(30);
    ChartTable table(bars);
    FormulaRun run(&table.table,
                   "INPUT:N(5,1,100,1),S('abc');ScaleX:TIME, RightMargin(7);ChartStyle:Title(1,'Serif',14);"
                   "M:MA(CLOSE,N);");
    ASSERT_NE(run.object, nullptr) << run.error;
    // Set between compiling and running: the run takes N from the parameter record, so M is a
    // three-item average and not the declared five.
    run.data.Paramete[0].value.l_param = 3;  // the user's value
    // This value must not reach the x axis, whose extend items are checked to be 0 below.
    run.data.nScaleXExtendItems = 2000;
    // Cleared so that the later check for TIME proves that the run itself writes the name.
    std::memset(run.data.chScaleXFieldname, 0, sizeof run.data.chScaleXFieldname);
    run.Execute();
    ASSERT_EQ(run.data.nOutputs, 1);
    EXPECT_NEAR(run.Value(0, 29), Ma(bars, 29, 3), 1e-9);
    EXPECT_EQ(run.data.nScaleXRightMargin, 7);
    EXPECT_STREQ(run.data.chChartTitleFont, "Serif");
    EXPECT_EQ(run.data.nChartTitleFontSize, 14);
    EXPECT_STREQ(run.data.chScaleXFieldname, "TIME");
    // The header's extend items (0 here) are used; a run record's own value is clamped.
    EXPECT_EQ(run.scaleX.nExtendItems, 0);
    EXPECT_EQ(run.scaleX.nTotalItems, 30);
    EXPECT_EQ(run.scaleX.nScaleType, 2);
    EXPECT_EQ(run.scaleX.nDateTimeCycle, 4);
    // Axis times are milliseconds, while the table stores dates as yyyymmdd.
    EXPECT_EQ(run.scaleX.piData[0], formula::DateToMillis(bars[0].date));

    // Failures: a bad signature, a short body, nothing to run, an empty x axis not to be rebuilt.
    std::vector<uint8_t> copy(run.object, run.object + run.length);
    formula::CHHExpressionsEngine engine;
    // Flips one bit of the signature; the same operation after the check restores it.
    copy[4] ^= 1;
    EXPECT_FALSE(formula::RunFormula(&engine, &run.data, copy.data(), run.length, 1));
    copy[4] ^= 1;
    std::vector<uint8_t> shortBody = copy;
    // The four bytes from offset 28 hold the body length, low byte first. They now say 15, while
    // the length passed to the call is unchanged.
    shortBody[28] = 15;
    shortBody[29] = shortBody[30] = shortBody[31] = 0;
    EXPECT_FALSE(formula::RunFormula(&engine, &run.data, shortBody.data(), run.length, 1));
    // This engine has been given no object before, so with a null pointer and length 0 it has
    // nothing to execute.
    formula::CHHExpressionsEngine fresh;
    EXPECT_FALSE(formula::RunFormula(&fresh, &run.data, nullptr, 0, 1));
    // Execute left one record earlier, so zero shows that the old outputs are dropped although the
    // run is refused.
    EXPECT_EQ(run.data.nOutputs, 0);
    formula::scaleXData empty{};
    run.data.pScaleX = &empty;
    // The last argument, 0, asks to keep the x axis as it is, which cannot work with an axis that
    // holds no items.
    EXPECT_FALSE(formula::RunFormula(&engine, &run.data, copy.data(), run.length, 0));
    EXPECT_EQ(run.data.nOutputs, 0);
    // Later runs need the filled axis again, above all the last one, which does not rebuild it.
    run.data.pScaleX = &run.scaleX;
    // The version word and the header size are not checked; a truncated line section is refused.
    copy[0] = 7;
    copy[20] = copy[21] = 0;
    EXPECT_TRUE(formula::RunFormula(&engine, &run.data, copy.data(), run.length, 1));
    EXPECT_EQ(run.data.nOutputs, 1);
    // Keeps the 920 bytes of the header and 40 of the body. The body length is set to 40 to match,
    // so the refusal comes from the cut line section and not from a length that disagrees.
    std::vector<uint8_t> cut(copy.begin(), copy.begin() + 920 + 40);
    uint32_t body = 40;
    std::memcpy(cut.data() + 28, &body, 4);
    EXPECT_FALSE(formula::RunFormula(&engine, &run.data, cut.data(), static_cast<int32_t>(cut.size()), 1));

    // Without the rebuild the x-axis record's extend items win, above 1024 too.
    run.scaleX.nExtendItems = 1500;
    EXPECT_TRUE(formula::RunFormula(&engine, &run.data, copy.data(), run.length, 0));
    EXPECT_EQ(run.data.nScaleXExtendItems, 1500);
}

TEST(RunFormula, DataNamesByFieldType) {
    // One row with a price (type 18), a date (type 1) and a text (type 82); a second row marked absent.
    connection::DBTableField fields[3]{};
    std::strcpy(fields[0].name, "PRICE");
    fields[0].type = 18;
    fields[0].offset = 0;
    fields[0].width = 8;
    fields[0].format = 3;  // decimals + 1, read when the last row's flag carries none
    std::strcpy(fields[1].name, "DAY");
    fields[1].type = 1;
    fields[1].offset = 8;
    fields[1].width = 4;
    std::strcpy(fields[2].name, "NAME");
    fields[2].type = 82;
    fields[2].offset = 12;
    fields[2].width = 8;
    uint8_t rows[2][20] = {};
    // Type 18 stores prices as integers scaled by 10^8, so this cell reads back as 12345.0.
    int64_t price = 12345LL * 100000000LL;
    uint32_t day = 20240102;
    std::memcpy(rows[0], &price, 8);
    std::memcpy(rows[0] + 8, &day, 4);
    // Fills the field to its last byte and leaves no room for a terminator, so the reader has to
    // stop at the width of 8 and end the string itself.
    std::memcpy(rows[0] + 12, "ABCDEFGH", 8);
    std::memcpy(rows[1], &price, 8);
    // Three flags per row. The price in row 0 has 0x30, which sets neither of the low bit pairs
    // and leaves the value readable; the price in row 1 has 0x03 and counts as absent although its
    // bytes hold a number.
    uint8_t flags[6] = {0x30, 0, 0, 0x03, 0, 0};
    formula::tableData table = TableOf(fields, 3, &rows[0][0], 20, 2, flags);
    std::strcpy(table.chFixedKey, "000001.sz");
    NameReader reader(&table);

    // The field is named PRICE, so names match without regard to case.
    std::unique_ptr<formula::HHExpressions_Data> p = reader.Read("price");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pdData[0], 12345.0);
    EXPECT_EQ(p->pdData[1], formula::kInvalidValue);  // flag 0x03: absent
    // The format value 3 means two decimals, as it stores one more than the count.
    EXPECT_EQ(p->cDec, 2);
    // The result passes on the type of the field it was read from.
    EXPECT_EQ(p->nResv, 18);
    std::unique_ptr<formula::HHExpressions_Data> d = reader.Read("DAY");
    EXPECT_EQ(d->piData[0], formula::DateToMillis(20240102));
    std::unique_ptr<formula::HHExpressions_Data> n = reader.Read("NAME");
    EXPECT_STREQ(n->ppchText[0], "ABCDEFGH");
    // No field has this name: it yields the fixed key of the table.
    std::unique_ptr<formula::HHExpressions_Data> key = reader.Read("key");
    EXPECT_STREQ(key->ppchText[0], "000001.sz");
    EXPECT_EQ(reader.Read("NOPE"), nullptr);
    // The part before the dot has to name a data set, and this run record has none; the lookup
    // does not fall back to the chart table.
    EXPECT_EQ(reader.Read("Q.CLOSE"), nullptr);
}

// A value column read row by row: a cell holds nothing when its flag has bits 0 and 1, or bits 2
// and 3, both set (in any row, including those a wide scan of the flags covers), or when it is a
// NaN; another field's flags leave it alone.
TEST(RunFormula, ValueColumnCellsMarkedAbsentByFlagOrNaN) {
    constexpr int kRows = 40, kFields = 2;
    connection::DBTableField fields[kFields]{};
    for (int f = 0; f < kFields; ++f) {
        std::strcpy(fields[f].name, f == 0 ? "A" : "B");
        fields[f].type = 66;
        fields[f].offset = 8 * f;
        fields[f].width = 8;
    }
    std::vector<double> cells(kRows * kFields);
    // Cells alternate between A and B, so A of row r is at index 2 * r. The half keeps each value
    // of A distinct from the zeros in B.
    for (int r = 0; r < kRows; ++r) cells[static_cast<size_t>(r * kFields)] = r + 0.5;
    // Row 9 stays without a value in all combinations, whatever the flags say.
    cells[static_cast<size_t>(9 * kFields)] = std::nan("");
    // Both bits of one pair are needed: 0x03 and 0x0C mark a cell absent, but 0x06 takes one bit
    // from each pair and does not. 0x30 lies outside both pairs.
    auto absent = [](uint8_t f) { return (f & 3) == 3 || (f & 12) == 12; };
    for (uint8_t flag :
         {0x01, 0x02, 0x04, 0x08, 0x05, 0x06, 0x09, 0x0A, 0x30, 0x03, 0x0C, 0x0F, 0x33, 0xFC}) {
        for (int row : {5, 20, 37}) {
            // With field 1 the flag sits on B, right beside the flag of A, and A must still show
            // its value.
            for (int field : {0, 1}) {
                SCOPED_TRACE(std::to_string(flag) + " at row " + std::to_string(row) + ", field " +
                             std::to_string(field));
                // Starts from zeros for each combination, so that a single cell is marked at a
                // time.
                std::vector<uint8_t> flags(kRows * kFields);
                flags[static_cast<size_t>(row * kFields + field)] = flag;
                formula::tableData table = TableOf(fields, kFields, reinterpret_cast<uint8_t*>(cells.data()),
                                          8 * kFields, kRows, flags.data());
                NameReader reader(&table);
                std::unique_ptr<formula::HHExpressions_Data> a = reader.Read("A");
                ASSERT_NE(a, nullptr);
                for (int r = 0; r < kRows; ++r) {
                    const bool none = r == 9 || (field == 0 && r == row && absent(flag));
                    EXPECT_EQ(a->pdData[r], none ? formula::kInvalidValue : r + 0.5) << "row " << r;
                }
            }
        }
    }
}

// A line shows no NaN: infinities of both signs in a window total none, and a result the run
// knows to hold no NaN loses that mark when a later step works on it (an infinite total times 0).
TEST(RunFormula, LinesShowNoNaN) {
    std::vector<Bar> bars = MakeBars(6);
    // The infinities are three items apart: a window of two never holds both, while a window of
    // four does so at item 4.
    const double closes[] = {1, INFINITY, 3, 4, -INFINITY, 2};
    for (size_t i = 0; i < bars.size(); ++i) bars[i].close = closes[i];
    ChartTable table(bars);
    // Traced at item 4, the window of four adds INFINITY, 3, 4 and -INFINITY, which is NaN and has
    // to appear as the invalid value. At item 5 the positive infinity has left the window and the
    // total is -INFINITY again, so a running sum must not stay spoiled. For the product, item 3
    // gives 7 * 0 = 0 while infinity times 0 gives NaN.
    const struct {
        const char* formula;
        std::vector<double> items;  // from item 1
    } cases[] = {
        {"X:SUM(C,2);", {INFINITY, INFINITY, 7, -INFINITY, -INFINITY}},
        {"X:SUM(C,2)*0;", {formula::kInvalidValue, formula::kInvalidValue, 0, formula::kInvalidValue,
                           formula::kInvalidValue}},
        {"X:SUM(C,4);", {formula::kInvalidValue, formula::kInvalidValue, INFINITY, formula::kInvalidValue,
                         -INFINITY}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        FormulaRun run(&table.table, c.formula);
        ASSERT_NE(run.object, nullptr) << run.error;
        run.Execute();
        ASSERT_EQ(run.data.nOutputs, 1);
        // The lists start at item 1, hence the offset.
        for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(run.Value(0, static_cast<int>(i + 1)), c.items[i]) << i;
    }
}

TEST(RunFormula, ScaleXPeriods) {
    const std::vector<Bar> bars = MakeBars(250);
    ChartTable table(bars);
    FormulaRun run(&table.table, "A:CLOSE;");
    ASSERT_NE(run.object, nullptr) << run.error;
    formula::CHHExpressionsEngine engine;
    run.data.nScaleXExtendItems = 20;
    // Extend items come from the compiled header; set them there.
    std::vector<uint8_t> object(run.object, run.object + run.length);
    int32_t extend = 20;
    // Offset 744 of the header holds the extend items as a 32-bit number. The object is patched
    // because the run takes the count from there.
    std::memcpy(object.data() + 744, &extend, 4);
    ASSERT_TRUE(formula::RunFormula(&engine, &run.data, object.data(), run.length, 1));
    EXPECT_EQ(run.scaleX.nDateTimeCycle, 4);
    // 250 bars and 20 extend items.
    EXPECT_EQ(run.scaleX.nSize, 270);
    int64_t date = bars.back().date;
    for (int i = 250; i < 270; ++i) {
        // The extension goes on from the date of the last bar, one trading day per item, so
        // weekends must not appear in it.
        date = formula::NextTradingDay(date);
        EXPECT_EQ(run.scaleX.piData[i], formula::DateToMillis(date)) << i;
    }

    // Monthly items; minute items whose extend items repeat the last day.
    formula::scaleXData months{};
    months.nSDBType = 1;
    // Two slots more than the twelve filled items; the period detection fills them by continuing
    // the series.
    months.nSize = 14;
    months.nTotalItems = 12;
    months.nEnd = 11;
    months.piData = new int64_t[14];
    // Adding 100 to a yyyymmdd date moves it one month: 20230101, 20230201 and so on up to
    // 20231201.
    for (int i = 0; i < 12; ++i) months.piData[i] = formula::DateToMillis(20230101 + i * 100);
    formula::DetectScaleXPeriod(&months);
    EXPECT_EQ(months.nDateTimeCycle, 6);
    // The month after December has to carry into the next year.
    EXPECT_EQ(months.piData[12], formula::DateToMillis(20240101));
    formula::ReleaseScaleXData(&months);

    formula::scaleXData minutes{};
    minutes.nSDBType = 3;
    // Two days of 241 items and two extend items.
    minutes.nSize = 484;
    minutes.nTotalItems = 482;
    minutes.nEnd = 481;
    minutes.piData = new int64_t[484];
    for (int day = 0; day < 2; ++day) {
        // One stamp a minute from 9:30, so m = 240 falls on 13:30.
        for (int m = 0; m < 241; ++m)
            minutes.piData[day * 241 + m] =
                formula::DateToMillis(20240102 + day) + (9 * 60 + 30 + m) * 60000LL;
    }
    formula::DetectScaleXPeriod(&minutes);
    EXPECT_EQ(minutes.nDateTimeCycle, 2);
    // Item 241 is the first minute of the second day. The first extend item repeats its time one
    // day, or 86400000 milliseconds, later.
    EXPECT_EQ(minutes.piData[482], minutes.piData[241] + 86400000);
    formula::ReleaseScaleXData(&minutes);
}

namespace {

// A table of int64 or double columns (type 39 / 66 / 1 dates), one value per row.
struct SmallTable {
    std::vector<connection::DBTableField> fields;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> flags;
    // Holds pointers into the vectors above, so those must not be resized or moved while the table
    // is in use.
    formula::tableData table;
    // values is indexed by column and then by row, whereas the records are packed row by row. The
    // length of the first column sets the row count, so the other columns need at least as many
    // values.
    SmallTable(const std::vector<std::pair<std::string, int32_t>>& columns,
               const std::vector<std::vector<double>>& values) {
        int offset = 0;
        for (const auto& [name, type] : columns) {
            connection::DBTableField f{};
            std::strcpy(f.name, name.c_str());
            f.type = type;
            f.offset = offset;
            f.width = type == 1 ? 4 : type == 82 ? 8 : 8;
            // Fields follow each other without gaps; after the loop offset is the record size.
            offset += f.width;
            fields.push_back(f);
        }
        size_t count = values.empty() ? 0 : values[0].size();
        rows.assign(count * static_cast<size_t>(offset), 0);
        flags.assign(count * fields.size(), 0);
        for (size_t r = 0; r < count; ++r) {
            for (size_t c = 0; c < fields.size(); ++c) {
                uint8_t* cell =
                    rows.data() + r * static_cast<size_t>(offset) + static_cast<size_t>(fields[c].offset);
                double v = values[c][r];
                if (fields[c].type == 1) {
                    uint32_t d = static_cast<uint32_t>(v);
                    std::memcpy(cell, &d, 4);
                } else if (fields[c].type == 82) {
                    // A number becomes a short text, 3 giving T3. Cells start as zeros, so a text
                    // below 8 bytes is padded, and a longer one is cut at the field width.
                    std::string text = "T" + std::to_string(static_cast<int>(v));
                    std::memcpy(cell, text.c_str(), std::min<size_t>(text.size(), 8));
                } else {
                    std::memcpy(cell, &v, 8);
                }
            }
        }
        table.nTbRecordSize = offset;
        table.nTbRows = table.nTbTotalRows = static_cast<int32_t>(count);
        table.nFirstRow = 1;
        table.nEndRow = static_cast<int32_t>(count);
        table.pTbField = fields.data();
        table.nTbFields = static_cast<int32_t>(fields.size());
        table.pTbData = rows.data();
        table.pchFlags = flags.data();
    }
};

}  // namespace

TEST(RunFormula, ScaleXMergedAndSorted) {
    // Two time fields: the main axis (TIME) gets the second's items between its own.
    SmallTable merged(
        {{"TIME", 1}, {"T2", 1}, {"CLOSE", 66}},
        {{20240101, 20240103, 20240105, 20240106}, {20240101, 20240102, 20240103, 20240104}, {1, 2, 3, 4}});
    // TIME has days 1, 3, 5 and 6 and T2 has days 1 to 4. Together they give six different days,
    // with the shared ones counted once.
    FormulaRun run(&merged.table, "ScaleX:TIME, Norm(T2);A:CLOSE;");
    ASSERT_NE(run.object, nullptr) << run.error;
    run.Execute();
    EXPECT_EQ(run.scaleX.nScaleXItems, 6);
    EXPECT_EQ(run.scaleX.nTotalItems, 6);
    ASSERT_NE(run.scaleX.pnSyncIndex, nullptr);
    // The sync index maps a table row to its axis item: row 1, the 3rd of January, moves to item 2
    // because the 2nd was put in before it.
    EXPECT_EQ((std::vector<int32_t>(run.scaleX.pnSyncIndex, run.scaleX.pnSyncIndex + 4)),
              (std::vector<int32_t>{0, 2, 4, 5}));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(formula::MillisToDate(run.scaleX.piData[i]), 20240101 + i) << i;
    ASSERT_EQ(run.data.nOutputs, 1);
    // The closes land on items 0, 2, 4 and 5; the items that came from T2 alone have no close.
    const double expected[] = {1, formula::kInvalidValue, 2, formula::kInvalidValue, 3, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(run.Value(0, i), expected[i]) << i;

    // A text axis in the order of another field; columns follow through the sync index.
    SmallTable sorted({{"NAME", 82}, {"VALUE", 66}}, {{1, 2, 3, 4}, {30, 10, 40, 20}});
    // Ordered by falling value, 40, 30, 20, 10, the rows come as 2, 0, 3, 1. The names therefore
    // read T3, T1, T4, T2, and A has to follow the same order.
    FormulaRun byValue(&sorted.table, "ScaleX:NAME, OrderBy(VALUE, DESC);A:VALUE;");
    ASSERT_NE(byValue.object, nullptr) << byValue.error;
    byValue.Execute();
    EXPECT_EQ(byValue.scaleX.nScaleType, 3);
    ASSERT_NE(byValue.scaleX.ppchText, nullptr);
    EXPECT_STREQ(byValue.scaleX.ppchText[0], "T3");
    EXPECT_STREQ(byValue.scaleX.ppchText[3], "T2");
    ASSERT_EQ(byValue.data.nOutputs, 1);
    const double descending[] = {40, 30, 20, 10};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(byValue.Value(0, i), descending[i]) << i;
}

namespace {
int g_released = 0;
// Frees the int that the test allocates for its type 55 records, and counts, so a record that is
// skipped or released twice changes the total.
void CountRelease(void* data, const void*) {
    ++g_released;
    delete static_cast<int*>(data);
}
// Returns a copy made with new[], which passes to the output record that stores it.
char* Text(const char* t) {
    return std::strcpy(new char[std::strlen(t) + 1], t);
}
}  // namespace

TEST(MarkOutputs, AppendInBlocksAndReleaseWhatEachTypeOwns) {
    formula::originalData data{};
    for (int i = 0; i < 40; ++i) {
        // The types rotate, so 40 records hold ten of each and records with different owned data
        // lie side by side.
        formula::tagMarkOutput* r = formula::AddMarkOutput(&data, i % 4 == 0   ? 0
                                                                  : i % 4 == 1 ? 6
                                                                  : i % 4 == 2 ? 23
                                                                               : 55);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->nMaxIndex, 0);
        if (r->nType == 0) {
            // Value arrays are taken from the library's own supply and not from new[], since the
            // release hands them back there.
            r->Data.BaseLine.pValues = formula::TakeValueArray(10);
        } else if (r->nType == 6) {
            r->Data.Text.nCount = 2;
            r->Data.Text.pItems = new formula::tagMarkText[2]{};
            r->Data.Text.pItems[0].pText = Text("buy");
            r->Data.Text.pItems[1].pText = Text("sell");
        } else if (r->nType == 23) {
            r->Data.Title.pName = Text("MA5");
            r->Data.Title.pData = new formula::tagTitleData{};
            r->Data.Title.pData->nCount = 2;
            // The second entry is null, so the release also meets a title item without a text.
            r->Data.Title.pData->pTexts = new char* [2] { Text("a"), nullptr };
            r->Data.Title.pData->pValues = new double[2]{};
        } else {
            r->Data.ExtDraw.pData = new int(i);
            r->Data.ExtDraw.Release = CountRelease;
        }
    }
    EXPECT_EQ(data.nOutputs, 40);
    EXPECT_EQ(data.pOutputs[39].nType, 55);
    g_released = 0;
    formula::ReleaseMarkOutputs(&data);
    // Type 55 is a quarter of the 40 records, and its callback runs once per record.
    EXPECT_EQ(g_released, 10);
    EXPECT_EQ(data.nOutputs, 0);
    // The cleared pointer and count are what make the second release below a call without effect.
    EXPECT_EQ(data.pOutputs, nullptr);
    formula::ReleaseMarkOutputs(&data);  // nothing left: nothing happens

    // A base word with the top bit set and 27 in bits 40 to 47.
    const int64_t theme = static_cast<int64_t>(0x8000000000000000ull | (uint64_t{27} << 40));
    // The three numbers go to separate bit fields: 3 to bits 32 to 37, 1 to bits 38 and 39, and 2
    // to bits 52 to 55. The 27 and the top bit of the base word must survive, and the top bit
    // makes the word negative.
    int64_t word = formula::markColor(theme, 3, 2, 1);
    EXPECT_EQ((word >> 32) & 0x3F, 3);
    EXPECT_EQ((word >> 38) & 0x3, 1);
    EXPECT_EQ((word >> 52) & 0xF, 2);
    EXPECT_EQ((word >> 40) & 0xFF, 27);
    EXPECT_LT(word, 0);
}

TEST(RunFormula, ExtraQueryFieldsAlignedByDay) {
    SmallTable chart({{"TIME", 1}, {"CLOSE", 66}}, {{20240102, 20240103, 20240104}, {1, 2, 3}});
    SmallTable query({{"DAY", 1}, {"V", 66}, {"T", 82}},
                     {{20231229, 20231230, 20240102, 20240104}, {10, 11, 12, 13}, {1, 2, 3, 4}});
    FormulaRun run(&chart.table, "READSDB:Q:=SDB('select DAY,V,T from X'), ScaleX('DAY');A:Q.V;B:NOPE.V+1;");
    // A formula that refers to an undeclared set fails when it compiles, although Q in the same
    // text is valid.
    ASSERT_EQ(run.object, nullptr);  // NOPE is no data set
    FormulaRun good(&chart.table, "READSDB:Q:=SDB('select DAY,V,T from X'), ScaleX('DAY');A:Q.V;");
    ASSERT_NE(good.object, nullptr) << good.error;
    ASSERT_EQ(good.data.nSDBSqlItems, 1);
    // The struct assignment below would overwrite the query text that belongs to the compiled run,
    // so its pointer is saved and put back. The rows, fields and flags stay in query, which has to
    // outlive good.
    char* sql = good.data.pSDBSql[0].table.pchSql;
    good.data.pSDBSql[0].table = query.table;
    good.data.pSDBSql[0].table.pchSql = sql;
    good.Execute();
    ASSERT_EQ(good.data.nOutputs, 1);
    // Rows before the first item land in it, the last one winning; an item without a row stays invalid.
    EXPECT_EQ(good.Value(0, 0), 12);
    // The query has no row for January 3, and the value of the day before is not carried forward.
    EXPECT_EQ(good.Value(0, 1), formula::kInvalidValue);
    EXPECT_EQ(good.Value(0, 2), 13);

    formula::CHHExpressionsEngine engine;
    engine.m_pOrgData = &good.data;
    std::unique_ptr<formula::HHExpressions_Data> texts(formula::ResolveDataName(&engine, "q.T"));
    ASSERT_NE(texts, nullptr);
    ASSERT_NE(texts->ppchText, nullptr);
    // Texts are collected where numbers are replaced: the three rows that fall into item 0 are
    // joined by line breaks, each with its date in front.
    EXPECT_STREQ(texts->ppchText[0], "2023/12/29: T1\n2023/12/30: T2\n2024/01/02: T3");
    // An item without rows has a null pointer and not an empty string, so readers must check it.
    EXPECT_EQ(texts->ppchText[1], nullptr);
    EXPECT_EQ(formula::ResolveDataName(&engine, "Q.NOPE"), nullptr);
}

TEST(RunFormula, LogicMathAndReferenceCallsFromText) {
    const std::vector<Bar> bars = MakeBars(40);
    ChartTable table(bars);
    FormulaRun run(&table.table,
                   "E:EMA(MA(C,5),3);X:CROSS(C,MA(C,3));M:MAX(C,OPEN);U:IFF(C>OPEN,1,0);R:ROUND(2.5)+C*0;");
    ASSERT_NE(run.object, nullptr) << run.error;
    // Twice: the second run gets value arrays back from the first.
    for (int pass = 0; pass < 2; ++pass) {
        run.Execute();
        ASSERT_EQ(run.data.nOutputs, 5);
        // The average of five starts at item 4 and the EMA adds its period of 3, which gives 7.
        // Its values exist earlier: item 4 already holds the seed, the first average, as checked
        // below.
        EXPECT_EQ(run.Line(0)->nBegin, 7);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(run.Value(0, i), formula::kInvalidValue) << i;
        EXPECT_NEAR(run.Value(0, 4), Ma(bars, 4, 5), 1e-9);
        for (int i = 1; i < 40; ++i) {
            const Bar& b = bars[static_cast<size_t>(i)];
            EXPECT_EQ(run.Value(2, i), std::max(b.close, b.open));
            EXPECT_EQ(run.Value(3, i), b.close > b.open ? 1 : 0);
            // A half rounds up, 2.5 to 3. Adding C*0 spreads the constant over the items without
            // changing it.
            EXPECT_EQ(run.Value(4, i), 3);
            // The cross compares an item with the one before it, and the average of three first
            // exists at item 2, so item 3 is the first that can be checked.
            if (i >= 3) {
                const bool crossed =
                    b.close > Ma(bars, i, 3) && bars[static_cast<size_t>(i - 1)].close < Ma(bars, i - 1, 3);
                // An item without a cross holds the invalid value and not 0.
                EXPECT_EQ(run.Value(1, i), crossed ? 1 : formula::kInvalidValue) << i;
            }
        }
    }
}

TEST(RunFormula, LineRecordOutputNumbersOutOfRangeAreNoLine) {
    // Records store the output line counted from one: 3 becomes index 2, and 0 becomes -1 for no
    // line. INT32_MIN also has to give -1, although taking one from it would overflow.
    for (int32_t stored : {INT32_MIN, 0, 3}) {
        uint8_t record[24] = {};
        std::memcpy(record + 8, &stored, sizeof stored);  // little-endian, as objects are written
        formula::HHExpressionsLine line;
        // The return value is the number of bytes read, here the whole record.
        ASSERT_EQ(formula::ReadLineRecord(&line, record, record + sizeof record), 24);
        EXPECT_EQ(line.nOutputLine, stored == 3 ? 2 : -1) << stored;
    }
}

// The indicator the benchmark times, bit for bit against the loops a hand-written MACD would run,
// with the formula's warm-ups: DIF from the slow average's period, DEA seeded at DIF's first item.
TEST(RunFormula, MacdEqualsTheHandLoopsExactly) {
    const std::vector<Bar> bars = MakeBars(300);
    ChartTable table(bars);
    FormulaRun run(&table.table, "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;");
    ASSERT_NE(run.object, nullptr) << run.error;
    run.Execute();
    ASSERT_EQ(run.data.nOutputs, 3);
    const size_t n = bars.size();
    // Seeds the average with the item at from and leaves earlier items at zero. The order of
    // multiplication and division matters, because the results are compared without tolerance: a
    // factor worked out beforehand could round differently.
    auto ema = [n](const std::vector<double>& x, size_t from, int period) {
        std::vector<double> y(n);
        y[from] = x[from];
        for (size_t i = from + 1; i < n; ++i) y[i] = y[i - 1] + 2 * (x[i] - y[i - 1]) / (period + 1);
        return y;
    };
    std::vector<double> close(n), dif(n), bar(n);
    for (size_t i = 0; i < n; ++i) close[i] = bars[i].close;
    const std::vector<double> fast = ema(close, 0, 12), slow = ema(close, 0, 26);
    // Both averages are seeded at item 0, but the slow one counts as valid from item 26, its
    // period, and the difference starts there.
    for (size_t i = 26; i < n; ++i) dif[i] = fast[i] - slow[i];
    // Seeded with the first valid difference at item 26. Nine more items of warm-up put the start
    // of DEA at 35, and the bar, which needs both, starts there too.
    const std::vector<double> dea = ema(dif, 26, 9);
    for (size_t i = 35; i < n; ++i) bar[i] = (dif[i] - dea[i]) * 2;
    const struct {
        int begin;
        const std::vector<double>& expected;
    } lines[] = {{26, dif}, {35, dea}, {35, bar}};
    for (int k = 0; k < 3; ++k) {
        const formula::BaseLineDefine* line = run.Line(k);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->nBegin, lines[k].begin) << k;
        EXPECT_EQ(line->nEnd, static_cast<int>(n) - 1) << k;
        // Exact equality is intended, so a change that merely reorders the arithmetic of the
        // evaluator can fail here.
        for (size_t i = static_cast<size_t>(lines[k].begin); i < n; ++i)
            ASSERT_EQ(line->pValues[i], lines[k].expected[i]) << k << " item " << i;
    }
}

TEST(RunFormula, TimeStatisticsIndicatorStringColourAndAreaCallsRunThroughTheCallEvaluator) {
    const std::vector<Bar> bars = MakeBars(30);
    ChartTable table(bars);
    // TBName() returns this name, and its length of 4 goes into N.
    std::strcpy(table.table.chTBName, "DAYK");
    FormulaRun run(&table.table,
                   "D:DATE;W:WEEKDAY;S:STD(CLOSE,5);Z:ZIG(CLOSE,1);P:SAR(20,200,CLOSE,HIGH,LOW);\n"
                   "T:=STRLEFT('600000',3);N:STRTONUM(T)+STRLEN(TBName());R:COLORRGB(255,0,0);\n"
                   "SETMIDVALUE(12.5);M:MIDVALUE+1;B:BETA2(CLOSE,CLOSE,5);");
    ASSERT_NE(run.object, nullptr) << run.error;
    run.Execute();
    ASSERT_GE(run.data.nOutputs, 8);
    for (int i = 0; i < 30; ++i) {
        // DATE gives plain yyyymmdd numbers, unlike the milliseconds on the x axis.
        EXPECT_EQ(run.Value(0, i), bars[static_cast<size_t>(i)].date) << i;
        EXPECT_EQ(run.Value(1, i), formula::DateWeekday(bars[static_cast<size_t>(i)].date)) << i;
    }
    double mean = 0, devsq = 0;
    for (int k = 25; k < 30; ++k) mean += bars[static_cast<size_t>(k)].close / 5;
    for (int k = 25; k < 30; ++k) devsq += std::pow(bars[static_cast<size_t>(k)].close - mean, 2);
    // Divides by 4 for five items, which is the sample deviation and not that of a whole
    // population.
    EXPECT_NEAR(run.Value(2, 29), std::sqrt(devsq / 4), 1e-9);
    EXPECT_EQ(run.Line(2)->nBegin, 4);
    // The zigzag is pinned to the real close at both ends of the data.
    EXPECT_EQ(run.Value(3, 0), bars[0].close);
    EXPECT_EQ(run.Value(3, 29), bars[29].close);
    // The first item has no SAR value; results begin with the second.
    EXPECT_EQ(run.Value(4, 0), formula::kInvalidValue);
    EXPECT_NE(run.Value(4, 1), formula::kInvalidValue);
    // STRLEFT keeps 600, which becomes a number, and the four letters of DAYK are added.
    EXPECT_EQ(run.Value(5, 10), 600 + 4);
    // This is 0xFF0000FF: red sits in the lowest byte, and the highest byte is 255 as well.
    EXPECT_EQ(run.Value(6, 10), 4278190335.0);
    // SETMIDVALUE runs before M in statement order, so MIDVALUE already reads 12.5 there.
    EXPECT_EQ(run.Value(7, 10), 13.5);
    EXPECT_TRUE(run.data.bMidValue);
    EXPECT_EQ(run.data.dMidValue, 12.5);
    // A series measured against itself has a beta of 1.
    EXPECT_EQ(run.Value(8, 29), 1);
}
