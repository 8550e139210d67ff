// The column browser on a stand-in dock panel against the loopback data server: databases, then the
// tables of one in the next path bar, a table's rows, a security's days; path texts, key quoting, the
// column handles and the path bar's menu and drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../xbase/XBaseTestViews.h"
#include "FakeAnswerClient.h"
#include "ListFixtures.h"
#include "connect/SDBQueryDataPacket.h"
#include "platform/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "xviews/XBrowserView.h"
#include "xviews/XListColors.h"
#include "xviews/XListView.h"

namespace xviewstest {
namespace {

using platform::Point;
using platform::Rect;
using xviews::XBrowserNavigation;
using xviews::XBrowserView;
using xviews::XListView;

class Browser : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::PageKitOptions options;
        options.stocks = 20;
        kit = std::make_unique<kit::PageKit>(options);
        xviews::ListColorSchemeDefaults(10, nullptr);
        dock = std::make_shared<xbasetest::StandInDock>();
        dock->setFrame(Rect(0, 0, 800, 400));
        browser = std::make_shared<XBrowserView>();
        dock->place(browser, "browser");
        browser->setFrame(Rect(0, 0, 760, 300));
        window = platform::Window::create(Rect(0, 0, 800, 400), platform::kWindowStyleBorderless);
        window->contentView()->addSubview(dock);
        window->makeKeyAndOrderFront();
    }
    void TearDown() override {
        window->close();
        browser.reset();
        dock.reset();
        kit.reset();
    }
    static std::vector<std::string> names(XListView& list) {
        std::vector<std::string> out;
        auto t = list.getTablePacket();
        for (int64_t r = 0; t && r < t->tbRows; ++r) out.push_back(list.getDataStringAtRow(r, 0).value_or(""));
        return out;
    }
    static int64_t rowOf(XListView& list, const std::string& name) {
        auto all = names(list);
        auto at = std::find(all.begin(), all.end(), name);
        return at == all.end() ? -1 : at - all.begin();
    }
    // Moves the list's cursor to the row the way a click does; the browser hears of it.
    void choose(XListView& list, int64_t row) {
        if (list.cursorRow == row) {
            browser->doSelectChanged(std::static_pointer_cast<XListView>(list.shared_from_this()));
            return;
        }
        list.doAction_GoToRow(row);
    }
    XBrowserNavigation& bar(size_t column) { return *browser->arrayNavigation.at(column)->navigationView; }
    XListView& list(size_t column) { return *browser->arrayNavigation.at(column)->listView; }
    platform::Event mouse(platform::EventType type, const platform::View& v, Point p) {
        return platform::Event::mouse(type, v.convertPointToView(p, nullptr));
    }
    // Clicks the bar; true when a menu opened (it is closed at once).
    bool clickOpensMenu(XBrowserNavigation& b, double x) {
        bool opened = false;
        auto watch = platform::RunLoop::main().addTimer(
            5, true,
            [&](platform::Timer&) {
                if (auto m = b.openedMenu(); m && m->isTracking()) {
                    opened = true;
                    m->cancelTracking();
                }
            },
            platform::kCommonRunLoopModes);
        b.mouseDown(mouse(platform::EventType::kLeftMouseDown, b, {x, 11}));
        watch->invalidate();
        return opened;
    }

    std::unique_ptr<kit::PageKit> kit;
    std::shared_ptr<xbasetest::StandInDock> dock;
    std::shared_ptr<XBrowserView> browser;
    std::shared_ptr<platform::Window> window;
};

