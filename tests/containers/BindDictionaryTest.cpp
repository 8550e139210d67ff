// The grid's observed dictionary: keys written by slot or by name read back the same, observers hear
// real changes only, and observers added or removed after a write are heard or left out on the next
// one (the dictionary remembers who it tells directly).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "containers/ZEUISameSubViewBase.h"
#include "platform/object/ClassBuilder.h"

namespace containerstest {

class DictListener : public platform::Object {
    HX_OBJECT(platform::Object)
  public:
    std::vector<std::string> heard;  // "key=value", "key" for a change without a value
    std::shared_ptr<containers::ZEBindDictionary> addKeyWhenTold;
    containers::ZEBindDictionary* leaveWhenTold = nullptr;  // stops observing the key while told
    void* lastContext = nullptr;
    void observeValueForKeyPath(const std::string& keyPath, platform::Object*, const platform::KeyValueChange& change,
                                void* context) override {
        lastContext = context;
        if (leaveWhenTold) leaveWhenTold->removeObserver(*this, keyPath, context);
        heard.push_back(change.newValue.isString() ? keyPath + "=" + change.newValue.string() : keyPath);
        // Observers may add keys while told: slots already handed out stay valid.
        if (addKeyWhenTold)
            for (int i = 0; i < 40; ++i) addKeyWhenTold->slotOf("more" + std::to_string(i));
    }
};
HX_CLASS(DictListener) {}

namespace {

using containers::ZEBindDictionary;
using platform::Value;

TEST(BindDictionary, SlotsAndNamesReadTheSameAndOnlyChangesAreTold) {
    auto dict = std::make_shared<ZEBindDictionary>();
    auto a = std::make_shared<DictListener>();
    dict->addObserver(*a, "title", platform::kKeyValueObservingOptionNew, nullptr);

    const std::vector<size_t>& slots = dict->slotsFor({"title", "desc"}, 1);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(dict->slotOf("title"), slots[0]);
    EXPECT_TRUE(dict->valueForKey("title").isNil());  // a slot alone holds no value

    dict->setTextIfChanged(slots[0], "600000");
    dict->setTextIfChanged(slots[0], "600000");  // the same text: nobody hears it
    dict->setTextIfChanged("desc", "bank");
    EXPECT_EQ(dict->valueForKey("title").string(), "600000");
    EXPECT_EQ(dict->valueForKey("desc").string(), "bank");
    EXPECT_EQ(a->heard, (std::vector<std::string>{"title=600000"}));

    // Added after the first writes: heard from the next one on; removed: heard no more.
    auto b = std::make_shared<DictListener>();
    dict->addObserver(*b, "title", platform::kKeyValueObservingOptionNew, nullptr);
    dict->setValue(Value(std::string("600001")), "title");
    EXPECT_EQ(b->heard, (std::vector<std::string>{"title=600001"}));
    dict->removeObserver(*a, "title", nullptr);
    dict->setTextIfChanged(slots[0], "600002");
    EXPECT_EQ(a->heard.size(), 2u);
    EXPECT_EQ(b->heard.back(), "title=600002");

    // A removed key reads as no value, is told without one, and is no longer among the held values.
    dict->removeSlot(slots[0]);
    EXPECT_TRUE(dict->valueForKey("title").isNil());
    EXPECT_EQ(b->heard.back(), "title");
    EXPECT_EQ(dict->values().count("title"), 0u);
    EXPECT_EQ(dict->values().count("desc"), 1u);
    dict->removeObserver(*b, "title", nullptr);
}

TEST(BindDictionary, KeysAddedWhileAnObserverIsToldKeepTheWrittenSlot) {
    auto dict = std::make_shared<ZEBindDictionary>();
    auto listener = std::make_shared<DictListener>();
    listener->addKeyWhenTold = dict;
    const size_t slot = dict->slotOf("code");
    dict->addObserver(*listener, "code", platform::kKeyValueObservingOptionNew, nullptr);
    dict->setTextIfChanged(slot, "1");
    dict->setTextIfChanged(slot, "2");
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"code=1", "code=2"}));
    EXPECT_EQ(dict->valueForKey("code").string(), "2");
    EXPECT_EQ(dict->slotOf("code"), slot);
    dict->removeObserver(*listener, "code", nullptr);
}

// A write naming an observer its caller holds (a grid's sub-view) tells it as any other: once, with its
// context, the others too, and one that stops observing while told hears no more.
TEST(BindDictionary, AHeldObserverIsToldAsAnyOther) {
    auto dict = std::make_shared<ZEBindDictionary>();
    auto held = std::make_shared<DictListener>(), other = std::make_shared<DictListener>();
    int token = 0;
    dict->addObserver(*held, "title", platform::kKeyValueObservingOptionNew, &token);
    dict->addObserver(*other, "title", platform::kKeyValueObservingOptionNew, nullptr);
    const size_t slot = dict->slotOf("title");
    dict->setTextIfChanged(slot, "a", held.get());
    dict->setTextIfChanged(slot, "a", held.get());
    EXPECT_EQ(held->heard, (std::vector<std::string>{"title=a"}));
    EXPECT_EQ(held->lastContext, &token);
    EXPECT_EQ(other->heard, (std::vector<std::string>{"title=a"}));

    // Held but no observer of the key: only the observers hear it.
    auto stranger = std::make_shared<DictListener>();
    dict->setTextIfChanged(slot, "b", stranger.get());
    EXPECT_TRUE(stranger->heard.empty());
    EXPECT_EQ(held->heard.back(), "title=b");

    held->leaveWhenTold = dict.get();
    dict->setTextIfChanged(slot, "c", held.get());
    dict->setTextIfChanged(slot, "d", held.get());
    EXPECT_EQ(held->heard, (std::vector<std::string>{"title=a", "title=b", "title=c"}));
    EXPECT_EQ(other->heard, (std::vector<std::string>{"title=a", "title=b", "title=c", "title=d"}));
    dict->removeObserver(*other, "title", nullptr);
}

}  // namespace
}  // namespace containerstest
