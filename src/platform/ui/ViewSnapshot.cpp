// Rendering a view subtree off-screen (View::cacheDisplayInRect and friends).
#include <cmath>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

int snapshotDepth = 0;

// As the window draws a view, but everything in the clip counts as dirty.
void drawTree(View& view, GraphicsContext& ctx, const Point& frameOrigin, const Rect& clip) {
    const std::shared_ptr<Layer>& layer = view.layer();
    if (view.isHidden()) return;
    Rect frameInContext(frameOrigin, view.frame().size);
    Rect visible = frameInContext.intersection(clip);
    if (visible.isEmpty()) return;
    Point originOfBounds = frameOrigin - view.bounds().origin;
    auto content = [&] {
        ctx.save();
        ctx.clipToRect(frameInContext);
        ctx.translate(originOfBounds.x, originOfBounds.y);
        view.drawRect(visible.offsetBy(-originOfBounds.x, -originOfBounds.y));
        ctx.restore();
        auto children = view.subviews();
        for (auto& s : children) drawTree(*s, ctx, originOfBounds + s->frame().origin, visible);
    };
    if (!layer) return content();
    ctx.save();
    ctx.clipToRect(frameInContext);
    layer->render(ctx, frameInContext, content);
    ctx.restore();
}

}  // namespace

bool viewSnapshotInProgress() { return snapshotDepth > 0; }

std::unique_ptr<Bitmap> View::bitmapImageRepForCachingDisplayInRect(const Rect& rect) {
    auto bitmap = std::make_unique<Bitmap>(static_cast<int>(std::ceil(rect.width())), static_cast<int>(std::ceil(rect.height())));
    cacheDisplayInRect(rect, *bitmap);
    return bitmap;
}

void View::cacheDisplayInRect(const Rect& rect, Bitmap& bitmap) {
    layoutSubtreeIfNeeded();
    GraphicsContext ctx(bitmap);
    GraphicsContext::Scope scope(ctx);
    ctx.clearRect(Rect({0, 0}, bitmap.size()));
    ++snapshotDepth;
    drawTree(*this, ctx, bounds().origin - rect.origin, Rect({0, 0}, rect.size));
    --snapshotDepth;
}

bool View::inLiveResize() const {
    auto w = window();
    return w && w->inLiveResize();
}

}  // namespace platform
