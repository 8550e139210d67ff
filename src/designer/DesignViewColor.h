// The drawing colours of the designer's canvas, anchor editor and property views, one process-wide
// record filled for the colour scheme. Colours are 0xAABBGGRR (red in the low byte). Main thread only.
#pragma once

#include <cstdint>

#include "platform/graphics/Color.h"

namespace designer {

struct DesignObjectViewColor {
    uint64_t lineColor = 0;
    uint64_t fillColor = 0;
    uint64_t activeColor = 0;
    uint64_t borderBoxLineColor = 0;
    uint64_t borderBoxFillColor = 0;
    uint64_t borderSideColor = 0;
    uint64_t spareColor = 0;
    uint64_t selectedOuterColor = 0;
    uint64_t selectedInnerColor = 0;
    uint64_t selectedHandleColor = 0;
    uint64_t handleShadowColor = 0;
    uint64_t parentOuterColor = 0;
    uint64_t parentInnerColor = 0;
    uint64_t parentHandleFillColor = 0;
    uint64_t parentHandleLineColor = 0;
    uint64_t targetLineColor = 0;
    uint64_t targetFillColor = 0;
    uint64_t sourceLineColor = 0;
    uint64_t sourceFillColor = 0;
    uint64_t orderTextColor = 0;
    uint64_t orderBadgeColor = 0;
    uint64_t remarkTextColor = 0;
    uint64_t remarkBadgeColor = 0;
};

// The record the designer draws with (all zero before the first scheme).
DesignObjectViewColor& designViewColors();
// Schemes 0 and 10 are light, every other dark; writes every field.
void setDesignViewColorScheme(int64_t scheme);
// An 0xAABBGGRR value as an sRGB colour.
platform::Color designColor(uint64_t value);

}  // namespace designer
