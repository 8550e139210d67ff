/*
 * Draws and runs the parts of a title area that a window paints itself: close, miniaturise and
 * zoom dots, resize strips along the borders, and a menu bar. Buttons and menus act on mouse
 * events, while a resize edge turns the drag's total travel into a new window frame between
 * beginLiveResize and endLiveResize. The menu bar derives layout, hit tests and drawing from the
 * same slots() result, so they agree on where a title lies. Because all of this is repeated during
 * a live resize, pictures, measured sizes and laid-out text are kept between draws.
 */
#include "platform/ui/WindowTitleArea.h"

#include <algorithm>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/KeptPictures.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace platform {

StandardWindowButton::StandardWindowButton(Kind kind, const Rect& frame) : View(frame), kind_(kind) {}

void StandardWindowButton::drawDot(GraphicsContext& ctx, Kind kind, bool pressed, const Rect& dot) {
    // Indexed by the Kind value, so the colours must stay in the enum's order: close, miniaturise,
    // zoom.
    static constexpr Color kFill[] = {Color::fromRGB255(255, 95, 87), Color::fromRGB255(254, 188, 46),
                                      Color::fromRGB255(40, 200, 64)};
    ctx.setFillColor(kFill[static_cast<int>(kind)]);
    ctx.fillPath(BezierPath::oval(dot));
    ctx.setStrokeColor(Color::fromRGB255(0, 0, 0, pressed ? 110 : 50));
    ctx.setLineWidth(0.5);
    // The inset is half the line width, which keeps the outline within the filled oval.
    ctx.strokePath(BezierPath::oval(dot.insetBy(0.25, 0.25)));
}

void StandardWindowButton::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    Rect b = bounds();
    // The dot is centred and never larger than kSize: a 20 by 16 button gets a dot of 12 at offset
    // (4, 2), and a smaller button shrinks it to its shorter side.
    const double d = std::min({b.width(), b.height(), kSize});
    Rect dot(b.x() + (b.width() - d) / 2, b.y() + (b.height() - d) / 2, d, d);
    // Every frame of a live resize draws each window's buttons: a copy of a kept picture costs a
    // fraction of filling and stroking two anti-aliased ovals.
    static KeptPictures pictures(16);
    const Kind kind = kind_;
    const bool pressed = pressed_;
    // Two characters name the look, such as "2p" for a pressed zoom button. Anything else that
    // comes to change the drawing must join the key, or an outdated picture would be reused.
    const std::string key{char('0' + static_cast<int>(kind)), pressed ? 'p' : 'u'};
    pictures.draw(ctx, key, dot, [&](GraphicsContext& c) { drawDot(c, kind, pressed, dot); });
}

void StandardWindowButton::mouseDown(const Event&) {
    pressed_ = true;
    setNeedsDisplay(true);
}

void StandardWindowButton::mouseUp(const Event& e) {
    if (!pressed_) return;
    // The pressed look is cleared before the position is tested, so a release outside the button
    // also restores it, just without acting.
    pressed_ = false;
    setNeedsDisplay(true);
    auto w = window();
    if (!w || !bounds().contains(convertPointFromView(e.locationInWindow, nullptr))) return;
    switch (kind_) {
        case Kind::kClose:
            w->performClose();
            break;
        case Kind::kMiniaturize:
            w->miniaturize();
            break;
        case Kind::kZoom:
            w->zoom();
            break;
    }
}

WindowResizeEdge::WindowResizeEdge(unsigned edges, const Rect& frame)
    : WindowFrameDragView(frame), edges_(edges) {
    setDrawsNothing(true);
}

// Only a plain top or bottom edge gets the up-down cursor. A corner also carries a left or right
// bit, so it shows the left-right one.
void WindowResizeEdge::resetCursorRects() {
    Cursor c = Cursor::kResizeLeftRight;
    if ((edges_ & (kTop | kBottom)) && !(edges_ & (kLeft | kRight))) c = Cursor::kResizeUpDown;
    addCursorRect(bounds(), c);
}

// Works in coordinates where y grows downwards. Dragging the left edge of a window at x 100, width
// 400, by 350 with a minimum width of 200 gives 50, raised to 200; x then becomes 500 - 200 = 300
// and the right edge stays at 500.
Rect WindowResizeEdge::resizedFrame(const Rect& start, unsigned edges, const Point& travel,
                                    const Size& minSize, const Size& maxSize) {
    double x = start.x(), y = start.y(), w = start.width(), h = start.height();
    if (edges & kRight) w += travel.x;
    if (edges & kLeft) w -= travel.x;
    if (edges & kBottom) h += travel.y;
    if (edges & kTop) h -= travel.y;
    // std::clamp needs its upper bound to be no lower than its lower one, so a maximum below the
    // minimum gives way to the minimum.
    w = std::clamp(w, minSize.width, std::max(minSize.width, maxSize.width));
    h = std::clamp(h, minSize.height, std::max(minSize.height, maxSize.height));
    // A moved left or top edge keeps the right or bottom edge in place.
    if (edges & kLeft) x = start.maxX() - w;
    // Taken from the clamped height, not from the travel; otherwise the window would slide once a
    // limit is reached.
    if (edges & kTop) y = start.maxY() - h;
    return {x, y, w, h};
}

