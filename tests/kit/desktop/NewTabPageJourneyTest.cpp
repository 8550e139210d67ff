// The new-tab page at the real window: each of its buttons opens its page on a click made as a tool
// makes it (press and release in the same instant) and on a hand's.
#include <gtest/gtest.h>

#include "tests/kit/DesktopKit.h"
#include "tests/kit/desktop/DesktopScreens.h"

namespace desktoptest {
namespace {

using kit::desktop::Rect;
using kit::desktop::XInput;

class DesktopNewTabPage : public InProcessJourney {
  protected:
    DesktopNewTabPage() : InProcessJourney("newtabpage") {}
};

TEST_F(DesktopNewTabPage, ButtonsOpenTheirPagesOnAToolsClickAndOnAHands) {
    auto& x = desktop.input();
    auto& journey = desktop.journey();
    struct Case {
        const char* button;
        int gapMs;
        const char* opens;
    };
    const Case cases[] = {{"quotes", 0, "f5/quotelist.xml"},
                          {"home", 0, "monitor_06/monitor_06.xml"},
                          {"quotes", XInput::kHandGapMs, "f5/quotelist.xml"},
                          {"home", XInput::kHandGapMs, "monitor_06/monitor_06.xml"}};

    desktop.run([&] {
        ASSERT_TRUE(desktop.waitUntil("the main window on screen", [&] { return window->isVisible(); }));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.button << ", gap " << c.gapMs << " ms");
            // Ctrl+T: a new tab with the new-tab page.
            x.key("t", {"Control_L"});
            Rect button;
            ASSERT_TRUE(desktop.waitUntil("the new-tab page", [&] {
                auto b = activePageUrl().find("index/default.xml") != std::string::npos ? activeWidget(c.button)
                                                                                       : nullptr;
                button = b && b->window() ? onScreen(*b, b->bounds()) : Rect();
                return !button.isEmpty();
            })) << desktop.onMain(activePageUrl);
            journey.snap(std::string("new-tab-") + c.button);
            x.click({button.midX(), button.midY()}, c.gapMs);
            EXPECT_TRUE(desktop.waitUntil(std::string("the page of ") + c.button, [&] {
                return activePageUrl().find(c.opens) != std::string::npos;
            })) << desktop.onMain(activePageUrl);
            journey.snap(std::string("opened-by-") + c.button + "-" + std::to_string(c.gapMs));
        }
    });
}

}  // namespace
}  // namespace desktoptest
