// The page's view cache, floating widgets, list zoom walk and the host's newest-price dialog.
#include <gtest/gtest.h>

#include "PageScriptKit.h"
#include "page/ZERegisterWidgets.h"
#include "platform/object/ClassBuilder.h"

namespace page {
namespace {

using testkit::ScriptPageFixture;
using testkit::TestHost;

// A list view that records what the walk sets (alias "zlist").
class ZoomList : public widgets::ZEUIView, public ZEZoomableList {
    HX_OBJECT(widgets::ZEUIView)
    std::vector<std::string> got;
    // A test clears this to take the branch for lists that cannot zoom.
    bool zoomable = true;
    void setZoomstep(double s) override { got.push_back("step" + std::to_string(int(s))); }
    void zoom(int64_t s) override { got.push_back("zoom" + std::to_string(s)); }
    void setRowspace(int64_t r) override { got.push_back("row" + std::to_string(r)); }
    bool canZoom() const override { return zoomable; }
    void flashLayout() override { got.push_back("flash"); }
};
HX_CLASS(ZoomList) {}

// Storing null under a key removes the old entry, and an empty key is never stored, so looking it
// up finds nothing.
TEST(PageCache, KeysViewsAndEmptyKeys) {
    ScriptPageFixture f;
    auto page = f.load("<page/>");
    auto v = std::make_shared<widgets::ZEUIView>();
    page->addToCache("k", v);
    EXPECT_TRUE(page->isViewCached("k"));
    EXPECT_EQ(page->getViewCached("k"), v);
    page->addToCache("k", nullptr);  // the old entry goes, nothing is stored
    EXPECT_FALSE(page->isViewCached("k"));
    page->addToCache("", v);
    EXPECT_FALSE(page->isViewCached(""));
    EXPECT_FALSE(page->getViewCached(""));
}

TEST(PageCache, FloatingWidgetsByName) {
    ScriptPageFixture f;
    auto page = f.load("<page/>");
    auto v = std::make_shared<widgets::ZEUIView>();
    page->addSubFloatWidget(v, std::string("tip"));
    // Adding the same view under the same name again is allowed, and a single removal is then
    // enough to clear the name.
    page->addSubFloatWidget(v, std::string("tip"));
    EXPECT_EQ(v->superview(), page);
    EXPECT_TRUE(page->subFloatWidgetExist(std::string("tip")));
    EXPECT_FALSE(page->subFloatWidgetExist(std::nullopt));
    page->removeSubFloatWidget(std::string("tip"));
    EXPECT_FALSE(page->subFloatWidgetExist(std::string("tip")));
    // Removal only forgets the name; the view stays in the page, and taking it out is a separate
    // step.
    EXPECT_EQ(v->superview(), page);
}

TEST(PageCache, ZoomReachesListsOfTypeZeroPagesOnly) {
    ScriptPageFixture f;
    // The alias must be registered before the pages load, otherwise the loader would treat zlist
    // as an unknown widget.
    ZERegisterWidgets::getInstance().registerWidgetsClass("zlist", "ZoomList");
    auto outer = f.load(R"~(<page name="o" pageType="1"><zlist name="l"/><testhost name="host"/></page>)~", "pages/o.xml");
    auto inner = f.load(R"~(<page name="i" pageType="0"><zlist name="m"/><zlist name="n"/></page>)~", "pages/i.xml");
    ASSERT_TRUE(outer && inner);
    std::static_pointer_cast<TestHost>(outer->getWidgets("host"))->setCurrentPage(inner);
    auto n = std::static_pointer_cast<ZoomList>(inner->getWidgets("n"));
    n->zoomable = false;
    // Both walks start at the outer page and reach the inner one through the host's current page.
    // The outer page has type 1, so its own list gets no calls.
    outer->zoomtoListView(3);
    outer->adjustRowspaceListView(4);
    EXPECT_TRUE(std::static_pointer_cast<ZoomList>(outer->getWidgets("l"))->got.empty());
    EXPECT_EQ(std::static_pointer_cast<ZoomList>(inner->getWidgets("m"))->got,
              (std::vector<std::string>{"step3", "zoom0", "row4", "zoom0"}));
    // The zoom walk sets the step and zooms by 0 even on a list that cannot zoom. Only the
    // row-space walk asks canZoom: m is zoomed by 0 again, while n just has its layout flashed.
    EXPECT_EQ(n->got, (std::vector<std::string>{"step3", "zoom0", "row4", "flash"}));
}

TEST(PageCache, NewestPriceStatusNeedsTwoHosts) {
    ScriptPageFixture f;
    // The pages form a chain: outer holds h1, which shows middle, and middle holds h2, which shows
    // inner. Seen from middle there is one host above, seen from inner there are two.
    auto outer = f.load(R"~(<page name="o"><testhost name="h1"/></page>)~", "pages/o.xml");
    auto middle = f.load(R"~(<page name="m"><testhost name="h2"/></page>)~", "pages/m.xml");
    auto inner = f.load(R"~(<page name="i"/>)~", "pages/i.xml");
    auto h1 = std::static_pointer_cast<TestHost>(outer->getWidgets("h1"));
    auto h2 = std::static_pointer_cast<TestHost>(middle->getWidgets("h2"));
    h1->setCurrentPage(middle);
    // One host above: the status is read from it, never set.
    h1->f9Shown = true;
    middle->setF9NewestPriceShowStatus(false);
    EXPECT_TRUE(h1->f9Shown);
    EXPECT_TRUE(middle->findF9NewestPriceShowStatus());
    // Two hosts: the outer one is set, and its page's dialog is found.
    h2->setCurrentPage(inner);
    inner->setF9NewestPriceShowStatus(false);
    EXPECT_FALSE(h1->f9Shown);
    auto dialog = std::make_shared<widgets::ZEUIView>();
    inner->resetF9NewestPrice(dialog);
    // A dialog set from inner is stored on middle, the page that the outer host h1 shows, and
    // inner finds it again there.
    EXPECT_EQ(middle->f9NewestPrice, dialog);
    EXPECT_EQ(inner->findF9NewestPrice(), dialog);
}

}  // namespace
}  // namespace page
