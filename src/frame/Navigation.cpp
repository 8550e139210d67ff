// Navigation: the road by which menus, keys, commands and page scripts open pages. Every decision is
// made from the window and tab tree, the session settings and the URL. Main thread only.
#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "browser/ZEUISecurityPage.h"
#include "browser/ZEDialogMgr.h"
#include "browser/ZEFileManager.h"
#include "browser/ZERouter.h"
#include "browser/ZEUIBrowser.h"
#include "browser/ZEURL.h"
#include "containers/ZEUIDialog.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "frame/AppDelegate.h"
#include "frame/ZEAppService.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEMainController.h"
#include "frame/ZEItemCommand.h"
#include "frame/ZEUIMainMenuBarView.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "platform/TextFields.h"
#include "platform/foundation/Json.h"
#include "platform/object/Class.h"
#include "platform/ui/Application.h"
#include "shell/ZEAppSession.h"

#define NAVLOG(...) HXLOG_AS("ZECommonFunction", nullptr, __VA_ARGS__)

namespace frame {

namespace {

using frame::ZEUIMainView;
using frame::ZEUIMainWindow;

// The unsigned char parameter matters: tolower is undefined for the negative values that bytes of
// UTF-8 text can have as plain char.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// A text shorter than the head compares unequal, so no length check is needed.
bool startsWith(const std::string& s, std::string_view head) {
    return s.compare(0, head.size(), head) == 0;
}

bool startsWithIgnoreCase(const std::string& s, std::string_view head) {
    return s.size() >= head.size() && lower(s.substr(0, head.size())) == lower(std::string(head));
}

void replaceAll(std::string& s, const std::string& what, const std::string& with) {
    s = platform::replaceAll(std::move(s), what, with);
}

void replaceAllIgnoreCase(std::string& s, const std::string& what, const std::string& with) {
    s = platform::replaceAllIgnoreCase(std::move(s), what, with);
}

std::optional<std::string> setting(const char* name) {
    return shell::ZEAppSession::defaultSession().getSessionItem(name);
}

// A setting that is missing reads as not set.
bool settingIsSet(const char* name) {
    auto v = setting(name);
    return v && platform::boolValue(*v);
}

bool isWebAddress(const std::string& url) {
    return startsWith(url, "http://") || startsWith(url, "https://");
}

// Shows a page in a page host: local files at once, the rest fetched through the file manager.
void showInHost(browser::ZEUIBrowser* host, const std::string& url) {
    if (!host) return;
    if (pageurl::containsIgnoreCase(url, "localfile://"))
        host->navigate(url);
    else
        host->downLoadFile(url);
}

// A group counts only while it has a tab strip and is not hidden. Both the main view's children
// and the main view itself are tested with this.
bool isGroupView(const platform::View& v) {
    const auto* dv = dynamic_cast<const dock::ZEUIDockView*>(&v);
    return dv && dv->viewTab && !v.isHidden();
}

// A plain function name (dotted names allowed): nothing else ever reaches the page's script.
bool isFunctionName(const std::string& name) {
    if (name.empty() || name.size() > 256) return false;
    // True at the start and after each dot, where neither a digit nor another dot may follow.
    bool partStart = true;
    for (const char c : name) {
        const bool letter = std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$';
        if (c == '.') {
            if (partStart) return false;
            partStart = true;
        } else if (letter || (!partStart && std::isdigit(static_cast<unsigned char>(c)))) {
            partStart = false;
        } else {
            return false;
        }
    }
    // Still being at the start of a part here means the name ended in a dot.
    return !partStart;
}

}  // namespace

// ---- lookups

std::shared_ptr<ZEUIMainWindow> ZECommonFunction::activeMainWindow() {
    auto& app = platform::Application::shared();
    if (auto w = std::dynamic_pointer_cast<ZEUIMainWindow>(app.keyWindow())) return w;
    if (auto w = std::dynamic_pointer_cast<ZEUIMainWindow>(app.mainWindow())) return w;
    if (auto* controller = frame::SharedMainController()) return controller->mainWindowMgr().lastWindow();
    return nullptr;
}

std::shared_ptr<ZEUIMainView> ZECommonFunction::activeMainView() {
    auto w = activeMainWindow();
    return w ? w->mainView() : nullptr;
}

// The window pointer is only compared with known windows.
std::shared_ptr<dock::ZEUIDockView> ZECommonFunction::dockviewWithWindow(const platform::Window* window) {
    std::shared_ptr<ZEUIMainView> main;
    for (const auto& w : frame::windowOrderList())
        if (w.get() == window) main = w->mainView();
    // The active window is tried as well, for one that is not in the order list.
    if (!main) {
        auto active = activeMainWindow();
        if (active && active.get() == window) main = active->mainView();
    }
    if (!main) return nullptr;
    // The groups' views lie in the main view, which is the tree's root; a single group is the root.
    for (const auto& sub : main->subviews())
        if (isGroupView(*sub)) return std::static_pointer_cast<dock::ZEUIDockView>(sub);
    return isGroupView(*main) ? main : nullptr;
}

std::shared_ptr<dock::ZEUIDockView> ZECommonFunction::currentDockView() {
    auto w = activeMainWindow();
    return w ? dockviewWithWindow(w.get()) : nullptr;
}

std::shared_ptr<platform::View> ZECommonFunction::activeBrowser() {
    auto dv = currentDockView();
    auto tab = dv ? dv->getCurTab() : nullptr;
    auto view = tab ? tab->getAppView(true) : nullptr;
    if (!view) return nullptr;
    // A web browser view is recognised by its class name, as it is driven through selectors here
    // and not through a C++ type.
    if (dynamic_cast<browser::ZEUIBrowser*>(view.get()) || view->objectClass().name() == "ZEUIWebBrowser")
        return view;
    return nullptr;
}

// This can open a tab: the current tab's browser is handed out only if it allows its page to be
// replaced, otherwise a new tab is made. Call it when a page is about to be shown, and once per
// page, not as a plain lookup.
std::shared_ptr<browser::ZEUIBrowser> ZECommonFunction::getWindowBrowser(
    const std::shared_ptr<ZEUIMainWindow>& window) {
    if (!window) return nullptr;
    auto dv = dockviewWithWindow(window.get());
    if (!dv) return nullptr;
    auto tab = dv->getCurTab();
    if (auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(tab ? tab->getAppView(true) : nullptr);
        host && host->allowreplace)
        return host;
    auto main = window->mainView();
    auto made = main ? main->doNewTabView() : nullptr;
    return made ? std::dynamic_pointer_cast<browser::ZEUIBrowser>(made->getAppView(false)) : nullptr;
}

// Shares getWindowBrowser's side effect of opening a tab; activeBrowser is the lookup that changes
// nothing itself.
std::shared_ptr<browser::ZEUIBrowser> ZECommonFunction::curBrowser() {
    return getWindowBrowser(activeMainWindow());
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZECommonFunction::currentPageTab() {
    auto dv = currentDockView();
    return dv ? dv->getCurTab() : nullptr;
}

void ZECommonFunction::activePageTab(const std::shared_ptr<dock::ZEUIDockViewInfo>& info) {
    auto dv = currentDockView();
    if (dv && info) dv->onSelectTab(info);
}

// ---- URL texts

int ZECommonFunction::stringToBrowserTargetType(const std::optional<std::string>& value) {
    if (!value) return kCurrentTab;
    if (*value == "newwindow") return kNewWindow;
    if (*value == "newtab") return kNewTab;
    if (*value == "dialog" || *value == "popover") return kDialog;
    if (*value == "createnotexist") return kFindOrNewTab;
    return kCurrentTab;
}

// The number of entries carries meaning. A plain page gives one, a page with a code or a security
// page without one gives two, and a security page with a code gives three: main part, "zelkcode="
// pair, main part again. findTargetBrowser and navigatePage test for exactly three, so adding an
// entry changes how tabs are matched.
std::vector<std::string> ZECommonFunction::processURL(const std::string& url) {
    std::string main;
    const pageurl::URLParams params = pageurl::processURLParams(url, &main);
    std::vector<std::string> identity{main};
    // Keys are stored lower-cased.
    if (auto it = params.find("zelkcode"); it != params.end())
        identity.push_back(it->first + "=" + it->second);
    if (pageurl::containsIgnoreCase(main, "SECURITYPAGE.XML")) identity.push_back(main);
    return identity;
}

std::optional<std::string> ZECommonFunction::filterPageParam(const std::optional<std::string>& url,
                                                             const pageurl::URLParams* params) {
    if (!url || url->empty() || !params) return std::nullopt;
    std::string out = *url;
    auto it = params->find("targetbrowser");
    if (it == params->end()) return out;
    const std::string pair = "targetbrowser=" + it->second;
    // The order of the three steps keeps the query well formed. "p.xml?targetbrowser=newtab&a=1"
    // must become "p.xml?a=1"; if the last step ran before the second, "p.xml&a=1" would be left.
    replaceAll(out, "&" + pair, "");
    replaceAll(out, "?" + pair + "&", "?");
    replaceAll(out, "?" + pair, "");
    return out;
}

std::string ZECommonFunction::pageFilePath(const std::string& url, const std::string& resourceFolder,
                                           const std::string& userFolder) {
    std::string u = url, base;
    if (startsWithIgnoreCase(u, "localfile://")) {
        base = resourceFolder;
        // The prefix is recognised in any letter case, so it goes in any letter case.
        replaceAllIgnoreCase(u, "localfile:/", "");
    } else {
        base = userFolder;
    }
    // Taking the base out before putting it in front keeps a path that is already complete from
    // getting it twice: with user folder "/u", both "etc/a.xml" and "/u/etc/a.xml" end as
    // "/u/etc/a.xml".
    replaceAll(u, base, "");
    return startsWith(u, "/") ? base + u : base + "/" + u;
}

std::optional<std::vector<std::string>> ZECommonFunction::splitUrl(const std::string& text) {
    return platform::placeholderNames(text);
}

// Fills in the security the user is looking at. "{zelktype}" is replaced only along with
// "{zelkcode}"; a URL that names the type alone comes back unchanged.
std::string ZECommonFunction::preprocessURL(const std::string& url) const {
    auto names = splitUrl(url);
    if (!names) return url;
    std::string out = url;
    // One filling replaces every "{zelkcode}": a URL naming it many times costs one pass.
    for (const std::string& name : *names) {
        if (lower(name) != "zelkcode") continue;
        std::optional<std::string> code, type;
        if (auto* host = dynamic_cast<browser::ZEUIInnerBrowser*>(activeBrowser().get()))
            if (auto page = host->curPage()) {
                code = page->zelkcode();
                type = page->zelktype();
            }
        // Code and type are read together from one source, first the page on show and then the
        // session, so that the type of one security is not paired with the code of another.
        if (!code || code->empty()) {
            code = setting("CurrentZelkCode");
            type = setting("CurrentZelkType");
        }
        // With neither a page nor a session value, "{zelkcode}" becomes "600000.SH" and
        // "{zelktype}" becomes "A".
        if (!code || code->empty()) code = "600000.SH";
        if (!type || type->empty()) type = "A";
        replaceAllIgnoreCase(out, "{zelkcode}", *code);
        replaceAllIgnoreCase(out, "{zelktype}", *type);
        // The doubled braces print as single ones; they are not places for arguments.
        NAVLOG("replace {{zelkcode}} with {}, {{zelktype}} with {}", *code, *type);
        break;
    }
    return out;
}

// ---- opening

std::shared_ptr<containers::ZEUIDialog> ZECommonFunction::newDialog(const std::string& url) const {
    return browser::ZEDialogMgr::defaultCenter()->createDialog(url, nullptr);
}

void ZECommonFunction::doCommandFromKeysprit(const std::string& name,
                                             const std::optional<std::string>& parameter) {
    if (!isFunctionName(name)) return;
    auto* host = dynamic_cast<browser::ZEUIInnerBrowser*>(activeBrowser().get());
    auto page = host ? host->curPage() : nullptr;
    // A security page runs the command in the view it shows.
    if (auto security = std::dynamic_pointer_cast<browser::ZEUISecurityPage>(page))
        page = security->getInnerPage();
    if (!page) return;
    // The parameter is written as a JSON string, so quotes and backslashes in it stay inside the
    // literal: f with x"y runs f("x\"y"). Without a parameter the function gets an empty string.
    page->executeScript(name + "(" + platform::jsonText(platform::Json(parameter.value_or(""))) + ")");
}

void ZECommonFunction::reloadPage() {
    if (auto* host = dynamic_cast<browser::ZEUIInnerBrowser*>(activeBrowser().get())) host->reloadPage();
}

// Sorts a URL by kind, and the order matters: the router comes first, then web addresses, then
// "script:" and "command:" texts, and what remains is taken as a page file. Scripts and commands
// return none even when they ran, so none does not mean failure.
std::shared_ptr<platform::Object> ZECommonFunction::navigate(const std::optional<std::string>& url) {
    NAVLOG("navigate url:{}", url.value_or("(none)"));
    std::optional<std::string> u = url;
    if (auto service = ZEAppService::sharedService()) service->getRouter().router(u);
    // The checks look at what the router leaves in u, not at the URL that was passed in.
    if (!u) return nullptr;
    if (u->empty()) {
        NAVLOG("navigate: url 不正确！");
        return nullptr;
    }
    // Web addresses leave before placeholders are filled and before a folder is put in front of
    // them.
    if (browser::ZEURL(u).isWebUrl()) return navigatePage(u);
    std::string text = preprocessURL(*u);
    if (startsWithIgnoreCase(text, "script:")) {
        replaceAll(text, "script:", "");
        const platform::Method* m = objectClass().method(text);
        // The name must be a method registered on this class that takes no arguments; anything
        // else is dropped without a message.
        if (m && m->arity == 0) performSelector(text);
        return nullptr;
    }
    if (startsWith(text, "command:")) {
        std::vector<std::string> parts;
        // Cuts at each colon and keeps empty parts: "command:f:a" gives "command", "f", "a" and
        // calls f("a"), while "command:f" calls f("").
        for (size_t from = 0;;) {
            const size_t at = text.find(':', from);
            parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) break;
            from = at + 1;
        }
        if (parts.size() >= 2 && !parts[1].empty())
            doCommandFromKeysprit(parts[1],
                                  parts.size() >= 3 ? std::optional<std::string>(parts[2]) : std::nullopt);
        return nullptr;
    }
    browser::ZEFileManager& files = browser::ZEFileManager::defaultZeFileManager();
    std::string resources = files.manageZEFilePath("settingFolderPath").value_or("");
    // The resource folder is the setting folder's parent, ending in "/".
    if (resources.size() >= 7) resources.resize(resources.size() - 7);
    const std::string path =
        pageFilePath(text, resources, files.manageZEFilePath("currentUsersPath").value_or(""));
    auto shown = navigatePage(path);
    // A dialog leaves the tabs as they were, so the toolbar follows only a page shown in the
    // window. It is looked up by the full path, not by the URL that was passed in.
    if (shown && !dynamic_cast<containers::ZEUIDialog*>(shown.get()))
        dock::DockShellState::instance().setHomeToolbarDataByUrl(path, nullptr);
    return shown;
}

void ZECommonFunction::asyncNavigate(const std::string& url) {
    // The task holds a weak reference and its own copy of the URL, so a pending navigation does
    // not keep this object alive and is dropped if the object has gone. shared_from_this needs the
    // object to be owned by a shared_ptr.
    std::weak_ptr<ZECommonFunction> weak = std::static_pointer_cast<ZECommonFunction>(shared_from_this());
    platform::RunLoop::main().post([weak, url] {
        NAVLOG("async navigate:{}", url);
        if (auto self = weak.lock()) self->navigate(url);
    });
}

void ZECommonFunction::gotoHomePage() {
    // Entry 0 of the key functions is the home function.
    if (!frame::getZFTKeyShortcut(0)) frame::fillKeyFunctionsFromCommands();
    // Read again, because the fill above may have just supplied the entry.
    const auto shortcut = frame::getZFTKeyShortcut(0);
    const std::string url = shortcut ? ZEItemCommand::getInstance()->getUrlByShortcut(*shortcut) : std::string();
    if (url.empty()) {
        NAVLOG("gotoHomePage: no command item for the home function");
        return;
    }
    navigate(url);
}

// Looks for a tab of the active window that already shows the page. A match and an unlocked
// current tab both return kCurrentTab, so the caller can tell them apart only by whether same was
// set. The first match in strip order wins.
int ZECommonFunction::findTargetBrowser(const std::optional<std::string>& url,
                                        std::shared_ptr<dock::ZEUIDockViewInfo>* same) {
    auto window = activeMainWindow();
    auto dv = window ? dockviewWithWindow(window.get()) : nullptr;
    if (!url || !dv || !dv->viewTab) return kCurrentTab;
    const std::vector<std::string> wanted = processURL(*url);
    const auto& strip = *dv->viewTab;
    for (size_t i = 0; i < strip.tabNumber(); ++i) {
        auto tab = strip.getDockViewInfoByTabIndex(static_cast<int64_t>(i));
        auto view = tab ? tab->getAppView(true) : nullptr;
        if (!view) continue;
        std::string shownUrl;
        if (auto* host = dynamic_cast<browser::ZEUIBrowser*>(view.get())) {
            shownUrl = host->url();
            // A browser without a URL of its own is judged by the path its tab holds.
            if (shownUrl.empty()) shownUrl = tab->pageFilePath.value_or("");
        } else if (view->respondsToSelector("url")) {
            shownUrl = view->performSelector("url").stringValue();
        } else {
            continue;
        }
        const std::vector<std::string> has = processURL(shownUrl);
        if (has.empty() || has[0].empty()) continue;
        bool match;
        // Security pages match only each other, and only with the same code, so one security's
        // page is not taken for another's. For other pages the main part decides: "p.xml?a=1" and
        // "p.xml?a=2" count as the same page.
        if (wanted.size() == 3 || has.size() == 3)
            match = wanted.size() == 3 && has.size() == 3 && lower(wanted[0]) == lower(has[0]) &&
                    lower(wanted[1]) == lower(has[1]);
        else
            match = lower(wanted[0]) == lower(has[0]);
        if (match) {
            if (same) *same = tab;
            return kCurrentTab;
        }
    }
    // A locked tab keeps its page, so the new one needs a tab of its own.
    auto active = dv->getCurTab();
    return active && active->isDockLocked ? kNewTab : kCurrentTab;
}

// Three values steer the rest: K is the target the URL asks for, T is where the page will go, and
// R is a tab that already shows it. The steps below adjust them in order of precedence, and only
// then is something opened. Web addresses take the separate path at the end.
std::shared_ptr<platform::Object> ZECommonFunction::navigatePage(const std::optional<std::string>& url) {
    if (!url || url->empty()) return nullptr;
    const std::string& U = *url;
    NAVLOG("navigatePage url:{}", U);
    const pageurl::URLParams params = pageurl::processURLParams(U);
    const bool onlyTab = settingIsSet("onlytab");
    const auto targetParam = params.find("targetbrowser");
    const bool hasTarget = targetParam != params.end();
    int K =
        stringToBrowserTargetType(hasTarget ? std::optional<std::string>(targetParam->second) : std::nullopt);
    int T = kCurrentTab;
    std::shared_ptr<dock::ZEUIDockViewInfo> R;
    if (K != kNewWindow) {
        T = findTargetBrowser(U, &R);
        // An explicit target beats the search, so the tab found is forgotten; "createnotexist" is
        // the exception, as it asks for that very tab.
        if (K != kFindOrNewTab && hasTarget) {
            T = K;
            R.reset();
        }
        // In manual mode pages do not jump to a tab that shows them already; they replace the
        // current one unless it is locked.
        if (lower(getInstance().getTabManageMode()) == "manual" && !hasTarget) {
            auto current = currentPageTab();
            T = current && current->isDockLocked ? kNewTab : kCurrentTab;
            R.reset();
        }
        // Runs last so that it overrides the choices above. R is kept: a tab that was found is
        // still used, since that adds none.
        if (onlyTab) {
            if (T == kNewTab || T == kFindOrNewTab) T = kCurrentTab;
            if (K == kNewTab || K == kFindOrNewTab) K = kCurrentTab;
        }
    } else {
        if (auto app = frame::AppDelegate::shared()) {
            app->doCreateWindow();
        } else if (auto* controller = frame::SharedMainController()) {
            // Without the application (a shell hosted by tests) the window has no delegate.
            if (auto w = controller->mainWindowMgr().createWindow(nullptr, {}, true))
                frame::addWindowToZOrder(w);
        }
        // The page reaches the new window through curBrowser below, which asks activeMainWindow,
        // so the window has to be the active one by then.
        T = kCurrentTab;
    }
    // The target has been decided, so the parameter is removed from the URL the page is loaded
    // with.
    const std::string F = filterPageParam(U, &params).value_or("");

    if (!isWebAddress(U)) {
        if (K == kDialog) {
            auto dialog = browser::ZEDialogMgr::defaultCenter()->createDialog(U, nullptr);
            auto model = params.find("ismodel");
            // Only "no", "false" and "0" leave the dialog unshown, for the caller to show; a
            // missing "ismodel" counts as modal.
            const std::string m = model == params.end() ? "" : lower(model->second);
            // A modal dialog returns from show only when it ends.
            if (dialog && m != "no" && m != "false" && m != "0") dialog->show();
            return dialog;
        }
        if (R) {
            if (processURL(U).size() == 3) {
                // A security page is loaded again in its own tab with the new URL, before that tab
                // comes to the front.
                showInHost(dynamic_cast<browser::ZEUIBrowser*>(R->getAppView(true).get()), F);
                activePageTab(R);
            } else {
                // The tab must be selected first, because activeBrowser and curBrowser both work
                // on the current tab.
                activePageTab(R);
                std::shared_ptr<browser::ZEUIBrowser> host;
                auto dv = currentDockView();
                // The first tab's browser is reused when it shows this very URL, without asking
                // whether it allows replacing; curBrowser might open a second tab for the same
                // page.
                if (dv && dv->viewTab && dv->viewTab->actIndex == 0)
                    if (auto first = std::dynamic_pointer_cast<browser::ZEUIBrowser>(activeBrowser());
                        first && lower(first->url()) == lower(U))
                        host = first;
                if (!host) host = curBrowser();
                showInHost(host.get(), F);
            }
            return activeMainWindow();
        }
        // With K still kFindOrNewTab here, the search found no tab.
        if (K == kFindOrNewTab || T == kNewTab || T == kFindOrNewTab) {
            if (auto main = activeMainView()) {
                auto dv = main->getCurDockView();
                // Taken before the new tab is made, so that the new one can be placed relative to
                // the tab the user was on.
                auto current = dv ? dv->getCurTab() : nullptr;
                auto made = main->doNewTabView();
                if (dv && current && made) dv->positionTab(made, current);
            }
        }
        showInHost(curBrowser().get(), F);
        return activeMainWindow();
    }

    // With new tabs ruled out, a web page gets a dialog over the window instead.
    if (onlyTab) {
        std::string f = F;
        std::optional<std::string> title;
        // Takes the title out together with one separator: "u?dialogTitle=T&a=1" and
        // "u?a=1&dialogTitle=T" both leave "u?a=1".
        if (size_t at = pageurl::findIgnoreCase(f, "dialogTitle="); at != std::string::npos) {
            const size_t from = at + 12;
            const size_t amp = f.find('&', from);
            title = f.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
            if (amp == std::string::npos)
                f.erase(at == 0 ? 0 : at - 1);
            else
                f.erase(at, amp + 1 - at);
        }
        platform::Rect frame;
        if (auto w = activeMainWindow()) frame = w->frame();
        // A margin of a tenth on each side: a window of 1000 by 800 at 0, 0 gives "{{100, 80},
        // {800, 640}}". The many braces in the format are doubled ones that print as single.
        const double dx = frame.width() / 10, dy = frame.height() / 10;
        const std::string rect = fmt::format("{{{{{:g}, {:g}}}, {{{:g}, {:g}}}}}", frame.x() + dx,
                                             frame.y() + dy, frame.width() - 2 * dx, frame.height() - 2 * dy);
        auto dialog = getInstance().newDialog(
            fmt::format("etc/pages/index/webpage.xml?resizeAble=YES&isModel=NO&frame={}&weburl={}", rect, f));
        if (dialog) {
            if (title) dialog->setTitle(title);
            dialog->show();
        }
        return dialog;
    }
    // Without "onlytab" a web address gets a new tab whatever target it names; navigateWebPage
    // opens nothing for the other kinds.
    navigateWebPage(F, kNewTab);
    return activeMainWindow();
}

// Returns the web view, or none when nothing was opened. For kCurrentTab and kNewWindow it only
// shows a message.
std::shared_ptr<platform::Object> ZECommonFunction::navigateWebPage(const std::string& url, int kind) {
    NAVLOG("open web page for url:{}", url);
    auto main = activeMainView();
    if (!main) return nullptr;
    if (kind == kCurrentTab) getInstance().alert(std::string("暂时为实现当前窗口加载url"));
    if (kind == kNewWindow) getInstance().alert(std::string("暂时为实现打开新窗口加载url"));
    if (kind != kNewTab) return nullptr;
    auto dv = main->getCurDockView();
    // As for file pages, the current tab is noted before the new one is made and serves as the
    // reference for its position.
    auto current = dv ? dv->getCurTab() : nullptr;
    auto made = main->doNewTabWebView();
    if (!made) return nullptr;
    if (dv && current) dv->positionTab(made, current);
    auto view = made->getAppView(true);
    if (!view || view->objectClass().name() != "ZEUIWebBrowser") return nullptr;
    const pageurl::URLParams params = pageurl::processURLParams(url);
    // The title from the URL is set before loading starts.
    if (auto t = params.find("_def_title"); t != params.end()) {
        const platform::Value arg(t->second);
        view->performSelector("setTitle:", std::span<const platform::Value>(&arg, 1));
    }
    const platform::Value arg(url);
    // The span points at the local arg, which therefore has to live until the call returns.
    view->performSelector("navigate:", std::span<const platform::Value>(&arg, 1));
    return view;
}

}  // namespace frame
