// Edits, combo boxes, labels and text areas in headless windows with injected keys: the stepper's
// arithmetic and formatting, the character limit, the observer's keys, the input-method path; the combo
// box's panel height and place, the check-list text both ways, Escape and "disable"; label alignment
// and the text area's placeholder, line spacing and repaired bytes.
#include <gtest/gtest.h>

#include "controls/ZEUIComboBox.h"
#include "controls/ZEUIComboBoxDropList.h"
#include "controls/ZEUIEdit.h"
#include "controls/ZEUILabel.h"
#include "controls/ZEUITextView.h"
#include "list/ZEColumn.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/list/ListTestKit.h"

namespace controls {
namespace {

using platform::Rect;
using platform::Value;

// The cast is to a reference, so running on any other backend throws std::bad_cast here instead of
// going on with a null pointer.
platform::HeadlessBackend& input() {
    return dynamic_cast<platform::HeadlessBackend&>(platform::Application::shared().backend());
}

// Keeps what the edit reported.
struct RecordingEditObserver : list::ZEUIEditDelegate {
    std::vector<std::string> calls;
    void editDidEndEditing(platform::Object&) override { calls.push_back("end"); }
    void editHideSpirit(platform::Object&) override { calls.push_back("hide"); }
    void editKeyDown(platform::Object&, int64_t key) override {
        // The key code is joined on as a number, so Up, code 126, is kept as "key126".
        calls.push_back("key" + std::to_string(key));
    }
};

// Gives each test a window of its own, made key so that injected events have a target, and closes
// it afterwards.
class InWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        window = platform::Window::create({100, 100, 400, 200});
        window->makeKeyAndOrderFront();
    }
    void TearDown() override { window->close(); }
    template <class T>
    std::shared_ptr<T> place(std::shared_ptr<T> view, Rect frame) {
        // The view joins the window before it gets its frame; the same pointer is returned so that
        // a test can create and place a view in one expression.
        window->contentView()->addSubview(view);
        view->setFrame(frame);
        return view;
    }
    // Builds an editable edit at (10, 10), ready for typing. The configure step runs before
    // onInitialize, so that attributes such as type and the character limit are in place when the
    // edit sets itself up.
    std::shared_ptr<ZEUIEdit> edit(const std::function<void(ZEUIEdit&)>& configure = {}) {
        auto e = std::make_shared<ZEUIEdit>();
        e->editable = true;
        // An empty std::function tests false, and calling one would throw, so the default argument
        // has to be skipped.
        if (configure) configure(*e);
        place(e, {10, 10, 200, 24});
        e->onInitialize();
        // The focus goes to the inner field's view, not to the ZEUIEdit around it, because the
        // typed keys have to arrive there.
        window->makeFirstResponder(std::static_pointer_cast<platform::Responder>(e->edit()->sharedView()));
        return e;
    }
    std::shared_ptr<platform::Window> window;
};

// ---- edits

TEST(Stepper, StepsWrapAndStopAtTheBounds) {
    // Each row gives the starting text, one step and the text expected after it. With wrapping, a
    // step past one bound lands on the other: 0.98 + 0.05 = 1.03 is over the maximum 1 and shows
    // "0.00", and stepping down from 0 shows the maximum. Without wrapping the value stays at the
    // bound.
    const struct {
        const char* start;
        // Acts as the number of decimals shown: 0 gives "10", 2 gives "0.15".
        uint16_t valueType;
        double step, max;
        bool wraps, up;
        const char* shown;
    } cases[] = {
        {"10", 0, 1, 10, true, true, "0"},  // the minimum a hair below zero truncates to 0
        {"10", 0, 1, 10, false, true, "10"},
        {"0", 0, 1, 1e13, false, false, "0"},
        {"0", 0, 1, 1e13, true, false, "10000000000000"},
        {"5", 0, 2, 1e13, false, true, "8"},    // 7, shown rounded up to a multiple of the step
        {"abc", 0, 1, 1e13, false, true, "1"},  // not a number reads as 0
        {"0.10", 2, 0.05, 1e13, false, true, "0.15"},
        {"1.00", 2, 0.05, 1e13, false, false, "0.95"},
        {"0.98", 2, 0.05, 1, true, true, "0.00"},
    };
    for (const auto& c : cases) {
        auto e = std::make_shared<ZEUIEdit>();
        e->type = "stepper";
        e->valueType = c.valueType;
        e->stepValue = c.step;
        e->maxValue = c.max;
        e->valueWraps = c.wraps;
        e->setFrame({0, 0, 120, 24});
        e->onInitialize();
        e->setEditContent(std::string(c.start));
        e->stepperChange(c.up);
        // Missing content is compared as "?", which matches no row, so it shows up as an ordinary
        // failure.
        EXPECT_EQ(e->editContent().value_or("?"), c.shown) << c.start << (c.up ? " up" : " down");
    }
}

