/*
 * Lets the user pick a line width from 1 to 9 or one of nine dash styles. A click on a well runs
 * popover(), which has prepareChooser() load the current value into a chooser that is kept and
 * reused, then shows it. A click in the chooser goes through rowPosition() and choose(), then
 * calls the well's change method by name; that copies the value back, and notifyTarget() passes
 * the well to its own target. Targets are held weakly, since the well owns its chooser and the
 * chooser points back at the well.
 */
#include "xbase/ZEUILineWells.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/ui/Actions.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "xbase/XShellServices.h"

namespace xbase {

namespace {

using platform::BezierPath;
using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

constexpr int kRows = 9;
constexpr Color kChosen(0.2667, 0.2667, 1.0, 1.0);
constexpr Color kLit(0.2667, 0.2667, 1.0, 0.5333);

struct DashRow {
    int64_t count;
    double lengths[5];
};
// Lengths alternate dash and gap, so row 6 is 2 on, 4 off, 5 on, 3 off. Count 0 means solid;
// unused entries are zero.
constexpr DashRow kDashes[kRows] = {
    {0, {}},     {2, {1, 1}},       {2, {2, 2}},       {2, {3, 3}},       {2, {4, 4}},
    {2, {5, 5}}, {4, {2, 4, 5, 3}}, {4, {2, 5, 5, 3}}, {4, {2, 2, 6, 6}},
};

Color colorOfLineWells(int64_t c) {
    return Color::fromInt(static_cast<uint32_t>(c));
}

// The inset area and row height of a chooser's bounds.
struct Rows {
    double x, y, w, h, r;
};
// A 120 x 180 chooser gives a 104 x 164 area and rows about 18.2 high. Bounds no taller than 16
// give r of zero or less, which rowPosition() tests for before dividing.
Rows rowsOf(const Rect& b) {
    Rows rows{b.x() + 8, b.y() + 8, b.width() - 16, b.height() - 16, 0};
    rows.r = rows.h / kRows;
    return rows;
}

}  // namespace

// ---- chooser

void ZEUILineChooserBase::setAction(std::string action, const std::shared_ptr<platform::Object>& target) {
    action_ = std::move(action);
    target_ = target;
    platform::checkAction("ZEUILineChooserBase", target.get(), action_);
    // The chooser is reused for each popover, so a highlight left from the last one is dropped
    // here.
    mouseOn_ = -1;
}

double ZEUILineChooserBase::rowPosition(double py) const {
    Rows rows = rowsOf(bounds());
    if (rows.r <= 0) return -1;
    // The callers cut off the fraction. In a 180-point chooser the middle of the top row is at
    // about 162.9, and 9 - (162.9 + 4 - 9.1) / 18.2 is about 0.34, so row 0; each row further down
    // adds 1.
    return kRows - (py + rows.y / 2 - rows.r / 2) / rows.r;
}

void ZEUILineChooserBase::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    ctx->setFillColor(Color(1, 1, 1, 0));
    ctx->clearRect(bounds());
    Rows rows = rowsOf(bounds());
    auto rowRect = [&](int64_t k) {
        return Rect(rows.x, rows.y + rows.h - (k + 1) * rows.r, rows.w, rows.r);
    };
    int64_t chosen = chosenRow();
    if (chosen >= 0 && chosen < kRows) {
        ctx->setFillColor(kChosen);
        ctx->fillRect(rowRect(chosen));
    }
    platform::TextAttributes attributes;
    attributes.font = platform::Font::fontWithName("Helvetica Neue", 12);
    attributes.paragraph.alignment = platform::TextAlignment::kCenter;
    for (int64_t k = 0; k < kRows; ++k) {
        double yk = rows.y + rows.h - rows.r / 2 - k * rows.r;
        // mouseOn_ can lie outside 0 to 8 when the pointer is above or below the rows; then no row
        // matches. The lit colour is half transparent and goes over the chosen fill.
        bool lit = k == mouseOn_;
        if (lit) {
            ctx->setFillColor(kLit);
            ctx->fillRect(rowRect(k));
        }
        attributes.foreground = lit ? Color(0.9333, 0.9333, 0.9333) : Color::blackColor();
        ctx->save();
        ctx->setStrokeColor(lit ? Color::whiteColor() : Color(0.5333, 0.5333, 0.5333));
        strokeRow(k, rows.x + 6, rows.x + rows.w - 20, yk);
        ctx->restore();
        platform::AttributedString(std::to_string(k + 1), attributes)
            .drawAtPoint(*ctx, Point{rows.x + rows.w - 14, yk - 7});
    }
}

