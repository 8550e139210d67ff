/*
 * Draws a news ticker: a row of equal cells over one process-wide headline list, moving one cell
 * to the right at a timer tick. One ticker at a time holds the source role and turns data rows
 * into headlines; the others read the same list with their own scroll position. flashLayout makes
 * the cells, dataCallback fills the list and sets the first position, and OnTimerFlash advances it
 * until the newest headline is in view. Cells look up their text while drawing, so a changed
 * position needs a redraw. The shared state has no lock, so keep these calls on one thread.
 */
#include "toolbars/ZEUINewsBar.h"

#include <algorithm>

#include <fmt/format.h>

#include "data/ZEDataSource.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/LayerTransaction.h"
#include "platform/layer/Transition.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"

namespace toolbars {

using platform::Layer;
using platform::Point;
using platform::Rect;

HX_CLASS(ZEUINewsBar) {
    c.declare({
        property("pauseLayout", &ZEUINewsBar::pauseLayout),
        property("newsDataSource", &ZEUINewsBar::newsDataSource),
        property("cellMinWidth", &ZEUINewsBar::cellMinWidth),
        property("spaceType", &ZEUINewsBar::spaceType),
        property("spaceWidth", &ZEUINewsBar::spaceWidth),
        property("spaceColor", &ZEUINewsBar::spaceColor),
        property("textLeftPadding", &ZEUINewsBar::textLeftPadding),
        property("textRightPadding", &ZEUINewsBar::textRightPadding),
        property("clickCellIndex", &ZEUINewsBar::clickCellIndex),
        property("leftFirstVisibleItemIndex", &ZEUINewsBar::leftFirstVisibleItemIndex),
        property("minCacheItemNumber", &ZEUINewsBar::minCacheItemNumber),
        property("theFirstValidDataIndex", &ZEUINewsBar::theFirstValidDataIndex),
        method("clickSnapInfo", &ZEUINewsBar::clickSnapInfo),
    });
}

namespace {
std::weak_ptr<ZEUINewsBar> gSource;
// Stays true when a source leaves without a successor. The next ticker to take the role then keeps
// the collected headlines; only after resetShared does a new source start with an empty list.
bool gHasSource = false;
// Every live ticker, so that the source role can move on when its ticker goes.
std::vector<ZEUINewsBar*>& liveTickers() {
    static std::vector<ZEUINewsBar*> list;
    return list;
}
}  // namespace

NewsHeadlines& NewsHeadlines::shared() {
    static NewsHeadlines list;
    return list;
}

// Compares the complete text, link part included, so a source that delivers the same rows again
// adds nothing. Empty text is refused too.
bool NewsHeadlines::add(const std::string& text) {
    if (text.empty() || std::find(items_.begin(), items_.end(), text) != items_.end()) return false;
    items_.push_back(text);
    return true;
}

// Moves the remaining entries down by one index, so a stored position must be lowered with each
// call, as OnTimerFlash does for its own two.
void NewsHeadlines::dropFirst() {
    if (!items_.empty()) items_.erase(items_.begin());
}

ZEUINewsBar::ZEUINewsBar() {
    liveTickers().push_back(this);
}

// Leaves the list of live tickers first, so the search for a successor cannot meet this object.
// The role is tested by the flag because gSource can no longer be locked once destruction has
// begun.
ZEUINewsBar::~ZEUINewsBar() {
    auto& live = liveTickers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (newsDataSource) resign();
}

std::shared_ptr<ZEUINewsBar> ZEUINewsBar::sourceTicker() {
    return gSource.lock();
}

void ZEUINewsBar::resetShared() {
    NewsHeadlines::shared().clear();
    if (auto s = gSource.lock()) s->newsDataSource = false;
    gSource.reset();
    gHasSource = false;
}

// Gives the role to the first other ticker that is in a window and still has an owner. A successor
// without a position inherits this one's, so it goes on from the same headline; one already
// scrolling keeps its own.
void ZEUINewsBar::resign() {
    newsDataSource = false;
    gSource.reset();
    for (ZEUINewsBar* t : liveTickers()) {
        if (t == this || !t->window()) continue;
        auto next = std::static_pointer_cast<ZEUINewsBar>(t->weak_from_this().lock());
        if (!next) continue;
        next->newsDataSource = true;
        if (next->leftFirstVisibleItemIndex < 0) {
            next->leftFirstVisibleItemIndex = leftFirstVisibleItemIndex;
            next->theFirstValidDataIndex = theFirstValidDataIndex;
        }
        gSource = next;
        return;
    }
}

void ZEUINewsBar::viewDidMoveToWindow() {
    ZEUIView::viewDidMoveToWindow();
    // A ticker whose page closed no longer feeds the others.
    if (!window() && newsDataSource) resign();
}

void ZEUINewsBar::onInitialize() {
    ZEUIView::onInitialize();
    setWantsLayer(true);
}

// Counts the cells that fit, plus one waiting outside the left edge. With a width of 500, no rules
// and a minimum of 120, 500 / 120 gives 4, so 5 cells; the result is never below 2. Callers make
// sure cellMinWidth is above 1 before dividing.
size_t ZEUINewsBar::cellCount() const {
    double free = bounds().width();
    for (uint64_t bit : {1u, 2u, 4u})
        if (spaceType & bit) free -= spaceWidth;
    const int64_t n = static_cast<int64_t>(free / cellMinWidth);
    return n >= 1 ? size_t(n + 1) : 2;
}

void ZEUINewsBar::flashLayout() {
    if (pauseLayout || cellMinWidth <= 1) return;
    const size_t count = cellCount();
    auto root = layer();
    if (!root) return;
    while (cells_.size() > count) {
        cells_.back()->removeFromSuperlayer();
        cells_.pop_back();
    }
    // The view owns the cells and the cells own their draw handlers, so a strong pointer in the
    // handler would form a cycle and the ticker would never be destroyed.
    std::weak_ptr<ZEUINewsBar> weak = std::static_pointer_cast<ZEUINewsBar>(shared_from_this());
    while (cells_.size() < count) {
        auto cell = Layer::layer();
        cell->setDrawHandler([weak](Layer& l, platform::GraphicsContext& ctx) {
            if (auto bar = weak.lock()) bar->drawCell(l, ctx);
        });
        root->addSublayer(cell);
        cells_.push_back(cell);
    }
    layoutCells();
}

void ZEUINewsBar::layoutCells() {
    const size_t c = cells_.size();
    if (c < 2 || pauseLayout) return;
    const double W = bounds().width(), H = bounds().height();
    double width = W;
    if (spaceType & 1) width -= spaceWidth;
    if (spaceType & 4) width -= spaceWidth;
    if (c >= 3 && (spaceType & 2)) width -= double(c - 2) * spaceWidth;
    const double cw = width / double(c - 1);
    double x = -cw;
    // Cells take their places at once: an implicit animation would grow them from nothing.
    platform::LayerTransaction::begin();
    platform::LayerTransaction::setDisableActions(true);
    for (size_t i = 0; i < c; ++i) {
        cells_[i]->setFrame(Rect(x, 0, cw, H));
        cells_[i]->setNeedsDisplay();
        x += cw;
        if ((i == 0 && (spaceType & 1)) || (i > 0 && (spaceType & 2))) x += spaceWidth;
    }
    platform::LayerTransaction::commit();
    setNeedsDisplay(true);
}

void ZEUINewsBar::drawRect(const Rect&) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || spaceWidth <= 0.1 || !spaceColor) return;
    ctx->setFillColor(*spaceColor);
    const double H = bounds().height();
    if (spaceType & 1) ctx->fillRect(Rect(0, 0, spaceWidth, H));
    // Starts at 1 because cell 0 is outside the view. The rule after the last cell falls on the
    // right edge rule if bit 4 is set, and otherwise begins at the view's edge, where it does not
    // show.
    if (spaceType & 2)
        for (size_t i = 1; i < cells_.size(); ++i) {
            const Rect f = cells_[i]->frame();
            ctx->fillRect(Rect(f.maxX(), f.y(), spaceWidth, H));
        }
    if (spaceType & 4) ctx->fillRect(Rect(bounds().width() - spaceWidth, 0, spaceWidth, H));
}

