/*
 * Puts a widget's stored appearance on the screen by three routes: background, border and rounded
 * corners go to the view's backing layer, a one-time fill and the separate border sides are drawn
 * in drawRect, and text attributes go into a new attributed string. The setters store the value
 * first and touch the layer only when it has something to show, so plain widgets stay without one.
 * Values kept while the border is off reach the layer when setBordered turns it on.
 */
#include "widgets/ZEWidgetAppearance.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/Layer.h"
#include "widgets/ZEStyleConfigure.h"

namespace widgets {

using platform::Color;
using platform::View;

namespace {
// Appearance lives on the backing layer; a widget without one gets it on first need.
std::shared_ptr<platform::Layer> layerOf(View& view) {
    if (!view.layer()) view.setWantsLayer(true);
    return view.layer();
}
}  // namespace

namespace {
// Every widget starts from it: made once, not for each widget.
const platform::Font& defaultWidgetFont() {
    // Looked up when the first widget is constructed and kept for the life of the process; a later
    // change to the configured "default" font does not reach it.
    static const platform::Font font =
        ZEStyleConfigure::instance().fontByName("default").withSize(ZEWidgetAppearance::kDefaultFontSize);
    return font;
}
}  // namespace

// The border width of 1 shows nothing by itself, since bordered starts false and bordertype empty.
ZEWidgetAppearance::ZEWidgetAppearance() : font(defaultWidgetFont()), fontsize(kDefaultFontSize), borderwidth(1.0) {}

void ZEWidgetAppearance::setFontsize(double size) {
    fontsize = size;
    // Keeps font and fontsize in step, as buildAttribute reads the size from the font whenever
    // there is one.
    if (font) font = font->withSize(size);
}

void ZEWidgetAppearance::setFontWithName(const std::optional<std::string>& name, double size) {
    if (!name) return setFontsize(size);
    fontsize = size;
    font = platform::Font::fontWithName(*name, size);
}

void ZEWidgetAppearance::setBackcolor(View& view, std::optional<Color> color) {
    backcolor = color;
    // Clearing the colour must still reach an existing layer, but is no reason to create one.
    if (color || view.layer()) layerOf(view)->setBackgroundColor(color);
}

void ZEWidgetAppearance::setBordered(View& view, bool on) {
    bordered = on;
    // Without a layer there is no border to take off, so none is created just to set width 0.
    if (!on && !view.layer()) return;
    auto layer = layerOf(view);
    if (on) {
        // Colour and width may have been set while the border was off and so were only stored: a
        // width of 3 set earlier reaches the layer here.
        layer->setBorderColor(bordercolor);
        layer->setBorderWidth(borderwidth);
    } else {
        layer->setBorderWidth(0);
    }
}

void ZEWidgetAppearance::setBordercolor(View& view, std::optional<Color> color) {
    bordercolor = color;
    if (bordered) layerOf(view)->setBorderColor(color);
}

void ZEWidgetAppearance::setBorderwidth(View& view, double width) {
    borderwidth = width;
    if (bordered) layerOf(view)->setBorderWidth(width);
}

void ZEWidgetAppearance::applyCornerRadius(View& view) {
    if (cornerRadiusValue <= 0.1) return;
    needLayer = true;
    // Must follow the radius test, because layerOf creates the layer.
    auto layer = layerOf(view);
    layer->setCornerRadius(cornerRadiusValue);
    layer->setMasksToBounds(true);
}

void ZEWidgetAppearance::drawBackground(View& view, platform::GraphicsContext& ctx) {
    if (needsClear && backcolor) {
        ctx.setFillColor(*backcolor);
        ctx.fillRect(view.bounds());
    }
    // Reset even when there was no backcolor to fill with, so a colour set later does not trigger
    // a late fill.
    needsClear = false;
}

void ZEWidgetAppearance::drawBorder(const platform::Rect& r, platform::GraphicsContext& ctx) const {
    if (!bordertype) return;
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // Each side is its own moveTo and lineTo pair, so left and bottom alone give two separate
    // lines with no stroke joining them. Top lies at y and bottom at y + h, which takes y as
    // growing downwards.
    platform::BezierPath path;
    auto side = [&](platform::Point a, platform::Point b) {
        path.moveTo(a);
        path.lineTo(b);
    };
    if (bordertype->left) side({x, y}, {x, y + h});
    if (bordertype->top) side({x, y}, {x + w, y});
    if (bordertype->right) side({x + w, y}, {x + w, y + h});
    if (bordertype->bottom) side({x, y + h}, {x + w, y + h});
    path.setLineWidth(borderwidth);
    ctx.save();
    ctx.setStrokeColor(bordercolor.value_or(Color::blackColor()));
    ctx.setLineWidth(borderwidth);
    ctx.strokePath(path);
    ctx.restore();
}

std::shared_ptr<platform::AttributedString> ZEWidgetAppearance::buildAttribute(const std::string& text,
                                                                               const std::optional<Color>& back,
                                                                               const std::optional<Color>& fore,
                                                                               const platform::Font& f) const {
    if (text.empty()) return nullptr;
    // The carrier is built only for its attributes; its font, colours and styles are taken over,
    // then the paragraph settings are added.
    auto carrier = ZEStyleConfigure::instance().attributedWithFont(f, fore.value_or(Color::blackColor()), back,
                                                                   underline, bold, italic);
    platform::TextAttributes attributes = carrier->attributes();
    // No horalign gives -1, which falls through to left like every value other than 1 and 2.
    const int8_t align = horalign ? horalign->align : -1;
    attributes.paragraph.alignment = align == 2   ? platform::TextAlignment::kRight
                                     : align == 1 ? platform::TextAlignment::kCenter
                                                  : platform::TextAlignment::kLeft;
    // Ellipsis wins when multiline is set too.
    attributes.paragraph.lineBreakMode = ellipsis    ? platform::LineBreakMode::kTruncatingTail
                                         : multiline ? platform::LineBreakMode::kWordWrapping
                                                     : platform::LineBreakMode::kCharWrapping;
    return std::make_shared<platform::AttributedString>(text, std::move(attributes));
}

std::shared_ptr<platform::AttributedString> ZEWidgetAppearance::buildAttribute(const std::string& text) const {
    if (text.empty()) return nullptr;
    if (font) return buildAttribute(text, backcolor, forecolor, *font);
    platform::Font fallback = ZEStyleConfigure::instance().fontByName("default");
    // A fontsize of 0, as unset() leaves it, keeps the named font's own size.
    if (fontsize > 0) fallback = fallback.withSize(fontsize);
    return buildAttribute(text, backcolor, forecolor, fallback);
}

void ZEWidgetAppearance::viewDidSetFrameStyle(View& view) {
    if (!view.isHiddenOrHasHiddenAncestor()) view.setNeedsDisplay(true);
}

}  // namespace widgets
