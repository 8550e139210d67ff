// Title lines: each indicator's line at the top of its pane (its identifier and parameters, then
// each output line's label, value at the cursor and rise or fall arrow), and the chart's title line
// of TITLE and TITLEIF records. Label templates from formula text are used only when they hold the
// conversions their arguments fill; indexes are kept within every record before its arrays are read.
#include "chart/ChartTitleLine.h"
#include "chart/ChartShowFlags.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "chart/ChartDrawText.h"
#include "chart/ChartIcons.h"
#include "chart/ChartMarks.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "data/ZEDataSet.h"
#include "data/ZESDBManager.h"
#include "formula/HHMarkOutput.h"
#include "platform/Text.h"
#include "platform/graphics/GraphicsContext.h"

namespace chart {

using platform::Point;
using platform::Rect;

namespace {

// Bits of a line's mask; either one keeps the line's label out of the pane title.
constexpr int kNoText = 0x02, kNoDraw = 0x04;

// The finite test is needed besides the three markers, because NaN compares unequal to each of
// them and would pass.
bool Drawable(double v) {
    return v != kInvalidValue && v != kTopEdgeValue && v != kBottomEdgeValue && std::isfinite(v);
}

// The array may be filled to its last byte without a terminator, so the length is bounded by the
// array size.
std::string Field(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// A title value of a volume or an amount line in 万/亿 with two decimals, as the title number formats
// give it: "VOL=1097.04万" rather than "VOL=10970400.00", and a quiet minute's "VOL=3.73万" as the
// K-line's. The unit follows the whole line, not the one value shown: a line reaching 100,000, or a
// line of whole numbers (shares) reaching 10,000; prices (an index's 10,234.56 points) keep theirs.
// The pattern's one floating conversion is replaced; a pattern without one keeps its plain label.
std::optional<std::string> TitleLabelInWanUnits(const std::string& pattern, double v, double lineMax,
                                                bool wholeNumbers) {
    // The negated comparison also turns down a NaN maximum. Fractions peaking at 50,000 keep their
    // plain format, while whole numbers with the same peak change to units.
    if (!(lineMax >= 1e5) && !(wholeNumbers && lineMax >= 1e4)) return std::nullopt;
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // A doubled percent sign is literal text; both characters are stepped over so that the
        // second is not taken for the start of a conversion.
        if (pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        // For "VOL=%.2f" i is 4 and end is 7, so the text before the percent sign and after the
        // letter is kept. A further percent sign, even a doubled one, leaves the pattern to the
        // plain formatter.
        const size_t end = pattern.find_first_of("fFeEgG", i + 1);
        if (end == std::string::npos || pattern.find('%', end) != std::string::npos) return std::nullopt;
        return pattern.substr(0, i) + FormatTitleNumber(v, "%.2W", 2).value + pattern.substr(end + 1);
    }
    return std::nullopt;
}

// A text without the blanks around it (a fixed-width name column pads with them).
std::string TrimBlanks(std::string_view text) {
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return std::string(text.substr(b, text.find_last_not_of(" \t") - b + 1));
}

}  // namespace

// Builds the labels without drawing them. An index past the data falls back to each line's last
// usable value, while a gap earlier in a line drops that line's label.
std::vector<XChartLineObject::TitleLabel> XChartLineObject::titleLabelsAtIndex(int64_t i, std::string* name) const {
    std::vector<TitleLabel> labels;
    std::string T = Field(m_Prop.chID, sizeof m_Prop.chID);
    std::string params;
    const int nParams = std::clamp(m_Prop.n_Params, 0, 16);
    for (int k = 0; k < nParams; ++k) {
        if (m_Prop.params[k].cBoundLine != 0) continue;
        if (!params.empty()) params += ",";
        if (m_Prop.params[k].cType == 3)
            params += Field(m_Param.param[k].s_code, sizeof m_Param.param[k].s_code);
        else
            params += std::to_string(static_cast<long long>(m_Param.param[k].l_param));
    }
    bool anyBound = false;
    // The flag is set when some parameter has a zero cBoundLine, that is, when the loop above had
    // something to list; otherwise the identifier gets no empty brackets.
    for (int k = 0; k < nParams; ++k) anyBound |= m_Prop.params[k].cBoundLine == 0;
    if (anyBound) T += "(" + params + ")";
    if (name) *name = T;
    const int64_t total = m_pScaleXData ? m_pScaleXData->nTotalItems : 0;
    for (int r = 0; r < orgData.nOutputs && orgData.pOutputs; ++r) {
        const formula::tagMarkOutput& out = orgData.pOutputs[r];
        if (out.nType != formula::kOutputBaseLine) continue;
        const formula::BaseLineDefine& line = out.Data.BaseLine;
        const int n = line.nLine;
        // The line number indexes the per-line arrays, so its range check must stand before the
        // flag is read.
        if (n < 0 || n > 15 || m_Param.b_DrawFlag[n] != 1) continue;
        if (m_Prop.lines[n].nFlags & (kShowMax | kShowMin)) continue;
        if (static_cast<uint8_t>(m_Param.lineMask[n]) & (kNoText | kNoDraw)) continue;
        if (line.nEnd < 0 || !line.pValues) continue;
        // Past a line's last value (no cursor, or a cursor over an intraday session's minutes still
        // to trade) the title shows that last value.
        int64_t last = std::min<int64_t>(line.nEnd, total - 1);
        while (last > line.nBegin && !Drawable(line.pValues[last])) --last;
        // With usable values up to item 100, an index of 240 reads item 100 and an index of 60
        // stays at 60.
        const int64_t at = std::min(i, last);
        if (at < line.nBegin || at > line.nEnd || at >= total) continue;
        const double v = line.pValues[at];
        if (!Drawable(v)) continue;
        const formula::tagLineProp& prop = m_Prop.lines[n];
        // cBoundParam counts from 1, hence the k - 1 below; 0 or a number above nParams means the
        // label takes no parameter.
        const int k = prop.cBoundParam;
        LabelParam kind = LabelParam::kNone;
        std::string textParam;
        int64_t intParam = 0;
        if (k > 0 && k <= nParams) {
            if (m_Prop.params[k - 1].cType == 3) {
                kind = LabelParam::kText;
                textParam = Field(m_Param.param[k - 1].s_code, sizeof m_Param.param[k - 1].s_code);
            } else {
                kind = LabelParam::kInteger;
                intParam = m_Param.param[k - 1].l_param;
            }
        }
        const std::string pattern = Field(prop.szCode, sizeof prop.szCode);
        std::optional<std::string> inUnits;
        // Labels that also take a parameter skip the unit form, which fills in nothing but the
        // value.
        if (kind == LabelParam::kNone) {
            double lineMax = 0;
            bool whole = true;
            // The scan runs over the whole line on each call, so its cost grows with the length of
            // the series.
            for (int64_t k = std::max<int64_t>(line.nBegin, 0); k <= line.nEnd && k < total; ++k)
                if (const double x = line.pValues[k]; Drawable(x)) {
                    lineMax = std::max(lineMax, std::fabs(x));
                    whole = whole && x == std::trunc(x);
                }
            inUnits = TitleLabelInWanUnits(pattern, v, lineMax, whole);
        }
        TitleLabel label;
        label.text = inUnits ? *inUnits : FormatLineLabel(pattern, kind, textParam, intParam, v);
        label.line = n;
        // The line's first item has no predecessor and gets no trend; later ones can read at - 1
        // without leaving the line.
        label.hasTrend = line.nBegin < at;
        if (label.hasTrend) {
            const double prev = line.pValues[at - 1];
            label.trend = v > prev ? 1 : v < prev ? -1 : 0;
        }
        labels.push_back(std::move(label));
    }
    return labels;
}

// Draws one object's labels from left to right and keeps the covered rectangle in rectTitle, which
// it also returns so that the caller can place the next object. A zero width tells the caller to
// reserve no space.
Rect XChartLineObject::drawLineValueAtIndex(int64_t i, const Rect& R) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || !pxChartViewColor) return rectTitle = {R.origin.x, R.origin.y, 0, 0};
    const XChartViewColor& c = *pxChartViewColor;
    const int64_t total = m_pScaleXData ? m_pScaleXData->nTotalItems : 0;
    // The upper limit goes first: an empty axis gives -1, which the next test lifts to 0.
    if (i >= total) i = total - 1;
    if (i < 0) i = 0;
    const platform::Font& font = ChartFont(c.chScaleYFontName, c.pointScaleYFontSize);
    const double H = ChartTextSize("字体", font).height;
    // In a rectangle from y 100 with height 200 and a text height of 14, the row starts at 285 and
    // leaves 1 free before the edge at 300.
    Point p{R.origin.x + 4, R.origin.y + R.size.height - H - 1};
    rectTitle = {p.x - 3, p.y, 2, H};
    std::string T;
    const std::vector<TitleLabel> labels = titleLabelsAtIndex(i, &T);
    const platform::Color background = DeviceColor(c.graphBackground);
    if (!T.empty()) {
        const platform::Size s = ChartTextSize(T, font);
        rectTitle.size.width += s.width + 8;
        ctx->setFillColor(background);
        ctx->fillRect(rectTitle);
        DrawChartText(*ctx, T, font, DeviceColor(c.colorName, true), {p, s});
        p.x += s.width + 8;
    }
    for (const TitleLabel& label : labels) {
        const platform::Size s = ChartTextSize(label.text, font);
        ctx->setFillColor(background);
        ctx->fillRect({p, s});
        DrawChartText(*ctx, label.text, font, DeviceColor(getChartLineColor(m_Param.lineColor[label.line]), true),
                      {p, s});
        p.x += s.width;
        // The square is cleared and p.x advanced even for an unchanged value, so the labels after
        // it do not shift when the arrow is absent.
        if (label.hasTrend) {
            ctx->setFillColor(background);
            ctx->fillRect({p.x, p.y, H, H});
            const platform::Size arrow{H / 2, c.pointScaleYFontSize - 2};
            if (label.trend > 0)
                DrawGlyph(Glyph::kArrowUp, {p.x + 1, p.y + 2}, arrow, static_cast<uint32_t>(c.colorUp));
            else if (label.trend < 0)
                DrawGlyph(Glyph::kArrowDown, {p.x + 1, p.y + 2}, arrow, static_cast<uint32_t>(c.colorDown));
            p.x += H;
        }
    }
    // The pen starts 3 to the right of rectTitle's origin, so a line without any text ends with
    // width 3 and falls under the limit of 4. A name 20 wide alone gives 3 + 20 + 8 = 31.
    rectTitle.size.width = p.x - rectTitle.origin.x;
    if (rectTitle.size.width < 4) {
        rectTitle.size.width = 0;
        rectTitle.origin.x = R.origin.x;
        return rectTitle;
    }
    ctx->setStrokeColor(DeviceColor(c.scaleLineColor));
    ctx->setLineWidth(isOnTitle ? 3 : 1);
    ctx->strokeLine(rectTitle.origin, {rectTitle.origin.x + rectTitle.size.width, rectTitle.origin.y});
    return rectTitle;
}

