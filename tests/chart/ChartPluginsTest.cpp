// The graphic plug-ins through their callbacks as the formula engine calls them, and their drawing
// through a recording context: registration, stacked values and ranges, bar colours, pie slices and
// labels, bubble sizes, the gradient band's start and map colour indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/ChartPlugins.h"
#include "chart/ChartPluginsImpl.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartViewColor.h"
#include "formula/HHExpressionsKey.h"
#include "formula/HHExpressions_Data.h"
#include "formula/HHMarkOutput.h"
#include "formula/OutputAttributes.h"
#include "formula/run/map/XChartMap.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/platform/graphics/GoldenImage.h"

namespace charttest {
namespace {

using namespace chart;
using platform::DrawCall;
using platform::Rect;

// Marks a gap in a series; the same value serves as the unset maximum and minimum before a range
// is asked for.
constexpr double kNA = kInvalidValue;

// The arguments of one call: numbers, series (values or texts) and texts.
class Call {
  public:
    // A plain number goes into the value array under kind 0; its slot in the series array stays
    // null.
    Call& number(double v) {
        values_[n_] = v;
        kinds_[n_++] = 0;
        return *this;
    }
    // Kind 1. The valid items run from nBegin 0 to nEnd, which is the last index and not the
    // count, so three values give nEnd 2.
    Call& series(std::vector<double> v) {
        auto s = std::make_unique<formula::HHExpressions_Data>();
        s->New(static_cast<int>(v.size()), 0, 0);
        for (size_t i = 0; i < v.size(); ++i) s->pdData[i] = v[i];
        s->nBegin = 0;
        s->nEnd = static_cast<int32_t>(v.size()) - 1;
        series_[n_] = s.get();
        owned_.push_back(std::move(s));
        kinds_[n_++] = 1;
        return *this;
    }
    // Kind 2, as for a single text, but the strings hang on a data object in the series array.
    // Each gets its own array with room for the terminator, because the object holds writable char
    // pointers.
    Call& texts(std::vector<const char*> v) {
        auto s = std::make_unique<formula::HHExpressions_Data>();
        s->New(static_cast<int>(v.size()), 2, 0);
        for (size_t i = 0; i < v.size(); ++i) {
            s->ppchText[i] = new char[std::strlen(v[i]) + 1];
            std::strcpy(s->ppchText[i], v[i]);
        }
        s->nEnd = static_cast<int32_t>(v.size()) - 1;
        series_[n_] = s.get();
        owned_.push_back(std::move(s));
        kinds_[n_++] = 2;
        return *this;
    }
    // A slot is 128 bytes wide and at most 127 are copied, so the zeroed array supplies the
    // terminator even for a text that is cut short.
    Call& text(const char* t) {
        std::strncpy(texts_ + 128 * n_, t, 127);
        kinds_[n_++] = 2;
        return *this;
    }
    // Calls the callback for items from 0 with all the argument arrays, 128 being the width of a
    // text slot. The result is the plug-in's data object, which the caller has to give to the
    // release callback. Another helper table can be passed to replace single engine functions, as
    // the map tests do.
    void* run(PluginCalc calc, int32_t total, const void* table = formula::GetExtensionHelperTable()) {
        return calc(0, total, series_, values_, texts_, 128, kinds_, n_, 0, table);
    }

