#include "platform/object/Class.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"

#include "TestModel.h"

using namespace platform;
using modeltest::AbstractFeed;
using modeltest::Instrument;
using modeltest::Stock;

// Saved state's lists, on classes of their own.
namespace savedtest {

class SavedBase : public Object {
    HX_OBJECT(Object)
    int64_t a = 0, b = 0, c = 0;
    bool keepC = false;
};
class SavedMore : public SavedBase {
    HX_OBJECT(SavedBase)
    int64_t d = 0;
};
class SavedOwn : public SavedBase {
    HX_OBJECT(SavedBase)
    int64_t e = 0;
};
class SavedOwnLeaf : public SavedOwn {
    HX_OBJECT(SavedOwn)
    int64_t f = 0;
};

HX_CLASS(SavedBase) {
    c.declare({
        property("a", &SavedBase::a).saved(),
        property("b", &SavedBase::b),
        property("c", &SavedBase::c).saved([](const Object& o) {
            return static_cast<const SavedBase&>(o).keepC;
        }),
    });
}
// Its own entry, then a base's property marked where the mark stands; a name already saved stays
// once, in its first place; a mark on nothing declared saves nothing.
HX_CLASS(SavedMore) {
    c.declare({
        property("d", &SavedMore::d).saved(),
        declared("b").saved(),
        declared("a").saved(),
        declared("nosuch").saved(),
    });
}
HX_CLASS(SavedOwn) {
    c.savedReplacesBase();
    c.declare({
        property("e", &SavedOwn::e).saved(),
        declared("c").saved(),
    });
}
HX_CLASS(SavedOwnLeaf) {
    c.declare({property("f", &SavedOwnLeaf::f).saved()});
}

}  // namespace savedtest

// Members declared when first asked for: each row's chain is asked first through the row's reader, on
// its leaf, so a reader that skipped the declaration, or a base table run after its subclass's, shows.
namespace lazytest {

template <class B>
void baseTable(ClassBuilder<B>& c) {
    c.textCoding([](std::string_view) { return Value(); },
                 [](const Value&) -> std::optional<std::string> { return std::nullopt; });
    c.scriptNaming(ScriptNaming::JoinedKeywords);
    c.declare({
        c.property("a", &B::a).design("A"),
        c.property("shared", &B::shared),
        c.method("pingWith:", &B::pingWith),
    });
}
// Made only through the factory its table sets; redeclares a base property and marks another saved.
template <class L>
void leafTable(ClassBuilder<L>& c) {
    c.factory([]() -> std::shared_ptr<Object> { return std::make_shared<L>(0); });
    c.declare({
        c.property("shared", &L::own),
        c.declared("a").saved(),
    });
}

#define HX_LAZY_CHAIN(Base, Leaf)  \
    class Base : public Object {   \
        HX_OBJECT(Object)          \
        int64_t a = 0, shared = 0; \
        void pingWith(int64_t) {}  \
    };                             \
    class Leaf : public Base {     \
        HX_OBJECT(Base)            \
        explicit Leaf(int) {}      \
        int64_t own = 0;           \
    };                             \
    HX_CLASS(Base) {               \
        baseTable(c);              \
    }                              \
    HX_CLASS(Leaf) {               \
        leafTable(c);              \
    }

HX_LAZY_CHAIN(LazyBase1, LazyLeaf1)
HX_LAZY_CHAIN(LazyBase2, LazyLeaf2)
HX_LAZY_CHAIN(LazyBase3, LazyLeaf3)
HX_LAZY_CHAIN(LazyBase4, LazyLeaf4)
HX_LAZY_CHAIN(LazyBase5, LazyLeaf5)
HX_LAZY_CHAIN(LazyBase6, LazyLeaf6)
HX_LAZY_CHAIN(LazyBase7, LazyLeaf7)
HX_LAZY_CHAIN(LazyBase8, LazyLeaf8)
HX_LAZY_CHAIN(LazyBase9, LazyLeaf9)
#undef HX_LAZY_CHAIN

class Late : public Object {
    HX_OBJECT(Object)
    int64_t early = 0, late = 0;
    void lateWith(int64_t) {}
};
class LateLeaf : public Late {
    HX_OBJECT(Late)
};
HX_CLASS(Late) {
    c.declare({property("early", &Late::early)});
}
HX_CLASS(LateLeaf) {}

}  // namespace lazytest

