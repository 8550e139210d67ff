/*
 * Keeps an interval of items with the dates of its two ends, runs a compiled statistics formula
 * over it and paints the results as a filled area and a floating box. setStatItems, dragging,
 * mouseDown and calcIndexFromDateTime change the interval and then call runFormula, which copies
 * it into orgData; the drawing code reads interval and outputs back from there. Drawing also feeds
 * the mouse code: drawStatArea sets dMax and dMin, on which the border rectangles depend, and
 * drawRect sets the step button rectangles that mouseMove tests. The line object, chart and
 * buttons are held weakly, so they are locked at each use and may be gone.
 */
#include "chart/XChartStatView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "chart/ChartDrawText.h"
#include "chart/ChartMarks.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartView.h"
#include "formula/HHFormulaInterface.h"
#include "formula/LineObjectParam.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "xbase/XChartButton.h"

namespace chart {

using platform::Point;
using platform::Rect;

namespace {

// Marks for "no bound found". drawStatArea seeds dMax and dMin with them and tests by exact
// equality, so seed and test must use the same constants.
constexpr double kUnboundedMax = 9999999999999.98, kUnboundedMin = -9999999999999.98;
// Compared exactly in getStatDataString; a number equal to it is shown as "---".
constexpr double kInvalidStat = 9999999999999.7;

// Without a line object to map it, the value itself is taken as the colour.
platform::Color StatColor(const XChartLineObject* object, int64_t value, bool opaque = false) {
    return DeviceColor(object ? object->getChartLineColor(value) : uint64_t(value), opaque);
}

const platform::Font& BoxFontStatView() {
    return ChartFont("Helvetica Neue", 12);
}

// The number of integer conversions ("%d", "%5d", "%ld") in a format; -1 when it holds any other
// conversion, which a count must not be handed to.
int IntegerConversions(const std::string& format) {
    int count = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // "%%" prints a percent sign and takes no argument, so both characters are passed over
        // uncounted.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        // Flags and width are skipped, then the l modifiers. A '.' is not accepted, so "%.3d"
        // gives -1.
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0123456789", format[j])) ++j;
        while (j < format.size() && format[j] == 'l') ++j;
        if (j < format.size() && (format[j] == 'd' || format[j] == 'i'))
            ++count;
        else
            return -1;
        // Leaves i on the conversion letter; the loop's own step then moves past it.
        i = j;
    }
    return count;
}

// A format holding one floating conversion ("%+4.2f%", "%.1f倍") writes the value through it, a lone
// '%' elsewhere standing for itself; any other format gives nothing.
std::optional<std::string> PrintfNumber(double value, const std::string& format) {
    // The conversion occupies [at, end). For "%+4.2f%" that is 0 to 6, and the last '%' stays
    // outside as plain text.
    size_t at = std::string::npos, end = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0123456789.", format[j])) ++j;
        if (j < format.size() && std::strchr("fgeFGE", format[j])) {
            // A second floating conversion would read an argument that is not passed, so the whole
            // format is refused.
            if (at != std::string::npos) return std::nullopt;
            at = i;
            end = j + 1;
            i = j;
        } else if (j < format.size() && std::strchr("KWkdisxXcpn", format[j])) {
            // These letters make the format unfit for a single double; the caller then falls back
            // to FormatTitleNumber.
            return std::nullopt;
        }
    }
    if (at == std::string::npos || end - at > 20) return std::nullopt;
    char buffer[64];
    // Just the conversion itself reaches snprintf, so a lone '%' in the surrounding text is not
    // parsed. Output longer than 63 characters is cut to fit the buffer.
    std::snprintf(buffer, sizeof buffer, format.substr(at, end - at).c_str(), value);
    return format.substr(0, at) + buffer + format.substr(end);
}

}  // namespace

HX_CLASS(XChartStatView) {
    c.declare({
        method("statBeginIndex", &XChartStatView::statBeginIndex),
        method("statEndIndex", &XChartStatView::statEndIndex),
    });
}

XChartStatView::~XChartStatView() {
    destroy();
}

