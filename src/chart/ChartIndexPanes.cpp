// Indicator panes added, replaced, removed and overlaid by name: with the formula text at hand, from
// the formula store, or fetched from the server first and then applied by request code.
#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/ZEFormulas.h"

namespace chart {

namespace {

// The formula of the id from the server, then the request applied on the chart (if it still exists).
void fetchThen(XChartView& chart, const std::string& id, int64_t code, int64_t target, const std::optional<std::string>& script) {
    // A weak reference lets the chart be destroyed while the request is pending. The id and the
    // script are captured by value because the caller's strings may be gone when the answer comes.
    std::weak_ptr<XChartView> self = std::static_pointer_cast<XChartView>(chart.shared_from_this());
    // The text handed to the callback is not used: formulasCallBack reads the formula from the
    // store by id.
    ZEFormulas::instance()->getFormulaFromServer(id, [self, id, code, target, script](const std::string&) {
        if (auto c = self.lock()) c->formulasCallBack(id, code, target, script);
    });
}

}  // namespace

void XChartView::onIndexChange(const Text& name, const Text& formula, const Text& description) {
    // Only an absent formula is ignored; an empty one is still applied. An absent name counts as
    // the empty name.
    if (!formula) return;
    const std::string n = name.value_or("");
    for (const auto& pane : arrayCharts) {
        if (!EqualsNoCase(pane->name, n)) continue;
        // A pane of that name, in any letter case, gets the formula in place, so the number of
        // panes stays the same.
        pane->setFormula(formula, description, 0, std::nullopt, false);
        pane->runFormula();
        clearCapturedView(true);
        setNeedsDisplay(true);
        return;
    }
    // Counted before any pane is removed or added, and the branches below rely on that. With a
    // limit of 4, three panes become four with the new one at position 3; four panes give up the
    // last, and the new one takes position 3 again.
    const auto c = static_cast<int64_t>(arrayCharts.size());
    auto add = [&](int64_t position) {
        auto pane = newPane(position);
        pane->name = n;
        pane->setFormula(formula, description, 0, std::nullopt, false);
        pane->runFormula();
        arrayCharts.push_back(pane);
    };
    if (c < maxshowcount) {
        add(c);
        setChartNumber(c + 1);
    } else if (c == 0) {
        // No last pane to give up: the new one is the first.
        add(0);
        setChartNumber(1);
    } else {
        doDelLineView(arrayCharts.back());
        add(c - 1);
        setChartNumber(c);
    }
    setNeedsDisplay(true);
}

void XChartView::setStrIndexName(const Text& id) {
    if (!id) return;
    // The match is exact here, unlike in onIndexChange, and a pane that already bears the name is
    // left untouched.
    for (const auto& pane : arrayCharts)
        if (pane->name == *id) return;
    auto store = ZEFormulas::instance();
    const Text formula = store->getFormula(*id), description = store->getFormulaDesc(*id);
    // Only the store is consulted, with no fetch. An unknown or empty formula leaves the chart as
    // it was.
    if (!formula || formula->empty()) return;
    const auto c = static_cast<int64_t>(arrayCharts.size());
    // The second condition lets a first pane be made even if the limit is zero, so back() below is
    // not reached on an empty list.
    if (c < maxshowcount || c == 0) {
        auto pane = newPane(c);
        pane->name = *id;
        pane->setFormula(formula, description, 0, *id, false);
        pane->runFormula();
        arrayCharts.push_back(pane);
        setChartNumber(c + 1);
        return;
    }
    // With no room left, the last pane is kept as an object and given the new name and formula.
    auto pane = arrayCharts.back();
    pane->name = *id;
    pane->setFormula(formula, description, 0, *id, false);
    pane->runFormula();
    clearCapturedView(true);
}

void XChartView::onIndexRemove(const std::string& name) {
    for (auto it = arrayCharts.begin(); it != arrayCharts.end(); ++it) {
        if (!EqualsNoCase((*it)->name, name)) continue;
        const auto count = static_cast<int64_t>(arrayCharts.size());
        // Erasing invalidates the iterator, so the method must return after this removal. Only the
        // first match goes, and the count was taken beforehand.
        arrayCharts.erase(it);
        setChartNumber(count - 1);
        return;
    }
}

std::string XChartView::getIndexFormula(const std::string& paneName, int64_t index) const {
    if (index < 0) return std::string();
    // Searches from the last pane, so the later of two panes with the same name wins. If it has no
    // object at the index, earlier ones are still tried.
    for (auto it = arrayCharts.rbegin(); it != arrayCharts.rend(); ++it)
        if ((*it)->name == paneName)
            if (auto object = (*it)->getLineObjectAtIndex(index)) return object->getFormula();
    return std::string();
}

void XChartView::replaceFormulas(int64_t index, const std::string& id) {
    if (index < 0 || id.empty()) return;
    fetchThen(*this, id, 0, index, std::nullopt);
}

void XChartView::overlyingMainIndex(const std::string& id) {
    fetchThen(*this, id, 1, 0, std::nullopt);
}

// A toggle: if the overlay is present it is removed at once and nothing is fetched; otherwise it
// is requested with code 1.
void XChartView::overlyingOrCancelMainIndex(const std::string& id) {
    if (arrayCharts.empty()) return;
    auto& objects = arrayCharts.front()->arrayLineObjects;
    bool removed = false;
    // Goes backwards so that erasing does not shift entries still to be visited. With four objects
    // it visits 3, 2 and 1; entry 0, the pane's first object, is not touched, and an empty list
    // ends at once.
    for (size_t i = objects.size(); i-- > 1;) {
        if (!EqualsNoCase(objects[i]->getFormulaID(), id)) continue;
        objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
    }
    if (removed) {
        clearCapturedView(true);
        return;
    }
    fetchThen(*this, id, 1, 0, std::nullopt);
}

void XChartView::addSubIndex(const std::string& id, const Text& script) {
    // The script waits for the fetch and runs in the callback under code 2.
    fetchThen(*this, id, 2, 0, script);
}

void XChartView::overlyingIndexToMainView(const std::string& id) {
    // Code 3 adds the overlay beside the existing ones, whereas code 1 clears most of them first.
    fetchThen(*this, id, 3, 0, std::nullopt);
}

void XChartView::formulasCallBack(const std::string& id, int64_t code, int64_t target, const Text& script) {
    auto store = ZEFormulas::instance();
    switch (code) {
    case 0: {
        // An empty chart is not filled up; the panes below are made only if at least one exists.
        if (arrayCharts.empty() || target < 0) return;
        // Panes up to the target index are made first, each with an empty formula.
        for (auto c = static_cast<int64_t>(arrayCharts.size()); c <= target; ++c) {
            // With two panes and target 4, panes 2, 3 and 4 are made here, which makes the access
            // at target valid.
            auto pane = newPane(c);
            pane->setFormula(std::string(), std::string(), 0, std::nullopt, false);
            arrayCharts.push_back(pane);
            setChartNumber(target + 1);
        }
        auto pane = arrayCharts[static_cast<size_t>(target)];
        pane->name = id;
        pane->setFormula(store->getFormula(id), store->getFormulaDesc(id), 0, id, false);
        pane->runFormula();
        clearCapturedView(true);
        return;
    }
    case 1:
    case 3: {
        if (arrayCharts.empty()) return;
        const Text formula = store->getFormula(id);
        // Checked before anything is erased, so a formula the store lacks does not cost the chart
        // its present overlays.
        if (formula && !formula->empty()) {
            auto pane = arrayCharts.front();
            if (code == 1) {
                auto& objects = pane->arrayLineObjects;
                // Keeps entry 0 and the overlays whose name contains this text in any letter case,
                // then the new overlay is added.
                for (size_t i = objects.size(); i-- > 1;)
                    if (!ContainsNoCase(objects[i]->name, "DAPANDIEJIA"))
                        objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
            }
            overlyingWithFormula(pane, id, formula, store->getFormulaDesc(id), false);
        }
        clearCapturedView(true);
        setNeedsDisplay(true);
        return;
    }
    case 2:
        if (script) executeScript(*script);
        return;
    default:
        return;
    }
}

std::optional<std::vector<std::string>> XChartView::overlyingFormulaNameAtIndex() const {
    if (arrayCharts.empty() || arrayCharts.front()->arrayLineObjects.empty()) return std::nullopt;
    std::vector<std::string> ids;
    // The list starts with the pane's first object, so existsOverlyingFormulaWithPath also answers
    // true for that formula itself.
    for (const auto& object : arrayCharts.front()->arrayLineObjects) ids.push_back(object->getFormulaID());
    return ids;
}

bool XChartView::existsOverlyingFormulaWithPath(const std::string& id) const {
    if (auto ids = overlyingFormulaNameAtIndex())
        for (const auto& each : *ids)
            if (EqualsNoCase(each, id)) return true;
    return false;
}

std::string XChartView::getFormulaType() const {
    static const std::string fallback = "formulaType:main;";
    if (arrayCharts.empty()) return fallback;
    auto object = arrayCharts.front()->getLineObjectAtIndex(0);
    if (!object) return fallback;
    const std::string& formula = object->getFormula();
    std::string lowered = formula;
    // Lowering byte by byte keeps the length, so a position found in the copy is valid in the
    // original. The unsigned cast is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const size_t at = lowered.find("formulatype:");
    if (at == std::string::npos) return fallback;
    const size_t end = formula.find(';', at);
    // An unfinished clause (no ";") is not a clause.
    if (end == std::string::npos) return fallback;
    // Cuts from the original text and keeps its letter case and the semicolon:
    // "x;FormulaType:sub;y" gives "FormulaType:sub;", from position 2 to 17.
    return formula.substr(at, end - at + 1);
}

}  // namespace chart
