// Overlay settings of a security on a chart kind: the percent scale's base (date-time, base type and
// its N) that the chart's first pane follows. The manager keeps every record made in this process and
// answers the same one for the same code (any case) and chart kind. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace chart {

class ZEChartOverlie {
  public:
    using Text = std::optional<std::string>;
    ZEChartOverlie(Text code, Text type, bool overlie, int64_t chartType)
        : zelkcode(std::move(code)), zelktype(std::move(type)), overlie(overlie), charttype(chartType) {}

    int64_t getScaleType() const { return scaleType_; }
    void setScaleType(int64_t type) { scaleType_ = type; }
    int64_t getBaseDateTime() const { return baseDateTime_; }
    void setBaseDateTime(int64_t t) { baseDateTime_ = t; }
    // Kept in one byte, as the overlay file stores it.
    int64_t getBaseDateType() const { return baseDateType_; }
    void setBaseDateType(int64_t t) { baseDateType_ = static_cast<int8_t>(t); }
    int64_t getBaseDateRelate() const { return baseDateRelate_; }
    void setBaseDateRelate(int64_t n) { baseDateRelate_ = n; }

    Text zelkcode, zelktype;
    bool overlie = false;
    int64_t charttype = 0;

  private:
    int64_t scaleType_ = 0, baseDateTime_ = 0, baseDateRelate_ = 0;
    int8_t baseDateType_ = 0;
};

class ZEChartOverlieManager {
  public:
    static ZEChartOverlieManager& get();
    // The newest record of the code (any case) and chart kind, its overlay flag set to `overlie`;
    // else a new record, kept. Never null.
    std::shared_ptr<ZEChartOverlie> getOverlie(const ZEChartOverlie::Text& code, const ZEChartOverlie::Text& type,
                                               bool overlie, int64_t chartType);
    const std::vector<std::shared_ptr<ZEChartOverlie>>& overlieArr() const { return overlieArr_; }
    // Forgets every record (tests).
    void reset() { overlieArr_.clear(); }

  private:
    std::vector<std::shared_ptr<ZEChartOverlie>> overlieArr_;
};

}  // namespace chart