TEST(Stepper, FormatsRoundingUpToTheStep) {
    // Rounding goes away from zero to a multiple of the step: 0.12 / 0.05 = 2.4 becomes 3 steps,
    // "0.15", and -0.12 becomes "-0.15". A value already on a multiple stays. Step 0 leaves just
    // the rounding to the digits, 1.23456 to "1.235", and negative zero loses its sign.
    const struct {
        double step;
        uint16_t digits;
        double value;
        const char* text;
    } cases[] = {
        {0.05, 2, 0.12, "0.15"}, {0.05, 2, 0.10, "0.10"}, {0.05, 2, -0.12, "-0.15"}, {0.05, 2, 1, "1.00"},
        {1, 0, 2.2, "3"},        {1, 0, -0.0, "0"},       {0, 3, 1.23456, "1.235"},
    };
    // The extra parentheses below keep the comma between the braces from splitting the macro's
    // arguments.
    for (const auto& c : cases)
        EXPECT_EQ((ZEStepperFormat{c.step, c.digits}.format(c.value)), c.text)
            << c.value << " step " << c.step;
}

TEST_F(InWindow, TheStepperStripStepsOnClicks) {
    auto e = edit([](ZEUIEdit& e) { e.type = "stepper"; });
    e->setEditContent(std::string("3"));
    // The strip takes 16 points at the right end, so the inner field is 184 wide and an x of 195
    // within the edit falls on the strip.
    EXPECT_EQ(e->edit()->frame().width(), 200 - 16);
    // Clicks are in window coordinates, hence the edit's origin of 10 added to each. The edit is
    // 24 high: y 4 lies in the upper half and steps up, y 20 in the lower half and steps down.
    input().click(*window, {10 + 195, 10 + 4});
    EXPECT_EQ(e->editContent(), "4");
    input().mouseDown(*window, {10 + 195, 10 + 20});
    // While the button is held, 0 marks the lower half; after the release -1 means that neither
    // half is pressed.
    EXPECT_EQ(e->stepperDown, 0);
    input().mouseUp(*window, {10 + 195, 10 + 20});
    EXPECT_EQ(e->stepperDown, -1);
    EXPECT_EQ(e->editContent(), "3");
}

// The limit counts characters, not bytes: six of the Chinese characters are kept although each
// takes three bytes in UTF-8.
TEST_F(InWindow, TheCharacterLimitCutsPastedText) {
    const struct {
        const char* type;
        const char* typed;
        const char* kept;
    } cases[] = {
        {"normal", "0123456789", "012345"},
        {"password", "0123456789", "012345"},
        {"normal", "一二三四五六七八九十", "一二三四五六"},
        {"normal", "abc", "abc"},
    };
    for (const auto& c : cases) {
        auto e = edit([&](ZEUIEdit& e) {
            e.type = c.type;
            e.maxAllowCharacterNumber = 6;
        });
        input().typeText(*window, c.typed);
        EXPECT_EQ(e->editContent(), c.kept) << c.type << " " << c.typed;
        // Taken out so that the next case's edit does not share the window with this one, which
        // has the same frame.
        e->removeFromSuperview();
    }
}

