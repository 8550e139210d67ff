// The special elements: data providers, datasets, data sources, bindings, actions, styles and links.
#include <gtest/gtest.h>

#include "PageTestKit.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "widgets/ZEAction.h"
#include "widgets/ZEPropertyBindInfo.h"

namespace page {
namespace {

using testkit::PageFixture;
using widgets::ZEUIView;

// A sql attribute is what makes an sdb element a data provider: q2 has one and stays a provider
// although its datatype is XML, while d1 has a datatype but no sql and becomes a dataset. The
// first case also spells the tag in capitals.
TEST(SdbsElement, ProvidersAndDatasetsByTheirElement) {
    struct Case {
        const char* sdb;
        bool provider;  // else a dataset
        const char* registeredAs;
    } cases[] = {
        {R"~(<SDB name="q1" sql="select a from b"/>)~", true, "q1"},
        {R"~(<sdb name="q2" datatype="XML" sql="select a from b"/>)~", true, "q2"},
        {R"~(<sdb name="d1" identify="i1" datatype="xml"/>)~", false, "d1"},
    };
    for (const Case& c : cases) {
        PageFixture f;
        // The trailing other element is not an sdb, so the provider count of 1 below also shows
        // that it is passed over.
        auto page = f.load(std::string(R"~(<page><testlist name="list"><sdbs>)~") + c.sdb + "<other/></sdbs></testlist></page>");
        ASSERT_TRUE(page);
        auto list = page->getWidgets("list");
        if (c.provider) {
            auto provider = page->getSdb(c.registeredAs);
            ASSERT_TRUE(provider) << c.sdb;
            EXPECT_EQ(list->getDataProviders().size(), 1u);
            // Pointers are compared here and on the next line: the widget, the page and the
            // service globals must hold the same provider object, not equal copies.
            EXPECT_EQ(list->getDataProvider(c.registeredAs), provider);
            EXPECT_EQ(f.services->globals.at(c.registeredAs), provider);
        } else {
            EXPECT_TRUE(page->getDataSet(c.registeredAs)) << c.sdb;
            EXPECT_TRUE(list->getDataProviders().empty());
        }
    }
}

// The bind block sits inside the sdb rather than directly in the view, and its tags mix cases. The
// propertybind still reaches the page's bindInfos with its dotted destination property unchanged,
// while the databind beside it leaves no record.
TEST(SdbsElement, ReadsPropertyBindingsInsideAnSdbInAnyLetterCase) {
    PageFixture f;
    auto page = f.load(R"~(<page><view name="a"/><view name="w"><sdbs><sdb name="q" sql="x">
        <Bind><PropertyBind srcobj="a" srcprop="text" destobj="q" destprop="sdb.code"/><databind datasource="a"/></Bind>
      </sdb></sdbs></view></page>)~");
    ASSERT_EQ(page->bindInfos.size(), 1u);
    EXPECT_EQ(page->bindInfos[0]->destProp(), "sdb.code");
    EXPECT_TRUE(page->dataBinding->bindInfos().empty());
}

// Everything declared below testtemplate is registered with the template view t instead of the
// page, hence the pairs of checks: present in t's own maps, absent from the page's. Providers
// differ in that the page's getSdb still finds q1.
TEST(TemplateScope, DataAndBindingsGoToTheNearestTemplateView) {
    PageFixture f;
    auto page = f.load(R"~(<page><view name="a"/><testtemplate name="t"><view name="inner">
        <sdbs><sdb name="d1" identify="i1" datatype="xml"/><sdb name="q1" sql="x"/></sdbs>
        <dataSource name="ds" dataProviderName="i1"/>
        <bind><propertybind srcobj="a" srcprop="text" destobj="inner" destprop="text"/></bind>
      </view></testtemplate></page>)~");
    auto t = std::dynamic_pointer_cast<testkit::TestTemplate>(page->getWidgets("t"));
    ASSERT_TRUE(t);
    // The set is filed under its identify value i1, not its name d1, and the dataSource below
    // refers to it by that same i1.
    EXPECT_TRUE(t->sets.count("i1"));
    EXPECT_FALSE(page->getDataSet("d1"));
    EXPECT_EQ(page->getSdb("q1"), t->sdbs.at("q1"));  // found through the template view below the page
    auto ds = t->sources.at("ds");
    // The cast only brings both sides to one pointer type. Equality means that dataProviderName
    // was resolved among the template's own sets, since the page has no such set.
    EXPECT_EQ(ds->dataSet(), std::static_pointer_cast<data::ZEDataSetDelegate>(t->sets.at("i1")));
    EXPECT_FALSE(page->getDataSource("ds"));
    EXPECT_EQ(t->binds->bindInfos().size(), 1u);
    EXPECT_TRUE(page->bindInfos.empty());
    EXPECT_EQ(page->getWidgetWithView("inner", *page->getWidgets("inner")), page->getWidgets("inner"));
}

TEST(DataSourceElement, TypesBindingAndRegistration) {
    PageFixture f;
    auto page = f.load(R"~(<page>
        <sdbs><sdb name="set" datatype="xml"/></sdbs>
        <view name="plain"><dataSource name="ds1" dataProviderName="set" fixedField="true" filterExp="a=1">
            <field name="code"/><field/><field name=""/><field name="code"/><field name="price"/></dataSource></view>
        <view name="typed"><dataSource name="ds2" type="listview"/></view>
        <view name="two"><dataSource name="ds3" fixedField=""/><dataSource name="ds4" dataProviderName="none"/></view>
      </page>)~");
    ASSERT_TRUE(page);
    auto ds1 = page->getDataSource("ds1");
    ASSERT_TRUE(ds1);
    EXPECT_EQ(page->getWidgets("plain")->dataSource, ds1);
    EXPECT_EQ(ds1->dataSet(), std::static_pointer_cast<data::ZEDataSetDelegate>(page->getDataSet("set")));
    EXPECT_EQ(ds1->dataProviderName, "set");
    EXPECT_TRUE(ds1->fixedField);
    EXPECT_EQ(ds1->filterExp(), "a=1");
    // Five field elements leave two fields: those with a missing or empty name are skipped, and
    // the second code is a duplicate, so code and price remain.
    EXPECT_EQ(ds1->fields().size(), 2u);
    ASSERT_TRUE(ds1->xmlnode);
    EXPECT_EQ(ds1->xmlnode->root().attribute("name"), "ds1");
    // The listview type produces no data source through this path: it is neither registered with
    // the page nor attached to its view.
    EXPECT_FALSE(page->getDataSource("ds2"));
    EXPECT_FALSE(page->getWidgets("typed")->dataSource);
    // An empty fixedField attribute reads as false, the same as leaving it out would suggest, and
    // does not stop the source from being registered.
    EXPECT_FALSE(page->getDataSource("ds3")->fixedField);
    // A view has one dataSource slot, and the later element takes it. The earlier ds3 stays
    // reachable through the page by name.
    EXPECT_EQ(page->getWidgets("two")->dataSource, page->getDataSource("ds4"));
    // A dataProviderName that matches nothing leaves the provider null, but the source itself
    // still exists, so code using it has to expect a null provider.
    EXPECT_FALSE(page->getDataSource("ds4")->dataProvider());
}

// Paths starting with selection are lower-cased on either side of the binding, so
// selection.LastPrice becomes selection.lastprice, while Text and Fields.X keep their case. The
// third element, which has only a datasource, yields no record.
TEST(BindElement, DataBindingRecords) {
    PageFixture f;
    auto page = f.load(R"~(<page><view name="w"><bind>
        <databind datasource="ds" datapath="selection.LastPrice" destobj="l" destpath="Text" prefix="[" subfix="]"/>
        <databind datapath="Fields.X" destpath="selection.AbC" dataSource="ds"/>
        <DataBind datasource="ignored"/>
      </bind></view></page>)~");
    const auto& infos = page->dataBinding->bindInfos();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0]->datapath, "selection.lastprice");
    EXPECT_EQ(infos[0]->destPath(), "Text");
    EXPECT_EQ(infos[0]->prefix, "[");
    EXPECT_EQ(infos[0]->subfix, "]");
    EXPECT_EQ(infos[1]->datapath, "Fields.X");
    EXPECT_EQ(infos[1]->destPath(), "selection.abc");
    // Attribute names are matched by exact case: dataSource is not datasource, so it is logged as
    // unknown and the record is kept with no source.
    EXPECT_FALSE(infos[1]->dataSource);
    EXPECT_EQ(f.systemLog, (std::vector<std::string>{"undefine data binding symbol dataSource"}));
}

