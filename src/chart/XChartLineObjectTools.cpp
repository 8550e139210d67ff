// The tool lines of an indicator: creating them where the user starts drawing, finding the one under
// the mouse, hiding, locking and deleting them, the stream of their records, and the conversions they
// draw with.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "platform/graphics/GraphicsContext.h"

namespace chart {

namespace {
// Marks the output lines that tool lines may refer to by name; the name lookups below pass over
// lines without it.
constexpr int32_t kFixedPosFlag = 0x800000;
// Cuts a stamp to its low 48 bits, the part that is ordered along the axis.
constexpr int64_t kStampMask = 0xffffffffffffLL;
}  // namespace

// The result shares ownership with this object, so a holder keeps the whole line object alive. The
// object must already be owned by a shared_ptr, otherwise shared_from_this throws.
std::shared_ptr<ToolLineCoords> XChartLineObject::toolCoords() {
    return std::shared_ptr<ToolLineCoords>(shared_from_this(), static_cast<ToolLineCoords*>(this));
}

// The new line joins the list only after it was built and given its first point, so a failed
// creation returns null and changes nothing. Its number is the count of lines before it.
std::shared_ptr<XChartToolLine> XChartLineObject::createToolLine(int32_t kind, platform::Point p,
                                                                 const std::string& fixedKey) {
    auto line = XChartToolLine::initWithId(kind, toolCoords(), int64_t(arrayToolLines.size()), fixedKey);
    if (!line) return nullptr;
    line->beginPlacing(p);
    arrayToolLines.push_back(line);
    if (auto chart = chartView()) chart->setNeedsDisplay(true);
    return line;
}

// Searches from the newest line back. drawToolLines paints in list order, so where lines of the
// same pass overlap, the one on top is found first.
std::shared_ptr<XChartToolLine> XChartLineObject::hitTestToolLine(platform::Point p) {
    for (auto it = arrayToolLines.rbegin(); it != arrayToolLines.rend(); ++it)
        if ((*it)->hitTestAtPoint(p, rectChart, rectRange)) return *it;
    return nullptr;
}

// One changed line is enough. The flags stay set until clearToolLinesChanged, so asking twice
// gives the same answer.
bool XChartLineObject::toolLinesChanged() const {
    return std::any_of(arrayToolLines.begin(), arrayToolLines.end(),
                       [](const auto& t) { return t->getChangeFlag(); });
}

void XChartLineObject::clearToolLinesChanged() {
    for (auto& t : arrayToolLines) t->clearChangeFlag();
}

// Three answers: -1 without tool lines, otherwise 1 or 0 by the first line alone, which stands for
// the whole list.
int XChartLineObject::isFirstToolLineHidden() const {
    return arrayToolLines.empty() ? -1 : arrayToolLines.front()->isHidden() ? 1 : 0;
}
int XChartLineObject::isFirstToolLineLocked() const {
    return arrayToolLines.empty() ? -1 : arrayToolLines.front()->isLocked() ? 1 : 0;
}
void XChartLineObject::hideAllToolLines(bool on) {
    for (auto& t : arrayToolLines) t->hidden(on);
}
void XChartLineObject::lockAllToolLines(bool on) {
    for (auto& t : arrayToolLines) t->lock(on);
}

// Returns false and touches nothing if the line is not in this list. The local copy keeps the line
// alive through the reset, destroy() and the erase, even if the caller's reference is to a pointer
// that gets cleared on the way.
bool XChartLineObject::doDeleteToolLine(const std::shared_ptr<XChartToolLine>& target) {
    const std::shared_ptr<XChartToolLine> line = target;  // may be the chart's active line, reset below
    auto it = std::find(arrayToolLines.begin(), arrayToolLines.end(), line);
    if (it == arrayToolLines.end()) return false;
    if (auto chart = chartView()) chart->resetToolLine(true);
    (*it)->destroy();
    arrayToolLines.erase(it);
    return true;
}

// Locked lines survive unless all is set, and the survivors keep their order: from A, locked B and
// C only B remains.
void XChartLineObject::removeAllToolLines(bool all) {
    std::vector<std::shared_ptr<XChartToolLine>> kept;
    for (auto& t : arrayToolLines) {
        if (!all && t->isLocked())
            kept.push_back(t);
        else
            t->destroy();
    }
    arrayToolLines = std::move(kept);
}

// Records are written in list order, which restoreToolLines reads back, so stacking and hit order
// are preserved.
std::vector<uint8_t> XChartLineObject::getToolLinesData() {
    std::vector<std::vector<uint8_t>> records;
    for (auto& t : arrayToolLines) records.push_back(t->getSaveData());
    return WriteToolLineStream(records);
}

// Replaces the present lines, locked ones included. A record that yields no line is skipped and
// the others still load. No redraw is requested here.
void XChartLineObject::restoreToolLines(const uint8_t* data, size_t size) {
    for (auto& t : arrayToolLines) t->destroy();
    arrayToolLines.clear();
    auto coords = toolCoords();
    for (const auto& entry : ReadToolLineStream(data, size))
        if (auto line = XChartToolLine::initWithSaveData(entry.data, entry.size, coords))
            arrayToolLines.push_back(line);
}

void XChartLineObject::drawToolLines() {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || arrayToolLines.empty()) return;
    // The first pass draws the lines confined to the chart rectangle, the second those that extend
    // into the wider range. Each pass saves and restores the context so that the first clip does
    // not limit the second.
    for (bool ext : {false, true}) {
        ctx->save();
        ctx->clipToRect(ext ? rectRange : rectChart);
        for (auto& t : arrayToolLines)
            if (t->isExtRectDraw() == ext) t->drawToolLine(true, 0, {-2, -2}, rectChart, rectRange);
        ctx->restore();
    }
}

