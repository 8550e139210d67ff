// The indicator and value-scale commands that menus and page scripts send the chart: the overlay
// coordinate mode, linear or logarithmic values, scale types, the value axes shown, and finding or
// removing indicators by name. Most act on the pane of the last right click, else the main pane.
#include <string>
#include <utility>

#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/ZEChartOverlie.h"
#include "chart/ZEFormulas.h"
#include "platform/AppLog.h"
#include "platform/ui/Alert.h"
#include "widgets/ZEUIView.h"

namespace chart {

// The fallback is stored in cursorView, not just returned, so commands that read cursorView
// directly afterwards act on the same pane. The result is null when the chart has no panes.
std::shared_ptr<XChartLineView> XChartView::commandPane() {
    if (!cursorView.lock() && !arrayCharts.empty()) cursorView = arrayCharts.front();
    return cursorView.lock();
}

// The keyword sets two things at once. "jueduizuobiao" turns the overlay type to 0 and keeps the
// pane's base; any other word gives type 1. A word from the table also selects the base, so
// "xiangduiriqi" means type 1 with base 2, and an unknown word keeps the base the pane had.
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
    // The pane's base is copied to the shared overlay settings only after setOverlie, so that they
    // receive the new values.
    storeOverlieBase(*pane);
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

// Unlike the commands above, this one does nothing without a current pane. Tags start at 5: tag 5
// gives scale type 0 and tag 7 gives type 2.
void XChartView::doScale(int64_t tag) {
    auto pane = cursorView.lock();
    if (!pane) return;
    pane->setScaleYType(tag - 5);
    clearCapturedView(true);
}

// Exclusive-or toggles the axis, so the same side sent twice restores the first state. Another
// side text changes no axis but still redraws.
void XChartView::doCoordinateType(const std::string& side) {
    if (side == "left") styleMasks ^= kScaleLeft;
    if (side == "right") styleMasks ^= kScaleRight;
    clearCapturedView(true);
}

// Searches the panes in order and returns the first match, ignoring letter case. An absent name
// gives null.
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

// The name is compared with its letter case here. At most one indicator goes from each pane, but
// several panes may each lose one.
void XChartView::deleteIndex(const std::string& name) {
    for (const auto& pane : arrayCharts)
        for (size_t i = 0; i < pane->arrayLineObjects.size(); ++i)
            if (pane->arrayLineObjects[i]->name == name) {
                // Destroyed before the erase, because the erase drops the pane's reference. The
                // break that follows keeps the loop from using an index the erase has shifted.
                pane->arrayLineObjects[i]->destroy();
                pane->arrayLineObjects.erase(pane->arrayLineObjects.begin() + ptrdiff_t(i));
                break;
            }
    runFormula();
    clearCapturedView(true);
}

std::shared_ptr<ZEChartOverlie> XChartView::chartOverlie() {
    return ZEChartOverlieManager::get().getOverlie(zelkcode(), zelktype, overliecfg, chartType);
}

// Copies the base date, its type and its relation as a set, since they describe one base together.
void XChartView::storeOverlieBase(const XChartLineView& pane) {
    auto overlie = chartOverlie();
    overlie->setBaseDateTime(pane.getBaseDateTime());
    overlie->setBaseDateType(pane.getBaseDateType());
    overlie->setBaseDateRelate(pane.getBaseDateRelate());
}

void XChartView::doSelectFormula() {
    if (auto pane = cursorView.lock()) {
        if (auto object = pane->getLineObjectAtIndex(0))
            HXLOG("formula choice of {} asked; the chooser is not built yet", object->getFormulaID());
        pane->resetMaxMin();
    }
    runFormula();
    clearCapturedView(true);
    // Forgets the clicked pane, so the next command that goes through commandPane falls back to
    // the first one.
    cursorView.reset();
}

void XChartView::doSetFormula(const Text&, const Text&, const std::string& name) {
    auto pane = cursorView.lock();
    if (!pane) return;
    // The position is read before the close script runs, so the replacement uses the index the
    // pane had when the command came.
    const int64_t index = getCursorViewIndex();
    if (onCloseIndex && !onCloseIndex->empty())
        executeScript(ReplaceAllText(*onCloseIndex, "$lineView", pane->name));
    replaceFormulas(index, name);
}

void XChartView::doSetParameter() {
    if (auto pane = cursorView.lock())
        if (auto object = pane->getLineObjectAtIndex(0)) object->doSetParameter();
    cursorView.reset();
}

// The button must carry the name of the indicator it edits, because that name is the only link
// between the two. The command also needs a current pane, as doSetFormula replaces the formula
// there.
void XChartView::doModifyFormula(const std::shared_ptr<platform::Object>& sender) {
    if (!sender || !(sender->isKindOfClass("Button") || sender->isKindOfClass("ZEUIButton"))) return;
    // A widget's name, else the name any object may carry.
    const auto* widget = dynamic_cast<const widgets::ZEUIView*>(sender.get());
    const std::string name = widget ? widget->name().value_or("") : sender->attachedValue("name").string();
    auto object = getLineObjectByName(name);
    if (!object || !cursorView.lock()) return;
    // Both texts are copied, so they stay usable after doSetFormula has replaced the indicator
    // they came from.
    const std::string formula = object->getFormula(), description = object->getFormulaDes();
    // Success is shown only for a formula the store took (it refuses ids that are no user formula's).
    if (!ZEFormulas::instance()->updateServerFormulas(object->getFormulaID(), object->getFormulaName(),
                                                      formula, description)) {
        HXLOG("formula {} was not stored: the store refused its id", object->getFormulaID());
        return;
    }
    platform::Alert alert;
    alert.setMessageText("修改成功!");
    alert.runModal();
    doSetFormula(formula, description, name);
}

void XChartView::overlyingFormula(const std::string& id, int64_t index, const Text& formula,
                                  const Text& description) {
    if (!arrayCharts.empty()) {
        // An index of -1 means the first pane.
        auto pane = lineViewAtIndex(index == -1 ? 0 : index);
        if (pane) {
            // The overlays go; the pane's own indicator stays (the removed ones are not destroyed).
            while (pane->arrayLineObjects.size() > 1) pane->arrayLineObjects.pop_back();
            // A pane already named after the id shows that indicator itself, so removing the
            // overlays is enough.
            if (!EqualsNoCase(pane->name, id)) overlyingWithFormula(pane, id, formula, description, true);
        }
    }
    cursorView.reset();
}

// Reuses an indicator of the same name when the pane has one, and otherwise adds it. Only then are
// its query and parameters prepared and the formulas run, so both routes end in the same steps.
void XChartView::overlyingWithFormula(const std::shared_ptr<XChartLineView>& pane, const std::string& id,
                                      const Text& formula, const Text& description, bool redraw) {
    if (!pane) return;
    // Normalised first, because the comparison below is with the text the indicator holds; an
    // absent formula counts as empty.
    const std::string wanted = NormaliseFormula(formula.value_or(""), true);
    std::shared_ptr<XChartLineObject> taken;
    for (const auto& object : pane->arrayLineObjects) {
        if (object->name != id) continue;
        taken = object;
        if (object->getFormula() != wanted) {
            object->setFormula(id, std::string(), formula, description, redraw);
            break;
        }
    }
    if (!taken) {
        // setFormula returns the position of the new indicator, which the next line uses to fetch
        // it.
        const int64_t at = pane->setFormula(formula, description, -1, id, redraw);
        taken = pane->getLineObjectAtIndex(at);
    }
    if (taken) {
        // A commit is made only when the indicator reports that it has a query to send.
        if (taken->prepareLineObjectQuery()) commit();
        loadParam(*taken);
    }
    if (auto target = cursorView.lock()) target->resetMaxMin();
    runFormula();
    clearCapturedView(redraw);
}

}  // namespace chart
