// The data list on a stand-in dock panel against the loopback data server: the row windows it asks
// for, re-requests when scrolling past the held rows, pushes fading on the tick, tree requests with the
// path lists, and the cursor's command to the panel's other views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "../xbase/XBaseTestViews.h"
#include "DataServer.h"
#include "connect/DBTableField.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "login/ZESession.h"
#include "market/UserTables.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/DraggingSession.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "tables/AnswerTable.h"
#include "tests/kit/PageKit.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"
#include "xviews/XSelectView.h"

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
        if (window) window->close();
        for (auto& other : others) other->destroy();
        if (list) list->destroy();
        list.reset();
        dock.reset();
        kit.reset();
    }
    // The panel in a window of its size, drawn as the window draws it.
    void showWindow() {
        window = platform::Window::create(Rect(0, 0, 640, 480), platform::kWindowStyleBorderless);
        window->contentView()->addSubview(dock);
        window->makeKeyAndOrderFront();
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
    std::vector<std::shared_ptr<xbase::XView>> others;  // destroyed with the list
    std::shared_ptr<platform::Window> window;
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
    showWindow();
    list->querySQL();
    ASSERT_TRUE(answered(1));
    auto table = list->getTablePacket();
    // A marked cell below the cursor row (which is filled in the cursor colour).
    const uint8_t* c = nullptr;
    int64_t at = 0;
    auto find = [&] {
        c = table->getTimerChangeCounter();
        for (at = table->tbFields; c && at < table->tbRows * table->tbFields; ++at)
            if (c[at] == 9) return true;
        return false;
    };
    ASSERT_TRUE(kit->waitForPushes(1, [&] { return static_cast<uint64_t>(find()); }));
    ASSERT_TRUE(find());
    // Its counter through the ticks, and the pixel on the left edge of its outline.
    auto column = list->headerView()->getHeaderPacketAtIndex(at % table->tbFields);
    ASSERT_TRUE(column);
    const int px = static_cast<int>(column->x) + 1;
    const int py = static_cast<int>(list->rectList().y()) + static_cast<int>(at / table->tbFields) * 22 + 11;
    std::vector<int> seen;
    std::vector<platform::Color> pixels;
    for (int tick = 0; tick < 10; ++tick) {
        seen.push_back(c[at]);
        list->setNeedsDisplay(true);
        window->display();
        pixels.push_back(window->backingBitmap().colorAt(px, py));
        if (tick == 0)
            window->backingBitmap().writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "xlist-fade.png");
        list->doTimerRefresh();
    }
    EXPECT_EQ(seen, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    // The outline's strength against the unmarked pixel: full for 9 to 6, 0x77 for 5 to 3, 0x22 for 2
    // and 1 (source-over: the distance to the background grows with the alpha).
    auto distance = [&](const platform::Color& a) {
        const platform::Color& b = pixels.back();
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const double full = distance(pixels[0]);
    ASSERT_GT(full, 0.3) << "the marked cell is outlined";
    const double want[] = {1, 1, 1, 1, 0x77 / 255.0, 0x77 / 255.0, 0x77 / 255.0, 0x22 / 255.0, 0x22 / 255.0};
    for (int tick = 0; tick < 9; ++tick)
        EXPECT_NEAR(distance(pixels[static_cast<size_t>(tick)]) / full, want[tick], 0.06)
            << "counter " << 9 - tick;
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

// The describe strip shows one column per descriptive record of the answer; a click on a record with
// more than one value lists them all in the popover's list.
TEST_F(ListServer, TheDescribeStripShowsTheRecordsAndListsARecordsValues) {
    const char* sql = "select code from md.described";
    start(20, sql);
    tables::AnswerTable answer("described", tables::kTableRowMap, {{"code", tables::kFieldText, 16, true}},
                       {{"turnover", tables::kFieldInt32, 4}, {"rank", tables::kFieldInt32, 4}});
    for (const char* code : {"600000", "600001"}) answer.SetText(answer.AddRows(1), 0, code);
    auto ints = [](std::vector<int32_t> values) {
        tables::AnswerDscValues v;
        v.count = static_cast<uint32_t>(values.size());
        v.values.resize(values.size() * 4);
        std::memcpy(v.values.data(), values.data(), v.values.size());
        return v;
    };
    answer.descriptors = {{ints({5, 6, 7})}, {ints({42})}};
    ASSERT_TRUE(kit->server().setAnswer(sql, answer));
    list->isPageMode = false;
    list->listStyleMask |= XListView::kDescribeData | XListView::kDrawVSplit;
    list->querySQL();
    int32_t records = 0;
    ASSERT_TRUE(kit->waitUntil([&] {
        return list->getTablePacket() && list->getTablePacket()->getTbDescriptDataPointer(&records) &&
               records == 2;
    })) << (list->getTablePacket() ? list->getTablePacket()->tbRows : -1)
        << " rows, " << records << " records, " << statement() << " error "
        << list->getMainQueryPacket()->errorInfo().value_or("none") << " query table "
        << (list->getMainQueryPacket()->getTablePacket()
                ? list->getMainQueryPacket()->getTablePacket()->tbRows
                : -1);
    EXPECT_EQ(list->rectDescribe().height(), 4 * 14 + 8);
    EXPECT_EQ(list->rectDescribe().maxY(), list->headerView()->frame().y());

    auto bitmap = list->bitmapImageRepForCachingDisplayInRect(list->bounds());
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "xlist-describe.png";
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(bitmap->writePNG(out.string()));
    // Text in the strip's first column, none far right of the two columns.
    const Rect strip = list->rectDescribe();
    auto inked = [&](double x0, double x1) {
        const platform::Color bg =
            bitmap->colorAt(static_cast<int>(strip.maxX()) - 3, static_cast<int>(strip.y()) + 3);
        int n = 0;
        for (int y = static_cast<int>(strip.y()); y < static_cast<int>(strip.maxY()); ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
                const platform::Color c = bitmap->colorAt(x, y);
                n += std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) +
                         std::abs(c.blue() - bg.blue()) >
                     0.3;
            }
        return n;
    };
    EXPECT_GT(inked(strip.x(), strip.x() + 60), 20);
    EXPECT_EQ(inked(strip.maxX() - 200, strip.maxX()), 0);

    // The first record (three values) opens its list; the second (one value) and the empty right
    // end do not.
    EXPECT_TRUE(list->popoverDescriptDataAtPoint({strip.x() + 10, strip.y() + 10}));
    ASSERT_TRUE(list->descriptListView());
    auto values = list->descriptListView()->getTablePacket();
    ASSERT_TRUE(values);
    ASSERT_EQ(values->tbTotalRows, 3);
    for (int64_t r = 0; r < 3; ++r)
        EXPECT_EQ(values->getDataStringAtRow(r, int64_t{0}, static_cast<const char*>(nullptr)),
                  std::to_string(5 + r));
    EXPECT_FALSE(list->popoverDescriptDataAtPoint({strip.maxX() - 10, strip.y() + 10}));
}

// A hierarchy answer: its tables open and close by the EXPAND of their item in the statement.
TEST_F(ListServer, HierarchyTablesOpenAndCloseOnTheStatement) {
    start(20, "show hierarchy szShowName, szName from md.quote, md.quote/day");
    list->querySQL();
    ASSERT_TRUE(kit->waitUntil([&] { return list->getTablePacket() && list->getTablePacket()->tbRows > 0; }));
    EXPECT_EQ(list->listDataType, 3);
    EXPECT_EQ(list->getTablePacket()->tbTotalRows, 2);
    EXPECT_EQ(list->getDataStringAtRow(1, 1), "md.quote/day");

    ASSERT_TRUE(list->expandTreeNode(1));
    EXPECT_NE(statement().find("md.quote/day expand"), std::string::npos) << statement();
    ASSERT_TRUE(kit->waitUntil([&] { return list->getTablePacket()->tbTotalRows > 2; }));
    int64_t subItems = 0, expand = 0;
    list->getTablePacket()->getTreeNodeLevel(&subItems, &expand, 1);
    EXPECT_EQ(expand, 1);
    EXPECT_EQ(list->getTablePacket()->tbTotalRows, 2 + subItems);
    EXPECT_EQ(list->getDataStringAtRow(2, 1), "zelkcode") << "the first shown field of the day table";

    ASSERT_TRUE(list->collapseTreeNode(1));
    EXPECT_EQ(statement().find("expand"), std::string::npos) << statement();
    ASSERT_TRUE(kit->waitUntil([&] { return list->getTablePacket()->tbTotalRows == 2; }));
    EXPECT_TRUE(list->expandNodes().empty()) << "hierarchy answers keep no path lists";
}

// The column choice over the server's hierarchy answer: the fields chosen on the left, in the order
// chosen, become the list's columns.
TEST_F(ListServer, TheColumnChoiceOverTheServersHierarchyOrdersTheColumns) {
    start(20, kQuotes);
    list->querySQL();
    ASSERT_TRUE(answered(1));
    auto* header = list->headerView();
    ASSERT_EQ(header->getTbFieldCount(), 2);
    list->setFieldsSQL("md.quote expand");
    auto chooser = header->columnChooser();
    others.push_back(chooser);
    dock->place(chooser, "chooser");
    chooser->setFrame(Rect(0, 0, 600, 300));
    chooser->setSourceSDB("SHOW HIERARCHY szShowName, szName FROM " + *list->getFieldsSQL());
    auto* left = chooser->sourceList();
    ASSERT_TRUE(
        kit->waitUntil([&] { return left->getListTablePacket() && left->getListTablePacket()->tbRows > 2; }));
    auto source = left->getListTablePacket();
    const int64_t nameColumn = source->getColumnAtField("szName");
    ASSERT_GE(nameColumn, 0);
    auto rowOf = [&](const std::string& name) {
        for (int64_t r = 0; r < source->tbRows; ++r)
            if (source->getDataStringAtRow(r, nameColumn, static_cast<const char*>(nullptr)) == name)
                return r;
        return int64_t{-1};
    };
    chooser->doDeleteAll();
    for (const char* field : {"match", "zelkcode"}) {
        left->cursorRow = rowOf(field);
        ASSERT_GE(left->cursorRow, 1) << field << " is a field row below its table";
        chooser->doSelect();
    }
    header->takeChosenColumns(*chooser);
    ASSERT_EQ(header->getTbFieldCount(), 2);
    EXPECT_EQ(header->getHeaderPacketAtIndex(0)->fieldName, "match");
    EXPECT_EQ(header->getHeaderPacketAtIndex(1)->fieldName, "zelkcode");
}

// Rows dragged within a list, and from another X-view onto it, reach the user's table through the
// list's copy and move statements, each once, in the new order.
TEST_F(ListServer, DraggedRowsReachTheUsersTableOnceInTheNewOrder) {
    start(20, kQuotes);
    const std::string user = login::ZESession::defaultSession().userInnerID();
    const char* table = "userdb.user/XDragList";
    auto stored = [&] {
        dataserver::MarketResult r = kit->server().userTables()->select(table, {user});
        std::vector<std::string> codes;
        for (size_t i = 0; i < r.rows.size(); ++i) codes.push_back(r.text(i, "ZelkCode"));
        return codes;
    };
    {
        dataserver::UserTables::Operation add;
        add.kind = dataserver::UserTables::Operation::Append;
        add.fields = {{"ZelkCode", 65619, 0, 16, 0}};
        for (const char* code : {"A", "B", "C", "D"}) add.rows.push_back({std::string(code)});
        std::string error;
        std::vector<dataserver::UserTables::Operation> ops;
        ops.push_back(std::move(add));
        ASSERT_TRUE(kit->server().userTables()->apply(dataserver::UserTables::keyOf(table, {user}),
                                                      std::move(ops), error))
            << error;
    }
    // The quote list on the left, the user's list on the right, in a window.
    list->setFrame(Rect(0, 0, 320, 424));
    auto mine = std::make_shared<XListView>();
    others.push_back(mine);
    dock->place(mine, "mine");
    mine->setFrame(Rect(320, 0, 320, 424));
    mine->initSql();
    mine->getMainQueryPacket()->setStringSQL(std::string("select * from ") + table + " fixed '" + user + "'");
    auto record = [&](int64_t operation, const std::string& sentence) {
        auto r = std::make_shared<xbase::XActionSDBUpdatePacket>();
        r->operation = operation;
        r->sdbSentence = sentence;
        mine->getSDBUpdateXActions()->push_back(r);
    };
    const std::string fixed = std::string(table) + " fixed '" + user + "'";
    record(xbase::XActionSDBUpdatePacket::kCopy, "append " + fixed + " set ZelkCode(65619|16)=ZelkCode");
    record(xbase::XActionSDBUpdatePacket::kMove, "update " + fixed + " move (0) to 0");
    showWindow();
    list->querySQL();
    mine->querySQL();
    ASSERT_TRUE(answered(1));
    ASSERT_TRUE(
        kit->waitUntil([&] { return mine->getTablePacket() && mine->getTablePacket()->tbTotalRows == 4; }));

    auto rowPoint = [](const XListView& l, int64_t row) {
        return platform::Point{l.frame().x() + 60, l.rectList().y() + 22.0 * static_cast<double>(row) + 11};
    };
    auto drag = [&](XListView& from, int64_t row, XListView& to, int64_t target) {
        platform::DraggingItem item;
        item.contents[platform::kPasteboardTypeString] = "rows";
        platform::Event e =
            platform::Event::mouse(platform::EventType::kLeftMouseDragged, rowPoint(from, row));
        e.window = window;
        auto self = std::static_pointer_cast<XListView>(from.shared_from_this());
        ASSERT_TRUE(from.beginDraggingSession({item}, e, self));
        kit->backend().mouseDragged(*window, rowPoint(to, target));
        EXPECT_EQ(to.movingRow(), target);
        kit->backend().mouseUp(*window, rowPoint(to, target));
        EXPECT_EQ(to.movingRow(), -1);
    };

    // Row 0 dropped on row 2 goes after it.
    drag(*mine, 0, *mine, 2);
    ASSERT_EQ(mine->uploads.size(), 1u) << "the drop and the end of the drag move once";
    ASSERT_TRUE(kit->waitUntil([&] {
        return stored() == std::vector<std::string>{"B", "C", "A", "D"};
    })) << ::testing::PrintToString(stored())
        << " after " << mine->uploads[0].statement << " rows "
        << ::testing::PrintToString(mine->uploads[0].rows) << " to " << mine->uploads[0].third << " result "
        << mine->uploads[0].result;

    // Three quote rows dropped on row 1: copied to the end, then moved before row 1.
    std::vector<std::string> codes;
    for (int64_t r = 0; r < 3; ++r) codes.push_back(list->getDataStringAtRow(r, 0).value_or("?"));
    list->addMultiSelectedRowsFrom(0, 2);
    ASSERT_EQ(list->getSelectedRows(), (std::vector<int64_t>{0, 1, 2}));
    drag(*list, 0, *mine, 1);
    ASSERT_EQ(mine->uploads.size(), 3u);
    EXPECT_EQ(mine->uploads[2].rows, (std::vector<int64_t>{4, 5, 6}));
    const std::vector<std::string> want{"B", codes[0], codes[1], codes[2], "C", "A", "D"};
    ASSERT_TRUE(kit->waitUntil([&] { return stored() == want; })) << ::testing::PrintToString(stored());
    EXPECT_TRUE(list->uploads.empty()) << "the source list has no statements and sends nothing";
}

}  // namespace
}  // namespace xviewstest
