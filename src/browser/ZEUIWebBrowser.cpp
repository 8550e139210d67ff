/*
 * Puts a platform web view and an optional address bar into one widget and decides what that view
 * may load. An address is prepared with the session facts and security code in navigate(), then
 * either carried out as a terminal command or loaded; the engine's questions and news come back
 * through the delegate, where decideNavigation() may prepare the address again. Scripts in the
 * page reach the widget by posted messages, which receiveScriptMessage() checks and passes on. The
 * load paths share three notes: whether the last load carried the session, whether the error page
 * is showing, and which local file was asked for. build() has to run before the web view is used,
 * and freeWeb() detaches it again.
 */
#include "browser/ZEUIWebBrowser.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "browser/WebHost.h"
#include "browser/ZEDialogMgr.h"
#include "browser/ZEFileManager.h"
#include "containers/ZEUIDialog.h"
#include "controls/ZEUIProgress.h"
#include "login/ZEServerListInfo.h"
#include "login/ZESession.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Process.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "shell/ZEAppSession.h"

namespace browser {

using platform::Json;
using Policy = platform::WebViewDelegate::Policy;

namespace {

// layoutChildren() starts the page at 28, which is this height plus the 1 above and below the bar,
// so the two have to change together.
constexpr double kBarHeight = 26;
// The URL field's text before the first load: the terminal's own start page.
constexpr const char* kStartAddress = "about:blank";

// A static inside a function is created on first use, so the source can be installed early without
// depending on the initialisation order of other files. While it is empty, sessionFacts() gathers
// the facts itself.
ZEUIWebBrowser::SessionSource& sessionSourceSlot() {
    static ZEUIWebBrowser::SessionSource source;
    return source;
}

// Empty means no folder was chosen, and downloadFolder() then answers with the user's own
// downloads folder.
std::string& downloadFolderSlot() {
    static std::string folder;
    return folder;
}

// A file that can't be opened gives the same empty text as an empty file, so callers need no
// separate error path.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// window.external for the web content: log and keydown post to the widget, the rest is kept
// harmless. The page library's context script may replace it.
const char* kExternalShim = R"JS(
(function () {
  var h = window.webkit && window.webkit.messageHandlers;
  if (!h) return;
  function post(name) { return function (v) { if (h[name]) h[name].postMessage(v === undefined ? "" : String(v)); }; }
  if (!window.external || !window.external.keydown) {
    try { window.external = { log: post("log"), keydown: post("keydown"), navigate: post("navigate"),
                              seturl: post("seturl"), openurl: post("openurl") }; } catch (e) {}
  }
  if (!window.__zelk_ctx__) window.__zelk_ctx__ = { ctx: null, method: { updateJS: function (c) { window.__zelk_ctx__.ctx = c; } } };
})();
)JS";

// A string is passed on without JSON quotes and null becomes empty text; other values are written
// out as JSON. Handlers such as keydown can then work on plain text.
std::string messageText(const Json& body) {
    if (body.is_string()) return body.get<std::string>();
    if (body.is_null()) return {};
    return platform::jsonText(body);
}

// The path of a "file:" URL (escapes removed), empty for any other URL.
std::string fileUrlPath(const std::string& url) {
    if (url.size() < 6 || !platform::asciiEqualsIgnoreCase(std::string_view(url).substr(0, 5), "file:")) return {};
    std::string path = webbridge::percentDecode(url.substr(5));
    if (path.rfind("//", 0) == 0) path.erase(0, 2);
    return path.empty() ? std::string("/") : std::filesystem::path(path).lexically_normal().string();
}

// A missing session item counts as false.
bool onlyTab() {
    auto v = shell::ZEAppSession::defaultSession().getSessionItem("onlytab");
    return v && platform::boolValue(*v);
}

}  // namespace

// Carries the engine's callbacks to the widget. The widget owns this object, so the way back is a
// weak pointer; once the widget is gone, notifications do nothing and the navigation and response
// questions are answered with allow. The casts hold because build() sets the owner to the widget
// itself. Load and title callbacks also compare the view, so news from a view that is no longer
// the widget's is ignored.
struct ZEUIWebBrowser::Delegate : platform::WebViewDelegate {
    std::weak_ptr<platform::View> owner;
    std::shared_ptr<ZEUIWebBrowser> widget() const { return std::static_pointer_cast<ZEUIWebBrowser>(owner.lock()); }

