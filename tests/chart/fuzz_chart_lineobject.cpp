// The saved indicator parameters reader (a "lineobject" element of a file the server sends) on any
// bytes: the parameters are read or refused, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chart/XChartLineObject.h"
#include "platform/foundation/XMLDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto doc = platform::XMLDocument::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!doc) return 0;
    auto object = std::make_shared<chart::XChartLineObject>();
    object->setSerialData(doc->root());
    for (const auto& child : doc->root().children()) object->setSerialData(child);
    return 0;
}
