// The data list on a stand-in dock panel against the loopback data server: the row windows it asks
// for, re-requests when scrolling past the held rows, pushes fading on the tick, tree requests with the
// path lists, and the cursor's command to the panel's other views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "../xbase/XBaseTestViews.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"

namespace xviewstest {
namespace {

using platform::Rect;
using xviews::XListView;

class ListServer : public ::testing::Test {
  protected:
    void start(int stocks, const std::string& sql) {
        kit::PageKitOptions options;
        options.stocks = stocks;
        kit = std::make_unique<kit::PageKit>(options);
        dock = std::make_shared<xbasetest::StandInDock>();
        dock->setFrame(Rect(0, 0, 640, 480));
        list = std::make_shared<XListView>();
        dock->place(list, "list");
        // 424 points: a border, a 22-point header and 400 points of rows (18 whole, 20 drawn).
        list->setFrame(Rect(0, 0, 640, 424));
        list->initSql();
        list->getMainQueryPacket()->setStringSQL(sql);
    }
    void TearDown() override {
        if (list) list->destroy();
        list.reset();
        dock.reset();
        kit.reset();
    }
    // The statement as the list last made it, lower-cased.
    std::string statement() {
        std::string s = list->getMainQueryPacket()->getPhaseSentence()
                            ? list->getMainQueryPacket()->getPhaseSentence()
                            : "";
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    }
    bool asks(const std::string& rows) { return statement().find(rows) != std::string::npos; }
    // Waits for an answer holding the window that starts at the row (counted from 1).
    bool answered(int64_t first) {
        return kit->waitUntil([&] {
            auto t = list->getTablePacket();
            return t && t->tbRows > 0 && t->firstRow == first;
        });
    }