// The box stores the buttons weakly and does not keep them alive; any of the three may be null.
// They are made visible here, but get their frames later, from drawRect and drawStatArea.
std::shared_ptr<XChartStatView> XChartStatView::initWithXChart(
    const std::shared_ptr<XChartView>& chart, const std::shared_ptr<xbase::XChartButton>& closeView,
    const std::shared_ptr<xbase::XChartButton>& closeBox,
    const std::shared_ptr<xbase::XChartButton>& maxRestore) {
    auto box = std::make_shared<XChartStatView>();
    box->xChartView_ = chart;
    box->btnCloseView_ = closeView;
    box->btnCloseBox_ = closeBox;
    box->btnMaxRestore_ = maxRestore;
    for (const auto& b : {closeView, closeBox, maxRestore})
        if (b) {
            b->resetFlags();
            b->setHidden(false);
        }
    if (maxRestore) maxRestore->setState(0);
    return box;
}

// The last valid index, inclusive: 240 items in the scale give 239. The scale is preferred, then
// the data's end row, and 0 stands in when neither is set.
int64_t XChartStatView::lastItem() const {
    if (m_pScaleX_) return m_pScaleX_->nTotalItems - 1;
    return m_pSdbData_ ? m_pSdbData_->nEndRow : 0;
}

// Answers 0 when there is no stamp for the index. The bound here is nSize, while lastItem goes by
// nTotalItems, so callers must be ready for 0 even at an index lastItem allows.
int64_t XChartStatView::dateTimeAt(int64_t index) const {
    const formula::scaleXData* s = m_pScaleX_;
    if (!s || !s->piData || index < 0 || index >= s->nSize) return 0;
    return s->piData[index];
}

int64_t XChartStatView::indexAtX(double x) const {
    auto object = lineObject_.lock();
    return object ? object->getIndexFromScaleX(x) : 0;
}

// A grab zone 5 wide around the edge: with the edge at x = 100 it runs from 98 to 103.
Rect XChartStatView::getLeftBorderCursorRect() const {
    const Rect a = getStatAreaRect();
    return {a.origin.x - 2, a.origin.y, 5, a.size.height};
}

Rect XChartStatView::getRightBorderCursorRect() const {
    const Rect a = getStatAreaRect();
    return {a.origin.x + a.size.width - 2, a.origin.y, 5, a.size.height};
}

platform::Size XChartStatView::setStatLineObject(const std::shared_ptr<XChartLineObject>& object, Point from,
                                                 Point to, formula::tableData* sdbData,
                                                 formula::scaleXData* scaleX) {
    // Must be stored before the next line, because indexAtX converts the points through
    // lineObject_.
    lineObject_ = object;
    return setStatItems(object, indexAtX(from.x), indexAtX(to.x), sdbData, scaleX);
}

// Both data pointers are borrowed, not copied, and are used again by later runs, so they must stay
// valid until replaced. The size is read from statBox after the run, since the run is given a
// pointer to statBox.
platform::Size XChartStatView::setStatItems(const std::shared_ptr<XChartLineObject>& object, int64_t begin,
                                            int64_t end, formula::tableData* sdbData,
                                            formula::scaleXData* scaleX) {
    lineObject_ = object;
    m_pSdbData_ = sdbData;
    m_pScaleX_ = scaleX;
    const int64_t last = lastItem();
    // Both ends are clamped before they are ordered. With last = 40, begin 50 and end -3 become 40
    // and 0, and the swap then gives 0 to 40.
    int64_t b = std::min(std::max<int64_t>(begin, 0), last), e = std::min(std::max<int64_t>(end, 0), last);
    if (b > e) std::swap(b, e);
    statBeginIndex_ = b;
    statEndIndex_ = e;
    // The dates are kept beside the indices so that calcIndexFromDateTime can find the same
    // interval after the items have shifted.
    beginDateTime = dateTimeAt(b);
    endDateTime = dateTimeAt(e);
    runFormula();
    return {double(statBox.width), double(statBox.height)};
}

// Drops the compiled form along with the old text; a null pFormulaObject_ is what makes the next
// runFormula compile again.
void XChartStatView::setStatFormula(const std::string& formula) {
    stringFormula_ = formula;
    std::free(pFormulaObject_);
    pFormulaObject_ = nullptr;
    nFormulaObjectLen_ = 0;
}

