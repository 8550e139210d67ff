// What every cell uses of the application around it: the colour integer, the colour look-ups of the
// style sheets (rise and fall, flash), the placement rule, the three drawn glyphs, and the user
// settings the shell owns, behind a narrow interface the shell installs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace widgets {
class ZEWStyleSheet;
}

namespace cells {

// ---- the colour integer: red in the low byte, alpha in the high byte
platform::Color colorFromInt(uint64_t value);
// Each component times 255, truncated; no colour gives 0. The truncation allows for the float error of
// a byte divided by 255, so that every integer survives the round trip.
uint64_t colorToInt(const std::optional<platform::Color>& color);
// A text colour from a style sheet, else the cell's own: a sheet without the key never makes text
// invisible (no colour reads as 0, which is transparent).
inline uint64_t textColorOr(uint64_t color, uint64_t current) {
    return color != 0 ? color : current;
}

// ---- the user's settings the cells read (rise-and-fall colour type, language)
class CellUserSettings {
  public:
    virtual ~CellUserSettings() = default;
    // 0: rising values take "up_fore"; otherwise the two colours swap.
    virtual int64_t riseFallColorType() const = 0;
    // 0 Chinese, 1 English.
    virtual int64_t languageType() const = 0;
};
// None restores the defaults (0 and 0).
void installCellUserSettings(std::shared_ptr<const CellUserSettings> settings);
const CellUserSettings& cellUserSettings();
// "zh_CN" for language 0, "en_US" for 1, none otherwise.
std::optional<std::string> localeIdentifier();

// ---- colour look-ups; no sheet means the frame style sheet
class ZECommonFunction {
  public:
    // None for an empty object path or name, or when the sheet defines no such colour.
    static std::optional<platform::Color> colorFromWss(const widgets::ZEWStyleSheet* sheet,
                                                       std::string_view object, std::string_view name);
    // Direction -1, 0 or 1 under the object path ("data" when empty), as a colour integer; 0 when the
    // sheet has no such colour.
    static uint64_t getColorByUpdown(int8_t direction, const widgets::ZEWStyleSheet* sheet,
                                     std::string_view dataTag);
    // Flash steps 2, 3, 4 give the first, second and third flash colour; other steps none.
    static std::optional<platform::Color> getFlashBkgrndColor(int64_t step,
                                                              const widgets::ZEWStyleSheet* sheet,
                                                              std::string_view dataTag);
    static std::optional<platform::Color> getFlashBorderColor(int64_t step,
                                                              const widgets::ZEWStyleSheet* sheet,
                                                              std::string_view dataTag);

    // Places an item of the size in the area at a position (0 centre, 1 left, 2 top, 3 right, 4 bottom,
    // 5 to 8 the top-left, bottom-left, top-right and bottom-right corners) and gives the rest of the
    // area, less the gap, as the other rectangle.
    static void calcPositionInArea(const platform::Rect& area, const platform::Size& item, uint8_t position,
                                   int64_t space, platform::Rect* outItem, platform::Rect* outOther);
    static platform::Rect calcPositionInArea(const platform::Rect& area, const platform::Size& item,
                                             uint8_t position);
};

// ---- glyphs drawn in the current graphics context (flipped coordinates), colours as integers
// A pill-shaped box with a bar across: the "no permission" mark.
void DrawMinusBoxGlyph(uint64_t color, double x, double y, double w, double h);
// A block arrow pointing up (tip at the middle of the top edge) or down.
void DrawUpArrowGlyph(uint64_t color, double x, double y, double w, double h);
void DrawDownArrowGlyph(uint64_t color, double x, double y, double w, double h);

}  // namespace cells

namespace cells {

// Splits the text at the separator; deleteEmpty drops empty parts; trimSpace (with a separator other
// than a blank) trims white space from every part, and empty parts are dropped again afterwards.
// Whether a name in a picture list is a picture file (it has a non-empty file extension) rather than
// the alias of a named icon.
bool isPictureFileName(std::string_view name);

std::vector<std::string> separatedByString(std::string_view text, std::string_view separator,
                                           bool deleteEmpty, bool trimSpace);

}  // namespace cells
