// A "kline" chart grid page over the data server's quotes, and its charts, for the grid's page tests and
// the grid bench.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "chart/XChartView.h"
#include "containers/ZEUISameSubView.h"

namespace klinegrid {

// `records` quotes in a grid of `width` x `height` points; `attributes` go on the grid element.
inline std::string page(const std::string& name, int records, int width, int height,
                        const std::string& attributes = {}) {
    return fmt::format(R"(<page name="{}">
  <samesubview name="grid" templateName="kline" subViewNeedInfo="zelkcode"{}>
    <sdbs><sdb name="q" sql="select top {} zelkcode from md.quote"/></sdbs>
    <dataSource name="ds" dataProviderName="q"/>
    <template name="kline">
      <chart name="k" sersqlparam="dbName:md;tbCycle:day;tbName:quote">
        <chartindex name="main" formulas="DRAWKLINE(OPEN,HIGH,LOW,MATCH);"/>
      </chart>
    </template>
  </samesubview>
  <constraints>
    <vfl format="H:|-(0)-[grid({})]" views="grid"/>
    <vfl format="V:|-(0)-[grid({})]" views="grid"/>
  </constraints>
</page>)",
                       name, attributes.empty() ? "" : " " + attributes, records, width, height);
}

inline std::vector<std::shared_ptr<chart::XChartView>> charts(const containers::ZEUISameSubView& grid) {
    std::vector<std::shared_ptr<chart::XChartView>> out;
    for (const auto& v : grid.templateSubViews()) out.push_back(std::dynamic_pointer_cast<chart::XChartView>(v));
    return out;
}

}  // namespace klinegrid
