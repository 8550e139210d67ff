/*
 * Checks the value classes that turn attribute text into objects and back: icons, state texts and
 * keyword types. Icon texts are read, written and read again, first through the class's own
 * functions and then through setPropertyValue on a small Cell class. The same Cell is the target
 * to which a ZEUIStateInfo applies the text of a state, which shows the fallbacks between states
 * and what happens when a property is unknown or its setter throws.
 */
#include <gtest/gtest.h>

#include "platform/object/ClassBuilder.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEBaseDefine.h"
#include "widgets/ZEIcon.h"
#include "widgets/ZEUIStateInfo.h"

namespace widgets {
namespace {

TEST(ValueTypesTest, IconTextsReadItemsTheyKnow) {
    struct Case {
        const char* text;
        platform::Rect source;
        platform::Size size;
        int64_t space;
        uint8_t pos;
    };
    // The position numbers seen here are left 0, right 3, TopLeft 5 and rightbottom 8. An item
    // with the wrong number of values, an unknown word or a non-number leaves its field at zero
    // and does not spoil the other items.
    const Case cases[] = {
        {"source:1 2 16 16;icon-size:12 14;space-text:4;icon-pos:TopLeft", {1, 2, 16, 16}, {12, 14}, 4, 5},
        {" source: 1  2 3 4 ; icon-size: 5 6 ; space-text: 7 ; icon-pos: left", {1, 2, 3, 4}, {5, 6}, 7, 0},
        {"source:0 0 16;icon-size:1;icon-pos:middle", {}, {}, 0, 0},   // wrong counts, unknown word
        {"ICON-POS:bottom-right;icon-pos:right;;bogus:1", {}, {}, 0, 3},  // the later item wins
        {"icon-pos:rightbottom;space-text:x", {}, {}, 0, 8},
        {"source:", {}, {}, 0, 0},
        {"", {}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto icon = ZEIcon::objectWithPropVal(c.text).objectAs<ZEIcon>();
        // ASSERT, because the checks below dereference the icon; even an empty text must give one.
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->source, c.source);
        EXPECT_EQ(icon->sizeIcon.width, c.size.width);
        EXPECT_EQ(icon->sizeIcon.height, c.size.height);
        EXPECT_EQ(icon->space, c.space);
        EXPECT_EQ(icon->relativePos, c.pos);
        // Written and read back: the same icon.
        auto text = ZEIcon::stringWithPropVal(Value(icon));
        auto again = ZEIcon::objectWithPropVal(*text).objectAs<ZEIcon>();
        // The first written text is compared with the second, not with the input, since the
        // input's letter case, spacing and skipped items do not survive in the fields.
        EXPECT_EQ(ZEIcon::stringWithPropVal(Value(again)), text);
        EXPECT_EQ(again->relativePos, c.pos);
    }
    auto icon = std::make_shared<ZEIcon>("source:0.5 1 2 3;icon-size:16 16;space-text:-2;icon-pos:left-bottom");
    EXPECT_EQ(ZEIcon::stringWithPropVal(Value(icon)),
              "source:0.5 1 2 3;icon-size:16 16;space-text:-2;icon-pos:left-bottom");
    // 9 has no position word, so the item is written with nothing after the colon.
    icon->relativePos = 9;
    EXPECT_EQ(ZEIcon::stringWithPropVal(Value(icon)), "source:0.5 1 2 3;icon-size:16 16;space-text:-2;icon-pos:");
    // An empty value is written as "nil", while an object of another class gives no text at all.
    EXPECT_EQ(ZEIcon::stringWithPropVal(Value()), "nil");
    EXPECT_EQ(ZEIcon::stringWithPropVal(Value(std::make_shared<ZEUIStateInfo>())), std::nullopt);
    // Made by class name, as the icon registry does.
    EXPECT_TRUE(std::dynamic_pointer_cast<ZEIcon>(platform::Class::createNamed("ZEIcon")));
}

class Cell : public platform::Object {
    HX_OBJECT(platform::Object)
    std::optional<std::string> caption;
    std::shared_ptr<ZEIcon> icon;
};
// The setter of "exploding" throws for any text, which gives the state test a property that fails
// rather than refuses.
HX_CLASS(Cell) {
    c.declare({
        property("caption", &Cell::caption),
        property("icon", &Cell::icon),
        property(
            "exploding", [](Cell&) { return std::string(); },
            [](Cell&, const std::string&) { throw std::runtime_error("boom"); }),
    });
}

// The property holds a ZEIcon pointer but is given a text, so the text has to be turned into an
// icon on the way in. Items not named in it read back as zeros.
TEST(ValueTypesTest, IconAttributeConvertsThroughItsValueClass) {
    Cell cell;
    EXPECT_TRUE(setPropertyValue(cell, Value("icon-pos:top;space-text:3"), "icon"));
    ASSERT_TRUE(cell.icon);
    EXPECT_EQ(cell.icon->relativePos, 2);
    EXPECT_EQ(getPropertyValueForName(cell, "icon").stringValue(), "source:0 0 0 0;icon-size:0 0;space-text:3;icon-pos:top");
}

TEST(ValueTypesTest, StateInfoAppliesTheTextOfAStateWithFallbacks) {
    ZEUIStateInfo info;
    info.prop = "caption";
    info.normal = "N";
    info.selected = "S";
    // An empty text counts as none: no state in the table below applies it, and the states without
    // a text of their own fall back to normal.
    info.hover = "";
    struct Case {
        uint8_t state;
        const char* applied;
    };
    // States 4, 5 and 6 fall back to selected; the others, including the unknown 9, fall back to
    // normal.
    const Case cases[] = {{0, "N"}, {1, "N"}, {2, "N"}, {3, "N"}, {4, "S"}, {5, "S"}, {6, "S"}, {9, "N"}};
    Cell cell;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.state));
        EXPECT_TRUE(info.setObject(cell, c.state));
        EXPECT_EQ(cell.caption, c.applied);
    }
    // State 5 now has its own text and no longer needs selected, which is cleared to push state 6
    // one step further down.
    info.selectedhover = "SH";
    info.selected.reset();
    info.disabled = "D";
    EXPECT_TRUE(info.setObject(cell, 5));
    EXPECT_EQ(cell.caption, "SH");
    EXPECT_TRUE(info.setObject(cell, 6));  // neither selectedpushed nor selected
    EXPECT_EQ(cell.caption, "N");
    EXPECT_TRUE(info.setObject(cell, 0));
    EXPECT_EQ(cell.caption, "D");
    // With no normal text, state 1 empties the caption instead of leaving the "D" applied just
    // before.
    info.normal.reset();
    EXPECT_TRUE(info.setObject(cell, 1));  // state 1 applies normal, even none
    EXPECT_EQ(cell.caption, std::nullopt);
    info.prop = "nosuchproperty";
    EXPECT_TRUE(info.setObject(cell, 1));  // refused, not failed
    info.prop = "exploding";  // a setter that fails: caught and answered no
    EXPECT_FALSE(info.setObject(cell, 1));
    // Its fields are the attributes of a "uistate" element.
    auto made = std::dynamic_pointer_cast<ZEUIStateInfo>(platform::Class::createNamed("ZEUIStateInfo"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(setPropertyValue(*made, Value("H"), "selectedhover"));
    EXPECT_EQ(made->selectedhover, "H");
}

// Words are matched without regard to letter case. The default-made line and state types already
// answer to their first predicate, without any text being read.
TEST(ValueTypesTest, KeywordPredicates) {
    EXPECT_TRUE(ZETextAlignType::objectWithPropVal("CENTER").objectAs<ZETextAlignType>()->isCenter());
    EXPECT_TRUE(ZETextAlignType(2).isFar());
    EXPECT_TRUE(ZELineType().isSoldLine());
    EXPECT_TRUE(ZETreeShownType::objectWithPropVal("navigation").objectAs<ZETreeShownType>()->isNavigation());
    EXPECT_TRUE(ZEUIStateType().isNormal());
    EXPECT_TRUE(ZEUIStateType::objectWithPropVal("selectedHOVER").objectAs<ZEUIStateType>()->isSelectedHover());
}

}  // namespace
}  // namespace widgets
