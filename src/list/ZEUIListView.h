// The list view: rows of a query answer (or a local data source) as a grid of cells under a
// multi-level column header. This part holds its properties and state, its data models and saved
// column state, its initialisation and layout, the cell store with placement and hit tests, the
// embedded controls of "widgets" cells, and the cursor row, selection and visible-row arithmetic.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cells/ZEBaseCell.h"
#include "cells/ZETextCell.h"
#include "cells/ZETreeNodeCell.h"
#include "list/ListDelegates.h"
#include "list/ListTypes.h"
#include "list/ZEColumn.h"
#include "list/ZEListDataModel.h"
#include "list/ZEListKnobDrag.h"
#include "list/ZEListTreeChecks.h"
#include "list/ZEListWheel.h"
#include "list/ZEUIListHeaderView.h"
#include "page/ZEPageHost.h"
#include "platform/graphics/Color.h"
#include "platform/ui/DraggingSession.h"
#include "widgets/ZESerialize.h"
#include "widgets/ZEUIView.h"
#include "xbase/XScroller.h"

namespace data {
class ZEDataProvider;
class ZEDataSet;
class ZEDataSource;
}  // namespace data
namespace platform {
class Event;
class Timer;
}
namespace widgets {
class ZEMenu;
class ZEWStyleSheet;
}  // namespace widgets

namespace list {

// The floating image of a header column being moved: its header item over its cells.
class ZEUIDraggingHeaderView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
    ZEUIDraggingHeaderView();
    std::weak_ptr<ZEListHeaderItem> headerItem;
    std::vector<std::shared_ptr<cells::ZEBaseCell>> columnCells;
    int64_t dataRows = 0;
    int64_t headerHeight = 0;
    void drawRect(const platform::Rect& dirty) override;
};

