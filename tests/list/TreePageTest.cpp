// A tree list over the data server's market tree: expanding, collapsing and locating nodes change
// the query and the rows, and node check boxes take their state from the checked and excluded caches.
#include <gtest/gtest.h>

#include "cells/ZETreeNodeCell.h"
#include "data/ZEDataProvider.h"
#include "list/ZEUIListView.h"
#include "page/ZEUIPage.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "tests/kit/PageKit.h"
#include "tests/list/PageInk.h"

namespace listtest {
namespace {

using list::ZEUIListView;

const char* kTreePage = R"(<page name="tree">
  <listview name="qtree" rowheight="24" backcolor="#FFFFFF" gridlinerow="YES" gridlinecolor="#E4E7EC">
    <sdbs><sdb name="t" sql="tree * from md.quotetree {expand} {collapse} {locate}"/></sdbs>
    <dataSource name="ds" dataProviderName="t"/>
    <Field name="name" caption="名称" type="treenode" width="240"/>
    <Field name="match" caption="现价" width="90" align="far"/>
    <Field name="change" caption="涨跌" width="90" align="far"/>
    <Field name="changerange" caption="涨跌幅" width="90" align="far"/>
    <Field name="volume" caption="成交量" width="120" align="far"/>
  </listview>
  <constraints>
    <vfl format="H:|-(0)-[qtree]-(0)-|" views="qtree"/>
    <vfl format="V:|-(0)-[qtree]-(0)-|" views="qtree"/>
  </constraints>
</page>)";

class TreePage : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::PageKitOptions options;
        options.stocks = 60;
        kit = std::make_unique<kit::PageKit>(options);
        page = kit->load(kTreePage, "pages/tree.xml");
        ASSERT_TRUE(page);
        list = std::dynamic_pointer_cast<ZEUIListView>(page->getWidgets("qtree"));
        ASSERT_TRUE(list);
        kit->show(page, {800, 600});
        ASSERT_TRUE(kit->waitUntil([&] { return list->numberOfRows() > 0 && !list->isFirstData(); }))
            << "no answer";
    }
    void TearDown() override {
        if (kit && page) kit->close(page);
        kit.reset();
    }
    std::shared_ptr<cells::ZETreeNodeCell> node(int64_t row) {
        return std::dynamic_pointer_cast<cells::ZETreeNodeCell>(list->getCellAtColumn(0, row));
    }
    std::string query() { return list->dataProvider()->getStringQuery().value_or(""); }
    bool waitRows(const std::function<bool(int64_t)>& ok) {
        return kit->waitUntil([&] { return ok(list->numberOfRows()); });
    }

    std::unique_ptr<kit::PageKit> kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<ZEUIListView> list;
};