TEST_F(Browser, WalksDatabasesTablesRowsAndASecuritysDays) {
    ASSERT_EQ(browser->arrayNavigation.size(), 1u);
    EXPECT_EQ(browser->arrayNavigation[0]->width, 90);
    browser->initSql();
    browser->querySQL();
    ASSERT_TRUE(kit->waitUntil([&] { return rowOf(*browser->rootView, "md") >= 0; }));
    EXPECT_GE(rowOf(*browser->rootView, "dd"), 0) << "every database of the catalogue";

    // md: the next column's bar lists its tables, chooses quote and the list shows its rows.
    choose(*browser->rootView, rowOf(*browser->rootView, "md"));
    ASSERT_EQ(browser->arrayNavigation.size(), 2u);
    EXPECT_EQ(bar(1).parentPath.value_or(""), "md");
    EXPECT_FALSE(bar(1).fixedKey);
    ASSERT_TRUE(kit->waitUntil([&] { return bar(1).path.has_value(); }));
    EXPECT_EQ(*bar(1).path, "[md].quote");
    EXPECT_FALSE(list(1).isHidden()) << "shown once its bar had rows";
    EXPECT_EQ(bar(1).getKeyTbName().value_or(""), "quote");
    ASSERT_TRUE(kit->waitUntil([&] { return names(list(1)).size() >= 5; }));

    // A security: its days, the bar listing day and minute.
    const std::string code = names(list(1))[2];
    choose(list(1), 2);
    ASSERT_EQ(browser->arrayNavigation.size(), 3u);
    EXPECT_EQ(bar(2).parentPath.value_or(""), "[md].quote");
    EXPECT_EQ(bar(2).fixedTbName.value_or(""), "quote");
    EXPECT_EQ(bar(2).fixedKey.value_or(""), "'" + code + "'") << "a code is text: quoted";
    ASSERT_TRUE(kit->waitUntil([&] { return bar(2).path.has_value(); }));
    EXPECT_EQ(*bar(2).path, "[md].quote/day");
    EXPECT_EQ(bar(2).listStatement().value_or(""), "select * from [md].quote/day fixed '" + code + "'");
    EXPECT_EQ(bar(2).title(), "day▶️");
    ASSERT_TRUE(kit->waitUntil([&] { return !names(list(2)).empty(); }));
    for (const std::string& c : names(list(2))) ASSERT_EQ(c, code) << "only that security's days";

    // The bar's menu: an item per table, tags 1 to rows; choosing minute rebuilds the path, choosing
    // it again changes nothing.
    auto menu = bar(2).tablesMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "Object");
    ASSERT_EQ(menu->numberOfItems(), 2);
    for (long i = 0; i < 2; ++i) EXPECT_EQ(menu->itemAtIndex(i)->tag(), i + 1);
    EXPECT_EQ(menu->itemAtIndex(1)->title(), "minute");
    bar(2).doSelectTbName(menu->itemAtIndex(1));
    EXPECT_EQ(bar(2).queryStatus, 1);
    ASSERT_TRUE(kit->waitUntil([&] { return bar(2).path == "[md].quote/minute"; }));
    bar(2).doSelectTbName(menu->itemAtIndex(1));
    EXPECT_EQ(bar(2).queryStatus, 0) << "the same row: nothing to rebuild";

    // Clicks within 8 points of either end open no menu; inside they do.
    const double w = bar(2).bounds().width();
    struct Click {
        double x;
        bool opens;
    };
    for (const Click& c : {Click{2, false}, Click{7.5, false}, Click{w - 8, false}, Click{8, true}, Click{w / 2, true}})
        EXPECT_EQ(clickOpensMenu(bar(2), c.x), c.opens) << c.x;

    // Choosing in the first column again reuses the second column and hides the third. dd has one
    // table: its name without the menu mark, and no menu.
    choose(*browser->rootView, rowOf(*browser->rootView, "dd"));
    EXPECT_EQ(browser->arrayNavigation.size(), 3u);
    EXPECT_EQ(bar(1).parentPath.value_or(""), "dd");
    EXPECT_TRUE(list(2).isHidden());
    EXPECT_TRUE(bar(2).isHidden());
    ASSERT_TRUE(kit->waitUntil([&] { return bar(1).path == "[dd].quote"; }));
    EXPECT_EQ(bar(1).title(), "quote");
    EXPECT_FALSE(clickOpensMenu(bar(1), w / 2)) << "a single table opens none";

    window->display();
    const auto png = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "xbrowser.png";
    std::filesystem::create_directories(png.parent_path());
    ASSERT_TRUE(window->backingBitmap().writePNG(png));
    // The bar's ground is the list header's background.
    const auto header = static_cast<uint32_t>(xviews::applicationListColor().headerBackground);
    const Point inBar = bar(1).convertPointToView({4, 3}, nullptr);
    EXPECT_EQ(window->backingBitmap().pixel(static_cast<int>(inBar.x), static_cast<int>(inBar.y)) & 0xFFFFFFu,
              header & 0xFFFFFFu);
}