class ZEUIListView : public widgets::ZEUIView,
                     public ZEUIListHeaderViewDelegate,
                     public ZEUIEditDelegate,
                     public ZEUIComboBoxDelegate,
                     public widgets::ZESerializeList,
                     public page::ZEZoomableList,
                     public platform::DraggingSource,
                     public platform::DraggingDestination {
    HX_OBJECT(widgets::ZEUIView)
    using Text = std::optional<std::string>;
    using OptColor = std::optional<platform::Color>;
    using CellRef = std::shared_ptr<cells::ZEBaseCell>;
    using CellArray = std::vector<CellRef>;
    using ColumnRef = std::shared_ptr<ZEColumn>;
    static constexpr int64_t kNotComputed = INT64_MIN;

    ZEUIListView();
    ~ZEUIListView() override;

    // ---- properties: data, layout kind and request
    std::string datamodel() const { return datamodel_; }
    void setDatamodel(const std::string& name);
    std::shared_ptr<ZEListType> type = std::make_shared<ZEListType>();
    std::shared_ptr<ZEDisplayMode> displaymode = std::make_shared<ZEDisplayMode>();
    bool transposed = false;
    uint64_t headercolumns = 0;
    uint64_t lockcolumns() const;
    void setLockcolumns(uint64_t n);
    int64_t lockgroups = 0;
    int64_t groupRowsSet = 0;  // stored, never read
    bool multilevel = false;
    int64_t levelcolwidth = 100;
    int64_t leveliconsize = 12;
    bool dynamicheader = false, dynamicheaderDone = false;
    bool allowsort = false, threesort = false;
    Text sortfield;
    std::shared_ptr<widgets::ZESortType> sorttype = std::make_shared<widgets::ZESortType>();
    Text orderby;
    int64_t formatDivisor = 1, formatDivisorUnit = 1;
    int64_t formatDecimalDigits() const { return formatDecimalDigits_; }
    void setFormatDecimalDigits(int64_t digits);
    Text currentpath, currentcaption;
    platform::Value preDate;

    // ---- fonts, sizes and zoom
    double fontsize() const;
    void setFontsize(double size);
    double headerfontsize() const;
    void setHeaderfontsize(double size);
    int64_t rowheight() const;
    void setRowheight(int64_t h);
    int64_t rowspace = 0;
    bool autorowheight = false;
    double endspacelines = 1;
    bool allowzoom = true;
    double zoomstep = 0;
    bool isZooming = false;
    bool hasZoom() const { return allowzoom && !(type && type->isGroup()) && zoomstep != 0; }

    // ---- header and columns
    bool hideheader = false, adjustcolumn = true, candragcolumn = true, proportionwidth = false;
    bool titlecenter = true;
    Text caption, containertype;

    // ---- cursor row and selection
    bool multiselect = true;
    int64_t cursorrow() const { return cursorrow_; }
    void setCursorrow(int64_t row);
    int64_t cursorcolumn() const { return cursorcolumn_; }
    void setCursorcolumn(int64_t c);
    int64_t defaultcursorrow = -1;
    const Text& rowkey() const { return rowkey_; }
    void setRowkey(const Text& key);
    const platform::Dictionary& cursorrowdata() const { return cursorrowdata_; }
    bool killfocusshowcursor = false;
    int64_t willGotoRow = -1;
    Text willselectcolname, willselectrowvalue, cursorrowscript;

    // ---- colours and lines of the body
    void setBackcolor(OptColor color);
    OptColor backcolor2() const { return backcolor2_; }
    void setBackcolor2(OptColor color);
    bool oddevenBackcolor() const { return oddevenBackcolor_; }
    OptColor cursorrowbkcolor, cursorrowbkcolor2, cursorrowfrcolor, multirowbkcolor, multirowbordercolor;
    OptColor lockbackcolor, lockforecolor, lockdividerlinecolor, rowheaderbackcolor, rowheaderforecolor;
    OptColor rowheaderlinecolor;
    std::shared_ptr<ZESlideModeType> sliderowMode;
    OptColor slidecolor, draglinecolor, grouplinecolor, groupbackcolor2;
    bool gridlinecolumn = false, gridlinerow = false;
    OptColor gridlinecolor, rowlinecolor;
    int64_t rowlinespace = 3;
    std::shared_ptr<widgets::ZELineType> rowlinetype;
    std::string remindMode() const { return remindModeText_; }
    void setRemindMode(const std::string& text);
    std::string remindArea() const { return remindAreaText_; }
    void setRemindArea(const std::string& text);
    uint64_t remindmode = 1, remindarea = 0;
    Text remindFieldName;
    bool useselecttext = true;
    OptColor selecttextbackcolor, selecttextforecolor, treenodebackcolor, treeleafbackcolor;
    platform::Value treelevelbackcolor;
    bool drawblank = true;

    // ---- scrolling, mouse, keyboard and editing
    bool allowscroll = true, autohidescroll = true, linestepping = false, pagekeytodownup = false;
    bool allowblankmenu = false, dblclickactive = false, candragrow = false, allowedit = false;
    int64_t insertRow = -1, editrow = 0;
    bool treecheck = false, treewholerow = false;
    Text ondataerror, ondatasuccess;

    // ---- read-only state
    std::shared_ptr<ZEUIListHeaderView> headerView() const { return headerView_.lock(); }
    const std::shared_ptr<ZEListDataModelMgr>& dataModelMgr() const { return dataModelMgr_; }
    std::shared_ptr<ZEListDataModel> currentDataModel() const {
        return dataModelMgr_->dataModelWithName(datamodel_);
    }
    const std::shared_ptr<xbase::XScroller>& verticalScroller() const { return verticalScroller_; }
    const std::shared_ptr<xbase::XScroller>& horizontalScroller() const { return horizontalScroller_; }
    int64_t beginQueryRow() const { return beginRow_; }
    int64_t endQueryRow() const { return endRow_; }
    int64_t beginQueryCol() const { return beginCol_; }
    int64_t endQueryCol() const { return endCol_; }
    const platform::Rect& bodyframe() const { return rectList_; }
    const platform::Rect& headerframe() const { return rectHeader_; }
    bool isEditing() const { return allowedit && insertRow >= 0; }
    bool isTree() const;
    bool isQuoteTree() const;
    double offsetY() const { return offsetY_; }
    int64_t defaultRowHeight() const { return defaultRowHeight_; }
    uint64_t attachFieldFlag() const;

    // ---- delegate
    void setDelegate(const std::shared_ptr<ZEUIListViewDelegate>& delegate);
    std::shared_ptr<ZEUIListViewDelegate> delegate() const { return delegate_.lock(); }
    uint16_t delegateFlags() const { return delegateFlags_; }

    // ---- saved column state
    std::optional<platform::XMLDocument> serializeColumns() override;
    std::optional<platform::XMLDocument> serializeDefCols() override;
    void unserializeColumns(const platform::XMLElement& listview) override;
    void saveCurrentDataModelStatus();
    void switchDataModelListener();

    // ---- zoom (as the page's zoom and row-space walks see the list)
    void setZoomstep(double step) override;
    void zoom(int64_t step) override;
    void setRowspace(int64_t space) override;
    bool canZoom() const override { return allowzoom && !(type && type->isGroup()); }

    // ---- initialisation, layout and columns
    void onInitialize() override;
    void flashLayout() override;
    void reloadData() override;
    void viewDidSetFrameStyle() override;
    void viewDidUnhide() override;
    void viewDidHide() override;
    void frameLiveResize(bool live) override;
    bool becomeFirstResponder() override;
    void buildColumns(const platform::XMLElement& element);
    ColumnRef insertColumnAtIndex(int64_t index, const std::string& name, const std::string& caption);
    ColumnRef addColumnWithName(const std::string& name, const std::string& caption);
    bool removeColumnWithName(const std::string& name);
    void modifyAttachFieldFlagWithName(const std::string& name, bool add);
    std::vector<ColumnRef> columnsWithHidden(bool hidden) const;
    ColumnRef columnWithCell(const cells::ZEBaseCell* cell) const;
    int64_t rowWithCell(const cells::ZEBaseCell* cell) const;
    ColumnRef columnWithName(const std::string& name) const;
    ColumnRef columnWithIndex(int64_t index) const;
    std::string getQueryFieldNames();
    Text getFieldNamesWithHidden(bool hidden, bool containColumnName) const;
    int64_t fitcolumnWidthWithFieldName(const std::string& name) const;
    void refreshColumnInfo();
    bool isVisibleHeaderitemIndex(int64_t index) const;
    // The area of group `index` of a group list, in list coordinates.
    platform::Rect groupAreaAtIndex(int64_t index) const;

    // ---- cells
    const std::map<std::string, CellArray>& dictCells() const { return dictCells_; }
    const CellArray& firstColumnCells() const { return firstColumnCells_; }
    CellRef createCellWithColumn(const ZEColumn& column);
    void rebuildCells();
    const CellArray* cellsWithColumn(const ColumnRef& column) const;
    CellArray cellsWithRow(int64_t row) const;
    void resetCellPosition(bool flag = false);
    bool setCellValue(cells::ZEBaseCell& cell, const ZEColumn& column, int64_t row);
    CellRef getCellAtColumn(int64_t col, int64_t row) const;
    std::shared_ptr<widgets::ZEUIView> createWidgetsWithData(const std::string& xml);
    int64_t rowNumberAtPoint(const platform::Point& p) const;
    int64_t colNumberAtPoint(const platform::Point& p) const;
    CellRef findCellAt(const platform::Point& p, int64_t* outRow = nullptr, int64_t* outCol = nullptr) const;
    CellRef findCellWithControl(const platform::Object& control) const;
    void editDidEndEditing(platform::Object& edit) override;
    void editHideSpirit(platform::Object& edit) override;
    void editKeyDown(platform::Object& edit, int64_t keyCode) override;
    void comboboxShowList(platform::Object& combobox) override;
    void comboboxHideList(platform::Object& combobox) override;
    // Fills every shown cell from the data source.
    void updateData();

    // ---- request window and answers
    bool startRequest() override;
    // What the provider asks before it builds its query: NO stops the request.
    bool setSqlParameter(data::ZEDataProvider& provider) override;
    // Writes the list's state into the provider's parameters; YES when a value changed.
    bool updateSDBValue();
    // A bound parameter changed: the list asks for its first rows again.
    void parameterChanged();
    void parameterChanged(data::ZEDataProvider&, const std::string&, const platform::Value&,
                          const platform::Value&) override {
        parameterChanged();
    }
    void resetRequestRange();
    void clearData();
    void resetCursorrow(bool reset, bool isFirst);
    bool resetCursorrowByRowkey();
    void updateDataAtCells(const std::vector<data::ZECellIndex>& cells);
    void updateCellDataAtRow(int64_t row);
    CellRef updateCellValueWithColumn(const ColumnRef& column, int64_t row);
    void needsDisplayAtRow(int64_t row, const ColumnRef& column);
    void OnTimerFlash() override;
    // No knob drag under way: windows are widened and rows held are served again.
    bool cacheRequestPage() const {
        return !knobDragging_ && !timerScrollKnob_ && !verticalScroller_->isDraggingScrollerKnob &&
               !horizontalScroller_->isDraggingScrollerKnob;
    }
    void setKnobDragging(bool dragging) { knobDragging_ = dragging; }
    bool isScrolling() const { return scrolling_; }
    void setScrolling(bool s) { scrolling_ = s; }
    bool isSubscribeData() const { return isSubscribeData_; }
    bool isFirstData() const { return isFirstData_; }
    void didPreviousPage(xbase::XScroller* scroller);
    void didNextPage(xbase::XScroller* scroller);

    // ---- scrolling (the knob callback every scroll ends in)
    void didScrollKnob(xbase::XScroller* scroller, double pos);
    // Moves the offset only, clamped to the range; placement and filling are the caller's.
    void applyScroll(xbase::XScroller* scroller, double pos);
    // Refills the cells when the rows they stand for changed since the last fill.
    void refillIfMoved();
    // A vertical scroll of fewer rows than are shown: the filled cells move with their rows and only
    // the slots coming into view are filled. False when the cells must be filled anew.
    bool rotateFilledCells();
    // What a vertical scroll changes: the body and the vertical knob, never the header.
    void setBodyNeedsDisplay();
    // Horizontal first, vertical second.
    std::pair<double, double> getScrollerRange() const;
    void resetScroller();
    bool isEndScrollVertical() const;

    // ---- rows, cursor and selection
    int64_t numberOfRows() const;
    int64_t numberOfColumns() const;
    int64_t pageDataRows() const;
    int64_t groupRows() const;
    int64_t firstVisibleGroup() const;
    int64_t firstVisibleRow();
    void setFirstVisibleRow(int64_t row);
    int64_t lastVisibleRow();
    void setLastVisibleRow(int64_t row);
    double firstRowCutProportion() const;
    void scrollToBegin();
    void scrollToEnd();
    void cancelCursorRow();
    void refreshCursorRowCache();
    std::string cursorrowDataForField(const std::string& name) const;
    bool isShowCursor() const;
    OptColor cursorrowBackcolor() const;
    std::optional<std::vector<int64_t>> selectedRows() const;
    std::string selectedRowsToString() const;
    std::optional<std::vector<platform::Value>> selectedValues() const;
    std::vector<std::string> selectedDataForField(const std::string& name) const;
    std::vector<int64_t> selectedRowNumber() const;
    void cancelSelectedRows();
    void resetSelectedRows();
    void setCurrentpath(const Text& path);
    bool allowRowDragging() const;
    // Selects a row as the mouse and keys do (the row's data kept by row number).
    void selectRow(int64_t row, bool selected);
    const std::optional<std::vector<std::string>>& willSelectedRowKeys() const {
        return willSelectedRowKeys_;
    }
    // With autorowheight: one height per row of the answer.
    void setRowHeightBuffer(std::vector<int16_t> heights) { rowheightBuffer_ = std::move(heights); }
    const std::vector<int16_t>& rowHeightBuffer() const { return rowheightBuffer_; }

    // ---- a header column dragged to another place: its floating image over the list
    std::shared_ptr<ZEUIDraggingHeaderView> beginDraggingHeader(
        const std::shared_ptr<ZEListHeaderItem>& item);
    void endDraggingHeader();
    void draggingHeaderToColumn(int64_t to, int64_t from);
    const std::shared_ptr<ZEUIDraggingHeaderView>& draggingHeader() const { return draggingHeader_; }

    // ---- the header's reports
    void clickHeaderColumn(const ColumnRef& column, const platform::Point& p) override;
    void contextMenuHeaderColumn(const ColumnRef& column, const platform::Point& p) override;
    void clickExpandHeaderColumn(const ColumnRef& column, uint8_t oldExpandState) override;

    // ---- trees: expanded and collapsed nodes, node check boxes
    void addExpandNode(const Text& path);
    void addCollapseNode(const Text& path);
    // Toggles a node (expanded collapses, collapsed expands) and asks again.
    void changeExpandStatus(const cells::ZETreeNodeCell* cell);
    // Every node with children shown now is expanded (collapsed); then asks again.
    void expandAll(bool expand);
    // The expanded (collapsed) paths as a script array.
    std::string expendNodeForJS() const;
    std::string collapseForJS() const;
    const std::vector<std::string>& expandedPaths() const { return sdbExpand_; }
    const std::vector<std::string>& collapsedPaths() const { return sdbCollapse_; }
    void checkNodeWithFullPath(const std::string& full, const std::string& parent,
                               const cells::ZETreeNodeCell* cell);
    void uncheckNodeWithFullPath(const std::string& full, const std::string& parent,
                                 const cells::ZETreeNodeCell* cell);
    // The state the node at a row shows (its paths read from the row); children that all agree fold
    // into the node (`folded`).
    uint8_t treeCheckStateAtRow(int64_t row, const cells::ZETreeNodeCell* cell, bool* folded = nullptr);
    // A click on the node's check box: the new state.
    uint8_t toggleTreeCheckAtRow(int64_t row, const cells::ZETreeNodeCell* cell);
    ZEListTreeChecks& treeChecks() { return treeChecks_; }

    // ---- check-box columns: a record per column, kept by each row's identifying value (the column's
    // checkvaluefield, else the primary key)
    struct CheckEntry {
        int64_t row = -1;  // where the record stood when checked, or stands now when held
        std::string text;  // what the user saw
        platform::Value value;
    };
    // State 2 records the row, 1 removes it, any other does nothing.
    void setCheckValueWithColumn(const ColumnRef& column, int64_t row, const std::string& text,
                                 uint8_t state);
    bool isRowChecked(const ColumnRef& column, int64_t row) const;
    // Ascending by row.
    std::vector<CheckEntry> getCheckValues(const std::string& name) const;
    std::string getCheckValueString(const std::string& name, const std::string& separator) const;
    std::string getCheckDataString(const std::string& name, const std::string& separator) const;
    // The held rows not checked; none when nothing at all is checked in the column.
    Text getUncheckValueString(const std::string& name, const std::string& separator) const {
        return uncheckedString(name, separator, true);
    }
    Text getUncheckDataString(const std::string& name, const std::string& separator) const {
        return uncheckedString(name, separator, false);
    }

    // ---- copy: the cursor row, or the rows of a multi-row selection, as the texts of their cells in
    // the columns shown, a tab between cells and a line break after each row but the last
    std::string copyText();
    void copy(const std::shared_ptr<platform::Object>& sender);
    bool performEditCommand(std::string_view command) override;

    // ---- export to a file (the whole result, or rows from..to, 0-based); YES when the query went out
    static constexpr int64_t kNoRange = INT64_MIN;
    bool exportData(const std::string& path, const std::string& fileType);
    bool exportDataExt(const std::string& path, const std::string& fileType, int64_t fromRow, int64_t toRow);

    // ---- wheel and trackpad: rows, zoom with the zoom key, direction lock and throttling
    void scrollWheel(const platform::Event& e) override;

    // ---- clicks, selections, links, the hovered row, keys and context menus
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void mouseEntered(const platform::Event& e) override;
    // A scroller knob drag thinned out by time (the knob timer applies what was held back); any other
    // drag may start a row drag.
    void mouseDragged(const platform::Event& e) override;
    void timerScrollKnob();
    bool hasKnobTimer() const { return timerScrollKnob_ != nullptr; }
    // Ends key scrolling one second after the last key release while the mouse is outside.
    void keyUp(const platform::Event& e) override;
    // The zoom key held on a zoomable list starts zooming; released, it ends it.
    void flagsChanged(const platform::Event& e) override;
    // Hover rows, editing and auto-hidden scrollers follow the mouse over the list.
    void updateTrackingAreas() override;
    const std::shared_ptr<platform::TrackingArea>& listTrackingArea() const { return listTrackingArea_; }
    // Auto-hidden scrollers follow the mouse over the body.
    void refreshScrollbarStatus();
    bool isMouseIn() const { return mouseIn_; }
    // Selects the row under the mouse and opens the menu of the page XML; never the base's.
    void rightMouseDown(const platform::Event& e) override;
    // The base's scripts and listeners without its menu.
    void rightMouseUp(const platform::Event& e) override;
    void keyDown(const platform::Event& e) override;
    // One navigation key (macOS key codes); YES when the list handled it.
    bool keyDownCommand(uint16_t key, const platform::Point& p);
    void resetCursorRects() override;
    bool resignFirstResponder() override;
    bool isFocusResigning() const { return focusResigning_; }
    // Activates a tree node: its scripts, the current path and the located row.
    void selectedNode(const cells::ZETreeNodeCell* cell, int64_t row);
    // The script a link cell runs; table, field, link value and title are escaped script literals.
    std::string linkScript(const cells::ZEBaseCell& cell, const ZEColumn& column, int64_t row,
                           int64_t col) const;
    // The context menu the page XML gives for a click inside (or outside) the header; none when none.
    std::shared_ptr<widgets::ZEMenu> contextMenuForHeader(bool header);
    // Primary keys of the rows whose link was followed, by column name.
    const std::map<std::string, std::set<std::string>>& usedLinkRows() const { return dictUsedLinkRow_; }
    bool isBeginScrollVertical() const { return offsetY_ == 0; }
    bool isBeginScrollHorizontal() const;
    bool isEndScrollHorizontal() const;
    int64_t oldSlideRow() const { return oldSlideRow_; }
    const platform::Point& ptMouseDown() const { return ptMouseDown_; }
    // ---- zoom steps, the transposed layout and formats
    // Font size and row height grow or shrink by a step (bounded to font sizes 6 to 300), keeping the
    // first visible row where it is.
    void endZoomGesture() { zoomOffsetY_ = 0; }
    // YES turns data rows into columns and columns into rows; NO restores the columns as they were.
    void transposeLayout(bool transpose);
    void resetFormat();
    const std::vector<ColumnRef>& transRowheaderData() const { return transRowheaderData_; }
    const std::map<std::string, int64_t>& transColnameToDatarow() const { return transColnameToDatarow_; }

    // ---- columns made from data sources, edited by page scripts, or reverted to the page's
    Text getFieldNameAtColumn(int64_t index) const;
    std::vector<ColumnRef> columnsWithFieldName(const std::string& name) const;
    void convertColumns(const std::vector<ColumnRef>& columns, data::ZEDataSet& dataSet, bool excludeHidden);
    void copyColumnsToDataSet(data::ZEDataSet& dataSet, bool excludeHidden);
    void restoreColumnsToDataSet(data::ZEDataSet& dataSet);
    void rebuildHeaderColumnsWithDataSource(const data::ZEDataSource& source);
    bool dynamicBuildHeaderColumnsInDataSource();
    bool dynamicBuildHeaderColumnsInTreerptDataSource();
    bool dynamicBuildHeaderColumnsInMultiLevelDataSource();
    std::optional<platform::XMLDocument> collectFieldsInDefault() const;
    void reverttoDefault();
    void reverttoDefaultRowHeight();
    bool calcAutoColumnWidth();

    // ---- dragging the cursor row to another place of the same list
    // The pasteboard text of a drag that starts at a point (list coordinates); none when no drag
    // starts there. Sets the frame of the dragged row.
    Text beginRowDrag(const platform::Point& p);
    // Starts the dragging session from a mouse-dragged event; NO when no row drag starts.
    bool startRowDrag(const platform::Event& e);
    // The image the drag shows: the row's cells, or why the drag is refused on gray.
    std::shared_ptr<platform::Image> rowDragImage();
    // Why a row drag is refused (sorted, editing or both); none while dragging is allowed.
    Text rowDragRefusal() const;
    const platform::Rect& rowDragFrame() const { return rowDragFrame_; }
    void draggingMovedToPoint(const platform::Point& screen);
    void calcDraggingRowAtPoint(const platform::Point& screen);
    // Tells the delegate the target; always YES.
    bool dropDraggedRow();
    void endRowDrag();
    int64_t draggingToRow() const { return draggingToRow_; }
    unsigned sourceOperationMaskForDraggingContext(platform::DraggingSession&,
                                                   platform::DraggingContext) override;
    void draggingSessionMovedToPoint(platform::DraggingSession&, const platform::Point& screenPoint) override;
    unsigned draggingEntered(platform::DraggingSession&) override;
    unsigned draggingUpdated(platform::DraggingSession&) override;
    bool performDragOperation(platform::DraggingSession&) override;
    void draggingEnded(platform::DraggingSession&) override;

    // ---- other services
    // The data row a list row shows; -1 outside the rows.
    int64_t datarowByListrow(int64_t row) const;
    // The table of a query of the shape "... from T fixed ...".
    Text getSqlTableName() const;
    // A short description of an input event for the user-action log.
    Text userActionRecord(const platform::Event& event);

    void dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>* cells,
                      uint8_t updateState) override;
    void drawRect(const platform::Rect& dirty) override;
    platform::Rect getLockColumnDrawArea() const;
    platform::Rect getUnlockColumnDrawArea() const;
    // The background rectangle of a visible row; empty for any other.
    platform::Rect rowArea(int64_t row, double lastRight);
    void drawRowBackground(const platform::Rect& area);
    void drawCells(const platform::Rect& dirty);
    void drawGridLine(const platform::Rect& dirty);
    void drawScroller(const platform::Rect& dirty);
    int64_t slideRow() const { return slideRow_; }
    void setSlideRow(int64_t row) { slideRow_ = row; }
    // Marks part of the list for redrawing; tree rows of a quote tree span the whole body.
    void setNeedsDisplayInRect(const platform::Rect& rect);

    // The style sheet of the list's page (its cells and header take their colours from it).
    std::shared_ptr<widgets::ZEWStyleSheet> pageStyleSheet() const;

  private:
    friend class ZEUIListHeaderView;
    int64_t slotCount() const;
    int64_t bufferedHeight(int64_t row) const;
    int64_t bufferedSum(int64_t rows) const;
    // With autorowheight: the shown rows' heights from their cells' wanted heights, into the buffer.
    void measureVisibleRows();
    void needsDisplayAtRow(int64_t row);
    platform::Dictionary rowdata(int64_t row) const;
    void recomputeOddEven();
    void commitControl(platform::Object& control, bool hide);

    std::weak_ptr<ZEUIListHeaderView> headerView_;
    std::shared_ptr<ZEUIListHeaderView> headerOwner_;
    std::shared_ptr<ZEListDataModelMgr> dataModelMgr_ = std::make_shared<ZEListDataModelMgr>();
    std::weak_ptr<ZEUIListViewDelegate> delegate_;
    uint16_t delegateFlags_ = 0;
    std::shared_ptr<xbase::XScroller> verticalScroller_, horizontalScroller_;
    std::string datamodel_ = "default_datamodel";
    double offsetY_ = 0;
    platform::Rect rectHeader_, rectList_;
    int64_t rowheight_ = 23, defaultRowHeight_ = 23;
    mutable int64_t zoomRowHeight_ = 0;
    // Measured heights of the first rows; rows past it count at the default height. A server's row
    // count is its claim: the buffer holds at most kMaxMeasuredRows, whatever it says.
    static constexpr int64_t kMaxMeasuredRows = int64_t{1} << 20;
    static size_t measuredRows(int64_t rows) { return size_t(std::clamp<int64_t>(rows, 0, kMaxMeasuredRows)); }
    std::vector<int16_t> rowheightBuffer_;
    int64_t zoomFirstRow_ = 0;
    double zoomOffsetY_ = 0;
    // Where the last zoom step left the list: a list scrolled since then takes a new anchor.
    double zoomLeftOffset_ = 0;
    std::map<std::string, CellArray> dictCells_;
    // The text colour each column's cells start with: a value whose colour the sheet leaves open
    // shows in it, never in the colour of the row the cell showed before (an empty node's grey).
    std::map<std::string, uint64_t, std::less<>> columnForecolor_;
    CellArray firstColumnCells_;
    std::map<std::string, std::shared_ptr<widgets::ZEUIView>> dictUnitaryWidgets_;
    bool haveStyleCell_ = false, haveClickCell_ = false, haveAutoColumnWidth_ = false,
         haveTreeNodeColumn_ = false;
    int64_t beginRow_ = kNotComputed, endRow_ = kNotComputed, beginCol_ = kNotComputed,
            endCol_ = kNotComputed;
    bool isFirstData_ = true;
    bool notRequest_ = false;
    bool isSubscribeData_ = false;
    std::string fieldNames_;
    std::optional<std::map<int64_t, platform::Dictionary>> dictSelectedData_;
    std::optional<std::vector<std::string>> willSelectedRowKeys_;
    int64_t activeRow_ = kNotComputed;
    bool resizing_ = false;
    bool liveResizeInstalled_ = false;
    platform::Size liveSize_;
    bool oddevenBackcolor_ = true;
    OptColor backcolor2_;
    bool backcolor2Set_ = false;
    std::vector<std::string> sdbExpand_, sdbCollapse_;
    ZEListTreeChecks treeChecks_;
    ZEListWheel wheel_;
    std::map<std::string, std::map<std::string, CheckEntry>> checkRecord_;
    bool isBoundForTree() const;
    std::string checkKeyAtRow(const ZEColumn& column, int64_t row) const;
    Text uncheckedString(const std::string& name, const std::string& separator, bool values) const;
    Text locateRowPath_;
    bool isLocateRow_ = false;
    int64_t cursorrow_ = -1, cursorcolumn_ = -1;
    Text rowkey_;
    platform::Dictionary cursorrowdata_;
    int64_t formatDecimalDigits_ = 2;
    std::string remindModeText_, remindAreaText_;
    bool willResetCursor_ = false;
    int64_t filledFirst_ = INT64_MIN, filledSlots_ = -1;
    int64_t preTotalRows_ = 0, prepageRows_ = 0;
    int64_t slideRow_ = -1;
    std::shared_ptr<ZEUIDraggingHeaderView> draggingHeader_;
    // The text colour a new cell starts with: the list's own when it has one, else the fallback.
    uint64_t baseCellForecolor(uint64_t fallback);
    bool knobDragging_ = false, scrolling_ = false, movedWindow_ = false;
    // Knob drags, key scrolling and the mouse over the body.
    ZEListKnobDrag knobDrag_;
    std::shared_ptr<platform::Timer> timerScrollKnob_;
    double keyupTick_ = 0;
    bool mouseIn_ = false;
    std::shared_ptr<platform::TrackingArea> listTrackingArea_;
    xbase::XScroller* draggingScroller() const;
    // Clicks, selections and links.
    platform::Point ptMouseDown_;
    bool firstShiftMouseDown_ = false;
    int64_t shiftMouseDownRow_ = 0;
    int64_t oldSlideRow_ = -1;
    bool focusResigning_ = false;
    std::map<std::string, std::set<std::string>> dictUsedLinkRow_;
    void dropMultiSelection(bool redrawRows);
    std::shared_ptr<widgets::ZEMenu> menuFromElement(const platform::XMLElement& root, bool header);
    std::vector<ColumnRef> transRowheaderData_, transHidedColumn_;
    std::optional<platform::XMLDocument> transOldColheader_;
    uint64_t transLockColumns_ = 0, transHeadercolumns_ = 0;
    std::map<std::string, int64_t> transColnameToDatarow_;
    bool transSaved_ = false;
    int64_t dynamicFields_ = 0;
    int64_t draggingToRow_ = -1;
    platform::Rect rowDragFrame_;
    void buildTransposedColumns();
    void registerRowDragTypes();
    void drawDraggingRowLine();
    bool setTransposedCellValue(cells::ZEBaseCell& cell, const ZEColumn& column, int64_t row);
};

}  // namespace list
