/*
 * Checks how a widget builds a menu from its XML node, has a page script refresh the items, runs a
 * chosen item and shows the widget information alert. The fixture puts the views w and u2 on a
 * LookupPage in a headless window. Scripts add lines to the page's record, and take() returns and
 * empties it, so each expectation covers only what ran since the previous take(). Tests that open
 * a menu or a modal panel post their checks to the main run loop first, because those checks have
 * to run while it is open.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../platform/ui/UiTestSupport.h"
#include "BindingTestKit.h"
#include "WidgetLookupKit.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/ui/Alert.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEMenu.h"

namespace widgets {
namespace {

using platform::Rect;
using platform::Value;
using testkit::build;
using testkit::LookupPage;
using testkit::LookupTemplate;

// Scripts name what they were given by the globals of `known`; texts come as "s:text".
constexpr const char* kScripts = R"JS(
function nameOf(a) {
  if (typeof a === 'string') return 's:' + a;
  for (var k in known) if (known[k] === a) return k;
  return '?';
}
function upd() {
  var out = [nameOf(arguments[0]), arguments[1].title()];
  for (var i = 2; i < arguments.length; i++) out.push(nameOf(arguments[i]));
  rec.add(out.join('|'));
}
function clicked(sender, item) { rec.add('click:' + sender.getName() + ':' + item.name()); }

)JS";

// View w must stay first, since SetUp takes the first view child as its node. The last three views
// are the cases that build nothing: no menu, two items elements, and an items element without
// entries.
constexpr const char* kPageXml = R"XML(<page>
  <view name="w">
    <menu title="wmenu">
      <items>
        <menuItem title="A" name="a" data="10" enabled="NO"/>
        <menuItem title="-"/>
        <menuItem title="[UserSector]" script="x(this.data)"/>
        <menuItem name="untitled"/>
        <menuItem title="B" name="b" keyEquivalent="k" shift="1">
          <menu updateui="u2"><items><menuItem title="B1" name="b1"/></items></menu>
          <connections><action script="rec.add('script:b')"/></connections>
        </menuItem>
      </items>
    </menu>
  </view>
  <view name="bare"/>
  <view name="twoitems"><menu><items><menuItem title="X"/></items><items/></menu></view>
  <view name="emptyitems"><menu><items/></menu></view>
</page>)XML";

class WidgetMenusTest : public platform::testing::HeadlessTest {
  protected:
    // The functions named by menuupdateui and menuclickitem are evaluated last, which is early
    // enough because they are first called when a test builds a menu.
    void SetUp() override {
        HeadlessTest::SetUp();
        doc = platform::XMLDocument::parse(kPageXml);
        ASSERT_TRUE(doc);
        page = std::static_pointer_cast<LookupPage>(build("ZETestLookupPage", {{"name", "page"}}));
        window = makeWindow(Rect(100, 50, 400, 300));
        window->setContentView(page);
        w = build("ZEUIView", {{"name", "w"}, {"menuupdateui", "upd"}, {"menuclickitem", "clicked"}}, page);
        w->setFrame(Rect(20, 20, 200, 120));
        w->setXmlNode(doc->root().firstChild("view"));
        u2 = build("ZEUIView", {{"name", "u2"}, {"menuupdateui", "upd"}}, page);
        for (const auto& v : {w, u2}) know(*v->name(), Value(v));
        page->context->evaluate(kScripts);
    }
    void TearDown() override {
        // The responder set by catchAlerts() captures this fixture, so it must not outlive the
        // test.
        platform::Alert::setHeadlessResponder(nullptr);
        page->context->release();
        window->close();
        HeadlessTest::TearDown();
    }
    // Makes an object recognisable to nameOf(), which prints the key it is stored under. The name
    // becomes part of a script identifier, so it has to be letters, digits or underscores. The
    // known table is made by the first call and read when nameOf() runs, so tests can add names
    // after SetUp.
    void know(const std::string& name, const Value& v) {
        page->context->setGlobal("k_" + name, v);
        page->context->evaluate("if (typeof known === 'undefined') known = {}; known['" + name + "'] = k_" + name + ";");
    }
    std::vector<std::string> take() { return std::exchange(page->rec->lines, {}); }
    // Looks at direct children of the root only; an unknown name gives an empty element, which
    // menuFromNode() answers with null.
    platform::XMLElement viewNode(const std::string& name) {
        for (const auto& v : doc->root().children("view"))
            if (v.attribute("name") == name) return v;
        return {};
    }
    // Answers every alert, keeping its text.
    std::vector<std::string> alerts;
    // Returning the first button ends each alert at once, so no modal panel has to be closed. The
    // texts pile up in alerts in the order shown and are not cleared between steps.
    void catchAlerts() {
        platform::Alert::setHeadlessResponder([this](platform::Alert& a) {
            alerts.push_back(a.messageText());
            return platform::kAlertFirstButtonReturn;
        });
    }

    std::optional<platform::XMLDocument> doc;
    std::shared_ptr<LookupPage> page;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<ZEUIView> w, u2;
};

TEST_F(WidgetMenusTest, ItemsAreUpdatedInBuildOrderEachSubmenuByItsOwnUpdater) {
    auto menu = w->menuFromNode(w->xmlNode());
    ASSERT_TRUE(menu);
    EXPECT_EQ(w->menu(), menu);
    // The submenu is built (and refreshed by u2) while its item is read; then the factory's walk, its
    // second pass over the top level, and the widget's own walk. Separators never reach the script.
    EXPECT_EQ(take(), (std::vector<std::string>{"u2|B1", "u2|B1",                  // submenu factory
                                                "w|A", "w|B", "u2|B1", "w|A", "w|B",  // factory
                                                "w|A", "w|B", "u2|B1"}));            // menuFromNode
    // The title attribute of the menu element becomes the name of a global in the page's script
    // context.
    EXPECT_TRUE(page->context->hasGlobal("wmenu"));

    // The entries: separators kept, sector and untitled entries left out, attributes read.
    ASSERT_EQ(menu->numberOfItems(), 3);
    // Five menuItem elements leave three items: A at 0, the separator at 1 and B at 2. Other tests
    // here use the same indexes.
    auto a = std::dynamic_pointer_cast<ZEMenuItem>(menu->itemAtIndex(0));
    auto b = std::dynamic_pointer_cast<ZEMenuItem>(menu->itemAtIndex(2));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(menu->itemAtIndex(1)->isSeparatorItem());
    EXPECT_EQ(a->name, "a");
    EXPECT_EQ(a->data, "10");
    EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(b->keyEquivalent(), "k");
    // The mask is compared as a whole, so shift="1" must give Shift with no other modifier added.
    EXPECT_EQ(b->keyEquivalentModifierMask(), platform::kModifierShift);
    EXPECT_EQ(b->actionScript, "rec.add('script:b')");
    ASSERT_TRUE(b->submenu());
    // updateui="u2" changes who refreshes the submenu, not who owns it: the parent view is still
    // w.
    EXPECT_EQ(std::static_pointer_cast<ZEMenu>(b->submenu())->parentView(), w);
}

TEST_F(WidgetMenusTest, MalformedMenusAndNodesWithoutOneBuildNothing) {
    for (const char* name : {"bare", "twoitems", "emptyitems"}) {
        // The nodes belong to other views but the menu is built on w, so w is where a leftover
        // menu would show.
        EXPECT_EQ(w->menuFromNode(viewNode(name)), nullptr) << name;
        EXPECT_EQ(w->menu(), nullptr) << name;
    }
    EXPECT_EQ(w->menuFromNode(platform::XMLElement()), nullptr);
    // A build that fails must not have called the updater on the way either.
    EXPECT_TRUE(take().empty());
}

TEST_F(WidgetMenusTest, CallPatternsPassTheObjectsTheNamesStandFor) {
    // The view inner sits in tpl and tpl in the page, so a name is looked up in the template first
    // and then in the page. The name list1 exists in both, with different providers, to show which
    // one answers.
    auto tpl = std::static_pointer_cast<LookupTemplate>(build("ZETestLookupTemplate", {{"name", "tpl"}}, page));
    auto inner = build("ZEUIView", {{"name", "inner"}}, tpl);
    auto list1 = build("ZEUIView", {{"name", "list1"}}, tpl);
    auto tList1 = std::make_shared<data::ZEDataProvider>();
    auto tDs = std::make_shared<data::ZEDataSet>();
    auto pQuote = std::make_shared<data::ZEDataProvider>();
    auto pSource = std::make_shared<data::ZEDataSource>();
    tpl->sdbs["list1"] = tList1;
    tpl->dataSets["tds"] = tDs;
    page->sdbs["list1"] = std::make_shared<data::ZEDataProvider>();  // not asked: the template's answered
    page->sdbs["quote"] = pQuote;
    page->dataSources["src"] = pSource;
    know("inner", Value(inner));
    know("list1", Value(list1));
    know("tList1", Value(tList1));
    know("tDs", Value(tDs));
    know("pQuote", Value(pQuote));
    know("pSource", Value(pSource));
    auto item = std::make_shared<ZEMenuItem>();
    item->setTitle("T");

    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    // Expected lines read sender, item title, the objects found, then the argument names as text.
    // In "upd(list1, , quote)" the blank argument is dropped, list1 gives both the template's
    // provider and the view of that name, quote comes from the page, and s:list1 and s:quote
    // follow. A name that stands for nothing, such as nothing, is passed as text in the object
    // part too. Without a function name no call is made.
    const Case cases[] = {
        {"upd", {"inner|T"}},
        {"upd(list1, , quote)", {"inner|T|tList1|list1|pQuote|s:list1|s:quote"}},
        {"upd( tds ,src,nothing)", {"inner|T|tDs|pSource|s:nothing|s:tds|s:src|s:nothing"}},
        {"upd(quote", {"inner|T"}},  // no ")": no argument text
        {"upd()", {"inner|T"}},
        {"(quote)", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        setPropertyValue(*inner, Value(c.pattern), "menuupdateui");
        inner->menuUpdateUI(item);
        EXPECT_EQ(take(), c.expected) << c.pattern;
    }
    // The streamed front() is evaluated only when the check fails, that is when errors has an
    // entry.
    EXPECT_TRUE(page->errors.empty()) << page->errors.front();
}

TEST_F(WidgetMenusTest, ChoosingAnItemRunsItsScriptThenTheClickFunction) {
    auto menu = w->menuFromNode(w->xmlNode());
    // Drops the lines written by the updater during the build, so that only the click is compared
    // below.
    take();
    auto b = menu->itemAtIndex(2);
    EXPECT_TRUE(b->perform());
    EXPECT_EQ(take(), (std::vector<std::string>{"script:b", "click:w:b"}));
    // A submenu made without an owner finds it up the chain and keeps it.
    auto orphan = std::make_shared<ZEMenu>();
    auto item = std::make_shared<ZEMenuItem>();
    item->name = "o1";
    // This item does not come from the XML factory, so target and action are set by hand.
    item->setTarget(orphan);
    item->setAction("defaultItemAction:");
    orphan->addItem(item);
    // Attaching the orphan to an item of the menu gives it a chain to climb: its own parent view
    // is unset, the menu above belongs to w.
    menu->itemAtIndex(0)->setSubmenu(orphan);
    EXPECT_TRUE(item->perform());
    EXPECT_EQ(orphan->parentView(), w);
    // The item has no action script, so the click function is the only line.
    EXPECT_EQ(take(), (std::vector<std::string>{"click:w:o1"}));
    // Without a page script object the menu still works; the scripts are skipped.
    auto loose = build("ZEUIView", {{"name", "loose"}, {"menuupdateui", "upd"}, {"menuclickitem", "clicked"}});
    auto looseMenu = loose->menuFromNode(w->xmlNode());
    ASSERT_TRUE(looseMenu);
    // Item A is enabled="NO" in the XML; it is enabled first so that the empty record cannot be
    // due to a disabled item.
    looseMenu->itemAtIndex(0)->setEnabled(true);
    looseMenu->itemAtIndex(0)->perform();
    EXPECT_TRUE(take().empty());
}

TEST_F(WidgetMenusTest, RightClickShowsTheMenuOfTheXmlAndClearsItAfterwards) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "hx-widget-menus";
    std::filesystem::create_directories(dir);
    bool tracked = false;
    // Posted before the click because the right click stays in menu tracking until
    // cancelTracking() is called, and this runs inside that loop. A failed ASSERT leaves only the
    // lambda, so tracked tells the test body whether the menu window was found.
    platform::RunLoop::main().post([&] {
        auto windows = platform::Menu::trackingWindows();
        ASSERT_EQ(windows.size(), 1u);
        tracked = true;
        EXPECT_NE(w->menu(), nullptr);
        EXPECT_TRUE(platform::HeadlessBackend::snapshot(*windows[0], dir / "context-menu.png"));
        w->menu()->cancelTracking();
    });
    // The frame of w spans x 20 to 220 and y 20 to 140, so {60, 50} falls inside it.
    backend->rightMouseDown(*window, {60, 50});
    backend->rightMouseUp(*window, {60, 50});
    EXPECT_TRUE(tracked);
    EXPECT_EQ(w->menu(), nullptr);
    EXPECT_FALSE(take().empty());

    // No menu in the XML: nothing shows and the context menu stays empty.
    w->setXmlNode(viewNode("bare"));
    backend->rightMouseDown(*window, {60, 50});
    backend->rightMouseUp(*window, {60, 50});
    EXPECT_EQ(w->menu(), nullptr);
    EXPECT_TRUE(platform::Menu::trackingWindows().empty());
}

TEST_F(WidgetMenusTest, WidgetInformationTellsPageNameParentsAndQueries) {
    catchAlerts();
    // Two chains are built: page, outer, tpl, deep with nested templates, and page, holder, child
    // with a plain view as parent.
    auto outer = build("ZETestLookupTemplate", {{"name", "outer"}, {"ref", "outer.xml"}}, page);
    auto tpl = build("ZETestLookupTemplate", {{"name", "tpl"}, {"identify", "tid"}, {"ref", "inner.xml"}}, outer);
    auto deep = build("ZEUIView", {{"name", "deep"}, {"identify", "wid"}}, tpl);
    auto plainParent = build("ZEUIView", {{"name", "holder"}, {"identify", "hid"}}, page);
    auto child = build("ZEUIView", {{"name", "child"}, {"identify", "cid"}}, plainParent);
    auto provider = testkit::makeProvider("<sdb name='q' sql='select * from md.quote'/>");
    ASSERT_TRUE(provider);
    ASSERT_TRUE(u2->addDataProvider(provider));

    // Which lines appear depends on the view. For deep the parent is a template, so its ref and
    // that of the template above are told; child has a plain parent and gets no template lines; w
    // has no identify and shows its name alone; u2 adds the SQL of its provider.
    for (const auto& v : {w, deep, child, u2}) v->PopopSelectMenu();
    const std::string head = "页面:page://quote/info.xml \n\n 元件名:";
    EXPECT_EQ(alerts, (std::vector<std::string>{
                          head + "w",
                          head + "deep\n元件 identify: wid\n元件sdb identify: (null)\n父元件name: tpl\n"
                                 "父元件 identify: tid\n父元件模版: inner.xml\n祖元件模版: outer.xml",
                          head + "child\n元件 identify: cid\n元件sdb identify: (null)\n父元件name: holder\n"
                                 "父元件 identify: hid",
                          head + "u2\n\n sql模板:select * from md.quote",
                      }));
    // Only the information item acts.
    auto other = std::make_shared<ZEMenuItem>();
    other->name = "其他";
    w->defaultItemAction(other);
    w->defaultItemAction(nullptr);
    // Still the four alerts from the loop: neither an item of another name nor a null item adds
    // one.
    EXPECT_EQ(alerts.size(), 4u);
}

TEST_F(WidgetMenusTest, OptionOAsksThePageForTheWidgetUnderTheMouse) {
    catchAlerts();
    // The focused widget is w but the page answers u2, so the alert text shows whose answer was
    // used.
    page->underMouse = u2;
    setCanFocus(*w, true);
    ASSERT_TRUE(window->makeFirstResponder(w));
    backend->moveMouse(*window, {30, 40});
    backend->keyDown(*window, platform::kVK_ANSI_O, platform::kModifierOption);
    EXPECT_EQ(page->findPoints, (std::vector<platform::Point>{{30, 40}}));
    EXPECT_EQ(alerts, (std::vector<std::string>{"页面:page://quote/info.xml \n\n 元件名:u2"}));
    // The same key without Option must not ask the page again.
    backend->keyDown(*window, platform::kVK_ANSI_O);
    EXPECT_EQ(page->findPoints.size(), 1u);
}

TEST_F(WidgetMenusTest, InformationPanelRendersItsText) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "hx-widget-menus";
    std::filesystem::create_directories(dir);
    bool shown = false;
    // No alert responder is set here, so PopopSelectMenu() runs a real modal panel. The posted
    // lambda finds it as the modal window, takes the snapshot and presses Return to close it,
    // which lets the call below return.
    platform::RunLoop::main().post([&] {
        auto panel = platform::Application::shared().modalWindow();
        ASSERT_TRUE(panel);
        shown = true;
        EXPECT_TRUE(platform::HeadlessBackend::snapshot(*panel, dir / "widget-info.png"));
        backend->keyDown(*panel, platform::kVK_Return);
    });
    w->identify = "wid";
    w->PopopSelectMenu();
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace widgets
