// Buttons on a page against the loopback server, driven by injected events: the click road, menus,
// the close sub-button with its delegate, drags, the user-action texts; and the state matrix as PNG.
#include <gtest/gtest.h>

#include "controls/ZEUIButton.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "tests/controls/ControlsTestKit.h"
#include "tests/kit/PageKit.h"

namespace controls {
namespace {

using platform::EventType;
using testing::RecordingDelegate;

// The constraints place two rows, and the tests click at fixed points in them. At y 0 stand
// toggle, push and withmenu, each 100 wide, from x 0, 100 and 200. The second row starts at y 34,
// which is 24 of height plus a gap of 10, with segment at x 0 and closable at x 100. Moving a
// button here means changing those points. Each script adds its own name to hits, so the order of
// the names is the order in which the scripts ran.
const char* kClickPage = R"XML(<page name="clicks">
  <script type="text/javascript">var hits = [];</script>
  <button name="toggle" title="开关" click="hits.push('toggle')"/>
  <button name="push" title="推" type="0" click="hits.push('push')"/>
  <button name="withmenu" title="菜单" menutButtonType="none" click="hits.push('withmenu')">
    <menu><items><menuItem name="m1" title="一"><connections><action script="hits.push('m1')"/></connections></menuItem></items></menu>
  </button>
  <button name="segment" title="分段" menutButtonType="segment" ownerButtonData="k"
          click="hits.push('segment')">
    <menu><items><menuItem name="s1" title="一"/></items></menu>
  </button>
  <button name="closable" title="可关" showClose="1" close="hits.push('closed')" click="hits.push('closable')"/>
  <constraints>
    <vfl format="H:|-(0)-[toggle(100)]-(0)-[push(100)]-(0)-[withmenu(100)]" views="toggle,push,withmenu"/>
    <vfl format="H:|-(0)-[segment(100)]-(0)-[closable(100)]" views="segment,closable"/>
    <vfl format="V:|-(0)-[toggle(24)]-(10)-[segment(24)]" views="toggle,segment"/>
    <vfl format="V:|-(0)-[push(24)]" views="push"/>
    <vfl format="V:|-(0)-[withmenu(24)]" views="withmenu"/>
    <vfl format="V:|-(34)-[closable(24)]" views="closable"/>
  </constraints>
</page>)XML";

// Opens the page afresh for each test, so hits starts empty and no button is selected by an
// earlier test. Events go in through the kit's window and the results are read back from the
// page's script.
class ButtonKit : public ::testing::Test {
  protected:
    void SetUp() override {
        page = kit.open(kClickPage, {400, 100});
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the page
        // without checking it.
        ASSERT_TRUE(page);
    }
    std::shared_ptr<ZEUIButton> button(const std::string& name) {
        // Gives null when the name is not found or belongs to another kind of widget.
        return std::dynamic_pointer_cast<ZEUIButton>(page->getWidgets(name));
    }
    // Joining an empty array gives an empty string, so "" in a test means that no script has run.
    std::string hits() { return page->scriptobj()->evaluate("hits.join(',')").stringValue(); }
    platform::HeadlessBackend& input() { return kit.backend(); }
    // Clicks while a menu would track: notes whether one opened and closes it.
    bool clickExpectingMenu(const std::shared_ptr<ZEUIButton>& b, platform::Point p) {
        bool opened = false;
        // The menu tracks inside the click call below, so the check has to come from a timer that
        // also runs in the common modes. It repeats every 5 ms until it finds the menu tracking,
        // then cancels it, which lets the click return.
        auto watch = platform::RunLoop::main().addTimer(
            5, true,
            [&](platform::Timer&) {
                if (auto m = b->menu(); m && m->isTracking()) {
                    opened = true;
                    m->cancelTracking();
                }
            },
            platform::kCommonRunLoopModes);
        kit.click(p);
        // The callback writes to a local variable by reference, so the timer must be stopped
        // before this method returns.
        watch->invalidate();
        return opened;
    }

    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
};

TEST_F(ButtonKit, AClickTogglesAndRunsTheScriptAReleaseOutsideRunsNothing) {
    auto toggle = button("toggle");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->frame(), platform::Rect(0, 0, 100, 24));
    kit.click({50, 12});
    EXPECT_TRUE(toggle->isSelected());
    kit.click({150, 12});
    // The push button did run its script, as the hits below show; it just does not keep the
    // selected state.
    EXPECT_FALSE(button("push")->isSelected()) << "a push button never stays selected";
    EXPECT_EQ(hits(), "toggle,push");

