// The tab strip under the mouse: clicks, double clicks, the plus button, drag steps and drag-out, the
// wheel, items resting over a tab, the context menu, pinning and the placing of a new tab.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "dock/DockShellState.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "tests/dock/DockTestSupport.h"
#include "xbase/MainFrameColor.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "tests/kit/StandIn.h"

namespace docktest {

// Records what the strip tells its dock view.
class StripTarget : public platform::Object {
    HX_OBJECT(platform::Object)
    std::vector<std::string> log;
    void select(const std::shared_ptr<dock::ZEUIDockViewInfo>& t) { log.push_back("select " + t->title()); }
    void close(const std::shared_ptr<dock::ZEUIDockViewInfo>& t, const std::shared_ptr<dock::ZEUIDockNode>&) {
        log.push_back("close " + t->title());
    }
    void plus(const std::shared_ptr<platform::Object>&) { log.push_back("plus"); }
    void others(const std::shared_ptr<dock::ZEUIDockViewInfo>& t,
                const std::shared_ptr<dock::ZEUIDockNode>&) {
        log.push_back("others " + t->title());
    }
    void all(const std::shared_ptr<dock::ZEUIDockNode>&) { log.push_back("all"); }
    void pre(const std::shared_ptr<dock::ZEUIDockViewInfo>& t) { log.push_back("pre " + t->title()); }
    void next(const std::shared_ptr<dock::ZEUIDockViewInfo>& t) { log.push_back("next " + t->title()); }
};

HX_CLASS(StripTarget) {
    c.declare({
        method("onSelectTab:", &StripTarget::select),
        method("onCloseTab:andNode:", &StripTarget::close),
        method("onAddNewTab:", &StripTarget::plus),
        method("closeOtherTabForTab:andNode:", &StripTarget::others),
        method("closeAllTab:", &StripTarget::all),
        method("preTabForTab:", &StripTarget::pre),
        method("nextTabForTab:", &StripTarget::next),
    });
}

}  // namespace docktest

namespace {

using dock::ZEUIDockTabView;
using dock::ZEUIDockViewInfo;
using docktest::StripTarget;
using docktest::tab;
using platform::Event;
using platform::EventType;
using Log = std::vector<std::string>;

// A strip of tabs t0.. laid out by one draw, telling a recording target.
struct InteractionStrip {
    std::shared_ptr<ZEUIDockTabView> view = std::make_shared<ZEUIDockTabView>();
    std::shared_ptr<StripTarget> target = std::make_shared<StripTarget>();
    std::shared_ptr<dock::ZEUIDockNode> head;
    std::shared_ptr<dock::TabList> tabs;

