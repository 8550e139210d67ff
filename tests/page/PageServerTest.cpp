// A loaded page's queries against the data server: showing and hiding the page send its widgets'
// starts and stops in exactly one commit each; a second hiding sends nothing.
#include <gtest/gtest.h>

#include "PageScriptKit.h"
#include "connect/SDBQueryEngine.h"
#include "data/ZEDataProvider.h"
#include "tests/data/LoggedInServer.h"
#include "tests/kit/PageKit.h"

namespace page {
namespace {

class PageServer : public datatest::LoggedInServer {
  protected:
    uint64_t commits() const { return server->stats().queryCommits.load(); }
    uint64_t answers() const { return server->stats().queryAnswers.load(); }
};

// Commits travel in order on the one link: once the answers of a later commit are in, every commit
// sent before it has been counted.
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

    const uint64_t start = commits();
    kit::showPage(*page);
    ASSERT_TRUE(runUntil([&] { return page->getSdb("q1")->numberOfRows() > 0 && page->getSdb("q2")->numberOfRows() > 0; }));
    EXPECT_EQ(commits() - start, 1u) << "loading sends nothing; showing sends both starts at once";
    EXPECT_EQ(testkit::ScriptPageFixture::eval(*page, "shown"), "1");

    const uint64_t shownAt = commits();
    kit::hidePage(*page);
    ASSERT_TRUE(runUntil([&] { return commits() > shownAt; }));
    kit::hidePage(*page);
    const uint64_t answered = answers();
    kit::showPage(*page);
    ASSERT_TRUE(runUntil([&] { return answers() > answered; }));
    EXPECT_EQ(commits() - shownAt, 2u) << "one for the hide, none for the second hide, one for the show";
    EXPECT_EQ(testkit::ScriptPageFixture::eval(*page, "shown"), "2");
}

TEST_F(PageServer, APageWithoutQueriesHasNoEngineAndSendsNothing) {
    testkit::ScriptPageFixture f;
    auto page = f.load(R"~(<page name="empty"><view name="w"/></page>)~");
    ASSERT_TRUE(page);
    kit::showPage(*page);
    kit::hidePage(*page);
    EXPECT_FALSE(page->getQueryEngine());
    EXPECT_EQ(page->removeQuery(nullptr), 0);
    EXPECT_FALSE(page->getQueryWithIndex(0));
}

TEST_F(PageServer, QueriesOfAFreshPageAreNumberedFromZero) {
    testkit::ScriptPageFixture f;
    auto page = f.load(R"~(<page name="fresh"/>)~");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->createQuery("a", "", nullptr), 0);
    EXPECT_EQ(page->createQuery("b", "", nullptr), 1);
    EXPECT_EQ(page->removeQuery(page->getQueryWithName("a")), 1);
}

}  // namespace
}  // namespace page
