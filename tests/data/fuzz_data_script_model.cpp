// Script query models come from page scripts, report settings from page elements: any text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/ZEMultiLevelDataSource.h"
#include "data/ZESQLDataSet.h"
#include "data/ZETreerptDataSource.h"
#include "platform/foundation/XMLDocument.h"

// Uses the same input twice: first as a query model with a value for its parameter a, then whole,
// as XML for the report and multi-level settings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // For "{a}", a line break and "5", the model is {a} and the value 5. Without a line break the
    // whole text is the model and no value is set.
    const size_t cut = text.find('\n');
    auto ds = std::make_shared<data::ZESQLDataSet>();
    ds->setSqlModel(text.substr(0, cut));
    if (cut != std::string::npos) ds->setParamsValue(platform::Value(text.substr(cut + 1)), "a");
    ds->buildQueryText();
    if (auto doc = platform::XMLDocument::parse(text)) {
        data::ZETreerptDataSource report;
        report.buildAttachProperty(doc->root());
        report.buildColumnInfo(doc->root());
        report.columnWidth("x");
        report.getDynamicFields();
        data::ZEMultiLevelDataSource levels;
        levels.parseColumnsWithNode(doc->root());
    }
    return 0;
}
