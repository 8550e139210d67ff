// The same-sub-view grid on pages: one template over many records, from the loopback data server's
// quotes or from the page's own parameters; resizing parks and reuses sub-views.
#include <gtest/gtest.h>

#include <string>

#include "containers/ZEUISameSubViewBase.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEUIView.h"

namespace gridtest {

// A cell that shows the code and price it is bound to, and counts its instances.
class GridCell : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
    static inline int made = 0;
    std::string zelkcode, match, market;
    GridCell() { ++made; }
    void drawRect(const platform::Rect& dirty) override {
        ZEUIView::drawRect(dirty);
        platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
        ctx.setFillColor(platform::Color::fromInt(0xFFF0E0D0));
        ctx.fillRect(bounds());
        platform::TextAttributes text;
        text.font = platform::Font::systemFont(12);
        platform::AttributedString(zelkcode + " " + match + " " + market, text).drawAtPoint(ctx, {4, 4});
    }
};

HX_CLASS(GridCell) {
    c.declare({
        property("zelkcode", &GridCell::zelkcode),
        property("match", &GridCell::match),
        property("market", &GridCell::market),
    });
}

namespace {

[[maybe_unused]] const bool kCellAlias =
    page::ZERegisterWidgets::getInstance().registerWidgetsClass("gridcell", "GridCell");

using containers::ZEUISameSubViewBase;

std::shared_ptr<ZEUISameSubViewBase> gridOf(const std::shared_ptr<page::ZEUIPage>& page) {
    return std::dynamic_pointer_cast<ZEUISameSubViewBase>(page->getWidgets("grid"));
}

std::vector<bool> shown(const ZEUISameSubViewBase& g) {
    std::vector<bool> out;
    for (const auto& v : g.templateSubViews()) out.push_back(!v->isHidden());
    return out;
}

std::string codeOf(const std::shared_ptr<platform::View>& v) {
    auto cell = std::dynamic_pointer_cast<GridCell>(v);
    return cell ? cell->zelkcode : "?";
}

const char* kQuoteGrid = R"(<page name="quotegrid">
  <samesubviewbasecontainer name="grid" subViewNeedInfo=" zelkcode , ,match" oneToManyInfo="market">
    <sdbs><sdb name="q" sql="select top 5 zelkcode, match from md.quote"/></sdbs>
    <dataSource name="ds" dataProviderName="q"/>
    <template name="cell"><gridcell name="cell"/></template>
    <parameter name="market" value="SH;SZ"/>
  </samesubviewbasecontainer>
  <constraints>
    <vfl format="H:|-(0)-[grid(300)]" views="grid"/>
    <vfl format="V:|-(0)-[grid(150)]" views="grid"/>
  </constraints>
</page>)";