// The switch fills the value, and what is then left in copy decides the suffix. copy starts as the
// record's text: kind 0 uses it as the number format, kinds 2 and 3 keep it as the suffix itself.
std::optional<TitleRow> TitleRecordAt(const XChartLineObject& L, const formula::tagMarkOutput& out,
                                      int64_t item, const formula::scaleXData* axis,
                                      const XChartViewColor& colors) {
    if (out.nType != 23 && out.nType != 24) return std::nullopt;
    const formula::TitleDefine& t = out.Data.Title;
    const formula::tagTitleData* data = t.pData;
    // The item is kept within the record's own count before any of its arrays is read.
    if (!data || !data->pMarks || data->nCount <= 0) return std::nullopt;
    const int64_t i = std::min<int64_t>(std::max<int64_t>(item, 0), data->nCount - 1);
    const int mark = data->pMarks[i];
    // A zero mark hides the record at this item, label included.
    if (mark == 0) return std::nullopt;
    TitleRow row;
    int64_t c;
    // Type 23 has one fixed colour; type 24 follows the mark, where 1 takes the up colour, 2 the
    // down colour and other non-zero marks the hold colour.
    if (out.nType == 23)
        c = t.crColor;
    else
        c = mark == 1 ? colors.colorUp : mark == 2 ? colors.colorDown : colors.colorHold;
    row.color = L.getChartLineColor(c);
    // Both 0 and -1 count as no text colour, and the label then shares the value's colour.
    const bool textColour = t.crText != 0 && t.crText != -1;
    std::string copy = t.pText ? std::string(t.pText, strnlen(t.pText, 63)) : std::string();
    if (t.pName && *t.pName) {
        row.label = t.pName;
        row.labelColor = textColour ? L.getChartLineColor(t.crText) : row.color;
    }
    row.dateTime = t.cKind == 1;
    switch (t.cKind) {
        case 0:
            if (!data->pValues) break;
            // An invalid number still shows as dashes, and clearing copy keeps a unit or an arrow
            // from following them.
            if (data->pValues[i] == kInvalidValue) {
                row.value = "---";
                copy.clear();
            } else {
                // The part of the text that the formatter hands back as rest becomes the suffix.
                TitleNumber n = FormatTitleNumber(data->pValues[i], copy, data->nDec);
                row.value = n.value;
                copy = n.rest;
            }
            break;
        case 1: {
            if (!data->pIntValues || data->pIntValues[i] == -1) break;
            const int cycle = axis ? axis->nDateTimeCycle : 0;
            std::string format;
            if (t.pText && *t.pText) {
                format = t.pText;
                // From cycle 4 on the time of day is cut from the format. The longer pattern is
                // sought first, because removing HH:mm from HH:mm:ss would leave :ss behind.
                if (cycle >= 4) {
                    if (size_t at = format.find("HH:mm:ss"); at != std::string::npos)
                        format.erase(at, 8);
                    else if (size_t at2 = format.find("HH:mm"); at2 != std::string::npos)
                        format.erase(at2, 5);
                }
            } else {
                format = cycle >= 4 ? "yyyy/MM/dd" : "yyyy/MM/dd HH:mm:ss";
            }
            row.value = FormatStamp(data->pIntValues[i], format);
            break;
        }
        case 2:
            if (t.pText2) row.value = t.pText2;
            break;
        case 3:
            if (data->pTexts && data->pTexts[i]) row.value = data->pTexts[i];
            break;
        default:
            break;
    }
    // For a date the record's text has already served as the format, so it must not come back as a
    // suffix.
    if (!row.value || t.cKind == 1 || copy.empty()) return row;
    bool emptied = false;
    // In a type 24 record the word arrow stands for the mark's direction: 1 becomes up, 2 becomes
    // down. Other marks empty it, and emptied remembers this so that a gap is kept in the arrow's
    // place.
    if (out.nType == 24 && strcasecmp(copy.c_str(), "arrow") == 0) {
        copy = mark == 2 ? "down" : mark == 1 ? "up" : "";
        emptied = copy.empty();
    }
    if (strcasecmp(copy.c_str(), "down") == 0 || strcasecmp(copy.c_str(), "up") == 0) {
        row.suffix = strcasecmp(copy.c_str(), "down") == 0 ? TitleRow::Suffix::kDown : TitleRow::Suffix::kUp;
    } else if (emptied || copy == " ") {
        row.suffix = TitleRow::Suffix::kGap;
    } else if (!copy.empty()) {
        row.suffix = TitleRow::Suffix::kText;
        row.suffixText = copy;
        // A lone percent sign belongs to the number and takes its colour even when the record has
        // a text colour of its own.
        row.suffixColor = copy == "%" ? row.color : textColour ? L.getChartLineColor(t.crText) : row.color;
    }
    return row;
}

