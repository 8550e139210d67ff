/*
 * Keeps one colour record that callers share by reference and refills it in place for a scheme.
 * The scheme chooses between two values for the line, fill and border box colours; the remaining
 * fields get the same value either way.
 */
#include "designer/DesignViewColor.h"

namespace designer {

DesignObjectViewColor& designViewColors() {
    static DesignObjectViewColor colors;
    return colors;
}

void setDesignViewColorScheme(int64_t scheme) {
    DesignObjectViewColor& c = designViewColors();
    const bool light = scheme == 0 || scheme == 10;
    c.lineColor = light ? 0xff888888 : 0xffb0b0b0;
    c.fillColor = light ? 0xffffffff : 0xff555555;
    c.activeColor = 0xff0000ff;
    c.borderBoxLineColor = light ? 0xff000000 : 0xfff0f0f0;
    c.borderBoxFillColor = light ? 0xffffffff : 0xff666666;
    c.borderSideColor = 0xff0000ff;
    c.spareColor = 0xff0000ff;
    c.selectedOuterColor = 0xffffffff;
    c.selectedInnerColor = 0xff0000ff;
    c.selectedHandleColor = 0xff0000ff;
    c.handleShadowColor = 0xff000000;
    c.parentOuterColor = 0xffffffff;
    c.parentInnerColor = 0xff888888;
    c.parentHandleFillColor = 0xff999999;
    c.parentHandleLineColor = 0xff333333;
    c.targetLineColor = 0xff888888;
    // Alpha 0x55 is 85 of 255, so about a third of full opacity.
    c.targetFillColor = 0x55666666;
    c.sourceLineColor = 0xff0066ff;
    c.sourceFillColor = 0x550066ff;
    c.orderTextColor = 0xff00ffff;
    c.orderBadgeColor = 0xff0000ff;
    c.remarkTextColor = 0xff00ffff;
    c.remarkBadgeColor = 0xff0000ff;
}

platform::Color designColor(uint64_t v) {
    // The four channels sit in the low 32 bits, which the cast keeps.
    return platform::Color::fromInt(static_cast<uint32_t>(v));
}

}  // namespace designer
