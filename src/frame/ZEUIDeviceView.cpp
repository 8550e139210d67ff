/*
 * Draws the hardware facts as lines of black text on white and can put itself in a small titled
 * panel. The constructor fetches the facts once, so drawing only lays out stored strings.
 */
#include "frame/ZEUIDeviceView.h"

#include "login/ZESystemInfo.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Panel.h"

namespace frame {

HX_CLASS(ZEUIDeviceView) {}

ZEUIDeviceView::ZEUIDeviceView(const platform::Rect& frame)
    : platform::View(frame), deviceInfo_(login::ZESystemInfo::hardwareFacts()) {}

platform::Rect ZEUIDeviceView::lineRect(size_t i) const {
    const platform::Rect b = bounds();
    return {b.origin.x + kInset, b.origin.y + kInset + kLineStep * static_cast<double>(i),
            b.size.width - 2 * kInset, kLineHeight};
}

void ZEUIDeviceView::drawRect(const platform::Rect&) {
    auto& ctx = *platform::GraphicsContext::current();
    ctx.setFillColor(platform::Color::whiteColor());
    ctx.fillRect(bounds());
    platform::TextAttributes attributes;
    attributes.font = platform::Font::fontWithName("Helvetica Neue", 12);
    attributes.foreground = platform::Color::blackColor();
    for (size_t i = 0; i < deviceInfo_.size(); ++i)
        platform::AttributedString(deviceInfo_[i], attributes).drawInRect(ctx, lineRect(i));
}

// Each call makes a new panel with freshly read facts, and the caller shares its ownership.
std::shared_ptr<platform::Panel> ZEUIDeviceView::showPanel() {
    auto panel = platform::Panel::create({{200, 200}, {420, 132}},
                                         platform::kWindowStyleTitled | platform::kWindowStyleClosable);
    panel->setTitle("本机信息");
    auto view = std::make_shared<ZEUIDeviceView>(platform::Rect({0, 0}, {420, 132}));
    panel->setContentView(view);
    panel->makeKeyAndOrderFront();
    return panel;
}

}  // namespace frame
