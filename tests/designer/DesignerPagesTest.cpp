// The inspector's own pages of the designed data list, button strip, tab container, label, text view,
// edit, group box and browser, on live views dropped from the library in a headless main window: each
// row loads the view's value and writes back only its own field.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>
#include <functional>
#include <variant>

#include "designer/XLabelObjectPropertyView.h"
#include "designer/XListObjectPropertyView.h"
#include "designer/XToolBarObjectPropertyView.h"
#include "designer/ZEUIDesignObjectView.h"
#include "designer/ZEUIDesignedObjectSDBActionView.h"
#include "designer/ZEUIDesignedUtility.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tests/designer/DesignerKit.h"
#include "xbase/ZEUIColorWell.h"
#include "xviews/XGroupView.h"
#include "xviews/XLabelView.h"
#include "xviews/XListView.h"
#include "xviews/XTabView.h"
#include "xviews/XTextViews.h"
#include "xviews/XToolBar.h"

namespace {

using namespace designer_test;
using designer::ZEUIDesignObjectPropertyPacket;
using designer::ZEUIDesignObjectView;

// The inspector open beside the design panel, with the edits a user makes on its pages.
struct InspectorPages : InspectorDesigner {
    // Sets a row's control as a user does and lets it send its action.
    void set(ZEUIDesignObjectView& page, const std::string& key, const Input& input) {
        // The key is looked up on the page passed in, so that page must be the one the inspector
        // currently shows. Values go in through the row's own control or the page's property call,
        // never straight into the designed view.
        auto row = page.packetForKey(key);
        // A fatal assertion leaves only this function, not the test that called it. In a case
        // table the state comparison after the call still runs, so a missing row can be followed
        // by a second failure for the same key.
        ASSERT_TRUE(row) << key;
        // A text input leaves n at 0, which is harmless because the text branch below reads the
        // string itself.
        const int64_t n = std::holds_alternative<int64_t>(input) ? std::get<int64_t>(input) : 0;
        using P = ZEUIDesignObjectPropertyPacket;
        // Only a number may go to the choice controls; a text skips this call and reaches the
        // switch. A number for a row that is no check, pop-up, colour or segmented row gets false
        // back and also goes on to the switch, which is how alignment and border rows are reached.
        if (std::holds_alternative<int64_t>(input) && setChoiceRow(page, *row, n)) {
            window->displayIfNeeded();
            return;
        }
        // These row types have no single control state to set, so each is worked in its own way:
        // by typing, by clicking an icon, or by handing the changed row to the page.
        switch (row->type) {
            case P::kEditInteger:
            case P::kEditText:
                // Edit rows take text even when they hold an integer: the line space case passes
                // "2.7", not 2. A number passed here makes std::get throw std::bad_variant_access.
                type(row->control, std::get<std::string>(input));
                break;
            case P::kHAlignment:
            case P::kVAlignment: {
                // A click on icon n: 0 left or top, 1 centre, 2 right or bottom.
                const double x =
                    row->rect.x() + static_cast<double>(row->splitX) + 30.0 * static_cast<double>(n) + 15;
                // The 30 by 18 icon cell has to be scrolled into view before the click. With n = 2
                // the click lies 75 to the right of the split, and the scrolled rectangle starts
                // 15 before it.
                page.scrollRectToVisible({x - 15, row->rect.y(), 30, 18});
                window->displayIfNeeded();
                // The window point is worked out only now, after the scroll and the display,
                // because scrolling moves the page under the window. A point converted earlier
                // would land on another row.
                kit.backend().click(*window, inWindow(page, {x, row->rect.y() + 9}));
                break;
            }
            case P::kBorderMask:
                // Here n is the finished field, already in place in bits 0xF0, and not an index. A
                // row holding 0x210 set to 0xC0 becomes 0x2C0: the old border bits go and the
                // alignment bits stay. No click is simulated; the row itself is passed to the
                // page.
                row->integerValue = (row->integerValue & ~int64_t{0xF0}) | n;
                page.doSetProperty(row);
                break;
            default:
                // Any other row type fails the test with its key. A new kind of row therefore
                // needs a branch here or in setChoiceRow before a case table can use it.
                FAIL() << key;
        }
        window->displayIfNeeded();
    }
};



// A record of 64-bit words as text, for readable differences.
template <class T>
std::string words(const T& record) {
    // The record is read as an array of whole words, so its size must be a multiple of 8. A colour
    // record that gains a smaller field could stop compiling here.
    static_assert(sizeof(T) % sizeof(int64_t) == 0);
    int64_t w[sizeof(T) / sizeof(int64_t)];
    // The bytes are copied instead of cast, which keeps the read within the aliasing rules. The
    // record must be trivially copyable, and padding inside it would put unspecified bytes into
    // the compared text.
    std::memcpy(w, &record, sizeof record);
    std::string out;
    // One hexadecimal number per word, each followed by a space and in member order, so a changed
    // colour can be found by its position: {0xff000000, 0xffeeeeee} gives "ff000000 ffeeeeee ".
    for (int64_t x : w) out += fmt::format("{:x} ", x);
    return out;
}


// ------------------------------------------------------------------------------------------ data list

struct ListState {
    // The member order is part of the contract: takeList fills this aggregate by position. Two
    // neighbours of the same type swapped in one place only would still compile and compare the
    // wrong fields.
    std::string headerFont, listFont;
    double headerSize, listSize;
    int64_t lineSpace, lockColumn, headerMask, listMask;
    bool reverse, hidden, autoWidth, selectHeader, system;
    xviews::XListViewColor colours;
    xviews::ZEUIColor_SDB sdb;
    std::string fields;
    std::string describe() const {
        // The description is what the tests compare, so a field left out of it could change
        // unnoticed. The five flags print as true or false without separators; masks print in
        // hexadecimal.
        return fmt::format("{}/{} {}/{} ls{} lc{} h{:x} l{:x} {}{}{}{}{} [{}] [{}] {}", headerFont,
                           headerSize, listFont, listSize, lineSpace, lockColumn, headerMask, listMask,
                           reverse, hidden, autoWidth, selectHeader, system, words(colours), words(sdb),
                           fields);
    }
};

// Reads the live view, not the page, so a row that changes only its control is caught. The result
// is a copy that a case can alter into the expected state. A missing fields text and an empty one
// look the same here.
ListState takeList(xviews::XListView& l) {
    return {l.headerFontName,
            l.listFontName,
            l.headerPointFontSize,
            l.listPointFontSize,
            l.lineSpace,
            l.lockColumn,
            l.headerStyleMask,
            l.listStyleMask,
            l.bReverseOrder,
            l.bShowHiddenFields,
            l.isAutoHeaderWidth,
            l.canSelectHeader,
            l.useSystemColorScheme,
            l.listColor,
            l.sdbColor,
            l.getFieldsSQL().value_or("")};
}

// Prepares a dropped list with known values, runs the table of rows over it, then checks a colour
// of 0 and the font panel. The cases share one list and nothing is restored between them, so their
// order matters.
TEST(DesignerPages, TheListPageLoadsAndWritesEachRowAlone) {
    InspectorPages d;
    // The point is relative to the design surface; dropped() adds the surface's origin on the
    // canvas. It returns the canvas selection, which may be null, so the cast below tests p first.
    const Packet p = d.dropped("XList", {120, 120});
    auto list = p ? std::dynamic_pointer_cast<xviews::XListView>(p->object()) : nullptr;
    ASSERT_TRUE(list);
    auto page = d.page<designer::XListObjectPropertyView>();
    ASSERT_TRUE(page);
    // These assignments bypass the page. They show up in it because each case starts by selecting
    // the object again, which reloads the rows from the list.
    list->useSystemColorScheme = false;
    list->lineSpace = 5;
    // The mask is 0x30000355. Bits 0x40 and 0x4 are on, so the split and multiple selection rows
    // can be switched off below, while 0x2, 0x1000000000 and 0x10000000000 are clear and their
    // rows can be switched on.
    list->listStyleMask = 0x30000315 | 0x40;
    list->listColor.headerBackground = 0xff010203;
    list->listColor.headerForeground = 0;  // loads as 0 while the well keeps its colour
    list->listColor.overlineColor = 0xff0a0b0c;
    list->sdbColor.upForeground = 0xff000011;
    // The four changed colours the block does not show.
    list->sdbColor.numberChangedColor = 0xff000021;
    list->sdbColor.upChangedColor = 0xff000022;
    list->sdbColor.downChangedColor = 0xff000023;
    list->sdbColor.holdChangedColor = 0xff000024;
    list->setFieldsSQL(std::string("select code, name"));

    using S = ListState;
    // A mask row loads as the bit itself, such as 0x40, while the input for its check box is 0 or
    // 1. "2.7" typed into the integer row must be stored as 2. Icon 2 of the header alignment is
    // the right one, which replaces 0x200 with 0x100.
    const std::vector<Case<S>> cases = {
        {"LineSpace", 5, std::string("2.7"), [](S& s) { s.lineSpace = 2; }},
        {"LockColumn", 0, std::string("3"), [](S& s) { s.lockColumn = 3; }},
        {"ReverseOrder", 0, 1, [](S& s) { s.reverse = true; }},
        {"ShowHiddenFields", 0, 1, [](S& s) { s.hidden = true; }},
        {"HidenHeader", 0, 1, [](S& s) { s.listMask |= 0x2; }},
        {"DescribeData", 0, 1, [](S& s) { s.listMask |= 0x10000000000; }},
        {"MultifidColumns", 0, 1, [](S& s) { s.listMask |= 0x1000000000; }},
        {"DrawVSplit", 0x40, 0, [](S& s) { s.listMask &= ~int64_t{0x40}; }},
        {"MultiSelected", 0x4, 0, [](S& s) { s.listMask &= ~int64_t{0x4}; }},
        {"AutoHeaderCellWidth", 0, 1, [](S& s) { s.autoWidth = true; }},
        {"SQBHeaderCell", std::string("select code, name"), std::string("select code"),
         [](S& s) { s.fields = "select code"; }},
        {"HeaderForeground", 0, 0xff445566, [](S& s) { s.colours.headerForeground = 0xff445566; }},
        {"HeaderBackground", 0xff010203, 0xff123456, [](S& s) { s.colours.headerBackground = 0xff123456; }},
        {"VLockSplitColor", list->listColor.lockColumnSplitColor, 0xff00ff00,
         [](S& s) { s.colours.lockColumnSplitColor = 0xff00ff00; }},
        {"HeaderHAlignment", 0x200, 2, [](S& s) { s.headerMask = 0x100; }},
        {"SDBColor-HighForeground", 0xff000011, 0xff0000ff, [](S& s) { s.sdb.upForeground = 0xff0000ff; }},
    };
    // For each case the object is selected again, the loaded value is compared, the state is taken
    // and changed by the case's function, and the row is set. Comparing the whole description
    // afterwards also catches a write to any other recorded field.
    runCases<S>(d, p, *list, *page, cases, &takeList);
    // The table compares each state only with the one just before it. These two checks pin colours
    // that no case sets to the values given at the start, after the whole run.
    EXPECT_EQ(list->listColor.overlineColor, 0xff0a0b0c);
    EXPECT_EQ(list->sdbColor.holdChangedColor, 0xff000024);

    // A header colour of 0 loaded as 0 while its well kept the colour it showed.
    list->listColor.headerForeground = 0;
    list->useSystemColorScheme = false;
    // Without this reload the page would still hold the values from before the direct writes
    // above.
    d.reselect(p);
    EXPECT_EQ(page->getColorValue("HeaderForeground"), 0);
    // 0xff445566 is what the HeaderForeground case left in the well. The value and the control
    // have to be checked separately because they differ on purpose for a colour of 0.
    EXPECT_EQ(std::static_pointer_cast<xbase::ZEUIColorWell>(page->packetForKey("HeaderForeground")->control)
                  ->color(),
              0xff445566);

    // The list font from the font panel.
    std::static_pointer_cast<platform::Button>(page->packetForKey("ListFont")->control)->sendAction();
    auto& fonts = platform::FontManager::sharedFontManager();
    // The font manager is shared, so the ListFont button has to act first for the chosen size to
    // reach the list font.
    fonts.panelChoseSize(18);
    EXPECT_EQ(list->listPointFontSize, 18);
    // Header and list font sizes are separate fields; the header stays at 14 while the list goes
    // to 18.
    EXPECT_EQ(list->headerPointFontSize, 14);
}

// ----------------------------------------------------------------------------------------------- label

struct LabelState {
    // Filled by position in takeLabel, so the two must be changed together. The mask is recorded
    // whole, because several rows of the page each own only some of its bits.
    std::string title, font;
    double size;
    int64_t mask;
    bool system;
    xviews::XLabelViewColor colours;
    std::string describe() const {
        return fmt::format("{} {}/{} m{:x} {} [{}]", title, font, size, mask, system, words(colours));
    }
};

LabelState takeLabel(xviews::XLabelView& l) {
    return {l.title, l.stringFontName, l.pointFontSize, l.styleMask, l.useSystemColorScheme, l.labelColor};
}

// One integer holds the background, border, both alignments and the automatic font size, so the
// point of the table is that each row replaces its own bits and leaves the others as they were.
TEST(DesignerPages, TheLabelPageEditsEachFieldOfTheMaskAlone) {
    InspectorPages d;
    const Packet p = d.dropped("XLabel", {120, 80});
    auto label = p ? std::dynamic_pointer_cast<xviews::XLabelView>(p->object()) : nullptr;
    ASSERT_TRUE(label);
    auto page = d.page<designer::XLabelObjectPropertyView>();
    ASSERT_TRUE(page);
    label->useSystemColorScheme = false;
    // The values are given in member order: foreground, background, border. The first and last are
    // the loads expected by the Foreground and BorderColor cases.
    label->labelColor = {0xff000000, 0xffeeeeee, 0xff888888};
    // Background on, top border, right aligned, bottom aligned vertically, automatic font size.
    label->styleMask = 0x4 | 0x10 | 0x100 | 0x1000 | 0x20000;

    using S = LabelState;
    // The mask builds up through the table: 0x21114 at the start, 0x1114 without automatic size,
    // 0x1110 without background, 0x1210 when centred, 0x2210 and then 0x210 from the two vertical
    // edits, and 0x2C0 with the new border. The vertical field is read four bits lower, so 0x1000
    // loads as 0x100.
    const std::vector<Case<S>> cases = {
        {"Text", std::string("Label"), std::string("价格"), [](S& s) { s.title = "价格"; }},
        {"LabelAutoSizeFont", 0x20000, 0, [](S& s) { s.mask &= ~int64_t{0x20000}; }},
        {"Foreground", 0xff000000, 0xff0000ff, [](S& s) { s.colours.foreground = 0xff0000ff; }},
        {"BorderColor", 0xff888888, 0xff00ff00, [](S& s) { s.colours.borderColor = 0xff00ff00; }},
        // Background off, then an alignment: the background stays off.
        {"DrawBackground", 0x4, 0, [](S& s) { s.mask &= ~int64_t{0x4}; }},
        {"HAlignment", 0x100, 1, [](S& s) { s.mask = (s.mask & ~int64_t{0xF00}) | 0x200; }},
        // The vertical field shows in the control's place and is written to its own bits.
        {"VAlignment", 0x100, 1, [](S& s) { s.mask = (s.mask & ~int64_t{0xF000}) | 0x2000; }},
        {"VAlignment", 0x200, 0, [](S& s) { s.mask &= ~int64_t{0xF000}; }},
        {"Border", 0x10, 0xC0, [](S& s) { s.mask = (s.mask & ~int64_t{0xF0}) | 0xC0; }},
        {"UseSystemColorScheme", 0, 1, [](S& s) { s.system = true; }},
    };
    runCases<S>(d, p, *label, *page, cases, &takeLabel);
    // Both vertical edits and the border edit came after the horizontal one, and the centred value
    // 0x200 must have survived them.
    EXPECT_EQ(label->styleMask & 0xF00, 0x200);
}

// ------------------------------------------------------------------------------------ text view, edit

struct TextState {
    // Serves both the text view and the edit. It mixes what the view stores, such as mask and
    // colours, with what its inner control really has, so a row that updates only one side is
    // noticed.
    std::string text, font;
    double size;
    bool editable, background, border, system;
    int64_t mask;
    xviews::XTextViewColor colours;
    int alignment;
    std::string describe() const {
        return fmt::format("{} {}/{} e{} b{} r{} s{} m{:x} [{}] a{}", text, font, size, editable, background,
                           border, system, mask, words(colours), alignment);
    }
};

TextState takeText(xviews::XTextViewBase& v) {
    auto& t = v.textControl();
    // Null for an edit, which then reports its border through the control. For a text view the
    // border counts as on only when borderType is 2.
    auto* tv = dynamic_cast<xviews::XTextView*>(&v);
    // The background counts as drawn only if the view says so and the control also has a
    // background colour; either one missing gives false.
    return {t.stringValue(),
            t.font().familyName(),
            t.font().pointSize(),
            t.isEditable(),
            v.drawsBackground() && t.backgroundColor().has_value(),
            tv ? tv->borderType == 2 : t.isBordered(),
            v.useSystemColorScheme,
            v.styleMask,
            v.textviewColor,
            static_cast<int>(t.paragraphStyle().alignment)};
}

// Runs one state type over two kinds of view. Between the tables it checks that the multi-line
// text row commits when editing ends, while the edit's single-line row commits with Return.
TEST(DesignerPages, TheTextAndEditPagesWriteTheirControlAndKeepTheChosenColours) {
    InspectorPages d;
    const Packet tp = d.dropped("XTextView", {120, 100});
    auto textView = tp ? std::dynamic_pointer_cast<xviews::XTextView>(tp->object()) : nullptr;
    ASSERT_TRUE(textView);
    auto textPage = d.page<designer::XTextObjectPropertyView>();
    ASSERT_TRUE(textPage);
    // Taken before the table runs. No case there touches the text, so both the view and the page
    // must still have it afterwards.
    const std::string sample = textView->documentView()->string();
    const auto centre = static_cast<int>(platform::TextAlignment::kCenter);

    using S = TextState;
    const std::vector<Case<S>> textCases = {
        {"UseSystemColorScheme", 1, 0, [](S& s) { s.system = false; }},
        {"Editable", 1, 0, [](S& s) { s.editable = false; }},
        {"Foreground", 0xff000000, 0xff0000cc, [](S& s) { s.colours.foreground = 0xff0000cc; }},
        {"BorderColor", 0xff888888, 0xff00cc00, [](S& s) { s.colours.borderColor = 0xff00cc00; }},
        {"DrawBackground", 1, 0, [](S& s) { s.background = false; }},
        // A view with the bezel border loads as on; off is no border.
        {"DrawBorder", 1, 0, [](S& s) { s.border = false; }},
        {"HAlignment", 0, 1,
         [centre](S& s) {
             // An alignment edit has to change two things: the view's mask to 0x200 and the
             // control's paragraph style to centre. Expecting only one of them would fail the
             // comparison.
             s.mask = 0x200;
             s.alignment = centre;
         }},
    };
    // The view type is named explicitly because takeText takes the base class while the argument
    // is an XTextView; deduction would find two different types and fail to compile.
    runCases<S, xviews::XTextViewBase>(d, tp, *textView, *textPage, textCases, &takeText);
    EXPECT_EQ(textPage->getStringValue("Text").value_or(""), sample);

    // The text row goes to the view when its editing ends, not before.
    auto scroll = std::static_pointer_cast<platform::ScrollView>(textPage->packetForKey("Text")->control);
    // The row's control is the scroll view; the editor that takes the keys is its document view.
    auto editor = std::static_pointer_cast<platform::TextView>(scroll->documentView());
    d.window->makeFirstResponder(editor);
    // With the whole text selected, typing replaces it. Without this the sample would remain in
    // the editor and the final comparison would fail.
    editor->selectText();
    d.kit.backend().typeText(*d.window, "MA(CLOSE,5)");
    EXPECT_EQ(textView->documentView()->string(), sample);
    // Giving up the first responder is what ends the editing and writes the text. The Editable
    // case has already made the designed view read-only for its user, yet the inspector can still
    // change its text.
    d.window->makeFirstResponder(nullptr);
    EXPECT_EQ(textView->documentView()->string(), "MA(CLOSE,5)");

    // The chosen foreground is still the loaded colour when the view is selected again.
    d.reselect(tp);
    EXPECT_EQ(textPage->getColorValue("Foreground"), 0xff0000cc);

    // The drop selects the new edit, so the inspector changes to another page class and the page
    // has to be fetched again.
    const Packet ep = d.dropped("XEdit", {120, 300});
    auto edit = ep ? std::dynamic_pointer_cast<xviews::XEdit>(ep->object()) : nullptr;
    ASSERT_TRUE(edit);
    auto editPage = d.page<designer::XEditObjectPropertyView>();
    ASSERT_TRUE(editPage);
    const std::vector<Case<S>> editCases = {
        {"Text", std::string("文本编辑"), std::string("600000"), [](S& s) { s.text = "600000"; }},
        {"UseSystemColorScheme", 1, 0, [](S& s) { s.system = false; }},
        {"Background", 0xffffffff, 0xffccffff, [](S& s) { s.colours.background = 0xffccffff; }},
        {"DrawBorder", 1, 0, [](S& s) { s.border = false; }},
        {"Editable", 1, 0, [](S& s) { s.editable = false; }},
        {"HAlignment", 0, 2,
         [](S& s) {
             // Icon 2 stands for right and stores 0x100, while icon 1 stored 0x200 for centre: the
             // bit values do not rise with the icon order.
             s.mask = 0x100;
             s.alignment = static_cast<int>(platform::TextAlignment::kRight);
         }},
    };
    runCases<S, xviews::XTextViewBase>(d, ep, *edit, *editPage, editCases, &takeText);
    d.reselect(ep);
    EXPECT_EQ(editPage->getColorValue("Background"), 0xffccffff);
}

// ----------------------------------------------------------------------------------------------- group

struct GroupState {
    // Filled by position in takeGroup. The mask is kept raw, so the title bit appears here
    // inverted against the check box that controls it.
    std::string title;
    int64_t mask;
    bool system;
    xviews::XGroupViewColor colours;
    std::string describe() const {
        return fmt::format("{} m{:x} {} [{}]", title, mask, system, words(colours));
    }
};

GroupState takeGroup(xviews::XGroupView& g) {
    return {g.title, g.styleMask, g.useSystemColorScheme, g.groupColor};
}

// The title row is the special one: its check box is on when the bit is clear. Loading and writing
// must both invert, or the row would flip the title each time it is used.
TEST(DesignerPages, TheGroupPageHidesTheTitleWithItsInvertedBit) {
    InspectorPages d;
    const Packet p = d.dropped("XGroup", {150, 150});
    auto group = p ? std::dynamic_pointer_cast<xviews::XGroupView>(p->object()) : nullptr;
    ASSERT_TRUE(group);
    auto page = d.page<designer::XGroupObjectPropertyView>();
    ASSERT_TRUE(page);
    group->useSystemColorScheme = false;
    group->groupColor = {0xff000000, 0xffeeeeee, 0xff888888};
    using S = GroupState;
    // The first two cases work as a pair. The first sets bit 0x1, and the second can load 0 only
    // if that write reached the group; it then clears the bit again.
    const std::vector<Case<S>> cases = {
        // Off hides the title: bit 0x1 set; on clears it.
        {"ShowLabelName", 0x1, 0, [](S& s) { s.mask |= 0x1; }},
        {"ShowLabelName", 0, 1, [](S& s) { s.mask &= ~int64_t{0x1}; }},
        {"Text", std::string("Label"), std::string("行情"), [](S& s) { s.title = "行情"; }},
        {"DrawBackground", 0, 1, [](S& s) { s.mask |= 0x4; }},
        {"Background", 0xffeeeeee, 0xffddeeff, [](S& s) { s.colours.background = 0xffddeeff; }},
        {"Foreground", 0xff000000, 0xff0000ff, [](S& s) { s.colours.foreground = 0xff0000ff; }},
    };
    runCases<S>(d, p, *group, *page, cases, &takeGroup);
}

// ------------------------------------------------------------------------------------- strip and tabs

struct StripState {
    // The query flag has a field of its own beside the mask. Both use 0x800000, in the mask for
    // CanAdd, so they are printed apart as m and q.
    int64_t mask, fromSDB;
    bool system;
    std::string cmd;
    xviews::XToolBarColor colours;
    std::string describe() const {
        return fmt::format("m{:x} q{:x} {} {} [{}]", mask, fromSDB, system, cmd, words(colours));
    }
};

// A strip without a command and one with an empty command give the same state, which lets the
// table treat an unset DefaultCmd as an empty text.
StripState takeStrip(xviews::XToolBar& s) {
    return {s.styleMask, s.buttonsFromSDB, s.useSystemColorScheme, s.stringCmd.value_or(""), s.toolbarColor};
}

// Covers three things in turn: the packed mask, the rows that are shown only while buttons come
// from a query, and the x-action list that changes the strip's buttons directly.
TEST(DesignerPages, TheStripPageKeepsTheOtherFieldsAndRebuildsButtonsFromItsXActions) {
    InspectorPages d;
    const Packet p = d.dropped("XToolbar", {150, 60});
    auto strip = p ? std::dynamic_pointer_cast<xviews::XToolBar>(p->object()) : nullptr;
    ASSERT_TRUE(strip);
    auto page = d.page<designer::XToolBarObjectPropertyView>();
    ASSERT_TRUE(page);
    // The cases below write absolute masks, so this start value is a precondition. It reads as
    // mode 1, selected background 0x40, shape 1 at 0x1000 and arrangement 1 at 0x10000.
    ASSERT_EQ(strip->styleMask, 0x11041);
    const char* buttonRows[] = {"CanAdd", "DefaultCmd", "DefaultSend", "CanDelete"};
    // ButtonFromSDB is off at first, so these rows start hidden. Later checks ask the controls
    // themselves whether they are hidden.
    for (const char* key : buttonRows) EXPECT_TRUE(page->packetForKey(key)->isHide) << key;

    using S = StripState;
    // Order matters: CanAdd, DefaultCmd and CanDelete are worked only after ButtonFromSDB is on,
    // and the last case turns it off again. The mask goes from 0x43042 to 0x43002 and 0x43022,
    // then to 0x843022 and 0xC43022.
    const std::vector<Case<S>> cases = {
        // Mode keeps shape and arrangement; shape keeps mode and arrangement.
        {"Mode", 1, 2, [](S& s) { s.mask = 0x11042; }},
        {"Shape", 1, 3, [](S& s) { s.mask = 0x13042; }},
        {"Arrange", 1, 4, [](S& s) { s.mask = 0x43042; }},
        {"DrawSelectedBackground", 0x40, 0, [](S& s) { s.mask &= ~int64_t{0x40}; }},
        {"DrawBackground", 0, 1, [](S& s) { s.mask |= 0x20; }},
        {"UseSystemColorScheme", 1, 0, [](S& s) { s.system = false; }},
        {"MouseBackground", strip->toolbarColor.mouseBackground, 0xff123456,
         [](S& s) { s.colours.mouseBackground = 0xff123456; }},
        {"ButtonFromSDB", 0, 1, [](S& s) { s.fromSDB = 0x800000; }},
        {"CanAdd", 0, 1, [](S& s) { s.mask |= 0x800000; }},
        {"CanDelete", 0, 1, [](S& s) { s.mask |= 0x400000; }},
        {"DefaultCmd", std::string(), std::string("600000"), [](S& s) { s.cmd = "600000"; }},
        {"ButtonFromSDB", 0x800000, 0, [](S& s) { s.fromSDB = 0; }},
    };
    runCases<S>(d, p, *strip, *page, cases, &takeStrip);
    for (const char* key : buttonRows) EXPECT_TRUE(page->packetForKey(key)->control->isHidden()) << key;
    // Switching the flag back on must show the four controls at once, without selecting the strip
    // again.
    d.set(*page, "ButtonFromSDB", 1);
    for (const char* key : buttonRows) EXPECT_FALSE(page->packetForKey(key)->control->isHidden()) << key;

    // Adding a send x-action in the list gives the strip a third button at once; the page grows.
    auto table = std::static_pointer_cast<designer::ZEUIDesignedObjectSDBActionView>(
        page->packetForKey("XActions")->control);
    // The icon numbers used below depend on there being exactly two x-actions, so the test stops
    // here if there are not.
    ASSERT_EQ(strip->getButtonsCount(), 2);
    const double before = page->frame().height();
    // The icon's rectangle is in the table's own coordinates and survives scrolling, but its place
    // in the window does not. That is why the conversion comes after the scroll and the display.
    const auto clickIcon = [&](int64_t n) {
        const Rect icon = table->getIconRectAtIndex(n);
        table->scrollRectToVisible(icon);
        d.window->displayIfNeeded();
        d.kit.backend().click(*d.window, d.inWindow(*table, {icon.midX(), icon.midY()}));
    };
    // With two entries, icon 2 is the one that adds. The index is only valid for this count, and a
    // click on icon 0 removes an entry instead.
    clickIcon(2);
    EXPECT_EQ(strip->getButtonsCount(), 3);
    EXPECT_EQ(strip->getButtonTitleAtIndex(2).value_or(""), "新增项目");
    EXPECT_GT(page->frame().height(), before);
    // Deleting the first leaves the other two, in order.
    clickIcon(0);
    // "日线" was the second button and moves to index 0; the added one moves from 2 to 1. The count
    // is asserted first because the titles are read by index.
    ASSERT_EQ(strip->getButtonsCount(), 2);
    EXPECT_EQ(strip->getButtonTitleAtIndex(0).value_or(""), "日线");
    EXPECT_EQ(strip->getButtonTitleAtIndex(1).value_or(""), "新增项目");

    // The query button brings up the query page and changes nothing on the strip.
    const auto state = takeStrip(*strip).describe();
    std::static_pointer_cast<platform::Button>(page->packetForKey("SDB")->control)->sendAction();
    // The button must change which inspector page is active; the unchanged description of the
    // strip then shows that opening the query had no side effect on it.
    EXPECT_EQ(d.utility->activeButton()->key.value_or(""), "SDB");
    EXPECT_EQ(takeStrip(*strip).describe(), state);
}

// Uses two containers, with one tab and with three, because the number of title rows has to follow
// the selected container in both directions.
TEST(DesignerPages, TheTabPageHasOneTitleRowPerTabAndRenamesTabsAndPages) {
    InspectorPages d;
    const Packet small = d.dropped("XTab", {140, 120});
    auto one = small ? std::dynamic_pointer_cast<xviews::XTabView>(small->object()) : nullptr;
    ASSERT_TRUE(one);
    // The tab is added behind the page's back while the container is selected; its title row is
    // checked only after the container has been selected again.
    one->addTab();
    const Packet big = d.dropped("XTab", {500, 120});
    auto three = big ? std::dynamic_pointer_cast<xviews::XTabView>(big->object()) : nullptr;
    ASSERT_TRUE(three);
    for (int i = 0; i < 3; ++i) three->addTab();
    three->toolBar->useSystemColorScheme = false;
    // The three tabs were added after the drop had already selected the container, so the page
    // must be reloaded before its title rows are counted.
    d.reselect(big);
    auto page = d.page<designer::XTabObjectPropertyView>();
    ASSERT_TRUE(page);
    // The first title row starts at this height, and the next ones follow 24 apart: with three
    // tabs they lie at y, y + 24 and y + 48, each 20 high.
    const double y = page->buttonInformationY;
    for (int n = 1; n <= 3; ++n) {
        auto row = page->packetForKey(fmt::format("tab{}", n));
        ASSERT_TRUE(row) << n;
        EXPECT_EQ(row->label.value_or(""), fmt::format("标签{}", n));
        EXPECT_EQ(row->rect, (Rect{0, y + 24.0 * (n - 1), 220, 20}));
        EXPECT_EQ(page->getStringValue(row->key), three->toolBar->getButtonTitleAtIndex(n - 1));
    }
    // A title edit renames the tab and its page record; the other tabs keep theirs.
    auto second = std::dynamic_pointer_cast<xbase::ZEUIDesignObjectPacket>(
        three->toolBar->getButtonPacketAtIndex(1)->addationalObject);
    // Each tab keeps its page record in the button's additional object. The rename below has to
    // reach both, the button title and the record's name.
    ASSERT_TRUE(second);
    const auto first = three->toolBar->getButtonTitleAtIndex(0);
    d.set(*page, "tab2", std::string("分时"));
    EXPECT_EQ(three->toolBar->getButtonTitleAtIndex(1).value_or(""), "分时");
    EXPECT_EQ(second->stringObjectName.value_or(""), "分时");
    EXPECT_EQ(three->toolBar->getButtonTitleAtIndex(0), first);

    // The container's own rows and the strip's.
    const int64_t stripMask = three->toolBar->styleMask;
    // From here on two masks are involved: the container's own and the one of the strip inside it.
    // The container already has 32, so the background bit makes it 0x30.
    d.set(*page, "DrawTabViewBackground", 1);
    EXPECT_EQ(three->styleMask, 32 | 0x10);
    d.set(*page, "TabViewBackground", 0xff203040);
    EXPECT_EQ(three->tabColor.background, 0xff203040);
    d.set(*page, "Alignment", 2);
    EXPECT_EQ(three->getTabPosition(), 2);
    // The tab position sits in the low bits of the container's mask, which becomes 0x32; the
    // earlier bits 32 and 0x10 must stay.
    EXPECT_EQ(three->styleMask, 2 | 32 | 0x10);
    d.set(*page, "Shape", 4);
    // Shape belongs to the strip, not the container: index 4 is stored as 0x4000 in the 0xF000
    // field, and the strip's other bits must equal those saved before the edits.
    EXPECT_EQ(three->toolBar->styleMask, (stripMask & ~int64_t{0xF000}) | 0x4000);

    // The container with one tab drops the surplus rows.
    d.reselect(small);
    // The page pointer was fetched for the three-tab container and is not fetched again. One page
    // object serves both containers, so rows left from the earlier selection have to be removed.
    EXPECT_EQ(page->buttonCount, 1);
    EXPECT_TRUE(page->packetForKey("tab1"));
    EXPECT_FALSE(page->packetForKey("tab2"));
    EXPECT_FALSE(page->packetForKey("tab3"));
}

// Draws a whole page, as the inspector shows it when tall enough, into a picture of its own.
TEST(DesignerPages, EveryPageDrawsAndARestyledListAndLabelShowTheirColours) {
    // First drops each kind of view and draws its page to a file, then restyles the label and the
    // list through their pages and reads the resulting colours from the window.
    InspectorPages d;
    struct Drop {
        const char* title;
        Point at;
        const char* png;
    };
    // The label comes last on purpose or not, but the code after the loop needs it there: it
    // expects the label's page to be the one still shown.
    const Drop drops[] = {
        {"XBrowser", {620, 300}, "page-browser.png"}, {"XGroup", {620, 60}, "page-group.png"},
        {"XTextView", {440, 300}, "page-text.png"},   {"XEdit", {440, 40}, "page-edit.png"},
        {"XToolbar", {440, 80}, "page-toolbar.png"},  {"XTab", {300, 360}, "page-tab.png"},
        {"XList", {100, 150}, "page-list.png"},       {"XLabel", {300, 40}, "page-label.png"},
    };
    Packet label, list;
    for (const auto& drop : drops) {
        const Packet p = d.dropped(drop.title, drop.at);
        ASSERT_TRUE(p) << drop.title;
        auto page = d.page<ZEUIDesignObjectView>();
        ASSERT_TRUE(page) << drop.title;
        // The page must be of the class that the packet names for its properties. The comparison
        // is by class name, and a packet without such a class gives an empty name.
        EXPECT_EQ(page->objectClass().name(), p->propertyClass ? p->propertyClass->name() : "") << drop.title;
        d.window->displayIfNeeded();
        renderPage(*page, std::string("designer-pages/") + drop.png);
        if (std::string(drop.title) == "XList") list = p;
        if (std::string(drop.title) == "XLabel") label = p;
    }
    // Holds only while XLabel is the last entry of the drops table, since each drop replaces the
    // shown page.
    EXPECT_TRUE(d.page<designer::XLabelObjectPropertyView>());
    auto labelView = std::dynamic_pointer_cast<xviews::XLabelView>(label->object());
    auto labelPage = d.page<designer::XLabelObjectPropertyView>();
    d.set(*labelPage, "UseSystemColorScheme", 0);
    d.set(*labelPage, "DrawBackground", 1);
    // Colours are written as alpha, blue, green, red from the highest byte down, so d0 in the
    // lowest byte is red.
    d.set(*labelPage, "Background", 0xff0000d0);  // red
    d.set(*labelPage, "Foreground", 0xffffffff);
    d.set(*labelPage, "HAlignment", 1);
    d.set(*labelPage, "Border", 0xF0);

    // The list was dropped earlier and is only selected here, which brings its page back. Setting
    // rows before this line would still work on the label.
    d.canvas->setSelectedObjectPacket(list);
    auto listView = std::dynamic_pointer_cast<xviews::XListView>(list->object());
    auto listPage = d.page<designer::XListObjectPropertyView>();
    ASSERT_TRUE(listPage);
    d.set(*listPage, "UseSystemColorScheme", 0);
    d.set(*listPage, "HeaderBackground", 0xff00a000);  // green
    // With alternating rows off, the list area has one plain background, so the pixel read near
    // its bottom does not depend on which row lies there.
    d.set(*listPage, "AlternatingBackground", 0);
    d.set(*listPage, "ListBackground", 0xffd0e0ff);
    d.canvas->setSelectedObjectPacket(nullptr);
    d.window->displayIfNeeded();
    d.render("designer-pages/restyled-panel.png");

    const Rect lf = labelView->bounds();
    // The point lies 6 in from the left edge at half height, past the border and to the left of
    // the centred text, so it must show the plain background.
    EXPECT_EQ(d.pixel(*labelView, {lf.x() + 6, lf.midY()}), opaque(0xff0000d0));
    const Rect header = listView->rectHeader();
    // An empty header would put the sampled point outside it, and the colour comparison would say
    // nothing about the header.
    ASSERT_GT(header.height(), 0);
    EXPECT_EQ(d.pixel(*listView, {header.x() + 3, header.midY()}), opaque(0xff00a000));
    const Rect rows = listView->rectList();
    // Taken 30 from the right and 3 above the bottom of the list area. 0xffd0e0ff has red ff,
    // green e0 and blue d0.
    EXPECT_EQ(d.pixel(*listView, {rows.maxX() - 30, rows.maxY() - 3}), opaque(0xffd0e0ff));
}

// Goes through six kinds of view on one surface and uses the shared font panel for each. The panel
// must act on the view whose font button was pressed last.
TEST(DesignerPages, TheFontPanelSetsTheFontOfTheShownViewOnly) {
    InspectorPages d;
    // This local type hides the Case template of the test kit inside this test; it describes a
    // drop and how to read that view's font size.
    struct Case {
        const char* title;
        Point at;
        const char* key;
        std::function<double(platform::Object&)> size;
    };
    // Each reader casts by reference, so an object of another class throws std::bad_cast instead
    // of giving a wrong size. The views keep the size in different places, which is why a function
    // is stored for each.
    const Case cases[] = {
        {"XLabel",
         {300, 40},
         "Font",
         [](platform::Object& v) { return dynamic_cast<xviews::XLabelView&>(v).pointFontSize; }},
        {"XGroup",
         {620, 60},
         "Font",
         [](platform::Object& v) { return dynamic_cast<xviews::XGroupView&>(v).pointFontSize; }},
        {"XToolbar",
         {440, 80},
         "ButtonFont",
         [](platform::Object& v) {
             return static_cast<double>(dynamic_cast<xviews::XToolBar&>(v).pointFontSize);
         }},
        {"XTab",
         {300, 360},
         "ButtonFont",
         [](platform::Object& v) {
             // A tab container's button font is that of the strip inside it.
             return static_cast<double>(dynamic_cast<xviews::XTabView&>(v).toolBar->pointFontSize);
         }},
        {"XEdit",
         {440, 40},
         "Font",
         [](platform::Object& v) {
             return dynamic_cast<xviews::XEdit&>(v).textControl().font().pointSize();
         }},
        {"XTextView",
         {440, 300},
         "Font",
         [](platform::Object& v) {
             return dynamic_cast<xviews::XTextView&>(v).textControl().font().pointSize();
         }},
    };
    // Runs in step with the cases: earlier[i] is the object made from cases[i], which lets the
    // loops below pick the right reader by index.
    std::vector<Packet> earlier;
    for (const auto& c : cases) {
        const Packet p = d.dropped(c.title, c.at);
        // If a drop makes nothing, the canvas may still return the previous selection. Comparing
        // with the last packet catches that, so the test cannot go on with an old view.
        ASSERT_TRUE(p && (earlier.empty() || p != earlier.back())) << c.title;
        auto page = d.page<ZEUIDesignObjectView>();
        ASSERT_TRUE(page) << c.title;
        std::vector<double> kept;
        for (size_t i = 0; i < earlier.size(); ++i) kept.push_back(cases[i].size(*earlier[i]->object()));
        // The button has to come before the size, since the manager is shared and the press
        // decides whose font is changed.
        std::static_pointer_cast<platform::Button>(page->packetForKey(c.key)->control)->sendAction();
        platform::FontManager::sharedFontManager().panelChoseSize(21);
        EXPECT_EQ(c.size(*p->object()), 21) << c.title;
        // The size is checked on the object and on the page, because the page keeps its own loaded
        // value and must follow the panel too.
        EXPECT_EQ(page->getFontSize(c.key), 21) << c.title;
        // The views shown before keep theirs.
        for (size_t i = 0; i < earlier.size(); ++i)
            EXPECT_EQ(cases[i].size(*earlier[i]->object()), kept[i]) << c.title << ", " << cases[i].title;
        // Added only after the checks, so the loop above compares the views from earlier passes
        // and not the one just changed.
        earlier.push_back(p);
    }
}

}  // namespace
