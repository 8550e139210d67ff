// The chart widget: a query-bound view that asks the data server for one security's history with a
// growing row window, turns each answer into the chart data table and has its panes' indicator line
// objects run their formulas over it. Drawing the panes comes with the drawing layer; this view keeps
// the model, the window and cursor, the query and the formulas. Not flipped. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/XChartLineObject.h"
#include "chart/XChartViewColor.h"
#include "formula/originalData.h"
#include "xbase/XView.h"

namespace connection { class SDBQueryDataPacket; }

namespace platform {
class Image;
class XMLElement;
class Menu;
class MenuItem;
class Event;
}  // namespace platform

namespace xbase {
class XActionPacket;
class XChartButton;
class XChartButtonManager;
}  // namespace xbase

namespace chart {

class XChartLineView;
class XChartToolLine;
class XChartToolLineButtons;
class XChartLineObject;
class XChartScaleXView;
class XChartStatView;
class XChartTitleBoxView;
class ZEChartOverlie;

class XChartView : public xbase::XView {
    HX_OBJECT(xbase::XView)
    using Text = std::optional<std::string>;
    using Panes = std::vector<std::shared_ptr<XChartLineView>>;

    static constexpr int64_t kDefaultStyleMasks = 0x733EC005;
    static constexpr int64_t kDefaultStyleLineMasks = 2056;
    static constexpr const char* kDefaultSql =
        "qselect * from {dbName}.{tbName}/{tbCycle} fixed '{ZelkCode}' where _date>19000101 latency(50)";
    // Style bits.
    static constexpr int64_t kDrawBorder = 0x1, kDisplayDataTitle = 0x4, kXYSwitching = 0x20;
    static constexpr int64_t kScaleTop = 0x10000, kScaleBottom = 0x20000, kScaleLeft = 0x40000,
                             kScaleRight = 0x80000, kScaleZooming = 0x10000000, kScaleMoving = 0x20000000,
                             kChartPaging = 0x40000000;
    // The parameter x-actions of the query placeholders.
    static constexpr int64_t kXActionParameter = 0xA0000000;

    XChartView();
    ~XChartView() override;
    bool isFlipped() const override { return false; }
    // The captured graph is at the old density.
    void viewDidChangeBackingProperties() override { bitmap.reset(); }

    // ---- loading
    void viewDidLoad() override;
    // The three default panes and parameters of a chart made without page XML (no query started).
    void loadDefaults();
    void addLineView(const std::string& name);
    std::shared_ptr<XChartLineView> newPane(int64_t position);
    void setChartNumber(int64_t count);
    int64_t getChartNumber() const { return chartNumber; }
    std::shared_ptr<XChartLineView> lineViewAtIndex(int64_t index) const;
    // Menu-item states by item name (index items by pane and line-object names); other items go to
    // the widget's menu-update script.
    void menuUpdateUI(const std::shared_ptr<platform::MenuItem>& item) override;
    void menuIndexUpdateUI(const std::shared_ptr<platform::MenuItem>& item);
    // The date-time text of the item under the cursor; empty when no pane is under it.
    std::string getCursorXDateTime() const;

    // ---- query and answers
    void initSql() override;
    // Shown again: the query runs with its row window rebuilt.
    void StartRequest() override;
    std::string replaceSQLVar(const std::string& text) const;
    void querySQL() override;
    void commit();
    void doReceive(const data::ZEQueryModel& query) override;
    // The answer in sdbData: the window reset for a full table, the formulas run, the window and
    // cursor following the newest item by the rules. Status 2 is a pushed change of held rows.
    void applyAnswer(int32_t status);
    void doAfterQuery(const data::ZEQueryModel& query);
    void queryAfterAnswer(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) override {
        doAfterQuery(data::ZEQueryModel(packet));
    }
    // Merges the query's last answer into its table.
    void prepareTablePacket(const data::ZEQueryModel& query);
    // Points the formulas' table at the query's held rows, with its fixed key, table and database names.
    void setQueryPacketToSDBData(const data::ZEQueryModel& query, formula::tableData* data);
    void setQuerySQL(const Text& text);
    void setStroption(const Text& option);
    void setStrWhere(const Text& where);
    void setFields(const Text& fields) { Fields = fields; }