// ---- conversions

int64_t XChartLineObject::toolIndexFromX(double x) const { return getIndexFromScaleX(x); }
double XChartLineObject::toolValueFromY(double y) const {
    // The cast is needed because getScaleYValueFromY is not declared const; its body only passes
    // the scale and mapping to UnmapValue.
    return const_cast<XChartLineObject*>(this)->getScaleYValueFromY(y);
}
double XChartLineObject::toolXFromIndex(int64_t index) const { return getScaleXFromIndex(index); }
double XChartLineObject::toolYFromValue(double value) const { return getScaleYFromValue(value); }

// Finds the item whose whole stamp equals t, high bits included, or returns -1. A nearby time is
// not accepted.
int64_t XChartLineObject::toolIndexFromDateTime(int64_t t) const {
    const formula::scaleXData* s = m_pScaleXData;
    if (!s || !s->piData || s->nSize <= 0 || t == -1) return -1;
    const int64_t* first = s->piData;
    const int64_t* last = s->piData + s->nSize;
    // Times rise along the axis; a search by time, then an exact check (marks included).
    const int64_t* it = std::lower_bound(first, last, t & kStampMask,
                                         [](int64_t a, int64_t b) { return (a & kStampMask) < b; });
    // Several items can share the masked time and differ only in the higher bits, so the whole run
    // of equal times is checked.
    for (; it != last && (*it & kStampMask) == (t & kStampMask); ++it)
        if (*it == t) return it - first;
    // The binary search can miss an item if the stamps are not in order, so a plain scan has the
    // last word.
    for (const int64_t* p = first; p != last; ++p)
        if (*p == t) return p - first;
    return -1;
}

// Clamps where toolIndexFromDateTime refuses: index 500 in a buffer of 200 gives the stamp of item
// 199. Only a missing or empty axis gives -1.
int64_t XChartLineObject::toolDateTimeFromIndex(int64_t index) const {
    const formula::scaleXData* s = m_pScaleXData;
    if (!s || !s->piData || s->nSize <= 0) return -1;
    return s->piData[std::clamp<int64_t>(index, 0, s->nSize - 1)];
}

