// Filter expressions come from page files and scripts, dataset XML from page files and saved state:
// any text must parse, match and load without stopping the process.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/ZEDataSet.h"
#include "data/ZEField.h"
#include "data/ZEFilter.h"
#include "platform/foundation/XMLDocument.h"

namespace {

// Takes both kinds of text from one input: the first byte picks the road and the rest is the text.
// On the filter road the text becomes an expression, matched against fixed records described by
// this field list, which is built once and reused. On the other road it is parsed as XML, loaded
// into a dataset and written out again. Results are dropped, so only a crash, a hang or a
// sanitizer report shows a failure.
const std::vector<std::shared_ptr<data::ZEField>>& fields() {
    static const std::vector<std::shared_ptr<data::ZEField>> list = [] {
        std::vector<std::shared_ptr<data::ZEField>> l;
        const std::pair<const char*, int64_t> defs[] = {{"code", 83}, {"name", 82}, {"price", 18}, {"vol", 39}, {"x", 0}};
        for (auto [name, type] : defs) {
            auto f = std::make_shared<data::ZEField>(name);
            f->metaData = std::make_shared<data::ZEFieldMetaData>();
            f->metaData->type = type;
            l.push_back(f);
        }
        return l;
    }();
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        data::ZEFilter filter;
        filter.setExpression(text);
        // There are five fields but records of four, one and no values, so an expression can name
        // a field that has no value.
        const std::vector<platform::Value> records[] = {
            {platform::Value("600000"), platform::Value("Abc"), platform::Value("10.5"), platform::Value("-9223372036854775808")},
            {platform::Value("x")},
            {},
        };
        for (const auto& r : records) (void)filter.matchRecord(&r, &fields());
        return 0;
    }
    auto doc = platform::XMLDocument::parse(text);
    if (!doc) return 0;
    auto set = std::make_shared<data::ZEDataSet>();
    if (data[0] & 2) set->setNodeKeyField("node,data");
    (void)set->loadFromXmlNode(doc->root());
    if (auto written = set->saveToXmlNode()) (void)written->toString(false);
    (void)set->saveToPartialXmlNode(set);
    return 0;
}
