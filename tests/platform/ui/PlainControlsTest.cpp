// The plain controls the designer's library places: a stepper steps within or around its limits, a
// level indicator fills and colours its bar, a token field shows chips until it is edited, a colour well
// follows the shared colour panel while active, a pop-up button picks from its items.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/ui/ColorPanel.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/LevelIndicator.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TokenField.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::testing {
namespace {

using PlainControlsTest = HeadlessTest;

// Counts changes for whichever key it is added to. Its owner removes it from the observed object
// before letting it go.
class Notices : public Object {
  public:
    int count = 0;
    void observeValueForKeyPath(const std::string&, Object*, const KeyValueChange&, void*) override { ++count; }
};

// Gives the colour drawn at a point in the view's own coordinates. Pending drawing is done first,
// otherwise the bitmap could still show the state before the last setter.
uint32_t pixelAt(Window& w, const View& v, Point p) {
    w.displayIfNeeded();
    // A null target view means the window's coordinates, which is what the backing bitmap is
    // indexed by here.
    const Point at = v.convertPointToView(p, nullptr);
    // Alpha is forced to full, so comparisons depend on red, green and blue alone. The expected
    // colours must be opaque too.
    return w.backingBitmap().pixel(static_cast<int>(at.x), static_cast<int>(at.y)) | 0xFF000000u;
}

// Pixels of the colour inside a rectangle of the view.
int countColour(Window& w, const View& v, const Rect& r, const Color& c) {
    // The loops leave out one pixel along each edge, where a border may be drawn: a width of 10
    // gives 8 columns. Each comparison adds 0 or 1.
    int n = 0;
    for (double y = r.y() + 1; y < r.maxY() - 1; ++y)
        for (double x = r.x() + 1; x < r.maxX() - 1; ++x) n += pixelAt(w, v, {x, y}) == (c.toInt() | 0xFF000000u);
    return n;
}

TEST_F(PlainControlsTest, StepperStepsWithinOrAroundItsLimits) {
    struct Case {
        double min, max, increment;
        bool wraps;
        double start;
        int direction;
        double expected;
    };
    // A step past the limit wraps to the other limit itself, not by the remainder: 9 plus 3 with a
    // maximum of 10 gives 0, not 2. Without wrapping the value is held: 0.75 plus 0.5 gives 1.
    const Case cases[] = {
        {0, 100, 1, true, 5, 1, 6},       {0, 100, 1, true, 100, 1, 0},   {0, 100, 1, true, 0, -1, 100},
        {0, 100, 1, false, 100, 1, 100},  {0, 100, 1, false, 0, -1, 0},   {-1, 1, 0.5, false, 0.75, 1, 1},
        {0, 10, 3, true, 9, 1, 0},
    };
    for (const Case& c : cases) {
        auto s = std::make_shared<Stepper>();
        s->setMinValue(c.min);
        s->setMaxValue(c.max);
        s->setIncrement(c.increment);
        s->setValueWraps(c.wraps);
        // The limits are set before this, because a value is kept within the limits in force when
        // it is set.
        s->setDoubleValue(c.start);
        s->step(c.direction);
        EXPECT_EQ(s->doubleValue(), c.expected) << c.start << " " << c.direction << " wraps " << c.wraps;
    }
    // Hostile settings are refused and the value stays within the limits.
    auto s = std::make_shared<Stepper>();
    // Infinity, a negative increment and NaN each leave the old setting alone, so the defaults of
    // 100 and 1 remain. 1e300 is an ordinary number, so it is not refused but held at the maximum.
    s->setMaxValue(std::numeric_limits<double>::infinity());
    s->setIncrement(-2);
    s->setDoubleValue(std::nan(""));
    s->setDoubleValue(1e300);
    EXPECT_EQ(s->maxValue(), 100);
    EXPECT_EQ(s->increment(), 1);
    EXPECT_EQ(s->doubleValue(), 100);
    EXPECT_EQ(s->valueForKey("doubleValue").doubleValue(), 100);
}

TEST_F(PlainControlsTest, StepperTakesClicksOnEitherHalfAndArrowKeys) {
    auto window = makeWindow();
    auto s = std::make_shared<Stepper>(Rect(10, 10, 16, 36));
    std::vector<double> seen;
    s->setHandler([&](Control& c) { seen.push_back(static_cast<Stepper&>(c).doubleValue()); });
    window->contentView()->addSubview(s);
    auto notices = std::make_shared<Notices>();
    s->addObserver(*notices, "doubleValue", kKeyValueObservingOptionNew, nullptr);
    const Rect r = s->arrowsRect();
    // Four pixels in from the top and the bottom of the arrows, so the points stay in their halves
    // whatever the exact height of the arrows is.
    const Point up = s->convertPointToView({r.x() + r.width() / 2, r.y() + 4}, nullptr);
    const Point down = s->convertPointToView({r.x() + r.width() / 2, r.maxY() - 4}, nullptr);
    backend->click(*window, up);
    backend->click(*window, up);
    backend->click(*window, down);
    // Key presses go to the first responder, so the stepper must take that place before the arrows
    // are sent.
    window->makeFirstResponder(s);
    backend->keyDown(*window, kVK_UpArrow);
    backend->keyDown(*window, kVK_DownArrow);
    backend->keyDown(*window, kVK_DownArrow);
    // Clicks give 1, 2, 1 and the keys then give 2, 1, 0. The handler reads the value from the
    // control, which shows that it is already stored when the handler runs.
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 1, 2, 1, 0}));
    EXPECT_EQ(notices->count, 6) << "every step tells the value's observers";
    s->removeObserver(*notices, "doubleValue");
    // The last step left 0, so a click that still worked would show up as 1.
    s->setEnabled(false);
    backend->click(*window, up);
    EXPECT_EQ(s->doubleValue(), 0);
}

