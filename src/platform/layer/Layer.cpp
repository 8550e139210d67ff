/*
 * Keeps a tree of layers, animates changes to them and paints them. An animatable setter stores
 * the final value at once and passes old and new to runAction, which may add an animation; drawing
 * then asks animatedValue for the value in between. Adding, removing, stepping and drawing share
 * one list of animations. A layer must be owned by a shared_ptr, because linking and animating
 * take shared_from_this. Painting enters at render, which turns a running transition into one or
 * two passes of renderAt, and renderAt calls render for the sublayers.
 */
#include "platform/layer/Layer.h"
#include "platform/object/ClassBuilder.h"

#include <algorithm>
#include <cmath>

#include "platform/RunLoop.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/layer/AnimationDriver.h"
#include "platform/layer/LayerTransaction.h"
#include "platform/layer/Transition.h"
#include "platform/ui/View.h"

namespace platform {

HX_CLASS(Layer) {
    c.declare({
        property("bounds", &Layer::bounds, &Layer::setBounds),
        property("position", &Layer::position, &Layer::setPosition),
        property("anchorPoint", &Layer::anchorPoint, &Layer::setAnchorPoint),
        property("frame", &Layer::frame, &Layer::setFrame),
        property("opacity", &Layer::opacity, &Layer::setOpacity),
        property("hidden", &Layer::isHidden, &Layer::setHidden),
        property("backgroundColor", &Layer::backgroundColor, &Layer::setBackgroundColor),
        property("borderColor", &Layer::borderColor, &Layer::setBorderColor),
        property("borderWidth", &Layer::borderWidth, &Layer::setBorderWidth),
        property("cornerRadius", &Layer::cornerRadius, &Layer::setCornerRadius),
        property("masksToBounds", &Layer::masksToBounds, &Layer::setMasksToBounds),
        property("name", &Layer::name, &Layer::setName),
        readonly("superlayer", &Layer::superlayer),
    });
}

namespace {
// The same clock the driver's tick reads, so start times and step times can be compared.
int64_t now() { return RunLoop::main().nowMs(); }
}  // namespace

Layer::~Layer() {
    // Animations that never ended still tell their delegates and transactions.
    auto running = std::move(animations_);
    // The list was moved out first, so the loop runs over a local that callbacks cannot reach.
    for (auto& [key, a] : running) a->notifyStop(false);
}

// With the anchor at (0.5, 0.5), position (50, 40) and a 100 by 20 bounds give a frame at (0, 30).
Rect Layer::frameFor(const Point& position, const Rect& bounds) const {
    return Rect(position.x - anchor_.x * bounds.width(), position.y - anchor_.y * bounds.height(), bounds.width(),
                bounds.height());
}

// The frame is derived from the bounds, position and anchor: each of them changing brackets a change
// of the frame, and nested brackets make one notification.
void Layer::setBounds(const Rect& bounds) {
    if (bounds == bounds_) return;
    FrameChange frame(*this);
    // Copied before the change overwrites it, as the animation needs both ends.
    Rect old = bounds_;
    changeProperty("bounds", bounds_, bounds);
    runAction("bounds", old, bounds);
}

void Layer::setPosition(const Point& position) {
    if (position == position_) return;
    FrameChange frame(*this);
    Point old = position_;
    changeProperty("position", position_, position);
    runAction("position", old, position);
}

// The position stays, so moving the anchor shifts the frame. No action runs: this change is not
// animated.
void Layer::setAnchorPoint(const Point& p) {
    if (p == anchor_) return;
    FrameChange frame(*this);
    changeProperty("anchorPoint", anchor_, p);
}

void Layer::setFrame(const Rect& frame) {
    // Inverse of frameFor: a frame at (0, 30) of 100 by 20 with a centred anchor puts the position
    // at (50, 40).
    Point position{frame.x() + anchor_.x * frame.width(), frame.y() + anchor_.y * frame.height()};
    // The bounds origin is kept, since a frame says nothing about how the content is shifted
    // inside it.
    Rect bounds(bounds_.origin, frame.size);
    const bool boundsChanged = !(bounds == bounds_), positionChanged = !(position == position_);
    if (!boundsChanged && !positionChanged) return;
    // One bracket of the frame for both parts, as a view's layout pass sets them together, and one
    // request to redraw for both.
    FrameChange change(*this);
    if (boundsChanged) {
        Rect old = bounds_;
        // Notified by hand instead of through changeProperty, which leaves the redraw request to
        // the single propertyDidChange at the end.
        willChangeValueForKey("bounds");
        bounds_ = bounds;
        didChangeValueForKey("bounds");
        if (mayRunAction()) runAction("bounds", old, bounds);
    }
    if (positionChanged) {
        Point old = position_;
        willChangeValueForKey("position");
        position_ = position;
        didChangeValueForKey("position");
        if (mayRunAction()) runAction("position", old, position);
    }
    propertyDidChange("frame");
}

// Clamped before it is compared and stored, so 1.7 on a fully opaque layer is no change and
// animates nothing. The action gets the clamped value as well.
void Layer::setOpacity(double opacity) {
    double old = opacity_;
    if (changeProperty("opacity", opacity_, std::clamp(opacity, 0.0, 1.0))) runAction("opacity", old, opacity_);
}

void Layer::setHidden(bool hidden) { changeProperty("hidden", hidden_, hidden); }

void Layer::setBackgroundColor(std::optional<Color> c) {
    // No background animates as the clear colour, because an animation value cannot be empty; the
    // stored property stays empty.
    Color old = background_.value_or(Color::clearColor());
    if (changeProperty("backgroundColor", background_, c))
        runAction("backgroundColor", old, c.value_or(Color::clearColor()));
}

Layer::FrameChange::FrameChange(Layer& layer) : layer_(layer) { layer_.willChangeValueForKey("frame"); }
Layer::FrameChange::~FrameChange() { layer_.didChangeValueForKey("frame"); }

// Decides what a change plays, in this order: nothing if the transaction disables actions, then
// the action set for the key, then the implicit animation if the layer allows it and has no view.
void Layer::runAction(const std::string& key, AnimatableValue from, AnimatableValue to) {
    if (LayerTransaction::disableActions()) return;
    auto action = actions_.find(key);
    if (action != actions_.end()) {
        // A clone is started, so the stored action can serve later changes. A null entry plays
        // nothing, and the return below keeps the implicit animation out too.
        if (action->second) addAnimation(action->second->clone(), key);
        return;
    }
    // A view's layer animates nothing by itself: asked without taking a reference to the view.
    if (!implicit_ || !host_.expired()) return;
    // Start from what is shown now, so a change in the middle of an animation does not jump.
    if (auto shown = animatedValue(key)) from = *shown;
    auto a = BasicAnimation::animationWithKeyPath(key);
    // If a linear fade from 1 to 0 is halfway when opacity is set back to 1, this one runs from
    // 0.5 to 1.
    a->setFromValue(from);
    a->setToValue(to);
    // Uses the property name as the key, so it replaces the animation already running for that
    // property.
    addAnimation(a, key);
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertSublayer(layer, sublayers_.size()); }

// Silently ignores null, the layer itself and its ancestors. A layer that already has a
// superlayer, even this one, is moved and not duplicated.
void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, size_t index) {
    if (!layer || layer.get() == this) return;
    for (auto p = superlayer(); p; p = p->superlayer())
        if (p == layer) return;  // no cycles
    // The argument may refer to an element of the very list that the removal changes, so a
    // reference of our own is held.
    std::shared_ptr<Layer> keep = layer;
    keep->removeFromSuperlayer();
    // The index is limited after the removal: re-adding one of three sublayers passes 3, but two
    // are left, so it goes in at 2.
    sublayers_.insert(sublayers_.begin() + std::min(index, sublayers_.size()), keep);
    keep->superlayer_ = sharedLayer();
    setNeedsDisplay();
}