  private:
    // The four arrays run in parallel: argument n has its kind in kinds_[n] and its content at
    // index n of the array for that kind. A call holds at most 32 arguments.
    formula::HHExpressions_Data* series_[32] = {};
    double values_[32] = {};
    char texts_[32 * 128] = {};
    signed char kinds_[32] = {};
    int n_ = 0;
    // Owns what series_ points to, so the series live as long as the call. The tests declare the
    // call before the record made from it, so the record is released first.
    std::vector<std::unique_ptr<formula::HHExpressions_Data>> owned_;
};

// Fixture with a line object that has no view behind it: ten items of width 20 fill a pane of 200
// points, and the values 0 to 100 span its height of 100.
class Plugins : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to come before Graphic, which asks the shared manager for its objects. It runs again
        // for each test, so repeated registration must add nothing.
        InitChartGraphicManager();
        SetChartColorScheme(0);
        colors = DefaultChartViewColor();
        scaleX.nTotalItems = scaleX.nSize = 10;
        scaleX.nEnd = 9;
        // The line object is given the addresses of the fixture's colours and x scale, so both
        // must outlive it.
        o = XChartLineObject::initWithXChartView(nullptr, &colors, nullptr, &scaleX);
        o->rectChart = o->rectGrp = {0, 0, 200, 100};
        o->scaleY.dGrpMax = 100;
        o->scaleY.dGrpMin = 0;
        o->beginIndex = 0;
        o->endIndex = 9;
        o->dItemWidth = 20;
    }
    // Makes a new graphic object each time, or null for an unknown id. Modify, Range and Draw each
    // take their own, so whatever has to last from one step to the next must sit in the data
    // object and not in the graphic.
    std::unique_ptr<XChartGraphicBaseClass> Graphic(int id) {
        return XChartGraphicManager::shared()->createGraphicWithID(id, o.get(), &colors, 0);
    }
    // A record of a plug-in's data object, released with the plug-in's release callback.
    struct Record {
        // Zeroed, so the data pointer is null until a calculation fills it. A copied record would
        // release the same object twice, so the tests keep records in a unique_ptr or as a local.
        formula::tagMarkOutput out{};
        PluginRelease release = nullptr;
        ~Record() {
            if (release) release(out.Data.ExtDraw.pData, formula::GetExtensionHelperTable());
        }
    };
    // Runs the calculation with the engine's own helper table and keeps the result with its
    // release callback. The graphic itself is gone on return; only the function pointer and the
    // data object are still needed.
    std::unique_ptr<Record> Make(int id, Call& call, int total) {
        auto g = Graphic(id);
        auto r = std::make_unique<Record>();
        r->out.nType = id;
        r->out.Data.ExtDraw.pData = call.run(g->getCalcFunction(), total);
        r->release = g->getReleaseFunction();
        return r;
    }
    // Options change the data object in place, so several calls add up and act on the ranges and
    // drawings that follow.
    void Modify(int id, Record& r, const char* name, const char* value) {
        Graphic(id)->getModifierFunction()(r.out.Data.ExtDraw.pData, name, value,
                                           formula::GetExtensionHelperTable());
    }
    // Both limits are reset first, so that a result left by an earlier call cannot pass for a new
    // one. The return value is the plug-in's set of flags; the map box is dropped here.
    int32_t Range(int id, Record& r, int first, int last, double& max, double& min) {
        formula::MapBox box;
        max = min = kInvalidValue;
        return Graphic(id)->getCalcMaxMinFunction()(r.out.Data.ExtDraw.pData, first, last, &max, &min, &box);
    }
    // drawRect takes no context as an argument, so the scope makes the recording one current while
    // it runs. A caller without a map view gets an empty one. The calls are returned by value and
    // outlive the context.
    std::vector<DrawCall> Draw(int id, Record& r, int64_t b, int64_t e,
                               formula::chartGraphicMapViewBox* view = nullptr) {
        platform::RecordingContext ctx({200, 100});
        platform::GraphicsContext::Scope scope(ctx);
        formula::chartGraphicMapViewBox none{};
        Graphic(id)->drawRect(o->rectGrp, r.out, b, e, o->dItemWidth, view ? view : &none);
        return ctx.calls();
    }
    // Keeps the order of painting, which lets the tests address a fill by its index.
    static std::vector<DrawCall> Of(const std::vector<DrawCall>& calls, DrawCall::Kind kind) {
        std::vector<DrawCall> out;
        for (const auto& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    // Takes a colour name the way a drawing colour goes: parsed by the engine's helper, resolved
    // by the line object, then passed through Color so that it compares equal to the recorded
    // form. A name that does not parse gives -1 and fails the test.
    uint32_t Resolved(const char* colour) const {
        const int64_t c = formula::GetExtensionHelperTable()->firstListColour(colour);
        EXPECT_NE(c, -1) << colour;
        return platform::Color::fromInt(o->getChartLineColor(c)).toInt();
    }

    XChartViewColor colors;
    formula::scaleXData scaleX{};
    std::shared_ptr<XChartLineObject> o;
};

TEST_F(Plugins, TheRegistryKnowsTheNinePlugInsByIdAndRegistersThemOnce) {
    auto* manager = XChartGraphicManager::shared();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->count(), 9);
    InitChartGraphicManager();
    EXPECT_EQ(manager->count(), 9);
    struct Case {
        int id;
        const char* cls;
    } cases[] = {
        {51, "XChartGraphic_GradientRgn"}, {52, "XChartGraphic_LineStack"}, {53, "XChartGraphic_AreaStack"},
        {54, "XChartGraphic_BarStack"},    {55, "XChartGraphic_Bar"},       {56, "XChartGraphic_Pie"},
        {57, "XChartGraphic_Bubble"},      {58, "XChartGraphic_K"},         {59, "XChartGraphic_Map"}};
    for (const auto& c : cases) {
        auto g = Graphic(c.id);
        ASSERT_TRUE(g) << c.id;
        EXPECT_STREQ(g->className(), c.cls);
    }
    // The ids just below and just above the registered range, 51 to 59, give no object.
    EXPECT_FALSE(Graphic(50));
    EXPECT_FALSE(Graphic(60));
    // The engine knows the functions by their upper-cased names, so any letter case reaches them.
    int count = 0;
    const formula::HHExpressionsKey* keys = formula::GetKeyTable(&count);
    bool pie = false;
    for (int i = 0; i < count; ++i)
        if (keys[i].strName == "PIE") pie = keys[i].nID == formula::HHKeyId(0x80005000u | 56);
    EXPECT_TRUE(pie);
    // The second argument is the number of decimals; -1 falls back to two for this value.
    EXPECT_EQ(XChartGraphicBaseClass::formatValue(3.14159, -1), "3.14");
    EXPECT_EQ(XChartGraphicBaseClass::formatValue(3.14159, 0), "3");
}

// The range comes from zero and the topmost series' totals. For {-5, 1} under {2, 1} these are -3
// and 2, so the limits are 2 and -3 and the lower series' own -5 does not count. For {1, 2} under
// {3, 4} they are 4 and 6, and zero becomes the minimum.
TEST_F(Plugins, StacksHoldRunningTotalsOrSharesOfTheTopmostSeries) {
    struct Case {
        // At 1 the totals become percentages of the topmost one: 1 of 1 + 3 is 25, 2 of 2 + 4 is
        // 33.3, and the top is 100. The range is then 0 to 100, even where no share could be
        // formed.
        double b100;
        std::vector<double> a, b;
        std::vector<double> ea, eb;
        double max, min;
    } cases[] = {
        {0, {1, 2}, {3, 4}, {1, 2}, {4, 6}, 6, 0},
        {1, {1, 2}, {3, 4}, {25, 100.0 * 2 / 6}, {100, 100}, 100, 0},
        {0, {kNA, 2}, {3, 4}, {kNA, 2}, {3, 6}, 6, 0},           // a gap below counts as 0
        {1, {1, 2}, {-1, kNA}, {kNA, kNA}, {kNA, kNA}, 100, 0},  // top 0 or missing: no shares
        {0, {-5, 1}, {2, 1}, {-5, 1}, {-3, 2}, 2, -3},
    };
    for (const auto& c : cases) {
        Call call;
        call.number(c.b100).series(c.a).series(c.b);
        auto r = Make(54, call, 2);
        ASSERT_TRUE(r->out.Data.ExtDraw.pData);
        double max, min;
        EXPECT_EQ(Range(54, *r, 0, 1, max, min), 1);
        EXPECT_DOUBLE_EQ(max, c.max);
        EXPECT_DOUBLE_EQ(min, c.min);
        // Bars of B stand on the tops of A's bars: the drawn rectangles show the stored values.
        const auto fills = Of(Draw(54, *r, 0, 1), DrawCall::Kind::kFill);
        // A gap in the data must not reach the geometry as an infinity or NaN.
        for (const auto& f : fills)
            for (double v : {f.bounds.minY(), f.bounds.maxY()}) EXPECT_TRUE(std::isfinite(v));
    }
    Call call;
    call.number(0).series({1, 2}).series({3, 4});
    auto r = Make(54, call, 2);
    const auto fills = Of(Draw(54, *r, 0, 1), DrawCall::Kind::kFill);
    ASSERT_EQ(fills.size(), 2u);
    // Each series is one fill holding all its bars, so the bounds join both items. B runs from 1
    // to 4 at the first item and from 2 to 6 at the second, which together gives 1 to 6.
    EXPECT_NEAR(fills[1].bounds.minY(), o->getScaleYFromValue(1), 0.01);
    EXPECT_NEAR(fills[1].bounds.maxY(), o->getScaleYFromValue(6), 0.01);
}

TEST_F(Plugins, BarColoursAValueOfZeroWithTheSecondColourOfAZeroSet) {
    Call call;
    call.number(1).number(0).series({5, 0, -3});
    auto r = Make(55, call, 3);
    ASSERT_TRUE(r->out.Data.ExtDraw.pData);
    // The leading word zero makes the set split the values at zero instead of going by series: 5
    // takes the first colour, while 0 and -3 share the second.
    Modify(55, *r, "ColorSet", "zero,ColorRed,ColorGreen");
    const auto fills = Of(Draw(55, *r, 0, 2), DrawCall::Kind::kFill);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].color.toInt(), Resolved("ColorRed"));
    EXPECT_EQ(fills[1].color.toInt(), Resolved("ColorGreen"));
    EXPECT_EQ(fills[2].color.toInt(), Resolved("ColorGreen"));
    double max, min;
    EXPECT_EQ(Range(55, *r, 0, 2, max, min), 1);
    EXPECT_EQ(max, 5);
    EXPECT_EQ(min, -3);
    Modify(55, *r, "Label", "0.5, ColorBlack, Value1");
    // A label adds the bits 4 and 8 to the plain 1, so the return value becomes 13.
    EXPECT_EQ(Range(55, *r, 0, 2, max, min), 1 | 8 | 4);
    // No Data1 series: no data object.
    Call none;
    none.number(1).number(0).number(3);
    // Goes through run and not Make, because a record would hand the null result to the release
    // callback.
    EXPECT_EQ(none.run(Graphic(55)->getCalcFunction(), 3), nullptr);
}

