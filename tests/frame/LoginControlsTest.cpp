// The drawn controls of the login form, probed in their pixels: the combo box paints its grey arrow
// box only while enabled, the login button fills itself in its blue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "frame/ZELoginControls.h"
#include "frame/ZEUIDeviceView.h"
#include "login/ZESystemInfo.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/layer/Layer.h"
#include "platform/ui/Window.h"

namespace {

using platform::Rect;

// Packs the channels with red in the lowest byte and an opaque alpha in the highest, the order the
// bitmap's pixels are compared in: rgb(35, 166, 236) gives 0xffeca623.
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
        // The border width passed here has to match the layer's 2 set above, or the probe below
        // would be aimed at a differently placed box.
        const Rect arrow = frame::ComboBoxCell::arrowBox(box->bounds(), 2);
        EXPECT_EQ(arrow, Rect(176, 2, 17, 21));
        // A point of the box away from the chevron.
        const uint32_t p = window->backingBitmap().pixel(int(arrow.x()) + 2, int(arrow.y()) + 2);
        // Comparing two booleans checks both passes: pixel (178, 4) must be exactly this grey when
        // enabled and anything else when disabled.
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

TEST(DeviceView, DrawsItsSixLinesEveryTwentyPointsAndNothingForMissingFacts) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's tree; the
    // removal clears what an earlier process with the same id left.
    const fs::path root = fs::temp_directory_path() / ("device-view-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Paths must be relative, since joining an absolute one would discard root. The temporary
    // stream closes at the end of its statement, so the text is on disk before the view is built.
    auto write = [&](const std::string& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    };
    write("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    write("proc/cpuinfo", "cpu MHz\t\t: 2095.998\n");
    write("sys/class/dmi/id/product_name", "Workstation 9\n");
    write("sys/class/dmi/id/sys_vendor", "Example Ltd\n");
    login::ZESystemInfo::setSystemRoot(root.string());
    auto window = platform::Window::create(Rect(0, 0, 420, 132));
    // Built while the system root points at the tree, which is deleted before the window is
    // displayed, so drawing cannot depend on those files.
    auto view = std::make_shared<frame::ZEUIDeviceView>(Rect(0, 0, 420, 132));
    login::ZESystemInfo::setSystemRoot("");
    fs::remove_all(root);
    window->setContentView(view);
    window->display();
    platform::HeadlessBackend::snapshot(*window, fs::path(HX_TEST_OUTPUT_DIR) / "device-view.png");
    // Fatal on a mismatch, because the loop indexes six entries.
    ASSERT_EQ(view->deviceInfo().size(), 6u);
    const bool present[] = {true, true, true, false, false, true};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(view->lineRect(i), Rect(4, 4 + 20.0 * double(i), 412, 16));
        int ink = 0;
        // Scans only the line's own 16 rows, for example 44 to 59 for i = 2, so ink from a
        // neighbouring line is not counted. A pixel is ink when its red byte is below 128.
        for (int y = 4 + 20 * int(i); y < 20 + 20 * int(i); ++y)
            for (int x = 4; x < 300; ++x)
                if ((window->backingBitmap().pixel(x, y) & 0xff) < 128) ++ink;
        EXPECT_EQ(ink > 0, present[i]) << i << " " << view->deviceInfo()[i];
    }
    window->close();
}
