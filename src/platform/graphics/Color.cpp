/*
 * Mixes two colours channel by channel, alpha included, without premultiplying; overshoot is
 * clamped.
 */
#include "platform/graphics/Color.h"

namespace platform {

Color Color::blended(const Color& o, double t) const {
    return Color(r_ + (o.r_ - r_) * t, g_ + (o.g_ - g_) * t, b_ + (o.b_ - b_) * t, a_ + (o.a_ - a_) * t);
}

}  // namespace platform
