/*
 * Builds, places and draws the column header of a list. Field elements become a tree of items;
 * leaves own the widths, groups get the sum of theirs, and flashLayout places the tree by one of
 * five layouts chosen from the list's type and flags. Drawing, hit mapping and the lock and cut
 * queries all work from the positions and the listWidth it leaves behind. Leaf lists and indexes
 * are cached, so code that changes the top items has to call resetCacheData before they are read
 * again. Font size, row height and widths follow the list's zoom step.
 */
#include "list/ZEUIListHeaderView.h"

#include <algorithm>
#include <cmath>

#include "list/ZEListDataModel.h"
#include "list/ZEUIListView.h"
#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEStyleConfigure.h"

namespace list {

using platform::Point;
using platform::Rect;
using platform::XMLElement;
using ItemRef = ZEUIListHeaderView::ItemRef;
using ColumnRef = ZEUIListHeaderView::ColumnRef;

HX_CLASS(ZEUIListHeaderView) {
    c.declare({
        property(
            "fontsize", [](ZEUIListHeaderView& h) { return h.fontsize(); },
            [](ZEUIListHeaderView& h, double s) { h.setFontsize(s); }),
        property(
            "headrowheight", [](ZEUIListHeaderView& h) { return h.headrowheight(); },
            [](ZEUIListHeaderView& h, int64_t v) { h.setHeadrowheight(v); }),
        property(
            "offsetX", [](ZEUIListHeaderView& h) { return h.offsetX(); },
            [](ZEUIListHeaderView& h, int64_t v) { h.setOffsetX(v); }),
        property("lockcolumns", &ZEUIListHeaderView::lockcolumns),
        property("listWidth", &ZEUIListHeaderView::listWidth),
        property("lockWidth", &ZEUIListHeaderView::lockWidth),
        readonly("rowheaderWidth", [](ZEUIListHeaderView& h) { return h.rowheaderWidth(); }),
        property("cutItem", &ZEUIListHeaderView::cutItem),
        property("selectItem", &ZEUIListHeaderView::selectItem),
        property("isvertical", &ZEUIListHeaderView::isvertical),
        property("draggingbkcolor", &ZEUIListHeaderView::draggingbkcolor),
        readonly("groups", [](ZEUIListHeaderView& h) { return h.groups(); }),
        readonly("pageGroups", [](ZEUIListHeaderView& h) { return h.pageGroups(); }),
        method("removeColumnWithName:", &ZEUIListHeaderView::removeColumnWithName),
        method("getLeafLockCols", &ZEUIListHeaderView::getLeafLockCols),
    });
}

ZEUIListHeaderView::ZEUIListHeaderView() {
    setTagname(std::string("header"));
    // The list lays its header out; a frame change alone does not.
    unregisterSizeChangeNotifications();
    setFontsize(14);
    // 14 times 1.7 is 23.8, cut to 23, the one height that loadColumn turns into 26.
    setHeadrowheight(int64_t(14 * 1.7));
    const uint32_t border =
        uint32_t(widgets::ZEStyleConfigure::instance().colorByName(std::string("border")));
    appearance().bordercolor = platform::Color::fromInt(border);
}

// ---- zoom-aware sizes

double ZEUIListHeaderView::fontsize() const {
    // The zoom step is added in points, so 14 with a step of 3 reads as 17. The stored size stays
    // unzoomed and serves as the base of later scaling.
    auto list = listbody();
    return appearance().fontsize + (list && list->hasZoom() ? list->zoomstep : 0);
}

void ZEUIListHeaderView::setFontsize(double size) {
    // The font object carries its own size and has to change along with the number. The cached
    // zoomed row height was derived from the old size, so it is set to 0, meaning not computed.
    std::optional<platform::Font> font = appearance().font;
    if (font) font = font->withSize(size);
    setAttribute("fontsize", appearance().fontsize, size);
    setAttribute("font", appearance().font, std::move(font));
    zoomHeadRowheight_ = 0;
}

int64_t ZEUIListHeaderView::headrowheight() const {
    auto list = listbody();
    if (!list || !list->hasZoom()) return headrowheight_;
    // The cached height is trusted just outside a zoom step; while isZooming is set the step is
    // changing and the height is computed anew on each call.
    if (zoomHeadRowheight_ != 0 && !list->isZooming) return zoomHeadRowheight_;
    const double s = appearance().fontsize;
    // Scales by the font's growth: height 23, size 14 and step 2 give 23 * 16 / 14 = 26.3, cut to
    // 26. A font size of 0 would divide by zero, so the plain height is used.
    zoomHeadRowheight_ = s > 0 ? int64_t(double(headrowheight_) * (s + list->zoomstep) / s) : headrowheight_;
    return zoomHeadRowheight_;
}

void ZEUIListHeaderView::setHeadrowheight(int64_t h) {
    headrowheight_ = h;
    resetContentSize();
}

void ZEUIListHeaderView::setOffsetX(int64_t x) {
    offsetX_ = x;
    flashLayout();
}

// ---- the item tree

std::optional<std::vector<ColumnRef>> ZEUIListHeaderView::columnsFromXml(const XMLElement& element) {
    // A null element returns before anything is cleared, so the present columns stay in place.
    if (!element) return std::nullopt;
    // Loading appends items and raises row heights, so leftovers of an earlier load would mix with
    // the new tree. The lock count is set to 0 as well, which makes getLeafLockCols count again.
    LeafLockCols_ = 0;
    listHeaderTopItems.clear();
    rowHeights.clear();
    colWidths.clear();
    resetCacheData();
    columns_.emplace();
    std::vector<ColumnRef> leaves;
    for (const XMLElement& child : element.children())
        if (platform::asciiEqualsIgnoreCase(child.name(), "Field")) loadColumn(child, 0, nullptr, leaves);
    *columns_ = std::move(leaves);
    if (isvertical) {
        VerticalAllColWidth = 0;
        colWidths.clear();
        reCalColWidth(listHeaderTopItems);
        reCalHeighWidth(listHeaderTopItems);
    } else {
        reCalRowHeight();
        reCalColumnWidth();
    }
    return columns_;
}

void ZEUIListHeaderView::loadColumn(const XMLElement& element, size_t level, const ItemRef& parent,
                                    std::vector<ColumnRef>& leaves) {
    // The depth limit bounds the recursion on deeply nested input. A field on the last allowed
    // level is treated as a leaf, since its children are not read.
    if (!platform::asciiEqualsIgnoreCase(element.name(), "Field") || level >= kMaxFieldDepth) return;
    auto column = std::make_shared<ZEColumn>();
    column->loadXmlNode(element);
    ItemRef item;
    // A hidden column gets no item and so no place in the layout, but as a leaf it still enters
    // the column list, where columnWithName can find it.
    if (!column->hidden) {
        item = std::make_shared<ZEListHeaderItem>(
            column, std::static_pointer_cast<ZEUIListHeaderView>(shared_from_this()));
        if (parent) {
            parent->childHeaderItems.push_back(item);
            item->parentItem = parent;
        } else {
            listHeaderTopItems.push_back(item);
        }
    }
    int64_t h = headrowheight();
    // A height that is not a number reads as 0 and so leaves the level's height alone.
    if (element.hasAttribute("height")) h = std::atoll(element.attribute("height").c_str());
    while (rowHeights.size() <= level) rowHeights.push_back(0);
    // A level is as high as its highest field. The default 23 is stored as 26; a sibling asking
    // for 24 then changes nothing, and one asking for 30 raises the level to 30.
    if (rowHeights[level] < h) rowHeights[level] = h == 23 ? 26 : h;
    bool hasFieldChild = false;
    for (const XMLElement& child : element.children())
        if (platform::asciiEqualsIgnoreCase(child.name(), "Field") && level + 1 < kMaxFieldDepth) {
            hasFieldChild = true;
            loadColumn(child, level + 1, item, leaves);
        }
    if (!hasFieldChild) leaves.push_back(column);
}

// A group takes the height of its own level, a leaf all the levels from its own down. With heights
// 26 and 20, a top-level leaf is 46 high, while a group is 26 and its children start at 26 and are
// 20 high.
void ZEUIListHeaderView::setRowHeight(const ItemRef& item, size_t level) {
    if (!item || rowHeights.empty()) return;
    int64_t top = 0;
    for (size_t i = 0; i < level && i < rowHeights.size(); ++i) top += rowHeights[i];
    item->y = top;
    if (item->hasChildren()) {
        item->height = level < rowHeights.size() ? rowHeights[level] : 0;
        for (const auto& child : item->childHeaderItems) setRowHeight(child, level + 1);
    } else {
        int64_t h = 0;
        for (size_t i = level; i < rowHeights.size(); ++i) h += rowHeights[i];
        item->height = h;
    }
}

void ZEUIListHeaderView::reCalRowHeight() {
    for (const auto& item : listHeaderTopItems) setRowHeight(item, 0);
}

// Sets the widths of nested groups below the item, but not of the item itself; reCalColumnWidth
// does that for the top items. Widths flow from the leaves upwards, so a width set on a group by
// hand is overwritten.
void ZEUIListHeaderView::modifyItemWidth(const ItemRef& item) {
    for (const auto& child : item->childHeaderItems) {
        if (!child->hasChildren()) continue;
        modifyItemWidth(child);
        std::vector<ItemRef> leaves;
        child->getLeafItem(leaves);
        int64_t w = 0;
        for (const auto& l : leaves) w += l->width();
        child->column->width = w;
    }
}

void ZEUIListHeaderView::reCalColumnWidth() {
    for (const auto& item : listHeaderTopItems) {
        if (!item->hasChildren()) continue;
        modifyItemWidth(item);
        std::vector<ItemRef> leaves;
        item->getLeafItem(leaves);
        int64_t w = 0;
        for (const auto& l : leaves) w += l->width();
        item->column->width = w;
    }
}

platform::Size ZEUIListHeaderView::getTextArea(const std::string& text) {
    if (text.empty()) return {};
    const auto& font = appearance().font;
    const platform::Font f = font ? font->withSize(fontsize()) : platform::Font::systemFont(fontsize());
    // The key holds the font with its zoomed size, so sizes measured at different zoom steps do
    // not mix. The control character keeps the font's description and the text apart.
    const std::string key = f.description() + '\x1f' + text;
    auto it = cacheTextSize_.find(key);
    if (it != cacheTextSize_.end()) return it->second;
    platform::TextAttributes a;
    a.font = f;
    const platform::Size size = platform::AttributedString(text, a).size();
    cacheTextSize_.emplace(key, size);
    return size;
}

// For the vertical header: widest captions of 40 and 55 give 65 with the margin of 10. A leaf's
// empty child list adds a zero entry and ends the recursion. VerticalAllColWidth is added to, so
// the caller has to zero it first.
void ZEUIListHeaderView::reCalColWidth(const std::vector<ItemRef>& items) {
    double w = 0;
    for (const auto& item : items)
        if (item->column && item->column->caption) w = std::max(w, getTextArea(*item->column->caption).width);
    const int64_t width = items.empty() ? 0 : int64_t(w) + 10;
    colWidths.push_back(width);
    VerticalAllColWidth += width;
    for (const auto& item : items) reCalColWidth(item->childHeaderItems);
}

void ZEUIListHeaderView::reCalHeighWidth(const std::vector<ItemRef>& items) {
    for (const auto& item : items) item->height = headrowheight();
}

// ---- layout

int64_t ZEUIListHeaderView::visibleLeafCount(const ItemRef& item) const {
    std::vector<ItemRef> leaves;
    item->getLeafItem(leaves);
    return int64_t(leaves.size());
}

void ZEUIListHeaderView::flashLayout() {
    const Rect b = bounds();
    const int64_t W = int64_t(b.size.width);
    // Without items or width the former layout is left untouched, including listWidth.
    if (listHeaderTopItems.empty() || W <= 0) return;
    listWidth = 0;
    lockWidth = 0;
    cutItem = -1;
    // A header of zero height keeps its frame, so a layout does not open up a header that was
    // collapsed.
    if (b.size.height != 0) {
        if (isvertical) {
            int64_t leaves = int64_t(getHeaderLeafItems().size());
            setFrame(Rect{frame().origin, {double(VerticalAllColWidth), double(leaves * headrowheight())}});
        } else {
            int64_t h = 0;
            for (int64_t r : rowHeights) h += r;
            setFrame(Rect{frame().origin, {double(W), double(h)}});
        }
    }
    // Offsets are zero or negative: -50 means the columns are scrolled 50 to the left.
    if (offsetX_ > 0) offsetX_ = 0;
    auto list = listbody();
    const bool groupColumn = list && list->type && list->type->isGroupColumn();
    const bool groupRow = list && list->type && list->type->isGroupRow();
    // The order decides: a group type wins over isvertical and proportionwidth. layoutGroupRow
    // looks at proportionwidth itself, while layoutGroupColumn shares the width in any case.
    if (groupColumn) {
        layoutGroupColumn(W);
    } else if (groupRow) {
        layoutGroupRow(W);
    } else if (isvertical) {
        layoutvItems(0, 0, listHeaderTopItems, int64_t(b.origin.y));
    } else if (list && list->proportionwidth) {
        layoutItemsByPropotionWidth(W);
        lockWidth = 0;
        const int64_t N = getLeafLockCols();
        for (int64_t i = 0; i < int64_t(listHeaderTopItems.size()); ++i)
            if (!listHeaderTopItems[i]->column->hidden && i < N) lockWidth += listHeaderTopItems[i]->width();
    } else {
        layoutFixed();
    }
    setNeedsDisplay(true);
}

void ZEUIListHeaderView::layoutGroupColumn(int64_t W) {
    offsetX_ = 0;
    cutItem = -1;
    lockWidth = 0;
    int64_t G = 0;
    for (const auto& item : listHeaderTopItems) G += item->column->initWidth;
    auto list = listbody();
    const int64_t lockgroups = list ? list->lockgroups : 0;
    if (lockgroups > 0) {
        groups_ = lockgroups;
    } else if (G > 0) {
        groups_ = W / G;
        // One more group is squeezed in when over two thirds of one would be left empty. With a
        // group width of 300, a header of 1000 leaves 100 and keeps 3 groups; one of 820 leaves
        // 220, more than 201, and gets 3 instead of 2.
        if (double(W - groups_ * G) > 0.67 * double(G)) groups_ += 1;
    } else {
        groups_ = 1;
    }
    // Also keeps the division below from dividing by zero when a narrow header fits no group.
    if (groups_ < 1) groups_ = 1;
    pageGroups_ = groups_;
    // Columns without widths share nothing: nothing is laid out.
    if (G <= 0) return;
    const int64_t A = W / groups_;
    int64_t x = 0;
    for (size_t i = 0; i < listHeaderTopItems.size(); ++i) {
        const auto& item = listHeaderTopItems[i];
        // The share is truncated: two columns of 150 in a group area of 273 get 136 each, so
        // listWidth becomes 272. With one group the last column takes the rest and the header is
        // filled.
        int64_t w = int64_t(float(item->column->initWidth) / float(G) * float(A));
        if (groups_ == 1 && i + 1 == listHeaderTopItems.size()) w = W - x;
        item->column->width = w;
        item->x = x;
        x += w;
    }
    // The sum of the truncated widths, not the area, is the distance from one group to the next,
    // as used by drawing and by mappedtoFirstVisibleGroup.
    listWidth = x;
}

void ZEUIListHeaderView::layoutGroupRow(int64_t W) {
    cutItem = -1;
    lockWidth = 0;
    listWidth = 0;
    auto list = listbody();
    if (list && list->proportionwidth) {
        double T = 0;
        for (const auto& item : listHeaderTopItems) T += double(item->column->initWidth);
        // With no widths to share there is nothing to place; listWidth stays 0, and the return
        // comes before the division and the remainder that would need it.
        if (T <= 0) {
            pageGroups_ = 0;
            return;
        }
        pageGroups_ = int64_t(double(W) / T);
        if (pageGroups_ < 1)
            pageGroups_ = 1;
        else if (double(W) - double(pageGroups_) * T > 0.67 * T)
            pageGroups_ += 1;
        listWidth = W / pageGroups_;
        // The extra group fills the right edge when the first one is partly scrolled off. A header
        // of 1000 with widths totalling 300 fits 3 groups of 333, so 4 are drawn.
        pageGroups_ += 1;
        int64_t used = 0;
        for (size_t i = 0; i < listHeaderTopItems.size(); ++i) {
            const auto& col = listHeaderTopItems[i]->column;
            if (i + 1 == listHeaderTopItems.size()) {
                // The last column takes what rounding left over, so the widths add up to exactly
                // listWidth.
                col->width = listWidth - used;
            } else {
                col->width = int64_t(double(listWidth) * double(col->initWidth) / T + 0.5);
                used += col->width;
            }
        }
    } else {
        for (const auto& item : listHeaderTopItems) listWidth += item->width();
        if (listWidth <= 0) {
            listWidth = 0;
            pageGroups_ = 0;
            return;
        }
        // Counts the whole groups that fit, one for a partly scrolled first group and one for a
        // remainder: 1000 over 300 gives 3 + 1 + 1 = 5, and 900 gives 4.
        pageGroups_ = W / listWidth + 1 + (W % listWidth ? 1 : 0);
    }
    // The remainder keeps the sign of the offset: -700 with a group width of 300 gives -100, so
    // the first drawn group starts at the left edge or to the left of it. listWidth must not be 0
    // here.
    int64_t x = offsetX_ % listWidth;
    const int64_t L = lockWidth + int64_t(bounds().origin.x);
    for (size_t i = 0; i < listHeaderTopItems.size(); ++i) {
        const auto& item = listHeaderTopItems[i];
        item->x = x;
        x += item->width();
        if (cutItem == -1 && item->x < L && item->x + item->width() >= L) cutItem = int64_t(i);
        if (item->hasChildren()) layoutSubItemWidthAndX(item);
    }
}

// Here the tree grows to the right: siblings share one x and stack downwards, and children start
// at their parent's top, just beyond its width. Each item takes one row per leaf, so a group of 3
// leaves with rows of 23 pushes its next sibling down by 69.
void ZEUIListHeaderView::layoutvItems(int64_t base, int64_t offset, const std::vector<ItemRef>& items,
                                      int64_t y) {
    for (const auto& item : items) {
        item->y = y;
        item->x = base + offset;
        const int64_t top = y;
        y += visibleLeafCount(item) * headrowheight();
        layoutvItems(base, offset + item->width(), item->childHeaderItems, top);
    }
}

void ZEUIListHeaderView::layoutItemsByPropotionWidth(int64_t W) {
    std::vector<ItemRef> leaves = getHeaderLeafItems();
    double T = 0;
    for (const auto& l : leaves) T += double(l->column->initWidth);
    // Widths that sum to nothing share nothing.
    if (T <= 0 || leaves.empty()) return;
    listWidth = W;
    int64_t used = 0;
    for (size_t i = 0; i < leaves.size(); ++i) {
        // Three equal shares of 100 round to 33 and 33, and the last leaf takes the remaining 34,
        // so no gap or overhang appears at the right edge.
        if (i + 1 == leaves.size()) {
            leaves[i]->column->width = listWidth - used;
        } else {
            leaves[i]->column->width =
                int64_t(double(listWidth) * (double(leaves[i]->column->initWidth) / T) + 0.5);
            used += leaves[i]->column->width;
        }
    }
    // Group widths must be summed after the leaves are set and before the items are placed, since
    // the loop below advances by them.
    reCalColumnWidth();
    int64_t x = 0;
    for (const auto& item : listHeaderTopItems) {
        item->x = x;
        x += item->width();
        if (item->hasChildren()) layoutSubItemWidthAndX(item);
    }
}

void ZEUIListHeaderView::layoutSubItemWidthAndX(const ItemRef& item) {
    int64_t x = item->x;
    for (const auto& child : item->childHeaderItems) {
        child->x = x;
        x += child->width();
        if (child->hasChildren()) layoutSubItemWidthAndX(child);
    }
}

void ZEUIListHeaderView::layoutFixed() {
    int64_t x = 0;
    lockWidth = 0;
    rowheaderWidth_ = 0;
    listWidth = 0;
    cutItem = -1;
    const int64_t N = getLeafLockCols();
    auto list = listbody();
    const int64_t headercolumns = list ? int64_t(list->headercolumns) : 0;
    bool scrolled = false;
    for (int64_t i = 0; i < int64_t(listHeaderTopItems.size()); ++i) {
        const auto& item = listHeaderTopItems[i];
        if (item->column->hidden) continue;
        // The scroll offset enters once, at the first visible column past the locked ones. With
        // 100 locked and an offset of -50 that column starts at 50, and drawRect clips away the
        // half lying under the lock.
        if (!scrolled && i >= N) {
            x += offsetX_;
            scrolled = true;
        }
        item->x = x;
        x += item->width();
        listWidth += item->width();
        if (i < N) {
            lockWidth += item->width();
            // With locked columns cutItem ends up at the last of them. The test for a column
            // crossing the left edge is reached just when nothing visible is locked.
            cutItem = i;
            if (i < headercolumns) rowheaderWidth_ += item->width();
        } else if (cutItem == -1) {
            const int64_t L = int64_t(double(lockWidth) + bounds().origin.x);
            if (item->x < L && item->x + item->width() >= L) cutItem = i;
        }
        if (item->hasChildren()) layoutSubItemWidthAndX(item);
    }
}

// ---- leaf queries

const std::vector<ItemRef>& ZEUIListHeaderView::getHeaderLeafItems() {
    // An empty result is not trusted, so a call made before any items exist does not stick.
    // Callers get a reference to the cache itself and must not go on using it after
    // resetCacheData.
    if (!headLeafValid_ || headLeafItems_.empty()) {
        headLeafItems_.clear();
        for (const auto& item : listHeaderTopItems) item->getLeafItem(headLeafItems_);
        headLeafValid_ = true;
    }
    return headLeafItems_;
}

std::vector<ColumnRef> ZEUIListHeaderView::getHeaderLeafColumns() {
    std::vector<ColumnRef> out;
    for (const auto& item : getHeaderLeafItems()) out.push_back(item->column);
    return out;
}

const std::map<std::string, ItemRef>& ZEUIListHeaderView::getHeaderLeafItemsNameMap() {
    const auto& leaves = getHeaderLeafItems();
    // The size stands in for a validity flag. If two leaves share a name the map stays smaller
    // than the list, so it is rebuilt on every call, and the later leaf holds the name.
    if (dictHeaderItem_.size() != leaves.size()) {
        dictHeaderItem_.clear();
        for (const auto& l : leaves) dictHeaderItem_[l->column->nameText()] = l;
    }
    return dictHeaderItem_;
}

int64_t ZEUIListHeaderView::indexWithColumn(const ColumnRef& column) {
    if (!column) return -1;
    // The index counts visible leaves from left to right, as the items stand. A column without an
    // item, such as a hidden one, gives -1.
    if (!dictColumnIndex_) {
        dictColumnIndex_.emplace();
        const auto& leaves = getHeaderLeafItems();
        for (size_t i = 0; i < leaves.size(); ++i)
            (*dictColumnIndex_)[leaves[i]->column->nameText()] = int64_t(i);
    }
    auto it = dictColumnIndex_->find(column->nameText());
    return it == dictColumnIndex_->end() ? -1 : it->second;
}

ColumnRef ZEUIListHeaderView::columnWithName(const std::string& name) const {
    // Looks through the column list and not the items, so hidden columns are found too. The name
    // is compared without regard to case.
    if (!columns_) return nullptr;
    for (const auto& c : *columns_)
        if (platform::asciiEqualsIgnoreCase(c->nameText(), name)) return c;
    return nullptr;
}

bool ZEUIListHeaderView::isLastColumnLeaf(const ItemRef& item) {
    // Collects the path from the last top item down through the last children, so a group that
    // ends at the right edge counts as well as its last leaf.
    if (!cacheLastColumnLeaf_) {
        cacheLastColumnLeaf_.emplace();
        ItemRef at = listHeaderTopItems.empty() ? nullptr : listHeaderTopItems.back();
        while (at) {
            cacheLastColumnLeaf_->push_back(at);
            at = at->childHeaderItems.empty() ? nullptr : at->childHeaderItems.back();
        }
    }
    return std::find(cacheLastColumnLeaf_->begin(), cacheLastColumnLeaf_->end(), item) !=
           cacheLastColumnLeaf_->end();
}

int64_t ZEUIListHeaderView::getLeafLockCols() {
    // The count is kept until it is 0 again. Two locked top items with 1 and 3 leaves give 4; in a
    // normal list that is not proportional, one header column makes it 5.
    if (LeafLockCols_ == 0 && lockcolumns != 0) {
        int64_t n = 0;
        for (size_t i = 0; i < listHeaderTopItems.size() && i < lockcolumns; ++i)
            n += visibleLeafCount(listHeaderTopItems[i]);
        LeafLockCols_ = n;
    }
    auto list = listbody();
    const bool plain = list && (!list->type || list->type->isNormal()) && !list->proportionwidth;
    return LeafLockCols_ + (plain ? int64_t(list->headercolumns) : 0);
}

int64_t ZEUIListHeaderView::getleafCutItem() {
    // Turns cutItem, an index of top items, into an index of leaves by adding up the leaves before
    // it. A cutItem of -1 gives 0.
    int64_t n = 0;
    for (int64_t i = 0; i < cutItem && i < int64_t(listHeaderTopItems.size()); ++i)
        n += visibleLeafCount(listHeaderTopItems[i]);
    return n;
}

int64_t ZEUIListHeaderView::getFirstVisibleUnlockLeafitem() {
    const int64_t N = getLeafLockCols();
    // The search starts at the right end of the locked part. With 100 locked, a leaf from 40 to
    // 100 is wholly covered and passed over, while one from 50 to 130 counts as visible. If no
    // leaf qualifies the result is 0.
    const double L = bounds().origin.x + (N >= 1 ? double(lockWidth) : 0);
    const auto& leaves = getHeaderLeafItems();
    for (int64_t i = std::max<int64_t>(N, 0); i < int64_t(leaves.size()); ++i)
        if (double(leaves[i]->x) >= L || double(leaves[i]->x + leaves[i]->width()) > L) return i;
    return 0;
}

int64_t ZEUIListHeaderView::getLastVisibleLeafitem() {
    const auto& leaves = getHeaderLeafItems();
    if (leaves.empty()) return 0;
    const double R = bounds().origin.x + bounds().size.width;
    // Looks for the leaf that contains the right edge, both ends included, so on a shared border
    // the left one is returned. When the columns end before the edge, the last leaf is the answer.
    for (int64_t i = getFirstVisibleUnlockLeafitem(); i < int64_t(leaves.size()); ++i)
        if (double(leaves[i]->x) <= R && double(leaves[i]->x + leaves[i]->width()) >= R) return i;
    return int64_t(leaves.size()) - 1;
}

int64_t ZEUIListHeaderView::groups() const {
    auto list = listbody();
    if (list && list->type && list->type->isGroupRow()) {
        const int64_t rows = list->numberOfRows();
        const int64_t per = list->groupRows();
        if (rows <= 0 || per <= 0) return 1;
        // Rounds up: 25 rows at 10 per group are 3 groups. A list without rows still reports 1.
        return std::max<int64_t>(1, (rows + per - 1) / per);
    }
    return groups_;
}

Point ZEUIListHeaderView::mappedtoFirstVisibleGroup(const Point& p) {
    auto list = listbody();
    if (!list || !list->type || !list->type->isGroup()) return p;
    const Rect b = bounds();
    auto inArea = [&](int64_t index) {
        // The area comes from the list, so its vertical extent is replaced with the header's; just
        // the horizontal position decides.
        Rect area = list->groupAreaAtIndex(index);
        area.origin.y = b.origin.y;
        area.size.height = b.size.height;
        return area.contains(p);
    };
    int64_t found = -1;
    if (list->type->isGroupColumn()) {
        if (groups() < 1) return p;
        for (int64_t c = 0; c < groups() && found < 0; ++c)
            if (inArea(c)) found = c;
    } else {
        if (listWidth == 0) return Point{0, 0};
        if (pageGroups_ <= 0) return p;
        for (int64_t c = 0; c < pageGroups_ && found < 0; ++c)
            if (inArea(c + (-offsetX_ / listWidth))) found = c;
    }
    // With a group width of 300, a point at 650 in the third group maps to 50. In the first group,
    // or outside them all, the point is returned as it came.
    if (found > 0) return Point{p.x - double(found * listWidth), p.y};
    return p;
}

// ---- adding and removing

void ZEUIListHeaderView::insertColumn(const ColumnRef& column, int64_t index) {
    // A name that is already taken, in any case, makes this a no-op. The index is clamped, so -1
    // inserts in front and a too large one at the end.
    if (!column || columnWithName(column->nameText())) return;
    index = std::clamp<int64_t>(index, 0, int64_t(listHeaderTopItems.size()));
    if (column->hidden) {
        if (columns_) columns_->push_back(column);
        return;
    }
    resetCacheData();
    auto item = std::make_shared<ZEListHeaderItem>(
        column, std::static_pointer_cast<ZEUIListHeaderView>(shared_from_this()));
    listHeaderTopItems.insert(listHeaderTopItems.begin() + index, item);
    // The column list just grows at its end; the order on screen is that of the items.
    if (columns_) columns_->push_back(column);
    reCalRowHeight();
    reCalColumnWidth();
    flashLayout();
}

void ZEUIListHeaderView::removeColumn(const ColumnRef& column) {
    if (column) removeColumnWithName(column->nameText());
}

ColumnRef ZEUIListHeaderView::insertColumnAtIndex(int64_t index, const std::string& name,
                                                  const std::string& caption) {
    // An existing column is returned as it stands, and caption and index are then ignored.
    if (ColumnRef existing = columnWithName(name)) return existing;
    auto column = std::make_shared<ZEColumn>(name);
    column->caption = caption;
    column->initWidth = 80;
    column->width = 80;
    insertColumn(column, index);
    return column;
}

bool ZEUIListHeaderView::removeColumnWithName(const std::string& name) {
    if (name.empty()) return false;
    ColumnRef column = columnWithName(name);
    if (!column) return false;
    // Unlike insertColumn this runs no layout, so the remaining items keep their old positions
    // until the next flashLayout.
    resetCacheData();
    auto it = std::find_if(listHeaderTopItems.begin(), listHeaderTopItems.end(),
                           [&](const ItemRef& i) { return i->column == column; });
    if (it != listHeaderTopItems.end()) listHeaderTopItems.erase(it);
    // columns_ is sure to hold a value and this column, because columnWithName found it there.
    columns_->erase(std::find(columns_->begin(), columns_->end(), column));
    return true;
}

// ---- zoom and widths

int64_t ZEUIListHeaderView::zoomColwidthWithColumn(const ColumnRef& column) {
    auto list = listbody();
    if (list && list->hasZoom() && headrowheight_ > 0)
        return int64_t(double(column->initWidth) * double(headrowheight()) / double(headrowheight_) + 0.5);
    return column->width;
}

void ZEUIListHeaderView::resetContentSize() {
    // The text sizes go first, as they were measured at other sizes. The heights must be set
    // before reCalRowHeight spreads them over the items.
    cacheTextSize_.clear();
    for (int64_t& h : rowHeights) h = headrowheight();
    for (const auto& item : listHeaderTopItems) item->column->width = zoomColwidthWithColumn(item->column);
    reCalRowHeight();
    if (listbody()) flashLayout();
}

void ZEUIListHeaderView::resetCacheData() {
    dictHeaderItem_.clear();
    headLeafItems_.clear();
    headLeafValid_ = false;
    dictColumnIndex_.reset();
    cacheLastColumnLeaf_.reset();
}

void ZEUIListHeaderView::reviseColumnInitWidth() {
    // Without a manual resize initWidth is already right, and converting it back and forth would
    // just risk rounding drift.
    if (!colwidthChanged || !columns_) return;
    auto list = listbody();
    const bool zoom = list && list->hasZoom();
    for (const auto& c : *columns_) {
        if (c->hidden) continue;
        const int64_t h = headrowheight();
        // The inverse of zoomColwidthWithColumn: a width of 90 at row height 26, with a base of
        // 23, goes back to 80.
        c->initWidth =
            zoom && h > 0 ? int64_t(double(headrowheight_) * (double(c->width) / double(h)) + 0.5) : c->width;
    }
}

void ZEUIListHeaderView::serializeColumnsTo(ZEListDataModel& model) {
    model.fieldSerializeInfos.clear();
    // Must run before the records are made, since they store initWidth and not the zoomed width.
    reviseColumnInitWidth();
    const auto& pageLeaves = model.leafFieldNames();
    auto isPageLeaf = [&](const std::string& n) {
        return std::find(pageLeaves.begin(), pageLeaves.end(), n) != pageLeaves.end();
    };
    auto record = [&](const ColumnRef& c, bool hidden) {
        auto info = std::make_shared<widgets::ZEFieldSerializeInfo>();
        info->name = c->nameText();
        info->hidden = hidden;
        // A column the page itself defines needs just its width, with -1 standing for hidden; any
        // other is stored with its whole XML, so that it can be built again.
        if (isPageLeaf(c->nameText()))
            info->width = hidden ? -1 : c->initWidth;
        else
            info->xmlField = platform::Value(c->xmlField()->root().toString(false));
        model.fieldSerializeInfos.push_back(std::move(info));
    };
    // Hidden columns come first, in the order of the column list. The visible ones follow in the
    // order of the items, and so keep the places they were dragged to.
    if (columns_)
        for (const auto& c : *columns_)
            if (c->hidden && c->nameText() != "fieldzelktype") record(c, true);
    for (const auto& c : getHeaderLeafColumns())
        if (!c->hidden && c->nameText() != "fieldzelktype") record(c, false);
}

void ZEUIListHeaderView::refreshLeafItemSortStatus() {
    auto list = listbody();
    const std::string field =
        list && list->sortfield ? platform::asciiLowercase(*list->sortfield) : std::string();
    const int8_t flag = list && list->sorttype ? list->sorttype->sortflag : 0;
    // Each leaf is written, so the mark of the previously sorted column goes back to 0. Just the
    // list's field is lowercased, so the match relies on nameText being lowercase.
    for (const auto& item : getHeaderLeafItems())
        item->sorttype = (!field.empty() && item->column->nameText() == field) ? flag : 0;
}

void ZEUIListHeaderView::viewDidSetFrameStyle() {
    widgets::ZEUIView::viewDidSetFrameStyle();
    auto list = listbody();
    auto sheet = list ? list->pageStyleSheet() : nullptr;
    for (const auto& item : listHeaderTopItems)
        if (item) item->applyStyle(sheet);
    setNeedsDisplay(true);
}

void ZEUIListHeaderView::drawRect(const Rect& dirty) {
    ZEUIView::drawRect(dirty);
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // Found anew for each paint, so that separators follow a column that has just changed places.
    cacheLastColumnLeaf_.reset();
    if (appearance().backcolor) {
        ctx->setFillColor(*appearance().backcolor);
        ctx->fillRect(bounds());
    }
    auto list = listbody();
    const bool proportion = list && list->proportionwidth;
    // The moving column's slot shows without caption under its floating image; a pressed one dark.
    auto drawItem = [&](size_t i, int64_t offset) {
        const auto& item = listHeaderTopItems[i];
        const bool sep = proportion ? !isLastColumnLeaf(item) : true;
        const bool selected = int64_t(i) == selectItem && dragFlag == 2;
        if (selected && isDragging)
            item->draw(offset, false, false, sep);
        else
            item->draw(offset, selected, true, sep);
    };
    if (list && list->type && list->type->isGroup()) {
        // A group-row header draws the groups that fit on the page, not groups(), which there
        // counts the groups of all rows. At least one is drawn even when the layout left none.
        const int64_t groupsDrawn =
            std::max<int64_t>(1, list->type->isGroupColumn() ? groups() : pageGroups_);
        const bool column = list->type->isGroupColumn();
        int64_t lastRight = 0;  // the right end of a group's last column
        for (const auto& item : listHeaderTopItems)
            if (!item->column->hidden) lastRight = item->x + item->width();
        ctx->save();
        ctx->clipToRect(bounds());
        for (int64_t g = 0; g < groupsDrawn; ++g) {
            for (size_t i = 0; i < listHeaderTopItems.size(); ++i) drawItem(i, g * listWidth);
            if (!list->grouplinecolor) continue;
            // Lines stand between groups: the last group's line of a group-column header lies past the edge.
            double left = double(lastRight + g * listWidth);
            if (column && groupsDrawn > 1 && g == groupsDrawn - 1)
                left = double(g * listWidth) + bounds().size.width;
            ctx->setFillColor(*list->grouplinecolor);
            ctx->fillRect(Rect{{left, bounds().minY()}, {1, bounds().size.height}});
        }
        ctx->restore();
    } else {
        const int64_t locked = getLeafLockCols();
        ctx->save();
        if (locked > 0) ctx->clipToRect(Rect{bounds().origin, {double(lockWidth), bounds().size.height}});
        for (size_t i = 0; i < listHeaderTopItems.size(); ++i) {
            if (int64_t(i) == locked && locked > 0) {
                // Ends the clip of the locked part and opens one for the rest, so scrolled columns
                // cannot paint over locked ones. The pair keeps save and restore balanced for the
                // restore after the loop.
                ctx->restore();
                ctx->save();
                ctx->clipToRect(Rect{{double(lockWidth), bounds().minY()},
                                     {bounds().size.width - double(lockWidth), bounds().size.height}});
            }
            const bool moving = int64_t(i) == selectItem && dragFlag == 2 && isDragging;
            if (listHeaderTopItems[i]->column->hidden && !moving) continue;
            drawItem(i, 0);
        }
        ctx->restore();
    }
    const platform::Color border = appearance().bordercolor.value_or(platform::Color::grayColor());
    ctx->setFillColor(border);
    // Drawn last so that the items' backgrounds do not cover the bottom line.
    ctx->fillRect(Rect{{0, bounds().size.height - 1}, {bounds().size.width, 1}});
}

}  // namespace list
