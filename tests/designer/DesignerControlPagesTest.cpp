// The inspector's pages of designed standard controls (button, text field, segmented control) on
// controls dropped from the library in a headless main window: each row loads the control's value and
// writes back only its own property.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <variant>

#include "designer/ZEUIDesignObjectControlProperty.h"
#include "designer/ZEUIDesignObjectView.h"
#include "designer/ZEUIDesignedUtility.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Font.h"
#include "platform/object/Class.h"
#include "platform/ui/Button.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "tests/designer/DesignerKit.h"

namespace {

using namespace designer_test;
using designer::ZEUIDesignObjectButtonProperty;
using designer::ZEUIDesignObjectPropertyPacket;
using designer::ZEUIDesignObjectSegmentProperty;
using designer::ZEUIDesignObjectTextFieldProperty;
using designer::ZEUIDesignObjectView;
using platform::Button;

// Drives each inspector page the way a user would and compares a snapshot of the whole control, so
// a row that touches a second property fails just like a row that does nothing. Controls finds a
// row by its key and operates it, while takeButton and takeField flatten the live control into a
// state struct whose describe() text is compared. The table tests hand their cases and the take
// function to runCases; other tests copy a snapshot, change the one field that should move, and
// compare again. Dropping a control selects it, so the page is fetched after the drop. The
// segmented control is built by hand instead and set on the host.
struct Controls : InspectorDesigner {
    // The input's type picks the route: a string is typed into the row's control, and an integer
    // (switch, item, segment or colour) goes through setChoiceRow. A failed ASSERT here leaves
    // only this helper, so the calling test runs on and fails again at its own comparison.
    void set(ZEUIDesignObjectView& page, const std::string& key, const Input& input) {
        auto row = page.packetForKey(key);
        ASSERT_TRUE(row) << key;
        if (std::holds_alternative<std::string>(input))
            type(row->control, std::get<std::string>(input));
        else
            ASSERT_TRUE(setChoiceRow(page, *row, std::get<int64_t>(input))) << key;
        window->displayIfNeeded();
    }
    // Picks a size in the font panel opened from the page's "Font" row.
    void chooseFontSize(ZEUIDesignObjectView& page, double size) {
        // Pressing the row's button comes first because it opens the panel for this page; the size
        // is then chosen through the shared font manager. The page must have a "Font" row whose
        // control is a Button.
        std::static_pointer_cast<Button>(page.packetForKey("Font")->control)->sendAction();
        platform::FontManager::sharedFontManager().panelChoseSize(size);
        // The font panel is shared by the whole process, so it is put away and the main window
        // made key again before the next step.
        platform::FontPanel::sharedFontPanel()->orderOut();
        window->makeKeyAndOrderFront();
        window->displayIfNeeded();
    }
    // The first and last columns (in the button) where its title leaves dark ink.
    std::pair<double, double> ink(const Button& b) {
        window->displayIfNeeded();
        const auto& bm = window->backingBitmap();
        // These start values survive when no dark pixel is found, giving first = 1e9 and last =
        // -1. Callers recognise a missing title by first not being less than last.
        double first = 1e9, last = -1;
        const platform::Rect r = b.bounds();
        // Four points are left out at either side so that the button's edge is not taken for text,
        // and only the band of five points above and below the middle is scanned.
        for (double x = r.x() + 4; x < r.maxX() - 4; ++x)
            for (double y = r.midY() - 5; y <= r.midY() + 5; ++y) {
                // The bitmap covers the whole window, so a point of the button must be converted
                // to window coordinates before it is looked up.
                const Point w = b.convertPointToView({x, y}, nullptr);
                const uint32_t px = bm.pixel(static_cast<int>(w.x), static_cast<int>(w.y));
                // Only the two low bytes of the pixel are tested, so ink whose third colour byte
                // is high still counts as dark.
                if ((px & 0xFF) < 110 && ((px >> 8) & 0xFF) < 110) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        return {first, last};
    }
};



// The look the whole text has: the last run over all of it, else the text's own attributes.
platform::Color wholeForeground(const platform::AttributedString& t) {
    platform::Color c = t.attributes().foreground;
    // Later runs override earlier ones, and a run over part of the text is ignored: in a title of
    // length 6, a run from 0 of length 6 counts and one of length 3 does not.
    for (const auto& run : t.runs())
        if (run.start == 0 && run.length >= t.length() && run.foreground) c = *run.foreground;
    return c;
}
// Follows the same rule as wholeForeground, but for the font, so a run that sets only a colour
// leaves the font found so far.
platform::Font wholeFont(const platform::AttributedString& t) {
    platform::Font f = t.attributes().font;
    for (const auto& run : t.runs())
        if (run.start == 0 && run.length >= t.length() && run.font) f = *run.font;
    return f;
}


// Expected states are made by copying a snapshot and editing one field, which is why this stays a
// plain aggregate.
struct ButtonState {
    std::string title;
    long type, bezel, background, alignment;
    bool bordered, enabled;
    uint32_t foreground;
    double fontSize;
    // Tests compare this text rather than the fields, so a field left out here would go unchecked.
    // The two flags print side by side: bordered and disabled reads "truefalse".
    std::string describe() const {
        return fmt::format("'{}' t{} b{} bg{} a{} {}{} {:x} {}", title, type, bezel, background, alignment, bordered,
                           enabled, foreground, fontSize);
    }
};

// Colour and font come from the attributed title, since that is where the page's edits must show.
// The values are listed in the order in which ButtonState declares its fields.
ButtonState takeButton(Button& b) {
    const auto t = b.attributedTitle();
    return {b.title(),       b.buttonType(), b.bezelStyle(),
            b.backgroundStyle(), b.alignment(), b.isBordered(),
            b.isEnabled(),   wholeForeground(t).toInt(), wholeFont(t).pointSize()};
}

TEST(DesignerControlPages, TheButtonPageLoadsAndWritesEachRowAlone) {
    Controls d;
    const Packet p = d.dropped("Button", {160, 100});
    // A failed drop also ends up as a null button, so the single ASSERT below covers both no
    // packet and an object of another class.
    auto button = p ? std::dynamic_pointer_cast<Button>(p->object()) : nullptr;
    ASSERT_TRUE(button);
    auto page = d.page<ZEUIDesignObjectButtonProperty>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->buttonObject(), button);
    using S = ButtonState;
    // Each case gives the row's key, the value it must show beforehand, the value to enter and the
    // resulting change. The cases build on one another: the second "Border" case expects 0 because
    // the first one wrote it. The alignment goes 1, 2, 0, 1 and so ends centred, which the type
    // loop below relies on.
    const std::vector<Case<S>> cases = {
        {"Title", std::string("Button"), std::string("确定"), [](S& s) { s.title = "确定"; }},
        {"Border", 1, 0, [](S& s) { s.bordered = false; }},
        {"Border", 0, 1, [](S& s) { s.bordered = true; }},
        {"BezelStyle", Button::kBezelRounded, Button::kBezelRoundRect, [](S& s) { s.bezel = Button::kBezelRoundRect; }},
        {"Background Style", 0, 1, [](S& s) { s.background = Button::kBackgroundDark; }},
        {"Alignment", 1, 2, [](S& s) { s.alignment = Button::kAlignRight; }},
        {"Alignment", 2, 0, [](S& s) { s.alignment = Button::kAlignLeft; }},
        {"Alignment", 0, 1, [](S& s) { s.alignment = Button::kAlignCenter; }},
        // The colour row always loads white.
        {"Foreground", 0xffffffff, 0xff1020c0, [](S& s) { s.foreground = 0xff1020c0; }},
        {"Enable", 1, 0, [](S& s) { s.enabled = false; }},
        {"Enable", 0, 1, [](S& s) { s.enabled = true; }},
    };
    runCases(d, p, *button, *page, cases, &takeButton);

