// URL parameters applied when a host shows the page, and the rule that scripts in them run only for
// pages of the trusted page library.
#include <gtest/gtest.h>

#include "PageScriptKit.h"

namespace page {
namespace {

using testkit::ScriptPageFixture;
using testkit::TestHost;

class TableInfo : public ZEPageInfo {
  public:
    std::vector<std::pair<std::string, std::string>> table;
    std::map<std::string, std::string> written;
    void setParameterValue(const std::string& value, const std::string& key) override { written[key] = value; }
    std::string mainUrl() const override { return {}; }
    std::vector<std::pair<std::string, std::string>> paramInfo() const override { return table; }
};

const char* kPage = R"~(<page name="p"><view name="w" desc="old"/><view name="W2" desc="old"/>
    <script type="text/javascript">var ran = [];</script></page>)~";

TEST(PageParams, ApplyInTableOrderWithThePageScriptLast) {
    ScriptPageFixture f;
    f.script->trusted = {(f.folder / "pages").string()};
    auto page = f.load(kPage);
    ASSERT_TRUE(page);
    auto info = std::make_shared<TableInfo>();
    info->table = {{"pagescript", "ran.push('page:' + cpage.getWidgets('w').valueForKey('desc'))"},
                   {"script", "ran.push('script:' + cpage.getWidgets('w').valueForKey('desc'))"},
                   {"w.desc", "new"},
                   {"w2.desc", "ignored"},
                   {"zelkcode", "600000"},
                   {"SECTORID", "s1"},
                                      {"unknown", "x"}};
    page->pageInfo = info;
    page->doLoadPageParams();
    // widget.property keys are the page controller's, set once per URL: showing the page sets none.
    EXPECT_EQ(ScriptPageFixture::eval(*page, "ran.join()"), "script:old,page:old");
    EXPECT_EQ(page->getWidgets("w")->desc, "old");
    EXPECT_EQ(page->getWidgets("W2")->desc, "old");
    EXPECT_EQ(page->zelkcode(), "600000");
    EXPECT_EQ(page->sectorid, "s1");
    // No type in the table: the page's type is cleared and the record gets an empty text.
    EXPECT_FALSE(page->zelktype());
    EXPECT_EQ(info->written.at("zelktype"), "");
}

TEST(PageParams, UrlScriptsRunOnlyForPagesOfTheTrustedLibrary) {
    struct Case {
        std::string trusted;
        std::string file;
        bool runs;
    } cases[] = {
        {"pages", "pages/p.xml", true},
        {"pages", "pages/sub/p.xml", true},
        {"lib", "pages/p.xml", false},
        {"", "pages/p.xml", false},
        {"pages", "pages-evil/p.xml", false},      // a name that only starts like the folder
        {"pages", "pages/../other/p.xml", false},  // walks out of the folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trusted + " " + c.file);
        ScriptPageFixture f;
        if (!c.trusted.empty()) f.script->trusted = {(f.folder / c.trusted).string()};
        std::filesystem::create_directories(f.folder / "other");
        auto page = f.load(kPage, c.file);
        ASSERT_TRUE(page);
        auto info = std::make_shared<TableInfo>();
        info->table = {{"script", "ran.push('s')"}, {"pagescript", "ran.push('p')"}, {"w.desc", "set"}};
        page->pageInfo = info;
        f.systemLog.clear();
        page->doLoadPageParams();
        EXPECT_EQ(ScriptPageFixture::eval(*page, "ran.join()"), c.runs ? "s,p" : "");
        // The decision is logged for each script; widget parameters are the page controller's.
        EXPECT_EQ(page->getWidgets("w")->desc, "old");
        ASSERT_EQ(f.systemLog.size(), 2u);
        for (const std::string& line : f.systemLog)
            EXPECT_NE(line.find(c.runs ? "runs (trusted page library)" : "refused"), std::string::npos) << line;
    }
}

TEST(PageParams, APageWithoutCodeTakesTheEnclosingPagesCode) {
    ScriptPageFixture f;
    auto outer = f.load(R"~(<page name="outer"><testhost name="host"/></page>)~", "pages/outer.xml");
    auto inner = f.load(R"~(<page name="inner"/>)~", "pages/inner.xml");
    ASSERT_TRUE(outer && inner);
    outer->setZelkcode(std::string("000001"));
    auto host = std::static_pointer_cast<TestHost>(outer->getWidgets("host"));
    host->setCurrentPage(inner);
    EXPECT_EQ(inner->supperPage(), outer);
    auto info = std::make_shared<TableInfo>();
    inner->pageInfo = info;
    inner->doLoadPageParams();
    EXPECT_EQ(inner->zelkcode(), "000001");
    // An empty code of its own counts as a code.
    info->table = {{"zelkcode", ""}};
    inner->doLoadPageParams();
    EXPECT_EQ(inner->zelkcode(), "");
}

}  // namespace
}  // namespace page

namespace page {
namespace {

TEST(PageStyleChain, ChangesRestyleOnlyALoadedPage) {
    testkit::ScriptPageFixture f;
    auto page = std::make_shared<testkit::RecordingPage>();
    testkit::calls().clear();
    page->wstylesheet->styleDidChanged();
    EXPECT_TRUE(testkit::calls().empty());
    page->setPageState(ZEUIPage::kStateLoaded);
    page->wstylesheet->styleDidChanged();
    EXPECT_EQ(testkit::calls(), (std::vector<std::string>{"applyFrameStyle@2"}));
}

TEST(PageStyleChain, APageInsideAnotherInheritsItsSheetUnlessToldNot) {
    testkit::ScriptPageFixture f;
    auto outer = f.load(R"~(<page name="o"><testhost name="host"/></page>)~", "pages/o.xml");
    auto inner = f.load(R"~(<page name="i"/>)~", "pages/i.xml");
    ASSERT_TRUE(outer && inner);
    std::static_pointer_cast<testkit::TestHost>(outer->getWidgets("host"))->setCurrentPage(inner);
    EXPECT_EQ(inner->wstylesheet->parentWSS(), outer->wstylesheet.get());
    inner->setInheritwstylesheet(false);
    EXPECT_NE(inner->wstylesheet->parentWSS(), outer->wstylesheet.get());
    // The stylechanged script runs after the sheet styled the page.
    inner->stylechanged = std::string("var styled = 1;");
    inner->viewDidSetFrameStyle();
    EXPECT_EQ(testkit::ScriptPageFixture::eval(*inner, "styled"), "1");
}

}  // namespace
}  // namespace page
