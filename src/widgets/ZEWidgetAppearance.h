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
    // The size of the page format's default font.
    static constexpr double kDefaultFontSize = 14;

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
    c.declare({
        c.property(
            "font", [](C& v) { return v.appearance().font; },
            [](C& v, std::optional<platform::Font> f) {
                if (f) v.setAttribute("fontsize", v.appearance().fontsize, f->pointSize());
                v.setAttribute("font", v.appearance().font, std::move(f));
            }),
        c.property(
            "fontsize", [](C& v) { return v.appearance().fontsize; },
            [](C& v, double s) {
                std::optional<platform::Font> font = v.appearance().font;
                if (font) font = font->withSize(s);
                v.setAttribute("fontsize", v.appearance().fontsize, s);
                v.setAttribute("font", v.appearance().font, std::move(font));
            }),
        c.property(
            "bold", [](C& v) { return v.appearance().bold; },
            [](C& v, int64_t x) { v.setAttribute("bold", v.appearance().bold, std::move(x)); }),
        c.property(
            "underline", [](C& v) { return v.appearance().underline; },
            [](C& v, bool x) { v.setAttribute("underline", v.appearance().underline, std::move(x)); }),
        c.property(
            "italic", [](C& v) { return v.appearance().italic; },
            [](C& v, bool x) { v.setAttribute("italic", v.appearance().italic, std::move(x)); }),
        c.property(
            "ellipsis", [](C& v) { return v.appearance().ellipsis; },
            [](C& v, bool x) { v.setAttribute("ellipsis", v.appearance().ellipsis, std::move(x)); }),
        c.property(
            "multiline", [](C& v) { return v.appearance().multiline; },
            [](C& v, bool x) { v.setAttribute("multiline", v.appearance().multiline, std::move(x)); }),
        c.property(
            "horalign", [](C& v) { return v.appearance().horalign; },
            [](C& v, std::shared_ptr<ZETextAlignType> x) {
                v.setAttribute("horalign", v.appearance().horalign, std::move(x));
            }),
        c.property(
            "veralign", [](C& v) { return v.appearance().veralign; },
            [](C& v, std::shared_ptr<ZETextAlignType> x) {
                v.setAttribute("veralign", v.appearance().veralign, std::move(x));
            }),
        c.property(
            "forecolor", [](C& v) { return v.appearance().forecolor; },
            [](C& v, OptColor x) { v.setAttribute("forecolor", v.appearance().forecolor, std::move(x)); }),
        c.property(
            "disabledbackcolor", [](C& v) { return v.appearance().disabledbackcolor; },
            [](C& v, OptColor x) {
                v.setAttribute("disabledbackcolor", v.appearance().disabledbackcolor, std::move(x));
            }),
        c.property(
            "disabledforecolor", [](C& v) { return v.appearance().disabledforecolor; },
            [](C& v, OptColor x) {
                v.setAttribute("disabledforecolor", v.appearance().disabledforecolor, std::move(x));
            }),
        c.property(
            "bordertype", [](C& v) { return v.appearance().bordertype; },
            [](C& v, std::shared_ptr<ZEBordertype> x) {
                v.setAttribute("bordertype", v.appearance().bordertype, std::move(x));
            }),
        c.property(
            "needLayer", [](C& v) { return v.appearance().needLayer; },
            [](C& v, bool x) { v.setAttribute("needLayer", v.appearance().needLayer, std::move(x)); }),
        c.property(
            "cornerRadiusValue", [](C& v) { return v.appearance().cornerRadiusValue; },
            [](C& v, double x) {
                v.setAttribute("cornerRadiusValue", v.appearance().cornerRadiusValue, std::move(x));
            }),
        // These also put the value on the layer.
        c.property(
            "backcolor", [](C& v) { return v.appearance().backcolor; },
            [](C& v, OptColor x) {
                if (v.setAttribute("backcolor", v.appearance().backcolor, x))
                    v.appearance().setBackcolor(v, x);
            }),
        c.property(
            "bordered", [](C& v) { return v.appearance().bordered; },
            [](C& v, bool x) {
                if (v.setAttribute("bordered", v.appearance().bordered, x)) v.appearance().setBordered(v, x);
            }),
        c.property(
            "bordercolor", [](C& v) { return v.appearance().bordercolor; },
            [](C& v, OptColor x) {
                if (v.setAttribute("bordercolor", v.appearance().bordercolor, x))
                    v.appearance().setBordercolor(v, x);
            }),
        c.property(
            "borderwidth", [](C& v) { return v.appearance().borderwidth; },
            [](C& v, double x) {
                if (v.setAttribute("borderwidth", v.appearance().borderwidth, x))
                    v.appearance().setBorderwidth(v, x);
            }),
    });
}

}  // namespace widgets
