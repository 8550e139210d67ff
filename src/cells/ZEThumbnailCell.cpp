/*
 * Draws two picture-like cells: one shows an image decoded from bytes, the other a small chart
 * read from packed binary records. Both keep their present content when setData gets an empty
 * value and drop it for a value of another kind. For the chart, draw first limits the record count
 * to what the bytes can hold, then finds the range of the values, and then picks a drawing by
 * graphicType. Each value is read through getThumbnailData, which checks the index against the
 * buffer. Type 4 carries a header of segment pairs ahead of its records, and the size of that
 * header enters every offset.
 */
#include "cells/ZEThumbnailCell.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cells/CellSupport.h"
#include "data/RecordValues.h"
#include "data/ZEDataValue.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoding.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEStyleConfigure.h"
#include "widgets/ZEWStyleSheet.h"

namespace cells {

using platform::Point;
using platform::Rect;
using platform::Value;

HX_CLASS(ZEIconCell) {
    c.declare({
        property("imageData", &ZEIconCell::imageData, &ZEIconCell::setImageData),
    });
}

HX_CLASS(ZEThumbnailCell) {
    c.declare({
        property("thumbnail", &ZEThumbnailCell::thumbnail),
        property("forecolorUp", &ZEThumbnailCell::forecolorUp),
        property("forecolorDown", &ZEThumbnailCell::forecolorDown),
        property("forecolorHold", &ZEThumbnailCell::forecolorHold),
        property("splitcolorHor", &ZEThumbnailCell::splitcolorHor),
        property("splitcolorVer", &ZEThumbnailCell::splitcolorVer),
    });
}

// ---- icon cell

ZEIconCell::ZEIconCell() {
    setTagName("iconcell");
    paddingtop = 2;
    paddingbottom = 2;
    paddingleft = 1;
    paddingright = 1;
}

// The decoded picture belongs to the old bytes, so it is dropped and the next draw decodes again.
void ZEIconCell::setImageData(const Value::Bytes& bytes) {
    imageData_ = bytes;
    image_.reset();
}

void ZEIconCell::setData(const Value& value) {
    const bool keep = data::ZEIsEmptyValue(value);
    // The bytes are copied before the base class handles the value and put back afterwards, so an
    // empty value leaves them as they were.
    Value::Bytes saved = keep ? imageData_ : Value::Bytes{};
    ZEBaseCell::setData(value);
    if (keep) {
        imageData_ = std::move(saved);
        return;
    }
    if (value.type() == Value::Type::Bytes)
        setImageData(value.bytesValue());
    else
        setImageData({});
}

void ZEIconCell::clearData() {
    ZEBaseCell::clearData();
    setImageData({});
}

void ZEIconCell::draw() {
    drawbg();
    imageRect_ = Rect();
    if (imageData_.empty()) return;
    // Decoded off the main thread: drawn once it has arrived.
    if (!image_) {
        // The callback holds the view weakly, because the view may be gone by the time decoding
        // ends. If it still exists it is asked to redraw, and that draw comes through here again
        // while image_ is unset.
        std::weak_ptr<widgets::ZEUIView> view = ownerView;
        image_ = platform::pictureFromBytes(
                     std::string_view(reinterpret_cast<const char*>(imageData_.data()), imageData_.size()),
                     [view] {
                         if (auto v = view.lock()) v->setNeedsDisplay(true);
                     })
                     .image;
    }
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!image_ || !ctx) return;
    double iw = image_->size().width, ih = image_->size().height;
    const double W = itemBox_.width(), H = itemBox_.height();
    if (!(iw > 0) || !(ih > 0)) return;
    // The picture is only ever shrunk, never enlarged, and keeps its proportions. A picture of 40
    // by 20 in a box of 20 by 16 takes the smaller of 0.8 and 0.5 and becomes 20 by 10.
    if (iw > W || ih > H) {
        double scale = 1;
        if (iw <= W)
            scale = H / ih;
        else if (ih <= H)
            scale = W / iw;
        else
            scale = std::min(H / ih, W / iw);
        iw *= scale;
        ih *= scale;
    }
    // The size limit comes from the padded inner box, but the centring uses the whole cell.
    imageRect_ = Rect(bbox_.x() + (bbox_.width() - iw) / 2, bbox_.y() + (bbox_.height() - ih) / 2, iw, ih);
    image_->drawInRect(*ctx, imageRect_);
}

// ---- thumbnail cell