TEST_F(Browser, PathTextsAndKeys) {
    struct PathCase {
        const char* parent;
        const char* table;
        const char* path;
    };
    const PathCase paths[] = {
        {"md", "quote", "[md].quote"},
        {"[md]", "quote", "[md].quote"},  // not bracketed again
        {"[md].quote", "day", "[md].quote/day"},
        {"[md].quote/day", "x", "[md].quote/day/x"},
    };
    XBrowserNavigation& b = bar(0);
    for (const PathCase& c : paths) {
        SCOPED_TRACE(c.parent);
        b.parentPath = std::string(c.parent);
        b.querySubTables();
        ASSERT_TRUE(b.getMainQueryPacket());
        FakeAnswerClient answer;
        answer.addField("szName", 82, 64);
        answer.putText(answer.addRow(), 0, c.table);
        OneQueryGroup group(&answer);
        b.getMainQueryPacket()->doReceive(&group, nullptr, 0);
        b.getMainQueryPacket()->doQuery();
        EXPECT_EQ(b.getKeyTbName().value_or(""), c.table);
        b.doQueryScheduled();
        EXPECT_EQ(b.path.value_or(""), c.path);
    }
    // Paths and names that a statement would read otherwise are refused.
    for (const char* hostile : {"md] union [x", "m'd", "a b", "md.quote--"}) {
        b.parentPath = std::string(hostile);
        EXPECT_FALSE(b.subTablesStatement()) << hostile;
    }
    EXPECT_EQ(XBrowserNavigation::getFullPath("md"), "[md]");

    // Keys: a text column is quoted (quotes inside escaped), a numeric one is not.
    struct KeyCase {
        int32_t type;
        const char* cell;
        const char* key;
    };
    const KeyCase keys[] = {{kKeyText, "abc", "'abc'"},
                            {kKeyText, "o'k", "'o\\'k'"},
                            {39 | connection::kFieldRoleKey, "42", "42"}};
    bar(0).path = std::string("[md].quote");
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(c.cell);
        TableBuilder t({{"k", c.type, 16}, {"name", 82, 16}});
        if (c.type == kKeyText)
            t.row().text(0, c.cell).text(1, "n");
        else
            t.row().value(0, int64_t{42}).text(1, "n");
        browser->rootView->setTbDataPacket(t.build());
        browser->rootView->cursorRow = 0;
        browser->doSelectChanged(browser->rootView);
        ASSERT_GE(browser->arrayNavigation.size(), 2u);
        EXPECT_EQ(bar(1).fixedKey.value_or("(none)"), c.key);
        EXPECT_EQ(bar(1).fixedKeyFieldName.value_or(""), "k");
    }
}

TEST_F(Browser, HandlesResizeColumnsEdgesIncluded) {
    browser->bDrawBorder = false;
    browser->setListViewsPos();
    EXPECT_EQ(list(0).frame(), Rect(0, 22, 90, 278));
    EXPECT_EQ(bar(0).frame(), Rect(1, 0, 88, 22));
    const Rect handle = browser->handleRect(*browser->arrayNavigation[0]);
    EXPECT_EQ(handle, Rect(88, 0, 3, 22));

    struct Drag {
        Point down;
        double toX;
        int64_t width;  // of the first column afterwards
    };
    const Drag drags[] = {
        {{handle.maxX(), 11}, 150, 150},  // on the right edge: a drag
        {{150, 22}, 20, 32},              // left of the column's start: 32
        {{200, 11}, 300, 32},             // beside any handle: nothing
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.toX);
        browser->mouseDown(mouse(platform::EventType::kLeftMouseDown, *browser, d.down));
        browser->mouseDragged(mouse(platform::EventType::kLeftMouseDragged, *browser, {d.toX, 11}));
        browser->mouseUp(mouse(platform::EventType::kLeftMouseUp, *browser, {d.toX, 11}));
        EXPECT_EQ(browser->arrayNavigation[0]->width, d.width);
        EXPECT_FALSE(browser->adjustedPacket);
    }
}

}  // namespace
}  // namespace xviewstest