    explicit InteractionStrip(int n, double width = 600, bool allowDragOut = false, bool drawn = true) {
        xbase::SetFrameColorScheme(0, 0);
        head = dock::ZEUIDockNode::withViewInfo(tab("t0"), 4, allowDragOut, true);
        for (int i = 1; i < n; ++i) head->getDockInfo(0)->addViewInfo(tab("t" + std::to_string(i)));
        tabs = head->getTabInfo(0);
        view->setDockHead(head, tabs);
        view->setShowPlus(true);
        view->setPlusButtonAction("onAddNewTab:", target);
        view->setAction("onSelectTab:", "onCloseTab:andNode:", target, allowDragOut, true);
        view->setFrame({0, 0, width, 24});
        if (drawn) draw();
    }
    void draw() {
        platform::Bitmap bitmap(static_cast<int>(view->bounds().width()), 24);
        platform::GraphicsContext ctx(bitmap);
        platform::GraphicsContext::Scope scope(ctx);
        view->drawRect(view->bounds());
    }
    std::string order() const {
        std::string out;
        for (const auto& t : *tabs) out += t->title() + (t->isDockLocked ? "* " : " ");
        return out;
    }
    void pin(std::initializer_list<int> which) {
        for (int i : which) {
            (*tabs)[static_cast<size_t>(i)]->isDockLocked = true;
            (*tabs)[static_cast<size_t>(i)]->showClose = 0;
        }
    }
    void press(double x, int clicks = 1) {
        view->mouseDown(Event::mouse(EventType::kLeftMouseDown, {x, 10}, 0, clicks));
    }
    // A drag event; the strip draws between events, as the window does.
    void drag(double x, double y = 10) {
        view->mouseDragged(Event::mouse(EventType::kLeftMouseDragged, {x, y}));
        draw();
    }
};

// Counts drag-outs instead of making windows.
struct DragOutShell : dock::DockShellState {
    bool dragging = false;
    int made = 0;
    bool underway = false;
    bool tabDragging() const override { return dragging; }
    bool moveTabToNewWindow(const std::shared_ptr<ZEUIDockViewInfo>&, platform::Window*,
                            const platform::Rect&, bool follow) override {
        ++made;
        underway = follow;
        return true;
    }
    bool tabDragOutUnderway() const override { return underway; }
    // Installed for the test's life; the shell state installed before comes back after it.
    kit::StandIn<dock::DockShellState> standIn{this};
};

TEST(TabStripMouse, ClicksSelectCloseAndAdd) {
    // Three tabs of 160 points from x 0; the plus button at 486..504.
    struct Case {
        const char* what;
        double x;
        int clicks;
        bool tab1Closable;
        Log expected;
        int64_t active;
    } const cases[] = {
        {"click selects", 200, 1, true, {"select t1"}, 1},
        {"click on the active tab", 20, 1, true, {}, 0},
        {"double click closes", 200, 2, true, {"close t1", "select t1"}, 1},
        {"double click on an unclosable tab selects", 200, 2, false, {"select t1"}, 1},
        {"plus", 495, 1, true, {"plus"}, 0},
        {"empty strip", 550, 1, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InteractionStrip s(3);
        (*s.tabs)[1]->showClose = c.tab1Closable;
        s.press(c.x, c.clicks);
        EXPECT_EQ(s.target->log, c.expected);
        EXPECT_EQ(s.view->actIndex, c.active);
    }
}

TEST(TabStripMouse, EachDragEventMovesTheTabOnePlace) {
    InteractionStrip s(4);
    s.press(20);
    for (double x : {500.0, 500.0, 500.0, 500.0}) s.drag(x);
    EXPECT_EQ(s.order(), "t1 t2 t3 t0 ");
    EXPECT_EQ(s.target->log, (Log{"select t0", "select t0", "select t0"}));
    s.view->mouseUp(Event::mouse(EventType::kLeftMouseUp, {500, 10}));
    s.drag(0);
    EXPECT_EQ(s.order(), "t1 t2 t3 t0 ") << "a released drag moves nothing";

    // Without drag-out, pins do not hold the tab back.
    InteractionStrip free(3);
    free.pin({0});
    free.view->setActIndex(2);
    free.press(2 * 160 + 20);
    free.drag(0);
    free.drag(0);
    EXPECT_EQ(free.order(), "t2 t0* t1 ");
}

TEST(TabStripMouse, WithDragOutPinnedTabsHoldTheirPlaces) {
    DragOutShell shell;
    InteractionStrip s(4, 800, true);
    s.pin({0, 1});
    s.press(20);
    s.drag(600);
    EXPECT_EQ(s.order(), "t0* t1* t2 t3 ") << "a pinned tab does not drag";
    s.view->setActIndex(3);
    s.draw();
    s.press(3 * 160 + 20);
    for (int i = 0; i < 3; ++i) s.drag(2 * 160 + 1);
    s.drag(100);  // left of the first unpinned tab: ignored
    EXPECT_EQ(s.order(), "t0* t1* t3 t2 ");
    EXPECT_EQ(shell.made, 0);
}

TEST(TabStripMouse, DragOutNeedsTheSwitchAndASecondTab) {
    struct Case {
        const char* what;
        int tabs;
        bool switchOn;
        bool underway;
        int made;
    } const cases[] = {
        {"two tabs, switch on", 2, true, false, 1},
        {"switch off", 2, false, false, 0},
        {"one tab", 1, true, false, 0},
        {"already dragging one out", 2, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DragOutShell shell;
        shell.dragging = c.switchOn;
        shell.underway = c.underway;
        InteractionStrip s(c.tabs, 600, true);
        s.press(20);
        s.drag(20, 80);  // below the strip
        EXPECT_EQ(shell.made, c.made);
        EXPECT_EQ(s.order(), c.tabs == 2 ? "t0 t1 " : "t0 ") << "a refused drag-out leaves the tab";
    }
}

TEST(TabStripMouse, WheelStepsTheVisibleWindow) {
    struct Case {
        double dx;
        bool precise;
        int64_t first;
    } const cases[] = {
        {-1, false, 2}, {1, false, 0}, {-9.9, true, 1}, {-10, true, 2}, {-30, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << (c.precise ? " precise" : ""));
        InteractionStrip s(10);
        s.view->setActIndex(3);
        s.draw();
        s.view->firstTabIndex = 1;
        s.view->scrollWheel(Event::scroll({100, 10}, c.dx, 0, c.precise));
        EXPECT_EQ(s.view->firstTabIndex, c.first);
    }
}

TEST(TabStripMouse, AnItemRestingOverATabSelectsItAfterHalfASecond) {
    InteractionStrip s(3);
    const platform::Point over1{200, 10};
    EXPECT_EQ(s.view->draggingUpdatedAt(over1, 10.0), platform::kDragOperationNone);
    s.view->draggingUpdatedAt(over1, 10.25);  // comes to rest
    s.view->draggingUpdatedAt(over1, 10.75);
    EXPECT_TRUE(s.target->log.empty()) << "exactly half a second is not more";
    s.view->draggingUpdatedAt({201, 10}, 11.0);  // moved: starts again
    s.view->draggingUpdatedAt({201, 10}, 11.25);
    s.view->draggingUpdatedAt({201, 10}, 11.5);
    EXPECT_TRUE(s.target->log.empty());
    EXPECT_EQ(s.view->draggingUpdatedAt({201, 10}, 11.875), platform::kDragOperationNone);
    EXPECT_EQ(s.target->log, Log{"select t1"});
    EXPECT_EQ(s.view->actIndex, 1);
}

std::string titles(const platform::Menu& menu) {
    std::string out;
    for (const auto& item : menu.items())
        out += (item->isSeparatorItem() ? std::string("-") : item->title()) + "|";
    return out;
}

TEST(TabStripMenus, ContextMenuItems) {
    struct Case {
        const char* what;
        double x;
        bool homeFirst;
        std::string items;
    } const cases[] = {
        {"the home tab first", 20, true, "关闭其它标签页|下一个|"},
        {"a middle tab", 200, true,
         "关闭标签页|弹出标签页|关闭其它标签页|关闭全部标签页|-|上一个|下一个|-|固定此标签页|"},
        {"the last tab", 400, false,
         "关闭标签页|弹出标签页|关闭其它标签页|关闭全部标签页|-|上一个|-|固定此标签页|"},
        {"no tab", 550, true, "关闭全部标签页|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InteractionStrip s(3);
        if (c.homeFirst) {
            (*s.tabs)[0]->showClose = 0;
            (*s.tabs)[0]->objectPacket->stringObjectID = "HomePage";
        }
        EXPECT_EQ(titles(*s.view->contextMenuAtPoint({c.x, 10})), c.items);
    }
}

TEST(TabStripMenus, ActionsGoToTheDockView) {
    InteractionStrip s(3);
    auto menu = s.view->contextMenuAtPoint({200, 10});
    for (long i = 0; i < menu->numberOfItems(); ++i)
        if (menu->itemAtIndex(i)->title() != "弹出标签页" && menu->itemAtIndex(i)->title() != "固定此标签页")
            menu->performActionForItemAtIndex(i);
    EXPECT_EQ(s.target->log, (Log{"close t1", "others t1", "all", "pre t1", "next t1"}));
    s.target->log.clear();
    auto list = s.view->dropDownMenu();
    ASSERT_EQ(list->numberOfItems(), 3);
    EXPECT_EQ(list->itemAtIndex(0)->state(), 1);
    list->performActionForItemAtIndex(2);
    EXPECT_EQ(s.target->log, Log{"select t2"});
    EXPECT_EQ(s.view->actIndex, 2);
    // An item without a tab record does nothing.
    s.target->log.clear();
    s.view->closeTabForMenuItem(std::make_shared<platform::MenuItem>("x"));
    EXPECT_TRUE(s.target->log.empty());
}

TEST(TabStripMenus, PinningKeepsPinnedTabsFirst) {
    struct Case {
        const char* what;
        int tabs;
        std::initializer_list<int> pinned;
        int toggle;
        std::string after;
    } const cases[] = {
        {"unpin inside the pinned run", 4, {0, 1, 2}, 1, "t0* t2* t3 t1 "},
        {"pin the last", 4, {0}, 3, "t0* t3* t1 t2 "},
        {"unpin the last pinned", 3, {0, 1}, 1, "t0* t1 t2 "},
        {"unpin with every tab pinned", 3, {0, 1, 2}, 0, "t1* t2* t0 "},
        {"pin the first unpinned", 3, {0}, 1, "t0* t1* t2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InteractionStrip s(c.tabs);
        auto dockView = std::make_shared<dock::ZEUIDockView>();
        s.view->setAction("onSelectTab:", "onCloseTab:andNode:", dockView, false, true);
        s.pin(c.pinned);
        auto t = (*s.tabs)[static_cast<size_t>(c.toggle)];
        s.view->changeTabPageStatus(t);
        EXPECT_EQ(s.order(), c.after);
        EXPECT_EQ(t->showClose, t->isDockLocked ? 0 : 1);
    }
    // Another target: the flags change, the order does not.
    InteractionStrip s(3);
    s.view->changeTabPageStatus((*s.tabs)[2]);
    EXPECT_EQ(s.order(), "t0 t1 t2* ");
}

TEST(TabStripMenus, ANewTabLandsAfterItsSourceAndThePinnedTabsThatFollow) {
    struct Case {
        const char* what;
        int tabs;
        std::initializer_list<int> pinned;
        int source;
        std::string after;
    } const cases[] = {
        {"after a pinned tab", 4, {1}, 0, "t0 t1* t3 t2 "},
        {"right after the source", 5, {}, 1, "t0 t1 t4 t2 t3 "},
        {"the source second to last", 3, {}, 1, "t0 t1 t2 "},
        {"only pinned tabs between", 3, {1}, 0, "t0 t1* t2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InteractionStrip s(c.tabs);
        s.pin(c.pinned);
        s.view->positionDockInfo(s.tabs->back(), (*s.tabs)[static_cast<size_t>(c.source)]);
        EXPECT_EQ(s.order(), c.after);
    }
}

}  // namespace

namespace {

// The strip's pixels, drawn as the window draws it at every frame.
std::vector<uint32_t> stripPixels(ZEUIDockTabView& view) {
    platform::Bitmap bitmap(static_cast<int>(view.bounds().width()), 24);
    {
        platform::GraphicsContext ctx(bitmap);
        platform::GraphicsContext::Scope scope(ctx);
        view.drawRect(view.bounds());
    }
    std::vector<uint32_t> out;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) out.push_back(bitmap.pixel(x, y));
    return out;
}

// What a strip can change between two draws.
struct StripChange {
    const char* what;
    std::function<void(InteractionStrip&)> change;
};

std::vector<StripChange> stripChanges() {
    return {
        {"title", [](InteractionStrip& s) { (*s.tabs)[1]->objectPacket->stringObjectName = "renamed"; }},
        {"active tab", [](InteractionStrip& s) { s.view->setActIndex(2); }},
        {"current tab",
         [](InteractionStrip& s) { dock::DockShellState::instance().setCurrentTabViewInfo((*s.tabs)[0]); }},
        {"hovered tab",
         [](InteractionStrip& s) { dock::DockShellState::instance().setHoverViewInfo((*s.tabs)[2]); }},
        {"colour record", [](InteractionStrip&) { xbase::gMainFrameColor.tabActBackground = 0xff2030c0; }},
        {"mouse on plus", [](InteractionStrip& s) { s.view->bMouseOnPlus = true; }},
        {"tab added", [](InteractionStrip& s) { s.head->getDockInfo(0)->addViewInfo(tab("t3")); }},
        {"tab removed", [](InteractionStrip& s) { s.head->removeViewInfo((*s.tabs)[2].get()); }},
    };
}

// The focused tab in its own colour, so that the current tab shows.
void focusApart() { xbase::gMainFrameColor.tabFocusBackground = 0xff30a030; }

}  // namespace

// A strip drawn again at the same size and look comes from its kept picture, the same pixels as drawn
// straight; any change of what it shows is drawn new, as a strip drawn first in that state.
TEST(TabStripDrawing, DrawnAgainAtTheSameSizeShowsEveryChange) {
    const xbase::MainFrameColor colours = xbase::gMainFrameColor;
    for (const StripChange& c : stripChanges()) {
        SCOPED_TRACE(c.what);
        InteractionStrip s(3);
        focusApart();
        // Kept only over an opaque ground, as this scheme's.
        ASSERT_EQ(
            platform::Color::fromInt(static_cast<uint32_t>(xbase::gMainFrameColor.tabBackground)).alpha(), 1);
        const auto first = stripPixels(*s.view);
        // Drawn alike twice: the picture is made, then copied.
        EXPECT_EQ(stripPixels(*s.view), first);
        EXPECT_EQ(stripPixels(*s.view), first);
        c.change(s);
        const auto changed = stripPixels(*s.view);
        EXPECT_NE(changed, first);
        InteractionStrip fresh(3);
        focusApart();
        c.change(fresh);
        EXPECT_EQ(changed, stripPixels(*fresh.view));
        dock::DockShellState::instance().setCurrentTabViewInfo(nullptr);
        dock::DockShellState::instance().setHoverViewInfo(nullptr);
        xbase::gMainFrameColor = colours;
    }
}

// A strip claims its bounds as opaque (its group leaves its ground out there) only over an opaque
// ground, and then paints every pixel of them opaquely, drawn straight or from its kept picture, at full
// width or squeezed.
TEST(TabStripDrawing, ClaimsItsBoundsOnlyWherePaintingEveryPixel) {
    const xbase::MainFrameColor colours = xbase::gMainFrameColor;
    for (double width : {600.0, 260.0}) {
        InteractionStrip s(3, width);
        ASSERT_EQ(s.view->opaqueRect(), s.view->bounds()) << width;
        for (int pass = 0; pass < 3; ++pass) {
            s.view->setFrame({0, 0, width - (pass & 1), 24});
            const auto pixels = stripPixels(*s.view);
            EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; }))
                << width << " pass " << pass;
        }
        xbase::gMainFrameColor.tabBackground = 0x80303030;
        EXPECT_TRUE(s.view->opaqueRect().isEmpty()) << width;
        xbase::gMainFrameColor = colours;
    }
}

namespace {

// Through a live resize (a point narrower or wider at every draw) the tabs keep their places: each
// width shows what a strip drawn first at that width shows, whatever changed between two draws, with
// the tabs at their full width or squeezed beside the drop-down.
TEST(TabStripDrawing, ResizedAtEveryDrawShowsEachWidthAndEveryChange) {
    const xbase::MainFrameColor colours = xbase::gMainFrameColor;
    for (double width : {600.0, 260.0}) {
        for (const StripChange& c : stripChanges()) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(width));
            InteractionStrip s(3, width);
            focusApart();
            // Drawn first, all of them: a fresh strip's change of the shell's current or hovered tab
            // would take it from this one.
            std::vector<std::tuple<double, bool, std::vector<uint32_t>>> drawn;
            auto drawAt = [&](double w, bool changed) {
                s.view->setFrame({0, 0, w, 24});
                drawn.emplace_back(w, changed, stripPixels(*s.view));
            };
            for (int i = 1; i <= 4; ++i) drawAt(width - (i & 1), false);
            c.change(s);
            for (int i = 1; i <= 4; ++i) drawAt(width - 2 - (i & 1), true);
            for (const auto& [w, changed, pixels] : drawn) {
                // Not drawn before: its one draw is a straight one.
                InteractionStrip fresh(3, w, false, false);
                focusApart();
                if (changed) c.change(fresh);
                EXPECT_EQ(pixels, stripPixels(*fresh.view)) << w;
            }
            dock::DockShellState::instance().setCurrentTabViewInfo(nullptr);
            dock::DockShellState::instance().setHoverViewInfo(nullptr);
            xbase::gMainFrameColor = colours;
        }
    }
}

}  // namespace