bool WindowResizeEdge::beginDrag(Window& window, const Event&) {
    if (window.isZoomed()) return false;
    // Every step computes from this frame, so travel counts from the press and overshooting a
    // limit leaves no error behind when the pointer comes back.
    startFrame_ = window.frame();
    window.beginLiveResize();
    return true;
}

void WindowResizeEdge::dragBy(Window& window, const Point& travel) {
    window.setFrame(resizedFrame(startFrame_, edges_, travel, window.minSize(), window.maxSize()));
}

void WindowResizeEdge::endDrag(Window& window) {
    window.endLiveResize();
}

void layoutWindowResizeEdges(View& host) {
    // Corners are squares of twice the thickness and the strips fill the gaps between them: in an
    // 800 by 600 host the left strip runs from y 8 to 592 and is 4 wide, so no two areas overlap.
    constexpr double t = WindowResizeEdge::kThickness, c = 2 * WindowResizeEdge::kThickness;
    const Rect b = host.bounds();
    using E = WindowResizeEdge;
    const struct {
        unsigned edges;
        Rect frame;
    } places[] = {
        {E::kLeft, {0, c, t, b.height() - 2 * c}},
        {E::kRight, {b.width() - t, c, t, b.height() - 2 * c}},
        {E::kTop, {c, 0, b.width() - 2 * c, t}},
        {E::kBottom, {c, b.height() - t, b.width() - 2 * c, t}},
        {E::kLeft | E::kTop, {0, 0, c, c}},
        {E::kRight | E::kTop, {b.width() - c, 0, c, c}},
        {E::kLeft | E::kBottom, {0, b.height() - c, c, c}},
        {E::kRight | E::kBottom, {b.width() - c, b.height() - c, c, c}},
    };
    // Edges already on top in this order only move: taking them out and back in would change the
    // tree, which makes its whole constraint system be built again at every step of a live resize.
    constexpr size_t count = std::size(places);
    std::shared_ptr<WindowResizeEdge> top[count];
    {
        const std::vector<std::shared_ptr<View>>& now = host.subviews();
        // The last eight subviews must be the edges in exactly the order of places. A view added
        // above them, or a missing edge, leads to the slower path below.
        bool inPlace = now.size() >= count;
        for (size_t i = 0; inPlace && i < count; ++i) {
            top[i] = std::dynamic_pointer_cast<WindowResizeEdge>(now[now.size() - count + i]);
            inPlace = top[i] && top[i]->edges() == places[i].edges;
        }
        if (inPlace) {
            for (size_t i = 0; i < count; ++i) top[i]->setFrame(places[i].frame);
            return;
        }
    }
    std::vector<std::shared_ptr<WindowResizeEdge>> existing;
    // A copy, since removing and adding edges changes the host's own list. The existing vector
    // also holds a reference that keeps an edge alive while it has no superview.
    const std::vector<std::shared_ptr<View>> subviews = host.subviews();
    for (const auto& v : subviews)
        if (auto e = std::dynamic_pointer_cast<WindowResizeEdge>(v)) existing.push_back(e);
    for (const auto& place : places) {
        auto it = std::find_if(existing.begin(), existing.end(),
                               [&](const auto& e) { return e->edges() == place.edges; });
        std::shared_ptr<WindowResizeEdge> edge = it == existing.end() ? nullptr : *it;
        if (!edge)
            edge = std::make_shared<WindowResizeEdge>(place.edges, place.frame);
        else
            edge->removeFromSuperview();
        edge->setFrame(place.frame);
        host.addSubview(edge);  // on top of everything laid out before
    }
}

MenuBarView::MenuBarView() = default;

MenuBarView::MenuBarView(const Rect& frame) : View(frame) {}

void MenuBarView::setMenu(const std::shared_ptr<Menu>& menu) {
    menu_ = menu;
    // The highlight is an index into the menu, so it means nothing in the new one.
    highlighted_ = -1;
    setNeedsDisplay(true);
}

namespace {

// Measuring and drawing both take their attributes from here, which keeps the measured widths true
// to the drawn text.
TextAttributes titleAttributes(const MenuBarView& bar) {
    TextAttributes a;
    a.font = Font::systemFont(bar.fontSize);
    a.foreground = bar.textColor;
    return a;
}

// A submenu of nothing but separators counts as empty.
bool menuBarShowsSomething(const Menu& menu) {
    for (const auto& item : menu.items())
        if (!item->isHidden() && !item->isSeparatorItem()) return true;
    return false;
}

}  // namespace

