// Colour wells and the shared chooser: the translucency triangles, opening the chooser from a well,
// mode cells of the strip and which panel modes pass a pick on, and a rendered chooser.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "../platform/ui/UiTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Event.h"
#include "xbase/XShellServices.h"
#include "xbase/ZEUIColorWell.h"
#include "tests/kit/StandIn.h"

namespace xbasetest {

// Keeps each sender it is given, so a test can count how many picks were passed on and also check
// which object reported them.
class ColorTarget : public platform::Object {
    HX_OBJECT(platform::Object)
    std::vector<std::shared_ptr<platform::Object>> senders;
};
// The name registered here has to match the string given to setAction, colon included, because the
// action is looked up by name.
HX_CLASS(ColorTarget) {
    c.declare({
        method("colorChanged:",
               [](ColorTarget& t, std::shared_ptr<platform::Object> sender) { t.senders.push_back(sender); }),
    });
}

namespace {

using platform::Color;
using platform::ColorPanel;
using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;
using xbase::ZEUIColorPicker;
using xbase::ZEUIColorWell;

// Takes the place of the application's shell. No popover is opened: the last request is kept in
// the public fields, and the other calls do nothing.
class Shell : public xbase::XShellServices {
  public:
    std::shared_ptr<platform::View> content;
    Edge edge = Edge::kMinX;
    double width = 0, height = 0;
    void addObjectCallback(const std::shared_ptr<platform::Object>&, const std::string&, int64_t) override {}
    void removeObject(const platform::Object*) override {}
    // Keeps the content, edge and size of the request and ignores the anchor view and rectangle. A
    // second request overwrites the first.
    void showPopoverWithView(const std::shared_ptr<platform::View>&, const std::shared_ptr<platform::View>& c,
                             Edge e, double w, double h, const Rect&) override {
        content = c;
        edge = e;
        width = w;
        height = h;
    }
    void closeSharedPopover() override {}
    int64_t colorScheme() const override { return 0; }
};

class ColorWells : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        shellStandIn.emplace(&shell);
    }
    void TearDown() override {
        shellStandIn.reset();
        HeadlessTest::TearDown();
    }
    Shell shell;
    std::optional<kit::StandIn<xbase::XShellServices>> shellStandIn;
};

TEST_F(ColorWells, TrianglesOnlyUnderTranslucentColours) {
    auto well = std::make_shared<ZEUIColorWell>();
    well->setFrame(Rect(0, 0, 40, 40));
    struct Case {
        int64_t color;
        bool split;
    };
    // The high byte is alpha and the low byte red. 0xFF0000FF is opaque red, 0xFE00FF00 is green
    // one step short of opaque, and 0 is fully transparent; the last two are the limits of the
    // translucent range.
    for (Case c : {Case{0xFF0000FF, false}, Case{0x800000FF, true}, Case{0xFE00FF00, true}, Case{0, true}}) {
        well->setColor(c.color);
        auto bitmap = well->bitmapImageRepForCachingDisplayInRect(well->bounds());
        ASSERT_TRUE(bitmap);
        // Inner rect 4 ... 36: top left above the diagonal, bottom right below it.
        Color upper = bitmap->colorAt(8, 8), lower = bitmap->colorAt(32, 32);
        // At alpha 254 what lies beneath weighs 1/255 in a channel, so the sum over three channels
        // can reach only about 0.012. The limit of 0.005 has to stay below that for the 0xFE case
        // to count as split.
        double difference = std::abs(upper.red() - lower.red()) + std::abs(upper.green() - lower.green()) +
                            std::abs(upper.blue() - lower.blue());
        EXPECT_EQ(difference > 0.005, c.split) << std::hex << c.color;
    }
}