// Newer entries have higher indexes and stand further left. With a position of 5, cell 1 shows
// entry 4, cell 2 entry 3, and the outside cell 0 asks for entry 6. Entries outside the list or
// below theFirstValidDataIndex give nothing, which leaves the cell blank.
std::optional<std::string> ZEUINewsBar::InfoAtIndex(uint64_t index) const {
    const int64_t L = leftFirstVisibleItemIndex, F = theFirstValidDataIndex;
    if (L < 0) return std::nullopt;
    const int64_t entry = index == 0 ? L + 1 : L - int64_t(index);
    const auto& items = NewsHeadlines::shared().items();
    if (entry < 0 || entry < F || entry >= int64_t(items.size())) return std::nullopt;
    return items[size_t(entry)];
}

void ZEUINewsBar::drawCell(Layer& layer, platform::GraphicsContext& ctx) {
    // The handler knows only its layer, so the index is found by pointer. A layer no longer in
    // cells_ draws nothing.
    size_t index = 0;
    while (index < cells_.size() && cells_[index].get() != &layer) ++index;
    if (index == cells_.size()) return;
    std::string text;
    if (auto info = InfoAtIndex(index)) {
        const size_t cut = info->find(kSeparator);
        if (cut != std::string::npos) text = info->substr(0, cut);
    }
    // Only cell 1, the leftmost visible one, shows a query failure, in place of its headline.
    const std::optional<std::string> failure = index == 1 ? queryFailureText() : std::nullopt;
    if (failure) text = *failure;
    const Rect b = layer.bounds();
    ctx.save();
    if (const auto& back = appearance().backcolor) {
        ctx.setFillColor(*back);
        ctx.fillRect(b);
    }
    if (!text.empty()) {
        platform::TextAttributes attrs;
        attrs.font = appearance().font.value_or(platform::Font::systemFont(12));
        attrs.foreground = failure ? platform::Color(0.8, 0.1, 0.1, 1.0)
                                   : appearance().forecolor.value_or(platform::Color::blackColor());
        attrs.paragraph.alignment = platform::TextAlignment::kLeft;
        attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
        const double pt = attrs.font.pointSize();
        // Centres by point size and then shifts by 0.4 of it: height 30 with a 12 point font gives
        // 9 - 4.8 = 4.2.
        const double y = (b.height() - pt) / 2 - 0.4 * pt;
        platform::AttributedString(text, attrs)
            .drawInRect(ctx, Rect(textLeftPadding, y, b.width() - textLeftPadding - textRightPadding, b.height() - y));
    }
    ctx.restore();
}

