#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"
#include "widgets/ZEBaseDefine.h"

namespace platform {
class GraphicsContext;
}

namespace widgets {

// The common appearance attributes of every widget (font and size, text attributes, colours, layer
// border, drawn side border, rounded corners) and what the base class does with them. A widget class
// holds one and declares its attributes with declareAppearanceProperties, so page XML and style
// sheets reach them by name.
class ZEWidgetAppearance {
  public:
    // The page format's defaults: the named font "default" at 14 points, border width 1.
    ZEWidgetAppearance();
    // Nothing set: no font, size 0, border width 0 (a widget made from a frame alone has these).
    static ZEWidgetAppearance unset() { return ZEWidgetAppearance(Unset{}); }

    std::optional<platform::Font> font;
    double fontsize = 0;
    int64_t bold = 0;
    bool underline = false, italic = false, ellipsis = false, multiline = false;
    std::shared_ptr<ZETextAlignType> horalign, veralign;
    std::optional<platform::Color> backcolor, forecolor, disabledbackcolor, disabledforecolor;
    bool bordered = false;
    std::shared_ptr<ZEBordertype> bordertype;
    std::optional<platform::Color> bordercolor;
    double borderwidth = 0;
    bool needLayer = false;
    double cornerRadiusValue = 0;
    // Set after a template switch: the next draw fills the background once.
    bool needsClear = false;

    // Keeps the font's family and changes its size; without a font only the size is stored.
    void setFontsize(double size);
    // No name: only the size changes; else the font of that name and size.
    void setFontWithName(const std::optional<std::string>& name, double size);

    // Layer appearance, on the view's backing layer (made when needed).
    void setBackcolor(platform::View& view, std::optional<platform::Color> color);
    void setBordered(platform::View& view, bool on);
    void setBordercolor(platform::View& view, std::optional<platform::Color> color);
    void setBorderwidth(platform::View& view, double width);
    // Once, at initialisation: a radius above 0.1 gives the view a layer that clips to round corners.
    void applyCornerRadius(platform::View& view);

    // The start of the widget's drawRect: fills the bounds with backcolor once after a template switch.
    void drawBackground(platform::View& view, platform::GraphicsContext& ctx);
    // Strokes the sides of bordertype in bordercolor at borderwidth.
    void drawBorder(const platform::Rect& bounds, platform::GraphicsContext& ctx) const;

    // Text with the widget's underline, bold, italic, alignment and line breaking; none for no text.
    // Without a font the text takes the named font "default" at fontsize.
    std::shared_ptr<platform::AttributedString> buildAttribute(const std::string& text,
                                                               const std::optional<platform::Color>& back,
                                                               const std::optional<platform::Color>& fore,
                                                               const platform::Font& font) const;
    std::shared_ptr<platform::AttributedString> buildAttribute(const std::string& text) const;

    // After a style was set: redraw unless hidden.
    static void viewDidSetFrameStyle(platform::View& view);

  private:
    struct Unset {};
    explicit ZEWidgetAppearance(Unset) {}
};

// Declares the appearance attributes on a view class C that answers `ZEWidgetAppearance& appearance()`
// and stores through `setAttribute` (compares, tells observers, redraws). The class declares its own
// "viewDidSetFrameStyle" method (style application calls it by name) and lets it end in
// ZEWidgetAppearance::viewDidSetFrameStyle.
template <class C>
void declareAppearanceProperties(platform::ClassBuilder<C>& c) {
    using platform::Color;
    using OptColor = std::optional<Color>;
    c.property(
        "font", [](C& v) { return v.appearance().font; },
        [](C& v, std::optional<platform::Font> f) {
            if (f) v.setAttribute("fontsize", v.appearance().fontsize, f->pointSize());
            v.setAttribute("font", v.appearance().font, std::move(f));
        });
    c.property(
        "fontsize", [](C& v) { return v.appearance().fontsize; },
        [](C& v, double s) {
            std::optional<platform::Font> font = v.appearance().font;
            if (font) font = font->withSize(s);
            v.setAttribute("fontsize", v.appearance().fontsize, s);
            v.setAttribute("font", v.appearance().font, std::move(font));
        });
#define HX_APPEARANCE_FIELD(NAME, TYPE)                  \
    c.property(                                          \
        #NAME, [](C& v) { return v.appearance().NAME; }, \
        [](C& v, TYPE x) { v.setAttribute(#NAME, v.appearance().NAME, std::move(x)); })
    HX_APPEARANCE_FIELD(bold, int64_t);
    HX_APPEARANCE_FIELD(underline, bool);
    HX_APPEARANCE_FIELD(italic, bool);
    HX_APPEARANCE_FIELD(ellipsis, bool);
    HX_APPEARANCE_FIELD(multiline, bool);
    HX_APPEARANCE_FIELD(horalign, std::shared_ptr<ZETextAlignType>);
    HX_APPEARANCE_FIELD(veralign, std::shared_ptr<ZETextAlignType>);
    HX_APPEARANCE_FIELD(forecolor, OptColor);
    HX_APPEARANCE_FIELD(disabledbackcolor, OptColor);
    HX_APPEARANCE_FIELD(disabledforecolor, OptColor);
    HX_APPEARANCE_FIELD(bordertype, std::shared_ptr<ZEBordertype>);
    HX_APPEARANCE_FIELD(needLayer, bool);
    HX_APPEARANCE_FIELD(cornerRadiusValue, double);
#undef HX_APPEARANCE_FIELD
    // These also put the value on the layer.
    c.property(
        "backcolor", [](C& v) { return v.appearance().backcolor; },
        [](C& v, OptColor x) {
            if (v.setAttribute("backcolor", v.appearance().backcolor, x)) v.appearance().setBackcolor(v, x);
        });
    c.property(
        "bordered", [](C& v) { return v.appearance().bordered; },
        [](C& v, bool x) {
            if (v.setAttribute("bordered", v.appearance().bordered, x)) v.appearance().setBordered(v, x);
        });
    c.property(
        "bordercolor", [](C& v) { return v.appearance().bordercolor; },
        [](C& v, OptColor x) {
            if (v.setAttribute("bordercolor", v.appearance().bordercolor, x))
                v.appearance().setBordercolor(v, x);
        });
    c.property(
        "borderwidth", [](C& v) { return v.appearance().borderwidth; },
        [](C& v, double x) {
            if (v.setAttribute("borderwidth", v.appearance().borderwidth, x))
                v.appearance().setBorderwidth(v, x);
        });
}

}  // namespace widgets
