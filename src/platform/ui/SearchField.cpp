/*
 * A text field that acts as its own text delegate and turns edits into search start, change and
 * end calls. Typed and programmatic changes both end in one method, which compares the text with a
 * stored flag to choose the call.
 */
#include "platform/ui/SearchField.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include "platform/object/ClassBuilder.h"

namespace platform {

HX_CLASS(SearchField) {
    // Made by name (the designer's library) it watches its own edits too.
    c.factory([]() -> std::shared_ptr<Object> { return SearchField::create(); });
}

std::shared_ptr<SearchField> SearchField::create() {
    auto field = std::make_shared<SearchField>();
    // Needs a shared owner to exist already, so this cannot move into the constructor.
    field->setDelegate(std::static_pointer_cast<SearchField>(field->shared_from_this()));
    field->setPlaceholderString("搜索");
    return field;
}

void SearchField::setSearchString(const std::string& text) {
    setStringValue(text);
    report();
}

void SearchField::textDidChange(TextEditingView&) { report(); }

// Makes at most one call per change: the first text brings only the start call. The flag flips
// before the delegate runs, and even without one, so isSearching() is already current inside the
// call.
void SearchField::report() {
    auto d = searchDelegate_.lock();
    const bool empty = stringValue().empty();
    if (!empty && !searching_) {
        searching_ = true;
        if (d) d->searchFieldDidStartSearching(*this);
    } else if (empty && searching_) {
        searching_ = false;
        if (d) d->searchFieldDidEndSearching(*this);
    } else if (d) {
        d->searchFieldTextDidChange(*this);
    }
}

void SearchField::drawRect(const Rect& dirty) {
    TextField::drawRect(dirty);
    auto* ctx = GraphicsContext::current();
    if (!ctx) return;
    // The magnifier: a ring and its handle, in the right end so the text stays where it is.
    const Rect b = bounds();
    // Height 22 gives 10, height 14 gives 8; at 8 or less nothing is drawn.
    const double d = std::min(10.0, b.height() - 6);
    if (d <= 2) return;
    const Rect ring(b.maxX() - d - 8, b.midY() - d / 2, d * 0.7, d * 0.7);
    ctx->setStrokeColor(Color(0.5, 0.5, 0.5, 1));
    ctx->strokePath(BezierPath::oval(ring));
    ctx->strokeLine({ring.maxX() - 1, ring.maxY() - 1}, {ring.maxX() + d * 0.3, ring.maxY() + d * 0.3});
}

}  // namespace platform
