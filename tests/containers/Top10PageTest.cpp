// The top-10 board over the loopback data server's holder board: a caption and a list per report,
// stacked and scrolled by its bar.
#include <gtest/gtest.h>

#include <string>

#include "containers/ZEUIScrollerBarInContainer.h"
#include "containers/ZEUITop10Sharehd.h"
#include "data/ZEDataProvider.h"
#include "data/ZETreerptDataSource.h"
#include "list/ZEUIListView.h"
#include "page/ZEUIPage.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"

namespace {

using containers::ZEUITop10Sharehd;

// Asks the server for one code through a small page of its own, so the tests depend on no
// particular code. Each failure, whether in loading, in finding the provider or in waiting for
// rows, gives an empty string, which the callers assert against before building their query.
std::string firstCode(kit::PageKit& kit) {
    // The comparison is written with XML entities because a bare less-than sign is not allowed
    // inside an attribute value.
    auto page = kit.load(R"(<page name="codes"><view name="v">
      <sdbs><sdb name="c" sql="select top 1 zelkcode from md.quote where industrycode &lt;&gt; ''"/></sdbs>
      <dataSource name="ds" dataProviderName="c"/></view></page>)",
                         "pages/codes.xml");
    if (!page) return {};
    kit.show(page);
    auto provider = std::dynamic_pointer_cast<data::ZEDataProvider>(page->getSdb("c"));
    // The rows arrive some time after the page is shown, so they have to be waited for before the
    // first one is read.
    if (!provider || !kit.waitUntil([&] { return provider->numberOfRows() > 0; })) return {};
    std::string code = provider->getStringValueAtRow(provider->firstRow(), "zelkcode").value_or("");
    // Closed before returning, as the caller goes on to load its own page in the same kit.
    kit.close(page);
    return code;
}

// Here the test builds the tree source and hands it to the board itself, which lets it check the
// state before the data, the stacking and the scrolling one after the other.
TEST(Top10Page, CaptionAndListPerReportStackedAndScrolled) {
    kit::PageKit kit;
    const std::string code = firstCode(kit);
    ASSERT_FALSE(code.empty());
    auto page = kit.load(R"(<page name="holders">
  <top10sharehd name="board">
    <sdbs><sdb name="t" sql="tree * from bsf9.top10holders fixed ')" + code + R"(' expand all"/></sdbs>
    <dataSource name="ds" dataProviderName="t"/>
  </top10sharehd>
  <constraints>
    <vfl format="H:|-(0)-[board(300)]" views="board"/>
    <vfl format="V:|-(0)-[board(200)]" views="board"/>
  </constraints>
</page>)");
    ASSERT_TRUE(page);
    auto board = std::dynamic_pointer_cast<ZEUITop10Sharehd>(page->getWidgets("board"));
    ASSERT_TRUE(board);
    kit.show(page, {320, 220});
    kit.window()->layoutIfNeeded();
    auto provider = std::dynamic_pointer_cast<data::ZEDataProvider>(page->getSdb("t"));
    ASSERT_TRUE(provider);
    ASSERT_TRUE(kit.waitUntil([&] { return provider->numberOfRows() > 0; }));
    EXPECT_FALSE(board->hasData);  // a plain source leaves the board as it is

    // The transflag and property maps are set before the provider, whose rows are already there;
    // the report names are checked as soon as setDataProvider returns.
    auto tree = std::make_shared<data::ZETreerptDataSource>();
    tree->transflag = "top10sharehd";
    tree->dynamicValuePropMaps = std::map<std::string, std::string>{{"text", "data_name_s"}, {"value", "data_ratio_f"}};
    tree->setDataProvider(provider);
    // Two reports give four items on the board, a caption and a list for each.
    ASSERT_EQ(tree->reportNames.size(), 2u);
    board->dataCallback(*tree, nullptr, 0);
    ASSERT_TRUE(board->hasData);

    // caption, list, caption, list; heights 20 and rows + 1.
    std::vector<std::string> kinds;
    // The scroll bar is a subview of the board as well and has to be left out to see only the
    // stacked items.
    for (const auto& v : board->subviews())
        if (!v->isKindOfClass("ZEUIScrollerBarInContainer")) kinds.push_back(v->objectClass().name());
    EXPECT_EQ(kinds, (std::vector<std::string>{"ZEUILabel", "ZEUIListView", "ZEUILabel", "ZEUIListView"}));
    ASSERT_EQ(board->itemSize().size(), 4u);
    double total = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (i % 2 == 0) {
            EXPECT_DOUBLE_EQ(board->itemSize()[i].height, 20);
        } else {
            // Uses the same index for sizes and subviews, which holds only while the stacked items
            // come before the scroll bar among the subviews.
            auto list = std::dynamic_pointer_cast<list::ZEUIListView>(board->subviews()[i]);
            ASSERT_TRUE(list);
            // The extra row is the list's header: ten rows take eleven row heights.
            EXPECT_DOUBLE_EQ(board->itemSize()[i].height, double(list->rowheight() * (list->numberOfRows() + 1)));
        }
        // Summed from the checked heights, because the end position below is derived from it.
        total += board->itemSize()[i].height;
    }
    kit.window()->layoutIfNeeded();
    board->flashLayout();
    kit.window()->displayIfNeeded();
    kit.render("top10-board.png");

    // Scrolled to the end: the start sits at the height less the total, items above are hidden.
    ASSERT_GT(total, 200);
    auto bar = board->vScrollBar();
    ASSERT_TRUE(bar);
    // The bar is laid out first so that it knows the new content length; the huge offset after it
    // is then clamped to the real end. A total of 500, for example, would give a start of -300.
    bar->layoutScrollBar();
    bar->didScrollKnob(-100000);
    EXPECT_DOUBLE_EQ(board->startPoint.y, 200 - total);
    EXPECT_TRUE(board->subviews()[0]->isHidden());
    kit.window()->displayIfNeeded();
    kit.render("top10-board-end.png");
}

