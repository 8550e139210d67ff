// The small choice controls forms use: a check box toggles before it acts, a radio button only turns
// on, a segmented control selects the clicked segment, a pop-up combo box offers its items in a menu
// and acts on a choice, an image view scales its image into its bounds.
#include <gtest/gtest.h>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/SegmentedControl.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::testing {
namespace {

using ChoiceControlsTest = HeadlessTest;

// The handler reads the box's state when it acts, so the recorded values show whether the toggle
// came before the action. The box starts off, and two clicks must give 1 and then 0; acting before
// toggling would give 0 and then 1.
TEST_F(ChoiceControlsTest, CheckBoxTogglesThenActsAndNotWhenDisabled) {
    auto window = makeWindow();
    auto box = std::make_shared<CheckBox>(Rect(10, 10, 150, 24), "自动登录");
    std::vector<int> seen;
    box->setHandler([&](Control& c) { seen.push_back(static_cast<CheckBox&>(c).state()); });
    window->contentView()->addSubview(box);
    backend->click(*window, {20, 20});
    backend->click(*window, {20, 20});
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
    backend->mouseDown(*window, {20, 20});
    backend->mouseUp(*window, {300, 200});  // released elsewhere: no change
    EXPECT_EQ(box->state(), 0);
    box->setEnabled(false);
    backend->click(*window, {20, 20});
    EXPECT_EQ(box->state(), 0);
    // Still the two entries of the first two clicks: neither the release outside the box nor the
    // click on the disabled box ran the handler.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(ChoiceControlsTest, RadioButtonTurnsOnOnlyAndSegmentsSelectWhereClicked) {
    auto window = makeWindow();
    auto radio = std::make_shared<RadioButton>(Rect(10, 10, 150, 24), "背景");
    int radioActs = 0;
    radio->setHandler([&](Control&) { ++radioActs; });
    window->contentView()->addSubview(radio);
    backend->click(*window, {20, 20});
    backend->click(*window, {20, 20});
    EXPECT_EQ(radio->state(), 1) << "a second click leaves it on";
    // The action runs on each click, even on the second one, which changes no state.
    EXPECT_EQ(radioActs, 2);

    auto segments = std::make_shared<SegmentedControl>(Rect(10, 50, 300, 24));
    segments->setSegmentCount(3);
    for (long i = 0; i < 3; ++i) segments->setLabel(std::to_string(i), i);
    std::vector<long> seen;
    segments->setHandler([&](Control& c) { seen.push_back(static_cast<SegmentedControl&>(c).selectedSegment()); });
    window->contentView()->addSubview(segments);
    // The control spans x 10 to 310. The clicks land 5 points inside its left end, near its middle
    // and 5 points inside its right end, so they select segments 0, 1 and 2.
    for (double x : {15.0, 150.0, 305.0}) backend->click(*window, {x, 60});
    EXPECT_EQ(seen, (std::vector<long>{0, 1, 2}));
    struct Case {
        long index, selected;
    };
    // With three segments the valid indexes are 0 to 2. Index 1 comes first so that there is a
    // selection to lose; 3, one past the end, then clears it to -1 instead of keeping 1 or
    // clamping to 2.
    for (const Case& c : {Case{1, 1}, Case{3, -1}, Case{-1, -1}}) {
        segments->setSelectedSegment(c.index);
        EXPECT_EQ(segments->selectedSegment(), c.selected) << c.index;
    }
    // Shrinking keeps the label of the segment that remains. Asking for a label past the new end
    // gives an empty string.
    segments->setSegmentCount(1);
    EXPECT_EQ(segments->labelForSegment(0), "0");
    EXPECT_EQ(segments->labelForSegment(1), "");
}

TEST_F(ChoiceControlsTest, ComboBoxChoosesFromItsMenu) {
    auto window = makeWindow();
    auto combo = std::make_shared<ComboBox>(Rect(10, 10, 196, 26));
    combo->addItemsWithObjectValues({"自动选择服务器", "本地服务器"});
    // Selected before the handler is set, so the count of actions covers just what the user does
    // in the menu.
    combo->selectItemAtIndex(0);
    int acted = 0;
    combo->setHandler([&](Control&) { ++acted; });
    window->contentView()->addSubview(combo);
    // Queued before the press so that it runs while the menu is tracking; the block relies on
    // exactly one menu window being open by then.
    RunLoop::main().post([&] {
        ASSERT_EQ(Menu::trackingWindows().size(), 1u);
        auto mw = Menu::trackingWindows().at(0);
        backend->mouseUp(*mw, {1, 1});  // the release of the opening click chooses nothing
        clock->advance(300);
        // The keys go to the window that holds the combo box, not to the menu's own window. They
        // end on the second item, index 1, and Return chooses it.
        for (uint16_t key : {kVK_DownArrow, kVK_DownArrow, kVK_Return}) backend->keyDown(*window, key);
    });
    backend->mouseDown(*window, {20, 20});
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(combo->indexOfSelectedItem(), 1);
    EXPECT_EQ(combo->stringValue(), "本地服务器");
    EXPECT_EQ(acted, 1);
    struct Case {
        long index, selected;
    };
    // Two items make 0 and 1 valid. Index 5 clears the selection that 0 has just made, and -2
    // leaves it cleared at -1.
    for (const Case& c : {Case{0, 0}, Case{5, -1}, Case{-2, -1}}) {
        combo->selectItemAtIndex(c.index);
        EXPECT_EQ(combo->indexOfSelectedItem(), c.selected);
    }
    combo->removeAllItems();
    EXPECT_EQ(combo->stringValue(), "");
}

TEST_F(ChoiceControlsTest, ImageViewStretchesItsImage) {
    Bitmap red(2, 2);
    red.fill(Color::fromRGB255(255, 0, 0));
    auto window = makeWindow(Rect(0, 0, 100, 100));
    auto view = std::make_shared<ImageView>(Rect(10, 10, 40, 20));
    window->contentView()->addSubview(view);
    window->display();
    // Taken inside the view before it has an image, as the background colour to compare with
    // later.
    const uint32_t empty = window->backingBitmap().pixel(30, 20);
    view->setImage(Image::fromBitmap(red));
    window->display();
    // The view covers x 10 to 50 and y 10 to 30, so this pixel is near its bottom right corner. A
    // square image scaled in proportion would be only 20 points wide and, if centred, would stop
    // at x 40; red at 48 needs both directions stretched separately.
    EXPECT_EQ(window->backingBitmap().pixel(48, 28), 0xff0000ffu);
    // Ten points to the right of the view's edge at x 50, where the image must not spill over.
    EXPECT_EQ(window->backingBitmap().pixel(60, 20), empty);
}

}  // namespace
}  // namespace platform::testing