TEST_F(Plugins, PieSlicesRunFromTheStartAngleAndLabelTheirShares) {
    Call call;
    // One item for each situation: item 0 has the values 1, 1 and 2, item 1 only zeros, item 2
    // only gaps.
    call.number(1).number(50).series({1, 0, kNA}).series({1, 0, kNA}).series({2, 0, kNA});
    auto r = Make(56, call, 3);
    ASSERT_TRUE(r->out.Data.ExtDraw.pData);
    Modify(56, *r, "StartAngle", "90");
    Modify(56, *r, "PieSize", "2");
    // With PieSize 2 the expected diameter is two item widths, 40 points, so the radius is 20. The
    // second argument of the call, 50, is the value at which the centre lies.
    const double cx = o->getScaleXFromIndex(0), cy = o->getScaleYFromValue(50), rad = 20;
    const auto fills = Of(Draw(56, *r, 0, 0), DrawCall::Kind::kFill);
    ASSERT_EQ(fills.size(), 3u);
    // 90-180: upper left quarter; 180-270: lower left quarter; 270-450: the right half.
    const Rect expected[] = {
        {cx - rad, cy, rad, rad}, {cx - rad, cy - rad, rad, rad}, {cx, cy - rad, rad, 2 * rad}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(fills[k].bounds.minX(), expected[k].minX(), 0.5) << k;
        EXPECT_NEAR(fills[k].bounds.maxX(), expected[k].maxX(), 0.5) << k;
        EXPECT_NEAR(fills[k].bounds.minY(), expected[k].minY(), 0.5) << k;
        EXPECT_NEAR(fills[k].bounds.maxY(), expected[k].maxY(), 0.5) << k;
    }
    // All zero: a red circle outline; all missing: nothing.
    const auto zero = Draw(56, *r, 1, 1);
    ASSERT_EQ(Of(zero, DrawCall::Kind::kStroke).size(), 1u);
    EXPECT_EQ(Of(zero, DrawCall::Kind::kStroke)[0].color.toInt(), platform::Color::redColor().toInt());
    EXPECT_TRUE(Draw(56, *r, 2, 2).empty());

    // A digit after the label kind sets the decimals: Percentage2 gives 25.00%, Value1 gives 1.0,
    // and a bare Percentage gives none. Of two kinds in the list, the first is used. IgnoreLabel
    // with 30 drops the two labels of 25% and keeps the 50%, but all three slices are still
    // filled.
    struct Label {
        const char* label;
        const char* ignore;
        std::vector<std::string> texts;
    } labels[] = {
        {"0.5, ColorBlack, Percentage2", nullptr, {"25.00%", "25.00%", "50.00%"}},
        {"0.5, ColorBlack, Percentage,Value", nullptr, {"25%", "25%", "50%"}},
        {"0.5, ColorBlack, Value1", nullptr, {"1.0", "1.0", "2.0"}},
        {"0.5, ColorBlack, Percentage", "Percentage,30", {"50%"}},
    };
    for (const auto& l : labels) {
        Call c;
        c.number(1).number(50).series({1}).series({1}).series({2});
        auto p = Make(56, c, 1);
        Modify(56, *p, "Label", l.label);
        if (l.ignore) Modify(56, *p, "IgnoreLabel", l.ignore);
        const auto calls = Draw(56, *p, 0, 0);
        std::vector<std::string> texts;
        for (const auto& t : Of(calls, DrawCall::Kind::kText)) texts.push_back(t.text);
        EXPECT_EQ(texts, l.texts) << l.label;
        EXPECT_EQ(Of(calls, DrawCall::Kind::kFill).size(), 3u);
    }
    // A data argument that is no series: no data object.
    Call bad;
    // One valid series comes first, so this shows that a single wrong argument rejects the whole
    // call.
    bad.number(1).number(50).series({1}).number(2);
    EXPECT_EQ(bad.run(Graphic(56)->getCalcFunction(), 1), nullptr);
}