    // The bar's field follows the address being loaded.
    void webViewDidStartLoading(platform::WebView& view) override {
        if (auto w = widget(); w && w->webView_.get() == &view) w->showAddress();
    }
    void webViewDidFinishLoading(platform::WebView& view) override {
        if (auto w = widget(); w && w->webView_.get() == &view) w->didFinishLoad();
    }
    bool webViewLoadFailed(platform::WebView& view, const std::string& url, const std::string& error, bool provisional,
                           bool cancelled) override {
        (void)provisional;
        auto w = widget();
        // True tells the engine that the widget has put up its own error page; for a cancelled
        // load or a foreign view the answer is false.
        return w && w->webView_.get() == &view && w->loadFailed(url, error, cancelled);
    }
    // The engine may learn the title after the load finished: a widget without a title takes it then.
    void webViewTitleChanged(platform::WebView& view, const std::string& title) override {
        // While the error page is showing its title is not taken, otherwise it would stay as the
        // widget's title after a later good load.
        if (auto w = widget(); w && w->webView_.get() == &view && w->title_.empty() && !w->loadingErrorPage_ && !title.empty())
            w->setTitle(title);
    }
    void webViewRunAlert(platform::WebView&, const std::string& message) override {
        platform::Alert alert;
        alert.setMessageText(message);
        alert.setAlertStyle(platform::AlertStyle::kWarning);
        alert.addButtonWithTitle("确认");
        alert.runModal();
    }
    bool webViewRunConfirm(platform::WebView&, const std::string& message) override {
        platform::Alert alert;
        alert.setMessageText(message);
        alert.setAlertStyle(platform::AlertStyle::kInformational);
        alert.addButtonWithTitle("好");
        alert.addButtonWithTitle("取消");
        // Only the first button confirms; every other way of ending the alert counts as a refusal.
        return alert.runModal() == platform::kAlertFirstButtonReturn;
    }
    std::optional<std::string> webViewRunPrompt(platform::WebView&, const std::string& message, const std::string& text) override {
        platform::Alert alert;
        alert.setMessageText(message);
        alert.setAlertStyle(platform::AlertStyle::kInformational);
        auto field = std::make_shared<platform::TextField>(platform::Rect(0, 0, 100, 26));
        field->setStringValue(text);
        alert.setAccessoryView(field);
        alert.addButtonWithTitle("确认");
        alert.addButtonWithTitle("取消");
        // No value means the prompt was cancelled, which the page can tell apart from a confirmed
        // empty text.
        if (alert.runModal() != platform::kAlertFirstButtonReturn) return std::nullopt;
        return field->stringValue();
    }
    std::optional<std::vector<std::string>> webViewRunOpenPanel(platform::WebView&, bool multiple) override {
        (void)multiple;
        auto path = browser::WebHost::current().openPanel("打开");
        if (!path) return std::nullopt;
        return std::vector<std::string>{*path};
    }
    Policy webViewDecideNavigation(platform::WebView&, const platform::WebNavigationAction& action) override {
        auto w = widget();
        return w ? w->decideNavigation(action) : Policy::kAllow;
    }
    Policy webViewDecideResponse(platform::WebView&, const platform::WebResponse& response) override {
        auto w = widget();
        return w ? w->decideResponse(response) : Policy::kAllow;
    }
    void webViewRequestsNewWindow(platform::WebView&, const platform::WebNavigationAction& action) override {
        if (auto w = widget()) w->newWindow(action);
    }
};

// Makes the widget's members reachable by name. The setters go through the ordinary methods, so
// setting "url" starts a load and setting "zelkcode" may reload the page with another security.
HX_CLASS(ZEUIWebBrowser) {
    c.declare({
        property(
            "url", [](const ZEUIWebBrowser& w) { return w.url(); },
            [](ZEUIWebBrowser& w, const std::string& u) { w.setUrl(u); }),
        property(
            "title", [](const ZEUIWebBrowser& w) { return w.title(); },
            [](ZEUIWebBrowser& w, const std::string& t) { w.setTitle(t); }),
        property(
            "zelkcode", [](const ZEUIWebBrowser& w) { return w.zelkcode(); },
            [](ZEUIWebBrowser& w, const std::string& code) { w.setZelkcode(code); }),
        property(
            "showNavBar", [](const ZEUIWebBrowser& w) { return w.showNavBar(); },
            [](ZEUIWebBrowser& w, bool on) { w.setShowNavBar(on); }),
        property("needFocus", &ZEUIWebBrowser::needFocus),
        property("loaded", &ZEUIWebBrowser::loaded).script(),
        // What page scripts may call.
        method("log:", &ZEUIWebBrowser::doLog),
        method("clientFunc:", &ZEUIWebBrowser::clientFunc),
        method("openurl:withTargetType:", &ZEUIWebBrowser::openURL),
        method("keydown:", &ZEUIWebBrowser::doJSKeyDown),
        method("navigate:", &ZEUIWebBrowser::navigate),
        method("seturl:", &ZEUIWebBrowser::setUrl),
        method("setTitle:", &ZEUIWebBrowser::setTitle),
        method("call:withArguments:",
               [](ZEUIWebBrowser& w, const std::string& name, const platform::Value& args) {
                   // The arguments are turned into JSON first, because callScriptMethod() takes
                   // them as data and not as script text.
                   w.callScriptMethod(name, webbridge::jsonOfValue(args));
               }),
        method("setShowNavBar:", &ZEUIWebBrowser::setShowNavBar),
        method("setBrowserDelegate:",
               [](ZEUIWebBrowser& w, const platform::Value& d) { w.setBrowserDelegate(d.object()); }),
        method("focus", &ZEUIWebBrowser::focus),
        method("btnNavigateClicked:",
               [](ZEUIWebBrowser& w, const platform::Value&) { w.btnNavigateClicked(); }),
    });
}

