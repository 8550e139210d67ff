// Security overlays on the main pane: the overlay record's formulas become line objects named
// "DAPANDIEJIA.<stock type>_<position>", and the main pane's overlay mode follows the record.
#include <fmt/format.h>

#include "chart/ChartPersist.h"
#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/ZEChartOverlie.h"

namespace chart {

namespace {

// Turns the overlay record's formulas into line objects on the front pane and removes those that
// no longer belong. Names carry the state: overlie() first has applycancelOverlie() drop overlay
// lines whose stock type and position match no current formula, then submits each formula under
// its own name. Cancelling takes the same path with an empty list. Configuring copies the pane's
// settings into the record first, so record and pane start out equal.
std::string overlayName(const std::string& stockType, size_t position) {
    return fmt::format("DAPANDIEJIA.{}_{}", stockType, position);
}

}  // namespace

// Matches the marker anywhere in the name and in any case, whereas isOverlieLineObject() compares
// exactly; a line named "dapandiejia.x" thus counts as an overlay but is never kept.
bool XChartView::isOverlayLineName(const std::string& name) {
    return ContainsNoCase(name, "DAPANDIEJIA");
}

void XChartView::overlie(bool redraw) {
    auto record = chartOverlie();
    std::optional<std::vector<std::string>> formulas;
    const std::string clause = getFormulaType();
    if (overliecfg) {
        const std::string templ = ReplaceAllNoCase(sql.value_or(kDefaultSql), "{offsettext}", "");
        formulas = record->getFormulas(chartType, clause, templ, zelkcode());
    }
    // Without overliecfg the list is empty, so this clears every overlay line. Redraw is held back
    // until the end of overlie().
    applycancelOverlie(*record, formulas.value_or(std::vector<std::string>()), false);
    if (formulas && overliecfg && !arrayCharts.empty()) {
        auto pane = arrayCharts.front();
        pane->setOverlie(record->getScaleType(), record->getBaseDateTime(),
                         chartType != 0 ? 2 : record->getBaseDateType(), record->getBaseDateRelate());
        const std::string stockType = ZEChartOverlie::getStockType(zelkcode(), zelktype);
        for (size_t n = 0; n < formulas->size(); ++n) {
            std::string f = (*formulas)[n];
            if (record->getScaleType() == 2 && !clause.empty()) {
                const size_t semi = clause.find(';');
                // The clause up to its first semicolon, or all of it, names the line to strip:
                // "A;B" removes "ATag;\n" from the formula.
                const std::string head = clause.substr(0, semi == std::string::npos ? clause.size() : semi) + "Tag;\n";
                f = ReplaceAllText(f, head, "");
            }
            overlyingWithFormula(pane, overlayName(stockType, n), f, std::string(), false);
        }
    }
    clearCapturedView(redraw);
}

void XChartView::applycancelOverlie(const ZEChartOverlie& record, const std::vector<std::string>& formulas,
                                    bool redraw) {
    if (!arrayCharts.empty()) {
        auto& objects = arrayCharts.front()->arrayLineObjects;
        // Walking backwards keeps the indexes still to be visited valid after an erase.
        for (size_t i = objects.size(); i-- > 0;) {
            if (!isOverlayLineName(objects[i]->name) || isOverlieLineObject(objects[i]->name, record, formulas))
                continue;
            auto gone = objects[i];
            objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
            gone->destroy();
        }
    }
    clearCapturedView(redraw);
}

// Position is part of the name: with two formulas the suffixes _0 and _1 are kept and _2 goes. A
// changed stock type matches none of the old names.
bool XChartView::isOverlieLineObject(const std::string& name, const ZEChartOverlie&,
                                     const std::vector<std::string>& formulas) const {
    const std::string stockType = ZEChartOverlie::getStockType(zelkcode(), zelktype);
    for (size_t n = 0; n < formulas.size(); ++n)
        if (name == overlayName(stockType, n)) return true;
    return false;
}

void XChartView::cancelOverlie() {
    auto record = chartOverlie();
    applycancelOverlie(*record, {}, true);
    record->cancelOverlie();
}

// shared_from_this() needs the chart to be owned by a shared_ptr already, so this must not run
// from a constructor.
void XChartView::resetOverlie() {
    auto record = chartOverlie();
    record->regCallback(std::static_pointer_cast<XChartView>(shared_from_this()), "applyOverlie:");
    record->resetOverlie();
}

void XChartView::overlieIndex(int64_t index, bool enable) {
    chartOverlie()->setOverlieIndex(index, enable);
    applyOverlie();
}

bool XChartView::isOverlieIndex(int64_t index) {
    return chartOverlie()->isIndexOverlie(index);
}

void XChartView::overlieConfig() {
    if (arrayCharts.empty()) return;
    auto record = chartOverlie();
    auto pane = arrayCharts.front();
    // The pane's scale type goes back to the record only for chartType 0, and only when it
    // differs.
    if (chartType == 0 && pane->getOverlieType() != record->getScaleType()) record->setScaleType(pane->getOverlieType());
    record->setBaseDateTime(pane->getBaseDateTime());
    record->setBaseDateType(pane->getBaseDateType());
    record->setBaseDateRelate(pane->getBaseDateRelate());
    record->regCallback(std::static_pointer_cast<XChartView>(shared_from_this()), "applyOverlie:");
    record->doConfigure();
}

}  // namespace chart
