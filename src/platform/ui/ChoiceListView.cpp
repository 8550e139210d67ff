/*
 * Draws a column of fixed-height text rows and reports clicks on them. Row positions come straight
 * from the index times the row height, both for drawing and for hit testing. A click only calls
 * the callback; the selection changes when the owner sets it.
 */
#include "platform/ui/ChoiceListView.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"

namespace platform {

void ChoiceListView::setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    // Old row numbers mean nothing in the new list.
    selected_.clear();
    setFrameSize({frame().width(), std::max(1.0, items_.size() * kRowHeight)});
    setNeedsDisplay(true);
}

void ChoiceListView::setSelectedRows(std::vector<size_t> rows) {
    // Rows past the end are dropped, so drawing and scrolling can rely on valid indexes.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](size_t r) { return r >= items_.size(); }), rows.end());
    selected_ = std::move(rows);
    setNeedsDisplay(true);
    if (!selected_.empty()) scrollRectToVisible(Rect(0, selected_.front() * kRowHeight, 1, kRowHeight));
}

void ChoiceListView::drawRect(const Rect& dirty) {
    GraphicsContext& ctx = *GraphicsContext::current();
    int first = std::max(0, int(std::floor(dirty.minY() / kRowHeight)));
    // A dirty range from 25 to 45 gives rows 1 to 3, one more than needed. An empty list gives -1,
    // so the loop does not run.
    int last = std::min(int(items_.size()) - 1, int(std::ceil(dirty.maxY() / kRowHeight)));
    TextAttributes a;
    a.font = Font::systemFont(12);
    for (int i = first; i <= last; ++i) {
        Rect r(0, i * kRowHeight, bounds().width(), kRowHeight);
        bool on = std::find(selected_.begin(), selected_.end(), size_t(i)) != selected_.end();
        ctx.setFillColor(on ? Color::fromRGB255(0, 99, 225) : (i % 2 ? Color::fromRGB255(244, 245, 245) : Color::whiteColor()));
        ctx.fillRect(r);
        a.foreground = on ? Color::whiteColor() : Color::fromRGB255(30, 30, 30);
        AttributedString(items_[i], a).drawAtPoint(ctx, {8, r.y() + 3});
    }
}

void ChoiceListView::mouseDown(const Event& e) {
    Point p = convertPointFromView(e.locationInWindow, nullptr);
    // Tested before the cast, as a negative number does not fit size_t.
    if (p.y < 0) return;
    size_t row = size_t(p.y / kRowHeight);
    if (row < items_.size() && onClick)
        onClick(row, e.clickCount >= 2, e.hasModifier(kModifierCommand) || e.hasModifier(kModifierShift));
}

}  // namespace platform