std::string ZEUINewsBar::headline(const std::string& date, const std::string& title, const std::string& site,
                                  const std::string& snap) {
    // The part before the separator is what a cell draws, and the part after it is what
    // clickSnapInfo returns. Date D, title T, site S and snap P give "D T(S)", the separator, then
    // "P&_def_title=T".
    return fmt::format("{} {}({}){}{}{}{}", date, title, site, kSeparator, snap, "&_def_title=", title);
}

void ZEUINewsBar::dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>*,
                               uint8_t updateState) {
    // The first ticker to receive data while there is no source takes the role, before the update
    // state is looked at.
    if (!gSource.lock()) {
        if (!gHasSource) NewsHeadlines::shared().clear();
        gHasSource = true;
        gSource = std::static_pointer_cast<ZEUINewsBar>(shared_from_this());
        newsDataSource = true;
    }
    // Other tickers stop here, so rows enter the shared list through the source alone.
    if (gSource.lock().get() != this || (updateState != 3 && updateState != 4)) return;
    auto& list = NewsHeadlines::shared();
    const auto text = [&source](const char* field, int64_t row) {
        return source.getFieldStringValueWithName(field, row);
    };
    // The rows the source holds: the newest window of the answer.
    const int64_t first = source.firstrow, end = source.firstrow + int64_t(source.recordCount());
    for (int64_t row = first; row < end; ++row)
        list.add(headline(text("date", row), text("title", row), text("sitename", row),
                          text("newsnap", row)));
    if (leftFirstVisibleItemIndex < 0 && !list.items().empty()) {
        // Data before the first layout counts the cells the layout will make: with none counted the
        // lower bound would lie above every entry and the ticker would stay blank.
        const int64_t cells = int64_t(cells_.empty() && cellMinWidth > 1 ? cellCount() : cells_.size());
        leftFirstVisibleItemIndex = int64_t(list.items().size()) - 1;
        // With 10 entries and 4 cells the position is 9 and the lower bound 9 - 4 + 2 = 7: cells 1
        // and 2 show entries 8 and 7, and cell 3 stays blank until the next tick.
        theFirstValidDataIndex = int64_t(list.items().size()) < cells ? 0 : leftFirstVisibleItemIndex - cells + 2;
    }

    for (const auto& c : cells_) c->setNeedsDisplay();
    setNeedsDisplay(true);
}

