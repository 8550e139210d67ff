/*
 * Polls the upload queue on each timer tick and draws the wait as a ring with a percentage in the
 * middle. A tick either ends the application or adds to loseTime, and the share of kWaitMs used so
 * far goes through setCurrentProgress, which requests the redraw. Drawing and text both read that
 * one stored fraction, so they agree.
 */
#include "controls/ZEUIProgress.h"

#include <cmath>

#include <fmt/format.h>

#include "controls/ZEControlServices.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace controls {

using platform::Rect;

HX_CLASS(ZEUIProgress) {
    c.declare({
        property("backgroundLineColor", &ZEUIProgress::backgroundLineColor),
        property("progressLineColor", &ZEUIProgress::progressLineColor),
        property("currentProgress", &ZEUIProgress::currentProgress, &ZEUIProgress::setCurrentProgress),
        property("loseTime", &ZEUIProgress::loseTime),
    });
}

ZEUIProgress::ZEUIProgress() = default;

void ZEUIProgress::setCurrentProgress(double progress) {
    currentProgress_ = progress;
    setNeedsDisplay(true);
}

void ZEUIProgress::OnTimerFlash() {
    // A tick that the quit request itself lets through (the terminate runs the loop) asks nothing.
    if (quitting_) return;
    ZEControlServices* services = ZEControlServices::instance();
    if (services->pendingUploadCount() <= 0) {
        // Set before terminate(), because a tick arriving inside that call must already find the
        // flag.
        quitting_ = true;
        services->terminate();
        return;
    }
    loseTime += kTickMs;
    // Counted from zero, tick 74 gives 14800 / 15000, shown as "99%", and tick 75 reaches 15000
    // and quits without another redraw.
    if (loseTime >= kWaitMs) {
        quitting_ = true;
        // The shell's quit path keeps what is still queued for the next login.
        services->terminate();
        return;
    }
    setCurrentProgress(loseTime / kWaitMs);
}

std::string ZEUIProgress::progressText() const {
    return fmt::format("{:.0f}%", currentProgress_ * 100);
}

void ZEUIProgress::drawRect(const Rect& dirtyRect) {
    (void)dirtyRect;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    const auto& a = appearance();
    // The three colours are optionals dereferenced below, so nothing is drawn until all are set.
    if (!ctx || !backgroundLineColor || !progressLineColor || !a.forecolor) return;
    const Rect b = bounds();
    // The inset of 4 is half the line width of 8, which keeps the stroke's outer edge within the
    // bounds.
    const Rect R(b.x() + 4, b.y() + 4, b.width() - 8, b.height() - 8);
    platform::BezierPath track = platform::BezierPath::oval(R);
    track.setLineWidth(8);
    ctx->setStrokeColor(*backgroundLineColor);
    track.stroke(*ctx);
    if (currentProgress_ > 0) {
        platform::BezierPath arc;
        // Growing angles in a flipped view run clockwise on screen from three o'clock.
        arc.arc({R.midX(), R.midY()}, R.width() / 2, 0, currentProgress_ * 360, false);
        arc.setLineWidth(8);
        ctx->setStrokeColor(*progressLineColor);
        arc.stroke(*ctx);
    }
    platform::TextAttributes attributes;
    attributes.font = a.font ? *a.font : platform::Font::systemFont(a.fontsize > 0 ? a.fontsize : 14);
    attributes.foreground = *a.forecolor;
    attributes.strokeWidth = -5;
    attributes.paragraph.alignment = platform::TextAlignment::kCenter;
    platform::AttributedString text(progressText(), attributes);
    const double pt = attributes.font.pointSize();
    text.drawInRect(*ctx, Rect(R.x(), (R.height() - pt) / 2, R.width(), R.height()));
}

}  // namespace controls