    input().mouseDown(*kit.window(), {50, 12});
    // At y 60 the pointer is below the second row as well, which ends at 58, so the release lands
    // on no other button. The toggle stays selected from the first click, which shows that the
    // press alone does not flip it.
    input().mouseDragged(*kit.window(), {50, 60});
    input().mouseUp(*kit.window(), {50, 60});
    EXPECT_EQ(hits(), "toggle,push") << "released outside";
    EXPECT_TRUE(toggle->isSelected());

    toggle->setEnabled(false);
    kit.click({50, 12});
    EXPECT_EQ(hits(), "toggle,push") << "disabled";
}

TEST_F(ButtonKit, AMenuChildOpensInsteadOfTheClick) {
    auto b = button("withmenu");
    EXPECT_TRUE(clickExpectingMenu(b, {250, 12}));
    EXPECT_EQ(hits(), "") << "neither toggle nor click script";
    EXPECT_FALSE(b->isSelected());
}

TEST_F(ButtonKit, ASegmentButtonOpensItsMenuFromTheArrowOnly) {
    auto b = button("segment");
    auto delegate = std::make_shared<RecordingDelegate>();
    b->setButtonDelegate(delegate);
    // The arrow takes the last 12 points of the 100 point button, from x 88, so 94 is its middle.
    // The y of 46 is the row's top at 34 plus half the height.
    EXPECT_TRUE(clickExpectingMenu(b, {94, 46})) << "the arrow area";
    EXPECT_EQ(hits(), "");
    EXPECT_FALSE(clickExpectingMenu(b, {40, 46})) << "the body";
    EXPECT_EQ(hits(), "segment");
    // From here the delegate answers that the entry is selected already. It is asked with the
    // button's ownerButtonData, "k", and its answer stops the click before the script.
    delegate->selectedAlready = true;
    kit.click({40, 46});
    EXPECT_EQ(hits(), "segment") << "the toolbar's entry is selected already";
    EXPECT_EQ(delegate->calls.back(), "selected?k");
}

TEST_F(ButtonKit, ACloseClickTheDelegateRefusesRunsNothingElse) {
    auto b = button("closable");
    auto delegate = std::make_shared<RecordingDelegate>();
    b->setButtonDelegate(delegate);
    // rcClose is in the button's own coordinates, so the button's origin at 100, 34 is added to
    // get a point in the window.
    const platform::Point onClose{100 + b->rcClose.midX(), 34 + 12};
    // The pointer moves there before the click because the move is what makes the close button
    // appear and light up. It also puts "in" at the head of the delegate's calls.
    input().moveMouse(*kit.window(), onClose);
    EXPECT_TRUE(b->needDrawCloseButton);
    EXPECT_TRUE(b->highlightCloseButton);
    kit.click(onClose);
    EXPECT_EQ(hits(), "");
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"in", "shouldDelete"}));

    // Once the delegate agrees, the close script runs and the delegate is told of the deletion.
    // The button's click script still stays out of hits.
    delegate->allowDelete = true;
    kit.click(onClose);
    EXPECT_EQ(hits(), "closed");
    EXPECT_EQ(delegate->calls.back(), "delete");

    // This point is 10 from the button's left edge, away from the close button at the other end.
    // The highlight goes off and the click takes the ordinary road.
    input().moveMouse(*kit.window(), {110, 46});
    EXPECT_FALSE(b->highlightCloseButton);
    kit.click({110, 46});
    EXPECT_EQ(hits(), "closed,closable");
}

