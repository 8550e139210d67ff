// Data models read from the page, saved column state read and written, and the merge of the two.
#include <gtest/gtest.h>

#include "list/ZEListDataModel.h"
#include "tests/list/ListTestKit.h"

namespace listtest {
namespace {

using list::ZEListDataModelMgr;

// The saved state has to be read before the page, because it waits in the manager until
// loadDataWithXml merges it in. The checks are EXPECT because ASSERT returns without a value and
// would not compile in a function that returns a vector, so the last line handles a null model
// itself.
std::vector<std::string> merged(const std::string& pageXml, const std::string& savedModel) {
    auto page = parse(pageXml);
    auto saved = parse("<listview><datamodels>" + savedModel + "</datamodels></listview>");
    ZEListDataModelMgr mgr;
    mgr.unserialzeInfo(saved.root());
    EXPECT_TRUE(mgr.loadDataWithXml(page.root()));
    // Fields standing directly under listview, with no datamodels element in the page, are filed
    // under this name.
    auto m = mgr.dataModelWithName("default_datamodel");
    EXPECT_TRUE(m);
    return m ? topNames(m->xmlNode()->root()) : std::vector<std::string>{};
}

using Names = std::vector<std::string>;

TEST(DataModel, SavedOrderMergesWithThePage) {
    const std::string abc = R"(<listview><Field name="a"/><Field name="b"/><Field name="c"/></listview>)";
    const std::string anb = R"(<listview><Field name="a"/><Field name="n"/><Field name="b"/></listview>)";
    // Unlike the width-only record zz below, this one carries a caption, and it gives a column
    // although the page has no field x.
    const std::string full = R"(<Field name="x" caption="X" width="50"/>)";
    // A page field without a record goes before the next page leaf that has one, or to the end if
    // none follows. With the page a, n, b and the records b, a, field n goes before b, giving n,
    // b, a. With the page a, b, c and the records a, x, b, field c comes last. Blanks and empty
    // parts in deletedfields do not count, so " c , ," removes just c.
    struct Case {
        std::string page, saved;
        Names want;
    } cases[] = {
        {abc, "", {"a", "b", "c"}},
        {abc,
         R"(<datamodel name="default_datamodel"><Field name="a" width="1"/>)" + full +
             R"(<Field name="b" width="2"/></datamodel>)",
         {"a", "x", "b", "c"}},
        {abc,
         R"(<datamodel name="default_datamodel" deletedfields=" c , ,"><Field name="a" width="1"/>)" + full +
             R"(<Field name="b" width="2"/></datamodel>)",
         {"a", "x", "b"}},
        {anb,
         R"(<datamodel name="default_datamodel"><Field name="a" width="1"/><Field name="b" width="2"/></datamodel>)",
         {"a", "n", "b"}},
        {anb,
         R"(<datamodel name="default_datamodel"><Field name="b" width="1"/><Field name="a" width="2"/></datamodel>)",
         {"n", "b", "a"}},
        // A record of a field the page dropped gives no column.
        {abc,
         R"(<datamodel name="default_datamodel"><Field name="zz" width="1"/><Field name="c" width="2"/></datamodel>)",
         {"a", "b", "c"}},
        // A record without fields keeps the page's columns.
        {abc, R"(<datamodel name="default_datamodel" lockcolumns="2"/>)", {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        EXPECT_EQ(merged(c.page, c.saved), c.want);
    }
}

// The records run g2, c, g1 while the page runs a, g (g1, g2), c. The group lands where g2 stands,
// the later record of g1 only supplies attributes, and the leaves inside keep the page's order.
TEST(DataModel, AGroupIsPlacedWholeAtItsFirstRecord) {
    auto page = parse(R"(<listview><Field name="a"/><Field name="g" caption="G"><Field name="g1" width="10"/>
        <Field name="g2" width="20" hidden="NO"/></Field><Field name="c"/></listview>)");
    auto saved =
        parse(R"(<listview><datamodels><datamodel name="default_datamodel" lockcolumns="1" sortfield="c"
        sorttype="DESC"><Field name="g2" width="55"/><Field name="c" width="30"/><Field name="g1" width="40" hidden="YES"/>
        </datamodel></datamodels></listview>)");
    ZEListDataModelMgr mgr;
    mgr.unserialzeInfo(saved.root());
    mgr.loadDataWithXml(page.root());
    auto m = mgr.dataModelWithName("default_datamodel");
    ASSERT_TRUE(m);
    auto node = m->xmlNode()->root();
    // "a" is a page leaf without a record: it goes before the group of the next leaf that has one.
    EXPECT_EQ(topNames(node), (Names{"a", "g", "c"}));
    // Index 1 is the group g. Record attributes win over the page's, leaf by leaf: g1 goes from
    // width 10 to 40, while g2 takes width 55 and keeps hidden="NO" from the page, as its record
    // says nothing about it.
    auto leaves = node.children()[1].children();
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0].attribute("name"), "g1");
    EXPECT_EQ(leaves[0].attribute("width"), "40");
    EXPECT_EQ(leaves[0].attribute("hidden"), "YES");
    EXPECT_EQ(leaves[1].attribute("width"), "55");
    EXPECT_EQ(leaves[1].attribute("hidden"), "NO");
    EXPECT_EQ(m->lockcolumns, 1u);
    EXPECT_EQ(m->sortfield.value_or(""), "c");
    // DESC reads as 1; the next test has asc reading as -1.
    EXPECT_EQ(m->sorttype->sortflag, 1);
    EXPECT_EQ(m->leafFieldNames(), (Names{"a", "g1", "g2", "c"}));
}

TEST(DataModel, PageModelsKeepTheirOwnDefinitions) {
    auto page = parse(R"(<listview datamodel="b"><datamodels>
        <datamodel name="a" lockcolumns="1" rowheight="30"><sdb name="qa" sql="select a from t"/><Field name="a"/>
          <listener name="la"/></datamodel>
        <datamodel name="b" sortfield="x" sorttype="asc"><Field name="x"/><Field name="y"/></datamodel>
      </datamodels><Field name="ignored"/></listview>)");
    ZEListDataModelMgr mgr;
    ASSERT_TRUE(mgr.loadDataWithXml(page.root()));
    // Only the two models inside datamodels count. The field beside that element makes no default
    // model, which the last check confirms.
    ASSERT_EQ(mgr.dataModelCount(), 2u);
    auto a = mgr.dataModelWithName("a");
    ASSERT_TRUE(a && a->xmlSDB());
    EXPECT_EQ(a->xmlSDB()->root().attribute("name"), "qa");
    ASSERT_TRUE(a->otherPropertys());
    // rowheight is kept as text among the other properties, while lockcolumns is read into a
    // number.
    EXPECT_EQ(*a->otherPropertys()->find("rowheight"), "30");
    EXPECT_EQ(a->lockcolumns, 1u);
    EXPECT_EQ(mgr.dataModelWithName("b")->sorttype->sortflag, -1);
    EXPECT_FALSE(mgr.dataModelWithName("default_datamodel"));
}

TEST(DataModel, SavedFormatWritesRecordsInOrder) {
    auto saved =
        parse(R"(<listview><datamodels><datamodel name="m" lockcolumns="3" sortfield="a" sorttype="-1"
        deletedfields="q,p"><Field name="a" width="12" hidden="YES"/><Field name="" width="5"/>
        <Field name="n" caption="N" width="7" type="text"/></datamodel></datamodels></listview>)");
    ZEListDataModelMgr mgr;
    mgr.unserialzeInfo(saved.root());
    auto m = mgr.dataModelWithName("m");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->fieldSerializeInfos.size(), 2u) << "a record without a name is skipped";
    // Saved attributes wait for the page; apply them by reading an empty page model.
    auto page = parse(R"(<listview><datamodels><datamodel name="m"/></datamodels></listview>)");
    mgr.loadDataWithXml(page.root());
    auto out = mgr.serializeInfo();
    auto model = out->root().firstChild("datamodels").firstChild("datamodel");
    EXPECT_EQ(model.attribute("lockcolumns"), "3");
    // The direction was saved as -1 and is written as a word: the numeric form is accepted on
    // reading but not kept.
    EXPECT_EQ(model.attribute("sorttype"), "asc");
    // The names come out in alphabetical order: q,p was read and p,q is written.
    EXPECT_EQ(model.attribute("deletedfields"), "p,q");
    auto fields = model.children();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].attributes().size(), 3u);
    EXPECT_EQ(fields[0].attribute("hidden"), "YES");
    EXPECT_EQ(fields[1].attribute("caption"), "N") << "a full record is written whole";
}

TEST(DataModel, SharedDefinitionsExpandInPlace) {
    auto doc = parse(R"(<datamodels><data><sdb name="Q1" sql="select 1"/></data><models><model name="m1">
        <Field name="f"/></model></models><datamodel name="d" sdb="q1" model="M1"/><datamodel name="e" sdb="none"/>
        </datamodels>)");
    // Changes the tree in place. References match without regard to case, so sdb="q1" finds Q1 and
    // model="M1" finds m1, and their content then stands under the datamodel that named them.
    ZEListDataModelMgr::extendDatamodel(doc.root());
    auto models = doc.root().children("datamodel");
    ASSERT_EQ(models.size(), 2u);
    EXPECT_FALSE(models[0].hasAttribute("sdb"));
    EXPECT_EQ(models[0].firstChild("sdb").attribute("sql"), "select 1");
    EXPECT_FALSE(models[0].firstChild("sdb").hasAttribute("name"));
    EXPECT_TRUE(models[0].firstChild("Field"));
    // A reference that matches nothing is removed as well, and no child is put in its place, so e
    // ends up empty.
    EXPECT_FALSE(models[1].hasAttribute("sdb"));
    EXPECT_FALSE(models[1].firstChild());
}

}  // namespace
}  // namespace listtest
