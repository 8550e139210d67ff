/*
 * Checks who receives a posted notification and when a registration ends. Observers register
 * either as an object with a method or as a handler that yields a token, and may filter by name
 * and sender. Registrations end by token, by observer, or when the observing or owning object
 * dies; the observer count shows that they are really gone.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Listener {
    std::vector<std::string> heard;
    // Records the name, followed by the code if the notification carries one, as in Quote:600000.
    void onNotice(const Notification& n) {
        std::string info;
        if (const Value* v = n.userInfo.find("code")) info = ":" + v->stringValue();
        heard.push_back(n.name + info);
    }
};

class Sender : public Object {};

}  // namespace

TEST(NotificationCenterTest, DeliversByNameAndSenderToLiveObserversOnly) {
    NotificationCenter center;
    auto listener = std::make_shared<Listener>();
    auto sender = std::make_shared<Sender>();
    auto other = std::make_shared<Sender>();
    center.addObserver(listener, &Listener::onNotice, "Quote");
    center.addObserver(listener, &Listener::onNotice, "Login", sender);
    std::vector<std::string> all;
    // An empty name and a null sender filter nothing, so this handler also hears the Login from
    // the other sender.
    uint64_t token = center.addObserverForName("", nullptr, [&](const Notification& n) { all.push_back(n.name); });

    center.postNotificationName("Quote", nullptr, Dictionary{{"code", Value("600000")}});
    center.postNotificationName("Login", other);  // another sender
    center.postNotificationName("Login", sender);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"Quote:600000", "Login"}));
    EXPECT_EQ(all, (std::vector<std::string>{"Quote", "Login", "Login"}));

    // Held weakly: a gone observer is never called and is forgotten.
    listener.reset();
    center.postNotificationName("Quote");
    center.removeObserver(token);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenterTest, AnObserverRemovedDuringDeliveryIsNotCalled) {
    NotificationCenter center;
    auto second = std::make_shared<Listener>();
    auto owner = std::make_shared<int>(0);
    // Registered first, this handler runs before the second observer and removes it while the same
    // post is still being delivered. The one registration left is the handler's own.
    center.addObserverForName("Tick", nullptr, [&](const Notification&) { center.removeObserver(second.get()); }, owner);
    center.addObserver(second, &Listener::onNotice, "Tick");
    center.postNotificationName("Tick");
    EXPECT_TRUE(second->heard.empty());
    EXPECT_EQ(center.observerCount(), 1u);
    owner.reset();  // an owned handler ends with its owner
    EXPECT_EQ(center.observerCount(), 0u);
}
