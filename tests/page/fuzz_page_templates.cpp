// Any bytes used as a template document, placed by every kind of template element (own view, named
// and unnamed inline, typed children, static and dynamic), give a page or nothing; the placed
// templates switch types and reload without crashing.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "data/SystemLog.h"
#include "page/ZELayoutLoader.h"
#include "page/ZETemplateView.h"
#include "page/ZEUIPage.h"
#include "tests/kit/TestStartUp.h"

// The bytes are read twice: from a file by the loader, which registers the templates, and in
// memory, to find the names under which they can be placed. The page built afterwards refers to
// those names, so the fuzzed templates are really expanded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        data::ZESetSystemLogSink([](std::string_view) {});
        frame::StartUpOptions options = kit::testStartUpOptions(
            std::filesystem::temp_directory_path() / ("fuzz_templates_" + std::to_string(getpid())));
        new frame::StartUp(std::move(options));  // kept for the process
        return (std::filesystem::temp_directory_path() / ("fuzz_templates_" + std::to_string(getpid()) + ".xml")).string();
    }();
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the loader opens the path; truncating leaves no tail of a longer earlier input.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    auto document = platform::XMLDocument::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    page::ZELayoutLoader& loader = page::ZELayoutLoader::defaultLayoutLoader();
    loader.loadTemplateWithFile(path);
    if (!document) return 0;

    std::string body;
    int n = 0;
    // Skipped elements count towards the eight too, since n also advances on continue.
    for (platform::XMLElement c = document->root().firstChild(); c && n < 8; c = c.nextSibling(), ++n) {
        std::string ref = c.attribute("define");
        // The name goes unescaped into an attribute below, where one of these characters would
        // break the page's own XML.
        if (ref.empty() || ref.find_first_of("\"<>&") != std::string::npos) continue;
        const std::string i = std::to_string(n);
        body += "<templateview name=\"a" + i + "\" ref=\"" + ref + "\"/>";
        body += "<templateview name=\"b" + i + "\" identify=\"q" + i + "\" ref=\"" + ref + "\"/>";
        body += "<templateview name=\"c" + i + "\" ref=\"" + ref + "\" templatetype=\"x\" templatetypedefault=\"y\" dynamicreload=\"0\"/>";
        body += "<templateview name=\"d" + i + "\" ref=\"" + ref + "\" templatetype=\"y\" templatetypedefault=\"y\"/>";
    }
    auto root = loader.createPageFromText("<page name=\"fz\">" + body + "</page>", "/fuzz/pages/page.xml");
    if (auto p = std::dynamic_pointer_cast<page::ZEUIPage>(root)) {
        // Iterates over a copy of the list, whose shared pointers keep the views alive should a
        // reload change the page's children.
        for (const auto& v : std::vector<std::shared_ptr<platform::View>>(p->subviews()))
            if (auto* t = dynamic_cast<page::ZEUIViewTemplate*>(v.get())) {
                t->templatetype = std::string("y");
                loader.reloadView(*t);
                t->templatetype = std::string("x");
                loader.reloadView(*t);
            }
        p->closePage();
    }
    return 0;
}
