// Marks and texts (kinds 161 to 170, 191): arrows, numbered badges, free texts, date and value marks
// and the reference line with its value tag.
#include <ctime>

#include "chart/ChartIcons.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartToolLineDraw.h"
#include "data/CommonFormat.h"
#include "platform/graphics/GraphicsContext.h"

namespace chart {

namespace {
bool InRectInclusive(platform::Point p, const platform::Rect& r) {
    return p.x >= r.origin.x && p.x <= r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y <= r.origin.y + r.size.height;
}
}  // namespace

// The box is centred on the anchor, three quarters as wide as tall: s = 20 gives 15 by 20,
// starting 7.5 to the left. Kind 161 hangs it below the anchor, so the arrow points up at the
// price; otherwise it stands above.
int64_t XChartToolLine::drawUpDownMark(bool draw, double s, Point p) {
    const double x0 = xOf(bar(0)), y0 = yOf(val(0));
    const bool up = rec.iType == 161;
    const Rect box{x0 - 0.5 * 0.75 * s, up ? y0 - s : y0, 0.75 * s, s};
    if (!draw) return InRectInclusive(p, box) ? 100 : -1;
    DrawGlyph(up ? Glyph::kArrowUp : Glyph::kArrowDown, box.origin, box.size, uint32_t(rec.lineSet.lColor));
    return -1;
}

// Chooses the text by kind, then draws one of two shapes. Kind 170 is a full-width line with a
// value tag and returns early; the rest get a leader line from the first anchor and a box at the
// second.
int64_t XChartToolLine::drawTextMark(bool draw, Point p, const Rect& chart, const Rect& ext) {
    const int32_t t = rec.iType;
    std::string text;
    if (t == 169 || t == 170) {
        text = getStringOfData(val(0), m_nDec + 1);
    } else if (t == 168) {
        // Only the low 48 bits are read as milliseconds; higher bits are dropped before the
        // conversion.
        const int64_t ms = rec.pos[0].iDateTime & 0xffffffffffffLL;
        const time_t secs = time_t(ms / 1000);
        std::tm tm{};
        gmtime_r(&secs, &tm);
        // The time is broken down in UTC. Midnight counts as having no time of day and prints the
        // date alone.
        const bool timeOfDay = tm.tm_hour != 0 || tm.tm_min != 0;
        text = data::CommonFormat::formatDateTime(int64_t(secs) * 1000, timeOfDay ? "YYYY/MM/dd h:mm" : "YYYY/MM/dd");
    } else {
        if (!rec.mark.text) return -1;
        text = *rec.mark.text;
    }
    const platform::Size size = labelSize(text);
    const double y = yOf(val(0));

    if (t == 170) {
        auto tagLeft = [&](double width) {
            const double right = chart.origin.x + chart.size.width;
            // When the chart reaches the right edge of ext there is no room beside it, so the tag
            // moves inside: right = 500 and width = 40 start it at 448 instead of 500.
            return right >= ext.origin.x + ext.size.width ? right - width - 12 : right;
        };
        if (!draw) {
            if (p.y >= y - 1 && p.y <= y + 1) return 100;
            // The hit test uses the size kept in sizeText by the last draw, so the tag's area is
            // right only once it has been drawn.
            const Rect tag{tagLeft(sizeText.width), y - sizeText.height / 2, sizeText.width + 12, sizeText.height};
            return InRectInclusive(p, tag) ? 100 : -1;
        }
        drawBeeLine(true, Point{chart.origin.x, y}, Point{chart.origin.x + chart.size.width, y}, p, rec.lineSet);
        sizeText = size;
        const double w = size.width, h = size.height, x = tagLeft(w), bottom = y - h / 2, mid = bottom + h / 2;
        platform::BezierPath tag = platform::BezierPath::polyline(
            {{x, mid}, {x + 5, bottom + h}, {x + w + 12, bottom + h}, {x + w + 12, bottom}, {x + 5, bottom}}, true);
        ToolFillAndStroke(tag, rec.lineSet.lColor, rec.lineSet.lColor, rec.lineSet.cWidth, rec.lineSet.cStyle);
        drawLabel(text, {x + 8, bottom + 1}, rec.mark.lForeColor);
        return -1;
    }

    if (beeFree(draw, bar(0), val(0), bar(1), val(1), 0, p, rec.lineSet, 0, 6) && !draw) return 100;
    const double x0 = xOf(bar(0)), y0 = y, x1 = xOf(bar(1)), y1 = yOf(val(1));
    double tw = size.width;
    // Keeps the oval from becoming narrower than it is tall, so a single digit sits in a circle.
    if (t == 163 && tw < size.height) tw = size.height;
    const double W = tw + 4, H = size.height + 4;
    double left, bottom;
    // The box goes on the side of the second anchor away from the first, so the leader line does
    // not cross the text. With W = 40, H = 20 and anchors (0, 0) and (100, 100), its lower left
    // corner is (100, 100).
    if (x0 < x1 - W / 2 || x0 > x1 + W / 2) {
        left = x0 < x1 - W / 2 ? x1 : x1 - W;
        const double upper = x0 < x1 - W / 2 ? y1 + H / 2 : y1 + H;
        bottom = y0 <= y1 - H / 2 ? y1 : (y0 > upper ? y1 - H : y1 - H / 2);
    } else {
        // The first anchor is within half a box width, so the box is centred and placed above or
        // below, away from the line.
        left = x1 - W / 2;
        bottom = y1 > y0 ? y1 : y1 - H;
    }
    const Rect box{left, bottom, W, H};
    if (!draw) return InRectInclusive(p, box) ? 100 : -1;
    platform::BezierPath path = t == 163 ? platform::BezierPath::oval(box) : platform::BezierPath::rect(box);
    ToolFillAndStroke(path, rec.mark.lBorderColor, rec.mark.lBackColor, 1, 0);
    // W and H include 4 units of margin, so an offset of 2 centres the text vertically as well.
    drawLabel(text, {left + (W - size.width) / 2, bottom + 2}, rec.mark.lForeColor);
    return -1;
}

}  // namespace chart
