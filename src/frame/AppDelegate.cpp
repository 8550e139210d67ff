/*
 * Runs the application's life from login to exit and answers the events of its main windows. At
 * launch, willFinishLaunching logs in, loads the session and creates the first window;
 * applicationDidFinishLaunching then shows it and restores the saved windows and tabs. The restore
 * has two steps: planRestore turns the saved layout into a checked plan, and
 * initWindowsWithAppSerialize carries it out on real windows. Closing the first main window means
 * quitting, so the close is refused and a quit dialog is asked instead. Each way out goes through
 * runExitTaskOnce, whose flag keeps the exit task from running twice for one quit.
 */
#include "frame/AppDelegate.h"

#include "browser/ZEUpdate.h"
#include "frame/ZEUIKeyboardGeniusWindow.h"
#include "frame/WebServices.h"
#include "frame/ZEUserActionRecord.h"

#include "chart/XChartViewColor.h"
#include "frame/ZECommonFunction.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "browser/ZEDialogMgr.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "connect/ZHFCConnectStatus.h"
#include "containers/ZEUIDialog.h"
#include "data/ZEDataSet.h"
#include "data/ZESDBManager.h"
#include "data/ZEUserStock.h"
#include "dock/ZEUIDockIndicatorView.h"
#include "dock/ZEUIDockInfo.h"
#include "frame/ZEMainController.h"
#include "frame/ZELogin.h"
#include "frame/ZEUILoginView.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "frame/ZEUIStatusBar.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Screen.h"
#include "shell/ShellState.h"
#include "shell/ZELoginServers.h"
#include "widgets/ZEUIView.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xbase/ZEUITempVisualEffectView.h"

namespace frame {

// The lambda for doCreateWindow: drops both the argument passed in and the window returned.
HX_CLASS(AppDelegate) {
    c.declare({
        method("initGlobalVar", &AppDelegate::initGlobalVar),
        method("doCreateWindow:", [](AppDelegate& d, const platform::Value&) { d.doCreateWindow(); }),
        method("acceptsFirstResponder", [](AppDelegate&) { return true; }),
        method("menuWillOpen:", [](AppDelegate&, const platform::Value&) {}),
    });
}

namespace {

// A weak reference, so this slot does not keep the delegate alive; shared() returns null once it
// is gone.
std::weak_ptr<AppDelegate>& sharedSlot() {
    static std::weak_ptr<AppDelegate> slot;
    return slot;
}

constexpr const char* kHomePageFile = "/pages/monitor_06/monitor_06.xml";

// The integer value of a text as the platform reads it: blanks, a sign, then digits; 0 for none;
// saturating at the 64-bit limits.
int64_t integerValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t n = 0;
    // A negative number may go one further than a positive one, down to -2^63.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t d = uint64_t(text[i] - '0');
        // Tests before multiplying, so n never overflows. For a positive text ending ...5808, n =
        // 922337203685477580 is above (limit - 8) / 10 = 922337203685477579, and n becomes the
        // limit. From there each further digit leaves it at the limit.
        n = n > (limit - d) / 10 ? limit : n * 10 + d;
    }
    // The lowest value is returned directly, since negating the cast of 2^63 would overflow.
    if (negative) return n == limit ? std::numeric_limits<int64_t>::min() : -int64_t(n);
    return int64_t(n);
}

// Skips blanks, one sign and leading zeros, then looks at a single character. "YES", "true", "01"
// and "-3" read as yes; "NO", "0", an empty text and a missing item read as no.
bool readsYes(const std::optional<std::string>& text) {
    if (!text) return false;
    size_t i = 0;
    const std::string& t = *text;
    while (i < t.size() && t[i] == ' ') ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && t[i] == '0') ++i;
    if (i >= t.size()) return false;
    const char c = t[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// The comparisons are strict, so a window that only touches a screen's edge does not count as
// visible: on a screen that ends at x = 1440, a window starting at 1440 is off it.
bool meetsAnyScreen(const platform::Rect& r, const std::vector<platform::Rect>& screens) {
    for (const auto& s : screens)
        if (r.x() < s.maxX() && s.x() < r.maxX() && r.y() < s.maxY() && s.y() < r.maxY()) return true;
    return false;
}

std::vector<platform::Rect> visibleFrames() {
    std::vector<platform::Rect> out;
    for (const auto& s : platform::Screen::screens()) out.push_back(s.visibleFrame);
    return out;
}

}  // namespace

