#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/layer/Animation.h"

namespace platform {

// A value a layer property can take while animating.
using AnimatableValue = std::variant<double, Point, Rect, Color>;
AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t);

// Animates one property ("opacity", "position", "bounds", "backgroundColor") from a value to a value.
// A missing from value starts at the layer's current value, a missing to value ends at it.
class BasicAnimation : public Animation {
public:
    static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string keyPath);
    std::shared_ptr<Animation> clone() const override { return std::make_shared<BasicAnimation>(*this); }

    const std::string& keyPath() const { return keyPath_; }
    const std::optional<AnimatableValue>& fromValue() const { return from_; }
    const std::optional<AnimatableValue>& toValue() const { return to_; }
    void setFromValue(AnimatableValue v) { from_ = std::move(v); }
    void setToValue(AnimatableValue v) { to_ = std::move(v); }

    explicit BasicAnimation(std::string keyPath = {}) : keyPath_(std::move(keyPath)) {}

private:
    std::string keyPath_;
    std::optional<AnimatableValue> from_, to_;
};

}  // namespace platform