// ---- the chart's title line

XChartTitleView::XChartTitleView(const std::shared_ptr<XChartView>& view, XChartViewColor* color)
    : xChartView(view), pxChartViewColor(color) {}

// Index and run record are stored first because the drawing reads them from the members. The
// record is held as a plain pointer and has to outlive the drawing.
void XChartTitleView::drawDataVale(const formula::originalData* mainData, int64_t index) {
    cursorIndex = index;
    pOrgData = mainData;
    drawXChartViewDataInRect(frame);
}

// R is a copy whose left edge moves past each drawn piece, so it serves as the pen across panes
// and objects.
void XChartTitleView::drawXChartViewDataInRect(Rect R) {
    auto* ctx = platform::GraphicsContext::current();
    auto view = xChartView.lock();
    if (!ctx || !view || !pxChartViewColor) return;
    // The rect and a 1-wide outline of the same colour round it, as one fill.
    ctx->setFillColor(DeviceColor(pxChartViewColor->titleBackground));
    ctx->fillRect(R.insetBy(-0.5, -0.5));
    if (const std::string caption = view->titleCaption(); !caption.empty()) {
        const XChartViewColor& c = *pxChartViewColor;
        const platform::Font& font = ChartFont(c.chTitleFontName, c.pointTitleFontSize);
        const platform::Size s = ChartTextSize(caption, font);
        DrawChartText(*ctx, caption, font, DeviceColor(c.titleForeground, true), {{R.origin.x + 2, R.origin.y + 3}, s});
        // A caption 50 wide in a strip at x 0 covers 2 to 52; the edge moves to 60 and the next
        // text starts at 62, a gap of 10.
        R.origin.x += s.width + 10;
        R.size.width -= s.width + 10;
    }
    for (const auto& pane : view->arrayCharts)
        for (const auto& object : pane->arrayLineObjects) {
            // The width leaves out the inset of 2 that the next call adds again, so the texts of
            // neighbouring objects join without a gap.
            const double w = drawViewObjectLineText(*object, object->getOrgData(), R).width;
            R.origin.x += w;
            R.size.width -= w;
        }
}

