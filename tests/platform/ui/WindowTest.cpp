/*
 * Tests windows on a headless backend: key and main status, click activation, stacking, child
 * windows, snapshots and backing density. Input goes in through the backend's clicks or direct
 * window calls, and results are read from the shared application's window lists, a view log or the
 * backing bitmap. Two table-like tests need no window: one turns SDL keys into key codes, flags
 * and characters, the other derives a scale from desktop settings. The density tests swap in their
 * own screens before making a window.
 */
#include "tests/platform/ui/UiTestSupport.h"

#include <SDL.h>

#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenScale.h"
#include "platform/ui/SdlKeyMap.h"

namespace platform {
namespace {

using testing::HeadlessTest;
using testing::RecordingView;

class WindowTest : public HeadlessTest {
protected:
    // The recording views are handed a pointer to this log, so events from several views land in
    // one sequence.
    std::vector<std::string> log;
};

TEST_F(WindowTest, KeyAndMainFollowTheKindsOfWindow) {
    auto doc = makeWindow();
    EXPECT_TRUE(doc->isKeyWindow());
    EXPECT_TRUE(doc->isMainWindow());

    auto panel = Panel::create(Rect(0, 0, 100, 100));
    panel->makeKeyAndOrderFront();
    EXPECT_TRUE(panel->isKeyWindow());
    EXPECT_TRUE(doc->isMainWindow());  // panels never become main

    auto tip = Window::create(Rect(0, 0, 50, 20), kWindowStyleBorderless);
    tip->makeKeyAndOrderFront();
    EXPECT_TRUE(tip->isVisible());
    EXPECT_TRUE(panel->isKeyWindow());  // borderless windows never become key

    panel->close();
    EXPECT_TRUE(doc->isKeyWindow());  // the key window passes to the front window that can take it
    EXPECT_TRUE(panel->isClosed());
    // The two left are doc and tip; a closed window drops out of the list.
    EXPECT_EQ(Application::shared().windows().size(), 2u);
}

TEST_F(WindowTest, ActivatingClickReachesOnlyViewsThatAcceptFirstMouse) {
    auto back = makeWindow(Rect(0, 0, 200, 200));
    // Made last, front takes key status from back, so the click below on back is an activating
    // one.
    auto front = makeWindow(Rect(300, 0, 200, 200));
    auto plain = std::make_shared<RecordingView>("plain", Rect(0, 0, 100, 200), &log);
    auto eager = std::make_shared<RecordingView>("eager", Rect(100, 0, 100, 200), &log);
    eager->firstMouse = true;
    back->contentView()->addSubview(plain);
    back->contentView()->addSubview(eager);

    backend->click(*back, {50, 50});
    EXPECT_TRUE(back->isKeyWindow());
    EXPECT_EQ(Application::shared().orderedWindows().front(), back);
    EXPECT_EQ(log, std::vector<std::string>{});  // the press only activated; its release finds no press
    // back became key through the first click, so front must take over again or the second click
    // would not be an activating one.
    front->makeKeyAndOrderFront();
    backend->click(*back, {150, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"eager:mouseDown", "eager:mouseUp"}));
}

TEST_F(WindowTest, LevelsChildWindowsAndOrderingOut) {
    auto floating = Panel::create(Rect(0, 0, 100, 100));
    floating->setFloatingPanel(true);
    floating->orderFront();
    auto doc = makeWindow(Rect(0, 0, 300, 300));
    auto other = makeWindow(Rect(50, 50, 300, 300));
    // other was made later and lies above doc until this call.
    doc->orderFront();
    auto order = Application::shared().orderedWindows();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], floating);  // stays above normal windows
    EXPECT_EQ(order[1], doc);

    auto child = Window::create(Rect(10, 10, 50, 50), kWindowStyleBorderless);
    doc->addChildWindow(child);
    // The order is now floating, other, child, doc; raising doc afterwards must bring child along,
    // giving floating, child, doc, other.
    other->orderFront();
    order = Application::shared().orderedWindows();
    EXPECT_EQ(order[1], other);
    doc->orderFront();
    order = Application::shared().orderedWindows();
    EXPECT_EQ(order[1], child);  // directly above its parent
    EXPECT_EQ(order[2], doc);

    // doc moves from (0, 0) by 100 both ways, and child moves by the same offset, from (10, 10) to
    // (110, 110).
    doc->setFrameOrigin({100, 100});
    EXPECT_EQ(child->frame().origin, (Point{110, 110}));
    doc->orderOut();
    EXPECT_FALSE(child->isVisible());
    EXPECT_TRUE(other->isKeyWindow());
    doc->close();
    EXPECT_EQ(child->parentWindow(), nullptr);
}