void Layer::setSublayers(const std::vector<std::shared_ptr<Layer>>& layers) {
    // A copy, because each removal erases from sublayers_.
    auto old = sublayers_;
    for (auto& l : old) l->removeFromSuperlayer();
    for (auto& l : layers) addSublayer(l);
}

void Layer::removeFromSuperlayer() {
    auto s = superlayer();
    if (!s) return;
    // Asked of the superlayer, whose path to the view does not depend on the link about to be cut.
    s->setNeedsDisplay();
    std::erase(s->sublayers_, sharedLayer());
    superlayer_.reset();
}

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key) {
    if (!animation) return;
    // One animation per key: the previous one is told it stopped unfinished before the new one
    // starts.
    removeAnimationForKey(key);
    if (auto* t = dynamic_cast<Transition*>(animation.get())) {
        auto host = host_.lock();
        // Prefers what the last display pass showed. Without one, a view's layer counts as visible
        // if neither the view nor an ancestor is hidden, and a free layer goes by its own flag.
        t->setWasVisible(displayedVisible_.value_or(host ? !host->isHiddenOrHasHiddenAncestor() : !hidden_));
        // The old look is captured now, while the draw handler can still produce it; a layer that
        // was not visible has none to leave with.
        if (t->wasVisible()) t->setBefore(drawnLook());
    }
    // Started before it is listed, so drawing and stepping find it with its start time set.
    animation->start(now(), LayerTransaction::animationDuration());
    LayerTransaction::animationStarted(*animation);
    animations_.emplace_back(key, animation);
    AnimationDriver::shared().layerHasAnimations(sharedLayer());
    setNeedsDisplay();
}

