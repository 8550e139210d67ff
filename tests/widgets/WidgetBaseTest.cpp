/*
 * Tests what widgets share through ZEUIView: default values, drawn names, attribute changes and
 * their notifications, look-up by name and by saved-state identifier, and the ties to page, timer,
 * template loader and data source. Small subclasses stand for real widgets, and PageTree builds
 * the nested page that many tests search or rearrange. The kit's page, loader and timer record
 * what they are told, so the tests compare lists of calls; these lists are cleared first wherever
 * building the widgets may have added to them. Several objects are shared by the whole process,
 * among them the name counters, the application and the market table.
 */
#include <gtest/gtest.h>

#include "WidgetTestKit.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "platform/RunLoop.h"
#include "platform/layer/Layer.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "widgets/ZEMarketInfo.h"

namespace widgets {
namespace {

using testkit::Attributes;
using testkit::build;
using testkit::TestPage;

// A bare subclass is enough here: it gives the tests a class name, and so a name counter, of its
// own.
class ZETestButton : public ZEUIView {
    HX_OBJECT(ZEUIView)
};
HX_CLASS(ZETestButton) {}

// Only ever made with the frame constructor.
class ZETestLabel : public ZEUIView {
    HX_OBJECT(ZEUIView)
    using ZEUIView::ZEUIView;
};
HX_CLASS(ZETestLabel) {}

class ZETestList : public ZEUIView {
    HX_OBJECT(ZEUIView)
};
HX_CLASS(ZETestList) {}

// Records the attributes it is told of, as a subclass that reacts to its attributes does.
class ZETestNotified : public ZEUIView {
    HX_OBJECT(ZEUIView)
    std::vector<std::string> told;