// Walks the object's records in order and sums the widths of their pieces. The height in the
// result is always 0, so only the width has meaning.
platform::Size XChartTitleView::drawViewObjectLineText(XChartLineObject& L, const formula::originalData& D,
                                                       const Rect& R) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || !pxChartViewColor || !D.pOutputs) return {0, 0};
    const XChartViewColor& colors = *pxChartViewColor;
    const platform::Font& font = ChartFont(colors.chTitleFontName, colors.pointTitleFontSize);
    Point pen{R.origin.x + 2, R.origin.y + 3};
    double total = 0;
    int64_t item = cursorIndex;
    const formula::scaleXData* axis = pOrgData ? pOrgData->pScaleX : nullptr;
    if (axis && item > int64_t{axis->nTotalItems} - 1) item = int64_t{axis->nTotalItems} - 1;
    if (item < 0) item = 0;
    // Moves pen and total together so that the returned width matches what was drawn; the glyph
    // and gap cases below must add to both themselves.
    auto piece = [&](const std::string& text, uint32_t color) {
        const platform::Size s = ChartTextSize(text, font);
        DrawChartText(*ctx, text, font, DeviceColor(color, true), {pen, s});
        pen.x += s.width;
        total += s.width;
        return s;
    };
    for (int r = 0; r < D.nOutputs; ++r) {
        const auto row = TitleRecordAt(L, D.pOutputs[r], item, axis, colors);
        if (!row) continue;
        if (!row->label.empty()) piece(row->label, row->labelColor);
        if (!row->value) continue;
        // The value's height sizes the arrow: 14 gives a glyph 7 wide and 6 high, with an advance
        // of 8.
        const double h = piece(*row->value, row->color).height;
        switch (row->suffix) {
            case TitleRow::Suffix::kUp:
            case TitleRow::Suffix::kDown:
                DrawGlyph(row->suffix == TitleRow::Suffix::kDown ? Glyph::kArrowDown : Glyph::kArrowUp,
                          {pen.x + 1, pen.y + 2}, {h / 2, h - 8}, row->color);
                pen.x += h / 2 + 1;
                total += h / 2 + 1;
                break;
            // The advance equals an arrow's, so later records stay in place when there is no
            // direction to show.
            case TitleRow::Suffix::kGap:
                pen.x += h / 2 + 1;
                total += h / 2 + 1;
                break;
            case TitleRow::Suffix::kText:
                piece(row->suffixText, row->suffixColor);
                break;
            case TitleRow::Suffix::kNone:
                break;
        }
    }
    return {total, 0};
}

}  // namespace chart