std::shared_ptr<Image> Layer::drawnLook() {
    if (!draw_ || host_.lock()) return nullptr;
    // Twice the points: sharp on double-density screens as well.
    constexpr double kScale = 2;
    // Rounded up so that a partial pixel is kept: 100.3 points wide becomes 201 pixels.
    const int w = int(std::ceil(bounds_.width() * kScale)), h = int(std::ceil(bounds_.height() * kScale));
    // The product is taken in 64 bits, as two large ints could overflow before the limit is
    // checked.
    if (w < 1 || h < 1 || int64_t(w) * h > Image::kMaxPixels) return nullptr;
    Bitmap bitmap(w, h);
    {
        GraphicsContext ctx(bitmap);
        GraphicsContext::Scope scope(ctx);
        ctx.scale(kScale, kScale);
        // Moves the bounds origin to the bitmap's corner, since the handler draws in bounds
        // coordinates.
        ctx.translate(-bounds_.x(), -bounds_.y());
        draw_(*this, ctx);
    }
    bitmap.markDirty();
    return Image::fromBitmap(bitmap);
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const {
    for (auto& [k, a] : animations_)
        if (k == key) return a;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& [k, a] : animations_) keys.push_back(k);
    return keys;
}

void Layer::removeAnimationForKey(const std::string& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](auto& e) { return e.first == key; });
    if (it == animations_.end()) return;
    // Held and erased before the notice, so a delegate finds the key free and may add to the list.
    auto a = it->second;
    animations_.erase(it);
    setNeedsDisplay();
    a->notifyStop(false);
}

void Layer::removeAllAnimations() {
    auto running = std::move(animations_);
    animations_.clear();
    setNeedsDisplay();
    for (auto& [k, a] : running) a->notifyStop(false);
}

void Layer::setAction(const std::string& key, std::shared_ptr<Animation> action) { actions_[key] = std::move(action); }

// Only collects the finished animations; the driver notifies them after its own pass. Returns true
// while one is unfinished, so a layer left with just finished ones that stay on is no longer
// stepped.
bool Layer::stepAnimations(int64_t nowMs, std::vector<std::shared_ptr<Animation>>& stopped) {
    bool running = false;
    for (auto it = animations_.begin(); it != animations_.end();) {
        if (it->second->isFinished(nowMs)) {
            stopped.push_back(it->second);
            if (it->second->isRemovedOnCompletion()) {
                it = animations_.erase(it);
                continue;
            }
        } else {
            running = true;
        }
        ++it;
    }
    // Also redraws for the step in which the last animation ends, to show the final state.
    if (running || !stopped.empty()) setNeedsDisplay();
    return running;
}

// Returns nothing when no animation drives the key, and the caller falls back to the stored
// property. If several do, the one added last wins, as each overwrites the value.
std::optional<AnimatableValue> Layer::animatedValue(const std::string& key) const {
    int64_t t = now();
    std::optional<AnimatableValue> value;
    for (auto& [k, a] : animations_) {
        auto* basic = dynamic_cast<const BasicAnimation*>(a.get());
        if (!basic || basic->keyPath() != key) continue;
        // Ended but not yet taken out by a tick: ignored, so the stored value shows. One that
        // stays on after its end keeps supplying its value.
        if (a->isFinished(t) && a->isRemovedOnCompletion()) continue;
        AnimatableValue current;
        if (key == "opacity") current = opacity_;
        else if (key == "position") current = position_;
        else if (key == "bounds") current = bounds_;
        else current = background_.value_or(Color::clearColor());
        // A missing end is the stored value: with opacity 1, a from of 0 and no to, progress 0.25
        // gives 0.25.
        AnimatableValue from = basic->fromValue().value_or(current);
        AnimatableValue to = basic->toValue().value_or(current);
        value = interpolate(from, to, a->progress(t));
    }
    return value;
}

