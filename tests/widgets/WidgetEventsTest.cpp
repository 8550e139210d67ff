/*
 * Drives widgets with synthetic mouse and key events in a headless window and compares, line by
 * line, the order in which scripts, listeners and key handlers answer. The fixture nests btn in
 * box in a script page, and the scripts, the listeners and the KeyBox override append to one
 * shared list, page->rec->lines. A test empties that list with take(), acts, and takes again to
 * see what the action added. Other tests compare the event record and the script wrapper as text,
 * follow a script through an enclosing template, and check when a tracking area is rebuilt. The
 * last two need no window and cover key codes, names and a widget without a page.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "../platform/ui/UiTestSupport.h"
#include "WidgetScriptKit.h"
#include "platform/foundation/Json.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/SdlKeyMap.h"
#include "widgets/ZEListener.h"

namespace widgets {
namespace {

using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;
using testkit::build;
using testkit::ScriptPage;

// Records every event it is offered as "L:<widget>:<type>[:<key code>]"; may consume one key code.
class RecordingListener : public ZEListener {
    HX_OBJECT(ZEListener)
    std::vector<std::string>* log = nullptr;
    // No key code in these tests is -1, so a listener left at the default consumes nothing.
    int consumeKey = -1;
    // Returning false consumes the event; mouse events get true whatever consumeKey holds. The log
    // pointer is used without a check, so it must be set before the listener is attached to a
    // widget.
    bool doEvent(ZEUIView& widget, const Event& e) override {
        std::string line = fmt::format("L:{}:{}", widget.name().value_or(""), static_cast<int>(e.type));
        if (e.isKeyEvent()) line += fmt::format(":{}", e.keyCode);
        log->push_back(line);
        return !(e.isKeyEvent() && e.keyCode == consumeKey);
    }
};
HX_CLASS(RecordingListener) {}

// A widget that notes the keys the base handling passes up to it.
class KeyBox : public ZEUIView {
    HX_OBJECT(ZEUIView)
    std::vector<std::string>* log = nullptr;
    // The line is written before the base call because the base handling is what asks the
    // listeners, runs the enter or f5 script and passes the key outwards. That gives
    // "btn:keyDown:36", "L:btn:10:36", "box:keyDown:36" in this order.
    void keyDown(const Event& e) override {
        // Unlike the listener, a KeyBox is built before its log is set, so null means that nothing
        // is recorded.
        if (log) log->push_back(fmt::format("{}:keyDown:{}", name().value_or(""), e.keyCode));
        ZEUIView::keyDown(e);
    }
};
HX_CLASS(KeyBox) {}

// A template view that may embed its widgets' scripts.
class EmbedTemplate : public testkit::TestTemplate {
    HX_OBJECT(testkit::TestTemplate)
    bool embedScript = false;
};
HX_CLASS(EmbedTemplate) {
    c.declare({
        property("embedScript", &EmbedTemplate::embedScript),
    });
}

// The script every mouse event script of the fixture runs: who, which, and what the record says.
constexpr const char* kMouseScript =
    "rec.add(sender.getName() + ':' + #type# + ':' + event.clickCount + ':' + event.clientX + ',' + event.clientY)";

// The frames fix the coordinates the tests expect. The box starts at (50, 50) in the window and
// the button at (10, 20) in the box, so the button's origin is (60, 70) in the window and it
// covers x 60 to 160, y 70 to 100.
class WidgetEventsTest : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // The cast is unchecked: the class registered under this name has to be a ScriptPage.
        page = std::static_pointer_cast<ScriptPage>(build("ZETestScriptPage", {{"name", "page"}}));
        window = makeWindow(Rect(100, 50, 400, 300));
        // The page joins the window before box and btn are built into it, so both enter the window
        // as they are added; the tracking area tests count on the area installed then.
        window->setContentView(page);
        box = build("KeyBox", {{"name", "box"}}, page);
        box->setFrame(Rect(50, 50, 200, 100));
        btn = build("KeyBox", {{"name", "btn"}}, box);
        btn->setFrame(Rect(10, 20, 100, 30));
        for (const auto& w : {box, btn}) {
            // Publishing makes the widget known to scripts under its own name, which the wrapper
            // text "sender = btn" relies on.
            page->publish(w);
            for (const char* attr : {"mousedown", "dbclick", "click", "mouseup", "rightmousedown", "rightmouseup"})
                setPropertyValue(*w, Value(kMouseScript), attr);
            auto listener = std::make_shared<RecordingListener>();
            listener->log = &page->rec->lines;
            // The widget holds its listeners as script values, so the typed pointer is kept in
            // listenerOf as well for tests that change consumeKey later.
            w->listeners.push_back(platform::Value(listener));
            // The unchecked cast holds because both widgets were built as KeyBox.
            static_cast<KeyBox&>(*w).log = &page->rec->lines;
            listenerOf[w.get()] = listener;
        }
    }
    // The script context is released while the window and its views still exist, and the base
    // class is torn down last.
    void TearDown() override {
        page->context->release();
        window->close();
        HeadlessTest::TearDown();
    }
    // Hands over the lines and leaves an empty list behind in the same object. The listeners and
    // KeyBoxes hold a pointer to that list, so it may be emptied but not replaced by another one.
    std::vector<std::string> take() { return std::exchange(page->rec->lines, {}); }

    std::shared_ptr<ScriptPage> page;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<ZEUIView> box, btn;
    std::map<ZEUIView*, std::shared_ptr<RecordingListener>> listenerOf;
};

// The digit after a listener's widget name is the event type: 1 and 2 are left press and release,
// 3 and 4 right press and release. For each widget the scripts run before its listener, and the
// box is finished before the button starts.
TEST_F(WidgetEventsTest, MouseEventsRunScriptsAndListenersOutermostFirst) {
    const Point inButton{70, 80};  // box-local (20, 30), button-local (10, 10)
    // One action and the complete list of lines it must add, in order.
    struct Step {
        std::function<void()> act;
        std::vector<std::string> expected;
    };
    // The steps share one window and run in this order, so a press in one step is the press that
    // the release in the next step completes. The lambdas capture by reference and act only when
    // the loop calls them.
    const std::vector<Step> steps = {
        {[&] { backend->mouseDown(*window, inButton, 0, 1); },
         {"box:mousedown:1:20,30", "L:box:1", "btn:mousedown:1:10,10", "L:btn:1"}},
        {[&] { backend->mouseUp(*window, inButton, 0, 1); },
         {"box:click:1:20,30", "box:mouseup:1:20,30", "L:box:2", "btn:click:1:10,10", "btn:mouseup:1:10,10",
          "L:btn:2"}},
        // The second press of a double click also runs dbclick, after mousedown.
        {[&] { backend->mouseDown(*window, inButton, 0, 2); },
         {"box:mousedown:2:20,30", "box:dbclick:2:20,30", "L:box:1", "btn:mousedown:2:10,10",
          "btn:dbclick:2:10,10", "L:btn:1"}},
        {[&] { backend->mouseUp(*window, inButton, 0, 2); },
         {"box:click:2:20,30", "box:mouseup:2:20,30", "L:box:2", "btn:click:2:10,10", "btn:mouseup:2:10,10",
          "L:btn:2"}},
        // Released outside: the release still goes to the pressed widget, so click runs.
        {[&] {
             // The lines of the press are dropped so that the expectation covers the release
             // alone. The point (390, 290) is (340, 240) in the box and (330, 220) in the button,
             // so the coordinates are still counted from each widget's origin although they lie
             // outside both.
             backend->mouseDown(*window, inButton, 0, 1);
             take();
             backend->mouseUp(*window, Point{390, 290}, 0, 1);
         },
         {"box:click:1:340,240", "box:mouseup:1:340,240", "L:box:2", "btn:click:1:330,220",
          "btn:mouseup:1:330,220", "L:btn:2"}},
        // An enter reported between press and release cancels the click; the base handling hands the
        // enter on to the box, whose click goes too.
        {[&] {
             // The press makes a click possible and its lines are thrown away; the enter is then
             // handed straight to the button without moving the pointer. On release, mouseup still
             // runs in both widgets but neither click does.
             backend->mouseDown(*window, inButton, 0, 1);
             take();
             btn->mouseEntered(Event::mouse(EventType::kMouseEntered, inButton));
             backend->mouseUp(*window, inButton, 0, 1);
         },
         {"box:mouseup:1:20,30", "L:box:2", "btn:mouseup:1:10,10", "L:btn:2"}},
        // Right button: scripts see undefined clickCount (not in the record).
        {[&] {
             backend->rightMouseDown(*window, inButton);
             backend->rightMouseUp(*window, inButton);
         },
         {"box:rightmousedown:undefined:20,30", "L:box:3", "btn:rightmousedown:undefined:10,10", "L:btn:3",
          "box:rightmouseup:undefined:20,30", "L:box:4", "btn:rightmouseup:undefined:10,10", "L:btn:4"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        // Drops leftovers, so that one failing step does not spoil the comparison of the next.
        take();
        steps[i].act();
        EXPECT_EQ(take(), steps[i].expected) << "step " << i;
    }
    // The wrapper catches a throwing event script and turns it into a line of the record, so this
    // list would show errors raised outside a wrapper.
    EXPECT_TRUE(page->errors.empty());
}

TEST_F(WidgetEventsTest, TrackingAreaRunsPlainScriptsAndClearsThePressedFlag) {
    setPropertyValue(*btn, Value("rec.add('moved')"), "mousemoved");
    setPropertyValue(*btn, Value("rec.add('entered')"), "mouseentered");
    setPropertyValue(*btn, Value("rec.add('exited')"), "mouseexited");
    setPropertyValue(*box, Value(""), "click");
    ASSERT_EQ(btn->trackingAreas().size(), 1u);  // installed when the widget entered the window
    // The pointer starts outside the button, so that the later move to (70, 80) really crosses its
    // edge and reports an enter. The lines of this first move do not matter.
    backend->moveMouse(*window, Point{5, 5});
    take();
    backend->moveMouse(*window, Point{70, 80});
    backend->moveMouse(*window, Point{75, 80});
    backend->moveMouse(*window, Point{5, 5});
    std::vector<std::string> lines = take();
    std::vector<std::string> mine;
    // Listeners write to the same list, so just the lines of the three scripts are picked out.
    // Their relative order is kept.
    for (auto& l : lines)
        if (l == "moved" || l == "entered" || l == "exited") mine.push_back(l);
    // The number of moves reported is left open; three lines is the least that enter, move and
    // exit can give. The assertion also keeps front() and back() off an empty vector.
    ASSERT_GE(mine.size(), 3u);
    EXPECT_EQ(mine.front(), "entered");
    EXPECT_EQ(mine.back(), "exited");
    EXPECT_NE(std::find(mine.begin(), mine.end(), "moved"), mine.end());

    // Without acceptmousemove no area is rebuilt.
    btn->removeUserTrackingArea();
    btn->acceptmousemove = false;
    btn->updateTrackingAreas();
    EXPECT_TRUE(btn->trackingAreas().empty());
}

TEST_F(WidgetEventsTest, AWidgetKeepsItsTrackingAreaWhileItsBoundsStayTheSame) {
    ASSERT_EQ(btn->trackingAreas().size(), 1u);
    // Areas are compared by identity below, not by rectangle: an equal area built anew would count
    // as a change.
    const auto area = btn->trackingAreas().front();
    const Rect f = btn->frame();
    // The origin shifts by (3, 2) while the size stays 100 by 30, so the local bounds, and with
    // them the area, stay the same.
    btn->setFrame(Rect(f.x() + 3, f.y() + 2, f.width(), f.height()));  // moved: the same bounds
    ASSERT_EQ(btn->trackingAreas().size(), 1u);
    EXPECT_EQ(btn->trackingAreas().front(), area);
    // Now the width goes from 100 to 110. There must again be exactly one area, which shows that
    // the old one was taken out and not just joined by a second.
    btn->setFrame(Rect(f.x(), f.y(), f.width() + 10, f.height()));
    ASSERT_EQ(btn->trackingAreas().size(), 1u);
    EXPECT_NE(btn->trackingAreas().front(), area);
    EXPECT_EQ(btn->trackingAreas().front()->rect(), btn->bounds());
    // An area taken away by someone else is made again.
    btn->removeTrackingArea(btn->trackingAreas().front());
    btn->updateTrackingAreas();
    ASSERT_EQ(btn->trackingAreas().size(), 1u);
    EXPECT_EQ(btn->trackingAreas().front()->rect(), btn->bounds());
}

// A key starts at the focused button, which asks its listeners first. If none consumes it, an
// enter or f5 script may handle it; otherwise the key goes on to the box, which repeats the same
// steps.
TEST_F(WidgetEventsTest, KeysGoToListenersThenEnterOrF5ThenTheEnclosingViews) {
    // Focus moves tell the page; a widget takes the focus only when it may.
    EXPECT_FALSE(btn->acceptsFirstResponder());
    // Both widgets must be allowed the focus before setFocus is called; just above, the button
    // still refuses it.
    setCanFocus(*btn, true);
    setCanFocus(*box, true);
    take();
    box->setFocus();
    btn->setFocus();
    // The key events below are sent to the window, so they reach the button only while it is the
    // first responder.
    ASSERT_EQ(window->firstResponder(), btn);
    EXPECT_EQ(take(), (std::vector<std::string>{"focus:box", "unfocus:box", "focus:btn"}));
    // The two scripts are installed on the button, and consume is the key code its listener
    // swallows, with -1 for none.
    struct Case {
        uint16_t key;
        uint32_t modifiers;
        const char* enter;
        const char* f5;
        int consume;
        std::vector<std::string> expected;
    };
    // Modifiers reach the script as the numbers 1 and 0, not as booleans, so Shift with key 36
    // ends in "enter:btn:36:1".
    const char* enterScript = "rec.add('enter:' + sender.getName() + ':' + event.keyCode + ':' + event.shiftKey)";
    const char* f5Script = "rec.add('f5:' + event.keyCode + ':' + event.metaKey)";
    // Codes 36 and 76 both run the enter script and 96 runs f5. With consume 121 the key stops at
    // the button's listener and the box stays silent. In the last case the listener would swallow
    // code 0, yet the box still gets the key, which proves that the listener was not asked.
    const std::vector<Case> cases = {
        {36, platform::kModifierShift, enterScript, "", -1, {"btn:keyDown:36", "L:btn:10:36", "enter:btn:36:1"}},
        {76, 0, enterScript, "", -1, {"btn:keyDown:76", "L:btn:10:76", "enter:btn:76:0"}},
        // Without enter the key goes on to the box, which asks its own listeners.
        {36, 0, "", "", -1, {"btn:keyDown:36", "L:btn:10:36", "box:keyDown:36", "L:box:10:36"}},
        {96, platform::kModifierCommand, "", f5Script, -1, {"btn:keyDown:96", "L:btn:10:96", "f5:96:1"}},
        {121, 0, "", "", 121, {"btn:keyDown:121", "L:btn:10:121"}},
        {121, 0, "", "", -1, {"btn:keyDown:121", "L:btn:10:121", "box:keyDown:121", "L:box:10:121"}},
        // A key without a name is not offered to listeners on the way down.
        {0, 0, enterScript, "", 0, {"btn:keyDown:0", "box:keyDown:0"}},
    };
    for (const Case& c : cases) {
        // Both scripts and the consumed key are set anew in each round, so nothing carries over
        // from the case before.
        setPropertyValue(*btn, Value(c.enter), "enter");
        setPropertyValue(*btn, Value(c.f5), "f5");
        listenerOf[btn.get()]->consumeKey = c.consume;
        take();
        backend->keyDown(*window, c.key, c.modifiers);
        EXPECT_EQ(take(), c.expected) << "key " << c.key;
    }
    // A failing script is caught by the wrapper and logged through cwindow.
    setPropertyValue(*btn, Value("noSuchFunction()"), "enter");
    take();
    backend->keyDown(*window, 36);
    std::vector<std::string> got = take();
    // The three lines are the button's keyDown, its listener and the logged error. The assertion
    // guards the index used below.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[2].starts_with("log:Script Error:ReferenceError")) << got[2];
    EXPECT_TRUE(got[2].ends_with("; pageurl:page://test")) << got[2];
    EXPECT_TRUE(page->errors.empty());
    // Key up: base handling first (the box's listener), then the widget's listeners.
    take();
    backend->keyUp(*window, 36);
    EXPECT_EQ(take(), (std::vector<std::string>{"L:box:11:36", "L:btn:11:36"}));
}

// Checks both the values and the set of keys: a record carries just the fields that suit its event
// type.
TEST_F(WidgetEventsTest, EventRecordHasTheKeysOfItsType) {
    struct Case {
        Event event;
        std::map<std::string, double> numbers;  // every key but relateTarget
    };
    // The fractions survive the conversion: 70.25 - 60 is 10.25 and 80.5 - 70 is 10.5. These
    // values are exact in binary, so they can be compared with plain equality.
    Event moved = Event::mouse(EventType::kMouseMoved, Point{70.25, 80.5});
    // A right release has a button number but no clickCount, which is why the mouse scripts above
    // print "undefined" for it.
    Event right = Event::mouse(EventType::kRightMouseUp, Point{70, 80});
    Event key = Event::key(EventType::kKeyDown, 125, platform::kModifierOption | platform::kModifierControl);
    Event up = Event::key(EventType::kKeyUp, 49, platform::kModifierShift | platform::kModifierCommand);
    const std::vector<Case> cases = {
        {Event::mouse(EventType::kLeftMouseDown, Point{70, 80}, 0, 2),
         {{"eventType", 1}, {"button", 0}, {"clickCount", 2}, {"screenX", 70}, {"screenY", 80}, {"clientX", 10},
          {"clientY", 10}}},
        {right, {{"eventType", 4}, {"button", 2}, {"screenX", 70}, {"screenY", 80}, {"clientX", 10}, {"clientY", 10}}},
        {moved,
         {{"eventType", 5}, {"screenX", 70.25}, {"screenY", 80.5}, {"clientX", 10.25}, {"clientY", 10.5}}},
        {key, {{"eventType", 10}, {"keyCode", 125}, {"altKey", 1}, {"shiftKey", 0}, {"ctrlKey", 1}, {"metaKey", 0}}},
        {up, {{"eventType", 11}, {"keyCode", 49}, {"altKey", 0}, {"shiftKey", 1}, {"ctrlKey", 0}, {"metaKey", 1}}},
    };
    for (const Case& c : cases) {
        std::string text = btn->convertEventToJSONString(&c.event);
        auto json = platform::parseJson(text);
        ASSERT_TRUE(json && json->is_object()) << text;
        EXPECT_EQ((*json)["relateTarget"], "btn");
        // The extra one is relateTarget, checked just before. The size rules out stray keys: the
        // right release must have 6 + 1 = 7 of them.
        EXPECT_EQ(json->size(), c.numbers.size() + 1) << text;
        for (const auto& [k, v] : c.numbers) EXPECT_EQ((*json)[k].get<double>(), v) << k << " in " << text;
        // The layout counts too: a new line, two blanks of indent and a blank on each side of the
        // colon.
        EXPECT_NE(text.find("\n  \"eventType\" : "), std::string::npos) << "pretty-printed";
    }
    EXPECT_EQ(btn->convertEventToJSONString(nullptr), "{}");
}

TEST_F(WidgetEventsTest, WrapperTextIsExact) {
    Event key = Event::key(EventType::kKeyDown, 36);
    // The record comes from the same conversion the wrapper uses, so this test pins down just the
    // text around it.
    std::string record = btn->convertEventToJSONString(&key);
    EXPECT_EQ(btn->addParamForScript(std::string("go()"), &key),
              "(function() \n{try \n{ \n   sender = btn; \n   event = " + record +
                  "; \n   go(); \n} \ncatch(error) \n{ \n   cwindow.log('Script Error:' + error + '; e.stack:' + "
                  "error.stack + '; pageurl:' + cpage.url()); \n} \nfinally \n{ \n   sender = null; \n   event = "
                  "null; \n} \n})()");
    // Without an event the script still finds an object in "event", so reading a field gives
    // undefined instead of throwing.
    EXPECT_NE(btn->addParamForScript(std::string("go()")).value().find("event = {}; "), std::string::npos);
    EXPECT_EQ(btn->addParamForScript(std::string()), std::string());
    // No script stays no script: the wrapper is not put around nothing.
    EXPECT_EQ(btn->addParamForScript(std::nullopt), std::nullopt);

    // ExecuteEvent replaces the placeholders; code stands as '' when none is given.
    EXPECT_FALSE(btn->ExecuteEvent(std::string(), "'x'", std::nullopt, nullptr));
    // Placeholders are replaced as plain text, so the caller passes the type with its quotes:
    // #type# + #code# becomes 't' + '', which records "t".
    EXPECT_TRUE(btn->ExecuteEvent(std::string("rec.add(#self# === sender); rec.add(#type# + #code#)"), "'t'",
                                  std::nullopt, nullptr));
    EXPECT_TRUE(btn->ExecuteEvent(std::string("rec.add(#code#)"), "'t'", std::string("'c'"), nullptr));
    EXPECT_EQ(take(), (std::vector<std::string>{"1", "t", "c"}));  // true, as a text

    // A name that is no script identifier is not pasted into the code.
    btn->setName(std::string("b); rec.add('injected'"));
    // The wrapper leaves sender null instead of naming the widget. The single line "null" also
    // shows that the call hidden in the name did not run.
    page->executeScript(*btn, *btn->addParamForScript(std::string("rec.add(String(sender))")));
    EXPECT_EQ(take(), (std::vector<std::string>{"null"}));
}

TEST_F(WidgetEventsTest, TemplateRoutingPassesTheScriptAsOneLiteral) {
    auto tpl = std::static_pointer_cast<EmbedTemplate>(build("EmbedTemplate", {{"name", "tpl"}}, page));
    auto inner = build("ZEUIView", {{"name", "inner"}}, tpl);
    // The function's name is a fixed prefix plus the template's name. It records its argument and
    // then evaluates it, so a routed script leaves a "tpl:" line first and its own effect after
    // it. Both functions are globals, so evil could be reached if a script broke out of its
    // literal.
    page->context->evaluate("_template_js_call_for_tpl = function(s) { rec.add('tpl:' + s); eval(s); };"
                            "evil = function() { rec.add('EVIL'); };");
    struct Case {
        bool embed;
        std::string script;
        std::string routed;
        std::vector<std::string> ran;
    };
    // In the second case the script has two backslashes. The literal doubles them to four, the
    // script engine reads them back as two, and eval turns those into the single one in a\bc. The
    // line separator U+2028 is escaped like the newline, since older script engines end a string
    // literal at either.
    const std::vector<Case> cases = {
        {false, "rec.add('x')", "rec.add('x')", {"x"}},
        {true, "rec.add(\"a\\\\b\" + 'c')", R"x(_template_js_call_for_tpl("rec.add(\"a\\\\b\" + 'c')"))x",
         {"tpl:rec.add(\"a\\\\b\" + 'c')", "a\\bc"}},
        // The quote pairs collapse to one single quote.
        {true, "rec.add(\"'+1+'\")", R"x(_template_js_call_for_tpl("rec.add('+1+')"))x", {"tpl:rec.add('+1+')", "+1+"}},
        // Text that would close the call stays inside the literal.
        {true, "x\"); evil(\"", R"x(_template_js_call_for_tpl("x\"); evil(\""))x", {"tpl:x\"); evil(\""}},
        {true, "a\nb\u2028", "_template_js_call_for_tpl(\"a\\nb\\u2028\")", {"tpl:a\nb\u2028"}},
        // Wrapped scripts are never routed.
        {true, "(function() { rec.add('w') })()", "(function() { rec.add('w') })()", {"w"}},
    };
    for (const Case& c : cases) {
        tpl->embedScript = c.embed;
        EXPECT_EQ(inner->processScriptForTemplate(c.script), c.routed);
        take();
        // Runs the unrouted text, so executeScript has to do the routing itself; the check before
        // it covers the conversion alone.
        inner->executeScript(c.script);
        std::vector<std::string> ran = take();
        if (c.script.starts_with("x\"")) {
            ASSERT_FALSE(ran.empty());
            ran.resize(1);  // eval of the broken text throws; what matters is that evil never ran
        }
        EXPECT_EQ(ran, c.ran) << c.script;
    }
    EXPECT_TRUE(std::none_of(page->evaluated.begin(), page->evaluated.end(),
                             [](const std::string& s) { return s.find("EVIL") != std::string::npos; }));

    // A template name that is no identifier: the script is dropped, not pasted.
    tpl->embedScript = true;
    tpl->setName(std::string("t(evil()),x"));
    EXPECT_EQ(inner->processScriptForTemplate("rec.add(1)"), "");
    take();
    inner->executeScript("rec.add(1)");
    EXPECT_TRUE(take().empty());
}

TEST(WidgetKeysTest, KeyNamesAndLinuxKeys) {
    struct Case {
        int sdlScancode;  // USB usage ids, as SDL numbers its scancodes
        uint16_t keyCode;
        const char* name;
    };
    // Each row is followed in two steps, from scancode to key code and from key code to name.
    // Names are compared with their quotes: 'enter' carries single quotes, space and pgup do not.
    // Scancodes 4, 41 and 18 have a key code but no name.
    const Case cases[] = {
        {40, 36, "'enter'"}, {88, 76, "'enter'"}, {44, 49, "space"},  {42, 51, "'delete'"},
        {62, 96, "'f5'"},    {63, 97, "'f6'"},    {66, 101, "'f9'"},  {75, 116, "pgup"},
        {78, 121, "pgdn"},   {80, 123, "left"},   {79, 124, "right"}, {81, 125, "'down'"},
        {82, 126, "'up'"},   {4, 0, ""},          {41, 53, ""},       {18, 31, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::keyCodeFromSdlScancode(c.sdlScancode), c.keyCode) << c.sdlScancode;
        EXPECT_EQ(ZEUIView::getCodeName(c.keyCode), c.name) << c.keyCode;
    }
    EXPECT_EQ(ZEUIView::getCodeName(platform::kUnknownKeyCode), "");
}

TEST(WidgetKeysTest, ScriptsOutsideAPageAreSkippedAndNamesRegister) {
    auto lone = std::make_shared<ZEUIView>();
    Event down = Event::mouse(EventType::kLeftMouseDown, Point{1, 1});
    setPropertyValue(*lone, Value("rec.add(1)"), "mousedown");
    lone->mouseDown(down);  // no page: nothing to run, nothing breaks
    // With no listeners the answer is true, the same value a listener returns when it lets an
    // event pass.
    EXPECT_TRUE(lone->executeEventForListener(down));

    ZEUIView::registerScript("setText:", "setText");
    // A second registration for the same selector replaces the first.
    ZEUIView::registerScript("setText:", "text");
    EXPECT_EQ(ZEUIView::registeredScriptName("setText:"), "text");
    // With nothing registered, the script name is the part before the first colon.
    EXPECT_EQ(platform::Class::scriptName("getSDBParamValue:varName:", lone->objectClass().scriptNaming()),
              "getSDBParamValue");
}

}  // namespace
}  // namespace widgets
