// The library's quote page against the loopback data server started by each test: it renders, follows
// the simulator's ticks by redrawing exactly the changed visible cells, flashes them on a virtual
// flash clock, sorts on header clicks, serves scrolls inside its window from the rows it holds and
// keeps the cursor's record across answers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "DataServer.h"
#include "cells/ZETextCell.h"
#include "data/ZEDataProvider.h"
#include "list/ListShellServices.h"
#include "list/ZEUIListView.h"
#include "platform/ui/Pasteboard.h"
#include "page/ZEUIPage.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEWidgetServices.h"
#include "tests/kit/StandIn.h"
#include "LoginStore.h"
#include "market/UserTables.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Application.h"
#include "platform/ui/SavePanel.h"
#include "widgets/ZEMenu.h"

namespace listtest {
namespace {

using list::ZEUIListView;
using platform::Rect;

// Returns the whole page file as bytes. A file that can't be opened gives an empty string here and
// no error.
std::string quotePage(const char* file = "quote.xml") {
    std::ifstream in(std::string(HX_SOURCE_DIR "/pages/etc/pages/f5/") + file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The shared flash timer on a virtual clock the test moves.
class VirtualFlashTimer : public widgets::ZEWidgetTimer {
  public:
    // Registering a view a second time replaces its entry, so its elapsed time starts again from
    // 0. The entry holds a weak pointer, so the timer doesn't keep the view alive.
    void addObjectCallback(const std::shared_ptr<widgets::ZEUIView>& w, int64_t ms) override {
        entries_[w.get()] = {w, ms, 0};
    }
    // The raw pointer is only a map key and is never dereferenced. Removing a view that isn't
    // registered does nothing.
    void removeObject(const widgets::ZEUIView* w) override { entries_.erase(w); }
    bool holds(const widgets::ZEUIView* w) const { return entries_.count(w) != 0; }
    void advance(int64_t ms) {
        // Time moves in steps of 1 ms, so views with different intervals fire in the order their
        // time comes. With an interval of 500, advance(500) raises elapsed to 500 on the last
        // step, fires once and leaves elapsed at 0; advance(499) fires nothing, but the next
        // millisecond does.
        for (int64_t t = 0; t < ms; ++t)
            for (auto& [key, e] : std::map(entries_)) {
                // The loop walks a copy of the map, so a callback that changes the registrations
                // doesn't upset the iteration. The copy is made anew for each millisecond, so the
                // count has to be kept in the live entry or it would be lost.
                auto& entry = entries_[key];
                if (++entry.elapsed < entry.interval) continue;
                entry.elapsed = 0;
                // A view destroyed without being removed fails the lock and is skipped.
                if (auto w = e.widget.lock()) w->OnTimerFlash();
            }
    }

  private:
    struct Entry {
        std::weak_ptr<widgets::ZEUIView> widget;
        int64_t interval = 500, elapsed = 0;
    };
    std::map<const widgets::ZEUIView*, Entry> entries_;
};

// Tells the test about every answer the list took in, with the window's dirty rectangles as the
// answer left them (the next display pass draws exactly those).
class AnswerSpy : public list::ZEUIListViewDelegate {
  public:
    // Optional hook that a test sets after start(). It runs inside the list's notification, so it
    // sees the window before the next draw. Its argument is the state the list passed with the
    // answer.
    std::function<void(uint8_t)> onAnswer;
    int answers = 0;
    // Of the delegate methods, only the answer notification is claimed.
    bool respondsTo(Method m) const override { return m == kDidResponseData; }
    void responseDataRowsChanged(ZEUIListView&, bool, uint8_t state) override {
        // Counted before the hook runs, so a hook that reads the counter finds its own answer
        // included. Tests take the counter before an action and wait for it to grow.
        ++answers;
        if (onAnswer) onAnswer(state);
    }
};

// Fixture that runs one page in one kit at a time. A test calls start() itself with the stock
// count and page it needs. A test that goes through several pages also calls TearDown() itself
// between them, so both must work more than once per test, and the spy with its running count is
// carried over.
class QuotePage : public ::testing::Test {
  protected:
    // `unsorted`: without the page's own order and with only the first seven columns, so pushes move no
    // row and change fewer cells than the window's dirty-rectangle limit.
    void start(int stocks, const char* file = "quote.xml", bool unsorted = false) {
        kit::PageKitOptions options;
        options.stocks = stocks;
        // The kit gets the address of the fixture's timer, so the timer has to outlive the kit.
        // That is why flash is declared before kit and is therefore destroyed after it.
        options.configure = [this](frame::StartUpOptions& o) { o.widgetTimer = &flash; };
        kit = std::make_unique<kit::PageKit>(options);
        std::string xml = quotePage(file);
        // The cut runs from the blank before the attribute to the end of that line, so anything
        // else on the same line goes with it.
        if (const size_t at = xml.find(" sortfield="); unsorted && at != std::string::npos)
            xml.erase(at, xml.find('\n', at) - at);
        // The first seven Field elements stay and the later ones are cut, up to and including
        // their closing "/>". After a cut, `at` already points at the text that followed, so only
        // a kept element needs the ++at that stops it from being found again. With 17 fields, ten
        // are cut. For a sorted page the condition fails at once and the text is left alone.
        for (size_t at = 0, kept = 0; unsorted && (at = xml.find("<Field ", at)) != std::string::npos;)
            if (++kept > 7)
                xml.erase(at, xml.find("/>", at) + 2 - at);
            else
                ++at;
        page = kit->load(xml, std::string("pages/f5/") + file);
        ASSERT_TRUE(page);
        list = std::dynamic_pointer_cast<ZEUIListView>(page->getWidgets("quotes"));
        ASSERT_TRUE(list);
        // Set before the page is shown, so the first answer reaches the spy as well.
        list->setDelegate(spy);
        kit->show(page, {1280, 800});
        // Returns once the list has rows and no longer reports first data, so tests can read cells
        // straight away.
        ASSERT_TRUE(kit->waitUntil([&] { return list->numberOfRows() > 0 && !list->isFirstData(); }))
            << "no answer";
    }
    // Can be called repeatedly: after the first call kit is null and nothing is closed again. The
    // page is closed while its kit still exists, and only then is the kit released.
    void TearDown() override {
        if (kit && page) kit->close(page);
        kit.reset();
    }
    // Gives the text the cell holds, not the provider's raw value. The result is also empty when
    // there is no cell at that place or it is no text cell, so an empty string alone doesn't prove
    // an empty value.
    std::string text(const char* column, int64_t row) {
        auto c = list->columnWithName(column);
        auto cell = std::dynamic_pointer_cast<cells::ZETextCell>(
            list->getCellAtColumn(list->headerView()->indexWithColumn(c), row));
        return cell ? cell->strText : "";
    }

    // Declared first because members are destroyed in reverse order and the kit holds a pointer to
    // it.
    VirtualFlashTimer flash;
    std::shared_ptr<AnswerSpy> spy = std::make_shared<AnswerSpy>();
    std::unique_ptr<kit::PageKit> kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<ZEUIListView> list;
};

// Both library quote pages: the columns a trader reads, filling a wide window, in the order the page
// asks, amounts in 万/亿, every figure the server has, codes whole.
TEST_F(QuotePage, TheLibraryPagesShowTheTradersColumnsSortedAsAsked) {
    struct Case {
        const char* file;
        const char* sortfield;
    } cases[] = {{"quote.xml", "changerange"}, {"quotelist.xml", "match"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        start(60, c.file);
        std::vector<std::string> captions;
        int64_t total = 0;
        for (const auto& column : list->headerView()->getHeaderLeafColumns()) {
            captions.push_back(column->caption.value_or(""));
            total += column->width;
        }
        EXPECT_EQ(captions, (std::vector<std::string>{"代码", "名称", "涨幅%", "涨跌", "现价", "买价", "卖价", "总量",
                                                      "现量", "涨速", "换手", "今开", "最高", "最低", "昨收",
                                                      "市盈率", "总金额"}));
        // The list beside the navigation bars of a 1440-point wide main window; the real market's
        // four-figure prices, index volumes and amounts in 亿 need the room.
        EXPECT_GT(total, 1280 * 9 / 10) << "the columns fill a wide window";
        // Together with the check above, the total has to lie between 1153 and 1320, since 1280 *
        // 9 / 10 is 1152.
        EXPECT_LE(total, 1320);
        EXPECT_EQ(list->sortfield.value_or(""), c.sortfield);
        EXPECT_EQ(list->dataProvider()->getParameterValue("orderby").value_or(""),
                  std::string("order by ") + c.sortfield + " desc");
        auto provider = list->dataProvider();
        ASSERT_GE(list->numberOfRows(), 60);
        // Compares each row with the one before it; equal values pass. The loop stops at the end
        // of the queried window because the list can count more rows than it has asked for.
        for (int64_t r = 1; r < std::min(list->numberOfRows(), list->endQueryRow()); ++r)
            ASSERT_GE(provider->getDoubleValueAtRow(r - 1, c.sortfield), provider->getDoubleValueAtRow(r, c.sortfield))
                << "row " << r << " of a list the server sorted";
        int stocks = 0;
        for (int64_t r = list->firstVisibleRow(); r <= list->lastVisibleRow(); ++r) {
            for (const char* field : {"volume", "amount"}) {
                const double v = provider->getDoubleValueAtRow(r, field);
                const std::string t = text(field, r);
                // The raw value decides the expected unit: 250,000,000 must end in 亿, 25,000 in 万,
                // and 9,999 has no unit to check. The limits themselves belong to the larger unit,
                // so exactly 10,000 already takes 万.
                const char* unit = v >= 1e8 ? "亿" : v >= 1e4 ? "万" : "";
                // Sizes are in bytes, and each unit character takes three in UTF-8. Without this
                // check a shorter text would make the unsigned subtraction below wrap around.
                ASSERT_GE(t.size(), std::strlen(unit)) << field << " " << t;
                EXPECT_EQ(t.substr(t.size() - std::strlen(unit)), unit) << field << " " << v << " shown as " << t;
            }
            if (text("pe", r).empty()) continue;  // an index has no earnings
            ++stocks;
            for (const char* field : {"buyprice1", "sellprice1", "speed", "turnoverrate", "open",
                                      "high", "low", "preclose"})
                EXPECT_NE(text(field, r), "") << field << " of row " << r;
        }
        EXPECT_GT(stocks, 10);
        // The last trade's volume comes with the first trades.
        const int answers = spy->answers;
        // Counts from the value taken just above, so the answers that start() already took in
        // don't pass for pushes.
        ASSERT_TRUE(kit->waitForPushes(3, [&] { return uint64_t(spy->answers - answers); }));
        int traded = 0;
        for (int64_t r = list->firstVisibleRow(); r <= list->lastVisibleRow(); ++r) traded += !text("curvolume", r).empty();
        EXPECT_GT(traded, 0);
        // Every column holds its values whole (the widest code too); a column made too narrow ends
        // them in an ellipsis.
        for (const auto& column : list->headerView()->getHeaderLeafColumns())
            for (int64_t r = list->firstVisibleRow(); r <= list->lastVisibleRow(); ++r) {
                auto cell = std::dynamic_pointer_cast<cells::ZETextCell>(
                    list->getCellAtColumn(list->headerView()->indexWithColumn(column), r));
                ASSERT_TRUE(cell);
                // Shows that the cell would shorten a text too long for it, which is what makes
                // the width comparison below meaningful.
                EXPECT_TRUE(cell->ellipsis);
                // The text with its paddings, the rise/fall mark and the cell's border.
                const double needs = cell->getFitArea().width + (cell->flagPos ? cell->flagwidth : 0) + 2;
                EXPECT_LE(needs, double(column->width)) << cell->strText << " is clipped in " << column->caption.value_or("");
            }
        // Dropping the last four characters removes ".xml", so quote.xml is rendered to
        // quote-columns-quote.png and the two pages don't overwrite each other's picture.
        kit->render(std::string("quote-columns-") + std::string(c.file).substr(0, std::strlen(c.file) - 4) + ".png");
        // Closes this page and its kit before the next pass starts a new one. The fixture's own
        // call after the last pass then finds no kit.
        TearDown();
    }
}

TEST_F(QuotePage, RendersAndRedrawsExactlyTheChangedCells) {
    // Unsorted, so a tick moves no row. In a sorted list one changed value could shift whole rows,
    // and the dirty area would no longer match the changed cells.
    start(200, "quote.xml", true);
    EXPECT_EQ(list->beginQueryRow(), 0);
    EXPECT_GT(list->endQueryRow(), list->pageDataRows()) << "one page more below the visible rows";
    kit->render("quote-page.png");
    auto provider = list->dataProvider();
    ASSERT_TRUE(provider);
    platform::Window* window = kit->window();
    // Marks left over from showing the page would otherwise be counted as part of the first push.
    kit->pixel(0, 0);  // draws what is pending
    std::vector<Rect> dirty, expected;
    int partial = 0;
    spy->onAnswer = [&](uint8_t state) {
        // Only answers with other states count as pushes. The scroll test below meets state 8 when
        // the list serves rows it already holds.
        if (state == 9 || state == 8) return;
        ++partial;
        // Copied inside the notification because a later draw uses the rectangles up. Both lists
        // are rebuilt on each push, so after the wait they describe the same answer.
        dirty = window->dirtyRects();
        expected.clear();
        // The cells the server changed in this answer carry fresh counters (9).
        const int64_t first = list->firstVisibleRow(), last = list->lastVisibleRow();
        for (const auto& column : list->headerView()->getHeaderLeafColumns())
            for (int64_t r = first; r <= last && r < list->numberOfRows(); ++r)
                if (provider->timerChangeCounterAtRow(r, column->nameText()) == 9)
                    if (auto cell = list->getCellAtColumn(list->headerView()->indexWithColumn(column), r))
                        expected.push_back(
                            list->convertRectToView(cell->bbox().intersection(list->bodyframe()), nullptr));
    };
    ASSERT_TRUE(kit->waitForPushes(1, [&] { return uint64_t(partial); }));
    ASSERT_FALSE(expected.empty()) << "a tick that changed no visible cell";
    // Judges a rectangle by a half-point square at its centre, so small differences at the edges
    // don't matter. For a cell from (10, 0) to (50, 20) the square starts at (30, 10), and one of
    // the rectangles must contain it. Used in both directions below, it finds changed cells that
    // are not marked and marks that lie on no changed cell.
    auto covers = [](const std::vector<Rect>& rects, const Rect& r) {
        for (const Rect& d : rects)
            if (d.contains(Rect{{r.midX(), r.midY()}, {0.5, 0.5}})) return true;
        return false;
    };
    for (const Rect& e : expected) EXPECT_TRUE(covers(dirty, e)) << "a changed cell is not redrawn";
    // Nothing else is marked: every dirty rectangle lies on a changed cell.
    for (const Rect& d : dirty) EXPECT_TRUE(covers(expected, d)) << "an unchanged area is redrawn";
}

TEST_F(QuotePage, ChangedCellsFlashUntilTheyFade) {
    start(200);
    ASSERT_TRUE(flash.holds(list.get())) << "a shown list with updateflash takes flash ticks";
    // -1 means that no changed cell has been found yet. The hook keeps the first one and ignores
    // later answers, so the test follows a single cell throughout.
    int64_t row = -1;
    std::string field;
    spy->onAnswer = [&](uint8_t state) {
        if (state == 9 || state == 8 || row >= 0) return;
        for (int64_t r = list->firstVisibleRow(); r <= list->lastVisibleRow(); ++r)
            for (const char* f : {"match", "change", "changerange"})
                if (list->dataProvider()->timerChangeCounterAtRow(r, f) == 9) {
                    row = r;
                    field = f;
                    return;
                }
    };
    // The count reported is 0 or 1: the wait ends when a visible cell in one of the three price
    // columns has changed, which needn't happen on the first push.
    ASSERT_TRUE(kit->waitForPushes(1, [&] { return uint64_t(row >= 0); }));
    auto cell = list->getCellAtColumn(list->headerView()->indexWithColumn(list->columnWithName(field)), row);
    ASSERT_TRUE(cell);
    const Rect box = list->convertRectToView(cell->bbox(), nullptr);
    // Reads a point two in from the cell's left edge and two short of its far vertical edge, to
    // hit background rather than text. Each call reads the pixel again, so it shows the colour
    // after the latest flash step.
    auto probe = [&] { return kit->pixel(int(box.minX()) + 2, int(box.maxY()) - 2); };
    // Counters 4, 3 and 2 show the third, second and first flash colour; then the cell is plain.
    const uint32_t third = 0xFF4AD8FF, second = 0xFF9AECFF, first = 0xFFD8F8FF;
    // The provider marks a fresh change with 9, while the cell's own counter stands at 4 when the
    // flash begins. Each 500 ms below takes it down by one: 4, 3, 2, then 1, where the cell is
    // plain again.
    EXPECT_EQ(cell->timerChangeCounter, 4);
    EXPECT_EQ(probe(), third);
    flash.advance(500);
    EXPECT_EQ(cell->timerChangeCounter, 3);
    EXPECT_EQ(probe(), second);
    flash.advance(500);
    EXPECT_EQ(probe(), first);
    flash.advance(500);
    EXPECT_EQ(cell->timerChangeCounter, 1);
    // The plain background depends on the row: odd rows are light grey, even rows white.
    EXPECT_EQ(probe(), row % 2 ? 0xFFF6F6F6u : 0xFFFFFFFFu) << "stopped after 1.5 s";
    kit->render("quote-flash.png");
    // A hidden list takes no ticks.
    kit->hide(*page);
    EXPECT_FALSE(flash.holds(list.get()));
}

TEST_F(QuotePage, HeaderClicksSortOnTheServer) {
    start(200);
    auto header = list->headerView();
    auto column = list->columnWithName("changerange");
    const auto& item = header->getHeaderLeafItemsNameMap().at("changerange");
    // The middle of the column is well away from its edges, where a press would start a resize
    // instead of a sort.
    const platform::Point at = header->convertPointToView({double(item->x + item->width() / 2), 10}, nullptr);
    auto provider = list->dataProvider();
    // Finds the largest or smallest change over the list's rows, starting from a bound that real
    // values don't reach. It works without the row order, so it can be compared with row 0.
    auto topMover = [&](bool descending) {
        double best = descending ? -1e300 : 1e300;
        for (int64_t r = 0; r < list->numberOfRows(); ++r) {
            const double v = provider->getDoubleValueAtRow(r, "changerange");
            if (descending ? v > best : v < best) best = v;
        }
        return best;
    };
    // The page opens sorted by changerange descending, so the first click turns to ascending, the
    // second clears the order and the third brings descending back. The flag is -1, 0 and 1 for
    // these.
    struct Step {
        const char* orderby;
        int8_t flag;
    } steps[] = {{"order by changerange asc", -1}, {"", 0}, {"order by changerange desc", 1}};
    for (const Step& s : steps) {
        // Taken before the click so that an answer arriving during it is counted too.
        const int before = spy->answers;
        kit->click(at);
        EXPECT_EQ(list->orderby.value_or(""), s.orderby);
        EXPECT_EQ(list->sorttype->sortflag, s.flag);
        EXPECT_EQ(provider->getParameterValue("orderby").value_or(""), s.orderby);
        ASSERT_TRUE(kit->waitUntil([&] { return spy->answers > before; })) << s.orderby;
        // With the order cleared, no particular row has to come first, so only the sorted steps
        // are checked.
        if (s.flag != 0) {
            EXPECT_EQ(provider->getDoubleValueAtRow(0, "changerange"), topMover(s.flag == 1))
                << "the first row is the server's top mover: " << s.orderby;
        }
    }
    (void)column;
    kit->render("quote-sorted.png");
}

TEST_F(QuotePage, ScrollingAsksTheWindowAndKeepsTheCursorRecord) {
    // Far more rows than one query window holds, and unsorted, so that pushes leave the rows in
    // their places for the cursor check.
    start(5000, "quote.xml", true);
    auto& stats = kit->server().stats();
    // Inside the rows held: served again, nothing reaches the server.
    const uint64_t commits = stats.queryCommits.load();
    int served = 0;
    // State 8 marks an answer made from rows already held.
    spy->onAnswer = [&](uint8_t state) { served += state == 8; };
    list->setFirstVisibleRow(3);
    // Checked without waiting: the rows held are served within the setFirstVisibleRow call itself.
    EXPECT_EQ(served, 1);
    // The condition is never true, so this runs for the whole timeout. It gives a query sent by
    // mistake time to reach the server before the commit count is compared.
    kit->waitUntil([] { return false; }, 100);
    EXPECT_EQ(stats.queryCommits.load(), commits);
    // Far away: the window around row 4,000.
    list->setFirstVisibleRow(4000);
    // One page is the number of cells in the first column. The window reaches one page above the
    // first visible row and two pages down from it: with 30 cells it would be rows 3970 to 4060.
    const int64_t page = int64_t(list->firstColumnCells().size());
    EXPECT_EQ(list->beginQueryRow(), 4000 - page);
    EXPECT_EQ(list->endQueryRow(), 4000 + 2 * page);
    // The window bounds change at once but the rows come from the server later, so the test waits
    // for text before it puts the cursor there.
    ASSERT_TRUE(kit->waitUntil([&] { return text("zelkcode", 4000) != ""; }));
    list->setCursorrow(4002);
    const std::string key = list->rowkey().value_or("");
    ASSERT_FALSE(key.empty());
    // Pushed answers move no record: the cursor stays on it.
    int pushed = 0;
    // Replaces the earlier hook and leaves out states 8 and 9, so only pushes count towards the
    // two awaited.
    spy->onAnswer = [&](uint8_t state) { pushed += state != 8 && state != 9; };
    ASSERT_TRUE(kit->waitForPushes(2, [&] { return uint64_t(pushed); }));
    EXPECT_EQ(list->cursorrow(), 4002);
    EXPECT_EQ(list->rowkey().value_or(""), key);
}

TEST_F(QuotePage, TheCursorFollowsItsRecordThroughAReSort) {
    start(40);  // every row held
    list->setCursorrow(3);
    const std::string key = list->rowkey().value_or("");
    ASSERT_FALSE(key.empty());
    // Reads the key from the data at the cursor's current row. rowkey() alone could keep the old
    // key while the cursor sits on another record, so the loop checks both.
    auto keyAtCursor = [&] {
        return list->dataSource->getFieldStringValueWithName("fieldprimarykey", list->cursorrow());
    };
    // Two clicks cover two re-sorts: to ascending first, then to no order.
    for (int click = 0; click < 2; ++click) {
        const int before = spy->answers;
        list->clickHeaderColumn(list->columnWithName("changerange"), {0, 0});
        ASSERT_TRUE(kit->waitUntil([&] { return spy->answers > before; }));
        EXPECT_EQ(list->rowkey().value_or(""), key) << "click " << click;
        EXPECT_EQ(keyAtCursor(), key) << "click " << click;
    }
}

TEST_F(QuotePage, HeaderResizeMoveAndFitByMouse) {
    start(40);
    auto header = list->headerView();
    auto& backend = kit->backend();
    platform::Window& window = *kit->window();
    // Looked up by name on each call, because resizing and moving columns change the positions the
    // later steps aim at.
    auto item = [&](const char* name) { return header->getHeaderLeafItemsNameMap().at(name); };
    auto at = [&](double x, double y) { return header->convertPointToView({x, y}, nullptr); };
    auto right = [&](const char* name) { return double(item(name)->x + item(name)->width()); };

    // The resize strip runs from 1 point left of the edge to 2 points right of it.
    struct Press {
        double dx;
        // Expected dragFlag after the press: 1 on the resize strip, 2 outside it. The offsets -1
        // and 1.5 fall inside the strip, -3 and 2.5 outside.
        uint8_t flag;
    } presses[] = {{-1, 1}, {0, 1}, {1.5, 1}, {-3, 2}, {2.5, 2}};
    for (const Press& p : presses) {
        backend.mouseDown(window, at(right("change") + p.dx, 10));
        EXPECT_EQ(header->dragFlag, p.flag) << "press at edge " << p.dx;
        backend.mouseUp(window, at(right("change") + p.dx, 10));
    }
    // Dragging an edge far to the left stops at 3 points; the columns right of it follow.
    const double edge = right("match");
    backend.mouseDown(window, at(edge, 10));
    backend.mouseDragged(window, at(edge - 100, 10));
    backend.mouseUp(window, at(edge - 100, 10));
    EXPECT_EQ(list->columnWithName("match")->width, 3);
    // Compared with the current position of match, so it holds only if the next column has closed
    // up to the narrowed one.
    EXPECT_EQ(item("buyprice1")->x, item("match")->x + 3);

    // A column moves one place per drag step, under its floating image, and not into the locked ones.
    auto order = [&] {
        std::vector<std::string> names;
        for (const auto& c : header->getHeaderLeafColumns()) names.push_back(c->nameText());
        return names;
    };
    // The old right edge is stored because the drag below moves the column, after which right()
    // would give the new edge.
    const double mid = double(item("changerange")->x) + 20, oldRight = right("changerange");
    // Read only now, since presses outside the resize strip above were released in place and may
    // have counted as clicks.
    const int8_t sortBefore = list->sorttype->sortflag;
    backend.mouseDown(window, at(mid, 10));
    backend.mouseDragged(window, at(oldRight + 5, 10));
    ASSERT_TRUE(list->draggingHeader());
    EXPECT_FALSE(list->draggingHeader()->isHidden());
    const auto moved = order();
    // Before the drag changerange stood third, just before change. Passing its old right edge by 5
    // points swaps the two and nothing else.
    EXPECT_EQ(std::vector<std::string>(moved.begin(), moved.begin() + 5),
              (std::vector<std::string>{"zelkcode", "name", "change", "changerange", "match"}));
    kit->render("quote-dragging.png");
    // A further drag step of one point must not move the column again.
    backend.mouseDragged(window, at(oldRight + 6, 10));
    backend.mouseUp(window, at(oldRight + 6, 10));
    EXPECT_TRUE(list->draggingHeader()->isHidden());
    EXPECT_EQ(order()[3], "changerange") << "one place per step, only after leaving its own slot";
    EXPECT_EQ(list->sorttype->sortflag, sortBefore) << "a move is no click";
    backend.mouseDown(window, at(double(item("buyprice1")->x) + 20, 10));
    // Each drag event moves a column by at most one place, so the way to the left edge is made in
    // steps of 30 points, enough events to pass several columns. The start position is read once,
    // before the column begins to move.
    for (double x = item("buyprice1")->x; x > 0; x -= 30) backend.mouseDragged(window, at(x, 10));
    backend.mouseUp(window, at(1, 10));
    // Index 2 is the first place after the locked zelkcode and name.
    EXPECT_EQ(order()[2], "buyprice1") << "locked columns keep their places";

    // A double click on an edge fits the column to its content.
    const double volumeEdge = right("volume");
    // The last argument is the click count: the first press and release carry 1, the second pair
    // 2, and that second pair makes the double click.
    backend.mouseDown(window, at(volumeEdge, 10), 0, 1);
    backend.mouseUp(window, at(volumeEdge, 10), 0, 1);
    backend.mouseDown(window, at(volumeEdge, 10), 0, 2);
    backend.mouseUp(window, at(volumeEdge, 10), 0, 2);
    const int64_t fitted = list->columnWithName("volume")->width;
    EXPECT_LT(fitted, 130);
    // The fitted width must still hold the header's own caption, not just the cells.
    EXPECT_GE(fitted, int64_t(item("volume")->getFitArea().width));
    kit->render("quote-header-mouse.png");
}

}  // namespace
}  // namespace listtest

namespace listtest {
namespace {

// Opening files and alerts, captured.
class CapturedShell : public list::ListShellServices {
  public:
    std::vector<std::string> opened, alerts;
    // Records the path and reports success without opening anything.
    bool openFile(const std::string& path, const std::optional<std::string>&) override {
        opened.push_back(path);
        return true;
    }
    void alert(const std::string& text) override { alerts.push_back(text); }
};

// The file as Python's csv module reads it: one line per row, the cells joined by a tab.
std::vector<std::string> readWithPython(const std::string& path) {
    // The encoding utf-8-sig drops the byte order mark, which would otherwise stick to the first
    // caption, and newline='' leaves line ends to the csv module. The path is in single quotes so
    // that it may contain blanks.
    const std::string command = "python3 -c \"import csv,sys\nwith open(sys.argv[1], newline='', encoding='utf-8-sig') "
                                "as f:\n  [print('\\t'.join(r)) for r in csv.reader(f)]\" '" +
                                path + "'";
    std::vector<std::string> lines;
    // If the command can't be started the result is empty, and the callers' row counts then fail.
    if (FILE* p = popen(command.c_str(), "r")) {
        std::string line;
        // An int is needed to tell EOF from a byte. A line is stored when its newline arrives,
        // which suffices because print ends each one with a newline.
        for (int c; (c = fgetc(p)) != EOF;) {
            if (c != '\n') {
                line += char(c);
                continue;
            }
            lines.push_back(line);
            line.clear();
        }
        pclose(p);
    }
    return lines;
}

TEST_F(QuotePage, ExportWritesTheVisibleColumnsAndEveryRowThenOpensTheFile) {
    start(120);
    auto shell = std::make_shared<CapturedShell>();
    kit::StandIn<list::ListShellServices> shellStandIn(shell);
    // The comma in the caption forces the export to quote it; unquoted, the header line would read
    // as 18 cells instead of 17.
    list->columnWithName("name")->caption = "名称,简称";
    const std::filesystem::path dir = HX_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "quote-export.csv").string();
    // Removes the file of an earlier run, so what is read below was written by this one.
    std::filesystem::remove(path);
    const auto before = list->dataProvider()->getStringQuery();

    // The type asked for is "xls", yet the checks below expect comma-separated text with a byte
    // order mark.
    ASSERT_TRUE(list->exportData(path, "xls"));
    // Waits for an alert as well, so a failed export ends the wait at once and shows up in the
    // next check.
    ASSERT_TRUE(kit->waitUntil([&] { return !shell->opened.empty() || !shell->alerts.empty(); }));
    ASSERT_EQ(shell->opened, std::vector<std::string>{path});
    EXPECT_EQ(list->dataProvider()->getStringQuery(), before) << "the list's own query is untouched";

    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    const auto lines = readWithPython(path);
    ASSERT_GT(list->dataSource->totalrows, list->pageDataRows()) << "more rows than the list shows";
    // Rows are counted after csv parsing, and the extra one is the caption line. The total exceeds
    // what the list shows, so the export must have fetched rows of its own.
    ASSERT_EQ(int64_t(lines.size()), list->dataSource->totalrows + 1) << "the caption line and every row";
    EXPECT_EQ(lines[0], "代码\t名称,简称\t涨幅%\t涨跌\t现价\t买价\t卖价\t总量\t现量\t涨速\t换手\t今开\t最高\t最低\t昨收"
                        "\t市盈率\t总金额");
    // 16 tabs separate 17 cells, one per visible column.
    for (const std::string& l : lines) EXPECT_EQ(std::count(l.begin(), l.end(), '\t'), 16) << l;

    // A file that cannot be written (its folder is a file): the alert, nothing opened.
    shell->opened.clear();
    // The call still returns true: the failure appears later, as an alert. As the alerts are not
    // cleared beforehand, the count of one also shows that the first export raised none.
    ASSERT_TRUE(list->exportDataExt((dir / "quote-export.csv" / "x.csv").string(), "csv", 0, 9));
    ASSERT_TRUE(kit->waitUntil([&] { return !shell->alerts.empty() || !shell->opened.empty(); }));
    EXPECT_EQ(shell->alerts.size(), 1u);
    EXPECT_TRUE(shell->opened.empty());
}

// The same export twice: the second, with the same query text, is answered and written too.
TEST_F(QuotePage, ExportingTheSameListTwiceWritesBothFiles) {
    start(120);
    auto shell = std::make_shared<CapturedShell>();
    kit::StandIn<list::ListShellServices> shellStandIn(shell);
    const std::filesystem::path dir = HX_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(dir);
    for (const char* name : {"quote-export-a.csv", "quote-export-b.csv"}) {
        const std::string path = (dir / name).string();
        std::filesystem::remove(path);
        // Emptied for each file, so the wait and the comparison see only the current export.
        shell->opened.clear();
        ASSERT_TRUE(list->exportData(path, "csv"));
        ASSERT_TRUE(kit->waitUntil([&] { return !shell->opened.empty() || !shell->alerts.empty(); })) << name;
        EXPECT_EQ(shell->opened, std::vector<std::string>{path});
        EXPECT_TRUE(std::filesystem::exists(path)) << name;
    }
    EXPECT_TRUE(shell->alerts.empty());
}

// The row menu of both quote pages: 加入自选 puts the cursor row's security into the user's main watch
// list on the server, once however often it is chosen, where the home page's watch list shows it and
// its own 删除自选 takes it out; 复制 puts the row on the clipboard; 导出 writes the rows into the file
// the save panel names.
TEST_F(QuotePage, TheRowMenuAddsToTheWatchListAndExportsToTheFileChosen) {
    const std::string demo = std::to_string(dataserver::LoginStore::kDemoUserId);
    // Reads the watch list from the server's own table instead of a page, so it shows what was
    // really stored. The whole list is compared with the single code, so a duplicate would make
    // the two differ.
    auto watched = [&] {
        std::vector<std::string> codes;
        dataserver::MarketResult rows = kit->server().userTables()->select("userdb.user/watchlist/stocks",
                                                                             {demo, "defaultmywatchlist"});
        for (size_t r = 0; r < rows.rows.size(); ++r)
            for (size_t f = 0; f < rows.fields.size(); ++f)
                if (platform::asciiEqualsIgnoreCase(rows.fields[f].name, "zelkcode"))
                    if (const auto* text = std::get_if<std::string>(&rows.rows[r][f])) codes.push_back(*text);
        return codes;
    };
    auto choose = [](const std::shared_ptr<platform::Menu>& menu, const std::string& title) {
        // Looks the item up by its visible title and triggers it by index, as a user's choice
        // would. A title not in the menu is reported by name.
        const long index = menu->indexOfItem(menu->itemWithTitle(title).get());
        ASSERT_GE(index, 0) << title;
        menu->performActionForItemAtIndex(index);
    };
    // Each pass ends by deleting the security again.
    for (const char* file : {"quotelist.xml", "quote.xml"}) {
        SCOPED_TRACE(file);
        start(60, file);
        list->setCursorrow(3);
        const std::string code = list->cursorrowDataForField("zelkcode");
        ASSERT_FALSE(code.empty());
        auto menu = list->contextMenuForHeader(false);
        ASSERT_TRUE(menu);
        std::vector<std::string> titles;
        for (const auto& item : menu->items()) titles.push_back(item->isSeparatorItem() ? "-" : item->title());
        EXPECT_EQ(titles, (std::vector<std::string>{"加入自选", "复制", "-", "导出"}));
        EXPECT_EQ(menu->unresolvedItems(list.get()), std::vector<std::string>{});
        // Cleared first, so text left by an earlier copy can't satisfy the comparison.
        platform::Pasteboard::general().clearContents();
        choose(menu, "复制");
        EXPECT_EQ(platform::Pasteboard::general().stringForType(), list->copyText());
        EXPECT_NE(list->copyText().find(code.substr(0, 6)), std::string::npos) << list->copyText();
        choose(menu, "加入自选");
        choose(menu, "加入自选");
        ASSERT_TRUE(kit->waitUntil([&] { return watched() == std::vector<std::string>{code}; }))
            << testing::PrintToString(watched());

        // 导出: the save panel's file gets the rows, and is opened.
        auto shell = std::make_shared<CapturedShell>();
        kit::StandIn<list::ListShellServices> shellStandIn(shell);
        const std::filesystem::path dir = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "list-menu";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::string proposed;
        // Answers the save panel in place of a user: it notes the proposed name, points the panel
        // at the test folder and confirms. It refers to local variables, so it is taken out again
        // right after the menu action.
        platform::SavePanel::setHeadlessResponder([&](platform::SavePanel& panel) {
            proposed = panel.nameFieldStringValue();
            panel.setDirectoryURL(dir);
            panel.ok();
            // Without a target the answer is a cancel, and the wait for an opened file below then
            // fails.
            return panel.URL().empty() ? platform::kModalResponseCancel : platform::kModalResponseOK;
        });
        choose(menu, "导出");
        platform::SavePanel::setHeadlessResponder(nullptr);
        EXPECT_EQ(proposed.substr(proposed.size() - 4), ".csv");
        ASSERT_TRUE(kit->waitUntil([&] { return !shell->opened.empty(); }));
        EXPECT_EQ(shell->opened, std::vector<std::string>{(dir / proposed).string()});
        // One row per record plus the caption line, as in the export test.
        EXPECT_EQ(int64_t(readWithPython(shell->opened[0]).size()), list->dataSource->totalrows + 1);

        // The home page's watch list shows it; its 删除自选 takes it out.
        auto home = kit->loadFile(std::string(HX_SOURCE_DIR "/pages/etc/pages/monitor_06/monitor_06.xml"));
        ASSERT_TRUE(home);
        kit->show(home, {1200, 700});
        auto stocks = std::dynamic_pointer_cast<ZEUIListView>(home->getWidgets("userstock"));
        ASSERT_TRUE(stocks);
        // Exactly one row: the home page's list must hold the security just added and nothing
        // else.
        ASSERT_TRUE(kit->waitUntil([&] { return stocks->numberOfRows() == 1; }));
        stocks->setCursorrow(0);
        EXPECT_EQ(stocks->cursorrowDataForField("zelkcode"), code);
        auto homeMenu = stocks->contextMenuForHeader(false);
        ASSERT_TRUE(homeMenu);
        EXPECT_EQ(homeMenu->unresolvedItems(stocks.get()), std::vector<std::string>{});
        platform::Pasteboard::general().clearContents();
        choose(homeMenu, "复制");
        EXPECT_EQ(platform::Pasteboard::general().stringForType(), stocks->copyText());
        choose(homeMenu, "删除自选");
        // The server's table is checked first, then the list on the page, which has to follow
        // without being reloaded by the test.
        EXPECT_TRUE(kit->waitUntil([&] { return watched().empty(); })) << testing::PrintToString(watched());
        EXPECT_TRUE(kit->waitUntil([&] { return stocks->numberOfRows() == 0; }));
        // Closed before TearDown() releases the kit that loaded it.
        kit->close(home);
        TearDown();
    }
}

}  // namespace
}  // namespace listtest

namespace listtest {
namespace {

// 加入自选 survives a restart: the terminal and its server started again on the same data folder show
// the security in the home page's watch list.
TEST(QuotePageRestart, WhatTheRowMenuAddsToTheWatchListSurvivesARestart) {
    const std::filesystem::path folder = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "watchlist-restart";
    // Emptied first, so the row found after the restart can't stem from an earlier run.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    kit::PageKitOptions options;
    options.stocks = 60;
    // Both kits are built from these options, so the second server finds the data folder of the
    // first.
    options.configureServer = [&](dataserver::ServerOptions& o) { o.dataDir = folder.string(); };
    std::string code;
    {
        // Lives in its own block so that the first kit is destroyed before the second starts on
        // the same folder.
        kit::PageKit first(options);
        auto quotes = first.load(quotePage("quote.xml"), "pages/f5/quote.xml");
        ASSERT_TRUE(quotes);
        auto rows = std::dynamic_pointer_cast<ZEUIListView>(quotes->getWidgets("quotes"));
        ASSERT_TRUE(rows);
        first.show(quotes, {1280, 800});
        // More than three rows, because the cursor goes to row 3 next.
        ASSERT_TRUE(first.waitUntil([&] { return rows->numberOfRows() > 3 && !rows->isFirstData(); }));
        rows->setCursorrow(3);
        code = rows->cursorrowDataForField("zelkcode");
        ASSERT_FALSE(code.empty());
        auto menu = rows->contextMenuForHeader(false);
        ASSERT_TRUE(menu);
        menu->performActionForItemAtIndex(menu->indexOfItem(menu->itemWithTitle("加入自选").get()));
        const std::string demo = std::to_string(dataserver::LoginStore::kDemoUserId);
        // Closing straight after the menu action could lose the request, so the test waits until
        // the server's table holds the row.
        ASSERT_TRUE(first.waitUntil([&] {
            return first.server().userTables()->select("userdb.user/watchlist/stocks", {demo, "defaultmywatchlist"})
                       .rows.size() == 1;
        }));
        first.close(quotes);
    }
    kit::PageKit second(options);
    auto home = second.loadFile(std::string(HX_SOURCE_DIR "/pages/etc/pages/monitor_06/monitor_06.xml"));
    ASSERT_TRUE(home);
    second.show(home, {1200, 700});
    auto stocks = std::dynamic_pointer_cast<ZEUIListView>(home->getWidgets("userstock"));
    ASSERT_TRUE(stocks);
    // Nothing was added in this second run, so the one row must come from the folder; the code
    // compared below shows it is the same security.
    ASSERT_TRUE(second.waitUntil([&] { return stocks->numberOfRows() == 1; }));
    stocks->setCursorrow(0);
    EXPECT_EQ(stocks->cursorrowDataForField("zelkcode"), code);
    second.close(home);
}

}  // namespace
}  // namespace listtest
