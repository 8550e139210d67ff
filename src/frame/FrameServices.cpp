/*
 * Connects the service interfaces used by charts, docking, pages, lists, toolbars and styles to
 * the application's shared objects: the login session, the file manager, the timer, the windows
 * and the data manager. Many methods just pass a call on. The others hold state that must follow
 * its source: the onlytab setting is cached against the session's change count, the chart resource
 * manager is tied to one login, queries are held until they answer, and each widget image has one
 * download listener that must be released before the image goes away.
 */
#include "frame/FrameServices.h"
#include "frame/HomeToolbar.h"
#include "frame/NavigationTreeBar.h"

#include "chart/ZEChartResManager.h"

#include <chrono>

#include "browser/ScriptObjects.h"
#include "browser/ZEUIBrowser.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEUIInnerBrowser.h"
#include "chart/XChartToolLine.h"
#include "connect/ZHFCConnectStatus.h"
#include "containers/ChartOverlieDialog.h"
#include "containers/ChartToolLineDialog.h"
#include "containers/FormulaDialogs.h"
#include "data/ZESDBManager.h"
#include "frame/ZEAppService.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEItemCommand.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "frame/ZEUserActionRecord.h"
#include "login/ZESession.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "frame/ZELogin.h"
#include "shell/ShellPaths.h"
#include "shell/ShellState.h"
#include "shell/ZEAppSession.h"
#include "shell/ZETimer.h"
#include "widgets/ZEImage.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWStyleSheet.h"
#include "xbase/XDialog.h"

namespace frame {

namespace {

// A widget image waiting for a page-library image file.
class ImageUser : public browser::ZEImageUser {
  public:
    explicit ImageUser(widgets::ZEImage& target) : target_(target) {}
    // Forwards to a plain reference, so this must not be called once the target is gone.
    // AppStyleResources therefore releases the listener in the file manager before it drops it.
    void imageDownLoadFinished(const std::shared_ptr<platform::Image>& image) override {
        target_.imageDownLoadFinished(image);
    }