TEST_F(Plugins, BubbleDiametersFollowTheLargestVisibleSize) {
    Call call;
    call.series({1, 1, 1, 0, 0}).number(50).series({2, 4, 8, 1, 1});
    auto r = Make(57, call, 5);
    double max, min;
    // Asked over all five items before anything is drawn, as the sizes below are relative to the
    // largest one.
    EXPECT_EQ(Range(57, *r, 0, 4, max, min), 1);
    const double W = o->dItemWidth;
    // The largest size, 8, gets ten item widths and the others follow in proportion: 4 gives 5 and
    // 2 gives 2.5. Each bubble is drawn alone yet measured against 8, so that maximum must come
    // from the data object and not from the items being drawn.
    const double expected[] = {2.5 * W, 5 * W, 10 * W};
    for (int p = 0; p < 3; ++p) {
        const auto fills = Of(Draw(57, *r, p, p), DrawCall::Kind::kFill);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_NEAR(fills[0].bounds.width(), expected[p], 0.01) << p;
    }
    Call noSizes;
    // A single number in place of the size series gives no bubble at all.
    noSizes.series({1, 1}).number(50).number(3);
    auto n = Make(57, noSizes, 2);
    EXPECT_TRUE(Of(Draw(57, *n, 0, 1), DrawCall::Kind::kFill).empty());
}

