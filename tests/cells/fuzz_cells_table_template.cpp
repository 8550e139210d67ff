// Any bytes as a table element: loaded, laid out and drawn on a recording context; spans and sizes
// stay bounded and nothing fails.
#include <cstdint>
#include <memory>
#include <string>

#include "cells/CellsClasses.h"
#include "cells/XTableView.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/graphics/RecordingContext.h"
#include "widgets/WidgetClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (cells::registerClasses(), widgets::registerClasses(), true);
    (void)registered;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto doc = platform::XMLDocument::parse(text);
    if (!doc || !doc->root()) return 0;
    auto table = std::make_shared<cells::XTableView>();
    table->setXmlNode(doc->root());
    table->viewDidLoad();
    table->setFrame({0, 0, 400, 300});
    platform::RecordingContext ctx({400, 300});
    platform::GraphicsContext::Scope scope(ctx);
    table->drawRect(table->bounds());
    table->resetFocus({10, 10});
    table->adjustCellAutoWidth();
    return 0;
}
