/*
 * Manages the line objects of one chart pane as an ordered list and passes the pane's requests on
 * to them. setFormula creates or reuses an object at an index; the statistics and title formulas
 * act only on objects that exist, so they come after it. runFormula then calculates the objects
 * and copies the mid value of the first one, which also stands for the pane in questions about the
 * y scale type. Value ranges are handled lazily: the pane only marks its objects, and each
 * recalculates when its range is next needed.
 */
#include "chart/XChartLineView.h"

#include "chart/XChartLineObject.h"
#include "chart/XChartView.h"
#include "platform/object/ClassBuilder.h"

namespace chart {

// The strings are the names under which the members are declared, with one colon for each
// argument: setFormula has five of both. A changed signature needs its name changed to match.
HX_CLASS(XChartLineView) {
    c.declare({
        property("name", &XChartLineView::name),
        property("canclose", &XChartLineView::canclose),
        method("chartIndex", &XChartLineView::chartIndex),
        method("runFormula", &XChartLineView::runFormula),
        method("getLineObjectAtIndex:", &XChartLineView::getLineObjectAtIndex),
        method("removeLineObjectAtIndex:", &XChartLineView::removeLineObjectAtIndex),
        method("setFormula:Description:atObjectLineIndex:andName:andRedraw:",
               [](XChartLineView& v, XChartLineView::Text formula, XChartLineView::Text description,
                  int64_t index, XChartLineView::Text name,
                  bool redraw) { return v.setFormula(formula, description, index, name, redraw); }),
        method("getCoordinateYType", &XChartLineView::getCoordinateYType),
        method("setCoordinateYType:", &XChartLineView::setCoordinateYType),
        method("getScaleYType", &XChartLineView::getScaleYType),
        method("setScaleYType:", &XChartLineView::setScaleYType),
        method("getOverlieType", &XChartLineView::getOverlieType),
        method("getBaseDateType", &XChartLineView::getBaseDateType),
        method("getBaseDateTime", &XChartLineView::getBaseDateTime),
        method("getBaseDateRelate", &XChartLineView::getBaseDateRelate),
        method("resetMaxMin", &XChartLineView::resetMaxMin),
    });
}

XChartLineView::~XChartLineView() = default;

// The color, data and axis pointers are stored as given and passed to each line object the pane
// creates, so they must stay valid for as long as the pane and those objects use them.
std::shared_ptr<XChartLineView> XChartLineView::initWithXChartView(const std::shared_ptr<XChartView>& chart,
                                                                   XChartViewColor* color,
                                                                   formula::tableData* sdbData,
                                                                   formula::scaleXData* scaleX,
                                                                   int64_t index) {
    auto pane = std::make_shared<XChartLineView>();
    pane->xChartView_ = chart;
    pane->pXChartViewColor_ = color;
    pane->m_pSdbData_ = sdbData;
    pane->m_pScaleXData_ = scaleX;
    pane->chartIndex_ = index;
    return pane;
}

// Only builds the object; setFormula adds it to the list. The pane must itself be owned by a
// shared_ptr for shared_from_this, whose result is cast back to the pane type.
std::shared_ptr<XChartLineObject> XChartLineView::newLineObject() {
    return XChartLineObject::initWithXChartView(std::static_pointer_cast<XChartLineView>(shared_from_this()),
                                                pXChartViewColor_, m_pSdbData_, m_pScaleXData_);
}

// Also renumbers the objects by their present position, which brings their numbers up to date
// after a removal.
void XChartLineView::setChartIndex(int64_t index) {
    chartIndex_ = index;
    for (size_t i = 0; i < arrayLineObjects.size(); ++i)
        arrayLineObjects[i]->setLineObjectIndex(static_cast<int64_t>(i), index);
}

// An index outside the list appends, and the return value is the index really used: with two
// objects, asking for 7 creates and returns 2. Callers should go on with the returned index.
int64_t XChartLineView::setFormula(const Text& formula, const Text& description, int64_t index,
                                   const Text& name, bool redraw) {
    std::shared_ptr<XChartLineObject> object;
    if (index < 0 || index >= static_cast<int64_t>(arrayLineObjects.size())) {
        object = newLineObject();
        arrayLineObjects.push_back(object);
        index = static_cast<int64_t>(arrayLineObjects.size()) - 1;
    } else {
        object = arrayLineObjects[static_cast<size_t>(index)];
    }
    // Numbered before the formula is set, so the object knows its place and pane by then.
    object->setLineObjectIndex(index, chartIndex_);
    if (name) object->name = *name;
    // A missing or empty formula leaves the object's present one alone, so this call can also just
    // rename an object or add an empty one.
    if (formula && !formula->empty()) object->setFormula(name, std::string(), formula, description, redraw);
    // Comes last so that the parameters are loaded for an object that already has its new name and
    // formula.
    if (auto chart = getXChartView()) chart->loadParam(*object);
    return index;
}

// Unlike setFormula this creates nothing. The index comes back unchanged even if no object was
// there, so the result does not tell whether the formula was set.
int64_t XChartLineView::setStatFormula(const Text& formula, int64_t index) {
    if (auto object = getLineObjectAtIndex(index)) {
        object->setLineObjectIndex(index, chartIndex_);
        object->setStatFormula(formula);
    }
    return index;
}

int64_t XChartLineView::setTitleFormula(const Text& formula, int64_t index) {
    if (auto object = getLineObjectAtIndex(index)) {
        object->setLineObjectIndex(index, chartIndex_);
        object->setTitleFormula(formula);
    }
    return index;
}

// The mid value is read after the run because the calculation may change it. An empty pane keeps
// its previous mid value and flag.
void XChartLineView::runFormula() {
    for (const auto& object : arrayLineObjects) object->runFormula();
    if (arrayLineObjects.empty()) return;
    const formula::originalData& data = arrayLineObjects.front()->getOrgData();
    midValue = data.dMidValue;
    midValueValid = data.bMidValue;
}

bool XChartLineView::prepareLineViewQuery() {
    bool any = false;
    // The |= operator does not stop at the first true, so the remaining objects prepare their
    // queries as well.
    for (const auto& object : arrayLineObjects) any |= object->prepareLineObjectQuery();
    return any;
}

void XChartLineView::setChartStyle(int64_t masks) {
    for (const auto& object : arrayLineObjects) object->setChartStyleMasks(masks);
}

std::shared_ptr<XChartLineObject> XChartLineView::getLineObjectAtIndex(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(arrayLineObjects.size())) return nullptr;
    return arrayLineObjects[static_cast<size_t>(index)];
}

