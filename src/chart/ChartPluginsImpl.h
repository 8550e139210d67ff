// What the plug-ins share: argument reading, the engine's helper table, and their registration.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/ChartPlugins.h"
#include "chart/ChartScale.h"
#include "formula/HHExpressions_Data.h"
#include "formula/OutputAttributes.h"

namespace chart {

void RegisterChartPlugins(XChartGraphicManager& manager);
// A map coordinate along one axis to the pane: trunc(trunc(10u) / 5) x 0.5 + offset with
// u = (p - start) / scale + 0.5, so points land on half points.
double MapCoordinateToPane(double p, double start, double scale, double offset);

namespace plugin {

inline bool Missing(double v) {
    return v == kInvalidValue || v == kTopEdgeValue || v == kBottomEdgeValue || !std::isfinite(v);
}
inline bool Valid(double v) {
    return !Missing(v);
}

// The arguments of one call as calc receives them.
struct Args {
    formula::HHExpressions_Data** series;
    double* values;
    char* texts;
    int32_t stride;
    signed char* kinds;
    int32_t count;
    const formula::ExtensionHelperTable* table;

    const formula::HHExpressions_Data* s(int i) const {
        return i < count && kinds[i] == 1 && series[i] && series[i]->pdData ? series[i] : nullptr;
    }
    const formula::HHExpressions_Data* textSeries(int i) const {
        return i < count && kinds[i] == 2 && series[i] && series[i]->ppchText ? series[i] : nullptr;
    }
    double number(int i) const { return i < count ? values[i] : 0; }
    std::string text(int i) const {
        if (i >= count || !texts) return {};
        const char* t = texts + static_cast<size_t>(i) * static_cast<size_t>(stride);
        size_t n = 0;
        while (n < static_cast<size_t>(stride) && t[n]) ++n;
        return std::string(t, n);
    }
};

// Items 0 to the series' end index (and below its count) into n slots, the rest invalid.
inline std::vector<double> CopyPadded(const formula::HHExpressions_Data* s, int64_t n, int64_t limit = -1) {
    std::vector<double> out(static_cast<size_t>(n > 0 ? n : 0), kInvalidValue);
    if (!s || !s->pdData) return out;
    int64_t last = limit >= 0 ? limit : int64_t{s->nEnd} + 1;
    last = std::min<int64_t>({last, s->nSize, n});
    for (int64_t i = 0; i < last; ++i) out[static_cast<size_t>(i)] = s->pdData[i];
    return out;
}

// A condition byte: the low 8 bits of the value's integer part, 0 for 0 and the invalid value.
inline int8_t ConditionByte(double v) {
    if (v == 0 || v == kInvalidValue || !std::isfinite(v) || std::fabs(v) > 9e18) return 0;
    return static_cast<int8_t>(static_cast<int64_t>(v) & 0xFF);
}

// The items of a comma list, quotes removed.
inline std::vector<std::string> ListItems(const formula::ExtensionHelperTable* t, const char* value) {
    std::vector<std::string> out;
    if (!t || !value) return out;
    int count = 0;
    char** items = t->splitList(value, &count);
    for (int i = 0; items && i < count; ++i) out.emplace_back(items[i] ? items[i] : "");
    if (items) t->freeList(items);
    return out;
}

inline double Number(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

inline int64_t ListColour(const formula::ExtensionHelperTable* t, const std::string& text) {
    return t ? t->firstListColour(text.c_str()) : -1;
}

// A colour set read by the engine: its colours, count and mode.
struct ColourSet {
    int64_t* colors = nullptr;
    int32_t count = 0;
    int32_t mode = 0;
    void read(const formula::ExtensionHelperTable* t, const char* value) {
        free(t);
        int n = 0, m = 0;
        colors = t->parseValueList(value, &n, &m);
        count = colors ? n : 0;
        mode = m;
    }
    void free(const formula::ExtensionHelperTable* t) {
        if (colors && t) t->freeValueList(colors);
        colors = nullptr;
        count = 0;
    }
    std::optional<int64_t> at(int i) const {
        if (!colors || i < 0 || i >= count) return std::nullopt;
        return colors[i];
    }
};

// Texts of a list read by the engine (legend names).
struct TextList {
    char** texts = nullptr;
    int32_t count = 0;
    void read(const formula::ExtensionHelperTable* t, const char* value) {
        free(t);
        int n = 0;
        texts = t->splitList(value, &n);
        count = texts ? n : 0;
    }
    void free(const formula::ExtensionHelperTable* t) {
        if (texts && t) t->freeList(texts);
        texts = nullptr;
        count = 0;
    }
    const char* at(int i) const { return texts && i >= 0 && i < count ? texts[i] : nullptr; }
};

}  // namespace plugin
}  // namespace chart