    // Type items, in this order; the row is not loaded: it shows what was chosen last.
    struct TypeCase {
        int64_t item;
        long type;
    };
    // Most items equal the type they set, but item 11 gives type 7 and item 10 gives type 0.
    for (const TypeCase& c : {TypeCase{11, 7}, TypeCase{10, 0}, TypeCase{4, 4}, TypeCase{7, 7}, TypeCase{3, 3},
                              TypeCase{0, 0}, TypeCase{9, 9}}) {
        d.reselect(p);
        // The snapshot is taken anew in each round, so only the type and the alignment that
        // follows from it may differ from the round before.
        ButtonState expected = takeButton(*button);
        expected.type = c.type;
        d.set(*page, "Type", c.item);
        // The title starts centred; a switch or radio title moves left, a push title back to the centre,
        // and the alignment row follows.
        const bool box = c.type == Button::kSwitch || c.type == Button::kRadio;
        expected.alignment = box ? Button::kAlignNatural : Button::kAlignCenter;
        EXPECT_EQ(takeButton(*button).describe(), expected.describe()) << c.item;
        // The row holds a segment index, not an alignment constant, so the button's alignment is
        // mapped before the two are compared.
        EXPECT_EQ(page->getIntegerValue("Alignment"),
                  ZEUIDesignObjectButtonProperty::segmentForAlignment(button->alignment()));
        d.reselect(p);
        // Items 10 and 0 both give type 0, and 11 and 7 both give type 7, so the button's type
        // alone could not tell which item was picked.
        EXPECT_EQ(page->getIntegerValue("Type"), c.item);
    }

