// Controls on pages against the loopback server: the button state matrix rendered to PNG with pixel
// probes, a clock and a progress ring on a page, a page-library picture in the image widget, and the
// news-image overlay paged and closed by injected events.
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "controls/ZEUIButton.h"
#include "controls/ZEUIImage.h"
#include "controls/ZEUIProgress.h"
#include "controls/ZEUITimeButton.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"
#include "tests/controls/ControlsTestKit.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEStyleResources.h"
#include "widgets/ZEWStyleSheet.h"
#include "tests/kit/StandIn.h"

namespace controls {
namespace {

namespace fs = std::filesystem;
using platform::Color;

// Five named icons, one per state, each a distinct colour.
const char* kIconStyle = R"(
  <icon.st_n><type>arcAdd</type><forecolor>#2060C0</forecolor><backcolor>#FFFFFF</backcolor><bordercolor>#2060C0</bordercolor></icon.st_n>
  <icon.st_h><type>arcAdd</type><forecolor>#FFFFFF</forecolor><backcolor>#F08000</backcolor><bordercolor>#FFFFFF</bordercolor></icon.st_h>
  <icon.st_s><type>frameAdd</type><forecolor>#FFFFFF</forecolor><backcolor>#20A040</backcolor><bordercolor>#FFFFFF</bordercolor></icon.st_s>
  <icon.st_d><type>delete</type><forecolor>#404040</forecolor></icon.st_d>
  <icon.st_p><type>arrow</type><forecolor>#FFFF00</forecolor><direction>down</direction></icon.st_p>)";

// One entry per column of the matrix. The test finds the hover column by the fixed name step r * 5
// + 1, so the number of states and the place of the hover entry must change together with it.
constexpr const char* kStates[] = {
    "",
    R"(hovered="1" needHoverColor="1")",
    R"(selected="1")",
    R"(enabled="0")",
    R"(bmousedown="1" pushdownbackcolor="#3050A0" pushdownforecolor="#FFFF00")",
};
// Indexed in step with kStates, so both arrays need the same length and order.
constexpr const char* kStateNames[] = {"普通", "悬停", "选中", "禁用", "按下"};

// The attributes apply to all the buttons of a row, and the height also sets how far down the next
// row starts.
struct Row {
    const char* attributes;
    int height;
};
// The test picks rows by index: 0 for the background colours, 8 for the leading close button, 9
// for the check box and 11 for the selection bar. A row inserted before one of these shifts the
// probes. The twelve rows with their gaps end at 472, inside the page height of 500.
const Row kRows[] = {
    {R"(imagePosition="0")", 28},
    {R"(imagePosition="1" image="st_n,st_h,st_s,st_d,st_p")", 28},
    {R"(imagePosition="2" imageSize="16,16" image="st_n,st_h,st_s,st_d,st_p")", 28},
    {R"(imagePosition="3" imageSize="16,16" image="st_n,st_h,st_s,st_d,st_p")", 28},
    {R"(imagePosition="4" imageSize="16,16" image="st_n,st_h,st_s,st_d,st_p")", 44},
    {R"(imagePosition="5" imageSize="16,16" image="st_n,st_h,st_s,st_d,st_p")", 44},
    {R"(imagePosition="6" imageSize="16,16" image="st_n,st_h,st_s,st_d,st_p")", 28},
    {R"(imagePosition="0" menutButtonType="segment" showClose="1" needDrawCloseButton="1")", 28},
    {R"(imagePosition="2" imageSize="16,16" image="st_n,st_h,st_s,st_d,st_p" menutButtonType="one" showClose="1" )"
     R"(closeButtonLoaction="leading" needDrawCloseButton="1" highlightCloseButton="1")",
     28},
    {R"(type="3")", 28},
    {R"(type="2")", 28},
    {R"(verLineWidth="3" verLinePos="3" verLineColor="#E02020" bezelStyle="1")", 28},
};
// The difference leaves a gap of 10 between columns. The fifth button starts at 608 and ends at
// 748, inside the page width of 770.
constexpr double kColumnWidth = 150, kButtonWidth = 140;

// Where a button was placed on the page, kept so that the probes are computed from the same
// numbers as the markup. The width is left out because it is kButtonWidth throughout.
struct Cell {
    double x, y, h;
};

// Returns the page's markup and fills cells on the way, indexed by row and then state. Names count
// on across rows, so the button in row r and column s is b followed by r * 5 + s: row 9, selected,
// is b47.
std::string matrixPage(std::vector<std::vector<Cell>>& cells) {
    std::string body;
    double y = 8;
    int n = 0;
    for (const Row& row : kRows) {
        std::vector<Cell> line;
        for (size_t s = 0; s < std::size(kStates); ++s) {
            const double x = 8 + kColumnWidth * static_cast<double>(s);
            // Row and state attributes land in the same element, and XML forbids naming an
            // attribute twice there, so a new row must not repeat one that kStates sets.
            body += fmt::format(R"(<button name="b{}" title="{}" frame="{} {} {} {}" {} {}/>)", n++,
                                kStateNames[s], x, y, kButtonWidth, row.height, row.attributes, kStates[s]);
            body += "\n";
            line.push_back({x, y, double(row.height)});
        }
        cells.push_back(line);
        y += row.height + 8;
    }
    return fmt::format(R"(<page name="matrix"><style>{}</style>
{}</page>)",
                       kIconStyle, body);
}

// Drops the top byte, so that probes compare colour alone and not alpha.
uint32_t rgb(uint32_t pixel) {
    return pixel & 0xFFFFFF;
}
// Packs red into the lowest byte, the order in which the kit returns pixels: rgb(0x30, 0x50, 0xA0)
// is 0xA05030.
uint32_t rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r | (g << 8) | (b << 16));
}

