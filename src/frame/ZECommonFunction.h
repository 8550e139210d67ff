// The common-function service: the process-wide object that page scripts see as "cwindow", and the
// one place that installs the shared script objects into a script context (its own hidden one, where
// the page script file runs once, and every page's). Its class operations parse page URLs and keep the
// registry of live page hosts. Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "containers/PageURL.h"
#include "platform/foundation/XMLElement.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"
#include "platform/object/Value.h"
#include "shell/ZEAppSession.h"

namespace platform {
class Image;
class ScriptContext;
}  // namespace platform

namespace browser {
class ZEUIInnerBrowser;
class ZEUIBrowser;
}  // namespace browser
namespace data { class ZEDataProvider; }
namespace formula { union analysis_ParamUnion; }

namespace widgets {
class ZEUIView;
class ZEWStyleSheet;
}  // namespace widgets
namespace cells {
class ZETextCell;
}
namespace platform {
class Class;
template <class C>
class ClassBuilder;
}  // namespace platform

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

namespace frame {

class ZECommonFunction;
// The script methods of the helpers above (CommonFunctionHelpers.cpp).
void registerCommonFunctionHelpers(platform::ClassBuilder<ZECommonFunction>& c);
// The script methods of the user-data writes (UserDataWrites.cpp).
void registerUserDataWrites(platform::ClassBuilder<ZECommonFunction>& c);
// The script methods of the web and file services (WebServices.cpp).
void registerWebServices(platform::ClassBuilder<ZECommonFunction>& c);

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

    // The hidden script context of the service, made with the shared page script on first use (it
    // costs a script engine and the global objects, which the start-up does not wait for).
    platform::ScriptContext* scriptObject();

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
    static std::vector<std::shared_ptr<browser::ZEUIInnerBrowser>> findAllBrowser();
    static void addBrowser(browser::ZEUIInnerBrowser& host);
    static void deleteBrowser(const browser::ZEUIInnerBrowser& host);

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
    // Makes the cells' colour look-ups follow the session's rise-and-fall colour type.
    static void installCellSettings();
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
    // Tabs: the tab strip, new tabs and the developer pages that live in tabs are the user's.
    static bool isSingleTabMode() { return false; }
    // The tool menu's traffic item and the debugging menu are shown at start-up.
    static bool showsToolMenuItems() { return true; }
    // Runs one of the application's menu commands ("newWindow", "newTab", "nextTab", "preTab",
    // "closeTab", "setDragTab", "enterFullScreen", "about", "quit", "switchMenu", "reloadPage",
    // "doGoHomePage", "doShowMainWindowToolMenuItem"); the window commands act on the active main window.
    void relay(const std::string& command);