    // A right-aligned button loads "Right".
    button->setAlignment(Button::kAlignRight);
    // The alignment was set on the button directly, behind the page's back, so the page has to
    // load the object again to show it.
    d.reselect(p);
    EXPECT_EQ(page->getIntegerValue("Alignment"), 2);
}

// Tries both sides of the limit: size 4 must change nothing at all, and size 5 must change the
// size alone.
TEST(DesignerControlPages, AFontBelowFivePointsLeavesTheTitleAndTheColourKeepsTitleAndFont) {
    Controls d;
    const Packet p = d.dropped("Check", {160, 100});
    auto button = p ? std::dynamic_pointer_cast<Button>(p->object()) : nullptr;
    ASSERT_TRUE(button);
    EXPECT_EQ(button->buttonType(), Button::kSwitch);
    auto page = d.page<ZEUIDesignObjectButtonProperty>();
    ASSERT_TRUE(page);
    const ButtonState before = takeButton(*button);
    d.chooseFontSize(*page, 4);
    EXPECT_EQ(takeButton(*button).describe(), before.describe());
    d.chooseFontSize(*page, 5);
    ButtonState expected = before;
    expected.fontSize = 5;
    EXPECT_EQ(takeButton(*button).describe(), expected.describe());
    // Two colours in a row show that the second replaces the first; expected keeps font size 5
    // throughout, so a colour edit that reset the font would fail.
    for (uint32_t colour : {0xff0000d0u, 0xff00a000u}) {
        d.set(*page, "Foreground", int64_t{colour});
        expected.foreground = colour;
        EXPECT_EQ(takeButton(*button).describe(), expected.describe());
    }
    // Repeated edits do not pile up runs on the title.
    EXPECT_LE(button->attributedTitle().runs().size(), 1u);
    // A new title keeps both.
    d.set(*page, "Title", std::string("自选"));
    expected.title = "自选";
    EXPECT_EQ(takeButton(*button).describe(), expected.describe());
}

// Judges the alignment by the pixels drawn, not by the property, so a value that is stored but
// ignored when drawing fails here.
TEST(DesignerControlPages, TheAlignmentSegmentsPlaceTheTitle) {
    Controls d;
    const Packet p = d.dropped("Button", {160, 100});
    auto button = p ? std::dynamic_pointer_cast<Button>(p->object()) : nullptr;
    ASSERT_TRUE(button);
    auto page = d.page<ZEUIDesignObjectButtonProperty>();
    ASSERT_TRUE(page);
    const platform::Rect b = button->bounds();
    struct Place {
        int64_t segment;
        std::function<bool(double, double)> ok;
    };
    // Centred ink may be 2 points off the middle; left and right ink must lie 5 to 9 points inside
    // its edge. The scan starts 4 points in, so a dark edge caught there would give x + 4 and miss
    // the left range.
    const Place places[] = {
        {1, [&](double f, double l) { return std::abs((f + l) / 2 - b.midX()) <= 2; }},
        {0, [&](double f, double) { return f >= b.x() + 5 && f <= b.x() + 9; }},
        {2, [&](double, double l) { return l <= b.maxX() - 5 && l >= b.maxX() - 9; }},
    };
    for (const auto& pl : places) {
        d.set(*page, "Alignment", pl.segment);
        const auto [first, last] = d.ink(*button);
        // Stops when no ink was found, since the placement checks would mean nothing on the start
        // values 1e9 and -1.
        ASSERT_LT(first, last) << pl.segment;
        EXPECT_TRUE(pl.ok(first, last)) << pl.segment << ": ink " << first << ".." << last << " in " << b.width();
    }
}

struct FieldState {
    bool bordered, enabled, editable, drawsBackground;
    uint32_t text, background;
    std::string describe() const {
        return fmt::format("b{} en{} ed{} db{} {:x} {:x}", bordered, enabled, editable, drawsBackground, text,
                           background);
    }
};

// The background goes through the static toInt because a field may have no background colour, as
// the library's label does; the text colour is converted directly.
FieldState takeField(platform::TextField& f) {
    return {f.isBordered(),           f.isEnabled(),          f.isEditable(),
            f.drawsBackground(),      f.textColor().toInt(), platform::Color::toInt(f.backgroundColor())};
}

TEST(DesignerControlPages, TheTextFieldPageLoadsAndWritesEachRowAloneAndEditTogglesEditability) {
    Controls d;
    const Packet p = d.dropped("Edit", {160, 100});
    auto field = p ? std::dynamic_pointer_cast<platform::TextField>(p->object()) : nullptr;
    ASSERT_TRUE(field);
    auto page = d.page<ZEUIDesignObjectTextFieldProperty>();
    ASSERT_TRUE(page);
    using S = FieldState;
    // "Edit" is switched off while the field is disabled, and "Enable" on before "Edit" is, so the
    // two flags are seen in all four combinations. The border is not restored and stays off to the
    // end.
    const std::vector<Case<S>> cases = {
        {"Border", 1, 0, [](S& s) { s.bordered = false; }},
        // Off disables the field; its editability stays.
        {"Enable", 1, 0, [](S& s) { s.enabled = false; }},
        {"Edit", 1, 0, [](S& s) { s.editable = false; }},
        {"Enable", 0, 1, [](S& s) { s.enabled = true; }},
        {"Edit", 0, 1, [](S& s) { s.editable = true; }},
        {"DrawBackground", 1, 0, [](S& s) { s.drawsBackground = false; }},
        {"DrawBackground", 0, 1, [](S& s) { s.drawsBackground = true; }},
        {"Foreground", 0xff000000, 0xff0000c0, [](S& s) { s.text = 0xff0000c0; }},
        {"Background", 0xffffffff, 0xffc0ffc0, [](S& s) { s.background = 0xffc0ffc0; }},
        {"Foreground", 0xff0000c0, 0xff000000, [](S& s) { s.text = 0xff000000; }},
    };
    runCases(d, p, *field, *page, cases, &takeField);

    // The font panel opens on Helvetica Neue 14 and sets the field's font.
    std::static_pointer_cast<Button>(page->packetForKey("Font")->control)->sendAction();
    const auto& fm = platform::FontManager::sharedFontManager();
    EXPECT_EQ(fm.selectedFont().familyName(), "Helvetica Neue");
    EXPECT_EQ(fm.selectedFont().pointSize(), 14);
    platform::FontManager::sharedFontManager().panelChoseSize(21);
    EXPECT_EQ(field->font().pointSize(), 21);
    // Selecting the field again makes the page load the size from the field, rather than keep what
    // the panel last sent.
    d.reselect(p);
    EXPECT_EQ(page->getFontSize("Font"), 21);
}

TEST(DesignerControlPages, TheSegmentPageSetsStyleAndModeOnly) {
    Controls d;
    auto segments = std::make_shared<platform::SegmentedControl>(platform::Rect{0, 0, 180, 24});
    segments->setSegmentCount(3);
    // The packet ties the control to its page by class name; setting it on the host below then
    // brings up that page.
    auto packet = std::make_shared<xbase::ZEUIDesignObjectPacket>(
        segments, platform::Rect{0, 0, 180, 24}, &segments->objectClass(),
        platform::Class::named("ZEUIDesignObjectSegmentProperty"), 0, 0);
    d.host().setObject(packet, nullptr);
    auto page = d.page<ZEUIDesignObjectSegmentProperty>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->segmentObject(), segments);
    struct Step {
        std::function<void()> act;
        long style, mode;
    };
    // Selects the item and then sends the popup's action, which is what makes the page write to
    // the control.
    auto pick = [&](const std::shared_ptr<platform::ComboBox>& popup, long item) {
        popup->selectItemAtIndex(item);
        popup->sendAction();
    };
    // The steps add up on one control, so each lists the full style and mode expected after it.
    // Style 5 from the first step must outlast all the others, and the background and alignment
    // rows must move neither value. It is objSetBezelStyle that sets the tracking mode: item 1
    // gives mode 1.
    const Step steps[] = {
        {[&] { pick(page->objSetStyle(), 5); }, 5, 0},
        // "*" is no style: the control keeps its own.
        {[&] { pick(page->objSetStyle(), 7); }, 5, 0},
        {[&] { pick(page->objSetBezelStyle(), 1); }, 5, 1},
        {[&] { pick(page->objBackgroundStyle(), 2); }, 5, 1},
        {[&] {
             page->objAlignment()->setSelectedSegment(2);
             page->objAlignment()->sendAction();
         },
         5, 1},
        {[&] { pick(page->objSetBezelStyle(), 2); }, 5, 2},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act();
        EXPECT_EQ(segments->segmentStyle(), steps[i].style) << i;
        EXPECT_EQ(segments->trackingMode(), steps[i].mode) << i;
    }
    // The popup still shows item 7 although the control kept style 5, so a choice that has no
    // effect is not turned back.
    EXPECT_EQ(page->objSetStyle()->indexOfSelectedItem(), 7);
}