TEST(ControlsPages, TheButtonStateMatrixRenders) {
    kit::PageKit kit;
    std::vector<std::vector<Cell>> cells;
    // matrixPage runs before the page opens, so cells is filled by the time the loop below reads
    // it.
    auto page = kit.open(matrixPage(cells), {770, 500});
    ASSERT_TRUE(page);
    // Showing the page un-hides it, and unhovering is what hiding does: the hover column is hovered now.
    for (size_t r = 0; r < cells.size(); ++r)
        if (auto b = std::dynamic_pointer_cast<ZEUIButton>(page->getWidgets(fmt::format("b{}", r * 5 + 1)))) {
            b->setHovered(true);
            b->setNeedsDisplay(true);
        }
    const fs::path png = kit.render("controls_button_matrix.png");
    EXPECT_TRUE(fs::exists(png));
    // Background colours by state, probed beside the title of the title-only row.
    const Cell* row = cells[0].data();
    // Three pixels in from the corner is inside the button but away from its title; the first
    // button, placed at 8, 8, is probed at 11, 11.
    auto probe = [&](const Cell& c) { return rgb(kit.pixel(int(c.x + 3), int(c.y + 3))); };
    EXPECT_EQ(probe(row[0]), rgb(240, 240, 240));
    EXPECT_EQ(probe(row[1]), rgb(90, 129, 210));
    EXPECT_EQ(probe(row[2]), rgb(90, 129, 210));
    EXPECT_EQ(probe(row[3]), rgb(142, 142, 147));
    // This colour is the state's own pushdownbackcolor. The four colours above are set nowhere in
    // the page's markup, so they pin what a button uses by itself.
    EXPECT_EQ(probe(row[4]), rgb(0x30, 0x50, 0xA0));
    // The checked box of the check row is blue.
    const Cell& checked = cells[9][2];
    // The box is 11 high and centred, so in a button of height 28 it starts 8.5 below the top, and
    // the probe goes two further down to land inside it.
    EXPECT_EQ(rgb(kit.pixel(int(checked.x + 5), int(checked.y + (checked.h - 11) / 2 + 2))),
              rgb(65, 155, 255));
    // The highlighted leading close is a red circle.
    const Cell& close = cells[8][0];
    // The button starts at 8, 328, so the probe is pixel 17, 347, five below the middle of the
    // button's height.
    EXPECT_EQ(rgb(kit.pixel(int(close.x + 2 + 7), int(close.y + close.h / 2 + 5))), rgb(255, 0, 0));
    // The selection bar of the last row's selected button.
    const Cell& bar = cells[11][2];
    // The bar is three thick along the lower edge, so two pixels up from that edge is inside it;
    // 70 is half the button's width.
    EXPECT_EQ(rgb(kit.pixel(int(bar.x + 70), int(bar.y + bar.h - 2))), rgb(0xE0, 0x20, 0x20));
}

