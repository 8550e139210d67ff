/*
 * Runs the shared colour panel: it draws the choosers and turns mouse events into colours. The
 * panel's content view is a ModeHost, which holds one Chooser suited to the current mode. A press
 * or drag enters Chooser::pick, which gets a colour from colorAt (and so from the subclass's
 * offered) and passes it to ColorPanel::pickColor, which stores, announces and delivers it. The
 * panel alone keeps the colour, mode and opacity setting; choosers read them through a weak
 * pointer whenever they draw or test a point. build has to run before a mode can be shown, because
 * setMode needs the host.
 */
#include "platform/ui/ColorPanel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"

namespace platform {

namespace {

constexpr int kColumns = 12, kRows = 8;
constexpr double kGap = 2, kPanelMargin = 10;
constexpr double kAlphaRowHeight = 16;
// Sized for the palette at 18 per swatch plus the gap: 2 * 10 + 12 * 20 - 2 = 258 wide. The
// height, 2 * 10 + 8 * 20 + 16 + 4 = 200, reserves the opacity slider's strip even while it is
// hidden.
constexpr double kPanelWidth = 2 * kPanelMargin + kColumns * 20 - kGap;
constexpr double kPanelHeight = 2 * kPanelMargin + kRows * 20 + kAlphaRowHeight + 4;

// A function-local static, so it is ready at the first call whatever the order of static
// initialisation. It holds null until sharedColorPanel fills it.
std::shared_ptr<ColorPanel>& shared() {
    static std::shared_ptr<ColorPanel> panel;
    return panel;
}

Color hsb(double h, double s, double v, double a = 1) {
    h = std::fmod(std::fmod(h, 1.0) + 1.0, 1.0) * 6;
    const int i = static_cast<int>(h) % 6;
    const double f = h - std::floor(h), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const double rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    return Color(rgb[i][0], rgb[i][1], rgb[i][2], a);
}

// The inverse of hsb. The largest channel decides which third of the circle the hue falls in; (1,
// 0, 0.5) gives -0.5, then -0.083, then 0.917 after the added turn. Greys have no hue and report
// 0, and black reports saturation 0 instead of dividing by zero.
std::array<double, 3> toHsb(const Color& c) {
    const double r = c.red(), g = c.green(), b = c.blue();
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    double h = 0;
    if (d > 0) {
        if (mx == r) h = std::fmod((g - b) / d, 6.0);
        else if (mx == g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h /= 6;
        if (h < 0) h += 1;
    }
    return {h, mx > 0 ? d / mx : 0, mx};
}

// Takes out as much black as it can first: k is what the brightest channel lacks, and the inks are
// the rest scaled by 1 - k. (0.5, 0.25, 0) gives k = 0.5 and inks 0, 0.5 and 1.
std::array<double, 4> toCmyk(const Color& c) {
    const double k = 1 - std::max({c.red(), c.green(), c.blue()});
    // Black would make the divisor below zero.
    if (k >= 1) return {0, 0, 0, 1};
    return {(1 - c.red() - k) / (1 - k), (1 - c.green() - k) / (1 - k), (1 - c.blue() - k) / (1 - k), k};
}

Color fromCmyk(const std::array<double, 4>& v, double a) {
    return Color((1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3]), a);
}

// Row 0 is a grey ramp; the others run through the hues, lighter to darker.
Color paletteColor(int row, int column) {
    if (row == 0) {
        // Column 0 is white and column 11 black.
        double v = 1.0 - column / double(kColumns - 1);
        return Color(v, v, v);
    }
    double hue = column / double(kColumns);
    // Lightness falls evenly from 0.85 in row 1 to 0.15 in row 7, so the hue rows stop short of
    // white and black.
    double lightness = 0.85 - (row - 1) * (0.7 / (kRows - 2));
    // HSL to RGB with full saturation.
    auto channel = [&](double n) {
        // n is the channel's offset on a hue circle of twelve steps. At hue 0 and lightness 0.5, k
        // is 0, 8 and 4 for red, green and blue, and the channels come out as 1, 0 and 0.
        double k = std::fmod(n + hue * 12, 12.0);
        double a = std::min(lightness, 1 - lightness);
        return lightness - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    };
    return Color(channel(0), channel(8), channel(4));
}

struct Named {
    const char* name;
    Color color;
};
// ListChooser uses the position here as the row number both when drawing and when picking, so the
// order can change without the two drifting apart.
const std::array<Named, 12> kColorList = {{{"Black", Color(0, 0, 0)},       {"Blue", Color(0, 0, 1)},
                                           {"Brown", Color(0.6, 0.4, 0.2)}, {"Cyan", Color(0, 1, 1)},
                                           {"Green", Color(0, 1, 0)},       {"Magenta", Color(1, 0, 1)},
                                           {"Orange", Color(1, 0.5, 0)},    {"Purple", Color(0.5, 0, 0.5)},
                                           {"Red", Color(1, 0, 0)},         {"Yellow", Color(1, 1, 0)},
                                           {"Gray", Color(0.5, 0.5, 0.5)},  {"White", Color(1, 1, 1)}}};

void drawText(GraphicsContext& ctx, const std::string& s, const Point& at, const Color& c = Color::blackColor()) {
    TextAttributes a;
    a.font = Font::systemFont(11);
    a.foreground = c;
    AttributedString(s, a).drawAtPoint(ctx, at);
}

// One mode's chooser; every chooser ends in the opacity slider when the panel shows alpha.
class Chooser : public View {
public:
    explicit Chooser(std::weak_ptr<ColorPanel> panel) : panel_(std::move(panel)) {}
    bool acceptsFirstMouse(const Event*) override { return true; }
    void mouseDown(const Event& e) override { pick(e); }
    void mouseDragged(const Event& e) override { pick(e); }