// Only reads the command table here; the web view waits for build(), which needs a shared pointer
// to the finished widget. Without a settings folder the table is made from empty text.
ZEUIWebBrowser::ZEUIWebBrowser() {
    setTagname(std::string("webbrowser"));
    std::string urlmap;
    if (auto folder = ZEFileManager::defaultZeFileManager().manageZEFilePath("settingFolderPath"))
        urlmap = readText(*folder + "/Base/urlmap.xml");
    cmdTestDic_ = webbridge::testCommands(urlmap);
}

ZEUIWebBrowser::~ZEUIWebBrowser() { freeWeb(); }

void ZEUIWebBrowser::setSessionSource(SessionSource source) { sessionSourceSlot() = std::move(source); }

// An installed source replaces the login session completely. Otherwise the facts are collected
// anew on each call, so a changed session id is picked up, and servers without an address are left
// out of the list.
webbridge::SessionFacts ZEUIWebBrowser::sessionFacts() {
    if (sessionSourceSlot()) return sessionSourceSlot()();
    webbridge::SessionFacts facts;
    facts.sessionId = login::ZESession::defaultSession().sessionID();
    for (const auto& [name, item] : login::ZEServerListInfo::getInstance().getServerList()) {
        (void)item;
        std::string address = login::ZEServerListInfo::getInstance().getServerAddressByName(name);
        if (!address.empty()) facts.servers[name] = address;
    }
    return facts;
}

void ZEUIWebBrowser::setDownloadFolder(const std::string& folder) { downloadFolderSlot() = folder; }

std::string ZEUIWebBrowser::downloadFolder() {
    if (!downloadFolderSlot().empty()) return downloadFolderSlot();
    return platform::userDownloadsFolder();
}

// Creates the children once; setFrame() and navigate() both call it, so whichever comes first does
// the work. Message handlers and user scripts are added before the function returns, and so before
// navigate() can start the first load.
void ZEUIWebBrowser::build() {
    if (webView_) return;
    navToolBar_ = std::make_shared<platform::View>(platform::Rect(1, 1, std::max(0.0, bounds().width() - 2), kBarHeight));
    navToolBar_->setHidden(!showNavBar_);
    addSubview(navToolBar_);
    // The button and field belong to the widget, so their handler holds it weakly; a strong
    // pointer would form a cycle and the widget would never be freed.
    std::weak_ptr<platform::View> self = sharedView();
    auto go = [self](platform::Control&) {
        if (auto w = std::static_pointer_cast<ZEUIWebBrowser>(self.lock())) w->btnNavigateClicked();
    };
    editUrl_ = std::make_shared<platform::TextField>();
    editUrl_->setEditable(true);
    editUrl_->setFont(platform::Font("Helvetica Neue", 15));
    editUrl_->setStringValue(kStartAddress);
    editUrl_->setHandler(go);
    navToolBar_->addSubview(editUrl_);
    btnNavigate_ = std::make_shared<platform::Button>(platform::Rect(), "↻");
    btnNavigate_->setHandler(go);
    navToolBar_->addSubview(btnNavigate_);
    webView_ = std::make_shared<platform::WebView>(bounds());
    delegate_ = std::make_shared<Delegate>();
    delegate_->owner = sharedView();
    webView_->setDelegate(delegate_);
    std::weak_ptr<platform::View> weak = sharedView();
    // freeWeb() walks the same list of names to remove the handlers, so a name added to the list
    // is both registered and removed.
    for (const char* name : kMessageNames)
        webView_->addScriptMessageHandler(name, [weak, name](const Json& body) {
            if (auto w = std::static_pointer_cast<ZEUIWebBrowser>(weak.lock())) w->receiveScriptMessage(name, body);
        });
    // The shim goes in ahead of the context script, so that script finds window.external already
    // set up and can replace it. An unreadable or empty context script is simply not added.
    webView_->addUserScript(kExternalShim, false);
    if (auto folder = ZEFileManager::defaultZeFileManager().manageZEFilePath("settingFolderPath")) {
        const std::string context = readText(*folder + "/base/script/webkitInject.js");
        if (!context.empty()) webView_->addUserScript(context, false);
    }
    addSubview(webView_);
    layoutChildren();
}

// Does nothing before build(), so a setShowNavBar() call made earlier only stores its flag, which
// build() then applies.
void ZEUIWebBrowser::layoutChildren() {
    if (!webView_) return;
    // With bounds of 400 by 300 and the bar shown, the bar is 398 wide and covers 1 to 27 from the
    // top; the page starts at 28 and is 271 high, leaving 1 free at the bottom. Without the bar
    // the page fills the bounds.
    const platform::Rect b = bounds();
    navToolBar_->setFrame(platform::Rect(1, 1, std::max(0.0, b.width() - 2), kBarHeight));
    navToolBar_->setHidden(!showNavBar_);
    // In the bar: the field to 34 from the right, the 30-wide button 1 from it, both 1 from top and bottom.
    const double barWidth = navToolBar_->bounds().width();
    // In a bar 398 wide the field runs from 1 to 364 and the button from 367 to 397. The lower
    // limit of 0 keeps sizes from going negative while the widget is still very small.
    editUrl_->setFrame(platform::Rect(1, 1, std::max(0.0, barWidth - 35), kBarHeight - 2));
    btnNavigate_->setFrame(platform::Rect(std::max(0.0, barWidth - 31), 1, 30, kBarHeight - 2));
    // The widget's coordinates run top-down, as the bar sits above the page.
    if (showNavBar_) webView_->setFrame(platform::Rect(0, 28, b.width(), std::max(0.0, b.height() - 29)));
    else webView_->setFrame(b);
}