namespace chart {

// Sets the objects' titles side by side: one ending at x 100 puts the next rectangle at 108, and
// one with zero width takes no space. Only the origin moves, as drawLineValueAtIndex does not use
// the rectangle's width.
void XChartLineView::displayLineObjectDataAtCursorIndex(int64_t index) {
    Rect r = frame;
    for (const auto& object : arrayLineObjects) {
        const Rect t = object->drawLineValueAtIndex(index, r);
        if (t.size.width > 0) r.origin.x = t.origin.x + t.size.width + 8;
    }
}

// A matching row with an empty label does not end the search. When no label is found, titleCaption
// falls back to the raw cycle.
XChartView::Text XChartView::cycleMenuLabel(const std::string& cycle) {
    auto menu = data::ZESDBManager::getSDBManager()->dataSetForKey("klinemorecircle_full_ds");
    if (!menu || cycle.empty()) return std::nullopt;
    for (uint64_t row = 0; row < menu->recordCount(); ++row) {
        const int64_t r = static_cast<int64_t>(row);
        if (menu->valueForName("data", r).stringValue() != cycle) continue;
        std::string label = menu->valueForName("label", r).stringValue();
        if (!label.empty()) return label;
    }
    return std::nullopt;
}

// Joins name, code and cycle with single spaces and leaves out empty parts. The result may be
// empty, and the title view then draws no caption.
std::string XChartView::titleCaption() {
    std::vector<std::string> parts;
    // The name comes from the last held row: firstRow 1 with 5 held rows gives index 1 - 1 + 5 - 1
    // = 4. The row check keeps the sum from being formed for an empty table.
    if (const data::ZEQueryModel table = mainQuery(); table.heldRows() > 0 && table.columnOf("name") >= 0)
        if (auto name = table.cellText(table.firstRow() - 1 + table.heldRows() - 1, std::string("name")))
                if (std::string n = TrimBlanks(*name); !n.empty()) parts.push_back(std::move(n));
    Text code = getVarialValue("ZelkCode");
    if (!code || code->empty()) code = zelkcode();
    if (code && !code->empty()) parts.push_back(platform::asciiUppercase(*code));
    const std::string cycle = getVarialValue("tbCycle").value_or("");
    if (chartType != 0)
        parts.emplace_back("分时");
    else if (Text label = cycleMenuLabel(cycle))
        parts.push_back(*label);
    else if (!cycle.empty())
        parts.push_back(cycle);
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

void XChartView::drawTitleLines() {
    // Without a cursor a very large index is passed, and both title drawings cut it back to the
    // last item.
    const int64_t index = bShowCursor ? cursorIndex : 10000000;
    for (const auto& pane : arrayCharts)
        if (pane->frame.size.height > 0 && shouldDraw(titleLineBand(*pane)))
            pane->displayLineObjectDataAtCursorIndex(index);
    if (!(styleMasks & kDisplayDataTitle) || titleFrame.size.height <= 0) return;
    // Built anew for each drawing, so the plain pointers it keeps to the colours and the run
    // record do not outlive this call.
    XChartTitleView title(std::static_pointer_cast<XChartView>(shared_from_this()), &xChartViewColor);
    title.frame = titleFrame;
    title.drawDataVale(getMainOrgData(), index);
}

}  // namespace chart