// Expects orgData to be filled already, since the compiler is handed it; runFormula does so before
// calling. The result belongs to this box and is released with free.
void XChartStatView::compilerFormula() {
    std::free(pFormulaObject_);
    pFormulaObject_ = nullptr;
    nFormulaObjectLen_ = 0;
    formula::HHFormulaInterface compiler;
    pFormulaObject_ = compiler.Compiler(stringFormula_.c_str(), &orgData, &nFormulaObjectLen_, nullptr);
    // Keeps pointer and length in step after a failed compile, whatever length was written.
    if (!pFormulaObject_) nFormulaObjectLen_ = 0;
}

// Runs in a fixed order: take over the line object's formula, fill orgData, compile if needed,
// run. An empty formula returns before orgData is touched, so the drawing code keeps the interval
// stored last.
void XChartStatView::runFormula() {
    auto object = lineObject_.lock();
    // While the line object is alive its formula wins: a different text given to setStatFormula
    // lasts only until the next run.
    if (object && (stringFormula_.empty() || stringFormula_ != object->getStatFormula()))
        setStatFormula(object->getStatFormula());
    if (stringFormula_.empty()) return;
    orgData.pScaleStatBox = &statBox;
    orgData.Prop.nMaxPrecision = 2;
    orgData.pSdbData = m_pSdbData_;
    orgData.pScaleX = m_pScaleX_;
    // The members may be out of order, as a step button can push one end past the other, so the
    // run gets them sorted.
    orgData.nStatBeginIndex = int32_t(std::min(statBeginIndex_, statEndIndex_));
    orgData.nStatEndIndex = int32_t(std::max(statBeginIndex_, statEndIndex_));
    // The compiled formula is reused while its text is unchanged, so dragging an end does not
    // compile at every move.
    if (!pFormulaObject_ || nFormulaObjectLen_ == 0) compilerFormula();
    if (!pFormulaObject_) return;
    // Static because orgData keeps the pointer after this method returns. All boxes share this one
    // object.
    static formula::analysis_Paramete param{};
    orgData.pParam = &param;
    formula::HHFormulaInterface runner;
    runner.Run(pFormulaObject_, nFormulaObjectLen_, &orgData, false);
    ++runs;
}

// If the chart or its x scale view is gone, the indices stay as they are and the formula runs over
// them again.
void XChartStatView::calcIndexFromDateTime() {
    auto chart = xChartView_.lock();
    if (chart && chart->scaleXView) {
        statBeginIndex_ = chart->scaleXView->getIndexFromDate(beginDateTime);
        statEndIndex_ = chart->scaleXView->getIndexFromDate(endDateTime);
    }
    runFormula();
}

void XChartStatView::checkBeginAndEndIndex() {
    if (statBeginIndex_ > statEndIndex_) std::swap(statBeginIndex_, statEndIndex_);
}

