/*
 * Builds keyed animations and blends two values of the same kind component by component.
 */
#include "platform/layer/BasicAnimation.h"

namespace platform {

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(std::string keyPath) {
    return std::make_shared<BasicAnimation>(std::move(keyPath));
}

AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t) {
    // Unlike kinds cannot be blended, so the start value holds until t reaches 1.
    if (from.index() != to.index()) return t < 1 ? from : to;
    // From 10 to 30 at 0.25 gives 15; t is not clamped here.
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    if (auto* a = std::get_if<double>(&from)) return lerp(*a, std::get<double>(to));
    if (auto* a = std::get_if<Point>(&from)) {
        const Point& b = std::get<Point>(to);
        return Point{lerp(a->x, b.x), lerp(a->y, b.y)};
    }
    if (auto* a = std::get_if<Rect>(&from)) {
        const Rect& b = std::get<Rect>(to);
        return Rect(lerp(a->x(), b.x()), lerp(a->y(), b.y()), lerp(a->width(), b.width()),
                    lerp(a->height(), b.height()));
    }
    // Equal indices leave Color as the one remaining kind.
    return std::get<Color>(from).blended(std::get<Color>(to), t);
}

}  // namespace platform