    // ---- the way out
    // The layout of every main window: id, frame, active tab index, and the pinned tabs (every tab
    // with "openLastTabsOnStart"; none with "onlytab"); the home tab is never written.
    static std::vector<shell::ZESavedWindow> windowsLayout(const std::string& userFolder, bool onlyTab,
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
    // The home function's page (the watch list the home button and its key open), as "navigate:".
    void gotoHomePage();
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
    static std::shared_ptr<browser::ZEUIBrowser> getWindowBrowser(
        const std::shared_ptr<frame::ZEUIMainWindow>& window);
    static std::shared_ptr<browser::ZEUIBrowser> curBrowser();
    static std::shared_ptr<dock::ZEUIDockViewInfo> currentPageTab();
    static void activePageTab(const std::shared_ptr<dock::ZEUIDockViewInfo>& info);

    // ---- date, time and number texts (the data layer's, see data/CommonFormat.h)
    static std::tm calcDateTime(int64_t packed, int64_t* ms);
    static std::string formatDateTimeString(int64_t packed, const char* format);
    static std::string formatDateTime(int64_t value, const std::string& format);
    static std::string formatDataString(double value, std::string* format, int32_t defaultDec);
    static std::optional<std::string> deleteSuffixZeroAndPoint(const std::optional<std::string>& text);
    static std::string getGUID();
    void outputDebugTime(const std::string& tag) const;

    // ---- alerts, colours, widgets and data providers
    // "确定" and "取消": YES for the first; NO without a text.
    bool messagebox(const std::optional<std::string>& text) const;
    // Runs the window (or the view's window) modally; its response, -1 for neither or no window.
    int64_t runModalForWindow(const std::shared_ptr<platform::Object>& viewOrWindow) const;
    // Width and height truncated to whole numbers.
    static std::vector<float> gainImageSize(const platform::Image* image);
    // "other/test.xml" of the user's page folder in a new tab.
    static std::shared_ptr<platform::Object> openTestPage();
    // The cells' colour look-ups; no sheet means the frame style sheet, no tag "data".
    static std::optional<platform::Color> colorFromWss(const widgets::ZEWStyleSheet* sheet,
                                                       const std::string& object, const std::string& name);
    static std::optional<platform::Color> getFlashBorderColor(int32_t kind,
                                                              const widgets::ZEWStyleSheet* sheet,
                                                              const std::string& dataTag);
    static std::optional<platform::Color> getFlashBkgrndColor(int32_t kind,
                                                              const widgets::ZEWStyleSheet* sheet,
                                                              const std::string& dataTag);
    uint64_t getColorByUpdown(int8_t direction, const widgets::ZEWStyleSheet* sheet,
                              const std::string& dataTag) const;
    // A new widget of a widget class named "<parent name>.<name>", added to the parent and registered
    // in the parent's page under the short name; null for a non-widget class, an empty name or a
    // parent that is no widget.
    static std::shared_ptr<widgets::ZEUIView> createBaseWidget(
        const platform::Class* cls, const std::string& name, const std::shared_ptr<platform::Object>& parent);
    std::shared_ptr<widgets::ZEUIView> createViewForClassName(const std::string& className) const;
    // A provider on a new query of the shared engine named by `name` ("undefined_name" for the script's
    // undefined), remark "<name>_remark"; not executed.
    std::shared_ptr<data::ZEDataProvider> createDataProvider(const std::optional<std::string>& query,
                                                       const platform::Value& name,
                                                       const platform::Value& callback);
    std::shared_ptr<data::ZEDataProvider> getDataProviderFromSDBManager(const std::string& key) const;

    // ---- JSON, XML and array texts
    // An array or a dictionary; null when the text is no JSON container.
    platform::Value convertJSONToNSList(const std::string& text) const;
    // Compact JSON of a list or dictionary; empty when it holds something JSON cannot carry.
    std::string convertArrayToJSON(const platform::Value& value) const;
    // Depth-first, the node itself first.
    static platform::XMLElement searchXMLNode(const platform::XMLElement& node, const std::string& nodeName,
                                              const std::string& attrName, const std::string& attrValue);
    static platform::XMLElement FindNodebyName(const platform::XMLElement& node, const std::string& name);
    static std::optional<std::string> getAttribute(const platform::XMLElement& element,
                                                   const std::string& name);
    static void AddAttribute(platform::XMLElement& element, const std::string& name,
                             const std::optional<std::string>& value);
    static void AddIntAttribute(platform::XMLElement& element, const std::string& name, int32_t value);
    static void AddLongAttribute(platform::XMLElement& element, const std::string& name, int64_t value);
    static void AddDoubleAttribute(platform::XMLElement& element, const std::string& name, double value);
    static void AddStrAttribute(platform::XMLElement& element, const std::string& name, const char* value);
    // "a,b,c" texts of arrays; the setters write only when the text has exactly `len` parts.
    static std::string getCharArrString(const int8_t* values, int64_t len);
    static std::string getLongArrString(const int64_t* values, int64_t len);
    static bool setCharArrString(const std::string& text, int8_t* values, int64_t len);
    static bool setLongArrString(const std::string& text, int64_t* values, int64_t len);
    // The integer member of drawing-tool parameters.
    static std::string getUnionArrString(const formula::analysis_ParamUnion* values, int64_t len);
    static bool setUnionArrString(const std::string& text, formula::analysis_ParamUnion* values, int64_t len);
    // Puts the cell's text into a two-column table template (the empty second column of the last row,
    // else a new row) unless it is there already; the height follows at 25 per row.
    void addtotable(platform::XMLElement& table, const cells::ZETextCell& cell) const;
    // Changes the element's attribute only; never writes the application's resources.
    void ModifyWSSAttribute(platform::XMLElement& element, const std::string& styleName,
                            const std::string& attr, const std::optional<std::string>& value) const;

    // ---- placement of an item in an area (the cells' rule)
    static void calcPositionInArea(const platform::Rect& area, const platform::Size& item, uint8_t position,
                                   int64_t space, platform::Rect* outItem, platform::Rect* outOther);
    static platform::Rect calcPositionInArea(const platform::Rect& area, const platform::Size& item,
                                             uint8_t position);
    // The item's proportion at the area's height, centred, when the area is wider than that; else
    // the whole area (also for an empty height).
    static platform::Rect calcFillAreaByProportion(const platform::Rect& area, const platform::Size& item);

    // ---- the user's data written back to the server's user tables
    // One row of cells by name (at most 99) from a typed write statement. The full answer of the
    // commit; 0 when nothing was sent. A write the connection manager holds back stays queued.
    int64_t updateDbValues(const std::string& statement, const std::vector<std::string>& names,
                           const std::vector<platform::Value>& values);
    // Up to two pairs; a pair enters only with a non-empty name and value.
    int64_t updateDBValue(const std::string& statement, const std::string& key, const std::string& keyVal,
                          const std::string& field, const std::string& data);
    // "name:value;name:value"; parts that are not exactly one pair are skipped.
    int64_t updateDBValuesWithString(const std::optional<std::string>& statement,
                                     const std::optional<std::string>& pairs);
    // Names and values each separated by ";", equally many.
    int64_t updateDbWithStringKeyValues(const std::string& statement, const std::string& keys,
                                        const std::string& values);
    // The same later on the main loop (at once for a delay of 0); always YES.
    bool asyncUpdateDBValuesWithString(const std::string& statement, const std::string& pairs,
                                       double delaySeconds);
    // Rows of values by cell name from a typed write statement, moved to `movetoRow` (-1: none). The
    // full answer of the commit; 0 when nothing was sent.
    int64_t updateDbValues(const std::string& statement, const std::vector<std::string>& names,
                           const std::vector<std::vector<platform::Value>>& rows, int64_t movetoRow = -1);
    // Rows for a statement of bare cell names ("append <table> fixed '<key>' set a,b"): the server is
    // asked for the table's field types first, then the rows go. NO without rows.
    bool appendDBData(const std::string& statement, const platform::Value& rows);
    bool insertDBData(const std::string& statement, const platform::Value& rows, int64_t row);
    // The typed statement and the cell names of a statement of bare names, once the field list came
    // (nothing for a statement without table or names, or without the field query).
    using TypedStatement =
        std::function<void(const std::string& statement, const std::vector<std::string>& names)>;
    void _parseSql(const std::string& statement, TypedStatement then);
    // Queues a security once while the service lives; a command shortcut every time.
    void addtoRecently(const std::string& code);
    void addRecentlyFunction(const std::string& shortcut);
    // Sends and empties both queues (the shared timer runs it every second).
    void uploadRecently();
    // Keys "fbtitle", "fbcontent", "tag" of a dictionary or of a JSON object text.
    void appendFeedBackRecord(const platform::Value& record);
    // Keys "content", "to", "fbid" of a dictionary or of a JSON object text.
    void appendFeedBackMsgRecord(const platform::Value& message);
    // The local time by the format; "yyyy-MM-dd HH:mm:ss" for an empty one.
    static std::string getNowDateString(const std::string& format);

  private:
    friend void registerCommonFunctionHelpers(platform::ClassBuilder<ZECommonFunction>& c);
    // The script methods of the user-data writes (UserDataWrites.cpp).
    void registerUserDataWrites(platform::ClassBuilder<ZECommonFunction>& c);
// The script methods of the web and file services (WebServices.cpp).
void registerWebServices(platform::ClassBuilder<ZECommonFunction>& c);
    static std::shared_ptr<ZECommonFunction>& instanceSlot();
    std::optional<platform::Value> recordFields(const platform::Value& record) const;
    std::unique_ptr<platform::ScriptContext> script_;
    std::vector<std::string> recentCodes_;
    std::set<std::string> recentCodesSeen_;
    std::vector<std::string> recentFunctions_;
};

}  // namespace frame