namespace {

TEST(ClassTest, CreatesByNameAndKnowsItsChain) {
    ObjectPtr made = Class::createNamed("Stock");
    ASSERT_TRUE(made);
    EXPECT_TRUE(std::dynamic_pointer_cast<Stock>(made));
    EXPECT_EQ(made->className(), "Stock");
    EXPECT_TRUE(made->isKindOfClass("Instrument"));
    EXPECT_TRUE(made->isKindOfClass("Object"));
    EXPECT_FALSE(made->isKindOfClass("Watcher"));
    EXPECT_EQ(Stock::staticClass().superclass(), &Instrument::staticClass());
    EXPECT_EQ(Instrument::staticClass().superclass(), &Object::staticClass());
    EXPECT_EQ(Object::staticClass().superclass(), nullptr);

    EXPECT_EQ(Class::named("Stock"), &Stock::staticClass());
    EXPECT_EQ(Class::named("stock"), nullptr);  // names are exact
    EXPECT_EQ(Class::createNamed("NoSuchClass"), nullptr);
    EXPECT_FALSE(AbstractFeed::staticClass().canCreate());
    EXPECT_EQ(Class::createNamed("AbstractFeed"), nullptr);
}

TEST(ClassTest, PropertiesResolveThroughBasesAndExtensions) {
    const Class& stock = Stock::staticClass();
    const Property* code = stock.property("code");  // from the base
    ASSERT_TRUE(code);
    EXPECT_EQ(code->owner, &Instrument::staticClass());
    EXPECT_EQ(code->type, PropertyType::String);
    const Property* note = stock.property("note");  // an extension of the base
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->fromExtension);
    const Property* tag = stock.property("tagname");  // an extension of every object
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->readOnly);
    EXPECT_EQ(stock.property("nosuch"), nullptr);

    const Property* underlying = stock.property("underlying");
    EXPECT_EQ(underlying->type, PropertyType::Object);
    EXPECT_EQ(underlying->className, "Instrument");
    EXPECT_EQ(stock.property("flag")->type, PropertyType::Char);
    EXPECT_EQ(stock.property("mask")->type, PropertyType::UInt32);
    EXPECT_EQ(stock.property("frame")->type, PropertyType::Rect);
    EXPECT_TRUE(stock.property("serial")->readOnly);

    // The name list is the class's own declarations, extensions included, not its bases'.
    EXPECT_EQ(stock.propertyNames(), std::vector<std::string>{"exchange"});
    auto names = Instrument::staticClass().propertyNames();
    EXPECT_EQ(names.front(), "code");
    EXPECT_EQ(names.back(), "note");

    auto s = std::make_shared<Stock>();
    EXPECT_TRUE(s->setValue(Value("margin"), "note"));
    EXPECT_EQ(s->valueForKey("note"), Value("margin"));
    EXPECT_EQ(s->valueForKey("tagname"), Value("tag:Stock"));
    EXPECT_EQ(s->valueForKey("serial"), Value(7));
}

TEST(ClassTest, InvokesBySelectorWithConvertedArguments) {
    auto s = std::make_shared<Stock>();
    EXPECT_TRUE(s->respondsToSelector("add:to:"));
    EXPECT_TRUE(s->respondsToSelector("valueForKey:"));  // every object's
    EXPECT_FALSE(s->respondsToSelector("add"));
    EXPECT_FALSE(Instrument::staticClass().respondsTo("reset"));

    const Value args[] = {Value("40"), Value(2.9)};
    EXPECT_EQ(s->performSelector("add:to:", args), Value(42));
    // Missing arguments arrive empty, extra ones are ignored.
    EXPECT_EQ(s->performSelector("add:"), Value(1));
    EXPECT_EQ(s->performSelector("describeRow:atRow:", args), Value("40@2"));
    EXPECT_TRUE(s->performSelector("reset").isUndefined());
    EXPECT_EQ(s->calls, (std::vector<std::string>{"add:to:", "add:0", "reset"}));
    // Unknown selectors are logged, not fatal.
    EXPECT_TRUE(s->performSelector("explode:", args).isUndefined());
    // A given argument that does not convert is logged and the method is not called with a zero.
    const Value wrong[] = {Value(Value::Array{Value(1)}), Value(2)};
    EXPECT_TRUE(s->performSelector("add:to:", wrong).isUndefined());
    EXPECT_EQ(s->calls.size(), 3u);

    // A zero-argument method serves as a key, "setKey:" as its setter.
    EXPECT_EQ(s->valueForKey("className"), Value("Stock"));
}

TEST(ClassTest, SelectorAndFunctionMustAgreeOnArguments) {
    Class& probe = Class::define("ArityProbe", &Object::staticClass(), typeid(Stock), nullptr);
    ClassBuilder<Stock> builder(probe, false);
    EXPECT_THROW(builder.declare({builder.method("add:to:", &Stock::add)}), std::logic_error);
    EXPECT_NO_THROW(builder.declare({builder.method("add:", &Stock::add)}));
}