// Drops the pane's reference without calling destroy(), so a caller that holds the object can keep
// using it. deleteObjectLine is the one that ends an object's life.
bool XChartLineView::removeLineObjectAtIndex(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(arrayLineObjects.size())) return false;
    arrayLineObjects.erase(arrayLineObjects.begin() + index);
    return true;
}

// Looks the object up by identity. False means either that it is not in this pane or that it is
// the protected first object of pane 0.
bool XChartLineView::deleteObjectLine(const std::shared_ptr<XChartLineObject>& object) {
    for (size_t i = 0; i < arrayLineObjects.size(); ++i) {
        if (arrayLineObjects[i] != object) continue;
        // The main pane keeps its main series.
        if (i == 0 && chartIndex_ == 0) return false;
        // Comes before the erase, while the list still holds a reference to the object.
        object->destroy();
        arrayLineObjects.erase(arrayLineObjects.begin() + static_cast<ptrdiff_t>(i));
        return true;
    }
    return false;
}

void XChartLineView::setCoordinateYType(int64_t type) {
    // Setting the same type again would otherwise force a needless recalculation of the ranges.
    if (type == coordinateYType_) return;
    coordinateYType_ = type;
    resetMaxMin();
}

int64_t XChartLineView::getScaleYType() const {
    return arrayLineObjects.empty() ? 0 : arrayLineObjects.front()->scaleYType;
}

// Stores the type only. It takes effect when the object next runs calcScaleMaxMin, which copies it
// into the y scale.
void XChartLineView::setScaleYType(int64_t type) {
    if (!arrayLineObjects.empty()) arrayLineObjects.front()->scaleYType = type;
}

// Keeps the settings for the getters and does not pass them to the line objects, which have their
// own overlay state.
void XChartLineView::setOverlie(int64_t type, int64_t baseDateTime, int64_t baseDateType,
                                int64_t baseDateRelate) {
    overlieType_ = type;
    baseDateTime_ = baseDateTime;
    baseDateType_ = baseDateType;
    baseDateRelate_ = baseDateRelate;
}

// Only raises the flag that makes calcMaxMin leave its short path, so several resets in a row cost
// one calculation per object. The result is 1 even for an empty pane.
int64_t XChartLineView::resetMaxMin() {
    for (const auto& object : arrayLineObjects) object->isNeedsCalcMaxMin = true;
    return 1;
}

void XChartLineView::pauseSDBQueryEngine() {
    for (const auto& object : arrayLineObjects) object->pauseSDBQueryEngine();
}

void XChartLineView::restartSDBQueryEngine() {
    for (const auto& object : arrayLineObjects) object->restartSDBQueryEngine();
}

// Ends the objects but leaves them in the list, so they are released only when the list is.
void XChartLineView::destroy() {
    for (const auto& object : arrayLineObjects) object->destroy();
}

}  // namespace chart