TEST_F(TreePage, ExpandCollapseAndLocateChangeTheQueryAndTheRows) {
    const int64_t markets = list->numberOfRows();
    auto market = node(0);
    ASSERT_TRUE(market && market->path);
    EXPECT_EQ(market->expand, 0);
    ASSERT_GT(market->childrenCount, 0);

    list->changeExpandStatus(market.get());
    ASSERT_TRUE(waitRows([&](int64_t n) { return n == markets + market->childrenCount; }));
    EXPECT_NE(query().find("EXPAND " + *market->path), std::string::npos) << query();
    EXPECT_EQ(list->expendNodeForJS(), "[\"" + *market->path + "\"]");
    // An industry with at least two securities.
    int64_t at = 1;
    while (at < list->numberOfRows() && node(at) && node(at)->childrenCount < 2) ++at;
    auto industry = node(at);
    ASSERT_TRUE(industry && industry->path);
    EXPECT_EQ(industry->level, 1);

    list->changeExpandStatus(industry.get());
    const int64_t opened = markets + market->childrenCount + industry->childrenCount;
    ASSERT_TRUE(waitRows([&](int64_t n) { return n == opened; }));
    ASSERT_TRUE(node(at + 1));
    EXPECT_EQ(node(at + 1)->level, 2);
    kit->render("quote-tree-expanded.png");
    // The securities show their prices (their rows carry a style; the page's sheets may name no colour).
    for (int64_t col = 1; col <= 4; ++col)
        EXPECT_GT(inkPixelsIn(*kit, *list, *list->getCellAtColumn(col, at + 1)), 10) << "column " << col;
    // A security's volume shows in its column's own colour, not in the grey of the empty node row its
    // cell showed before; a price that moved shows in its rise or fall colour.
    const auto fresh = list->createCellWithColumn(*list->columnWithName("volume"));
    ASSERT_TRUE(fresh);
    for (int64_t row = at + 1; row <= at + 2; ++row) {
        EXPECT_EQ(list->getCellAtColumn(4, row)->forecolor, fresh->forecolor) << row;
        const auto price = list->getCellAtColumn(1, row);
        EXPECT_EQ(price->fieldFlag & 2, 2) << row;
        if (price->dataFlag & 3) {
            EXPECT_NE(price->forecolor, fresh->forecolor) << row;
        }
    }

    // Tree check boxes: the industry checked covers its securities; one security unchecked makes it
    // and its market mixed.
    list->toggleTreeCheckAtRow(at, node(at).get());
    EXPECT_EQ(list->treeCheckStateAtRow(at + 2, node(at + 2).get()), list::ZEListTreeChecks::kChecked);
    list->toggleTreeCheckAtRow(at + 1, node(at + 1).get());
    EXPECT_EQ(list->treeCheckStateAtRow(at + 1, node(at + 1).get()), list::ZEListTreeChecks::kUnchecked);
    EXPECT_EQ(list->treeCheckStateAtRow(at + 2, node(at + 2).get()), list::ZEListTreeChecks::kChecked);
    EXPECT_EQ(list->treeCheckStateAtRow(at, node(at).get()), list::ZEListTreeChecks::kMixed);
    EXPECT_EQ(list->treeCheckStateAtRow(0, node(0).get()), list::ZEListTreeChecks::kMixed);

    // Collapsing the market hides both levels again.
    list->changeExpandStatus(node(0).get());
    ASSERT_TRUE(waitRows([&](int64_t n) { return n == markets; }));
    EXPECT_NE(query().find("COLLAPSE " + *market->path), std::string::npos) << query();

    // Locating a node asks for it and opens it.
    list->setCurrentpath(*industry->path);
    EXPECT_NE(query().find("LOCATE " + *industry->path), std::string::npos) << query();
    ASSERT_TRUE(waitRows([&](int64_t n) { return n > markets; }));
}

TEST_F(TreePage, KeysOpenCloseAndActivateTreeRows) {
    using platform::Event;
    using platform::EventType;
    auto key = [&](uint16_t code) { list->keyDown(Event::key(EventType::kKeyDown, code)); };
    const int64_t markets = list->numberOfRows();
    auto market = node(0);
    ASSERT_TRUE(market && market->path);
    const int64_t opened = markets + market->childrenCount;
    list->setCursorrow(0);

    // Right opens a closed node; on an open node it neither closes it nor pages sideways.
    key(platform::kVK_RightArrow);
    ASSERT_TRUE(waitRows([&](int64_t n) { return n == opened; }));
    EXPECT_EQ(node(0)->expand, 1);
    const std::string open = query();
    key(platform::kVK_RightArrow);
    EXPECT_EQ(query(), open);
    EXPECT_TRUE(list->isBeginScrollHorizontal());
    // Left closes it.
    key(platform::kVK_LeftArrow);
    ASSERT_TRUE(waitRows([&](int64_t n) { return n == markets; }));

    // Return activates the node (its caption and path become current) and opens it.
    list->setCursorrow(0);
    key(platform::kVK_Return);
    ASSERT_TRUE(waitRows([&](int64_t n) { return n == opened; }));
    EXPECT_EQ(list->currentcaption.value_or(""), market->strText);
    EXPECT_EQ(list->currentpath, market->path);
    // Right opens an industry too.
    // (A located node comes back as the answer's fixed row: rows are found by their level.)
    int64_t at = 0;
    while (at < list->numberOfRows() && !(node(at) && node(at)->level == 1 && node(at)->childrenCount > 0))
        ++at;
    auto industry = node(at);
    ASSERT_TRUE(industry);
    const int64_t before = list->numberOfRows();
    list->setCursorrow(at);
    key(platform::kVK_RightArrow);
    const int64_t all = before + industry->childrenCount;
    ASSERT_TRUE(waitRows([&](int64_t n) { return n == all; })) << query();
    int64_t leaf = at + 1;
    while (leaf < all && !(node(leaf) && node(leaf)->level == 2)) ++leaf;
    // A security is a leaf (a closed node without children, as tree data sets send it): Return makes
    // it current and opens nothing.
    ASSERT_TRUE(node(leaf) && node(leaf)->childrenCount == 0);
    list->setCursorrow(leaf);
    key(platform::kVK_Return);
    EXPECT_EQ(list->currentcaption.value_or(""), node(leaf)->strText);
    EXPECT_EQ(list->numberOfRows(), all);
}

}  // namespace
}  // namespace listtest