// Both object lists are split at semicolons and every source is paired with every destination,
// sources in the outer loop: a;b with c; d; gives four pairs, with the space and the trailing
// semicolon ignored. A leading dollar sign looks widgets up by keyname regardless of case, so
// $group finds b and d.
TEST(BindElement, PropertyBindingListsAndKeyNames) {
    struct Case {
        const char* srcobj;
        const char* destobj;
        std::vector<std::string> pairs;
    } cases[] = {
        {"a;b", "c; d;", {"a>c", "a>d", "b>c", "b>d"}},
        {"$Quote", "c", {"a>c"}},
        // Several widgets under one key name: each is bound, none is lost.
        {"$group", "c", {"b>c", "d>c"}},
        {"$nothing", "c", {}},
    };
    for (const Case& c : cases) {
        PageFixture f;
        auto page = f.load(std::string(R"~(<page><view name="a" keyname="quote"/><view name="b" keyname="GROUP"/>
            <view name="c"/><view name="d" keyname="group"/><view name="w"><bind><propertybind srcobj=")~") +
                           c.srcobj + R"~(" srcprop="text" destobj=")~" + c.destobj +
                           R"~(" destprop="text" twoway="yes" other="1"/></bind></view></page>)~");
        std::vector<std::string> pairs;
        for (const auto& info : page->bindInfos) {
            pairs.push_back(info->srcObject() + ">" + info->destObject());
            EXPECT_TRUE(info->twoWay());
        }
        EXPECT_EQ(pairs, c.pairs) << c.srcobj;
        // The unknown attribute is reported once per element, not once per pair: the first case
        // makes four bindings and $nothing makes none, yet both log exactly one line.
        EXPECT_EQ(f.systemLog, (std::vector<std::string>{"undefine prop binding symbol other"}));
    }
}

