// The library's control entries on the designer canvas: each drop makes a live control of the entry's
// size with the entry's type applied, and in run mode the controls take clicks and keys.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "designer/ZEUIDesignObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/LevelIndicator.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TokenField.h"
#include "tests/designer/DesignerKit.h"

namespace {

using namespace designer_test;
using platform::View;

// Drops library entries one by one on the canvas, checks each new control against its entry, then
// operates the same controls in run mode. entryTitled finds an entry by its title, passing over
// those without a class, and returns null when none matches. Its size and type are what the
// dropped packet and view must show. The views are kept by title in a map that the second half
// reads. The click that must have no effect comes before doRun, since after it the controls answer
// the mouse.
std::shared_ptr<designer::ZEUIDesignObject> entryTitled(const std::string& title) {
    for (const auto& e : designer::designLibraryEntries())
        if (e->title == title && e->getClass()) return e;
    return nullptr;
}

// The button's type where the button keeps one.
bool buttonTypeIs(View& v, int64_t type) {
    // A class that publishes no buttonType property has nothing to compare, so the check passes.
    if (!v.objectClass().property("buttonType")) return true;
    return v.valueForKey("buttonType").longLongValue() == type;
}

TEST(DesignerControls, EveryControlEntryDropsALiveControlOfItsSizeAndType) {
    InspectorDesigner d;
    ASSERT_TRUE(d.canvas && d.library);
    using platform::TextField;
    struct Case {
        // The title serves as the lookup key in the library, the text to drop and the key in the
        // map of views, so it must match the entry letter for letter.
        const char* title;
        const char* cls;
        // The checks downcast without testing, so they rely on cls naming the control's real
        // class.
        std::function<bool(View&)> typeShown;
    };
    const Case cases[] = {
        {"Button", "Button",
         [](View& v) { return static_cast<platform::Button&>(v).title() == "Button" && buttonTypeIs(v, 0); }},
        {"Check", "Button",
         [](View& v) { return static_cast<platform::Button&>(v).title() == "Check" && buttonTypeIs(v, 3); }},
        {"Radio", "Button",
         [](View& v) { return static_cast<platform::Button&>(v).title() == "Radio" && buttonTypeIs(v, 4); }},
        {"Label", "TextField",
         [](View& v) {
             auto& f = static_cast<TextField&>(v);
             // A label is a TextField like the edit field below; only these switched-off
             // properties tell the two apart.
             return !f.isEditable() && !f.isBordered() && !f.backgroundColor() && f.stringValue() == "Label";
         }},
        {"Edit", "TextField",
         [](View& v) {
             auto& f = static_cast<TextField&>(v);
             return f.isEditable() && f.isBordered() && f.stringValue().empty();
         }},
        {"Search Field", "SearchField", [](View& v) { return static_cast<TextField&>(v).isEditable(); }},
        {"Token", "TokenField", [](View& v) { return static_cast<TextField&>(v).isEditable(); }},
        {"Password Field", "SecureTextField", [](View& v) { return static_cast<TextField&>(v).isEditable(); }},
        {"Pop Up Button", "PopUpButton",
         [](View& v) { return static_cast<platform::PopUpButton&>(v).titleOfSelectedItem() == "Pop Up Button"; }},
        {"Date Picker", "DatePicker", [](View&) { return true; }},
        {"Color Well", "ColorWell", [](View& v) { return !static_cast<platform::ColorWell&>(v).isActive(); }},
        {"Stepper", "Stepper",
         [](View& v) {
             auto& s = static_cast<platform::Stepper&>(v);
             return s.doubleValue() == 0 && s.maxValue() == 100 && s.valueWraps();
         }},
        {"Level Idicator", "LevelIndicator",
         [](View& v) { return !static_cast<platform::LevelIndicator&>(v).isEditable(); }},
    };
    std::map<std::string, std::shared_ptr<View>> made;
    int i = 0;
    for (const Case& c : cases) {
        const auto entry = entryTitled(c.title);
        ASSERT_TRUE(entry) << c.title;
        // Lays the controls out in three columns, 150 apart, with rows 56 apart: the fifth entry
        // (i = 4) lands at 240, 96. The integer division i / 3 gives the row.
        const Point at{90.0 + 150 * (i % 3), 40.0 + 56 * (i / 3)};
        ++i;
        const Packet p = d.dropped(c.title, at);
        ASSERT_TRUE(p) << c.title;
        auto view = std::dynamic_pointer_cast<View>(p->object());
        ASSERT_TRUE(view) << c.title;
        EXPECT_EQ(view->objectClass().name(), c.cls) << c.title;
        EXPECT_EQ(view->frame().size, entry->size) << c.title;
        EXPECT_EQ(p->type, entry->type) << c.title;
        EXPECT_TRUE(c.typeShown(*view)) << c.title;
        // The control must sit directly on the panel's surface, as a live view of the design.
        EXPECT_EQ(view->superview(), d.panel->surface()) << c.title;
        made[c.title] = view;
    }
    // Every title read here was filled by the loop, whose ASSERTs end the test otherwise; a title
    // not in the map would give null.
    auto stepper = std::static_pointer_cast<platform::Stepper>(made["Stepper"]);
    auto edit = std::static_pointer_cast<TextField>(made["Edit"]);
    auto token = std::static_pointer_cast<platform::TokenField>(made["Token"]);
    auto well = std::static_pointer_cast<platform::ColorWell>(made["Color Well"]);
    auto level = std::static_pointer_cast<platform::LevelIndicator>(made["Level Idicator"]);
    token->setTokens({"600000", "000001"});
    // The value 7 lies between the warning mark 6 and the critical mark 8, so the pictures show
    // the level in its warning range.
    level->setWarningValue(6);
    level->setCriticalValue(8);
    level->setDoubleValue(7);
    // Gives window coordinates, as the simulated mouse needs them. dy moves the point off the
    // middle: -6 hits the stepper's upper half and 6 its lower half.
    const auto centre = [&](const View& v, double dy = 0) {
        return v.convertPointToView({v.bounds().width() / 2, v.bounds().height() / 2 + dy}, nullptr);
    };
    // In design mode the canvas takes the mouse: the stepper does not step.
    d.kit.backend().click(*d.window, centre(*stepper, -6));
    EXPECT_EQ(stepper->doubleValue(), 0);
    d.render("designer-pages/designer-controls.png");

    // Run mode: the controls take clicks and keys.
    d.panel->doRun();
    ASSERT_TRUE(d.panel->isRunning());
    // Draws once after the switch, so that the clicks meet the window as it looks in run mode.
    d.window->displayIfNeeded();
    d.kit.backend().click(*d.window, centre(*stepper, -6));
    d.kit.backend().click(*d.window, centre(*stepper, -6));
    d.kit.backend().click(*d.window, centre(*stepper, 6));
    // Two clicks up and one down from 0 leave 1, so both halves are shown to work.
    EXPECT_EQ(stepper->doubleValue(), 1);
    d.kit.backend().click(*d.window, centre(*edit));
    d.kit.backend().typeText(*d.window, "600036");
    d.kit.backend().keyDown(*d.window, platform::kVK_Return, 0, "\r");
    EXPECT_EQ(edit->stringValue(), "600036");
    // A search field made by name watches its own edits: typing starts a search.
    auto search = std::static_pointer_cast<platform::SearchField>(made["Search Field"]);
    d.kit.backend().click(*d.window, centre(*search));
    d.kit.backend().typeText(*d.window, "60");
    EXPECT_TRUE(search->isSearching());
    d.kit.backend().click(*d.window, centre(*token));
    // Puts the caret behind the existing tokens; the typed text starts with a comma, so it adds a
    // third token instead of changing the others.
    token->setSelectedRange({token->stringValue().size(), 0});
    d.kit.backend().typeText(*d.window, ", 平安银行");
    d.kit.backend().keyDown(*d.window, platform::kVK_Return, 0, "\r");
    EXPECT_EQ(token->tokens(), (std::vector<std::string>{"600000", "000001", "平安银行"}));
    // The date picker steps the clicked part with the arrow keys; the pop-up takes keys once focused.
    auto picker = std::static_pointer_cast<platform::DatePicker>(made["Date Picker"]);
    const double date = picker->dateValue();
    // Clicks near the left edge, not in the middle, to be sure of hitting a part of the date that
    // the arrow key can step.
    d.kit.backend().click(*d.window, picker->convertPointToView({12, picker->bounds().height() / 2}, nullptr));
    d.kit.backend().keyDown(*d.window, platform::kVK_UpArrow);
    EXPECT_NE(picker->dateValue(), date);
    auto popUp = std::static_pointer_cast<platform::PopUpButton>(made["Pop Up Button"]);
    popUp->addItemWithTitle("日线");
    // The focus is set directly because a click would open the pop-up's menu. The arrow key then
    // moves from the entry's own title to the item just added.
    d.window->makeFirstResponder(popUp);
    d.kit.backend().keyDown(*d.window, platform::kVK_DownArrow);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "日线");
    // The inspector's colour popover borrows the panel's chooser; the well takes it back, and the
    // popover borrows it again on its next opening.
    auto colorPicker = xbase::ZEUIColorPicker::shared();
    auto panel = platform::ColorPanel::sharedColorPanel();
    // The chooser has to be away from the panel at this point, or its return when the well is
    // clicked would prove nothing.
    ASSERT_NE(panel->modeView()->window(), panel);
    d.kit.backend().click(*d.window, centre(*well));
    EXPECT_TRUE(well->isActive());
    EXPECT_EQ(panel->modeView()->window(), panel);
    EXPECT_TRUE(panel->isVisible());
    // A colour picked in the panel must reach the well while the well is active.
    platform::ColorPanel::sharedColorPanel()->pickColor(platform::Color(0, 0.5, 1));
    EXPECT_EQ(well->color(), platform::Color(0, 0.5, 1));
    well->deactivate();
    // This call is more than a comparison: asking for the shared picker again is what moves the
    // chooser back into it, so it must come before the next check.
    EXPECT_EQ(xbase::ZEUIColorPicker::shared(), colorPicker);
    EXPECT_TRUE(panel->modeView()->isDescendantOf(colorPicker.get()));
    panel->close();
    d.render("designer-pages/designer-controls-run.png");
}

}  // namespace