    // ---- parameters, rows and code changes
    std::string getNewfullparam(const Text& param) const;
    void setSqlparam(const Text& param, const Text& cmdName);
    void changeParam(const Text& param);
    void onSqlParamChange(const Text& cmdName, const Text& param);
    Text getVarialValue(const std::string& key) const;
    void setOffsetnext(const Text& text);
    const Text& getRows() const { return RowsCfg; }
    void setRows(const Text& rows);
    void setRowsNoQuery(const Text& rows);
    void doLockUnlockRowsCfg() { rowsCfgLock = !rowsCfgLock; }
    int64_t getDefaultCycleCount() const;
    void setRecommendCycleCount(bool query);
    void OnBeforeChangeCode() override;
    void OnChangeCode(const Text& previous) override;
    // A bound property other than the command name or the code becomes a parameter item.
    void observeValueForKeyPath(const std::string& keyPath, platform::Object* object,
                                const platform::KeyValueChange& change, void* context) override;
    uint64_t cycleType() const;
    int64_t adjustmentType() const;

    // ---- window and cursor
    bool setChartBegin(int64_t begin, int64_t items);
    void setChartCursorIndex(int64_t index, int64_t open);
    void setchartType(int64_t type);
    int64_t getMaxBeginIndex(int64_t begin) const;
    // A thumbnail's range (0x10110001, yyyymmdd dates or time values) shows the items between its
    // begin and end; a range that misses the items leaves the window as it is. Other ids: the base's.
    int64_t receiveXAction(const std::shared_ptr<xbase::XActionPacket>& action) override;

    // ---- formulas and style
    int64_t runFormula();
    int64_t checkChartStyleChange();
    int64_t setStyleMask(int64_t mask, char value, int64_t* flag);
    void setFormula(const Text& formula, const Text& description, int64_t index, bool redraw);
    std::string getFormulaAtLineViewIndex(int64_t index) const;
    Text getFormulaNameAtLineViewIndex(int64_t index) const;
    void setStatFormula(const Text& formula);
    void setTitleFormula(const Text& formula);
    // A text creates the title box (or gives the one there its formula) at the stored position; none
    // removes it.
    void setTitleBoxFormula(const Text& formula);
    void resetFormulas(XChartLineObject& object);
    void resetFormulas();
    void modifyStyle(int64_t mask);
    void enableMovingChart(bool on);
    void disableMovingChart();
    // Applies the user's saved parameters of a line object (its entry, by name in any case, of the
    // user's formula parameter file); false when the file or the entry is missing or unreadable.
    bool loadParam(XChartLineObject& object);
    void clearCapturedView(bool redraw);
    bool hasTitleBox() const { return titleBoxFormulaSet_; }

    // ---- state (properties are page attributes of the same name)
    Panes arrayCharts;
    int64_t chartNumber = 0;
    float splitValue[12][12] = {};
    int64_t leftScaleWidth = 55, rightScaleWidth = 55, bottomScaleHeight = 21;
    int64_t styleMasks = kDefaultStyleMasks;
    int64_t styleLineMasks = kDefaultStyleLineMasks;
    bool useSystemColorScheme = true;
    XChartViewColor xChartViewColor;
    // The colour scheme xChartViewColor's colours are of.
    int64_t colorsScheme_ = 0;

    Text sql, sersqlparam, cmdname, offsetnext, domain;
    Text stroption = std::string(), strWhere, Fields = std::string(), Rows = std::string(),
         RowsCfg = std::string();
    bool rowsCfgLock = false;
    bool bneedchangesql = true;
    int64_t fitviewtype = 0;
    int64_t queryItems = 0;
    int64_t fixedSubTbDataType = 0;
    formula::tableData sdbData{};
    formula::scaleXData scaleX{};
    std::string stringFixedKey;
    int64_t nTotalItems = 0;
    // Rows of the table older than the first row held.
    int64_t olderRows = 0;
    bool dataChartReady = false, dataLinesReady = false;
    bool isNeedsRunFormula = false;

    int64_t beginIndex = 0, chartItems = 150, minChartItems = 10, maxChartItems = 0, edgeItems = 5;
    int64_t chartType = 0;
    double offsetX = 0;
    int64_t cursorIndex = 0;
    double cursorValue = 0;
    std::weak_ptr<XChartLineView> cursorView;
    bool bShowCursor = false;
    bool showCrossCursor = true;
    int64_t bCursorDataValue = 1;
    int64_t zoomCount = 0;
    int64_t maxshowcount = 0;
    platform::Rect rectGraph;

