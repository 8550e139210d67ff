// The column header strip of a list: owns the list's columns (a flat list of leaves, hidden ones
// included) and the tree of header items of the visible ones, and lays them out in one of five
// ways. Its layout results are what the list body paints, scrolls, pages and hit-tests by.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "list/ListDelegates.h"
#include "list/ZEColumn.h"
#include "list/ZEListHeaderItem.h"
#include "platform/graphics/Color.h"
#include "widgets/ZEUIView.h"

namespace list {

class ZEUIListView;
class ZEListDataModel;

class ZEUIListHeaderView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
    using ItemRef = std::shared_ptr<ZEListHeaderItem>;
    using ColumnRef = std::shared_ptr<ZEColumn>;

    ZEUIListHeaderView();

    std::vector<ItemRef> listHeaderTopItems;
    std::vector<int64_t> rowHeights;
    std::vector<int64_t> colWidths;
    int64_t VerticalAllColWidth = 0;
    bool colwidthChanged = false;
    bool isDragging = false;
    uint8_t dragFlag = 0;
    bool isvertical = false;
    uint64_t lockcolumns = 0;
    int64_t listWidth = 0;
    int64_t lockWidth = 0;
    int64_t cutItem = -1;
    int64_t selectItem = -1;
    platform::Color draggingbkcolor = platform::Color::grayColor();

    std::shared_ptr<ZEUIListHeaderViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ZEUIListHeaderViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ZEUIListView> listbody() const { return listbody_.lock(); }
    void setListbody(const std::shared_ptr<ZEUIListView>& list) { listbody_ = list; }
    // All leaf columns, hidden ones included; none before the first load.
    const std::optional<std::vector<ColumnRef>>& columns() const { return columns_; }
    int64_t offsetX() const { return offsetX_; }
    void setOffsetX(int64_t x);
    int64_t rowheaderWidth() const { return rowheaderWidth_; }
    int64_t groups() const;
    int64_t pageGroups() const { return pageGroups_; }

    // Zoom-aware font size and row height.
    double fontsize() const;
    void setFontsize(double size);
    int64_t headrowheight() const;
    void setHeadrowheight(int64_t h);

    // Rebuilds columns, items and row heights from the element's "Field" children; none for no element.
    std::optional<std::vector<ColumnRef>> columnsFromXml(const platform::XMLElement& element);
    void reCalRowHeight();
    void reCalColumnWidth();
    platform::Size getTextArea(const std::string& text);
    void flashLayout() override;

    const std::vector<ItemRef>& getHeaderLeafItems();
    std::vector<ColumnRef> getHeaderLeafColumns();
    const std::map<std::string, ItemRef>& getHeaderLeafItemsNameMap();
    int64_t indexWithColumn(const ColumnRef& column);
    ColumnRef columnWithName(const std::string& name) const;
    bool isLastColumnLeaf(const ItemRef& item);
    int64_t getLeafLockCols();
    int64_t getleafCutItem();
    int64_t getFirstVisibleUnlockLeafitem();
    int64_t getLastVisibleLeafitem();
    platform::Point mappedtoFirstVisibleGroup(const platform::Point& p);

    void insertColumn(const ColumnRef& column, int64_t index);
    void addColumn(const ColumnRef& column) { insertColumn(column, int64_t(listHeaderTopItems.size())); }
    void removeColumn(const ColumnRef& column);
    ColumnRef insertColumnAtIndex(int64_t index, const std::string& name, const std::string& caption);
    ColumnRef addColumnWithName(const std::string& name, const std::string& caption) {
        return insertColumnAtIndex(int64_t(listHeaderTopItems.size()), name, caption);
    }
    bool removeColumnWithName(const std::string& name);
    int64_t zoomColwidthWithColumn(const ColumnRef& column);
    void resetContentSize();
    void resetCacheData();
    void reviseColumnInitWidth();
    void serializeColumnsTo(ZEListDataModel& model);
    // Sort marks of the leaves from the list's sort field and direction.
    void refreshLeafItemSortStatus();

    void drawRect(const platform::Rect& dirty) override;
    // A new style (another colour scheme) gives the captions the header's new colours.
    void viewDidSetFrameStyle() override;

    // ---- the mouse: resize a column on its edge strip, move an unlocked column, click to sort,
    // double-click an edge to fit, right-click for the menu
    platform::Point ptMouseDown, ptMouseLast;
    int64_t tempDragSize = 0, tempDragSize2 = 0;
    // The item or descendant whose resize strip holds the point.
    ItemRef findItemCursorSizeWithParent(const ItemRef& item, const platform::Point& p);
    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void rightMouseUp(const platform::Event& e) override;
    // The resize cursor over an edge strip (and while resizing), else the arrow; none when the list
    // may not adjust its columns.
    std::optional<platform::Cursor> cursorAtPoint(const platform::Point& p);
    void resetCursorRects() override;
    void mouseMoved(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;

  private:
    void loadColumn(const platform::XMLElement& element, size_t level, const ItemRef& parent,
                    std::vector<ColumnRef>& leaves);
    void setRowHeight(const ItemRef& item, size_t level);
    void modifyItemWidth(const ItemRef& item);
    void reCalColWidth(const std::vector<ItemRef>& items);
    void reCalHeighWidth(const std::vector<ItemRef>& items);
    void layoutItemsByPropotionWidth(int64_t W);
    void layoutSubItemWidthAndX(const ItemRef& item);
    void layoutvItems(int64_t base, int64_t offset, const std::vector<ItemRef>& items, int64_t y);
    void layoutGroupColumn(int64_t W);
    void layoutGroupRow(int64_t W);
    void layoutFixed();
    int64_t visibleLeafCount(const ItemRef& item) const;

    std::weak_ptr<ZEUIListHeaderViewDelegate> delegate_;
    std::weak_ptr<ZEUIListView> listbody_;
    std::optional<std::vector<ColumnRef>> columns_;
    std::vector<ItemRef> headLeafItems_;
    bool headLeafValid_ = false;
    std::map<std::string, ItemRef> dictHeaderItem_;
    std::optional<std::map<std::string, int64_t>> dictColumnIndex_;
    std::optional<std::vector<ItemRef>> cacheLastColumnLeaf_;
    int64_t LeafLockCols_ = 0;
    int64_t groups_ = 1;
    int64_t pageGroups_ = 0;
    int64_t headrowheight_ = 23;
    mutable int64_t zoomHeadRowheight_ = 0;
    int64_t offsetX_ = 0;
    int64_t rowheaderWidth_ = 0;
    // Caption sizes by text and the font they were measured in.
    std::map<std::string, platform::Size> cacheTextSize_;
};

}  // namespace list
