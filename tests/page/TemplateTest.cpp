// Template views with the loader's own template handling: expansion, overrides, cached children by
// type, eviction, script glue in a real script engine, reloads, and no leaks across switches.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PageTestKit.h"
#include "data/ZEDataProvider.h"
#include "page/ZETemplateView.h"
#include "platform/layout/LayoutConstraint.h"
#include "platform/script/ScriptContext.h"
#include "widgets/ZEViewExtensions.h"

namespace page {
namespace {

using testkit::PageFixture;
using widgets::ZEUIView;

// Loads small pages and inspects their template views: how a definition is expanded, which names
// result, which children are cached by type, and what script text is made. TemplatePage writes
// these definitions to the default template file, has the loader read them and then opens pages
// whose elements pick a definition by ref. Most checks go through the page's name lookup or the
// view's cache, some call the loader directly. The tests rely on the child counts and texts below,
// so a change here reaches many of them.
constexpr const char* kTemplates = R"(<templates>
  <quote define="quote"><view identify="price" text="def"/><view identify="vol"/></quote>
  <one define="one">
    <view identify="price" text="own" data="identify=&quot;price&quot;"/>
    <bind srcobj="price" srcprop="text" destobj="template" destprop="text"/>
    <sdbs><sdb identify="s1"/></sdbs>
    <constraints><vfl format="H:|[price(40)]" views="price"/></constraints>
  </one>
  <typed define="typed">
    <templatechilds>
      <template_child templatetype="stock"><view identify="kind" text="stock"><view identify="inner"/></view></template_child>
      <template_child templatetype="fund"><view identify="kind" text="fund"/></template_child>
      <template_child templatetype="stock"><view identify="kind" text="stock2"/></template_child>
    </templatechilds>
  </typed>
  <scripted define="scripted"><view identify="x"/><view identify="y"/>
    <script>function total() { return 41 + 1 }</script><script>ignored()</script></scripted>
  <nested define="nested"><templateview identify="inner" ref="quote"/></nested>
</templates>)";

// Holds the loader and the page under test. The constructor's order counts: the template file has
// to be written before initGlobalRes reads it, and both come before open. A test that writes
// another definition file calls initGlobalRes again.
struct TemplatePage : PageFixture {
    TemplatePage() {
        writeResource("setting/base/wss/template.xml", kTemplates);
        loader.initGlobalRes();
        standIn<ZELoaderExtensions>(std::make_shared<ZELoaderExtensions>());  // the loader's own handling
    }
    // Needs an open page, since it goes through the page pointer without a check.
    std::shared_ptr<ZEUIView> w(const std::string& name) { return page->getWidgets(name); }
    // Also stores the page in the fixture, which w and the tests use; a second call drops the
    // fixture's hold on the earlier page.
    std::shared_ptr<ZEUIPage> open(const std::string& body) {
        return page = load("<page name=\"pg\">" + body + "</page>");
    }
    std::shared_ptr<ZEUIPage> page;
};

// Gives null for a missing view and for a view of another class, so one ASSERT_TRUE covers both.
// The raw pointer owns nothing: the view lives as long as something else holds it.
ZEUIViewTemplate* asTemplate(const std::shared_ptr<platform::View>& v) { return dynamic_cast<ZEUIViewTemplate*>(v.get()); }

TEST(TemplateElements, OwnViewExpansionDefaultsIdentityAndIsTheParentsLastSubview) {
    TemplatePage f;
    ASSERT_TRUE(f.open(R"(<view name="box"><view name="first"/><templateview name="tv" ref="quote"/></view>)"));
    auto box = f.w("box");
    auto* t = asTemplate(box->subviews().back());
    ASSERT_TRUE(t);
    // The markup gives no identify, so the element's own name is used.
    EXPECT_EQ(t->identify, "templateview");
    EXPECT_EQ(f.w("tv").get(), t);
    ASSERT_EQ(t->subviews().size(), 2u);
    EXPECT_EQ(t->getWidgets("price")->text, "def");
    // The name template answers with the template view itself, while an empty name finds nothing.
    EXPECT_EQ(t->getWidgets("template").get(), t);
    EXPECT_FALSE(t->getWidgets(""));
}

TEST(TemplateElements, PrefixedElementDefaultsIdentifyAndRefToItsName) {
    TemplatePage f;
    ASSERT_TRUE(f.open(R"(<view name="box"><template_quote name="tq"/></view>)"));
    // No definition of that name: nothing to expand, registered as an inline template view.
    auto* t = asTemplate(f.w("template_quote_tq"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->identify, "template_quote");
    EXPECT_EQ(t->ref, "template_quote");
}

// The identify q1 takes the place of price, the identity of the one widget in the definition. That
// widget goes straight into box, and the template view stays reachable through the page alone.
TEST(TemplateElements, NamedInlineExpansionRewritesIdentitiesOnTheTreeOnly) {
    TemplatePage f;
    ASSERT_TRUE(f.open(R"(<view name="box"><templateview name="tv" identify="q1" ref="one"/></view>)"));
    auto box = f.w("box");
    ASSERT_EQ(box->subviews().size(), 1u);  // no template view attached
    auto inner = std::dynamic_pointer_cast<ZEUIView>(box->subviews()[0]);
    EXPECT_EQ(inner->identify, "q1");
    EXPECT_EQ(inner->text, "own");
    // Other attribute values holding the same text are data, not identities.
    EXPECT_EQ(inner->data, "identify=\"price\"");
    // Found by identify and name joined, although it is no subview of box.
    ASSERT_TRUE(asTemplate(f.page->getWidgets("q1_tv")));
    auto doc = asTemplate(f.page->getWidgets("q1_tv"))->expandedDefinition;
    ASSERT_TRUE(doc);
    const std::string text = doc->toString(false);
    // The new identity has to reach every place that refers to the widget: the bind source here,
    // and below both the views list and the format, where [price(40)] turns into [q1(40)]. The
    // provider's identify s1 is not the widget's and stays.
    EXPECT_NE(text.find(R"(srcobj="q1")"), std::string::npos);
    EXPECT_NE(text.find(R"(destobj="template")"), std::string::npos);  // named mode keeps it
    EXPECT_NE(text.find(R"(<sdb identify="s1")"), std::string::npos);
    EXPECT_NE(text.find(R"(views="q1")"), std::string::npos);
    EXPECT_NE(text.find("[q1(40)]"), std::string::npos);
}

// Without an identify, the template view's name tv goes to the widget, which then has no identify
// of its own. The bind target changes from template to tv, and the provider's identify s1 becomes
// its name. The lookup uses templateview_tv, as the identify falls back to the element's name.
TEST(TemplateElements, UnnamedInlineExpansionNamesTheWidgetAfterTheTemplateView) {
    TemplatePage f;
    ASSERT_TRUE(f.open(R"(<view name="box"><templateview name="tv" ref="one"/></view>)"));
    auto inner = std::dynamic_pointer_cast<ZEUIView>(f.w("box")->subviews().at(0));
    EXPECT_EQ(inner->name(), "tv");
    EXPECT_FALSE(inner->identify);
    const std::string text = asTemplate(f.page->getWidgets("templateview_tv"))->expandedDefinition->toString(false);
    EXPECT_NE(text.find(R"(destobj="tv")"), std::string::npos);
    EXPECT_NE(text.find(R"(<sdb name="s1")"), std::string::npos);
}

// The markup is that of the named inline test plus templatetypedefault, and now box holds a
// template view with the widget inside. Other tests pass the value x for the same effect, though
// no child type is called x.
TEST(TemplateElements, DefaultTypeForcesOwnViewExpansion) {
    TemplatePage f;
    ASSERT_TRUE(f.open(R"(<view name="box"><templateview name="tv" identify="q1" ref="one" templatetypedefault="a"/></view>)"));
    auto* t = asTemplate(f.w("box")->subviews().at(0));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->subviews().size(), 1u);
}

TEST(TemplateElements, PropertyOverridesWinAndFallBackToTheOuterTemplate) {
    TemplatePage f;
    ASSERT_TRUE(f.open(R"(<view name="box">
      <templateview name="outer" identify="o" ref="nested" templatetypedefault="x">
        <properties><p identify="price" text="outerText"/><p text="skipped"/></properties>
      </templateview>
      <templateview name="tv" identify="t" ref="quote"><properties><p identify="price" text="over"/></properties></templateview>
    </view>)"));
    auto* tv = asTemplate(f.w("tv"));
    ASSERT_TRUE(tv);
    ASSERT_TRUE(tv->getWidgets("price"));
    EXPECT_EQ(tv->getWidgets("price")->text, "over");
    auto* outer = asTemplate(f.w("outer"));
    ASSERT_TRUE(outer);
    ASSERT_TRUE(outer->getWidgets("price"));
    EXPECT_EQ(outer->getWidgets("price")->text, "outerText");  // found through the nested template
    // The second p has no identify to match a widget by, so it is skipped and one entry remains.
    EXPECT_EQ(outer->cacheProperty().size(), 1u);
}

TEST(TemplateElements, BindPropertiesEnterEmptyValues) {
    TemplatePage f;
    ASSERT_TRUE(f.open(R"(<view name="box"><templateview name="tv" ref="quote" templatetypedefault="x">
      </templateview></view>)"));
    auto* t = asTemplate(f.w("tv"));
    // The attribute values price and volume become the keys, each with an empty string; the
    // attribute names a and b play no part.
    f.loader.processTemplateBindPropertiesNode(
        platform::XMLDocument::parse(R"(<bindproperties><BindProperty a="price" b="volume"/></bindproperties>)")->root(), t);
    EXPECT_EQ(t->getBindDictionaryInfo("price").stringValue(), "");
    EXPECT_EQ(t->getBindDictionaryInfo("volume").stringValue(), "");
}

// ---- cached children by type

struct TypedCase {
    // Becomes the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* type;
    // Goes into templatetypedefault, the type used when no child matches the current one.
    const char* fallback;
    bool dynamic;
    const char* shown;
    // The expected cache key, a prefix and the type joined by a bar. The prefix is the ref for a
    // static view and the view's name for a dynamic one.
    const char* key;
};

class CachedChildren : public ::testing::TestWithParam<TypedCase> {};

TEST_P(CachedChildren, BuildTheChildOfTheTypeOrTheDefault) {
    const TypedCase& c = GetParam();
    TemplatePage f;
    std::string attrs = std::string(" templatetype=\"") + c.type + "\" templatetypedefault=\"" + c.fallback + "\"" +
                        (c.dynamic ? " dynamicreload=\"1\"" : " dynamicreload=\"0\"");
    ASSERT_TRUE(f.open(R"(<view name="box"><templateview name="tv" ref="typed")" + attrs + "/></view>"));
    auto* t = asTemplate(f.w("tv"));
    ASSERT_TRUE(t);
    // The definition lists three children, but one is built: that of the current type, or else of
    // the default.
    ASSERT_EQ(t->cacheViewDic().size(), 1u);
    EXPECT_EQ(t->cacheViewDic()[0].first, c.key);
    auto child = std::dynamic_pointer_cast<ZEUIView>(t->cacheViewDic()[0].second);
    EXPECT_EQ(child->text, c.shown);
    EXPECT_EQ(child->superview().get(), t);
    EXPECT_EQ(child->name(), "kind");  // a plain container named after the identify
}

// FUND finds the child declared as fund, so matching ignores case while the key keeps the spelling
// given. The type bond has no child and falls back to stock; of the two stock children the later
// wins, hence stock2, and the key names the default type.
INSTANTIATE_TEST_SUITE_P(
    Table, CachedChildren,
    ::testing::Values(TypedCase{"CurrentType", "FUND", "stock", false, "fund", "typed|FUND"},
                      TypedCase{"LastDefaultChild", "bond", "stock", false, "stock2", "typed|stock"},
                      TypedCase{"DynamicKeyUsesTheName", "fund", "stock", true, "fund", "tv|fund"}),
    [](const auto& info) { return std::string(info.param.name); });

// Makes a loose view, neither attached nor registered, so that a test can see what a switch does
// to it.
std::shared_ptr<ZEUIView> child(const std::string& identify, const std::string& name) {
    auto v = std::make_shared<ZEUIView>();
    v->identify = identify;
    v->setName(name);
    return v;
}

TEST(TemplateSwitch, StaticSwitchHidesTheOtherTemplateChildAndDynamicReplacesIt) {
    TemplatePage f;
    ASSERT_TRUE(f.open(R"(<view name="box"><templateview name="tv" ref="quote" templatetypedefault="x"/></view>)"));
    auto* t = asTemplate(f.w("tv"));
    t->dynamicreload = false;
    auto a = std::make_shared<ZEUIViewTemplate>();
    a->identify = "A";
    auto b = std::make_shared<ZEUIViewTemplate>();
    b->identify = "B";
    // The key comes from childCacheKey so that changeTemplateChildType finds the view by its type
    // alone, with null passed as the child.
    t->addToCache(t->childCacheKey("a"), a);
    t->addToCache(t->childCacheKey("b"), b);
    EXPECT_EQ(t->changeTemplateChildType("a", nullptr), a);
    EXPECT_EQ(t->changeTemplateChildType("b", nullptr), b);
    EXPECT_TRUE(a->isHidden());
    EXPECT_FALSE(b->isHidden());
    const size_t attached = t->subviews().size();
    EXPECT_EQ(t->changeTemplateChildType("a", nullptr), a);
    EXPECT_EQ(t->subviews().size(), attached);  // answers to its identify: not attached again
    EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(a->isHidden());
    // No child is cached for this type and none is passed in, so there is nothing to switch to.
    EXPECT_FALSE(t->changeTemplateChildType("none", nullptr));

    // Dynamic: one child of the identify attached at a time, registered in the page.
    t->dynamicreload = true;
    // Both carry the identify k, which is why attaching the second takes out the first.
    auto d1 = child("k", "d1"), d2 = child("k", "d2");
    t->addToCache(t->childCacheKey("1"), d1);
    t->addToCache(t->childCacheKey("2"), d2);
    t->changeTemplateChildTypeDynamic("1", nullptr);
    t->changeTemplateChildTypeDynamic("2", nullptr);
    // The local pointer keeps d1 alive, so the test can see that it was detached and, below, that
    // its name was taken out of the page.
    EXPECT_FALSE(d1->superview());
    EXPECT_EQ(d2->superview().get(), t);
    EXPECT_EQ(f.page->getWidgets("d2"), d2);
    EXPECT_FALSE(f.page->getWidgets("d1"));
    EXPECT_EQ(t->changeTemplateChildTypeDynamic("2", nullptr), d2);  // itself: only re-registered
}

// A page holding `held` providers outside the template, and a template view with cached children.
struct Eviction {
    TemplatePage f;
    ZEUIViewTemplate* t = nullptr;
    std::shared_ptr<ZEUIView> holder, current, other, pinned;
    // Opens the page, sets the mode, fills holder with providers p0, p1 and so on, and caches
    // three loose children. The providers hang under holder, outside the template, so the limit is
    // tested against what the page holds as a whole.
    explicit Eviction(bool dynamic, size_t held) {
        f.open(R"(<view name="box"><view name="holder"/><templateview name="tv" ref="quote" templatetypedefault="x"/></view>)");
        t = asTemplate(f.w("tv"));
        t->dynamicreload = dynamic;
        holder = f.w("holder");
        for (size_t i = 0; i < held; ++i) {
            auto p = std::make_shared<data::ZEDataProvider>();
            p->setName("p" + std::to_string(i));
            holder->addDataProvider(p);
        }
        current = child("c", "cur");
        other = child("o", "oth");
        pinned = child("p", "pin");
        // This mark keeps the child in the cache when the unmarked one is evicted.
        pinned->addtotemplatecache = true;
        t->addToCache("k|o", other);
        t->addToCache("k|p", pinned);
        t->addToCache("k|c", current);
    }
};

TEST(TemplateSwitch, EvictionHoldsAtExactlyTheLimits) {
    struct Case {
        bool dynamic;
        size_t held;
        bool evicted;
    };
    // Eviction starts above the limit, not at it: 75 providers are still fine for a static view
    // and 76 are too many, with 65 and 66 for a dynamic one. The fixture is built anew for each
    // row because a switch changes the cache.
    for (const Case& c : {Case{false, 75, false}, Case{false, 76, true}, Case{true, 65, false}, Case{true, 66, true}}) {
        SCOPED_TRACE(::testing::Message() << "dynamic=" << c.dynamic << " held=" << c.held);
        Eviction e(c.dynamic, c.held);
        // The child is passed along with the type because it was cached under k|c, which is not
        // the key the view would form from the type c.
        if (c.dynamic)
            e.t->changeTemplateChildTypeDynamic("c", e.current);
        else
            e.t->changeTemplateChildType("c", e.current);
        EXPECT_EQ(e.t->isViewCached(*e.other), !c.evicted);
        EXPECT_TRUE(e.t->isViewCached(*e.pinned));
        EXPECT_TRUE(e.t->isViewCached(*e.current));
    }
}

// Works on a template view without a page. A second view under the same key replaces the first, an
// empty key stores nothing, and removal by view needs no key.
TEST(TemplateSwitch, CacheEntriesReplaceAndRemove) {
    ZEUIViewTemplate t;
    auto a = child("a", "a"), b = child("b", "b");
    t.addToCache("k", a);
    t.addToCache("k", b);
    EXPECT_EQ(t.getViewCached("k"), b);
    EXPECT_FALSE(t.isViewCached(*a));
    t.addToCache("", a);
    EXPECT_FALSE(t.isViewCached(*a));
    t.removeFromCacheByView(*b);
    EXPECT_TRUE(t.cacheViewDic().empty());
}

TEST(TemplateSwitch, ThousandSwitchesLeaveNothingBehind) {
    // Weak pointers watch the views without keeping them alive, so what is still there at the end
    // is held by something else.
    std::vector<std::weak_ptr<platform::View>> made;
    std::weak_ptr<ZEUIPage> weakPage;
    {
        // The fixture lives in an inner block, so the loader is gone as well when the pointers are
        // checked.
        TemplatePage f;
        ASSERT_TRUE(f.open(R"(<view name="box"><templateview name="tv" ref="typed" templatetype="stock" templatetypedefault="stock" dynamicreload="0"/></view>)"));
        weakPage = f.page;
        auto* t = asTemplate(f.w("tv"));
        // Kept in a variable for the whole loop, because typed is an element of this document.
        auto doc = platform::XMLDocument::parse(kTemplates);
        platform::XMLElement typed = doc->root().firstChild("typed").firstChild("templatechilds");
        // Even passes build fund and odd ones stock. Each build puts a new child under a key that
        // is already in use from the third pass on, so the cache must end with two entries and not
        // a thousand.
        for (int i = 0; i < 1000; ++i) {
            t->templatetype = i % 2 ? "stock" : "fund";
            f.loader.processTemplateChildNode(typed, t);
            t->changeTemplateChildType(*t->templatetype, nullptr);
        }
        EXPECT_EQ(t->cacheViewDic().size(), 2u);
        for (const auto& v : widgets::allSubViews(*f.page)) made.push_back(v);
        // A small fixed bound: had replaced children stayed attached, the count would grow with
        // the passes.
        EXPECT_LE(made.size(), 8u);
        // The page is closed before the fixture's pointer to it is dropped; the checks after the
        // block then expect nothing to hold it.
        f.page->closePage();
        f.page.reset();
    }
    EXPECT_TRUE(weakPage.expired());
    for (const auto& w : made) EXPECT_TRUE(w.expired());
}

// ---- script glue in a real script engine

struct ScriptServices : testkit::RecordingServices {
    platform::ScriptContext context;
    std::vector<std::string> alerts;
    ScriptServices() {
        context.setAlertHandler([this](const std::string& m) { alerts.push_back(m); });
    }
    // Makes the named widgets globals of the engine. The glue ends in a call such as ({x:a,
    // template:T}), whose values are looked up as globals, so they have to be set before that text
    // is evaluated.
    void fillWidgetsJSContext(ZEUIPage&, platform::View& view) override {
        for (const auto& v : widgets::allSubViews(view))
            if (auto* w = dynamic_cast<ZEUIView*>(v.get()); w && w->name())
                context.setGlobal(*w->name(), platform::Value(std::static_pointer_cast<platform::Object>(v)));
        // The view itself is handled apart from the loop over its subviews, since the glue names
        // it too, as template.
        if (auto* w = dynamic_cast<ZEUIView*>(&view); w && w->name())
            context.setGlobal(*w->name(), platform::Value(std::static_pointer_cast<platform::Object>(view.sharedView())));
    }
    void evaluateScript(ZEUIPage&, const std::string& script) override { context.evaluate(script); }
};

TEST(ScriptGlue, ModelLiteralAndDeclarationsHaveTheFixedTexts) {
    TemplatePage f;
    ASSERT_TRUE(f.open(R"(<view name="box"><templateview name="T" ref="quote" templatetypedefault="x"/></view>)"));
    auto* t = asTemplate(f.w("T"));
    auto a = std::dynamic_pointer_cast<ZEUIView>(t->subviews()[0]);
    auto b = std::dynamic_pointer_cast<ZEUIView>(t->subviews()[1]);
    // Identify and name are made different so that the texts show which goes where: the identify
    // is the key and the name the value, as in x:a.
    a->identify = "x";
    a->setName("a");
    b->identify = "y";
    b->setName("b");
    auto p = std::make_shared<data::ZEDataProvider>();
    p->setName("p");
    p->identify = "q";
    ASSERT_TRUE(t->addToTemplate("q", p));
    // The identify q is taken, so the second provider is refused and the first one stays, as q:p
    // below shows.
    EXPECT_FALSE(t->addToTemplate("q", std::make_shared<data::ZEDataProvider>()));
    std::string views = f.loader.createViewJSCallParamString(t), sdbs = f.loader.createSdbJSCallParamString(*t);
    EXPECT_EQ("{\n" + views + ",\n" + sdbs + "\n}", "{\n    x:a,\n    y:b,\n    template:T,\n    q:p\n}");
    EXPECT_EQ(f.loader.createViewJSCallObjName(t) + f.loader.createSdbJSCallObjName(*t),
              "var x = model[\"x\"]; \nvar y = model[\"y\"]; \nvar template = model[\"template\"]; \n"
              "var q = model[\"q\"]; \n");
    // Without a script child and never embedded: no glue.
    EXPECT_FALSE(f.loader.createTemplateJSCall(*t, platform::XMLDocument::parse("<d/>")->root()));
}

TEST(ScriptGlue, GlueRunsAndWidgetScriptsSeeTheTemplateNames) {
    TemplatePage f;
    auto services = std::make_shared<ScriptServices>();
    // Has to be in place before open, because the glue is evaluated while the page loads.
    f.standIn<ZEPageServices>(services);
    ASSERT_TRUE(f.open(R"(<view name="box"><templateview name="T" ref="scripted"/></view>)"));
    auto* t = asTemplate(f.w("T"));
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->embedScript());
    auto& ctx = services->context;
    // total is local to the glue's function and is reached through the eval inside it: 41 + 1
    // gives 42. The definition's second script calls a function that does not exist, so the glue
    // could not have run had that been put in as well.
    EXPECT_EQ(ctx.evaluate("_template_js_call_for_T('result = total()')").doubleValue(), 42);
    EXPECT_TRUE(ctx.evaluate("_template_js_call_for_T('result = (x === model.x) && (template === model.template)')")
                    .boolValue());
    // A widget script, with quotes and a try at closing the call, runs as itself inside the closure.
    auto x = t->getWidgets("x");
    // The pieces join to a"b, then c'd, then the text ); total(); ( and last the number 42. Were
    // the quotes not escaped, the string would end early and its rest would run as code.
    std::string wrapped = x->processScriptForTemplate(R"(result = "a\"b" + 'c\'d' + "); total(); (" + total())");
    EXPECT_EQ(ctx.evaluate(wrapped).stringValue(), "a\"bc'd); total(); (42");
    // The glue catches the exception and hands it to alert, so it does not leave the call. The
    // list holding just 5 also shows that the calls before it raised nothing.
    ctx.evaluate("_template_js_call_for_T('throw 5')");
    EXPECT_EQ(services->alerts, std::vector<std::string>{"5"});
}

TEST(ScriptGlue, GlueTextIsExact) {
    TemplatePage f;
    ASSERT_TRUE(f.open(R"(<view name="box"><templateview name="T" ref="scripted"/></view>)"));
    auto* t = asTemplate(f.w("T"));
    ASSERT_TRUE(t);
    // Renamed after loading so that the expected text tells the identifies x and y from the names
    // a and b.
    std::dynamic_pointer_cast<ZEUIView>(t->subviews()[0])->setName("a");
    std::dynamic_pointer_cast<ZEUIView>(t->subviews()[1])->setName("b");
    // The body comes from the element passed in, here s(), and not from the definition the view
    // was built from.
    auto glue = f.loader.createTemplateJSCall(*t, platform::XMLDocument::parse("<d><script>s()</script></d>")->root());
    ASSERT_TRUE(glue);
    // Compared character for character, trailing spaces and line ends included, so any change to
    // the glue's layout has to be made here too.
    EXPECT_EQ(*glue,
              "var _template_js_call_for_T = (function(model) \n{\n     // 模板下的对象 \n"
              "     var x = model[\"x\"]; \nvar y = model[\"y\"]; \nvar template = model[\"template\"]; \n \n"
              "/*************内部JS函数体**************/ \n     s() \n/*************************************/ \n"
              "     //闭包函数 \n     return function(code) { \n          var result \n          try  \n          { \n"
              "              eval(code) \n          } \n          catch(exception) \n          { \n"
              "              alert(exception) \n          } \n          return result \n     } \n \n} \n"
              ")({\n    x:a,\n    y:b,\n    template:T\n}) \n");
    // Embedded before and no script child now: the body slot reads (null).
    auto again = f.loader.createTemplateJSCall(*t, platform::XMLDocument::parse("<d/>")->root());
    ASSERT_TRUE(again);
    EXPECT_NE(again->find("/*************内部JS函数体**************/ \n     (null) \n"), std::string::npos);
}

TEST(ScriptGlue, NamesThatAreNoScriptNamesStayOutOfTheGlue) {
    TemplatePage f;
    auto services = std::make_shared<ScriptServices>();
    f.standIn<ZEPageServices>(services);
    // Takes the place of the fixture's template file, so initGlobalRes has to run again. The first
    // identify is no script name: put into the glue, it would close the bracket and call alert.
    f.writeResource("setting/base/wss/template.xml", R"(<t><evil define="evil">
      <view identify="a];alert(1);//" name="w1"/><view identify="ok" name="w2"/><script>var s = 1</script></evil></t>)");
    f.loader.initGlobalRes();
    ASSERT_TRUE(f.open(R"(<view name="box"><templateview name="T" ref="evil"/></view>)"));
    auto* t = asTemplate(f.w("T"));
    ASSERT_TRUE(t);
    // The view w1 is left out altogether, while w2 and the template itself keep their places.
    EXPECT_EQ(f.loader.createViewJSCallParamString(t), "    ok:w2,\n    template:T");
    EXPECT_TRUE(services->alerts.empty());
    // The glue still works for the names that remain: ok is the global w2.
    EXPECT_TRUE(services->context.evaluate("_template_js_call_for_T('result = ok === w2')").boolValue());
}

TEST(ScriptGlue, ScriptElementRecordTakesTheWholeText) {
    TemplatePage f;
    f.loader.processScriptNode(platform::XMLDocument::parse(R"(<script x="1">a<b>c</b>d</script>)")->root());
    ASSERT_FALSE(f.loader.scriptList().empty());
    const ZEScriptNode& n = f.loader.scriptList().back();
    // The text inside the nested element counts too: a, c and d are joined in document order and
    // the tag is dropped.
    EXPECT_EQ(n.cdata, "acd");
    // An attribute that is missing leaves its field unset, which differs from an empty string.
    EXPECT_FALSE(n.type);
    EXPECT_FALSE(n.href);
}

// ---- reloads

constexpr const char* kDefinitions = R"(<wss>
  <panel name="two"><view name="c1"/><view name="c2"/></panel>
  <panel name="one"><view name="d1"/></panel>
</wss>)";

TEST(Reload, KeyReloadRebuildsFromTheDefinitionAndSkipsTheSameKey) {
    TemplatePage f;
    f.writeResource("setting/base/wss/defaultwss.xml", kDefinitions);
    f.loader.initGlobalRes();
    ASSERT_TRUE(f.open(R"(<view name="box"><view name="old"/></view>)"));
    auto box = f.w("box");
    // The result is false although the view is rebuilt, so the test goes by the recorded key and
    // the subviews instead.
    EXPECT_FALSE(f.loader.reloadViewWithKey(box.get(), "two"));
    EXPECT_EQ(box->xmlNode().attribute("key"), "two");
    ASSERT_EQ(box->subviews().size(), 2u);
    EXPECT_TRUE(f.w("c1"));
    EXPECT_FALSE(f.w("old"));
    auto first = box->subviews()[0];
    f.loader.reloadViewWithKey(box.get(), "two");  // same key: nothing changes
    EXPECT_EQ(box->subviews()[0], first);
    // A key without a definition still clears the old children and is recorded in the element, but
    // nothing is built.
    f.loader.reloadViewWithKey(box.get(), "missing");
    EXPECT_TRUE(box->subviews().empty());
    // The list of keys is empty, so box has no key to go to and keeps the one it had.
    EXPECT_FALSE(f.loader.reloadViews(f.page.get(), {box}, {}));
    EXPECT_EQ(box->xmlNode().attribute("key"), "missing");
}

TEST(Reload, InPlaceRebuildReplacesTheOldSubviews) {
    TemplatePage f;
    f.writeResource("setting/base/wss/defaultwss.xml", kDefinitions);
    f.loader.initGlobalRes();
    ASSERT_TRUE(f.open(R"(<view name="box" key="two" dynamicreload="1"/>)"));
    auto box = f.w("box");
    ASSERT_EQ(box->subviews().size(), 2u);
    // A weak pointer, so that the test itself does not keep the old child alive; the check below
    // needs it gone, not merely detached.
    std::weak_ptr<platform::View> oldC1 = box->subviews()[0];
    EXPECT_TRUE(f.loader.reloadView(*box));
    ASSERT_EQ(box->subviews().size(), 2u);  // the new children only, not beside the old ones
    EXPECT_TRUE(oldC1.expired());
    EXPECT_EQ(f.w("c1"), box->subviews()[0]);
}

TEST(Reload, TemplateReloadSwitchesToTheCachedChildOrRebuilds) {
    TemplatePage f;
    ASSERT_TRUE(f.open(R"(<view name="box"><templateview name="tv" ref="typed" templatetype="stock" templatetypedefault="stock" dynamicreload="0"/></view>)"));
    auto* t = asTemplate(f.w("tv"));
    auto stock = t->getViewCached("typed|stock");
    ASSERT_TRUE(stock);
    const size_t before = t->subviews().size();
    EXPECT_TRUE(f.loader.reloadView(*t));
    EXPECT_EQ(t->subviews().size(), before);  // cached: no element created
    // No cached child for the type: the content is built again, which caches the default's child anew.
    t->templatetype = "other";
    // Both steps are needed to force a build: the type other has no cached child, and the
    // default's child is taken out as well. No template child is declared for other, so stock is
    // built again.
    t->removeFromCache("typed|stock");
    // Emptied so that the list checked below holds what the second reload restored and nothing
    // from loading or the first reload.
    f.services->restored.clear();
    EXPECT_TRUE(f.loader.reloadView(*t));
    auto rebuilt = t->getViewCached("typed|stock");
    ASSERT_TRUE(rebuilt);
    // stock still holds the old child, so the new one cannot have been given the same address and
    // the comparison is reliable.
    EXPECT_NE(rebuilt, stock);
    // Only the rebuilt template's saved state: the rest of the page keeps the user's changes.
    EXPECT_EQ(f.services->restored, std::vector<const platform::View*>{t});
}

// The template file read again: the constraints recorded from its old document must neither reach a
// later page's widget of the same name nor dangle under a page still built from it.
TEST(Reload, TemplateFileReadAgainLeavesNoConstraintsOfItsOldDocument) {
    TemplatePage f;
    // The name a0 is used for both pages, because a recorded constraint could be taken up again by
    // a later widget of the same name.
    const std::string body = R"(<page name="pg"><templateview name="a0" ref="one" templatetypedefault="x"/></page>)";
    auto first = std::dynamic_pointer_cast<ZEUIPage>(f.loader.createPageFromText(body, "/x/pages/p.xml"));
    ASSERT_TRUE(first);
    std::weak_ptr<ZEUIView> gone = first->getWidgets("a0");
    ASSERT_FALSE(gone.expired());
    first->closePage();
    first.reset();
    // The first page must be gone completely before the file is read again; what shows up in the
    // second page can then come from the loader's records alone.
    ASSERT_TRUE(gone.expired());

    // "one" without constraints now; the old document goes with the cache entry.
    std::string changed = kTemplates;
    // Cuts from the opening tag through the end of the closing one, which is 14 characters long.
    // The definition one is the single one with constraints, so the first match is the right one.
    changed.replace(changed.find("<constraints>"),
                    changed.find("</constraints>") + 14 - changed.find("<constraints>"), "");
    const std::string path = f.writeResource("setting/base/wss/template.xml", changed);
    f.loader.loadTemplateWithFile(path);
    auto second = std::dynamic_pointer_cast<ZEUIPage>(f.loader.createPageFromText(body, "/x/pages/p.xml"));
    ASSERT_TRUE(second);
    auto* t = asTemplate(second->getWidgets("a0"));
    ASSERT_TRUE(t);
    // The reload builds the content again, which is another point where constraints recorded from
    // the old document could come back.
    EXPECT_TRUE(f.loader.reloadView(*t));
    EXPECT_TRUE(t->constraints().empty());

    // Read again while this page lives: its widgets and the recorded entries keep their document.
    f.writeResource("setting/base/wss/template.xml", kTemplates);
    f.loader.loadTemplateWithFile(path);
    EXPECT_TRUE(f.loader.reloadView(*t));
    EXPECT_EQ(t->getWidgets("price")->text, "own");
    second->closePage();
}

// The default templates read again from another resource folder: the old folder's are gone.
TEST(Reload, DefaultTemplatesOfAnEarlierResourceFolderAreDropped) {
    {
        // The block ends this fixture before the next one starts, so quote has been known to a
        // loader that no longer exists.
        TemplatePage earlier;
        ASSERT_TRUE(earlier.loader.getTemplateXmlFromDoc("quote"));
    }
    TemplatePage f;
    f.writeResource("setting/base/wss/template.xml", R"(<templates><other define="other"/></templates>)");
    // The fixture's constructor has already read the usual definitions, quote among them. After
    // this second read the new file, which defines other alone, must be the sole source.
    f.loader.initGlobalRes();
    EXPECT_TRUE(f.loader.getTemplateXmlFromDoc("other"));
    EXPECT_FALSE(f.loader.getTemplateXmlFromDoc("quote"));
}

TEST(Relayout, ConfiguredSizesReachSizeConstraintsOnlyWhereTheyMayAndScrollRelayoutNeedsAScrollView) {
    using platform::LayoutAttribute;
    auto parent = std::make_shared<ZEUIView>();
    auto v = std::make_shared<ZEUIView>();
    parent->addSubview(v);
    // A multiplier of 0 makes a fixed size with no second item; any other value ties the attribute
    // to the same one of the parent. Both start with the constant 7, so a changed constant shows
    // that relayoutView wrote to it.
    auto make = [&](LayoutAttribute a, double multiplier) {
        auto c = platform::LayoutConstraint::constraintWithItem(v, a, platform::LayoutRelation::kEqual,
                                                                multiplier ? parent : nullptr,
                                                                multiplier ? a : LayoutAttribute::kNotAnAttribute,
                                                                multiplier, 7);
        parent->addConstraint(c);
        return c;
    };
    auto height = make(LayoutAttribute::kHeight, 0), width = make(LayoutAttribute::kWidth, 0.5);
    v->height = 1;
    // A real size, yet the width must stay at 7 because its constraint is half the parent's width
    // and not a fixed size.
    v->width = 300;
    ZELayoutLoader::relayoutView(parent.get());
    EXPECT_EQ(height->constant(), 7);  // 1 is no configured size
    EXPECT_EQ(width->constant(), 7);   // proportional: left alone
    // The same height constraint now takes the value, which shows that the earlier 7 was due to
    // the size 1 and not to the constraint.
    v->height = 300;
    ZELayoutLoader::relayoutView(parent.get());
    EXPECT_EQ(height->constant(), 300);
    ZELayoutLoader::relayoutscrollView(v.get());  // outside any scroll view: nothing, no crash
}

}  // namespace
}  // namespace page
