// The page script console: the page's scripts gathered into a debug page in the user's etc folder,
// and the web engine's own inspector opened on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "page/ZEUIPage.h"
#include "platform/web/WebView.h"
#include "tests/kit/PageKit.h"

namespace page {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ScriptConsole, TheDebugPageListsTheScriptFilesOnceAndHoldsTheInlineScripts) {
    kit::PageKit kit;
    kit.write("pages/console/tools.js", "function tool() { return 1; }\n");
    auto page = kit.load(R"(<page name="consolepage" caption="控制台">
  <script type="text/javascript" href="tools.js"></script>
  <script type="text/javascript">var first = 1;</script>
  <script type="text/javascript" href="/tools.js"></script>
  <script type="text/plain">not a script</script>
  <script type="text/javascript">var second = 2;</script>
</page>)",
                         "pages/console/page.xml");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->srcScriptArray.size(), 5u);
    const std::string html = page->initWebViewScript(page->srcScriptArray);
    ASSERT_FALSE(html.empty());
    const fs::path folder = fs::path(html).parent_path();
    EXPECT_EQ(folder.filename(), "debug_script");
    EXPECT_EQ(fs::path(html).filename(), "scriptDebug.html");
    const std::string text = readText(html);
    EXPECT_EQ(text,
              "<html>\n<head>\n<meta charset=\"UTF-8\">\n<title>控制台 debug page script</title>\n"
              "<!--引用的脚本文件-->\n<script src=\"pagescript.js\"></script>\n<script src=\"tools.js\"></script>\n\n"
              "<!--xml文件内收集的脚本-->\n<script>\n\nvar first = 1;\nvar second = 2;\n</script></head>\n"
              "\uff1cxml id=\"页面配置文件\" src=\"pageDebug.xml\"/\uff1e\n</html>");
    // The page file and the script files a page may read lie beside it, so that the tags load.
    EXPECT_NE(readText(folder / "pageDebug.xml").find("<page name=\"consolepage\""), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "pagescript.js"));
    // A second build starts from an empty folder.
    std::ofstream(folder / "stale.txt") << "x";
    ASSERT_FALSE(page->initWebViewScript({}).empty());
    EXPECT_FALSE(fs::exists(folder / "stale.txt"));
    EXPECT_FALSE(fs::exists(folder / "tools.js"));
}

TEST(ScriptConsole, TheEnginesInspectorOpensOnTheDebugPage) {
    kit::PageKit kit;
    auto page = kit.load(R"(<page name="consolepage"><script type="text/javascript">var x = 1;</script></page>)");
    ASSERT_TRUE(page);
    std::string why;
    page->showWebDebugTool();
    if (!platform::WebView::engineAvailable(&why)) {
        EXPECT_FALSE(page->webInspector()) << "no console without the engine";
        GTEST_SKIP() << why;
    }
    auto web = std::dynamic_pointer_cast<platform::WebView>(page->webInspector());
    ASSERT_TRUE(web);
    ASSERT_TRUE(kit.waitUntil([&] { return !web->isLoading() && web->url().find("scriptDebug.html") != std::string::npos; }))
        << web->url();
    // A second call reuses the console.
    page->showWebDebugTool();
    EXPECT_EQ(page->webInspector(), web);
}

}  // namespace
}  // namespace page
