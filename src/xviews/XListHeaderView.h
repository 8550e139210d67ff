// The column header of the self-drawn data list: one record per shown column (which field, where, how
// wide), positioned with the list's horizontal offset and frozen columns; titles drawn; columns resized by
// their right edge and reordered by dragging; a context menu whose first item opens the column-choice
// dialog. Every setting is read from the owning list when used. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"
#include "platform/ui/View.h"

namespace connection { class ZHFCTableBasePacket; }

namespace xviews {

class XListView;
class XSelectView;

class XListHeaderPacket : public platform::Object {
    HX_OBJECT(platform::Object)
    std::string fieldName;
    int64_t column = 0;
    int64_t x = 0;
    double width = 0;
    int64_t type = 0;
    int64_t flags = 0;
};

class XListHeaderView : public platform::View {
    HX_OBJECT(platform::View)

    // Room for the tree marks of a tree list's first column.
    static constexpr double kTreeColumnExtra = 138;
    // A pointer move of more than this starts a column drag.
    static constexpr double kMoveThreshold = 8;
    static constexpr double kMinWidth = 2;

    XListHeaderView();

    // Builds the columns from the table's fields; true when they changed. Columns whose field name is
    // unchanged keep their width and place.
    bool setTbData(const std::shared_ptr<connection::ZHFCTableBasePacket>& table);
    int64_t calcHeaderCellWidth();
    double calcHeaderCellPosition();
    void drawRect(const platform::Rect& dirtyRect) override;
    void drawHeaderFromColume(int64_t from, int64_t to, const platform::Rect& rect, bool dragging);
    int64_t getTbFieldCount() const { return static_cast<int64_t>(arrayHeaderPacket_.size()); }
    std::shared_ptr<XListHeaderPacket> getHeaderPacketAtIndex(int64_t index) const;
    int64_t getColumnAtIndex(int64_t index) const;
    void enlargeFont(bool bigger);
    void reCalcRectDown();
    void endMouseDown();

    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void rightMouseUp(const platform::Event& e) override;
    bool acceptsFirstMouse(const platform::Event*) override { return true; }

    // The context menu's column choice: the dialog around a select view; OK applies the chosen columns
    // and their order.
    void doSetHeader();
    // The chosen field names, in order (the dialog's result), become the shown columns.
    void applyChosenColumns(const std::vector<std::string>& names);
    // The one-field table of the current column names the dialog starts from.
    std::shared_ptr<connection::ZHFCTableBasePacket> columnNameTable() const;
    // The select view the dialog shows: the current columns chosen, the list's fields available.
    std::shared_ptr<XSelectView> columnChooser() const;
    void takeChosenColumns(XSelectView& chooser);
    // The titles of the header's context menu.
    static std::vector<std::string> menuTitles();

    int64_t offsetX = 0;
    double listWidth = 0;
    int64_t multiColumns = 0;
    int64_t selectedIndex() const { return selectedIndex_; }
    int64_t draggingFlags() const { return draggingFlags_; }
    const std::vector<std::shared_ptr<XListHeaderPacket>>& packets() const { return arrayHeaderPacket_; }

  private:
    XListView* list() const;
    bool insetMode() const;
    bool repeatedMode() const;
    int64_t frozenEdge(bool forDrawing) const;
    void moveSelected(int64_t by);
    platform::Point localPoint(const platform::Event& e) const;

    std::weak_ptr<connection::ZHFCTableBasePacket> tablePacket_;
    std::vector<std::shared_ptr<XListHeaderPacket>> arrayHeaderPacket_;
    std::shared_ptr<XListHeaderPacket> headerCellMoved_;
    platform::Rect rectDown_;
    platform::Point ptDown_, ptPre_;
    int64_t selectedIndex_ = -1;
    int64_t draggingFlags_ = 0;
    std::shared_ptr<platform::View> draggingView_;
};

// The floating image of a dragged header column; the list draws it.
class XListDragHeaderView : public platform::View {
    HX_OBJECT(platform::View)
    void drawRect(const platform::Rect& dirtyRect) override;
    int64_t draggingColume = 0;
};

}  // namespace xviews