// The base class stores the frame first because build() and layoutChildren() read the bounds. The
// second call matters when the children already exist and build() returns at once.
void ZEUIWebBrowser::setFrame(const platform::Rect& frame) {
    ZEUIView::setFrame(frame);
    build();
    layoutChildren();
}

// Prepares an address and sends it one of three ways: a terminal command is carried out, an
// address with "://" is requested, and anything else is opened as a local file path. An address
// whose preparation gives nothing is dropped. Only the request branch stores the prepared address
// in url_.
void ZEUIWebBrowser::navigate(const std::string& u) {
    HXLOG("====navigate url:{}", u);
    build();
    const webbridge::SessionFacts session = sessionFacts();
    std::string current;
    if (auto v = shell::ZEAppSession::defaultSession().getSessionItem("CurrentZelkCode")) current = *v;
    webbridge::PreparedURL p = webbridge::prepareURL(u, session, zelkcode_, current);
    if (p.url.empty()) return;
    // The host is remembered only when the caller's own text had a scheme; downloadFile() shows it
    // as the source of the file.
    if (u.find("://") != std::string::npos) serviceName_ = p.host;
    if (p.url.find("://") != std::string::npos) {
        // The empty context serves only to ask whether this is a command; processCustomTag() reads
        // it again with the real context before acting.
        if (webbridge::customTag(p.url, {})) {
            processCustomTag(p.url);
            return;
        }
        url_ = p.url;
        // Has to be noted before the load starts, because decideNavigation() will look for it. For
        // a web address the path is empty, which also withdraws a permit left over from an earlier
        // file.
        ownFileLoad_ = fileUrlPath(p.url);
        loadPrepared(webbridge::requestText(p.url), p.sessionServer);
    } else {
        // Normalised in the same way as fileUrlPath() does it, since mayLoadFile() compares the
        // two as plain text.
        ownFileLoad_ = std::filesystem::path(p.url).lexically_normal().string();
        webView_->loadFile(p.url, std::filesystem::path(p.url).parent_path().string());
    }
}

// The common last step of a load started by navigate() or decideNavigation(). Clearing the error
// flag makes failures and finished loads count again, and the session note lets a later redirect
// be recognised as leaving the session's servers.
void ZEUIWebBrowser::loadPrepared(const std::string& text, bool sessionServer) {
    lastLoadHadSession_ = sessionServer;
    loadingErrorPage_ = false;
    std::vector<std::pair<std::string, std::string>> headers;
    // The session header only for the session's own servers.
    if (sessionServer) headers.emplace_back("zelk.sessionid", sessionFacts().sessionId);
    webView_->loadRequest(text, headers);
}

// Stores the address as given before navigating, so it is kept even when it turns out to be a
// command or a file path; for a request navigate() replaces it with the prepared form.
void ZEUIWebBrowser::setUrl(const std::string& u) {
    url_ = u;
    navigate(u);
}

// Tells the listener first and then the delegate. The delegate may be any object and is held
// weakly, so it is called only if it still exists and answers to the selector.
void ZEUIWebBrowser::setTitle(const std::string& t) {
    title_ = t;
    if (titleListener_) titleListener_(*this, t);
    if (auto d = browserDelegate_.lock(); d && d->respondsToSelector("webBrowser:didReceiveTitle:")) {
        const platform::Value args[] = {platform::Value(std::static_pointer_cast<platform::Object>(sharedView())),
                                        platform::Value(t)};
        d->performSelector("webBrowser:didReceiveTitle:", args);
    }
}

// Swaps the security code in the current address and loads the result. Nothing happens for an
// empty code, for an address without the "zelkcode=" parameter, or when the code is the same apart
// from letter case, which avoids a needless reload.
void ZEUIWebBrowser::setZelkcode(const std::string& code) {
    if (url_.empty() || code.empty() || !webbridge::containsIgnoreCase(url_, "zelkcode=")) return;
    std::string stored = zelkcode_;
    // An address written with its code rather than the placeholder: the code is the parameter's value,
    // or choosing another security would do nothing at all.
    if (stored.empty()) {
        // 9 is the length of "zelkcode=". From "page?zelkcode=600000&x=1" this takes "600000", and
        // choosing "000001" then gives "page?zelkcode=000001&x=1". If neither "&" nor "#" follows,
        // the value runs to the end of the address.
        const size_t at = platform::asciiLowercase(url_).find("zelkcode=") + 9;
        stored = url_.substr(at, url_.find_first_of("&#", at) - at);
    }
    if (stored.empty() || platform::asciiEqualsIgnoreCase(stored, code)) return;
    const std::string next = platform::replaceAll(url_, stored, code);
    zelkcode_ = code;
    url_ = next;
    navigate(next);
}

void ZEUIWebBrowser::setShowNavBar(bool show) {
    showNavBar_ = show;
    layoutChildren();
}

