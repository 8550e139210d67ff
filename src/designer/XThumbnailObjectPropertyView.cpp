// The designed thumbnail strip's page.
#include "designer/XThumbnailObjectPropertyView.h"

#include "platform/object/ClassBuilder.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XThumbnailView.h"

namespace designer {

namespace {

// Pairs a row key with the colour member it edits. The pointer to member lets setObject and
// doSetProperty walk the same table, so loading and storing use the same pairing.
struct ColourField {
    const char* key;
    int64_t xviews::XThumbnailColor::*field;
};
// Each key has to equal the text given to addColor in setClass, because that text is the only link
// between a row and its field. A colour row with no entry here would be neither filled nor stored
// by this page.
constexpr ColourField kColoursXThumbnailObjectPropertyView[] = {
    {"BorderColor", &xviews::XThumbnailColor::borderColor},
    {"Background", &xviews::XThumbnailColor::background},
    {"ThumbnailLineColor", &xviews::XThumbnailColor::lineColor},
    {"ThumbnailFillColor", &xviews::XThumbnailColor::fillColor},
    {"XScaleTextColor", &xviews::XThumbnailColor::xScaleColor},
    {"CursorBorderColor", &xviews::XThumbnailColor::cursorBorderColor},
    {"CursorBackground", &xviews::XThumbnailColor::cursorBackground},
    {"CursorBar", &xviews::XThumbnailColor::cursorBarColor},
};

// The strip's flags: its table's properties that have a designer row (key and title).
const platform::Class& stripClass() {
    return xviews::XThumbnailView::staticClass();
}

// Gives null both for an empty packet and for an object of another type; the callers treat the two
// alike and stop.
std::shared_ptr<xviews::XThumbnailView> strip(const ZEUIDesignObjectView::Packet& packet) {
    return packet ? std::dynamic_pointer_cast<xviews::XThumbnailView>(packet->object()) : nullptr;
}

}  // namespace

HX_CLASS(XThumbnailObjectPropertyView) {}

// The base call runs on each invocation, but built_ lets the rows be added only once; without it a
// second call would add the same keys again.
void XThumbnailObjectPropertyView::setClass(const platform::Class* viewClass,
                                            const platform::Class* propertyClass) {
    ZEUIDesignObjectView::setClass(viewClass, propertyClass);
    if (built_) return;
    built_ = true;
    const double y = static_cast<double>(setY);
    labelWidth = 80;
    addFont("Font", "字体", {8, y, 240, 20});
    // A flag's row as its table entry names it.
    auto addFlag = [this](std::string_view key, const platform::Rect& r) {
        // A key the strip's class does not declare adds no row, so the table decides which flags
        // can appear.
        if (const platform::Property* p = stripClass().designProperty(key))
            addCheck(std::string(p->design.key), std::nullopt, std::string(p->design.caption), r);
    };
    labelWidth = 10;
    addFlag("UseSystemColorScheme", {8, y + 28, 240, 20});
    labelWidth = 30;
    // The check spans x 8 to 128 and its colour row, with no label, takes x 88 to 128 of the same
    // line. ShowXScale and its colour pair up likewise at 128 to 248.
    addFlag("Border", {8, y + 52, 120, 20});
    labelWidth = 0;
    addColor("BorderColor", std::nullopt, {88, y + 52, 40, 20});
    labelWidth = 80;
    addColor("Background", "背景", {8, y + 76, 120, 20});
    addColor("ThumbnailLineColor", "缩略图线", {8, y + 100, 120, 20});
    addColor("ThumbnailFillColor", "缩略图填充", {8, y + 124, 120, 20});
    labelWidth = 24;
    addFlag("ShowXScale", {128, y + 52, 120, 20});
    labelWidth = 0;
    addColor("XScaleTextColor", std::nullopt, {208, y + 52, 40, 20});
    labelWidth = 80;
    addColor("CursorBorderColor", "游标边框", {128, y + 76, 120, 20});
    addColor("CursorBackground", "游标填充", {128, y + 100, 120, 20});
    addColor("CursorBar", "游标指示", {128, y + 124, 120, 20});
}

void XThumbnailObjectPropertyView::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    auto view = strip(packet);
    if (!view) return;
    setFontName(view->xScaleFontName, view->xScalePointFontSize, "Font");
    // Only Boolean properties are loaded here, each read through its table entry and passed on as
    // 1 or 0.
    for (const platform::Property* p : stripClass().designProperties())
        if (p->type == platform::PropertyType::Boolean)
            setIntegerValue(p->get(*view).boolValue() ? 1 : 0, std::string(p->design.key));
    const xviews::XThumbnailColor& colors = view->thumbnailColor();
    for (const auto& c : kColoursXThumbnailObjectPropertyView) setColorValue(colors.*(c.field), c.key);
    setNeedsDisplay(true);
}

ZEUIDesignObjectView::Row XThumbnailObjectPropertyView::doSetProperty(
    const std::shared_ptr<platform::Object>& sender) {
    auto view = strip(objectPacket_);
    if (!view) return nullptr;
    auto row = ZEUIDesignObjectView::doSetProperty(sender);
    if (!row) return nullptr;
    // Works on a copy of the colours, which goes back whole through setThumbnailColor even when
    // the edited row was a flag.
    xviews::XThumbnailColor colors = view->thumbnailColor();
    if (const platform::Property* p = stripClass().designProperty(row->key);
        p && p->type == platform::PropertyType::Boolean)
        view->setValue(platform::Value(getIntegerValue(row->key) != 0), *p);
    // The keys are distinct, so at most one field changes and the loop needs no break.
    for (const auto& c : kColoursXThumbnailObjectPropertyView)
        if (row->key == c.key) colors.*(c.field) = getColorValue(c.key);
    view->setThumbnailColor(colors);
    view->reflashView();
    return nullptr;
}

void XThumbnailObjectPropertyView::changeFont() {
    auto row = doChangeFont();
    auto view = strip(objectPacket_);
    if (!row || !view) return;
    if (row->key == "Font") {
        // With no font name from the row, the strip keeps its present one; the size has no such
        // fallback.
        view->xScaleFontName = getFontNSName("Font").value_or(view->xScaleFontName);
        view->xScalePointFontSize = getFontSize("Font");
    }
    view->reflashView();
}

}  // namespace designer
