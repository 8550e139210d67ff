// A drawn table: columns with identifier, title, width and header cell, uniform rows, group rows that
// float under the header, alternating row backgrounds, grid lines, row or column selection, click and double-click
// actions, and columns reordered by dragging a header or resized by dragging its right edge. The rows come from the data-source and delegate questions below; a table that is its own
// data source and delegate answers them by overriding. A position draws through the view the delegate
// makes for it (view-based), else through the cell it supplies (cell-based), else the value's text.
// Put it in a ScrollView as its document view: the header and floating group row stay at the top of
// the visible part.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/Cell.h"
#include "platform/ui/View.h"

namespace platform {

struct TableColumn {
    std::string identifier, title;
    double width = 100;
    std::shared_ptr<TableHeaderCell> headerCell;
};

class TableView : public View {
    HX_OBJECT(View)

    using Column = TableColumn;

    // A column without a header cell gets a plain one with its title.
    void addTableColumn(TableColumn column);
    void addTableColumn(const std::string& identifier, const std::string& title, double width);
    const std::vector<TableColumn>& tableColumns() const { return columns_; }
    // Moves a column when reordering is allowed and shouldReorderColumn agrees; false when refused.
    bool moveColumn(int64_t column, int64_t toColumn);
    // Sizes the table to its columns and rows.
    void sizeToFit();

    double rowHeight = 22;
    double headerHeight = 22;
    bool allowsMultipleSelection = false;
    bool allowsEmptySelection = true;
    bool allowsColumnReordering = true;
    bool allowsColumnResizing = true;
    bool allowsColumnSelection = false;
    bool floatsGroupRows = true;
    bool usesAlternatingRowBackgroundColors = false;
    Color backgroundColor = Color::whiteColor();
    static constexpr Color kGridColor = Color::fromRGB255(204, 204, 204);
    Color gridColor = kGridColor;
    // Grid lines: 1 vertical between columns, 2 horizontal between rows.
    unsigned gridStyleMask = 0;
    // The table's own cell; positions draw with it when nothing else supplies one.
    std::shared_ptr<Cell> cell;
    // Sent with the table as sender when a row is clicked, or double-clicked; to the target, else up
    // the responder chain.
    std::string action, doubleAction;
    std::weak_ptr<Object> target;
    // The row and column of the last click in the rows (-1: none).
    int64_t clickedRow() const { return clickedRow_; }
    int64_t clickedColumn() const { return clickedColumn_; }
    static constexpr double kMinColumnWidth = 10;

    // ---- data-source and delegate questions
    virtual int64_t numberOfRows() const { return 0; }
    virtual std::string objectValue(const TableColumn&, int64_t) const { return {}; }
    // The view for a position; column null asks for a group row's one view across the table.
    virtual std::shared_ptr<View> viewForColumn(const TableColumn*, int64_t) const { return nullptr; }
    virtual std::shared_ptr<Cell> dataCellForColumn(const TableColumn*, int64_t) const { return nullptr; }
    virtual bool isGroupRow(int64_t) const { return false; }
    virtual bool shouldSelectRow(int64_t) const { return true; }
    virtual bool shouldReorderColumn(int64_t, int64_t) const { return true; }

    // ---- selection and geometry
    const std::set<int64_t>& selectedRowIndexes() const { return selection_; }
    // Selects a row that may be selected; extending keeps the rows already selected. Selecting rows
    // ends a column selection and the other way round.
    void selectRow(int64_t row, bool extend);
    const std::set<int64_t>& selectedColumnIndexes() const { return columnSelection_; }
    // Selects a column when column selection is allowed (a header click without a drag).
    void selectColumn(int64_t column, bool extend);
    Rect rectOfRow(int64_t row) const;
    Rect rectOfColumn(int64_t column) const;
    // The row under a point (-1 outside the rows); the floating group row answers where it shows.
    int64_t rowAtPoint(const Point& p) const;
    int64_t columnAtPoint(const Point& p) const;
    // The group row drawn at the top of the visible rows, or -1. Walks back from the first visible row
    // to the nearest group row.
    int64_t floatingGroupRow() const;

    // ---- view
    void drawRect(const Rect& dirtyRect) override;
    // A press in the header reorders columns, or resizes one when it starts on a column's right edge.
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseUp(const Event& e) override;

  protected:
    Rect visibleRows() const;
    void drawRow(int64_t row, const Rect& rect, bool floating);
    void drawHeader(const Rect& header);
    // One position's content: its view, its cell or its text.
    void drawPosition(const TableColumn* column, int64_t row, const Rect& cell, bool selected);

    // The press: the header column or the row, and where.
    int64_t pressedColumn_ = -1;
    int64_t pressedRow_ = -1;
    int64_t resizingColumn_ = -1;
    Point pressedAt_;

  private:
    std::vector<TableColumn> columns_;
    std::set<int64_t> selection_, columnSelection_;
    int64_t clickedRow_ = -1, clickedColumn_ = -1;
};

}  // namespace platform
