// Any bytes as a button's picture list, paddings, title and the "menu" child of its element: the
// button takes them, lays itself out in every picture position and draws each state on a recording,
// never failing; the layout stays finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cells/CellsClasses.h"
#include "controls/ControlsClasses.h"
#include "controls/ZEUIButton.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/graphics/RecordingContext.h"
#include "widgets/WidgetClasses.h"

namespace {

bool finite(const platform::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered =
        (widgets::registerClasses(), cells::registerClasses(), controls::registerClasses(), true);
    (void)registered;
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    // The rest splits at NUL bytes: picture list, paddings, title, menu element text.
    std::vector<std::string> parts(4);
    size_t part = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && part < 3) {
            ++part;
            continue;
        }
        parts[part] += static_cast<char>(data[i]);
    }

    auto button = std::make_shared<controls::ZEUIButton>();
    button->type = flags & 3;
    button->showClose = flags & 4;
    button->closeButtonLoaction = std::string(flags & 8 ? "leading" : "trailing");
    button->menutButtonType = std::string(flags & 16 ? "segment" : (flags & 32 ? "one" : "none"));
    button->directvertical = flags & 64;
    button->appearance().multiline = flags & 128;
    button->setImage(parts[0]);
    button->setPaddings(parts[1]);
    button->setTitle(parts[2]);
    if (auto doc = platform::XMLDocument::parse("<button>" + parts[3] + "</button>"); doc && doc->root()) {
        button->setXmlNode(doc->root());
        (void)button->menuFromNode(button->xmlNode());
        button->setMenu(nullptr);
    }

    platform::RecordingContext ctx({200, 60});
    for (uint64_t position = 0; position <= 7; ++position) {
        button->imagePosition = position;
        button->setFrame({0, 0, 120, 30});
        if (!finite(button->rcImage) || !finite(button->rcTitle) || !finite(button->rcClose) ||
            !finite(button->rcMenuButton))
            abort();
        (void)button->calcSize();
        for (int state = 0; state < 5; ++state) {
            button->setHovered(state == 1);
            button->setSelected(state == 2);
            button->setEnabled(state != 3);
            button->bmousedown = state == 4;
            button->needDrawCloseButton = true;
            button->highlightCloseButton = state & 1;
            button->displayRectIgnoringOpacity(button->bounds(), ctx);
        }
    }
    return 0;
}