// The caret shows which keys reached the field. After "abc" it is at 3; Up leaves it there, Left
// moves it to 2, Down leaves it at 2 and Right brings it back to 3.
TEST_F(InWindow, UpAndDownAreSwallowedAndReportedLeftAndRightMoveTheCaret) {
    auto e = edit();
    auto observer = std::make_shared<RecordingEditObserver>();
    e->setEditDelegate(observer);
    input().typeText(*window, "abc");
    input().keyDown(*window, platform::kVK_UpArrow);
    EXPECT_EQ(e->edit()->selectedRange().location, 3u);  // Up would have gone to the start
    input().keyDown(*window, platform::kVK_LeftArrow);
    EXPECT_EQ(e->edit()->selectedRange().location, 2u);
    input().keyDown(*window, platform::kVK_DownArrow);
    input().keyDown(*window, platform::kVK_RightArrow);
    EXPECT_EQ(e->edit()->selectedRange().location, 3u);
    input().keyDown(*window, platform::kVK_Return);
    // Guards the indexing below and allows further reports after the Return. The first three
    // entries being 126, 125 and 36 also shows that Left and Right were not reported in between.
    ASSERT_GE(observer->calls.size(), 3u);
    EXPECT_EQ(observer->calls[0], "key126");
    EXPECT_EQ(observer->calls[1], "key125");
    EXPECT_EQ(observer->calls[2], "key36");
}

TEST_F(InWindow, WithoutAnObserverNothingIsReported) {
    auto e = edit();
    input().typeText(*window, "x");
    input().keyDown(*window, platform::kVK_UpArrow);
    // Up is swallowed even with nobody to report to: the caret stays behind the "x" instead of
    // going to the start.
    EXPECT_EQ(e->edit()->selectedRange().location, 1u);
    EXPECT_FALSE(e->editDelegate());
}

TEST_F(InWindow, ChineseArrivesThroughTheInputMethod) {
    auto e = edit();
    // Each call stands for one more stage of the same composition, which stays marked as long as
    // nothing is committed.
    for (const char* step : {"z", "zh", "zhong", "zhong'w", "zhong'wen"}) input().compose(*window, step, 9);
    EXPECT_TRUE(e->edit()->hasMarkedText());
    input().typeText(*window, "中文");
    // The committed text replaces the whole composition, so none of the typed letters may be left
    // in the content.
    EXPECT_EQ(e->editContent(), "中文");
    EXPECT_FALSE(e->edit()->hasMarkedText());
}

TEST_F(InWindow, AnUnknownKindIsAPlainFieldAndANewEditIsNotEditable) {
    // Built by hand because edit() would switch editable on, and the default is what is checked
    // here.
    auto e = std::make_shared<ZEUIEdit>();
    e->type = "other";
    place(e, {10, 10, 100, 24});
    e->onInitialize();
    EXPECT_FALSE(e->edit()->isEditable());
    EXPECT_FALSE(e->floatSpirit());
    // The full width of the view: no 16 points are taken off for a strip as with the stepper.
    EXPECT_EQ(e->edit()->frame().width(), 100);
}

// ---- combo boxes

const char* kComboList =
    R"(<listview hideheader="YES"><Field name="code" caption="代码" width="80"/></listview>)";
// The same column as above but of type "check", so that its rows can be ticked one by one.
const char* kCheckList =
    R"(<listview hideheader="YES"><Field name="code" caption="代码" type="check" width="80"/></listview>)";

// Makes a combo box with a list of the given number of rows, whose texts are "C0", "C1" and so on.
// The list is added as a subview before onInitialize and can then be reached through
// findListView().
std::shared_ptr<ZEUIComboBox> combo(int64_t rows, const char* listXml = kComboList) {
    auto box = std::make_shared<ZEUIComboBox>();
    box->setFrame({0, 0, 160, 20});
    auto list = listtest::makeList(listXml, {160, 300}, listtest::localRows(rows));
    list->setRowheight(24);
    box->addSubview(list);
    box->onInitialize();
    return box;
}

