// The self-drawn data list: a scrollable table bound to one main query that asks the server only for the
// window of rows it shows, follows pushed changes with a fading highlight, shows tree and group answers,
// multi-selects, and can hold a local table its owner fills (selection lists). Rows are answer rows
// counted from 0. Main thread only: answers, the shared timer and input all arrive there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/AttributedString.h"
#include "platform/ui/DraggingModifiers.h"
#include "xbase/XView.h"
#include "xviews/XListColors.h"

namespace connection {
struct DBTableField;
class SDBUpdateDataPacket;
}  // namespace connection

namespace platform {
class Menu;
class MenuItem;
}  // namespace platform

namespace xbase {
class XScroller;
}

namespace formula {
struct HHKeyListTable;
}

namespace xviews {

class XListHeaderView;
class XListDragHeaderView;

// Draws cells itself; true means the list draws no text for that cell.
class XListViewDelegate {
  public:
    virtual ~XListViewDelegate() = default;
    virtual bool drawOwnerCell(int64_t row, int64_t column, const platform::Rect& rect, int64_t flags,
                               int64_t type, const std::string& title) = 0;
};

// Field type codes the list treats specially.
inline constexpr int64_t kTypeText = 82;
inline constexpr int64_t kTypeCodeText = 83;
inline constexpr int64_t kTypeRaw = 113;
inline constexpr int64_t kTypeThumbnail = 145;
inline constexpr int64_t kTypePicture = 146;

// Expand states of tree rows.
inline constexpr int64_t kNodeClosed = 0;
inline constexpr int64_t kNodeOpen = 1;
inline constexpr int64_t kNodeLeaf = 3;

class XListView : public xbase::XView,
                  public platform::DraggingSource,
                  public platform::DraggingDestination,
                  public platform::DraggingModifierKeys {
    HX_OBJECT(xbase::XView)

    // Options of listStyleMask.
    enum : int64_t {
        kAlternatingBackground = 0x1,
        kHidenHeader = 0x2,
        kMultiSelected = 0x4,
        kCursorAlways = 0x8,
        kDrawListBorder = 0x10,
        kDrawHSplit = 0x20,
        kDrawVSplit = 0x40,
        kDrawLockSplit = 0x80,
        kHorizontalScroller = 0x100,
        kVerticalScroller = 0x200,
        kTextAtTop = 0x100000,
        kDrawCursorForeground = 0xF000000,
        kMultifidColumnsMask = 0xF000000000,
        kMultifidColumns = 0x1000000000,
        kDescribeData = 0x10000000000,
    };
    static constexpr double kMinFontSize = 9;
    static constexpr double kMaxFontSize = 48;
    static constexpr double kAxisLockSeconds = 0.5;

    XListView();
    ~XListView() override;

    // ---- query
    void initSql() override;
    // Rebuilds the main query's statement for the current window and tree state; nothing is sent.
    void makeupListQuerySQL();
    void querySQL() override;
    void doReceive(const data::ZEQueryModel& query) override;
    void setTbDataPacket(const std::shared_ptr<connection::ZHFCTableBasePacket>& table);
    std::shared_ptr<connection::ZHFCTableBasePacket> getTablePacket() const { return tablePacket_; }
    std::shared_ptr<connection::ZHFCTableBasePacket> getListTablePacket();
    int64_t getTbContentType() const;
    // Overrides the base's answer, so a script's getFieldsSQL on the list reads the header's fields too.
    Text getFieldsSQL() override { return sqlFields_; }
    using xbase::XView::setFieldsSQL;
    void setFieldsSQL(const std::optional<std::string>& text) { sqlFields_ = text; }
    void doTimerRefresh() override;
    bool startRequest() override;

    // ---- data getters (answer rows)
    std::optional<std::string> getDataStringAtRow(int64_t row, int64_t column);
    std::optional<std::string> getKeyDataStringAtRow(int64_t row);
    int64_t getDataTypeAtColumn(int64_t column) const;
    std::optional<std::string> getCursorRowDataStringAtColumn(int64_t column);
    std::optional<std::string> getCursorRowKeyDataString();
    std::optional<std::string> getCursorRowDataStringAtFieldName(const std::string& name);
    const uint8_t* getCursorRowDataPointerAtFieldName(const std::string& name);
    const uint8_t* getCursorRowPointerAtColumn(int64_t column);
    const uint8_t* getCursorRowKeyDataPointer();
    int64_t getCursorRow() const { return cursorRow; }
    std::optional<std::string> getKeyFieldName() const;
    // The cursor row's node as its full path ("path/'key'", the node key when `key` is none) when the
    // list shows a tree; none for a plain list.
    std::optional<std::string> getCursorRowTreePath(const std::optional<std::string>& key);
    void setCursorToKey(const uint8_t* key);

    // ---- hooks
    void doAction_SelectedRowChanged();
    void doAction_Enter();
    void doAction_DoubleClick();
    void setMouseMovedOutAction(const std::string& selector, const std::shared_ptr<platform::Object>& target);

    // ---- trees
    bool expandTreeNode(int64_t row);
    bool collapseTreeNode(int64_t row);
    bool toggleTreeNode(int64_t row);
    const std::vector<std::string>& expandNodes() const { return arrayExpandNode_; }
    const std::vector<std::string>& collapseNodes() const { return arrayCollapseNode_; }

    // ---- layout and drawing
    void setFrame(const platform::Rect& frame) override;
    void viewDidMoveToSuperview() override;
    void reflashListView();
    int64_t calcFirstRowInVisableRect();
    void setRowHeight(double height);
    void setListColorScheme(int64_t scheme);
    void drawRect(const platform::Rect& dirtyRect) override;
    void drawDraggingColume(int64_t column, const platform::Rect& rect);
    // The square of a row's tree triangle; empty for a row without a node.
    platform::Rect getTreeNodeTriangleAtRow(int64_t row, int64_t* level, int64_t* subItems, int64_t* expand);
    const platform::Rect& rectList() const { return rectList_; }
    const platform::Rect& rectHeader() const { return rectHeader_; }
    const platform::Rect& rectVerticalScroller() const { return rectVerticalScroller_; }
    const platform::Rect& rectHorizontalScroller() const { return rectHorizontalScroller_; }
    int64_t pageRows() const { return pageRows_; }
    int64_t pageVisableRows() const { return pageVisableRows_; }
    int64_t rowHeight() const { return rowHeight_; }
    XListHeaderView* headerView() const { return headerView_.get(); }
    xbase::XScroller* verticalScroller() const { return verticalScroller_.get(); }
    xbase::XScroller* horizontalScroller() const { return horizontalScroller_.get(); }
    bool isMultiColumnMode() const { return (listStyleMask & kMultifidColumnsMask) == kMultifidColumns; }
    bool isFocusedForCursor() const;

    // ---- input
    void keyDown(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void rightMouseDown(const platform::Event& e) override;
    void scrollWheel(const platform::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const platform::Event*) override { return true; }

    void setListVisablePosition(int64_t first, int64_t cursor);
    void doAction_GoToRow(int64_t row);
    void doAction_GotoFirstRow();
    void doAction_GotoEndRow();
    void doAction_GotoNextRow();
    void doAction_GotoPreviousRow();
    void doAction_GotoNextPage();
    void doAction_GotoPreviousPage();
    void doAction_MoveColumnToRight();
    void doAction_MoveColumnToLeft();
    int64_t getCursorLineAtPoint(const platform::Point& p) const;
    void scrollToOffsetYFromOffsetY(int64_t previous);
    void scrollKnob(xbase::XScroller* scroller, double position);
    void enlargeFont(bool bigger);

    // ---- multi-selection
    int64_t getSelectedCount() const;
    std::vector<int64_t> getSelectedRows() const;
    void clearAllMultiSelectedRows();
    void addMultiSelectedRowsFrom(int64_t a, int64_t b);
    bool isRowSelected(int64_t row) const;
    bool hasMultiSelection() const { return !multiSelected_.empty(); }

    // ---- header drag
    std::shared_ptr<platform::View> beginDraggingHeader(int64_t column, const platform::Rect& rect);
    void endDraggingHeader();
    int64_t draggingColumn() const { return draggingColumn_; }

    void copyTextToPasteboard();
    // The selected rows (the cursor row without a multi-selection) as the texts of their cells in the
    // columns shown, a tab between cells and a line break after each row but the last.
    std::string copyText();
    void copy(const std::shared_ptr<platform::Object>& sender);
    bool performEditCommand(std::string_view command) override;

    // ---- local rows
    void setListHeader(const connection::DBTableField* fields, int64_t count);
    int64_t addListKeyDataFrom(connection::ZHFCTableBasePacket& source, const int64_t* rows, int64_t count);
    // Shows one of the formula language's key lists as the list's own table (whole records only), each
    // field with the attribute byte given, from the first row.
    void showKeyList(const formula::HHKeyListTable& keys, uint8_t attrs);
    // Rows the list's table holds; 0 without one.
    int64_t heldRows() const;
    // The rows of another table by key, the list's header taken from it when the list has no table yet.
    int64_t takeKeyRowsFrom(connection::ZHFCTableBasePacket& source, const int64_t* rows, int64_t count);
    void setMultiSelectedFlags(connection::ZHFCTableBasePacket& source, const int64_t* rows, int64_t count);
    void deleteSelectedRows();
    void deleteAllRows();
    void moveSelectedRows(int64_t direction);

    // ---- drag and drop, update menu
    void setMovingRowAtPoint(const platform::Point& screenPoint, bool inside);
    void setMovingRow(int64_t row) { movingRow_ = row; }
    int64_t movingRow() const { return movingRow_; }
    void performMoveToPoint();
    void performMove(const std::optional<std::string>& tbName, const std::string& statement,
                     const std::vector<int64_t>& rows);
    void performCopyToList(connection::ZHFCTableBasePacket& source, const std::vector<int64_t>& rows);
    void performUpdate(const std::optional<std::string>& tbName, const std::string& statement,
                       connection::ZHFCTableBasePacket& source, const std::vector<int64_t>& rows);
    // The end of a drag over the list from the source (the list itself, another X-view, anything else).
    void dropFromSource(const std::shared_ptr<platform::Object>& source, const platform::Point& screenPoint);
    // Row drags: the list answers as the drag's source and as a drop target.
    unsigned sourceOperationMaskForDraggingContext(platform::DraggingSession& session,
                                                   platform::DraggingContext context) override;
    void draggingSessionWillBeginAtPoint(platform::DraggingSession& session,
                                         const platform::Point& screenPoint) override;
    void draggingSessionMovedToPoint(platform::DraggingSession& session,
                                     const platform::Point& screenPoint) override;
    void draggingSessionEndedAtPoint(platform::DraggingSession& session, const platform::Point& screenPoint,
                                     unsigned operation) override;
    // Rows move or copy as the list decides, whatever keys the user holds.
    bool ignoreModifierKeysForDraggingSession(platform::DraggingSession& session) override;
    unsigned draggingEntered(platform::DraggingSession& session) override;
    unsigned draggingUpdated(platform::DraggingSession& session) override;
    void draggingExited(platform::DraggingSession& session) override;
    bool prepareForDragOperation(platform::DraggingSession& session) override;
    bool performDragOperation(platform::DraggingSession& session) override;
    void draggingEnded(platform::DraggingSession& session) override;
    // ---- describe strip
    void drawDescribeData();
    // Shows the values of the record whose column holds the point (when it has more than one) in a
    // popover; false when no such column is there.
    bool popoverDescriptDataAtPoint(const platform::Point& p);
    const std::shared_ptr<XListView>& descriptListView() const { return descriptListView_; }
    const platform::Rect& rectDescribe() const { return rectDescribe_; }

    std::shared_ptr<platform::Menu> createContextMenu();
    void doSDBUpdate(int64_t tag);
    // The row-line mask and bits a statement sets on a row of the table.
    static void rowlineBits(const connection::SDBUpdateDataPacket& upload,
                            connection::ZHFCTableBasePacket* table, int64_t row, int64_t* mask,
                            int64_t* bits);

    // ---- settings
    XListViewDelegate* delegateOwnerCell = nullptr;
    int64_t offsetY = 0;
    int64_t firstRow = 0;
    int64_t cursorRow = 0;
    bool isPageMode = true;
    bool canSelectHeader = true;
    bool isAutoHeaderWidth = false;
    bool bShowHiddenFields = false;
    bool bReverseOrder = false;
    bool isQueryLast = false;
    int64_t listDataType = 0;
    int64_t useGroupList = 0;
    int64_t lockColumn = 0;
    int64_t lineSpace = 8;
    // Room above the list that the owner draws itself (an input band).
    double listTopInset = 0;
    bool useSystemColorScheme = true;
    int64_t headerStyleMask = 0x200;
    int64_t listStyleMask = 0x30000315;
    int64_t listCellStyleMask = 0;
    XListViewColor listColor{};
    ZEUIColor_SDB sdbColor{};
    std::string headerFontName = "Helvetica Neue";
    double headerPointFontSize = 14;
    std::string listFontName = "Helvetica Neue";
    double listPointFontSize = 14;
    std::string action_SelectedRowChanged, action_Enter, action_DoubleClick;
    std::weak_ptr<platform::Object> actionTaget_SelectedRowChanged, actionTaget_Enger,
        actionTaget_DoubleClick;
    int64_t modifierFlags = 0;

    // The list below the band its owner keeps above it (listTopInset): the list's changes leave the band
    // as drawn.
    void redraw();

    // ---- for tests: the uploads the list made, in order
    struct UploadRecord {
        std::string statement;
        std::vector<int64_t> rows;
        int64_t third = 0, fourth = 0;
        int64_t result = 0;  // of the commit
    };
    std::vector<UploadRecord> uploads;

  private:
    struct DescribeColumn {
        int32_t index = 0, rows = 0;
        double x = 0, width = 0;
        std::vector<platform::AttributedString> lines;
    };
    std::vector<DescribeColumn> describeColumns();
    bool listOption(int64_t bit) const { return (listStyleMask & bit) != 0; }
    void ensureTimer();
    void ensureParts();
    bool isTreeNode(int64_t row, int64_t* subItems, int64_t* expand) const;
    bool beginTreeChange(int64_t row, std::string* path);
    void growSelection();
    // Calls f with every selected row below `below`, in order.
    template <class F>
    void forEachSelectedRow(int64_t below, F&& f) const;
    void setSelected(int64_t row, bool on);
    void takeApplicationColors();
    platform::Color color(int64_t value, int alpha = -1) const;
    void drawListFromColume(int64_t from, int64_t to, const platform::Rect& rect, bool dragging);
    void drawListLineAtRow(int64_t row, int64_t from, int64_t to, const platform::Rect& rect, bool dragging,
                           bool group);
    void drawListCell(int64_t row, int64_t column, const platform::Rect& rect, int64_t flags, int64_t type,
                      bool treeNode, bool dragging, bool group);
    void drawThumbnail(int64_t row, int64_t column, const platform::Rect& rect);
    void drawPicture(int64_t row, int64_t column, const platform::Rect& rect);
    void drawTriangle(int64_t expand, const platform::Rect& rect);
    void drawScroller();
    int64_t rowsPerGroup() const;
    bool requestIfNotHeld(int64_t first);
    std::shared_ptr<connection::SDBUpdateDataPacket> makeUpload(const std::string& statement,
                                                                const connection::DBTableField* fields,
                                                                int64_t count);
    void sendUpload(connection::SDBUpdateDataPacket& upload, const std::string& statement,
                    const std::vector<int64_t>& rows, int64_t third, int64_t fourth,
                    connection::ZHFCTableBasePacket& table);
    std::shared_ptr<xbase::XActionSDBUpdatePacket> firstUpdate(int64_t operation);
    bool moveUpStep(int64_t start, int64_t* next);
    bool moveDownStep(int64_t start, int64_t* next);
    void swapRows(int64_t a, int64_t b);

    int64_t listY_ = 0;
    int64_t pageRows_ = 0;
    int64_t pageVisableRows_ = 0;
    int64_t rowHeight_ = 22;
    platform::Rect rectDescribe_, rectHeader_, rectList_, rectVerticalScroller_, rectHorizontalScroller_;
    platform::TextAttributes fontAttributes_;
    platform::Size sizeOfFont_;
    std::shared_ptr<XListHeaderView> headerView_;
    std::shared_ptr<xbase::XScroller> verticalScroller_, horizontalScroller_;
    std::shared_ptr<XListDragHeaderView> dragHeaderView_;
    std::shared_ptr<XListView> descriptListView_;
    std::shared_ptr<connection::ZHFCTableBasePacket> tablePacket_;
    std::optional<std::string> sqlFields_;
    std::vector<std::string> arrayExpandNode_, arrayCollapseNode_;
    std::vector<std::string> hierarchyToggles_;  // hierarchy items whose EXPAND the user toggled
    int64_t movingRow_ = -1;
    int64_t draggingColumn_ = -1;
    std::vector<uint8_t> multiSelected_;
    int64_t scrollDirect_ = -1;
    double scrollTimestamp_ = -1e9;
    std::string action_MouseMovedOut_;
    std::shared_ptr<platform::Object> target_MouseMovedOut_;
    bool timerRegistered_ = false;
};

}  // namespace xviews
