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

// As the window draws a view, but everything in the clip counts as dirty. `toContext` maps the view's
// bounds to the context, flipping unflipped views as the window does; the clip is in the context.
void drawTree(View& view, GraphicsContext& ctx, const AffineTransform& toContext, const Rect& clip) {
    const std::shared_ptr<Layer>& layer = view.layer();
    if (view.isHidden()) return;
    Rect frameInContext = toContext.apply(view.bounds());
    Rect visible = frameInContext.intersection(clip);
    if (visible.isEmpty()) return;
    auto content = [&] {
        ctx.save();
        ctx.clipToRect(frameInContext);
        ctx.concat(toContext);
        view.drawRect(toContext.inverted().apply(visible));
        ctx.restore();
        auto children = view.subviews();
        for (auto& s : children) drawTree(*s, ctx, s->transformToSuperview().concat(toContext), visible);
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
    const double scale = backingScale();
    auto bitmap = std::make_unique<Bitmap>(static_cast<int>(std::ceil(rect.width() * scale - 1e-9)),
                                           static_cast<int>(std::ceil(rect.height() * scale - 1e-9)));
    GraphicsContext ctx(*bitmap);
    ctx.clearRect(Rect({0, 0}, bitmap->size()));
    // At the window's density, as the window draws the view.
    if (scale != 1) ctx.scale(scale, scale);
    displayRectIgnoringOpacity(rect, ctx);
    return bitmap;
}

void View::cacheDisplayInRect(const Rect& rect, Bitmap& bitmap) {
    GraphicsContext ctx(bitmap);
    ctx.clearRect(Rect({0, 0}, bitmap.size()));
    displayRectIgnoringOpacity(rect, ctx);
}

double View::backingScale() const {
    auto w = window();
    return w ? w->backingScaleFactor() : 1;
}

void View::displayRectIgnoringOpacity(const Rect& rect, GraphicsContext& ctx) {
    layoutSubtreeIfNeeded();
    GraphicsContext::Scope scope(ctx);
    // The rect's top left (its bottom left in an unflipped view) goes to the context's origin.
    AffineTransform toContext = isFlipped() ? AffineTransform::translation(-rect.x(), -rect.y())
                                            : AffineTransform{1, 0, 0, -1, -rect.x(), rect.maxY()};
    ++snapshotDepth;
    drawTree(*this, ctx, toContext, Rect({0, 0}, rect.size));
    --snapshotDepth;
}

bool View::inLiveResize() const {
    auto w = window();
    return w && w->inLiveResize();
}

}  // namespace platform