void ZEUILineChooserBase::mouseDown(const platform::Event& event) {
    Point p = convertPointFromView(event.locationInWindow, nullptr);
    // The value must be stored before the action runs, because the target reads it back from this
    // view. Only the height of the click counts, so one in the side margins still picks a row.
    choose(rowPosition(p.y));
    if (auto target = target_.lock(); target && !action_.empty()) target->performSelector(action_);
    setNeedsDisplay(true);
}

void ZEUILineChooserBase::mouseMoved(const platform::Event& event) {
    Point p = convertPointFromView(event.locationInWindow, nullptr);
    Rows rows = rowsOf(bounds());
    int64_t row = -1;
    if (p.x >= rows.x && p.x < rows.x + rows.w) {
        double t = rowPosition(p.y);
        // Far outside the view the position means nothing; it only must not overflow.
        row = std::isfinite(t) && std::abs(t) < 1e9 ? static_cast<int64_t>(t) : -1;
    }
    if (row != mouseOn_) {
        mouseOn_ = row;
        setNeedsDisplay(true);
    }
}

void ZEUILineWidthView::choose(double t) {
    // Rows hold widths 1 to 9: position 0.34 becomes 1 and 8.34 becomes 9. Clicks past either end
    // are clamped to the nearest row, and a non-finite position counts as 1.
    double w = std::isfinite(t) ? std::trunc(t + 1) : 1;
    lineWidth_ = std::clamp(w, 1.0, 9.0);
}

void ZEUILineWidthView::strokeRow(int64_t row, double x0, double x1, double y) const {
    BezierPath line = BezierPath::line(Point{x0, y}, Point{x1, y});
    line.setLineWidth(static_cast<double>(row + 1));
    // The context is not tested here: drawRect() has already returned if there is none.
    GraphicsContext::current()->strokePath(line);
}

void ZEUILineStyleView::choose(double t) {
    double s = std::isfinite(t) ? std::trunc(t) : 0;
    lineStyle_ = static_cast<int64_t>(std::clamp(s, 0.0, 8.0));
}

void ZEUILineStyleView::strokeRow(int64_t row, double x0, double x1, double y) const {
    BezierPath line = BezierPath::line(Point{x0, y}, Point{x1, y});
    line.setLineWidth(1);
    int64_t count = 0;
    const double* dash = ZEUILineStyleWell::getLineDashWithStyle(row, 1, &count);
    // The lengths are copied at once, as the next call for another row overwrites the shared
    // buffer.
    if (count > 0) line.setLineDash(std::vector<double>(dash, dash + count), 0);
    GraphicsContext::current()->strokePath(line);
}

// ---- wells

void ZEUILineWellBase::setAction(std::string action, const std::shared_ptr<platform::Object>& target) {
    action_ = std::move(action);
    target_ = target;
    platform::checkAction("ZEUILineWellBase", target.get(), action_);
}

void ZEUILineWellBase::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    Rect b = bounds();
    double x = b.x(), y = b.y(), h = b.height();
    Color fg = colorOfLineWells(foreground_);
    ctx->setFillColor(colorOfLineWells(background_));
    ctx->fillRect(b);
    ctx->setStrokeColor(fg);
    // The preview sits in a square as wide as the well is high: at height 20 it runs from 3 to 17
    // and the arrow starts at 24.
    BezierPath preview = BezierPath::line(Point{x + 3, y + h / 2}, Point{x + h - 3, y + h / 2});
    preview.setLineWidth(previewWidth());
    ctx->strokePath(preview);
    BezierPath frame = BezierPath::rect(b);
    frame.setLineWidth(1);
    ctx->strokePath(frame);
    double ax = x + h + 4, ay = y, ah = h;
    ctx->setFillColor(fg);
    ctx->fillPath(BezierPath::polyline(
        {Point{ax, ay + ah / 2 + 1}, Point{ax + 6, ay + ah / 2 + 1}, Point{ax + 3, ay + ah / 2 - 2}}, true));
}

