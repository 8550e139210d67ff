// The drawn controls of the login form, probed in their pixels: the combo box paints its grey arrow
// box only while enabled, the login button fills itself in its blue.
#include <gtest/gtest.h>

#include "frame/ZELoginControls.h"
#include "platform/layer/Layer.h"
#include "platform/ui/Window.h"

namespace {

using platform::Rect;

uint32_t rgb(int r, int g, int b) {
    return 0xff000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
}

TEST(LoginControls, ComboBoxShowsItsGreyArrowBoxOnlyWhileEnabled) {
    for (bool enabled : {true, false}) {
        auto window = platform::Window::create(Rect(0, 0, 220, 40));
        auto box = std::make_shared<frame::ComboBoxCell>(Rect(0, 0, 196, 26));
        box->setWantsLayer(true);
        box->layer()->setBorderWidth(2);
        box->addItemWithObjectValue("自动选择服务器");
        box->selectItemAtIndex(0);
        box->setEnabled(enabled);
        window->contentView()->addSubview(box);
        window->display();
        const Rect arrow = frame::ComboBoxCell::arrowBox(box->bounds(), 2);
        EXPECT_EQ(arrow, Rect(176, 2, 17, 21));
        // A point of the box away from the chevron.
        const uint32_t p = window->backingBitmap().pixel(int(arrow.x()) + 2, int(arrow.y()) + 2);
        EXPECT_EQ(p == rgb(139, 139, 139), enabled) << std::hex << p;
        window->close();
    }
}

TEST(LoginControls, LoginButtonFillsItselfInItsBlue) {
    auto window = platform::Window::create(Rect(0, 0, 220, 40));
    auto button = std::make_shared<frame::ZELoginButton>(Rect(0, 0, 196, 30), "登    录");
    window->contentView()->addSubview(button);
    window->display();
    EXPECT_EQ(window->backingBitmap().pixel(3, 3), rgb(35, 166, 236));
    window->close();
}

}  // namespace