int64_t XChartLineObject::toolBufferItems() const { return m_pScaleXData ? m_pScaleXData->nSize : 0; }
int64_t XChartLineObject::toolTotalItems() const { return m_pScaleXData ? m_pScaleXData->nTotalItems : 0; }

std::optional<std::string> XChartLineObject::toolBaseLineName(int line) const {
    if (line < 0 || line >= 16 || line >= m_Prop.n_Lines) return std::nullopt;
    const formula::tagLineProp& l = m_Prop.lines[line];
    if (!(l.nFlags & kFixedPosFlag)) return std::nullopt;
    // The length is bounded by the array because a name that fills it has no terminating zero.
    return std::string(l.szName, strnlen(l.szName, sizeof l.szName));
}

namespace {
// The first type-0 record of output line k as a series.
ToolSeries LineSeries(const formula::originalData& outputs, int k) {
    for (int r = 0; r < outputs.nOutputs && outputs.pOutputs; ++r) {
        const formula::tagMarkOutput& out = outputs.pOutputs[r];
        // Records are matched by the line number they carry, not by their position among the
        // outputs.
        if (out.nType != 0 || out.Data.BaseLine.nLine != k) continue;
        const formula::BaseLineDefine& b = out.Data.BaseLine;
        // The series points into the output's own values without copying them, so it must not be
        // used after those outputs are replaced.
        return {b.pValues, b.nBegin, b.nEnd};
    }
    return {};
}
}  // namespace

// True means that a flagged line of this name exists, not that it has a value at index. In that
// case v is left as it was, so the caller has to set it beforehand.
bool XChartLineObject::toolFixedPos(const std::string& name, int64_t index, double& v) const {
    if (name.empty()) return false;
    for (int k = 0; k < 16 && k < m_Prop.n_Lines; ++k) {
        const formula::tagLineProp& l = m_Prop.lines[k];
        // Names match regardless of case, and the comparison stops at the array size for names
        // without a terminator.
        if (!(l.nFlags & kFixedPosFlag) || strncasecmp(l.szName, name.c_str(), sizeof l.szName) != 0) continue;
        const ToolSeries s = LineSeries(orgData, k);
        if (s.has(index)) v = s.values[index];
        return true;
    }
    return false;
}

// Follows the name rule of toolFixedPos but hands out the whole series. The first match decides,
// even if it has no output and the series is empty.
ToolSeries XChartLineObject::toolSeriesNamed(const std::string& name) const {
    if (name.empty()) return {};
    for (int k = 0; k < 16 && k < m_Prop.n_Lines; ++k) {
        const formula::tagLineProp& l = m_Prop.lines[k];
        if ((l.nFlags & kFixedPosFlag) && strncasecmp(l.szName, name.c_str(), sizeof l.szName) == 0)
            return LineSeries(orgData, k);
    }
    return {};
}

ToolSeries XChartLineObject::toolFirstSeries() const { return LineSeries(orgData, 0); }

platform::Rect XChartLineObject::toolViewFrame() const {
    // The pane is held weakly, so it may be gone already; an empty rectangle is returned then.
    auto view = lineView.lock();
    return view ? view->frame : platform::Rect{};
}

uint32_t XChartLineObject::toolHandleFill() const {
    return pxChartViewColor ? uint32_t(pxChartViewColor->graphBackground) : 0;
}
uint32_t XChartLineObject::toolHandleStroke() const {
    return pxChartViewColor ? uint32_t(pxChartViewColor->titleForeground) : 0;
}

// The deletion goes through the chart, which needs the shared pointer; that is found here by
// comparing addresses, as the tool line passes only a reference to itself.
void XChartLineObject::toolDelete(XChartToolLine& line) {
    auto chart = chartView();
    if (!chart) return;
    for (auto& t : arrayToolLines)
        if (t.get() == &line) {
            chart->doDeleteToolLine(t);
            // Leaves the loop at once, because the deletion may have changed the list being
            // walked.
            return;
        }
}

void XChartLineObject::toolRedisplay() {
    if (auto chart = chartView()) chart->setNeedsDisplay(true);
}

}  // namespace chart