// Serves both the button and the handler of the address field. The field does not exist before
// build().
void ZEUIWebBrowser::btnNavigateClicked() {
    if (editUrl_) navigate(editUrl_->stringValue());
}

bool ZEUIWebBrowser::goBack() { return webView_ && webView_->goBack(); }
bool ZEUIWebBrowser::goForward() { return webView_ && webView_->goForward(); }

void ZEUIWebBrowser::focus() {
    if (auto w = window(); w && webView_) w->makeFirstResponder(webView_);
}

void ZEUIWebBrowser::viewDidUnhide() {
    ZEUIView::viewDidUnhide();
    if (needFocus) focus();
}

// The page parameter "weburl" is only a fallback: an address set earlier wins. Its key is matched
// without regard to case, and the first non-empty value is loaded.
void ZEUIWebBrowser::onInitialize() {
    ZEUIView::onInitialize();
    if (!url_.empty()) return;
    auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page());
    auto info = host ? host->pageInfo.lock() : nullptr;
    if (!info) return;
    for (const auto& [key, value] : info->paramInfo())
        if (platform::asciiEqualsIgnoreCase(key, "weburl") && !value.empty()) {
            navigate(value);
            return;
        }
}

// Stops the load and takes away the handlers and the delegate before letting go of the view, so
// the engine has no way left to call into a widget that is being destroyed. A second call returns
// at once.
void ZEUIWebBrowser::freeWeb() {
    if (!webView_) return;
    webView_->stopLoading();
    for (const char* name : kMessageNames) webView_->removeScriptMessageHandler(name);
    webView_->setDelegate(nullptr);
    webView_->removeFromSuperview();
    webView_.reset();
    downloads_.reset();
}

// ---- loads

void ZEUIWebBrowser::showAddress() {
    // Blank and empty addresses are skipped, so the field keeps its last useful text.
    if (!editUrl_ || !webView_) return;
    const std::string shown = webbridge::percentDecode(webView_->url());
    if (!shown.empty() && shown != "about:blank") editUrl_->setStringValue(shown);
}

// Finishes a real load: address, title, key script and then the page's own "loaded" script. The
// end of the error page's load is ignored, so it neither gets a title nor runs that script.
void ZEUIWebBrowser::didFinishLoad() {
    if (loadingErrorPage_) return;
    showAddress();
    // A title that was already set stays. Otherwise the document's title is used, and if that is
    // empty too, the "_def_title=" parameter of the address.
    if (title_.empty()) {
        std::string t = webView_->title();
        if (t.empty()) {
            const std::string current = webbridge::percentDecode(webView_->url());
            const std::string lowerUrl = platform::asciiLowercase(current);
            if (size_t at = lowerUrl.find("_def_title="); at != std::string::npos) {
                // 11 is the length of "_def_title=", so "page?_def_title=News&x=1" gives "News".
                // The search runs on the lower-case copy but the text is cut from the original,
                // which keeps the title's capitals.
                size_t start = at + 11, end = current.find('&', start);
                t = current.substr(start, end == std::string::npos ? std::string::npos : end - start);
            }
        }
        if (!t.empty()) setTitle(t);
    }
    // Evaluated after each finished load because a new document starts without the scripts
    // evaluated in the one before.
    webView_->evaluateJavaScript(webbridge::keyScript());
    if (!loaded.empty()) executeScript(loaded);
}

// Cancelled loads get no error page, since the widget itself breaks off loads when it replaces or
// refuses them. A failure while the error page is loading is passed over as well, or it would call
// for another error page without end.
bool ZEUIWebBrowser::loadFailed(const std::string& failing, const std::string& error, bool cancelled) {
    if (cancelled || loadingErrorPage_) return false;
    HXLOG("#-2 mainframe最后下载数据失败 error:{} title:{}", error, title_);
    // The flag must be set before the HTML is loaded: decideNavigation() lets blank and data
    // addresses through only while it is on.
    loadingErrorPage_ = true;
    webView_->loadHTMLString(webbridge::errorPage(failing, error), "");
    return true;
}

