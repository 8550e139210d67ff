// Dataset XML comes from page files, saved state and files scripts name: any document is read within
// the reader's limits or refused whole, flat, as a tree or keyed, appended to what the dataset holds,
// and what was read writes out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/SystemLog.h"
#include "data/ZEDataSet.h"
#include "data/ZELocalDataProvider.h"
#include "platform/foundation/XMLDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        data::ZESetSystemLogSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    auto doc = platform::XMLDocument::parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!doc) return 0;
    auto set = std::make_shared<data::ZEDataSet>();
    if (data[0] & 1) set->setNodeKeyField("node,data");
    for (int pass = 0; pass < 1 + (data[0] >> 1 & 1); ++pass) {
        const int64_t before = static_cast<int64_t>(set->recordCount());
        const int64_t result = set->loadFromXmlNode(doc->root());
        if (result == data::ZELocalDataProvider::kTooLarge &&
            static_cast<int64_t>(set->recordCount()) != before)
            std::abort();  // a refusal reads nothing
        if (set->recordCount() * set->fields().count() > data::ZELocalDataProvider::kMaxCells) std::abort();
    }
    if (auto written = set->saveToXmlNode()) (void)written->toString(false);
    return 0;
}
