// The chart's colours and fonts from the page style sheet's "chart" entry, over its colour scheme.
#include <cstdlib>

#include "chart/ChartPersist.h"
#include "chart/XChartView.h"
#include "xbase/XShellServices.h"
#include "chart/ZEChartServices.h"
#include "page/ZEUIPage.h"
#include "widgets/PropValueCoding.h"
#include "widgets/ZEWStyleSheet.h"

namespace chart {

// Each component of 0 to 1 is scaled to 255 and its fraction dropped, so 0.5 gives 127. Red takes
// the lowest byte and alpha the highest: opaque red becomes 0xFF0000FF. The mask keeps a component
// above 1 from spilling into its neighbour's byte.
int64_t ChartColorInt(const platform::Color& color) {
    auto byte = [](double component) { return static_cast<int64_t>(component * 255.0) & 0xFF; };
    return byte(color.red()) | byte(color.green()) << 8 | byte(color.blue()) << 16 | byte(color.alpha()) << 24;
}

// Empty text gives no colour, which ApplyChartStyle takes as a reason to keep the field as it is.
std::optional<platform::Color> ChartColorForString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return widgets::colorFromText(text);
}

void ApplyChartStyle(XChartViewColor& c, const ChartStyleEntry& style, int64_t riseFallType) {
    const bool swapped = riseFallType == 1;
    // A missing key and an empty value both read as empty text, and the setters below skip both.
    // The view points into the style entry, so it is usable only while that entry is unchanged.
    auto text = [&](std::string_view key) -> std::string_view {
        auto it = style.find(key);
        return it == style.end() ? std::string_view() : std::string_view(it->second);
    };
    auto colour = [&](std::string_view key, int64_t& field, int64_t* swapField = nullptr) {
        if (auto value = ChartColorForString(text(key))) {
            field = ChartColorInt(*value);
            if (swapped && swapField) *swapField = field;
        }
    };
    // The copy into a std::string supplies the terminating null that strtod needs and a
    // string_view need not have. Reading stops at the first character that is not part of a
    // number, so "12px" gives 12.
    auto size = [&](std::string_view key, double& field) {
        const std::string_view t = text(key);
        if (!t.empty()) field = std::strtod(std::string(t).c_str(), nullptr);
    };
    // The field passed in must hold 64 bytes, since that is the limit given to CopyFixedText.
    auto font = [&](std::string_view key, char* field) {
        const std::string_view t = text(key);
        if (!t.empty()) CopyFixedText(field, 64, std::string(t).c_str());
    };
    colour("scaleBackground", c.scaleBackground);
    colour("scaleValueColor", c.scaleValueColor);
    colour("scaleValueUpColor", c.scaleValueUpColor, &c.scaleValueDownColor);
    colour("scaleValueDownColor", c.scaleValueDownColor, &c.scaleValueUpColor);
    colour("scaleTimeColor1", c.scaleTimeColor1);
    colour("scaleTimeColor2", c.scaleTimeColor2);
    colour("graphBackground", c.graphBackground);
    colour("borderColor", c.borderColor);
    colour("scaleLineColor", c.scaleLineColor);
    colour("scaleLineColor1", c.scaleLineColor1);
    colour("scaleCrossYColor", c.scaleCrossYColor);
    colour("scaleCrossXColor", c.scaleCrossXColor);
    colour("scaleColor", c.scaleColor);
    colour("graphBorderColor", c.graphBorderColor);
    colour("cursorBackground", c.cursorBackground);
    colour("cursorForeground", c.cursorForeground);
    colour("cursorLineColor", c.cursorLineColor);
    colour("cursorValueIndicatorColor", c.cursorValueIndicatorColor);
    colour("baseIndicatorColor", c.baseIndicatorColor);
    colour("baseIndicatorFillColor", c.baseIndicatorFillColor);
    colour("titleBackground", c.titleBackground);
    colour("titleForeground", c.titleForeground);
    colour("colorName", c.colorName);
    colour("colorText", c.colorText);
    colour("colorShine", c.colorShine);
    colour("colorShade", c.colorShade);
    colour("colorUp", c.colorUp, &c.colorDown);
    colour("colorDown", c.colorDown, &c.colorUp);
    colour("colorHold", c.colorHold);
    // Keys count from 1 and the array from 0: "lineColor1" fills lineColor[0] and "lineColor12"
    // fills lineColor[11].
    for (int i = 0; i < 12; ++i) colour("lineColor" + std::to_string(i + 1), c.lineColor[i]);
    colour("viewForeground", c.viewForeground);
    colour("viewBackground", c.viewBackground);
    colour("viewBorderColor", c.viewBorderColor);
    size("pointScaleXFontSize", c.pointScaleXFontSize);
    size("pointScaleYFontSize", c.pointScaleYFontSize);
    size("pointTitleFontSize", c.pointTitleFontSize);
    // A name too long for its field is cut at a character boundary.
    font("chScaleXFontName", c.chScaleXFontName);
    font("chScaleYFontName", c.chScaleYFontName);
}

void XChartView::viewDidSetFrameStyle() {
    XView::viewDidSetFrameStyle();
    // Another colour scheme since the chart took its colours: the scheme's, then the sheet's below.
    if (const int64_t scheme = xbase::XShellServices::currentColorScheme(); scheme != colorsScheme_) {
        // The scheme's colours must go in before the sheet is applied, or they would overwrite it.
        // While the scheme stays the same, the sheet goes over the values already held.
        TakeDefaultChartColours(xChartViewColor);
        colorsScheme_ = scheme;
    }
    // A page of another type casts to null, and the chart then keeps its colours without a sheet.
    auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page());
    auto sheet = host ? host->wstylesheet : nullptr;
    if (sheet) {
        if (auto entry = sheet->wssDictionaryForStrTagPath("chart"); entry && !entry->empty()) {
            auto* services = ZEChartServices::instance();
            // With no services instance the type is 0, so each colour key fills only its own
            // field.
            ApplyChartStyle(xChartViewColor, *entry, services ? services->riseFallColorType() : 0);
        }
    }
    // Reached with or without a sheet entry, because a change of scheme alone already alters the
    // colours.
    clearCapturedView(true);
}

}  // namespace chart