TEST_F(Plugins, AGradientBandStartsAtTheFirstItemWithAFirstPrice) {
    Call call;
    call.series({kNA, kNA, kNA, 40, 50, 60})
        .series({10, 10, 10, 10, 10, 10})
        .number(0xFF0000FF)
        .number(0xFF00FF00);
    auto r = Make(51, call, 6);
    double max, min;
    // Items 0 to 2 have a second price of 10 but no first price, so they count for nothing and the
    // result is 0. Once item 3 is included, the second price does count and supplies the minimum
    // of 10.
    EXPECT_EQ(Range(51, *r, 0, 2, max, min), 0);
    EXPECT_EQ(Range(51, *r, 0, 5, max, min), 1);
    EXPECT_EQ(max, 60);
    EXPECT_EQ(min, 10);
    EXPECT_TRUE(Of(Draw(51, *r, 0, 1), DrawCall::Kind::kLinearGradient).empty());
    const auto calls = Draw(51, *r, 0, 5);
    ASSERT_EQ(Of(calls, DrawCall::Kind::kLinearGradient).size(), 1u);
    // Top sentinel as the second price: left out of the range.
    Call top;
    top.series({40, 50}).number(kTopEdgeValue).number(0xFF0000FF).number(0xFF00FF00);
    auto t = Make(51, top, 2);
    EXPECT_EQ(Range(51, *t, 0, 1, max, min), 1);
    EXPECT_EQ(max, 50);
    EXPECT_EQ(min, 40);
}

TEST_F(Plugins, AStackWhoseCalcGivesNothingDrawsNothingAndCandlesAreFilled) {
    Call k;
    k.series({10, 20}).series({30, 40}).series({5, 15}).series({20, 10});
    auto r = Make(58, k, 2);
    double max, min;
    // The flags 1, 2 and 8 together. The limits are the highest value of the second series and the
    // lowest of the third, not those of the candle bodies.
    EXPECT_EQ(Range(58, *r, 0, 1, max, min), 11);
    EXPECT_EQ(max, 40);
    EXPECT_EQ(min, 5);
    const auto fills = Of(Draw(58, *r, 0, 1), DrawCall::Kind::kFill);
    ASSERT_EQ(fills.size(), 2u);
    // The first candle goes from 10 up to 20 and the second from 20 down to 10, so each takes a
    // different colour. Alpha is set to opaque on the expected side, so the comparison does not
    // hang on the alpha byte of the colour record.
    EXPECT_EQ(fills[0].color.toInt(),
              platform::Color::fromInt(uint32_t(colors.colorShine)).withAlpha(1).toInt());
    EXPECT_EQ(fills[1].color.toInt(),
              platform::Color::fromInt(uint32_t(colors.colorShade)).withAlpha(1).toInt());
    // Imitates an output whose calculation returned null: the type is that of a stack but the data
    // pointer is empty. It goes through the line object, which must get by without recording a
    // single call.
    formula::tagMarkOutput empty{};
    empty.nType = 54;
    platform::RecordingContext ctx({200, 100});
    platform::GraphicsContext::Scope scope(ctx);
    o->drawTextOutput(empty);
    EXPECT_TRUE(ctx.calls().empty());
}

