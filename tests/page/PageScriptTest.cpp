// The page's own script context with the real engine: scripts as one text, the globals, the
// lifecycle scripts, script values and errors, and listeners on events injected into a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PageScriptKit.h"
#include "data/ZEScriptSDBAdapter.h"
#include "page/ZEListener.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/ui/Window.h"

namespace page {
namespace {

using platform::Event;
using platform::EventType;
using platform::Point;
using testkit::ScriptPageFixture;
using widgets::ZEUIView;

TEST(PageScripts, RunOnceAsOneTextInDocumentOrder) {
    ScriptPageFixture f;
    f.write("pages/lib/a.js", "function twice(x) { return 2 * x; }\nruns.push('file');");
    f.writeResource("shared/b.js", "runs.push('resource');");
    f.write("secret.js", "runs.push('escaped');");
    // A file beside the data folder, named absolutely and through a link inside the library.
    const std::filesystem::path outside = f.folder.parent_path() / (f.folder.filename().string() + "-out.js");
    std::ofstream(outside) << "runs.push('anywhere');";
    struct Remove {
        std::filesystem::path p;
        ~Remove() { std::filesystem::remove(p); }
    } remove{outside};
    std::filesystem::create_symlink(outside, f.folder / "pages/lib/link.js");
    auto page = f.load(std::string(R"~(<page name="p">
        <script type="text/javascript">var runs = [];</script>
        <script type="text/javascript" href="lib/a.js"/>
        <script type="text/javascript" href="\shared\b.js"/>
        <script type="text/JavaScript">runs.push('case');</script>
        <script>runs.push('untyped');</script>
        <script type="text/javascript" href="missing.js"/>
        <script type="text/javascript" href="../secret.js"/>
        <script type="text/javascript" href="/)~") +
                       outside.string() + R"~("/>
        <script type="text/javascript" href="lib/link.js"/>
        <script type="text/javascript">runs.push('inline ' + twice(2) + ' line ' + new Error().line);</script>
    </page>)~");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->srcScriptArray.size(), 10u);
    EXPECT_EQ(page->pageScriptText(page->srcScriptArray),
              "\nvar runs = [];\nfunction twice(x) { return 2 * x; }\nruns.push('file');\nruns.push('resource');"
              "\nruns.push('inline ' + twice(2) + ' line ' + new Error().line);");
    // One evaluation: the last inline script stands on line 6 of the one text.
    EXPECT_EQ(ScriptPageFixture::eval(*page, "runs.join('|')"), "file|resource|inline 4 line 6");
}

TEST(PageScripts, PageWithoutScriptsEvaluatesNothingAtLoad) {
    ScriptPageFixture f;
    auto page = f.load(R"~(<page name="p"><view name="a"/></page>)~");
    ASSERT_TRUE(page);
    // Not even the load's lifecycle call: the page defines no "onpageload".
    EXPECT_TRUE(f.script->evaluated.empty()) << ::testing::PrintToString(f.script->evaluated);
}

TEST(PageScripts, GlobalsHoldThePageItsWidgetsAndTheCommonServices) {
    ScriptPageFixture f;
    auto page = f.load(R"~(<page name="p"><view name="a"><view name="dup"/></view><view name="dup"/></page>)~");
    ASSERT_TRUE(page);
    EXPECT_EQ(ScriptPageFixture::eval(*page, "String(cpage.getWidgets('a') === a)"), "true");
    EXPECT_EQ(ScriptPageFixture::eval(*page, "typeof cwindow.log"), "function");
    // The registry keeps the first twin, the script global the later one.
    auto first = page->subviews()[0]->subviews()[0], later = page->subviews()[1];
    EXPECT_EQ(page->getWidgets("dup"), first);
    EXPECT_EQ(page->scriptobj()->global("dup").objectAs<ZEUIView>(), later);

    // Values set from native code, with the page's setter function called.
    ScriptPageFixture::eval(*page, "var got = []; function setSecCode(v) { got.push(v); }");
    page->setScriptValue(platform::Value(std::string("600000")), "secCode");
    page->setScriptValue(platform::Value(), "secCode");
    EXPECT_EQ(ScriptPageFixture::eval(*page, "got.length + ':' + got[0] + ':' + got[1]"), "2:600000:undefined");
    page->setScriptValue(platform::Value(int64_t{7}), "noSetter");
    EXPECT_EQ(page->getScriptValue("noSetter").stringValue(), "7");

    // The query adapter: one per page, reached by scripts through cpage.
    auto adapter = page->scriptSDB();
    EXPECT_EQ(adapter, page->scriptSDB());
    EXPECT_EQ(page->scriptobj()->evaluate("cpage.scriptSDB()").objectAs<data::ZEScriptSDBAdapter>(), adapter);

    // Unregistering a subtree removes its globals.
    page->unfillWidgetsJSContext(page->subviews()[0].get());
    EXPECT_EQ(ScriptPageFixture::eval(*page, "typeof a + typeof dup"), "undefinedundefined");
}

TEST(PageScripts, LifecycleScriptsRunAtTheirMomentsAndErrorsDoNotStopThePage) {
    ScriptPageFixture f;
    std::vector<std::string> life;
    std::optional<platform::ScriptContext::Exception> error;
    auto page = f.load(R"~(<page name="p"><script type="text/javascript">
        var life = [];
        function onpageload() { life.push('load'); notDefined(); }
        function onpageactive() { life.push('active'); }
        function onpageshow() { life.push('show'); }
        function onpagehide() { life.push('hide'); }
    </script></page>)~");
    ASSERT_TRUE(page);
    // The load's error was logged with its stack; the page goes on.
    ASSERT_TRUE(page->scriptobj()->lastException());
    EXPECT_NE(page->scriptobj()->lastException()->message.find("notDefined"), std::string::npos);
    EXPECT_NE(page->scriptobj()->lastException()->stack.find("onpageload"), std::string::npos);
    EXPECT_EQ(ScriptPageFixture::eval(*page, "life.join()"), "load");

    f.script->evaluated.clear();
    page->setPageState(ZEUIPage::kStateShown);
    page->willDisplayAllSubViews();
    page->didDisplayAllSubViews();
    page->willUnDisplayAllSubViews();
    page->didUnDisplayAllSubViews();
    EXPECT_EQ(ScriptPageFixture::eval(*page, "life.join()"), "load,active,show,hide");
    EXPECT_EQ(f.script->evaluated, (std::vector<std::string>{*page->addParamForScript(std::string("onpageactive();")),
                                                              "onpageshow()", "onpagehide()"}));

    // Without its context the page runs nothing and raises nothing.
    page->unfillJSData();
    EXPECT_EQ(page->scriptobj(), nullptr);
    size_t before = f.script->evaluated.size();
    page->didUnDisplayAllSubViews();
    static_cast<ZEUIView&>(*page).executeScript(std::string("life.push('late')"));
    EXPECT_EQ(f.script->evaluated.size(), before + 1);  // the widget's script reached the services only
    EXPECT_TRUE(page->getScriptValue("life").isNull());
}

// A listener of a widget read from its element; "script" records through cwindow.
std::shared_ptr<ZEListener> listenerFrom(const std::string& element) {
    auto doc = platform::XMLDocument::parse(element);
    auto l = std::make_shared<ZEListener>();
    l->loadFromXmlNode(doc->root());
    return l;
}

TEST(PageListeners, DecideAndRunPerEventName) {
    ScriptPageFixture f;
    auto page = f.load(R"~(<page name="p"><view name="btn"/></page>)~");
    ASSERT_TRUE(page);
    auto btn = page->getWidgets("btn");
    const Event click = Event::mouse(EventType::kLeftMouseUp, Point{1, 1}, 0, 1);
    const Event dbl = Event::mouse(EventType::kLeftMouseDown, Point{1, 1}, 0, 2);
    const Event f5 = Event::key(EventType::kKeyDown, 96), f6 = Event::key(EventType::kKeyDown, 97);
    const Event right = Event::mouse(EventType::kRightMouseDown, Point{1, 1});
    const std::string events = "<event name='click'/><event name='f5'/><event name='mousedown'/><event name='dbclick'/>";
    struct Case {
        std::string attrs;
        const Event* event;
        bool passes;
        size_t runs;
    } cases[] = {
        {"script=\"cwindow.log('x')\" post='yes'", &click, true, 1},
        {"script=\"cwindow.log('x')\" post='yes'", &f5, true, 1},
        {"script=\"cwindow.log('x')\" post='yes'", &f6, true, 0},
        {"script=\"cwindow.log('x')\"", &click, false, 1},
        {"script=\"cwindow.log('x')\"", &f5, false, 1},
        {"script=\"cwindow.log('x')\" post='no'", &click, false, 1},
        // A double click is "mousedown" and "dbclick": the script runs twice.
        {"script=\"cwindow.log('x')\" post='yes'", &dbl, true, 2},
        {"script='' post='NO'", &click, false, 0},
        {"script=\"cwindow.log('x')\"", &right, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs + " " + c.event->description());
        auto l = listenerFrom("<listener " + c.attrs + ">" + events + "</listener>");
        f.script->log->lines.clear();
        f.script->evaluated.clear();
        EXPECT_EQ(l->doEvent(*btn, *c.event), c.passes);
        EXPECT_EQ(f.script->log->lines.size(), c.runs);
        // The engine gets exactly the widget's glue around the script, once per name.
        for (const std::string& text : f.script->evaluated)
            EXPECT_EQ(text, *btn->addParamForScript(l->script, c.event));
    }
    // An event child without a name adds nothing; a repeated name keeps the last post.
    auto l = listenerFrom("<listener name='n' post='go'><event/><event name='up'/><event name='up' post='NO'/></listener>");
    EXPECT_EQ(l->name, "n");
    EXPECT_EQ(l->events, (std::map<std::string, std::string>{{"up", "go"}}));
}

TEST(PageListeners, FireOnEventsInjectedIntoAWindow) {
    ScriptPageFixture f;
    auto page = f.load(R"~(<page name="p"><fview name="btn">
        <listener script="cwindow.log((sender === btn) + ' ' + event.eventType)" post="yes"><event name="click"/></listener>
        <listener script="cwindow.log('enter')"><event name="enter"/></listener>
    </fview></page>)~");
    ASSERT_TRUE(page);
    auto btn = page->getWidgets("btn");
    ASSERT_EQ(btn->listeners.size(), 2u);
    auto window = platform::Window::create(platform::Rect(0, 0, 200, 100), 0);
    window->setContentView(page);
    page->setFrame(platform::Rect(0, 0, 200, 100));
    btn->setFrame(platform::Rect(10, 10, 50, 20));

    window->sendEvent(Event::mouse(EventType::kLeftMouseDown, Point{20, 20}, 0, 1));
    window->sendEvent(Event::mouse(EventType::kLeftMouseUp, Point{20, 20}, 0, 1));
    EXPECT_EQ(f.script->log->lines, (std::vector<std::string>{"true 2"}));

    // The second listener consumes Return: the widget's own handling does not see it.
    ASSERT_TRUE(window->makeFirstResponder(btn));
    f.script->log->lines.clear();
    window->sendEvent(Event::key(EventType::kKeyDown, 36));
    EXPECT_EQ(f.script->log->lines, (std::vector<std::string>{"enter"}));
}

TEST(PageListeners, EventScriptErrorsAreLoggedWithTheirStack) {
    ScriptPageFixture f;
    auto page = f.load(R"~(<page name="p"><view name="btn">
        <listener script="undefinedCall()"><event name="f5"/></listener></view></page>)~");
    ASSERT_TRUE(page);
    auto btn = page->getWidgets("btn");
    EXPECT_FALSE(btn->executeEventForListener(Event::key(EventType::kKeyDown, 96)));
    ASSERT_EQ(f.script->log->lines.size(), 1u);
    EXPECT_EQ(f.script->log->lines[0].rfind("Script Error:ReferenceError", 0), 0u) << f.script->log->lines[0];
    EXPECT_NE(f.script->log->lines[0].find("e.stack:"), std::string::npos);
    // The page goes on.
    EXPECT_EQ(ScriptPageFixture::eval(*page, "1 + 1"), "2");
}

}  // namespace
}  // namespace page
