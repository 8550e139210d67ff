// The platform's own classes seen through the object model: made by name, set from attribute texts,
// observed without hand-written brackets, and acting through target and action.

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/PlatformClasses.h"
#include "platform/layer/Layer.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/ValueCoding.h"
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "object/ValuePrint.h"

using namespace platform;
using namespace platform::testing;

namespace {

// A view that takes actions, for the responder chain.
class ActionSink : public View {
    HX_OBJECT(View)

    std::vector<std::string> received;
    // Lets `makeFirstResponder(sink)` succeed, so that an action sent without a target has a
    // responder to start from.
    bool acceptsFirstResponder() const override { return true; }
};

// Counts notices whatever their key, so one counter can watch several properties and the test
// compares the sum. It is handed to `addObserver` by reference, so each test takes it off again
// before it is destroyed.
class Counter : public Object {
  public:
    int notices = 0;
    void observeValueForKeyPath(const std::string&, Object*, const KeyValueChange&, void*) override { ++notices; }
};

}  // namespace

// Ties the text "buttonPressed:" to the lambda, which is how a control holding only that action
// string reaches this class. The test file calls the method nowhere directly.
HX_CLASS(ActionSink) {
    c.declare({
        method("buttonPressed:",
               [](ActionSink& s, const std::shared_ptr<Object>& sender) {
                   // The sender's class name is enough to tell which control acted; a null sender
                   // is recorded as "(null)" instead of being dereferenced.
                   s.received.push_back(sender ? sender->className() : "(null)");
               }),
    });
}

namespace {

// A value of the property's type that differs from `current`, for setting from its text.
std::optional<Value> sampleFor(PropertyType type, const Value& current) {
    // Each sample has to differ from the current value where that value is likely to matter, or a
    // setter that did nothing would pass. For numbers this is worked out from `current`; the other
    // kinds use fixed, unusual values.
    switch (type) {
        case PropertyType::Boolean:
            return Value(!current.boolValue());
        case PropertyType::Float:
        case PropertyType::Double:
            // Priorities and widths live above 1, fractions below.
            if (current.doubleValue() > 1) return Value(current.doubleValue() - 1);
            // Reached for values up to 1: 0 and 1 both give 0.5, and 0.5 itself gives 0.25. A
            // value above 1 has already returned one less, such as 750 giving 749.
            return Value(current.doubleValue() == 0.5 ? 0.25 : 0.5);
        case PropertyType::String:
            return Value("sample text");
        case PropertyType::Rect:
            return Value(Rect(3, 4, 50, 60));
        case PropertyType::Point:
            return Value(Point{0.25, 0.75});
        case PropertyType::Size:
            return Value(Size{30, 40});
        case PropertyType::Color:
            // All four components differ, and alpha is not full, so a text form that swapped
            // channels or lost the alpha would not compare equal afterwards.
            return Value(Color::fromRGB255(0x33, 0x66, 0x99, 0xcc));
        case PropertyType::Font:
            return Value(Font("Helvetica", 15, FontWeight::kBold));
        case PropertyType::Object:
        case PropertyType::Array:
        case PropertyType::Dictionary:
        case PropertyType::Any:
        case PropertyType::Bytes:
        case PropertyType::Xml:
            return std::nullopt;  // no attribute text form
        default:
            // The remaining types are treated as whole numbers: 2 in general, or 3 when the value
            // is already 2.
            return Value(current.longLongValue() == 2 ? 3 : 2);
    }
}

class ObjectModelTest : public HeadlessTest {};

TEST_F(ObjectModelTest, EveryRegisteredClassIsMadeByNameAndTakesItsAttributeTexts) {
    // Comes before the lookups by name, which rely on the classes being registered.
    registerPlatformClasses();
    const char* expected[] = {"Responder", "View",   "Control",  "Button",           "TextField", "SecureTextField",
                              "TextView",  "Window", "Panel",    "LayoutConstraint", "Menu",      "MenuItem",
                              "Layer"};
    for (const char* name : expected) EXPECT_NE(Class::named(name), nullptr) << name;

    int propertiesSet = 0;
    for (const Class* cls : Class::allClasses()) {
        // Classes that cannot be created by name have no object to set properties on.
        if (!cls->canCreate()) continue;
        SCOPED_TRACE(cls->name());
        auto object = Class::createNamed(cls->name());
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->isKindOfClass(*cls));
        // A selected segment must name one of the control's segments.
        if (auto seg = std::dynamic_pointer_cast<SegmentedControl>(object)) seg->setSegmentCount(4);
        // `ownProperties` is asked of each class in turn, so the walk goes up through the
        // superclasses to reach inherited properties as well.
        for (const Class* c = cls; c; c = c->superclass()) {
            for (const Property* p : c->ownProperties()) {
                // Looking the name up from `cls` gives the declaration that applies to this
                // object. If that is not `p`, a class nearer to `cls` has declared the name again,
                // and testing `p` would use the wrong type or set the property twice.
                if (p->readOnly || cls->property(p->name) != p) continue;
                // Reads the value first, because the sample is chosen to differ from it.
                auto sample = sampleFor(p->type, object->valueForKey(p->name));
                if (!sample) continue;
                std::string text = coding::attributeText(*sample);
                SCOPED_TRACE(p->name + " <- " + text);
                EXPECT_TRUE(object->setValue(Value(text), p->name));
                // Compares with the typed sample and not with the text, so both directions count:
                // writing the value as text and parsing it back into the property's type.
                EXPECT_EQ(object->valueForKey(p->name), *sample);
                ++propertiesSet;
            }
        }
        if (auto w = std::dynamic_pointer_cast<Window>(object)) w->close();
    }
    // Guards against an empty pass: if the loops skipped nearly everything, no expectation inside
    // them would fail.
    EXPECT_GT(propertiesSet, 60);
}