TEST(ComboBox, PanelHeightFollowsTheRows) {
    const struct {
        // With rows 24 high, 3 rows give 72, while 30 rows would give 720 and are cut to 500. An
        // empty list gets 50. A fixed height other than 0 wins whatever the number of rows.
        int64_t rows, fixed;
        double height;
    } cases[] = {{3, 0, 72}, {30, 0, 500}, {0, 0, 50}, {3, 120, 120}, {30, 120, 120}};
    for (const auto& c : cases) {
        auto box = combo(c.rows);
        box->dropListHeight = c.fixed;
        EXPECT_EQ(box->calcDropListHeight(), c.height) << c.rows << " rows, fixed " << c.fixed;
    }
    // A box without any list gets the same 50 as one whose list is empty.
    auto lonely = std::make_shared<ZEUIComboBox>();
    lonely->onInitialize();
    EXPECT_EQ(lonely->calcDropListHeight(), 50);
}

TEST_F(InWindow, ThePanelOpensBelowOrAboveTheTextLine) {
    const Rect screen = platform::Screen::mainScreen().frame;
    // The y axis runs downwards. At 200 there is room under the text line; at 60 above the
    // screen's lower edge at most 40 points are left below the 20-point line, too few for the
    // 72-point panel, so it has to open upwards.
    for (double windowY : {200.0, screen.maxY() - 60}) {
        window->setFrame(Rect(100, windowY, 400, 200));
        auto box = combo(3);
        place(box, {10, 0, 160, 20});
        input().click(*window, {20, 10});
        ASSERT_TRUE(box->dropList());
        const Rect panel = box->dropList()->floatWnd()->frame();
        // The box's bounds are converted first to the window and then to the screen, because the
        // panel is a window whose frame is in screen coordinates.
        const double lineTop =
            window->convertRectToScreen(box->convertRectToView(box->bounds(), nullptr)).y();
        if (windowY == 200)
            EXPECT_EQ(panel.y(), lineTop + 20);
        else
            EXPECT_EQ(panel.maxY(), lineTop);
        EXPECT_EQ(panel.height(), 72);
        EXPECT_TRUE(box->dropList()->floatWnd()->isVisible());
        // The panel is a window of its own, so it is closed before its box is taken out for the
        // next round.
        box->dropList()->show(false);
        box->removeFromSuperview();
    }
}

TEST(ComboBox, CheckListTextIsBuiltAndParsedBack) {
    auto box = combo(4, kCheckList);
    box->hiddenOnClick = false;
    auto list = box->findListView();
    auto column = list->columnWithIndex(0);
    ASSERT_TRUE(column);
    ASSERT_EQ(column->type, "check");
    // Rows 0 and 2 are ticked; the text made from them joins their values with a comma, in row
    // order.
    list->setCheckValueWithColumn(column, 0, "C0", 2);
    list->setCheckValueWithColumn(column, 2, "C2", 2);
    box->onButtonClick();
    box->doSetEditContentScript();
    EXPECT_EQ(box->editContent(), "C0,C2");
    // The way back must not depend on order or spacing: " C2 ,, C0 " ticks the same two rows as
    // "C0,C2".
    for (const char* text : {"C0,C2", "C0, C2", " C2 ,, C0 "}) {
        // A fresh box for each text, so that ticks from the previous round cannot make this one
        // pass.
        auto again = combo(4, kCheckList);
        auto l = again->findListView();
        again->setEditContent(std::string(text));
        again->setSelectInfo();
        for (int64_t row = 0; row < 4; ++row)
            EXPECT_EQ(l->isRowChecked(l->columnWithIndex(0), row), row == 0 || row == 2)
                << text << " row " << row;
    }
    // Pieces are trimmed and blank ones dropped: of "A", "  ", "B " and the empty end, two remain.
    EXPECT_EQ(ZEUIComboBox::splitCheckText("A,  ,B ,", ","), (std::vector<std::string>{"A", "B"}));
}

