// The page object: registries and their rules, lookups, state, caption and closing.
#include <gtest/gtest.h>

#include "PageTestKit.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"

namespace page {
namespace {

using testkit::calls;
using testkit::PageFixture;
using widgets::ZEUIView;

// A name is unique per registry, not per page: the provider and the set both take "n", while a
// second provider under "n" is refused and the first one stays.
TEST(PageRegistries, FirstNameKeepsItAndEachRegistryIsItsOwn) {
    PageFixture f;
    auto page = f.load("<page/>");
    auto provider = std::make_shared<data::ZEDataProvider>();
    auto set = std::make_shared<data::ZEDataSet>();
    auto source = std::make_shared<data::ZEDataSource>();
    EXPECT_TRUE(page->addToPage("n", provider));
    EXPECT_FALSE(page->addToPage("n", std::make_shared<data::ZEDataProvider>()));
    EXPECT_TRUE(page->addToPage("n", set));
    EXPECT_FALSE(page->addToPage("", source));
    // The empty pointer is typed so that the data source overload is chosen. No data source holds
    // "n" yet, so the refusal can only come from the null.
    EXPECT_FALSE(page->addToPage("n", std::shared_ptr<data::ZEDataSource>()));
    EXPECT_EQ(page->getSdb("n"), provider);
    EXPECT_EQ(page->getDataSet("n"), set);
    // The script global is the one registered last.
    EXPECT_EQ(f.services->globals.at("n"), set);
    // By now the global "n" holds the set, so removing the provider of that name has to leave it
    // alone.
    page->removeSDB("n");
    EXPECT_FALSE(page->getSdb("n"));
    EXPECT_TRUE(f.services->globals.count("n"));
}

TEST(PageRegistries, RemovingATwinLeavesTheRegisteredWidget) {
    PageFixture f;
    auto page = f.load(R"~(<page><view name="a"><view name="inner"/></view><view name="a"/></page>)~");
    // Put in by hand, so that the test can see which removal takes the global away.
    f.services->globals["a"] = page->getWidgets("a");
    auto first = page->subviews()[0], twin = page->subviews()[1];
    // Both views are named "a" and the first one holds the registration. Removal therefore has to
    // compare the object and not just its name, or dropping the twin would unregister the first
    // view.
    page->removeFromPage(static_cast<ZEUIView&>(*twin));
    EXPECT_EQ(page->getWidgets("a"), first);
    EXPECT_TRUE(f.services->globals.count("a"));
    page->removeFromPage(static_cast<ZEUIView&>(*first));
    // "inner" has no entry of its own left either: removing a widget takes the widgets below it
    // out of the registry too.
    EXPECT_EQ(page->widgetRegistry().size(), 1u);  // the page itself
    EXPECT_EQ(calls().back(), "removeGlobal:a");
    // Still in the view tree, so still found there.
    EXPECT_EQ(page->getWidgets("inner"), first->subviews()[0]);
    // The page does not remove its own entry; the count stays at 1.
    page->removeFromPage(*page);
    EXPECT_EQ(page->widgetRegistry().size(), 1u);
}

TEST(PageLookups, WidgetsByNameKeyAndClass) {
    PageFixture f;
    auto page = f.load(R"~(<page name="p"><view name="a" keyname="Quote"/><testlist name="l" keyname="quote"/>
        <view name=""/></page>)~");
    // Made after the load and never passed to addToPage, so a lookup by name has to search the
    // view tree as well.
    auto loose = std::make_shared<ZEUIView>();
    loose->setName(std::string("loose"));
    page->getWidgets("a")->addSubview(loose);
    EXPECT_EQ(page->getWidgets("loose"), loose);
    EXPECT_FALSE(page->getWidgets(""));
    EXPECT_FALSE(page->getWidgets("nobody"));
    // The leading "$" and the case are ignored: "$QUOTE" matches both "Quote" on the view and
    // "quote" on the list.
    auto byKey = page->getWidgetsByKeyName("$QUOTE");
    ASSERT_EQ(byKey.size(), 2u);
    EXPECT_EQ(page->getWidgetsByKeyName("quote"), byKey);
    EXPECT_TRUE(page->getWidgetsByKeyName("").empty());
    // "loose" is a ZEUIView as well but is not counted, so unlike getWidgets this lookup does not
    // reach a view that was merely added to the tree.
    EXPECT_EQ(page->findWidgetsWithClass("ZEUIView").size(), 2u);  // a and the unnamed one, not the list
    EXPECT_EQ(page->findWidgetsWithClassAndAncestor("TestList", page.get()).size(), 1u);
    // Any depth counts, as "loose" sits two levels below the page, but a view is not its own
    // descendant.
    EXPECT_TRUE(ZEUIPage::isDescendantOfView(loose.get(), page.get()));
    EXPECT_FALSE(ZEUIPage::isDescendantOfView(page.get(), page.get()));
}

// Widgets reach the page through the widget base's page interface: every registry answers there too.
TEST(PageLookups, TheWidgetSideInterfaceReachesTheRegistries) {
    PageFixture f;
    auto page = f.load(R"~(<page name="p" frame="0 0 200 100"><view name="a" frame="10 10 50 50"/></page>)~");
    auto provider = std::make_shared<data::ZEDataProvider>();
    auto set = std::make_shared<data::ZEDataSet>();
    auto source = std::make_shared<data::ZEDataSource>();
    ASSERT_TRUE(page->addToPage("sdb", provider));
    ASSERT_TRUE(page->addToPage("set", set));
    ASSERT_TRUE(page->addToPage("src", source));
    widgets::ZEWidgetPage& asWidgetPage = *page;
    EXPECT_EQ(asWidgetPage.getSdb("sdb"), provider);
    EXPECT_EQ(asWidgetPage.getDataSet("set"), set);
    EXPECT_EQ(asWidgetPage.getDataSource("src"), source);
    EXPECT_EQ(asWidgetPage.getWidgets("a"), page->getWidgets("a"));
    auto a = page->getWidgets("a");
    ASSERT_TRUE(a);
    // Set directly, so the hit test does not rely on a layout pass. The view spans 10 to 60 on
    // both axes, which takes in the point (20, 20).
    a->setFrame(platform::Rect(10, 10, 50, 50));
    EXPECT_EQ(asWidgetPage.findWidgets(platform::Point{20, 20}, *a), a);
}

TEST(PageLookups, DatasetsBySavedStateIdAndOwner) {
    PageFixture f;
    auto page = f.load(R"~(<page><view name="w"><sdbs><sdb name="d" datatype="xml" belongTo="w"/></sdbs></view></page>)~");
    auto w = page->getWidgets("w");
    EXPECT_EQ(page->getDataSetWithSerializeId("d", *w), page->getDataSet("d"));
    // The dotted prefix does not hinder the match: "x.w.d" finds the same set as the plain "d".
    EXPECT_EQ(page->getDataSetWithSerializeId("x.w.d", *w), page->getDataSet("d"));
    EXPECT_FALSE(page->getDataSetWithSerializeId("", *w));
    EXPECT_EQ(page->findDataSet("w").size(), 1u);
}

TEST(PageState, OnlyShownRunsTheActivationScript) {
    PageFixture f;
    auto page = f.load("<page name='p'/>");
    // Loading may already have logged calls; cleared, the log counts only what setPageState
    // causes.
    calls().clear();
    for (uint64_t s : {8u, 8u, 22u, 2u}) page->setPageState(s);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_NE(calls()[0].find("onpageactive();"), std::string::npos);
    EXPECT_EQ(page->pageState(), 2u);
}

TEST(PageState, CaptionEndsWithTheSecurityCode) {
    PageFixture f;
    auto page = f.load("<page/>");
    page->setCaption(std::string("Quote "));
    EXPECT_EQ(page->caption(), "Quote ");
    page->setZelkcode(std::string("600000"));
    page->setCaption(std::string("Quote "));
    EXPECT_EQ(page->caption(), "Quote 600000");
    // Setting a caption that already ends with the code must not append it again, so a caption
    // read back can be stored unchanged.
    page->setCaption(page->caption());
    EXPECT_EQ(page->caption(), "Quote 600000");
}

TEST(PageClose, EmptiesTheRegistriesWithoutAQueryEngine) {
    PageFixture f;
    auto holder = std::make_shared<ZEUIView>();
    auto page = f.load(R"~(<page><view name="w"><sdbs><sdb name="q" sql="x"/></sdbs><dataSource name="ds"/></view></page>)~");
    // Gives the page a superview, so that its detaching can be seen. The local pointer keeps the
    // page alive for the checks after closePage.
    holder->addSubview(page);
    page->closePage();
    EXPECT_FALSE(page->superview());
    EXPECT_TRUE(page->widgetRegistry().empty());
    EXPECT_TRUE(page->sdbRegistry().empty());
    EXPECT_TRUE(page->dataSourceRegistry().empty());
    EXPECT_FALSE(page->isAllowRequest());
}

}  // namespace
}  // namespace page
