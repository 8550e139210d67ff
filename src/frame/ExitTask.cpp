// The exit task: the window and tab layout, the settings, the quick-command bar's commands and the
// page-library digests are saved, and the user's changed page-state files start uploading.
#include <fmt/format.h>

#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "data/ZEDataSet.h"
#include "data/ZESDBManager.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/Text.h"
#include "shell/SettingsSaver.h"
#include "shell/ZEAppSession.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace frame {

namespace {

// Compared by substring search, so the path also matches behind a prefix such as /etc. A home tab
// whose address contains it gets no record in the layout.
constexpr const char* kHomePageFileOfTab = "/pages/monitor_06/monitor_06.xml";

// Writes origin and size as nested braces: x 10, y 20, width 800 and height 600 give {{10, 20},
// {800, 600}}. In the format string a doubled brace prints one brace, and :g keeps six significant
// digits, so 1234.567 comes out as 1234.57.
std::string rectText(const platform::Rect& r) {
    return fmt::format("{{{{{:g}, {:g}}}, {{{:g}, {:g}}}}}", r.x(), r.y(), r.width(), r.height());
}

// Reads one window's tabs from the first dock view with a tab strip among the main view's direct
// subviews, or from the main view itself if none of them has one. A window without a strip still
// yields its id and frame. The two flags are independent: onlyTab suppresses the tab records,
// openLastTabs makes unlocked tabs count as kept.
shell::ZESavedWindow savedWindow(const std::string& id, frame::ZEUIMainWindow& w,
                                 const std::string& userFolder, bool onlyTab, bool openLastTabs) {
    shell::ZESavedWindow saved;
    saved.id = id;
    saved.frame = rectText(w.frame());
    auto main = w.mainView();
    std::shared_ptr<dock::ZEUIDockView> group;
    for (const auto& sub : main ? main->subviews() : std::vector<std::shared_ptr<platform::View>>{})
        if (auto dv = std::dynamic_pointer_cast<dock::ZEUIDockView>(sub); dv && dv->viewTab) {
            group = dv;
            break;
        }
    if (!group && main && main->viewTab) group = main;
    if (!group || !group->viewTab) return saved;
    const dock::ZEUIDockTabView& strip = *group->viewTab;
    int64_t act = strip.actIndex;
    for (size_t i = 0; i < strip.tabNumber(); ++i) {
        auto info = strip.getDockViewInfoByTabIndex(static_cast<int64_t>(i));
        if (!info) continue;
        // Either sign is enough: the packet's id, or being the info that the main view names as
        // its home page. The home tab is handled before the lock test, so it needs neither a lock
        // nor openLastTabs to be recorded.
        const bool home =
            (info->objectPacket && info->objectPacket->stringObjectID.value_or("") == "HomePage") ||
            (main && info == main->findHomePageViewInfo());
        auto view = info->getAppView(true);
        if (home) {
            // The home tab stays; a page it was navigated to (a chart, a list) comes back in it.
            auto* host = dynamic_cast<browser::ZEUIBrowser*>(view.get());
            std::string url = host ? host->url() : std::string();
            // With the user folder /u/7 the address /u/7/etc/list.xml becomes /etc/list.xml. The
            // saved address then does not depend on where the folder lies, and the /etc/ test
            // below can match.
            if (!userFolder.empty() && url.starts_with(userFolder)) url = url.substr(userFolder.size());
            if (host && !onlyTab && url.starts_with("/etc/") && url.find(kHomePageFileOfTab) == std::string::npos) {
                host->serializeBrowser();
                shell::ZESavedTab tab;
                tab.id = std::to_string(i);
                tab.type = "browser";
                tab.title = info->objectPacket ? info->objectPacket->stringObjectName.value_or("") : "";
                tab.url = url;
                tab.showClose = info->showClose != 0;
                tab.isDockLocked = info->isDockLocked;
                tab.home = true;
                saved.tabs.push_back(std::move(tab));
            }
            continue;
        }
        std::string url, type;
        if (auto* host = dynamic_cast<browser::ZEUIBrowser*>(view.get())) {
            host->serializeBrowser();
            url = host->url();
            type = "browser";
        } else if (view && view->objectClass().name() == "ZEUIWebBrowser") {
            url = view->performSelector("url").stringValue();
            type = "webbrowser";
        }
        // Views of other kinds, and hosts that report no address, fall back on the page file in
        // the tab's info. For the other kinds type stays empty as well.
        if (url.empty()) url = info->pageFilePath.value_or("");
        if (!userFolder.empty() && url.starts_with(userFolder)) url = url.substr(userFolder.size());
        const bool wanted = info->isDockLocked || openLastTabs;
        if (wanted) {
            if (!onlyTab) {
                shell::ZESavedTab tab;
                tab.id = std::to_string(i);
                tab.type = type;
                tab.title = info->objectPacket ? info->objectPacket->stringObjectName.value_or("") : "";
                tab.url = url;
                tab.showClose = info->showClose != 0;
                tab.isDockLocked = info->isDockLocked;
                saved.tabs.push_back(std::move(tab));
            }
        } else if (static_cast<int64_t>(i) == act) {
            // The active tab will not be kept, so the first tab takes its place. With tab 2 active
            // and unlocked and openLastTabs off, the layout names 0 as active.
            act = 0;
        }
    }
    // This is an index in the strip, not a position in saved.tabs; the records use the same
    // numbering in id. If locked tab 2 is active and the only one recorded, the list has a single
    // record with id 2, and active is 2.
    saved.active = std::to_string(act);
    return saved;
}

}  // namespace

// Windows without a main view are left out, and without a controller the layout is empty. A call
// is more than a read, since savedWindow makes the browser hosts serialize themselves on the way.
std::vector<shell::ZESavedWindow> ZECommonFunction::windowsLayout(const std::string& userFolder, bool onlyTab,
                                                                  bool openLastTabs) {
    std::vector<shell::ZESavedWindow> layout;
    auto* controller = frame::SharedMainController();
    if (!controller) return layout;
    for (const auto& [id, w] : controller->mainWindowMgr().allMainWindow())
        if (w && w->mainView()) layout.push_back(savedWindow(id, *w, userFolder, onlyTab, openLastTabs));
    return layout;
}

// The layout must enter the session before the session is written, or the file would hold the
// previous layout. Building it also serializes the browser hosts, so the upload of page-state
// files comes afterwards. A path that the file manager cannot give skips just its own step, and a
// missing setting counts as off.
void ZECommonFunction::doTaskWhenExitApp() {
    browser::ZEFileManager& files = browser::ZEFileManager::defaultZeFileManager();
    shell::ZEAppSession& session = shell::ZEAppSession::defaultSession();
    const std::string user = files.manageZEFilePath("currentUsersPath").value_or("");
    auto onlyTab = session.getSessionItem("onlytab");
    auto openLast = session.getSessionItem("openLastTabsOnStart");
    session.addWindowTabSerializeInfo(windowsLayout(user, onlyTab && platform::boolValue(*onlyTab),
                                                    openLast && platform::boolValue(*openLast)));
    if (auto path = files.manageZEFilePath("appSessionPath")) session.serializeSessionInfo(*path);
    if (auto path = files.manageZEFilePath("rainBowBarSerialieFilePath"))
        if (auto rainbow = data::ZESDBManager::getSDBManager()->dataSetForKey("rainbow_cur_ds"))
            rainbow->saveToFile(*path);
    files.uploadPageSerializeFiles();
    files.saveFileMD5Info();
    // The settings saves that failed during the run, a last time.
    shell::SettingsSaver::shared().retryNow();
}

}  // namespace frame