TEST(ComboBox, ReturnPicksEscapeKeepsTheTextAndReselectsItsRow) {
    auto box = combo(5);
    auto list = box->findListView();
    box->setEditContent(std::string("C3"));
    box->onButtonClick();
    // Moves the list's cursor away from the row of the text without picking it, so Escape has
    // something to undo: the text stays "C3" and the cursor returns to row 3. Later Return takes
    // over row 1 as "C1".
    list->setCursorrow(1);
    EXPECT_TRUE(box->keyDown(*list, 53));
    EXPECT_EQ(box->editContent(), "C3");
    EXPECT_EQ(list->cursorrow(), 3);
    EXPECT_FALSE(box->dropList()->floatWnd()->isVisible());
    box->onButtonClick();
    list->setCursorrow(1);
    EXPECT_TRUE(box->keyDown(*list, 36));
    EXPECT_EQ(box->editContent(), "C1");
    // A result of false means that the box did not handle the key; 76 is the keypad's Enter, which
    // is not treated like 36, Return.
    EXPECT_FALSE(box->keyDown(*list, 76));
}

TEST_F(InWindow, ADisabledComboBoxIgnoresClicksAndKeys) {
    for (const char* status : {"disable", "enable"}) {
        auto box = combo(3);
        box->status = status;
        place(box, {10, 10, 160, 20});
        input().click(*window, {20, 20});
        window->makeFirstResponder(box);
        input().keyDown(*window, platform::kVK_DownArrow);
        // dropList() stays null until the panel is first opened, so it tells whether the click or
        // the key got through.
        EXPECT_EQ(box->dropList() != nullptr, std::string(status) == "enable") << status;
        if (box->dropList()) box->dropList()->show(false);
        box->removeFromSuperview();
    }
}

// ---- labels and text areas

TEST(Label, CentresByDefaultAndAlignsLeftByAttribute) {
    auto label = std::make_shared<ZEUILabel>();
    EXPECT_EQ(label->cell().horalign, 1);
    EXPECT_EQ(label->cell().veralign, 1);
    // The alignment arrives as a word and is kept as a number; "left" also brings a left padding
    // of 3. The padding set afterwards replaces that 3 with 7.
    label->setValue(Value("left"), "horalign");
    EXPECT_EQ(label->cell().horalign, 0);
    EXPECT_EQ(label->cell().paddingleft, 3);
    label->setValue(Value(int64_t{7}), "paddingleft");
    EXPECT_EQ(label->cell().paddingleft, 7);
    label->setFrame({0, 0, 120, 30});
    EXPECT_EQ(label->cell().bbox(), Rect(0, 0, 120, 30));
}

TEST_F(InWindow, AHiddenLabelTakesItsTitleWithoutRedrawing) {
    auto label = place(std::make_shared<ZEUILabel>(), {0, 0, 100, 20});
    // Draws once so that the redraw requested by adding the view is used up; otherwise
    // needsDisplay() could still be true from that.
    window->display();
    label->setHidden(true);
    label->setTitle(std::string("新"));
    EXPECT_FALSE(label->needsDisplay());
    EXPECT_EQ(label->cell().strText, "新");
}

TEST_F(InWindow, ThePlaceholderShowsWhileEmptyAndUnfocused) {
    auto area = place(std::make_shared<ZEUITextView>(), {0, 0, 200, 100});
    area->onInitialize();
    area->setPlaceholderString(std::string("请输入"));
    EXPECT_TRUE(area->editTxt().showsHolder());
    window->makeFirstResponder(std::static_pointer_cast<platform::Responder>(area->editTxt().sharedView()));
    EXPECT_FALSE(area->editTxt().showsHolder());
    // Removes the focus again, so that the text alone can be the reason for the placeholder
    // staying away.
    window->makeFirstResponder(nullptr);
    area->setStringText(std::string("x"));
    EXPECT_FALSE(area->editTxt().showsHolder());
}

