// The load pipeline: its order, the widget tree and registries, and what it refuses.
#include <gtest/gtest.h>


#include "PageTestKit.h"
#include "tests/kit/LogCapture.h"
#include "widgets/ZEViewExtensions.h"

namespace page {
namespace {

using testkit::calls;
using testkit::PageFixture;

// Lists the names of all views below root, with "?" for a view without one, so that nameless views
// still show up in the comparison.
std::vector<std::string> names(const std::shared_ptr<platform::View>& root) {
    std::vector<std::string> out;
    for (const auto& v : widgets::allSubViews(*root)) out.push_back(widgets::viewName(*v).value_or("?"));
    return out;
}

TEST(PageLoad, RunsTheStepsInOrder) {
    PageFixture f;
    auto page = f.load(R"~(<recpage name="p" oninit="pinit()">
        <view name="a" oninit="ainit()"><view name="b" oninit=""/></view>
        <constraints/>
        <script type="text/javascript">var x = 1;</script>
      </recpage>)~");
    ASSERT_TRUE(page);
    // The whole sequence is compared, so an extra, missing or moved step fails. Constraints come
    // before the saved state, the page's script is loaded before any oninit runs, and the page's
    // own oninit comes before that of its widgets. The empty oninit of b leaves no entry.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "constraints:1", "unSerialize:" + (f.folder / "state.xml").string(), "fillBindInfo",
                           "fillDataBind", "fillJSContext", "loadScript:var x = 1;", "eval:pinit()@0",
                           "eval:ainit()@0", "eval:onpageload()@2", "applyFrameStyle@2"}));
    EXPECT_EQ(page->pageState(), 2u);
    EXPECT_EQ(page->filePath, (f.folder / "pages/p.xml").string());
    // The per-load tables are empty again.
    EXPECT_TRUE(f.loader.constraintDic().empty());
    EXPECT_TRUE(f.loader.scriptList().empty());
}

TEST(PageLoad, SkipsSavedStateWhenThePageCannotBeSaved) {
    PageFixture f;
    ASSERT_TRUE(f.load(R"~(<recpage canSerialize="NO"/>)~"));
    // The entry for the constraints still comes first; the saved-state step that is second in a
    // full load is gone, so binding moves up to its place.
    EXPECT_EQ(calls().at(1), "fillBindInfo");
}

TEST(PageLoad, BuildsTheTreeAndRegistersNamedWidgetsInDocumentOrder) {
    PageFixture f;
    auto page = f.load(R"~(<page name="p">
        <!-- a comment -->
        <testlist name="l1"/>
        <view name="v1">text<testlist name="l2"/><menu><item/></menu><view_templates><view name="t"/></view_templates></view>
        <testlist name="l1"/>
        <nosuchwidget name="x"><view name="inside"/><sdbs><sdb name="q"/></sdbs></nosuchwidget>
        <view name="v2"/>
      </page>)~");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->page().get(), page.get());
    // The unknown widget leaves a view of its name in its place, holding only the note that says what
    // it is ("?": the note has no name); its content is not built.
    EXPECT_EQ(names(page), (std::vector<std::string>{"l1", "v1", "l2", "l1", "x", "?", "v2"}));
    auto placeholder = std::dynamic_pointer_cast<widgets::ZEUIView>(widgets::viewWithName(*page, "x"));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->subviews().size(), 1u);
    EXPECT_EQ(placeholder->mistakeText(), "未知元件 <nosuchwidget>");
    // The second l1 is a real subview, third after l1 and v1, and belongs to the page, but looking
    // up the name still gives the first one. The tab order likewise holds l1 once.
    auto first = page->subviews()[0], twin = page->subviews()[2];
    EXPECT_EQ(page->getWidgets("l1"), first);
    EXPECT_EQ(page->widgetRegistry().size(), 5u);  // p, l1, v1, l2, v2: the twin is refused
    EXPECT_EQ(page->tabOrders, (std::vector<std::string>{"l1", "l2"}));
    EXPECT_EQ(std::static_pointer_cast<widgets::ZEUIView>(twin)->page(), page);
    // The sdb stands inside the unknown widget, whose content is skipped, so the page never gets
    // to know it.
    EXPECT_FALSE(page->getSdb("q"));
}

TEST(PageLoad, LogsAnUnknownAliasInTheApplicationLog) {
    PageFixture f;
    // The capture has to exist before the load, since the message is written while the page is
    // being built.
    kit::LogCapture log("hx-page-loader");
    f.load(R"~(<page><nosuchwidget/></page>)~");
    const std::string text = log.text();
    EXPECT_NE(text.find("unknown widget alias <nosuchwidget>"), std::string::npos) << text;
}

