// The main window headless against the loopback server: its title area (title page, standard
// buttons, menu bar, dock toggles), the colour schemes, the title bar's move and zoom, and the menu
// commands that act on the window itself.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockView.h"
#include "frame/ZEAppService.h"
#include "frame/ZEUIFrameWindowTitleView.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIKeyboardGeniusWindow.h"
#include "frame/ZEUIMainWindow.h"
#include "frame/ZEUIStatusBar.h"
#include "frame/ZEUITitleBarView.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layout/LayoutConstraint.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowTitleArea.h"
#include "shell/ShellState.h"
#include "shell/ZEAppSession.h"
#include "tests/frame/MainWindowFixture.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEWStyleSheet.h"
#include "xbase/MainFrameColor.h"

namespace {

using frame::ZEUIMainWindow;
using platform::Point;
using platform::Rect;
using frametest::MainWindowFixture;

TEST(MainWindow, TitleAreaHoldsTheTitlePageButtonsMenuAndTitleViewAboveTheMainView) {
    MainWindowFixture f;
    // The title page arrives after the window is built, and its widgets can be looked up only
    // then.
    ASSERT_TRUE(f.waitForTitlePage());
    auto& w = *f.window;
    const double bar = ZEUIMainWindow::kDescriptionTitleBarHeight;
    EXPECT_EQ(w.titleBarHeight(), bar);
    // The main view keeps the content rect's size; the title area is added above it.
    EXPECT_EQ(w.frame(), Rect(100, 80, 900, 560 + bar));
    EXPECT_EQ(w.titleBarView()->frame(), Rect(0, 0, 900, bar));
    EXPECT_EQ(w.mainView()->frame(), Rect(0, bar, 900, 560));
    EXPECT_EQ(w.titleBarContentView()->frame(), Rect(0, 0, 900, bar));
    ASSERT_EQ(w.standardButtons().size(), 3u);
    for (const auto& b : w.standardButtons()) {
        EXPECT_EQ(b->superview(), w.titleBarView());
        EXPECT_EQ(b->frame().midY(), bar / 2) << "centred in the bar";
    }
    // Buttons, menu bar and title view lie above the title page, so they take their clicks.
    const auto& subs = w.titleBarView()->subviews();
    // The first subview lies lowest. Were the title page any later in the list, it would take the
    // clicks meant for the buttons beneath it.
    EXPECT_EQ(subs.front(), w.titleBarContentView());
    EXPECT_GT(w.menuBarView()->frame().width(), 100);
    EXPECT_EQ(w.titleView()->frame().maxX(), 900);
    auto titlebar = std::dynamic_pointer_cast<frame::ZEUITitleBarView>(f.titlePage()->getWidgets("titlebar"));
    ASSERT_TRUE(titlebar);
    EXPECT_EQ(titlebar->title(), "行情终端");
    EXPECT_TRUE(titlebar->canFullScreen());

    w.buildTitleBar();
    int bars = 0;
    // Picks out the title page's host by its class, so a leftover from the first build would raise
    // the count to 2.
    for (const auto& v : subs) bars += dynamic_cast<frame::ZEUIStatusBar*>(v.get()) != nullptr;
    EXPECT_EQ(bars, 1) << "a second build leaves one title bar";

    // The title page is transparent: the title area shows the frame's title colour.
    const uint32_t title = uint32_t(xbase::gMainFrameColor.windowTitleBackground) | 0xFF000000u;
    // The fixture's pixel has its alpha forced to full, and the expected colour was given the same
    // treatment.
    EXPECT_EQ(f.pixel(450, 4), title);
    f.render("main-window-title.png");
}

// The code-search field keeps right of the menu bar at every width: full where there is room, narrower
// where less, shown nowhere (and never clicked) when only a sliver is left, full again when wider.
TEST(MainWindow, TheCodeSearchFieldStaysClearOfTheMenuBar) {
    MainWindowFixture f;
    ASSERT_TRUE(f.waitForTitlePage());
    auto& w = *f.window;
    auto field = std::dynamic_pointer_cast<frame::ZEUIKeyboardGeniusStatusView>(f.titlePage()->getWidgets("keyboardgenius"));
    ASSERT_TRUE(field);
    // Measured once, since the menus start at the left and keep their width whatever the window
    // does.
    const double menusEnd = w.menuBarView()->frame().maxX();
    struct Case {
        // full means the field has its whole width of 220. shown is false when the field is
        // squeezed out.
        double width;
        bool full, shown;
    };
    // The order matters: the last width follows the one where the field vanished, so it must come
    // back to full size and not stay squeezed.
    for (const Case c : {Case{1400, true, true}, Case{800, false, true}, Case{640, false, false}, Case{1000, true, true}}) {
        SCOPED_TRACE(c.width);
        w.setContentSize({c.width, 560});
        // Layout and drawing run before the field is measured, so that the values belong to the
        // new width.
        w.layoutIfNeeded();
        w.displayIfNeeded();
        // Converted to window coordinates, in which the hit test below works as well.
        const Rect at = field->convertRectToView(field->bounds(), nullptr);
        EXPECT_EQ(at.width() == 220, c.full) << at.width();
        EXPECT_EQ(!field->squeezed(), c.shown) << at.width();
        if (c.shown) {
            EXPECT_GE(at.x(), menusEnd) << "under the menu bar";
        }
        const Point inField{at.midX(), at.midY()};
        const auto hit = w.contentView()->hitTest(inField);
        // When squeezed out, the field must not be found at its own centre, so a click there goes
        // to whatever lies beneath.
        EXPECT_EQ(hit == field, c.shown);
        if (c.width == 800) f.render("main-window-narrow.png");
    }
}

TEST(MainWindow, TitleBarHeightIsNeverBelowTheDefaultAndTheWindowGrowsAtTheBottom) {
    MainWindowFixture f;
    auto& w = *f.window;
    const Rect before = w.frame();
    // A height of 5 is below the minimum, so the default is used. The window's height changes by
    // the difference between the old and new bars while its origin stays, which leaves the main
    // view at 560.
    w.setTitleBarHeight(5);
    EXPECT_EQ(w.titleBarHeight(), ZEUIMainWindow::defaultTitleBarHeight());
    EXPECT_EQ(w.frame().origin, before.origin);
    EXPECT_EQ(w.frame().height(), before.height() - (ZEUIMainWindow::kDescriptionTitleBarHeight -
                                                     ZEUIMainWindow::defaultTitleBarHeight()));
    EXPECT_EQ(w.mainView()->frame().height(), 560);
    // Ids count up and are never reused.
    auto second = ZEUIMainWindow::create({0, 0, 400, 300});
    // The ids are numbers held as text, so they are converted before counting.
    EXPECT_EQ(std::stol(second->windID()), std::stol(w.windID()) + 1);
    second->close();
    // Closing and dropping the last reference here makes the second window's id free in every
    // respect; the third window must still get the number after it.
    second.reset();
    auto third = ZEUIMainWindow::create({0, 0, 400, 300});
    EXPECT_EQ(std::stol(third->windID()), std::stol(w.windID()) + 2);
}

TEST(MainWindow, SchemesRecolourTheFrameStoreTheSettingAndPickTheLook) {
    MainWindowFixture f;
    ASSERT_TRUE(f.waitForTitlePage());
    auto& w = *f.window;
    // Goes from the menu with tag 2 to the scheme submenu by its title. Each item in there carries
    // the scheme number as its tag.
    auto schemes = w.menu()->itemWithTag(2)->submenu()->itemWithTitle("配色方案")->submenu();
    ASSERT_TRUE(schemes);
    auto sheet = frame::ZEAppService::getAppService().getFrameWSStyle();
    struct Case {
        long tag;
        bool dark;
        std::string style;
        // In 0xFF211D1B, for example, red is 0x1B, green 0x1D and blue 0x21.
        uint32_t titleBackground;  // the sheet's frame.title colour, red in the low byte
        uint32_t splitLine;
    } cases[] = {
        {12, true, "black_y", 0xFF211D1B, 0xFF505050},
        {0, false, "white", 0xFFECE9E8, 0xFFBFBFBF},
    };
    // The fixture starts with scheme 0, so the dark scheme comes first to make the first switch a
    // real change. The second switch back to white also sets the state that the check after the
    // loop relies on.
    for (const auto& c : cases) {
        auto item = schemes->itemWithTag(c.tag);
        ASSERT_TRUE(item);
        // Sent without a target, as a menu choice is, with the item as sender so that the command
        // can read its tag.
        ASSERT_TRUE(platform::Application::shared().sendAction("doFrameColorScheme:", nullptr, item));
        EXPECT_EQ(shell::state().CurrentColorScheme, c.tag);
        // The choice is also stored in the session, as text such as "12".
        EXPECT_EQ(shell::ZEAppSession::defaultSession().getSessionItem("ColorScheme"), std::to_string(c.tag));
        // The ticks work like radio buttons: the chosen item has one and the others lose theirs.
        for (const auto& other : schemes->items()) {
            EXPECT_EQ(other->state(), other == item ? 1 : 0);
        }
        EXPECT_EQ(w.isDarkAppearance(), c.dark);
        EXPECT_EQ(sheet->styleName(), c.style);
        EXPECT_EQ(uint32_t(xbase::gMainFrameColor.windowTitleBackground), c.titleBackground);
        EXPECT_EQ(dock::DockShellState::instance().splitLineColor, c.splitLine);
        EXPECT_EQ(f.pixel(450, 4), c.titleBackground) << c.style;
        // The title view paints the same colour around its dock toggles.
        const Rect tv = w.titleView()->frame();
        // Two points inside the corner of the title view, next to its buttons.
        EXPECT_EQ(f.pixel(int(tv.x()) + 2, int(tv.y()) + 2), c.titleBackground);
        f.render("main-window-scheme-" + c.style + ".png");
    }
    // Scheme 10 runs the setters but keeps the look and the frame style.
    shell::state().CurrentColorScheme = 10;
    // The number is set directly, without the menu, and then applied. The light look and the white
    // style of the last switch must remain.
    w.initColorScheme();
    EXPECT_FALSE(w.isDarkAppearance());
    EXPECT_EQ(sheet->styleName(), "white");
}

TEST(MainWindow, FrameSheetKeysChangeOnlyTheirFields) {
    MainWindowFixture f;
    auto sheet = frame::ZEAppService::getAppService().getFrameWSStyle();
    // A copy of the whole set of colours and sizes, against which each single change is measured.
    const xbase::MainFrameColor before = xbase::gMainFrameColor;
    // The style sheet's change handler applies the sheet again.
    sheet->setWSSValue("31", "tabHeight", "frame.tab");
    xbase::MainFrameColor expected = before;
    expected.tabHeight = 31;
    // Compares all bytes, so a key that also touched a neighbouring field would fail here,
    // whichever field it was.
    EXPECT_EQ(std::memcmp(&expected, &xbase::gMainFrameColor, sizeof expected), 0);
    // A colour that does not parse and an empty text leave their fields; a good one is stored with red
    // in the low byte.
    sheet->setWSSValue("12 34", "windowTitleBackground", "frame.title");
    EXPECT_EQ(xbase::gMainFrameColor.windowTitleBackground, before.windowTitleBackground);
    sheet->setWSSValue("#FF0000", "windowTitleForeground", "frame.title");
    // #FF0000 becomes 0xFF0000FF: full alpha on top, then blue 0, green 0 and red 0xFF in the low
    // byte.
    EXPECT_EQ(xbase::gMainFrameColor.windowTitleForeground, 0xFF0000FF);
    sheet->setWSSValue(std::string(80, 'x'), "tabFontName", "frame.tab");
    EXPECT_EQ(xbase::tabFontName(xbase::gMainFrameColor), std::string(63, 'x')) << "cut to the field";
    // The sheet and the frame colours are shared, so the white style is loaded afresh for the
    // tests that follow.
    sheet->clearFrameStyle();
    sheet->loadFrameStyle("white");
}

// A number such as 5 or 12 is the scheme itself and gives variant 12. 107 gives scheme 7 with
// variant 1, and 205 also gives scheme 7, with variant 2.
TEST(MainWindow, SchemeSwitchSetsTheVariantAndSchemeFromTheNumber) {
    MainWindowFixture f;
    struct Case {
        int64_t n;
        int64_t scheme;
        int64_t variant;
    } cases[] = {{5, 5, 12}, {107, 7, 1}, {205, 7, 2}, {12, 12, 12}, {0, 0, 12}};
    // The rows run on shared state: 12 comes after 205 and must replace the variant 2 that 205
    // left behind.
    for (const auto& c : cases) {
        frame::switchColorScheme(c.n);
        EXPECT_EQ(shell::state().CurrentColorScheme, c.scheme) << c.n;
        EXPECT_EQ(frame::frameColorVariant(), c.variant) << c.n;
    }
    // The variant belongs to the process, not to the window, so it is put back to 0.
    frame::setFrameColorVariant(0);
}

TEST(MainWindow, TitleBarDragMovesTheWindowAndDoubleClickZoomsAndReturns) {
    MainWindowFixture f;
    ASSERT_TRUE(f.waitForTitlePage());
    auto& w = *f.window;
    auto& backend = f.kit.backend();
    const Rect start = w.frame();
    // A point of the title bar clear of the buttons, the menu bar, the search field (ending at 564) and
    // the theme container.
    const Point grab(570, 19);
    // The grab point is kept in screen coordinates, because the window moves under the pointer
    // during the drag.
    const Point onScreen = f.screen(grab);
    backend.mouseDown(w, grab);
    backend.mouseDragged(w, f.at(onScreen + Point(40, 25)));
    // The window has already moved by (40, 25), so this screen point is now (30, 5) from the grab
    // point inside the window; at() works that out afresh for each event.
    backend.mouseDragged(w, f.at(onScreen + Point(70, 30)));
    backend.mouseUp(w, f.at(onScreen + Point(70, 30)));
    // The result is the distance from the press to the release. Adding up the two drags would
    // wrongly give (110, 55).
    EXPECT_EQ(w.frame(), start.offsetBy(70, 30));

    const Rect moved = w.frame();
    // The last argument is the click count, so this is the second click of a double click. It
    // zooms to the visible part of the screen.
    backend.click(w, grab, 0, 2);
    EXPECT_EQ(w.frame(), platform::Screen::mainScreen().visibleFrame);
    backend.click(w, grab, 0, 2);
    EXPECT_EQ(w.frame(), moved) << "back to exactly the frame before";

    // A manual resize in between: the next zoom returns to the resized frame.
    backend.click(w, grab, 0, 2);
    // While zoomed, the window is made 50 smaller on every side and the change reported as a live
    // resize. That ends the zoomed state, so the next double click zooms again and does not return
    // to the older frame.
    w.setFrame(platform::Screen::mainScreen().visibleFrame.insetBy(50, 50));
    w.beginLiveResize();
    w.endLiveResize();
    const Rect resized = w.frame();
    backend.click(w, grab, 0, 2);
    EXPECT_EQ(w.frame(), platform::Screen::mainScreen().visibleFrame);
    backend.click(w, grab, 0, 2);
    EXPECT_EQ(w.frame(), resized);
    // Back to the known frame for the last check.
    w.setFrame(moved);

    // With moving switched off the window stays.
    auto titlebar = std::dynamic_pointer_cast<frame::ZEUITitleBarView>(f.titlePage()->getWidgets("titlebar"));
    // The page's title bar can refuse moves. The same gesture as before must then leave the frame
    // alone.
    titlebar->setCanMoveWindow(false);
    backend.mouseDown(w, grab);
    backend.mouseDragged(w, grab + Point(30, 30));
    backend.mouseUp(w, grab + Point(30, 30));
    EXPECT_EQ(w.frame(), moved);
}

TEST(MainWindow, TitleBarOutsideAMainWindowNeitherMovesNorZooms) {
    kit::PageKit kit;
    // The same titlebar widget in a page shown in an ordinary window, 30 high across the top, so
    // the points used below lie on it. It even allows full screen, and still must not act on the
    // window.
    auto page = kit.load(R"(<page name="dialogbar">
      <titlebar name="bar" title="对话框" canFullScreen="yes"/>
      <constraints><vfl format="H:|[bar]|" views="bar"/><vfl format="V:|[bar(30)]" views="bar"/></constraints>
    </page>)");
    ASSERT_TRUE(page);
    platform::Window& window = kit.show(page, {300, 200});
    const Rect start = window.frame();
    kit.backend().mouseDown(window, {100, 10});
    kit.backend().mouseDragged(window, {160, 40});
    kit.backend().mouseUp(window, {160, 40});
    // The double click is tried after the drag, and one comparison of the frame covers both.
    kit.backend().click(window, {100, 10}, 0, 2);
    EXPECT_EQ(window.frame(), start);
    kit.render("titlebar-in-dialog.png");
}

TEST(MainWindow, TitleViewTogglesDocksAndTheSideBarOncePerMultiClick) {
    MainWindowFixture f;
    auto& w = *f.window;
    auto& backend = f.kit.backend();
    w.displayIfNeeded();  // the button drawings place the buttons
    auto tv = w.titleView();
    // An empty rectangle would send the clicks to the wrong place, so stop here if drawing did not
    // place the buttons.
    ASSERT_FALSE(tv->rectLeftDock.isEmpty());
    // Takes a rectangle in the title view's coordinates and gives its centre in the window's.
    auto centre = [&](const Rect& r) { return tv->convertPointToView(Point(r.midX(), r.midY()), nullptr); };
    struct Case {
        // A pointer to a member, so the rectangle is read when the click is made and not when the
        // table is built.
        Rect frame::ZEUIFrameWindowTitleView::*button;
        int64_t dock;
    } cases[] = {{&frame::ZEUIFrameWindowTitleView::rectLeftDock, 0},
                 {&frame::ZEUIFrameWindowTitleView::rectBottomDock, 1},
                 {&frame::ZEUIFrameWindowTitleView::rectRightDock, 2}};
    for (const auto& c : cases) {
        const int64_t before = w.getToggleDockStatus(c.dock);
        backend.click(w, centre((*tv).*c.button));
        // Compared with the state before the click, so a row holds whether its dock started open
        // or closed.
        EXPECT_NE(w.getToggleDockStatus(c.dock), before) << c.dock;
        // Must be false again after the click, ready for the next one.
        EXPECT_FALSE(tv->messageDone);
    }
    // The side bar opens under a tab strip: the view gets its tabs first.
    w.mainView()->initDockViews();
    const Rect frameBefore = w.frame();
    // The last argument is the click count: 1 here, and 2 for the second click of the same double
    // click below.
    backend.click(w, centre(tv->rectMoreDock), 0, 1);
    EXPECT_EQ(w.getToggleDockStatus(3), 1) << "the first click opens the side bar";
    // The second click of a double click takes the focus from the bar, which hides it; the click
    // toggles nothing (a toggle would have spent the bar's record of that click).
    backend.click(w, centre(tv->rectMoreDock), 0, 2);
    EXPECT_EQ(w.getToggleDockStatus(3), 0);
    ASSERT_TRUE(w.mainView()->rightMoreView());
    EXPECT_TRUE(w.mainView()->rightMoreView()->clickHiddenSlideBar);
    EXPECT_EQ(w.frame(), frameBefore) << "a button press does not move the window";
    // The rectangle of the more button taken from the title view to the window and from there to
    // the screen.
    EXPECT_EQ(w.slideDockRect(), w.convertRectToScreen(tv->convertRectToView(tv->rectMoreDock, nullptr)));
}

// The title view draws through a kept picture: a dock toggled shows at once, as a title view drawn for
// the first time in that state shows it, and the buttons keep their places for the clicks.
TEST(MainWindow, TitleViewShowsEachToggleAtOnce) {
    MainWindowFixture f;
    auto& w = *f.window;
    w.displayIfNeeded();
    auto tv = w.titleView();
    // Draws the view into a bitmap of its own size and returns the pixels row by row, so two
    // states or two views can be compared as a whole.
    auto pixels = [](frame::ZEUIFrameWindowTitleView& v) {
        platform::Bitmap bitmap(static_cast<int>(v.bounds().width()), static_cast<int>(v.bounds().height()));
        {
            // The context lives in an inner block, so drawing is over before the pixels are read.
            platform::GraphicsContext ctx(bitmap);
            platform::GraphicsContext::Scope scope(ctx);
            v.displayRectIgnoringOpacity(v.bounds(), ctx);
        }
        std::vector<uint32_t> out;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x) out.push_back(bitmap.pixel(x, y));
        return out;
    };
    ASSERT_EQ(tv->opaqueRect(), tv->bounds()) << "the scheme's title colour is opaque";
    for (int64_t dock = 0; dock < 3; ++dock) {
        SCOPED_TRACE(dock);
        const auto before = pixels(*tv);
        // Drawing twice with nothing changed must give the same picture, whether it is painted or
        // taken from the kept one.
        EXPECT_EQ(pixels(*tv), before);
        const Rect button = dock == 0 ? tv->rectLeftDock : dock == 1 ? tv->rectBottomDock : tv->rectRightDock;
        // All four rectangles are emptied, so that finding them filled afterwards shows that the
        // redraw placed the buttons again. The button's own rectangle was copied first, because
        // the toggle still needs it.
        tv->rectLeftDock = tv->rectBottomDock = tv->rectRightDock = tv->rectMoreDock = Rect();
        w.toggleDock(dock, button);
        const auto after = pixels(*tv);
        EXPECT_NE(after, before);
        EXPECT_FALSE(tv->rectLeftDock.isEmpty() || tv->rectMoreDock.isEmpty());
        // A new view has no kept picture, so it shows the right drawing for the present dock
        // state. It is put in the same parent at the same frame, where it sees the same window.
        auto fresh = std::make_shared<frame::ZEUIFrameWindowTitleView>(tv->frame());
        tv->superview()->addSubview(fresh);
        EXPECT_EQ(after, pixels(*fresh));
        // Taken out again, or it would cover the real title view in the next round.
        fresh->removeFromSuperview();
    }
}

