// Any bytes as a cell's style text and as the attributes of an icon entry: applied and drawn on a
// recording context, never failing; a style that is not a well-typed object is ignored whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cells/CellsClasses.h"
#include "cells/ZEDrawer.h"
#include "cells/ZEStyleCell.h"
#include "cells/ZETreeNodeCell.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/RecordingContext.h"
#include "widgets/WidgetClasses.h"
#include "widgets/ZEWStyleSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (cells::registerClasses(), widgets::registerClasses(), true);
    (void)registered;
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::RecordingContext ctx({200, 200});
    platform::GraphicsContext::Scope scope(ctx);

    auto sheet = widgets::ZEWStyleSheet::create();
    sheet->setWSSValue("#FF0000", "negative_num", "basecell");
    // The bytes split at the first newline: an icon type, then one attribute value given to every
    // attribute name the icons know.
    const size_t cut = text.find('\n');
    const std::string type = text.substr(0, cut);
    const std::string value = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    sheet->setWSSValue(type, "type", "icon.fuzz");
    for (const char* name : {"forecolor", "backcolor", "fillcolor", "bordercolor", "linewidth", "borderwidth",
                             "borderoutspace", "borderinspace", "radius", "paddingout", "paddingin",
                             "direction", "angle", "isDouble", "step", "state", "icontype"})
        sheet->setWSSValue(value, name, "icon.fuzz");
    cells::ZEDrawer::drawIcon({10, 10, 16, 16}, "fuzz", sheet.get());

    cells::ZEStyleCell style;
    style.setStyle(text);
    if (style.parsedStyle() && !style.parsedStyle()->is_object()) abort();
    style.applyStyle(sheet);
    style.setData(platform::Value(1234.5));
    style.setBbox({0, 0, 120, 24});
    style.draw();

    cells::ZETreeNodeCell tree;
    tree.setStyle(text);
    tree.applyStyle(sheet);
    tree.setStrText("x");
    tree.setBbox({0, 30, 120, 24});
    tree.draw();
    return 0;
}