// The application log's text of what `run` logs.
template <class F>
std::string logged(F run) {
    auto dir = std::filesystem::temp_directory_path() / ("hx-class-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    AppLog::Options options;
    options.directory = dir;
    AppLog::start(options);
    run();
    AppLog::stop();
    std::stringstream text;
    for (auto& e : std::filesystem::directory_iterator(dir)) text << std::ifstream(e.path()).rdbuf();
    std::filesystem::remove_all(dir);
    return text.str();
}

// An attribute's text goes through the type of the property's table entry; a value that type does not
// take is refused with a line naming the property, and the stored value stays.
TEST(ClassTest, TheEntrysTypeConvertsATextAndARefusedValueLosesNothing) {
    struct Case {
        const char* key;
        Value given;
        Value stored;  // the value read back; for a refusal, the value before
        bool taken;
    };
    const Case cases[] = {
        {"price", Value("12.5"), Value(12.5), true},                  // a getter and setter of double
        {"level", Value("7"), Value(7), true},                        // a uint8 field
        {"active", Value("yes"), Value(true), true},                  // a bool field
        {"side", Value("TOP"), Value("top"), true},                   // an enum by its name
        {"note", Value(42), Value("42"), true},                       // an extension's text
        {"side", Value("sideways"), Value("right"), false},           // no such name
        {"price", Value(Value::Array{Value(1)}), Value(3.5), false},  // a list is no number
        {"lot", Value(Dictionary()), Value(9), false},                // nor a dictionary
        {"underlying", Value(std::make_shared<modeltest::Watcher>()), Value(),
         false},  // an object of another class
    };
    for (const Case& c : cases) {
        auto s = std::make_shared<Stock>();
        s->setPrice(3.5);
        s->lot = 9;
        s->side = modeltest::Side::kRight;
        bool taken = false;
        const std::string log = logged([&] { taken = s->setValue(c.given, c.key); });
        EXPECT_EQ(taken, c.taken) << c.key;
        EXPECT_EQ(s->valueForKey(c.key), c.stored) << c.key;
        const bool said = log.find(std::string(c.key) + " of Stock") != std::string::npos &&
                          log.find("does not take") != std::string::npos;
        EXPECT_EQ(said, !c.taken) << c.key << ": " << log;
    }
}

// Entries made in a loop keep what their callables captured, each its own.
TEST(ClassTest, EntriesThatCaptureKeepTheirOwnState) {
    Class& probe = Class::define("CapturingProbe", &Object::staticClass(), typeid(Stock), nullptr);
    ClassBuilder<Stock> builder(probe, false);
    for (int n = 0; n < 3; ++n) {
        const std::string name = "slot" + std::to_string(n);
        builder.declare({
            builder.property(
                name, [n](const Stock& s) { return s.lot * 10 + n; },
                [n](Stock& s, int v) { s.lot = v - n; }),
            builder.method(name + "Plus:", [n](Stock&, int v) { return v + n; }),
        });
    }
    Stock s;
    s.lot = 4;
    for (int n = 0; n < 3; ++n) {
        const std::string name = "slot" + std::to_string(n);
        const Property* p = probe.property(name);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->type, PropertyType::Int32);
        EXPECT_EQ(p->get(s), Value(40 + n));
        const Value arg[] = {Value(5)};
        EXPECT_EQ(probe.method(name + "Plus:")->invoke(s, arg), Value(5 + n));
    }
    EXPECT_TRUE(probe.property("slot2")->set(s, Value(12)));
    EXPECT_EQ(s.lot, 10);
}

// A second class under a taken name is refused and reported; lookups keep finding the first.
TEST(ClassTest, ASecondClassOfATakenNameIsRefusedAndReported) {
    Class& first = Class::define("TwiceNamedProbe", &Object::staticClass(), typeid(Stock), nullptr);
    Class& second = Class::define("TwiceNamedProbe", &Object::staticClass(), typeid(Stock), nullptr);
    EXPECT_EQ(Class::named("TwiceNamedProbe"), &first);
    EXPECT_NE(&first, &second);
    const auto refused = Class::refusedNames();
    EXPECT_EQ(std::count(refused.begin(), refused.end(), "TwiceNamedProbe"), 1);
}

