// Any bytes loaded as a page file give a page or nothing, and the same bytes used as a document of
// element definitions for themselves always finish merging; nothing crashes or hangs.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "data/SystemLog.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEPageServices.h"
#include "page/ZEUIPage.h"
#include "tests/kit/TestStartUp.h"

namespace {
// Page scripts are code of the trusted page library: the engine is not what is fuzzed here, and a
// script may loop for ever.
class NoScripts : public page::ZEPageServices {
  public:
    void loadScript(page::ZEUIPage&, const std::vector<page::ZEScriptNode>&) override {}
    void evaluateScript(page::ZEUIPage&, const std::string&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const frame::StartUp* startUp = [] {
        data::ZESetSystemLogSink([](std::string_view) {});
        frame::StartUpOptions options = kit::testStartUpOptions(
            std::filesystem::temp_directory_path() / ("fuzz_page_loader_" + std::to_string(getpid())));
        options.pageServices = std::make_shared<NoScripts>();
        return new frame::StartUp(std::move(options));  // kept for the process
    }();
    (void)startUp;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    page::ZELayoutLoader& loader = page::ZELayoutLoader::defaultLayoutLoader();

    auto root = loader.createPageFromText(text, "/fuzz/pages/page.xml");
    if (auto p = std::dynamic_pointer_cast<page::ZEUIPage>(root)) {
        loader.onInitPage(p.get());
        p->setPageState(page::ZEUIPage::kStateLoaded);
        p->applyFrameStyle();
        p->closePage();
    }

    auto definitions = platform::XMLDocument::parse(text);
    auto target = platform::XMLDocument::parse(text);
    if (!definitions || !target) return 0;
    auto table = std::make_shared<page::ZEElementTable>();
    for (platform::XMLElement c = definitions->root().firstChild(); c; c = c.nextSibling()) {
        std::string key = c.attribute("name");
        if (key.empty()) key = c.attribute("key");
        if (!key.empty()) table->entries[key] = c;
    }
    std::vector<page::ZEElementTableRef> tables{table};
    loader.mergeCssToMain(&tables, target->root());
    return 0;
}