Rect XChartStatView::getStatAreaRect() const {
    auto object = lineObject_.lock();
    if (!object) return {};
    // Takes the interval from orgData, so the area matches the one last given to the formula. The
    // height comes from dMin and dMax, which are both 0 until drawStatArea has set them.
    const double x0 = object->getScaleXFromIndex(orgData.nStatBeginIndex);
    const double x1 = object->getScaleXFromIndex(orgData.nStatEndIndex);
    const double y0 = object->getScaleYFromValue(dMin), y1 = object->getScaleYFromValue(dMax);
    return {std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
}

void XChartStatView::drawStatArea() {
    auto object = lineObject_.lock();
    auto* ctx = platform::GraphicsContext::current();
    if (!object || !ctx) return;
    ctx->save();
    // The clip is one unit larger than the pane on each side, so a border stroked along the pane's
    // edge is not cut off.
    ctx->clipToRect(object->rectChart.insetBy(-1, -1));
    dMax = kUnboundedMax;
    dMin = kUnboundedMin;
    for (int r = 0; r < orgData.nOutputs; ++r) {
        const formula::tagMarkOutput& out = orgData.pOutputs[r];
        // Only fixed numeric statistics bound the area, and their order decides: the first becomes
        // dMax, the second dMin, later ones are ignored. Outputs of 12.5 and then 10.1 give a band
        // from 10.1 to 12.5.
        if (out.nType != kOutputStat || out.Data.Stat.cKind != 0 || !out.Data.Stat.cFixed) continue;
        if (dMax == kUnboundedMax)
            dMax = out.Data.Stat.dValue;
        else if (dMin == kUnboundedMin)
            dMin = out.Data.Stat.dValue;
    }
    // Unbounded ends lie at the pane's edges.
    const Rect pane = object->rectChart;
    // Has to follow the loop, because getStatAreaRect reads the dMax and dMin just set.
    Rect a = getStatAreaRect();
    const double top = dMax == kUnboundedMax ? pane.origin.y + pane.size.height : a.origin.y + a.size.height;
    const double bottom = dMin == kUnboundedMin ? pane.origin.y : a.origin.y;
    // Cuts the area to the pane; the height then uses the new origin. In a pane from 100 to 300,
    // an area from 80 to 250 becomes origin 100, height 150.
    a.origin.y = std::max(bottom, pane.origin.y);
    a.size.height = std::min(top, pane.origin.y + pane.size.height) - a.origin.y;
    ctx->setFillColor(StatColor(object.get(), statBox.markFillColor));
    ctx->fillRect(a);
    ctx->setStrokeColor(StatColor(object.get(), statBox.markBoderColor));
    ctx->setLineWidth(1);
    ctx->strokeRect(a);
    const double right = a.origin.x + a.size.width, up = a.origin.y + a.size.height;
    // Both buttons sit inside the area's top right corner and follow it at each draw: this one 2
    // from the edges, the next one to its left with a gap of 1.
    if (auto b = btnCloseBox_.lock()) b->setFrame({right - 18, up - 18, 16, 16}, false);
    if (auto b = btnMaxRestore_.lock()) b->setFrame({right - 35, up - 18, 16, 16}, false);
    ctx->restore();
}

std::string XChartStatView::countText(const std::string& format, int64_t count) {
    const std::string n = std::to_string(count);
    // Unless there is exactly one integer conversion the format is not given to snprintf at all;
    // "Bars " with 12 gives "Bars 12".
    if (IntegerConversions(format) != 1) return format + n;
    char buffer[160];
    std::string f = format;
    // The count is a 64-bit integer whatever length the format names.
    for (size_t i = f.find('%'); i != std::string::npos; i = f.find('%', i + 1)) {
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < f.size() && std::strchr("-+ #0123456789", f[j])) ++j;
        size_t k = j;
        while (k < f.size() && f[k] == 'l') ++k;
        // Replaces whatever l modifiers stand before the letter with "ll", to match the long long
        // passed below: "%ld items" becomes "%lld items". The loop can stop there, as just one
        // conversion exists.
        f.replace(j, k - j, "ll");
        break;
    }
    std::snprintf(buffer, sizeof buffer, f.c_str(), static_cast<long long>(count));
    return buffer;
}

// cKind chooses the field to read: 2 the text, 1 the integer, 0 the floating number. No value
// means the row is not drawn, which covers hidden entries, a null text and other kinds.
std::optional<std::string> XChartStatView::getStatDataString(const formula::StatDefine& s) const {
    if (!s.cShow) return std::nullopt;
    switch (s.cKind) {
        case 2:
            return s.pValue ? std::optional<std::string>(s.pValue) : std::nullopt;
        case 1:
            return std::to_string(s.nValue);
        case 0: {
            if (s.dValue == kInvalidStat) return std::string("---");
            const std::string format = s.pText ? std::string(s.pText).substr(0, 63) : std::string();
            // A printf format is tried first; an empty format or one it refuses goes to
            // FormatTitleNumber, which also receives the decimals in cDec.
            if (auto printf = PrintfNumber(s.dValue, format)) return printf;
            const TitleNumber n = FormatTitleNumber(s.dValue, format, s.cDec);
            return n.value + n.rest;
        }
        default:
            return std::nullopt;
    }
}

