// Hostile page files: each is refused or cut short with a log line, and the terminal goes on (the next
// page loads and runs its scripts).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "PageScriptKit.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Event.h"
#include "tests/kit/LogCapture.h"
#include "widgets/ZEListener.h"

namespace page {
namespace {

using testkit::ScriptPageFixture;

// A page fixture with the real script engine, the loader's own template handling and a short script
// time limit, which the next test gets back.
struct HostileFixture : ScriptPageFixture {
    // The template file has to be written before initGlobalRes, which loads the global definitions
    // and templates from the resources. Passing nullptr to standIn leaves the loader without
    // replacement extensions.
    explicit HostileFixture(const std::string& templates = "<templates/>") {
        writeResource("setting/base/wss/template.xml", templates);
        loader.initGlobalRes();
        standIn<ZELoaderExtensions>(nullptr);
        platform::ScriptContext::setTimeLimit(0.1);
    }
    ~HostileFixture() { platform::ScriptContext::setTimeLimit(timeLimit); }
    // This initialiser runs before the constructor body, so it holds the limit from before the
    // change to 0.1 s. The limit is static and outlives the fixture, which is why the destructor
    // must put it back.
    double timeLimit = platform::ScriptContext::timeLimit();
    // Empty until captureAppLog is called, and appLog then returns an empty string. A test that
    // expects some text to be absent must therefore start the capture first, or its check proves
    // nothing.
    std::optional<kit::LogCapture> log;