void ZEUILineWellBase::popover() {
    XShellServices* shell = XShellServices::instance();
    if (shell) shell->closeSharedPopover();
    // The chooser is prepared even without a shell. The well must be owned by a shared_ptr, since
    // it hands itself out as target and anchor.
    auto chooser = prepareChooser();
    if (!shell) return;
    auto self = std::static_pointer_cast<platform::View>(shared_from_this());
    shell->showPopoverWithView(self, chooser, XShellServices::Edge::kMinY, 120, 180, bounds());
}

void ZEUILineWellBase::notifyTarget() {
    auto target = target_.lock();
    if (!target || action_.empty()) return;
    const std::array<platform::Value, 1> args{platform::Value(shared_from_this())};
    target->performSelector(action_, args);
}

std::shared_ptr<ZEUILineChooserBase> ZEUILineWidthWell::prepareChooser() {
    if (!lineWidthView_) lineWidthView_ = std::make_shared<ZEUILineWidthView>();
    lineWidthView_->setAction("doLineWidthChanged", shared_from_this());
    // Loaded on every opening, so the chosen row matches the well even after its value was set
    // from elsewhere.
    lineWidthView_->setLineWidth(lineWidth_);
    return lineWidthView_;
}

void ZEUILineWidthWell::doLineWidthChanged() {
    if (!lineWidthView_) return;
    lineWidth_ = lineWidthView_->lineWidth();
    notifyTarget();
}

std::shared_ptr<ZEUILineChooserBase> ZEUILineStyleWell::prepareChooser() {
    if (!lineStyleView_) lineStyleView_ = std::make_shared<ZEUILineStyleView>();
    lineStyleView_->setAction("doLineStyleChanged", shared_from_this());
    lineStyleView_->setLineStyle(lineStyle_);
    return lineStyleView_;
}

void ZEUILineStyleWell::doLineStyleChanged() {
    if (!lineStyleView_) return;
    lineStyle_ = lineStyleView_->lineStyle();
    notifyTarget();
}

const double* ZEUILineStyleWell::getLineDashWithStyle(int64_t style, double width, int64_t* count) {
    static double buffer[5];
    if (style < 0 || style >= kRows) style = 0;
    // Widths below 1 and non-finite ones scale by 1. Style 6 at width 2 gives 4, 8, 10, 6 with a
    // count of 4; the fifth entry is 0.
    double scale = std::isfinite(width) ? std::max(1.0, width) : 1.0;
    const DashRow& row = kDashes[style];
    for (int i = 0; i < 5; ++i) buffer[i] = row.lengths[i] * scale;
    if (count) *count = row.count;
    return buffer;
}

HX_CLASS(ZEUILineChooserBase) {}
HX_CLASS(ZEUILineWidthView) {
    c.declare({
        property("lineWidth", &ZEUILineWidthView::lineWidth, &ZEUILineWidthView::setLineWidth),
    });
}
HX_CLASS(ZEUILineStyleView) {
    c.declare({
        property("lineStyle", &ZEUILineStyleView::lineStyle, &ZEUILineStyleView::setLineStyle),
    });
}
HX_CLASS(ZEUILineWellBase) {
    c.declare({
        property("foreground", &ZEUILineWellBase::foreground, &ZEUILineWellBase::setForeground),
        property("background", &ZEUILineWellBase::background, &ZEUILineWellBase::setBackground),
    });
}
// The method name must match the string prepareChooser() passes to setAction(), as the chooser
// calls it by name.
HX_CLASS(ZEUILineWidthWell) {
    c.declare({
        property("lineWidth", &ZEUILineWidthWell::lineWidth, &ZEUILineWidthWell::setLineWidth),
        method("doLineWidthChanged", &ZEUILineWidthWell::doLineWidthChanged),
    });
}
HX_CLASS(ZEUILineStyleWell) {
    c.declare({
        property("lineStyle", &ZEUILineStyleWell::lineStyle, &ZEUILineStyleWell::setLineStyle),
        method("doLineStyleChanged", &ZEUILineStyleWell::doLineStyleChanged),
    });
}

}  // namespace xbase