TEST_F(ColorWells, ChooserReportsToTheWellThatOpenedIt) {
    auto target = std::make_shared<ColorTarget>();
    auto well = std::make_shared<ZEUIColorWell>();
    well->setFrame(Rect(0, 0, 30, 20));
    well->setTarget(target);
    well->setAction("colorChanged:");
    well->setColor(0x80336699);
    well->mouseDown(Event::mouse(EventType::kLeftMouseDown, Point(1, 1)));
    auto picker = ZEUIColorPicker::shared();
    EXPECT_EQ(shell.content, picker);
    EXPECT_EQ(shell.edge, xbase::XShellServices::Edge::kMaxY);
    EXPECT_EQ(shell.width, 240);
    EXPECT_EQ(shell.height, 386);
    EXPECT_EQ(picker->colorWell(), well);
    auto panel = picker->colorPanel();
    // The panel takes over the well's colour on opening with its alpha byte, 0x80, unchanged.
    EXPECT_EQ(panel->color().toInt(), 0x80336699u);

    // The strip's cells switch the panel's mode; grey, CMYK and HSB picks are not passed on.
    auto window = platform::Window::create(Rect(0, 0, 240, 386));
    window->setContentView(picker);
    picker->setFrame(Rect(0, 0, 240, 386));
    struct Case {
        double x;
        std::optional<ColorPanel::Mode> mode;
        bool passed;
    };
    // Each row is a click at height 10 in the strip: the x, the mode expected afterwards, and
    // whether a pick made in that mode reaches the well.
    const Case cases[] = {
        {40, ColorPanel::kGray, false},
        {32, ColorPanel::kWheel, true},  // a shared edge: cell 0 is tested first and includes it
        {70, ColorPanel::kColorList, true},
        {100, ColorPanel::kCustomPalette, true},
        {150, ColorPanel::kCrayon, true},
        {170, std::nullopt, true},  // outside the cells: the mode stays
        {10, ColorPanel::kWheel, true},
    };
    for (const Case& c : cases) {
        // Starting from grey makes a click that changes nothing visible: after x 170 the mode must
        // still be grey.
        panel->setMode(ColorPanel::kGray);
        picker->mouseDown(
            Event::mouse(EventType::kLeftMouseDown, picker->convertPointToView(Point(c.x, 10), nullptr)));
        if (c.mode) {
            EXPECT_EQ(panel->mode(), *c.mode) << c.x;
        } else {
            EXPECT_EQ(panel->mode(), ColorPanel::kGray);
            // Grey would hold the pick back, so a mode that passes picks on is set by hand before
            // the common check below.
            panel->setMode(ColorPanel::kRGB);
        }
        size_t before = target->senders.size();
        // Clears the red left by the previous row, which would otherwise look like a passed pick.
        // The count is taken before this call, so the grey row also requires that setting a colour
        // from code sends no action.
        well->setColor(0);
        panel->pickColor(Color::fromRGB255(255, 0, 0, 255));
        EXPECT_EQ(target->senders.size() > before, c.passed) << c.x;
        EXPECT_EQ(well->color() == 0xFF0000FF, c.passed) << c.x;
    }
    // No strip click in the table leads to these two modes, so they are set directly on the panel.
    for (ColorPanel::Mode m : {ColorPanel::kCMYK, ColorPanel::kHSB}) {
        panel->setMode(m);
        size_t before = target->senders.size();
        panel->pickColor(Color::fromRGB255(0, 255, 0, 255));
        EXPECT_EQ(target->senders.size(), before);
    }
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // reported.
    ASSERT_FALSE(target->senders.empty());
    EXPECT_EQ(target->senders.back(), well);

    panel->setMode(ColorPanel::kWheel);
    auto bitmap = picker->bitmapImageRepForCachingDisplayInRect(picker->bounds());
    ASSERT_TRUE(bitmap);
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "color-chooser.png";
    std::filesystem::create_directories(out.parent_path());
    // Checks that the picture can be written; its contents are not compared.
    ASSERT_TRUE(bitmap->writePNG(out));
    window->close();
}

TEST(ColorInteger, TruncatesEachComponent) {
    EXPECT_EQ(ZEUIColorPicker::colorInteger(1, 0, 0, 1), 0xFF0000FF);
    // 0.5 x 255 = 127.5 becomes 0x7F and 0.999 x 255 = 254.7 becomes 0xFE, where rounding would
    // give 0x80 and 0xFF. The bytes run alpha, blue, green, red from the top.
    EXPECT_EQ(ZEUIColorPicker::colorInteger(0.5, 0.999, 0, 0.5), 0x7F00FE7F);
}

}  // namespace
}  // namespace xbasetest
