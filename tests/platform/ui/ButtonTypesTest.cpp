// A button keeps its type, bezel, background-style and alignment numbers, acts on its state by type
// and draws as a push button, a check box or a radio button; a segmented control tracks by its mode;
// a disabled text field takes no focus and no typing.
#include <gtest/gtest.h>

#include "platform/graphics/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::testing {
namespace {

using ButtonTypesTest = HeadlessTest;

TEST_F(ButtonTypesTest, EachTypeActsOnItsState) {
    struct Case {
        long type;
        // State after the first and second activation of a fresh button. On-off types go to 1 and
        // back to 0, a radio button stays at 1 because pressing it again does not clear it, and
        // momentary types read 0 both times.
        int afterOne, afterTwo;
    };
    const Case cases[] = {
        {Button::kMomentaryLight, 0, 0}, {Button::kPushOnPushOff, 1, 0}, {Button::kToggle, 1, 0},
        {Button::kSwitch, 1, 0},         {Button::kRadio, 1, 1},         {Button::kMomentaryChange, 0, 0},
        {Button::kOnOff, 1, 0},          {Button::kMomentaryPushIn, 0, 0},
    };
    auto window = makeWindow();
    for (const auto& c : cases) {
        auto b = std::make_shared<Button>(Rect(10, 10, 120, 24), "OK");
        b->setButtonType(c.type);
        int acts = 0;
        b->setHandler([&](Control&) { ++acts; });
        window->contentView()->addSubview(b);
        // The first activation is a mouse click inside the button's frame and the second a
        // performClick, so both ways in must follow the same rule for the type.
        backend->click(*window, {40, 20});
        EXPECT_EQ(b->state(), c.afterOne) << c.type;
        b->performClick();
        EXPECT_EQ(b->state(), c.afterTwo) << c.type;
        EXPECT_EQ(acts, 2) << c.type;
        // Once disabled, the button must ignore performClick entirely: the state stays as it was
        // and the action count stays at 2.
        b->setEnabled(false);
        b->performClick();
        EXPECT_EQ(b->state(), c.afterTwo) << c.type;
        EXPECT_EQ(acts, 2) << c.type;
        // Each case puts its button in the same place, so the old one has to go for the next click
        // to meet only the button under test.
        b->removeFromSuperview();
    }
}

TEST_F(ButtonTypesTest, NumbersOutsideTheirListsLeaveTheButtonAsItIs) {
    // Pointers to the setter and getter let one loop check four unrelated properties. The good
    // number is set first, so a refused number has a known value to leave standing.
    struct Case {
        const char* what;
        void (Button::*set)(long);
        long (Button::*get)() const;
        long good, bad;
    };
    const Case cases[] = {
        {"type", &Button::setButtonType, &Button::buttonType, Button::kMultiLevelAccelerator, 10},
        {"bezel", &Button::setBezelStyle, &Button::bezelStyle, Button::kBezelInline, 16},
        {"background", &Button::setBackgroundStyle, &Button::backgroundStyle, Button::kBackgroundLowered, 4},
        {"alignment", &Button::setAlignment, &Button::alignment, Button::kAlignNatural, 5},
    };
    for (const auto& c : cases) {
        Button b;
        (b.*c.set)(c.good);
        // Besides the listed number, this tries a negative one and 2 to the power 40, whose low 32
        // bits are all zero: a setter that narrowed the number before checking its range would
        // take it for 0.
        for (long bad : {c.bad, -1L, 1L << 40}) {
            (b.*c.set)(bad);
            EXPECT_EQ((b.*c.get)(), c.good) << c.what << " " << bad;
        }
    }
    // Switch and radio titles start at the left; a push type centres again.
    Button b;
    EXPECT_EQ(b.alignment(), Button::kAlignCenter);
    b.setButtonType(Button::kSwitch);
    EXPECT_EQ(b.alignment(), Button::kAlignNatural);
    b.setButtonType(Button::kMomentaryPushIn);
    EXPECT_EQ(b.alignment(), Button::kAlignCenter);
}

TEST_F(ButtonTypesTest, PushCheckAndRadioDrawTheirOwnShapes) {
    auto window = makeWindow(Rect(0, 0, 300, 120));
    const Color blue = Color::fromRGB255(48, 120, 230);
    // The titles are empty so that no text covers the sampled pixels, and the frames are 30 apart
    // so that each button has its own band.
    auto push = std::make_shared<Button>(Rect(10, 10, 120, 24), "");
    auto check = std::make_shared<Button>(Rect(10, 40, 120, 24), "");
    auto radio = std::make_shared<Button>(Rect(10, 70, 120, 24), "");
    check->setButtonType(Button::kSwitch);
    radio->setButtonType(Button::kRadio);
    check->setState(1);
    radio->setState(1);
    for (const auto& b : {push, check, radio}) window->contentView()->addSubview(b);
    // Drawing has to come before the bitmap is sampled, since the checks below read the pixels
    // this call leaves.
    window->display();
    const Bitmap& bm = window->backingBitmap();
    const uint32_t white = Color::whiteColor().toInt(), blueWord = blue.toInt();
    // The push bezel: white inside, grey edge; the box types keep the area right of the box clear.
    EXPECT_EQ(bm.pixel(70, 22), white);
    EXPECT_NE(bm.pixel(11, 22), white);
    // The check box: blue with a white tick; the radio circle: a blue ring round a white dot.
    EXPECT_EQ(bm.pixel(10 + 6, 40 + 8), blueWord);
    // The offsets count from the radio button's origin at (10, 70). Down 12 is the middle of its
    // 24 height, where 4 across meets the ring and 9 across the dot.
    EXPECT_EQ(bm.pixel(10 + 4, 70 + 12), blueWord);
    EXPECT_EQ(bm.pixel(10 + 9, 70 + 12), white);
    // Not bordered, a push button draws its title only.
    const uint32_t ground = bm.pixel(200, 22);
    // The ground colour was read at x 200, beyond the buttons' right edge at 130. With no border
    // and an empty title, both points sampled earlier must now show that same colour.
    push->setBordered(false);
    window->display();
    EXPECT_EQ(window->backingBitmap().pixel(70, 22), ground);
    EXPECT_EQ(window->backingBitmap().pixel(11, 22), ground);
}

TEST_F(ButtonTypesTest, ANewTitleKeepsTheLooksOfTheWholeOldOne) {
    Button b(Rect(0, 0, 120, 24), "Old");
    AttributedString t = b.attributedTitle();
    TextRun whole;
    // This run covers all 3 characters of "Old", so its colour and font count as the look of the
    // whole title.
    whole.length = t.length();
    whole.foreground = Color::fromRGB255(200, 0, 0);
    whole.font = Font::systemFont(9);
    t.addRun(whole);
    TextRun part;
    // Covers a single character, so it has no meaning for a different text and must not be carried
    // over.
    part.length = 1;
    part.underline = true;
    t.addRun(part);
    b.setAttributedTitle(t);
    EXPECT_EQ(b.title(), "Old");
    b.setTitle("A longer title");
    const AttributedString now = b.attributedTitle();
    EXPECT_EQ(now.string(), "A longer title");
    // One run is left, stretched from 3 characters to the 14 of the new title; the underlined part
    // is gone. It is an ASSERT because the following lines index that run.
    ASSERT_EQ(now.runs().size(), 1u);
    EXPECT_EQ(now.runs()[0].start, 0u);
    EXPECT_EQ(now.runs()[0].length, now.length());
    EXPECT_EQ(now.runs()[0].foreground, whole.foreground);
    EXPECT_EQ(now.runs()[0].font->pointSize(), 9);
}

TEST_F(ButtonTypesTest, SegmentsFollowTheTrackingModeAndKnownStylesOnly) {
    auto window = makeWindow();
    struct Case {
        long mode;
        // Measured from the control's left edge; the loop adds the 10 of its frame. With three
        // segments across 300, x 15 falls in segment 0, 150 in segment 1 and 250 in segment 2.
        std::vector<double> clicks;  // x of each click
        long selected;               // after the clicks
        std::vector<bool> chosen;
    };
    // In the select-any case the clicks turn on segments 0, 2 and 1, and the last one turns 0 off
    // again. That leaves 1 and 2 chosen, with 1 reported as the selected segment. The momentary
    // cases end with nothing chosen, reported as -1.
    const Case cases[] = {
        {SegmentedControl::kSelectOne, {15, 250}, 2, {false, false, true}},
        {SegmentedControl::kSelectAny, {15, 250, 150, 15}, 1, {false, true, true}},
        {SegmentedControl::kMomentary, {150}, -1, {false, false, false}},
        {SegmentedControl::kMomentaryAccelerator, {250}, -1, {false, false, false}},
    };
    for (const auto& c : cases) {
        auto s = std::make_shared<SegmentedControl>(Rect(10, 10, 300, 24));
        s->setSegmentCount(3);
        s->setTrackingMode(c.mode);
        std::vector<long> during;
        // Reads the selection from inside the action, because a momentary segment has already lost
        // it by the time the click returns.
        s->setHandler([&](Control& ctl) { during.push_back(static_cast<SegmentedControl&>(ctl).selectedSegment()); });
        window->contentView()->addSubview(s);
        for (double x : c.clicks) backend->click(*window, {x + 10, 20});
        EXPECT_EQ(s->selectedSegment(), c.selected) << c.mode;
        for (long i = 0; i < 3; ++i) EXPECT_EQ(s->isSelectedForSegment(i), c.chosen[i]) << c.mode << " " << i;
        // A momentary segment is selected while its action runs.
        if (c.mode >= SegmentedControl::kMomentary) {
            // at() throws if the action never ran, so a missing action fails the test instead of
            // reading past an empty vector.
            EXPECT_GE(during.at(0), 0) << c.mode;
        }
        s->removeFromSuperview();
    }
    SegmentedControl s;
    // The style is checked once, after the whole list, so a refused number must leave the current
    // style alone rather than reset it, down to the final -1.
    for (long style : {5L, 7L, 9L, -1L}) s.setSegmentStyle(style);
    EXPECT_EQ(s.segmentStyle(), SegmentedControl::kStyleCapsule);
    // No mode was set on this control before, so the one expected is its initial mode, which the
    // refused number must leave in place.
    s.setTrackingMode(4);
    EXPECT_EQ(s.trackingMode(), SegmentedControl::kSelectOne);
}

TEST_F(ButtonTypesTest, ADisabledFieldTakesNoFocusOrTypingAndKeepsItsEditability) {
    auto window = makeWindow();
    auto field = std::make_shared<TextField>(Rect(10, 10, 200, 24));
    field->setStringValue("abc");
    window->contentView()->addSubview(field);
    field->setEnabled(false);
    // Being enabled and being editable are separate properties: disabling blocks focus and typing
    // but must not clear the editable flag.
    EXPECT_TRUE(field->isEditable());
    EXPECT_FALSE(window->makeFirstResponder(field));
    // Asking for focus directly has just been refused; a click must not get round that, so the
    // typed letters never reach the text.
    backend->click(*window, {50, 20});
    backend->typeText(*window, "xyz");
    EXPECT_EQ(field->stringValue(), "abc");
    field->setEnabled(true);
    EXPECT_TRUE(window->makeFirstResponder(field));
    backend->typeText(*window, "d");
    // Only a change is checked, which leaves open whether the letter joins the old text or
    // replaces it.
    EXPECT_NE(field->stringValue(), "abc");

    // The background: kept while not drawn, white when switched on without a colour.
    field->setBackgroundColor(Color::fromRGB255(255, 255, 0));
    field->setDrawsBackground(false);
    EXPECT_FALSE(field->drawsBackground());
    EXPECT_TRUE(field->backgroundColor().has_value());
    // Without a first responder, the pixels sampled below come from a field that is not being
    // edited.
    window->makeFirstResponder(nullptr);
    window->display();
    // This point lies outside the field, which spans x 10 to 210 and y 10 to 34. The point (200,
    // 20) lies inside it, near the right end and well past the short text.
    const uint32_t ground = window->backingBitmap().pixel(300, 200);
    EXPECT_EQ(window->backingBitmap().pixel(200, 20), ground);
    field->setDrawsBackground(true);
    window->display();
    EXPECT_EQ(window->backingBitmap().pixel(200, 20), Color::fromRGB255(255, 255, 0).toInt());
    field->setBackgroundColor(std::nullopt);
    field->setDrawsBackground(true);
    EXPECT_EQ(field->backgroundColor(), Color::whiteColor());
}

}  // namespace
}  // namespace platform::testing