TEST(GridPage, QuoteRowsFillTheFirstSubViewsAndResizingReusesThem) {
    kit::PageKit kit;
    auto page = kit.load(kQuoteGrid);
    ASSERT_TRUE(page);
    auto grid = gridOf(page);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->perRecordKeys(), (std::vector<std::string>{"zelkcode", "match"}));
    ASSERT_EQ(grid->templateSubViews().size(), 9u);
    kit.show(page, {320, 170});
    ASSERT_TRUE(kit.waitUntil([&] { return grid->allBindData().size() == 5; }));
    EXPECT_EQ(shown(*grid), (std::vector<bool>{true, true, true, true, true, false, false, false, false}));
    const auto views = grid->templateSubViews();
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(codeOf(views[i]), grid->allBindData()[i].at("zelkcode")) << i;
        EXPECT_FALSE(codeOf(views[i]).empty());
        // A shared parameter gives every sub-view its first value.
        EXPECT_EQ(std::dynamic_pointer_cast<GridCell>(views[i])->market, "SH");
    }
    kit.window()->layoutIfNeeded();
    // Cells: (300 - 4 - 4) / 3 wide, in row-major order.
    EXPECT_DOUBLE_EQ(views[4]->frame().x(), 2 + (292.0 / 3 + 2));
    EXPECT_DOUBLE_EQ(views[4]->frame().y(), 2 + (142.0 / 3 + 2));
    kit.window()->displayIfNeeded();
    kit.render("grid-quotes.png");

    const int made = GridCell::made;
    grid->setCurrentRowCol(std::string("2,2"));
    EXPECT_EQ(grid->templateSubViews().size(), 4u);
    ASSERT_EQ(grid->cachedSubViews().size(), 5u);
    EXPECT_EQ(grid->cachedSubViews().front(), views[4]);
    grid->setCurrentRowCol(std::string("3,3"));
    EXPECT_EQ(grid->templateSubViews(), views);
    EXPECT_EQ(GridCell::made, made);
    EXPECT_EQ(shown(*grid), (std::vector<bool>{true, true, true, true, true, false, false, false, false}));

    // Above the maximum, or without two parts: the size stays.
    grid->setCurrentRowCol(std::string("60,2"));
    EXPECT_EQ(grid->currentRowAndCol(), (ZEUISameSubViewBase::RowCol{3, 3}));
    EXPECT_EQ(grid->currentRowCol().value_or(""), "60,2");
    grid->setCurrentRowCol(std::string("-1,2"));
    EXPECT_EQ(grid->currentRowAndCol(), (ZEUISameSubViewBase::RowCol{3, 3}));
    grid->setCurrentRowCol(std::string("4"));
    EXPECT_EQ(grid->currentRowCol().value_or(""), "-1,2");

    // A page step: the next records, from the first visible index on.
    grid->firstVisibleViewIndex = 3;
    grid->changePage();
    EXPECT_EQ(shown(*grid), (std::vector<bool>{true, true, false, false, false, false, false, false, false}));
    EXPECT_EQ(codeOf(views[0]), grid->allBindData()[3].at("zelkcode"));
    EXPECT_EQ(grid->mousePositionInView({1, 1}), nullptr);  // margin
    EXPECT_EQ(grid->mousePositionInView({10, 10}), views[0]);
}

TEST(GridPage, ParameterValuesMakeTheRecords) {
    kit::PageKit kit;
    auto page = kit.load(R"(<page name="local">
  <samesubviewbasecontainer name="grid" subViewNeedInfo="zelkcode">
    <template><gridcell name="cell"/></template>
    <parameter name="zelkcode" value="x;y"/>
    <parameter name="match"/>
  </samesubviewbasecontainer>
  <constraints>
    <vfl format="H:|-(0)-[grid(300)]" views="grid"/>
    <vfl format="V:|-(0)-[grid(150)]" views="grid"/>
  </constraints>
</page>)");
    ASSERT_TRUE(page);
    auto grid = gridOf(page);
    kit.show(page, {320, 170});
    std::vector<std::string> codes;
    for (const auto& v : grid->templateSubViews()) codes.push_back(codeOf(v));
    EXPECT_EQ(codes, (std::vector<std::string>{"x", "y", "y", "y", "y", "y", "y", "y", "y"}));
    EXPECT_EQ(shown(*grid), std::vector<bool>(9, true));
    kit.window()->layoutIfNeeded();
    kit.window()->displayIfNeeded();
    kit.render("grid-parameters.png");
}

TEST(Grid, FocusWrapsAmongShownRecords) {
    kit::PageKit kit;
    auto page = kit.load(R"(<page name="focus">
  <samesubviewbasecontainer name="grid" subViewNeedInfo="zelkcode" currentRowCol="2,2">
    <template><gridcell name="cell"/></template>
    <parameter name="zelkcode" value="a;b;c;d"/>
  </samesubviewbasecontainer>
</page>)");
    ASSERT_TRUE(page);
    auto grid = gridOf(page);
    kit.show(page, {320, 170});
    grid->currentFocusViewIndex = 3;
    grid->nextFocusView(true);
    EXPECT_EQ(grid->currentFocusViewIndex, 0);
    grid->nextFocusView(false);
    EXPECT_EQ(grid->currentFocusViewIndex, 3);
    grid->frontLayer()->setFocusViewBorderWidth(0);
    EXPECT_DOUBLE_EQ(grid->frontLayer()->focusViewBorderWidth(), 1.0);
}

}  // namespace
}  // namespace gridtest
