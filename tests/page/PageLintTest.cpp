// Every page the terminal ships (pages/ and resources/) loads in a started, logged-in terminal without
// a single mistake said: no unknown element, refused attribute or value, unknown style key or failed
// constraint.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/foundation/ReadingPlace.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/Class.h"
#include "tests/kit/LogCapture.h"
#include "tests/kit/PageKit.h"
#include "widgets/PropertySetting.h"

namespace page {
namespace {

namespace fs = std::filesystem;

// Files with a page root that the terminal reads as data, never as pages: their lists of data items
// ("sdb") lie under the root, where the reading code looks for them.
bool readAsData(const fs::path& path) {
    return path.filename() == "systemwss.xml" || path.filename() == "klineMoreCircle.xml";
}

// The shipped files whose root element is a page.
std::vector<fs::path> shippedPages() {
    std::vector<fs::path> pages;
    for (const char* folder : {"pages", "resources"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(HX_SOURCE_DIR) / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".xml" || readAsData(entry.path())) continue;
            auto document = platform::XMLDocument::load(entry.path());
            if (!document) continue;
            const platform::Class* cls =
                ZERegisterWidgets::getInstance().widgetClassWithAlias(document->root().name());
            if (cls && cls->isSubclassOf(ZEUIPage::staticClass())) pages.push_back(entry.path());
        }
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

TEST(PageLint, EveryShippedPageLoadsWithoutAMistake) {
    kit::PageKit kit;
    widgets::setLogsRefusedNames(true);
    const std::vector<fs::path> pages = shippedPages();
    ASSERT_GE(pages.size(), 15u) << "the shipped pages were not found under " << HX_SOURCE_DIR;
    for (const fs::path& path : pages) {
        kit::LogCapture log("hx-page-lint");
        const size_t before = platform::ReadingPlace::saidCount();
        auto page = kit.loadFile(path.string());
        EXPECT_TRUE(page) << path;
        if (page) kit.close(page);
        std::string said;
        for (const std::string& line : log.lines(path.string() + " line")) said += line + "\n";
        for (const std::string& line : log.lines(path.string() + ")")) said += line + "\n";
        EXPECT_EQ(platform::ReadingPlace::saidCount(), before) << path << "\n" << said;
        // Whatever the page reads in turn (templates, included files): no widget the terminal lacks.
        EXPECT_EQ(log.count("unknown widget alias"), 0u) << path << "\n" << log.text();
    }
    widgets::setLogsRefusedNames(false);
}

}  // namespace
}  // namespace page
