/*
 * Draws a colour swatch and runs the one shared chooser it opens. A click on a well hands its
 * target, its action, itself and its colour to the shared picker, then asks the shell to show that
 * picker in a popover. The picker borrows the content view of the process's colour panel, places
 * it under a strip of mode buttons, and listens for the panel's change notification. A reported
 * pick is packed into a colour integer, stored in the well and announced to the target. Because
 * the picker is shared, each opening must replace all four values, or picks would still go to the
 * earlier well.
 */
#include "xbase/ZEUIColorWell.h"

#include <array>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Event.h"
#include "xbase/XShellServices.h"

namespace xbase {

namespace {

using platform::BezierPath;
using platform::Color;
using platform::ColorPanel;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

// Only the low 32 bits take part, so a sign-extended negative integer gives the same colour as its
// unsigned form.
Color colorOf(int64_t c) {
    return Color::fromInt(static_cast<uint32_t>(c));
}

void strokeGrey(GraphicsContext& ctx, BezierPath path) {
    path.setLineWidth(1);
    ctx.setStrokeColor(Color::grayColor());
    ctx.strokePath(path);
}

// The panel modes of the strip's five cells, left to right.
constexpr std::array<ColorPanel::Mode, 5> kStripModes = {ColorPanel::kWheel, ColorPanel::kGray,
                                                         ColorPanel::kColorList, ColorPanel::kCustomPalette,
                                                         ColorPanel::kCrayon};

}  // namespace

// ---- well

void ZEUIColorWell::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    Rect b = bounds();
    ctx->setFillColor(Color::fromRGB255(236, 236, 236));
    ctx->fillRect(b);
    strokeGrey(*ctx, BezierPath::rect(b));
    // The 4 point margin comes off both sides, hence 8 from each extent: a 40 x 24 well has a 32 x
    // 16 swatch.
    Rect inner(b.x() + 4, b.y() + 4, b.width() - 8, b.height() - 8);
    // The alpha byte is bits 24 to 31. The default 0xFF000000 gives 0xFF, so an opaque colour
    // skips the backdrop it would cover anyway.
    if (((color_ >> 24) & 0xFF) != 0xFF) {
        // Black above the diagonal from top right to bottom left, white below: translucency shows.
        ctx->setFillColor(Color::blackColor());
        ctx->fillPath(BezierPath::polyline(
            {Point{inner.x(), inner.y()}, Point{inner.maxX(), inner.y()}, Point{inner.x(), inner.maxY()}},
            true));
        ctx->setFillColor(Color::whiteColor());
        ctx->fillPath(BezierPath::polyline({Point{inner.maxX(), inner.y()}, Point{inner.maxX(), inner.maxY()},
                                            Point{inner.x(), inner.maxY()}},
                                           true));
        strokeGrey(*ctx, BezierPath::rect(inner));
    }
    // Painted after the two triangles, since the colour has to lie over them for its translucency
    // to be seen.
    ctx->setFillColor(colorOf(color_));
    ctx->fillRect(inner);
    strokeGrey(*ctx, BezierPath::rect(inner));
}

void ZEUIColorWell::popoverColorWithAnimates(int64_t animates) {
    auto picker = ZEUIColorPicker::shared();
    // Needs the well to be owned by a shared_ptr already; shared_from_this throws otherwise.
    auto self = std::static_pointer_cast<ZEUIColorWell>(shared_from_this());
    // A target that has died locks to null; colorDidChange then still updates the well but sends
    // no action.
    picker->setTarget(target_.lock());
    picker->setAction(doColorChanged_);
    picker->setZEUIColorWell(self);
    // Set after the target, action and well, so that a change the panel reports from here on
    // reaches this well and not the one opened before.
    picker->setColor(color_);
    (void)animates;  // the shell's popover has no animation switch
    if (XShellServices* shell = XShellServices::instance())
        shell->showPopoverWithView(self, picker, XShellServices::Edge::kMaxY, 240, 386, bounds());
}

void ZEUIColorWell::closePopoverColor() {
    if (XShellServices* shell = XShellServices::instance()) shell->closeSharedPopover();
}

// ---- chooser

std::shared_ptr<ZEUIColorPicker> ZEUIColorPicker::create() {
    // build() calls shared_from_this, which works only once make_shared has returned, so this work
    // cannot move into the constructor.
    auto picker = std::make_shared<ZEUIColorPicker>();
    picker->build();
    return picker;
}