// A focus of 1 highlights the left half, 2 the right half, and 0 neither.
void XChartStatView::drawAdjustButtonInRect(const Rect& r, int64_t focus) const {
    auto* ctx = platform::GraphicsContext::current();
    auto object = lineObject_.lock();
    if (!ctx) return;
    const platform::Color border = StatColor(object.get(), statBox.borderColor);
    const platform::Color fore = StatColor(object.get(), statBox.foreground);
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    ctx->setLineWidth(1);
    ctx->setStrokeColor(border);
    ctx->strokeRect(r);
    ctx->strokeLine({x + w / 2, y}, {x + w / 2, y + h});
    auto triangle = [&](bool left, bool focused) {
        // The inset is smaller under focus, so the triangle grows. For a button 16 by 10, the left
        // one spans x + 3 to x + 5 at rest and x + 1 to x + 7 when focused.
        const double i = focused ? 1 : 3;
        ctx->setFillColor(focused ? fore : border);
        if (left) {
            ctx->fillPath(platform::BezierPath::polyline({{x + i, y + i + (h - 2 * i) / 2},
                                                          {x + i + w / 2 - 2 * i, y + i},
                                                          {x + i + w / 2 - 2 * i, y + i + h - 2 * i}},
                                                         true));
        } else {
            const double m = x + w / 2 + i;
            ctx->fillPath(platform::BezierPath::polyline(
                {{m + w / 2 - 2 * i, y + i + (h - 2 * i) / 2}, {m, y + i}, {m, y + i + h - 2 * i}}, true));
        }
    };
    triangle(true, focus == 1);
    triangle(false, focus == 2);
}

// The argument is ignored; everything is laid out from frame. With y pointing up, the title row is
// measured down from the top edge and the statistics rows continue below it.
void XChartStatView::drawRect(const Rect&) {
    auto object = lineObject_.lock();
    auto* ctx = platform::GraphicsContext::current();
    if (!object || !ctx) return;
    const platform::Font& font = BoxFontStatView();
    const platform::Color fore = StatColor(object.get(), statBox.foreground);
    const double x = frame.origin.x, y = frame.origin.y, w = frame.size.width, H = frame.size.height;
    // The sample text is measured for its height alone and is not drawn.
    const double h = ChartTextSize("标题", font).height;
    const double ty = y + H - h - 1;
    double tx = x + 8;
    if (auto b = btnCloseView_.lock()) b->setFrame({x + w - 18, y + H - 19, 16, 16}, false);

    ctx->save();
    platform::BezierPath outline = platform::BezierPath::roundedRect(frame, 3, 3);
    ctx->setFillColor(StatColor(object.get(), statBox.background));
    ctx->fillPath(outline);
    ctx->setStrokeColor(StatColor(object.get(), statBox.borderColor));
    ctx->setLineWidth(1);
    ctx->strokePath(outline);
    ctx->strokeLine({x + 6, ty - 4}, {x + w - 6, ty - 4});

    // Draws one date with its step button and moves tx on for the next piece. The button's
    // rectangle is stored for mouseMove; an empty format or text leaves both that rectangle and tx
    // unchanged.
    auto dateWithButton = [&](const char* format, int64_t stamp, Rect& button, int64_t leftFocus) {
        if (!format[0]) return;
        const std::string text = FormatStamp(stamp, format);
        if (text.empty()) return;
        const platform::Size size = ChartTextSize(text, font);
        DrawChartText(*ctx, text, font, fore, {tx, ty, size.width + 1, h});
        button = {tx + size.width + 2, ty + 2, h, h - 6};
        // Turns the box-wide number into a half of this button. The begin date owns 1 and 2, the
        // end date 3 and 4, so adjustButton 4 with leftFocus 3 lights the right half.
        drawAdjustButtonInRect(button, adjustButton == leftFocus ? 1 : adjustButton == leftFocus + 1 ? 2 : 0);
        tx = button.origin.x + button.size.width + 4;
    };
    dateWithButton(statBox.chBegin, beginDateTime, rectAdjustBegin, 1);
    dateWithButton(statBox.chEnd, endDateTime, rectAdjustEnd, 3);
    if (statBox.chCount[0]) {
        // Both ends count: items 10 to 14 make 5.
        const int64_t n = std::llabs(int64_t(orgData.nStatEndIndex) - orgData.nStatBeginIndex) + 1;
        const std::string text = countText(statBox.chCount, n);
        DrawChartText(*ctx, text, font, fore, {tx, ty, ChartTextSize(text, font).width + 1, h});
    }

    const double top = ty - 5;
    double labelW = 0;
    // One label width, that of the widest name, serves all columns.
    for (int r = 0; r < orgData.nOutputs; ++r)
        if (orgData.pOutputs[r].nType == kOutputStat && orgData.pOutputs[r].Data.Stat.pName)
            labelW = std::max(labelW, ChartTextSize(orgData.pOutputs[r].Data.Stat.pName, font).width);
    const platform::Size digits = ChartTextSize("88888888888", font);
    const double valueW = digits.width, rowH = digits.height - 1;
    // The next free row of each column. The checks for 0 to 7 below keep cColumn inside this
    // array.
    int rows[8] = {};
    for (int r = 0; r < orgData.nOutputs; ++r) {
        const formula::tagMarkOutput& out = orgData.pOutputs[r];
        const formula::StatDefine& s = out.Data.Stat;
        if (out.nType != kOutputStat || !s.cShow || s.cColumn < 0 || s.cColumn > 7) continue;
        const int c = s.cColumn;
        // The first row lies one row height below top: with top 200 and rowH 14 the rows start at
        // 186, 172 and so on.
        const double ry = top - (rows[c]++ + 1) * rowH;
        DrawChartText(*ctx, s.pName ? s.pName : "", font, fore,
                      {c * (valueW + labelW + rowH) + x + 6, ry, labelW, rowH});
    }
    // The values are placed in a second pass that fills the columns from the top again, so the
    // counters restart.
    std::fill(std::begin(rows), std::end(rows), 0);
    for (int r = 0; r < orgData.nOutputs; ++r) {
        const formula::tagMarkOutput& out = orgData.pOutputs[r];
        const formula::StatDefine& s = out.Data.Stat;
        if (out.nType != kOutputStat || s.cColumn < 0 || s.cColumn > 7) continue;
        const auto text = getStatDataString(s);
        if (!text) continue;
        const int c = s.cColumn;
        const double ry = top - (rows[c]++ + 1) * rowH;
        DrawChartText(*ctx, *text, font, StatColor(object.get(), s.crColor, true),
                      {c * (valueW + labelW) + x + 6 + labelW, ry, valueW, rowH},
                      platform::TextAlignment::kRight);
    }
    ctx->restore();
}

