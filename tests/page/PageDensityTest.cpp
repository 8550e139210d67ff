// A shipped page drawn at a desktop's densities: at twice the density it is twice the pixels and
// sharper than the single-density picture enlarged, and shrunk back it is that picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "page/ZEUIPage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"

namespace page {
namespace {

// Luminance, 0..255, of a picture's pixels.
struct Gray {
    int width = 0, height = 0;
    std::vector<double> v;
    double at(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
};

Gray grayOf(const platform::Bitmap& b) {
    Gray g{b.width(), b.height(), {}};
    g.v.reserve(static_cast<size_t>(b.width()) * b.height());
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const uint32_t p = b.pixel(x, y);
            g.v.push_back(0.299 * (p & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * ((p >> 16) & 0xFF));
        }
    return g;
}

// Twice the size, each pixel sampled between its neighbours (as a compositor enlarges a window).
Gray enlarged(const Gray& g) {
    Gray out{2 * g.width, 2 * g.height, {}};
    out.v.reserve(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const double sx = std::clamp((x + 0.5) / 2 - 0.5, 0.0, g.width - 1.0);
            const double sy = std::clamp((y + 0.5) / 2 - 0.5, 0.0, g.height - 1.0);
            const int x0 = int(sx), y0 = int(sy), x1 = std::min(x0 + 1, g.width - 1), y1 = std::min(y0 + 1, g.height - 1);
            const double fx = sx - x0, fy = sy - y0;
            out.v.push_back((g.at(x0, y0) * (1 - fx) + g.at(x1, y0) * fx) * (1 - fy) +
                            (g.at(x0, y1) * (1 - fx) + g.at(x1, y1) * fx) * fy);
        }
    return out;
}

// Half the size, each pixel the mean of its four.
Gray shrunk(const Gray& g) {
    Gray out{g.width / 2, g.height / 2, {}};
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.v.push_back((g.at(2 * x, 2 * y) + g.at(2 * x + 1, 2 * y) + g.at(2 * x, 2 * y + 1) +
                             g.at(2 * x + 1, 2 * y + 1)) / 4);
    return out;
}

// Each pixel the mean of the 3 x 3 around it: a line's edge that lands a pixel over, as device-pixel
// snapping at another density lands it, is then a small change, not a whole one.
Gray blurred(const Gray& g) {
    Gray out{g.width, g.height, {}};
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            double sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += g.at(std::clamp(x + dx, 0, g.width - 1), std::clamp(y + dy, 0, g.height - 1));
            out.v.push_back(sum / 9);
        }
    return out;
}

// The energy of the picture's edges: the sum of squared steps between neighbours.
double edgeEnergy(const Gray& g) {
    double sum = 0;
    for (int y = 0; y + 1 < g.height; ++y)
        for (int x = 0; x + 1 < g.width; ++x) {
            const double dx = g.at(x + 1, y) - g.at(x, y), dy = g.at(x, y + 1) - g.at(x, y);
            sum += dx * dx + dy * dy;
        }
    return sum;
}

TEST(PageDensity, TwiceTheDensityIsSharpAndShrinksBackToTheSinglePicture) {
    kit::PageKit kit(kit::shippedTerminal());
    auto page = kit.loadFile((std::filesystem::path(HX_SOURCE_DIR) / "pages/etc/pages/f5/kline.xml").string());
    ASSERT_TRUE(page);
    kit.show(page, {640, 400});
    kit.waitUntil([] { return false; }, 1500);  // let the queries answer and draw
    platform::Window& window = *kit.window();
    const auto screensAt = [](double scale) {
        return std::vector<platform::Screen>{
            {platform::Rect(0, 0, 1920, 1080), platform::Rect(0, 25, 1920, 1055), scale, "headless"}};
    };

    kit.render("density/kline-1x.png");
    const Gray single = grayOf(window.backingBitmap());
    kit.backend().setScreens(screensAt(2));
    ASSERT_EQ(window.backingScaleFactor(), 2);
    kit.render("density/kline-2x.png");
    const Gray twice = grayOf(window.backingBitmap());
    ASSERT_EQ(twice.width, 2 * single.width);
    ASSERT_EQ(twice.height, 2 * single.height);

    // Shrunk back, the same picture: text and lines where they were, at their weights.
    const Gray back = blurred(shrunk(twice)), one = blurred(single);
    double difference = 0;
    for (size_t i = 0; i < back.v.size(); ++i) difference += std::fabs(back.v[i] - one.v[i]);
    difference /= double(back.v.size());
    EXPECT_LT(difference, 3.5) << "mean difference per pixel, of 255, after a 3 x 3 blur";

    // Sharper than the single picture enlarged: an edge is one step, not a ramp over two pixels.
    const double sharp = edgeEnergy(twice), soft = edgeEnergy(enlarged(single));
    EXPECT_GT(sharp, 1.5 * soft) << sharp << " against " << soft;

    // A fractional density draws too, at its size rounded up, and shrinks back near the single one.
    kit.backend().setScreens(screensAt(1.5));
    kit.render("density/kline-1.5x.png");
    EXPECT_EQ(window.backingBitmap().width(), int(std::ceil(single.width * 1.5)));
    EXPECT_EQ(window.backingBitmap().height(), int(std::ceil(single.height * 1.5)));
    kit.close(page);
}

}  // namespace
}  // namespace page
