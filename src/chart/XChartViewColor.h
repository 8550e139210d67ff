// The chart's colours and fonts, held by value in every chart and once as the process-wide default
// that new charts copy. Colours are 0xAABBGGRR in the low 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chart {

struct XChartViewColor {
    int64_t scaleBackground = 0;
    int64_t scaleValueColor = 0;
    int64_t scaleValueUpColor = 0;
    int64_t scaleValueDownColor = 0;
    int64_t scaleTimeColor1 = 0;
    int64_t scaleTimeColor2 = 0;
    int64_t graphBackground = 0;
    int64_t graphBorderColor = 0;
    int64_t borderColor = 0;
    int64_t scaleLineColor = 0;
    int64_t scaleLineColor1 = 0;
    int64_t scaleCrossXColor = 0;
    int64_t scaleCrossYColor = 0;
    int64_t scaleColor = 0;
    int64_t cursorLineColor = 0;
    int64_t cursorForeground = 0;
    int64_t cursorBackground = 0;
    int64_t cursorValueIndicatorColor = 0;
    char chScaleXFontName[64] = {};
    double pointScaleXFontSize = 0;
    char chScaleYFontName[64] = {};
    double pointScaleYFontSize = 0;
    int64_t baseIndicatorColor = 0;
    int64_t baseIndicatorFillColor = 0;
    char chTitleFontName[64] = {};
    double pointTitleFontSize = 0;
    int64_t viewForeground = 0;
    int64_t viewBackground = 0;
    int64_t viewBorderColor = 0;
    int64_t titleBackground = 0;
    int64_t titleForeground = 0;
    int64_t colorName = 0;
    int64_t colorText = 0;
    int64_t colorShine = 0;
    int64_t colorShade = 0;
    int64_t colorUp = 0;
    int64_t colorDown = 0;
    int64_t colorHold = 0;
    int64_t lineColor[12] = {};
};

// The record new charts copy; main thread only.
XChartViewColor& DefaultChartViewColor();
// Fills the colours of the default record for a scheme (0 and 10 light, 2 dark blue, any other dark);
// fonts stay as they are.
void SetChartColorScheme(uint64_t scheme);
// Gives a chart's record the colours of the default record, keeping its fonts and sizes (a chart shown
// while the colour scheme changes).
void TakeDefaultChartColours(XChartViewColor& record);
// Copies a NUL-terminated UTF-8 text into a fixed field, cut at a character boundary so that it fits
// with its terminating zero; true when nothing was cut.
bool CopyFixedText(char* field, size_t capacity, const char* text);

}  // namespace chart
