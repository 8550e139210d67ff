// The colour edit: its text and swatch, the chooser opened only by a double click, and a pick written
// back as "#AARRGGBB" in upper case with the target told; a rendered edit.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <optional>

#include "../platform/ui/UiTestSupport.h"
#include "containers/ZEUIColorEdit.h"
#include "controls/ZEUILabel.h"
#include "platform/graphics/Bitmap.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Event.h"
#include "xbase/XShellServices.h"
#include "xbase/ZEUIColorWell.h"
#include "tests/kit/StandIn.h"

namespace containerstest {

// Receives the edit's action: the selector "edited:" passed to setTarget reaches the method
// registered below, so told counts how often the edit reported a change.
class EditTarget : public platform::Object {
    HX_OBJECT(platform::Object)
    int told = 0;
};
HX_CLASS(EditTarget) {
    c.declare({
        method("edited:", [](EditTarget& t, std::shared_ptr<platform::Object>) { ++t.told; }),
    });
}

namespace {

using containers::ZEUIColorEdit;
using platform::Color;
using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;

class Shell : public xbase::XShellServices {
  public:
    std::shared_ptr<platform::View> content;
    int shown = 0;
    void addObjectCallback(const std::shared_ptr<platform::Object>&, const std::string&, int64_t) override {}
    void removeObject(const platform::Object*) override {}
    // Records the view in place of showing a popover. The count tells "not opened" from "opened
    // once", and the shared pointer keeps the content alive for the checks.
    void showPopoverWithView(const std::shared_ptr<platform::View>&, const std::shared_ptr<platform::View>& c, Edge,
                             double, double, const Rect&) override {
        content = c;
        ++shown;
    }
    void closeSharedPopover() override {}
    int64_t colorScheme() const override { return 0; }
};

class ColorEdit : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        shellStandIn.emplace(&shell);
        edit = std::make_shared<ZEUIColorEdit>();
        edit->setFrame(Rect(0, 0, 140, 26));
    }
    void TearDown() override {
        // Taken out before the base class tears down, while shell still exists.
        shellStandIn.reset();
        HeadlessTest::TearDown();
    }
    std::optional<Color> swatch() const { return edit->colorWell()->appearance().backcolor; }
    Shell shell;
    std::optional<kit::StandIn<xbase::XShellServices>> shellStandIn;
    std::shared_ptr<ZEUIColorEdit> edit;
};

TEST_F(ColorEdit, TextAndSwatch) {
    struct Case {
        const char* text;
        std::optional<uint32_t> swatch;  // the swatch after the text, none: unchanged since the last
    };
    // The rows run in order on one edit, so a row can depend on those before it: "#12345" expects
    // the colour left by "#8F00". toInt puts red in the low byte, so "#8F00" widens to alpha 88,
    // red FF and gives 0x880000FF, and "#FF336699" gives 0xFF996633.
    const Case cases[] = {
        {"#F00", std::nullopt},              // under 5 characters: the label only
        {"#8F00", 0x880000FFu},              // ARGB
        {"#12345", 0x880000FFu},             // 5 hexadecimal digits read as no colour: kept
        {"#FF336699", 0xFF996633u},
    };
    for (const Case& c : cases) {
        edit->setColorHexString(std::string(c.text));
        EXPECT_EQ(*edit->label()->title(), c.text);
        if (c.swatch) {
            ASSERT_TRUE(swatch()) << c.text;
            EXPECT_EQ(swatch()->toInt(), *c.swatch) << c.text;
        } else {
            // Asks for no back colour at all, which holds while no earlier row has set one.
            EXPECT_FALSE(swatch()) << c.text;
        }
    }
}

TEST_F(ColorEdit, DoubleClickOpensAndAPickWritesUpperCaseArgb) {
    auto target = std::make_shared<EditTarget>();
    edit->setTarget(target, "edited:");
    edit->setColorHexString(std::string("#80112233"));
    // The last argument is the click count: 1 must leave the popover closed, 2 opens it.
    edit->mouseDown(Event::mouse(EventType::kLeftMouseDown, Point(30, 10), 0, 1));
    EXPECT_EQ(shell.shown, 0);
    edit->mouseDown(Event::mouse(EventType::kLeftMouseDown, Point(30, 10), 0, 2));
    ASSERT_EQ(shell.shown, 1);
    auto picker = xbase::ZEUIColorPicker::shared();
    EXPECT_EQ(shell.content, picker);
    EXPECT_EQ(picker->colorWell(), edit->hideColorWell());
    // Alpha 80, red 11, green 22, blue 33, with red in the low byte, read as 0x80332211.
    EXPECT_EQ(edit->hideColorWell()->color(), 0x80332211);
    auto panel = picker->colorPanel();
    panel->setMode(platform::ColorPanel::kCustomPalette);
    panel->pickColor(Color::fromRGB255(0x0A, 0xBC, 0xDE, 0xFF));
    EXPECT_EQ(*edit->colorHexString(), "#FF0ABCDE");
    EXPECT_TRUE(std::regex_match(*edit->colorHexString(), std::regex("#[0-9A-F]{8}")));
    // The count covers the whole test, so setting the text and the two clicks must not add to it.
    EXPECT_EQ(target->told, 1);
    EXPECT_EQ(swatch()->toInt(), 0xFFDEBC0Au);
    auto bitmap = edit->bitmapImageRepForCachingDisplayInRect(edit->bounds());
    ASSERT_TRUE(bitmap);
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "color-edit.png";
    EXPECT_TRUE(bitmap->writePNG(out));
    // The point lies near the left edge at half the edit's height of 26.
    EXPECT_EQ(bitmap->colorAt(12, 13).toInt(), 0xFFDEBC0Au);  // the swatch
}

}  // namespace
}  // namespace containerstest
