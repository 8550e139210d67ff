// The real answers the composition root installs for what lower layers ask of higher ones: each
// adapts the shell's, the file manager's or the session's own object to the lower layer's interface.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/ZEChartServices.h"
#include "controls/ZEControlServices.h"
#include "data/ZEDataProvider.h"
#include "dock/DockShellState.h"
#include "list/ListShellServices.h"
#include "page/ZEPageServices.h"
#include "toolbars/ZEToolbarServices.h"
#include "widgets/ZESerialize.h"
#include "widgets/ZEStyleResources.h"
#include "widgets/ZEWidgetServices.h"
#include "xbase/XShellServices.h"

namespace browser {
class ZEImageUser;
}
namespace connection { class ZHFCConnectStatus; }

namespace platform {
class Window;
}

namespace widgets {
class ZEWStyleSheet;
}

namespace chart {
class ZEChartResManager;
}  // namespace chart

namespace frame {

// The session's values for the built-in placeholders of queries.
class SessionValues : public data::ZEDataSession {
  public:
    explicit SessionValues(connection::ZHFCConnectStatus& connection) : connection_(connection) {}
    std::string userInnerID() override;
    std::string sessionID() override;
    std::string style() override;
    std::string pageVersion() override;

  private:
    connection::ZHFCConnectStatus& connection_;
};

// The shell's shared 50 ms timer, as widgets flash on it.
class SharedWidgetTimer : public widgets::ZEWidgetTimer {
  public:
    void addObjectCallback(const std::shared_ptr<widgets::ZEUIView>& widget, int64_t intervalMs) override;
    void removeObject(const widgets::ZEUIView* widget) override;
};

// The shell's timer, shared popover and colour scheme, as query-bound views, scrollers and dialogs ask.
class ShellXServices : public xbase::XShellServices {
  public:
    void addObjectCallback(const std::shared_ptr<platform::Object>& object, const std::string& selector,
                           int64_t intervalMs) override;
    void removeObject(const platform::Object* object) override;
    void showPopoverWithView(const std::shared_ptr<platform::View>& anchor,
                             const std::shared_ptr<platform::View>& content, Edge preferredEdge, double width,
                             double height, const platform::Rect& anchorRect) override;
    void closeSharedPopover() override;
    int64_t colorScheme() const override;
};

// The shell's settings and switches as the dock reads them: "onlytab" from the session store, the
// close-button side and the tab-dragging switch from the shell's state, the default page of a new tab.
class AppDockShellState : public dock::DockShellState {
  public:
    bool tabDragging() const override;
    void setTabDragging(bool on) override;
    bool onlyTab() const override;
    bool closeButtonOnLeft() const override;
    // The main view holding the group opens a page-host tab.
    std::shared_ptr<dock::ZEUIDockViewInfo> addNewTab(dock::ZEUIDockView& groupView) override;
    bool openPageFileInNewTab(dock::ZEUIDockView& groupView, const std::string& path) override;
    void activeTabShown(dock::ZEUIDockView& groupView, const std::shared_ptr<dock::ZEUIDockViewInfo>& tab) override;
    bool moveTabToNewWindow(const std::shared_ptr<dock::ZEUIDockViewInfo>& tab, platform::Window* from,
                            const platform::Rect& frame, bool follow) override;
    bool tabDragOutUnderway() const override;
    std::string defaultPageUrl() const override;
    void setHomeToolbarDataByUrl(const std::string& url, platform::Window* window) override;

  private:
    // Every tab group asks at each layout: the session's item is read again only after the session changed.
    mutable bool onlyTab_ = false;
    mutable bool onlyTabRead_ = false;
    mutable uint64_t onlyTabAt_ = 0;
};

// The connection manager's upload queue, the application's quit, the main view and the machine's clock,
// as the controls ask.
class ShellControlServices : public controls::ZEControlServices {
  public:
    explicit ShellControlServices(connection::ZHFCConnectStatus& connection) : connection_(connection) {}
    int64_t pendingUploadCount() override;
    void terminate() override;
    bool isMainView(const platform::View& view) override;
    double now() override;
    platform::TimeZone systemTimeZone() override;

