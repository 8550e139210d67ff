#include "frame/ZEUIStatusLogoView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/object/ClassBuilder.h"
#include "shell/ShellPaths.h"

HX_CLASS(ZEUIStatusLogoView) {}

namespace {

// The application's icon files, the one in use last.
constexpr const char* kIconFiles[] = {"AppIcon.png"};

}  // namespace

ZEUIStatusLogoView::ZEUIStatusLogoView() {
    setTagname(std::string("logo"));
}

std::shared_ptr<platform::Image> ZEUIStatusLogoView::getAppIcon() {
    static std::shared_ptr<platform::Image> icon;
    // Until one is found every call tries again.
    if (!icon) icon = platform::Image::fromFile(shell::resourceFolder() / std::end(kIconFiles)[-1]);
    return icon;
}

platform::Rect ZEUIStatusLogoView::iconRect(const platform::Rect& b) {
    return {b.origin.x + 2, b.origin.y + 2, b.size.height - 4, b.size.height - 4};
}

void ZEUIStatusLogoView::drawRect(const platform::Rect& dirtyRect) {
    ZEUIView::drawRect(dirtyRect);
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    if (appearance().backcolor) {
        ctx.setFillColor(*appearance().backcolor);
        ctx.fillRect(bounds());
    }
    if (auto icon = getAppIcon()) icon->drawInRect(ctx, iconRect(bounds()));
}