    // A lookup without side effects, shared by pick and ColorPanel::colorAtPoint. The opacity
    // slider is tried first and keeps the colour channels; elsewhere the subclass supplies the
    // channels and the current opacity stays. Gives nothing when neither offers a colour or the
    // panel is gone.
    std::optional<Color> colorAt(const Point& p) const {
        auto panel = panel_.lock();
        if (!panel) return std::nullopt;
        const Color now = panel->color();
        if (panel->showsAlpha() && alphaRect().contains(p)) {
            const Rect a = alphaRect();
            // Dividing by the width less one lets the last unit inside the slider reach full
            // opacity: at 238 wide, an offset of 237 gives 1.
            return Color(now.red(), now.green(), now.blue(), std::clamp((p.x - a.x()) / (a.width() - 1), 0.0, 1.0));
        }
        auto c = offered(p, now);
        if (!c) return std::nullopt;
        return Color(c->red(), c->green(), c->blue(), now.alpha());
    }

    void drawRect(const Rect&) override {
        GraphicsContext& ctx = *GraphicsContext::current();
        ctx.setFillColor(Color::fromRGB255(236, 236, 236));
        ctx.fillRect(bounds());
        auto panel = panel_.lock();
        if (!panel) return;
        draw(ctx, *panel);
        if (panel->showsAlpha()) {
            const Rect a = alphaRect();
            const Color c = panel->color();
            Gradient(Color(c.red(), c.green(), c.blue(), 0), Color(c.red(), c.green(), c.blue(), 1)).drawInRect(ctx, a, 0);
            ctx.setStrokeColor(Color::grayColor());
            ctx.strokeRect(a);
        }
    }

protected:
    // Must not change anything, since colorAt also serves plain queries. The opacity of the result
    // is ignored; now is the panel's colour, for choosers that alter just a part of it.
    virtual std::optional<Color> offered(const Point& p, const Color& now) const = 0;
    virtual void draw(GraphicsContext& ctx, ColorPanel& panel) = 0;
    // Clicks that are no pick (the slider chooser's mode buttons); true when taken.
    virtual bool press(const Point&) { return false; }
    // The area above the opacity slider.
    Rect area() const {
        auto panel = panel_.lock();
        // Keeps the slider's height and a gap of 4 free at the bottom, so area and alphaRect do
        // not overlap at normal sizes.
        const double bottom = panel && panel->showsAlpha() ? kAlphaRowHeight + 4 : 0;
        return Rect(kPanelMargin, kPanelMargin, std::max(0.0, bounds().width() - 2 * kPanelMargin),
                    std::max(0.0, bounds().height() - 2 * kPanelMargin - bottom));
    }
    // Computed whether or not the slider is shown, so callers check showsAlpha first.
    Rect alphaRect() const {
        return Rect(kPanelMargin, bounds().height() - kPanelMargin - kAlphaRowHeight, std::max(0.0, bounds().width() - 2 * kPanelMargin),
                    kAlphaRowHeight);
    }
    // Weak because the panel owns the host and the host owns this chooser; a shared pointer back
    // would keep all three alive for good.
    std::weak_ptr<ColorPanel> panel_;

private:
    // press is asked on the mouse-down alone, so a drag that crosses a mode button does not switch
    // modes. The locked pointer keeps the panel alive while its observers and action run.
    void pick(const Event& e) {
        const Point p = convertPointFromView(e.locationInWindow, nullptr);
        if (e.type == EventType::kLeftMouseDown && press(p)) return;
        auto panel = panel_.lock();
        if (!panel) return;
        if (auto c = colorAt(p)) panel->pickColor(*c);
    }
};

// Hue runs round the wheel and saturation from the centre outwards, both at the current colour's
// brightness, which the wheel itself has no control for.
class WheelChooser : public Chooser {
public:
    using Chooser::Chooser;

private:
    Point centre(double& radius) const {
        const Rect a = area();
        // The minimum of 1 keeps d / radius defined when the area is empty.
        radius = std::max(1.0, std::min(a.width(), a.height()) / 2);
        return Point{a.midX(), a.midY()};
    }
    std::optional<Color> offered(const Point& p, const Color& now) const override {
        double radius = 0;
        const Point c = centre(radius);
        const double dx = p.x - c.x, dy = p.y - c.y, d = std::hypot(dx, dy);
        if (d > radius) return std::nullopt;
        // Without this floor a black current colour would turn each pick on the wheel black again.
        // draw applies the same floor, so the wheel shows what a pick gives.
        const double brightness = std::max(toHsb(now)[2], 0.05);
        // y grows downwards, so dy is negated to make angles run counter-clockwise. Straight above
        // the centre is hue 0.25; straight below is -0.25, which hsb wraps to 0.75.
        return hsb(std::atan2(-dy, dx) / (2 * M_PI), d / radius, brightness);
    }
    void draw(GraphicsContext& ctx, ColorPanel& panel) override {
        double radius = 0;
        const Point c = centre(radius);
        const double brightness = std::max(toHsb(panel.color())[2], 0.05);
        constexpr int kHues = 72, kRings = 8;
        // Wedges reach all the way to the centre, so the largest ring goes first and each smaller
        // one covers all but its rim.
        for (int ring = kRings; ring >= 1; --ring) {
            const double r = radius * ring / kRings;
            for (int h = 0; h < kHues; ++h) {
                // The end angle runs 5 percent into the next wedge so that no seam shows between
                // neighbours.
                const double a0 = 2 * M_PI * h / kHues, a1 = 2 * M_PI * (h + 1.05) / kHues;
                BezierPath wedge;
                wedge.moveTo(c);
                wedge.lineTo(Point{c.x + r * std::cos(a0), c.y - r * std::sin(a0)});
                wedge.lineTo(Point{c.x + r * std::cos(a1), c.y - r * std::sin(a1)});
                wedge.close();
                // Takes the colour at the middle of the cell: the outermost ring is drawn at
                // saturation 7.5 / 8 = 0.9375, while a pick there returns the exact value for its
                // point.
                ctx.setFillColor(hsb((h + 0.5) / kHues, (ring - 0.5) / kRings, brightness));
                ctx.fillPath(wedge);
            }
        }
    }
};

// Grey, RGB, CMYK and HSB sliders under a row of four buttons that switch between them.
class SliderChooser : public Chooser {
public:
    using Chooser::Chooser;
    // Shares its order with the button labels in draw and with the index passed to button; all
    // three have to change together.
    static constexpr std::array<ColorPanel::Mode, 4> kModes = {ColorPanel::kGray, ColorPanel::kRGB, ColorPanel::kCMYK,
                                                              ColorPanel::kHSB};

private:
    Rect button(int i) const {
        const Rect a = area();
        const double w = a.width() / 4;
        return Rect(a.x() + w * i, a.y(), w, 20);
    }
    // Leaves 24 on the left for the letter and 40 on the right for the number, hence the width
    // less 64. The first track starts 34 down, clear of the 20-high buttons.
    Rect track(int i) const {
        const Rect a = area();
        return Rect(a.x() + 24, a.y() + 34 + 30 * i, std::max(0.0, a.width() - 64), 14);
    }
    // Asked afresh each time, because setMode keeps this same chooser when it switches between
    // slider modes.
    ColorPanel::Mode mode() const {
        auto panel = panel_.lock();
        return panel ? panel->mode() : ColorPanel::kRGB;
    }
    int count() const {
        switch (mode()) {
            case ColorPanel::kGray: return 1;
            case ColorPanel::kCMYK: return 4;
            default: return 3;
        }
    }
    // The slider values of a colour in the current mode, 0 ... 1.
    std::array<double, 4> values(const Color& c) const {
        switch (mode()) {
            // Grey is the plain average: (1, 0.5, 0) reads as 0.5, and moving the slider then
            // replaces the colour with a true grey.
            case ColorPanel::kGray: return {(c.red() + c.green() + c.blue()) / 3, 0, 0, 0};
            case ColorPanel::kCMYK: return toCmyk(c);
            case ColorPanel::kHSB: {
                auto v = toHsb(c);
                return {v[0], v[1], v[2], 0};
            }
            default: return {c.red(), c.green(), c.blue(), 0};
        }
    }
    // The inverse of values. Both switch on the mode, and each slider must keep the same slot in
    // the two.
    Color colorOf(const std::array<double, 4>& v, double a) const {
        switch (mode()) {
            case ColorPanel::kGray: return Color(v[0], v[0], v[0], a);
            case ColorPanel::kCMYK: return fromCmyk(v, a);
            case ColorPanel::kHSB: return hsb(v[0], v[1], v[2], a);
            default: return Color(v[0], v[1], v[2], a);
        }
    }
    bool press(const Point& p) override {
        for (int i = 0; i < 4; ++i)
            if (button(i).contains(p)) {
                // setMode keeps the chooser for these four modes and just redraws it, so this
                // object is not replaced in the middle of its own mouse event.
                if (auto panel = panel_.lock()) panel->setMode(kModes[static_cast<size_t>(i)]);
                return true;
            }
        return false;
    }
    std::optional<Color> offered(const Point& p, const Color& now) const override {
        for (int i = 0; i < count(); ++i) {
            const Rect t = track(i);
            // The knob reaches past the track's ends: so does its hit area.
            if (!t.insetBy(-6, -4).contains(p) || t.width() <= 0) continue;
            // The other sliders are read back from the current colour and one is overwritten. On a
            // track from 34 to 208, a click at 121 gives (121 - 34) / 174 = 0.5.
            auto v = values(now);
            v[static_cast<size_t>(i)] = std::clamp((p.x - t.x()) / t.width(), 0.0, 1.0);
            return colorOf(v, now.alpha());
        }
        return std::nullopt;
    }
    void draw(GraphicsContext& ctx, ColorPanel& panel) override {
        static const char* const kButtons[4] = {"Gray", "RGB", "CMYK", "HSB"};
        for (int i = 0; i < 4; ++i) {
            const Rect b = button(i);
            if (kModes[static_cast<size_t>(i)] == panel.mode()) {
                ctx.setFillColor(Color::fromRGB255(0, 122, 255));
                ctx.fillPath(BezierPath::roundedRect(b.insetBy(1, 1), 4, 4));
            }
            ctx.setStrokeColor(Color::grayColor());
            ctx.strokePath(BezierPath::roundedRect(b.insetBy(1, 1), 4, 4));
            drawText(ctx, kButtons[i], Point{b.x() + 8, b.y() + 3},
                     kModes[static_cast<size_t>(i)] == panel.mode() ? Color::whiteColor() : Color::blackColor());
        }
        static const char* const kNames[4][4] = {
            {"K"}, {"R", "G", "B"}, {"C", "M", "Y", "K"}, {"H", "S", "B"}};
        // The row of kNames for the mode; RGB is the fallback, as in count, values and colorOf.
        const int names = panel.mode() == ColorPanel::kGray ? 0 : panel.mode() == ColorPanel::kCMYK ? 2 : panel.mode() == ColorPanel::kHSB ? 3 : 1;
        const Color now = panel.color();
        const auto v = values(now);
        for (int i = 0; i < count(); ++i) {
            const Rect t = track(i);
            // The track runs through what this slider alone would give.
            std::vector<Color> stops;
            // Seven stops suit the hue slider, whose colour turns a corner at each sixth: red,
            // yellow, green, cyan, blue, magenta and red again. Two stops would blend red with
            // red.
            for (int s = 0; s <= 6; ++s) {
                auto w = v;
                w[static_cast<size_t>(i)] = s / 6.0;
                stops.push_back(colorOf(w, 1));
            }
            Gradient(stops).drawInRect(ctx, t, 0);
            ctx.setStrokeColor(Color::grayColor());
            ctx.strokeRect(t);
            const double kx = t.x() + t.width() * v[static_cast<size_t>(i)];
            ctx.setFillColor(Color::whiteColor());
            // The knob is 12 wide, centred on the value, and 18 high, so it stands 2 above and
            // below the 14-high track.
            ctx.fillPath(BezierPath::oval(Rect(kx - 6, t.y() - 2, 12, 18)));
            ctx.strokePath(BezierPath::oval(Rect(kx - 6, t.y() - 2, 12, 18)));
            drawText(ctx, kNames[names][i], Point{t.x() - 18, t.y()});
            // Hue reads in degrees and the others in percent: 0.5 shows as 180 or as 50.
            drawText(ctx, std::to_string(static_cast<int>(std::lround(v[static_cast<size_t>(i)] * (mode() == ColorPanel::kHSB && i == 0 ? 360 : 100)))),
                     Point{t.maxX() + 8, t.y()});
        }
    }
};

class ListChooser : public Chooser {
public:
    using Chooser::Chooser;

private:
    static constexpr double kRowHeight = 18;
    std::optional<Color> offered(const Point& p, const Color&) const override {
        const Rect a = area();
        if (!a.contains(p)) return std::nullopt;
        // The contains test above rules out a negative offset, which must not reach the cast to an
        // unsigned row. An offset of 40 gives row 2, Brown.
        const auto row = static_cast<size_t>((p.y - a.y()) / kRowHeight);
        if (row >= kColorList.size()) return std::nullopt;
        return kColorList[row].color;
    }
    void draw(GraphicsContext& ctx, ColorPanel& panel) override {
        const Rect a = area();
        ctx.setFillColor(Color::whiteColor());
        ctx.fillRect(a);
        for (size_t i = 0; i < kColorList.size(); ++i) {
            const double y = a.y() + kRowHeight * static_cast<double>(i);
            if (y + kRowHeight > a.maxY()) break;
            const Color& c = kColorList[i].color;
            // The current colour is compared without its opacity, so a half-clear red still marks
            // the Red row.
            if (c.toInt() == Color(panel.color().red(), panel.color().green(), panel.color().blue()).toInt()) {
                ctx.setFillColor(Color::fromRGB255(179, 215, 255));
                ctx.fillRect(Rect(a.x(), y, a.width(), kRowHeight));
            }
            ctx.setFillColor(c);
            ctx.fillRect(Rect(a.x() + 4, y + 3, 24, 12));
            ctx.setStrokeColor(Color::grayColor());
            ctx.strokeRect(Rect(a.x() + 4, y + 3, 24, 12));
            drawText(ctx, kColorList[i].name, Point{a.x() + 34, y + 2});
        }
    }
};

class PaletteChooser : public Chooser {
public:
    using Chooser::Chooser;
    Rect swatch(int row, int column) const {
        const Rect a = area();
        // The tighter direction sets the side of the square. An area of 238 by 180 gives min(240 /
        // 12, 182 / 8) - 2 = 18; kGap is added first because no gap follows the last swatch.
        const double s = std::max(1.0, std::min((a.width() + kGap) / kColumns, (a.height() + kGap) / kRows) - kGap);
        return Rect(a.x() + column * (s + kGap), a.y() + row * (s + kGap), s, s);
    }

private:
    std::optional<Color> offered(const Point& p, const Color&) const override {
        // A point in the gap between swatches matches none of them and offers no colour.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                if (swatch(r, c).contains(p)) return paletteColor(r, c);
        return std::nullopt;
    }
    void draw(GraphicsContext& ctx, ColorPanel&) override {
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                ctx.setFillColor(paletteColor(r, c));
                ctx.fillRect(swatch(r, c));
            }
    }
};

class CrayonChooser : public Chooser {
public:
    using Chooser::Chooser;

private:
    static constexpr int kPerRow = 8, kCrayonRows = 6;
    static Color crayon(int i) {
        const int row = i / kPerRow, col = i % kPerRow;
        // The last row is a grey ramp from black at column 0 to white at column 7.
        if (row == kCrayonRows - 1) return Color(col / 7.0, col / 7.0, col / 7.0);
        // Rows go in pairs, a vivid one and a pale one, each pair 0.15 darker than the one before.
        // Row 3, column 2 has hue 0.31, saturation 0.55 and brightness 0.85.
        return hsb(col / 8.0 + row * 0.02, row % 2 ? 0.55 : 1.0, 1.0 - 0.15 * (row / 2));
    }
    // Cells fill the area without gaps, so a click beside a crayon's drawn body still picks it.
    Rect cell(int i) const {
        const Rect a = area();
        const double w = a.width() / kPerRow, h = a.height() / kCrayonRows;
        return Rect(a.x() + w * (i % kPerRow), a.y() + h * (i / kPerRow), w, h);
    }
    std::optional<Color> offered(const Point& p, const Color&) const override {
        for (int i = 0; i < kPerRow * kCrayonRows; ++i)
            if (cell(i).contains(p)) return crayon(i);
        return std::nullopt;
    }
    void draw(GraphicsContext& ctx, ColorPanel&) override {
        for (int i = 0; i < kPerRow * kCrayonRows; ++i) {
            // Narrows the cell to a body 10 wide: a cell of 29.75 loses 9.875 on either side.
            // Cells under 12 wide lose just 1 on either side.
            const Rect c = cell(i).insetBy(std::max(1.0, cell(i).width() / 2 - 5), 3);
            // A crayon: a body with a sharpened tip.
            BezierPath body = BezierPath::polyline({Point{c.x(), c.maxY()}, Point{c.x(), c.y() + c.height() * 0.3},
                                                    Point{c.midX(), c.y()}, Point{c.maxX(), c.y() + c.height() * 0.3},
                                                    Point{c.maxX(), c.maxY()}},
                                                   true);
            ctx.setFillColor(crayon(i));
            ctx.fillPath(body);
            ctx.setStrokeColor(Color::grayColor());
            ctx.strokePath(body);
        }
    }
};

// The content view: holds the chooser of the panel's mode.
class ModeHost : public View {
public:
    explicit ModeHost(const Rect& frame) : View(frame) {}
    // The old chooser leaves the view tree before the new one joins, so the host shows one at a
    // time. chooser must not be null.
    void show(const std::shared_ptr<Chooser>& chooser) {
        if (chooser_) chooser_->removeFromSuperview();
        chooser_ = chooser;
        chooser_->setFrame(bounds());
        chooser_->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
        addSubview(chooser_);
        setNeedsDisplay(true);
    }
    void setFrame(const Rect& frame) override {
        View::setFrame(frame);
        if (chooser_) chooser_->setFrame(bounds());
    }
    using View::setFrame;
    const std::shared_ptr<Chooser>& chooser() const { return chooser_; }

private:
    std::shared_ptr<Chooser> chooser_;
};

// Modes with equal results share one chooser object: the slider modes give 0, the others their own
// value. This relies on the slider modes coming first in the enum.
int family(ColorPanel::Mode m) {
    return m <= ColorPanel::kHSB ? 0 : static_cast<int>(m);
}

}  // namespace

