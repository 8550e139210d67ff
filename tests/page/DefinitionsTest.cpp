// Element definitions, page variables and where definition documents are found.
#include <gtest/gtest.h>

#include "PageTestKit.h"

namespace page {
namespace {

using testkit::PageFixture;

// The page document rewritten with the given definition documents (later ones win).
std::string rewrite(const std::string& page, std::vector<std::string> definitionDocs) {
    PageFixture f;
    std::vector<std::string> paths;
    for (size_t i = 0; i < definitionDocs.size(); ++i)
        paths.push_back(f.write("defs" + std::to_string(i) + ".xml", definitionDocs[i]));
    auto tables = f.loader.getCssDocArray(paths);
    auto doc = platform::XMLDocument::parse(page);
    f.loader.mergeCssToMain(&tables, doc->root());
    return doc->root().toString(false);
}

TEST(ElementDefinitions, MergeAttributesAndChildren) {
    struct Case {
        const char* page;
        std::vector<std::string> defs;
        const char* result;
    } cases[] = {
        // Size from the definition, own colour kept, no name, new attributes last.
        {R"~(<v key="k" width="1" color="red"/>)~",
         {R"~(<d><x name="k" width="9" color="blue" font="f"/></d>)~"},
         R"~(<v key="k" color="red" width="9" font="f"/>)~"},
        // Presence is exact-case: Width is added beside width.
        {R"~(<v key="k" width="1"/>)~", {R"~(<d><x name="k" Width="9"/></d>)~"}, R"~(<v key="k" width="1" Width="9"/>)~"},
        // The later document wins; entries by "key" when "name" is empty.
        {R"~(<v style="s"/>)~", {R"~(<d><x name="s" a="1"/></d>)~", R"~(<d><x name="" key="s" a="2"/></d>)~"},
         R"~(<v style="s" key="s" a="2"/>)~"},
        {R"~(<v style=""/>)~", {R"~(<d><x key="" a="1"/></d>)~"}, R"~(<v style=""/>)~"},
        // Copied children come after the own ones and get their own definitions merged.
        {R"~(<v key="k"><own/></v>)~", {R"~(<d><x name="k"><c key="m"/></x><x name="m" b="2"><leaf/></x></d>)~"},
         R"~(<v key="k"><own/><c key="m" b="2"><leaf/></c></v>)~"},
        // Both key and style, in attribute order; an added key is not looked up again.
        {R"~(<v style="s" key="k"/>)~", {R"~(<d><x name="s" a="s"/><x name="k" a="k" b="k"/></d>)~"},
         R"~(<v style="s" key="k" a="s" b="k"/>)~"},
        {R"~(<v style="s"/>)~", {R"~(<d><x name="s" key="other"/><x name="other" z="1"/></d>)~"},
         R"~(<v style="s" key="other"/>)~"},
    };
    for (const Case& c : cases) EXPECT_EQ(rewrite(c.page, c.defs), c.result) << c.page;
}

TEST(ElementDefinitions, ADefinitionThatIncludesItselfEnds) {
    std::string out = rewrite(R"~(<v key="a"/>)~",
                              {R"~(<d><x name="a"><c key="b"/></x><x name="b"><c key="a"/><y key="b"/></x></d>)~"});
    EXPECT_EQ(out, R"~(<v key="a"><c key="b"><c key="a"/><y key="b"/></c></v>)~");
    // The same definition used again by an element of the page's own is merged as usual.
    EXPECT_EQ(rewrite(R"~(<v key="a"><w key="a"/></v>)~", {R"~(<d><x name="a" n="1"/></d>)~"}),
              R"~(<v key="a" n="1"><w key="a" n="1"/></v>)~");
}

TEST(PageVariables, DefineAndSubstitute) {
    struct Case {
        const char* page;
        const char* result;
    } cases[] = {
        {R"~(<v var_w="100" width="$var_w"/>)~", R"~(<v var_w="100" width="100"/>)~"},
        {R"~(<v var_1="a" var_10="b" t="$var_10$var_1"/>)~", R"~(<v var_1="a" var_10="b" t="ba"/>)~"},
        {R"~(<v var_a="5" var_b="$var_a" t="$var_b"/>)~", R"~(<v var_a="5" var_b="$var_a" t="5"/>)~"},
        {R"~(<v var_b="$var_a" var_a="5" t="$var_b"/>)~", R"~(<v var_b="$var_a" var_a="5" t="$var_b"/>)~"},
        // Known to everything after the definition in document order, not before.
        {R"~(<r><a t="$var_x"/><b var_x="1"/><c><d t="$var_x"/></c></r>)~",
         R"~(<r><a t="$var_x"/><b var_x="1"/><c><d t="1"/></c></r>)~"},
        {R"~(<v t="$var_none"/>)~", R"~(<v t="$var_none"/>)~"},
        // A value holding a later key is substituted further.
        {R"~(<v var_1="x" var_2="[$var_1]" t="$var_2"/>)~", R"~(<v var_1="x" var_2="[$var_1]" t="[x]"/>)~"},
    };
    for (const Case& c : cases) EXPECT_EQ(rewrite(c.page, {}), c.result) << c.page;
}

TEST(PageVariables, GrowthIsBounded) {
    std::string page = "<v";
    for (int i = 1; i <= 40; ++i)
        page += " var_" + std::to_string(i) + "=\"x$var_" + std::to_string(i - 1) + "$var_" + std::to_string(i - 1) + "\"";
    page += " t=\"$var_40\"/>";
    std::string out = rewrite(page, {});
    EXPECT_LT(out.size(), 4u << 20);
}

TEST(DefinitionFiles, FoundBesideThePageOrAmongTheResources) {
    PageFixture f;
    const std::string pages = (f.folder / "pages").string();
    f.write("pages/a.xml", "<d/>");
    f.writeResource("common/b.xml", "<d/>");
    std::string page = f.write("pages/p.xml", R"~(<page>
        <link type="text/wss" href="a.xml"/><link type="text/wss" href="\common\b.xml"/>
        <link type="text/wss" href="x.xml"/><link type="text/wss" href="X.XML"/>
        <link type="text/style" href="c.xml"/><link type="text/wss" href="../y.xml"/>
        <view><link type="text/wss" href="inner.xml"/></view></page>)~");
    const std::string res = f.resources.string();
    std::vector<std::string> expected{res + "/setting/base/wss/defaultwss.xml", pages + "/a.xml", res + "/common/b.xml",
                                   res + "/x.xml"};
    EXPECT_EQ(f.loader.getCSSPaths(page + "?code=600000", nullptr), expected);
    EXPECT_TRUE(f.loader.getCSSPaths(pages + "/missing.xml", nullptr).empty());
}

TEST(DefinitionFiles, APageLoadMergesTheDefaultAndLinkedDefinitions) {
    PageFixture f;
    f.writeResource("setting/base/wss/defaultwss.xml", R"~(<defs><view name="box" a="default" b="default"/><view name="default" a="default"/></defs>)~");
    f.loader.initGlobalRes();
    // The later document's definition of a name is used whole, not merged with the earlier one's.
    f.write("pages/mine.xml", R"~(<defs><view name="box" b="mine"/><view name="pad" c="mine"/></defs>)~");
    auto page = f.load(R"~(<page var_t="title"><link type="text/wss" href="mine.xml"/>
        <view name="v" key="box" style="pad" desc="$var_t"/><view name="w" key="default"/></page>)~");
    auto v = page->getWidgets("v");
    EXPECT_FALSE(v->xmlNode().hasAttribute("a"));
    EXPECT_EQ(v->xmlNode().attribute("b"), "mine");
    EXPECT_EQ(v->xmlNode().attribute("c"), "mine");
    EXPECT_EQ(page->getWidgets("w")->xmlNode().attribute("a"), "default");
    EXPECT_EQ(v->desc, "title");
}

TEST(PageVariables, APageNamingNoneStillTakesThoseItsDefinitionsBring) {
    PageFixture f;
    f.write("pages/defs.xml", R"~(<defs><view name="box" var_t="from definition" desc="$var_t"/></defs>)~");
    auto page = f.load(R"~(<page><link type="text/wss" href="defs.xml"/><view name="v" key="box"/></page>)~");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->getWidgets("v")->desc, "from definition");
}

}  // namespace
}  // namespace page
