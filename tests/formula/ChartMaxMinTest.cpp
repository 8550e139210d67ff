/*
 * Checks how the value range of a chart's visible window is worked out from the outputs of a run.
 * The Outputs helper builds the run record by hand, adding marks of the wanted kinds, and
 * CalcChartMaxMin then writes the maximum, the minimum and a result flag into that same record. A
 * table of cases covers the kinds of mark, and a second test goes through HHFormulaInterface with
 * plug-in callbacks. Outputs releases its marks when it is destroyed, so a pointer it doesn't own
 * has to be cleared before then.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "formula/CHHExpressionsEngine.h"
#include "formula/HHExpressions_Data.h"
#include "formula/HHFormulaInterface.h"
#include "formula/HHMarkOutput.h"
#include "formula/LineObjectParam.h"
#include "formula/Operators.h"
#include "formula/run/RunFormula.h"

namespace {

constexpr double kNoValue = formula::kInvalidValue;

// A run record holding hand-made outputs, over a window of items 10 to 19 in a 240-pixel pane.
struct Outputs {
    // The constructor makes data point at the param next to it, so an Outputs must stay where it
    // was built and not be copied.
    formula::originalData data{};
    formula::analysis_Paramete param{};
    Outputs() {
        data.chartRgn.nBegin = 10;
        data.chartRgn.nEnd = 19;
        data.chartRgn.dHeight = 240;
        data.pParam = &param;
        // Switches on the first 16 lines, so a line counts unless a case clears its flag.
        for (int i = 0; i < 16; ++i) param.js_Param.b_DrawFlag[i] = 1;
    }
    ~Outputs() { formula::ReleaseMarkOutputs(&data); }

    // A line of `n` items whose item i holds value(i).
    void Line(int line, int n, const std::function<double(int)>& value) {
        // The number passed to AddMarkOutput is the kind of mark, and it must agree with the
        // member of Data that is filled in afterwards.
        formula::tagMarkOutput* out = formula::AddMarkOutput(&data, 0);
        formula::BaseLineDefine& b = out->Data.BaseLine;
        b.nLine = line;
        // The end index is inclusive, so n items end at n - 1.
        b.nEnd = n - 1;
        // Keeps the first value out of the range unless a case sets one.
        b.dFirstValue = kNoValue;
        // Lines take their array from TakeValueArray, while the other builders use new. Keep each
        // with its own allocator, since ReleaseMarkOutputs is handed all of them.
        b.pValues = formula::TakeValueArray(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) b.pValues[i] = value(i);
    }
    void Text(std::initializer_list<std::pair<int, double>> items) {
        auto* t = new formula::tagMarkText[items.size()]();
        int k = 0;
        // The comma operator runs left to right, so the index and the price land in the same
        // element before k moves on.
        for (auto [index, price] : items) t[k].nIndex = index, t[k++].dPrice = price;
        formula::AddMarkOutput(&data, 6)->Data.Text = {k, t};
    }
    void Icon(std::initializer_list<std::pair<int, double>> items) {
        auto* t = new formula::tagMarkIcon[items.size()]();
        int k = 0;
        for (auto [index, price] : items) t[k].nIndex = index, t[k++].dPrice = price;
        formula::AddMarkOutput(&data, 12)->Data.Icon = {k, t};
    }
    void HoriLine(int begin, int end, double price, int noLocate) {
        auto* h = new formula::tagMarkHoriLine[1]{{begin, end, price, 0}};
        formula::AddMarkOutput(&data, 5)->Data.HoriLine = {1, noLocate, h};
    }
    void KLine(int n, const std::function<double(int)>& high, const std::function<double(int)>& low) {
        formula::KLineDefine& k = formula::AddMarkOutput(&data, 19)->Data.KLine;
        k.nEnd = n - 1;
        // The four arrays start at zero, and only highs and lows are then filled. Opens and closes
        // stay 0, which would show up in the result if they were counted.
        double** arrays[] = {&k.pOpen, &k.pHigh, &k.pLow, &k.pClose};
        for (double** a : arrays) *a = new double[static_cast<size_t>(n)]();
        for (int i = 0; i < n; ++i) k.pHigh[i] = high(i), k.pLow[i] = low(i);
    }
    void PartLine(int begin, std::vector<double> values) {
        auto* part = new formula::tagMarkPartLine[1]{};
        part->nBegin = begin;
        // Inclusive again: four values from item 8 end at item 11.
        part->nEnd = begin + static_cast<int>(values.size()) - 1;
        part->pValues = new double[values.size()];
        std::copy(values.begin(), values.end(), part->pValues);
        formula::AddMarkOutput(&data, 16)->Data.PartLine = {1, part};
    }
    void Sticks(int type, std::initializer_list<formula::tagMarkPolyStickLineDefine> items) {
        formula::tagMarkOutput* out = formula::AddMarkOutput(&data, type);
        int n = static_cast<int>(items.size());
        // Kind 3 stores the items as they are. Kinds 1 and 2 use a smaller item type, so only the
        // index, two prices and width are copied and the fifth value is dropped.
        if (type == 3) {
            out->Data.PolyStickLine = {n, 0, 0, new formula::tagMarkPolyStickLineDefine[items.size()]};
            std::copy(items.begin(), items.end(), out->Data.PolyStickLine.pItems);
            return;
        }
        auto* plain = new formula::tagMarkStickLineDefine[items.size()];
        int k = 0;
        for (const auto& i : items) plain[k++] = {i.nIndex, i.dPrice1, i.dPrice2, i.fWidth};
        if (type == 1) out->Data.StickLine = {n, 0, 0, plain};
        if (type == 2) out->Data.StickLine3D = {n, 0, 0, plain};
    }
    double Max() const { return data.ScaleYMaxMin.dMax; }
    double Min() const { return data.ScaleYMaxMin.dMin; }
};

// Stands in for a plug-in: the int behind data chooses the answer, 1 for a value range and 2 for a
// map box. The registration casts the function pointer, so the compiler can't check that this
// signature still matches the call.
int32_t PlugInRange(void* data, int32_t, int32_t, double* max, double* min, formula::MapBox* box) {
    int result = *static_cast<int*>(data);
    if (result == 1) *max = 500, *min = 50;
    if (result == 2) *box = {1, 2, 3, 4};
    return result;
}

}  // namespace

TEST(ChartMaxMin, ValueRangeCases) {
    struct Case {
        const char* what;
        std::function<void(Outputs&)> setup;
        double max, min;
    };
    // Item i holds 100 + i, so the window of items 10 to 19 gives 110 to 119 although the line has
    // 40 items.
    auto rising = [](int i) { return 100.0 + i; };
    const Case cases[] = {
        {"a line counts the window only", [&](Outputs& o) { o.Line(0, 40, rising); }, 119, 110},
        {"volume sticks start at zero",
         [&](Outputs& o) {
             // With this line type the minimum drops from 110 to 0.
             o.param.hx_Def.lineType[0] = 9;
             o.Line(0, 40, rising);
         },
         119, 0},
        {"a line not drawn adds nothing",
         [&](Outputs& o) {
             o.param.js_Param.b_DrawFlag[0] = 0;
             o.Line(0, 40, rising);
         },
         kNoValue, kNoValue},
        {"a line not drawn but marked SHOWMAX counts",
         [&](Outputs& o) {
             o.param.js_Param.b_DrawFlag[0] = 0;
             o.data.Prop.lines[0].nFlags = 0x100000;
             o.Line(0, 40, rising);
         },
         119, 110},
        {"the first value of a window at item 0",
         [&](Outputs& o) {
             // The line has only items 0 to 4 while the window runs on to 19, so the maximum is
             // 104 and the minimum is the separate first value, 7.
             o.data.chartRgn.nBegin = 0;
             o.data.Prop.lines[0].nFlags = 0x1000000;
             o.Line(0, 5, rising);
             o.data.pOutputs[0].Data.BaseLine.dFirstValue = 7;
         },
         104, 7},
        // 12 pixels of a 100-wide range in 240 pixels are 5.
        {"texts after a line leave room below",
         [&](Outputs& o) {
             // The line alone gives 100 to 200. The text at price 100 then lowers the minimum by 5
             // to 95, while the one at item 25 lies outside the window and its 50 is ignored.
             o.Line(0, 40, [](int i) { return i == 12 ? 200.0 : 100.0; });
             o.Text({{15, 100}, {25, 50}});
         },
         200, 95},
        {"texts first have no allowance",
         [&](Outputs& o) {
             // No range exists yet to turn pixels into prices, so the two prices count as they
             // are.
             o.Text({{15, 100}, {16, 120}});
         },
         120, 100},
        {"display-area markers never count",
         [&](Outputs& o) {
             // Only the 3 is a real price, and a single price gives a maximum equal to the minimum
             // without any widening.
             o.Text({{15, formula::kMaxDisplayValue}, {16, 3}, {17, formula::kMinDisplayValue}});
         },
         3, 3},
        {"a K-line below zero is reversed",
         [&](Outputs& o) {
             // The highs of -1 go to the minimum and the lows of -5 to the maximum, so code
             // reading the range can't assume that dMax is the larger.
             o.KLine(
                 30, [](int) { return -1.0; }, [](int) { return -5.0; });
         },
         -5, -1},
        {"a K-line counts highs and lows",
         [&](Outputs& o) {
             // The highest high is at item 19, 10 + 19 = 29, and the lowest low at item 10, 5 + 10
             // = 15.
             o.KLine(
                 30, [](int i) { return 10.0 + i; }, [](int i) { return 5.0 + i; });
         },
         29, 15},
        // A stick whose first price does not count adds nothing; items outside the window neither.
        {"sticks",
         [&](Outputs& o) {
             // Only the stick at item 12 counts. The second would otherwise raise the maximum to
             // 100, and the one at item 25 would lower the minimum to 0.
             o.Sticks(1, {{12, 5, 8, 1, 0}, {13, kNoValue, 100, 1, 0}, {25, 1, 0, 1, 0}});
         },
         8, 5},
        {"bars",
         [&](Outputs& o) {
             o.Sticks(2, {{12, 5, 8, 1, 0}, {13, kNoValue, 100, 1, 0}, {9, 1, 0, 1, 0}});
         },
         8, 5},
        {"poly sticks",
         [&](Outputs& o) {
             // Item 19 is the last of the window and still counts.
             o.Sticks(3, {{19, 5, 8, 1, 0}, {13, kNoValue, 100, 1, 0}});
         },
         8, 5},
        {"a horizontal line kept out", [&](Outputs& o) { o.HoriLine(12, 15, 10, 1); }, kNoValue, kNoValue},
        {"a horizontal line over the whole chart", [&](Outputs& o) { o.HoriLine(0, -1, 10, 0); }, 10, 10},
        {"an icon one past the window counts, two past does not",
         [&](Outputs& o) {
             o.Icon({{20, 8}, {21, 9}, {15, 4}});
         },
         8, 4},
        // Only the segment's points on items 10 and 11 lie in the window.
        {"a partial line counts its points in the window",
         [&](Outputs& o) {
             // The segment starts at item 8, so both 1000s fall on items 8 and 9, just before the
             // window.
             o.PartLine(8, {1000, 1000, 3, 4});
         },
         4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outputs o;
        c.setup(o);
        ASSERT_TRUE(formula::CalcChartMaxMin(o.data));
        EXPECT_EQ(o.Max(), c.max);
        EXPECT_EQ(o.Min(), c.min);
        // The low bit of the flag tells whether a range was found. Comparing with == works because
        // kNoValue is an ordinary number and not a NaN.
        EXPECT_EQ(o.data.nCalcMaxMinFlag & 1, c.max == kNoValue ? 0 : 1);
        // The same outputs and window give the same range again.
        formula::CalcChartMaxMin(o.data);
        EXPECT_EQ(o.Max(), c.max);
    }
}

TEST(ChartMaxMin, PlugInsWidenTheRangeOrReportABox) {
    Outputs o;
    // The text alone gives a range of 100 to 100, so the 500 and 50 below can only come from the
    // plug-in.
    o.Text({{15, 100}});
    int ranged = 1, mapped = 2;
    for (int* result : {&ranged, &mapped}) {
        formula::ExtDrawDataDefine& ext = formula::AddMarkOutput(&o.data, 51)->Data.ExtDraw;
        // Points at a local variable of this test, which is why the pointer is cleared again
        // before Outputs releases its marks.
        ext.pData = result;
        ext.CalcMaxMin = reinterpret_cast<formula::HHExtensionFunc>(PlugInRange);
    }
    formula::HHFormulaInterface formula;
    ASSERT_TRUE(formula.calcChartMaxMin(&o.data));
    EXPECT_EQ(o.Max(), 500);
    EXPECT_EQ(o.Min(), 50);
    EXPECT_EQ(o.data.nCalcMaxMinFlag, 1);
    // The map box is reported by its own flag, apart from the value range, so one chart can have
    // both.
    EXPECT_TRUE(o.data.bCalcMapViewBoxFlag);
    EXPECT_EQ(o.data.ScaleMapViewBox.box.dBottom, 4);
    // The plug-in data is the test's: nothing to release.
    for (int i = 1; i < o.data.nOutputs; ++i) o.data.pOutputs[i].Data.ExtDraw.pData = nullptr;
}
