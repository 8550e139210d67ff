// The describe strip above the header: one column per descriptive record of the table (name and count,
// the type's remark, type and precision, first value), and a popover listing all values of a record.
// Drawing and the popover's hit test share one column layout, so a click opens the column under it.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "connect/ZHFCTableBasePacket.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "xbase/XShellServices.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"

namespace xviews {

using platform::Point;
using platform::Rect;

namespace {
// Columns and clicks share this gap: the separator stands in its middle and the hit test gives
// half to each neighbour, so click zones meet without overlapping. A column at x 4 with width 50
// ends at 54, its separator is at 60 and the next column starts at 66; a click at 60 already
// belongs to the next one.
constexpr double kDescribeGap = 12;
}

// Measures the texts afresh on each call and caches nothing, so the result follows the current
// table, fonts and strip position. Without a table or records it is empty.
std::vector<XListView::DescribeColumn> XListView::describeColumns() {
    std::vector<DescribeColumn> out;
    int32_t count = 0;
    const connection::DBTableDescript* records =
        tablePacket_ ? tablePacket_->getTbDescriptDataPointer(&count) : nullptr;
    if (!records || count <= 0) return out;
    platform::TextAttributes header;
    header.font = platform::Font::fontWithName(headerFontName, headerPointFontSize);
    header.foreground = color(listColor.headerForeground);
    platform::TextAttributes cell = fontAttributes_;
    double x = rectDescribe_.x() + 4;
    for (int32_t i = 0; i < count; ++i) {
        const connection::DBTableDescript& d = records[i];
        // The length is bounded by the array, since a name that fills it may have no terminating
        // zero.
        const std::string name(d.field.name, strnlen(d.field.name, sizeof d.field.name));
        // The low four bits hold the precision plus one: 3 gives 2, while 0 and 1 both give 0.
        const int precision = (d.field.format & 0xF) == 0 ? 0 : (d.field.format & 0xF) - 1;
        DescribeColumn c;
        c.index = i;
        c.rows = d.rows;
        // The order here is the order drawn, top to bottom. The third line shows the low 16 bits
        // of the type in hex, so type 82 with precision 2 reads "52.2".
        c.lines = {
            platform::AttributedString(name + "(" + std::to_string(d.rows) + ")", header),
            platform::AttributedString(
                connection::ZHFCTableBasePacket::getTbRemarkForType(d.field.type & 0xFFFF), cell),
            platform::AttributedString(fmt::format("{:x}.{}", d.field.type & 0xFFFF, precision), header),
            platform::AttributedString(
                tablePacket_->getDescriptDataStringAtRow(0, name.c_str(), nullptr).value_or(""), header)};
        double widest = 0;
        for (const auto& line : c.lines) widest = std::max(widest, line.size().width);
        c.x = x;
        c.width = widest;
        out.push_back(std::move(c));
        x += widest + kDescribeGap;
    }
    return out;
}

void XListView::drawDescribeData() {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx || rectDescribe_.height() <= 0) return;
    ctx->save();
    ctx->setFillColor(color(listColor.listBackground1));
    ctx->fillRect(rectDescribe_);
    // Columns are laid out without regard to the strip's right edge, so the clip cuts off those
    // that run past it; the restore at the end lifts it.
    ctx->clipToRect(rectDescribe_);
    const std::vector<DescribeColumn> columns = describeColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const DescribeColumn& c = columns[i];
        for (size_t k = 0; k < c.lines.size(); ++k)
            c.lines[k].drawAtPoint(
                *ctx, Point{c.x, rectDescribe_.y() + 2 + headerPointFontSize * static_cast<double>(k)});
        const double separator = c.x + c.width + kDescribeGap - 6;
        ctx->setFillColor(color(listColor.vertSplitColor));
        ctx->fillRect(Rect(separator, rectDescribe_.y(), 1, rectDescribe_.height()));
    }
    ctx->restore();
}

// True only when a column with several values was hit and its table was handed to the popover's
// list.
bool XListView::popoverDescriptDataAtPoint(const Point& p) {
    if (!rectDescribe_.contains(p)) return false;
    int32_t count = 0;
    const connection::DBTableDescript* records =
        tablePacket_ ? tablePacket_->getTbDescriptDataPointer(&count) : nullptr;
    // A non-empty layout means the same lookup found records, so indexing them below needs no
    // further null check.
    for (const DescribeColumn& c : describeColumns()) {
        if (c.rows <= 1 || p.x < c.x - kDescribeGap / 2 || p.x >= c.x + c.width + kDescribeGap / 2) continue;
        const connection::DBTableDescript& d = records[c.index];
        if (!d.data || d.field.width <= 0) return false;
        // One column of all the record's values, flags beside.
        connection::DBTableField field = d.field;
        // The field is now alone in its record, so it starts at 0 and the record is as wide as the
        // field.
        field.offset = 0;
        field.col_path = nullptr;
        const size_t width = static_cast<size_t>(field.width), rows = static_cast<size_t>(d.rows);
        // Values lie back to back: width 4 with 3 rows copies 12 bytes. The copy keeps the
        // popover's table independent of the source packet's buffer.
        std::vector<uint8_t> values(d.data, d.data + width * rows);
        std::vector<uint8_t> flags =
            d.flags ? std::vector<uint8_t>(d.flags, d.flags + rows) : std::vector<uint8_t>(rows, 0);
        auto table = std::make_shared<connection::ZHFCTableBasePacket>();
        table->setLocalTable({field}, field.width, std::move(values), std::move(flags));
        // The list is built on the first hit and reused; later hits only swap its table.
        if (!descriptListView_) {
            descriptListView_ = std::make_shared<XListView>();
            descriptListView_->setFrame(Rect(0, 0, 240, 360));
        }
        descriptListView_->setTbDataPacket(table);
        if (auto* shell = xbase::XShellServices::instance())
            shell->showPopoverWithView(std::static_pointer_cast<platform::View>(shared_from_this()),
                                       descriptListView_, xbase::XShellServices::Edge::kMaxY, 240, 360,
                                       Rect(c.x, rectDescribe_.y(), c.width, rectDescribe_.height()));
        return true;
    }
    return false;
}

}  // namespace xviews
