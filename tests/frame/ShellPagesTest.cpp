// What every page sees from the shell (its script globals, the shared page script) and the bar
// widgets drawn headless: the logo's icon square.
#include <gtest/gtest.h>

#include <string>

#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEUIStatusBar.h"
#include "page/ZEUIPage.h"
#include "platform/script/ScriptContext.h"
#include "tests/kit/PageKit.h"

namespace {

// Both pages stay alive together, so the globals are checked on each page's own script object,
// while the counter is read from the one shared object: 1 after two loads means the second page
// reused the first run.
TEST(ShellPages, PageContextHoldsTheSharedObjectsAndTheSharedScriptRanOnce) {
    kit::PageKit kit;
    auto first = kit.load(R"(<page name="a"/>)", "pages/a.xml");
    auto second = kit.load(R"(<page name="b"/>)", "pages/b.xml");
    ASSERT_TRUE(first && second);
    // typeof gives "undefined" for a name that does not exist instead of throwing, so a missing
    // global fails here under its own name.
    for (const char* name : {"cpage", "cwindow", "cfile", "csession", "cappsession", "cdialogmgr"}) {
        for (auto* page : {first.get(), second.get()})
            EXPECT_EQ(page->scriptobj()->evaluate(std::string("typeof ") + name).stringValue(), "object")
                << name;
    }
    EXPECT_EQ(second->scriptobj()->evaluate("csession.strLoginName()").stringValue(), "demo");
    auto* shared = frame::ZECommonFunction::getInstance().scriptObject();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->global("pagescriptRuns").intValue(), 1);
    EXPECT_EQ(shared->evaluate("typeof trimText").stringValue(), "function");
}

TEST(ShellPages, LogoDrawsTheIconInAnInsetSquareOfItsHeight) {
    kit::PageKit kit;
    auto page = kit.open(R"(<page name="bar">
      <style><logo><backcolor>#FF0000</backcolor></logo></style>
      <logo name="logo"/>
      <constraints>
        <vfl format="H:|-(0)-[logo(60)]" views="logo"/>
        <vfl format="V:|-(0)-[logo(22)]" views="logo"/>
      </constraints>
    </page>)", {80, 40});
    ASSERT_TRUE(page);
    kit.render("bar-logo.png");
    // (1, 1) lies in the border outside the icon square, which starts at 2; the later checks
    // compare whole pixels with this one.
    const uint32_t red = kit.pixel(1, 1);
    // The mask drops the top byte. Red sits in the low byte, so #FF0000 reads as 0x0000FF.
    EXPECT_EQ(red & 0xFFFFFFu, 0x0000FFu) << "the background colour around the icon";
    // The icon fills (2, 2, 18, 18): inside it the pixels are the icon's, outside the background.
    for (auto [x, y] : {std::pair{3, 3}, {18, 18}, {10, 10}})
        EXPECT_NE(kit.pixel(x, y), red) << x << "," << y;
    // The square is 22 - 2 * 2 = 18 wide and covers 2 to 19 both ways, so 21 is just past it. (40,
    // 10) is still inside the 60-wide logo and shows that the icon does not stretch with the
    // width.
    for (auto [x, y] : {std::pair{1, 10}, {21, 10}, {10, 21}, {40, 10}})
        EXPECT_EQ(kit.pixel(x, y), red) << x << "," << y;
}

TEST(ShellPages, ABarHostShowsItselfAndReadsItsPagesDockSize) {
    kit::PageKit kit;
    const std::string etc = browser::ZEFileManager::defaultZeFileManager().currentUsersPath() + "/etc/";
    struct Case {
        std::string page;
        double docksize;
    } cases[] = {
        {R"(<page name="status" docksize="24"/>)", 24},
        {R"(<page name="plain"/>)", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string rel = "pages/bar/bar" + std::to_string(++n) + ".xml";
        // The bar gets the path relative to the user's etc folder, the kit one relative to its own
        // folder; the conversion is purely lexical, so the file need not exist yet.
        kit.write((std::filesystem::path(etc) / rel).lexically_relative(kit.folder).string(), c.page);
        auto bar = std::make_shared<frame::ZEUIStatusBar>();
        std::string shown;
        bar->loadPage(rel, [&](const std::string& url) { shown = url; });
        EXPECT_TRUE(bar->isHidden()) << "hidden until its page is shown";
        // The callback fills shown only once the page is up, so the checks below must come after
        // this wait.
        ASSERT_TRUE(kit.waitUntil([&] { return !shown.empty(); })) << c.page;
        EXPECT_FALSE(bar->isHidden());
        EXPECT_EQ(bar->docksize(), c.docksize) << c.page;
        ASSERT_TRUE(bar->curBrowser() && bar->curBrowser()->curPage());
        EXPECT_FALSE(bar->curBrowser()->allowreplace);
    }
}

}  // namespace