TEST_F(ButtonKit, DragsOfFivePointsOrLessSendNoDrag) {
    auto b = button("toggle");
    auto delegate = std::make_shared<RecordingDelegate>();
    b->setButtonDelegate(delegate);
    input().mouseDown(*kit.window(), {20, 10});
    // Three across and four down from the press make a distance of exactly 5, which is still no
    // drag.
    input().mouseDragged(*kit.window(), {23, 14});  // exactly 5
    EXPECT_TRUE(std::find(delegate->calls.begin(), delegate->calls.end(), "drag") == delegate->calls.end());
    // This is one point from the last position but about 5.7 from the press at 20, 10. The
    // distance is therefore measured from where the button went down, not from move to move.
    input().mouseDragged(*kit.window(), {24, 14});
    EXPECT_EQ(delegate->calls.back(), "drag");
    input().mouseUp(*kit.window(), {24, 14});
}

TEST_F(ButtonKit, TargetAndActionRunBeforeTheScript) {
    auto b = button("push");
    auto target = button("toggle");
    // The toggle's own click road, named as its action, is the target's operation here.
    b->addTarget(target, "doClickAction");
    kit.click({150, 12});
    // The single click on push gives both names, with the target's first.
    EXPECT_EQ(hits(), "toggle,push");
    // The second call replaces the first target and action. If both were kept, the next click
    // would add another "toggle" to hits.
    b->addTarget(target, "noSuchOperation");
    kit.click({150, 12});
    EXPECT_EQ(hits(), "toggle,push,push") << "a target without the action is skipped";
}

TEST_F(ButtonKit, UserActionTextsAreExact) {
    auto b = button("closable");
    // Set by hand because no pointer has moved over the button; the row that expects the close
    // text presses inside rcClose.
    b->needDrawCloseButton = true;
    const struct {
        int64_t funcType;
        platform::Event event;
        std::optional<std::string> text;
    } cases[] = {
        {1, testing::mouse(EventType::kLeftMouseDown, 110, 40), "点击工具栏添加按钮"},
        {2, testing::mouse(EventType::kLeftMouseDown, 110, 40), "点击工具栏向左滑动按钮"},
        {5, testing::mouse(EventType::kLeftMouseDown, 110, 40), "点击工具栏向右滑动按钮"},
        {6, testing::mouse(EventType::kLeftMouseDown, 110, 40), "点击工具栏更多按钮"},
        {0, testing::mouse(EventType::kLeftMouseDown, 100 + b->rcClose.midX(), 40), "点击关闭按钮:可关"},
        {0, testing::mouse(EventType::kLeftMouseDown, 110, 40), "点击可关按钮"},
        {0, platform::Event::scroll({110, 40}, 0, 1, false), "在工具栏使用滚动功能"},
        {0, platform::Event::key(EventType::kKeyDown, 0, 0, "a"), "键盘按键:a"},
        {0, testing::mouse(EventType::kLeftMouseUp, 110, 40), std::nullopt},
    };
    for (const auto& c : cases) {
        // Each row sets the type again since the button is shared. The rows with 1, 2, 5 and 6
        // press the same point as the title row with 0, so a function type takes the place of the
        // title in the text.
        b->funcationButtonType = c.funcType;
        EXPECT_EQ(b->userActionRecord(c.event), c.text) << c.text.value_or("none");
    }
}

TEST_F(ButtonKit, MenuChoicesChangeTheTitleWhenAsked) {
    auto b = button("segment");
    auto delegate = std::make_shared<RecordingDelegate>();
    b->setButtonDelegate(delegate);
    // A missing third text ends the call without a change, while the empty string in the next
    // calls counts as given.
    b->menuClickItemForJs(std::string("新"), std::string("d1"), std::nullopt);
    EXPECT_EQ(b->title().value_or(""), "分段") << "all three texts are needed";
    b->menuClickItemForJs(std::string("新"), std::string("d1"), std::string(""));
    EXPECT_EQ(b->title().value_or(""), "分段") << "menuchangetitle is off";
    b->menuchangetitle = true;
    b->menuClickItemForJs(std::string("新"), std::string("d1"), std::string(""));
    EXPECT_EQ(b->title().value_or(""), "新");
    EXPECT_EQ(delegate->calls.back(), "serialize");
}

}  // namespace
}  // namespace controls
