// Page XML menus and the constraint JSON scripts hand to widgets: any text builds a menu or none and
// adds constraints or none, and a layout pass over whatever was added finishes.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/XMLDocument.h"
#include "widgets/ZEMenu.h"
#include "widgets/ZEUIView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // "menu xml \0 constraint json"
    size_t cut = input.find('\0');
    std::string_view xml = input.substr(0, cut);
    std::string_view json = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    if (auto doc = platform::XMLDocument::parse(xml)) {
        if (auto menu = widgets::ZEMenu::menuWithXMLNode(doc->root())) (void)menu->numberOfItems();
    }

    // Widgets made with a frame: none of the page defaults, no fonts.
    auto parent = std::make_shared<widgets::ZEUIView>(platform::Rect(0, 0, 400, 300));
    auto self = std::make_shared<widgets::ZEUIView>(platform::Rect(0, 0, 10, 10));
    auto other = std::make_shared<widgets::ZEUIView>(platform::Rect(0, 0, 10, 10));
    self->setName("a");
    other->setName("b");
    parent->addSubview(self);
    parent->addSubview(other);
    self->setJsConstraint(std::string(json));
    self->setJsFrame(std::string(json));
    parent->layoutSubtreeIfNeeded();
    return 0;
}