double Layer::presentationOpacity() const {
    auto v = animatedValue("opacity");
    // An explicit animation may carry a value of the wrong kind for its key; the stored opacity is
    // used then.
    return v && std::holds_alternative<double>(*v) ? std::get<double>(*v) : opacity_;
}

// Position and bounds may animate separately, so the frame is rebuilt from whatever each shows
// now.
Rect Layer::presentationFrame() const {
    auto p = animatedValue("position");
    auto b = animatedValue("bounds");
    Point position = p && std::holds_alternative<Point>(*p) ? std::get<Point>(*p) : position_;
    Rect bounds = b && std::holds_alternative<Rect>(*b) ? std::get<Rect>(*b) : bounds_;
    return frameFor(position, bounds);
}

std::optional<Color> Layer::presentationBackgroundColor() const {
    auto v = animatedValue("backgroundColor");
    if (v && std::holds_alternative<Color>(*v)) return std::get<Color>(*v);
    return background_;
}

const Transition* Layer::runningTransition() const {
    int64_t t = now();
    for (auto& [k, a] : animations_)
        if (auto* tr = dynamic_cast<const Transition*>(a.get()); tr && !a->isFinished(t)) return tr;
    return nullptr;
}

// A hidden layer still counts as visible while a transition that began with it showing is running.
// For a view's layer, the view's hidden flag decides, not the layer's.
bool Layer::isPresentationVisible() const {
    auto host = host_.lock();
    bool hidden = host ? host->isHidden() : hidden_;
    if (!hidden) return true;
    const Transition* t = runningTransition();
    return t && t->wasVisible();
}

// Does nothing for a tree whose top layer has no view.
void Layer::setNeedsDisplay() {
    // The topmost layer's view draws the whole tree; its superview is asked too, so a layer sliding
    // out of a hidden view is redrawn.
    const Layer* l = this;
    while (auto s = l->superlayer_.lock()) l = s.get();
    auto host = l->host_.lock();
    if (!host) return;
    if (View* sv = host->superviewPointer())
        sv->setNeedsDisplayInRect(host->frame());
    else
        host->setNeedsDisplay(true);
}

void Layer::setHostView(const std::shared_ptr<View>& view) { host_ = view; }

void Layer::render(GraphicsContext& ctx, const Rect& frame, const std::function<void()>& content) {
    if (!isPresentationVisible()) return;
    double alpha = presentationOpacity();
    const Transition* t = runningTransition();
    if (!t) return renderAt(ctx, frame, {}, alpha, content);
    // A transition shows the layer as it was leaving and as it is now entering. A layer that shows
    // before and after (its content changed) does both at once, like a strip moving through.
    double p = t->progress(now());
    auto host = host_.lock();
    bool hiddenNow = host ? host->isHidden() : hidden_;
    bool leaves = t->wasVisible(), enters = !hiddenNow;
    const Image* before = t->before().get();
    // Leaving runs from 0 to a full frame away, entering from a full frame away to 0. From the
    // right, 200 wide at p 0.25, the old look is at -50 and the new one at 150, so their edges
    // meet.
    auto offset = [&](bool leaving) {
        double k = leaving ? -p : 1 - p;
        double w = frame.width(), h = frame.height();
        switch (t->subtype()) {
            case TransitionSubtype::kFromRight: return Point{k * w, 0};
            case TransitionSubtype::kFromLeft: return Point{-k * w, 0};
            case TransitionSubtype::kFromTop: return Point{0, -k * h};
            case TransitionSubtype::kFromBottom: return Point{0, k * h};
        }
        return Point{};
    };
    switch (t->type()) {
        case TransitionType::kFade:
            // Fades only a layer that appears or disappears; one that shows before and after is
            // drawn as it is now.
            if (leaves && !enters) return renderAt(ctx, frame, {}, alpha * (1 - p), content);
            if (enters && !leaves) return renderAt(ctx, frame, {}, alpha * p, content);
            return renderAt(ctx, frame, {}, alpha, content);
        case TransitionType::kPush:
            if (leaves && enters) renderAt(ctx, frame, offset(true), alpha, content, before);
            // The second half of a push, or all of it for a layer that only enters or only leaves.
            return renderAt(ctx, frame, offset(!enters), alpha, content, enters ? nullptr : before);
        case TransitionType::kMoveIn:
            // The new content moves in over the old, which stays put.
            if (leaves && enters) renderAt(ctx, frame, {}, alpha, content, before);
            // A layer that only leaves stays in place until the transition ends.
            return renderAt(ctx, frame, enters ? offset(false) : Point{}, alpha, content, enters ? nullptr : before);
        case TransitionType::kReveal:
            // The old content moves away and uncovers the new.
            if (enters) renderAt(ctx, frame, {}, alpha, content);
            // Drawn after the new content so that it lies on top while it slides away.
            if (leaves) renderAt(ctx, frame, offset(true), alpha, content, before);
            return;
    }
}

