// The sample table the panel designer shows for a table-view object: a drawn table on the platform
// scroll view that answers its own data-source questions with 100 fixed sample rows, a floating,
// unselectable group row every five rows, multiple selection, column reordering that keeps the first
// column first, and in-process drag and drop that accepts any drop as a copy and changes no row.
// Each cell is the designer's cell view when the designer has registered its class; until then the
// table draws the cell texts in the designer cells' looks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/DraggingSession.h"
#include "platform/ui/View.h"

namespace controls {

class ZEUITableView : public platform::View,
                      public platform::DraggingSource,
                      public platform::DraggingDestination {
    HX_OBJECT(platform::View)

    struct Column {
        std::string identifier, title;
        double width = 100;
    };

    ZEUITableView();

    void addTableColumn(const std::string& identifier, const std::string& title, double width);
    const std::vector<Column>& tableColumns() const { return columns_; }
    // Moves a column when shouldReorderColumn allows it; false when refused.
    bool moveColumn(int64_t column, int64_t toColumn);
    double rowHeight = 22;
    double headerHeight = 22;
    bool allowsMultipleSelection = true;
    // Sizes the table to its columns and rows.
    void sizeToFit();

    // ---- what the table answers itself as its data source and delegate
    int64_t numberOfRows() const { return 100; }
    std::string objectValue(const Column& column, int64_t row) const;
    // The text of the cell view made for the position.
    std::string viewText(const Column& column, int64_t row) const;
    // The designer data cell of the column "order" ("cell base"); none: the column's own cell.
    std::optional<std::string> dataCellText(const Column& column, int64_t row) const;
    bool isGroupRow(int64_t row) const { return row % 5 == 0; }
    bool shouldSelectRow(int64_t row) const { return !isGroupRow(row); }
    double heightOfRow(int64_t) const { return rowHeight; }
    bool shouldReorderColumn(int64_t column, int64_t toColumn) const { return column != 0 && toColumn != 0; }
    std::string pasteboardWriterForRow(int64_t row) const;
    bool writeRows(const std::set<int64_t>&) const { return true; }
    // Retargets the drop to the proposed row and operation and answers copy.
    unsigned validateDrop(int64_t proposedRow, unsigned proposedOperation);
    bool acceptDrop(int64_t, unsigned) const { return true; }
    const std::vector<std::string>& writableTypesForPasteboard() const;
    std::string pasteboardPropertyListForType(const std::string& type) const;
    int64_t dropRow() const { return dropRow_; }
    unsigned dropOperation() const { return dropOperation_; }

    // ---- the designer's cell view, when its class is registered
    // A new cell view for the position, or none while the class is not registered.
    std::shared_ptr<platform::Object> makeCellView(const Column& column, int64_t row) const;

    // ---- selection and geometry
    const std::set<int64_t>& selectedRowIndexes() const { return selection_; }
    // Selects a row that may be selected; extending keeps the rows already selected.
    void selectRow(int64_t row, bool extend);
    platform::Rect rectOfRow(int64_t row) const;
    // The row under a point (-1 outside the rows); the floating group row answers where it shows.
    int64_t rowAtPoint(const platform::Point& p) const;
    int64_t columnAtPoint(const platform::Point& p) const;
    // The group row drawn at the top of the visible rows, or -1.
    int64_t floatingGroupRow() const;

    // ---- view
    void drawRect(const platform::Rect& dirtyRect) override;
    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    unsigned sourceOperationMaskForDraggingContext(platform::DraggingSession&,
                                                   platform::DraggingContext context) override;
    unsigned draggingEntered(platform::DraggingSession& session) override;
    unsigned draggingUpdated(platform::DraggingSession& session) override;
    bool performDragOperation(platform::DraggingSession& session) override;

  private:
    double columnX(int64_t column) const;
    platform::Rect visibleRows() const;
    void drawRow(int64_t row, const platform::Rect& rect, bool floating);
    // Draws the row through the designer's cell views; false when their class is not registered.
    bool drawCellViews(int64_t row, const platform::Rect& rect);
    void drawCellText(const std::string& text, const platform::Rect& rect, bool selected);
    int64_t proposedRow(platform::DraggingSession& session) const;

    std::vector<Column> columns_;
    std::set<int64_t> selection_;
    int64_t dropRow_ = -1;
    unsigned dropOperation_ = 0;
    // Header drag: the column pressed and the pointer's place.
    int64_t pressedColumn_ = -1;
    int64_t pressedRow_ = -1;
    platform::Point pressedAt_;
    bool dragging_ = false;
};

}  // namespace controls
