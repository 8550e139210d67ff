/*
 * Turns a price direction or a flash step into a colour name, looks that name up in a style sheet
 * and, for directions, packs the result into one integer. The shell's user settings sit in one
 * shared holder, which starts with defaults and is read anew by each direction or locale question,
 * so an install takes effect at the next look-up. The rest keeps no state: it places an item in an
 * area, draws three glyphs in the current graphics context and splits or tests texts from lists.
 */
#include "cells/CellSupport.h"

#include <cmath>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "widgets/ZEColorManager.h"
#include "widgets/ZEWStyleSheet.h"

namespace cells {

using platform::Color;
using platform::Rect;

Color colorFromInt(uint64_t v) {
    return Color((v & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, ((v >> 16) & 0xff) / 255.0,
                 ((v >> 24) & 0xff) / 255.0);
}

uint64_t colorToInt(const std::optional<Color>& c) {
    if (!c) return 0;
    // A byte divided by 255 and multiplied back can land just under the whole number, so 1e-7 is
    // added before the cut: 127.99999999 becomes 128, while a component of 0.5 gives 127. The mask
    // keeps each component inside its own eight bits.
    auto byte = [](double v) { return static_cast<uint64_t>(static_cast<int64_t>(v * 255.0 + 1e-7)) & 0xff; };
    return byte(c->red()) | (byte(c->green()) << 8) | (byte(c->blue()) << 16) | (byte(c->alpha()) << 24);
}

namespace {

struct DefaultSettings final : CellUserSettings {
    int64_t riseFallColorType() const override { return 0; }
    int64_t languageType() const override { return 0; }
};

// The holder is built on first use, so a look-up made before the shell installs anything already
// finds the default settings.
std::shared_ptr<const CellUserSettings>& installed() {
    static std::shared_ptr<const CellUserSettings> settings = std::make_shared<DefaultSettings>();
    return settings;
}

std::string_view orData(std::string_view tag) {
    return tag.empty() ? std::string_view("data") : tag;
}

}  // namespace

void installCellUserSettings(std::shared_ptr<const CellUserSettings> settings) {
    // The holder never becomes null, which is what lets cellUserSettings() dereference it without
    // a check.
    installed() = settings ? std::move(settings) : std::make_shared<DefaultSettings>();
}

// The reference lasts only as long as the installed object: an install may drop its last owner, so
// ask again after one rather than keep it.
const CellUserSettings& cellUserSettings() {
    return *installed();
}

std::optional<std::string> localeIdentifier() {
    switch (cellUserSettings().languageType()) {
        case 0:
            return std::string("zh_CN");
        case 1:
            return std::string("en_US");
        default:
            return std::nullopt;
    }
}

std::optional<Color> ZECommonFunction::colorFromWss(const widgets::ZEWStyleSheet* sheet,
                                                    std::string_view object, std::string_view name) {
    if (object.empty() || name.empty()) return std::nullopt;
    return widgets::ZEColorManager::defaultInstance().colorWithObject(object, name, sheet);
}

uint64_t ZECommonFunction::getColorByUpdown(int8_t direction, const widgets::ZEWStyleSheet* sheet,
                                            std::string_view dataTag) {
    // With setting 0, direction -1 reads "up_fore" and 1 reads "down_fore"; any other setting
    // swaps the two. Other directions, 0 included, stay with "hold_fore".
    const bool swapped = cellUserSettings().riseFallColorType() != 0;
    std::string_view name = "hold_fore";
    if (direction == 1)
        name = swapped ? "up_fore" : "down_fore";
    else if (direction == -1)
        name = swapped ? "down_fore" : "up_fore";
    return colorToInt(colorFromWss(sheet, orData(dataTag), name));
}

namespace {

// Flash steps 2, 3 and 4 take the first, second and third of the names.
std::optional<Color> flashColor(int64_t step, const widgets::ZEWStyleSheet* sheet, std::string_view dataTag,
                                const std::string_view (&names)[3]) {
    // The range check also guards the array index: step 2 reads names[0] and step 4 reads
    // names[2].
    if (step < 2 || step > 4) return std::nullopt;
    return ZECommonFunction::colorFromWss(sheet, orData(dataTag), names[step - 2]);
}

}  // namespace

std::optional<Color> ZECommonFunction::getFlashBkgrndColor(int64_t step, const widgets::ZEWStyleSheet* sheet,
                                                           std::string_view dataTag) {
    static constexpr std::string_view kNames[] = {"flash_bkgnd1", "flash_bkgnd2", "flash_bkgnd3"};
    return flashColor(step, sheet, dataTag, kNames);
}

std::optional<Color> ZECommonFunction::getFlashBorderColor(int64_t step, const widgets::ZEWStyleSheet* sheet,
                                                           std::string_view dataTag) {
    static constexpr std::string_view kNames[] = {"flash_border1", "flash_border2", "flash_border3"};
    return flashColor(step, sheet, dataTag, kNames);
}

// Positions 1 to 4 cut the rest from one side: in a 100 by 20 area at the origin, a 16 by 16 item
// at position 1 with a gap of 4 sits at (0, 2) and leaves (20, 0, 80, 20). Position 0 and unknown
// ones leave the whole area as the rest, the latter with the item at the top left. Nothing is
// clamped, so item and gap should fit the area.
void ZECommonFunction::calcPositionInArea(const Rect& area, const platform::Size& item, uint8_t position,
                                          int64_t space, Rect* outItem, Rect* outOther) {
    const double x = area.x(), y = area.y(), W = area.width(), H = area.height();
    const double w = item.width, h = item.height, gap = static_cast<double>(space);
    // A corner item can give up either its column or its row. A wide area loses the column beside
    // the item; any other, a square included, loses the row above or below it.
    const bool wide = W > H;
    Rect it(x, y, w, h), other = area;
    switch (position) {
        case 0:
            it = Rect(x + (W - w) / 2, y + (H - h) / 2, w, h);
            break;
        case 1:
            it = Rect(x, y + (H - h) / 2, w, h);
            other = Rect(x + w + gap, y, W - w - gap, H);
            break;
        case 2:
            it = Rect(x + (W - w) / 2, y, w, h);
            other = Rect(x, y + h + gap, W, H - h - gap);
            break;
        case 3:
            it = Rect(x + W - w, y + (H - h) / 2, w, h);
            other = Rect(x, y, W - w - gap, H);
            break;
        case 4:
            it = Rect(x + (W - w) / 2, y + H - h, w, h);
            other = Rect(x, y, W, H - h - gap);
            break;
        case 5:  // top left
            it = Rect(x, y, w, h);
            other = wide ? Rect(x + w + gap, y, W - w - gap, H) : Rect(x, y + h + gap, W, H - h - gap);
            break;
        case 6:  // bottom left
            it = Rect(x, y + H - h, w, h);
            other = wide ? Rect(x + w + gap, y, W - w - gap, H) : Rect(x, y, W, H - h - gap);
            break;
        case 7:  // top right
            it = Rect(x + W - w, y, w, h);
            other = wide ? Rect(x, y, W - w - gap, H) : Rect(x, y + h + gap, W, H - h - gap);
            break;
        case 8:  // bottom right
            it = Rect(x + W - w, y + H - h, w, h);
            other = wide ? Rect(x, y, W - w - gap, H) : Rect(x, y, W, H - h - gap);
            break;
        default:
            break;
    }
    // Either result may be left out with a null pointer, as the short form below does for the
    // rest.
    if (outItem) *outItem = it;
    if (outOther) *outOther = other;
}

Rect ZECommonFunction::calcPositionInArea(const Rect& area, const platform::Size& item, uint8_t position) {
    Rect it;
    calcPositionInArea(area, item, position, 0, &it, nullptr);
    return it;
}

void DrawMinusBoxGlyph(uint64_t color, double x, double y, double w, double h) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // A corner radius of half the height rounds the ends fully. The bar stays h / 6 + 1 inside and
    // the stroke is h / 6 thick: in a 12 by 12 box it runs from x + 3 to x + 9, 2 thick. One
    // stroke draws box and bar together.
    platform::BezierPath path = platform::BezierPath::roundedRect(Rect(x, y, w, h), h / 2, h / 2);
    path.moveTo({x + h / 6 + 1, y + h / 2});
    path.lineTo({x + h - h / 6 - 1, y + h / 2});
    path.setLineWidth(h / 6);
    ctx->setStrokeColor(colorFromInt(color));
    ctx->strokePath(path);
}

void DrawUpArrowGlyph(uint64_t color, double x, double y, double w, double h) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // The outline runs from the tip down the left side and back up the right. The head fills the
    // upper half and the shaft is two fifths of the width: 10 by 10 gives a shaft from x + 3 to x
    // + 7.
    platform::BezierPath path;
    path.moveTo({x + w / 2, y});
    path.lineTo({x, y + h / 2});
    path.lineTo({x + w / 2 - w / 5, y + h / 2});
    path.lineTo({x + w / 2 - w / 5, y + h});
    path.lineTo({x + w / 2 + w / 5, y + h});
    path.lineTo({x + w / 2 + w / 5, y + h / 2});
    path.lineTo({x + w, y + h / 2});
    path.close();
    ctx->setFillColor(colorFromInt(color));
    ctx->fillPath(path);
}