TEST_F(ObjectModelTest, SettersTellObserversOnceAndRedraw) {
    auto window = makeWindow();
    auto button = std::make_shared<Button>(Rect(10, 10, 80, 24), "OK");
    window->contentView()->addSubview(button);
    // Uses up the drawing still pending from adding the button, so that `needsDisplay` below can
    // only be due to the new title.
    window->displayIfNeeded();
    auto counter = std::make_shared<Counter>();
    button->addObserver(*counter, "title", kKeyValueObservingOptionNew, nullptr);
    // The same counter watches both keys. The sum runs 1 after "Cancel", still 1 after the repeat,
    // 2 after "Apply" and 3 after disabling.
    button->addObserver(*counter, "enabled", kKeyValueObservingOptionNew, nullptr);

    button->setTitle("Cancel");
    EXPECT_EQ(counter->notices, 1);
    EXPECT_TRUE(button->needsDisplay());
    button->setTitle("Cancel");  // unchanged: no notice
    EXPECT_TRUE(button->setValue(Value("Apply"), "title"));  // by name: still one notice
    button->setEnabled(false);
    EXPECT_EQ(counter->notices, 3);
    button->removeObserver(*counter, "title");
    button->removeObserver(*counter, "enabled");
}

// Layers and windows store through the same helper: a notice per real change, none for an equal value
// (also after clamping), and one for a layer's frame although its bounds and position both move.
TEST_F(ObjectModelTest, LayerAndWindowSettersTellObserversOncePerRealChange) {
    auto window = makeWindow();
    auto layer = Layer::layer();
    // Gives the layer a known frame before anyone observes it, so the cases below start from 10 by
    // 10.
    layer->setFrame({0, 0, 10, 10});
    window->setMinSize({50, 50});
    struct Case {
        Object* object;
        const char* key;
        std::function<void()> set;
        int notices;  // for setting twice
    };
    // The cases run in order on the same two objects, so each starts from what the one before
    // left. The window asked for 20 by 20 is held at 50 by 50; asking for 30 by 30 next gives 50
    // by 50 again, hence no notice. Moving that pair apart would change the expected counts.
    const Case cases[] = {
        {layer.get(), "opacity", [&] { layer->setOpacity(0.5); }, 1},
        {layer.get(), "opacity", [&] { layer->setOpacity(-3); }, 1},  // clamps to 0 once
        {layer.get(), "bounds", [&] { layer->setBounds({0, 0, 20, 10}); }, 1},
        {layer.get(), "position", [&] { layer->setPosition({7, 8}); }, 1},
        {layer.get(), "hidden", [&] { layer->setHidden(true); }, 1},
        {layer.get(), "backgroundColor", [&] { layer->setBackgroundColor(Color::redColor()); }, 1},
        {layer.get(), "frame", [&] { layer->setFrame({5, 5, 40, 30}); }, 1},
        {layer.get(), "frame", [&] { layer->setAnchorPoint({0, 0}); }, 1},
        {layer.get(), "frame", [&] { EXPECT_TRUE(layer->setValue(Value("{{1, 2}, {3, 4}}"), "frame")); }, 1},
        {window.get(), "title", [&] { window->setTitle("Quotes"); }, 1},
        {window.get(), "frame", [&] { window->setFrame({10, 10, 300, 200}); }, 1},
        {window.get(), "frame", [&] { window->setFrame({10, 10, 20, 20}); }, 1},  // held at the minimum
        {window.get(), "frame", [&] { window->setFrame({10, 10, 30, 30}); }, 0},  // the same minimum
        {window.get(), "backgroundColor", [&] { window->setBackgroundColor(Color::whiteColor()); }, 1},
        {window.get(), "level", [&] { window->setLevel(3); }, 1},
        {window.get(), "minSize", [&] { window->setMinSize({60, 40}); }, 1},
        {window.get(), "hidesOnDeactivate", [&] { window->setHidesOnDeactivate(true); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " of " + c.object->className());
        // A new counter for each case, so that counts do not add up over the table.
        auto counter = std::make_shared<Counter>();
        c.object->addObserver(*counter, c.key, kKeyValueObservingOptionNew, nullptr);
        c.set();
        // The second call sets an equal value, so a setter that told its observers without
        // comparing would give 2 instead of 1.
        c.set();
        EXPECT_EQ(counter->notices, c.notices);
        c.object->removeObserver(*counter, c.key);
    }
}

TEST_F(ObjectModelTest, ControlsSendTheirActionToTheTargetOrUpTheResponderChain) {
    auto window = makeWindow();
    auto sink = std::make_shared<ActionSink>();
    sink->setFrame(Rect(0, 0, 200, 200));
    window->contentView()->addSubview(sink);
    auto button = std::make_shared<Button>(Rect(10, 10, 80, 24), "Go");
    sink->addSubview(button);
    button->setAction("buttonPressed:");

    // This second sink is in no window and no responder chain, so only the direct route through
    // the button's target can reach it.
    auto target = std::make_shared<ActionSink>();
    button->setTarget(target);
    button->performClick();
    EXPECT_EQ(target->received, std::vector<std::string>{"Button"});

    // No target: the first responder of the key window and up its chain.
    button->setTarget(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(sink));
    button->performClick();
    // A single entry also shows that the earlier click, which had a target, did not reach the sink
    // as well.
    EXPECT_EQ(sink->received, std::vector<std::string>{"Button"});

    button->setEnabled(false);
    button->performClick();
    EXPECT_EQ(sink->received.size(), 1u);

    // A text field is a control too.
    auto field = std::make_shared<TextField>(Rect(0, 40, 100, 22));
    field->setAction("buttonPressed:");
    field->setTarget(target);
    EXPECT_TRUE(field->sendAction());
    // Looks at the last entry because `target` still holds "Button" from the first click.
    EXPECT_EQ(target->received.back(), "TextField");
}

TEST_F(ObjectModelTest, ViewsAreFoundByTag) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto inner = std::make_shared<View>(Rect(0, 0, 50, 50));
    auto button = std::make_shared<Button>();
    root->addSubview(inner);
    // The button sits two levels below `root`, so the search has to go deeper than the direct
    // subviews.
    inner->addSubview(button);
    EXPECT_TRUE(button->setValue(Value("7"), "tag"));
    EXPECT_EQ(root->viewWithTag(7), button);
    EXPECT_EQ(root->viewWithTag(8), nullptr);
    EXPECT_TRUE(inner->setValue(Value("quotes"), "identifier"));
    EXPECT_EQ(inner->identifier(), "quotes");
}

}  // namespace