std::shared_ptr<ZEUIColorPicker> ZEUIColorPicker::shared() {
    static std::shared_ptr<ZEUIColorPicker> picker;
    // A panel closed since (a new application in tests) makes a new one.
    if (!picker || !ColorPanel::sharedColorPanelExists() ||
        picker->colorPanel_ != ColorPanel::sharedColorPanel())
        picker = create();
    // A colour well may have taken the panel's chooser back since; the picker borrows it again.
    if (picker->viewColor_ && picker->viewColor_->superview() != picker) {
        // Adding the view does not place it. Setting the picker's own frame again runs setFrame,
        // which puts the panel view back under the strip.
        picker->addSubview(picker->viewColor_);
        picker->setFrame(picker->frame());
    }
    return picker;
}

void ZEUIColorPicker::build() {
    colorPanel_ = ColorPanel::sharedColorPanel();
    colorPanel_->setShowsAlpha(true);
    viewColor_ = colorPanel_->contentView();
    if (viewColor_) {
        // The panel lets go of its view before the picker takes it, so the view has one parent at
        // a time; viewColor_ keeps it alive in between.
        colorPanel_->setContentView(nullptr);
        addSubview(viewColor_);
    }
    auto self = std::static_pointer_cast<ZEUIColorPicker>(shared_from_this());
    platform::NotificationCenter::defaultCenter().addObserver(
        self, &ZEUIColorPicker::colorDidChange, platform::kColorPanelColorDidChangeNotification, colorPanel_);
}

void ZEUIColorPicker::setColor(int64_t c) {
    if (colorPanel_) colorPanel_->setColor(colorOf(c));
}

// Clamping keeps a component above 1 from spilling into the next byte. For (1, 0.5, 0, 1) the
// bytes are 255, 127, 0 and 255, giving 0xFF007FFF; the 64-bit type keeps a full alpha from
// turning the result negative.
int64_t ZEUIColorPicker::colorInteger(double red, double green, double blue, double alpha) {
    auto byte = [](double v) { return static_cast<int64_t>(std::clamp(v, 0.0, 1.0) * 255); };
    return byte(red) | byte(green) << 8 | byte(blue) << 16 | byte(alpha) << 24;
}

void ZEUIColorPicker::colorDidChange(const platform::Notification&) {
    if (!colorPanel_) return;
    ColorPanel::Mode mode = colorPanel_->mode();
    // Changes made in grey, CMYK or HSB mode end here: neither the well nor the target hears of
    // them.
    if (mode == ColorPanel::kGray || mode == ColorPanel::kCMYK || mode == ColorPanel::kHSB) return;
    const Color& c = colorPanel_->color();
    int64_t value = colorInteger(c.red(), c.green(), c.blue(), c.alpha());
    if (colorWell_) {
        colorWell_->setColor(value);
        colorWell_->setNeedsDisplay(true);
    }
    // The well already holds the new value at this point, so the action can read it from the well
    // it gets as its argument.
    if (target_ && !doColorChanged_.empty()) {
        // The panel gets the rounded-down colour back, so both hold the same one: a component of
        // 0.5 becomes 127/255.
        colorPanel_->setColor(colorOf(value));
        const std::array<platform::Value, 1> args{platform::Value(colorWell_)};
        target_->performSelector(doColorChanged_, args);
    }
}

// The base call comes first because bounds() must reflect the new frame. In the 240 x 386 popover
// the panel view gets 240 x 354 at 32 below the top; a frame lower than the strip gives it height
// 0 instead of a negative one.
void ZEUIColorPicker::setFrame(const Rect& frame) {
    View::setFrame(frame);
    Rect b = bounds();
    if (viewColor_)
        viewColor_->setFrame(
            Rect(b.x(), b.y() + kStripHeight, b.width(), std::max(0.0, b.height() - kStripHeight)));
}

void ZEUIColorPicker::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    ctx->setFillColor(Color::whiteColor());
    ctx->fillRect(bounds());
    drawModeStrip();
}