    Text stringTitleFormula, stringTitleBoxFormula, statFormulasPath, titleFormulasPath, titleboxFormulasPath,
        stringIndexName, onCloseIndex, space;
    bool bEnableDrawToolLine = false, bEnableCanAddAndDeleteLine = false, bShowToolLinesToolBox = false;
    bool showFormulaInstruction = true, showclose = false, overliecfg = false;
    bool bResetCursorRects = false;
    // The drawing-tool kind armed for the next press; 0 none.
    int32_t nPrepareDrawToolLineType = 0;
    // The active tool line (selected, or still being placed).
    std::shared_ptr<XChartToolLine> toolLine;

    // ---- drawing tools (XChartViewTools.cpp)
    std::shared_ptr<XChartToolLine> getActiveToolLine() const { return toolLine; }
    void setActiveToolLine(const std::shared_ptr<XChartToolLine>& line, bool redraw);
    void resetToolLine(bool redraw) { setActiveToolLine(nullptr, redraw); }
    void removeAllToolLines(bool redraw);
    void doDeleteLineObjectAllToolLines();
    void doDeleteAllToolLines();
    void doDeleteToolLine(const std::shared_ptr<XChartToolLine>& line);
    int64_t getAllToolLinesCount() const;
    void doShowHideAllToolLines();
    void doLockUnLockAllToolLines();
    // The drawing-tool box exists while the flag is on and drawing tools are enabled; the toggle
    // flips the flag.
    void setBShowToolLinesToolBox(bool on);
    void doShowToolLinesToolBox();
    std::shared_ptr<XChartToolLineButtons> toolLineButtons;
    // Arms a kind for the next left press (a menu item's tag is 10000 + kind).
    void doDrawToolLine(int64_t tag);
    void doDrawToolLineByType(int32_t kind);
    // The drawing file of the current security, chart kind and cycle, and the chart's key in it.
    std::string getDrawLineFilePath() const;
    std::string getDrawLineKey() const;
    void SaveOwnerDrawLines();
    // Readiness: the empty text for the chart's data, any other for the drawing file.
    void reloadOwnerDraw(const std::string& text);
    bool toolLinesChanged() const;
    // Downloads the drawing file of the current security and cycle, then reloads the drawings.
    void downloadOwnerDraw();
    std::string requestedDrawPath;
    // The context menu of the tool line under a right press, if any.
    std::shared_ptr<platform::Menu> toolLineMenuAtPoint(platform::Point p);
    bool titleVisible = true;

    std::shared_ptr<xbase::XActionPacket> actionBeginToEnd, actionCursorChanged;
    std::shared_ptr<xbase::XChartButtonManager> buttonsManager;
    std::shared_ptr<xbase::XChartButton> btnDelLineView, btnMaxLineView, btnCloseView, btnCloseBox,
        btnMaxRestore, btnCloseTitleBoxView;
    // Answers handled, for tests and benchmarks.
    int64_t answers = 0;

    void destroy() override;

    // ---- layout and drawing (XChartViewDraw.cpp)
    void drawRect(const platform::Rect& dirtyRect) override;
    platform::Rect opaqueRect() override;
    void setFrame(const platform::Rect& frame) override;
    // Recomputes the scale widths and the time-axis height; answers 1 left width, 2 axis height, 3 both.
    int64_t calcScaleWidthAndHeight();
    void setSubViewsPos();
    // Moves one pane boundary; refused (false) with fewer than two panes or an index outside 0..n-2.
    bool setSplitValue(double value, int64_t index);
    void reflashChartView();
    void drawValueScale();
    // The panes' indicator title lines and the chart's title line at the cursor (ChartTitleLine.cpp).
    void drawTitleLines();
    // The head of the chart's title line: the security's name (from the answer), its code and the
    // period's label (the cycle menu's label of the tbCycle value, "分时" on an intraday chart); parts
    // not known are left out.
    std::string titleCaption();
    // The label the cycle menu ("klinemorecircle_full_ds") gives a tbCycle value; none when the menu
    // is not registered or has no such entry.
    static Text cycleMenuLabel(const std::string& cycle);
    void captureView();
    void layOut();
    bool panesTile(const platform::Rect& g) const;
    bool hasCapturedView() const { return bitmap != nullptr; }
    const formula::originalData* getMainOrgData() const;
    void setMaximisedPane(const std::shared_ptr<XChartLineView>& pane) { maxLineView = pane; }

