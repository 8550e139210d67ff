// Tab history, docked-page records and side values, tab groups and tab records, the tab font name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/ZEUIBrowser.h"
#include "dock/ZEDockPageInfo.h"
#include "dock/ZETabMemento.h"
#include "platform/object/ClassBuilder.h"
#include "tests/dock/DockTestSupport.h"
#include "xbase/MainFrameColor.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace docktest {

// A page-host class derived from the page host, as a caller might name.
class DerivedHost : public browser::ZEUIBrowser {
    HX_OBJECT(browser::ZEUIBrowser)
};

// Declares no members of its own; the cast to void only keeps the unused parameter from raising a
// warning.
HX_CLASS(DerivedHost) {
    (void)c;
}

}  // namespace docktest

namespace {

using dock::ZETabMemento;
using docktest::DerivedHost;
using docktest::tab;

// Shows the tabs in the order given and returns the history that results. The memento is taken by
// reference, so the caller can go on walking the same history from where this left it.
std::vector<int64_t> shown(std::initializer_list<int64_t> tabs, ZETabMemento& m) {
    for (int64_t t : tabs) m.cacheTab(t);
    return m.entries();
}

TEST(TabHistory, RecordsWalksAndForgets) {
    ZETabMemento m;
    // The expected vector stands in parentheses because the macro would otherwise split its braces
    // at the commas.
    EXPECT_EQ(shown({0, 2, 1}, m), (std::vector<int64_t>{0, 2, 1}));
    EXPECT_EQ(m.cursor(), 2);
    // The cursor starts on the last entry, index 2. Two steps back give tabs 2 and 0; the third
    // returns -1 and leaves the cursor on index 0, which is why tab 3 then lands directly behind
    // tab 0.
    EXPECT_EQ(m.getPrevTab(), 2);
    EXPECT_EQ(m.getPrevTab(), 0);
    EXPECT_EQ(m.getPrevTab(), -1);
    EXPECT_TRUE(m.canForwardPage());
    m.cacheTab(3);
    EXPECT_EQ(m.entries(), (std::vector<int64_t>{0, 3})) << "showing a tab drops the forward entries";

    // Showing the tab that is already current adds no second entry.
    ZETabMemento twice;
    EXPECT_EQ(shown({2, 2}, twice), (std::vector<int64_t>{2}));

    ZETabMemento off;
    off.setDisable(true);
    EXPECT_TRUE(shown({1, 2}, off).empty());
}

// Entries are tab indexes, so closing a tab drops its entries and lowers the higher ones by one.
// Closing 1 in {0, 2, 1} removes the last entry and turns 2 into 1, giving {0, 1}; the cursor
// moves from 2 to 1. An emptied history has cursor -1, and an index that does not occur and lies
// above the others changes nothing.
TEST(TabHistory, ClosingATabRenumbers) {
    struct Case {
        std::vector<int64_t> before;
        int64_t closed;
        std::vector<int64_t> after;
        int64_t cursor;
    } const cases[] = {
        {{0, 2, 1}, 1, {0, 1}, 1},
        {{0, 2, 1}, 0, {1, 0}, 1},
        {{1}, 1, {}, -1},
        {{0, 1}, 5, {0, 1}, 1},
    };
    for (const Case& c : cases) {
        ZETabMemento m;
        for (int64_t t : c.before) m.cacheTab(t);
        m.removeTab(c.closed);
        EXPECT_EQ(m.entries(), c.after) << "closed " << c.closed;
        EXPECT_EQ(m.cursor(), c.cursor) << "closed " << c.closed;
    }
}

// Each text goes to a side object and back. Case is ignored, the digits 1 to 3 count as top, right
// and bottom, and unrecognised text, the empty one included, falls back to left.
TEST(DockPageRecords, SideTextsAndDefaults) {
    struct Case {
        const char* text;
        const char* side;
    } const cases[] = {{"TOP", "top"}, {"Top", "top"},       {"1", "top"},    {"right", "right"},
                       {"2", "right"}, {"Bottom", "bottom"}, {"3", "bottom"}, {"center", "left"},
                       {"", "left"},   {"4", "left"}};
    for (const Case& c : cases)
        EXPECT_EQ(
            dock::ZEDockPositionType::stringWithPropVal(dock::ZEDockPositionType::objectWithPropVal(c.text)),
            std::optional<std::string>(c.side))
            << c.text;
    // A side built directly from a number skips the text parsing, so the way back to text needs
    // its own fallback for values out of range.
    EXPECT_EQ(dock::ZEDockPositionType::stringWithPropVal(
                  platform::Value(std::make_shared<dock::ZEDockPositionType>(uint8_t{7}))),
              std::optional<std::string>("left"));
    // An empty value gives the text "nil", while an object of another class gives no text at all.
    EXPECT_EQ(dock::ZEDockPositionType::stringWithPropVal(platform::Value()),
              std::optional<std::string>("nil"));
    EXPECT_FALSE(dock::ZEDockPositionType::stringWithPropVal(
        platform::Value(std::make_shared<dock::ZEDockPageInfo>())));

    dock::ZEDockPageInfo record;
    EXPECT_TRUE(record.dockpos->dockLeft());
    EXPECT_EQ(record.docksize, 140.0);
    EXPECT_EQ(record.lastDocksize, 140.0);
    // The script name is the selector without its trailing colon.
    EXPECT_EQ(dock::ZEDockPageInfo::webScriptNameForSelector("setLastDocksize:"),
              std::optional<std::string>("setLastDocksize"));
    EXPECT_EQ(dock::ZEDockPageInfo::webScriptNameForSelector("page"), std::optional<std::string>("page"));
}

TEST(TabRecords, DefaultsAndContentMadeOnce) {
    auto info = tab("Tab1");
    EXPECT_EQ(info->showClose, 1);
    EXPECT_FALSE(info->isDockLocked);
    EXPECT_FALSE(info->isHideTitle);
    EXPECT_FALSE(info->image);
    EXPECT_EQ(info->objectPacket->object(), info);
    EXPECT_EQ(info->objectPacket->windowID, std::optional<std::string>("W1"));
    // This must come before the call with false, which makes the view and keeps it for later calls
    // of either kind.
    EXPECT_FALSE(info->getAppView(true)) << "asking for an existing view makes none";
    auto view = info->getAppView(false);
    ASSERT_TRUE(view);
    EXPECT_EQ(info->getAppView(true), view);
    EXPECT_EQ(info->getAppView(false), view);
}

// The record names the derived class, yet the view made is the base page host, carrying the tab's
// key and window id.
TEST(TabRecords, PageHostClassesGetAPlainHostOfTheTab) {
    auto info =
        dock::ZEUIDockViewInfo::create(&DerivedHost::staticClass(), "Tab7", "新标签页", std::string("W2"));
    auto view = info->getAppView(false);
    auto* host = dynamic_cast<browser::ZEUIBrowser*>(view.get());
    ASSERT_TRUE(host);
    EXPECT_FALSE(dynamic_cast<DerivedHost*>(view.get()));
    EXPECT_EQ(host->tabID, "Tab7");
    EXPECT_EQ(host->windowID, "W2");
}

TEST(TabGroups, ActiveIndexInsertAndDockView) {
    auto a = tab("a"), b = tab("b"), c = tab("c");
    dock::ZEUIDockInfo group(a, false, false);
    group.addViewInfo(b);
    group.addViewInfo(c);
    // Asking for the active tab also repairs the stored index: with three tabs, 5 becomes 2 and -3
    // becomes 0.
    group.actIndex = 5;
    EXPECT_EQ(group.getActiveViewInfo(), c);
    EXPECT_EQ(group.actIndex, 2);
    group.actIndex = -3;
    EXPECT_EQ(group.getActiveViewInfo(), a);
    EXPECT_EQ(group.actIndex, 0);
    auto x = tab("x"), y = tab("y");
    // A new tab goes behind the given one, here c at index 2; if that one is not in the group, the
    // new tab goes to the end.
    group.insertViewInfo(x, c);
    group.insertViewInfo(y, tab("elsewhere"));
    EXPECT_EQ(group.indexOf(x.get()), 3);
    EXPECT_EQ(group.indexOf(y.get()), 4);
    EXPECT_FALSE(dock::ZEUIDockInfo().getActiveViewInfo());

    auto holder = std::make_shared<platform::View>();
    group.initDockViewInView(*holder);
    auto made = group.dockView;
    // A second call keeps the existing view and does not add it to the holder again.
    group.initDockViewInView(*holder);
    EXPECT_EQ(group.dockView, made);
    EXPECT_EQ(holder->subviews().size(), 1u);
}

// The stored name holds at most 63 bytes, and a cut never splits a UTF-8 character. With 62 bytes
// before it, the three-byte character would end at 65 and is dropped whole; with 60 it ends
// exactly at 63 and stays, and only the x is lost.
TEST(FrameColors, TabFontNamesAreCutAtACharacterBoundary) {
    struct Case {
        std::string name;
        std::string stored;
    } const cases[] = {
        {"Helvetica Neue", "Helvetica Neue"},
        {std::string(63, 'a'), std::string(63, 'a')},
        {std::string(64, 'b'), std::string(63, 'b')},
        // 62 ASCII bytes and a three-byte character: the character does not fit and is dropped.
        {std::string(62, 'c') + "体", std::string(62, 'c')},
        {std::string(60, 'd') + "体" + "x", std::string(60, 'd') + "体"},
    };
    for (const Case& c : cases) {
        xbase::MainFrameColor colors{};
        xbase::setTabFontName(colors, c.name);
        EXPECT_EQ(xbase::tabFontName(colors), c.stored) << c.name.size();
    }
}

}  // namespace
