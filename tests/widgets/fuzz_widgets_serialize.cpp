// Saved view state files come from the user's folder and the server: any bytes either parse and apply
// to a page, or are refused, and never stop the process. Element names decode back to what encoded them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "SerializeTestKit.h"
#include "widgets/ZESerialize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace widgets;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (ZESerialize::idForElementName(ZESerialize::elementNameForId(text)) != text) std::abort();
    (void)ZESerialize::idForElementName(text);
    auto doc = platform::XMLDocument::parse(text);
    if (!doc) return 0;
    auto page = testkit::buildSerialPage(12);
    (void)ZESerialize::checkPageVersion(*page, doc->root().attribute("version"));
    ZESerialize::unSerializeForView(*page, doc->root());
    for (const auto& k : doc->root().children()) {
        ZESerialize::unSerializeConstraints(*page, k);
        (void)ZESerialize::findXmlSdbNode(k);
    }
    platform::XMLDocument out;
    ZESerialize::serializeForView(*page, out.setRoot("serialize"));
    return 0;
}
