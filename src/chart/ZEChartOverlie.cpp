#include "chart/ZEChartOverlie.h"

#include "chart/ChartText.h"

namespace chart {

ZEChartOverlieManager& ZEChartOverlieManager::get() {
    static ZEChartOverlieManager manager;
    return manager;
}

std::shared_ptr<ZEChartOverlie> ZEChartOverlieManager::getOverlie(const ZEChartOverlie::Text& code,
                                                                  const ZEChartOverlie::Text& type, bool overlie,
                                                                  int64_t chartType) {
    const std::string key = code.value_or("");
    for (auto it = overlieArr_.rbegin(); it != overlieArr_.rend(); ++it) {
        if ((*it)->charttype != chartType || !EqualsNoCase((*it)->zelkcode.value_or(""), key)) continue;
        (*it)->overlie = overlie;
        if (!(*it)->zelktype && type) (*it)->zelktype = type;
        return *it;
    }
    overlieArr_.push_back(std::make_shared<ZEChartOverlie>(code, type, overlie, chartType));
    return overlieArr_.back();
}

}  // namespace chart