// Judges each navigation the engine asks about, whether started by the widget or by the page. The
// order matters: blank, data and file addresses are settled first, then redirects that leave the
// session's servers, and only then is the address prepared and perhaps replaced.
Policy ZEUIWebBrowser::decideNavigation(const platform::WebNavigationAction& action) {
    HXLOG("#1 url:{} type:{}", action.url, int(action.type));
    if (action.url == "about:blank") return loadingErrorPage_ ? Policy::kAllow : Policy::kIgnore;
    if (action.url.rfind("data:", 0) == 0) return loadingErrorPage_ ? Policy::kAllow : Policy::kIgnore;
    if (!fileUrlPath(action.url).empty() && !mayLoadFile(action)) {
        HXLOG("#1 refused: web content does not open local files: {}", action.url.substr(0, 512));
        return Policy::kIgnore;
    }
    const webbridge::SessionFacts session = sessionFacts();
    // The engine could carry the header along with the redirect, so this navigation is dropped and
    // the same address is requested with no headers.
    if (action.redirect && lastLoadHadSession_ && !webbridge::isSessionServerURL(action.url, session)) {
        // A redirect away from the session's servers goes again without the session header.
        lastLoadHadSession_ = false;
        webView_->loadRequest(action.url, {});
        return Policy::kIgnore;
    }
    // History steps, reloads and the remaining kinds go on as they are; preparing them would turn
    // them into fresh loads.
    if (action.type != platform::WebNavigationAction::kLinkActivated && action.type != platform::WebNavigationAction::kOther)
        return Policy::kAllow;
    const std::string w = webbridge::percentDecode(action.url);
    std::string current;
    if (auto v = shell::ZEAppSession::defaultSession().getSessionItem("CurrentZelkCode")) current = *v;
    const webbridge::PreparedURL a = webbridge::prepareURL(w, session, zelkcode_, current);
    // Commands are handled before the comparison below, so their addresses don't reach the engine
    // as pages.
    if (processCustomTag(a.url)) return Policy::kIgnore;
    // An address that preparation leaves unchanged may go ahead. A changed one is refused and its
    // prepared form loaded instead; that load comes back here and passes once there is nothing
    // more to change, so this comparison is what ends the round trip.
    if (w == a.url) {
        lastLoadHadSession_ = a.sessionServer;
        loadingErrorPage_ = false;
        return Policy::kAllow;
    }
    HXLOG("#1 url: 新请求 {}", a.url);
    loadPrepared(webbridge::requestText(a.url), a.sessionServer);
    return Policy::kIgnore;
}

// Decides whether a "file:" address may open: history and reloads may, so may the one file the
// widget asked for itself, and otherwise only a navigation that starts from a local page.
bool ZEUIWebBrowser::mayLoadFile(const platform::WebNavigationAction& action) {
    // History and reloads go where a load was allowed before; a local page may link its neighbours.
    if (action.type == platform::WebNavigationAction::kBackForward || action.type == platform::WebNavigationAction::kReload)
        return true;
    const std::string path = fileUrlPath(action.url);
    if (!ownFileLoad_.empty() && path == ownFileLoad_) {
        // The permit is good for one navigation. Clearing it keeps a web page shown later from
        // opening the same file.
        ownFileLoad_.clear();
        return true;
    }
    return !fileUrlPath(webView_->url()).empty();
}

// Turns documents and attached PDFs into downloads and refuses them as pages; other content is
// shown.
Policy ZEUIWebBrowser::decideResponse(const platform::WebResponse& response) {
    HXLOG("response main:{} mime:{} suggested:{} url:{}", response.mainFrame, response.mimeType, response.suggestedFilename,
          response.url);
    // Documents, and a PDF the server sends as an attachment, are downloads.
    const bool attachedPdf = response.mimeType == "application/pdf" &&
                             webbridge::containsIgnoreCase(response.contentDisposition, "attachment");
    if (webbridge::isDownloadMime(response.mimeType) || attachedPdf) {
        downloadFile(response);
        return Policy::kIgnore;
    }
    if (response.mimeType == "application/pdf") {
        const std::string r = webbridge::percentDecode(response.url);
        // On the first answer url_ usually still holds another address. navigate() stores the
        // prepared one there, which is how the second answer can compare equal and be let through.
        if (url_ != r) {
            // Through the URL preparation once more; the second answer is shown.
            navigate(r);
            return Policy::kIgnore;
        }
    }
    return Policy::kAllow;
}

// Hands the address to the shell's host and leaves this widget's own page alone.
void ZEUIWebBrowser::newWindow(const platform::WebNavigationAction& action) {
    HXLOG("*0 导航到新窗口 url:{}", action.url);
    const std::string lower = platform::asciiLowercase(action.url);
    // Only web addresses: never "script:" or "command:" URLs of the terminal.
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return;
    std::string u = action.url;
    const webbridge::SessionFacts session = sessionFacts();
    // The session id is added only if this widget's address already carries one and the target is
    // one of the session's servers, so it is not sent to other sites.
    if (webbridge::containsIgnoreCase(url_, "zelk.sessionid=") && webbridge::isSessionServerURL(u, session))
        u = webbridge::appendSessionID(u, session.sessionId);
    browser::WebHost::current().navigate(u);
}

// ---- downloads