void XChartStatView::resetCursorRects(XChartView& chart) const {
    const Rect a = getStatAreaRect();
    chart.addCursorRect({a.origin.x - 1, a.origin.y, 4, a.size.height}, platform::Cursor::kResizeLeftRight);
    chart.addCursorRect({a.origin.x + a.size.width - 2, a.origin.y, 4, a.size.height},
                        platform::Cursor::kResizeLeftRight);
}

// The size comes from statBox, so call this again after a run that changes it; dragging moves just
// the origin.
void XChartStatView::setPos(Point p) {
    ptPos_ = p;
    frame = {p.x, p.y, double(statBox.width), double(statBox.height)};
}

// Answers what the press takes hold of: 0 nothing, 1 the box, 2 the begin, 3 the end. The box is
// tested before the borders, so it wins where they overlap.
int8_t XChartStatView::beginDragging(Point p) {
    int8_t mode = 0;
    if (Holds(frame, p)) {
        ptDown_ = p;
        rectDown_ = frame;
        auto close = btnCloseView_.lock();
        // A press on the close button must not start a move.
        mode = close && Holds(close->getFrame(), p) ? 0 : 1;
    } else if (Holds(getLeftBorderCursorRect(), p) || Holds(getRightBorderCursorRect(), p)) {
        const int64_t i = indexAtX(p.x);
        // Picks the end nearer to the pressed item; a tie goes to the end, as with an interval of
        // a single item.
        mode = std::llabs(statBeginIndex_ - i) >= std::llabs(statEndIndex_ - i) ? 3 : 2;
    }
    nDraggingMode = mode;
    return mode;
}