TEST_F(PlainControlsTest, LevelIndicatorFillsSegmentsAndColoursByWarningAndCritical) {
    const Color green = Color::fromRGB255(76, 187, 23), yellow = Color::fromRGB255(250, 200, 20),
                red = Color::fromRGB255(230, 40, 40);
    struct Case {
        double min, max, warning, critical, value;
        long segments, filled;
        Color colour;
    };
    // With both marks at 0 the bar stays green. With 6 and 8, reaching 6 is enough for yellow and
    // 9.5 is red. When critical lies below warning, low values are the bad ones: for 4 and 2, a
    // value of 3 is yellow and 1 is red. A part of a segment counts as a full one, so 2.2 fills 3,
    // and a range of a million is held to 200 segments.
    const Case cases[] = {
        {0, 10, 0, 0, 0, 10, 0, green},     {0, 10, 0, 0, 4, 10, 4, green},  {0, 10, 6, 8, 6, 10, 6, yellow},
        {0, 10, 6, 8, 9.5, 10, 10, red},    {0, 10, 4, 2, 3, 10, 3, yellow}, {0, 10, 4, 2, 1, 10, 1, red},
        {0, 5, 0, 0, 2.2, 5, 3, green},     {0, 1e6, 0, 0, 1e6, 200, 200, green},
    };
    for (const Case& c : cases) {
        LevelIndicator l;
        l.setMaxValue(c.max);
        l.setMinValue(c.min);
        l.setWarningValue(c.warning);
        l.setCriticalValue(c.critical);
        // Set last, so the value meets the case's own range and not the default one.
        l.setDoubleValue(c.value);
        EXPECT_EQ(l.segmentCount(), c.segments) << c.value;
        EXPECT_EQ(l.filledSegments(), c.filled) << c.value;
        EXPECT_EQ(l.fillColor(), c.colour) << c.value;
    }

    auto window = makeWindow();
    auto level = std::make_shared<LevelIndicator>(Rect(10, 10, 200, 36));
    level->setWarningValue(6);
    level->setCriticalValue(8);
    int acts = 0;
    level->setHandler([&](Control&) { ++acts; });
    window->contentView()->addSubview(level);
    backend->click(*window, {10 + 95, 28});  // not editable: nothing
    EXPECT_EQ(level->doubleValue(), 0);
    level->setEditable(true);
    // Window x 105 is 95 in the view. Ten segments over 200 are 20 wide each, so 95 falls in the
    // fifth, and a click chooses that segment's full value.
    backend->click(*window, {10 + 95, 28});  // in the fifth of ten segments
    EXPECT_EQ(level->doubleValue(), 5);
    window->makeFirstResponder(level);
    backend->keyDown(*window, kVK_RightArrow);
    backend->keyDown(*window, kVK_RightArrow);
    EXPECT_EQ(level->doubleValue(), 7);
    // One click and two arrow keys; the click made before `setEditable` did not count.
    EXPECT_EQ(acts, 3);
    // Yellow fill in the first segment, the empty ground in the last.
    EXPECT_EQ(pixelAt(*window, *level, {5, 18}), yellow.toInt() | 0xFF000000u);
    // With a value of 7 the last segment, from 180 to 200, is empty.
    EXPECT_EQ(pixelAt(*window, *level, {195, 18}), Color::fromRGB255(245, 245, 245).toInt());
    // Neither a NaN value nor an infinite maximum is taken over, so the 7 and the default maximum
    // of 10 stay.
    level->setDoubleValue(std::nan(""));
    level->setMaxValue(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(level->doubleValue(), 7);
    EXPECT_EQ(level->maxValue(), 10);
}

TEST_F(PlainControlsTest, TokenFieldSplitsAtCommasAndShowsChipsUntilEdited) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // Blanks around a token are trimmed and empty pieces dropped, so doubled commas and a text of
    // commas alone add no tokens.
    const Case cases[] = {
        {"", {}},
        {"600000", {"600000"}},
        {" 600000 , 000001,,  平安银行 ", {"600000", "000001", "平安银行"}},
        {",,,", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(TokenField::tokenize(c.text), c.tokens) << c.text;

    auto window = makeWindow();
    auto field = std::make_shared<TokenField>(Rect(10, 10, 300, 24));
    window->contentView()->addSubview(field);
    // A comma inside a token would split it on the next reading, so "a,b" is stored as "ab". The
    // blank token disappears, leaving two.
    field->setTokens({"行情", "a,b", " "});
    EXPECT_EQ(field->stringValue(), "行情, ab");
    // Must hold before the first rectangle is used below.
    ASSERT_EQ(field->tokenRects().size(), 2u);
    const Color chipColour = Color::fromRGB255(214, 228, 250);
    const Rect chip = field->tokenRects()[0];
    // Asks for more than 20 pixels instead of a full area, since the token's text covers part of
    // the chip.
    EXPECT_GT(countColour(*window, *field, chip, chipColour), 20);
    // Editing shows the plain text; typing works as in a text field.
    window->makeFirstResponder(field);
    // An empty range at the end of the text puts the caret there, so the typing is appended and
    // does not replace anything.
    field->setSelectedRange({field->stringValue().size(), 0});
    backend->typeText(*window, ", 600000");
    EXPECT_EQ(countColour(*window, *field, field->bounds(), chipColour), 0);
    backend->keyDown(*window, kVK_Return, 0, "\r");
    window->makeFirstResponder(nullptr);
    // The tokens are read again from the edited text: the typed ", " became a separator and
    // "600000" the third token.
    EXPECT_EQ(field->tokens(), (std::vector<std::string>{"行情", "ab", "600000"}));
    EXPECT_EQ(field->tokenRects().size(), 3u);
    EXPECT_GT(countColour(*window, *field, field->tokenRects()[2], chipColour), 20);
    EXPECT_EQ(field->valueForKey("tokenCount").longLongValue(), 3);
}

TEST_F(PlainControlsTest, ColorWellOpensTheSharedPanelAndFollowsItWhileActive) {
    auto window = makeWindow();
    auto first = std::make_shared<ColorWell>(Rect(10, 10, 48, 36));
    auto second = std::make_shared<ColorWell>(Rect(70, 10, 48, 36));
    int firstActs = 0, secondActs = 0;
    first->setHandler([&](Control&) { ++firstActs; });
    second->setHandler([&](Control&) { ++secondActs; });
    window->contentView()->addSubview(first);
    window->contentView()->addSubview(second);
    // Set before the click, because the panel takes over the well's colour when the well opens it.
    // The handler stays quiet for this call, as the count of 1 below shows.
    first->setColor(Color(1, 0, 0));
    backend->click(*window, {30, 28});
    auto panel = ColorPanel::sharedColorPanel();
    EXPECT_TRUE(first->isActive());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->color(), Color(1, 0, 0));
    // Acts like a choice made in the panel: the active well takes the colour and its handler runs.
    panel->pickColor(Color(0, 0, 1));
    EXPECT_EQ(first->color(), Color(0, 0, 1));
    EXPECT_EQ(firstActs, 1);
    // Another well takes the panel over; the first no longer follows.
    backend->click(*window, {90, 28});
    EXPECT_FALSE(first->isActive());
    // Only one well is active at a time, so activating the second was enough to release the first
    // without a call to it.
    EXPECT_EQ(ColorWell::activeWell(), second);
    panel->pickColor(Color(0, 1, 0));
    EXPECT_EQ(first->color(), Color(0, 0, 1));
    EXPECT_EQ(second->color(), Color(0, 1, 0));
    EXPECT_EQ(secondActs, 1);
    EXPECT_EQ(pixelAt(*window, *second, {24, 18}), Color(0, 1, 0).toInt());
    // After this no well follows the panel, and the yellow picked next leaves the green in place.
    second->deactivate();
    panel->pickColor(Color(1, 1, 0));
    EXPECT_EQ(second->color(), Color(0, 1, 0));
    // Space opens the focused well.
    window->makeFirstResponder(first);
    backend->keyDown(*window, kVK_Space, 0, " ");
    EXPECT_TRUE(first->isActive());
    // The panel showed yellow a moment ago; activating the first well again replaces that with the
    // well's own blue.
    EXPECT_EQ(panel->color(), Color(0, 0, 1));
    panel->close();
}

TEST_F(PlainControlsTest, PopUpButtonTakesItsTitleAsAnItemAndSelectsByKeysAndMenu) {
    auto window = makeWindow();
    auto popUp = std::make_shared<PopUpButton>(Rect(10, 10, 120, 36));
    // A title that matches no item is added as one. The later `setTitle` with an existing title
    // selects that item instead, so the list stays at three.
    popUp->setTitle("Pop Up Button");
    popUp->addItemsWithTitles({"日线", "周线"});
    popUp->setTitle("日线");
    EXPECT_EQ(popUp->itemTitles(), (std::vector<std::string>{"Pop Up Button", "日线", "周线"}));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    std::vector<std::string> seen;
    popUp->setHandler([&](Control& c) { seen.push_back(static_cast<PopUpButton&>(c).titleOfSelectedItem()); });
    window->contentView()->addSubview(popUp);
    window->makeFirstResponder(popUp);
    for (uint16_t key : {kVK_DownArrow, kVK_DownArrow, kVK_UpArrow}) backend->keyDown(*window, key);
    // Three keys but two entries: Down goes from index 1 to 2, the second Down is already at the
    // end and reports nothing, and Up returns to 1.
    EXPECT_EQ(seen, (std::vector<std::string>{"周线", "日线"}));
    // Posted before the press that opens the menu, so that it runs while the menu is tracking.
    RunLoop::main().post([&] {
        // A failed assertion leaves only this lambda, which is enough to keep the next line from
        // reaching into an empty list.
        ASSERT_EQ(Menu::trackingWindows().size(), 1u);
        auto mw = Menu::trackingWindows().at(0);
        backend->mouseUp(*mw, {1, 1});  // the release of the opening click chooses nothing
        clock->advance(300);
        // Nothing is highlighted yet: Down goes to the first item.
        for (uint16_t key : {kVK_DownArrow, kVK_Return}) backend->keyDown(*window, key);
    });
    backend->mouseDown(*window, {30, 28});
    RunLoop::main().runUntilIdle();
    // The first item was chosen although index 1 was selected before, so Down did not start from
    // the selection: that would have ended on another item.
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Pop Up Button");
    EXPECT_EQ(popUp->valueForKey("titleOfSelectedItem").stringValue(), "Pop Up Button");
}

TEST_F(PlainControlsTest, TheControlsDrawPlainly) {
    auto window = makeWindow(Rect(100, 50, 420, 120));
    auto tokens = std::make_shared<TokenField>(Rect(10, 10, 200, 24));
    tokens->setTokens({"600000", "000001", "平安银行"});
    auto well = std::make_shared<ColorWell>(Rect(220, 10, 48, 36));
    well->setColor(Color::fromRGB255(230, 77, 26));
    auto stepper = std::make_shared<Stepper>(Rect(280, 10, 16, 36));
    auto popUp = std::make_shared<PopUpButton>(Rect(300, 10, 110, 36));
    popUp->setTitle("Pop Up Button");
    auto discrete = std::make_shared<LevelIndicator>(Rect(10, 50, 200, 36));
    discrete->setWarningValue(6);
    discrete->setCriticalValue(8);
    // 7 lies between the warning at 6 and the critical mark at 8, so the picture shows the yellow
    // state.
    discrete->setDoubleValue(7);
    auto continuous = std::make_shared<LevelIndicator>(Rect(220, 50, 190, 36));
    continuous->setLevelIndicatorStyle(LevelIndicator::Style::kContinuousCapacity);
    continuous->setDoubleValue(4);
    // The list names `View` as its element type because the controls are of different classes and
    // no common type could be deduced.
    for (const auto& v : std::initializer_list<std::shared_ptr<View>>{tokens, well, stepper, popUp, discrete,
                                                                     continuous})
        window->contentView()->addSubview(v);
    window->displayIfNeeded();
    const auto path = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "platform-ui" / "plain-controls.png";
    // Makes the folder first, as the snapshot needs somewhere to be written; an existing folder is
    // no error.
    std::filesystem::create_directories(path.parent_path());
    // Checks only that the picture could be written. It is there to be looked at and is not
    // compared with a stored one; the pixel below is the one check of its content.
    EXPECT_TRUE(HeadlessBackend::snapshot(*window, path));
    EXPECT_EQ(pixelAt(*window, *well, {24, 18}), Color::fromRGB255(230, 77, 26).toInt());
}

}  // namespace
}  // namespace platform::testing