// The five mode buttons, drawn: a colour wheel, a grey ramp, a list, a palette grid and crayons.
void ZEUIColorPicker::drawModeStrip() const {
    // Relies on drawRect having returned already when there is no current context.
    GraphicsContext& ctx = *GraphicsContext::current();
    const double y = bounds().y();
    ColorPanel::Mode current = colorPanel_ ? colorPanel_->mode() : ColorPanel::kWheel;
    for (size_t i = 0; i < kStripModes.size(); ++i) {
        Rect cell(kCell * static_cast<double>(i), y, kCell, kCell);
        if (kStripModes[i] == current) {
            ctx.setFillColor(Color::fromRGB255(210, 222, 240));
            ctx.fillPath(BezierPath::roundedRect(cell.insetBy(2, 2), 4, 4));
        }
        // A 32 point cell less 7 on each side leaves 18 x 18, which the wheel's radius of 9, the
        // ramp's six bars of 3 and the list's three rows of 6 fill exactly.
        Rect art = cell.insetBy(7, 7);
        switch (i) {
            case 0:  // wheel: six hue segments
                for (int s = 0; s < 6; ++s) {
                    BezierPath seg;
                    Point c{art.midX(), art.midY()};
                    seg.moveTo(c);
                    for (int k = 0; k <= 8; ++k) {
                        // Segment s spans 60 degrees from s * 60, its arc drawn as eight chords of
                        // 7.5 degrees: s = 1, k = 4 lies at 90 degrees.
                        double a = (s + k / 8.0) * M_PI / 3;
                        seg.lineTo(Point{c.x + 9 * std::cos(a), c.y + 9 * std::sin(a)});
                    }
                    seg.close();
                    const Color hues[6] = {Color(1, 0, 0), Color(1, 1, 0), Color(0, 1, 0),
                                           Color(0, 1, 1), Color(0, 0, 1), Color(1, 0, 1)};
                    ctx.setFillColor(hues[s]);
                    ctx.fillPath(seg);
                }
                break;
            case 1:  // grey ramp
                for (int k = 0; k < 6; ++k) {
                    ctx.setFillColor(Color(k / 5.0, k / 5.0, k / 5.0));
                    ctx.fillRect(Rect(art.x() + 3 * k, art.y(), 3, art.height()));
                }
                strokeGrey(ctx, BezierPath::rect(art));
                break;
            case 2:  // list: swatches beside lines
                for (int k = 0; k < 3; ++k) {
                    const Color c[3] = {Color(0.9, 0.2, 0.2), Color(0.2, 0.7, 0.2), Color(0.2, 0.3, 0.9)};
                    ctx.setFillColor(c[k]);
                    ctx.fillRect(Rect(art.x(), art.y() + 6 * k + 1, 4, 4));
                    ctx.setFillColor(Color::grayColor());
                    ctx.fillRect(Rect(art.x() + 6, art.y() + 6 * k + 2, 12, 2));
                }
                break;
            case 3:  // palette grid
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) {
                        // Red grows and blue fades down the rows while green grows along the
                        // columns: the first square is pure blue, the last yellow.
                        ctx.setFillColor(Color(r / 2.0, c / 2.0, 1 - r / 2.0));
                        ctx.fillRect(Rect(art.x() + 6 * c, art.y() + 6 * r, 5, 5));
                    }
                break;
            default:  // crayons
                for (int k = 0; k < 4; ++k) {
                    const Color c[4] = {Color(0.95, 0.3, 0.3), Color(0.95, 0.8, 0.2), Color(0.3, 0.75, 0.3),
                                        Color(0.3, 0.45, 0.95)};
                    ctx.setFillColor(c[k]);
                    // Five points make one crayon, 4 wide with its tip in the middle; the step of
                    // 5 leaves a gap of 1.
                    ctx.fillPath(BezierPath::polyline(
                        {Point{art.x() + 5 * k, art.maxY()}, Point{art.x() + 5 * k, art.y() + 5},
                         Point{art.x() + 5 * k + 2, art.y()}, Point{art.x() + 5 * k + 4, art.y() + 5},
                         Point{art.x() + 5 * k + 4, art.maxY()}},
                        true));
                }
                break;
        }
    }
}

void ZEUIColorPicker::mouseDown(const platform::Event& event) {
    Point p = convertPointFromView(event.locationInWindow, nullptr);
    Rect b = bounds();
    // Neighbouring cells share an edge, and the first match wins: a click at exactly 32 from the
    // left picks the first button, not the second.
    for (size_t i = 0; i < kStripModes.size(); ++i) {
        Rect cell(b.x() + kCell * static_cast<double>(i), b.y(), kCell, kCell);
        // Edges included.
        if (platform::pointInRectInclusive(p, cell)) {
            if (colorPanel_) colorPanel_->setMode(kStripModes[i]);
            // The highlight is read from the panel's mode while drawing, so the strip has to be
            // painted again to move it.
            setNeedsDisplay(true);
            return;
        }
    }
}

HX_CLASS(ZEUIColorWell) {
    c.declare({
        property("color", &ZEUIColorWell::color, &ZEUIColorWell::setColor),
    });
}
HX_CLASS(ZEUIColorPicker) {}

}  // namespace xbase
