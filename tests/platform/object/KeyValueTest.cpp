#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestModel.h"
#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/ObservationInfo.h"

using namespace platform;
using modeltest::Instrument;
using modeltest::Stock;
using modeltest::Watcher;

// Keys of its own that read back what was stored, told to observers with the value in hand.
class Bag : public Object {
    HX_OBJECT(Object)
  public:
    std::map<std::string, Value, std::less<>> values;
    Value valueForUndefinedKey(std::string_view key) const override {
        auto it = values.find(key);
        return it == values.end() ? Value() : it->second;
    }
    bool setValueForUndefinedKey(const Value& value, std::string_view key) override {
        ObservationInfo::changeTo(*this, key, value, [&] { values[std::string(key)] = value; });
        return true;
    }
};
HX_CLASS(Bag) {}

namespace {

constexpr unsigned kNewOld = kKeyValueObservingOptionNew | kKeyValueObservingOptionOld;

std::shared_ptr<Instrument> makeChain() {
    auto root = std::make_shared<Instrument>();
    root->code_ = "root";
    root->params = Dictionary{{"code", Value("600000")}, {"inner", Value(Dictionary{{"depth", Value(2)}})}};
    root->underlying = std::make_shared<Instrument>();
    root->underlying->code_ = "leaf";
    root->underlying->price_ = 9.5;
    return root;
}

TEST(KeyValueTest, KeyPathsThroughDictionariesAndObjects) {
    auto root = makeChain();
    EXPECT_EQ(root->valueForKeyPath("params.code"), Value("600000"));
    EXPECT_EQ(root->valueForKeyPath("params.inner.depth"), Value(2));
    EXPECT_EQ(root->valueForKeyPath("underlying.price"), Value(9.5));
    EXPECT_EQ(root->valueForKeyPath("underlying.underlying.price"), Value());
    EXPECT_EQ(Value(root).valueForKeyPath("underlying.code"), Value("leaf"));

    EXPECT_TRUE(root->setValueForKeyPath(Value("000001"), "params.code"));
    EXPECT_TRUE(root->setValueForKeyPath(Value(3), "params.inner.depth"));
    EXPECT_TRUE(root->setValueForKeyPath(Value("9.75"), "underlying.price"));
    EXPECT_EQ(root->params.objectForKey("code"), Value("000001"));
    EXPECT_EQ(root->params.allKeys(), (std::vector<std::string>{"code", "inner"}));  // order kept
    EXPECT_EQ(root->valueForKeyPath("params.inner.depth"), Value(3));
    EXPECT_DOUBLE_EQ(root->underlying->price(), 9.75);
    EXPECT_TRUE(root->setValueForKeyPath(Value(), "params.code"));  // no value removes the entry
    EXPECT_FALSE(root->params.contains("code"));

    // Paths that lead nowhere change nothing and do not fail.
    EXPECT_FALSE(root->setValueForKeyPath(Value(1), "params.missing.depth"));
    EXPECT_FALSE(root->setValueForKeyPath(Value(1), "code.length"));
    EXPECT_FALSE(root->setValueForKeyPath(Value(1), "nosuch.key"));
    EXPECT_TRUE(root->valueForKeyPath("nosuch.key").isNull());

    // A list answers with its elements' values.
    Value list(Value::Array{Value(root), Value(root->underlying)});
    EXPECT_EQ(list.valueForKey("code"), Value(Value::Array{Value("root"), Value("leaf")}));
}

TEST(KeyValueTest, UndefinedKeyIsLoggedNotFatal) {
    auto dir = std::filesystem::temp_directory_path() / ("hx-kvc-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    AppLog::Options options;
    options.directory = dir;
    AppLog::start(options);
    auto stock = std::make_shared<Stock>();
    EXPECT_TRUE(stock->valueForKey("nosuchkey").isNull());
    EXPECT_FALSE(stock->setValue(Value(1), "nosuchkey"));
    AppLog::stop();
    std::stringstream text;
    for (auto& e : std::filesystem::directory_iterator(dir)) text << std::ifstream(e.path()).rdbuf();
    EXPECT_NE(text.str().find("has no key nosuchkey"), std::string::npos) << text.str();
    std::filesystem::remove_all(dir);
}

TEST(KeyValueTest, ObserversHearOldAndNewOnce) {
    auto quote = std::make_shared<Instrument>();
    auto watcher = std::make_shared<Watcher>();
    int context = 0;
    ASSERT_TRUE(quote->addObserver(*watcher, "price", kNewOld, &context));

    quote->setValue(Value("12.5"), "price");          // KVC around a setter that notifies itself: one note
    quote->setPrice(13);                              // the direct setter
    quote->setValue(Value(Value::Array{}), "price");  // refused: no note
    quote->setValue(Value(1), "lot");                 // another key: no note

    ASSERT_EQ(watcher->notes.size(), 2u);
    EXPECT_EQ(watcher->notes[0].keyPath, "price");
    EXPECT_EQ(watcher->notes[0].object, quote.get());
    EXPECT_EQ(watcher->notes[0].oldValue, Value(0.0));
    EXPECT_EQ(watcher->notes[0].newValue, Value(12.5));
    EXPECT_EQ(watcher->notes[0].context, &context);
    EXPECT_EQ(watcher->notes[1].oldValue, Value(12.5));
    EXPECT_EQ(watcher->notes[1].newValue, Value(13.0));

    // Only what was asked for is filled in; the initial option reports at once.
    auto other = std::make_shared<Watcher>();
    quote->addObserver(*other, "lot", kKeyValueObservingOptionNew | kKeyValueObservingOptionInitial, nullptr);
    quote->setValue(Value(4), "lot");
    ASSERT_EQ(other->notes.size(), 2u);
    EXPECT_TRUE(other->notes[0].initial);
    EXPECT_EQ(other->notes[0].newValue, Value(1));
    EXPECT_TRUE(other->notes[1].oldValue.isNull());
    EXPECT_EQ(other->notes[1].newValue, Value(4));
}

TEST(KeyValueTest, OnlyObservedKeysAreBracketed) {
    auto quote = std::make_shared<Instrument>();
    auto watcher = std::make_shared<Watcher>();
    ASSERT_TRUE(quote->addObserver(*watcher, "lot", kNewOld, nullptr));
    // Another key of an observed object: stored, nobody told (its setter's own bracket included).
    EXPECT_TRUE(quote->setValue(Value("12.5"), "price"));
    EXPECT_TRUE(quote->setValue(Value(2), "volume"));
    EXPECT_DOUBLE_EQ(quote->price(), 12.5);
    EXPECT_EQ(quote->volume, 2);
    EXPECT_TRUE(watcher->notes.empty());
    // A set inside an open bracket of the key is told once, by the outer bracket, from its old value.
    quote->willChangeValueForKey("lot");
    EXPECT_TRUE(quote->setValue(Value(3), "lot"));
    EXPECT_TRUE(watcher->notes.empty());
    quote->didChangeValueForKey("lot");
    ASSERT_EQ(watcher->notes.size(), 1u);
    EXPECT_EQ(watcher->notes[0].oldValue, Value(0));
    EXPECT_EQ(watcher->notes[0].newValue, Value(3));
    // Observed later: heard from then on.
    auto late = std::make_shared<Watcher>();
    ASSERT_TRUE(quote->addObserver(*late, "volume", kKeyValueObservingOptionNew, nullptr));
    EXPECT_TRUE(quote->setValue(Value(5), "volume"));
    ASSERT_EQ(late->notes.size(), 1u);
    EXPECT_EQ(late->notes[0].newValue, Value(5));
    // An observer that arrives inside a bracket of its key hears the bracket close, once.
    quote->willChangeValueForKey("ratio");
    auto inside = std::make_shared<Watcher>();
    ASSERT_TRUE(quote->addObserver(*inside, "ratio", kKeyValueObservingOptionNew, nullptr));
    quote->ratio = 0.5f;
    quote->didChangeValueForKey("ratio");
    ASSERT_EQ(inside->notes.size(), 1u);
    EXPECT_EQ(inside->notes[0].newValue, Value(0.5f));
}

TEST(KeyValueTest, ObservingADictionaryEntryAndANestedObject) {
    auto root = makeChain();
    auto watcher = std::make_shared<Watcher>();
    root->addObserver(*watcher, "params.code", kNewOld, nullptr);
    root->addObserver(*watcher, "underlying.price", kNewOld, nullptr);

    root->setValueForKeyPath(Value("000002"), "params.code");
    ASSERT_EQ(watcher->notes.size(), 1u);
    EXPECT_EQ(watcher->notes[0].keyPath, "params.code");
    EXPECT_EQ(watcher->notes[0].oldValue, Value("600000"));
    EXPECT_EQ(watcher->notes[0].newValue, Value("000002"));

    // A change inside the nested object reaches the root's observer, named by the full path.
    auto firstLeaf = root->underlying;
    firstLeaf->setPrice(10);
    ASSERT_EQ(watcher->notes.size(), 2u);
    EXPECT_EQ(watcher->notes[1].keyPath, "underlying.price");
    EXPECT_EQ(watcher->notes[1].object, root.get());
    EXPECT_EQ(watcher->notes[1].oldValue, Value(9.5));
    EXPECT_EQ(watcher->notes[1].newValue, Value(10.0));

    // Replacing the nested object is a change of the path, and the old object is no longer followed.
    auto secondLeaf = std::make_shared<Instrument>();
    secondLeaf->price_ = 20;
    root->setValue(Value(secondLeaf), "underlying");
    ASSERT_EQ(watcher->notes.size(), 3u);
    EXPECT_EQ(watcher->notes[2].oldValue, Value(10.0));
    EXPECT_EQ(watcher->notes[2].newValue, Value(20.0));
    EXPECT_EQ(firstLeaf->observationCount(), 0u);
    firstLeaf->setPrice(11);
    secondLeaf->setPrice(21);
    ASSERT_EQ(watcher->notes.size(), 4u);
    EXPECT_EQ(watcher->notes[3].newValue, Value(21.0));

    // Removing the root's registration takes its relay off the nested object too.
    EXPECT_TRUE(root->removeObserver(*watcher, "underlying.price"));
    EXPECT_EQ(secondLeaf->observationCount(), 0u);
}

TEST(KeyValueTest, RemovalMatchesObserverKeyPathAndContext) {
    auto quote = std::make_shared<Instrument>();
    auto watcher = std::make_shared<Watcher>();
    int a = 0, b = 0;
    quote->addObserver(*watcher, "lot", kKeyValueObservingOptionNew, &a);
    quote->addObserver(*watcher, "lot", kKeyValueObservingOptionNew, &b);
    EXPECT_FALSE(quote->removeObserver(*watcher, "lot", &quote));  // no such context
    EXPECT_FALSE(quote->removeObserver(*watcher, "price"));
    EXPECT_TRUE(quote->removeObserver(*watcher, "lot", &a));
    quote->setValue(Value(3), "lot");
    ASSERT_EQ(watcher->notes.size(), 1u);
    EXPECT_EQ(watcher->notes[0].context, &b);
    EXPECT_TRUE(quote->removeObserver(*watcher, "lot"));
    EXPECT_FALSE(quote->removeObserver(*watcher, "lot"));
    quote->setValue(Value(4), "lot");
    EXPECT_EQ(watcher->notes.size(), 1u);

    // An observer that is not shared could never be told, so it is refused.
    Watcher onStack;
    EXPECT_FALSE(quote->addObserver(onStack, "lot", kKeyValueObservingOptionNew, nullptr));
}

TEST(KeyValueTest, DeadObserversAreNeverCalled) {
    auto root = makeChain();
    auto leaf = root->underlying;
    auto watcher = std::make_shared<Watcher>();
    root->addObserver(*watcher, "lot", kNewOld, nullptr);
    root->addObserver(*watcher, "underlying.price", kNewOld, nullptr);
    EXPECT_EQ(leaf->observationCount(), 1u);
    watcher.reset();
    root->setValue(Value(2), "lot");  // would crash if the dead observer were called
    leaf->setPrice(1);
    EXPECT_EQ(root->observationCount(), 0u);
    EXPECT_EQ(leaf->observationCount(), 0u);

    // An observed object that goes away takes its relays off the objects it followed.
    auto other = std::make_shared<Watcher>();
    root->addObserver(*other, "underlying.price", kNewOld, nullptr);
    EXPECT_EQ(leaf->observationCount(), 1u);
    root.reset();
    EXPECT_EQ(leaf->observationCount(), 0u);
    leaf->setPrice(2);
    EXPECT_TRUE(other->notes.empty());
}

// A change told with the value in hand reaches every kind of observer as a full bracket would.
TEST(KeyValueTest, ChangesToldWithTheirValueReachEveryObserver) {
    auto bag = std::make_shared<Bag>();
    auto plain = std::make_shared<Watcher>(), noNew = std::make_shared<Watcher>(), old = std::make_shared<Watcher>();
    auto deep = std::make_shared<Watcher>();
    bag->setValue(Value("a"), "code");
    bag->addObserver(*plain, "code", kKeyValueObservingOptionNew, nullptr);
    bag->addObserver(*noNew, "code", 0, nullptr);
    bag->setValue(Value("b"), "code");
    ASSERT_EQ(plain->notes.size(), 1u);
    EXPECT_EQ(plain->notes[0].newValue, Value("b"));
    EXPECT_EQ(plain->notes[0].object, bag.get());
    ASSERT_EQ(noNew->notes.size(), 1u);
    EXPECT_TRUE(noNew->notes[0].newValue.isNull());

    // An observer asking for the old value gets it.
    bag->addObserver(*old, "code", kNewOld, nullptr);
    bag->setValue(Value("c"), "code");
    ASSERT_EQ(old->notes.size(), 1u);
    EXPECT_EQ(old->notes[0].oldValue, Value("b"));
    EXPECT_EQ(old->notes[0].newValue, Value("c"));
    EXPECT_EQ(plain->notes.back().newValue, Value("c"));

    // A longer path follows into the object the key now holds.
    auto leaf = std::make_shared<Instrument>();
    leaf->price_ = 7;
    bag->addObserver(*deep, "holder.price", kKeyValueObservingOptionNew, nullptr);
    bag->setValue(Value(std::static_pointer_cast<Object>(leaf)), "holder");
    ASSERT_EQ(deep->notes.size(), 1u);
    EXPECT_EQ(deep->notes[0].newValue, Value(7.0));
    leaf->setPrice(8);
    ASSERT_EQ(deep->notes.size(), 2u);
    EXPECT_EQ(deep->notes[1].newValue, Value(8.0));

    // Inside an open bracket of the key, the bracket's end tells once.
    const size_t before = plain->notes.size();
    bag->willChangeValueForKey("code");
    bag->setValue(Value("d"), "code");
    EXPECT_EQ(plain->notes.size(), before);
    bag->didChangeValueForKey("code");
    ASSERT_EQ(plain->notes.size(), before + 1);
    EXPECT_EQ(plain->notes.back().newValue, Value("d"));

    // An observer taken off by an earlier one while a change is told is not called.
    class Remover : public Watcher {
      public:
        std::shared_ptr<Bag> bag;
        std::shared_ptr<Watcher> victim;
        void observeValueForKeyPath(const std::string& keyPath, Object* object, const KeyValueChange& change,
                                    void* context) override {
            Watcher::observeValueForKeyPath(keyPath, object, change, context);
            if (victim) bag->removeObserver(*victim, "size");
        }
    };
    auto first = std::make_shared<Remover>();
    auto victim = std::make_shared<Watcher>();
    first->bag = bag;
    first->victim = victim;
    bag->addObserver(*first, "size", kKeyValueObservingOptionNew, nullptr);
    bag->addObserver(*victim, "size", kKeyValueObservingOptionNew, nullptr);
    bag->setValue(Value(3), "size");
    EXPECT_EQ(first->notes.size(), 1u);
    EXPECT_TRUE(victim->notes.empty());
}

}  // namespace