TEST(MainWindow, CommandsFlipTheDragSwitchAndFullScreenCollapsesTheThemeContainer) {
    MainWindowFixture f;
    ASSERT_TRUE(f.waitForTitlePage());
    auto& w = *f.window;
    auto& app = platform::Application::shared();
    auto item = w.menu()->itemWithTag(2)->submenu()->itemWithTitle("允许拖出标签页");
    ASSERT_TRUE(item);
    // Starts from a known state, so the first command must switch it on and the second off.
    shell::state().TabDragOutEnabled = false;
    for (bool expected : {true, false}) {
        // Uses the action stored in the menu item, so the item's wiring is tested along with the
        // command.
        ASSERT_TRUE(app.sendAction(item->action(), nullptr, item));
        EXPECT_EQ(shell::state().TabDragOutEnabled, expected);
        EXPECT_EQ(item->state(), expected ? 1 : 0);
    }

    auto theme = f.titlePage()->getWidgets("themeContainer");
    ASSERT_TRUE(theme);
    // Looks for the width constraint among those of the parent view. It returns -1 when there is
    // none, which matches neither expected width.
    auto widthOf = [&] {
        for (const auto& c : theme->superview()->constraints())
            if (c->firstItem() == theme && c->firstAttribute() == platform::LayoutAttribute::kWidth)
                return c->constant();
        return -1.0;
    };
    EXPECT_EQ(widthOf(), 120);
    const Rect before = w.frame();
    // The same command enters and leaves full screen.
    ASSERT_TRUE(app.sendAction("doEnterFullScreen:", nullptr, nullptr));
    EXPECT_TRUE(w.isFullScreen());
    // Full screen covers the whole screen, not just the visible part that zooming uses.
    EXPECT_EQ(w.frame(), platform::Screen::mainScreen().frame);
    EXPECT_EQ(widthOf(), 0);
    EXPECT_EQ(w.contentViewOffsetY(), 0);
    // The title bar keeps its place at the top, with the main view directly below it.
    EXPECT_EQ(w.mainView()->frame().y(), w.titleBarHeight());
    ASSERT_TRUE(app.sendAction("doEnterFullScreen:", nullptr, nullptr));
    EXPECT_FALSE(w.isFullScreen());
    // Leaving must restore both the frame from before and the container's width of 120.
    EXPECT_EQ(w.frame(), before);
    EXPECT_EQ(widthOf(), 120);
}