void DrawDownArrowGlyph(uint64_t color, double x, double y, double w, double h) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // The up arrow mirrored top to bottom: the tip lies at y + h and the shaft fills the upper
    // half.
    platform::BezierPath path;
    path.moveTo({x + w / 2, y + h});
    path.lineTo({x, y + h / 2});
    path.lineTo({x + w / 2 - w / 5, y + h / 2});
    path.lineTo({x + w / 2 - w / 5, y});
    path.lineTo({x + w / 2 + w / 5, y});
    path.lineTo({x + w / 2 + w / 5, y + h / 2});
    path.lineTo({x + w, y + h / 2});
    path.close();
    ctx->setFillColor(colorFromInt(color));
    ctx->fillPath(path);
}

}  // namespace cells

namespace cells {

// Splitting comes first and keeps empty parts, so "a,,b" gives "a", "" and "b", and an empty text
// gives one empty part. The second pass trims before it drops, so a part made of blanks alone goes
// too when both flags are set.
std::vector<std::string> separatedByString(std::string_view text, std::string_view separator,
                                           bool deleteEmpty, bool trimSpace) {
    std::vector<std::string> parts;
    // An empty separator matches everywhere without moving the search on, so the loop below would
    // not end; the whole text counts as one part instead.
    if (separator.empty()) {
        parts.emplace_back(text);
    } else {
        size_t start = 0;
        for (;;) {
            const size_t at = text.find(separator, start);
            parts.emplace_back(
                text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
            if (at == std::string_view::npos) break;
            start = at + separator.size();
        }
    }
    const bool trim = trimSpace && separator != " ";
    std::vector<std::string> out;
    for (std::string& part : parts) {
        if (trim) {
            const size_t b = part.find_first_not_of(" \t\r\n\f\v");
            const size_t e = part.find_last_not_of(" \t\r\n\f\v");
            part = b == std::string::npos ? std::string() : part.substr(b, e - b + 1);
        }
        if (deleteEmpty && part.empty()) continue;
        out.push_back(std::move(part));
    }
    return out;
}

// "a.png" passes; "a" and "a." do not, nor does "v1.2/icon", where a slash after the last dot
// shows that the dot belongs to a folder.
bool isPictureFileName(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot + 1 < name.size() &&
           name.find('/', dot) == std::string_view::npos;
}

}  // namespace cells