void ZEUIWebBrowser::downloadFile(const platform::WebResponse& response) {
    const std::string name = webbridge::downloadFileName(response.contentDisposition, response.suggestedFilename, response.url);
    browser::WebHost& host = browser::WebHost::current();
    // The name can come from the server's answer, so it is checked before it becomes part of a
    // path.
    if (!webbridge::safeFileName(name)) {
        host.alert("下载失败", "文件名不可用：" + name);
        return;
    }
    const std::string type = webbridge::downloadTypeText(response.mimeType, name);
    const int choice = host.askOpenOrSave("你想打开或保存此文件吗？",
                                          "名称：" + name + " \n类型：" + type + " \n来源：" + serviceName_ + " ");
    std::string target;
    bool open = false;
    // 1 means save and 0 means open; any other answer cancels. Only opening uses the download
    // folder, where uniquePath() picks the target, and an empty path from it ends the download
    // with an alert.
    if (choice == 1) {
        auto path = host.saveDialog(name, "保存文件");
        if (!path || path->empty()) return;
        target = *path;
    } else if (choice == 0) {
        open = true;
        std::error_code ec;
        // With the error code passed in, a folder that can't be created does not throw.
        std::filesystem::create_directories(downloadFolder(), ec);
        target = webbridge::uniquePath(downloadFolder(), name);
        if (target.empty()) {
            host.alert("下载失败", name);
            return;
        }
    } else {
        return;
    }
    std::string dialogUrl;
    if (auto pages = ZEFileManager::defaultZeFileManager().manageZEFilePath("getPagePath"))
        dialogUrl = *pages + "/library/downloadFile.xml?targetbrowser=dialog&dlgFrame=0,0,300,185&dlgMinSize=300,200&"
                             "closeAble=NO&isModel=NO&title=下载中...";
    auto self = std::static_pointer_cast<platform::Object>(sharedView());
    if (!dialogUrl.empty()) {
        downloadingDialog_ = ZEDialogMgr::defaultCenter()->createDialog(dialogUrl, self);
        if (downloadingDialog_) downloadingDialog_->showDialog();
    }
    if (!downloads_) downloads_ = std::make_unique<platform::HttpClient>();
    platform::HttpRequest request;
    request.url = response.url;  // a plain request: no session header
    request.timeoutMs = 0;
    // 1 shifted left by 31 is 2,147,483,648 bytes, or 2 GiB. The ull suffix makes the shift 64
    // bits wide, as it would not fit a signed 32-bit integer.
    request.maxBytes = 1ull << 31;
    request.saveTo = target;
    std::weak_ptr<platform::View> weak = sharedView();
    auto progress = [weak](uint64_t received, uint64_t expected) {
        auto w = std::static_pointer_cast<ZEUIWebBrowser>(weak.lock());
        // An expected size of 0 means there is nothing to measure against, and returning here also
        // avoids dividing by it. Otherwise the bar gets a fraction: 50 of 200 bytes gives 0.25.
        if (!w || !w->downloadingDialog_ || !expected) return;
        if (auto page = w->downloadingDialog_->curPage())
            if (auto bar = std::dynamic_pointer_cast<controls::ZEUIProgress>(page->getWidgets("progress")))
                bar->setCurrentProgress(double(received) / double(expected));
    };
    downloads_->start(std::move(request), [weak, target, open, self](platform::HttpResponse answer) {
        auto w = std::static_pointer_cast<ZEUIWebBrowser>(weak.lock());
        if (!w) return;
        // The dialog is closed before the result is looked at, so it goes away after a failure too
        // and does not stay up beside the alert.
        ZEDialogMgr::defaultCenter()->closeDialogWithOwner(self.get());
        w->downloadingDialog_.reset();
        browser::WebHost& host = browser::WebHost::current();
        if (!answer.ok()) {
            // Shown, and nothing is opened.
            host.alert("下载失败", answer.error.empty() ? "HTTP " + std::to_string(answer.status) : answer.error);
            return;
        }
        if (open) host.openWithDesktop(target);
    }, progress);
}

// ---- the script bridge

void ZEUIWebBrowser::doLog(const std::string& text) { HXLOG_LIMITED("web pages", "log: {}", text); }

// The window size is left out while the widget is in no window, so the reply has to cope without
// it.
std::string ZEUIWebBrowser::clientFunc(const std::string& request) {
    HXLOG("excute clientFunc: {}", request);
    std::optional<webbridge::WindowSize> size;
    if (auto w = window()) size = webbridge::WindowSize{w->frame().width(), w->frame().height()};
    const std::string reply = webbridge::clientFuncReply(request, size, sessionFacts().addressOf("communitiesserver"));
    HXLOG("clientFunc return: {}", reply);
    return reply;
}

// Only the target "newtab", in any letter case, opens a tab. Any other target, even an empty one,
// sends the address to the shell's host and not to this web view.
void ZEUIWebBrowser::openURL(const std::string& u, const std::string& target) {
    browser::WebHost& host = browser::WebHost::current();
    if (!u.empty() && !target.empty() && platform::asciiLowercase(target) == "newtab") host.openWebTab(u);
    else if (!u.empty()) host.navigate(u);
}

// Rebuilds a key press from the page as a Command key event and feeds it to the widget's own key
// handling. The text serves as both the characters and the number of the key code, so "33" gives
// key code 33.
void ZEUIWebBrowser::doJSKeyDown(const std::string& key) {
    platform::Event e;
    e.type = platform::EventType::kKeyDown;
    e.locationInWindow = {1, 1};
    e.modifierFlags = platform::kModifierCommand;
    e.characters = key;
    e.charactersIgnoringModifiers = key;
    e.keyCode = static_cast<uint16_t>(platform::intValue(key));
    keyDown(e);
}

// Calls a function in the page. The name becomes part of the script, so a character outside
// letters, digits, "_", "$" and "." drops the call; the dot allows names such as "app.update". The
// result is only logged.
void ZEUIWebBrowser::callScriptMethod(const std::string& function, const std::optional<Json>& arguments) {
    if (!webView_ || function.empty()) return;
    // Only a plain function name: the arguments are data, the name is not script.
    for (char c : function)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.')) return;
    webView_->evaluateJavaScript(webbridge::callScriptText(function, arguments), [this, function](std::optional<Json> v, std::string err) {
        HXLOG("脚本执行反馈 func:{} retval:{} error:{}", function, v ? platform::jsonText(*v) : "", err);
    });
}