// Missing or empty items give 12, and so do 1, 10 and 11. The unsigned cast sends negative numbers
// above 12, so one test covers both ends: "3" stays 3, "-1" and "15" become 12. A text without
// digits reads as 0 and stays 0.
int64_t colorSchemeForItem(const std::optional<std::string>& item) {
    if (!item || item->empty()) return 12;
    int64_t scheme = integerValue(*item);
    if (scheme == 1 || scheme == 10 || scheme == 11) scheme = 12;
    if (static_cast<uint64_t>(scheme) > 12) scheme = 12;
    return scheme;
}

// Writes the checked value back to the session as well, so that the shell state, the chart colours
// and the stored setting agree even when the stored text was out of range.
int64_t applyStoredColorScheme() {
    shell::ZEAppSession& session = shell::ZEAppSession::defaultSession();
    const int64_t scheme = colorSchemeForItem(session.getSessionItem("ColorScheme"));
    shell::state().CurrentColorScheme = scheme;
    chart::SetChartColorScheme(static_cast<uint64_t>(scheme));
    session.setSessionItem("ColorScheme", std::to_string(scheme), true);
    return scheme;
}

std::optional<platform::Rect> rectFromText(const std::string& text) {
    // "{{x, y}, {w, h}}": four numbers among braces, commas and blanks.
    double v[4];
    int count = 0;
    const char* p = text.c_str();
    const char* end = p + text.size();
    int depth = 0;
    while (p < end) {
        const char c = *p;
        if (c == '{') {
            // Deeper nesting than two is refused, and numbers are taken only at depth 2. "{{10,
            // 20}, {800, 600}}" gives x 10, y 20, width 800 and height 600; the same numbers
            // without braces give nothing.
            if (++depth > 2) return std::nullopt;
            ++p;
        } else if (c == '}') {
            if (--depth < 0) return std::nullopt;
            ++p;
        } else if (c == ',' || c == ' ' || c == '\t') {
            ++p;
        } else {
            // A fifth number is refused here, before it could be written past the end of v.
            if (count == 4 || depth != 2) return std::nullopt;
            char* stop = nullptr;
            // strtod sets errno only on an error, so an old value has to be cleared first. Words
            // stop at p and are refused, and "inf" and "nan" fail the finite test.
            errno = 0;
            const double d = std::strtod(p, &stop);
            if (stop == p || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
            v[count++] = d;
            p = stop;
        }
    }
    if (count != 4 || depth != 0) return std::nullopt;
    // Bounds positions and sizes alike, so a damaged layout cannot ask for an enormous window.
    constexpr double kLimit = 1e6;
    for (double d : v)
        if (std::fabs(d) > kLimit) return std::nullopt;
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return platform::Rect(v[0], v[1], v[2], v[3]);
}

// Decides what to restore without touching a window: the screens and the user folder come in as
// arguments. Saved windows beyond kMaxWindows are ignored, and tabs of a kind it cannot restore
// are left out.
RestorePlan planRestore(const std::vector<shell::ZESavedWindow>& layout, bool onlyTab,
                        const std::string& userFolder, const std::vector<platform::Rect>& screens) {
    RestorePlan plan;
    for (const shell::ZESavedWindow& saved : layout) {
        if (plan.windows.size() == RestorePlan::kMaxWindows) break;
        RestoreWindowPlan w;
        w.firstWindow = saved.id == "1";
        // An empty frame text gets a default size. One that cannot be read or lies off all the
        // screens leaves w.frame unset, and the window then keeps the frame it was created with.
        if (saved.frame.empty()) {
            w.frame = platform::Rect(0, 0, 400, 500);
        } else if (auto r = rectFromText(saved.frame); r && meetsAnyScreen(*r, screens)) {
            w.frame = broughtOnScreen(*r, screens);
        }
        // Set when an ordinary tab already shows the home page file, so that the first window does
        // not open that page a second time.
        if (w.firstWindow)
            for (const shell::ZESavedTab& t : saved.tabs)
                if (!t.home && t.url.find(kHomePageFile) != std::string::npos) w.withoutHomePage = true;
        // Looks at the saved tabs, not the accepted ones: a window whose tabs were all refused
        // below does not count as having no children.
        w.noChildren = saved.tabs.empty();
        if (!onlyTab) {
            // Only the first accepted tab with the saved active id becomes active, even if the id
            // occurs twice.
            bool activeTaken = false;
            for (const shell::ZESavedTab& t : saved.tabs) {
                RestoreTabPlan tab;
                tab.saved = t;
                if (t.type == "browser" && !t.url.empty() && t.url.rfind("/etc", 0) == 0) {
                    // The url stays inside the user folder: no step may climb out of it.
                    if (t.url.find("..") != std::string::npos) continue;
                    // The leading slash has to go, because joining a path with an absolute one
                    // discards the left side. With the user folder "/u", "/etc/a.xml" becomes
                    // "/u/etc/a.xml".
                    tab.pagePath = (std::filesystem::path(userFolder) / t.url.substr(1)).string();
                } else if (t.type == "webbrowser" && !t.url.empty()) {
                    tab.web = true;
                    tab.pagePath = t.url;
                } else {
                    continue;
                }
                // A web tab is never taken for the home tab, whatever the saved flag says.
                tab.home = t.home && !tab.web;
                if (saved.active && !activeTaken && *saved.active == t.id) {
                    tab.active = true;
                    activeTaken = true;
                }
                w.tabs.push_back(std::move(tab));
            }
        }
        plan.windows.push_back(std::move(w));
    }
    return plan;
}

// ---- the delegate

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

std::shared_ptr<AppDelegate> AppDelegate::shared() {
    return sharedSlot().lock();
}

// The returned pointer shares ownership with the delegate but points to its WindowDelegate base.
// The delegate must already be held by a shared_ptr.
std::shared_ptr<platform::WindowDelegate> AppDelegate::windowDelegate() {
    auto self = std::static_pointer_cast<AppDelegate>(shared_from_this());
    return std::shared_ptr<platform::WindowDelegate>(self, static_cast<platform::WindowDelegate*>(this));
}

// Cannot be called from the constructor, because shared_from_this needs an owner that exists only
// afterwards.
void AppDelegate::becomeShared() {
    auto self = std::static_pointer_cast<AppDelegate>(shared_from_this());
    sharedSlot() = self;
    shell::state().SharedAppDelegate = self;
}

// The order matters: the controller exists before the login runs, the session is loaded before
// settings are read from it, and the datasets are registered before the window can load a page.
// False means that the user did not log in; nothing after the login has been set up then.
bool AppDelegate::willFinishLaunching() {
    becomeShared();
    if (!SharedMainController()) setSharedMainController(std::make_unique<ZEMainController>());

    // The modal login.
    int result = 0;
    // A runner that was set takes the place of the built-in login; its result is read the same
    // way.
    if (loginRunner_) {
        result = loginRunner_();
    } else {
        result = runLogin(loginServers_, false);
    }
    HXLOG_AS("AppDelegate", this, "login result {}", result);
    // Zero: not logged in, the program ends.
    if (result == 0) return false;

    shell::ZEAppSession& session = shell::ZEAppSession::defaultSession();
    if (auto path = browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("appSessionPath"))
        session.unserializeSessionInfo(*path);
    auto zone = session.getSessionItem("timeZone");
    if (!zone || zone->empty()) session.setSessionItem("timeZone", "local", true);
    sysMenuType = 0;
    // Before any page: the status bar's quick-command bar binds to this dataset when its page loads.
    initRainBowDataSet();
    // The K-line pages' period bar binds to the cycle menu's dataset when they load.
    if (!services::initKlineMoreCircleDataSet())
        HXLOG_AS("AppDelegate", this, "no period menu: the user's klineMoreCircle.xml is missing or unreadable");

    // The first main window, as the application's window description would give it.
    if (!window) {
        // A window that was already set is kept, and then mainView is not assigned here either.
        window = ZEUIMainWindow::create(platform::Screen::mainScreen().visibleFrame);
        window->createContentView();
        mainView = window->mainView();
    }
    // Comes after the session load and the window creation, because it reads saved settings and
    // passes the colour scheme to the window.
    initGlobalVar();
    return true;
}

// An empty result from the login page means that it could not run, and the compiled form takes
// over. A page that ran gives the final answer, even when that answer is 0, so the user is not
// asked twice.
int64_t AppDelegate::runLogin(const std::shared_ptr<shell::ZELoginServers>& servers, bool nativeLogin) {
    if (!nativeLogin) {
        auto login = ZELogin::instance();
        login->setLoginServers(servers);
        if (auto result = ZELogin::runLoginPage()) return *result;
    }
    // The compiled form: asked for, or the login page could not be built.
    auto form = ZEUILoginWindow::create(servers);
    const int result = form->runModal();
    form->orderOut();
    form->close();
    return result;
}

void AppDelegate::initGlobalVar() {
    shell::ZEAppSession& session = shell::ZEAppSession::defaultSession();
    // A missing setting reads as no.
    shell::state().CloseButtonOnLeft = readsYes(session.getSessionItem("bCloseButtonOnLeft"));
    // Must precede window->initColorScheme below, so that the current scheme is in place when the
    // window sets its colours.
    applyStoredColorScheme();
    // Single-tab builds force the mode; otherwise it is the user's setting, off until set.
    if (ZECommonFunction::isSingleTabMode())
        session.setSessionItem("onlytab", "YES", true);
    else if (!session.getSessionItem("onlytab"))
        session.setSessionItem("onlytab", "NO", true);
    if (window) window->initColorScheme();
    (void)data::ZESDBManager::getSDBManager()->dataProviderForKey("default_my_watchlist");
}

// Registers the user's own bar first, even when it is empty, so that rainbow_cur_ds exists
// whatever happens to the style file. The full and default menus come from that style file, and
// each early return below merely leaves them unregistered.
void AppDelegate::initRainBowDataSet() {
    auto manager = data::ZESDBManager::getSDBManager();
    browser::ZEFileManager& files = browser::ZEFileManager::defaultZeFileManager();
    auto current = std::make_shared<data::ZEDataSet>();
    if (auto path = files.manageZEFilePath("rainBowBarSerialieFilePath");
        path && std::filesystem::exists(*path))
        current->loadFromFile(*path);
    current->setName(std::string("rainbow_cur_ds"));
    manager->registerDataSet(current, "rainbow_cur_ds");

    auto stylePath = files.manageZEFilePath("systemWSSFilePath");
    // With the error code given, a file that cannot be examined counts as missing instead of
    // throwing.
    std::error_code ec;
    if (!stylePath || !std::filesystem::is_regular_file(*stylePath, ec)) return;
    std::ifstream in(*stylePath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty()) return;
    auto doc = platform::XMLDocument::parse(text.str());
    if (!doc) return;
    for (const platform::XMLElement& e : doc->root().children("sdb")) {
        const std::string name = e.attribute("name");
        if (name == "rainbowmenu") {
            auto full = std::make_shared<data::ZEDataSet>();
            full->loadFromXmlNode(e);
            manager->registerDataSet(full, "rainbow_full_ds");
        } else if (name == "rainbowmenu_def") {
            auto def = std::make_shared<data::ZEDataSet>();
            def->loadFromXmlNode(e);
            manager->registerDataSet(def, "rainbow_def_ds");
            // A user without saved entries starts with the default menu. The same object that was
            // registered above is filled in place, and its name is set again after the load.
            if (current->recordCount() == 0) {
                current->loadFromXmlNode(e);
                current->setName(std::string("rainbow_cur_ds"));
            }
        }
    }
}

// Does nothing without a window. The title bar is built before its height is read, and the first
// window is registered and shown before the saved layout adds tabs to it and creates further
// windows.
void AppDelegate::applicationDidFinishLaunching() {
    if (!window) return;
    window->setIsMainWindow(true);
    window->setDelegate(windowDelegate());
    window->buildTitleBar();
    initMainViewAndResize();
    initWindowsWithAppSerialize();
    auto titleBar = window->titleBarContentView();
    // Without a title bar the shared height is 0, the same value that full screen uses.
    shell::state().TitleBarHeight = titleBar ? static_cast<int32_t>(titleBar->frame().height()) : 0;
    window->doShowToolMenuItem(ZECommonFunction::showsToolMenuItems());
    window->showCheckVersionMenuItem();
    shell::state().SharedPopover = std::make_shared<platform::Popover>();
    auto picker = std::make_shared<platform::Popover>();
    picker->setContentSize({230, 386});
    picker->setAnimates(true);
    picker->setBehavior(platform::PopoverBehavior::kSemitransient);
    shell::state().ColorPickerPopover = picker;
    auto indicator = dock::ZUEIDockIndicatorWindow::create(platform::Rect(10, 10, 100, 100));
    indicator->initContentView();
    // The indicator is published only after its content view has been set up.
    shell::state().DockIndicatorWindow = indicator;
    createKeyboardGeniusWindow();
    shell::state().TempEffectView =
        std::make_shared<xbase::ZEUITempVisualEffectView>(platform::Rect(0, 0, 1, 2));
    registerGlobalEvent();
    if (auto stocks = data::ZEUserStock::defaultInstance()) (void)stocks->getSectorAll();
    ZEUserActionRecord::defaultUserActionRecord()->lanuchUserActionRecord();
    // The update feed (none in a build without one) is asked once the windows are up.
    browser::ZEUpdate::defaultUpdate()->startCheckNewVersionOnAppstore();
}

// Expects a window; its caller has checked for one. Registering with the manager is what lets code
// that asks the controller for main windows find this one. The frame is set last, to fill the
// visible part of the main screen.
void AppDelegate::initMainViewAndResize() {
    window->setMinSize({640, 500});
    window->setAcceptsMouseMovedEvents(true);
    if (auto* controller = SharedMainController()) controller->mainWindowMgr().AddWindow(window);
    addWindowToZOrder(window);
    window->makeKeyAndOrderFront();
    window->setFrame(platform::Screen::mainScreen().visibleFrame, true, false);
}

std::shared_ptr<platform::Object> AppDelegate::doSystemAbout() {
    // This build shows one tab strip per window: the small About page.
    return ZECommonFunction::getInstance().navigate(
        std::string("etc/pages/library/SystemAbout.xml?targetbrowser=dialog&frame={{0,0},{450,270}}"));
}

// Maps a menu tag to a content size: 8713 gives 1440 by 900. An unknown tag, or no main window
// yet, changes nothing and returns false. The size goes to the manager's main window, not to
// whichever window is in front.
bool AppDelegate::doSetWindowSize(long tag) {
    static const std::map<long, platform::Size> sizes = {
        {8711, {1366, 768}},  {8713, {1440, 900}},  {8815, {1440, 900}},   {8813, {1280, 800}},
        {8921, {1920, 1080}}, {8927, {2560, 1440}}, {88813, {2560, 1600}}, {88815, {2880, 1800}},
    };
    auto it = sizes.find(tag);
    auto* controller = SharedMainController();
    auto first = controller ? controller->mainWindowMgr().mainWindow() : nullptr;
    if (it == sizes.end() || !first) return false;
    first->setContentSize(it->second);
    return true;
}

// Null without a controller or when the manager creates no window; callers must check. A new
// window joins the order list here, which the manager call alone does not show.
std::shared_ptr<ZEUIMainWindow> AppDelegate::doCreateWindow() {
    auto* controller = SharedMainController();
    auto w = controller ? controller->mainWindowMgr().createWindow(windowDelegate(), platform::Rect(), true)
                        : nullptr;
    if (w) addWindowToZOrder(w);
    return w;
}

// Carries out the restore plan. Without a saved layout the first window simply gets its default
// dock views. The first saved window reuses the one made at launch, and each other one gets a new
// window.
void AppDelegate::initWindowsWithAppSerialize() {
    shell::ZEAppSession& session = shell::ZEAppSession::defaultSession();
    auto layout = session.findWindowTabSerializeInfo();
    if (!layout) {
        if (mainView) mainView->initDockViews();
        return;
    }
    const bool onlyTab = readsYes(session.getSessionItem("onlytab"));
    const std::string userFolder =
        browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("currentUsersPath").value_or("");
    const RestorePlan plan = planRestore(*layout, onlyTab, userFolder, visibleFrames());
    for (const RestoreWindowPlan& w : plan.windows) {
        std::shared_ptr<ZEUIMainWindow> target;
        if (w.firstWindow) {
            target = window;
        } else if (auto* controller = SharedMainController()) {
            target = controller->mainWindowMgr().createWindow(windowDelegate(), platform::Rect(), true);
        }
        // A window that could not be created is skipped, and the rest are still restored.
        if (!target) continue;
        if (w.frame) target->setFrame(*w.frame, true, false);
        auto view = target->mainView();
        if (w.firstWindow && mainView) {
            if (w.withoutHomePage)
                mainView->initDockViewsWithoutHomePage();
            else
                mainView->initDockViews();
        }
        if (w.noChildren && view) view->initDockViews();
        // In single-tab mode only the frames and the default views are restored, no saved tabs.
        if (onlyTab || !view) continue;
        std::shared_ptr<dock::ZEUIDockViewInfo> active;
        for (const RestoreTabPlan& t : w.tabs) {
            if (t.home) {
                // The home tab shows the page it showed at the quit.
                auto homeTab = view->findHomePageViewInfo();
                // The home tab already exists, so its browser is given the saved page instead of a
                // new tab being opened. If the tab or its browser is missing, the entry is
                // skipped.
                auto host = homeTab ? std::dynamic_pointer_cast<browser::ZEUIBrowser>(homeTab->getAppView(false)) : nullptr;
                if (!host) continue;
                host->downLoadFile(t.pagePath);
                if (t.active) active = homeTab;
                continue;
            }
            auto info = t.web ? view->doNewTabWebView() : view->doNewTabView();
            if (!info) continue;
            auto content = info->getAppView(true);
            info->pageFilePath = t.pagePath;
            if (info->objectPacket) info->objectPacket->stringObjectName = t.saved.title;
            info->showClose = t.saved.showClose;
            info->isDockLocked = t.saved.isDockLocked;
            // Among the new tabs only the active one has its page loaded now. The others just keep
            // their path and title and are marked as not yet loaded.
            if (t.active) {
                active = info;
                info->dynamicLoad = 0;
                info->dynamicLoaded = 1;
                if (auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(content))
                    host->downLoadFile(t.pagePath);
            } else {
                info->dynamicLoad = 1;
                info->dynamicLoaded = 0;
            }
        }
        // When no restored tab is active, for example because the saved one was refused by the
        // plan, the home page is shown instead.
        if (!active) active = view->findHomePageViewInfo();
        if (active) {
            view->activeDockViewInfo(active.get());
            shell::state().CurrentDockViewInfo = active;
            view->reflashViews();
        }
    }
    // Each further window took the keyboard as it was made: the first one takes it back, in front, so
    // that what is typed goes to the window a user sees in front.
    if (plan.windows.size() > 1 && window && window->isVisible()) window->makeKeyAndOrderFront();
}

// ---- window and application events

bool AppDelegate::windowShouldClose(platform::Window& w) {
    if (&w != window.get()) return true;
    requestQuit();
    return false;
}

// Posts the quit to the run loop, so that the caller, such as windowShouldClose, returns before
// the dialog starts to wait for an answer. The weak pointer covers a delegate that is gone by the
// time the task runs.
void AppDelegate::requestQuit() {
    std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    platform::RunLoop::main().post([weak] {
        if (auto self = weak.lock()) self->doTerminate();
    });
}

void AppDelegate::windowWillClose(platform::Window& w) {
    auto* main = dynamic_cast<ZEUIMainWindow*>(&w);
    if (!main) return;
    // A first main window closed by other means still has its layout saved while it is registered.
    if (main == window.get()) runExitTaskOnce();
    // Leaves the order list, the manager and any drag at once: never a hover or drop target again.
    mainWindowWillClose(*main);
    // Further windows are finished at this point; only the first one takes the program down with
    // it.
    if (main != window.get()) return;
    HXLOG_AS("AppDelegate", this, "the first main window closes: the program ends");
    if (auto* c = shell::state().SharedConnectStatus) c->closeNetwork();
    platform::Application::shared().terminate();
    // Guards quit_ so that it is called at most once.
    if (!ended_) {
        ended_ = true;
        if (quit_) quit_();
    }
}

// The exit task runs before the dialog opens, so the layout is saved as the user left it. Only the
// answer 1 quits; if the dialog cannot be made, the answer stays 0 and the program keeps running.
// After a quit exitTaskDone_ stays set, so applicationWillTerminate does not repeat the task.
void AppDelegate::doTerminate() {
    // A second request while the dialog asks is the same quit.
    if (asking_ || ended_) return;
    asking_ = true;
    runExitTaskOnce();
    int64_t answer = 0;
    if (auto dialog = ZECommonFunction::getInstance().newDialog(kQuitPage)) answer = dialog->show();
    asking_ = false;
    // A signal ended the run meanwhile: its way out follows, with the exit task already done.
    if (platform::RunLoop::main().terminationRequested() || ended_) return;
    HXLOG_AS("AppDelegate", this, "quit dialog answered {}", answer);
    if (answer == 1) return doNormalExitApp();
    // Running on: a later end saves what changed by then.
    exitTaskDone_ = false;
}

// Ends at once when nothing waits to be uploaded. Otherwise it shows a dialog while the upload
// buffer empties; without a page folder there is nothing to show, and the program ends without
// waiting.
void AppDelegate::doNormalExitApp() {
    auto* connection = shell::state().SharedConnectStatus;
    if (!connection || connection->getUploadBufferItems() <= 0) {
        platform::Application::shared().terminate();
        return;
    }
    auto pages = browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("getPagePath");
    if (!pages) {
        platform::Application::shared().terminate();
        return;
    }
    auto dialog = std::make_shared<containers::ZEUIDialog>();
    // Stored before show() so that it is already set while the dialog is up.
    waitUploadDone = dialog;
    dialog->initDialog((std::filesystem::path(*pages) / "library/uploadconfigfile.xml").string(),
                       std::string("保存配置信息"));
    dialog->setDlgFrame(platform::Rect(0, 0, 300, 185));
    dialog->dlgMinSize = platform::Size{300, 200};
    // Set before the dialog is initialized and shown, as are its frame and minimum size.
    dialog->closeAble = false;
    dialog->onInitialize();
    dialog->show();
    // The page could not be shown: nothing would end the program, so it ends now.
    if (!ended_ && !platform::RunLoop::main().terminationRequested())
        platform::Application::shared().terminate();
}

// Covers ends that did not pass through the quit dialog; after a confirmed quit it does nothing.
void AppDelegate::applicationWillTerminate() {
    runExitTaskOnce();
}

void AppDelegate::runExitTaskOnce() {
    if (exitTaskDone_) return;
    // Set before the task starts, so that a call back into this method while the task runs does
    // not start it again. doTerminate clears it when the user decides to stay.
    exitTaskDone_ = true;
    ++exitTaskRuns_;
    HXLOG_AS("AppDelegate", this, "the exit task runs");
    ZECommonFunction::doTaskWhenExitApp();
}

// Tells each registered widget that a drag of the window edge has begun; views that are not a
// ZEUIView are passed over. windowDidEndLiveResize sends the matching false, so the two must go
// through the same list.
void AppDelegate::windowWillStartLiveResize(platform::Window& w) {
    if (auto* main = dynamic_cast<ZEUIMainWindow*>(&w))
        for (const auto& view : main->monitorLiveResizeWidgets())
            if (auto* widget = dynamic_cast<widgets::ZEUIView*>(view.get())) widget->frameLiveResize(true);
}

void AppDelegate::windowDidEndLiveResize(platform::Window& w) {
    if (auto* main = dynamic_cast<ZEUIMainWindow*>(&w))
        for (const auto& view : main->monitorLiveResizeWidgets())
            if (auto* widget = dynamic_cast<widgets::ZEUIView*>(view.get())) widget->frameLiveResize(false);
}

void AppDelegate::windowDidResize(platform::Window& w) {
    if (auto* main = dynamic_cast<ZEUIMainWindow*>(&w)) main->layoutTitleBar();
}

// Dialog panels float while a main window is the main one and lose that state in
// windowDidResignMain. Panels that float already are left alone.
void AppDelegate::windowDidBecomeMain(platform::Window&) {
    auto dialogs = browser::ZEDialogMgr::defaultCenter()->dialogs();
    if (!dialogs) return;
    for (const auto& d : *dialogs)
        if (auto panel = d->panel(); panel && !panel->isFloatingPanel()) panel->setFloatingPanel(true);
}

void AppDelegate::windowDidResignMain(platform::Window&) {
    auto dialogs = browser::ZEDialogMgr::defaultCenter()->dialogs();
    if (!dialogs) return;
    for (const auto& d : *dialogs)
        if (auto panel = d->panel(); panel && panel->isFloatingPanel()) {
            // Brought to the front after the level drops. Only panels that were floating get here,
            // so a repeated event does not reorder the others.
            panel->setFloatingPanel(false);
            panel->orderFront();
        }
}

// Lays out the title bar before reading its height, so that the shared value is the new one. In
// full screen, or without a window, the height is 0.
void AppDelegate::fullScreenChanged(bool fullScreen) {
    if (window) window->layoutTitleBar();
    auto titleBar = window ? window->titleBarContentView() : nullptr;
    shell::state().TitleBarHeight =
        fullScreen || !titleBar ? 0 : static_cast<int32_t>(titleBar->frame().height());
}

// A screen change can alter the title bar without any switch to or from full screen, so the layout
// and height are worked out again for the present state.
void AppDelegate::applicationDidChangeScreenParameters() {
    HXLOG_AS("AppDelegate", this, "screen change");
    fullScreenChanged(window && window->isFullScreen());
}

}  // namespace frame
