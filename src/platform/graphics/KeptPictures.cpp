#include "platform/graphics/KeptPictures.h"

#include <cmath>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace platform {

namespace {

bool whole(double v) { return v == std::floor(v); }

}  // namespace

void KeptPictures::draw(GraphicsContext& ctx, const std::string& key, const Rect& ink,
                        const std::function<void(GraphicsContext&)>& paint) {
    const AffineTransform t = ctx.transform();
    const double s = t.a;
    // Flipped or not (a y-up view), but neither turned nor stretched.
    if (t.b != 0 || t.c != 0 || std::fabs(t.d) != s || s < 1 || s > 4 || !whole(s) || ink.isEmpty() ||
        !(s * ink.width() <= maxPixels_ && s * ink.height() <= maxPixels_)) {
        paint(ctx);
        return;
    }
    const bool up = t.d < 0;
    const double dx = s * ink.x() + t.tx, dy = up ? t.ty - s * ink.maxY() : s * ink.y() + t.ty;
    if (!(std::fabs(dx) < 1e6 && std::fabs(dy) < 1e6)) {
        paint(ctx);
        return;
    }
    const double ox = std::floor(dx), oy = std::floor(dy);
    // The offset in Cairo's fixed point (1/256 of a pixel), where sums like a row's y times its height
    // differ in their last bits only.
    const double fx = std::nearbyint((dx - ox) * 256) / 256, fy = std::nearbyint((dy - oy) * 256) / 256;
    const int pw = static_cast<int>(std::ceil(fx + s * ink.width()));
    const int ph = static_cast<int>(std::ceil(fy + s * ink.height()));
    // A picture is only the same pixels at the same offset and size.
    std::string full;
    full.reserve(key.size() + 1 + 5 * sizeof(double));
    full += key;
    full += '\0';
    for (double v : {fx, fy, t.d, ink.width(), ink.height()}) appendBits(full, v);
    auto it = pictures_.find(full);
    if (it == pictures_.end()) {
        if (pictures_.size() >= capacity_) pictures_.clear();
        Bitmap bitmap(pw, ph);
        {
            GraphicsContext bc(bitmap);
            GraphicsContext::Scope scope(bc);
            // The picture's pixels as the device's, upright.
            bc.translate(fx, fy);
            bc.scale(s, t.d);
            bc.translate(-ink.x(), up ? -ink.maxY() : -ink.y());
            paint(bc);
        }
        bitmap.markDirty();
        it = pictures_.emplace(std::move(full), Image::fromBitmap(bitmap)).first;
    }
    if (!it->second) {
        paint(ctx);
        return;
    }
    const double x = (ox - t.tx) / s, y = up ? (t.ty - oy - ph) / s : (oy - t.ty) / s;
    ctx.drawImage(*it->second, Rect(x, y, pw / s, ph / s), Rect(0, 0, pw, ph));
}

}  // namespace platform
