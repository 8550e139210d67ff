// Any bytes as a layer item's attribute texts (paddings, picture list, arrow and close settings, sizes,
// label) and as icon attributes (bordersize, addsize, variant, line width) of every toolbar icon kind:
// the item lays itself out in every picture position and draws every state, the icons draw, and the
// rules between such items draw; nothing fails and the item's areas stay finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cells/CellsClasses.h"
#include "cells/ZEIconBase.h"
#include "controls/ControlsClasses.h"
#include "controls/ZEUILayerForButton.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/controls/LayerItemTestKit.h"
#include "widgets/PropertySetting.h"
#include "widgets/WidgetClasses.h"

namespace {

// One infinite or NaN number fails the check; zero and negative sizes pass.
bool finite(const platform::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

// Goes through the property name rather than the member, so the raw text meets the same conversion
// as any attribute set by name.
void set(platform::Object& o, const char* name, const std::string& text) {
    widgets::setPropertyValue(o, platform::Value(text), name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fuzzer calls this function many times in one process; the static initialiser registers
    // the classes on the first call only, and the comma operators fix the order.
    static const bool registered =
        (widgets::registerClasses(), cells::registerClasses(), controls::registerClasses(), true);
    (void)registered;
    static const auto sheet = controls::testing::itemSheet();
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    // The rest splits at NUL bytes into the texts below, in order.
    static const char* const kItemFields[] = {"paddings",  "image", "menutButtonType", "closeButtonLoaction",
                                              "imageSize", "label", "itemWidth",       "cornerRadiusValue"};
    static const char* const kIconFields[] = {"bordersize", "addsize", "icontype", "linewidth"};
    // Eight item texts plus four icon texts, so twelve parts.
    constexpr size_t kParts = std::size(kItemFields) + std::size(kIconFields);
    std::vector<std::string> parts(kParts);
    size_t part = 0;
    for (size_t i = 1; i < size; ++i) {
        // A NUL moves on only while a next part exists. After eleven separators the last text is
        // being filled, and further NULs stay in it as ordinary bytes.
        if (data[i] == 0 && part + 1 < kParts) {
            ++part;
            continue;
        }
        parts[part] += static_cast<char>(data[i]);
    }

    auto bar = std::make_shared<controls::testing::FakeBar>();
    bar->color = platform::Color::blackColor();
    bar->horiz = !(flags & 64);
    bar->rules = 7;
    platform::RecordingContext ctx({300, 60});
    controls::ZELayerButtonDelegate delegate;
    auto rules = std::make_shared<controls::ZEUILayerForRules>();
    rules->setButtonDelegate(bar);
    controls::testing::place(*rules, {0, 0, 300, 60});

    auto item = std::make_shared<controls::ZEUILayerForButton>();
    item->setButtonDelegate(bar);
    item->styleSheet = sheet;
    item->showClose = flags & 1;
    item->isDrawBorder = flags & 2;
    item->verLineWidth = flags & 4 ? 2 : 0;
    // The top three bits give a position from 0 to 7. They overlap the bit that chooses horiz, so
    // the two settings are not independent.
    item->verLinePos = static_cast<int8_t>(flags >> 5);
    for (size_t i = 0; i < std::size(kItemFields); ++i) set(*item, kItemFields[i], parts[i]);
    bar->items = {item};
    rules->addSublayer(item);
    for (uint64_t position = 0; position <= 9; ++position) {
        item->imagePosition = position;
        const platform::Size wanted = item->calcSize();
        // A width that is not finite becomes 0, and a finite one is held to the 300 of the drawing
        // area: 450 becomes 300 and -5 becomes 0.
        controls::testing::place(
            *item, {0, 0, std::isfinite(wanted.width) ? std::clamp(wanted.width, 0.0, 300.0) : 0, 30});
        // Rounds 0 to 2 are the mouse states alone. From 3 on the mouse state stays 2, while 3
        // adds selection, 4 sets the button state last and 5 disables the item. Odd rounds
        // highlight the close button.
        for (int state = 0; state < 6; ++state) {
            item->setEnabled(state != 5);
            item->setSelected(state == 3);
            item->setMouseState(state < 3 ? state : 2);
            item->setHighlightCloseButton(state & 1);
            if (state == 4) item->setButtonState(0);
            delegate.drawLayer(*item, ctx);
            if (!finite(item->rcImage) || !finite(item->rcLabel) || !finite(item->rcClose) ||
                !finite(item->rcMenuButton))
                abort();
        }
        // The answer is dropped; the call only has to return for each area name.
        for (const char* area : {"one", "segment", "close"}) (void)item->whichRect(std::string(area), {5, 5});
    }
    // The item is still placed and set as the last round left it, at position 9 and disabled.
    delegate.drawLayer(*rules, ctx);

    // drawIcon takes no context argument, unlike drawLayer, so the scope supplies the one to draw
    // into.
    platform::GraphicsContext::Scope scope(ctx);
    for (const char* type : {"userStockTBar", "toolbar", "font", "graph", "operation", "thumbtackNormal",
                             "thumbtackSelect", "decimal", "period", "misc"}) {
        auto icon = cells::ZEIconBase::iconWithType(type);
        if (!icon) abort();
        icon->forecolor = platform::Color::blackColor();
        icon->backcolor = platform::Color::whiteColor();
        // The icon texts follow the item texts, so bordersize reads parts[8] and linewidth
        // parts[11].
        for (size_t i = 0; i < std::size(kIconFields); ++i)
            set(*icon, kIconFields[i], parts[std::size(kItemFields) + i]);
        icon->drawIcon({10, 10, 24, 20});
        icon->drawIcon({0, 0, 0, 0});
        // Each save must have its restore, or one icon's state would carry over into the next. The
        // context is shared, so a save left open by the layers above would show here too.
        if (ctx.saveDepth() != 0) abort();
    }
    return 0;
}