TEST(ControlsPages, AClockAndAProgressRingOnAPage) {
    kit::PageKit kit;
    testing::FakeServices fake;
    // Declared after the fake whose address it takes, so it is destroyed first and never outlives
    // it.
    kit::StandIn<ZEControlServices> standIn(&fake);
    fake.clock = 1773108000;  // 2026-03-10 02:00 UTC
    fake.pending = 2;
    auto page = kit.open(R"(<page name="clock">
      <timebutton name="t" city="北京" zoneCity="Asia/Shanghai" format="HH:mm:ss" showCity="1" showtimediff="1"
                  forecolor="#202020" fontsize="12" frame="10 10 220 40"/>
      <progress name="p" backgroundLineColor="#D0D0D0" progressLineColor="#2080F0" forecolor="#202020"
                fontsize="16" frame="250 4 90 90"/></page>)", {360, 100});
    ASSERT_TRUE(page);
    auto clock = std::dynamic_pointer_cast<ZEUITimeButton>(page->getWidgets("t"));
    auto ring = std::dynamic_pointer_cast<ZEUIProgress>(page->getWidgets("p"));
    ASSERT_TRUE(clock && ring);
    // The timer handlers are called by hand, so the result depends on the number of calls and not
    // on how long the test runs.
    clock->OnTimerFlash();
    for (int i = 0; i < 37; ++i) ring->OnTimerFlash();
    // The faked time is 02:00 UTC and Shanghai is eight hours ahead, which gives 10:00 on the same
    // day.
    EXPECT_EQ(clock->timeText(), "10:00:00");
    EXPECT_EQ(clock->diffText(), "今天, +8.0小时");
    // 37 ticks read as 49 percent, so the text is not simply the tick count.
    EXPECT_EQ(ring->progressText(), "49%");
    kit.render("controls_clock_progress.png");
    EXPECT_EQ(fake.terminated, 0);
}

// A picture of a single colour lets one pixel tell which of the two is drawn, and the differing
// sizes let a frame tell it too.
std::shared_ptr<platform::Image> solid(int w, int h, Color c) {
    platform::Bitmap bitmap(w, h);
    platform::GraphicsContext ctx(bitmap);
    ctx.setFillColor(c);
    ctx.fillRect({0, 0, double(w), double(h)});
    return platform::Image::fromBitmap(bitmap);
}

class Overlay : public ::testing::Test {
  protected:
    void SetUp() override {
        page = kit.open(R"(<page name="news"><style><bokehimage><backcolor>#202020</backcolor>
            <highLightColor>#FF0000</highLightColor><lowLightColor>#808080</lowLightColor></bokehimage></style>
            <button name="opener" title="图" frame="10 10 60 24"/></page>)", {600, 400});
        ASSERT_TRUE(page);
        red = solid(200, 120, Color::fromRGB255(200, 30, 30));
        blue = solid(160, 200, Color::fromRGB255(30, 30, 200));
    }
    // The opener button is a widget of the page, and the overlay ends up as a child of that page.
    // The focus is set here because the keys and the closing on lost focus depend on it; without
    // any picture the result is null and there is nothing to focus.
    std::shared_ptr<ZEUIBokehImage> open(const std::shared_ptr<platform::Image>& a,
                                         const std::shared_ptr<platform::Image>& b) {
        auto overlay = ZEUIBokehImage::initWithImage(a, b, page->getWidgets("opener"));
        if (overlay) overlay->setFocus();
        return overlay;
    }
    // Closing takes the overlay out of the page, so its superview tells whether it is still open.
    // The overlay must not be null.
    bool shows(const std::shared_ptr<ZEUIBokehImage>& o) { return o->superview() == page; }

    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<platform::Image> red, blue;
};