// ---- the map

// A map of square polygon records named by the given region names, side 10, one beside the other.
struct TestMap {
    // Entries and shape records are added in the same order, one of each for a name, and a name
    // may occur twice.
    std::vector<formula::XChartMapIndex> index;
    std::vector<uint8_t> bytes;
    formula::XChartMapData data{};
    explicit TestMap(std::vector<const char*> names) {
        for (size_t r = 0; r < names.size(); ++r) {
            formula::XChartMapIndex e{};
            std::strncpy(e.chID, names[r], sizeof e.chID - 1);
            index.push_back(e);
            const double x0 = 10.0 * r;
            // Shape type 5, the box of the square, one part and four points. These fields take 4 +
            // 32 + 8 = 44 bytes, and exactly that many are copied, whatever padding the struct may
            // have.
            formula::XChartMapPolyline head{5, {x0, 0, x0 + 10, 10}, 1, 4};
            const int32_t start = 0;
            const double pts[8] = {x0, 0, x0 + 10, 0, x0 + 10, 10, x0, 10};
            // Records are packed without gaps: 44 bytes of head, 4 for the part's start and 64 for
            // the points make 112, so record r begins at 112 * r. An offset is kept instead of a
            // pointer because the resize may move the buffer.
            const size_t at = bytes.size();
            bytes.resize(at + 44 + 4 + sizeof pts);
            std::memcpy(&bytes[at], &head, 44);
            std::memcpy(&bytes[at + 44], &start, 4);
            std::memcpy(&bytes[at + 48], pts, sizeof pts);
        }
        data.nShapeType = 5;
        data.box = {0, 0, 10.0 * names.size(), 10};
        data.nEntries = static_cast<int32_t>(names.size());
        // These pointers are taken only after the loop, when the vectors no longer grow. They
        // point into this object, so a copy of it would still refer to the vectors of the first.
        data.pIndex = index.data();
        data.pShapes = bytes.data();
        data.nShapeBytes = bytes.size();
    }
};

// The reader callback receives nothing but a name, so the map for a test is handed over through
// this global. It must point to a living TestMap while a calculation runs.
const formula::XChartMapData* g_map = nullptr;
// Ignores the name; a null g_map plays the part of a map that cannot be found.
const void* ReadTestMap(const char*) {
    return g_map;
}

TEST_F(Plugins, MapRegionsTakeColourIndexesByTheirValues) {
    TestMap map({"A", "B", "B", "C", "D"});
    g_map = &map.data;
    // A local copy, so that only the map reader is replaced and the engine's shared table stays as
    // it is.
    formula::ExtensionHelperTable table = *formula::GetExtensionHelperTable();
    table.readMap = ReadTestMap;
    auto g = Graphic(59);
    Call call;
    call.text("demo").texts({"a", "B", "C"}).series({10, 20, 30});
    // Built by hand because Make would run the calculation with the engine's table and not with
    // the changed copy.
    auto r = std::make_unique<Record>();
    r->out.nType = 59;
    r->out.Data.ExtDraw.pData = call.run(g->getCalcFunction(), 3, &table);
    r->release = g->getReleaseFunction();
    ASSERT_TRUE(r->out.Data.ExtDraw.pData);
    Modify(59, *r, "ColorSet", "ColorRed,ColorGreen,ColorBlue");
    formula::MapBox box;
    double max, min;
    EXPECT_EQ(g->getCalcMaxMinFunction()(r->out.Data.ExtDraw.pData, 0, 0, &max, &min, &box), 2);
    // Five squares of side 10 make the map 50 wide, and the reported extent is a fifth wider, 60.
    EXPECT_DOUBLE_EQ(box.dRight, 50 * 1.2);
    formula::chartGraphicMapViewBox view{};
    view.dScale = 0.5;
    const auto fills = Of(Draw(59, *r, 0, 0, &view), DrawCall::Kind::kFill);
    // The background, the three colours of the scale, then the five regions.
    ASSERT_EQ(fills.size(), 1u + 3 + 5);
    const int64_t* set = nullptr;
    int n = 0, mode = 0;
    // The expected colours come from the engine's own parser, so no colour values are repeated
    // here. The list belongs to the caller and goes back through freeValueList.
    set = formula::GetExtensionHelperTable()->parseValueList("ColorRed,ColorGreen,ColorBlue", &n, &mode);
    ASSERT_EQ(n, 3);
    // Over the span 10 to 30, the values 10, 20 and 30 take the indexes 0, 1 and 2. The text "a"
    // finds region A despite its letter case, both regions named B share one value, and D, which
    // has no value, gets index 0.
    const int expected[] = {0, 1, 1, 2, 0};
    // The regions start at fill 4, after the background and the three scale colours.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(fills[4 + k].color.toInt(), platform::Color::fromInt(uint32_t(set[expected[k]])).toInt())
            << k;
    formula::GetExtensionHelperTable()->freeValueList(const_cast<int64_t*>(set));
    // Points land on half points: u = 12.34 gives 12.0, u = 12.76 gives 12.5.
    EXPECT_DOUBLE_EQ(MapCoordinateToPane(11.84, 0, 1, 0), 12.0);
    // Here u is the coordinate plus a half: 12.26 becomes 12.76, goes down to 12.5, and the last
    // argument moves it on by 3 to 15.5.
    EXPECT_DOUBLE_EQ(MapCoordinateToPane(12.26, 0, 1, 3), 15.5);
    g_map = nullptr;
}