  private:
    widgets::ZEImage& target_;  // released with the target (imageFileRelease)
};

constexpr const char* kDefaultFrameStyle = "white";

}  // namespace

std::string SessionValues::userInnerID() {
    return connection_.getUserInnerID();
}
std::string SessionValues::sessionID() {
    return login::ZESession::defaultSession().sessionID();
}
// The session's style may be empty, and callers still need a usable name, so white stands in for
// it.
std::string SessionValues::style() {
    const std::string& style = login::ZESession::defaultSession().style();
    return style.empty() ? kDefaultFrameStyle : style;
}
std::string SessionValues::pageVersion() {
    return browser::ZEFileManager::defaultZeFileManager().pageVersion();
}

void SharedWidgetTimer::addObjectCallback(const std::shared_ptr<widgets::ZEUIView>& widget,
                                          int64_t intervalMs) {
    shell::ZETimer::instance().addObjectCallback(widget, &widgets::ZEUIView::OnTimerFlash, intervalMs,
                                                 "OnTimerFlash");
}

void SharedWidgetTimer::removeObject(const widgets::ZEUIView* widget) {
    shell::ZETimer::instance().removeObject(widget);
}

// The timer hands back an untyped pointer, which the lambda casts to platform::Object, so the
// object has to be registered as that type. The selector is captured by value, because the
// caller's string may be gone when the timer fires.
void ShellXServices::addObjectCallback(const std::shared_ptr<platform::Object>& object,
                                       const std::string& selector, int64_t intervalMs) {
    shell::ZETimer::instance().addObjectCallback(
        object, selector,
        [selector](void* p) { static_cast<platform::Object*>(p)->performSelector(selector); }, intervalMs);
}

void ShellXServices::removeObject(const platform::Object* object) {
    shell::ZETimer::instance().removeObject(object);
}

void ShellXServices::showPopoverWithView(const std::shared_ptr<platform::View>& anchor,
                                         const std::shared_ptr<platform::View>& content, Edge preferredEdge,
                                         double width, double height, const platform::Rect& anchorRect) {
    frame::showPopoverWithView(anchor, content, static_cast<int>(preferredEdge), width, height, anchorRect);
}

void ShellXServices::closeSharedPopover() {
    frame::closeSharedPopover();
}

int64_t ShellXServices::colorScheme() const {
    return shell::state().CurrentColorScheme;
}

bool AppDockShellState::tabDragging() const {
    return shell::state().TabDragOutEnabled;
}

void AppDockShellState::setTabDragging(bool on) {
    shell::state().TabDragOutEnabled = on;
}

// Looks the setting up again only when the session's change count has moved: a value read at count
// 5 is reused until the count is no longer 5. onlyTabRead_ covers the first call, when no count
// has been recorded. A missing item reads as false.
bool AppDockShellState::onlyTab() const {
    const auto& session = shell::ZEAppSession::defaultSession();
    const uint64_t now = session.changeCount();
    if (!onlyTabRead_ || now != onlyTabAt_) {
        auto value = session.getSessionItem("onlytab");
        onlyTab_ = value && platform::boolValue(*value);
        onlyTabAt_ = now;
        onlyTabRead_ = true;
    }
    return onlyTab_;
}

bool AppDockShellState::closeButtonOnLeft() const {
    return shell::state().CloseButtonOnLeft;
}

// Climbs from the group's parent to the nearest main view and lets that open the tab. A group
// outside any main view gets null, which callers must check.
std::shared_ptr<dock::ZEUIDockViewInfo> AppDockShellState::addNewTab(dock::ZEUIDockView& groupView) {
    for (auto v = groupView.superview(); v; v = v->superview())
        if (auto main = std::dynamic_pointer_cast<ZEUIMainView>(v)) return main->doNewTabView();
    return nullptr;
}

// Hides the navigation tree for a tab whose view is not a page host. A null tab changes nothing.
void AppDockShellState::activeTabShown(dock::ZEUIDockView& groupView,
                                       const std::shared_ptr<dock::ZEUIDockViewInfo>& tab) {
    // A page host's page places the tree itself (its onpageshow); a tab without a page has no row.
    if (!tab || dynamic_cast<browser::ZEUIInnerBrowser*>(tab->getAppView(true).get())) return;
    hideNavigationBar(groupView);
}

// Returns true only if the new tab's view is a browser that could be told to navigate; false means
// that path was not opened, either for want of a main view or because the view is of another kind.
bool AppDockShellState::openPageFileInNewTab(dock::ZEUIDockView& groupView, const std::string& path) {
    auto tab = addNewTab(groupView);
    auto host = tab ? std::dynamic_pointer_cast<browser::ZEUIBrowser>(tab->getAppView(false)) : nullptr;
    if (!host) return false;
    host->navigate(path);
    return true;
}

// The dock code passes a raw window pointer, so the owning pointer is looked up in the window
// list; a window not in the list leaves source null. With follow set, the new window becomes the
// one being dragged, and both source fields point to the window the tab came from.
bool AppDockShellState::moveTabToNewWindow(const std::shared_ptr<dock::ZEUIDockViewInfo>& tab,
                                           platform::Window* from, const platform::Rect& frame, bool follow) {
    std::shared_ptr<ZEUIMainWindow> source;
    for (const auto& w : windowOrderList())
        if (w.get() == from) source = w;
    auto made = moveViewInfoToNewWindow(tab, source, frame);
    if (!made) return false;
    if (follow) {
        auto& drag = windowDragState();
        drag.TabDragWindow = made;
        drag.TabDragActive = true;
        drag.DragSourceWindow = source;
        drag.TabSourceWindow = source;
    }
    return true;
}

// The drag state holds the window weakly, so this turns false by itself once that window is
// destroyed, even if nobody clears the state.
bool AppDockShellState::tabDragOutUnderway() const {
    return !windowDragState().TabDragWindow.expired();
}

void AppDockShellState::setHomeToolbarDataByUrl(const std::string& url, platform::Window* window) {
    frame::setHomeToolbarDataByUrl(url, window);
}

std::string AppPageServices::userEtcFolder() const {
    return browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("etcFolderPath").value_or("");
}

// Adds the slash only where it is lacking: /u/7/etc and /u/7/etc/ both give
// /u/7/etc/pages/index/default.xml. Without a folder the result is empty.
std::string AppDockShellState::defaultPageUrl() const {
    auto folder = browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("etcFolderPath");
    if (!folder) return {};
    std::string url = *folder;
    if (!url.empty() && url.back() != '/') url += '/';
    return url + "pages/index/default.xml";
}

std::string ShellChartServices::currentUsersPath() {
    if (login::ZESession::defaultSession().strLoginName().empty()) return {};
    return browser::ZEFileManager::defaultZeFileManager().currentUsersPath();
}

std::string ShellChartServices::formulaParamsFolder() {
    if (login::ZESession::defaultSession().strLoginName().empty()) return {};
    return browser::ZEFileManager::defaultZeFileManager()
        .manageZEFilePath("formulaParamSerialieFilePath")
        .value_or("");
}

// Gives a number that stays the same during one login and is expected to differ after another, as
// it hashes the login name and session id together. The newline keeps the parts apart: ab with c
// and a with bc would otherwise hash the same text. std::hash promises equal results only within
// one run of the program, so the value must not be stored.
int64_t ShellChartServices::loginSerial() {
    const login::ZESession& session = login::ZESession::defaultSession();
    return static_cast<int64_t>(
        std::hash<std::string>()(session.strLoginName() + "\n" + session.sessionID()));
}

std::string ShellChartServices::userInnerId() {
    return login::ZESession::defaultSession().userInnerID();
}

void ShellChartServices::uploadFormulaFile(const std::string& id,
                                           const std::map<std::string, std::string>& record) {
    browser::ZEFileManager::defaultZeFileManager().uploadFormulaFile(id, record);
}

void ShellChartServices::downloadFormulaFile(const std::string& id,
                                             std::function<void(const std::string&)> done) {
    browser::ZEFileManager::defaultZeFileManager().downloadFormulaFile(id, std::move(done));
}

void ShellChartServices::uploadChartDrawerFile(const std::string& path) {
    browser::ZEFileManager::defaultZeFileManager().uploadChartDrawerFile(path);
}

namespace {
// The file manager asks the server list before it fetches a drawing file.
class ChartResFiles : public browser::ChartDrawingFiles {
  public:
    // Shares ownership of the manager, so it lives at least as long as the file manager keeps this
    // adapter. With a null manager each file counts as having no drawing data.
    explicit ChartResFiles(std::shared_ptr<chart::ZEChartResManager> m) : m_(std::move(m)) {}
    bool hasDrawData(const std::string& fileName) override { return m_ && m_->hasDrawData(fileName); }