TEST(DesignerControlPages, EveryPageBeginsBelowTheOrderAndNameRows) {
    Controls d;
    const Packet button = d.dropped("Radio", {160, 100});
    // Each page is fetched right after its own drop, because the next drop selects another object
    // and its page.
    auto buttonPage = d.page<ZEUIDesignObjectView>();
    const Packet field = d.dropped("Edit", {400, 100});
    auto fieldPage = d.page<ZEUIDesignObjectView>();
    ASSERT_TRUE(button && field && buttonPage && fieldPage);
    auto segPage = std::dynamic_pointer_cast<ZEUIDesignObjectView>(
        platform::Class::named("ZEUIDesignObjectSegmentProperty")->create());
    ASSERT_TRUE(segPage);
    // The segment page gets only a class and no object, which is enough for it to lay out its
    // rows.
    segPage->setClass(&platform::SegmentedControl::staticClass(), nullptr);
    for (const auto& page : {buttonPage, fieldPage, segPage}) {
        const auto& standard = page->arrayProp();
        ASSERT_GE(standard.size(), 2u);
        // Finds the smallest y among the subviews other than the controls of the first two rows;
        // the huge start value means that a page without further controls fails the check for 60.
        double top = 1e9;
        for (const auto& sub : page->subviews())
            if (sub != standard[0]->control && sub != standard[1]->control) top = std::min(top, sub->frame().y());
        EXPECT_EQ(top, 60) << page->objectClass().name();
        EXPECT_LE(standard[1]->rect.maxY(), top);
    }
}

