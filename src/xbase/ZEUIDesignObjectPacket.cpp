/*
 * Works out where a designed object sits in its container and passes that place on to the live
 * view or panel cell. A record keeps a frame and, per edge, an optional anchor: setObjectFrame
 * turns anchors into a frame and applies it, while calcEdgeValueAtStyle goes the other way and
 * derives anchor values from the frame. The editor functions lay out one handle per anchor index,
 * and hittestInRect toggles the anchor under a click. The remaining functions walk nested
 * containers, where an object that is both a view and a message delegate lists further records
 * with frames in its own coordinates. Objects and containers are held weakly, so each use locks
 * them first and has a fallback for one that has gone.
 */
#include "xbase/ZEUIDesignObjectPacket.h"

#include <cmath>

#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"
#include "xbase/XMessageDelegate.h"
#include "xbase/XSQLDataDelegate.h"

namespace xbase {

// Setting "object" by name goes through setObject as well, which keeps the cached delegate in
// step.
HX_CLASS(ZEUIDesignObjectPacket) {
    c.declare({
        property("object", &ZEUIDesignObjectPacket::object, &ZEUIDesignObjectPacket::setObject),
        property("stringObjectID", &ZEUIDesignObjectPacket::stringObjectID),
        property("stringObjectName", &ZEUIDesignObjectPacket::stringObjectName),
        property("windowID", &ZEUIDesignObjectPacket::windowID),
        property("rectFrame", &ZEUIDesignObjectPacket::rectFrame),
        property("rectPostionInMainFrame", &ZEUIDesignObjectPacket::rectPostionInMainFrame),
        method("setSuperView:", &ZEUIDesignObjectPacket::setSuperView),
        method("setRectFrame:inView:", &ZEUIDesignObjectPacket::setRectFrame),
        method("setObjectFrame:", &ZEUIDesignObjectPacket::setObjectFrame),
    });
}

HX_CLASS(ZEUIDesignObjectsTreePacket) {
    c.declare({
        property("grade", &ZEUIDesignObjectsTreePacket::grade),
        property("objectPacket", &ZEUIDesignObjectsTreePacket::objectPacket),
        property("expended", &ZEUIDesignObjectsTreePacket::expended),
        property("subObjectsCount", &ZEUIDesignObjectsTreePacket::subObjectsCount),
        property("typeOfImage", &ZEUIDesignObjectsTreePacket::typeOfImage),
    });
}

HX_CLASS(XActionSDBUpdatePacket) {
    c.declare({
        property("operation", &XActionSDBUpdatePacket::operation),
        property("isMenu", &XActionSDBUpdatePacket::isMenu),
        property("actionName", &XActionSDBUpdatePacket::actionName),
        property("tbName", &XActionSDBUpdatePacket::tbName),
        property("sdbSentence", &XActionSDBUpdatePacket::sdbSentence),
    });
}

// The raw delegate_ points into the object held by object_, so the two must change together. A
// null object clears both.
void ZEUIDesignObjectPacket::setObject(const std::shared_ptr<platform::Object>& object) {
    object_ = object;
    delegate_ = dynamic_cast<XSQLDataDelegate*>(object.get());
}

// An anchored edge overrides the frame given here: with only the left edge anchored at 10 points,
// a frame at x = 50 ends up at x = 10.
void ZEUIDesignObjectPacket::setRectFrame(const platform::Rect& frame,
                                          const std::shared_ptr<platform::View>& container) {
    rectFrame = frame;
    setObjectFrame(container);
}

ZEUIDesignObjectPacket::ZEUIDesignObjectPacket(const std::shared_ptr<platform::Object>& object,
                                               const platform::Rect& frame, const platform::Class* viewClass,
                                               const platform::Class* propertyClass, int64_t type,
                                               int64_t styleMask)
    : rectFrame(frame), viewClass(viewClass), propertyClass(propertyClass), type(type), styleMask(styleMask) {
    // Goes through the setter so that the delegate cast is cached too. The container is not set
    // here; a panel cell needs setSuperView before its anchors have bounds to work against.
    setObject(object);
}

bool ZEUIDesignObjectPacket::getEdgeStyleMasksAtStyle(int64_t i) const {
    if (i < 0 || i >= 8) return false;
    // Index 6, for example, is edge 2 (left) and asks for kind 2, percent.
    return edgeStyle[i % 4] == (i < 4 ? 1 : 2);
}

void ZEUIDesignObjectPacket::setEdgeStyleMasks(bool on, int64_t i) {
    if (i < 0 || i >= 8) return;
    // Clearing ignores the kind: switching off index 2 also frees a left edge that was anchored in
    // percent.
    edgeStyle[i % 4] = on ? (i < 4 ? 1 : 2) : 0;
}

// A view is measured against its actual superview, a panel cell against the recorded container.
// With neither, the empty rectangle makes both extents 0 in the anchor arithmetic.
platform::Rect ZEUIDesignObjectPacket::getObjectFrame() const {
    auto target = object();
    if (auto* view = dynamic_cast<platform::View*>(target.get())) {
        auto super = view->superview();
        return super ? super->bounds() : platform::Rect{};
    }
    if (target && target->respondsToSelector("setRectCell:"))
        if (auto owner = superView()) return owner->bounds();
    return {};
}

// Unlike getObjectFrame, this asks the recorded container first, and an object that is no view
// falls back to its own frame instead of an empty one.
platform::Rect ZEUIDesignObjectPacket::getSuperViewBounds() const {
    if (auto owner = superView()) return owner->bounds();
    auto target = object();
    if (auto* view = dynamic_cast<platform::View*>(target.get())) {
        auto super = view->superview();
        return super ? super->bounds() : platform::Rect{};
    }
    return rectFrame;
}

platform::Rect ZEUIDesignObjectPacket::getRectFrame() {
    auto target = object();
    // A panel cell keeps its own rectangle.
    if (target && target->respondsToSelector("setRectCell:")) {
        const platform::Value cell = target->valueForKey("rectCell");
        // An answer that is not a rectangle leaves the stored frame as it was.
        if (cell.type() == platform::Value::Type::Rect) rectFrame = cell.rect();
    }
    return rectFrame;
}

namespace {

// A share of an extent; an extent of zero (or less) gives 0, never NaN.
double percentOf(double percent, double extent) {
    return extent > 0 ? percent / 100 * extent : 0;
}
// The inverse of percentOf: 50 in an extent of 200 is 25 percent, and percentOf turns that back
// into 50.
double percentIn(double length, double extent) {
    return extent > 0 ? length * 100 / extent : 0;
}

}  // namespace

platform::Rect ZEUIDesignObjectPacket::calcFrameFromEdgeValue() {
    if (!edgeStyle[0] && !edgeStyle[1] && !edgeStyle[2] && !edgeStyle[3]) return rectFrame;
    const platform::Rect b = getObjectFrame();
    // These are the container's far edges, not its size; the two are equal when its bounds start
    // at 0.
    const double w = b.x() + b.width(), h = b.y() + b.height();
    platform::Rect& r = rectFrame;
    const auto at = [&](int edge, double extent) {
        return edgeStyle[edge] == 1 ? edgeValue[edge] : percentOf(edgeValue[edge + 4], extent);
    };
    // The top must be settled before the bottom, whose stretch case uses the new origin. In a
    // container 300 high, top 20 and bottom 30 give height 250; with the bottom alone, an object
    // 40 high keeps its height and moves to y = 230.
    if (edgeStyle[0]) r.origin.y = at(0, h);
    if (edgeStyle[1]) {
        if (edgeStyle[0])
            r.size.height = h - at(1, h) - r.origin.y;
        else
            r.origin.y = h - r.size.height - at(1, h);
    }
    // Same order across: left first, then the right edge either stretches the width or moves the
    // object.
    if (edgeStyle[2]) r.origin.x = at(2, w);
    if (edgeStyle[3]) {
        if (edgeStyle[2])
            r.size.width = w - at(3, w) - r.origin.x;
        else
            r.origin.x = w - r.size.width - at(3, w);
    }
    return r;
}

// Measures the present frame whether or not the edge is anchored. A frame at y = 20, 40 high, in a
// container 200 high has top 20, bottom 140, and in percent 10 and 70.
void ZEUIDesignObjectPacket::calcEdgeValueAtStyle(int64_t i) {
    if (i < 0 || i >= 8) return;
    const platform::Rect b = getObjectFrame();
    const double w = b.x() + b.width(), h = b.y() + b.height();
    const platform::Rect& r = rectFrame;
    const double values[8] = {r.y(),
                              h - (r.y() + r.height()),
                              r.x(),
                              w - (r.x() + r.width()),
                              percentIn(r.y(), h),
                              percentIn(h - (r.y() + r.height()), h),
                              percentIn(r.x(), w),
                              percentIn(w - (r.x() + r.width()), w)};
    edgeValue[i] = values[i];
}

void ZEUIDesignObjectPacket::calcEdgeValueFromFrame() {
    for (int64_t i = 0; i < 8; ++i) calcEdgeValueAtStyle(i);
}

// Sides lose a fifth plus 10, top and bottom a fifth, all in whole points: a 100 x 100 area leaves
// 40 x 60 at (30, 20).
platform::Rect ZEUIDesignObjectPacket::getRectInEdge(const platform::Rect& r) {
    const double dx = std::trunc(r.width() / 5 + 10), dy = std::trunc(r.height() / 5);
    return {r.x() + dx, r.y() + dy, r.width() - 2 * dx, r.height() - 2 * dy};
}

// Handles 0 to 3 lie in the margin around the inner box, 4 to 7 inside it, reaching from its edges
// towards the centre. In a 100 x 100 area handle 0 is 12 x 16 at (44, 2) and handle 4 is 12 x 20
// at (44, 22). The inner ones stop 8 short of the centre, which keeps them clear of the 10 point
// centre box. A small area can give negative sizes, which hittestInRect skips.
platform::Rect ZEUIDesignObjectPacket::getRectResize(int64_t i, const platform::Rect& r) {
    const platform::Rect in = getRectInEdge(r);
    const double cx = std::trunc(r.x() + r.width() * 0.5), cy = std::trunc(r.y() + r.height() * 0.5);
    const double gapY = in.y() - r.y() - 4, gapX = in.x() - r.x() - 4;
    switch (i) {
        case 0: return {cx - 6, r.y() + 2, 12, gapY};
        case 1: return {cx - 6, in.y() + in.height() + 2, 12, gapY};
        case 2: return {r.x() + 2, cy - 6, gapX, 12};
        case 3: return {in.x() + in.width() + 2, cy - 6, gapX, 12};
        case 4: return {cx - 6, in.y() + 2, 12, in.height() * 0.5 - 10};
        case 5: return {cx - 6, in.y() + in.height() * 0.5 + 8, 12, in.height() * 0.5 - 10};
        case 6: return {in.x() + 2, cy - 6, in.width() * 0.5 - 10, 12};
        case 7: return {in.x() + in.width() * 0.5 + 8, cy - 6, in.width() * 0.5 - 10, 12};
        default: return in;
    }
}

// Each 50 x 20 field sits beside its handle, and opposite edges use opposite sides: the top field
// starts 8 right of the centre line, the bottom one ends 8 left of it (58 = 50 + 8).
platform::Rect ZEUIDesignObjectPacket::getRectEditResize(int64_t i, const platform::Rect& r) {
    const platform::Rect h = getRectResize(i, r);
    const double cx = std::trunc(r.x() + r.width() * 0.5), cy = std::trunc(r.y() + r.height() * 0.5);
    switch (i) {
        case 0: return {cx + 8, r.y() + 2, 50, 20};
        case 1: return {cx - 58, r.y() + r.height() - 2 - 20, 50, 20};
        case 2: return {r.x() + 2, cy - 26, 50, 20};
        case 3: return {r.x() + r.width() - 2 - 50, cy + 6, 50, 20};
        case 4: return {cx + 8, h.y() + 2, 50, 20};
        case 5: return {cx - 58, h.y() + h.height() - 2 - 20, 50, 20};
        case 6: return {h.x() + 2, cy - 26, 50, 20};
        case 7: return {h.x() + h.width() - 2 - 50, cy + 6, 50, 20};
        default: return h;
    }
}

int64_t ZEUIDesignObjectPacket::hittestInRect(const platform::Rect& r, const platform::Point& p) {
    for (int64_t i = 0; i < 8; ++i) {
        const platform::Rect h = getRectResize(i, r);
        // A negative size (an editor too small) hits nothing.
        if (h.width() < 0 || h.height() < 0 || !platform::pointInRectInclusive(p, h)) continue;
        // The value is taken from the current frame right after the toggle, so a newly anchored
        // edge holds the object where it is. The frame itself is not touched here.
        setEdgeStyleMasks(!getEdgeStyleMasksAtStyle(i), i);
        calcEdgeValueAtStyle(i);
        return 1;
    }
    const platform::Rect centre{r.x() + r.width() * 0.5 - 5, r.y() + r.height() * 0.5 - 5, 10, 10};
    if (!platform::pointInRectInclusive(p, centre)) return 0;
    // The top edge's point anchor decides for all four. If it is off, every edge is pinned at 0
    // points and the next placement fills the container; if it is on, all edges are freed, percent
    // anchors included.
    const bool pin = !getEdgeStyleMasksAtStyle(0);
    for (int64_t i = 0; i < 4; ++i) {
        setEdgeStyleMasks(pin, i);
        edgeValue[i] = 0;
    }
    return 2;
}

// The computed frame is also stored in the record, even when the object has gone and there is
// nothing left to place.
platform::Rect ZEUIDesignObjectPacket::setObjectFrame(const std::shared_ptr<platform::View>& container) {
    // The edge anchors win over the stored frame; an object without anchors keeps it.
    const platform::Rect frame = calcFrameFromEdgeValue();
    auto target = object();
    if (auto* view = dynamic_cast<platform::View*>(target.get())) {
        view->setFrame(frame);
    } else if (target && target->respondsToSelector("setRectCell:")) {
        const platform::Value arg(frame);
        target->performSelector("setRectCell:", std::span<const platform::Value>(&arg, 1));
        // Given a container, the redraw is left to the caller.
        if (!container)
            if (auto owner = superView()) owner->setNeedsDisplay(true);
    }
    return frame;
}

namespace {

// The container object's view and its design objects; nothing for any other object.
struct Container {
    // Holds the object for as long as this struct lives; the raw pointers below are valid only
    // that long.
    std::shared_ptr<platform::Object> live;
    platform::View* view = nullptr;
    XMessageDelegate* delegate = nullptr;
    const XMessageDelegate::Packets* subs = nullptr;
};

Container containerOf(const ZEUIDesignObjectPacket& packet) {
    Container c;
    c.live = packet.object();
    // Most objects hold none: the cross cast that tells is made first, and the view's only for those.
    c.delegate = dynamic_cast<XMessageDelegate*>(c.live.get());
    if (!c.delegate) return c;
    c.view = dynamic_cast<platform::View*>(c.live.get());
    // The list is set only when the view is too, so callers that find subs non-null may use view
    // without another check.
    if (c.view) c.subs = c.delegate->designObjects();
    return c;
}

// A point of the container view's superview in the container view's own coordinates.
platform::Point intoView(const platform::View& view, const platform::Point& p) {
    auto super = view.superview();
    // Without a superview the frame's origin is simply taken off: (35, 50) in a view at (30, 40)
    // becomes (5, 10).
    return super ? view.convertPointFromView(p, super.get()) : p - view.frame().origin;
}

}  // namespace

// Builds the flat list depth first: each row is appended before its own sub-objects, which follow
// it one grade deeper. The caller's row is not appended, and its count is added to rather than
// reset, so it should come in at 0.
void XMessageDelegate::addSubObjectsToTree(ObjectsTree& list,
                                           const std::shared_ptr<ZEUIDesignObjectsTreePacket>& row) {
    if (!row) return;
    row->typeOfImage = 0;
    const Packets* subs = designObjects();
    if (!subs) return;
    for (const auto& packet : *subs) {
        auto sub = std::make_shared<ZEUIDesignObjectsTreePacket>();
        sub->objectPacket = packet;
        sub->grade = row->grade + 1;
        // Stands for a plain object; when the recursion below runs this same function for the row,
        // it puts 0 here again.
        sub->typeOfImage = 5;
        sub->expended = true;
        list.push_back(sub);
        row->subObjectsCount += 1;
        if (auto* inner = packet ? dynamic_cast<XMessageDelegate*>(packet->object().get()) : nullptr) {
            inner->addSubObjectsToTree(list, sub);
        }
        // Has to follow the recursion, which fills in the count below this row. Two sub-objects,
        // one of them holding three, add up to 5.
        row->subObjectsCount += sub->subObjectsCount;
    }
}

void ZEUIDesignObjectPacket::convertObjectsRectToMainView(const platform::View& mainView) {
    const Container c = containerOf(*this);
    if (!c.subs) return;
    // Every sub-object goes through the same two transforms: taken once, applied as converting does.
    const platform::AffineTransform toWindow = c.view->transformToWindow();
    // Inverted once, this leads from window coordinates back into the main view.
    const platform::AffineTransform fromWindow = mainView.transformToWindow().inverted();
    for (const auto& sub : *c.subs) {
        if (!sub) continue;
        sub->rectPostionInMainFrame = fromWindow.apply(toWindow.apply(sub->rectFrame));
        // The deeper level starts from its own container's transform, so nothing accumulates from
        // level to level. A sub-object that is no container returns at once.
        sub->convertObjectsRectToMainView(mainView);
    }
}

// Searches depth first and compares the target by address only, without reading it. A negative
// size means "not found" on the way back up, so the rectangle passed in must not have one itself.
platform::Rect ZEUIDesignObjectPacket::convertRect(const platform::Rect& rect, const platform::View& mainView,
                                                   const ZEUIDesignObjectPacket* target) const {
    const Container c = containerOf(*this);
    if (c.subs)
        for (const auto& sub : *c.subs) {
            if (!sub) continue;
            if (sub.get() == target) return c.view->convertRectFromView(rect, &mainView);
            const platform::Rect found = sub->convertRect(rect, mainView, target);
            if (found.width() >= 0 && found.height() >= 0) return found;
        }
    return {0, 0, -1, -1};
}

std::shared_ptr<ZEUIDesignObjectPacket> ZEUIDesignObjectPacket::getSubObjectAtPoint(const platform::Point& p,
                                                                                    bool onlyView) const {
    const Container c = containerOf(*this);
    if (!c.subs) return nullptr;
    // The point arrives in the coordinates of the container's superview; the frames below are in
    // the container's own.
    const platform::Point q = intoView(*c.view, p);
    // Backwards, because later entries count as lying in front; the first one hit ends the search.
    for (auto it = c.subs->rbegin(); it != c.subs->rend(); ++it) {
        const auto& sub = *it;
        if (!sub) continue;
        auto object = sub->object();
        auto* view = dynamic_cast<platform::View*>(object.get());
        if (onlyView && !view) continue;
        // A view is tested by its live frame, which may have moved since it was recorded; other
        // objects have only the recorded one.
        if (!platform::pointInRectInclusive(q, view ? view->frame() : sub->rectFrame)) continue;
        // For the sub-object, q is again a point in its superview's coordinates, just what the
        // call expects.
        auto deeper = sub->getSubObjectAtPoint(q, onlyView);
        return deeper ? deeper : sub;
    }
    return nullptr;
}

std::shared_ptr<ZEUIDesignObjectPacket> ZEUIDesignObjectPacket::addSubObject(
    const std::shared_ptr<platform::Object>& entry, const platform::Point& p,
    const std::shared_ptr<platform::View>& mainView, int64_t order) {
    const Container c = containerOf(*this);
    // Checks the delegate rather than the list, so a container that has no list yet can still take
    // its first sub-object.
    if (!c.view || !c.delegate) return nullptr;
    return c.delegate->addSubObject(entry, intoView(*c.view, p), mainView, order);
}

}  // namespace xbase
