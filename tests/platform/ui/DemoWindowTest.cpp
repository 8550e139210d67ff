/*
 * Drives the demo window through one headless session: it is drawn and compared with its golden
 * image, hovered, left, then clicked and typed into. The steps share one window and build on each
 * other, so their order matters. The run loop is run until idle before pixels are read, so that
 * pending drawing has reached the backing bitmap.
 */
#include "tests/platform/ui/UiTestSupport.h"

#include "DemoWindow.h"
#include "platform/ui/TextField.h"
#include "tests/platform/graphics/GoldenImage.h"

namespace platform {
namespace {

using platform::testing::HeadlessTest;
using platform::testing::matchesGolden;

class DemoWindowTest : public HeadlessTest {};

TEST_F(DemoWindowTest, RendersHeadlessLikeItsGoldenAndFollowsTheMouse) {
    auto window = demo::makeDemoWindow(HX_DEMO_DIR "/demo-image.png");
    window->makeKeyAndOrderFront();
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(matchesGolden(window->backingBitmap(), HX_PLATFORM_TESTS_DIR "/ui/golden", "demo-window", 0.02));

    // Hovering lights the hover view up and shows the pointing hand.
    uint32_t before = window->backingBitmap().pixel(30, 330);
    // The pointer goes to x 300 while the sampled pixel is at x 30, so the change must reach well
    // beyond the pointer.
    backend->moveMouse(*window, {300, 340});
    RunLoop::main().runUntilIdle();
    EXPECT_NE(window->backingBitmap().pixel(30, 330), before);
    EXPECT_EQ(backend->currentCursor(), Cursor::kPointingHand);
    backend->mouseLeavesWindow(*window);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(window->backingBitmap().pixel(30, 330), before);

    // The code field takes text, and the window menu's Ctrl+K clears it.
    backend->click(*window, {100, 412});
    backend->typeText(*window, "600000");
    // The click should have given the field the focus. The cast yields null for another kind of
    // responder, and the assertion then stops before the field is used.
    auto field = std::dynamic_pointer_cast<TextField>(window->firstResponder());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->stringValue(), "600000");
    backend->keyDown(*window, kVK_ANSI_K, kModifierCommand, "k");
    EXPECT_EQ(field->stringValue(), "");
}

}  // namespace
}  // namespace platform