TEST(ClassTest, SavedPropertiesFollowTheChainInTableOrder) {
    using namespace savedtest;
    struct Case {
        std::shared_ptr<SavedBase> object;
        bool keepC;
        std::vector<std::string> saved;
    };
    const Case cases[] = {
        {std::make_shared<SavedBase>(), false, {"a"}},
        {std::make_shared<SavedBase>(), true, {"a", "c"}},
        {std::make_shared<SavedMore>(), false, {"a", "d", "b"}},
        {std::make_shared<SavedMore>(), true, {"a", "c", "d", "b"}},
        // Replaces its base's list: its own mark on c has no condition.
        {std::make_shared<SavedOwn>(), false, {"e", "c"}},
        {std::make_shared<SavedOwnLeaf>(), false, {"e", "c", "f"}},
    };
    for (const Case& k : cases) {
        k.object->keepC = k.keepC;
        std::vector<std::string> names;
        for (const Property* p : k.object->objectClass().savedProperties(*k.object)) {
            EXPECT_EQ(p, k.object->objectClass().property(p->name));
            names.push_back(p->name);
        }
        EXPECT_EQ(names, k.saved) << k.object->className() << " keepC " << k.keepC;
    }
    // A mark declares nothing.
    EXPECT_EQ(SavedMore::staticClass().propertyNames(), std::vector<std::string>{"d"});
    EXPECT_EQ(SavedMore::staticClass().property("nosuch"), nullptr);
}

TEST(ClassTest, MembersAreDeclaredWhenFirstAskedForWhateverAsks) {
    using namespace lazytest;
    struct Case {
        const char* reader;
        const Class& leaf;
        bool (*holds)(const Class& leaf);
    };
    const Case cases[] = {
        {"property", LazyLeaf1::staticClass(),
         [](const Class& c) {
             const Property* a = c.property("a");
             const Property* shared = c.property("shared");
             return a && a->owner == c.superclass() && shared && shared->owner == &c;
         }},
        {"respondsTo", LazyLeaf2::staticClass(),
         [](const Class& c) { return c.respondsTo("pingWith:") && c.respondsTo("setShared:"); }},
        {"savedProperties", LazyLeaf3::staticClass(),
         [](const Class& c) {
             const auto saved = c.savedProperties(LazyLeaf3(0));
             return saved.size() == 1 && saved[0] == c.property("a");
         }},
        {"designProperty", LazyLeaf4::staticClass(),
         [](const Class& c) { return c.designProperty("A") != nullptr; }},
        {"canCreate", LazyLeaf5::staticClass(), [](const Class& c) { return c.canCreate(); }},
        {"createNamed", LazyLeaf6::staticClass(),
         [](const Class& c) { return Class::createNamed(c.name()) != nullptr; }},
        {"textCoding", LazyLeaf7::staticClass(), [](const Class& c) { return c.textCoding() != nullptr; }},
        {"scriptNaming", LazyLeaf8::staticClass(),
         [](const Class& c) { return c.scriptNaming() == ScriptNaming::JoinedKeywords; }},
        {"scriptMethods", LazyLeaf9::staticClass(),
         [](const Class& c) {
             const auto table = c.scriptMethods();
             // Joined keywords: properties are script properties, not accessor functions.
             return table->byName.count("pingWith") == 1 && table->byName.count("shared") == 0;
         }},
    };
    for (const Case& k : cases) EXPECT_TRUE(k.holds(k.leaf)) << k.reader;
}

TEST(ClassTest, AnExtensionAddedAfterTheClassWasAskedForIsSeenEverywhere) {
    using namespace lazytest;
    const Class& late = Late::staticClass();
    const Class& leaf = LateLeaf::staticClass();
    ASSERT_TRUE(leaf.property("early"));
    ASSERT_TRUE(late.scriptMethods()->byName.count("early"));
    EXPECT_EQ(late.property("late"), nullptr);

    ClassBuilder<Late>::extend([](ClassBuilder<Late>& c) {
        c.declare({c.property("late", &Late::late), c.method("lateWith:", &Late::lateWith)});
    });
    for (const Class* c : {&late, &leaf}) {
        SCOPED_TRACE(c->name());
        const Property* p = c->property("late");
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->fromExtension);
        EXPECT_TRUE(c->method("setLate:"));
        EXPECT_TRUE(c->scriptMethods()->byName.count("lateWith"));
    }
    EXPECT_EQ(late.propertyNames(), (std::vector<std::string>{"early", "late"}));
}

TEST(ClassTest, ScriptNames) {
    EXPECT_EQ(Class::scriptName("setValue:forKey:", ScriptNaming::FirstKeyword), "setValue");
    EXPECT_EQ(Class::scriptName("quit", ScriptNaming::FirstKeyword), "quit");
    EXPECT_EQ(Class::scriptName("stringValueForName:atRow:", ScriptNaming::JoinedKeywords),
              "stringValueForNameAtRow");
    EXPECT_EQ(Class::scriptName("executeQuery", ScriptNaming::JoinedKeywords), "executeQuery");

    auto table = Stock::staticClass().scriptMethods();
    const auto& adds = table->byName.at("add");
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_EQ(adds[0]->selector, "add:");
    EXPECT_EQ(adds[1]->selector, "add:to:");
}

}  // namespace