void ZEUINewsBar::OnTimerFlash() {
    auto source = gSource.lock();
    if (source.get() != this && leftFirstVisibleItemIndex < 0 && source) {
        // One less than the source's position, because the increment at the end of this tick makes
        // up the difference. If the result is still negative, the tick stops below and the copy is
        // tried again next time.
        leftFirstVisibleItemIndex = source->leftFirstVisibleItemIndex - 1;
        theFirstValidDataIndex = source->theFirstValidDataIndex;
    }
    auto& list = NewsHeadlines::shared();
    // Before its first data a ticker has no scroll position to advance: a tick then would leave it
    // at entry 0 and keep the first headlines from ever showing.
    if (pauseLayout || leftFirstVisibleItemIndex < 0 || leftFirstVisibleItemIndex >= int64_t(list.items().size()))
        return;
    if (source.get() == this && int64_t(list.items().size()) > minCacheItemNumber && leftFirstVisibleItemIndex >= 21) {
        // Trims until the position is 20, so older headlines still fill the cells to the right.
        // From position 25, five entries go and both indexes drop by five, leaving the same
        // headlines in the same cells.
        for (int64_t k = leftFirstVisibleItemIndex - 20; k > 0; --k) {
            list.dropFirst();
            --leftFirstVisibleItemIndex;
            --theFirstValidDataIndex;
        }
    }
    // The pushes start from the headlines shown now: each cell's old headline leaves to the right
    // while the one from its left comes in, so the strip moves one cell as a whole.
    for (size_t i = cells_.size(); i-- > 0;) {
        auto push = platform::Transition::transition(platform::TransitionType::kPush,
                                                     platform::TransitionSubtype::kFromLeft);
        push->setDuration(1.0);
        push->setRemovedOnCompletion(true);
        cells_[i]->addAnimation(push, fmt::format("newsbar{}", i + 1));
    }
    ++leftFirstVisibleItemIndex;
    for (const auto& c : cells_) c->setNeedsDisplay();
    setNeedsDisplay(true);
}

// Returns -1 for a point in a rule or outside the cells.
int64_t ZEUINewsBar::cellAt(Point p) const {
    int64_t hit = -1;
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i]->frame().contains(p)) hit = int64_t(i);
    return hit;
}

void ZEUINewsBar::mouseDown(const platform::Event& e) {
    clickCellIndex = -1;
    for (const auto& c : cells_) c->removeAllAnimations();
    // Set before the base class handles the event, so code that it runs already finds the new
    // cell.
    clickCellIndex = cellAt(convertPointFromView(e.locationInWindow, nullptr));
    ZEUIView::mouseDown(e);
}

// The stored index names a cell, not a headline: after another tick the same cell stands for the
// next entry, so read this soon after the click. An empty result means no cell was hit, or its
// entry is absent or has no separator.
std::optional<std::string> ZEUINewsBar::clickSnapInfo() const {
    if (clickCellIndex < 0) return std::nullopt;
    auto info = InfoAtIndex(uint64_t(clickCellIndex));
    if (!info) return std::nullopt;
    const size_t cut = info->find(kSeparator);
    if (cut == std::string::npos) return std::nullopt;
    const size_t start = cut + std::string_view(kSeparator).size();
    const size_t end = info->find(kSeparator, start);
    return info->substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void ZEUINewsBar::viewDidSetFrameStyle() {
    ZEUIView::viewDidSetFrameStyle();
    for (const auto& c : cells_) c->setNeedsDisplay();
}

// The flag stops layout and ticks alike during the resize, so the position waits where it is.
void ZEUINewsBar::viewWillStartLiveResize() {
    pauseLayout = true;
    for (const auto& c : cells_) c->removeAllAnimations();
}

void ZEUINewsBar::viewDidEndLiveResize() {
    // Must be cleared before flashLayout, which returns at once while it is set.
    pauseLayout = false;
    flashLayout();
    setNeedsDisplay(true);
}

}  // namespace toolbars