// Two widgets share the key name k in different cases. The plural lookup joins their names with a
// semicolon, the form the binding lists use, and the single lookup takes the first. An unknown key
// gives an empty string, and a name without the dollar sign is returned unchanged.
TEST(BindElement, KeyNameResolution) {
    PageFixture f;
    auto page = f.load(R"~(<page><view name="a" keyname="k"/><view name="b" keyname="K"/></page>)~");
    EXPECT_EQ(ZELayoutLoader::getActualObjName("$k", page.get()), "a;b");
    EXPECT_EQ(ZELayoutLoader::getActualSingleObjName("$k", page.get()), "a");
    EXPECT_EQ(ZELayoutLoader::getActualObjName("$none", page.get()), "");
    EXPECT_EQ(ZELayoutLoader::getActualObjName("plain", page.get()), "plain");
    auto a = page->getWidgets("a");
    // The ancestor search starts at the view itself, so a is its own nearest ZEUIView. The root
    // variant goes on to the outermost match, which is the page.
    EXPECT_EQ(ZELayoutLoader::getAncestorKindOfClass("ZEUIView", a.get()), a);
    EXPECT_EQ(ZELayoutLoader::getRootAncestorKindOfClass("ZEUIView", a.get()), page);
    EXPECT_FALSE(ZELayoutLoader::getAncestorKindOfClass("ZEUIViewTemplate", a.get()));
}