namespace {

// Bytes per record for a type code, of which only the low 16 bits count. valueAt switches on the
// same codes and must read exactly this many bytes, since the bounds check relies on this size. An
// unknown code gives 0.
size_t elementSize(int64_t type) {
    switch (type & 0xffff) {
        case 33:
        case 34:
            return 1;
        case 35:
        case 36:
            return 2;
        case 17:
        case 37:
        case 42:
        case 38:
        case 43:
        case 65:
            return 4;
        case 18:
        case 39:
        case 44:
        case 40:
        case 45:
        case 66:
            return 8;
        default:
            return 0;
    }
}

// Copies the bytes instead of casting the pointer, because a record can start at any address, for
// instance after a 5-byte header. The value is taken in the machine's own byte order.
template <typename T>
T readAt(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Only type 4 has a header: a count byte followed by two bytes per segment, so a count of 2 takes
// 5 bytes. Empty data still reports 1, which lies past its end and makes the callers find no
// records.
size_t headerSize(const Value::Bytes& data, int64_t graphicType) {
    if (graphicType != 4) return 0;
    if (data.empty()) return 1;
    return 1 + 2 * static_cast<size_t>(data[0]);
}

void strokeIn(platform::GraphicsContext& ctx, platform::BezierPath& path, uint64_t color) {
    if (path.isEmpty()) return;
    path.setLineWidth(1);
    ctx.setStrokeColor(colorFromInt(color));
    ctx.strokePath(path);
}

}  // namespace

size_t ZEThumbnailCell::valueSize(int64_t type) { return elementSize(type); }

// Codes 17 and 18 are fixed-point integers with 4 and 8 decimals: a raw 12345 under code 17 reads
// as 1.2345. The caller must have checked that enough bytes follow p.
double ZEThumbnailCell::valueAt(const uint8_t* p, int64_t type) {
    switch (type & 0xffff) {
        case 17:
            return readAt<int32_t>(p) / 10000.0;
        case 18:
            return static_cast<double>(readAt<int64_t>(p)) / 100000000.0;
        case 33:
            return readAt<int8_t>(p);
        case 34:
            return readAt<uint8_t>(p);
        case 35:
            return readAt<int16_t>(p);
        case 36:
            return readAt<uint16_t>(p);
        case 37:
        case 42:
            return readAt<int32_t>(p);
        case 38:
        case 43:
            return readAt<uint32_t>(p);
        case 39:
        case 44:
            return static_cast<double>(readAt<int64_t>(p));
        case 40:
        case 45:
            return static_cast<double>(readAt<uint64_t>(p));
        case 65:
            return readAt<float>(p);
        case 66:
            return readAt<double>(p);
        default:
            return 0;
    }
}

double ZEThumbnailCell::getThumbnailData(const Value::Bytes& data, int64_t index, int64_t type,
                                         int64_t graphicType) {
    const size_t size = valueSize(type);
    if (size == 0 || index < 0) return 0;
    const size_t start = headerSize(data, graphicType);
    // The start is compared first because the unsigned subtraction would otherwise wrap round.
    // Dividing the remaining bytes by the record size, rather than multiplying the index, keeps a
    // huge index from overflowing.
    if (start > data.size() || static_cast<uint64_t>(index) >= (data.size() - start) / size) return 0;
    const uint8_t* p = data.data() + start + static_cast<size_t>(index) * size;
    return valueAt(p, type);
}

// Limits the claimed record count to what the data can hold: 10 records of 4 bytes claimed over 20
// bytes without a header gives 5. A negative count gives 0.
int64_t ZEThumbnailCell::usableRecords(const data::ZEThumbnailInfo& info) {
    const size_t start = headerSize(info.data, info.graphicType);
    const size_t available = start > info.data.size() ? 0 : info.data.size() - start;
    // Unknown codes read 0 without touching the bytes; one slot per byte still bounds the work.
    const size_t size = std::max<size_t>(elementSize(info.type), 1);
    return std::clamp<int64_t>(info.records, 0, static_cast<int64_t>(available / size));
}

ZEThumbnailCell::ZEThumbnailCell() {
    setTagName("thumbcell");
    updateColors();
}

// Caches the colours so that draw needs no lookup. It has to run again whenever the style sheet
// changes.
void ZEThumbnailCell::updateColors() {
    auto sheet = appliedSheet();
    forecolorUp = ZECommonFunction::getColorByUpdown(-1, sheet.get(), datatag);
    forecolorDown = ZECommonFunction::getColorByUpdown(1, sheet.get(), datatag);
    forecolorHold = ZECommonFunction::getColorByUpdown(0, sheet.get(), datatag);
    splitcolorHor = splitcolorVer = widgets::ZEStyleConfigure::instance().colorByName("thumbnail_border");
}

void ZEThumbnailCell::applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) {
    // Only the sheet is kept: the base's text, background, link and icon colours do not apply here.
    keepSheet(sheet);
    // updateColors gets its sheet from appliedSheet(), so the new one has to be stored first.
    updateColors();
}

