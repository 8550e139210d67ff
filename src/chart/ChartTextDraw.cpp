// A line object draws the formula outputs that carry text: texts at items and at chart positions,
// numbers, dates, marks with their hover rectangles, icons, flag texts at the cursor and the
// last-value flag. Every item index is checked against the shown range before it is read.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chart/ChartDrawText.h"
#include "chart/ChartMarks.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"

namespace chart {

using platform::BezierPath;
using platform::Point;
using platform::Rect;

namespace {

constexpr double kDefaultFontSize = 12;

// A size of zero or below stands for the default size.
const platform::Font& TextFont(int8_t size) {
    return ChartFont("Helvetica Neue", size > 0 ? double(size) : kDefaultFontSize);
}

bool HasText(const char* t) {
    return t && *t;
}

// A mark's colour: a zero alpha byte counts as opaque.
uint32_t OpaqueIfClear(uint32_t c) {
    return (c >> 24) == 0 ? c | 0xFF000000u : c;
}

// Drawing stores this rectangle in the mark's own record, where hitTestLineTip later reads it.
formula::MarkHitRect ToHit(const Rect& r) {
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

}  // namespace

// The type number decides which member of out.Data is read, so a new case must call a method that
// reads the member belonging to that type. The record is not const because marks and icons store
// their hover rectangles in it while drawing. Types up to 50 without a case draw nothing.
void XChartLineObject::drawTextOutput(formula::tagMarkOutput& out) {
    switch (out.nType) {
        case 6:
            drawMarkText(out);
            break;
        case 7:
            drawMarkAbsText(out, false);
            break;
        case 8:
            drawMarkAbsText(out, true);
            break;
        case 9:
            drawMarkFlagText(out);
            break;
        case 10:
            drawMarkMark(out);
            break;
        case 12:
            drawMarkIcon(out);
            break;
        case 14:
            drawMarkMarkNumber(out, false);
            break;
        case 15:
            drawMarkMarkNumber(out, true);
            break;
        case 22:
            drawMarkSDB(out);
            break;
        default:
            if (out.nType > 50) drawGraphicOutput(out);
            break;
    }
}

// With swapped axes the items run along y and the values along x, so the two coordinates change
// places. Callers can pass index and value without knowing the layout.
Point XChartLineObject::itemPoint(int64_t index, double value) const {
    const double x = getScaleXFromIndex(index), y = getScaleYFromValue(value);
    return swapped() ? Point{y, x} : Point{x, y};
}

// The text is measured first and its rectangle placed around the point by alignment and offset.
// That rectangle is returned even for empty text, and drawMarkMark keeps it as the hover area.
Rect XChartLineObject::drawTextAt(const std::string& text, Point at, int8_t align, int32_t offset,
                                  int8_t fontSize, int64_t color, int64_t back, bool backAlpha) {
    auto* ctx = platform::GraphicsContext::current();
    const platform::Font& font = TextFont(fontSize);
    const platform::Size size = ChartTextSize(text, font);
    const Rect r = GetAlignRect(align, offset, {at, size});
    // A back colour of -1 means no box. The box is filled before the text, which would otherwise
    // be covered.
    if (back != -1) {
        ctx->setFillColor(DeviceColor(getChartLineColor(back), !backAlpha));
        ctx->fillRect(r);
    }
    if (!text.empty()) DrawChartText(*ctx, text, font, DeviceColor(getChartLineColor(color), true), r);
    return r;
}

void XChartLineObject::drawMarkText(const formula::tagMarkOutput& out) {
    const formula::MarkTextDefine& d = out.Data.Text;
    if (!d.pItems) return;
    for (int k = 0; k < d.nCount; ++k) {
        const formula::tagMarkText& t = d.pItems[k];
        // One index past endIndex is still let through; anything further out is skipped before its
        // position is worked out.
        if (t.nIndex < beginIndex || t.nIndex > endIndex + 1) continue;
        // A null text is drawn as empty, so a record with a back colour still shows its box.
        drawTextAt(t.pText ? t.pText : "", itemPoint(t.nIndex, t.dPrice), t.cAlign, t.nOffset, t.cFontSize,
                   t.crColor, t.crBack, false);
    }
}

void XChartLineObject::drawMarkAbsText(const formula::tagMarkOutput& out, bool relative) {
    const formula::tagMarkText_AbsRel* t = out.Data.TextAbsRel.pItem;
    if (!t) return;
    const Rect& R = rectChart;
    // Relative positions are thousandths of the chart rectangle: nX 250 in a chart 800 wide lies
    // 200 from its origin. Absolute ones are plain distances from the same origin. Neither goes
    // through itemPoint, so swapped axes do not affect them.
    const Point at = relative ? Point{R.origin.x + t->nX / 1000.0 * R.size.width,
                                      R.origin.y + t->nY / 1000.0 * R.size.height}
                              : Point{R.origin.x + t->nX, R.origin.y + t->nY};
    drawTextAt(t->pText ? t->pText : "", at, t->cAlign, t->nOffset, t->cFontSize, t->crColor, t->crBack,
               false);
}

// The text of a flag-text record stands in a half-transparent box at the price when its condition
// holds at the cursor's item (the last item while no cursor is shown).
void XChartLineObject::drawMarkFlagText(const formula::tagMarkOutput& out) {
    const formula::MarkTextDefine& d = out.Data.Text;
    if (!d.pItems || d.nCount <= 0) return;
    int64_t cursor = endIndex;
    // The chart can be absent, in which case the last item stays chosen as if no cursor were
    // shown.
    if (auto chart = chartView(); chart && chart->bShowCursor) cursor = chart->cursorIndex;
    for (int k = 0; k < d.nCount; ++k) {
        const formula::tagMarkText& t = d.pItems[k];
        // The range is tested as well as the cursor match, because the chart's cursor index need
        // not lie within this line's range.
        if (t.nIndex != cursor || !HasText(t.pText) || t.nIndex < beginIndex || t.nIndex > endIndex + 1)
            continue;
        auto* ctx = platform::GraphicsContext::current();
        const platform::Font& font = TextFont(t.cFontSize);
        const platform::Size size = ChartTextSize(t.pText, font);
        const Rect r = GetAlignRect(t.cAlign, t.nOffset, {itemPoint(t.nIndex, t.dPrice), size});
        // Negative insets grow the box by 3 at each side and 2 above and below, so a text of 40 by
        // 14 gets a box of 46 by 18. The text itself is drawn in r and does not move.
        const Rect box = r.insetBy(-3, -2);
        // Here -1 selects the graph background, unlike in drawTextAt, where it leaves the box out.
        const uint32_t back =
            t.crBack == -1 ? pxChartViewColor->graphBackground : getChartLineColor(t.crBack);
        ctx->setFillColor(DeviceColor(back, true).withAlpha(0.5));
        ctx->fillRect(box);
        ctx->setStrokeColor(DeviceColor(getChartLineColor(t.crColor), true).withAlpha(0.5));
        ctx->setLineWidth(1);
        ctx->strokeRect(box);
        DrawChartText(*ctx, t.pText, font, DeviceColor(getChartLineColor(t.crColor), true), r);
    }
}

// Draws each mark as an icon, a text or both, and records where it landed. The rectangles hold for
// this drawing only, and marks outside the range keep the one they had, which is why
// hitTestLineTip tests the range again.
void XChartLineObject::drawMarkMark(formula::tagMarkOutput& out) {
    formula::MarkMarkDefine& d = out.Data.Mark;
    if (!d.pItems) return;
    for (int k = 0; k < d.nCount; ++k) {
        formula::tagMarkMark& m = d.pItems[k];
        if (m.nIndex < beginIndex || m.nIndex > endIndex + 1) continue;
        Point p = itemPoint(m.nIndex, m.dPrice);
        if (m.nIcon != 0) {
            // A negative icon number takes a box of 8, a positive one a box of 16; zero means no
            // icon.
            const double box = m.nIcon < 0 ? 8 : 16;
            const Rect r = GetAlignRect(m.cAlign, m.nOffset, {p, {box, box}});
            m.rcHit = ToHit(r);
            drawKChartIcon(m.nIcon, r.origin, OpaqueIfClear(getChartLineColor(m.crColor)));
            // A text that comes with an icon is aligned from the icon's corner instead of the
            // item's point.
            p = r.origin;
        }
        // With both an icon and a text, the text's rectangle replaces the icon's as the hover
        // area.
        if (HasText(m.pText))
            m.rcHit =
                ToHit(drawTextAt(m.pText, p, m.cAlign, m.nOffset, m.cFontSize, m.crColor, m.crBack, false));
    }
}

void XChartLineObject::drawMarkSDB(formula::tagMarkOutput& out) {
    formula::MarkSDBDefine& d = out.Data.SDB;
    if (!d.pItems) return;
    for (int k = 0; k < d.nCount; ++k) {
        formula::tagMarkSDB& m = d.pItems[k];
        if (m.nIndex < beginIndex || m.nIndex > endIndex + 10) continue;
        const double x = getScaleXFromIndex(m.nIndex);
        double y;
        // Two reserved prices place the icon at an edge of the chart instead of on the value
        // scale. They are compared exactly, so they must reach this point unrounded. The top edge
        // is lowered by 16, the larger icon size, so that such an icon starts inside the chart.
        if (m.dPrice == kBottomEdgeValue)
            y = rectChart.origin.y;
        else if (m.dPrice == kTopEdgeValue)
            y = rectChart.origin.y + rectChart.size.height - 16;
        else
            y = getScaleYFromValue(m.dPrice);
        const double box = m.nIcon < 0 ? 8 : 16;
        const Point p = swapped() ? Point{y, x} : Point{x, y};
        const Rect r = GetAlignRect(m.cAlign, m.nOffset, {p, {box, box}});
        m.rcHit = ToHit(r);
        drawKChartIcon(m.nIcon, r.origin, OpaqueIfClear(getChartLineColor(m.crColor)));
    }
}

void XChartLineObject::drawMarkMarkNumber(const formula::tagMarkOutput& out, bool dateTime) {
    // The number and date records share their head; a date record adds its format.
    const formula::MarkNumberDefine& n = out.Data.Number;
    const formula::MarkDateTimeDefine& d = out.Data.DateTime;
    // From here on dateTime picks the matching record for each value, so that one loop serves both
    // kinds.
    const int count = dateTime ? d.nCount : n.nCount;
    const int8_t align = dateTime ? d.cAlign : n.cAlign, flags = dateTime ? d.cFlags : n.cFlags;
    const int8_t fontSize = dateTime ? d.cFontSize : n.cFontSize;
    const int32_t offset = dateTime ? d.nOffset : n.nOffset;
    const int64_t color = dateTime ? d.crColor : n.crColor, back = dateTime ? d.crBack : n.crBack;
    if (dateTime ? !d.pItems : !n.pItems) return;
    std::string format;
    if (dateTime) {
        // The length is bounded by the array, since a format that fills it completely has no
        // terminating null.
        const size_t len = strnlen(d.chFormat, sizeof d.chFormat);
        format.assign(d.chFormat, len);
        if (format.empty()) format = "yyyy/MM/dd";
    }
    for (int k = 0; k < count; ++k) {
        const int32_t index = dateTime ? d.pItems[k].nIndex : n.pItems[k].nIndex;
        if (index < beginIndex || index > endIndex + 1) continue;
        const double at = dateTime ? d.pItems[k].dPrice : n.pItems[k].dPrice;
        std::string text;
        if (dateTime) {
            const int64_t stamp = d.pItems[k].nDateTime;
            // A stamp of -1 marks an item without a date, and nothing is drawn for it, not even a
            // box.
            if (stamp == -1) continue;
            text = FormatStamp(stamp, format);
        } else {
            text = FormatNumberPrecision(n.pItems[k].dNumber, NumberPrecision(flags));
        }
        // dateTime also serves as backAlpha, so date boxes are the only ones here that pass false
        // as the second argument of DeviceColor.
        drawTextAt(text, itemPoint(index, at), align, offset, fontSize, color, back, dateTime);
    }
}

void XChartLineObject::drawMarkLastFlag(const formula::tagMarkOutput& out) {
    const formula::tagMarkLastFlag* f = out.Data.LastFlag.pFlag;
    auto* ctx = platform::GraphicsContext::current();
    if (!f || !ctx || !pxChartViewColor) return;
    const XChartViewColor& c = *pxChartViewColor;
    const platform::Font& font = ChartFont(c.chScaleYFontName, c.pointScaleYFontSize);
    const double x = getScaleXFromIndex(f->nIndex), y = getScaleYFromValue(f->dValue);
    // The flag holds two settings. Its remainder by 10 keeps the sign and picks the parts: 1 puts
    // the value before the text, 2 adds the ring, 3 does both, and negative numbers do the same. A
    // size of 10 or more moves the flag to the right edge, so 13 gives value, text and ring there.
    const int mode = f->cFlag % 10;
    const bool rightEdge = f->cFlag >= 10 || f->cFlag <= -10;
    std::string t = HasText(f->pText) ? f->pText : "";
    if (mode == 1 || mode == 3 || mode == -1 || mode == -3) {
        const int32_t saved = chartDec;
        // getScaleYStringFromValue takes no count of decimals, so the member is changed for that
        // one call and put back at once. A negative nDec keeps the line's own setting.
        if (f->nDec >= 0) chartDec = f->nDec;
        std::string value = getScaleYStringFromValue(f->dValue);
        chartDec = saved;
        // The blank is added even when the record has no text, so in these modes the flag is
        // always drawn.
        t = value + " " + t;
    }
    const platform::Color fore = DeviceColor(OpaqueIfClear(getChartLineColor(f->crColor)));
    const platform::Color back = DeviceColor(OpaqueIfClear(getChartLineColor(f->crBack)));
    // The tip of the flag touches the group's right edge, or stands 2 beyond the right half of the
    // item.
    const double h = rightEdge ? rectGrp.origin.x + rectGrp.size.width : x + dItemWidth / 2 + 2;
    if (!t.empty()) {
        const platform::Size s = ChartTextSize(t, font);
        const double H = s.height, w = s.width;
        // The outline is a tag pointing left at the value's height. With a text height of 12 the
        // point is 8 long and the body reaches 6 above and below y. The body is 2 wider than the
        // text.
        BezierPath flag = BezierPath::polyline({{h, y},
                                                {h + 2 * H / 3, y - H / 2},
                                                {h + 2 * H / 3 + w + 2, y - H / 2},
                                                {h + 2 * H / 3 + w + 2, y + H / 2},
                                                {h + 2 * H / 3, y + H / 2}},
                                               true);
        ctx->setFillColor(back);
        ctx->fillPath(flag);
        DrawChartText(*ctx, t, font, fore, {h + 2 * H / 3, y - H / 2 + 1, w + 2, H});
    }
    if (mode == 2 || mode == 3 || mode == -2 || mode == -3) {
        // The disc follows the item width within 8 to 12: a width of 5 gives 8 and one of 20 gives
        // 12. The ring is 4 smaller across, so it lies 2 inside the disc's edge.
        const double C = std::clamp(dItemWidth, 8.0, 12.0);
        ctx->setFillColor(back);
        ctx->fillPath(BezierPath::oval({x - C / 2, y - C / 2, C, C}));
        BezierPath ring = BezierPath::oval({x - (C - 4) / 2, y - (C - 4) / 2, C - 4, C - 4});
        ring.setLineWidth(1);
        ctx->setStrokeColor(fore);
        ctx->strokePath(ring);
    }
}

// Finds the mark under a point from the rectangles stored by the last drawing, so the line must
// have been drawn first. Outputs are searched in their order and the first hit wins.
std::optional<XChartLineObject::LineTip> XChartLineObject::hitTestLineTip(Point point) const {
    auto inside = [&](const formula::MarkHitRect& r) {
        // All four edges count as inside, so a point on a shared edge goes to whichever mark is
        // searched first.
        return point.x >= r.x && point.x <= r.x + r.width && point.y >= r.y && point.y <= r.y + r.height;
    };
    for (int o = 0; o < orgData.nOutputs && orgData.pOutputs; ++o) {
        const formula::tagMarkOutput& out = orgData.pOutputs[o];
        if (out.nType == 22 && out.Data.SDB.pItems) {
            for (int k = 0; k < out.Data.SDB.nCount; ++k) {
                const formula::tagMarkSDB& m = out.Data.SDB.pItems[k];
                // The index is tested before the rectangle, as a mark that has left the range
                // still carries the rectangle of an earlier drawing.
                if (m.nIndex < beginIndex || m.nIndex > endIndex + 1 || !inside(m.rcHit)) continue;
                // This kind of tip carries the record's pSql text and its own width and height,
                // where a plain mark's tip carries only text and rectangle.
                return LineTip{m.pSql ? m.pSql : "",
                               {m.rcHit.x, m.rcHit.y, m.rcHit.width, m.rcHit.height},
                               true,
                               m.nWidth,
                               m.nHeight};
            }
        }
        if (out.nType != 10 || !out.Data.Mark.pItems) continue;
        const formula::MarkMarkDefine& d = out.Data.Mark;
        for (int k = 0; k < d.nCount; ++k) {
            const formula::tagMarkMark& m = d.pItems[k];
            if (m.nIndex < beginIndex || m.nIndex > endIndex + 1 || !inside(m.rcHit)) continue;
            const std::string first = m.pTip ? m.pTip : "";
            LineTip tip{first, {m.rcHit.x, m.rcHit.y, m.rcHit.width, m.rcHit.height}};
            std::vector<std::string> seen{first};
            // Later marks of the same item add their tips even if the point is not on them. The
            // run stops at the first other index, so marks of one item must stand next to each
            // other to be joined.
            for (int j = k + 1; j < d.nCount && d.pItems[j].nIndex == m.nIndex; ++j) {
                const std::string next = d.pItems[j].pTip ? d.pItems[j].pTip : "";
                // Repeated tips are left out: "A", "B", "A", "C" become three entries, A, B and C.
                // The rectangle stays that of the mark that was hit.
                if (std::find(seen.begin(), seen.end(), next) != seen.end()) continue;
                seen.push_back(next);
                tip.text += "\n\r" + next;
            }
            return tip;
        }
    }
    return std::nullopt;
}

}  // namespace chart
