// The registry of graphic plug-ins and the drawing side they share; the plug-ins are in
// ChartPluginsCharts.cpp and ChartPluginsMap.cpp.
#include "chart/ChartPlugins.h"

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chart/ChartDrawText.h"
#include "chart/ChartPluginsImpl.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartViewColor.h"
#include "formula/HHFormulaInterface.h"
#include "formula/HHMarkOutput.h"
#include "formula/OutputAttributes.h"
#include "platform/graphics/Font.h"

namespace chart {

// Registers graphic plug-ins with the formula engine and draws their output records.
// InitChartGraphicManager() creates the one registry, and addXChartGraph() gives each plug-in an
// output type and passes its callbacks to the engine. When a line object meets a record of such a
// type, drawGraphicOutput() makes a fresh graphic for it, binds it to the line object and calls
// drawRect(). The graphic holds plain pointers it does not own and asks the line object for
// coordinates, so both must outlive the draw.
void XChartGraphicBaseClass::setLineObject(XChartLineObject* object, XChartViewColor* color,
                                           int64_t styleMask) {
    lineObject = object;
    pxChartViewColor = color;
    chartStyleMask = styleMask;
}

// A plug-in that does not override this draws nothing.
void XChartGraphicBaseClass::drawRect(const platform::Rect&, const formula::tagMarkOutput&, int64_t, int64_t,
                                      double, formula::chartGraphicMapViewBox*) {}

// An unbound graphic, such as the sample made during registration, gets 0 here instead of a crash;
// the other scale and rectangle getters fall back likewise.
double XChartGraphicBaseClass::getScaleYFromValue(double v) const {
    return lineObject ? lineObject->getScaleYFromValue(v) : 0;
}
double XChartGraphicBaseClass::getScaleXFromValue(double v) const {
    return lineObject ? lineObject->getScaleXFromValue(v) : 0;
}
double XChartGraphicBaseClass::getScaleXFromIndex(int64_t index) const {
    return lineObject ? lineObject->getScaleXFromIndex(index) : 0;
}
// -1 is passed through as all bits set before the line object is asked, so it is never resolved to
// a chart colour.
uint32_t XChartGraphicBaseClass::getChartLineColor(int64_t value) const {
    if (value == -1) return 0xFFFFFFFFu;
    return lineObject ? lineObject->getChartLineColor(value) : static_cast<uint32_t>(value);
}
platform::Rect XChartGraphicBaseClass::getGraphicRect() const {
    return lineObject ? lineObject->rectGrp : platform::Rect{};
}
platform::Rect XChartGraphicBaseClass::getChartRect() const {
    return lineObject ? lineObject->rectChart : platform::Rect{};
}
// Series 9 takes lineColor[1]. The index must not be negative, because % keeps the sign in C++.
platform::Color XChartGraphicBaseClass::seriesColor(int i) const {
    return pxChartViewColor ? colorOf(static_cast<uint32_t>(pxChartViewColor->lineColor[i % 8]))
                            : platform::Color::blackColor();
}
platform::Color XChartGraphicBaseClass::colorOf(uint32_t abgr) {
    return platform::Color::fromInt(abgr);
}

// A negative dec means 2, so (3.14159, -1) gives "3.14". Values that are not finite or reach 1e20
// give an empty text; below that, 20 digits, a sign, a point and 15 decimals fit the buffer
// easily.
std::string XChartGraphicBaseClass::formatValue(double value, int dec) {
    if (dec < 0) dec = 2;
    if (dec > 15) dec = 15;
    if (!std::isfinite(value) || std::fabs(value) >= 1e20) return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", dec, value);
    return buffer;
}

// Writes to the caller's record: the name is terminated in place and a size of 4 or less becomes
// 12.
const platform::Font& XChartGraphicBaseClass::createFont(formula::FontSpec& font) {
    font.name[sizeof font.name - 1] = 0;
    if (font.name[0] != 0 && font.size > 4) {
        const platform::Font f = platform::Font::fontWithName(font.name, font.size);
        // A family that resolves to a different name was substituted, so the fallback is used, at
        // the requested size: an uninstalled family at 10 gives Helvetica Neue 10.
        if (strcasecmp(f.resolvedFamily().c_str(), font.name) == 0) return ChartFont(font.name, font.size);
    }
    if (font.size <= 4) font.size = 12;
    return ChartFont("Helvetica Neue", font.size);
}

// ---- the registry

namespace {
// Returns a reference so that InitChartGraphicManager() can store the pointer through it.
XChartGraphicManager*& SharedManager() {
    static XChartGraphicManager* manager = nullptr;
    return manager;
}
}  // namespace

XChartGraphicManager* XChartGraphicManager::shared() {
    return SharedManager();
}

// Returns the 1-based position, or 0 when the 128 slots of nGraphicID are taken. The output type
// is 50 plus that position: the first plug-in gets 51, kept in slot 0, and the last possible one
// 178.
int64_t XChartGraphicManager::addXChartGraph(const char* name, Factory factory) {
    if (arrayClass.size() >= 128) return 0;
    arrayClass.push_back(factory);
    const int64_t p = static_cast<int64_t>(arrayClass.size());
    nGraphicID[p - 1] = static_cast<int32_t>(50 + p);
    // Needed only to read the callbacks and texts; it is destroyed on return, so the callbacks
    // cannot rely on this instance.
    auto sample = factory();
    formula::HHFormulaInterface::setFunction(
        name, static_cast<int32_t>(50 + p),
        reinterpret_cast<formula::HHExtensionFunc>(sample->getCalcFunction()),
        reinterpret_cast<formula::HHExtensionReleaseFunc>(sample->getReleaseFunction()),
        reinterpret_cast<formula::HHExtensionFunc>(sample->getCalcMaxMinFunction()),
        reinterpret_cast<formula::HHExtensionFunc>(sample->getModifierFunction()), sample->getModifierKey(),
        sample->getMeanings(), sample->getUsage(), sample->getRemark());
    return p;
}

// The caller owns the new graphic; an id that was never registered gives null.
std::unique_ptr<XChartGraphicBaseClass> XChartGraphicManager::createGraphicWithID(int32_t id,
                                                                                  XChartLineObject* object,
                                                                                  XChartViewColor* color,
                                                                                  int64_t styleMask) const {
    for (size_t i = 0; i < 128 && i < arrayClass.size(); ++i) {
        if (nGraphicID[i] != id) continue;
        auto graphic = arrayClass[i]();
        graphic->setLineObject(object, color, styleMask);
        return graphic;
    }
    return nullptr;
}

void InitChartGraphicManager() {
    if (SharedManager()) return;
    auto* manager = new XChartGraphicManager();
    // Published before the plug-ins register, so shared() already works during registration, and a
    // repeated call returns early.
    SharedManager() = manager;
    RegisterChartPlugins(*manager);
}

// ---- the line object's side

void XChartLineObject::drawGraphicOutput(const formula::tagMarkOutput& out) {
    XChartGraphicManager* manager = XChartGraphicManager::shared();
    if (!manager || !out.Data.ExtDraw.pData) return;
    auto graphic = manager->createGraphicWithID(out.nType, this, pxChartViewColor, chartStyleMasks);
    if (!graphic) return;
    // A reference into orgData, so a fitted scale persists and later draws skip the fitting while
    // it stays positive.
    formula::chartGraphicMapViewBox& view = orgData.ScaleMapViewBox;
    // Without a view box of the chart's own, a map extent is fitted into the value rectangle.
    if (orgData.bCalcMapViewBoxFlag && view.dScale <= 0 && rectGrp.size.width > 0 &&
        rectGrp.size.height > 0) {
        const formula::MapBox& b = view.box;
        const double bw = std::fabs(b.dRight - b.dLeft) / rectGrp.size.width;
        const double bh = std::fabs(b.dBottom - b.dTop) / rectGrp.size.height;
        // The larger ratio makes both directions fit. A 100 by 50 extent in a 200 by 200 rectangle
        // gives 0.5 and 0.25; at 0.5 it covers 200 by 100.
        view.dScale = bw > bh ? bw : bh;
        // An extent with no width and no height leaves the scale at 0 and the origin untouched, so
        // the next draw tries again.
        if (view.dScale > 0) {
            view.dStartX = b.dLeft;
            view.dStartY = b.dTop;
            view.dX = rectGrp.origin.x;
            view.dY = rectGrp.origin.y;
        }
    }
    graphic->drawRect(rectGrp, out, beginIndex, endIndex, dItemWidth, &view);
}

}  // namespace chart
