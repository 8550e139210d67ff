// The indicator and value-scale commands that menus and page scripts send the chart: the overlay
// coordinate mode, linear or logarithmic values, scale types, the value axes shown, and finding or
// removing indicators by name. Most act on the pane of the last right click, else the main pane.
#include <string>
#include <utility>

#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"

namespace chart {

std::shared_ptr<XChartLineView> XChartView::commandPane() {
    if (!cursorView.lock() && !arrayCharts.empty()) cursorView = arrayCharts.front();
    return cursorView.lock();
}

void XChartView::doPercent(const std::string& keyword) {
    auto pane = commandPane();
    if (!pane) return;
    pane->resetMaxMin();
    static const std::pair<const char*, int64_t> kBaseTypes[] = {
        {"chuangkoukaishiriqi", 0}, {"nianchuzhijin", 1},      {"xiangduiriqi", 2},
        {"zhidingriqi", 3},         {"chuangkouzuigaozhi", 4}, {"chuangkouzuidizhi", 5}};
    int64_t type = 1, baseType = pane->getBaseDateType();
    if (EqualsNoCase(keyword, "jueduizuobiao")) type = 0;
    for (const auto& [word, base] : kBaseTypes)
        if (EqualsNoCase(keyword, word)) baseType = base;
    pane->setOverlie(type, pane->getBaseDateTime(), baseType, pane->getBaseDateRelate());
    clearCapturedView(true);
}

void XChartView::doNormalScale() {
    if (auto pane = commandPane()) {
        pane->setCoordinateYType(0);
        clearCapturedView(true);
    }
}

void XChartView::doLogScale() {
    if (auto pane = commandPane()) {
        pane->setCoordinateYType(1);
        clearCapturedView(true);
    }
}

void XChartView::doScaleLine(int64_t type) {
    if (auto pane = commandPane()) {
        pane->setScaleYType(type);
        clearCapturedView(true);
    }
}

void XChartView::doScale(int64_t tag) {
    auto pane = cursorView.lock();
    if (!pane) return;
    pane->setScaleYType(tag - 5);
    clearCapturedView(true);
}

void XChartView::doCoordinateType(const std::string& side) {
    if (side == "left") styleMasks ^= kScaleLeft;
    if (side == "right") styleMasks ^= kScaleRight;
    clearCapturedView(true);
}

std::shared_ptr<XChartLineObject> XChartView::getLineObjectByName(const Text& name) const {
    if (!name) return nullptr;
    for (const auto& pane : arrayCharts)
        for (const auto& object : pane->arrayLineObjects)
            if (EqualsNoCase(object->name, *name)) return object;
    return nullptr;
}

bool XChartView::isIndexExist(const std::string& name) const {
    return getLineObjectByName(name) != nullptr;
}

void XChartView::deleteIndex(const std::string& name) {
    for (const auto& pane : arrayCharts)
        for (size_t i = 0; i < pane->arrayLineObjects.size(); ++i)
            if (pane->arrayLineObjects[i]->name == name) {
                pane->arrayLineObjects[i]->destroy();
                pane->arrayLineObjects.erase(pane->arrayLineObjects.begin() + ptrdiff_t(i));
                break;
            }
    runFormula();
    clearCapturedView(true);
}

}  // namespace chart
