// Graphic plug-ins of the formula language: each hands the formula engine four callbacks (calc builds
// a data object from a call's arguments, modifier applies the modifiers written after the call,
// max/min reports the value range or map extent, release frees the object) and draws the output
// records of its calls into a pane. The registry registers the nine plug-ins once and makes drawing
// objects by output type. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formula/HHExpressionsKey.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace formula {
class HHExpressions_Data;
struct tagMarkOutput;
struct chartGraphicMapViewBox;
struct MapBox;
struct FontSpec;
}  // namespace formula

namespace platform {
class Font;
}

namespace chart {

struct XChartViewColor;
class XChartLineObject;

// The callbacks' signatures as the engine calls them.
using PluginCalc = void* (*)(int32_t id, int32_t total, formula::HHExpressions_Data** series, double* values,
                             char* texts, int32_t stride, signed char* kinds, int32_t count, int32_t shift,
                             const void* helpers);
using PluginModifier = int32_t (*)(void* data, const char* name, const char* value, const void* helpers);
using PluginMaxMin = int32_t (*)(void* data, int32_t first, int32_t last, double* max, double* min,
                                 formula::MapBox* box);
using PluginRelease = void (*)(void* data, const void* helpers);

class XChartGraphicBaseClass {
  public:
    virtual ~XChartGraphicBaseClass() = default;
    virtual const char* className() const { return "XChartGraphicBaseClass"; }
    virtual PluginCalc getCalcFunction() const { return nullptr; }
    virtual PluginRelease getReleaseFunction() const { return nullptr; }
    virtual PluginMaxMin getCalcMaxMinFunction() const { return nullptr; }
    virtual PluginModifier getModifierFunction() const { return nullptr; }
    virtual const char* getModifierKey() const { return nullptr; }
    virtual const char* getMeanings() const { return nullptr; }
    virtual const char* getUsage() const { return nullptr; }
    virtual const char* getRemark() const { return nullptr; }

    void setLineObject(XChartLineObject* object, XChartViewColor* color, int64_t styleMask);
    // Draws one output record into the current context; the rectangle is the value rectangle.
    virtual void drawRect(const platform::Rect& rect, const formula::tagMarkOutput& record, int64_t begin,
                          int64_t end, double itemWidth, formula::chartGraphicMapViewBox* mapBox);

    double getScaleYFromValue(double v) const;
    double getScaleXFromValue(double v) const;
    double getScaleXFromIndex(int64_t index) const;
    uint32_t getChartLineColor(int64_t value) const;
    platform::Rect getGraphicRect() const;
    platform::Rect getChartRect() const;
    // The colour of series i without a colour-set entry: the chart's line colour i % 8, unresolved.
    platform::Color seriesColor(int i) const;
    static platform::Color colorOf(uint32_t abgr);
    static std::string formatValue(double value, int dec);
    // The font of a label font record (Helvetica Neue 12 when unset; 12 is written back).
    static const platform::Font& createFont(formula::FontSpec& font);

  protected:
    XChartLineObject* lineObject = nullptr;
    XChartViewColor* pxChartViewColor = nullptr;
    int64_t chartStyleMask = 0;
};

class XChartGraphicManager {
  public:
    using Factory = std::function<std::unique_ptr<XChartGraphicBaseClass>()>;
    static XChartGraphicManager* shared();  // null until InitChartGraphicManager
    int64_t addXChartGraph(const char* name, Factory factory);
    std::unique_ptr<XChartGraphicBaseClass> createGraphicWithID(int32_t id, XChartLineObject* object,
                                                                XChartViewColor* color,
                                                                int64_t styleMask) const;
    int64_t count() const { return static_cast<int64_t>(arrayClass.size()); }

  private:
    std::vector<Factory> arrayClass;
    int32_t nGraphicID[128] = {};
};

// Makes the registry and registers the nine plug-ins, once per process.
void InitChartGraphicManager();

}  // namespace chart