TEST(TextArea, LineSpacingAndHeightMultipleKeepEachOther) {
    auto area = std::make_shared<ZEUITextView>();
    // Both values live in one paragraph style, so each setter has to change the existing style;
    // starting from a new one would lose the spacing of 4 when the multiple is set.
    area->setLineSpacing(4);
    area->setLineHeightMultiple(1.5);
    ASSERT_TRUE(area->editTxt().defaultParagraphStyle);
    EXPECT_EQ(area->editTxt().defaultParagraphStyle->lineSpacing, 4);
    EXPECT_EQ(area->editTxt().defaultParagraphStyle->lineHeightMultiple, 1.5);
}

// The tops of the dark bands (text lines) in the left part of the window, in pixels.
std::vector<int> inkLineTops(platform::Window& window, int right, int bottom) {
    // The window must be drawn first, or the backing bitmap would still show the previous content.
    window.display();
    const platform::Bitmap& b = window.backingBitmap();
    std::vector<int> tops;
    bool inLine = false;
    // Starts 4 pixels in to keep clear of the edge, and is limited by the bitmap's size so that no
    // pixel outside it is read.
    for (int y = 4; y < std::min(bottom, b.height()); ++y) {
        bool ink = false;
        for (int x = 4; x < std::min(right, b.width()) && !ink; ++x) {
            const uint32_t p = b.pixel(x, y);
            // Alpha is the top byte and red the low one: ink is a nearly opaque pixel with little
            // red.
            ink = (p >> 24) > 200 && (p & 0xFF) < 100;
        }
        // A row with ink counts as a top only when the row above had none, so each band is entered
        // once.
        if (ink && !inLine) tops.push_back(y);
        inLine = ink;
    }
    return tops;
}

TEST_F(InWindow, TheTextAreaDrawsItsLineSpacing) {
    // Pixels per point, needed because the gaps are measured in pixels but the spacing is given in
    // points.
    const double scale = window->backingBitmap().width() / window->frame().width();
    std::vector<int> gaps;
    for (double spacing : {0.0, 12.0}) {
        auto area = place(std::make_shared<ZEUITextView>(), {0, 0, 200, 180});
        area->onInitialize();
        // An H has ink in every row of its height, so each line gives one band; a letter with a
        // gap, such as i, would give two.
        area->setStringText(std::string("H\nH\nH"));
        area->setLineSpacing(spacing);
        const std::vector<int> tops = inkLineTops(*window, int(60 * scale), int(170 * scale));
        ASSERT_EQ(tops.size(), 3u) << spacing;
        EXPECT_NEAR(tops[2] - tops[1], tops[1] - tops[0], 1) << "every line the same step";
        gaps.push_back(tops[1] - tops[0]);
        area->removeFromSuperview();
    }
    // The extra 12 points must appear as 12 * scale pixels between two lines; one pixel is allowed
    // for rounding.
    EXPECT_NEAR(gaps[1] - gaps[0], 12 * scale, 1) << gaps[0] << " " << gaps[1];
}

TEST(TextArea, BytesThatAreNotUtf8AreRepaired) {
    // U+FFFD, the bytes EF BF BD, replaces what cannot be decoded. The cut-off character gives two
    // of them, one for each byte present. The "b" stands in a literal of its own because it is a
    // hex digit and would otherwise be read as part of the \xff escape.
    const struct {
        std::string in, out;
    } cases[] = {
        {"abc", "abc"},
        {"中文", "中文"},
        {std::string("a\xff"
                     "b"),
         "a\xEF\xBF\xBD"
         "b"},
        {std::string("\xe4\xb8"), "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a cut-off character
    };
    for (const auto& c : cases) {
        auto area = std::make_shared<ZEUITextView>();
        area->setStringText(c.in);
        EXPECT_EQ(area->stringText(), c.out);
        area->setStringText(std::string("ok"));
        EXPECT_EQ(area->stringText(), "ok");
    }
}

}  // namespace
}  // namespace controls