TEST_F(Overlay, PagesBetweenTwoPicturesByButtonsKeysAndTheWheel) {
    auto overlay = open(red, blue);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->frame(), platform::Rect(0, 0, 600, 400));
    EXPECT_EQ(overlay->lowLightColor, Color::fromRGB255(128, 128, 128)) << "the page's style for the overlay";
    kit.render("controls_news_overlay.png");
    // The picture is centred on the page of 600 by 400, so the page's middle is also the
    // picture's.
    EXPECT_EQ(rgb(kit.pixel(300, 200)), rgb(200, 30, 30));
    EXPECT_EQ(rgb(kit.pixel(120, 200)), rgb(128, 128, 128)) << "the left page button";

    int64_t expected = 0;
    // With two pictures each move flips the index between 0 and 1, whichever way it goes. It also
    // means that paging wraps at the ends: the right arrow below is pressed on the second picture
    // and must lead back to the first.
    auto step = [&](const char* how) {
        expected = 1 - expected;
        EXPECT_EQ(overlay->currentImageIndex, expected) << how;
    };
    kit.click({600 - 120, 200});
    step("right button");
    kit.click({120, 200});
    step("left button");
    for (uint16_t key : {platform::kVK_DownArrow, platform::kVK_RightArrow, platform::kVK_PageDown,
                         platform::kVK_UpArrow, platform::kVK_LeftArrow, platform::kVK_PageUp}) {
        kit.keyDown(key);
        step("key");
    }
    // One scroll event must turn one page, although its delta is 3.
    kit.backend().scroll(*kit.window(), {300, 200}, 0, 3);
    step("wheel");
    // Nine moves from index 0 end on the second picture. At 160 by 200 it is centred at (600 -
    // 160) / 2 = 220 and (400 - 200) / 2 = 100.
    EXPECT_EQ(overlay->pictureView()->frame(), platform::Rect(220, 100, 160, 200))
        << "the second at its size";

    // Moving onto the button must light it without a click, and moving off must bring back the low
    // colour from the page's style.
    kit.backend().moveMouse(*kit.window(), {600 - 120, 200});
    EXPECT_EQ(overlay->rightBtnColor, Color::fromRGB255(255, 0, 0));
    kit.backend().moveMouse(*kit.window(), {300, 380});
    EXPECT_EQ(overlay->rightBtnColor, Color::fromRGB255(128, 128, 128)) << "off the button";

    kit.click({300, 200});
    EXPECT_TRUE(shows(overlay)) << "a click on the picture keeps it";
    kit.keyDown(platform::kVK_Escape);
    EXPECT_FALSE(shows(overlay));
}

TEST_F(Overlay, ClosesOnAClickBesideThePictureOrLosingTheFocus) {
    auto overlay = open(red, nullptr);
    ASSERT_TRUE(overlay);
    kit.keyDown(platform::kVK_RightArrow);
    EXPECT_EQ(overlay->currentImageIndex, 0) << "one picture: no paging";
    // The picture covers 200 to 400 across and 140 to 260 down, so this click is well beside it.
    // The point is also within the opener's frame, which the overlay covers.
    kit.click({20, 20});
    EXPECT_FALSE(shows(overlay));

    // The click closed the first overlay, so a new one is needed; open() gives it the focus that
    // the next line takes away.
    overlay = open(red, blue);
    kit.window()->makeFirstResponder(page->getWidgets("opener"));
    EXPECT_FALSE(shows(overlay)) << "focus went elsewhere";

    EXPECT_FALSE(open(nullptr, nullptr)) << "no picture, no overlay";
}

TEST(ControlsPages, TheImageWidgetShowsAPageLibraryPicture) {
    kit::PageKit kit(kit::shippedTerminal());
    kit.startUp().didLogIn();
    // The frame style's picture folder in the page library, as the user's style file names it.
    widgets::ZEStyleResources::current().frameWSStyle()->setResName(std::string("white"));
    // The picture folder is chosen before the page is loaded, so that "up.png" is looked up in the
    // white folder.
    auto page = kit.load(
        R"(<page name="pic"><image name="photo" imageName="up.png" imageScale="1" frame="0 0 40 40"/></page>)");
    ASSERT_TRUE(page);
    auto image = std::dynamic_pointer_cast<ZEUIImage>(page->getWidgets("photo"));
    ASSERT_TRUE(image);
    kit.show(page, {80, 60});
    // The picture arrives later than the page, so the inner image can still be null; it is checked
    // before its width is read. A width of 8 pixels tells that the expected picture is there.
    ASSERT_TRUE(kit.waitUntil([&] {
        return image->image()->image() && image->image()->image()->pixelWidth() == 8;
    })) << "the picture arrives from the page library";
    const fs::path png = kit.render("controls_image_widget.png");
    auto library = platform::Image::fromFile(fs::path(HX_SOURCE_DIR) / "pages/etc/images/white/up.png");
    ASSERT_TRUE(library);
    // The widget covers 40 by 40 of a page of 80 by 60, so the first pixel is its middle and the
    // second is bare page.
    EXPECT_NE(rgb(kit.pixel(20, 20)), rgb(kit.pixel(60, 50))) << "drawn over the widget, not the page";
}

}  // namespace
}  // namespace controls