  private:
    connection::ZHFCConnectStatus& connection_;
};

// The session store's settings and the user-action log, as the toolbars ask.
class ShellToolbarServices : public toolbars::ZEToolbarServices {
  public:
    std::optional<std::string> sessionItem(const std::string& name) override;
    void pushUserActionRecord(widgets::ZEUIView& widget, int64_t eventType, const std::string& text) override;
    void navigate(const std::string& url) override;
    std::string commandUrl(int64_t id) override;
    void doCommandByShortCut(const std::string& shortcut) override;
    double sharedTitleBarHeight() override;
    std::string quickCommandFilePath() override;
    std::string systemStylePagePath() override;
    std::string connectServerIP() override;
    bool isApplicationMainWindow(platform::Window* window) override;
    void resetTouchBar(platform::Window* window) override;
};

// The session's settings as the list asks them (the page-wide zoom step).
class ShellListServices : public list::ListShellServices {
  public:
    std::optional<std::string> sessionItem(const std::string& name) override;
    // The common-function service's alert (headless in tests).
    void alert(const std::string& text) override;
    // Into the user-action log, as a widget's report.
    void userActionOf(widgets::ZEUIView& widget, const std::string& text) override;
};

// The file manager's formula files and folders, the session's user, a one-row query through a data
// provider, and the formula dialogs, as the chart and the formula store ask.
class ShellChartServices : public chart::ZEChartServices {
  public:
    std::string currentUsersPath() override;
    std::string formulaParamsFolder() override;
    int64_t loginSerial() override;
    std::string userInnerId() override;
    void uploadFormulaFile(const std::string& id, const std::map<std::string, std::string>& record) override;
    void downloadFormulaFile(const std::string& id,
                             std::function<void(const std::string& path)> done) override;
    void deleteFormulaFile(const std::string& id) override;
    void uploadChartDrawerFile(const std::string& path) override;
    void downloadChartDrawerFile(const std::string& path, std::function<void(const std::string&)> done) override;
    void updateIndexType(const std::string& type, const std::string& description) override;
    void deleteIndexType(const std::string& type) override;
    void queryFirstRowText(const std::string& provider, const std::string& statement,
                           const std::string& field,
                           std::function<void(const std::optional<std::string>& text)> done) override;
    void requestProvider(const std::string& name) override;
    bool runFormulaEditor(FormulaEdit& edit) override;
    std::optional<std::string> editFormulaText(const std::string& title, const std::string& text) override;
    void showTextDialog(const std::string& title, const std::string& text, double width, double height) override;
    void runParameterDialog(const std::string& title, chart::XChartLineObject& object) override;
    int64_t riseFallColorType() override;
    // The overlay configuration and tool-line property dialogs of the containers.
    void configureOverlie(const std::shared_ptr<chart::ZEChartOverlie>& record) override;
    void runToolLinePropertyDialog(chart::XChartToolLine& line) override;
    size_t pendingQueryCount() const { return pendingQueries_.size(); }
    // The formula editor while it runs.
    std::shared_ptr<platform::Window> formulaEditorWindow() const;

    // The server list of drawing files of the current login, made on the first request after a login.
    std::shared_ptr<::chart::ZEChartResManager> chartResManager();
    // The list made so far, without making one.
    const std::shared_ptr<::chart::ZEChartResManager>& heldChartResManager() const { return chartRes_; }
    // Asked right after every login, so the list is usually there before the first chart needs it.
    static void requestChartResManagerAfterLogin();

  private:
    std::shared_ptr<::chart::ZEChartResManager> chartRes_;
    int64_t chartResLogin_ = 0;
    std::map<std::string, std::shared_ptr<data::ZEDataProvider>> pendingQueries_;
};

// The file manager's user folder, for saved view state.
class FileManagerSerializeFiles : public widgets::ZESerializeFiles {
  public:
    std::optional<std::string> currentUsersPath() override;
};

// The resource folder, the application's frame style sheet and the page library's images.
class AppStyleResources : public widgets::ZEStyleResources {
  public:
    AppStyleResources();
    ~AppStyleResources() override;
    std::string resourceFolderPath() const override;
    std::string userStyleFolderPath() const override;
    std::shared_ptr<widgets::ZEWStyleSheet> frameWSStyle() const override;
    std::shared_ptr<platform::Image> findImageFile(std::string_view name, std::string_view resName,
                                                   widgets::ZEImage& target) override;
    void imageFileRelease(widgets::ZEImage& target) override;
    // Loads the frame style of that name into the frame sheet (the colour scheme's style).
    void switchFrameWSStyle(const std::string& styleName);

  private:
    std::shared_ptr<widgets::ZEWStyleSheet> frame_;
    std::map<const widgets::ZEImage*, std::shared_ptr<browser::ZEImageUser>> imageUsers_;
};

// Page services with the shell's common script globals and the trusted page folders of the file
// manager; saved state and shared providers as the page layer does them.
class AppPageServices : public page::ZEPageServices {
  public:
    void installCommonGlobals(page::ZEUIPage& page, platform::ScriptContext& context) override;
    std::vector<std::string> trustedPageFolders() const override;
    std::string userEtcFolder() const override;
    // The page hosts.
    void closeBrowsers(platform::View& view) override;
    bool isMainPageHost(const platform::View& view) const override;
    std::optional<std::string> windowID(const platform::View& view) const override;
};

}  // namespace frame