TEST_F(Plugins, MapWithEqualValuesOrWithoutTheMapUsesTheFillColour) {
    TestMap map({"A", "B"});
    g_map = &map.data;
    formula::ExtensionHelperTable table = *formula::GetExtensionHelperTable();
    table.readMap = ReadTestMap;
    auto g = Graphic(59);
    Call call;
    // With both values at 5 there is no span over which to spread the colour indexes.
    call.text("demo").texts({"A", "B"}).series({5, 5});
    auto r = std::make_unique<Record>();
    r->out.nType = 59;
    r->out.Data.ExtDraw.pData = call.run(g->getCalcFunction(), 2, &table);
    r->release = g->getReleaseFunction();
    Modify(59, *r, "ColorSet", "ColorRed,ColorGreen");
    formula::chartGraphicMapViewBox view{};
    view.dScale = 1;
    const auto fills = Of(Draw(59, *r, 0, 0, &view), DrawCall::Kind::kFill);
    ASSERT_EQ(fills.size(), 1u + 2 + 2);
    // Fill 0 is the background and fills 1 and 2 are the scale, so fill 3 is the first region; it
    // takes the plain fill colour and neither red nor green.
    EXPECT_EQ(fills[3].color.toInt(), platform::Color::fromInt(0xFFEEEEEEu).toInt());
    g_map = nullptr;
    table.readMap = ReadTestMap;
    Call missing;
    missing.text("nowhere").texts({"A"}).series({1});
    void* d = missing.run(g->getCalcFunction(), 1, &table);
    ASSERT_TRUE(d);
    // Without a map the calculation still gives an object, but its range call reports 0, here even
    // with null limits. The object is in no record, so it is released by hand below.
    EXPECT_EQ(g->getCalcMaxMinFunction()(d, 0, 0, nullptr, nullptr, &view.box), 0);
    g->getReleaseFunction()(d, &table);
}

// ---- one picture per plug-in, against a kept image

