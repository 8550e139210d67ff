/*
 * Checks the drawing functions through the records they leave in originalData. Most tests build a
 * Call, which lays out the arguments by hand in parallel slot arrays, run one function id, and
 * then inspect the single record expected or check that there is none. The input series carry
 * missing or zero items at chosen places, so the drawn indexes show which rule skipped what. Tests
 * that use FormulaRun compile formula text instead and check that its arguments and attributes
 * reach the same kinds of record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formula/HHExpressionsKey.h"
#include "formula/HHExpressions_Data.h"
#include "formula/HHMarkOutput.h"
#include "formula/Operators.h"
#include "formula/run/RunFormula.h"
#include "tests/formula/RunFixture.h"

using formula_test::Bar;
using formula_test::ChartTable;
using formula_test::FormulaRun;
using formula_test::MakeBars;

namespace {

// Equal to itself, unlike a NaN, so a missing price copied into a record can be checked with
// EXPECT_EQ.
constexpr double kNA = formula::kInvalidValue;
// The ids have their top bit set and do not fit int32_t as literals; the cast keeps the bits and
// gives the type EvalDrawFunction is called with.
constexpr int32_t kDrawLine = static_cast<int32_t>(0x80000F00u);
constexpr int32_t kPartLine = static_cast<int32_t>(0x80000F04u);
constexpr int32_t kPolyLine = static_cast<int32_t>(0x80000F05u);
constexpr int32_t kVertLine = static_cast<int32_t>(0x80000F06u);
constexpr int32_t kHoriLine = static_cast<int32_t>(0x80000F07u);
constexpr int32_t kFillRgn = static_cast<int32_t>(0x80000F02u);
constexpr int32_t kDrawBand = static_cast<int32_t>(0x80000F0Bu);
constexpr int32_t kDrawMark = static_cast<int32_t>(0x80000F14u);
constexpr int32_t kDrawMarkSdb = static_cast<int32_t>(0x80000F17u);
constexpr int32_t kFlagText = static_cast<int32_t>(0x80000F1Au);
constexpr int32_t kLastFlag = static_cast<int32_t>(0x80000F1Bu);
constexpr int32_t kTitle = static_cast<int32_t>(0x80000F20u);
constexpr int32_t kTitleIf = static_cast<int32_t>(0x80000F21u);
constexpr int32_t kStat = static_cast<int32_t>(0x80000F22u);
constexpr int32_t kStickLine = static_cast<int32_t>(0x80000F08u);
constexpr int32_t kStickBar = static_cast<int32_t>(0x80000F09u);
constexpr int32_t kPolyStick = static_cast<int32_t>(0x80000F0Au);
constexpr int32_t kDrawGbk = static_cast<int32_t>(0x80000F0Du);
constexpr int32_t kDrawIcon = static_cast<int32_t>(0x80000F0Eu);
constexpr int32_t kDrawNumber = static_cast<int32_t>(0x80000F10u);
constexpr int32_t kDrawDateTime = static_cast<int32_t>(0x80000F11u);
constexpr int32_t kDrawText = static_cast<int32_t>(0x80000F12u);
constexpr int32_t kDrawTextRel = static_cast<int32_t>(0x80000F16u);
constexpr int32_t kDrawKLine = static_cast<int32_t>(0x80000F19u);

// One drawing call made by hand: arguments of every shape over an x axis of `items` items.
struct Call {
    // Both the input of a call and the place where its records arrive, in pOutputs and nOutputs.
    formula::originalData data{};
    formula::scaleXData scaleX{};
    // Keeps the series made by S alive, since the series slots hold bare pointers. A test that
    // fills a slot itself must keep that series alive until Run has returned.
    std::vector<std::unique_ptr<formula::HHExpressions_Data>> owned;
    // Slot i of series, numbers, texts and kinds describes argument i; kinds[i] tells which of the
    // other three arrays holds its value.
    formula::HHExpressions_Data* series[32] = {};
    double numbers[32] = {};
    // Handed over as one flat block with a step of 128 bytes, so the 128 in Run has to change
    // together with this size.
    char texts[32][128] = {};
    // -1 marks an unused slot, 0 a number, 1 a series and 2 a text. An attribute written after the
    // arguments has its own code here, such as 60 or 61, and its value in numbers.
    signed char kinds[32];
    // scaleX.piData points into this buffer, so items may be overwritten after construction but
    // none may be added.
    std::vector<int64_t> times;

    explicit Call(int items = 10) {
        // Filling each byte with 0xFF gives -1 in a signed char, so slots not set later count as
        // absent.
        std::memset(kinds, -1, sizeof kinds);
        scaleX.nTotalItems = items;
        scaleX.nSize = items;
        scaleX.nEnd = items - 1;
        // One item per day in milliseconds: item 2 is 1700000000000 + 2 * 86400000 =
        // 1700172800000.
        for (int i = 0; i < items; ++i) times.push_back(1700000000000 + i * 86400000LL);
        scaleX.piData = times.data();
        // Points into this same object, so a Call has to stay where it was built. The setters
        // return references to it for chaining and do not copy.
        data.pScaleX = &scaleX;
    }
    // The records made by Run hang on data, which is still alive while the destructor body runs.
    ~Call() { formula::ReleaseMarkOutputs(&data); }
    // Makes a series of doubles that ends at its last value. A begin above 0 leaves the earlier
    // values stored but outside the range, which lets a test see whether they are copied.
    Call& S(int i, const std::vector<double>& values, int begin = 0) {
        auto s = std::make_unique<formula::HHExpressions_Data>();
        s->New(static_cast<int>(values.size()), 0, 0);
        std::copy(values.begin(), values.end(), s->pdData);
        s->nBegin = begin;
        s->nEnd = static_cast<int>(values.size()) - 1;
        // The address is taken before the move below empties s; moving a unique_ptr does not move
        // the object it owns.
        series[i] = s.get();
        kinds[i] = 1;
        owned.push_back(std::move(s));
        return *this;
    }
    Call& N(int i, double value) {
        numbers[i] = value;
        kinds[i] = 0;
        return *this;
    }
    // The text has to fit the slot's 128 bytes together with its terminator, because strcpy does
    // not check the length.
    Call& T(int i, const char* text) {
        std::strcpy(texts[i], text);
        kinds[i] = 2;
        return *this;
    }
    // Attributes take the slots right after the function's own arguments, so the caller works out
    // the first free index; a function with one argument has its attributes from slot 1.
    Call& Attr(int i, int kind, double value) {
        numbers[i] = value;
        kinds[i] = static_cast<signed char>(kind);
        return *this;
    }
    // Number of positions the drawing is moved by; 0 leaves each item at its own place.
    int32_t shift = 0;
    // Offers all 32 slots and leaves it to kinds to tell which are in use. The records go to data,
    // so the returned code is not what shows whether something was drawn.
    int32_t Run(int32_t id) {
        return formula::EvalDrawFunction(id, shift, &data, series, numbers, &texts[0][0], 128, kinds, 32);
    }
    // Returns null for no record, for several records and for one of another type, so a single
    // ASSERT_NE covers both count and type. The count is tested first, before pOutputs is read.
    const formula::tagMarkOutput* Only(int type) const {
        return data.nOutputs == 1 && data.pOutputs[0].nType == type ? &data.pOutputs[0] : nullptr;
    }
};

}  // namespace

TEST(RunDrawing, LineSegmentsPairStartsWithLaterEnds) {
    struct Case {
        const char* what;
        std::vector<double> cond1, cond2;
        std::vector<std::pair<int, int>> segments;
    };
    const std::vector<double> z(10, 0);
    // Builds a ten-item condition that holds v at the listed items and 0 elsewhere; passing kNA as
    // v gives a missing condition instead of a true one.
    auto at = [&](std::initializer_list<int> items, double v = 1) {
        std::vector<double> c = z;
        for (int i : items) c[static_cast<size_t>(i)] = v;
        return c;
    };
    // In the second row the start at 5 falls inside the segment open since 3, so the end at 8
    // closes 3 to 8. In the third the end at 3 shares its item with the start and does not count,
    // and no later end follows, so nothing is drawn.
    const Case cases[] = {
        {"two segments", at({3, 5}), at({4, 8}), {{3, 4}, {5, 8}}},
        {"a start inside a segment is ignored", at({3, 5}), at({8}), {{3, 8}}},
        {"the end lies after the start", at({3}), at({3}), {}},
        {"an unfinished start is dropped", at({2, 9}), at({4}), {{2, 4}}},
        {"an invalid condition is false", at({3}, kNA), at({5}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call call;
        std::vector<double> price1(10), price2(10);
        // The two price series share no value, so a wrong series or a wrong item shows up: segment
        // 5 to 8 must run from 15 to 28.
        for (int i = 0; i < 10; ++i) price1[i] = 10 + i, price2[i] = 20 + i;
        // Item 3 is a start in several rows, which shows that a missing price does not drop the
        // segment.
        price1[3] = kNA;
        call.S(0, c.cond1).S(1, price1).S(2, c.cond2).S(3, price2).N(4, 1).Attr(5, 61, 2);
        // The code is 31 for the rows without segments too, so the record count has to be checked
        // separately.
        EXPECT_EQ(call.Run(kDrawLine), 31);
        // Without a segment there is no record, rather than a record with a count of 0.
        if (c.segments.empty()) {
            EXPECT_EQ(call.data.nOutputs, 0);
            continue;
        }
        const formula::tagMarkOutput* out = call.Only(13);
        ASSERT_NE(out, nullptr);
        // A fatal check, because the loop below indexes pItems by the expected number of segments.
        ASSERT_EQ(out->Data.Line.nCount, static_cast<int>(c.segments.size()));
        for (size_t k = 0; k < c.segments.size(); ++k) {
            const formula::tagMarkLine& s = out->Data.Line.pItems[k];
            EXPECT_EQ(s.nBegin, c.segments[k].first);
            EXPECT_EQ(s.nEnd, c.segments[k].second);
            EXPECT_EQ(s.dBegin, price1[static_cast<size_t>(s.nBegin)]);  // the invalid price stays
            EXPECT_EQ(s.dEnd, price2[static_cast<size_t>(s.nEnd)]);
            EXPECT_EQ(s.crLine, 0x00200040FF0000FFll);
        }
    }
}

TEST(RunDrawing, PartLinesJoinThePrecedingItem) {
    const std::vector<double> price = {10, 11, kNA, 13, 14, 15};
    struct Case {
        const char* what;
        std::vector<double> cond;  // empty: the number in `number`
        double number;
        int width;
        std::vector<std::pair<int, int>> segments;
        // What is left of crLine above bit 51, set by the width from attribute 61: 12 arrives as
        // 9, 0 as 1 and 2 as 2.
        int64_t widthBits;
    };
    // A segment starts one item before its first true item: true at 1 and 2 gives 0 to 2, and true
    // at 4 gives 3 to 4. In the second row item 0 has no predecessor and starts at itself, the
    // missing condition at 1 carries it on, and item 5 joins item 4.
    const Case cases[] = {
        {"two segments", {0, 1, 1, 0, 1, 0}, 0, 12, {{0, 2}, {3, 4}}, 9},
        {"an invalid condition continues a segment", {1, kNA, 0, 0, 0, 1}, 0, 0, {{0, 1}, {4, 5}}, 1},
        {"a number condition draws all of the price", {}, 1, 2, {{0, 5}}, 2},
        {"a zero condition draws nothing", {}, 0, 2, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call call(6);
        // Used for its side effect alone: slot 0 becomes a number or a series depending on the
        // row.
        c.cond.empty() ? call.N(0, c.number) : call.S(0, c.cond);
        call.S(1, price).Attr(2, 61, c.width);
        call.Run(kPartLine);
        if (c.segments.empty()) {
            EXPECT_EQ(call.data.nOutputs, 0);
            continue;
        }
        const formula::tagMarkOutput* out = call.Only(16);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->Data.PartLine.nCount, static_cast<int>(c.segments.size()));
        for (size_t k = 0; k < c.segments.size(); ++k) {
            const formula::tagMarkPartLine& s = out->Data.PartLine.pItems[k];
            EXPECT_EQ(s.nBegin, c.segments[k].first);
            EXPECT_EQ(s.nEnd, c.segments[k].second);
            // pValues counts from the segment's start, so segment 3 to 4 has price[3] = 13 at
            // index 0. The missing price at item 2 lies inside the first segment and is expected
            // unchanged.
            for (int i = s.nBegin; i <= s.nEnd; ++i) EXPECT_EQ(s.pValues[i - s.nBegin], price[static_cast<size_t>(i)]);
            EXPECT_EQ(s.crLine >> 52, c.widthBits);
        }
    }
}

TEST(RunDrawing, PolyVerticalAndHorizontalLines) {
    std::vector<double> highs(25, 0), prices(25);
    // Each price names its item, 100 + i, so the 120 expected below can only come from item 20.
    for (int i = 0; i < 25; ++i) prices[static_cast<size_t>(i)] = 100 + i;
    for (int i : {3, 9, 20}) highs[static_cast<size_t>(i)] = 1;
    {
        Call call(25);
        call.S(0, highs).S(1, prices).Run(kPolyLine);
        const formula::tagMarkOutput* out = call.Only(17);
        ASSERT_NE(out, nullptr);
        const formula::tagMarkPolyLine& poly = out->Data.PolyLine.pItems[0];
        ASSERT_EQ(poly.nPoints, 3);
        EXPECT_EQ(poly.pIndexes[2], 20);
        EXPECT_EQ(poly.pValues[2], 120);
    }
    {
        // One true item gives a single point, which makes no line, so no record is left.
        std::vector<double> once(25, 0);
        once[7] = 1;
        Call call(25);
        call.S(0, once).S(1, prices).Run(kPolyLine);
        EXPECT_EQ(call.data.nOutputs, 0);
    }
    {
        // The attribute right after the one argument is taken.
        Call call(25);
        call.S(0, highs).Attr(1, 60, 0xFF00FF00).Attr(2, 75, 2).Run(kVertLine);
        const formula::tagMarkOutput* out = call.Only(4);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->Data.VertLine.nCount, 3);
        EXPECT_EQ(out->Data.VertLine.pItems[1].nIndex, 9);
        // The 2 is the value of attribute 75, packed together with the colour of attribute 60 into
        // one number by markColor.
        EXPECT_EQ(out->Data.VertLine.pItems[1].crLine, formula::markColor(0xFF00FF00, 2, 1, 0));
    }
    struct Case {
        const char* what;
        std::vector<int> starts, ends;
        bool numbers;
        std::vector<std::pair<int, int>> lines;
        double price;
    };
    // In the first row the end at 5 does not close the line that starts there; the one at 12 does,
    // and the start at 12 opens nothing. With no end the line runs to 25, one past the last index
    // 24. Number conditions draw even though they are 0, at the last price 100 + 24.
    const Case cases[] = {
        {"a new high ends the line and starts none", {5, 12}, {5, 12}, false, {{5, 12}}, 105},
        {"an end that never comes lies past the condition", {5}, {}, false, {{5, 25}}, 105},
        {"number conditions: one line over the chart at the last price", {}, {}, true, {{0, -1}}, 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call call(25);
        std::vector<double> c1(25, 0), c2(25, 0);
        for (int i : c.starts) c1[static_cast<size_t>(i)] = 1;
        for (int i : c.ends) c2[static_cast<size_t>(i)] = 1;
        // Both conditions are given in the same shape, two numbers or two series, as the numbers
        // field says.
        c.numbers ? call.N(0, 0) : call.S(0, c1);
        call.S(1, prices);
        c.numbers ? call.N(2, 0) : call.S(2, c2);
        call.Attr(3, 76, 0);
        call.Run(kHoriLine);
        const formula::tagMarkOutput* out = call.Only(5);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Data.HoriLine.nNoLocate, 1);
        ASSERT_EQ(out->Data.HoriLine.nCount, static_cast<int>(c.lines.size()));
        EXPECT_EQ(out->Data.HoriLine.pItems[0].nBegin, c.lines[0].first);
        EXPECT_EQ(out->Data.HoriLine.pItems[0].nEnd, c.lines[0].second);
        EXPECT_EQ(out->Data.HoriLine.pItems[0].dPrice, c.price);
    }
}

TEST(RunDrawing, SticksByArgumentShape) {
    // Each special case has its own item: the condition is 0 at 1 and missing at 3, and HIGH is
    // missing at 2. The indexes drawn therefore tell which rule each function applies.
    const std::vector<double> cond = {1, 0, 1, kNA, 1, 1};
    const std::vector<double> high = {5, 6, kNA, 8, 9, 10};
    const std::vector<double> low = {1, 2, 3, 4, 5, 6};
    struct Case {
        const char* what;
        int32_t id;
        bool numberCond, numberLow, allNumbers;
        int type;
        std::vector<int> indexes;
        double price1At2;  // of the item at index 2, when drawn
    };
    // STICKLINE takes the true items 0, 2, 4 and 5 and loses 2 to its missing price. STICKBAR
    // loses 2 as well but gains 3. POLYSTICK keeps 2 and passes on the missing price. Type -1
    // means that no record is expected.
    const Case cases[] = {
        // Invalid COND and invalid prices are skipped by STICKLINE.
        {"stickline", kStickLine, false, false, false, 1, {0, 4, 5}, 0},
        // STICKBAR draws at an invalid COND when the prices are valid.
        {"stickbar", kStickBar, false, false, false, 2, {0, 3, 4, 5}, 0},
        // POLYSTICK tests no price.
        {"polystick", kPolyStick, false, false, false, 3, {0, 2, 4, 5}, kNA},
        {"stickline, number condition", kStickLine, true, false, false, 1, {0, 1, 3, 4, 5}, 0},
        {"stickbar, number low", kStickBar, false, true, false, 2, {0, 3, 4, 5}, 0},
        {"polystick, all numbers", kPolyStick, true, true, true, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
        {"stickline, all numbers", kStickLine, true, true, true, -1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The axis has 10 items while the series have 6, so the row made of numbers alone draws
        // ten sticks and rows with a series end at item 5.
        Call call;
        c.numberCond ? call.N(0, 1) : call.S(0, cond);
        c.allNumbers ? call.N(1, 10) : call.S(1, high);
        c.numberLow || c.allNumbers ? call.N(2, 0.5) : call.S(2, low);
        // One argument list serves three functions: slot 3 is the width of 8, slot 4 is checked as
        // nEmpty or as crColor1, slot 5 as the colour, and slot 6 as the nSeg of POLYSTICK. The
        // colour expected for STICKLINE is the one in slot 5, not the different one in attribute
        // 60.
        call.N(3, 8).N(4, 1).N(5, 0xFF00FF00).N(6, -1).Attr(7, 60, 0xFF0000FF);
        EXPECT_EQ(call.Run(c.id), 30);
        if (c.type < 0) {
            EXPECT_EQ(call.data.nOutputs, 0);
            continue;
        }
        const formula::tagMarkOutput* out = call.Only(c.type);
        ASSERT_NE(out, nullptr);
        std::vector<int> indexes;
        // The three records have item types of their own with the same field names, so the pointer
        // type is left open. The indexes are gathered here and compared as one list at the end.
        auto check = [&](int n, auto* items) {
            for (int k = 0; k < n; ++k) {
                indexes.push_back(items[k].nIndex);
                EXPECT_EQ(items[k].fWidth, 8.0f);
                if (items[k].nIndex == 2) {
                    EXPECT_EQ(items[k].dPrice1, c.price1At2);
                }
                if (c.numberLow) {
                    EXPECT_EQ(items[k].dPrice2, 0.5);
                }
            }
        };
        if (c.type == 1) {
            check(out->Data.StickLine.nCount, out->Data.StickLine.pItems);
            EXPECT_EQ(out->Data.StickLine.nEmpty, 1);
            EXPECT_EQ(out->Data.StickLine.crColor, 0xFF00FF00);
        } else if (c.type == 2) {
            check(out->Data.StickLine3D.nCount, out->Data.StickLine3D.pItems);
            EXPECT_EQ(out->Data.StickLine3D.crColor1, 1);
            EXPECT_EQ(out->Data.StickLine3D.crColor2, 0xFF00FF00);
        } else {
            check(out->Data.PolyStickLine.nCount, out->Data.PolyStickLine.pItems);
            EXPECT_EQ(out->Data.PolyStickLine.pItems[0].nSeg, -1);
        }
        EXPECT_EQ(indexes, c.indexes);
        // The temporary condition series is gone again.
        if (c.numberCond) {
            EXPECT_EQ(call.kinds[0], 0);
            EXPECT_EQ(call.series[0], nullptr);
        }
    }
}

TEST(RunDrawing, TextsIconsAndNumbersAtItems) {
    // The missing condition is at item 2 and the missing price at item 3, so an index list shows
    // separately how each is treated. Text, for example, skips 2 but still draws at 3.
    const std::vector<double> cond = {0, 1, kNA, 1};
    const std::vector<double> price = {10, 11, 12, kNA};
    struct Case {
        const char* what;
        int32_t id;
        int type;
        std::vector<int> indexes;
    };
    const Case cases[] = {
        {"text skips an invalid condition", kDrawText, 6, {1, 3}},
        {"icon takes an invalid condition as true", kDrawIcon, 12, {1, 2, 3}},
        {"number skips an invalid condition", kDrawNumber, 14, {1, 3}},
        {"date-time skips an invalid position", kDrawDateTime, 15, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call call(4);
        call.S(0, cond).S(1, price);
        if (c.id == kDrawText || c.id == kDrawDateTime) {
            // The text holds a backslash followed by an n, not a line break; the record is
            // expected to hold a real line break in its place.
            call.T(2, c.id == kDrawText ? "a\\nb %s" : "yyyy");
        } else {
            call.N(2, 7);
        }
        // DRAWNUMBER takes a fourth argument, so its attributes start at slot 4; for the other
        // functions they start at slot 3.
        int next = 3;
        if (c.id == kDrawNumber) call.N(next++, 3);
        // Attribute 60 is given twice with different values, to show which of the two reaches the
        // record.
        call.Attr(next, 60, 0xFF00FF00).Attr(next + 1, 60, 0xFF0000FF).Attr(next + 2, 62, 1).Attr(next + 3, 70, 1);
        EXPECT_EQ(call.Run(c.id), 30);
        const formula::tagMarkOutput* out = call.Only(c.type);
        ASSERT_NE(out, nullptr);
        std::vector<int> indexes;
        if (c.type == 6) {
            for (int k = 0; k < out->Data.Text.nCount; ++k) {
                const formula::tagMarkText& t = out->Data.Text.pItems[k];
                indexes.push_back(t.nIndex);
                EXPECT_STREQ(t.pText, "a\nb %s");  // a stray %s is text
                EXPECT_EQ(t.crColor, 0xFF0000FF);  // the later colour wins
                EXPECT_EQ(t.crBack, -1);
                EXPECT_EQ(t.cAlign, 1);
                EXPECT_EQ(t.cFlags, 2);
                EXPECT_EQ(t.cFontSize, 12);
            }
        } else if (c.type == 12) {
            for (int k = 0; k < out->Data.Icon.nCount; ++k) {
                indexes.push_back(out->Data.Icon.pItems[k].nIndex);
                EXPECT_EQ(out->Data.Icon.pItems[k].nIcon, 7);
            }
        } else if (c.type == 14) {
            for (int k = 0; k < out->Data.Number.nCount; ++k) {
                indexes.push_back(out->Data.Number.pItems[k].nIndex);
                EXPECT_EQ(out->Data.Number.pItems[k].dNumber, 7);
            }
            // The 3 given in slot 3 is stored from bit 2 upward: 2 | 12 = 14.
            EXPECT_EQ(out->Data.Number.cFlags, 2 | 3 << 2);
        } else {
            for (int k = 0; k < out->Data.DateTime.nCount; ++k) {
                indexes.push_back(out->Data.DateTime.pItems[k].nIndex);
                // The record holds the axis time of its item and not the position given in the
                // price series.
                EXPECT_EQ(out->Data.DateTime.pItems[k].nDateTime, call.times[static_cast<size_t>(out->Data.DateTime.pItems[k].nIndex)]);
            }
            EXPECT_STREQ(out->Data.DateTime.chFormat, "yyyy");
        }
        EXPECT_EQ(indexes, c.indexes);
    }
}

TEST(RunDrawing, ShapesWithoutAVariantDrawNothing) {
    struct Case {
        const char* what;
        int32_t id;
        // A plain function pointer, so the setup lambdas cannot capture and reach their shared
        // series through a static pointer instead.
        void (*setup)(Call&);
    };
    const std::vector<double> s = {1, 2, 3};
    static const std::vector<double>* series = &s;
    const Case cases[] = {
        {"number precision of DRAWNUMBER is a series", kDrawNumber,
         [](Call& c) { c.S(0, *series).S(1, *series).S(2, *series).S(3, *series); }},
        {"DRAWTEXT with a number text", kDrawText, [](Call& c) { c.S(0, *series).S(1, *series).N(2, 5); }},
        {"DRAWTEXT with an empty text", kDrawText, [](Call& c) { c.S(0, *series).S(1, *series).T(2, ""); }},
        {"DRAWNUMBER with a number COND and NUMBER", kDrawNumber,
         [](Call& c) { c.N(0, 1).S(1, *series).N(2, 1).N(3, 2); }},
        {"STICKBAR with both prices numbers", kStickBar,
         [](Call& c) { c.S(0, *series).N(1, 1).N(2, 2).N(3, 8); }},
        {"DRAWSL", static_cast<int32_t>(0x80000F01u), [](Call& c) { c.S(0, *series).S(1, *series); }},
        {"DRAWGBKLAST", static_cast<int32_t>(0x80000F18u), [](Call& c) { c.S(0, *series); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call call(3);
        c.setup(call);
        // These shapes return 30 just as the drawing ones do, so the empty output is the check
        // that counts.
        EXPECT_EQ(call.Run(c.id), 30);
        EXPECT_EQ(call.data.nOutputs, 0);
    }
}

// Unlike DRAWTEXT, this function leaves the backslash and the n as two characters.
TEST(RunDrawing, TextAtAPositionKeepsItsBackslashes) {
    Call call;
    call.N(0, 500).N(1, 500).T(2, "a\\nb");
    call.Run(kDrawTextRel);
    const formula::tagMarkOutput* out = call.Only(8);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Data.TextAbsRel.pItem->nX, 500);
    EXPECT_EQ(out->Data.TextAbsRel.pItem->nY, 500);
    EXPECT_STREQ(out->Data.TextAbsRel.pItem->pText, "a\\nb");
}

TEST(RunDrawing, CandlesticksAndBackground) {
    Call call(6);
    // HIGH starts at item 1 with a missing value before it, yet the candles begin at 0. They end
    // at 3, where the series end, and not at the axis's last item 5.
    call.S(0, {1, 2, 3, 4}).S(1, {kNA, 6, 7, 8}, 1).S(2, {0, 1, 2, 3}).S(3, {2, 3, 4, 5}).Attr(4, 60, 5);
    call.Run(kDrawKLine);
    const formula::tagMarkOutput* out = call.Only(19);
    ASSERT_NE(out, nullptr);
    const formula::KLineDefine& k = out->Data.KLine;
    EXPECT_EQ(k.nBegin, 0);
    EXPECT_EQ(k.nEnd, 3);
    EXPECT_EQ(k.nBodyWidth, 6);
    EXPECT_EQ(k.crShine, static_cast<int64_t>(0x80001B0000000000ull));
    EXPECT_EQ(k.pHigh[0], kNA);  // HIGH's invalid items are copied
    EXPECT_EQ(k.pClose[3], 5);

    struct Case {
        std::vector<double> cond;
        double number;  // used when cond is empty
        int direction;
        int expected;
    };
    // The last item of the condition decides: {0, 1} switches the background on and {1, 0}
    // switches it off. A missing last item counts as true. When on, the result is the direction
    // plus 1, so direction 1 gives 2.
    const Case cases[] = {{{0, 1}, 0, 0, 1}, {{1, 0}, 0, 0, 0}, {{0, kNA}, 0, 1, 2}, {{}, 1, 1, 2}, {{}, 0, 0, 0}};
    for (const Case& c : cases) {
        Call gbk;
        // Starts switched on, so an expected 0 shows that a false condition clears the setting and
        // does not merely leave it alone.
        gbk.data.nMarkBackground = 1;
        c.cond.empty() ? gbk.N(0, c.number) : gbk.S(0, c.cond);
        gbk.N(1, 0xFF0000FF).N(2, 0xFF00FFFF).N(3, c.direction);
        gbk.Run(kDrawGbk);
        EXPECT_EQ(gbk.data.nMarkBackground, c.expected);
        // The background is kept in fields of the input data itself and takes no output record.
        EXPECT_EQ(gbk.data.nOutputs, 0);
        if (c.expected != 0) {
            EXPECT_EQ(gbk.data.crBackground2, 0xFF00FFFF);
        }
    }
}

// Through the compiler and the run: attributes written after a call reach the record.
TEST(RunDrawing, FormulaCallsLeaveTheirRecords) {
    const std::vector<Bar> bars = MakeBars(30);
    // Declared before the run that uses its address, so it is destroyed after it.
    ChartTable table(bars);
    FormulaRun run(&table.table,
                   "DRAWTEXT(CLOSE>OPEN, LOW, 'up'), COLORRED, ALIGN1;\n"
                   "STICKLINE(1, CLOSE, OPEN, 8, 0), COLORRED;");
    ASSERT_NE(run.object, nullptr) << run.error;
    run.data.nDrawFlag = 1969;
    run.Execute();
    // One record for each call, in the order written; the first call's attributes must not leak
    // into the second record's place.
    ASSERT_EQ(run.data.nOutputs, 2);
    const formula::MarkTextDefine& text = run.data.pOutputs[0].Data.Text;
    ASSERT_EQ(run.data.pOutputs[0].nType, 6);
    int rising = 0;
    // A comparison adds 1 when true, so this counts the bars for which CLOSE>OPEN holds and a text
    // is due.
    for (const Bar& b : bars) rising += b.close > b.open;
    ASSERT_EQ(text.nCount, rising);
    EXPECT_EQ(text.pItems[0].crColor, 0xFF0000FF);
    EXPECT_EQ(text.pItems[0].cAlign, 1);
    EXPECT_EQ(text.pItems[0].crBack, -1);
    EXPECT_EQ(text.pItems[0].cFontSize, 12);
    ASSERT_EQ(run.data.pOutputs[1].nType, 1);
    // The condition is the number 1, so each of the 30 bars gets a stick.
    EXPECT_EQ(run.data.pOutputs[1].Data.StickLine.nCount, 30);
    EXPECT_EQ(run.data.pOutputs[1].Data.StickLine.crColor, 0xFF0000FF);
    EXPECT_EQ(run.data.pOutputs[1].Data.StickLine.pItems[29].dPrice1, bars[29].close);
}

TEST(RunDrawing, FilledBands) {
    // Against p2 these prices are equal at 0 and 3, higher at 2 and 4, and lower at 1 and 5. The
    // band therefore has colour 1 at 2 and 4, and colour 2 at the other four items.
    const std::vector<double> p1 = {5, 6, 7, 8, 9, 10};
    const std::vector<double> p2 = {5, 7, 6, 8, 8, 11};
    // up and down both hold at item 2 and neither holds at 0 and 3, which covers the overlap and
    // the gap.
    const std::vector<double> up = {0, 0, 1, 0, 1, 0};
    const std::vector<double> down = {0, 1, 1, 0, 0, 1};
    struct Case {
        const char* what;
        int32_t id;
        int shift;
        bool numbers;  // prices and conditions all numbers
        // Indexed from position 0 of the chart, so a shifted region starts with entries that have
        // no fill.
        std::vector<int64_t> fills;  // by position
        int begin, end;
    };
    const Case cases[] = {
        // COND1 wins where both hold; neither holding leaves an entry without colour.
        {"fill region", kFillRgn, 0, false, {0, 2, 1, 0, 1, 2}, 0, 5},
        {"fill region moved by its shift", kFillRgn, 2, false, {0, 0, 0, 2, 1, 0, 1, 2}, 2, 7},
        {"fill region of numbers covers the axis", kFillRgn, 0, true, {1, 1, 1, 1, 1, 1}, 0, 5},
        // Equal prices take the second colour.
        {"band", kDrawBand, 0, false, {2, 2, 1, 2, 1, 2}, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call call(6);
        // A shift of 2 moves items 0 to 5 to positions 2 to 7. The axis has 6 items, so the two
        // extra ones are needed to make room for positions 6 and 7.
        call.scaleX.nExtendItems = 2;
        call.shift = c.shift;
        if (c.id == kFillRgn) {
            if (c.numbers) {
                // Both conditions are the number 1, so the first colour wins on the whole axis;
                // with no series to set a length, the region takes the axis's 6 items.
                call.N(0, 1).N(1, 2).N(2, 1).N(3, 1).N(4, 1).N(5, 2);
            } else {
                call.S(0, p1).S(1, p2).S(2, up).N(3, 1).S(4, down).N(5, 2);
            }
            call.Attr(6, 72, 9);
        } else {
            call.S(0, p1).N(1, 1).S(2, p2).N(3, 2);
        }
        call.Run(c.id);
        const formula::tagMarkOutput* out = call.Only(18);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Data.Fill.nBegin, c.begin);
        EXPECT_EQ(out->Data.Fill.nEnd, c.end);
        for (size_t i = 0; i < c.fills.size(); ++i) EXPECT_EQ(out->Data.Fill.pItems[i].crFill, c.fills[i]) << i;
        // The 9 comes from attribute 72, which is given to the fill region alone; the band's entry
        // stays 0.
        EXPECT_EQ(out->Data.Fill.pItems[c.end].crBack, c.id == kFillRgn ? 9 : 0);
    }
}

TEST(RunDrawing, MarksFlagsAndLastFlag) {
    {
        // An integer condition marks where it is neither 0 nor -1; a zero colour with a number price
        // becomes the mark colour.
        Call call(5);
        auto cond = std::make_unique<formula::HHExpressions_Data>();
        // S builds series of doubles, so this one is made by hand: its items go to piData, and its
        // end, slot and kind have to be set here as well.
        cond->New(5, 1, 0);
        const int64_t ints[] = {0, 3, -1, 1, 0};
        std::copy(std::begin(ints), std::end(ints), cond->piData);
        cond->nEnd = 4;
        call.series[0] = cond.get();
        call.kinds[0] = 1;
        call.N(1, 10).N(2, 0).T(3, "b\\nc").T(4, "tip").Attr(5, 60, 0);
        call.Run(kDrawMark);
        const formula::tagMarkOutput* out = call.Only(10);
        ASSERT_NE(out, nullptr);
        // Items 1 and 3 are marked, with the integers 3 and 1; the -1 at item 2 is not, so the
        // second mark is at index 3.
        ASSERT_EQ(out->Data.Mark.nCount, 2);
        EXPECT_EQ(out->Data.Mark.pItems[1].nIndex, 3);
        EXPECT_STREQ(out->Data.Mark.pItems[1].pText, "b\nc");
        EXPECT_STREQ(out->Data.Mark.pItems[1].pTip, "tip");
        EXPECT_EQ(out->Data.Mark.pItems[1].crColor, 0xFF80FFFF);
    }
    {
        // Query marks with number COND and PRICE need an axis of date-times of type 15.
        for (int type : {15, 1}) {
            Call call(4);
            call.scaleX.nSDBType = type;
            // Takes one item off the axis: four items give three marks, and the third of them is
            // at index 3. The write reaches the axis because piData points into times.
            call.times[2] = -1;
            call.N(0, 1).N(1, 5).N(2, 1).N(3, 100).N(4, 50).T(5, "select 1");
            call.Run(kDrawMarkSdb);
            if (type != 15) {
                EXPECT_EQ(call.data.nOutputs, 0);
                continue;
            }
            const formula::tagMarkOutput* out = call.Only(22);
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(out->Data.SDB.nCount, 3);
            EXPECT_EQ(out->Data.SDB.pItems[2].nIndex, 3);
            EXPECT_STREQ(out->Data.SDB.pItems[2].pSql, "select 1");
        }
    }
    {
        Call call(4);
        // The number condition 1 holds for the four items, and the %n in the text has to come
        // through unchanged.
        call.N(0, 1).S(1, {1, kNA, 3, 4}).T(2, "x %n").Attr(3, 70, 1);
        call.Run(kFlagText);
        const formula::tagMarkOutput* out = call.Only(9);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->Data.Text.nCount, 4);  // invalid prices included
        EXPECT_EQ(out->Data.Text.pItems[1].dPrice, kNA);
        EXPECT_STREQ(out->Data.Text.pItems[3].pText, "x %n");
        EXPECT_EQ(out->Data.Text.pItems[3].cFlags, 1);
    }
    struct Case {
        const char* text;
        int flag;
        bool drawn;
    };
    // An empty text is drawn with flag 1 and not with flag 0, while a non-empty text is drawn with
    // flag 0 too.
    for (const Case& c : {Case{"last", 0, true}, Case{"", 1, true}, Case{"", 0, false}}) {
        SCOPED_TRACE(c.text);
        Call call(5);
        // The two missing items at the end are passed over, so the flag sits at index 2 with value
        // 3. Slots 3 and 4 give the two colours, and attribute 63 gives nDec.
        call.S(0, {1, 2, 3, kNA, kNA}).T(1, c.text).N(2, c.flag).N(3, 7).N(4, 8).Attr(5, 63, 3);
        call.Run(kLastFlag);
        if (!c.drawn) {
            EXPECT_EQ(call.data.nOutputs, 0);
            continue;
        }
        const formula::tagMarkOutput* out = call.Only(11);
        ASSERT_NE(out, nullptr);
        const formula::tagMarkLastFlag& f = *out->Data.LastFlag.pFlag;
        EXPECT_EQ(f.nIndex, 2);
        EXPECT_EQ(f.dValue, 3);
        EXPECT_EQ(f.crColor, 7);
        EXPECT_EQ(f.crBack, 8);
        EXPECT_EQ(f.nDec, 3);
        EXPECT_STREQ(f.pText, c.text);
        EXPECT_EQ(f.cFlag, c.flag);
    }
}

TEST(RunDrawing, Titles) {
    const std::vector<double> rising = {0, 1, kNA, 0, 1};
    const std::vector<double> close = {10, 11, 12, 13, 14};
    {
        Call call(5);
        call.T(0, "成交:").S(1, rising).S(2, close).T(3, "up");
        // The number of decimals belongs to the value series in slot 2 and is expected in the
        // record as nDec.
        call.series[2]->cDec = 3;
        call.Run(kTitle);
        const formula::tagMarkOutput* out = call.Only(23);
        ASSERT_NE(out, nullptr);
        const formula::TitleDefine& t = out->Data.Title;
        EXPECT_STREQ(t.pName, "成交:");
        EXPECT_STREQ(t.pText, "up");
        EXPECT_EQ(t.cKind, 0);
        EXPECT_EQ(t.crText, static_cast<int64_t>(0x8000180000000000ull));
        EXPECT_EQ(t.crColor, 0xFF0000FF);
        EXPECT_EQ(t.nCount, 5);
        EXPECT_EQ(t.pData->nDec, 3);
        // The invalid condition takes the value but no mark.
        EXPECT_EQ(std::vector<char>(t.pData->pMarks, t.pData->pMarks + 5), (std::vector<char>{0, 1, 0, 0, 1}));
        EXPECT_EQ(t.pData->pValues[2], 12);
        EXPECT_EQ(t.pData->pValues[4], 14);
    }
    // Being nonzero is not enough for this condition: {0, 2, 2, 0, 0} leaves no record, while the
    // 1s at items 1 and 3 do.
    for (const auto& [cond, drawn] : {std::pair{std::vector<double>{0, 2, 2, 0, 0}, false},
                                       std::pair{std::vector<double>{0, 1, 0, 1, 0}, true}}) {
        Call call(5);
        // Slot 2 holds a text where the case above had a series. It arrives in pText2 with cKind
        // 2, and the empty text in slot 3 becomes a null pText.
        call.T(0, "a").S(1, cond).T(2, "fixed").T(3, "").Attr(4, 73, 7);
        call.Run(kTitle);
        if (!drawn) {
            EXPECT_EQ(call.data.nOutputs, 0);
            continue;
        }
        const formula::tagMarkOutput* out = call.Only(23);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Data.Title.cKind, 2);
        EXPECT_EQ(out->Data.Title.crText, 7);
        EXPECT_EQ(out->Data.Title.pText, nullptr);
        EXPECT_STREQ(out->Data.Title.pText2, "fixed");
        EXPECT_EQ(out->Data.Title.pData->pMarks[3], 1);
    }
    {
        // A number condition over integers: marked where the integer is not -1.
        Call call(3);
        auto times = std::make_unique<formula::HHExpressions_Data>();
        // An integer series again, made by hand as for the marks above and kept by the local
        // pointer until Run has returned.
        times->New(3, 1, 0);
        const int64_t values[] = {20240102, -1, 20240104};
        std::copy(std::begin(values), std::end(values), times->piData);
        times->nEnd = 2;
        call.T(0, "时间:").N(1, 1);
        call.series[2] = times.get();
        call.kinds[2] = 1;
        call.T(3, "YYYY/MM/DD");
        call.Run(kTitle);
        const formula::tagMarkOutput* out = call.Only(23);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Data.Title.cKind, 1);
        EXPECT_EQ(out->Data.Title.nCount, 1);
        EXPECT_EQ(std::vector<char>(out->Data.Title.pData->pMarks, out->Data.Title.pData->pMarks + 3),
                  (std::vector<char>{1, 0, 1}));
    }
    {
        Call call(5);
        // Marks compare slot 1 with slot 2: 5 over 4 gives 1, 3 under 6 gives 2, and equal values,
        // 4 and 9, give 3. The missing item gives 0, yet its value 13 is still taken from close.
        call.T(0, "成交:").S(1, {5, 4, 3, kNA, 9}).S(2, {4, 4, 6, 1, 9}).S(3, close).T(4, "arrow");
        call.Run(kTitleIf);
        const formula::tagMarkOutput* out = call.Only(24);
        ASSERT_NE(out, nullptr);
        const formula::TitleDefine& t = out->Data.Title;
        EXPECT_EQ(t.nCount, 0);
        EXPECT_EQ(t.crColor, 0);
        EXPECT_EQ(std::vector<char>(t.pData->pMarks, t.pData->pMarks + 5), (std::vector<char>{1, 3, 2, 0, 3}));
        EXPECT_EQ(t.pData->pValues[3], 13);
    }
}

TEST(RunDrawing, StatisticsEntries) {
    std::vector<double> data(56);
    // The value names its index, 100 + i, so an expected 140 means item 40. The data end at index
    // 55 although the axis has 100 items.
    for (int i = 0; i < 56; ++i) data[static_cast<size_t>(i)] = 100 + i;
    struct Case {
        int item;
        double expected;
    };
    formula::chartGraphicStatBox box;
    // With a window of 40 to 60, item 0 reads its first index, 140, and item -1 the index before
    // it, 139. Item 1 reads the end, which falls back from 60 to the last index that has data:
    // 155.
    for (const Case& c : {Case{0, 140}, Case{-1, 139}, Case{1, 155}}) {
        SCOPED_TRACE(c.item);
        Call call(100);
        call.data.pScaleStatBox = &box;
        call.data.nStatBeginIndex = 40;
        call.data.nStatEndIndex = 60;
        // Slots 1 and 2 are expected back as cColumn 2 and cFixed 1, and slot 3 chooses which
        // value is read.
        call.T(0, "收盘:").N(1, 2).N(2, 1).N(3, c.item).S(4, data).T(5, "").Attr(6, 71, 0);
        call.Run(kStat);
        const formula::tagMarkOutput* out = call.Only(25);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Data.Stat.cKind, 0);
        EXPECT_EQ(out->Data.Stat.dValue, c.expected);
        EXPECT_EQ(out->Data.Stat.cColumn, 2);
        EXPECT_EQ(out->Data.Stat.cFixed, 1);
        EXPECT_EQ(out->Data.Stat.cShow, 1);
    }
    Call without(100);
    // This call has no stat box, no window and no sixth argument, and it leaves no record.
    without.T(0, "x").N(1, 0).N(2, 1).N(3, 0).S(4, data);
    without.Run(kStat);
    EXPECT_EQ(without.data.nOutputs, 0);
}

// Each drawing keyword compiled and run leaves its record type.
TEST(RunDrawing, KeywordsCompileAndRunToTheirRecords) {
    const std::vector<Bar> bars = MakeBars(30);
    ChartTable table(bars);
    formula::chartGraphicStatBox box;
    struct Case {
        const char* formula;
        std::vector<int> types;
    };
    // Types are listed in the order of the calls. FILLRGN and DRAWBAND share type 18, so it
    // appears twice in their row.
    const Case cases[] = {
        {"DRAWLINE(CLOSE>OPEN,LOW,CLOSE<OPEN,HIGH,1),COLORRED,LINETHICK2;", {13}},
        {"STICKBAR(CLOSE>OPEN,CLOSE,OPEN,8,COLORRED,COLORYELLOW);POLYSTICK(1,10,20,5,COLORRED,COLORYELLOW,-1);",
         {2, 3}},
        {"PARTLINE(CLOSE>OPEN,CLOSE);POLYLINE(CLOSE>OPEN,CLOSE);VERTLINE(CLOSE>OPEN);HORILINE(1,CLOSE,1);",
         {16, 17, 4, 5}},
        {"DRAWICON(CLOSE>OPEN,LOW,1);DRAWNUMBER(CLOSE>OPEN,HIGH,100,2);DRAWTEXTABS(10,10,'x');", {12, 14, 7}},
        {"DRAWKLINE(OPEN,HIGH,LOW,CLOSE);FILLRGN(CLOSE,OPEN,CLOSE>OPEN,COLORRED,CLOSE<OPEN,COLORGREEN);"
         "DRAWBAND(CLOSE,COLORRED,OPEN,COLORGREEN);",
         {19, 18, 18}},
        {"DRAWFLAGTEXT(1,CLOSE,'x');DRAWLASTFLAG(CLOSE,'last',1,COLORWHITE,COLORRED);", {9, 11}},
        {"TITLE('up:',CLOSE>OPEN,CLOSE,'%s%n');TITLEIF('c:',CLOSE,OPEN,CLOSE,'');STAT('c:',0,1,0,CLOSE,'');",
         {23, 24, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        FormulaRun run(&table.table, c.formula);
        ASSERT_NE(run.object, nullptr) << run.error;
        run.data.nDrawFlag = 1969;
        run.data.pScaleStatBox = &box;
        // The window ends at the last of the 30 bars, which has index 29.
        run.data.nStatEndIndex = 29;
        run.Execute();
        std::vector<int> types;
        for (int i = 0; i < run.data.nOutputs; ++i) types.push_back(run.data.pOutputs[i].nType);
        EXPECT_EQ(types, c.types);
        // The box is a local of the test and is shared by the rows, so the pointer is taken back
        // before run is destroyed.
        run.data.pScaleStatBox = nullptr;
    }
}

// The editor's help example of a drawing keyword takes the arguments in the order the engine reads
// them: run as written (the fixture's close stands for MATCH), it leaves its record.
TEST(RunDrawing, HelpExamplesRunToTheirRecords) {
    const std::vector<Bar> bars = MakeBars(30);
    ChartTable table(bars);
    const struct {
        const char* key;
        int type;
    } cases[] = {{"DRAWKLINE", 19}, {"DRAWLASTFLAG", 11}};
    for (const auto& c : cases) {
        const formula::HHExpressionsKey* key = formula::FindKeyByName(c.key, true);
        ASSERT_NE(key, nullptr) << c.key;
        std::string example = key->strRemark.GetBuffer();
        // The example follows this label in the help text and ends with its line. Without a line
        // break find returns npos, and substr then keeps the rest.
        const size_t at = example.find("例如: ");
        ASSERT_NE(at, std::string::npos) << c.key;
        example = example.substr(at + std::strlen("例如: "));
        example = example.substr(0, example.find('\n'));
        // Ends because CLOSE does not contain MATCH, so each pass leaves one match fewer.
        for (size_t m; (m = example.find("MATCH")) != std::string::npos;) example.replace(m, 5, "CLOSE");
        SCOPED_TRACE(example);
        // Kept in a variable of its own so that the pointer from c_str() stays valid for as long
        // as run exists.
        const std::string formula = example + ";";
        FormulaRun run(&table.table, formula.c_str());
        ASSERT_NE(run.object, nullptr) << run.error;
        run.Execute();
        ASSERT_EQ(run.data.nOutputs, 1);
        EXPECT_EQ(run.data.pOutputs[0].nType, c.type);
    }
}