void ZEThumbnailCell::setData(const Value& value) {
    const bool keep = data::ZEIsEmptyValue(value);
    // Holds a second reference to the current chart so it can be restored after the base call. The
    // info object is shared with the value, not copied.
    auto saved = thumbnail;
    ZEBaseCell::setData(value);
    if (keep) {
        thumbnail = saved;
        return;
    }
    if (value.isObject() && value.object() &&
        value.object()->isKindOfClass(data::ZEThumbnailInfo::staticClass()))
        thumbnail = std::static_pointer_cast<data::ZEThumbnailInfo>(value.object());
    else
        thumbnail.reset();
}

void ZEThumbnailCell::clearData() {
    ZEBaseCell::clearData();
    thumbnail.reset();
}

void ZEThumbnailCell::draw() {
    drawbg();
    plot_ = Rect();
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx || !thumbnail || thumbnail->totalItems <= 0) return;
    const data::ZEThumbnailInfo& info = *thumbnail;
    const Rect P(itemBox_.x() + borderpaddingleft, itemBox_.y() + borderpaddingtop,
                 itemBox_.width() - borderpaddingleft - borderpaddingright,
                 itemBox_.height() - borderpaddingtop - borderpaddingbottom);
    plot_ = P;
    auto frame = [&] {
        // The frame is pushed out by half a point, so its line of width 1 lies just outside the
        // plot and does not cover the chart.
        platform::BezierPath path = platform::BezierPath::rect(P.insetBy(-0.5, -0.5));
        path.setLineWidth(1);
        ctx->setStrokeColor(colorFromInt(bordercolor));
        ctx->strokePath(path);
    };
    const int64_t records = usableRecords(info);
    const int64_t total = info.totalItems;
    // Number of steps across the plot width. With 240 items in total and 100 records it is 239;
    // with 239 records, one short of the total, it is 238. A total of 1 gives 0, which would
    // divide by zero below and is turned away.
    const int64_t D = total - records == 1 ? total - 2 : total - 1;
    // No step to scale by, or a header that claims more than the bytes hold: the frame alone.
    bool drawable = D > 0 && records > 0;
    const int64_t g = info.graphicType;
    std::vector<std::pair<int64_t, int64_t>> segs;
    if (drawable && g == 4) {
        const size_t n = info.data.empty() ? 0 : info.data[0];
        // The whole header must be present before its pairs are read. The second byte of each pair
        // is a record count, and a sum above the usable records also leaves the frame alone.
        if (1 + 2 * n > info.data.size()) {
            drawable = false;
        } else {
            int64_t counted = 0;
            for (size_t k = 0; k < n; ++k) {
                segs.emplace_back(info.data[1 + 2 * k], info.data[2 + 2 * k]);
                counted += info.data[2 + 2 * k];
            }
            if (counted > records) drawable = false;
        }
    }
    if (!drawable || g < 0 || g > 4) {
        frame();
        return;
    }
    auto value = [&](int64_t i) { return getThumbnailData(info.data, i, info.type, g); };
    double mx = value(0), mn = mx;
    for (int64_t i = 1; i < records; ++i) {
        const double v = value(i);
        mx = std::max(mx, v);
        mn = std::min(mn, v);
    }
    const double s = P.width() / static_cast<double>(D);
    double top = mx, bottom = mn;
    auto X = [&](double k) { return P.x() + k * s; };
    auto Y = [&](double v) { return P.y() + (top - v) * P.height() / (top - bottom); };
    // With equal values Y would divide by zero, so a level line is drawn at half height instead.
    // Type 2 is let through because its slices do not use Y.
    if (g != 2 && mx == mn) {
        const double y = P.y() + P.height() / 2;
        platform::BezierPath line = platform::BezierPath::line({P.x(), y}, {P.x() + records * s, y});
        strokeIn(*ctx, line, forecolorHold);
        frame();
        return;
    }
    if (g == 0 || g == 3) {
        // Record 0 is the reference level and not a point of the line. The range is widened to the
        // same distance on both sides, which puts the reference at half height: a reference of 10
        // with values from 9 to 13 gives a scale from 7 to 13.
        const double r = value(0);
        const double d = std::max(mx - r, r - mn);
        top = r + d;
        bottom = r - d;
        platform::BezierPath up, down;
        // The line starts at record 1. Type 3 moves it one step left, so that record sits on the
        // left edge, while type 0 leaves the first step free.
        const int64_t shift = g == 3 ? 1 : 0;
        for (int64_t k = 2; k < records; ++k) {
            const double v = value(k);
            // Each piece takes its colour from its end point, measured against the reference and
            // not against the previous point. Pieces are collected in two paths so that each
            // colour is stroked once.
            auto& path = v >= r ? up : down;
            path.moveTo({X(k - 1 - shift), Y(value(k - 1))});
            path.lineTo({X(k - shift), Y(v)});
        }
        strokeIn(*ctx, up, forecolorUp);
        strokeIn(*ctx, down, forecolorDown);
    } else if (g == 1) {
        ctx->setFillColor(colorFromInt(forecolorUp));
        // Record 0 gets no bar but still counts for the range. The bar for the lowest value has no
        // height, as the scale starts there.
        for (int64_t k = 1; k < records; ++k) {
            const double y = Y(value(k));
            // Leaves a gap of one point between bars, but a bar never gets narrower than one
            // point.
            ctx->fillRect(Rect(X(k - 1), y, std::max(1.0, s - 1), P.y() + P.height() - y));
        }
    } else if (g == 2) {
        double sum = 0;
        for (int64_t i = 0; i < records; ++i) sum += value(i);
        // Without a positive sum there are no shares to work out, so an outlined circle stands in
        // for the pie.
        if (!(sum > 0)) {
            const double diameter = P.height() - 2;
            platform::BezierPath circle = platform::BezierPath::oval(
                Rect(P.x() + (P.width() - diameter) / 2, P.y() + 1, diameter, diameter));
            circle.setLineWidth(1);
            ctx->setStrokeColor(platform::Color(1, 0, 0));
            ctx->strokePath(circle);
        } else {
            static constexpr uint32_t kFirst[4] = {0xFF00008F, 0xFF0000CF, 0xFF0011FF, 0xFF22CCFF};
            static constexpr uint32_t kSecond[4] = {0xFF88FF88, 0xFF00EF00, 0xFF00BC00, 0xFF008800};
            const Point centre{P.x() + P.width() / 2, P.y() + P.height() / 2};
            const double radius = (P.height() - 2) / 2;
            double running = 0, start = -90;
            for (int64_t i = 0; i < records; ++i) {
                running += value(i);
                // Angles come from the running total and not from added slice widths, so rounding
                // does not build up. Values 1 and 3 give slices from -90 to 0 and from 0 to 270,
                // closing the circle.
                const double end = -90 + 360 * running / sum;
                platform::BezierPath slice;
                slice.moveTo(centre);
                slice.arc(centre, radius, start, end, false);
                slice.close();
                // The first half of the slices uses one palette and the rest the other. With 6
                // records, slices 0 to 2 take entries 0 to 2 of the first, and slices 3 to 5 take
                // entries 3, 0 and 1 of the second.
                ctx->setFillColor(colorFromInt(i < records / 2 ? kFirst[i % 4] : kSecond[i % 4]));
                ctx->fillPath(slice);
                start = end;
            }
        }
    } else if (g == 4) {
        // c counts records consumed and o counts steps along the plot. They move separately, since
        // a segment can span more steps than it has records: a pair of 240 and 3 uses up 3 records
        // but moves 240 steps right.
        int64_t c = 0, o = 0;
        const size_t n = segs.size();
        if (n >= 2) {
            // The last segment is left out here; its records are drawn below in the rise and fall
            // colours. With fewer than two segments, all records go there.
            for (size_t k = 0; k + 1 < n; ++k) {
                const int64_t m = segs[k].second;
                if (m < 2) continue;
                platform::BezierPath path;
                for (int64_t j = 0; j < m; ++j) {
                    const Point p{X(o + j), Y(value(c + j))};
                    if (j == 0)
                        path.moveTo(p);
                    else
                        path.lineTo(p);
                }
                strokeIn(*ctx, path, forecolorHold);
                c += m;
                o += segs[k].first;
            }
        }
        if (c < records - 1) {
            // The first remaining record is the reference level and the one after it sits at step
            // o, so the line needs at least three records. The vertical scale still covers all
            // segments, so the reference is not centred as it is for types 0 and 3.
            const double r = value(c);
            platform::BezierPath up, down;
            for (int64_t j = c + 2; j < records; ++j) {
                const double v = value(j);
                auto& path = v >= r ? up : down;
                path.moveTo({X(o + (j - c - 2)), Y(value(j - 1))});
                path.lineTo({X(o + (j - c - 1)), Y(v)});
            }
            strokeIn(*ctx, up, forecolorUp);
            strokeIn(*ctx, down, forecolorDown);
        }
    }
    // The frame is stroked last, over the finished chart.
    frame();
}

}  // namespace cells