// The text is built from the session facts together with the user's id and login name, so a caller
// must first check which page will receive it, as receiveScriptMessage() does.
std::string ZEUIWebBrowser::updateZelkCtx() const {
    const webbridge::SessionFacts s = sessionFacts();
    return platform::jsonText(webbridge::contextObject(s, login::ZESession::defaultSession().userInnerID(),
                                                       login::ZESession::defaultSession().strLoginName(),
                                                       frame().width(), frame().height()),
                              true);
}

// The single entry for messages posted by page scripts. Each name has its own checks because the
// body comes from web content; a name without a branch is logged and otherwise ignored.
void ZEUIWebBrowser::receiveScriptMessage(const std::string& name, const Json& body) {
    const std::string text = messageText(body);
    // A web page says what it likes as often as it likes: its lines are bounded.
    if (name != "log") HXLOG_LIMITED("web pages", "script:{}  body:{}", name, platform::jsonText(body));
    if (name == "log") doLog(text);
    else if (name == "clientFunc") clientFunc(text);
    else if (name == "keydown") doJSKeyDown(text);
    else if (name == "navigate" || name == "seturl") {
        // Web content loads web addresses only: never a local file or another scheme.
        if (!webbridge::isWebAddress(text)) HXLOG("{} refused, not a web address: {}", name, text.substr(0, 512));
        else if (name == "navigate") navigate(text);
        else setUrl(text);
    } else if (name == "updateZelkCtx") {
        // The session goes only to a page of the session's own servers.
        if (!webView_) return;
        // The address is read once, so the origin handed to the update script belongs to the very
        // address that passed the check, even if the page moves on meanwhile.
        const std::string shown = webView_->url();
        if (!webbridge::isSessionServerURL(shown, sessionFacts())) {
            HXLOG("updateZelkCtx refused: {} is not a session server", shown.substr(0, 512));
            return;
        }
        webView_->evaluateJavaScript(webbridge::contextUpdateScript(updateZelkCtx(), webbridge::originOf(shown)));
    } else if (name == "command") {
        // Scripts may post either JSON text or a ready object. Text that doesn't parse is dropped.
        auto m = body.is_string() ? platform::parseJson(body.get<std::string>()) : std::optional<Json>(body);
        if (!m) return;
        // Ends in actOn(), just as a command address does, so both routes have the same limited
        // set of effects.
        actOn(webbridge::commandMessage(*m, sessionFacts().sessionId, sessionFacts(), onlyTab()));
    } else if (name == "callfunc") {
        auto m = body.is_string() ? platform::parseJson(body.get<std::string>()) : std::optional<Json>(body);
        if (!m) return;
        if (auto call = webbridge::callfuncRequest(*m)) browser::WebHost::current().callCommon(call->operation, call->param);
        else HXLOG("callfunc refused: {}", platform::jsonText(*m));
    }
}

// True means the address was a command and has been carried out, so the caller must not load it.
// The callbacks capture local references, which is fine because the context is used only during
// this call. An unknown test id gives an empty address.
bool ZEUIWebBrowser::processCustomTag(const std::string& u) {
    webbridge::TagContext context;
    context.zelkcode = zelkcode_;
    context.onlyTab = onlyTab();
    browser::WebHost& host = browser::WebHost::current();
    context.shortcutUrl = [&host](const std::string& s) { return host.shortcutUrl(s); };
    context.commandUrl = [&host](int64_t id) { return host.commandUrl(id); };
    context.testUrl = [this](const std::string& id) {
        auto it = cmdTestDic_.find(id);
        return it == cmdTestDic_.end() ? std::string() : it->second;
    };
    auto action = webbridge::customTag(u, context);
    if (!action) return false;
    actOn(*action);
    return true;
}

void ZEUIWebBrowser::actOn(const webbridge::TagAction& action) {
    browser::WebHost& host = browser::WebHost::current();
    switch (action.kind) {
        case webbridge::TagAction::kNothing: break;
        case webbridge::TagAction::kNavigate: host.navigate(action.url); break;
        case webbridge::TagAction::kAlert: host.alert(action.message, action.info); break;
        case webbridge::TagAction::kMinutePage: {
            // The type arrives later through a callback, when the action may be gone, so the code
            // is copied and the host fetched again. The look-up uses the upper-case code, the page
            // address the code as it was given.
            const std::string code = action.code;
            host.findZelktype(platform::asciiUppercase(code), [code](const std::string& type) {
                browser::WebHost::current().navigate(webbridge::securityPageUrl(code, type));
            });
            break;
        }
        case webbridge::TagAction::kWebTab: {
            auto tab = host.openWebTab(action.url);
            // The tab is not necessarily a web browser, hence the cast. A title set here stays,
            // since didFinishLoad() fills in only an empty one.
            if (auto web = std::dynamic_pointer_cast<ZEUIWebBrowser>(tab); web && !action.title.empty()) web->setTitle(action.title);
            break;
        }
    }
}

}  // namespace browser