  private:
    std::shared_ptr<chart::ZEChartResManager> m_;
};
}  // namespace

// Creates the manager on first use and again when loginSerial changes, so one user's drawing list
// does not serve the next. The file manager is given a new adapter at the same moment; otherwise
// it would go on asking the previous manager.
std::shared_ptr<chart::ZEChartResManager> ShellChartServices::chartResManager() {
    const int64_t login = loginSerial();
    if (!chartRes_ || chartResLogin_ != login) {
        chartRes_ = chart::ZEChartResManager::create();
        chartResLogin_ = login;
        browser::ZEFileManager::defaultZeFileManager().setChartDrawingFiles(
            std::make_shared<ChartResFiles>(chartRes_));
    }
    return chartRes_;
}

// Goes through the installed services object, since the manager is a member of it, and does
// nothing if that object is of another type. The result is dropped: the aim is that the manager
// for the current login exists.
void ShellChartServices::requestChartResManagerAfterLogin() {
    if (auto* shell = dynamic_cast<ShellChartServices*>(chart::ZEChartServices::instance())) shell->chartResManager();
}

void ShellChartServices::downloadChartDrawerFile(const std::string& path,
                                                 std::function<void(const std::string&)> done) {
    // A download waits for the list's first answer, so a file the server has is not missed.
    chartResManager()->whenListed([path, done = std::move(done)]() mutable {
        // done is moved out of the lambda, which is why the lambda is mutable and good for one run
        // only.
        browser::ZEFileManager::defaultZeFileManager().downloadChartDrawerFile(path, std::move(done));
    });
}

void ShellChartServices::deleteFormulaFile(const std::string& id) {
    browser::ZEFileManager::defaultZeFileManager().deleteFormulaFile(id);
}

void ShellChartServices::updateIndexType(const std::string& type, const std::string& description) {
    browser::ZEFileManager::defaultZeFileManager().updateIndexType(type, description);
}

void ShellChartServices::deleteIndexType(const std::string& type) {
    browser::ZEFileManager::defaultZeFileManager().deleteIndexType(type);
}

// Runs a statement and hands one field of its first row to done, or nullopt if there are no rows.
// Without a provider done is called at once, before this returns; otherwise it is called from the
// query's callback.
void ShellChartServices::queryFirstRowText(const std::string& provider, const std::string& statement,
                                           const std::string& field,
                                           std::function<void(const std::optional<std::string>&)> done) {
    // A provider on the shared query engine: one made bare has no query to send.
    auto query = data::ZESDBManager::getSDBManager()->newDataProvider();
    if (!query) {
        if (done) done(std::nullopt);
        return;
    }
    query->setName(provider);
    query->setSqlmodel(statement);
    // Held here until its first answer; a later query of the same name replaces one never answered,
    // and the services let go of what is left when they end.
    pendingQueries_[provider] = query;
    // Weak, so that the callback does not itself keep the provider alive; pendingQueries_ is the
    // owner while the answer is awaited.
    std::weak_ptr<data::ZEDataProvider> weak = query;
    query->executeReaderWithCallback([this, weak, provider, field, done](data::ZEDataProvider& answered) {
        std::optional<std::string> text;
        if (answered.numberOfRows() > 0) text = answered.getStringValueAtRow(answered.firstRow(), field);
        auto held = weak.lock();
        auto it = pendingQueries_.find(provider);
        // Drops an answer that is no longer wanted. If a second query named p has replaced the
        // first, the map holds the second provider, so a late answer from the first fails the
        // comparison and its done is not called. A repeated answer finds no entry and stops here
        // too.
        if (!held || it == pendingQueries_.end() || it->second != held) return;
        // Kept alive through the callback; dropped once the run loop is back.
        platform::RunLoop::main().post([held] {});
        // Erased before done runs, so that done can start a new query under the same name without
        // having its entry removed afterwards.
        pendingQueries_.erase(it);
        if (done) done(text);
    });
}

void ShellChartServices::requestProvider(const std::string& name) {
    // The shared provider of that name starts its query when first asked for.
    data::ZESDBManager::getSDBManager()->dataProviderForKey(name);
}

int64_t ShellChartServices::riseFallColorType() {
    return ZECommonFunction::getInstance().getRiseFallColorType();
}

bool ShellChartServices::runFormulaEditor(FormulaEdit& edit) {
    return containers::RunFormulaEditorDialog(edit);
}

std::shared_ptr<platform::Window> ShellChartServices::formulaEditorWindow() const {
    return containers::RunningFormulaDialog();
}

std::optional<std::string> ShellChartServices::editFormulaText(const std::string& title, const std::string& text) {
    return containers::RunFormulaTextDialog(title, text);
}

void ShellChartServices::showTextDialog(const std::string& title, const std::string& text, double width,
                                        double height) {
    containers::RunTextDialog(title, text, width, height);
}

void ShellChartServices::runParameterDialog(const std::string& title, chart::XChartLineObject& object) {
    containers::RunParameterDialog(title, object);
}

void ShellChartServices::configureOverlie(const std::shared_ptr<chart::ZEChartOverlie>& record) {
    containers::ZEChartOverlieDialog::doConfigure(record);
}

// shared_from_this throws std::bad_weak_ptr unless a shared_ptr already owns the line, so a line
// on the stack cannot be passed. The cast restores the concrete type.
void ShellChartServices::runToolLinePropertyDialog(chart::XChartToolLine& line) {
    containers::XChartToolLineProperty::doSetProperty(
        std::static_pointer_cast<chart::XChartToolLine>(line.shared_from_this()));
}

std::optional<std::string> FileManagerSerializeFiles::currentUsersPath() {
    // Before a login there is no user and so no saved state.
    if (login::ZESession::defaultSession().strLoginName().empty()) return std::nullopt;
    return browser::ZEFileManager::defaultZeFileManager().currentUsersPath();
}

// The sheet is fetched once and kept. switchFrameWSStyle loads another style into this same
// object, so whoever holds the pointer from frameWSStyle keeps a current sheet.
AppStyleResources::AppStyleResources() : frame_(ZEAppService::getAppService().getFrameWSStyle()) {}

// The file manager knows the listeners by raw pointer, so those still registered are released
// before the map and the references in them go.
AppStyleResources::~AppStyleResources() {
    for (const auto& [image, user] : imageUsers_)
        browser::ZEFileManager::defaultZeFileManager().imageFileRelease(user.get());
}

std::string AppStyleResources::resourceFolderPath() const {
    return shell::resourceFolder().string();
}

// An empty user folder is returned as an empty string; joining it would give the relative path
// style, which would be resolved against the working directory.
std::string AppStyleResources::userStyleFolderPath() const {
    const std::filesystem::path user = shell::scriptPlaces().userFolder;
    return user.empty() ? std::string() : (user / "style").string();
}

std::shared_ptr<widgets::ZEWStyleSheet> AppStyleResources::frameWSStyle() const {
    return frame_;
}

// An empty name leaves the loaded style as it is.
void AppStyleResources::switchFrameWSStyle(const std::string& styleName) {
    if (!styleName.empty()) frame_->loadFrameStyle(styleName);
}

// Keeps one listener per target and uses it again for later requests, so a single release covers
// them. The key is the target's address, so the entry must be removed before the target dies, or a
// new image at that address would inherit it.
std::shared_ptr<platform::Image> AppStyleResources::findImageFile(std::string_view name,
                                                                  std::string_view resName,
                                                                  widgets::ZEImage& target) {
    auto& user = imageUsers_[&target];
    if (!user) user = std::make_shared<ImageUser>(target);
    return browser::ZEFileManager::defaultZeFileManager().findImageFile(std::string(name),
                                                                        std::string(resName), user);
}

// Release comes before erase, because erasing may destroy the listener whose pointer the file
// manager is given. A target that never asked for an image has no entry and is passed over.
void AppStyleResources::imageFileRelease(widgets::ZEImage& target) {
    auto it = imageUsers_.find(&target);
    if (it == imageUsers_.end()) return;
    browser::ZEFileManager::defaultZeFileManager().imageFileRelease(it->second.get());
    imageUsers_.erase(it);
}

void AppPageServices::installCommonGlobals(page::ZEUIPage& page, platform::ScriptContext& context) {
    ZECommonFunction::registerGlobalScriptObject(context);
    // The login controller holds the account and its password: only the application's own login and
    // sign-up pages reach it.
    if (frame::isShippedLoginPage(page.filePath.value_or("")))
        context.setGlobal("clogin", platform::Value(std::static_pointer_cast<platform::Object>(frame::ZELogin::instance())));
}

// Walks a copy of the subviews, since closing a browser may change the list under the loop. The
// search does not go below a page host; that host is left to close what it contains.
void AppPageServices::closeBrowsers(platform::View& view) {
    for (const auto& sub : std::vector<std::shared_ptr<platform::View>>(view.subviews())) {
        if (auto* host = dynamic_cast<browser::ZEUIInnerBrowser*>(sub.get())) {
            host->closeBrowser();
        } else {
            closeBrowsers(*sub);
        }
    }
}

bool AppPageServices::isMainPageHost(const platform::View& view) const {
    auto* host = dynamic_cast<const browser::ZEUIInnerBrowser*>(&view);
    return host && host->isMainBrowser();
}

// Starts at the view itself and climbs. A host with an empty window id is skipped, so the nearest
// non-empty one wins; without any the result is nullopt.
std::optional<std::string> AppPageServices::windowID(const platform::View& view) const {
    for (const platform::View* v = &view; v; v = v->superview().get())
        if (auto* host = dynamic_cast<const browser::ZEUIInnerBrowser*>(v); host && !host->windowID.empty())
            return host->windowID;
    return std::nullopt;
}

// Without a login name there are no folders at all. After that the page library comes first, if
// the file manager knows its path, followed by the user's own folder.
std::vector<std::string> AppPageServices::trustedPageFolders() const {
    if (login::ZESession::defaultSession().strLoginName().empty()) return {};
    browser::ZEFileManager& files = browser::ZEFileManager::defaultZeFileManager();
    std::vector<std::string> folders;
    if (auto pages = files.manageZEFilePath("getPagePath")) folders.push_back(*pages);
    folders.push_back(files.currentUsersPath());
    return folders;
}

// ---- controls

std::optional<std::string> ShellToolbarServices::sessionItem(const std::string& name) {
    return shell::ZEAppSession::defaultSession().getSessionItem(name);
}

std::optional<std::string> ShellListServices::sessionItem(const std::string& name) {
    return shell::ZEAppSession::defaultSession().getSessionItem(name);
}

void ShellListServices::alert(const std::string& text) {
    ZECommonFunction::getInstance().alert(text);
}

// weak_from_this gives a null pointer for a widget that no shared_ptr owns, where shared_from_this
// would throw, so the record call then receives null. The event type is fixed here, while the
// toolbar's version takes it from the caller.
void ShellListServices::userActionOf(widgets::ZEUIView& widget, const std::string& text) {
    ZEUserActionRecord::defaultUserActionRecord()->pushUserActionRecord(
        std::static_pointer_cast<widgets::ZEUIView>(widget.weak_from_this().lock()),
        ZEUserActionRecord::kReportedType, text);
}

void ShellToolbarServices::pushUserActionRecord(widgets::ZEUIView& widget, int64_t eventType,
                                                const std::string& text) {
    ZEUserActionRecord::defaultUserActionRecord()->pushUserActionRecord(
        std::static_pointer_cast<widgets::ZEUIView>(widget.weak_from_this().lock()),
        static_cast<uint64_t>(eventType), text);
}

void ShellToolbarServices::navigate(const std::string& url) {
    ZECommonFunction::getInstance().navigate(url);
}

std::string ShellToolbarServices::commandUrl(int64_t id) {
    return ZEItemCommand::getInstance()->geturl(id);
}

// A shortcut without a command yields an empty address, and then nothing is opened.
void ShellToolbarServices::doCommandByShortCut(const std::string& shortcut) {
    const std::string url = ZEItemCommand::getInstance()->getUrlByShortcut(shortcut);
    if (!url.empty()) ZECommonFunction::getInstance().navigate(url);
}

double ShellToolbarServices::sharedTitleBarHeight() {
    return ZEUIMainWindow::defaultTitleBarHeight();
}

// This is the same path key under which the exit task saves the rainbow_cur_ds data set, so the
// two must stay in step.
std::string ShellToolbarServices::quickCommandFilePath() {
    return browser::ZEFileManager::defaultZeFileManager()
        .manageZEFilePath("rainBowBarSerialieFilePath")
        .value_or("");
}

std::string ShellToolbarServices::systemStylePagePath() {
    return browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("systemWSSFilePath").value_or("");
}

std::string ShellToolbarServices::connectServerIP() {
    return login::ZESession::defaultSession().getConnectServerIP();
}

// Both tests are needed: the window has to be of the application's main window class and must also
// report itself as main. A null window gives false, because dynamic_cast of null is null.
bool ShellToolbarServices::isApplicationMainWindow(platform::Window* window) {
    auto* main = dynamic_cast<ZEUIMainWindow*>(window);
    return main && main->isMainWindow();
}

void ShellToolbarServices::resetTouchBar(platform::Window* window) {
    if (auto* main = dynamic_cast<ZEUIMainWindow*>(window)) main->resetTouchBar();
}

int64_t ShellControlServices::pendingUploadCount() {
    return connection_.getUploadBufferItems();
}

void ShellControlServices::terminate() {
    // The application's terminate runs the shell's quit path, which keeps queued uploads on disk.
    platform::Application::shared().terminate();
}

// Compares the exact class name, so a subclass that reports a name of its own does not count.
bool ShellControlServices::isMainView(const platform::View& view) {
    return view.className() == "ZEUIMainView";
}

// Seconds since the system clock's epoch, with the fraction kept: 1500 milliseconds read as 1.5.
// This is wall-clock time and jumps when the system time is set, so a difference of two readings
// is not a reliable duration.
double ShellControlServices::now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

platform::TimeZone ShellControlServices::systemTimeZone() {
    return platform::TimeZone::local();
}

}  // namespace frame
