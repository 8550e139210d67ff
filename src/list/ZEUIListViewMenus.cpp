// Context menus of the list: the right button selects the row under the mouse, then the delegate
// or the page XML's "menu" elements (with a "header" attribute for the header) give the menu. The
// current data model's definition is searched before the list's own element.
#include "list/ListPointTests.h"
#include "list/ZEUIListView.h"
#include "platform/Text.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "widgets/ZEMenu.h"

namespace list {

using platform::Point;
using platform::Rect;

std::shared_ptr<widgets::ZEMenu> ZEUIListView::menuFromElement(const platform::XMLElement& root,
                                                               bool header) {
    if (!root) return nullptr;
    for (const platform::XMLElement& child : root.children()) {
        if (!platform::asciiEqualsIgnoreCase(child.name(), "menu") || child.hasAttribute("header") != header)
            continue;
        // The first fitting element decides, even when it builds nothing.
        return widgets::ZEMenu::menuCreateWithXMLNode(child,
                                                      std::static_pointer_cast<ZEUIView>(shared_from_this()));
    }
    return nullptr;
}

std::shared_ptr<widgets::ZEMenu> ZEUIListView::contextMenuForHeader(bool header) {
    std::shared_ptr<widgets::ZEMenu> menu;
    if (auto model = currentDataModel(); model && model->xmlDefault())
        menu = menuFromElement(model->xmlDefault()->root(), header);
    if (!menu) menu = menuFromElement(xmlNode(), header);
    return menu;
}

namespace {

void popUp(widgets::ZEUIView& view, const std::shared_ptr<widgets::ZEMenu>& menu, const Point& at) {
    // Shown as the view's menu while it is open, so its item scripts find their widget.
    view.setMenu(menu);
    menu->popUpMenuPositioningItem(nullptr, at, view.sharedView());
    view.setMenu(nullptr);
}

}  // namespace

void ZEUIListView::rightMouseDown(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    if ((!verticalScroller_->hidden && containsInclusive(verticalScroller_->frame(), p)) ||
        (!horizontalScroller_->hidden && containsInclusive(horizontalScroller_->frame(), p)))
        return;
    int64_t row = -1, col = -1;
    findCellAt(p, &row, &col);
    auto d = delegate();
    if (row >= 0 && row != cursorrow_) {
        bool handled = false;
        const bool select = !(d && (delegateFlags_ & ZEUIListViewDelegate::kDidShouldSelectRow)) ||
                            d->shouldSelectRow(*this, &handled, row, p);
        if (select) {
            if (auto w = window(); w && w->firstResponder().get() != this)
                w->makeFirstResponder(sharedView());
            if (dictSelectedData_ && !dictSelectedData_->count(row)) dropMultiSelection(true);
            setCursorcolumn(col);
            setCursorrow(row);
        }
    }
    if (cursorrow_ < 0 && !allowblankmenu) return;
    if (d && (delegateFlags_ & ZEUIListViewDelegate::kDidContextMenuAtCursorRow)) {
        ZEColumn* column = nullptr;
        for (const auto& leaf : headerOwner_->getHeaderLeafItems())
            if (double(leaf->x) <= p.x && p.x <= double(leaf->x + (leaf->column ? leaf->column->width : 0))) {
                column = leaf->column.get();
                break;
            }
        d->contextMenuAtCursorRow(*this, cursorrow_, column, p);
        return;
    }
    const bool inHeader = !headerOwner_->isHidden() && headerOwner_->frame().contains(p);
    if (auto menu = contextMenuForHeader(inHeader)) popUp(*this, menu, p);
}

void ZEUIListView::rightMouseUp(const platform::Event& e) {
    // The base's scripts and listeners run; its menu never opens over a list.
    View::rightMouseUp(e);
    ExecuteEvent(script(widgets::ZEScript::rightmouseup), "'rightmouseup'", std::nullopt, &e);
    executeEventForListener(e);
}

void ZEUIListView::contextMenuHeaderColumn(const ColumnRef& column, const platform::Point& p) {
    auto d = delegate();
    if (d && (delegateFlags_ & ZEUIListViewDelegate::kDidContextMenuHeaderColumn)) {
        if (column) d->contextMenuHeaderColumn(*this, *column, p);
        return;
    }
    const Point at = convertPointFromView(p, headerOwner_.get());
    if (auto menu = contextMenuForHeader(true)) popUp(*this, menu, at);
}

}  // namespace list