    // ---- zoom and move (XChartViewWindow.cpp)
    void zoomChart(double delta) { zoomChartAtPoint(delta, {0, 0}); }
    void zoomChartAtPoint(double delta, platform::Point point);
    // Moves the window by items, positive towards older items.
    void moveChart(double delta);

    // ---- mouse and wheel (ChartMouse.cpp)
    void mouseMoved(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void rightMouseDown(const platform::Event& e) override;
    void rightMouseDragged(const platform::Event& e) override;
    void rightMouseUp(const platform::Event& e) override;
    void scrollWheel(const platform::Event& e) override;
    void resetCursorRects() override;
    // An event's location in this view's coordinates (y up).
    platform::Point eventPoint(const platform::Event& e) const;
    // Asks the panes holding the point, in order, for their hover spots (mark tips, titles, the
    // base marker); a tip shown before and not hit now is closed.
    bool mouseMovedOnLineViewAtPoint(platform::Point p);
    // A mark's tip at its rectangle: text in the shell's popover, a query mark's list through the
    // chart services; the same tip again is left as it is.
    void showLineTip(const XChartLineObject::LineTip& tip);
    void closeLineTip();
    std::optional<XChartLineObject::LineTip> shownTip;
    // The pane whose frame with its value axes holds the point.
    std::shared_ptr<XChartLineView> getXChartLineViewFromPoint(platform::Point p) const;
    // The pane within 100 points left and right of its frame, strictly inside it in y.
    std::shared_ptr<XChartLineView> getLineViewAtPoint(platform::Point p) const;
    void doStatOperator();
    // Map panes (a main indicator whose view box has a scale): the map point under a point becomes
    // the anchor; a drag keeps the anchor under the pointer; a zoom keeps the point's map point and
    // holds the scale between its limits.
    static constexpr double kMapScaleMin = 0.0005, kMapScaleMax = 0.4;
    void calcCursorMapPoint(platform::Point p);
    void draggingMap(platform::Point p);
    void zoomingMapAtPoint(platform::Point p, double delta);
    static void setMapViewBox(formula::chartGraphicMapViewBox& box, const platform::Rect& r);
    platform::Point cursurMapPoint;

    // ---- panes and their buttons, context menus (ChartPanes.cpp)
    void doDelLineView(const std::shared_ptr<XChartLineView>& pane);
    void doMaxLineView(const std::shared_ptr<XChartLineView>& pane);
    // Removes an indicator; a pane left without one is removed too.
    void doDeleteObjectLine(const std::shared_ptr<XChartLineObject>& object);
    // The page element's menu child with that id (the first without one); null when there is none.
    std::shared_ptr<platform::Menu> getPopopMenu(const Text& id);
    // The menu a right release at the point opens: "main" over the graph, "scale" over a value axis.
    std::shared_ptr<platform::Menu> contextMenuAtPoint(platform::Point p);
    int64_t getCursorViewIndex() const;
    bool getLineViewType() const;

    // ---- statistics box (ChartStatBox.cpp)
    // Marks the interval between two points of the main pane; false without a statistics formula.
    bool markStatInterval(platform::Point from, platform::Point to, bool offsetNew);
    // The box from its start item to the item, opened at the cursor when there is none.
    void setStatView(int64_t index);
    void closeStatView();
    void doCloseStatView();
    void doCloseTitleBoxView();
    void doMaxRestoreStatBox();
    // One step of the box's maximise or restore animation.
    void animationDisplay();
    void OnTimerFlash() override;
    std::shared_ptr<XChartStatView> statView;
    // The animation's steps left; -1 while none runs.
    int64_t animationCounter = -1, animationStartBeginIndex = 0, animationStartEndIndex = 0,
            animationStopBeginIndex = 0, animationStopEndIndex = 0;

    // ---- export (ChartExport.cpp)
    // The main table as comma-separated text: a header of the field names, then every row.
    std::string exportCSVText();
    // The proposed file name: the code before its "|", else the outer page's caption, else a default.
    std::string exportFileName(bool picture);
    // Write the whole file or nothing; false on failure.
    bool writeCSV(const std::filesystem::path& path);
    bool writePicture(const std::filesystem::path& path);
    // Ask for a file, write it and open it with the desktop's default application.
    void exportData(int64_t unused);
    void saveAsImage();
    void openWithDesktop(const std::filesystem::path& path);
    std::string getFixedKey() const;
    void viewDidHide() override;
    void viewDidUnhide() override;

    // ---- indicator and scale commands (ChartCommands.cpp)
    // The pane of the last right click, else the main pane.
    std::shared_ptr<XChartLineView> commandPane();
    // The overlay coordinate mode by keyword, in any case.
    void doPercent(const std::string& keyword);
    void doNormalScale();
    void doLogScale();
    void doScaleLine(int64_t type);
    void doScale(int64_t tag);
    // "left" or "right" toggles that value axis.
    void doCoordinateType(const std::string& side);
    std::shared_ptr<XChartLineObject> getLineObjectByName(const Text& name) const;
    bool isIndexExist(const std::string& name) const;
    // Removes the first indicator of that exact name from every pane.
    void deleteIndex(const std::string& name);
    // The chart's overlay settings (code, code type, overlay flag and chart type) and the pane's
    // percent base stored into them.
    std::shared_ptr<ZEChartOverlie> chartOverlie();
    void storeOverlieBase(const XChartLineView& pane);
    void doSelectFormula();
    // Replaces the cursor pane's indicator by the stored formula of that name.
    void doSetFormula(const Text& formula, const Text& description, const std::string& name);
    // The stored formula of the id (fetched when needed) into the pane at the index.
    void replaceFormulas(int64_t index, const std::string& id);
    void doSetParameter();
    // A page button's "修改公式": the indicator named as the button stores its formula on the server
    // and is applied again. Only a button counts; a name that matches no indicator has nothing to store.
    void doModifyFormula(const std::shared_ptr<platform::Object>& sender);
    // Overlays a formula on a pane (pane 0 for -1), replacing earlier overlays.
    void overlyingFormula(const std::string& id, int64_t index, const Text& formula, const Text& description);
    // Overlays or updates the line object of that id on the pane.
    void overlyingWithFormula(const std::shared_ptr<XChartLineView>& pane, const std::string& id,
                              const Text& formula, const Text& description, bool redraw);
    // Stores the line object's settings in the user's formula parameter file (replacing its entry;
    // an unreadable file is moved aside first); false without a parameter folder or when the write
    // fails.
    bool saveParam(const XChartLineObject& object);

    // ---- developer menu and the chart's menu-item handler (ChartDevMenu.cpp)
    // One item per indicator, the statistics, title and title-box formula items when set, then the
    // component information and overlay query items; all handled by defaultItemAction.
    std::shared_ptr<platform::Menu> developerMenu();
    void PopopSelectMenu(const platform::Event& e);
    using ZEUIView::defaultItemAction;
    void defaultItemAction(const std::shared_ptr<platform::MenuItem>& item);
    std::string componentInfoText();
    std::string overlayQueryText();
    // The stored formula of the id edited in the formula dialog; none when cancelled.
    Text popupFormulasEdit(const Text& id, const std::string& title);

    // ---- cross-hair, keys and paging (ChartCrossHair.cpp)
    bool needShowCursor() const { return showCrossCursor && bShowCursor; }
    void showCursor(bool on);
    void setCursorPositionToPoint(platform::Point p);
    void getCursorData();
    void getCursorPoint();
    void drawCrossFlag();
    // The cross-hair's lines and label boxes as drawCrossFlag places them (none while it is not shown),
    // and what the last pass drew: a move repaints only these and, at a new item, the title lines.
    std::vector<platform::Rect> crossHairArea();
    std::vector<platform::Rect> crossHairDrawn;
    // Whether this pass reaches the rect: a window's display pass repaints only its dirty rects;
    // without a window (bitmaps, recordings, snapshots) every pass draws everything.
    bool shouldDraw(const platform::Rect& r) const { return !window() || needsToDrawRect(r); }
    // The strip of a pane's title line, which shows the values at the cursor's item.
    platform::Rect titleLineBand(const XChartLineView& pane) const;
    void invalidateCursorMove(bool itemChanged);
    // Places and draws the statistics box and its marked area.
    void drawXChartLinesData();
    // Places the title box by its position rule and shows or hides it by its show rule.
    void drawXChartTitleBoxView();
    std::shared_ptr<XChartTitleBoxView> titleBoxView;
    platform::Point getPointInRect(const platform::Rect& r, platform::Point p, platform::Size s) const;
    void keyDown(const platform::Event& e) override;
    // What the cross-hair shows, for other programs: its time and value on the first line, then each
    // indicator's name and values at its item, a tab between them; empty without a cross-hair.
    std::string copyText();
    void copy(const std::shared_ptr<platform::Object>& sender);
    bool performEditCommand(std::string_view command) override;
    void moveChartBeginIndexLeft(int64_t n);
    void moveChartBeginIndexRight(int64_t n);
    void moveChartBeginIndexToPrevPage();
    void moveChartBeginIndexToNextPage();
    void moveChartBeginIndexToFirst();
    void moveChartBeginIndexToEnd();
    void moveCursorLeft(int64_t n);
    void moveCursorRight(int64_t n);
    void getNextSubTbData();
    void getPrevSubTbData();

    // Interaction state.
    platform::Point ptDown, ptCursor, ptStatBegin, mouseRightDownPt;
    platform::Point ptStatBoxView{-100000, -100000}, ptTitleBoxView{-100000, -100000};
    bool isMouseDown = false, isZooming = false, isBeginStat = false, isOutofChart = false;
    int64_t beginDown = 0, zoomingFixedIndex = 0, adjustLineView = -1, draggingOperator = 0,
            statOperatorCount = 0, cursorType = 0, horiWheelingCount = 0;
    double zoomingFixedPos = 0, wheelTick = 0;
    std::weak_ptr<XChartLineView> delLineView;
    std::string stringScaleXCursor, stringScaleYLeftCursor, stringScaleYRightCursor;

    std::shared_ptr<XChartScaleXView> scaleXView;
    std::shared_ptr<platform::Image> bitmap;
    bool isCapturingView = false, isMouseWheel = false;
    int64_t styleMasksSave = -1;
    double scaleXFontSize = 0, scaleYFontSize = 0;
    int64_t beginZoomCursorIndex = 0;
    double beginZoomCursorX = 0, beginZoomRate = 0;
    double scrollXDeltaSum = 0;
    std::weak_ptr<XChartLineView> maxLineView;
    platform::Rect titleFrame;
    // Drawing passes that painted the panes (not from the cached image), for tests and benchmarks.
    int64_t panePaints = 0;

    // ---- style sheet colours and fonts (ChartStyle.cpp)
    void viewDidSetFrameStyle() override;

    // ---- saved state and indicator parameters (ChartState.cpp)
    // The chart element of the saved state (text of one element); restored only at the same version.
    std::string serialdata();
    void setSerialdata(const platform::XMLElement& element);
    bool restoreIndex(const platform::XMLElement& element);
    bool restoreParam(const platform::XMLElement& element);

    // ---- indicator panes by name and formula changes (ChartIndexPanes.cpp)
    void onIndexChange(const Text& name, const Text& formula, const Text& description);
    void setStrIndexName(const Text& id);
    void onIndexRemove(const std::string& name);
    std::string getIndexFormula(const std::string& paneName, int64_t index) const;
    void overlyingMainIndex(const std::string& id);
    void overlyingOrCancelMainIndex(const std::string& id);
    void addSubIndex(const std::string& id, const Text& script);
    void overlyingIndexToMainView(const std::string& id);
    // The store has the formula of the id: applied by the request code (0 into pane `target`, 1 over
    // the main pane replacing earlier overlays, 2 run the script, 3 over the main pane keeping them).
    void formulasCallBack(const std::string& id, int64_t code, int64_t target, const Text& script);
    std::optional<std::vector<std::string>> overlyingFormulaNameAtIndex() const;
    bool existsOverlyingFormulaWithPath(const std::string& id) const;
    std::string getFormulaType() const;

    // ---- security overlay (ChartOverlay.cpp)
    void overlie(bool redraw);
    void applyOverlie() { overlie(true); }
    // The record applies the overlay to this chart again once it has reloaded (and its industry is known).
    void resetOverlie();
    void cancelOverlie();
    void applycancelOverlie(const ZEChartOverlie& record, const std::vector<std::string>& formulas, bool redraw);
    bool isOverlieLineObject(const std::string& name, const ZEChartOverlie& record,
                             const std::vector<std::string>& formulas) const;
    void overlieIndex(int64_t index, bool enable);
    bool isOverlieIndex(int64_t index);
    void overlieConfig();
    static bool isOverlayLineName(const std::string& name);

  private:
    bool titleBoxFormulaSet_ = false;
    bool tipShownByMove_ = false;
    bool destroyed_ = false;
};

}  // namespace chart
