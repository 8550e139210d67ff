// A list's column description comes from page files and its column state from saved files: any bytes,
// as a "listview" element and as a saved state, are read, merged into columns, saved again and read
// back, within bounded work.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/SystemLog.h"
#include "list/ZEListDataModel.h"
#include "list/ZEUIListHeaderView.h"
#include "platform/foundation/XMLDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        data::ZESetSystemLogSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // The page's element, then (after a NUL) the saved state.
    const size_t cut = all.find('\0');
    auto page = platform::XMLDocument::parse(all.substr(0, cut));
    if (!page) return 0;
    std::optional<platform::XMLDocument> saved;
    if (cut != std::string_view::npos) saved = platform::XMLDocument::parse(all.substr(cut + 1));

    list::ZEListDataModelMgr mgr;
    if (saved) mgr.unserialzeInfo(saved->root());
    mgr.loadDataWithXml(page->root());
    for (const auto& model : mgr.dataModels) {
        auto header = std::make_shared<list::ZEUIListHeaderView>();
        if (model->xmlNode()) header->columnsFromXml(model->xmlNode()->root());
        header->setFrame({{0, 0}, {800, 30}});
        header->flashLayout();
        header->serializeColumnsTo(*model);
        model->dataModelViaMergePage();
    }
    const std::string written = mgr.serializeInfo()->toString(false);
    auto again = platform::XMLDocument::parse(written);
    if (!again) std::abort();  // what the list writes it can read
    list::ZEListDataModelMgr reread;
    reread.unserialzeInfo(again->root());
    return 0;
}
