// The main window: its title area, menu bar and main view, colour schemes and frame colours read from
// the style sheet, the menu commands it answers, tabs and side docks, live-resize widgets and the keys
// that open or feed the code search panel.
// Sections: registration; content and title area; layout; colour schemes and frame colours; menu
// commands (settings, statistics, views, window menu); tabs and docks; live resize; the code search start;
// the touch bar rows; keys; the active window and the scheme switch.
#include "frame/ZEUIMainWindow.h"
#include "platform/ui/Pasteboard.h"
#include "frame/KeyboardGeniusCodes.h"
#include "frame/ZEUIKeyboardGeniusView.h"
#include "frame/ZEUIKeyboardGeniusWindow.h"

#include "designer/DesignViewColor.h"

#include "chart/XChartViewColor.h"

#include "frame/AppDelegate.h"
#include "frame/PreferenceServices.h"
#include "frame/ZEUIDeviceView.h"

#include <fmt/format.h>

#include "browser/ZEUIBrowser.h"
#include "browser/ZEUpdate.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDockView.h"
#include "frame/ZEAppService.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIFrameWindowTitleView.h"
#include "frame/ZEUIMainMenuBarView.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIStatusBar.h"
#include "frame/ZEUITitleBarView.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layout/LayoutConstraint.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/WindowTitleArea.h"
#include "platform/ui/TextStorage.h"
#include "shell/ShellState.h"
#include "shell/ZEAppSession.h"
#include "widgets/PropValueCoding.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEWStyleSheet.h"
#include "xbase/MainFrameColor.h"
#include "xviews/XGroupView.h"
#include "xviews/XLabelView.h"
#include "xviews/XListColors.h"
#include "xviews/XPanelView.h"
#include "xviews/XTabView.h"
#include "xviews/XTextViews.h"
#include "xviews/XThumbnailView.h"
#include "xviews/XToolBar.h"
#include "data/ZEDataSet.h"
#include "data/ZESDBManager.h"
#include "toolbars/ZEUIRainbowBar.h"

namespace frame {

namespace {

// Runs the main window: builds its view tree, lays it out, turns menu choices and keys into calls
// on the main view or shared services, and applies colour schemes. create puts the title area in
// as the content view's first subview and attaches a menu whose action names resolve against the
// registration; createContentView and buildTitleBar add the main view and the title page. Changes
// of size, title height or hidden bars end in layoutFrame. A scheme switch writes defaults into
// the shared colour record first, then lets the style sheet override them.
std::shared_ptr<platform::MenuItem> asItem(const std::shared_ptr<platform::Object>& o) {
    return std::dynamic_pointer_cast<platform::MenuItem>(o);
}

}  // namespace

// Binds action names to methods. The strings given to the items in makeWindowMenu must match these
// names exactly, trailing colon included, because that is how a menu choice finds its code. A new
// menu action therefore needs an entry here as well as an item there.
HX_CLASS(ZEUIMainWindow) {
    using Sender = std::shared_ptr<platform::Object>;
    // The colon in a name marks an action that takes the sender. Most handlers ignore it; those
    // that need the item's tag or state pass it through asItem, which gives null for a sender that
    // is not a menu item.
    c.declare({
        method("windID", [](const ZEUIMainWindow& w) { return w.windID(); }),
        method("isMainWindow", [](const ZEUIMainWindow& w) { return w.isMainWindow(); }),
        method("titleBarHeight", [](const ZEUIMainWindow& w) { return w.titleBarHeight(); }),
        method("initColorScheme", &ZEUIMainWindow::initColorScheme),
        method("doCreateWindow:", [](ZEUIMainWindow& w, Sender) { w.doCreateWindow(); }),
        method("doNewTabView:", [](ZEUIMainWindow& w, Sender) { w.doNewTabView(); }),
        method("doNextTab:", [](ZEUIMainWindow& w, Sender) { w.doNextTab(); }),
        method("doPreveTab:", [](ZEUIMainWindow& w, Sender) { w.doPreveTab(); }),
        method("doCloseCurrentTab:", [](ZEUIMainWindow& w, Sender) { w.doCloseCurrentTab(); }),
        method("doCanDraggingTab:", [](ZEUIMainWindow& w, Sender s) { w.doCanDraggingTab(asItem(s)); }),
        method("doEnterFullScreen:", [](ZEUIMainWindow& w, Sender) { w.doEnterFullScreen(); }),
        method("doShowMainMenuBar:", [](ZEUIMainWindow& w, Sender) { w.doShowMainMenuBar(); }),
        method("doFrameColorScheme:", [](ZEUIMainWindow& w, Sender s) { w.doFrameColorScheme(asItem(s)); }),
        method("doNewDesignedView:",
               [](ZEUIMainWindow& w, Sender) {
                   // The main view is looked up at the moment of the action, since
                   // createContentView may have replaced it. With none in place the action counts
                   // as answered and does nothing, and the same holds for the other main view
                   // actions below.
                   if (auto main = w.mainView()) main->doNewDesignedView();
               }),
        method("doNewDesignedLibraryView:",
               [](ZEUIMainWindow& w, Sender) {
                   if (auto main = w.mainView()) main->doNewDesignedLibraryView();
               }),
        method("doNewDesignedPropertyView:",
               [](ZEUIMainWindow& w, Sender) {
                   if (auto main = w.mainView()) main->doNewDesignedPropertyView();
               }),
        method("doNewDesignedObjectsTreeView:",
               [](ZEUIMainWindow& w, Sender) {
                   if (auto main = w.mainView()) main->doNewDesignedObjectsTreeView();
               }),
        method("doNewDockTreeView:",
               [](ZEUIMainWindow& w, Sender) {
                   if (auto main = w.mainView()) main->doNewDockTreeView();
               }),
        method("doNewTextEdit:",
               [](ZEUIMainWindow& w, Sender) {
                   if (auto main = w.mainView()) main->doNewTextEdit();
               }),
        method("doNewQueryPanView:",
               [](ZEUIMainWindow& w, Sender) {
                   if (auto main = w.mainView()) main->doNewQueryPanView();
               }),
        method("doOpenQueryEnginesList:",
               [](ZEUIMainWindow& w, Sender) {
                   if (auto main = w.mainView()) main->doOpenQueryEnginesList();
               }),
        method("doOpenQueryLog:",
               [](ZEUIMainWindow& w, Sender) {
                   if (auto main = w.mainView()) main->doOpenQueryLog();
               }),
        method("doNetworkFlux:",
               [](ZEUIMainWindow& w, Sender) {
                   if (auto main = w.mainView()) main->doNetworkFlux();
               }),
        method("doSimpleDesign:",
               [](ZEUIMainWindow& w, Sender) {
                   if (auto main = w.mainView()) doSimpleDesign(*main);
               }),
        method("doSystemAbout:", [](ZEUIMainWindow&, Sender) { AppDelegate::doSystemAbout(); }),
        method("doDeviceInfo:", [](ZEUIMainWindow&, Sender) { ZEUIDeviceView::showPanel(); }),
        method("doCheckUpdate:",
               [](ZEUIMainWindow&, Sender) { browser::ZEUpdate::defaultUpdate()->checkForUpdateByUser(); }),
        method("doSystemSettings:", [](ZEUIMainWindow& w, Sender) { w.doSystemSettings(); }),
        method("doRainbowSettings:", [](ZEUIMainWindow& w, Sender) { w.doRainbowSettings(); }),
        method("doUserStatistics:", [](ZEUIMainWindow& w, Sender) { w.doUserStatistics(); }),
        method("doUserActionStatistics:", [](ZEUIMainWindow& w, Sender) { w.doUserActionStatistics(); }),
        method("doQueryLogView:", [](ZEUIMainWindow& w, Sender) { w.doQueryLogView(); }),
        method("doUserFeedbackView:", [](ZEUIMainWindow& w, Sender) { w.doUserFeedbackView(); }),
        method("doPrintDesignView:", [](ZEUIMainWindow& w, Sender) { w.doPrintDesignView(); }),
        method("doSetWindowSize:",
               [](ZEUIMainWindow&, Sender s) {
                   // The size travels as the item's tag, so a sender that is not a menu item
                   // carries no size and is ignored.
                   if (auto item = asItem(s)) AppDelegate::doSetWindowSize(item->tag());
               }),
    });
    // Actions the window's menu offers whose panels other parts of the shell bring; until then they
    // do nothing rather than travel on unanswered.
    for (const char* action : {"doOpenDesignedView:", "doSaveDesignedView:", "doCloseDesignedView:"})
        c.declare({method(action, [](ZEUIMainWindow&, Sender) {})});
}

namespace {
// Never reset: window ids are not reused within a run.
int64_t windowCounter = 0;
// Shared by all windows and handed to SetFrameColorScheme on each scheme start; switchColorScheme
// and setFrameColorVariant change it.
int64_t gFrameVariant = 0;

// With three buttons the left edges fall at 12, 32 and 52, which leaves the third one 24 units
// before the menu bar starts at 76. A fourth button, or a wider step, would need kMenuBarLeft
// moved too.
constexpr double kButtonStep = 20;   // from one standard button's left edge to the next
constexpr double kButtonsLeft = 12;  // the close button's left edge
constexpr double kMenuBarLeft = 76;  // after the three buttons
constexpr double kTitleViewWidth = 200;
constexpr double kTitleViewHeight = 22;

platform::Color colorOfMainWindow(int64_t v) {
    return platform::Color::fromInt(static_cast<uint32_t>(v));
}

}  // namespace

// The window's content: the title area on top, the main view below it, the resize edges over both.
class MainWindowFrameView : public platform::View {
  public:
    explicit MainWindowFrameView(ZEUIMainWindow& owner) : owner_(owner) {}
    // The base class must store the new frame first, because layoutFrame reads the root's bounds.
    // layoutFrame sets frames on the subviews and never on the root itself, so this does not call
    // itself again.
    void setFrame(const platform::Rect& frame) override {
        platform::View::setFrame(frame);
        owner_.layoutFrame();
    }

