// A loaded page's queries against the data server: showing and hiding the page send its widgets'
// starts and stops in exactly one commit each; a second hiding sends nothing.
#include <gtest/gtest.h>

#include "PageScriptKit.h"
#include "connect/SDBQueryEngine.h"
#include "data/ZEDataProvider.h"
#include "tests/data/LoggedInServer.h"

namespace page {
namespace {

class PageServer : public datatest::LoggedInServer {
  protected:
    uint64_t commits() const { return server->stats().queryCommits.load(); }
    // Runs the loop until nothing more arrives and answers the commits counted since `before`.
    uint64_t settle(uint64_t before) {
        platform::RunLoop::main().runUntilIdle();
        return commits() - before;
    }
    void show(ZEUIPage& page) {
        page.willDisplayAllSubViews();
        page.setHidden(false);
        page.didDisplayAllSubViews();
    }
    void hide(ZEUIPage& page, bool alreadyHidden = false) {
        page.willUnDisplayAllSubViews();
        if (!alreadyHidden) page.setHidden(true);
        page.didUnDisplayAllSubViews();
    }
};

TEST_F(PageServer, EachShowAndHideCommitsOnce) {
    testkit::ScriptPageFixture f;
    auto page = f.load(R"~(<page name="quotes">
        <view name="w1"><sdbs><sdb name="q1" sql="select zelkcode, name from md.quote"/></sdbs></view>
        <view name="w2"><sdbs><sdb name="q2" sql="select zelkcode, match from md.quote"/></sdbs></view>
        <script type="text/javascript">var shown = 0; function onpageshow() { shown++; }</script>
    </page>)~");
    ASSERT_TRUE(page);
    page->setHidden(true);
    ASSERT_TRUE(page->getQueryEngine());
    EXPECT_EQ(page->getQueryWithName("mainsql-w1-q1"), page->getQueryWithIndex(0));
    EXPECT_EQ(settle(commits()), 0u) << "nothing goes out while loading";

    uint64_t before = commits();
    show(*page);
    ASSERT_TRUE(runUntil([&] { return page->getSdb("q1")->numberOfRows() > 0 && page->getSdb("q2")->numberOfRows() > 0; }));
    EXPECT_EQ(settle(before), 1u) << "show";
    EXPECT_EQ(testkit::ScriptPageFixture::eval(*page, "shown"), "1");

    before = commits();
    hide(*page);
    EXPECT_EQ(settle(before), 1u) << "hide";
    before = commits();
    hide(*page, true);
    EXPECT_EQ(settle(before), 0u) << "second hide";

    before = commits();
    show(*page);
    EXPECT_EQ(settle(before), 1u) << "show again";
}

TEST_F(PageServer, APageWithoutQueriesHasNoEngineAndSendsNothing) {
    testkit::ScriptPageFixture f;
    auto page = f.load(R"~(<page name="empty"><view name="w"/></page>)~");
    ASSERT_TRUE(page);
    uint64_t before = commits();
    show(*page);
    hide(*page);
    EXPECT_FALSE(page->getQueryEngine());
    EXPECT_EQ(settle(before), 0u);
    EXPECT_EQ(page->removeQuery(nullptr), 0);
    EXPECT_FALSE(page->getQueryWithIndex(0));
}

TEST_F(PageServer, QueriesOfAFreshPageAreNumberedFromZero) {
    testkit::ScriptPageFixture f;
    auto page = f.load(R"~(<page name="fresh"/>)~");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->createQuery("a", "", "", nullptr), 0);
    EXPECT_EQ(page->createQuery("b", "", "", nullptr), 1);
    EXPECT_EQ(page->removeQuery(page->getQueryWithName("a")), 1);
}

}  // namespace
}  // namespace page