// Paints from back to front: background, image, own drawing or its earlier look, the view's
// content, sublayers, border. The offset moves all of it.
void Layer::renderAt(GraphicsContext& ctx, const Rect& frame, const Point& offset, double alpha,
                     const std::function<void()>& content, const Image* before) {
    if (alpha <= 0) return;
    ctx.save();
    bool group = alpha < 1;
    // Grouped so that overlapping parts fade as one picture and do not show through each other.
    if (group) ctx.beginTransparencyLayer(alpha);
    Rect r = frame.offsetBy(offset.x, offset.y);
    // Most layers neither fill nor clip: their shape is made only for those that do.
    auto shape = [&] {
        return cornerRadius_ > 0 ? BezierPath::roundedRect(r, cornerRadius_, cornerRadius_) : BezierPath::rect(r);
    };
    if (auto bg = presentationBackgroundColor(); bg && bg->alpha() > 0) {
        ctx.setFillColor(*bg);
        ctx.fillPath(shape());
    }
    // A state is saved only around what changes it: the content, the drawing and the sublayers each
    // leave the context as they found it, and a view draws under several layers at every display.
    const bool clips = masksToBounds_;
    if (clips) {
        ctx.save();
        ctx.clipToPath(shape());
    }
    if (contents_) contents_->drawInRect(ctx, r, ImageScaling::kAxesIndependently);
    if (before) {
        before->drawInRect(ctx, r, ImageScaling::kAxesIndependently);
    } else if (draw_) {
        ctx.save();
        // Maps bounds coordinates to the frame: with a bounds origin at y 30 and the frame at y
        // 10, the shift is -20, so what is drawn at 30 appears at 10.
        ctx.translate(r.x() - bounds_.x(), r.y() - bounds_.y());
        draw_(*this, ctx);
        ctx.restore();
    }
    if (content) {
        const bool moved = offset.x != 0 || offset.y != 0;
        if (moved) {
            ctx.save();
            // The view's content already draws at its own place, so it needs just the transition's
            // offset, not the frame's origin.
            ctx.translate(offset.x, offset.y);
        }
        content();
        if (moved) ctx.restore();
    }
    // A copy, so a draw handler that changes the tree cannot upset the loop.
    auto subs = sublayers_;
    for (auto& s : subs) {
        if (!s->isPresentationVisible()) continue;
        Rect sf = s->presentationFrame();
        // Sublayer frames are in this layer's bounds coordinates and get the same shift as the
        // drawing.
        s->render(ctx, sf.offsetBy(r.x() - bounds_.x(), r.y() - bounds_.y()));
    }
    // The clip ends before the border, which is stroked whole and over the sublayers.
    if (clips) ctx.restore();
    if (borderWidth_ > 0 && borderColor_) {
        // A stroke straddles its path, so the path is inset by half the width: width 4 and corner
        // radius 10 give an inset of 2 and a radius of 8, and the outer edge meets the frame.
        Rect inner = r.insetBy(borderWidth_ / 2, borderWidth_ / 2);
        double radius = std::max(0.0, cornerRadius_ - borderWidth_ / 2);
        ctx.setStrokeColor(*borderColor_);
        ctx.setLineWidth(borderWidth_);
        BezierPath outline = radius > 0 ? BezierPath::roundedRect(inner, radius, radius) : BezierPath::rect(inner);
        outline.setLineWidth(borderWidth_);  // a path strokes at its own width
        ctx.strokePath(outline);
    }
    // Ended before the restore, in reverse order of the save and begin above.
    if (group) ctx.endTransparencyLayer();
    ctx.restore();
}

}  // namespace platform
