/*
 * Saves and restores the rainbow bar's button records and paints the bar's pieces and the rows of
 * its overflow menu. A record passes through a keyed coder into a JSON list and back the same way,
 * with colours as texts. Painting does not read the records: it takes colours, font and texts from
 * a dictionary, where a missing colour means that the part is not drawn. Buttons, the drag image
 * and the menu rows share one formula for placing text vertically.
 */
#include "toolbars/ZERainbowBarButtonInfo.h"

#include "platform/foundation/Json.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/ValueCoding.h"
#include "platform/ui/Menu.h"

namespace toolbars {

using platform::Color;
using platform::Dictionary;
using platform::Point;
using platform::Rect;
using platform::Value;

HX_CLASS(ZERainbowBarButtonInfo) {}
HX_CLASS(ZEUIRainbowMenuItemView) {}

namespace {

// These keys are part of the saved form, so renaming one loses that colour in existing archives.
// Their order must match the fields in colorField, since both are indexed by the same number.
constexpr const char* kColorKeys[] = {"backcolor",       "forecolor",         "borderColor",
                                      "hoverbackcolor",  "hoverforecolor",    "hoverbordercolor",
                                      "pushdownbackcolor", "pushdownforecolor", "pushdownbordercolor"};

// The index must lie between 0 and 8; it is not checked. The pointer leads into the record itself,
// so writing through it sets the field.
std::optional<Color>* colorField(ZERainbowBarButtonInfo& r, int i) {
    std::optional<Color>* fields[] = {&r.backcolor,         &r.forecolor,         &r.borderColor,
                                      &r.hoverbackcolor,    &r.hoverforecolor,    &r.hoverbordercolor,
                                      &r.pushdownbackcolor, &r.pushdownforecolor, &r.pushdownbordercolor};
    return fields[i];
}

std::optional<Color> colorAt(const Dictionary& d, std::string_view key) {
    const Value v = d.objectForKey(key);
    // Only real colour values count here. A hex text is not converted, unlike in unarchiveColor.
    if (v.type() != Value::Type::Color) return std::nullopt;
    return v.color();
}

std::optional<std::string> textAt(const Dictionary& d, std::string_view key) {
    const Value v = d.objectForKey(key);
    if (!v.isString()) return std::nullopt;
    return v.stringValue();
}

// Colours archive as "#aarrggbb" texts, the form every saved colour of the terminal has.
Value archiveColor(const std::optional<Color>& c) {
    return c ? Value(platform::coding::colorToHexString(*c)) : Value();
}

std::optional<Color> unarchiveColor(const Value& v) {
    if (v.type() == Value::Type::Color) return v.color();
    if (!v.isString()) return std::nullopt;
    return platform::coding::colorWithHexString(v.stringValue());
}

platform::TextAttributes textAttributes(const Color& color, const platform::Font& font) {
    platform::TextAttributes attrs;
    attrs.font = font;
    attrs.foreground = color;
    attrs.paragraph.alignment = platform::TextAlignment::kCenter;
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
    return attrs;
}

void fillRounded(platform::GraphicsContext& ctx, const Rect& bounds, const Color& fill,
                 const std::optional<Color>& border, double radius) {
    // save and restore keep the clip and the colours from reaching whatever is drawn next.
    ctx.save();
    if (border) ctx.setStrokeColor(*border);
    ctx.setFillColor(fill);
    const auto path = platform::BezierPath::roundedRect(bounds, radius, radius);
    ctx.clipToPath(path);
    ctx.fillPath(path);
    // The clip cuts off the border's outer half.
    if (border) ctx.strokePath(path);
    ctx.restore();
}

void drawButtonText(platform::GraphicsContext& ctx, const Dictionary& info, const Color& color,
                    const Rect& rect) {
    const auto title = textAt(info, "title"), shortcut = textAt(info, "shortcut");
    // Both texts must be present, though either may be empty. A button without a shortcut entry
    // gets no text at all.
    if (!title || !shortcut) return;
    const platform::Font font = info.objectForKey("font").font();
    platform::AttributedString(*shortcut + " " + *title, textAttributes(color, font)).drawInRect(ctx, rect);
}

}  // namespace

// ---- record

void ZERainbowBarButtonInfo::encodeWithCoder(data::ZEKeyedCoder& coder) const {
    coder.encodeText(title, "title");
    coder.encodeText(shortCut, "shortCut");
    // The radius is cut to single precision here and again on reading, so a value such as 0.1
    // changes slightly on the first save and then stays the same.
    coder.encodeDouble(static_cast<double>(static_cast<float>(cornerRadiusValue)), "cornerRadiusValue");
    // colorField wants a mutable record; the cast is sound because the loop only reads the fields.
    auto& self = const_cast<ZERainbowBarButtonInfo&>(*this);
    for (int i = 0; i < 9; ++i) coder.encodeObject(archiveColor(*colorField(self, i)), kColorKeys[i]);
}

void ZERainbowBarButtonInfo::initWithCoder(const data::ZEKeyedCoder& coder) {
    title = coder.decodeText("title");
    shortCut = coder.decodeText("shortCut");
    const Value radius = coder.decodeObject("cornerRadiusValue");
    // A radius that is not a number reads as 0, which means square corners.
    cornerRadiusValue = radius.isNumber() ? static_cast<double>(static_cast<float>(radius.doubleValue())) : 0;
    for (int i = 0; i < 9; ++i) *colorField(*this, i) = unarchiveColor(coder.decodeObject(kColorKeys[i]));
    // The command id and the mouse state are not archived, so a restored record starts without an
    // id and in the normal state.
    cmdid.reset();
    mouseStatus = "normal";
}

namespace {
platform::Json toJson(const Value& v) {
    if (v.isString()) return platform::Json(v.stringValue());
    if (v.isNumber()) return platform::Json(v.doubleValue());
    // Other kinds of value become JSON null. Encoded records need only texts and numbers, because
    // their colours are already hex texts.
    return platform::Json();
}
}  // namespace

std::string ZERainbowBarButtonInfo::archiveList(const std::vector<std::shared_ptr<ZERainbowBarButtonInfo>>& records) {
    platform::Json list = platform::Json::array();
    for (const auto& r : records) {
        // Null records are left out, so the saved list can be shorter than the given one. Unset
        // colours are nil and get no key in their entry.
        if (!r) continue;
        data::ZEKeyedCoder coder;
        r->encodeWithCoder(coder);
        platform::Json entry = platform::Json::object();
        for (const auto& [key, value] : coder.entries())
            if (!value.isNil()) entry[key] = toJson(value);
        list.push_back(std::move(entry));
    }
    return platform::jsonText(list);
}

std::optional<std::vector<std::shared_ptr<ZERainbowBarButtonInfo>>> ZERainbowBarButtonInfo::unarchiveList(
    std::string_view bytes) {
    auto json = platform::parseJson(bytes);
    // No result means unreadable text, while an empty array is a valid, empty list.
    if (!json || !json->is_array()) return std::nullopt;
    std::vector<std::shared_ptr<ZERainbowBarButtonInfo>> out;
    for (const auto& entry : *json) {
        // One entry that is not an object rejects the whole list, so the caller never gets part of
        // it.
        if (!entry.is_object()) return std::nullopt;
        Dictionary d;
        // Members that are neither text nor number are dropped, and initWithCoder then treats them
        // like absent keys.
        for (const auto& [key, value] : entry.items()) {
            if (value.is_string()) d.setObject(Value(value.get<std::string>()), key);
            else if (value.is_number()) d.setObject(Value(value.get<double>()), key);
        }
        auto record = std::make_shared<ZERainbowBarButtonInfo>();
        record->initWithCoder(data::ZEKeyedCoder(std::move(d)));
        out.push_back(std::move(record));
    }
    return out;
}

// ---- drawing

std::pair<double, double> rainbowTextRect(double h, double pt) {
    // For a height of 30 and a 12-point font this gives 9 - 2.64 = 6.36 as the top and 23.64 as
    // the height, so the rectangle always ends at the lower edge. A font larger than the row makes
    // the top negative.
    const double y = (h - pt) * 0.5 - 0.22 * pt;
    return {y, h - y};
}

Rect rainbowButtonTextRect(const Rect& bounds, double pt) {
    auto [y, h] = rainbowTextRect(bounds.height(), pt);
    // Only the top moves and the height stays: in the 30 by 12 example the top goes from 6.36 to
    // 4.06. Fonts under 7 points move by 0.8 alone.
    y -= (pt >= 7 ? 1.5 : 0) + 0.8;
    return Rect(bounds.x(), bounds.y() + y, bounds.width(), h);
}

void drawRainbowLayer(platform::GraphicsContext& ctx, const Rect& bounds, int64_t kind, const Dictionary& info) {
    ctx.save();
    if (kind == kRainbowButton) {
        const std::string status = textAt(info, "mousestatus").value_or("");
        // The state picks a key prefix, so "mousedown" reads "pushdownbackcolor" and an unknown
        // state reads plain "backcolor". A missing hover or pressed colour does not fall back to
        // the normal one.
        const char* prefix = status == "mousedown" ? "pushdown" : status == "mousehover" ? "hover" : "";
        const std::string p = prefix;
        const auto fill = colorAt(info, p + "backcolor"), text = colorAt(info, p + "forecolor"),
                   border = colorAt(info, p + "bordercolor");
        // The border is drawn only together with a fill, but the text below does not depend on
        // either.
        if (fill) fillRounded(ctx, bounds, *fill, border, info.objectForKey("cornerRadiusValue").doubleValue());
        if (text)
            drawButtonText(ctx, info, *text,
                           rainbowButtonTextRect(bounds, info.objectForKey("font").font().pointSize()));
    } else if (kind == kRainbowLeftTip || kind == kRainbowRightTip) {
        const auto begin = colorAt(info, "notEntireShowTipBeginColor"),
                   end = colorAt(info, "notEntireShowTipEndColor");
        // Both tips use the same two colours; turning the angle by 180 degrees mirrors the right
        // one.
        if (begin && end) platform::Gradient(*begin, *end).drawInRect(ctx, bounds, kind == kRainbowLeftTip ? 0 : 180);
    } else if (kind == kRainbowMore) {
        const std::string status = textAt(info, "mousestatus").value_or("");
        std::optional<Color> fill, line;
        if (status == "mousehover") {
            fill = colorAt(info, "moreButtonHoverBackcolor");
            line = colorAt(info, "moreButtonHoverForecolor");
        } else if (status == "mousedown") {
            fill = colorAt(info, "moreButtonPushDownBackcolor");
            line = colorAt(info, "moreButtonPushDownForekcolor");
        } else {
            fill = colorAt(info, "moreButtonNormalBackcolor");
            line = colorAt(info, "moreButtonNormalForecolor");
        }
        // The more button's fill and line are independent: without a line colour both the frame
        // and the arrow are left out.
        if (fill) {
            ctx.setFillColor(*fill);
            ctx.fillRect(bounds);
        }
        if (line) {
            ctx.setStrokeColor(*line);
            ctx.setLineWidth(2);
            ctx.strokeRect(bounds);
            ctx.setLineWidth(1.5);
            const double w = bounds.width(), h = bounds.height(), x = bounds.x(), y = bounds.y();
            // The arrow's points are fractions of the bounds, so it scales with the button: at 20
            // by 20 they are (4, 8), (10, 14) and (16, 8) from its origin.
            ctx.strokePath(platform::BezierPath::polyline(
                {Point{x + 0.2 * w, y + 0.4 * h}, Point{x + 0.5 * w, y + 0.7 * h}, Point{x + 0.8 * w, y + 0.4 * h}},
                false));
        }
    } else if (kind == kRainbowSplit) {
        if (auto fill = colorAt(info, "backcolor")) {
            ctx.setFillColor(*fill);
            ctx.fillRect(bounds);
        }
    }
    ctx.restore();
}

// The mouse state is ignored, so a dragged button always shows its normal colours. Its text is
// placed by rainbowTextRect alone, without the extra lift a button in the bar gets.
void drawRainbowDragImage(platform::GraphicsContext& ctx, const Rect& bounds, const Dictionary& info) {
    ctx.save();
    if (auto fill = colorAt(info, "backcolor"))
        fillRounded(ctx, bounds, *fill, colorAt(info, "bordercolor"),
                    info.objectForKey("cornerRadiusValue").doubleValue());
    if (auto text = colorAt(info, "forecolor")) {
        auto [y, h] = rainbowTextRect(bounds.height(), info.objectForKey("font").font().pointSize());
        drawButtonText(ctx, info, *text, Rect(bounds.x(), bounds.y() + y, bounds.width(), h));
    }
    ctx.restore();
}

// ---- more-menu item view

void ZEUIRainbowMenuItemView::setHighLight(bool on) {
    // Repeated calls with the same state cause no repaint.
    if (highLight_ == on) return;
    highLight_ = on;
    setNeedsDisplay(true);
}

void ZEUIRainbowMenuItemView::drawRect(const Rect&) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    if (highLight_) {
        ctx->setFillColor(highlightBackColor);
        // The highlight starts 2 units before the view's origin and is 2 taller, so its far edge
        // stays on the view's own edge.
        ctx->fillRect(Rect(b.x(), b.y() - 2, b.width(), b.height() + 2));
    }
    platform::TextAttributes attrs;
    attrs.font = font;
    attrs.foreground = highLight_ ? highlightForeColor : foreColor;
    attrs.paragraph.alignment = platform::TextAlignment::kLeft;
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
    const double pt = font.pointSize();
    auto [sy, sh] = rainbowTextRect(b.height(), pt);
    // The shortcut column spans 15 to 65 and the title runs from 80 to the right edge. Either text
    // may be missing without moving the other.
    if (shortCut) platform::AttributedString(*shortCut, attrs).drawInRect(*ctx, Rect(15, sy, 50, sh));
    auto [ty, th] = rainbowTextRect(sh, pt);
    if (title) platform::AttributedString(*title, attrs).drawInRect(*ctx, Rect(80, ty, b.width() - 80, th));
}

void ZEUIRainbowMenuItemView::mouseUp(const platform::Event&) {
    // The action runs while the menu is still open; only then is tracking ended. The menu is held
    // weakly, so nothing is cancelled if it has already gone.
    if (action) action(index);
    if (auto menu = ownerMenu.lock()) menu->cancelTrackingWithoutAnimation();
}

}  // namespace toolbars