TEST(DesignerControlPages, TheButtonPageShowsRestyledPushCheckAndRadioButtons) {
    Controls d;
    const Packet push = d.dropped("Button", {120, 80});
    auto page = d.page<ZEUIDesignObjectButtonProperty>();
    ASSERT_TRUE(push && page);
    d.set(*page, "Title", std::string("下单"));
    d.set(*page, "Alignment", int64_t{2});
    d.set(*page, "Foreground", int64_t{0xff0000c0});
    d.chooseFontSize(*page, 16);
    const Packet check = d.dropped("Check", {120, 150});
    ASSERT_TRUE(check && check != push);
    // The page pointer fetched for the push button now serves the check box: one page is reused
    // for buttons, so every later edit goes to whatever is selected.
    EXPECT_EQ(page->buttonObject(), check->object());
    d.set(*page, "Foreground", int64_t{0xff00a000});
    std::dynamic_pointer_cast<Button>(check->object())->setState(1);
    const Packet radio = d.dropped("Radio", {120, 200});
    std::dynamic_pointer_cast<Button>(radio->object())->setState(1);
    const Packet square = d.dropped("Button", {300, 80});
    d.set(*page, "BezelStyle", int64_t{Button::kBezelSmallSquare});
    d.set(*page, "Type", int64_t{1});
    std::dynamic_pointer_cast<Button>(square->object())->performClick();
    // Goes back to the first button so that the page picture shows its title, colour and size
    // again.
    d.reselect(push);
    d.window->displayIfNeeded();
    d.render("designer/control-pages-button.png");
    renderPage(*page, "designer/control-page-button.png");
    d.canvas->setSelectedObjectPacket(check);
    renderPage(*page, "designer/control-page-check.png");
    // The restyled push button's title ink is red-ish and sits right.
    auto b = std::dynamic_pointer_cast<Button>(push->object());
    // The page has since edited two other buttons, so these checks also show that none of those
    // edits reached the first one.
    EXPECT_EQ(takeButton(*b).foreground, 0xff0000c0u);
    EXPECT_EQ(b->alignment(), Button::kAlignRight);
}

}  // namespace