int8_t XChartStatView::dragging(Point p) {
    if (nDraggingMode == 1) {
        // Measured from the press position, not the previous move, so repeated calls do not add
        // up: pressed at 60 with the box at 50, a pointer at 75 puts it at 65.
        frame.origin = {rectDown_.origin.x + p.x - ptDown_.x, rectDown_.origin.y + p.y - ptDown_.y};
        return 1;
    }
    if (nDraggingMode != 2 && nDraggingMode != 3) return int8_t(nDraggingMode);
    int64_t i = indexAtX(p.x);
    if (i <= 0) i = 0;
    if (m_pSdbData_) i = std::min<int64_t>(i, m_pSdbData_->nEndRow);
    if (nDraggingMode == 2) {
        // Still on the same item, so the formula is not run again.
        if (i == statBeginIndex_) return 2;
        // The dragged begin has passed the end, so the roles change. With 10 to 20 and a pointer
        // at 25, begin becomes 20, the mode 3, and the second call sets the end to 25. That call
        // cannot cross back, so the recursion is one deep.
        if (i > statEndIndex_) {
            statBeginIndex_ = statEndIndex_;
            beginDateTime = endDateTime;
            nDraggingMode = 3;
            return dragging(p);
        }
        statBeginIndex_ = i;
        beginDateTime = dateTimeAt(i);
    } else {
        if (i == statEndIndex_) return 3;
        // The mirror case: with 10 to 20 and the end dragged to 5, the end becomes 10 and the
        // begin 5.
        if (i < statBeginIndex_) {
            statEndIndex_ = statBeginIndex_;
            endDateTime = beginDateTime;
            nDraggingMode = 2;
            return dragging(p);
        }
        statEndIndex_ = i;
        endDateTime = dateTimeAt(i);
    }
    runFormula();
    return int8_t(nDraggingMode);
}

int64_t XChartStatView::mouseMove(Point p) {
    int64_t a = 0;
    auto half = [&](const Rect& r) { return p.x < r.origin.x + r.size.width / 2 ? 1 : 2; };
    // The width test passes over a button that has not been drawn yet.
    if (rectAdjustBegin.size.width > 0 && Holds(rectAdjustBegin, p))
        a = half(rectAdjustBegin);
    else if (rectAdjustEnd.size.width > 0 && Holds(rectAdjustEnd, p))
        a = 2 + half(rectAdjustEnd);
    // A repaint is requested only when the highlighted half changes, not at each move.
    if (a != adjustButton) {
        adjustButton = a;
        if (auto chart = xChartView_.lock()) chart->setNeedsDisplayInRect(frame);
    }
    return a;
}

// The point is not used: the button is the one mouseMove last found, so a move must come before
// the press.
int64_t XChartStatView::mouseDown(Point) {
    if (adjustButton == 0) return 0;
    auto object = lineObject_.lock();
    const int64_t last = m_pScaleX_ ? m_pScaleX_->nTotalItems - 1 : lastItem();
    int64_t& index = adjustButton <= 2 ? statBeginIndex_ : statEndIndex_;
    // Odd numbers step back and even ones forward, so 4 moves an end at 20 to 21. The upper limit
    // is held at 0 or more because clamp needs low <= high, and an empty scale gives a last of -1.
    index = std::clamp<int64_t>(index + (adjustButton % 2 == 1 ? -1 : 1), 0, std::max<int64_t>(last, 0));
    (adjustButton <= 2 ? beginDateTime : endDateTime) = dateTimeAt(index);
    runFormula();
    return adjustButton;
}

void XChartStatView::destroy() {
    btnCloseView_.reset();
    btnCloseBox_.reset();
    btnMaxRestore_.reset();
    lineObject_.reset();
    xChartView_.reset();
    // These point at things orgData does not own, among them the statBox member and a static
    // object, so they are cleared before releaseOrgData gets the structure.
    orgData.pSdbData = nullptr;
    orgData.pScaleX = nullptr;
    orgData.pScaleStatBox = nullptr;
    orgData.pParam = nullptr;
    std::free(pFormulaObject_);
    // The destructor calls destroy again after an explicit call; the null pointer makes that
    // second free do nothing.
    pFormulaObject_ = nullptr;
    nFormulaObjectLen_ = 0;
    formula::HHFormulaInterface::releaseOrgData(&orgData);
}

}  // namespace chart
