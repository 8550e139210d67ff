// The common-function service: the process-wide object that page scripts see as "cwindow", and the
// one place that installs the shared script objects into a script context (its own hidden one, where
// the page script file runs once, and every page's). Its class operations parse page URLs and keep the
// registry of live page hosts. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "containers/PageURL.h"
#include "platform/object/Object.h"
#include "shell/ZEAppSession.h"

namespace platform {
class Image;
class ScriptContext;
}  // namespace platform

class ZEUIInnerBrowser;
class ZEUIBrowser;

namespace containers {
class ZEUIDialog;
}
namespace dock {
class ZEUIDockView;
class ZEUIDockViewInfo;
}  // namespace dock
namespace frame {
class ZEUIMainView;
class ZEUIMainWindow;
}  // namespace frame
namespace platform {
class View;
class Window;
}  // namespace platform

class ZECommonFunction : public platform::Object {
    HX_OBJECT(platform::Object)

    // The shared service; the first call also makes the hidden script context, installs the globals
    // in it and runs the page script file there once.
    static ZECommonFunction& getInstance();
    static std::shared_ptr<ZECommonFunction> sharedInstance();
    // Sets the shared script objects as globals of the context; never creates the service.
    static void registerGlobalScriptObject(platform::ScriptContext& context);

    ZECommonFunction();
    ~ZECommonFunction() override;

    // The hidden script context of the service.
    platform::ScriptContext* scriptObject() const { return script_.get(); }

    // ---- page URLs
    static pageurl::URLParams processURLParams(const std::string& url, std::string* mainUrl = nullptr) {
        return pageurl::processURLParams(url, mainUrl);
    }
    pageurl::URLParams parseURL(const std::string& url, std::string* mainUrl = nullptr) const {
        return pageurl::processURLParams(url, mainUrl);
    }
    static std::optional<std::vector<std::string>> componentsSeparatedByStringFirstOccur(
        const std::string& text, const std::string& separator) {
        return pageurl::componentsSeparatedByStringFirstOccur(text, separator);
    }
    static std::string makeUpPageUrl(const std::string& url, const std::string& key,
                                     const std::string& value) {
        return pageurl::makeUpPageUrl(url, key, value);
    }

    // ---- the registry of live page hosts
    static std::vector<std::shared_ptr<ZEUIInnerBrowser>> findAllBrowser();
    static void addBrowser(ZEUIInnerBrowser& host);
    static void deleteBrowser(const ZEUIInnerBrowser& host);

    // ---- script services
    // "log: <text>" to the system log (not the application's file log).
    void log(const std::string& text) const;
    // A modal alert with the one button "确定"; nothing for no text.
    void alert(const std::optional<std::string>& text) const;
    // The setting "tabManageMode", "auto" when unset.
    std::string getTabManageMode() const;
    // The application's icon: the last of its icon files, held once found; until one is found every
    // call tries again.
    static std::shared_ptr<platform::Image> getAppIcon();

    // ---- settings, build flags and the application's commands
    void switchColorScheme(int64_t n);
    int64_t getCurrentColorScheme() const;
    void switchTimeZone(const std::string& zone);
    int64_t getZoomstep() const;
    void setZoomstep(int64_t step);
    bool getOpenLastTabsOnStart() const;
    void setOpenLastTabsOnStart(bool on);
    bool getCloseButtonOnLeft() const;
    void setCloseButtonOnLeft(bool on);
    void setTabManageMode(const std::optional<std::string>& mode);
    int64_t getRiseFallColorType() const;
    void setRiseFallColorType(int64_t type);
    std::shared_ptr<platform::Object> getItemCommand() const;
    // The last logged-in account's auto-login flag (YES without its record); the setter changes and
    // saves an existing record only.
    bool getIsAutoLogin() const;
    void setIsAutoLogin(bool on);
    // The updater's switch in the resource folder's upgrade/upgrade.xml (YES when it cannot be read);
    // the setter writes it back only into a file that has it.
    bool getIsAutoUpgrade() const;
    void setIsAutoUpgrade(bool on);
    // The date the program file was written, "yyyy-MM-dd".
    static std::string getAppBuildDate();
    static bool isAppstoreVersion() { return true; }
    static bool isSingleTabMode() { return true; }
    // Runs one of the application's menu commands ("newWindow", "newTab", "nextTab", "preTab",
    // "closeTab", "setDragTab", "enterFullScreen", "about", "quit", "switchMenu", "reloadPage",
    // "doGoHomePage", "doShowMainWindowToolMenuItem"); the window commands act on the active main window.
    void relay(const std::string& command);