  private:
    // A plain reference, since the window already owns this view through its content view; a
    // shared pointer back would form a cycle and keep both alive.
    ZEUIMainWindow& owner_;
};

namespace {

// The title area: paints the title colour, moves the window when dragged where no subview takes the
// press, zooms it on a double click. Lays out the title page, the buttons, the menu bar and the title
// view on every size change.
class MainWindowTitleArea : public platform::TitleBarView {
  public:
    explicit MainWindowTitleArea(ZEUIMainWindow& owner) : owner_(owner) {}
    void drawRect(const platform::Rect&) override {
        const auto& c = xbase::gMainFrameColor;
        platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
        // The active colour is used for the key window and also for one that is not visible yet,
        // so a window painted before it is shown does not start out in the inactive colour.
        // becomeKeyWindow marks the area for repaint because this choice depends on the key state.
        const platform::Color ground = colorOfMainWindow(owner_.isKeyWindow() || !owner_.isVisible()
                                                             ? c.windowTitleBackground
                                                             : c.deactiveWindowTitleBackground);
        // The menu bar paints this colour under its titles itself; the area fills around what paints
        // its own ground.
        if (auto bar = owner_.menuBarView()) bar->groundColor = ground;
        ctx.setFillColor(ground);
        fillUnderSubviews(ctx, bounds());
    }

