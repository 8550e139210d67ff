// The news ticker ("newsbar") on pages against the loopback data server: its cells, headlines from the
// "led_news_bar" query, ticks driven by the test, the shared list with its source ticker, trimming,
// clicks and the hand-over when the source's page closes.
#include <gtest/gtest.h>

#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "tests/toolbars/ToolbarTestKit.h"
#include "toolbars/ZEUINewsBar.h"

namespace toolbars {
namespace {

std::string newsPage(int width, const std::string& attributes = {}, const std::string& body = {}) {
    return "<page name=\"news\"><newsbar name=\"nb\" fontsize=\"12\" " + attributes + ">" + body +
           "</newsbar><constraints><vfl format=\"H:|-(0)-[nb(" + std::to_string(width) +
           ")]\" views=\"nb\"/><vfl format=\"V:|-(0)-[nb(24)]\" views=\"nb\"/></constraints></page>";
}

const std::string kLive = "<dataSource name=\"src\" dataProviderName=\"led_news_bar\"/>";

class NewsBarTest : public ::testing::Test {
  protected:
    NewsBarTest() { ZEUINewsBar::resetShared(); }
    ~NewsBarTest() override { ZEUINewsBar::resetShared(); }
    std::shared_ptr<ZEUINewsBar> open(std::shared_ptr<page::ZEUIPage>& page, const std::string& xml,
                                      const std::string& file = "pages/p.xml") {
        page = kit.open(xml, {1400, 100}, file);
        if (!page) return nullptr;
        auto nb = std::dynamic_pointer_cast<ZEUINewsBar>(page->getWidgets("nb"));
        if (nb) nb->flashLayout();
        return nb;
    }
    static std::vector<std::string> shown(const ZEUINewsBar& nb) {
        std::vector<std::string> out;
        for (size_t i = 0; i < nb.cells().size(); ++i) {
            auto info = nb.InfoAtIndex(i);
            out.push_back(info ? info->substr(0, info->find(ZEUINewsBar::kSeparator)) : "-");
        }
        return out;
    }
    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page, other;
};

TEST_F(NewsBarTest, CellsShareTheWidthWithAHiddenCellOnTheLeft) {
    struct Case {
        int width;
        std::string attributes;
        std::vector<double> xs, widths;
    };
    for (const auto& c : std::vector<Case>{
             {1250, "", {-625, 0, 625}, {625, 625, 625}},
             {400, "", {-400, 0}, {400, 400}},
             {1250, "spaceType=\"3\" spaceWidth=\"10\"", {-615, 10, 635}, {615, 615, 615}},
             {1250, "cellMinWidth=\"1\"", {}, {}}}) {
        std::shared_ptr<page::ZEUIPage> p;
        auto nb = open(p, newsPage(c.width, c.attributes));
        ASSERT_TRUE(nb);
        std::vector<double> xs, widths;
        for (const auto& cell : nb->cells()) {
            xs.push_back(cell->frame().x());
            widths.push_back(cell->frame().width());
        }
        EXPECT_EQ(xs, c.xs) << c.width << c.attributes;
        EXPECT_EQ(widths, c.widths) << c.width << c.attributes;
        kit.close(p);
    }
}

TEST_F(NewsBarTest, LiveHeadlinesTickInAndASecondTickerRunsOneStepBehind) {
    auto nb = open(page, newsPage(1250, "backcolor=\"#102040\" forecolor=\"#ffffff\" spaceWidth=\"2\"", kLive));
    ASSERT_TRUE(nb);
    nb->OnTimerFlash();  // a tick before any data leaves the ticker waiting for it
    EXPECT_EQ(nb->leftFirstVisibleItemIndex, -1);
    ASSERT_TRUE(kit.waitUntil([&] { return nb->leftFirstVisibleItemIndex >= 0; }, 10000));
    EXPECT_TRUE(nb->newsDataSource);
    EXPECT_EQ(ZEUINewsBar::sourceTicker(), nb);
    const auto& items = NewsHeadlines::shared().items();
    ASSERT_GE(items.size(), 3u);
    const int64_t L = int64_t(items.size()) - 1;
    EXPECT_EQ(nb->leftFirstVisibleItemIndex, L);
    EXPECT_EQ(nb->theFirstValidDataIndex, L - 3 + 2);
    const auto text = [&](int64_t i) { return items[size_t(i)].substr(0, items[size_t(i)].find(ZEUINewsBar::kSeparator)); };
    // The newest waits in the hidden cell's place; the entry below F shows nothing.
    EXPECT_EQ(shown(*nb), (std::vector<std::string>{"-", text(L - 1), "-"}));
    kit.render("news_bar.png");

    // A second ticker on another page shares the list and starts one step behind at its first tick.
    // (The kit keeps one window: the other page goes into the same one.)
    other = kit.load(newsPage(1250, "", kLive), "pages/q.xml");
    ASSERT_TRUE(other);
    kit.window()->contentView()->addSubview(other);
    auto second = std::dynamic_pointer_cast<ZEUINewsBar>(other->getWidgets("nb"));
    ASSERT_TRUE(second);
    second->setFrame(platform::Rect(0, 0, 1250, 24));
    second->flashLayout();
    second->OnTimerFlash();
    EXPECT_FALSE(second->newsDataSource);
    EXPECT_EQ(second->leftFirstVisibleItemIndex, L);  // took L - 1, then stepped once

    nb->OnTimerFlash();
    EXPECT_EQ(shown(*nb), (std::vector<std::string>{"-", text(L), text(L - 1)}));
    EXPECT_TRUE(nb->cells()[1]->animationForKey("newsbar2"));
    nb->OnTimerFlash();  // nothing unseen: nothing moves
    EXPECT_EQ(nb->leftFirstVisibleItemIndex, L + 1);

    // A pushed headline ticks in; a repeated one is dropped.
    EXPECT_TRUE(NewsHeadlines::shared().add(ZEUINewsBar::headline("09:30", "pushed", "site", "snap1")));
    EXPECT_FALSE(NewsHeadlines::shared().add(ZEUINewsBar::headline("09:30", "pushed", "site", "snap1")));
    nb->OnTimerFlash();
    EXPECT_EQ(shown(*nb), (std::vector<std::string>{"-", "09:30 pushed(site)", text(L)}));
    second->OnTimerFlash();
    EXPECT_EQ(shown(*second), (std::vector<std::string>{"-", text(L), text(L - 1)}));

    // A click on a cell gives the headline's snapshot reference to the page's scripts.
    const auto cell = nb->cells()[1]->frame();
    kit.click(nb->convertPointToView({cell.midX(), cell.midY()}, nullptr));
    EXPECT_EQ(nb->clickCellIndex, 1);
    EXPECT_EQ(nb->clickSnapInfo(), "snap1&_def_title=pushed");

    // Closing the source's page hands the role on (the kit's close would take the shared window).
    page->closePage();
    page->removeFromSuperview();
    page.reset();
    nb.reset();
    EXPECT_EQ(ZEUINewsBar::sourceTicker(), second);
    EXPECT_TRUE(second->newsDataSource);
}

// The status bar's ticker as shipped: on its first tick the newest headline pushes in from the left
// while the blank it replaces leaves to the right. The headline is drawn once, coming in, and stands
// whole at the left once the push has ended.
TEST_F(NewsBarTest, TheStatusBarsFirstHeadlinePushesInOnceAndStandsWhole) {
    page = kit.loadFile(std::string(HX_SOURCE_DIR) + "/pages/etc/pages/led/LED.xml");
    ASSERT_TRUE(page);
    kit.show(page, {1400, 24});
    kit.window()->layoutIfNeeded();
    auto nb = std::dynamic_pointer_cast<ZEUINewsBar>(page->getWidgets("news"));
    ASSERT_TRUE(nb);
    ASSERT_TRUE(kit.waitUntil([&] { return nb->leftFirstVisibleItemIndex >= 0; }, 10000));
    const platform::Rect bar = nb->convertRectToView(nb->bounds(), nullptr);
    ASSERT_GT(bar.width(), 200);
    const uint32_t back = platform::Color::fromRGB255(0x1C, 0x1D, 0x21).toInt();
    // Pixels of headline text in window columns [from, to).
    const auto inked = [&](double from, double to) {
        const platform::Bitmap& shot = kit.window()->backingBitmap();
        int n = 0;
        for (int x = int(from); x < int(to); ++x)
            for (int y = int(bar.minY()); y < int(bar.maxY()); ++y) n += shot.pixel(x, y) != back;
        return n;
    };
    auto clock = std::make_shared<platform::ManualClock>(platform::RunLoop::main().nowMs());
    platform::RunLoop::main().setClock(clock);
    nb->OnTimerFlash();
    for (int ms : {250, 500, 750, 900}) {
        clock->set(nb->cells()[1]->animationForKey("newsbar2")->beginMs() + ms);
        platform::RunLoop::main().runUntilIdle();  // the animation's frame
        kit.render("news_bar_push_" + std::to_string(ms) + "ms.png");
        EXPECT_EQ(inked(bar.midX(), bar.maxX()), 0) << "a headline drawn where the blank leaves, at " << ms << " ms";
    }
    clock->advance(200);
    platform::RunLoop::main().runUntilIdle();
    kit.render("news_bar_pushed.png");
    platform::RunLoop::main().setClock(platform::SystemClock::shared());
    EXPECT_GT(inked(bar.minX() + 2, bar.minX() + 40), 0) << "the headline's start is not at the left";
    kit.close(page);
}

// The status bar's ticker as shipped, on its own timer (every 3 s on the run loop's clock): it stands
// while nothing new has come and moves one cell at the first tick after each headline the feed
// publishes (one a simulated minute), the newest entering at the left.
TEST_F(NewsBarTest, TheStatusBarsTickerMovesAsTheFeedBringsNews) {
    auto clock = std::make_shared<platform::ManualClock>(platform::RunLoop::main().nowMs());
    platform::RunLoop::main().setClock(clock);
    page = kit.loadFile(std::string(HX_SOURCE_DIR) + "/pages/etc/pages/led/LED.xml");
    ASSERT_TRUE(page);
    kit.show(page, {1400, 24});
    kit.window()->layoutIfNeeded();
    auto nb = std::dynamic_pointer_cast<ZEUINewsBar>(page->getWidgets("news"));
    ASSERT_TRUE(nb);
    ASSERT_TRUE(kit.waitUntil([&] { return nb->leftFirstVisibleItemIndex >= 0; }, 10000));
    const auto& items = NewsHeadlines::shared().items();
    const auto tick = [&] {
        clock->advance(3000);
        platform::RunLoop::main().runUntilIdle();
    };
    const auto newest = [&] { return items.back().substr(0, items.back().find(ZEUINewsBar::kSeparator)); };
    tick();  // the first tick shows the newest headline
    const int64_t first = nb->leftFirstVisibleItemIndex;
    EXPECT_EQ(first, int64_t(items.size()));
    EXPECT_EQ(shown(*nb)[1], newest());
    tick();
    EXPECT_EQ(nb->leftFirstVisibleItemIndex, first) << "moved without a new headline";
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE("headline " + std::to_string(k) + " of the feed");
        const size_t before = items.size();
        kit.server().simulatorTick(60);
        ASSERT_TRUE(kit.waitUntil([&] { return items.size() > before; }, 10000));
        EXPECT_EQ(nb->leftFirstVisibleItemIndex, first + k - 1) << "moved before its tick";
        tick();
        EXPECT_EQ(nb->leftFirstVisibleItemIndex, first + k);
        EXPECT_EQ(shown(*nb)[1], newest());
        EXPECT_TRUE(nb->cells()[1]->animationForKey("newsbar2"));
    }
    kit.render("news_bar_moved.png");
    platform::RunLoop::main().setClock(platform::SystemClock::shared());
    kit.close(page);
}

TEST_F(NewsBarTest, TheSourceTrimsALongListBeforeItAdvances) {
    auto nb = open(page, newsPage(1250));
    ASSERT_TRUE(nb);
    auto set = std::make_shared<data::ZEDataSet>();
    auto doc = platform::XMLDocument::parse(
        "<sdb name=\"n\"><dataItem date=\"10:00\" title=\"t\" sitename=\"s\" newsnap=\"x\"/></sdb>");
    set->loadFromXmlNode(doc->root());
    auto source = std::make_shared<data::ZEDataSource>();
    source->setDataSet(set);
    nb->dataCallback(*source, nullptr, 3);
    ASSERT_EQ(ZEUINewsBar::sourceTicker(), nb);
    for (int i = 1; i < 501; ++i) NewsHeadlines::shared().add("h" + std::to_string(i) + "[<*>]x");
    ASSERT_EQ(NewsHeadlines::shared().items().size(), 501u);
    nb->leftFirstVisibleItemIndex = 30;
    nb->theFirstValidDataIndex = 29;
    nb->OnTimerFlash();
    EXPECT_EQ(NewsHeadlines::shared().items().size(), 491u);
    EXPECT_EQ(nb->leftFirstVisibleItemIndex, 21);
    EXPECT_EQ(nb->theFirstValidDataIndex, 19);
    // Other update states add nothing.
    const size_t held = NewsHeadlines::shared().items().size();
    NewsHeadlines::shared().clear();
    nb->dataCallback(*source, nullptr, 2);
    EXPECT_TRUE(NewsHeadlines::shared().items().empty());
    (void)held;
}

}  // namespace
}  // namespace toolbars
