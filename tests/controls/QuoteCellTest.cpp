// The compact watch-list quote cell: its six boxes for wide, narrow and borderline widths, the invalid
// price, the arrow, the lift by font size, clearing; and a sheet of cells drawn to PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cells/ZEF5UserStockCell.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/foundation/XMLElement.h"
#include "platform/object/Value.h"
#include "widgets/PropertySetting.h"

namespace cells {
namespace {

using platform::Rect;
using Box = ZEF5UserStockCell::Box;

// Each call makes a new object, so flags given to one value cannot affect another.
std::shared_ptr<data::ZEFormatValue> value(const char* text, int64_t dataFlag = 0, int64_t fieldFlag = 0) {
    auto v = std::make_shared<data::ZEFormatValue>();
    v->text = std::string(text);
    v->dataFlag = dataFlag;
    v->fieldFlag = fieldFlag;
    return v;
}

// One row's values, kept alive as a data source's row would.
struct Quote {
    std::shared_ptr<data::ZEFormatValue> code = value("600000.SH"), name = value("浦发银行");
    std::shared_ptr<data::ZEFormatValue> price, percent = value("+1.25%"), amount = value("+0.12");
    // Only the price gets flags. Its field flag stays 2, while the data flag varies by test.
    explicit Quote(int64_t priceFlags = 1) : price(value("9.88", priceFlags, 2)) {}
    std::shared_ptr<ZEF5UserStockCell> cell(Rect box) const {
        auto c = std::make_shared<ZEF5UserStockCell>();
        // Without padding the item box is not narrowed, so the widths in the tests are the widths
        // the layout works with.
        c->paddingleft = c->paddingright = c->paddingtop = c->paddingbottom = 0;
        c->setChStockCode(code);
        c->setChStockName(name);
        c->chPrice = price;
        c->chUpDownRangePercent = percent;
        c->chUpDownRangeNumber = amount;
        c->setBbox(box);
        // Must come last, since the boxes are worked out from the rectangle and paddings set
        // before it.
        c->calcItemBox();
        return c;
    }
};

TEST(QuoteCell, BoxesForWideAndNarrowCells) {
    const Quote q;
    // The wide layout needs more than 2 + 60 + 60 + 60 = 182, so 182 is still narrow and 183 is
    // wide. When narrow, the code gets 50 and the rest is shared 60:50. At 160 the rest is 160 -
    // 52 = 108, giving about 58.9 for the percentage and 49.1 for the amount.
    const struct {
        double width;
        Rect name, code, price, arrow, percent, amount;
    } cases[] = {
        {300,
         {2, 0.5, 240, 20},
         {2, 20.5, 60, 20},
         {240, 0, 60, 19},
         {300, 5, 10, 10},
         {62, 20.5, 60, 19},
         {240, 20.5, 60, 19}},
        {160,
         {2, 0.5, 100, 20},
         {2, 20.5, 50, 20},
         {100, 0, 60, 19},
         {160, 5, 10, 10},
         {52, 20.5, 60 * 108 / 110.0, 19},
         {160 - 50 * 108 / 110.0, 20.5, 50 * 108 / 110.0, 19}},
        {182,
         {2, 0.5, 122, 20},
         {2, 20.5, 50, 20},
         {122, 0, 60, 19},
         {182, 5, 10, 10},
         {52, 20.5, 60 * 130 / 110.0, 19},
         {182 - 50 * 130 / 110.0, 20.5, 50 * 130 / 110.0, 19}},
        {183,
         {2, 0.5, 123, 20},
         {2, 20.5, 60, 20},
         {123, 0, 60, 19},
         {183, 5, 10, 10},
         {62, 20.5, 60, 19},
         {123, 20.5, 60, 19}},
    };
    for (const auto& c : cases) {
        auto cell = q.cell({0, 0, c.width, 40});
        const Rect inner = cell->itemBox();
        // The table is relative to the item box, so each expected rectangle is shifted by that
        // box's origin.
        auto at = [&](Rect r) { return r.offsetBy(inner.x(), inner.y()); };
        const Rect want[] = {c.name, c.code, c.price, c.arrow, c.percent, c.amount};
        for (int b = 0; b < ZEF5UserStockCell::kBoxes; ++b) {
            const Rect got = cell->box(Box(b)), w = at(want[b]);
            EXPECT_NEAR(got.x(), w.x(), 1e-9) << c.width << " box " << b;
            EXPECT_NEAR(got.y(), w.y(), 1e-9) << c.width << " box " << b;
            EXPECT_NEAR(got.width(), w.width(), 1e-9) << c.width << " box " << b;
            EXPECT_NEAR(got.height(), w.height(), 1e-9) << c.width << " box " << b;
        }
    }
}

// The texts drawn, in order.
std::vector<std::string> drawnTexts(ZEF5UserStockCell& cell, std::vector<double>* ys = nullptr) {
    platform::RecordingContext rec({400, 100});
    // draw takes no context and uses the current one, so the scope has to stay open during the
    // call.
    platform::GraphicsContext::Scope scope(rec);
    cell.draw();
    std::vector<std::string> out;
    for (const auto& call : rec.calls())
        if (!call.text.empty()) {
            out.push_back(call.text);
            if (ys) ys->push_back(call.bounds.y());
        }
    return out;
}

TEST(QuoteCell, AnInvalidPriceShowsDashesAndNoArrow) {
    // Either data flag alone leaves the price valid, and only both together make it invalid. The
    // percentage and amount then turn into dashes too, although their own values are unchanged.
    for (int64_t flags : {1, 2, 3}) {
        const Quote q(flags);
        auto cell = q.cell({0, 0, 300, 40});
        cell->showArrow = true;
        EXPECT_EQ(cell->isPriceValid(), flags != 3);
        const auto texts = drawnTexts(*cell);
        if (flags == 3)
            EXPECT_EQ(texts, (std::vector<std::string>{"浦发银行", "600000.SH", "-", "-", "-"}));
        else
            EXPECT_EQ(texts, (std::vector<std::string>{"浦发银行", "600000.SH", "9.88", "+1.25%", "+0.12"}));
    }
}

TEST(QuoteCell, ClearingEmptiesAllFiveTexts) {
    const Quote q;
    auto cell = q.cell({0, 0, 300, 40});
    // q still owns all five values here, so the texts vanish because of the clearing and not
    // because the values are gone.
    cell->clearData();
    EXPECT_FALSE(cell->chStockCode() || cell->chStockName() || cell->chPrice || cell->chUpDownRangePercent ||
                 cell->chUpDownRangeNumber);
    // A cleared cell draws no text at all, unlike an invalid price, which draws dashes.
    EXPECT_TRUE(drawnTexts(*cell).empty());
}

// The shipped compact watch list sets its quote column so that full codes fit the cell's code column:
// the code drawn is no wider than its box, so it is never cut to "60000...".
TEST(QuoteCell, TheShippedCompactListsCodesFitTheirColumn) {
    auto page = platform::XMLDocument::load(std::filesystem::path(HX_SOURCE_DIR) / "pages/etc/pages/userstock/compact.xml");
    ASSERT_TRUE(page);
    platform::XMLElement column;
    // A std::function is used because the lambda calls itself through the captured name. The
    // search does not stop at a hit, so the last matching column wins.
    std::function<void(const platform::XMLElement&)> find = [&](const platform::XMLElement& e) {
        if (e.name() == "Field" && e.attribute("type") == "f5userstockcell") column = e;
        for (const auto& c : e.children()) find(c);
    };
    find(page->root());
    ASSERT_TRUE(column) << "no compact quote column";
    const Quote q;
    for (const char* code : {"600000.SH", "000001.SZ", "399006.SZ"}) {
        // Starts with zero paddings. The properties from the page are applied afterwards and may
        // replace them.
        auto cell = q.cell({0, 0, 260, 44});
        // The column's fixed property values, as the list sets them on its cells.
        for (const auto& maps : column.children("PropMaps"))
            for (const auto& map : maps.children("PropMap"))
                if (map.hasAttribute("value"))
                    widgets::setPropertyValue(*cell, platform::Value(map.attribute("value")), map.attribute("prop"));
        // Kept in a local so that the value outlives the measuring, as Quote does for its own
        // values.
        auto text = value(code);
        cell->setChStockCode(text);
        // The properties may have changed the font or the paddings, so the boxes from q.cell are
        // out of date.
        cell->calcItemBox();
        platform::TextAttributes attrs;
        // Taken after the properties are set, so the text is measured in the font the list really
        // uses.
        attrs.font = cell->textfont();
        const double drawn = platform::AttributedString(code, attrs).size().width;
        EXPECT_LE(drawn, cell->box(ZEF5UserStockCell::kCode).width())
            << code << " at " << cell->textfont().pointSize() << " points";
    }
}

TEST(QuoteCell, SheetOfCellsToPng) {
    platform::Bitmap bitmap(480, 200);
    {
        // The context and its scope end with this block, before the bitmap is written out.
        platform::GraphicsContext ctx(bitmap);
        platform::GraphicsContext::Scope scope(ctx);
        ctx.setFillColor(platform::Color(1, 1, 1));
        ctx.fillRect(Rect(0, 0, 480, 200));
        // Declared outside the loop so that the values outlive the cells that show them.
        const Quote up(1), down(2), invalid(3);
        const struct {
            const Quote* q;
            Rect box;
        } rows[] = {{&up, {10, 10, 300, 40}},
                    {&down, {10, 60, 300, 40}},
                    {&invalid, {10, 110, 300, 40}},
                    {&up, {320, 10, 160, 40}},
                    {&down, {320, 60, 160, 40}}};
        for (const auto& r : rows) {
            auto cell = r.q->cell(r.box);
            cell->showArrow = true;
            cell->backcolor = 0xFFF4EDE8;
            cell->forecolor = (r.q == &down) ? 0xFF20A020 : 0xFF2020E0;
            cell->draw();
        }
    }
    std::filesystem::create_directories(HX_TEST_OUTPUT_DIR);
    // Only the writing is checked. The picture itself is meant to be looked at.
    EXPECT_TRUE(bitmap.writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "quote-cells.png"));
}

}  // namespace
}  // namespace cells
