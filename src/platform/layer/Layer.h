#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/object/Object.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/layer/Animation.h"
#include "platform/layer/BasicAnimation.h"

namespace platform {

class GraphicsContext;
class Image;
class View;
class Transition;

// A light retained drawing: background, border, rounded corners with optional clipping, opacity, an
// image as contents, custom drawing and sublayers, positioned in its superlayer's (flipped) coordinates.
// A view that wants a layer has one as its backing, drawn where the view draws. Changing opacity,
// position, bounds or background animates implicitly unless the layer is a view's backing layer or
// the transaction disables actions; explicit animations are added under a key.
class Layer : public Object {
    HX_OBJECT(Object)

    static std::shared_ptr<Layer> layer() { return std::make_shared<Layer>(); }
    Layer() = default;
    ~Layer() override;

    // Geometry: the position is where the anchor point (0.5, 0.5 by default: the centre) of the
    // bounds lies in the superlayer.
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point position() const { return position_; }
    void setPosition(const Point& position);
    Point anchorPoint() const { return anchor_; }
    void setAnchorPoint(const Point& p);
    Rect frame() const { return frameFor(position_, bounds_); }
    void setFrame(const Rect& frame);

    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    const std::optional<Color>& backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> c);
    const std::optional<Color>& borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<Color> c) { changeProperty("borderColor", borderColor_, c); }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { changeProperty("borderWidth", borderWidth_, w); }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { changeProperty("cornerRadius", cornerRadius_, r); }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool on) { changeProperty("masksToBounds", masksToBounds_, on); }
    const std::shared_ptr<Image>& contents() const { return contents_; }
    void setContents(std::shared_ptr<Image> image) { changeProperty("contents", contents_, std::move(image)); }
    const std::string& name() const { return name_; }
    void setName(std::string n) { changeProperty("name", name_, std::move(n)); }
    // Custom drawing in the layer's bounds coordinates (drawLayer:inContext:).
    using DrawHandler = std::function<void(Layer&, GraphicsContext&)>;
    void setDrawHandler(DrawHandler h) { draw_ = std::move(h); setNeedsDisplay(); }

    // The tree.
    std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(const std::shared_ptr<Layer>& layer);
    void insertSublayer(const std::shared_ptr<Layer>& layer, size_t index);
    void setSublayers(const std::vector<std::shared_ptr<Layer>>& layers);
    void removeFromSuperlayer();

    // Animations.
    void addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key);
    std::shared_ptr<Animation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    // The action run when a property changes (null: the default implicit animation).
    void setAction(const std::string& key, std::shared_ptr<Animation> action);
    bool implicitAnimationsEnabled() const { return implicit_; }
    void setImplicitAnimationsEnabled(bool on) { changeProperty("implicitAnimationsEnabled", implicit_, on); }

    // What is on screen now, with running animations applied.
    double presentationOpacity() const;
    Rect presentationFrame() const;
    std::optional<Color> presentationBackgroundColor() const;
    // Whether the layer draws now: shown, or leaving through a transition that has not ended.
    bool isPresentationVisible() const;
    // Whether render leaves what its view draws where it is drawn: at full opacity, no animation or
    // transition under way, square corners.
    bool keepsContentInPlace() const { return animations_.empty() && opacity_ >= 1 && cornerRadius_ <= 0; }
    // The same, and shown it paints every pixel of its frame opaquely before its content.
    bool paintsOpaqueGround() const { return keepsContentInPlace() && background_ && background_->alpha() >= 1; }

    // Redraws the view that shows this layer.
    void setNeedsDisplay();
    // Draws the layer (and sublayers) with its frame at `frameInContext`; `content` draws what the
    // backing view itself shows, between the background and the sublayers.
    void render(GraphicsContext& ctx, const Rect& frameInContext, const std::function<void()>& content = {});

    // Internal: whether the layer showed at the last display pass; a transition added later starts
    // from that look (what the user saw), not from changes made since in the same turn.
    void noteDisplayed(bool visible) { displayedVisible_ = visible; }
    // Internal: the view this is the backing layer of.
    void setHostView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> hostView() const { return host_.lock(); }
    // Internal, for the driver: ends finished animations; true while any still runs.
    bool stepAnimations(int64_t nowMs, std::vector<std::shared_ptr<Animation>>& stopped);

protected:
    void propertyDidChange(std::string_view) override { setNeedsDisplay(); }

private:
    std::shared_ptr<Layer> sharedLayer() { return std::static_pointer_cast<Layer>(shared_from_this()); }

    Rect frameFor(const Point& position, const Rect& bounds) const;
    // The action (an implicit animation unless set otherwise) for a changed animatable property.
    void runAction(const std::string& key, AnimatableValue from, AnimatableValue to);
    // False when runAction could run nothing (no action set by key, and no implicit one for a view's
    // layer): a layout pass then builds no key or values for it.
    bool mayRunAction() const { return !actions_.empty() || (implicit_ && host_.expired()); }
    // Brackets a change of the derived frame for its observers.
    class FrameChange {
    public:
        explicit FrameChange(Layer& layer);
        ~FrameChange();
        FrameChange(const FrameChange&) = delete;
        FrameChange& operator=(const FrameChange&) = delete;

    private:
        Layer& layer_;
    };
    std::optional<AnimatableValue> animatedValue(const std::string& key) const;
    const Transition* runningTransition() const;
    // `before` stands in for the draw handler's drawing (the look a transition started from).
    void renderAt(GraphicsContext& ctx, const Rect& frame, const Point& offset, double alpha,
                  const std::function<void()>& content, const Image* before = nullptr);
    // The draw handler's drawing now, as an image; null for a view's layer or one that draws nothing.
    std::shared_ptr<Image> drawnLook();

    // What setting the frame reads comes first, together: a layout pass sets the frame of every
    // view's layer, and each further cache line it met there was one more miss per view.
    Rect bounds_;
    Point position_;
    Point anchor_{0.5, 0.5};
    std::weak_ptr<Layer> superlayer_;
    std::weak_ptr<View> host_;
    std::map<std::string, std::shared_ptr<Animation>> actions_;
    bool implicit_ = true;
    bool hidden_ = false;
    bool masksToBounds_ = false;
    double opacity_ = 1;
    std::optional<Color> background_, borderColor_;
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
    std::shared_ptr<Image> contents_;
    DrawHandler draw_;
    std::string name_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::vector<std::pair<std::string, std::shared_ptr<Animation>>> animations_;
    std::optional<bool> displayedVisible_;
};

}  // namespace platform