  protected:
    // The key is noted before the base class is called, and the base call is kept so that the
    // widget still behaves as usual.
    void propertyDidChange(std::string_view key) override {
        told.emplace_back(key);
        ZEUIView::propertyDidChange(key);
    }
};
HX_CLASS(ZETestNotified) {}

// Keeps one entry per notification, so a test can tell one notice from two.
class KeyCounter : public platform::Object {
  public:
    std::vector<std::string> keys;
    void observeValueForKeyPath(const std::string& keyPath, platform::Object*,
                                const platform::KeyValueChange&, void*) override {
        keys.push_back(keyPath);
    }
};

// Reads an attribute as text, so values of different types can be compared in one table; an unset
// one reads "nil".
std::string text(const ZEUIView& w, std::string_view name) {
    return getPropertyValueForName(w, name).stringValue();
}

TEST(WidgetBaseTest, NamesComeFromOneCounterPerClass) {
    // The plain constructor draws two names and keeps the second; the frame constructor draws one.
    auto first = std::make_shared<ZETestButton>();
    // The first button draws 1 and 2, the second 3 and 4, and the named one below 5 and 6, so the
    // next ends at 8. These numbers count from the first button made in the process, so this test
    // has to run before others that make a ZETestButton or ZETestLabel.
    auto second = std::make_shared<ZETestButton>();
    EXPECT_EQ(first->name(), "__ZETestButton2");
    EXPECT_EQ(second->name(), "__ZETestButton4");
    // A widget named by its XML still draws its names, so the numbering of the others stays.
    auto named = build("ZETestButton", {{"name", "ok"}});
    EXPECT_EQ(named->name(), "ok");
    EXPECT_EQ(std::make_shared<ZETestButton>()->name(), "__ZETestButton8");
    EXPECT_EQ(std::make_shared<ZETestLabel>(platform::Rect(0, 0, 10, 10))->name(), "__ZETestLabel1");
    // Asking for a name directly draws from the same counter, so the label's 1 is followed by 2.
    EXPECT_EQ(getUniViewID("ZETestLabel"), "__ZETestLabel2");
}

TEST(WidgetBaseTest, PlainConstructionHasEveryDefaultFrameConstructionOnlyNameAndVersion) {
    struct Case {
        const char* attribute;
        const char* plain;
        const char* frameOnly;
    };
    // The middle column is what the plain constructor gives, the last what the frame constructor
    // gives. Rows with equal columns guard against a default slipping into just one of the two.
    const Case cases[] = {
        {"tagname", "view", "nil"},
        {"enabled", "YES", "NO"},
        {"offsettext", "", "nil"},
        {"flashtime", "500", "0"},
        {"fontsize", "14", "0"},
        {"borderwidth", "1", "0"},
        {"version", "1", "1"},
        {"dynamicreload", "YES", "NO"},
        {"acceptmousemove", "YES", "NO"},
        {"dataInvalidFlag", "-", "nil"},
        {"identify", "nil", "nil"},
        {"updateflash", "NO", "NO"},
        {"isSerialize", "NO", "NO"},
        {"disableUnSerialize", "NO", "NO"},
        {"addtotemplatecache", "NO", "NO"},
        {"width", "0", "0"},
        {"height", "0", "0"},
        {"bold", "0", "0"},
        {"cornerRadiusValue", "0", "0"},
        {"bordered", "NO", "NO"},
        {"needLayer", "NO", "NO"},
        {"templatetype", "nil", "nil"},
        {"horalign", "nil", "nil"},
        {"backcolor", "nil", "nil"},
        {"mousedown", "nil", "nil"},
        {"menuclickitem", "nil", "nil"},
        {"hiddenViewWhenDone", "NO", "NO"},
    };
    auto plain = std::make_shared<ZETestButton>();
    auto frameOnly = std::make_shared<ZETestLabel>(platform::Rect(0, 0, 10, 10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(text(*plain, c.attribute), c.plain);
        EXPECT_EQ(text(*frameOnly, c.attribute), c.frameOnly);
    }
    // Checked before the font is used; a widget made with a frame has a font size of 0 and no font
    // object.
    ASSERT_TRUE(plain->appearance().font);
    EXPECT_EQ(plain->appearance().font->pointSize(), 14);
    EXPECT_FALSE(frameOnly->appearance().font);
    EXPECT_TRUE(plain->isFlipped());
    EXPECT_TRUE(plain->acceptsFirstMouse(nullptr));
}

TEST(WidgetBaseTest, AttributesSetInDocumentOrder) {
    auto w = build("ZETestButton", {{"templatetypedefault", "stock"},
                                    {"fontsize", "20"},
                                    {"flashtime", "250"},
                                    {"horalign", "right"},
                                    {"mousedown", "go()"},
                                    {"width", "12.7"}});
    EXPECT_EQ(w->templatetype, "stock");  // the default fills an unset type
    EXPECT_EQ(w->appearance().font->pointSize(), 20);
    EXPECT_EQ(w->flashtime(), 250);
    // The word "right" is stored as an alignment and comes back under that alignment's own word,
    // "far".
    EXPECT_EQ(text(*w, "horalign"), "far");
    EXPECT_EQ(w->script(ZEScript::mousedown), "go()");
    // width is a whole number, so 12.7 loses its fraction.
    EXPECT_EQ(w->width, 12);
    auto typed = build("ZETestButton", {{"templatetype", "index"}, {"templatetypedefault", "stock"}});
    // The type was given before the default, and the default does not replace it.
    EXPECT_EQ(typed->templatetype, "index");
    // The identifier is worked out from the tree and cannot be set by name.
    EXPECT_FALSE(setPropertyValue(*typed, Value("x"), "serializeId"));
}

// page3 > quote (template showing stock) > list1; page3 > tv (identify templateview) > c1;
// page3 > bare (template without type) > x; page3 > plain view > a.
struct PageTree {
    std::shared_ptr<ZEUIView> page, quote, list1, loose, tv, c1, bare, x, a;
    std::shared_ptr<platform::View> plainView;
    PageTree() {
        // Several tests cast this page to TestPage to read its records, so the class name used
        // here has to make one.
        page = build("ZEUIPage", {{"name", "page3"}});
        quote = build("ZEUIViewTemplate",
                      {{"name", "quote"}, {"identify", "quote"}, {"templatetype", "stock"}}, page);
        list1 = build("ZETestList", {{"name", "list1"}, {"identify", "list1"}}, quote);
        // It has a name but no identify, which makes it the exception in the identifier tests.
        loose = build("ZETestList", {{"name", "loose"}}, quote);
        tv = build("ZETestButton", {{"name", "tv"}, {"identify", "templateview"}}, page);
        c1 = build("ZETestButton", {{"name", "c1"}, {"identify", "c1"}}, tv);
        bare = build("ZEUIViewTemplate", {{"name", "bare"}, {"identify", "bare"}}, page);
        x = build("ZETestButton", {{"name", "x"}, {"identify", "x"}}, bare);
        // A plain platform view, not a widget: it has no page or identify of its own, and the
        // look-ups must pass through it.
        plainView = std::make_shared<platform::View>();
        page->addSubview(plainView);
        a = build("ZETestButton", {{"name", "a"}, {"identify", "a"}}, plainView);
    }
};

// The index a pass of many look-ups uses finds exactly what the tree walk finds, from any view of the
// tree: the view itself first, the first of two views of one name, names of plain views, nothing for a
// name only outside the view's subtree; a view outside the indexed tree is searched as before.
TEST(WidgetBaseTest, TheNameIndexFindsWhatTheTreeWalkFinds) {
    PageTree t;
    auto twin = build("ZETestButton", {{"name", "c1"}}, t.bare);  // after tv's c1, depth first
    auto named = std::make_shared<platform::View>();
    // A plain view has no name property, so its name is hung on it as an attached value.
    named->setAttachedValue(Value("plain"), "name");
    t.plainView->addSubview(named);
    // Built after the twin and the named view are in place; the outside view is made later and is
    // not part of it.
    const ViewNameIndex index(*t.page);
    std::vector<std::shared_ptr<platform::View>> views = allSubViews(*t.page);
    // allSubViews leaves out the view it starts from, so the page is added by hand to be searched
    // from as well.
    views.insert(views.begin(), t.page);
    // Besides real names the list holds one in the wrong letter case, an unknown one and an empty
    // one, where both ways must agree too.
    const char* names[] = {"page3", "quote", "list1", "loose", "tv", "c1", "bare", "x", "a", "plain", "C1", "nope", ""};
    for (const auto& under : views) {
        for (const char* name : names) {
            SCOPED_TRACE(viewName(*under).value_or("(plain)") + " / " + name);
            EXPECT_EQ(index.find(*under, name), viewWithName(*under, name));
        }
    }
    EXPECT_EQ(index.find(*t.page, "c1"), t.c1);
    EXPECT_EQ(index.find(*t.bare, "c1"), twin);
    EXPECT_EQ(index.find(*t.tv, "x"), nullptr);
    EXPECT_EQ(index.find(*t.page, "plain"), named);
    // This pair hangs in a tree of its own, so the index cannot know it and has to fall back to
    // walking.
    auto outside = build("ZETestButton", {{"name", "out"}});
    auto inner = build("ZETestButton", {{"name", "in"}}, outside);
    EXPECT_EQ(index.find(*outside, "in"), inner);
    // A view the pass takes out of the tree stays readable by the index (a restored setting may rebuild a
    // container's children between two look-ups).
    views.clear();
    std::weak_ptr<platform::View> gone = named;
    named->removeFromSuperview();
    named.reset();
    EXPECT_FALSE(gone.expired());
    EXPECT_EQ(index.find(*t.page, "plain"), gone.lock());
}

// Every base attribute, set by name (pages, styles, saved state, bindings and scripts all do), tells
// its observers and the subclass once and redraws; the same value again does nothing.
TEST(WidgetBaseTest, BaseAttributesTellObserversAndSubclassesAndRedraw) {
    struct Case {
        const char* attribute;
        const char* text;
        const char* readBack = nullptr;  // the text itself when none
    };
    const Case cases[] = {
        {"name", "quote"},
        {"tagname", "cell"},
        {"identify", "list1"},
        {"ref", "t1"},
        {"desc", "d"},
        {"text", "涨幅"},
        {"data", "600000"},
        {"keyname", "k"},
        {"offsettext", "-1"},
        {"userDefineController", "c"},
        {"enabled", "NO"},
        {"width", "120"},
        {"height", "30"},
        {"version", "2"},
        {"isSerialize", "YES"},
        {"disableUnSerialize", "YES"},
        {"addtotemplatecache", "YES"},
        {"dynamicreload", "NO"},
        {"templatetype", "stock"},
        {"templatetypedefault", "index"},
        {"dataInvalidFlag", "--"},
        {"acceptmousemove", "NO"},
        {"hiddenViewWhenDone", "YES"},
        {"updateflash", "YES"},
        {"flashtime", "250"},
        {"click", "f()"},
        {"oninit", "g()"},
        {"fontsize", "18"},
        {"bold", "2"},
        {"forecolor", "#F00", "255 0 0 255"},
        {"backcolor", "0 0 255", "0 0 255 255"},
        {"bordered", "YES"},
        {"bordercolor", "#0F0", "0 255 0 255"},
        {"borderwidth", "3"},
        {"cornerRadiusValue", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " <- " + c.text);
        // A fresh widget for each row, so that no attribute set earlier can hide a missing notice.
        auto w = std::make_shared<ZETestNotified>();
        w->setFrame({0, 0, 100, 20});
        auto counter = std::make_shared<KeyCounter>();
        // The observer is added and the redraw flag cleared before the change, so whatever is seen
        // afterwards comes from this one attribute.
        w->addObserver(*counter, c.attribute, platform::kKeyValueObservingOptionNew, nullptr);
        w->setNeedsDisplay(false);
        EXPECT_TRUE(setPropertyValue(*w, Value(c.text), c.attribute));
        // Observers get exactly one notice, with the attribute's own key.
        EXPECT_EQ(counter->keys, std::vector<std::string>{c.attribute});
        // Only the presence of the key is checked, as one attribute may tell the subclass of
        // others too.
        EXPECT_NE(std::find(w->told.begin(), w->told.end(), c.attribute), w->told.end());
        EXPECT_TRUE(w->needsDisplay());
        EXPECT_EQ(text(*w, c.attribute), c.readBack ? c.readBack : c.text);

        w->told.clear();
        w->setNeedsDisplay(false);
        // The same text again: the count must stay at 1, the subclass hears nothing and no redraw
        // is asked for. The return value is not part of the rule.
        setPropertyValue(*w, Value(c.text), c.attribute);
        EXPECT_EQ(counter->keys.size(), 1u);
        EXPECT_TRUE(w->told.empty());
        EXPECT_FALSE(w->needsDisplay());
        // The counter is destroyed before the widget at the end of the round, so it must not stay
        // registered.
        w->removeObserver(*counter, c.attribute);
    }
}

TEST(WidgetBaseTest, SavedStateIdentifiersFollowIdentifiesUpToTheFirstName) {
    PageTree t;
    EXPECT_EQ(t.page->serializeId(), "page3");
    EXPECT_EQ(t.quote->serializeId(), "page3.quote");
    // The identifier is built upwards from the widget: its identify, then those of its parents,
    // until one is known by its name. A template adds "---" and its type for what lies inside it,
    // but not in its own identifier, which stays "page3.quote".
    EXPECT_EQ(t.list1->serializeId(), "page3.quote---stock.list1");
    EXPECT_EQ(t.loose->serializeId(), "loose");
    // Here the name is used although there is an identify, "templateview", so the chain of c1
    // starts at tv and not at the page.
    EXPECT_EQ(t.tv->serializeId(), "tv");
    EXPECT_EQ(t.c1->serializeId(), "tv.c1");
    // A template without a type adds only its identify.
    EXPECT_EQ(t.x->serializeId(), "page3.bare.x");
    EXPECT_EQ(t.a->serializeId(), "page3.a");  // plain views in between carry no identity

    auto unnamed = build("ZETestList", {}, t.quote);  // known by its drawn name
    // rfind with position 0 tests for a prefix; the number after it depends on how many lists were
    // made before.
    EXPECT_EQ(unnamed->name()->rfind("__ZETestList", 0), 0u);
    EXPECT_EQ(unnamed->serializeId(), unnamed->name());
    EXPECT_EQ(viewWithSerializeId(*t.page, *unnamed->serializeId()), unnamed);

    auto solo = build("ZETestButton", {{"identify", "solo"}});
    EXPECT_EQ(solo->serializeId(), "solo");
    auto top = build("ZETestButton", {{"identify", "r"}});
    auto inner = build("ZETestButton", {{"identify", "m"}}, top);
    // No parent in this chain is known by name alone, so the identifier runs up to the topmost
    // widget.
    EXPECT_EQ(build("ZETestButton", {{"identify", "leaf"}}, inner)->serializeId(), "r.m.leaf");

    // A template that changes type: the subtree is recomputed.
    t.quote->templatetype = "index";
    // The type was written straight into the field, so the identifiers below it are brought up to
    // date by this call.
    t.quote->calcSubviewsSerializeId();
    EXPECT_EQ(t.list1->serializeId(), "page3.quote---index.list1");
}

TEST(WidgetBaseTest, PageLookupWalksUpAndIsKept) {
    PageTree t;
    auto orphan = std::make_shared<ZETestButton>();
    // A failed look-up is not remembered: once the widget is under the page, the next call finds
    // it.
    EXPECT_EQ(orphan->page(), nullptr);
    t.plainView->addSubview(orphan);
    EXPECT_EQ(orphan->page(), t.page);
    orphan->removeFromSuperview();
    EXPECT_EQ(orphan->page(), t.page);  // stored at the first lookup
    EXPECT_EQ(t.a->valueForKey("page").object(), t.page);
}

TEST(WidgetBaseTest, LookupByNameAndBySavedStateIdentifier) {
    PageTree t;
    // A second "page3" below the page, to show that the search starts with the view itself and
    // that the subtree of tv has its own answer.
    auto twin = build("ZETestButton", {{"name", "page3"}}, t.tv);
    EXPECT_EQ(viewWithName(*t.page, "page3"), t.page);  // itself before a child of the same name
    EXPECT_EQ(viewWithName(*t.page, "c1"), t.c1);
    EXPECT_EQ(viewWithName(*t.page, "a"), t.a);
    EXPECT_EQ(viewWithName(*t.page, "C1"), nullptr);
    EXPECT_EQ(viewWithName(*t.tv, "page3"), twin);
    // Starts inside tv and finds a widget inside quote, so the search has to climb to the root
    // first.
    EXPECT_EQ(viewWithNameFromRoot(*t.c1, "list1"), t.list1);

    for (const auto& w : {t.quote, t.list1, t.loose, t.tv, t.c1, t.x, t.a}) {
        SCOPED_TRACE(*w->serializeId());
        // Each identifier must lead back to the widget that gave it, with or without dots and
        // template steps.
        EXPECT_EQ(viewWithSerializeId(*t.page, *w->serializeId()), w);
    }
    struct Case {
        const char* id;
        std::shared_ptr<ZEUIView> expected;
    };
    const Case cases[] = {
        {"page3.nothing.x", t.x},                  // a plain step that names nothing is skipped
        {"page3.nothing", nullptr},                // the last step found nothing
        {"page3.missing---stock.list1", nullptr},  // a template step that fails ends the lookup
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(viewWithSerializeId(*t.page, c.id), c.expected);
    }
    // Scripts reach the same lookups by operation name.
    const Value byName[] = {Value("c1")};
    EXPECT_EQ(t.page->performSelector("findView:", byName).object(), t.c1);
    const Value bySavedId[] = {Value("page3.quote---stock.list1")};
    EXPECT_EQ(t.page->performSelector("viewWithSerializeId:", bySavedId).object(), t.list1);

    // A bare name not below the view: its template answers.
    EXPECT_EQ(viewWithSerializeId(*t.list1, "quote"), t.quote);
    // Only the view's own template is tried beyond its subtree; tv is elsewhere on the page and
    // stays unfound.
    EXPECT_EQ(viewWithSerializeId(*t.list1, "tv"), nullptr);
}

TEST(WidgetBaseTest, TemplateTypeSwitchFollowsTheMarketOfTheCode) {
    ZEMarketInfo::getInstance().loadMarketInfoXML(
        R"(<m><page handicaptype="stock"><market name="SH|A"/></page><page handicaptype="index"><market name="SH|I"/></page></m>)");
    testkit::TestLoader loader;
    PageTree t;
    auto w = build("ZETestList", {{"name", "w"}}, t.page);

    EXPECT_FALSE(w->changeTemplateType("AAPL.O", "B"));  // not found: nothing changes
    EXPECT_EQ(w->templatetype, std::nullopt);
    EXPECT_FALSE(w->changeTemplateType("600000.SH", "A"));  // no default: stored, no reload
    EXPECT_EQ(w->templatetype, "stock");

    // With a default type in place the next call can be judged by the type alone: 600001.SH is
    // again a stock, so there is nothing to reload.
    w->setTemplatetypedefault("stock");
    EXPECT_FALSE(w->changeTemplateType("600001.SH", "A"));  // the same type shown again
    EXPECT_TRUE(loader.reloaded.empty());

    auto& page = static_cast<TestPage&>(*t.page);
    // Cleared so that the list below holds only what the switch itself causes.
    page.calls.clear();
    EXPECT_TRUE(w->changeTemplateType("000001.SH", "I"));
    EXPECT_EQ(w->templatetype, "index");
    // A real change of type reloads the widget once and has the page apply its styles again.
    EXPECT_EQ(loader.reloaded, std::vector<std::string>{"w"});
    EXPECT_EQ(page.calls, std::vector<std::string>{"wss:w"});
    EXPECT_TRUE(w->appearance().needsClear);  // the next draw fills the background once
    EXPECT_FALSE(page.allow);                 // requests wait for the one group commit
    // The commit is queued on the main loop; after the loop has run, requests are allowed again
    // and one commit has been made.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(page.allow);
    EXPECT_EQ(page.commits, 1);
}

TEST(WidgetBaseTest, FlashTimerRegistrationFollowsVisibility) {
    testkit::TestTimer timer;
    PageTree t;
    auto w = build("ZETestButton", {{"name", "w"}, {"flashtime", "300"}}, t.page);
    // Initialising registers the timer only while updateflash is on, so it is called again after
    // the flag is set.
    w->onInitialize();
    EXPECT_TRUE(timer.intervals.empty());  // updateflash off
    w->setUpdateflash(true);
    w->onInitialize();
    EXPECT_EQ(timer.intervals[w.get()], 300);
    t.page->setHidden(true);  // an ancestor hides
    // count is used for absent entries because operator[] would add one, and later checks would
    // then find it.
    EXPECT_FALSE(timer.intervals.count(w.get()));
    w->setFlashtime(700);
    EXPECT_FALSE(timer.intervals.count(w.get()));  // only stored while hidden
    t.page->setHidden(false);
    // Showing the page again registers the widget with the interval stored while it was hidden,
    // 700 instead of 300.
    EXPECT_EQ(timer.intervals[w.get()], 700);

    auto alone = build("ZETestButton", {{"updateflash", "yes"}});
    alone->onInitialize();
    // The address serves as a key into the timer's table after the widget is gone; it is not
    // dereferenced.
    const ZEUIView* gone = alone.get();
    EXPECT_EQ(timer.intervals[gone], 500);
    alone.reset();
    EXPECT_FALSE(timer.intervals.count(gone));
}

TEST(WidgetBaseTest, HidingRemovalAndNewSubviewsTellThePage) {
    PageTree t;
    auto& page = static_cast<TestPage&>(*t.page);
    auto w = build("ZETestButton", {{"name", "w"}, {"onhidden", "bye()"}}, t.page);
    // Building the widget may already have told the page something, so the records start afresh.
    page.calls.clear();
    w->setVisible(false);
    w->setVisible(true);
    w->removeFromSuperview();  // hides first
    EXPECT_TRUE(w->isHidden());
    // Each hiding runs the onhidden script before the page is told, and showing runs no script.
    // The last two entries come from the removal, which hides the widget first.
    const std::vector<std::string> expected = {"script:w:bye()", "hide:w", "unhide:w", "script:w:bye()",
                                               "hide:w"};
    EXPECT_EQ(page.calls, expected);
    auto moved = build("ZETestButton", {{"name", "moved"}}, t.tv);
    t.page->addSubview(moved);  // moving is no removal
    EXPECT_FALSE(moved->isHidden());
    // Removal through the platform's interface (containers, the window) hides the widget too.
    auto viaView = build("ZETestButton", {{"name", "viaView"}}, t.page);
    page.calls.clear();
    // The call goes through the base class type, as a container would make it. This widget has no
    // onhidden script, so the page hears only of the hiding.
    static_cast<platform::View&>(*viaView).removeFromSuperview();
    EXPECT_TRUE(viaView->isHidden());
    EXPECT_EQ(page.calls, std::vector<std::string>{"hide:viaView"});
    EXPECT_EQ(viaView->superview(), nullptr);
    // Replacing: the outgoing widget is removed, the incoming one only moves.
    auto outgoing = build("ZETestButton", {{"name", "out"}}, t.page);
    auto incoming = build("ZETestButton", {{"name", "in"}}, t.tv);
    // The incoming widget already has a parent, tv, so this replacement also moves it.
    ASSERT_TRUE(t.page->replaceSubview(outgoing, incoming));
    EXPECT_TRUE(outgoing->isHidden());
    EXPECT_FALSE(incoming->isHidden());

    page.calls.clear();
    // In state 0 the page is told nothing of a new subview; in state 2 it is asked to style it at
    // once.
    page.state = 0;
    t.tv->addSubview(std::make_shared<ZETestButton>());
    page.state = 2;
    auto late = std::make_shared<ZETestButton>();
    // Named before it is added, because the page records the widget by name.
    late->setName("late");
    t.tv->addSubview(late);
    EXPECT_EQ(page.calls, std::vector<std::string>{"wss:late"});

    page.calls.clear();
    t.quote->removeChildView(true);
    EXPECT_EQ(page.calls,
              (std::vector<std::string>{"remove:loose", "hide:loose", "remove:list1", "hide:list1"}));
    EXPECT_TRUE(t.quote->subviews().empty());
}

TEST(WidgetBaseTest, DataSourceLinksAndTeardownDetachingItEverywhere) {
    PageTree t;
    auto& page = static_cast<TestPage&>(*t.page);
    auto provider = std::make_shared<data::ZEDataProvider>();
    auto set = std::make_shared<data::ZEDataSet>();
    auto w = build("ZETestList", {{"name", "w"}}, t.page);
    EXPECT_FALSE(w->valueForKey("dataProvider").object());  // no data source
    EXPECT_FALSE(w->valueForKey("dataSet").object());

    auto ds = std::make_shared<data::ZEDataSource>();
    // The page reports the removal of a source by this name, so the check at the end depends on
    // it.
    ds->name = "quoteds";
    ds->setDataProvider(provider);
    ds->setDataSet(set);
    ASSERT_TRUE(w->setValue(Value(ds), "dataSource"));
    EXPECT_EQ(w->valueForKey("dataSource").object(), ds);
    // Provider and dataset are read through the widget's data source; the widget was never given
    // them itself.
    EXPECT_EQ(w->valueForKey("dataProvider").object(), provider);
    EXPECT_EQ(w->valueForKey("dataSet").object(), set);
    EXPECT_FALSE(setPropertyValue(*w, Value("x"), "dataSet"));  // read only

    std::weak_ptr<data::ZEDataSource> held = ds;
    // The test gives up its own reference, so what still holds the source after the widget is gone
    // must come from the page, the provider or the dataset.
    ds.reset();
    // Taken out of the tree first, because the page would keep the widget alive. The hiding this
    // causes is then cleared from the records, and the page is still told of the source when the
    // widget dies.
    w->removeFromSuperview();
    page.calls.clear();
    w.reset();
    EXPECT_EQ(page.calls, std::vector<std::string>{"dsremove:quoteds"});
    EXPECT_TRUE(provider->dataSources().empty());
    EXPECT_TRUE(set->dataSources().empty());
    EXPECT_TRUE(held.expired());  // nobody keeps feeding it

    // Outside a page only the provider and dataset are told.
    auto alone = std::make_shared<ZETestList>();
    alone->dataSource = std::make_shared<data::ZEDataSource>();
    alone->dataSource->setDataSet(set);
    alone.reset();
    EXPECT_TRUE(set->dataSources().empty());
}

TEST(WidgetBaseTest, FocusRingGoesAroundTheVisiblePart) {
    auto& app = platform::Application::shared();
    // The application is shared by the process, so it is reset before and after; the headless
    // backend lets a window exist without a display.
    app.reset();
    app.setBackend(std::make_shared<platform::HeadlessBackend>());
    auto window = platform::Window::create(platform::Rect(0, 0, 200, 100));
    auto holder = std::make_shared<platform::View>(platform::Rect(0, 0, 50, 50));
    window->contentView()->addSubview(holder);
    auto w = std::make_shared<ZETestButton>();
    w->setFrame(platform::Rect(30, 10, 40, 20));  // the right half sticks out of the holder
    holder->addSubview(w);
    // The widget spans x 30 to 70 but the holder ends at 50, which leaves 20 of its 40 visible;
    // its height of 20 fits. The result is in the widget's own coordinates, so it starts at 0, 0.
    EXPECT_EQ(w->focusRectForLayer(), platform::Rect(0, 0, 20, 20));
    EXPECT_EQ(std::make_shared<ZETestButton>()->focusRectForLayer(), platform::Rect());  // not shown
    window->close();
    app.reset();
}

TEST(WidgetBaseTest, CornerRadiusAboveATenthIsApplied) {
    // One value on the limit and one above it: exactly 0.1 is still treated as no radius.
    for (double radius : {0.1, 0.2}) {
        auto w = std::make_shared<ZETestButton>();
        w->appearance().cornerRadiusValue = radius;
        w->onInitialize();
        EXPECT_EQ(w->appearance().needLayer, radius > 0.1);
        // All three parts must hold for 0.2. For 0.1 it is enough that one fails, so a widget
        // without a layer passes as well.
        EXPECT_EQ(w->layer() && w->layer()->cornerRadius() == radius && w->layer()->masksToBounds(),
                  radius > 0.1);
    }
}

class ZETestLayouter : public ZEUIView {
    HX_OBJECT(ZEUIView)
    using ZEUIView::ZEUIView;
    int layouts = 0;
    // Counts the layouts instead of doing any, so a test can see whether a frame change asked for
    // one.
    void flashLayout() override { ++layouts; }
};
HX_CLASS(ZETestLayouter) {}

TEST(WidgetBaseTest, FrameChangesLayOutWidgetsMadeByThePlainConstructor) {
    auto plain = std::make_shared<ZETestLayouter>();
    auto frameOnly = std::make_shared<ZETestLayouter>(platform::Rect(0, 0, 5, 5));
    for (auto& w : {plain, frameOnly}) w->setFrame(platform::Rect(0, 0, 50, 20));
    // The same frame change lays out the widget made by the plain constructor once and the other
    // not at all.
    EXPECT_EQ(plain->layouts, 1);
    EXPECT_EQ(frameOnly->layouts, 0);
}

TEST(WidgetBaseTest, DescriptionAndScreenRectTexts) {
    PageTree t;
    t.x->setFrame(platform::Rect(1, 2, 30, 40));
    std::string d = t.x->description();
    // The first 17 characters are the visibility mark, here a blank, then the class name and the
    // start of what stands in angle brackets. The rest up to the closing bracket varies from run
    // to run and is skipped.
    EXPECT_EQ(d.substr(0, 17), " , ZETestButton<0") << d;
    EXPECT_EQ(d.substr(d.find('>')), ">:x {{1, 2}, {30, 40}}");
    t.x->setHidden(true);
    // A small h marks a widget hidden itself, a capital H one hidden through a parent, so the
    // widget is shown again before the page is hidden.
    EXPECT_EQ(t.x->description()[0], 'h');
    t.x->setHidden(false);
    t.page->setHidden(true);
    EXPECT_EQ(t.x->description()[0], 'H');
    EXPECT_EQ(t.x->viewRect(), "0 0 0 0");  // no window
}

}  // namespace
}  // namespace widgets
