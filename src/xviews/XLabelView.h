// The text label of designed dock panels: one line of its title with an optional fill and border lines,
// in its own font or with the size fitted to its box. It sends no query; its key/value entries only
// change when an x-action arrives. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "xbase/XView.h"

namespace xviews {

// Colour integers: red in the low byte, alpha in the high one.
struct XLabelViewColor {
    int64_t foreground, background, borderColor;
};
// Light colours for schemes 0 and 10, dark ones for every other number; new labels copy them.
void SetXLabelColorScheme(int64_t scheme);
XLabelViewColor& applicationLabelColor();

class XLabelView : public xbase::XView {
    HX_OBJECT(xbase::XView)

    enum : int64_t {
        kFillBackground = 0x4,
        kBorderTop = 0x10,
        kBorderBottom = 0x20,
        kBorderLeft = 0x40,
        kBorderRight = 0x80,
        kBorders = 0xF0,
        kAlignRight = 0x100,
        kAlignCenter = 0x200,
        kAutoSizeFont = 0x20000,
    };

    XLabelView();

    void initSql() override {}
    void querySQL() override {}
    void doQuery(const data::ZEQueryModel&) override {}
    void drawRect(const platform::Rect& dirtyRect) override;
    // The font that makes the text touch the rectangle in one dimension; an empty text gets none.
    platform::TextAttributes calcAutosizeFontAttr(const std::string& text, const platform::Rect& rect) const;
    // The attributes the title is drawn with in the text box.
    platform::TextAttributes titleAttributes(const platform::Rect& textBox) const;

    bool useSystemColorScheme = true;
    int64_t styleMask = kAutoSizeFont;
    std::string title = "Label";
    std::string stringFontName = "Helvetica Neue";
    double pointFontSize = 13.0;
    XLabelViewColor labelColor;
};

}  // namespace xviews