TEST_F(WindowTest, ScreensAndSnapshots) {
    auto screens = Screen::screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(Screen::mainScreen().frame, Rect(0, 0, 1920, 1080));

    auto window = makeWindow(Rect(0, 0, 30, 20));
    window->setBackgroundColor(Color::fromRGB255(10, 20, 30));
    // The process id in the name keeps test processes running at the same time from sharing a
    // file.
    auto path = std::filesystem::temp_directory_path() / ("hx-snapshot-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(HeadlessBackend::snapshot(*window, path));
    auto read = Bitmap::readPNG(path);
    // Removed before the checks on the result, so a failed read leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width(), 30);
    EXPECT_EQ(read->pixel(5, 5), Color::fromRGB255(10, 20, 30).toInt());
    EXPECT_FALSE(HeadlessBackend::snapshot(*window, "/nonexistent-dir/x.png"));
}

TEST(SdlKeyMapTest, BackendKeysBecomeTheCodesAndFlagsPagesExpect) {
    struct Case {
        SDL_Scancode scancode;
        uint16_t code;
    } cases[] = {
        {SDL_SCANCODE_RETURN, 36}, {SDL_SCANCODE_KP_ENTER, 76}, {SDL_SCANCODE_SPACE, 49},
        {SDL_SCANCODE_BACKSPACE, 51}, {SDL_SCANCODE_F5, 96},    {SDL_SCANCODE_F6, 97},
        {SDL_SCANCODE_F9, 101},      {SDL_SCANCODE_PAGEUP, 116}, {SDL_SCANCODE_PAGEDOWN, 121},
        {SDL_SCANCODE_LEFT, 123},    {SDL_SCANCODE_RIGHT, 124}, {SDL_SCANCODE_DOWN, 125},
        {SDL_SCANCODE_UP, 126},      {SDL_SCANCODE_O, 31},      {SDL_SCANCODE_A, 0},
        {SDL_SCANCODE_ESCAPE, 53},   {SDL_SCANCODE_LCTRL, kVK_Command},
    };
    // The scancode is printed on failure to tell which row of the table is wrong.
    for (const auto& c : cases) EXPECT_EQ(keyCodeFromSdlScancode(c.scancode), c.code) << c.scancode;
    EXPECT_EQ(keyCodeFromSdlScancode(SDL_SCANCODE_APPLICATION), kUnknownKeyCode);

    // Ctrl acts as Command and, below, the GUI key as Control, in line with the table's last row,
    // where left Ctrl has Command's key code.
    EXPECT_EQ(modifierFlagsFromSdl(KMOD_LCTRL), kModifierCommand);
    // Left and right variants of a modifier give the same flag.
    EXPECT_EQ(modifierFlagsFromSdl(KMOD_RALT | KMOD_LSHIFT), kModifierOption | kModifierShift);
    EXPECT_EQ(modifierFlagsFromSdl(KMOD_LGUI), kModifierControl);
    EXPECT_EQ(keyFlagsForKeyCode(kVK_UpArrow), kModifierNumericPad | kModifierFunction);
    EXPECT_EQ(charactersForSdlKey(SDLK_a, KMOD_LSHIFT), "A");
    // Shift and Caps Lock cancel each other out for a letter.
    EXPECT_EQ(charactersForSdlKey(SDLK_a, KMOD_LSHIFT | KMOD_CAPS), "a");
    EXPECT_EQ(charactersForSdlKey(SDLK_F5, 0), "");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The screen's scale as a Linux desktop gives it: GDK_SCALE, then Xft.dpi, then the display's own
// resolution, which counts only from twice the usual on (it is often a little off).
TEST(ScreenScale, ComesFromTheDesktopsSettings) {
    struct Case {
        const char* gdkScale;
        double xftDpi, displayDpi, scale;
    };
    // The divisor is 96 dpi: 144 gives 1.5 and 120 gives 1.25. An empty, fractional, zero or too
    // large first value ("", "2.5", "0", "12") is passed over for the next source. Results stay
    // within 1 to 8, so 72 dpi gives 1 and 4000 gives 8. The display's 190 dpi is 1.98 times the
    // usual and rounds to 2, while 140 counts as 1; its 288 is ignored once Xft.dpi is set, even
    // to 96.
    const Case cases[] = {
        {nullptr, 0, 0, 1},     {"2", 96, 0, 2},       {"", 192, 0, 2},       {"2.5", 144, 0, 1.5},
        {"0", 0, 0, 1},         {"12", 120, 0, 1.25},  {nullptr, 72, 0, 1},   {nullptr, 0, 101.6, 1},
        {nullptr, 0, 140, 1},   {nullptr, 0, 190, 2},  {nullptr, 96, 288, 1}, {nullptr, 4000, 0, 8},
    };
    for (const Case& c : cases) {
        // A null setting prints as (none) to tell it from an empty one.
        SCOPED_TRACE(::testing::Message() << (c.gdkScale ? c.gdkScale : "(none)") << " " << c.xftDpi << " "
                                        << c.displayDpi);
        EXPECT_EQ(scaleFromDesktop(c.gdkScale, c.xftDpi, c.displayDpi), c.scale);
    }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

using testing::HeadlessTest;

// Fills its bounds and frames them with a one-point line, in points.
class FramedSquare : public View {
public:
    using View::View;
    void drawRect(const Rect&) override {
        GraphicsContext& ctx = *GraphicsContext::current();
        ctx.setFillColor(Color::fromRGB255(255, 0, 0));
        ctx.fillRect(bounds());
        ctx.setStrokeColor(Color::blackColor());
        ctx.setLineWidth(1);
        // A stroke is centred on its path, so the half-point inset puts the one-point line wholly
        // inside the bounds, covering their outermost point.
        ctx.strokeRect(bounds().insetBy(0.5, 0.5));
    }
};

class ScaledWindowTest : public HeadlessTest {
protected:
    // Replaces the backend held by the fixture and the application together. Call it before
    // makeWindow, so that the window is made on the new screens.
    void useScreens(std::vector<Screen> screens) {
        backend = std::make_shared<HeadlessBackend>(std::move(screens));
        Application::shared().reset();
        Application::shared().setBackend(backend);
    }
};

// A window on a denser screen backs its points with as many device pixels (rounded up), and its views,
// drawing in points, land where their points are, their one-point lines on whole pixels.
TEST_F(ScaledWindowTest, BacksItsPointsWithTheScreensDevicePixels) {
    for (double scale : {1.0, 2.0, 1.5, 1.25}) {
        SCOPED_TRACE(scale);
        useScreens({{Rect(0, 0, 1600, 1000), Rect(0, 0, 1600, 1000), scale, "s"}});
        // The odd size makes rounding matter: at 1.5, 101x51 points are 151.5x76.5 pixels, backed
        // by 152x77.
        auto w = makeWindow(Rect(10, 10, 101, 51));
        w->setBackgroundColor(Color::whiteColor());
        auto square = std::make_shared<FramedSquare>(Rect(20, 10, 40, 30));
        w->contentView()->addSubview(square);
        w->display();
        EXPECT_EQ(w->backingScaleFactor(), scale);
        const Bitmap& b = w->backingBitmap();
        EXPECT_EQ(b.width(), int(std::ceil(101 * scale)));
        EXPECT_EQ(b.height(), int(std::ceil(51 * scale)));
        // Takes a position in window points, truncates it to a device pixel and forces alpha to
        // full, so that just the colour is compared. Red sits in the lowest byte.
        const auto at = [&](double x, double y) { return b.pixel(int(x * scale), int(y * scale)) | 0xFF000000u; };
        EXPECT_EQ(at(40, 25), 0xFF0000FFu) << "the square's inside, red";
        EXPECT_EQ(at(15, 25), 0xFFFFFFFFu) << "left of it, the window's white";
        EXPECT_EQ(at(20.5, 25), 0xFF000000u) << "its frame line";
        // Across the frame's left line every device pixel is wholly white, black or red: no half-tone
        // column of a line straddling pixels, at fractional densities too.
        const int row = int(25 * scale);
        int black = 0;
        // The span of points 17 to 24 takes in white, the line at point 20 and red. At 1.5 it is
        // pixels 25 to 35, with the line starting at 30.
        for (int x = int(17 * scale); x < int(24 * scale); ++x) {
            const uint32_t p = b.pixel(x, row) | 0xFF000000u;
            EXPECT_TRUE(p == 0xFFFFFFFFu || p == 0xFF000000u || p == 0xFF0000FFu) << x << " " << std::hex << p;
            black += p == 0xFF000000u;
        }
        // The line's width is rounded to whole pixels, at least one: 1.25 gives 1, while 1.5 and 2
        // give 2.
        EXPECT_EQ(black, std::max(1, int(std::floor(scale + 0.5)))) << "the line's width in device pixels";
        // A view's cached picture (a chart's graph) is at the window's density.
        const auto picture = square->bitmapImageRepForCachingDisplayInRect(square->bounds());
        EXPECT_EQ(picture->width(), int(std::ceil(40 * scale)));
        // The picture has the view's own origin, so its middle is at (20, 15) points wherever the
        // view sits in the window.
        EXPECT_EQ(picture->pixel(int(20 * scale), int(15 * scale)) | 0xFF000000u, 0xFF0000FFu);
        // Closed before the next pass replaces the backend.
        w->close();
    }
}

// A window moved onto a screen of another density is backed again at that density and drawn whole.
TEST_F(ScaledWindowTest, FollowsTheDensityOfTheScreenItMovesTo) {
    // The screens lie side by side, meeting at x = 1000, so a window at x = 1300 that is 200 wide
    // is wholly on the denser one.
    useScreens({{Rect(0, 0, 1000, 800), Rect(0, 0, 1000, 800), 1, "a"},
                {Rect(1000, 0, 1000, 800), Rect(1000, 0, 1000, 800), 2, "b"}});
    auto w = makeWindow(Rect(100, 100, 200, 100));
    w->display();
    EXPECT_EQ(w->backingBitmap().width(), 200);
    const int drawn = w->displayCount();
    w->setFrameOrigin({1300, 100});
    EXPECT_EQ(w->backingScaleFactor(), 2);
    // Checked before any further display call: the move itself must have replaced the bitmap.
    EXPECT_EQ(w->backingBitmap().width(), 400);
    EXPECT_EQ(w->backingBitmap().height(), 200);
    // This draws if something is dirty, so a higher count shows that the move marked the window
    // for redrawing.
    w->displayIfNeeded();
    EXPECT_GT(w->displayCount(), drawn);
    EXPECT_EQ(w->dirtyRects().size(), 0u);
}

}  // namespace
}  // namespace platform