    // ---- the way out
    // The layout of every main window: id, frame, active tab index, and the pinned tabs (every tab
    // with "openLastTabsOnStart"; none with "onlytab"); the home tab is never written.
    static std::vector<ZESavedWindow> windowsLayout(const std::string& userFolder, bool onlyTab,
                                                    bool openLastTabs);
    // Saves the layout and the settings into appsession.xml, the quick-command bar's commands and the
    // page-library digests, and starts the uploads of changed page-state files.
    static void doTaskWhenExitApp();

    // ---- navigation: where a page URL opens
    // Target kinds of the "targetbrowser" parameter.
    enum TargetKind : int { kNewWindow = 0, kNewTab = 1, kCurrentTab = 2, kDialog = 3, kFindOrNewTab = 5 };
    // Runs a URL from a script, menu or key: router, completion, "script:" and "command:" URLs, page
    // paths below the user or resource folder; answers the window or dialog showing the page, or null.
    std::shared_ptr<platform::Object> navigate(const std::optional<std::string>& url);
    // The same later, on the main run loop.
    void asyncNavigate(const std::string& url);
    // Fills "{zelkcode}" and "{zelktype}" from the active page, the settings or the defaults.
    std::string preprocessURL(const std::string& url) const;
    // The names between braces, in order; none when there are none.
    static std::optional<std::vector<std::string>> splitUrl(const std::string& text);
    // The dialog of a page URL, made when not open, not shown.
    std::shared_ptr<containers::ZEUIDialog> newDialog(const std::string& url) const;
    // Runs the function of the current page with one text argument (passed as a JSON string, so the
    // parameter is data, never script). Nothing for a name that is not a plain function name.
    void doCommandFromKeysprit(const std::string& name, const std::optional<std::string>& parameter);
    // Reloads the page of the active tab.
    void reloadPage();

    static std::shared_ptr<platform::Object> navigatePage(const std::optional<std::string>& url);
    static int stringToBrowserTargetType(const std::optional<std::string>& value);
    // The kind of target and, in `same`, the open tab that already shows the page.
    static int findTargetBrowser(const std::optional<std::string>& url,
                                 std::shared_ptr<dock::ZEUIDockViewInfo>* same);
    // The identity of a page: main URL, "zelkcode=<code>" when it has one, and the main URL again
    // for a security page.
    static std::vector<std::string> processURL(const std::string& url);
    // The URL without its "targetbrowser" parameter (letter case exact).
    static std::optional<std::string> filterPageParam(const std::optional<std::string>& url,
                                                      const pageurl::URLParams* params);
    // Where a page text lands: below the resource folder for "localfile://", else below the user's
    // data folder.
    static std::string pageFilePath(const std::string& url, const std::string& resourceFolder,
                                    const std::string& userFolder);
    static std::shared_ptr<platform::Object> navigateWebPage(const std::string& url, int kind);

    // ---- lookups of the active window, its tabs and page hosts
    static std::shared_ptr<frame::ZEUIMainWindow> activeMainWindow();
    static std::shared_ptr<frame::ZEUIMainView> activeMainView();
    static std::shared_ptr<dock::ZEUIDockView> dockviewWithWindow(const platform::Window* window);
    static std::shared_ptr<dock::ZEUIDockView> currentDockView();
    static std::shared_ptr<platform::View> activeBrowser();
    static std::shared_ptr<ZEUIBrowser> getWindowBrowser(
        const std::shared_ptr<frame::ZEUIMainWindow>& window);
    static std::shared_ptr<ZEUIBrowser> curBrowser();
    static std::shared_ptr<dock::ZEUIDockViewInfo> currentPageTab();
    static void activePageTab(const std::shared_ptr<dock::ZEUIDockViewInfo>& info);

  private:
    static std::shared_ptr<ZECommonFunction>& instanceSlot();
    std::unique_ptr<platform::ScriptContext> script_;
};
