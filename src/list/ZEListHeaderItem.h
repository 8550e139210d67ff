// One item of a list's column header: its column, its place (left, top, height; the width is the
// column's), paddings, sort mark and caption attributes. Draws itself and then its children.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "list/ZEColumn.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace widgets {
class ZEWStyleSheet;
}

namespace list {

class ZEUIListHeaderView;

// Children are owned by their parent, while the links to parent, header and style sheet are weak,
// so the tree forms no ownership cycle.
class ZEListHeaderItem : public platform::Object {
    HX_OBJECT(platform::Object)

    ZEListHeaderItem(const std::shared_ptr<ZEColumn>& column,
                     const std::shared_ptr<ZEUIListHeaderView>& header);

    // While true, this overrides the column's own alignment when the caption is painted.
    bool alignCenter = true;
    // 0 paints no mark, -1 the "sortup" icon and other values the "sortdown" icon.
    int8_t sorttype = 0;
    bool showed = false;
    std::shared_ptr<ZEColumn> column;
    // Position before the scroll offset is added; y = 0 marks the top row, which gets no line
    // above it and an inset separator.
    int64_t x = 0, y = 0, height = 10;
    int64_t paddingleft = 6, paddingtop = 1, paddingright = 6, paddingbottom = 1;
    std::weak_ptr<widgets::ZEWStyleSheet> wss;
    std::vector<std::shared_ptr<ZEListHeaderItem>> childHeaderItems;
    std::weak_ptr<ZEListHeaderItem> parentItem;

    // Null once the header is gone, so callers must test the result.
    std::shared_ptr<ZEUIListHeaderView> headerView() const { return headerView_.lock(); }
    // Read from the column on each call, so a resized column takes effect without touching the
    // item.
    int64_t width() const { return column ? std::min(column->width, ZEColumn::kMaxWidth) : 0; }
    bool hasChildren() const { return !childHeaderItems.empty(); }
    const platform::Rect& rectLevel() const { return rectLevel_; }
    const std::optional<platform::TextAttributes>& fontAttr() const { return fontAttr_; }

    void applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet);
    platform::Size getFitArea() const;
    platform::Rect getSeparaotrCursorArea(bool forDrawing) const;
    void draw(int64_t offset, bool darkBack, bool drawText, bool separator);
    void getLeafItem(std::vector<std::shared_ptr<ZEListHeaderItem>>& out);
    bool ptInExpand(const platform::Point& p) const;
    std::string description() const override;

  private:
    void buildAttributes();
    std::weak_ptr<ZEUIListHeaderView> headerView_;
    // Empty until applyStyle() or the first draw() that reaches the caption.
    std::optional<platform::TextAttributes> fontAttr_;
    // Written by draw() only, with the scroll offset included.
    platform::Rect rectLevel_;
};

}  // namespace list