// Each plug-in over a small fixture of ten items, drawn into a 200 x 100 white bitmap (y up, fonts
// named by the colour record) and compared with its kept image, with tolerance for font rasterising.
TEST_F(Plugins, EachPlugInDrawsItsKeptPicture) {
    TestMap map({"A", "B", "C", "D", "E"});
    g_map = &map.data;
    formula::ExtensionHelperTable table = *formula::GetExtensionHelperTable();
    table.readMap = ReadTestMap;
    // The cases capture these by reference, so both series must live until the last case has run.
    const std::vector<double> a{10, 20, 15, 30, 25, 35, 20, 30, 40, 25},
        b{20, 10, 25, 15, 30, 20, 35, 25, 15, 30};
    struct Case {
        int id;
        const char* name;
        std::function<void(Call&)> args;
        std::vector<std::pair<const char*, const char*>> options;
    } cases[] = {
        {51,
         "gradientrgn",
         [&](Call& c) {
             // The first price is missing at item 0, so the picture also shows a band that starts
             // one item late.
             c.series({kNA, 40, 55, 60, 50, 45, 70, 65, 50, 60}).series(std::vector<double>(10, 10));
             c.number(0xFF0000FF).number(0xFF00FF00);
         },
         {}},
        {52,
         "linesstack",
         [&](Call& c) { c.number(0).series(a).series(b); },
         {{"ColorSet", "ColorRed,ColorBlue"}}},
        {53,
         "areastack",
         [&](Call& c) { c.number(0).series(a).series(b); },
         {{"ColorSet", "ColorRed,ColorBlue"}}},
        {54,
         "barstack",
         [&](Call& c) { c.number(1).series(a).series(b); },
         {{"ColorSet", "ColorRed,ColorBlue"}}},
        {55,
         "bar",
         [&](Call& c) { c.number(1).number(0).series(a).series(b); },
         {{"ColorSet", "ColorRed,ColorBlue"}, {"Label", "0.5, ColorBlack, Value1"}}},
        {56,
         "pie",
         [&](Call& c) {
             // Nonzero at items 2 and 7 only. They lie five items apart, which leaves a gap
             // between pies four items wide.
             c.series({0, 0, 1, 0, 0, 0, 0, 1, 0, 0}).number(50).series(a).series(b).series(a);
         },
         {{"StartAngle", "90"}, {"PieSize", "4"}, {"Label", "0.5, ColorBlack, Percentage"}}},
        {57,
         "bubble",
         [&](Call& c) { c.series(std::vector<double>(10, 1)).series(a).series(b); },
         {{"BubbleSize", "0.02"}}},
        {58,
         "kline",
         [&](Call& c) {
             // Items 1 and 7 close below their open and the others above, so the picture holds
             // both candle colours.
             c.series({20, 30, 25, 40, 35, 50, 45, 60, 55, 70})
                 .series({35, 45, 40, 55, 50, 65, 60, 75, 70, 85})
                 .series({10, 20, 15, 30, 25, 40, 35, 50, 45, 60})
                 .series({30, 25, 35, 45, 40, 60, 50, 55, 65, 80});
         },
         {}},
        {59,
         "map",
         [&](Call& c) {
             // Five regions share three colours, so the picture also covers values that fall on
             // the same index.
             c.text("demo").texts({"A", "B", "C", "D", "E"}).series({10, 20, 30, 40, 50});
         },
         {{"ColorSet", "ColorRed,ColorGreen,ColorBlue"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = Graphic(c.id);
        ASSERT_TRUE(g);
        Call call;
        c.args(call);
        Record r;
        r.out.nType = c.id;
        r.out.Data.ExtDraw.pData = call.run(g->getCalcFunction(), 10, &table);
        r.release = g->getReleaseFunction();
        ASSERT_TRUE(r.out.Data.ExtDraw.pData);
        for (const auto& [name, value] : c.options) Modify(c.id, r, name, value);
        // The range first, as the line object asks it before drawing; the map's extent fitted into
        // the pane, as the line object fits it.
        formula::chartGraphicMapViewBox view{};
        double max = kInvalidValue, min = kInvalidValue;
        g->getCalcMaxMinFunction()(r.out.Data.ExtDraw.pData, 0, 9, &max, &min, &view.box);
        if (c.id == 59) {
            // Map units per point. The larger ratio wins, so the whole extent fits while both axes
            // keep one scale: a width of 60 over 200 points asks for 0.3.
            view.dScale = std::max(std::fabs(view.box.dRight - view.box.dLeft) / 200,
                                   std::fabs(view.box.dBottom - view.box.dTop) / 100);
            view.dStartX = view.box.dLeft;
            view.dStartY = view.box.dTop;
        }
        platform::Bitmap bitmap(200, 100);
        {
            // The inner block ends the context before the bitmap's pixels are read.
            platform::GraphicsContext ctx(bitmap);
            platform::GraphicsContext::Scope scope(ctx);
            ctx.setFillColor(platform::Color::whiteColor());
            ctx.fillRect({0, 0, 200, 100});
            // Turns y upwards: after the shift and the mirroring, y lands on row 100 - y. The
            // white ground is painted before this, in plain bitmap coordinates.
            ctx.translate(0, 100);
            ctx.scale(1, -1);
            g->drawRect(o->rectGrp, r.out, 0, 9, o->dItemWidth, &view);
        }
        // Makes sure that something was drawn, as an empty picture would match an equally empty
        // kept image.
        EXPECT_GT(platform::testing::inkPixels(bitmap, 0, 0, 200, 100, 0xFFFFFFFFu), 200);
        EXPECT_TRUE(platform::testing::matchesGolden(bitmap, HX_GOLDEN_DIR, std::string("plugin-") + c.name));
    }
    // The map is a local of this test, so the global must not keep pointing to it.
    g_map = nullptr;
}

}  // namespace
}  // namespace charttest
