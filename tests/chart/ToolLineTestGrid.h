// A plain grid for tool-line tests: bar i at x = 10 i + 5, value v at y = 10 v (or 100 ln v on a
// logarithmic axis), bar i stamped 1000 + i, a 3000 x 3000 view; optional high, low and close series.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chart/XChartToolLine.h"

namespace chart::testing {

class GridCoords : public ToolLineCoords {
  public:
    int64_t bars = 300;
    bool logScale = false;
    double xOffset = 5;     // x of bar 0
    double barWidth = 10;   // points per bar
    int64_t stampBase = 1000;  // the date-time of bar 0
    std::vector<std::string> baseLines;
    std::map<std::string, std::vector<double>> named;  // "最高价", "HIGH", ... by bar from 0
    std::vector<double> first;
    int deletes = 0;
    int64_t toolIndexFromX(double x) const override { return std::llround((x - xOffset) / barWidth); }
    double toolValueFromY(double y) const override { return logScale ? std::exp(y / 100) : y / 10; }
    double toolXFromIndex(int64_t i) const override { return barWidth * double(i) + xOffset; }
    double toolYFromValue(double v) const override { return logScale ? 100 * std::log(v) : v * 10; }
    int64_t toolIndexFromDateTime(int64_t t) const override {
        return t >= stampBase && t < stampBase + bars ? t - stampBase : -1;
    }
    int64_t toolDateTimeFromIndex(int64_t i) const override { return stampBase + std::clamp<int64_t>(i, 0, bars - 1); }
    int64_t toolBufferItems() const override { return bars; }
    int64_t toolTotalItems() const override { return bars; }
    int64_t toolEndIndex() const override { return bars - 1; }
    double toolMinValue() const override { return logScale ? 1 : 0; }
    double toolMaxValue() const override { return 200; }
    std::optional<std::string> toolBaseLineName(int j) const override {
        if (j < int(baseLines.size())) return baseLines[size_t(j)];
        return std::nullopt;
    }
    void toolDelete(XChartToolLine&) override { ++deletes; }
    int toolScaleType() const override { return logScale ? 1 : 0; }
    platform::Rect toolViewFrame() const override { return {0, 0, 3000, 3000}; }
    ToolSeries toolSeriesNamed(const std::string& name) const override {
        auto it = named.find(name);
        if (it == named.end() || it->second.empty()) return {};
        return {it->second.data(), 0, int64_t(it->second.size()) - 1};
    }
    ToolSeries toolFirstSeries() const override {
        if (first.empty()) return {};
        return {first.data(), 0, int64_t(first.size()) - 1};
    }
};

inline const platform::Rect kGridChart{0, 0, 3000, 3000};

inline platform::Point At(int64_t bar, double value) { return {10.0 * double(bar) + 5, value * 10}; }

// A placed tool line (not new) with anchors at the given bars and values.
inline std::shared_ptr<XChartToolLine> Placed(const std::shared_ptr<GridCoords>& g, int32_t kind,
                                              std::vector<std::pair<int64_t, double>> anchors) {
    auto t = XChartToolLine::initWithId(kind, g, 0, "");
    if (!t) return nullptr;
    auto& r = t->getToolLineData();
    for (size_t i = 0; i < anchors.size(); ++i) r.pos[i] = {1000 + anchors[i].first, 0, anchors[i].second};
    auto bytes = t->getSaveData();
    return XChartToolLine::initWithSaveData(bytes.data(), bytes.size(), g);
}

}  // namespace chart::testing
