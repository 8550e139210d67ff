// The sample table the panel designer shows for a table-view object: a platform table that answers
// its own data-source questions with 100 fixed sample rows, a floating, unselectable group row every
// five rows, multiple selection, column reordering that keeps the first column first, and in-process
// drag and drop that accepts any drop as a copy and changes no row. Each position draws through the
// designer's cell view (or the "order" column's designer cell) once the designer has registered its
// class; until then the table draws the texts plainly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/DraggingSession.h"
#include "platform/ui/TableView.h"

namespace controls {

class ZEUITableView : public platform::TableView,
                      public platform::DraggingSource,
                      public platform::DraggingDestination {
    HX_OBJECT(platform::TableView)

    ZEUITableView();

    // ---- what the table answers itself as its data source and delegate
    int64_t numberOfRows() const override { return 100; }
    std::string objectValue(const Column& column, int64_t row) const override;
    // The text of the cell view made for the position.
    std::string viewText(const Column& column, int64_t row) const;
    // The designer data cell of the column "order" ("cell base"); none: the column's own cell.
    std::optional<std::string> dataCellText(const Column& column, int64_t row) const;
    bool isGroupRow(int64_t row) const override { return row % 5 == 0; }
    bool shouldSelectRow(int64_t row) const override { return !isGroupRow(row); }
    double heightOfRow(int64_t) const { return rowHeight; }
    bool shouldReorderColumn(int64_t column, int64_t toColumn) const override {
        return column != 0 && toColumn != 0;
    }
    std::string pasteboardWriterForRow(int64_t row) const;
    bool writeRows(const std::set<int64_t>&) const { return true; }
    // Retargets the drop to the proposed row and operation and answers copy.
    unsigned validateDrop(int64_t proposedRow, unsigned proposedOperation);
    bool acceptDrop(int64_t, unsigned) const { return true; }
    const std::vector<std::string>& writableTypesForPasteboard() const;
    std::string pasteboardPropertyListForType(const std::string& type) const;
    int64_t dropRow() const { return dropRow_; }
    unsigned dropOperation() const { return dropOperation_; }

    // ---- the designer's cell view and data cell, when their classes are registered
    // The class the cell views are made of, by name.
    std::string cellViewClass = "ZEUIWorkToolBoxCellView";
    // A new cell view for the position, or none while the class is not registered.
    std::shared_ptr<platform::Object> makeCellView(const Column& column, int64_t row) const;
    std::shared_ptr<platform::View> viewForColumn(const Column* column, int64_t row) const override;
    std::shared_ptr<platform::Cell> dataCellForColumn(const Column* column, int64_t row) const override;

    // ---- expansion tool tips: resting the pointer on a position whose text its column cuts shows the
    // whole text in the shell's shared tip popover, next to the position.
    bool allowsExpansionToolTips = false;
    struct ExpansionTip {
        std::string text;
        platform::Rect rect;
    };
    // The tip for the position under the point (in the table), or none when its text fits.
    std::optional<ExpansionTip> expansionToolTipAt(const platform::Point& p) const;
    // The tip last shown and not yet closed.
    const std::optional<ExpansionTip>& shownExpansionTip() const { return shownTip_; }

    // ---- view
    void updateTrackingAreas() override;
    void mouseMoved(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    unsigned sourceOperationMaskForDraggingContext(platform::DraggingSession&,
                                                   platform::DraggingContext context) override;
    unsigned draggingEntered(platform::DraggingSession& session) override;
    unsigned draggingUpdated(platform::DraggingSession& session) override;
    bool performDragOperation(platform::DraggingSession& session) override;

  private:
    int64_t proposedRow(platform::DraggingSession& session) const;
    void closeExpansionTip();

    std::shared_ptr<platform::TrackingArea> tipArea_;
    std::optional<ExpansionTip> shownTip_;

    int64_t dropRow_ = -1;
    unsigned dropOperation_ = 0;
    bool dragging_ = false;
};

}  // namespace controls