TEST(PageLoad, IllFormedOrForeignFilesYieldNoPage) {
    // Three texts fail to parse: a wrong closing tag, an empty file and a repeated attribute. A
    // known widget that is no page is refused with a message of its own, and an unknown root
    // yields no page and no system-log line.
    struct Case {
        const char* text;
        const char* logged;  // in the one system-log line; null: no line
    } cases[] = {
        {"<page><view></page>", "解析错误"},
        {"", "解析错误"},
        {"<page a='1' a='2'/>", "解析错误"},
        {"<view name='v'/>", "不是页面"},
        {"<nosuch/>", nullptr},
    };
    for (const Case& c : cases) {
        PageFixture f;
        EXPECT_FALSE(f.load(c.text)) << c.text;
        if (!c.logged) {
            EXPECT_TRUE(f.systemLog.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(f.systemLog.size(), 1u) << c.text;
        EXPECT_NE(f.systemLog[0].find(c.logged), std::string::npos) << f.systemLog[0];
        // A refused file must not reach any step of the pipeline, so nothing may have been
        // recorded.
        EXPECT_TRUE(calls().empty());
    }
    PageFixture f;
    EXPECT_FALSE(f.load("<page><view></page>"));
    EXPECT_NE(f.systemLog.at(0).find("line 1"), std::string::npos) << f.systemLog[0];
    EXPECT_FALSE(f.loader.loadPage((f.folder / "missing.xml").string(), ""));
    // The next load is unaffected.
    EXPECT_TRUE(f.load("<page><view name='v'/></page>"));
}

TEST(PageLoad, LaterConstraintsOfAWidgetReplaceEarlierOnes) {
    PageFixture f;
    // Held: the recorded elements live in the page's document.
    auto page = f.load(R"~(<page><view name="v"><constraints id="1"/><view name="w"/><constraints id="2"/></view>
                          <constraints id="3"/></page>)~");
    ASSERT_TRUE(page);
    // The table has one entry for v and one for the page, although three elements were read. The
    // entry of v is the one with id 2, even though another widget stands between its two elements.
    ASSERT_EQ(f.extensions->constraints.size(), 2u);
    EXPECT_EQ(f.extensions->constraints.at("v").attribute("id"), "2");
}

TEST(PageLoad, InitialisationSkipsAPageAlreadyLoaded) {
    PageFixture f;
    auto page = f.load(R"~(<recpage oninit="again()"/>)~");
    // Drops what the load itself recorded, so that anything found afterwards comes from the second
    // initialisation. That one must do nothing, or again() would run twice.
    calls().clear();
    f.loader.onInitPage(page.get());
    EXPECT_TRUE(calls().empty());
}

TEST(PageLoad, AFragmentAddsWidgetsToAContainerAndKeepsItsTables) {
    PageFixture f;
    auto page = f.load(R"~(<page><view name="box"/></page>)~");
    auto doc = platform::XMLDocument::parse(R"~(<f><view name="n1"><constraints/></view><script>s()</script></f>)~");
    // Unlike a full load, adding a fragment leaves its constraints and scripts in the loader's
    // tables, one of each here, for the caller to deal with.
    f.loader.addToPage(page->getWidgets("box"), doc->root());
    EXPECT_TRUE(page->getWidgets("n1"));
    EXPECT_EQ(f.loader.constraintDic().size(), 1u);
    EXPECT_EQ(f.loader.scriptList().size(), 1u);
    page->closePage();  // the fragment's document goes before the widgets holding its elements
}

TEST(PageLoad, ALoadStartedFromAPageScriptLeavesTheOuterLoadIntact) {
    PageFixture f;
    // Starts a second load on the same loader while the first is still running its oninit. The
    // call to the base class keeps the script in the record, and inner holds the nested page until
    // the test has checked it.
    struct Nested : testkit::RecordingServices {
        PageFixture* fixture = nullptr;
        std::shared_ptr<ZEUIPage> inner;
        void evaluateScript(ZEUIPage& page, const std::string& script) override {
            RecordingServices::evaluateScript(page, script);
            // Only the exact text "open()" starts a load. The inner page has no such script, so
            // the nesting ends after one level.
            if (script == "open()") inner = fixture->load("<page><constraints/><script>in()</script></page>", "pages/q.xml");
        }
    };
    auto nested = std::make_shared<Nested>();
    nested->fixture = &f;
    f.standIn<ZEPageServices>(nested);
    auto page = f.load(R"~(<recpage oninit="open()"><script>out()</script></recpage>)~");
    ASSERT_TRUE(page);
    ASSERT_TRUE(nested->inner);
    // The outer load must still run to its last step after the inner one has used the same tables.
    EXPECT_EQ(calls().back(), "applyFrameStyle@2");
    EXPECT_EQ(page->pageState(), 2u);
}

}  // namespace
}  // namespace page