    std::unique_ptr<kit::PageKit> kit;
    std::shared_ptr<xbasetest::StandInDock> dock;
    std::shared_ptr<XListView> list;
};

const char* kQuotes = "select zelkcode, match from {dbName}.{tbName}";

TEST_F(ListServer, RowWindowsAskedForAndReAskedWhenScrollingPastTheHeldRows) {
    start(40, kQuotes);
    ASSERT_EQ(list->pageRows(), 20);
    ASSERT_EQ(list->pageVisableRows(), 18);
    list->querySQL();
    EXPECT_TRUE(asks("row 1 to 21")) << statement();
    ASSERT_TRUE(answered(1));
    const int64_t total = list->getTablePacket()->tbTotalRows;
    ASSERT_GE(total, 40);
    EXPECT_EQ(list->getTablePacket()->tbRows, 21);

    // Page down past the held rows asks for the next window.
    list->doAction_GotoNextPage();
    EXPECT_EQ(list->firstRow, 18);
    EXPECT_TRUE(asks("row 19 to 39")) << statement();
    ASSERT_TRUE(answered(19));

    // Moving within the held rows asks nothing.
    const std::string before = statement();
    list->setListVisablePosition(19, 19);
    EXPECT_EQ(statement(), before);

    // End asks for the last rows.
    list->doAction_GotoEndRow();
    EXPECT_TRUE(asks("row -1 to -18")) << statement();
    ASSERT_TRUE(answered(total - 18 + 1));
    EXPECT_EQ(list->getTablePacket()->tbRows, 18);
    EXPECT_EQ(list->cursorRow, total - 1);
    EXPECT_TRUE(list->getCursorRowDataPointerAtFieldName("zelkcode")) << "the exact name";
    EXPECT_EQ(list->getCursorRowKeyDataString(), list->getDataStringAtRow(total - 1, 0));
}

TEST_F(ListServer, ReverseOrderAsksFromTheEnd) {
    start(500, kQuotes);
    list->bReverseOrder = true;
    list->querySQL();
    EXPECT_TRUE(asks("row -1 to -18")) << statement();
    ASSERT_TRUE(
        kit->waitUntil([&] { return list->getTablePacket() && list->getTablePacket()->tbTotalRows >= 500; }));
    // With 500 rows the window is 439 to 459: 61 and 41 rows before the end.
    const int64_t total = list->getTablePacket()->tbTotalRows;
    list->firstRow = 40;
    list->querySQL();
    EXPECT_TRUE(asks("row " + std::to_string(total - 61) + " to " + std::to_string(total - 41)))
        << statement();
}

TEST_F(ListServer, PushedChangesFadeOnTheTick) {
    start(40, kQuotes);
    list->querySQL();
    ASSERT_TRUE(answered(1));
    auto table = list->getTablePacket();
    auto marked = [&] {
        const uint8_t* c = table->getTimerChangeCounter();
        int64_t n = 0;
        for (int64_t i = 0; c && i < table->tbRows * table->tbFields; ++i) n += c[i] == 9;
        return n;
    };
    ASSERT_TRUE(kit->waitForPushes(1, [&] { return static_cast<uint64_t>(marked()); }));
    // The first marked cell, and its counter through the ticks.
    const uint8_t* c = table->getTimerChangeCounter();
    int64_t at = 0;
    while (c[at] != 9) ++at;
    std::vector<int> seen;
    for (int tick = 0; tick < 10; ++tick) {
        seen.push_back(c[at]);
        list->doTimerRefresh();
    }
    EXPECT_EQ(seen, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST_F(ListServer, TreeNodesExpandAndCollapseWithThePathLists) {
    start(60, "tree * from md.quotetree");
    list->querySQL();
    ASSERT_TRUE(kit->waitUntil([&] { return list->getTablePacket() && list->getTablePacket()->tbRows > 0; }));
    auto table = list->getTablePacket();
    const int64_t markets = table->tbTotalRows;
    EXPECT_EQ(statement().find("expand"), std::string::npos) << "both lists empty: no clause";
    const std::string market = table->getTreeNodeFullPath(0).value_or("");
    ASSERT_FALSE(market.empty());

    ASSERT_TRUE(list->expandTreeNode(0));
    EXPECT_EQ(list->expandNodes(), (std::vector<std::string>{market}));
    EXPECT_NE(statement().find("expand"), std::string::npos) << statement();
    ASSERT_TRUE(kit->waitUntil([&] { return list->getTablePacket()->tbTotalRows > markets; }));

    // Collapsing the node the user opened only takes it off the expand list.
    ASSERT_TRUE(list->collapseTreeNode(0));
    EXPECT_TRUE(list->expandNodes().empty());
    EXPECT_TRUE(list->collapseNodes().empty());
    ASSERT_TRUE(kit->waitUntil([&] { return list->getTablePacket()->tbTotalRows == markets; }));

    // Opened again, then a child opened: collapsing the market keeps the child and adds the market to
    // the collapse list.
    ASSERT_TRUE(list->toggleTreeNode(0));
    ASSERT_TRUE(kit->waitUntil([&] { return list->getTablePacket()->tbTotalRows > markets; }));
    const std::string child = list->getTablePacket()->getTreeNodeFullPath(1).value_or("");
    ASSERT_TRUE(list->expandTreeNode(1));
    EXPECT_EQ(list->expandNodes(), (std::vector<std::string>{market, child}));
    ASSERT_TRUE(list->collapseTreeNode(0));
    EXPECT_EQ(list->expandNodes(), (std::vector<std::string>{child}));
    EXPECT_EQ(list->collapseNodes(), (std::vector<std::string>{market}));
    EXPECT_NE(statement().find("collapse"), std::string::npos) << statement();
    // A row without a node answers no.
    EXPECT_FALSE(list->expandTreeNode(100000));
}

TEST_F(ListServer, ACursorMovePostsTheFirstColumnToThePanelsOtherViews) {
    start(40, kQuotes);
    auto probe = std::make_shared<xbasetest::XProbeView>();
    dock->place(probe, "probe");
    probe->initSql();
    list->querySQL();
    ASSERT_TRUE(answered(1));
    ASSERT_TRUE(list->getKeyFieldName());
    list->doAction_GoToRow(3);
    EXPECT_EQ(probe->commands, 1);
    EXPECT_EQ(probe->entryValue("ZelkCode"), list->getDataStringAtRow(3, 0).value_or("?"));
}

}  // namespace
}  // namespace xviewstest