    void captureAppLog() { log.emplace("hx-hostile-page"); }
    std::string appLog() { return log ? log->text() : std::string(); }
    bool systemLogHas(const std::string& text) const {
        for (const auto& line : systemLog)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // The terminal still works: another page loads and its script runs.
    void expectNextPageWorks() {
        auto next =
            load(R"(<page name="next"><script type="text/javascript">var ran = 'yes';</script></page>)",
                 "pages/next.xml");
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // line.
        ASSERT_TRUE(next);
        EXPECT_EQ(eval(*next, "ran"), "yes");
    }
};

// Builds the text with loops, so the depth is no burden on the test's own stack: nested("v", 2)
// gives two opening tags followed by two closing ones.
std::string nested(const std::string& element, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<" + element + ">";
    for (int i = 0; i < depth; ++i) text += "</" + element + ">";
    return text;
}

// Covers a cycle through two templates, A to B and back to A, and a template that holds itself,
// reached by its own tag name instead of a ref.
TEST(HostilePages, TemplatesThatContainEachOtherStopAtTheFirstRepeat) {
    HostileFixture f(R"(<templates>
      <a define="A"><view identify="va"/><templateview identify="b1" ref="B"/><templateview identify="b2" ref="B"/></a>
      <b define="B"><view identify="vb"/><templateview identify="a1" ref="A"/><templateview identify="a2" ref="A"/></b>
      <self define="template_S"><view identify="x"/><template_S/></self>
    </templates>)");
    auto page = f.load(R"(<page name="p"><templateview name="ta" ref="A"/><template_S name="ts"/></page>)");
    ASSERT_TRUE(page);
    EXPECT_TRUE(f.systemLogHas("template A is already being expanded"))
        << ::testing::PrintToString(f.systemLog);
    EXPECT_TRUE(f.systemLogHas("template template_S is already being expanded"));
    // A holds B twice, each B holds A twice, refused: A, 2 B, 4 empty A, and the same for S.
    size_t templates = 0;
    for (const auto& [name, view] : page->widgetRegistry().items())
        if (dynamic_cast<ZEUIViewTemplate*>(view.get())) ++templates;
    // A's tree has 1 + 2 + 4 = 7 template views and template_S adds at most 2, so 9 fit under the
    // bound of 10. Without the refusal the A and B tree would double at each level and never end.
    EXPECT_LE(templates, 10u);
    f.expectNextPageWorks();
}

// The same excessive depth arrives by separate routes: inside a template expanded by reference,
// then directly in the page. In both, the load must still return a page, cut at the limit rather
// than refused.
TEST(HostilePages, DeepDocumentsAreCutWithALogLine) {
    HostileFixture f("<templates><deep define=\"deep\">" + nested("view", 100000) + "</deep></templates>");
    auto page = f.load(R"(<page name="p"><templateview name="t" ref="deep"/></page>)");
    ASSERT_TRUE(page);
    EXPECT_TRUE(f.systemLogHas("nested deeper than 200 elements")) << ::testing::PrintToString(f.systemLog);
    f.expectNextPageWorks();

    // Cleared so that the next match can only come from the page's own nesting and not from the
    // template load above.
    f.systemLog.clear();
    ASSERT_TRUE(f.load("<page name=\"p\">" + nested("view", 100000) + "</page>"));
    EXPECT_TRUE(f.systemLogHas("nested deeper than 200 elements"));
    // Nesting through elements that make no widget is counted too.
    ASSERT_TRUE(
        f.load("<page name=\"p\"><view name=\"v\">" + nested("templatechilds", 100000) + "</view></page>"));
    f.expectNextPageWorks();
}

TEST(HostilePages, PageFilesOverTheFileCapAreRefused) {
    HostileFixture f;
    const std::string path = f.write("pages/huge.xml", "<page name=\"huge\">");
    // Growing the file by resize avoids writing 100 MB of data. The cap has to stay below this
    // size of 104,857,600 bytes for the test to reach the refusal.
    std::filesystem::resize_file(path, 100u << 20);  // 100 MB, mostly holes
    EXPECT_FALSE(f.loader.loadPage(path, (f.folder / "state.xml").string()));
    EXPECT_TRUE(f.systemLogHas("larger than " + std::to_string(platform::kMaxFileBytes) + " bytes"))
        << ::testing::PrintToString(f.systemLog);
    f.expectNextPageWorks();
}

// The endless loop sits at three different points of a load: in the page script itself, in a
// widget's oninit and in onpageload. Each must end as a timed-out exception on the page's script
// object, not as a failed load.
TEST(HostilePages, ScriptsThatLoopAreStoppedAndThePageGoesOn) {
    struct Case {
        const char* name;
        const char* page;
    } cases[] = {
        {"page script", R"(<page name="p"><view name="btn"/>
            <script type="text/javascript">var before = 'set'; for (;;) {}</script></page>)"},
        {"oninit", R"(<page name="p"><view name="btn" oninit="while (true) {}"/>
            <script type="text/javascript">var before = 'set';</script></page>)"},
        {"onpageload", R"(<page name="p"><view name="btn"/><script type="text/javascript">var before = 'set';
            function onpageload() { for (var i = 0; ; i++) {} }</script></page>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileFixture f;
        f.captureAppLog();
        auto page = f.load(c.page);
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->scriptobj()->lastException());
        EXPECT_TRUE(page->scriptobj()->lastException()->timedOut);
        // The load went on to its end, and the page's context still runs scripts.
        EXPECT_EQ(page->pageState(), ZEUIPage::kStateLoaded);
        // Stopping a script does not undo what it did: before keeps its value, even when it was
        // set by the script that was stopped, and the widget is still visible to scripts under its
        // name.
        EXPECT_EQ(ScriptPageFixture::eval(*page, "before + ' ' + typeof btn"), "set object");
        f.expectNextPageWorks();
        // The 0.1 in this text is the limit set in the HostileFixture constructor, so the two have
        // to change together.
        EXPECT_NE(f.appLog().find("ran longer than 0.1 s"), std::string::npos);
    }
}

TEST(HostilePages, EventScriptsThatLoopAreStopped) {
    HostileFixture f;
    auto page = f.load(R"(<page name="p"><view name="btn">
        <listener script="for (;;) {}"><event name="f5"/></listener></view></page>)");
    ASSERT_TRUE(page);
    auto btn = page->getWidgets("btn");
    ASSERT_EQ(btn->listeners.size(), 1u);
    auto listener = btn->listeners[0].objectAs<widgets::ZEListener>();
    ASSERT_TRUE(listener);
    // The event goes straight to the listener, so the test does not depend on focus or on how the
    // page dispatches keys. The call must return once the time limit ends the loop.
    listener->doEvent(*btn, platform::Event::key(platform::EventType::kKeyDown, 96));
    ASSERT_TRUE(page->scriptobj()->lastException());
    EXPECT_TRUE(page->scriptobj()->lastException()->timedOut);
    EXPECT_EQ(ScriptPageFixture::eval(*page, "typeof btn"), "object");
    f.expectNextPageWorks();
}

TEST(HostilePages, APageWithoutLifecycleFunctionsLogsNothing) {
    HostileFixture f;
    // Capturing starts before the load so that lines logged while loading are seen by the last
    // check too.
    f.captureAppLog();
    auto page = f.load(R"(<page name="p"><script type="text/javascript">var x = 1;</script></page>)");
    ASSERT_TRUE(page);
    // These three calls take the page through being shown, displayed and taken off display. Since
    // its script defines no functions at all, a missing handler must count as nothing to do: no
    // exception, no script log line and no application log line.
    page->setPageState(ZEUIPage::kStateShown);
    page->didDisplayAllSubViews();
    page->didUnDisplayAllSubViews();
    EXPECT_FALSE(page->scriptobj()->lastException());
    EXPECT_TRUE(f.script->log->lines.empty()) << ::testing::PrintToString(f.script->log->lines);
    EXPECT_EQ(f.appLog().find("script error"), std::string::npos);
}

}  // namespace
}  // namespace page
