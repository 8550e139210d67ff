/*
 * Measures and paints two news cells. The live cell derives its positions from the item box while
 * drawing, and estimateHeight repeats the same spacing to predict the row height. The finance cell
 * computes a set of rectangles in calcItemBox according to showflag_, and draw, estimateHeight,
 * pointInClickArea and getCursorRect read them. Its pictures arrive later than their bytes:
 * setPicture stores the bytes, and takeArrivedPictures is polled from layout, drawing and
 * measuring until the decoded image is there. An arrival sets needcalc, so that the layout makes
 * room for it.
 */
#include "cells/ZENewsCells.h"

#include <fmt/format.h>

#include <cmath>

#include "cells/CellSupport.h"
#include "data/ZEDataValue.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoding.h"
#include "platform/object/ClassBuilder.h"

namespace cells {

using platform::Font;
using platform::Rect;
using platform::Value;

HX_CLASS(ZELiveNewsCell) {
    c.declare({
        property("textTopSpace", &ZELiveNewsCell::textTopSpace),
        property("textSpaceLeft", &ZELiveNewsCell::textSpaceLeft),
        property("strDateTime", &ZELiveNewsCell::strDateTime),
        property("important", &ZELiveNewsCell::important),
    });
}

// showflag and the pictures are written through setters because they change other fields too.
// Reading a picture by name yields an empty value. Writing showflag replaces some of the spacings
// listed here, so custom spacings have to be written after it.
HX_CLASS(ZEFinanceNewsCell) {
    c.declare({
        property(
            "showflag", [](ZEFinanceNewsCell& o) { return o.showflag(); }, &ZEFinanceNewsCell::setShowflag),
        property("titlefontsize", &ZEFinanceNewsCell::titlefontsize),
        property("titlecolor", &ZEFinanceNewsCell::titlecolor),
        property("datetimecolor", &ZEFinanceNewsCell::datetimecolor),
        property("importantcolor", &ZEFinanceNewsCell::importantcolor),
        property("separatorLinecolor", &ZEFinanceNewsCell::separatorLinecolor),
        property("imageMaxHeight", &ZEFinanceNewsCell::imageMaxHeight),
        property("timeWidth", &ZEFinanceNewsCell::timeWidth),
        property("textLeftSpace", &ZEFinanceNewsCell::textLeftSpace),
        property("textRightSpace", &ZEFinanceNewsCell::textRightSpace),
        property("textTopSpace", &ZEFinanceNewsCell::textTopSpace),
        property("textBottomSpace", &ZEFinanceNewsCell::textBottomSpace),
        property("imageSpace", &ZEFinanceNewsCell::imageSpace),
        property("imageWidth", &ZEFinanceNewsCell::imageWidth),
        property("strDateTime", &ZEFinanceNewsCell::strDateTime),
        property("abstract", &ZEFinanceNewsCell::abstract),
        property("sitename", &ZEFinanceNewsCell::sitename),
        property("important", &ZEFinanceNewsCell::important),
        property(
            "imageLarge", [](ZEFinanceNewsCell&) { return Value(); }, &ZEFinanceNewsCell::setImageLarge),
        property(
            "imageSmall", [](ZEFinanceNewsCell&) { return Value(); }, &ZEFinanceNewsCell::setImageSmall),
        method("calcImageHeight", &ZEFinanceNewsCell::calcImageHeight),
    });
}

namespace {

const platform::Color kAccent = platform::Color::fromRGB255(0, 168, 255);

bool hasText(const std::optional<std::string>& t) {
    return t && !t->empty();
}

void fillCircle(platform::GraphicsContext& ctx, platform::Point centre, double diameter,
                const platform::Color& c) {
    ctx.setFillColor(c);
    ctx.fillPath(platform::BezierPath::oval(
        Rect(centre.x - diameter / 2, centre.y - diameter / 2, diameter, diameter)));
}

void strokeLine(platform::GraphicsContext& ctx, platform::Point a, platform::Point b,
                const platform::Color& c) {
    platform::BezierPath line = platform::BezierPath::line(a, b);
    line.setLineWidth(1);
    ctx.setStrokeColor(c);
    ctx.strokePath(line);
}

// The height limit of 1e7 leaves room for the wrapped text to take as many lines as it needs. The
// width is raised to at least 1, so a column squeezed to zero or below can still be measured.
double measuredHeight(const std::string& text, const Font& font, double width) {
    platform::TextAttributes attrs;
    attrs.font = font;
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kWordWrapping;
    return platform::AttributedString(text, attrs).boundingRect({std::max(width, 1.0), 1e7}).height();
}

// The picture's bytes of a value; empty when it has none.
std::string pictureBytes(const Value& value) {  // NOLINT(misc-no-recursion)
    // The image inside a formatted value goes through this function again, and the recursion ends
    // at plain bytes or at a value that has none.
    if (value.isObject() && value.object()) {
        // A picture field's formatted value carries the picture's bytes.
        if (auto fv = std::dynamic_pointer_cast<data::ZEFormatValue>(value.object())) return pictureBytes(fv->image);
        return {};
    }
    if (value.type() == Value::Type::Bytes) {
        const auto& b = value.bytesValue();
        // The size is passed explicitly, so zero bytes inside the picture data are kept.
        return std::string(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return {};
}

}  // namespace

// ---- live news

ZELiveNewsCell::ZELiveNewsCell() {
    setTagName("newscell");
    paddingleft = 5;
    paddingright = 15;
    paddingtop = 0;
    paddingbottom = 0;
    horalign = 0;
    veralign = 0;
}

void ZELiveNewsCell::clearData() {
    ZETextCell::clearData();
    strDateTime.reset();
}

void ZELiveNewsCell::draw() {
    drawbg();
    // An item with a time but no text still gets its timeline step; with neither, just the
    // background is painted.
    if (!strDateTime && strText.empty()) return;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const double x = itemBox_.x(), y = itemBox_.y(), w = itemBox_.width(), h = itemBox_.height();
    const double L = static_cast<double>(lineLeftSpace);
    // The first row has nothing above it, so its line starts at the dot. With the default space of
    // 15 the dot's centre is at (x + 15, y + 15).
    if (rowIndex > 0) strokeLine(*ctx, {x + L, y}, {x + L, y + L}, kAccent);
    strokeLine(*ctx, {x + L, y + L}, {x + L, y + L + h}, kAccent);
    fillCircle(*ctx, {x + L, y + L}, 8, kAccent);
    // A wider circle at 30 percent opacity over the solid one makes a soft ring, 3 wide, around
    // the dot.
    fillCircle(*ctx, {x + L, y + L}, 14, kAccent.withAlpha(0.3));
    if (hasText(strDateTime)) {
        platform::TextAttributes attrs;
        attrs.font = Font::systemFont(15);
        attrs.foreground = kAccent;
        platform::AttributedString(*strDateTime, attrs)
            .drawInRect(
                *ctx,
                Rect(x + 2 * L + static_cast<double>(timeSpaceLeft), y + static_cast<double>(timeSpaceTop),
                     w - (2 * L + static_cast<double>(timeSpaceLeft)), static_cast<double>(timeHeight)));
    }
    // The text starts below the time. With the defaults, top is 20 + 6 + 2 = 28 and the left
    // offset is 2 * 15 + 4 = 34, so a 300 by 100 box leaves 266 by 66 for the text.
    const double top = static_cast<double>(timeHeight + timeSpaceTop + textTopSpace);
    drawText(strText,
             Rect(x + 2 * L + static_cast<double>(textSpaceLeft), y + top,
                  w - (2 * L + static_cast<double>(textSpaceLeft)),
                  h - (top + static_cast<double>(textBottmSpace))),
             important != 0 ? colorToInt(kAccent) : forecolor);
}

// Ignores the minimum passed in. The width has to match the one used in draw or the line breaks
// would differ: a 320 wide cell with the default paddings gives 320 - 5 - 15 - 30 - 4 = 266. The
// fixed spacing adds 6 + 20 + 2 + 6 = 34, so 40 high text needs 74 and an empty text 34.
int64_t ZELiveNewsCell::estimateHeight(int64_t) {
    const double width = bbox_.width() - paddingleft - paddingright -
                         2.0 * static_cast<double>(lineLeftSpace) - static_cast<double>(textSpaceLeft);
    const double text = strText.empty() ? 0 : measuredHeight(strText, textfont(), width);
    return static_cast<int64_t>(
        text + static_cast<double>(timeSpaceTop + timeHeight + textTopSpace + textBottmSpace));
}

// ---- finance news

ZEFinanceNewsCell::ZEFinanceNewsCell() {
    setTagName("financenewscell");
    forecolor = colorToInt(platform::Color::fromRGB255(50, 50, 50));
    paddingleft = 20;
    paddingright = 20;
    paddingtop = 16;
    paddingbottom = 16;
    veralign = 0;
    horalign = 0;
}

// Overwrites the picture limit, time width and bottom space with the values of the layout. Layouts
// 0 and 2 set timeWidth to 0, which makes calcItemBox measure it. Other flag values leave the
// spacings as they are.
void ZEFinanceNewsCell::setShowflag(int64_t flag) {
    showflag_ = flag;
    if (flag == 2) separatorLinecolor = platform::Color::fromRGB255(255, 120, 30);
    if (flag == 0 || flag == 2) {
        imageMaxHeight = 150;
        timeWidth = 0;
        textBottomSpace = 4;
    } else if (flag == 1) {
        imageMaxHeight = 100;
        timeWidth = 100;
        textBottomSpace = 10;
    }
    needcalc = true;
}

void ZEFinanceNewsCell::setImageLarge(const Value& value) { setPicture(value, true); }

void ZEFinanceNewsCell::setImageSmall(const Value& value) { setPicture(value, false); }

// The old image goes at once, so it cannot be shown for new data. The flag large serves as the
// array index: 0 is small, 1 is large. Empty bytes count as already taken, since there is nothing
// to wait for. The immediate look picks up a picture that is already decoded.
void ZEFinanceNewsCell::setPicture(const Value& value, bool large) {
    (large ? imageLarge_ : imageSmall_).reset();
    pictureBytes_[large] = pictureBytes(value);
    pictureTaken_[large] = pictureBytes_[large].empty();
    takeArrivedPictures();
    needcalc = true;
}

// Asks for each outstanding picture and returns whether one came in during this call. It is const,
// with mutable members, because the const getters and calcImageHeight call it as well. Callers
// that hold a layout must set needcalc when it returns true.
bool ZEFinanceNewsCell::takeArrivedPictures() const {
    bool arrived = false;
    for (const bool large : {false, true}) {
        if (pictureTaken_[large]) continue;
        // The callback holds the view weakly, so a pending decode does not keep a closed view
        // alive.
        std::weak_ptr<widgets::ZEUIView> view = ownerView;
        const platform::Picture picture = platform::pictureFromBytes(pictureBytes_[large], [view] {
            if (auto v = view.lock()) v->setNeedsDisplay(true);
        });
        // Still decoding: the slot stays open and is asked for again at the next call.
        if (!picture.decoded) continue;
        (large ? imageLarge_ : imageSmall_) = picture.image;
        // Set even if the picture has no image, so bytes that give none are not tried again.
        pictureTaken_[large] = true;
        arrived = true;
    }
    return arrived;
}

void ZEFinanceNewsCell::clearData() {
    ZETextCell::clearData();
    strDateTime.reset();
    abstract.reset();
    imageLarge_.reset();
    imageSmall_.reset();
    pictureBytes_[0].clear();
    pictureBytes_[1].clear();
    // With the bytes gone there is nothing to wait for, so later polls skip both slots.
    pictureTaken_[0] = pictureTaken_[1] = true;
    important = 0;
}

std::string ZEFinanceNewsCell::description() const {
    return fmt::format("{} {}", strDateTime.value_or("(null)"), strText);
}

// The taller picture decides, up to imageMaxHeight: heights 60 and 90 give 90, while 90 and 400
// with a limit of 150 give 150. Zero means there is no picture to lay out.
int64_t ZEFinanceNewsCell::calcImageHeight() const {
    takeArrivedPictures();
    if (!imageLarge_ && !imageSmall_) return 0;
    int64_t h = 0;
    for (const auto* img : {&imageLarge_, &imageSmall_})
        if (*img) h = std::max(h, static_cast<int64_t>((*img)->size().height));
    return std::min(h, imageMaxHeight);
}

// The abstract takes precedence over the cell text. The site name is appended in full-width
// brackets, as in "A（B）", except for one fixed name.
std::string ZEFinanceNewsCell::rowText(bool withSite) const {
    std::string text = hasText(abstract) ? *abstract : strText;
    if (withSite && hasText(sitename) && *sitename != "Zelk资讯")
        text = fmt::format("{}（{}）", text, *sitename);
    return text;
}

double ZEFinanceNewsCell::textHeight(const std::optional<std::string>& text, const Font& font,
                                     double width) const {
    if (!text) return 0;
    return measuredHeight(*text, font, width);
}

// Places the pictures below the title, so rcTitle_ has to be final before the call. Both are
// scaled to the same height: a 300 by 200 picture at height 150 becomes 225 wide. With two
// pictures the small one comes first and the large one starts imageSpace to its right; with one,
// rcImage2_ stays empty.
void ZEFinanceNewsCell::layoutPictures() {
    const auto first = firstImage();
    const double H = static_cast<double>(calcImageHeight());
    if (!first || H <= 0) return;
    const platform::Size s = first->size();
    rcImage_ = Rect(rcTitle_.x(), rcTitle_.y() + rcTitle_.height() + static_cast<double>(textBottomSpace),
                    s.height > 0 ? s.width * H / s.height : 0, H);
    if (imageLarge_ && imageSmall_) {
        const platform::Size q = imageLarge_->size();
        rcImage2_ = Rect(rcImage_.x() + rcImage_.width() + static_cast<double>(imageSpace), rcImage_.y(),
                         q.height > 0 ? q.width * H / q.height : 0, H);
    }
}

void ZEFinanceNewsCell::calcItemBox() {
    // Must come before the base call, so that needcalc is already set when the base lays out.
    if (takeArrivedPictures()) needcalc = true;
    ZETextCell::calcItemBox();
    if (!fontTitle_) fontTitle_ = textfont().withSize(textfont().pointSize() * 1.3);
    // Emptied first, because draw and the hit test take an empty rectangle to mean that the
    // element is absent.
    rcImage_ = rcImage2_ = rcTitle_ = rcAbstract_ = rcDatetime_ = rcLine_ = Rect();
    // The width of a sample text is rounded up: 37.4 becomes 38. The result is kept in timeWidth,
    // so it is not measured again until setShowflag puts it back to 0.
    if (timeWidth <= 0) timeWidth = static_cast<int64_t>(getTextArea("00-00-", textfont()).width + 1);
    const Rect IB = itemBox_, B = bbox_;
    const double tw = static_cast<double>(timeWidth);
    if (showflag_ == 0 || showflag_ == 2) {
        const double dtH = textHeight(strDateTime, textfont(), tw);
        // The time is centred in the row in layout 0, or when it is too tall for the item box: 20
        // high in a 60 high cell starts 20 down. Otherwise it sits at the top.
        if (showflag_ == 0 || dtH > IB.height())
            rcDatetime_ = Rect(IB.x(), B.y() + (B.height() - dtH) / 2, tw, dtH);
        else
            rcDatetime_ = Rect(IB.x(), IB.y(), tw, dtH);
        const std::string text = rowText(showflag_ == 0);
        if (showflag_ == 0) {
            // With an item box 400 wide and a time 60 wide, the default spaces leave 400 - 48 - 60
            // = 292 for the title, starting 76 from the left.
            const double W = IB.width() - static_cast<double>(textLeftSpace + textRightSpace) - tw;
            rcTitle_ = Rect(IB.x() + static_cast<double>(textLeftSpace) + tw,
                            IB.y() + static_cast<double>(textTopSpace), W, textHeight(text, textfont(), W));
            if (ellipsis && rcTitle_.height() > IB.height()) rcTitle_.size.height = IB.height();
            // A picture needs the space below the title, so vertical centring applies just to rows
            // without one.
            if (calcImageHeight() > 0)
                layoutPictures();
            else if (veralign == 1)
                rcTitle_.origin.y = IB.y() + (IB.height() - rcTitle_.height()) / 2;
            // Beside a title at least as tall, the time lines up with the title's top; beside a
            // shorter one it stays centred.
            if (rcTitle_.height() >= rcDatetime_.height()) rcDatetime_.origin.y = rcTitle_.y();
        } else {
            // The timeline column is 12 wide and spans the full cell height, not the item box, so
            // that it also covers the paddings. For a 400 wide box and a 60 wide time, the title
            // starts at 32 + 60 + 12 = 104 and is 264 wide, which leaves the right space of 32.
            rcLine_ = Rect(IB.x() + tw + static_cast<double>(textLeftSpace), B.y(), 12, B.height());
            const double W = IB.width() - 2.0 * static_cast<double>(textLeftSpace) -
                             static_cast<double>(textRightSpace) - tw - 12;
            rcTitle_ = Rect(IB.x() + 2.0 * static_cast<double>(textLeftSpace) + tw + 12,
                            IB.y() + static_cast<double>(textTopSpace), W, textHeight(text, textfont(), W));
            if (calcImageHeight() > 0) layoutPictures();
        }
    } else if (showflag_ == 1) {
        // cx and cy are the corner of the next text block, and lh is the height of the last text
        // measured. The picture has a fixed width here, so 290 by 200 becomes 145 by 100 and the
        // text moves 145 + 16 = 161 to the right.
        double cx = IB.x(), cy = IB.y(), lh = 0;
        if (auto first = firstImage()) {
            const platform::Size s = first->size();
            rcImage_ = Rect(IB.x(), IB.y(), static_cast<double>(imageWidth),
                            s.width > 0 ? static_cast<double>(imageWidth) * s.height / s.width : 0);
            cx = IB.x() + static_cast<double>(imageWidth + textLeftSpace);
        }
        const double Wt =
            std::trunc(B.x() + B.width() - cx - paddingright - static_cast<double>(textRightSpace));
        if (!strText.empty()) {
            lh = getTextArea(strText, *fontTitle_).height;
            rcTitle_ = Rect(cx, cy, Wt, lh);
            cy += lh + static_cast<double>(textBottomSpace);
        }
        if (hasText(abstract)) {
            const platform::Size a = getTextArea(*abstract, textfont());
            lh = a.height;
            // An abstract that does not fit on one line gets the height of two, however long it
            // is: 500 wide and 14 high in a 300 wide column gives 28.
            rcAbstract_ = Rect(cx, cy, Wt, Wt < a.width ? 2 * a.height : a.height);
            cy += rcAbstract_.height() + static_cast<double>(textBottomSpace);
        }
        if (hasText(strDateTime)) rcDatetime_ = Rect(cx, cy, Wt, lh);
    }
}

// Paints the dot and line of layout 2. With a column 12 wide, the outer dot is 12 across and
// starts 4 below the title's top, and the inner one is 6 across in a darker shade. In row 0 the
// line begins at the dot's centre, 4 + 6 = 10 below the title's top; other rows draw it from the
// cell's top.
void ZEFinanceNewsCell::drawLine() {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx || !separatorLinecolor) return;
    const double d = rcLine_.width();
    const Rect R(rcLine_.x(), rcTitle_.y() + d / 3, d, d);
    ctx->setFillColor(separatorLinecolor->withAlpha(0.5));
    ctx->fillPath(platform::BezierPath::roundedRect(R, d / 2, d / 2));
    const Rect inner = R.insetBy(d / 4, d / 4);
    const auto& c = *separatorLinecolor;
    ctx->setFillColor(platform::Color(c.red() * 0.7, c.green() * 0.7, c.blue() * 0.7));
    ctx->fillPath(platform::BezierPath::roundedRect(inner, inner.width() / 2, inner.height() / 2));
    const double x = rcLine_.x() + d / 2;
    const double from = rowIndex != 0 ? rcLine_.y() : rcTitle_.y() + d / 3 + d / 2;
    platform::BezierPath line = platform::BezierPath::line({x, from}, {x, rcLine_.y() + rcLine_.height()});
    ctx->setStrokeColor(c);
    ctx->strokePath(line);
}

void ZEFinanceNewsCell::draw() {
    // A finished decode triggers this redraw, so the picture is collected and the layout run again
    // before the rectangles are used.
    if (takeArrivedPictures()) needcalc = true;
    drawbg();
    calcItemBox();
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const double dy = fontsize() >= 7 ? -1.5 : 0;
    auto drawIn = [&](const std::optional<platform::AttributedString>& text, const Rect& r) {
        if (text && !r.isEmpty()) text->drawInRect(*ctx, r);
    };
    if (showflag_ == 0 || showflag_ == 2) {
        const uint64_t C = important != 0 ? colorToInt(importantcolor) : forecolor;
        drawIn(buildAttribute(strDateTime.value_or(""), C, textfont()),
               showflag_ == 0 ? rcDatetime_.offsetBy(0, dy) : rcDatetime_);
        if (showflag_ == 2 && !rcLine_.isEmpty()) drawLine();
        drawIn(buildAttribute(rowText(showflag_ == 0), C, textfont()), rcTitle_.offsetBy(0, dy));
        if (!rcImage_.isEmpty() || !rcImage2_.isEmpty()) {
            ctx->save();
            // Cuts the pictures off at the title's width: two of 225 with a gap of 3 need 453, of
            // which a 292 wide title shows 292. The saved state has to be restored, or the clip
            // would also hide the separator drawn later.
            ctx->clipToRect(Rect(rcImage_.x(), rcImage_.y(), rcTitle_.width(), rcImage_.height()));
            if (auto first = firstImage(); first && !rcImage_.isEmpty()) first->drawInRect(*ctx, rcImage_);
            if (imageLarge_ && !rcImage2_.isEmpty()) imageLarge_->drawInRect(*ctx, rcImage2_);
            ctx->restore();
        }
    } else if (showflag_ == 1) {
        if (auto first = firstImage(); first && !rcImage_.isEmpty()) first->drawInRect(*ctx, rcImage_);
        drawIn(buildAttribute(strText, colorToInt(titlecolor), textfont().withSize(titlefontsize)),
               rcTitle_.offsetBy(0, titlefontsize >= 7 ? -1.5 : 0));
        drawIn(buildAttribute(abstract.value_or(""), forecolor, textfont()), rcAbstract_.offsetBy(0, dy));
        // The alignment is switched to 2 just while the time text is built and put back at once,
        // so the other texts and later draws keep the cell's own setting.
        const int8_t align = horalign;
        horalign = 2;
        auto dt = buildAttribute(strDateTime.value_or(""), colorToInt(datetimecolor), textfont());
        horalign = align;
        drawIn(dt, rcDatetime_.offsetBy(0, dy));
    }
    // Layout 2 uses this colour for its timeline instead and gets no line at the bottom.
    if ((showflag_ == 0 || showflag_ == 1) && separatorLinecolor) {
        const double y = bbox_.y() + bbox_.height();
        strokeLine(*ctx, {bbox_.x() + paddingleft, y}, {bbox_.x() + bbox_.width() - paddingright, y},
                   *separatorLinecolor);
    }
}

int64_t ZEFinanceNewsCell::estimateHeight(int64_t minimum) {
    if (takeArrivedPictures()) needcalc = true;
    // The heights below are read from the rectangles, so the layout has to be current. With a
    // picture, layouts 0 and 2 end at its bottom edge: 50 down and 150 high plus 16 padding gives
    // 216. Without one, the taller of title and time counts, so 40 gives 72.
    calcItemBox();
    const bool picture = !rcImage_.isEmpty();
    int64_t h = 0;
    if (showflag_ == 0 || showflag_ == 2) {
        h = picture ? static_cast<int64_t>(rcImage_.y() - bbox_.y() + rcImage_.height()) + paddingbottom
                    : static_cast<int64_t>(std::max(rcTitle_.height(), rcDatetime_.height())) + paddingtop +
                          paddingbottom;
    } else {
        // Here the picture stands beside the text, so its own height plus the paddings is used:
        // 100 gives 132. Without one, the time is the last block and its bottom edge decides.
        h = picture
                ? static_cast<int64_t>(rcImage_.height()) + paddingtop + paddingbottom
                : static_cast<int64_t>(rcDatetime_.y() - bbox_.y() + rcDatetime_.height()) + paddingbottom;
    }
    return std::max(h, minimum);
}

// Records what was hit: 0 and 1 for the pictures, 100 for the rest of the cell, -1 for outside.
// The pictures are tested first because the test against the whole cell would otherwise claim
// their points.
bool ZEFinanceNewsCell::pointInClickArea(const platform::Point& p) {
    clickAreaIndex_ = -1;
    if (!rcImage_.isEmpty() && rcImage_.contains(p))
        clickAreaIndex_ = 0;
    else if (!rcImage2_.isEmpty() && rcImage2_.contains(p))
        clickAreaIndex_ = 1;
    else if (bbox_.contains(p))
        clickAreaIndex_ = 100;
    return clickAreaIndex_ != -1;
}

std::optional<std::vector<Rect>> ZEFinanceNewsCell::getCursorRect() {
    std::vector<Rect> out;
    if (!rcImage_.isEmpty()) out.push_back(rcImage_);
    if (!rcImage2_.isEmpty()) out.push_back(rcImage2_);
    // Without pictures the result is nullopt rather than an empty list.
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace cells