// A closed panel is replaced by a new one, which starts with the default colour, mode and opacity
// setting and with no action.
std::shared_ptr<ColorPanel> ColorPanel::sharedColorPanel() {
    auto& p = shared();
    if (!p || p->isClosed()) {
        p.reset(new ColorPanel(Rect(100, 100, kPanelWidth, kPanelHeight),
                               kWindowStyleTitled | kWindowStyleClosable | kWindowStyleUtilityWindow));
        p->finishCreation();
        p->setTitle("Colors");
        // Has to wait until p owns the panel, because setMode calls shared_from_this.
        p->build();
    }
    return p;
}

bool ColorPanel::sharedColorPanelExists() { return shared() && !shared()->isClosed(); }

void ColorPanel::build() {
    host_ = std::make_shared<ModeHost>(Rect({0, 0}, frame().size));
    host_->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    setContentView(host_);
    // The host has no chooser yet, so this creates the first one although the mode stays the same.
    setMode(mode_);
}

// Null until build has run. The unchecked cast holds because build, which sets host_, makes it a
// ModeHost.
std::shared_ptr<View> ColorPanel::modeView() const {
    auto host = std::static_pointer_cast<ModeHost>(host_);
    return host ? host->chooser() : nullptr;
}

void ColorPanel::setMode(Mode m) {
    // Worked out before mode_ is overwritten, since it compares the new mode with the old one.
    const bool sameChooser = host_ && modeView() && family(m) == family(mode_);
    mode_ = m;
    // Without a host the mode is just remembered, and build shows it later.
    if (!host_) return;
    if (sameChooser) {
        modeView()->setNeedsDisplay(true);
        return;
    }
    auto self = std::weak_ptr<ColorPanel>(std::static_pointer_cast<ColorPanel>(shared_from_this()));
    std::shared_ptr<Chooser> chooser;
    switch (m) {
        case kWheel: chooser = std::make_shared<WheelChooser>(self); break;
        case kColorList: chooser = std::make_shared<ListChooser>(self); break;
        case kCustomPalette: chooser = std::make_shared<PaletteChooser>(self); break;
        case kCrayon: chooser = std::make_shared<CrayonChooser>(self); break;
        default: chooser = std::make_shared<SliderChooser>(self); break;
    }
    std::static_pointer_cast<ModeHost>(host_)->show(chooser);
}

void ColorPanel::setColor(const Color& c) {
    color_ = c;
    if (auto v = modeView()) v->setNeedsDisplay(true);
}

// Choosers consult the flag while drawing and in area, so a redraw is enough to make or free the
// slider's room.
void ColorPanel::setShowsAlpha(bool on) {
    showsAlpha_ = on;
    if (auto v = modeView()) v->setNeedsDisplay(true);
}

// p can go to the chooser unconverted because the chooser fills the host from its origin.
std::optional<Color> ColorPanel::colorAtPoint(const Point& p) const {
    auto chooser = std::static_pointer_cast<Chooser>(modeView());
    return chooser ? chooser->colorAt(p) : std::nullopt;
}

// The colour is stored before anyone is told, so observers can read it from the panel; they hear
// of it before the action runs.
void ColorPanel::pickColor(const Color& c) {
    setColor(c);
    auto self = std::static_pointer_cast<ColorPanel>(shared_from_this());
    NotificationCenter::defaultCenter().postNotificationName(kColorPanelColorDidChangeNotification, self);
    if (action_) {
        // Calls a copy, since the action may itself call setAction and replace the stored function
        // while it runs.
        auto action = action_;
        action(*this);
    }
}

}  // namespace platform
