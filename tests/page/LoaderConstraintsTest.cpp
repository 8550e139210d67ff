// The real loader applies a page's constraints (no extension installed) and re-selects them when the
// page's style changes.
#include <gtest/gtest.h>

#include "PageTestKit.h"
#include "platform/graphics/Geometry.h"
#include "widgets/ZEWStyleSheet.h"

namespace page {
namespace {

using platform::Rect;
using testkit::PageFixture;

std::shared_ptr<platform::View> widget(ZEUIPage& page, const std::string& name) { return page.getWidgets(name); }

// The page is 400 wide, so a spans 10 to 110 and b fills 130 to 390, which is 260. Both a and b
// carry the key name "Tick"; c hangs below the first of them, at 5 + 30 = 35. The inner IF applies
// only to the style "wide", otherwise ELSE gives c a width of 50.
constexpr const char* kConstraintsPage = R"(<page frame="0 0 400 300">
  <view name="a" keyname="Tick"/><view name="b" keyname="Tick"/><view name="c"/>
  <constraints>
    <vfl format="H:|-(10)-[a(100)]-(20)-[b]-(10)-|" views="a,b"/>
    <vfl format="V:|-(5)-[a(30)]" views="a"/>
    <constraint firstItem="b" firstAttribute="top" secondItem="a" secondAttribute="top"/>
    <constraint firstItem="b" firstAttribute="height" secondItem="a" secondAttribute="height"/>
    <vfl format="H:|[c]" views="c"/>
    <constraint firstItem="c" firstAttribute="top" secondItem="$tick" secondAttribute="bottom"/>
    <IF><IF style="wide"><constraint firstItem="c" firstAttribute="width" constant="300"/></IF>
      <ELSE><constraint firstItem="c" firstAttribute="width" constant="50"/></ELSE></IF>
    <constraint firstItem="c" firstAttribute="height" constant="20"/>
  </constraints></page>)";

TEST(LoaderConstraints, PageFileLaysOutToTheExpectedFramesAndFollowsItsStyle) {
    PageFixture f;
    f.standIn<ZELoaderExtensions>(std::make_shared<ZELoaderExtensions>());  // the loader's own constraint handling
    auto page = f.load(kConstraintsPage);
    ASSERT_TRUE(page);
    // No layout call is needed here: the frames are already final when the load returns.
    EXPECT_EQ(widget(*page, "a")->frame(), Rect(10, 5, 100, 30));
    EXPECT_EQ(widget(*page, "b")->frame(), Rect(130, 5, 260, 30));
    // "$tick" names the first widget with that key name only.
    EXPECT_EQ(widget(*page, "c")->frame(), Rect(0, 35, 50, 20));

    // The order matters: the new name must be in place before the change is announced, and the
    // layout must run after it to turn the newly selected width into a frame. Only c's width
    // moves, from 50 to 300.
    page->wstylesheet->setStyleName(std::string("wide"));
    page->wstylesheet->styleDidChanged();
    page->layoutSubtreeIfNeeded();
    EXPECT_EQ(widget(*page, "c")->frame(), Rect(0, 35, 300, 20));
}

}  // namespace
}  // namespace page