TEST(ConnectionsElement, RegistersOneActionPerKindInOrder) {
    PageFixture f;
    auto page = f.load(R"~(<page><view name="list"/><view name="btn"><connections>
        <action event="click" target="list" selector="reloadData" script="go()"/>
        <action event="dbclick" akey="k" value="v" receivers=""/>
        <action event="enter" akey="k" value="v" receivers="list" group="g"/>
      </connections></view></page>)~");
    widgets::ZEAction* table = page->getWidgets("btn")->actionTable();
    // The click action counts twice because its selector and its script each register a sender.
    // The dbclick action has a key and value but an empty receivers list, so nothing is
    // registered; the same attributes with a receiver give one for enter.
    EXPECT_EQ(table->senderCount("click"), 2u);
    EXPECT_EQ(table->senderCount("dbclick"), 0u);
    EXPECT_EQ(table->senderCount("enter"), 1u);
}

TEST(StyleAndLinkElements, InlineStylesAndLinkedSheets) {
    PageFixture f;
    f.write("pages/beside_wss.xml", R"~(<wsstyle><label><color>#ff0000</color></label></wsstyle>)~");
    f.writeResource("style/deep_wss.xml", R"~(<wsstyle><button><font>12</font></button></wsstyle>)~");
    // This sheet really exists one level above the page folder, so its absence from the entries
    // below comes from the path being refused and not from a file that could not be found.
    f.write("secret_wss.xml", R"~(<wsstyle><secret><x>1</x></secret></wsstyle>)~");
    f.write("pages/rows.xml", R"~(<templates><view define="row" a="1"/></templates>)~");
    auto page = f.load(R"~(<page><style><edit><backcolor>#00ff00</backcolor><empty></empty></edit></style>
        <link type="text/style" href="beside_wss.xml"/>
        <link type="text/style" href="style\deep_wss.xml"/>
        <link type="text/style" href="../secret_wss.xml"/>
        <link type="text/css" href="beside_wss.xml"/>
        <link type="text/tmp" href="rows.xml"/>
      </page>)~");
    const auto& entries = page->wstylesheet->dictionaryWSS();
    EXPECT_EQ(entries.at("edit").at("backcolor"), "#00ff00");
    // An element without text adds no entry, so a lookup can tell an unset property from a set
    // one.
    EXPECT_FALSE(entries.at("edit").count("empty"));
    EXPECT_EQ(entries.at("label").at("color"), "#ff0000");
    EXPECT_EQ(entries.at("button").at("font"), "12");
    EXPECT_FALSE(entries.count("secret"));
    // Only the link that climbs out of the page folder is logged. The text/css link is of a type
    // that is passed over silently.
    ASSERT_EQ(f.systemLog.size(), 1u);
    EXPECT_NE(f.systemLog[0].find("refused"), std::string::npos);
    EXPECT_EQ(f.loader.getTemplateXmlFromDoc("row").attribute("a"), "1");
    // Still there for later pages.
    f.load("<page/>", "pages/other.xml");
    EXPECT_TRUE(f.loader.getTemplateXmlFromDoc("row"));
}

// A bare file name resolves beside the page, a relative path with a folder resolves under the
// resources with backslashes turned into slashes, and an absolute path is accepted only below one
// of those two roots. Anything else gives nullopt. The test creates no files under /lib/pages: the
// decision is made on the path.
TEST(StyleAndLinkElements, LinkPathsStayInsideThePageLibrary) {
    PageFixture f;
    const std::string res = f.resources.string();
    struct Case {
        std::string href;
        std::optional<std::string> path;
    } cases[] = {
        {"a_wss.xml", "/lib/pages/a_wss.xml"},
        {"sub\\a_wss.xml", res + "/sub/a_wss.xml"},
        {"../a_wss.xml", std::nullopt},
        {"sub/../../a_wss.xml", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"/lib/pages/x/a_wss.xml", "/lib/pages/x/a_wss.xml"},
        {res + "/a_wss.xml", res + "/a_wss.xml"},
    };
    for (const Case& c : cases) EXPECT_EQ(ZELayoutLoader::confineLinkPath(c.href, "/lib/pages"), c.path) << c.href;
}

}  // namespace
}  // namespace page
