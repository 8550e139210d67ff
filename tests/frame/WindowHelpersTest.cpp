// The window helpers page scripts call through cwindow: row space across every main
// window, a security's page buttons and the F9 navigation by market.
#include <gtest/gtest.h>

#include "browser/ZEUIBrowser.h"
#include "controls/ZEUIImage.h"
#include "frame/WindowHelpers.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "tests/frame/ShellWindowTest.h"
#include "widgets/ZEMarketInfo.h"

namespace frame {
namespace {

// Puts the market file on top of the state the base fixture sets up, so the base SetUp has to run
// before the load.
class WindowHelpers : public ShellWindowTest {
  protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        widgets::ZEMarketInfo::getInstance().loadMarketInfoFile();
    }
    // Gives nullopt for a key that is not in the session, so comparing with a string tells a
    // missing item from an empty one.
    static std::optional<std::string> stored(const char* key) {
        return shell::ZEAppSession::defaultSession().getSessionItem(key);
    }
};

TEST_F(WindowHelpers, RowSpaceIsClampedAndANegativeOneIsNotStored) {
    set("rowspace", "2");
    // The rows depend on their order, since they share one session item: the last row expects the
    // clamped maximum that the row before it stored.
    struct Case {
        int64_t asked;
        bool accepted;
        std::string stored;
    } const cases[] = {
        {3, true, "3"},
        {0, true, "0"},
        {maxRowSpace() + 50, true, std::to_string(maxRowSpace())},
        {-1, false, std::to_string(maxRowSpace())},  // left as it was
    };
    for (const Case& c : cases) {
        EXPECT_EQ(adjustRowSpace(c.asked), c.accepted) << c.asked;
        EXPECT_EQ(stored("rowspace"), c.stored) << c.asked;
    }
}

TEST_F(WindowHelpers, ButtonsOfASecuritysMarket) {
    // The market is the part after the bar: the EQA code has the button and the IDX one does not.
    // An empty code or an empty button name gives false.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"600000.SH|EQA", "f9", true},
        {"600000.SH|EQA", "F9", false},  // exact
        {"000001.SH|IDX", "f9", false},
        {"", "f9", false},
        {"600000.SH|EQA", "", false},
    };
    for (const auto& [code, button, has] : cases) EXPECT_EQ(isCodeHasType(code, button), has) << code << " " << button;
}

TEST_F(WindowHelpers, F9NavigatesOnlyForMarketsWithInDepthPages) {
    const size_t tabs = strip().tabNumber();
    // An empty code gives false even though a market is passed; with a code the answer is true,
    // with or without a market.
    EXPECT_FALSE(navigatef9("etc/pages/f5/quote.xml?targetbrowser=newtab", "", std::string("EQA")));
    // No market shows the in-depth button: true, and nothing opens.
    EXPECT_TRUE(navigatef9("etc/pages/f5/quote.xml?targetbrowser=newtab", "600000.SH", std::string("EQA")));
    EXPECT_TRUE(navigatef9("etc/pages/f5/quote.xml?targetbrowser=newtab", "600000.SH", std::nullopt));
    // The condition is never true, so the loop runs for the full 300 ms. A tab opened by a posted
    // task would then show in the count below.
    kit.waitUntil([] { return false; }, 300);
    EXPECT_EQ(strip().tabNumber(), tabs);
}

TEST_F(WindowHelpers, TheNewsPictureOverlaysThePageWithTheFocus) {
    ASSERT_TRUE(kit.waitUntil([&] {
        auto host =
            std::dynamic_pointer_cast<browser::ZEUIBrowser>(strip().getViewByTabIndex(strip().actIndex));
        return host && host->curPage();
    }));
    // Looked up again because the host in the wait above is local to its lambda.
    auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(strip().getViewByTabIndex(strip().actIndex));
    auto page = host->curPage();
    // The two sizes differ so that the picture view's frame tells which image is on show.
    platform::Bitmap a(40, 30), b(60, 20);
    auto first = platform::Image::fromBitmap(a), next = platform::Image::fromBitmap(b);
    EXPECT_FALSE(showNewsImage(nullptr, nullptr, page));
    auto overlay = showNewsImage(first, next, page);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), page);
    EXPECT_EQ(overlay->frame().size, page->bounds().size);
    // The local image named first hides the fixture's member, hence the explicit this.
    EXPECT_EQ(this->first->firstResponder(), overlay);
    // The picture alternates between the two.
    ASSERT_TRUE(overlay->pictureView());
    EXPECT_EQ(overlay->pictureView()->frame().size, platform::Size(40, 30));
    overlay->switchImage();
    EXPECT_EQ(overlay->pictureView()->frame().size, platform::Size(60, 20));
}

}  // namespace
}  // namespace frame