// The page route: a tree-report source named in the page with its dynamic field's property maps, filled
// by the server's holder board; every list gets a column per report date and its holders' names.
TEST(Top10Page, PageSourceFillsCaptionsAndListsFromTheServer) {
    // Unlike the test above, nothing is handed over by hand: the page declares the source, and the
    // board is filled when its data arrives.
    kit::PageKit kit;
    const std::string code = firstCode(kit);
    ASSERT_FALSE(code.empty());
    auto page = kit.load(R"(<page name="holders">
  <top10sharehd name="board">
    <sdbs><sdb name="t" sql="tree * from bsf9.top10holders fixed ')" + code + R"(' expand all"/></sdbs>
    <dataSource name="ds" type="treerpt_ds" transflag="top10sharehd" dataProviderName="t">
      <dynamicField type="style">
        <PropMaps><PropMap prop="text" field="data_name_s"/><PropMap prop="value" field="data_ratio_f"/></PropMaps>
      </dynamicField>
    </dataSource>
  </top10sharehd>
  <constraints>
    <vfl format="H:|-(0)-[board(600)]" views="board"/>
    <vfl format="V:|-(0)-[board(300)]" views="board"/>
  </constraints>
</page>)");
    ASSERT_TRUE(page);
    auto board = std::dynamic_pointer_cast<ZEUITop10Sharehd>(page->getWidgets("board"));
    ASSERT_TRUE(board);
    kit.show(page, {600, 300});
    kit.window()->layoutIfNeeded();
    // Waits for the board's own flag rather than for provider rows, since the lists exist only
    // after the board has taken the data.
    ASSERT_TRUE(kit.waitUntil([&] { return board->hasData; }));
    std::vector<std::shared_ptr<list::ZEUIListView>> lists;
    // The cast picks out the lists and passes over captions and scroll bar, so the order of the
    // subviews is kept but their indexes are not needed.
    for (const auto& v : board->subviews())
        if (auto l = std::dynamic_pointer_cast<list::ZEUIListView>(v)) lists.push_back(l);
    ASSERT_EQ(lists.size(), 2u);
    for (const auto& l : lists) {
        EXPECT_EQ(l->numberOfColumns(), 4);  // the report dates
        EXPECT_EQ(l->numberOfRows(), 10);    // ten holders
    }
    // Lays out and draws before the pixels are read; the frame of the first list used below comes
    // from this pass.
    kit.window()->layoutIfNeeded();
    board->flashLayout();
    kit.window()->displayIfNeeded();
    kit.render("top10-board-page.png");
    // The first list's first rows carry text (dark pixels under its header).
    const double top = lists[0]->frame().y() + lists[0]->rowheight();
    int dark = 0;
    // Covers the two rows after the header, taking every second pixel across and stopping at 560
    // of the 600 points, short of the right edge where the bar sits.
    for (int y = int(top); y < int(top + 2 * lists[0]->rowheight()); ++y)
        for (int x = 0; x < 560; x += 2) {
            const uint32_t p = kit.pixel(x, y);
            // Counts a pixel only if all three colour bytes are dark, whatever their order.
            if ((p & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && ((p >> 16) & 0xFF) < 0x60) ++dark;
        }
    EXPECT_GT(dark, 20);
}

}  // namespace