TEST(MainWindow, TabCommandsSwitchAndCloseTabsOfTheCurrentGroup) {
    MainWindowFixture f;
    auto& w = *f.window;
    auto main = w.mainView();
    // Makes a tab around a plain view, with the key as its title too. The window's id ties the tab
    // to this window.
    auto tab = [&](const std::string& key) {
        return dock::ZEUIDockViewInfo::create(&platform::View::staticClass(), key, key, w.windID());
    };
    auto a = tab("Tab0"), b = tab("Tab1"), c = tab("Tab2");
    main->addViewInfo(a);
    // Both tabs are added to the group of the first, giving the order a, b, c, and a is then made
    // the current one.
    main->dockHead->tabViewInfo(b, a.get());
    main->dockHead->tabViewInfo(c, a.get());
    main->activeDockViewInfo(a.get());
    auto current = [&] {
        // There may be no current group, in which case there is no current tab either.
        auto group = main->getCurDockView();
        return group ? group->getCurTab() : nullptr;
    };
    ASSERT_EQ(current(), a);
    auto& app = platform::Application::shared();
    // Through the menu's actions, as the responder chain delivers them.
    const std::pair<const char*, std::shared_ptr<dock::ZEUIDockViewInfo>> steps[] = {
        {"doNextTab:", b}, {"doNextTab:", c}, {"doNextTab:", a}, {"doPreveTab:", c}};
    // Going forward from a gives b, then c, then a again, so it wraps at the end. Going back from
    // a wraps the other way to c.
    for (const auto& [action, expected] : steps) {
        ASSERT_TRUE(app.sendAction(action, nullptr, nullptr)) << action;
        EXPECT_EQ(current(), expected) << action;
    }
    // The last step left c as the current tab, so c is the one to go and two remain.
    ASSERT_TRUE(app.sendAction("doCloseCurrentTab:", nullptr, nullptr));
    auto group = main->getCurDockView();
    ASSERT_TRUE(group && group->dockInfo());
    EXPECT_EQ(group->dockInfo()->count(), 2u);
    EXPECT_NE(current(), c);
}

