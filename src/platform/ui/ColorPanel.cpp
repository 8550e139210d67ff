#include "platform/ui/ColorPanel.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"

namespace platform {

namespace {

constexpr int kColumns = 12, kRows = 8;
constexpr double kSwatch = 18, kGap = 2, kMargin = 10;
constexpr double kAlphaRowHeight = 16;

std::shared_ptr<ColorPanel>& shared() {
    static std::shared_ptr<ColorPanel> panel;
    return panel;
}

// Row 0 is a grey ramp; the others run through the hues, lighter to darker.
Color paletteColor(int row, int column) {
    if (row == 0) {
        double v = 1.0 - column / double(kColumns - 1);
        return Color(v, v, v);
    }
    double hue = column / double(kColumns);
    double lightness = 0.85 - (row - 1) * (0.7 / (kRows - 2));
    // HSL to RGB with full saturation.
    auto channel = [&](double n) {
        double k = std::fmod(n + hue * 12, 12.0);
        double a = std::min(lightness, 1 - lightness);
        return lightness - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    };
    return Color(channel(0), channel(8), channel(4));
}

Rect swatchRect(int row, int column) {
    return Rect(kMargin + column * (kSwatch + kGap), kMargin + row * (kSwatch + kGap), kSwatch, kSwatch);
}

Rect alphaRect() { return Rect(kMargin, kMargin + kRows * (kSwatch + kGap) + 4, kColumns * (kSwatch + kGap) - kGap, kAlphaRowHeight); }

class PaletteView : public View {
public:
    PaletteView(const Rect& frame, ColorPanel& panel) : View(frame), panel_(panel) {}
    void drawRect(const Rect&) override {
        GraphicsContext& ctx = *GraphicsContext::current();
        ctx.setFillColor(Color::fromRGB255(236, 236, 236));
        ctx.fillRect(bounds());
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                ctx.setFillColor(paletteColor(r, c));
                ctx.fillRect(swatchRect(r, c));
            }
        if (panel_.showsAlpha()) {
            Rect a = alphaRect();
            for (int i = 0; i < int(a.width()); ++i) {
                Color c = panel_.color();
                ctx.setFillColor(Color(c.red(), c.green(), c.blue(), i / a.width()));
                ctx.fillRect(Rect(a.x() + i, a.y(), 1, a.height()));
            }
        }
    }
    void mouseDown(const Event& e) override { pick(e); }
    void mouseDragged(const Event& e) override { pick(e); }
    bool acceptsFirstMouse(const Event*) override { return true; }

private:
    void pick(const Event& e) {
        if (auto c = panel_.colorAtPoint(convertPointFromView(e.locationInWindow, nullptr))) panel_.pickColor(*c);
    }
    ColorPanel& panel_;
};

}  // namespace

std::shared_ptr<ColorPanel> ColorPanel::sharedColorPanel() {
    auto& p = shared();
    if (!p || p->isClosed()) {
        double w = 2 * kMargin + kColumns * (kSwatch + kGap) - kGap;
        double h = 2 * kMargin + kRows * (kSwatch + kGap) + kAlphaRowHeight + 4;
        p.reset(new ColorPanel(Rect(100, 100, w, h), kWindowStyleTitled | kWindowStyleClosable | kWindowStyleUtilityWindow));
        p->finishCreation();
        p->setTitle("Colors");
        p->build();
    }
    return p;
}

bool ColorPanel::sharedColorPanelExists() { return shared() && !shared()->isClosed(); }

void ColorPanel::build() {
    auto palette = std::make_shared<PaletteView>(Rect({0, 0}, frame().size), *this);
    palette->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    setContentView(palette);
}

void ColorPanel::setColor(const Color& c) {
    color_ = c;
    if (auto v = contentView()) v->setNeedsDisplay(true);
}

void ColorPanel::setShowsAlpha(bool on) {
    showsAlpha_ = on;
    if (auto v = contentView()) v->setNeedsDisplay(true);
}

std::optional<Color> ColorPanel::colorAtPoint(const Point& p) const {
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            if (swatchRect(r, c).contains(p)) {
                Color picked = paletteColor(r, c);
                return Color(picked.red(), picked.green(), picked.blue(), color_.alpha());
            }
    if (showsAlpha_ && alphaRect().contains(p)) {
        Rect a = alphaRect();
        return Color(color_.red(), color_.green(), color_.blue(), std::clamp((p.x - a.x()) / (a.width() - 1), 0.0, 1.0));
    }
    return std::nullopt;
}

void ColorPanel::pickColor(const Color& c) {
    setColor(c);
    auto self = std::static_pointer_cast<ColorPanel>(shared_from_this());
    NotificationCenter::defaultCenter().postNotificationName(kColorPanelColorDidChangeNotification, self);
    if (action_) {
        auto action = action_;
        action(*this);
    }
}

}  // namespace platform
