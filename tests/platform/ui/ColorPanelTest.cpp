// The shared colour panel's choosers: one view per mode, the slider modes switched by their buttons
// without a pick, slider and list picks keeping the panel's opacity, and each chooser rendered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "UiTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Event.h"

namespace {

using namespace platform;

class ColorChangeCounter : public Object {
public:
    int heard = 0;
    void changed(const Notification&) { ++heard; }
};

class ColorPanels : public platform::testing::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        panel = ColorPanel::sharedColorPanel();
        panel->setShowsAlpha(false);
        panel->setColor(Color(0.2, 0.4, 0.6, 0.5));
        counter = std::make_shared<ColorChangeCounter>();
        NotificationCenter::defaultCenter().addObserver(counter, &ColorChangeCounter::changed,
                                                        kColorPanelColorDidChangeNotification, panel);
    }
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(counter.get());
        panel->close();
        HeadlessTest::TearDown();
    }
    void click(Point p) {
        auto view = panel->modeView();
        view->mouseDown(Event::mouse(EventType::kLeftMouseDown, view->convertPointToView(p, nullptr)));
    }
    std::shared_ptr<ColorPanel> panel;
    std::shared_ptr<ColorChangeCounter> counter;
};

// Content 258 x 200: the choosers' area is {10, 10, 238, 180}; slider tracks start at x 34, 174 wide, the
// first at y 44 and each next 30 lower; the four mode buttons share the top 20 points.
TEST_F(ColorPanels, SlidersPickOneComponentAndKeepOpacity) {
    struct Case {
        ColorPanel::Mode mode;
        Point at;
        double red, green, blue;
    };
    const Case cases[] = {
        {ColorPanel::kRGB, {34 + 174, 50}, 1.0, 0.4, 0.6},       // red to the end
        {ColorPanel::kRGB, {34, 80}, 0.2, 0.0, 0.6},             // green to the start
        {ColorPanel::kGray, {34 + 87, 50}, 0.5, 0.5, 0.5},       // grey half way
        {ColorPanel::kHSB, {34 + 174, 110}, 1 / 3.0, 2 / 3.0, 1}, // brightness full, hue and saturation kept
        {ColorPanel::kCMYK, {34 + 174, 140}, 0, 0, 0},            // black full
    };
    for (const Case& c : cases) {
        panel->setMode(c.mode);
        panel->setColor(Color(0.2, 0.4, 0.6, 0.5));
        auto picked = panel->colorAtPoint(c.at);
        ASSERT_TRUE(picked) << c.mode;
        EXPECT_NEAR(picked->red(), c.red, 0.01) << c.mode;
        EXPECT_NEAR(picked->green(), c.green, 0.01) << c.mode;
        EXPECT_NEAR(picked->blue(), c.blue, 0.01) << c.mode;
        EXPECT_DOUBLE_EQ(picked->alpha(), 0.5);
    }
}

TEST_F(ColorPanels, ModeButtonsSwitchWithoutAPick) {
    panel->setMode(ColorPanel::kGray);
    auto sliders = panel->modeView();
    const std::pair<double, ColorPanel::Mode> buttons[] = {
        {80, ColorPanel::kRGB}, {140, ColorPanel::kCMYK}, {200, ColorPanel::kHSB}, {20, ColorPanel::kGray}};
    for (const auto& [x, mode] : buttons) {
        click(Point(x, 20));
        EXPECT_EQ(panel->mode(), mode) << x;
        EXPECT_EQ(panel->modeView(), sliders);  // the same chooser, other sliders
    }
    EXPECT_EQ(counter->heard, 0);
    click(Point(34 + 174, 50));
    EXPECT_EQ(counter->heard, 1);
    EXPECT_NEAR(panel->color().red(), 1.0, 0.01);
}

TEST_F(ColorPanels, EachModeHasItsChooser) {
    const std::filesystem::path out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "color-panel";
    std::filesystem::create_directories(out);
    panel->setShowsAlpha(true);
    std::vector<std::shared_ptr<View>> seen;
    const std::pair<ColorPanel::Mode, const char*> modes[] = {{ColorPanel::kWheel, "wheel"},
                                                              {ColorPanel::kRGB, "sliders"},
                                                              {ColorPanel::kColorList, "list"},
                                                              {ColorPanel::kCustomPalette, "palette"},
                                                              {ColorPanel::kCrayon, "crayons"}};
    for (const auto& [mode, name] : modes) {
        panel->setMode(mode);
        auto view = panel->modeView();
        ASSERT_TRUE(view);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), view), seen.end()) << name;
        seen.push_back(view);
        auto bitmap = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
        ASSERT_TRUE(bitmap);
        EXPECT_TRUE(bitmap->writePNG(out / (std::string(name) + ".png")));
        // Every chooser offers a colour in the middle of its area.
        EXPECT_TRUE(panel->colorAtPoint(Point(60, 60))) << name;
    }
    // The list's first row is black; the opacity slider's right end is opaque.
    panel->setMode(ColorPanel::kColorList);
    EXPECT_EQ(panel->colorAtPoint(Point(50, 15))->toInt() & 0xFFFFFFu, 0u);
    EXPECT_DOUBLE_EQ(panel->colorAtPoint(Point(247, 200 - 10 - 8))->alpha(), 1.0);
}

}  // namespace