  private:
    ZEUIMainWindow& owner_;
};

}  // namespace

std::shared_ptr<ZEUIMainWindow> ZEUIMainWindow::create(const platform::Rect& contentRect) {
    // The constructor is not called through make_shared, but the window is in a shared pointer
    // before anything else runs. Later steps such as buildTitleBar and switchAPPFrameColor call
    // shared_from_this and depend on that.
    std::shared_ptr<ZEUIMainWindow> w(new ZEUIMainWindow(contentRect));
    w->finishCreation();
    auto root = std::make_shared<MainWindowFrameView>(*w);
    auto area = std::make_shared<MainWindowTitleArea>(*w);
    // The title area must stay the root's first subview: titleBarView finds it by position, not by
    // type. The main view, the lower menu bar and the resize edges have to go in after it.
    root->addSubview(area);
    using Kind = platform::StandardWindowButton::Kind;
    for (Kind kind : {Kind::kClose, Kind::kMiniaturize, Kind::kZoom}) {
        auto button = std::make_shared<platform::StandardWindowButton>(kind, platform::Rect());
        area->addSubview(button);
        w->standardButtons_.push_back(button);
    }
    // The root is attached only once the area and its buttons are in it, so a layout started by
    // attaching it already finds a complete title area.
    w->setContentView(root);
    // What the window description gives every main window: the title-bar height, the menu and the
    // frame title view.
    w->setMenu(makeWindowMenu());
    // Its items' actions go up the responder chain to this window: every one must be there.
    w->menu()->sayUnresolvedItems("ZEUIMainWindow", w.get());
    // The menu bar takes its titles from the window's menu, so setMenu has to come first. The bar
    // shares that same menu object, which is why hiding an item later through menu() shows up in
    // the bar after a redraw.
    w->menuBarView_ = std::make_shared<platform::MenuBarView>();
    w->menuBarView_->setMenu(w->menu());
    area->addSubview(w->menuBarView_);
    w->setTitleView(std::make_shared<ZEUIFrameWindowTitleView>());
    // Set after the buttons, the menu bar and the title view exist, so the layout that this call
    // ends with places all of them at the final height.
    w->setTitleBarHeight(kDescriptionTitleBarHeight);
    w->setMinSize({480, 320});
    return w;
}

// The window is borderless, so the system draws no title bar and the title area, buttons and
// resize edges have to be supplied as views. The counter is raised before use, which makes the
// first window's id "1".
ZEUIMainWindow::ZEUIMainWindow(const platform::Rect& contentRect)
    : platform::Window(contentRect, platform::kWindowStyleBorderless | platform::kWindowStyleMiniaturizable |
                                        platform::kWindowStyleResizable),
      windID_(std::to_string(++windowCounter)) {
    setAcceptsMouseMovedEvents(true);
    // What task bars and window switchers show until the title page names the window.
    setTitle(kDefaultTitle);
}

ZEUIMainWindow::~ZEUIMainWindow() = default;

double ZEUIMainWindow::defaultTitleBarHeight() {
    // A configured height of zero or less counts as not set and gives 22.
    return shell::state().TitleBarHeight > 0 ? shell::state().TitleBarHeight : 22;
}

void ZEUIMainWindow::setTitleBarHeight(double h) {
    // The default acts as a lower limit: with no configured height, asking for 10 gives 22. The
    // window grows by the same amount as its title bar, so going from 22 to 30 adds 8 to the frame
    // and the space left for the main view keeps its height.
    const double height = std::max(h, defaultTitleBarHeight());
    const double delta = height - titleBarHeight_;
    titleBarHeight_ = height;
    platform::Rect f = frame();
    f.size.height += delta;  // the top edge stays
    setFrame(f);
    layoutFrame();
}

std::shared_ptr<platform::View> ZEUIMainWindow::titleBarView() const {
    auto root = contentView();
    // Null before a content view is set, or while the content view is empty; callers test for it.
    return root && !root->subviews().empty() ? root->subviews().front() : nullptr;
}

void ZEUIMainWindow::setTitleView(const std::shared_ptr<ZEUIFrameWindowTitleView>& view) {
    // The old view is taken out of the area before the member is overwritten, otherwise it would
    // stay visible under the new one with nothing here left to remove it. Passing null simply
    // leaves the window without a title view.
    if (titleView_) titleView_->removeFromSuperview();
    titleView_ = view;
    if (auto area = titleBarView(); area && view) area->addSubview(view);
    layoutFrame();
}

void ZEUIMainWindow::createContentView() {
    auto root = contentView();
    if (!root) return;
    if (auto old = mainView()) old->removeFromSuperview();
    auto view = std::make_shared<ZEUIMainView>();
    // A passing size; layoutFrame below gives the view its real place under the title area.
    view->setFrame({0, 0, 200, 300});
    root->addSubview(view);
    layoutFrame();
}

std::shared_ptr<ZEUIMainView> ZEUIMainWindow::mainView() const {
    auto root = contentView();
    if (!root) return nullptr;
    // Only createContentView adds one, taking the last one out first: the one found stays the one
    // while it is still there.
    if (auto kept = mainView_.lock(); kept && kept->superview() == root) return kept;
    for (const auto& v : root->subviews())
        if (auto m = std::dynamic_pointer_cast<ZEUIMainView>(v)) {
            mainView_ = m;
            return m;
        }
    return nullptr;
}

// Places everything from the top down and can be called at any time: parts that do not exist yet
// are skipped, and without a root or title area it does nothing. Callers that add, hide or resize
// a part must call it afterwards, since the parts do not place themselves.
void ZEUIMainWindow::layoutFrame() {
    auto root = contentView();
    auto area = titleBarView();
    if (!root || !area) return;
    const platform::Rect b = root->bounds();
    area->setFrame({0, 0, b.width(), titleBarHeight_});
    const platform::Rect areaBounds = area->bounds();
    if (titleBarContentView_) titleBarContentView_->setFrame(areaBounds);
    for (size_t i = 0; i < standardButtons_.size(); ++i) {
        // Centred in the bar, each at its place along it.
        const double size = platform::StandardWindowButton::kSize;
        standardButtons_[i]->setFrame(
            {kButtonsLeft + kButtonStep * double(i), (titleBarHeight_ - size) * 0.5, size, size});
    }
    if (menuBarView_) {
        // The menu titles in the title colour of the scheme.
        if (const int64_t fore = xbase::gMainFrameColor.windowTitleForeground)
            menuBarView_->textColor = colorOfMainWindow(fore);
        // One frame: a passing one would make the bar redraw at every step of a live resize.
        menuBarView_->setFrame({kMenuBarLeft, 0, menuBarView_->intrinsicWidth(), titleBarHeight_});
    }
    if (titleView_) {
        // Held to the right edge and centred in the bar: in a window 1280 wide with a title bar 30
        // high, the view starts at x 1080 and y 4.
        titleView_->setFrame({b.width() - kTitleViewWidth, (titleBarHeight_ - kTitleViewHeight) * 0.5,
                              kTitleViewWidth, kTitleViewHeight});
    }
    // top collects the height already used. The lower menu bar counts only while it is visible, so
    // hiding it gives its strip back to the main view.
    double top = titleBarHeight_;
    if (mainMenuBar_ && !mainMenuBar_->isHidden()) {
        mainMenuBar_->setFrame({0, top, b.width(), ZEUIMainMenuBarView::kHeight});
        top += ZEUIMainMenuBarView::kHeight;
    }
    // The height is held at zero or more, so a window lower than its bars gives an empty main view
    // rather than a negative size.
    if (auto main = mainView()) main->setFrame({0, top, b.width(), std::max(0.0, b.height() - top)});
    // A full-screen window cannot be resized by its edges. The edges are not placed again then,
    // and the loop hides those already there; leaving full screen places them and shows them
    // again.
    if (!isFullScreen()) platform::layoutWindowResizeEdges(*root);
    for (const auto& v : root->subviews())
        if (auto edge = std::dynamic_pointer_cast<platform::WindowResizeEdge>(v))
            edge->setHidden(isFullScreen());
    // Comes last because the title page's constraints depend on the full-screen state and on the
    // menu bar's current width.
    layoutTitleBar();
}

void ZEUIMainWindow::doShowMainMenuBar() {
    auto root = contentView();
    if (!root) return;
    // The first call creates the bar and shows it; later calls switch it between hidden and shown.
    // The bar is kept while hidden, so it is built once for each window.
    if (!mainMenuBar_) {
        mainMenuBar_ = ZEUIMainMenuBarView::create();
        root->addSubview(mainMenuBar_);
    } else {
        mainMenuBar_->setHidden(!mainMenuBar_->isHidden());
    }
    layoutFrame();
    mainMenuBar_->setNeedsDisplay(true);
}

void ZEUIMainWindow::buildTitleBar() {
    auto area = titleBarView();
    // A second call finds the page host in place and leaves it alone, so the title page is not
    // loaded twice.
    if (titleBarContentView_ || !area) return;
    titleBarContentView_ = std::make_shared<ZEUIStatusBar>();
    titleBarContentView_->setFrame(area->bounds());
    // Below the buttons, the menu bar and the title view, which stay clickable over the bar.
    area->addSubview(titleBarContentView_, platform::WindowOrderingMode::kBelow, nullptr);
    // The handler holds the window weakly: the host belongs to the window, so a strong pointer
    // kept in its handler could keep the window alive, and the window may have closed by the time
    // the page arrives.
    std::weak_ptr<platform::Window> weak = std::static_pointer_cast<platform::Window>(shared_from_this());
    titleBarContentView_->loadPage("pages/menubar/menubar.xml?canSerialize=NO", [weak](const std::string&) {
        auto w = std::dynamic_pointer_cast<ZEUIMainWindow>(weak.lock());
        if (!w) return;
        // The page's widgets can be found only once it has loaded, so constraints that an earlier
        // layout had to skip are applied now.
        w->layoutTitleBar();
        // The title page's title names the window for the window system.
        auto host = w->titleBarContentView_ ? w->titleBarContentView_->curBrowser() : nullptr;
        auto page = host ? host->curPage() : nullptr;
        if (auto bar = std::dynamic_pointer_cast<ZEUITitleBarView>(page ? page->getWidgets("titlebar") : nullptr);
            bar && !bar->title().empty())
            w->setTitle(bar->title());
    });
    layoutFrame();
}

// Adjusts constraints inside the loaded title page rather than setting frames. It runs with every
// layoutFrame, so repeated calls must give the same result; before the page has loaded, both
// lookups give null and nothing is touched.
void ZEUIMainWindow::layoutTitleBar() {
    auto host = titleBarContentView_ ? titleBarContentView_->curBrowser() : nullptr;
    auto page = host ? host->curPage() : nullptr;
    if (auto theme = page ? page->getWidgets("themeContainer") : nullptr) {
        // The natural width is noted once, before the constraint below can collapse the container.
        // Without it, leaving full screen would have no width to restore. While the noted width is
        // still zero, the next layout tries again.
        if (themeContainerWidth_ == 0) themeContainerWidth_ = theme->frame().width();
        if (auto super = theme->superview()) {
            for (const auto& constraint : super->constraints()) {
                if (constraint->firstItem() != theme ||
                    constraint->firstAttribute() != platform::LayoutAttribute::kWidth)
                    continue;
                // No menu bar ever shows over full screen here, so full screen collapses the container.
                constraint->setConstant(isFullScreen() && !isFullScreenWithMenu() ? 0 : themeContainerWidth_);
                break;
            }
        }
    }
    // The code-search field stays clear of the menu bar: a narrow window narrows it (to nothing when
    // no room is left), never slides it under the menus.
    if (auto field = page ? page->getWidgets("keyboardgenius") : nullptr; field && menuBarView_) {
        if (auto super = field->superview()) {
            constexpr const char* kClear = "keyboardgenius.clearOfMenus";
            std::shared_ptr<platform::LayoutConstraint> clear;
            // The constraint is recognised by its identifier, so later layouts change its constant
            // instead of adding another one each time. It is added only after this loop, as the
            // list must not change while it is walked.
            for (const auto& constraint : super->constraints())
                if (constraint->identifier() == kClear) clear = constraint;
            // The end of the menus plus a gap of 12, measured from the superview's leading edge:
            // menus 300 wide give 76 + 300 + 12 = 388. The width is read anew each time, since
            // hiding menu items changes it.
            const double menusEnd = kMenuBarLeft + menuBarView_->intrinsicWidth() + 12;
            if (!clear) {
                clear = platform::LayoutConstraint::constraintWithItem(
                    field, platform::LayoutAttribute::kLeading, platform::LayoutRelation::kGreaterThanOrEqual, super,
                    platform::LayoutAttribute::kLeading, 1, menusEnd);
                clear->setIdentifier(kClear);
                // One step below required, so a required constraint of the page wins where the two
                // cannot both hold.
                clear->setPriority(platform::kLayoutPriorityRequired - 1);
                super->addConstraint(clear);
            } else {
                clear->setConstant(menusEnd);
            }
        }
    }
    // The offset makes room for a system menu bar sliding over a full-screen window; none does here.
    contentViewOffsetY_ = 0;
}

// Applies the scheme stored in the shell state, so the caller must store the new number before
// calling. The sheet is read after the defaults because each step overwrites what the one before
// it wrote to the shared records.
void ZEUIMainWindow::initColorScheme() {
    const int64_t scheme = shell::state().CurrentColorScheme;
    // The default colours of each widget family, in their fixed order; the frame record comes first.
    // The families whose areas bring a setter of their own join this list in that order.
    xbase::SetFrameColorScheme(scheme, gFrameVariant);
    xviews::ListColorSchemeDefaults(scheme, nullptr);
    xviews::SDBColorSchemeDefaults(scheme, nullptr);
    xviews::SetXPanelColorScheme(scheme);
    xviews::SetXToolBarColorScheme(scheme, nullptr);
    xviews::SetXLabelColorScheme(scheme);
    xviews::SetXGroupColorScheme(scheme);
    xviews::SetXTabColorScheme(scheme);
    xviews::setTextViewColorScheme(scheme);
    xviews::SetXThumbnailColorScheme(scheme);
    designer::setDesignViewColorScheme(scheme);
    // Schemes 0 and 12 also change the dock colours, the dark flag and the style sheet. With
    // another number these stay as they are, and only the widget families' defaults change.
    if (scheme == 0)
        setToSystemScheme_Default();
    else if (scheme == 12)
        setToSystemScheme_Dark_Y();
    // Has to follow the default colours set above: SetFrameColorScheme fills the shared record,
    // and the sheet then replaces just the entries it names.
    switchAPPFrameColor();
}

namespace {

void applySystemScheme(ZEUIMainWindow& self, int64_t scheme, uint32_t splitBar, uint32_t dropFill,
                       uint32_t dropBorder, bool dark, const char* style) {
    shell::state().setColorScheme(scheme);
    auto& dock = dock::DockShellState::instance();
    dock.splitLineColor = splitBar;
    dock.dropPreviewFill = dropFill;
    dock.dropPreviewStroke = dropBorder;
    dock.generalBackground = dark ? 0xFF000000 : 0xFFF0F0F0;
    // This window is set directly because it may not be in the window order list. If it is, the
    // loop reaches it a second time and setDarkAppearance returns at once.
    self.setDarkAppearance(dark);
    for (const auto& w : windowOrderList())
        if (w) w->setDarkAppearance(dark);
    // Switching the sheet comes last, so that a style-changed handler started by it repaints with
    // the dock colours and dark flags already in place.
    ZEAppService::getAppService().switchFrameWSStyle(style);
}

}  // namespace

void ZEUIMainWindow::setToSystemScheme_Default() {
    applySystemScheme(*this, 0, 0xFFBFBFBF, 0x30FF0000, 0x90FF2222, false, "white");
}

void ZEUIMainWindow::setToSystemScheme_Dark_Y() {
    applySystemScheme(*this, 12, 0xFF505050, 0x50FF8888, 0x90FF2222, true, "black_y");
}

void ZEUIMainWindow::setDarkAppearance(bool dark) {
    // An unchanged value costs no repaint, so the flag can be sent to the whole list of windows
    // freely.
    if (darkAppearance_ == dark) return;
    darkAppearance_ = dark;
    if (auto root = contentView()) root->setNeedsDisplay(true);
}

// An empty result means that there is no usable colour, which readColors takes as a reason to
// leave the current colour alone.
std::optional<platform::Color> ZEUIMainWindow::colorForString(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return widgets::colorFromText(text);
}

namespace {

using Record = xbase::MainFrameColor;
// Pairs a style sheet key with the record member it fills, so that one loop can read a whole
// section.
struct ColorKey {
    const char* name;
    int64_t Record::*field;
};
// The key text is made from the member's own name. Renaming a member of the colour record
// therefore also renames the key that style sheets must use.
#define HX_KEY(f) \
    { #f, &Record::f }
constexpr ColorKey kTitleKeys[] = {
    HX_KEY(windowTitleBackground),           HX_KEY(windowTitleForeground),
    HX_KEY(windowTitleButtonBackground),     HX_KEY(windowTitleButtonForeground),
    HX_KEY(windowTitleButtonDownBackground), HX_KEY(windowTitleButtonDownForeground),
    HX_KEY(deactiveWindowTitleBackground),   HX_KEY(deactiveWindowTitleForeground)};
constexpr ColorKey kTabColorKeys[] = {
    HX_KEY(tabBackground),       HX_KEY(tabForeground),         HX_KEY(tabActBackground),
    HX_KEY(tabActForeground),    HX_KEY(tabFocusBackground),    HX_KEY(tabFocusForeground),
    HX_KEY(tabSeparatorColor),   HX_KEY(tabBorderColor),        HX_KEY(tabFocusMarkColor),
    HX_KEY(tabMouseBorderColor), HX_KEY(tabMouseBackground),    HX_KEY(tabMouseForeground),
    HX_KEY(tabMouseMarkColor),   HX_KEY(tabSeparatedBackground)};
constexpr ColorKey kGeniusKeys[] = {HX_KEY(keyBoardGeniusBackground), HX_KEY(keyBoardGeniusForeground),
                                    HX_KEY(keyBoardGeniusSearch), HX_KEY(keyBoardGeniusBorder)};
constexpr ColorKey kDockKeys[] = {HX_KEY(dockViewBackground)};
struct NumberKey {
    const char* name;
    double Record::*field;
};
constexpr NumberKey kTabWholeKeys[] = {HX_KEY(tabHeight), HX_KEY(tabMinWidth), HX_KEY(tabMaxWidth),
                                       HX_KEY(tabPadding), HX_KEY(tabGapsize)};
#undef HX_KEY

// A missing key and an empty value are treated alike, as null. The pointer leads into the
// section's own storage and is good only while that section lives and is not changed.
const std::string* textOf(const widgets::ZEWStyleSheet::Entry& section, std::string_view key) {
    auto it = section.find(key);
    return it == section.end() || it->second.empty() ? nullptr : &it->second;
}

void readColors(const widgets::ZEWStyleSheet::Entry& section, std::span<const ColorKey> keys,
                Record& record) {
    // A key that is absent, empty or not readable as a colour leaves the record's earlier value,
    // normally the scheme's default. A sheet can thus name just the colours it wants to change.
    for (const auto& key : keys)
        if (const std::string* text = textOf(section, key.name))
            if (auto color = ZEUIMainWindow::colorForString(*text)) record.*key.field = color->toInt();
}

}  // namespace

// Copies the style sheet's frame sections into the colour record that all windows share. Missing
// sections are skipped. It redraws nothing itself; callers follow it with refreshAllWindowsView
// when the change must show.
void ZEUIMainWindow::switchAPPFrameColor() {
    const auto sheet = ZEAppService::getAppService().getFrameWSStyle();
    if (!sheet) return;
    // The sheet outlives windows: a handler whose window has gone is replaced by this window's.
    static std::weak_ptr<platform::Object> handlerWindow;
    // One handler serves the shared sheet, and the static weak pointer remembers which window set
    // it. Further windows leave it in place while that window lives; once it has gone, the next
    // window to come through here takes over.
    if (!sheet->styleChanged() || handlerWindow.expired()) {
        std::weak_ptr<platform::Object> weak = shared_from_this();
        handlerWindow = weak;
        // The capture is weak because the sheet lives longer than the window; a strong one would
        // keep a closed window in memory for as long as the sheet.
        sheet->setStyleChanged([weak](widgets::ZEWStyleSheet&) {
            if (auto w = std::dynamic_pointer_cast<ZEUIMainWindow>(weak.lock())) {
                w->switchAPPFrameColor();
                w->refreshAllWindowsView();
            }
        });
    }
    Record& record = xbase::gMainFrameColor;
    // Entries of this section are set as properties of the window itself, by name, unlike the
    // sections below, which fill the colour record.
    if (auto frame = sheet->wssDictionaryForName("frame"))
        for (const auto& [key, value] : *frame)
            if (!key.empty() && !value.empty()) widgets::setPropertyValue(*this, platform::Value(value), key);
    if (auto title = sheet->wssDictionaryForName("frame.title")) readColors(*title, kTitleKeys, record);
    if (auto tab = sheet->wssDictionaryForName("frame.tab")) {
        // Sizes go through an integer, so they end up as whole units even though the record stores
        // doubles. The font size below is read as a double and keeps its fraction.
        for (const auto& key : kTabWholeKeys)
            if (const std::string* text = textOf(*tab, key.name))
                record.*key.field = double(platform::longLongValue(*text));
        if (const std::string* text = textOf(*tab, "tabSeparatedMode"))
            record.tabSeparatedMode = platform::longLongValue(*text);
        if (const std::string* text = textOf(*tab, "tabFontSize"))
            record.tabFontSize = platform::doubleValue(*text);
        // The font name goes through its own setter instead of a plain assignment, as the number
        // and colour members get.
        if (const std::string* text = textOf(*tab, "tabFontName")) xbase::setTabFontName(record, *text);
        readColors(*tab, kTabColorKeys, record);
    }
    if (auto genius = sheet->wssDictionaryForName("frame.keyboardgenius"))
        readColors(*genius, kGeniusKeys, record);
    if (auto dockview = sheet->wssDictionaryForName("frame.dockview"))
        readColors(*dockview, kDockKeys, record);
}

namespace {
// Marks the whole tree, since a colour change touches views whose frames have not changed and
// which would otherwise keep their old picture.
void markTreeForDisplay(platform::View& view) {
    view.setNeedsDisplay(true);
    for (const auto& sub : view.subviews()) markTreeForDisplay(*sub);
}
}  // namespace

// Works on this window alone. The layout comes before the marking because it also hands the menu
// bar its new text colour, which the repaint then uses.
void ZEUIMainWindow::refreshAllWindowsView() {
    redrawTitleBar();
    layoutFrame();
    if (auto main = mainView()) main->reflashViews();
    if (auto root = contentView()) markTreeForDisplay(*root);
}

void ZEUIMainWindow::doSystemSettings() {
    if (auto main = mainView()) main->doSystemSetttings();
}

void ZEUIMainWindow::doRainbowSettings() {
    if (auto main = mainView()) main->doMyRainbowSettings();
}

void ZEUIMainWindow::doUserStatistics() {
    auto main = mainView();
    if (!main) return;
    // The new tab is opened before navigating, and without a main view neither step happens.
    main->doNewTabView();
    ZECommonFunction::getInstance().navigate(std::string("etc/pages/other/userstat.xml"));
}

void ZEUIMainWindow::doUserActionStatistics() {
    auto main = mainView();
    if (!main) return;
    main->doNewTabView();
    ZECommonFunction::getInstance().navigate(std::string("etc/pages/other/useractionstat.xml"));
}

namespace {
bool onlyTabOn() {
    auto value = shell::ZEAppSession::defaultSession().getSessionItem("onlytab");
    return value && platform::boolValue(*value);
}
}  // namespace

void ZEUIMainWindow::doQueryLogView() {
    // The session's onlytab setting chooses the target: when it is on, the page asks for a window
    // of its own, otherwise for the current tab. A missing setting counts as off.
    ZECommonFunction::getInstance().navigate(std::string("etc/pages/other/query_log.xml?targetbrowser=") +
                                             (onlyTabOn() ? "newwindow" : "curtab"));
}

void ZEUIMainWindow::doUserFeedbackView() {
    ZECommonFunction::getInstance().navigate(
        std::string("etc/pages/other/feedback/feedback_mgr.xml?targetbrowser=") +
        (onlyTabOn() ? "newwindow" : "curtab"));
}

void ZEUIMainWindow::doPrintDesignView() {
    // No print system is reached from here: the request is logged and nothing is printed.
    HXLOG("doPrintDesignView: printing is not available");
}

void ZEUIMainWindow::doFrameColorScheme(const std::shared_ptr<platform::MenuItem>& sender) {
    if (!sender) return;
    if (auto menu = sender->menu())
        for (const auto& item : menu->items()) item->setState(0);
    sender->setState(1);
    switchColorScheme(sender->tag());
}

namespace {

bool onlyTab() {
    auto value = shell::ZEAppSession::defaultSession().getSessionItem("onlytab");
    return value && platform::boolValue(*value);
}

// Looks one level down: the top-level item with the parent tag, then the tag inside its submenu. A
// missing menu, item or submenu gives null, so callers test just the result.
std::shared_ptr<platform::MenuItem> subItem(const std::shared_ptr<platform::Menu>& menu, long parent,
                                            long tag) {
    auto item = menu ? menu->itemWithTag(parent) : nullptr;
    auto sub = item ? item->submenu() : nullptr;
    return sub ? sub->itemWithTag(tag) : nullptr;
}

}  // namespace

// Two separate rules meet here. show decides on the debug menu (999) and the flux item (998 in
// menu 900), while the onlytab setting decides on the listed items of menu 800, whatever show
// says. The tags must agree with those set in makeWindowMenu.
void ZEUIMainWindow::doShowToolMenuItem(bool show) {
    auto m = menu();
    if (!m) return;
    if (auto item = m->itemWithTag(999)) item->setHidden(!show);
    if (auto item = subItem(m, 900, 998)) item->setHidden(!show);
    const bool hide = onlyTab();
    for (long tag : {812, 813, 831, 832, 851, 852, 853})
        if (auto item = subItem(m, 800, tag)) item->setHidden(hide);
    if (menuBarView_) {
        menuBarView_->setNeedsDisplay(true);
        // Hiding a top-level menu changes the bar's own width, so a redraw alone is not enough:
        // the bar's frame and the search field's clearance must be worked out again.
        layoutFrame();
    }
}

void ZEUIMainWindow::showCheckVersionMenuItem() {
    auto m = menu();
    auto item = m ? m->itemWithTag(801) : nullptr;
    auto check = subItem(m, 801, 1000);
    // A store build updates through the store; this one never is.
    if (check) check->setHidden(false);
    HXLOG("help menu: {}; check for updates: {}", platform::Object::describe(item.get()),
          platform::Object::describe(check.get()));
}

// Builds a new menu at each call, so every window has its own items and its own check marks. Items
// that code looks up later carry a tag of their own; the others keep 0, which subItem and
// doShowToolMenuItem do not search for.
std::shared_ptr<platform::Menu> ZEUIMainWindow::makeWindowMenu() {
    using platform::Menu;
    using platform::MenuItem;
    auto menu = std::make_shared<Menu>("main");
    // Captures the local menu by reference and is used only inside this function. It returns the
    // submenu, so that the caller can fill it after it has been attached.
    auto submenu = [&](const std::string& title, long tag) {
        auto item = menu->addItemWithTitle(title);
        item->setTag(tag);
        auto sub = std::make_shared<Menu>(title);
        item->setSubmenu(sub);
        return sub;
    };
    auto add = [](const std::shared_ptr<Menu>& m, const std::string& title, const std::string& action,
                  long tag = 0, const std::string& key = {}) {
        auto item = m->addItemWithTitle(title, action, key);
        item->setTag(tag);
        return item;
    };
    auto file = submenu("文件", 1);
    add(file, "新建窗口", "doCreateWindow:", 0, "n");
    add(file, "新建标签页", "doNewTabView:", 0, "t");
    add(file, "关闭标签页", "doCloseCurrentTab:", 0, "w");
    auto view = submenu("显示", 2);
    add(view, "下一个标签页", "doNextTab:", 0, "]");
    add(view, "上一个标签页", "doPreveTab:", 0, "[");
    add(view, "允许拖出标签页", "doCanDraggingTab:");
    add(view, "全屏", "doEnterFullScreen:", 0, "f");
    add(view, "主菜单栏", "doShowMainMenuBar:");
    view->addItem(MenuItem::separatorItem());
    auto sizes = std::make_shared<Menu>("窗口大小");
    // An empty action makes the item a mere holder for its submenu.
    add(view, "窗口大小", "")->setSubmenu(sizes);
    // The tag is the value handed to AppDelegate::doSetWindowSize, while the title is only what
    // the user reads. A change to one has to be matched in the other.
    add(sizes, "1280 × 800", "doSetWindowSize:", 8813);
    add(sizes, "1366 × 768", "doSetWindowSize:", 8711);
    add(sizes, "1440 × 900", "doSetWindowSize:", 8815);
    add(sizes, "1920 × 1080", "doSetWindowSize:", 8921);
    add(sizes, "2560 × 1440", "doSetWindowSize:", 8927);
    add(sizes, "2560 × 1600", "doSetWindowSize:", 88813);
    add(sizes, "2880 × 1800", "doSetWindowSize:", 88815);
    auto schemes = std::make_shared<Menu>("配色方案");
    add(view, "配色方案", "")->setSubmenu(schemes);
    // These tags reach switchColorScheme unchanged, and 0 and 12 are the two numbers for which
    // initColorScheme also switches the style sheet.
    add(schemes, "白色", "doFrameColorScheme:", 0);
    add(schemes, "黑色", "doFrameColorScheme:", 12);
    auto tools = submenu("工具", 900);
    add(tools, "系统设置", "doSystemSettings:");
    add(tools, "快捷命令设置", "doRainbowSettings:");
    add(tools, "流量统计", "doNetworkFlux:", 998);
    add(tools, "用户统计", "doUserStatistics:");
    add(tools, "用户行为统计", "doUserActionStatistics:");
    add(tools, "查询日志", "doQueryLogView:");
    add(tools, "意见反馈", "doUserFeedbackView:");
    auto develop = submenu("开发", 800);
    add(develop, "查询器", "doNewQueryPanView:", 812);
    add(develop, "Query引擎", "doOpenQueryEnginesList:", 813);
    add(develop, "设计板", "doNewDesignedView:", 831);
    add(develop, "图表属性", "doNewDesignedPropertyView:", 832);
    add(develop, "图表库", "doNewDesignedLibraryView:", 851);
    add(develop, "图表树", "doNewDesignedObjectsTreeView:", 852);
    add(develop, "Query日志", "doOpenQueryLog:", 853);
    auto debug = submenu("调试", 999);
    add(debug, "停靠树", "doNewDockTreeView:");
    add(debug, "TextEdit", "doNewTextEdit:");
    add(debug, "设计查看器", "doSimpleDesign:");
    auto help = submenu("帮助", 801);
    add(help, "检查更新", "doCheckUpdate:", 1000);
    add(help, "本机信息", "doDeviceInfo:");
    add(help, "关于", "doSystemAbout:");
    return menu;
}

std::shared_ptr<ZEUIMainWindow> ZEUIMainWindow::doCreateWindow() {
    // With an application delegate the whole job is left to it, and the code below does not run.
    if (auto app = AppDelegate::shared()) return app->doCreateWindow();
    // No launch (a window of a test's own): the manager makes it with this window's delegate.
    auto* controller = SharedMainController();
    auto w = controller ? controller->mainWindowMgr().createWindow(delegate(), platform::Rect(), true) : nullptr;
    // Puts the window into the order list by hand on this path; that list is what
    // applySystemScheme walks to pass on the dark flag. The result is null when there is no
    // controller or it makes no window.
    if (w) addWindowToZOrder(w);
    return w;
}

void ZEUIMainWindow::doNewTabView() {
    auto main = mainView();
    // Acts on the group that is current at this moment; with no main view or no current group the
    // command has no effect.
    if (auto group = main ? main->getCurDockView() : nullptr) group->onAddNewTab(nullptr);
}

void ZEUIMainWindow::doNextTab() {
    if (auto main = mainView()) main->doSwitchTab(0);
}

void ZEUIMainWindow::doPreveTab() {
    if (auto main = mainView()) main->doSwitchTab(1);
}

void ZEUIMainWindow::doCloseCurrentTab() {
    if (auto main = mainView()) main->doCloseCurrentTab();
}

void ZEUIMainWindow::doCanDraggingTab(const std::shared_ptr<platform::MenuItem>& sender) {
    auto& on = shell::state().TabDragOutEnabled;
    // The switch is held in the shared shell state, so it applies to all windows, while the check
    // mark is set just on the item that was chosen.
    on = !on;
    if (sender) sender->setState(on ? 1 : 0);
}

void ZEUIMainWindow::doEnterFullScreen() {
    toggleFullScreen();
    // The full-screen state decides whether the resize edges show and how wide the theme container
    // is, so the layout has to run after the toggle.
    layoutFrame();
}

void ZEUIMainWindow::addViewInfo(const std::shared_ptr<dock::ZEUIDockViewInfo>& info) {
    if (auto main = mainView()) main->addViewInfo(info);
}

void ZEUIMainWindow::toggleDock(int64_t dock, const platform::Rect& clickRect) {
    if (auto main = mainView()) main->toggleDock(dock, clickRect);
    // The title view is repainted as well, since it carries the dock button and a dock has just
    // changed.
    redrawTitleBar();
}

int64_t ZEUIMainWindow::getToggleDockStatus(int64_t dock) const {
    auto main = mainView();
    return main ? main->getToggleDockStatus(dock) : 0;
}

void ZEUIMainWindow::redrawTitleBar() {
    if (titleView_) titleView_->setNeedsDisplay(true);
}

platform::Rect ZEUIMainWindow::slideDockRect() const {
    // With no title view the rectangle is empty, which callers have to expect.
    return titleView_ ? titleView_->dockButtonRect() : platform::Rect();
}

void ZEUIMainWindow::addMonitorLiveResizeWidget(const std::shared_ptr<platform::View>& view) {
    // A view is listed once however often it registers, so a single unregister call is enough to
    // take it out.
    for (const auto& w : monitorLiveResizeWidgets_)
        if (w.lock() == view) return;
    monitorLiveResizeWidgets_.push_back(view);
}

void ZEUIMainWindow::unregisterLiveResizeWidgets(const platform::View* view) {
    // Expired entries are dropped in the same pass, which keeps the list from growing with views
    // that went away without unregistering.
    std::erase_if(monitorLiveResizeWidgets_, [view](const auto& w) {
        auto v = w.lock();
        return !v || v.get() == view;
    });
}

std::vector<std::shared_ptr<platform::View>> ZEUIMainWindow::monitorLiveResizeWidgets() const {
    std::vector<std::shared_ptr<platform::View>> out;
    // Returns strong pointers, so the views cannot go away while the caller works through the
    // list, even if one of them unregisters during the loop.
    for (const auto& w : monitorLiveResizeWidgets_)
        if (auto v = w.lock()) out.push_back(std::move(v));
    return out;
}

void ZEUIMainWindow::becomeKeyWindow() {
    platform::Window::becomeKeyWindow();
    // Keeps the order list in step with the focus: the window that just became key moves to its
    // top.
    bringWindowToZOrderTop(std::static_pointer_cast<ZEUIMainWindow>(shared_from_this()));
    if (auto area = titleBarView()) area->setNeedsDisplay(true);
}

namespace {
std::function<void(ZEUIMainWindow&, const std::string&)>& codeSearchOpener() {
    // Kept inside a function so that it exists from the first use on, even when the opener is set
    // while other static objects are still being built. All windows share it.
    static std::function<void(ZEUIMainWindow&, const std::string&)> opener;
    return opener;
}

// The first character of UTF-8 text (0 for none).
char32_t firstCharacter(const std::string& text) {
    if (text.empty()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    if (p[0] < 0x80) return p[0];
    // The lead byte gives the length of the sequence. Text cut off in the middle of a character
    // gives 0, the same as empty text, so no byte past the end is read.
    const int len = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : 2;
    if (n < size_t(len)) return 0;
    // The mask keeps the value bits of the lead byte, and each following byte adds six more. For
    // EF 9D 86 the length is 3 and the mask 0x0F: 0xF, then 0x3DD, then 0xF746, one of the
    // characters that keyDown looks for.
    char32_t c = p[0] & (0x3F >> (len - 1));
    for (int i = 1; i < len; ++i) c = (c << 6) | (p[i] & 0x3F);
    return c;
}

bool isCodeSearchStart(const std::string& text) {
    // Exactly one byte is accepted, so a character outside ASCII, which takes at least two bytes
    // in UTF-8, does not start a search. The unsigned cast is needed because isalnum is undefined
    // for negative values.
    if (text.size() != 1) return false;
    const unsigned char ch = static_cast<unsigned char>(text[0]);
    return std::isalnum(ch) || ch == '.';
}
}  // namespace

void setCodeSearchOpener(std::function<void(ZEUIMainWindow&, const std::string&)> opener) {
    // Replaces any opener set before. An empty function switches the search off: keyDown tests it
    // before calling, and a typed letter or digit is then swallowed.
    codeSearchOpener() = std::move(opener);
}

namespace {
// May be null when no data set is stored under this key; the callers check before they read rows.
std::shared_ptr<data::ZEDataSet> touchBarRows() {
    return data::ZESDBManager::getSDBManager()->dataSetForKey("rainbow_cur_ds");
}

std::string touchBarText(data::ZEDataSet& rows, int64_t i) {
    const platform::Value name = rows.valueForName("name", i);
    const platform::Value title = rows.valueForName("title", i);
    // A missing title shows as "(null)", and a missing name is left out along with its space. Name
    // "A1" with title "Test" gives "A1 Test", and without the name just "Test".
    const std::string t = title.isNil() ? std::string("(null)") : title.stringValue();
    return name.isNil() ? t : name.stringValue() + " " + t;
}
}  // namespace

const std::vector<ZEUIMainWindow::TouchBarItem>& ZEUIMainWindow::touchBarItems() {
    if (touchBarItems_) return *touchBarItems_;
    // The list is made before the rows are looked up, so an empty result is remembered too. Later
    // calls return the stored list until touchBarItems_ is cleared, and the reference stays tied
    // to this window.
    touchBarItems_.emplace();
    auto rows = touchBarRows();
    if (!rows) return *touchBarItems_;
    auto bar = toolbars::ZEUIRainbowBar::touchBarRainbowBar();
    for (int64_t i = 0; i < int64_t(rows->recordCount()); ++i) {
        TouchBarItem item;
        // Without the quick-command bar the items stay empty.
        if (bar) {
            item.text = touchBarText(*rows, i);
            bar->getForecolorAndBackcolorByIndex(i, item.back, item.fore);
        }
        // An item is added for every row even when it is empty, so that positions in the list
        // match the row numbers passed to the size and click calls.
        touchBarItems_->push_back(std::move(item));
    }
    return *touchBarItems_;
}

int64_t ZEUIMainWindow::numberOfItemsForScrubber() const {
    auto rows = touchBarRows();
    // Counts the rows of the data set directly and does not build the item list.
    return rows ? int64_t(rows->recordCount()) : 0;
}

platform::Size ZEUIMainWindow::scrubberItemSize(int64_t index) {
    auto rows = touchBarRows();
    // An index outside the rows, or no data set at all, gets a fixed size instead of reading a row
    // that is not there.
    if (!rows || index < 0 || index >= int64_t(rows->recordCount())) return platform::Size{130, 30};
    // Ten units for each UTF-16 unit plus 30 of margin: "A1 Test" has 7 units and gives 100.
    // Characters outside the basic plane count twice and so get double the width.
    return platform::Size{10.0 * double(platform::TextStorage::utf16Length(touchBarText(*rows, index))) + 30, 30};
}

void ZEUIMainWindow::scrubberDidSelectItemAtIndex(int64_t index) {
    if (auto bar = toolbars::ZEUIRainbowBar::touchBarRainbowBar()) bar->clickRainbowItem(index);
}

// The tests run from the most particular to the most general, and their order matters: the open
// search panel, then the clipboard keys, then the start of a code, then the main view, and last
// the base class. A key taken by one step does not reach the next.
void ZEUIMainWindow::keyDown(const platform::Event& event) {
    const std::string& chars = event.charactersIgnoringModifiers;
    // A key typed right behind the digit that opened the code search panel reaches this window when
    // the window system read it before the panel had the keyboard: Return, Escape and the keys that
    // move in the list belong to the open panel.
    if (auto panel = KeyboardGeniusWindow(); panel && panel->isVisible() && !event.isARepeat) {
        switch (event.keyCode) {
            case platform::kVK_Return:
            case platform::kVK_ANSI_KeypadEnter:
            case platform::kVK_Escape:
            case platform::kVK_UpArrow:
            case platform::kVK_DownArrow:
            case platform::kVK_PageUp:
            case platform::kVK_PageDown:
                // With no list view the key is not lost; it goes on through the tests below.
                if (auto list = panel->listView()) return list->keyDown(event);
                break;
            default:
                break;
        }
    }
    // The clipboard keys go to whoever takes them along the responder chain (a list copies its rows);
    // a paste that nobody takes searches the pasted text, as typing it would.
    if (const char* edit = platform::editCommandForKey(event); *edit) {
        // The responder chain has first claim, so a text field or list that accepts the paste gets
        // it and no search opens.
        if (performEditKey(event)) return;
        if (std::string_view(edit) == "paste:" && codeSearchOpener()) {
            auto text = platform::Pasteboard::general().stringForType();
            // The clipboard text is cut or cleaned by pastedSearchText within the view's input
            // limit. No text, or nothing usable in it, leaves an empty string, and the panel then
            // stays closed.
            const std::string input =
                text ? genius::pastedSearchText(*text, ZEUIKeyboardGeniusView::kMaxInputBytes) : std::string();
            if (!input.empty()) codeSearchOpener()(*this, input);
        }
        // Clipboard keys end here whether or not anybody took them, so their letter cannot be
        // mistaken for the start of a code.
        return;
    }
    // A letter with Ctrl or Super held is a shortcut, never the start of a code.
    if (isCodeSearchStart(chars) && !event.hasModifier(platform::kModifierCommand | platform::kModifierControl)) {
        if (codeSearchOpener()) codeSearchOpener()(*this, chars);
        return;
    }
    // A key that never passed the main view (no page widget holds the focus, or the focus is outside
    // it) gets there once: the function keys and Escape's way back work whatever is focused.
    auto main = mainView();
    auto focused = std::dynamic_pointer_cast<platform::View>(firstResponder());
    // When the focus is inside the main view, the key has already come up through it, and offering
    // it again would handle it twice. The flag covers the other case: if the main view passes the
    // key back up to this window, the second pass skips this block and goes on to the switch.
    if (main && !offeringKeyToMainView_ && !(focused && focused->isDescendantOf(main.get()))) {
        offeringKeyToMainView_ = true;
        main->keyDown(event);
        offeringKeyToMainView_ = false;
        return;
    }
    const char32_t first = firstCharacter(event.characters);
    // This looks at the characters with modifiers applied, unlike the search test above. Just the
    // listed ones go on to the base class.
    switch (first) {
        case 3:
        case 9:
        case 12:
        case 13:
        case 25:
        case 27:
        case 0xF746:
            platform::Window::keyDown(event);
            return;
        default:
            return;  // swallowed without a sound
    }
}

std::string ZEUIMainWindow::description() const {
    const platform::Rect& f = frame();
    // Doubled braces print as single ones, so a frame at the origin reads frame:{{0, 0}, {1280,
    // 800}}.
    return fmt::format("<{}: {}> windID:{} isMainWindow:{} frame:{{{{{}, {}}}, {{{}, {}}}}}",
                       objectClass().name(), static_cast<const void*>(this), windID_, isMainWindow_ ? 1 : 0,
                       f.x(), f.y(), f.width(), f.height());
}

int64_t frameColorVariant() {
    return gFrameVariant;
}

void setFrameColorVariant(int64_t variant) {
    // Only stores the number; colours change when initColorScheme next runs.
    gFrameVariant = variant;
}

std::shared_ptr<ZEUIMainWindow> activeMainWindow() {
    return ZECommonFunction::activeMainWindow();
}

// The entry point for changing the scheme while the program runs. It works through the active main
// window and does nothing when there is none.
void switchColorScheme(int64_t n) {
    auto window = activeMainWindow();
    if (!window) return;
    if (n >= 100) {
        gFrameVariant = n / 100;
        n -= 100;
    } else {
        gFrameVariant = 12;
    }
    if (n < 0 || n > 12) return;
    // Must be stored before initColorScheme, which takes the number from here rather than as an
    // argument. The chart colours are set separately because initColorScheme does not cover them.
    shell::state().CurrentColorScheme = n;
    chart::SetChartColorScheme(static_cast<uint64_t>(n));
    shell::ZEAppSession::defaultSession().setSessionItem("ColorScheme", std::to_string(n), true);
    window->initColorScheme();
    // Painting comes last, once the records, the sheet and the dark flags all hold the new scheme;
    // an earlier repaint would mix old and new colours.
    window->refreshAllWindowsView();
}

}  // namespace frame