TEST(MainWindow, ToolItemsFollowTheSwitchAndSingleTabMode) {
    MainWindowFixture f;
    auto& w = *f.window;
    auto menu = w.menu();
    // Finds an item by the tags of its menu and of the item itself.
    auto sub = [&](long parent, long tag) { return menu->itemWithTag(parent)->submenu()->itemWithTag(tag); };
    // These items depend on the single-tab setting alone. Both loops together try each setting
    // with the tools shown and hidden, so a mix-up of the two conditions fails.
    const long tabItems[] = {812, 813, 831, 832, 851, 852, 853};
    for (const char* onlytab : {"NO", "YES"}) {
        // Set before the call below, which brings the items into line with it.
        shell::ZEAppSession::defaultSession().setSessionItem("onlytab", onlytab, false);
        for (bool show : {false, true}) {
            w.doShowToolMenuItem(show);
            EXPECT_EQ(menu->itemWithTag(999)->isHidden(), !show);
            EXPECT_EQ(sub(900, 998)->isHidden(), !show);
            for (long tag : tabItems)
                EXPECT_EQ(sub(800, tag)->isHidden(), std::string(onlytab) == "YES") << tag;
        }
    }
    // The session is shared, so the setting goes back to NO for the rest of this test and for the
    // others.
    shell::ZEAppSession::defaultSession().setSessionItem("onlytab", "NO", false);
    // The hidden debug menu takes no room in the menu bar.
    w.doShowToolMenuItem(false);
    // A slot refers to its menu by index, so the hidden menu must be missing from the slots
    // altogether and not just be drawn empty.
    for (const auto& slot : w.menuBarView()->slots()) EXPECT_NE(menu->itemAtIndex(slot.index)->tag(), 999);
    // The version check is hidden until this call reveals it.
    w.showCheckVersionMenuItem();
    EXPECT_FALSE(sub(801, 1000)->isHidden());
}

TEST(MainWindow, TypedStartsOpenTheCodeSearchAndOtherKeysAreSwallowed) {
    MainWindowFixture f;
    auto& w = *f.window;
    std::vector<std::string> opened;
    // Stands in for the search window and records what it would be opened with, and for which
    // window.
    frame::setCodeSearchOpener([&](ZEUIMainWindow& window, const std::string& text) {
        EXPECT_EQ(&window, &w);
        opened.push_back(text);
    });
    // A letter, a digit or a dot opens the search. The minus, Escape, Tab and a text of two
    // characters do not, and pass without any effect seen here.
    for (const char* text : {"a", "Z", "5", ".", "-", "\x1b", "\t", "ab"}) {
        platform::Event e = platform::Event::key(platform::EventType::kKeyDown, 0, 0, text);
        e.charactersIgnoringModifiers = text;
        w.keyDown(e);
    }
    // The opener refers to local variables, so it is removed before they go out of scope.
    frame::setCodeSearchOpener(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"a", "Z", "5", "."}));
}

}  // namespace