// Slots lie side by side from x 0, and skipped items leave no gap, so a slot's position in the
// result can differ from its menu index. With a padding of 8, a title 30 wide takes 46 and the
// next begins at 46.
std::vector<MenuBarView::Slot> MenuBarView::slots() const {
    std::vector<Slot> out;
    if (!menu_) return out;
    double x = 0;
    for (long i = 0; i < menu_->numberOfItems(); ++i) {
        auto item = menu_->itemAtIndex(i);
        if (!item || item->isHidden() || item->title().empty()) continue;
        if (!item->hasSubmenu() && item->action().empty() && !item->hasHandler()) continue;
        // A submenu whose items are all hidden would open as an empty box.
        if (auto sub = item->submenu(); sub && !menuBarShowsSomething(*sub)) continue;
        const double w = titleSize(item->title()).width + 2 * itemPadding;
        out.push_back({i, Rect(x, 0, w, bounds().height())});
        x += w;
    }
    return out;
}

Size MenuBarView::titleSize(const std::string& title) const {
    // The font size is the only setting that changes a measurement, so colour is not compared. The
    // size check keeps changing titles from growing the list without end.
    if (titleSizesFontSize_ != fontSize || titleSizes_.size() > 64) {
        titleSizes_.clear();
        titleSizesFontSize_ = fontSize;
    }
    for (const auto& [text, size] : titleSizes_)
        if (text == title) return size;
    const Size size = AttributedString(title, titleAttributes(*this)).size();
    titleSizes_.emplace_back(title, size);
    return size;
}

double MenuBarView::intrinsicWidth() const {
    auto s = slots();
    return s.empty() ? 0 : s.back().rect.maxX();
}

bool MenuBarView::openItemAtIndex(long index) {
    auto item = menu_ ? menu_->itemAtIndex(index) : nullptr;
    if (!item || item->isHidden()) return false;
    Rect rect;
    for (const auto& s : slots())
        if (s.index == index) rect = s.rect;
    if (auto sub = item->submenu()) {
        highlighted_ = index;
        setNeedsDisplay(true);
        // Holds a reference to the bar across the popup call, whose handlers might drop the last
        // other one. The bar must therefore be owned by a shared_ptr.
        auto self = std::static_pointer_cast<View>(shared_from_this());
        sub->update();
        sub->popUpMenuPositioningItem(nullptr, {rect.x(), rect.maxY()}, self);
        highlighted_ = -1;
        setNeedsDisplay(true);
        return true;
    }
    return item->perform();
}

// Claims the whole bounds just when drawRect fills them with a fully opaque ground; the two
// conditions must stay in step.
Rect MenuBarView::opaqueRect() {
    return groundColor && groundColor->alpha() >= 1 ? bounds() : Rect();
}

void MenuBarView::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    const std::vector<Slot> shown = slots();
    // Without an opaque ground the result depends on what lies beneath, so the titles are painted
    // directly and no picture is kept.
    if (!groundColor || groundColor->alpha() < 1) return paintTitles(ctx, shown);
    // The look: the ground, the colours, the font and the titles where they lie.
    std::string key;
    for (const Color& c : {*groundColor, textColor, highlightColor})
        for (double v : {c.red(), c.green(), c.blue(), c.alpha()}) KeptPictures::appendBits(key, v);
    for (double v : {fontSize, itemPadding, bounds().width(), bounds().height()}) KeptPictures::appendBits(key, v);
    KeptPictures::appendBits(key, highlighted_);
    for (const Slot& s : shown) {
        for (double v : {s.rect.x(), s.rect.y(), s.rect.width(), s.rect.height()}) KeptPictures::appendBits(key, v);
        const std::string title = menu_->itemAtIndex(s.index)->title();
        // The length goes before the text so that neighbouring titles cannot run together: "ab",
        // "c" and "a", "bc" give different keys.
        KeptPictures::appendBits(key, title.size());
        key += title;
    }
    picture_.draw(ctx, key, bounds(), [&](GraphicsContext& c) {
        c.setFillColor(*groundColor);
        c.fillRect(bounds());
        paintTitles(c, shown);
    });
}

void MenuBarView::paintTitles(GraphicsContext& ctx, const std::vector<Slot>& shown) {
    // Text is matched by slot position, so hiding an item shifts the later titles and has them
    // laid out again once.
    drawnTitles_.resize(shown.size());
    for (size_t k = 0; k < shown.size(); ++k) {
        const Slot& s = shown[k];
        if (s.index == highlighted_) {
            ctx.setFillColor(highlightColor);
            ctx.fillPath(BezierPath::roundedRect(s.rect.insetBy(1, 3), 4, 4));
        }
        std::string title = menu_->itemAtIndex(s.index)->title();
        const Size size = titleSize(title);
        DrawnTitle& drawn = drawnTitles_[k];
        if (drawn.title != title || !(drawn.colour == textColor) || drawn.fontSize != fontSize) {
            drawn.text = AttributedString(title, titleAttributes(*this));
            // The title is moved from last, after its size and its laid-out text have been taken.
            drawn.title = std::move(title);
            drawn.colour = textColor;
            drawn.fontSize = fontSize;
        }
        drawn.text.drawAtPoint(ctx,
                               {s.rect.x() + itemPadding, s.rect.y() + (s.rect.height() - size.height) / 2});
    }
}

void MenuBarView::mouseDown(const Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    for (const auto& s : slots())
        if (s.rect.contains(p)) {
            openItemAtIndex(s.index);
            return;
        }
}

}  // namespace platform
