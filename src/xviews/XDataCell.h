// The text cell the data panel paints a caption or a value with: its owner calls it once per redraw
// with the frame. Plain drawing (captions) colours the text from the cell's own colours; data drawing
// (values) from a data colour record and the value's cell flags (rise, fall, no value, arrows, no
// access) and its change counter. It also draws and hit-tests the designer's small border and
// alignment editor. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"
#include "xviews/XListColors.h"

namespace platform {
class Color;
class Image;
class View;
}  // namespace platform

namespace xviews {

class XDataCell : public platform::Object {
    HX_OBJECT(platform::Object)

    // Options of masks.
    enum : int64_t {
        kHidden = 0x1,
        kDrawForeground = 0x2,
        kDrawBackground = 0x4,
        kBorderTop = 0x10,
        kBorderBottom = 0x20,
        kBorderLeft = 0x40,
        kBorderRight = 0x80,
        kAlignmentMask = 0xF00,
        kAlignRight = 0x100,
        kAlignCenter = 0x200,
        kDefaultFont = 0x10000,
        kAutoSizeFont = 0x20000,
        kChangedSeen = 0x300000,
        kNoChangeOutline = 0xC00000,
    };

    XDataCell() = default;

    void setDefaultFont(const std::optional<platform::Font>& font, int64_t foreground) {
        defaultFont_ = font;
        defaultForeground_ = foreground;
    }
    void setSDBColor(const ZEUIColor_SDB* color) { sdbColor_ = color; }
    // The cell's change counter inside a received table's counter buffer; null for none.
    void setTimerChangeCount(const int8_t* counter) { changeCount_ = counter; }
    const int8_t* timerChangeCount() const { return changeCount_; }

    void drawWithFrame(const platform::Rect& frame);
    void drawWithFrame(const platform::Rect& frame, const ZEUIColor_SDB* color);
    // The text in white, without background or borders.
    void highlight(const platform::Rect& frame);
    void drawCell(const platform::Rect& frame, const platform::Color& color);
    // The font scaled so that the text fills the rectangle (it may grow).
    static platform::Font calcAutosizeFont(const std::string& text, const platform::Font& font,
                                           const platform::Rect& rect);
    void setCellPropertyTo(const XDataCell& other);
    void drawMasksInRect(const platform::Rect& rect, const platform::Rect& alignment,
                         const std::shared_ptr<platform::Image>& image);
    bool hittestMasks(const platform::Rect& rect, const platform::Rect& alignment, const platform::Point& p);
    // The font text is drawn with.
    platform::Font cellFont() const;

    std::string title;
    bool highlighted = false;
    int8_t dataFlags = 0;
    int8_t dataFlag = 0;
    int64_t masks = 0;
    int64_t gridColor = 0xFF080808;
    int64_t background = 0xFFFFFFFF;
    int64_t foreground = 0xFF000000;
    int64_t dataType = 0;
    std::optional<std::string> fontName;
    int64_t fontSize = 0;
    int64_t changedCount = 0;

    int64_t defaultForeground() const { return defaultForeground_; }
    const ZEUIColor_SDB* sdbColor() const { return sdbColor_; }

  private:
    void drawBackgroundAndBorders(const platform::Rect& frame);

    std::optional<platform::Font> defaultFont_;
    int64_t defaultForeground_ = 0;
    const int8_t* changeCount_ = nullptr;
    const ZEUIColor_SDB* sdbColor_ = nullptr;
};

// Colour integer (red low byte, alpha high byte) to a drawing colour.
platform::Color colorFromInteger(int64_t value);

}  // namespace xviews
