// The object library list: one row per library entry (group headers 18 high, others 36) with its icon
// and title, and the scroll view the "DesignedLibrary" dock tab shows it in. A drag of a row that is
// no header and whose class is built carries the entry's title to the designer's canvas, which reads
// the entry back through getSelectedObject. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "designer/ZEUIDesignObject.h"
#include "platform/ui/DraggingSession.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace designer {

class ZEUIDesignObjectTableView : public platform::View, public platform::DraggingSource {
    HX_OBJECT(platform::View)

    static constexpr double kRowHeight = 36;
    static constexpr double kGroupRowHeight = 18;
    static constexpr double kWidth = 240;

    ZEUIDesignObjectTableView();

    // Builds the rows from the library table.
    void windowDidLoad();
    int64_t numberOfRows() const { return static_cast<int64_t>(designObjects_.size()); }
    double heightOfRow(int64_t row) const;
    bool isGroupRow(int64_t row) const;
    platform::Rect rectOfRow(int64_t row) const;
    int64_t rowAtPoint(const platform::Point& p) const;
    const std::shared_ptr<ZEUIDesignObject>& entryAt(int64_t row) const { return designObjects_[row].entry; }
    bool selectRow(int64_t row);
    int64_t selectedRow() const { return selected_; }
    std::shared_ptr<ZEUIDesignObject> getSelectedObject() const;
    // The dragged item of a row: the title, after selecting the row; none for rows that cannot drag.
    std::optional<std::string> pasteboardWriterForRow(int64_t row);
    std::shared_ptr<xbase::ZEUIDesignObjectPacket> createObjectWithPoint(const platform::Point& p,
                                                                         const std::shared_ptr<platform::View>& view,
                                                                         int64_t order);

    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    unsigned sourceOperationMaskForDraggingContext(platform::DraggingSession& session,
                                                   platform::DraggingContext context) override;

  private:
    struct Row {
        std::shared_ptr<ZEUIDesignObject> entry;
        std::shared_ptr<platform::Image> image;
    };
    std::vector<Row> designObjects_;
    int64_t selected_ = -1;
    int64_t pressed_ = -1;
    bool dragging_ = false;
};

class ZEUIDesignObjectScrollTableView : public platform::ScrollView {
    HX_OBJECT(platform::ScrollView)
    ZEUIDesignObjectScrollTableView();
    const std::shared_ptr<ZEUIDesignObjectTableView>& table() const { return table_; }
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;

  private:
    std::shared_ptr<ZEUIDesignObjectTableView> table_;
};

}  // namespace designer
