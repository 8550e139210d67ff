#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/object/Dictionary.h"
#include "platform/object/Object.h"

namespace platform {

// A named notice with its sender and extra values.
struct Notification {
    std::string name;
    std::shared_ptr<Object> object;
    Dictionary userInfo;
};

// Named notices delivered synchronously, in registration order, to the observers of the name (an
// empty name observes every notice) and of the sender (a null sender observes every sender).
// Observers are held weakly: one that has gone away is skipped and forgotten, never called. An
// observer removed while a notice is being delivered is not called for it. Main thread only; other
// threads post through RunLoop::post.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // The observer's method is called while the observer lives.
    template <class T>
    uint64_t addObserver(const std::shared_ptr<T>& observer, void (T::*method)(const Notification&), std::string name,
                         const std::shared_ptr<Object>& object = nullptr) {
        std::weak_ptr<T> weak = observer;
        return add(observer.get(), observer, std::move(name), object,
                   [weak, method](const Notification& n) {
                       if (auto o = weak.lock()) ((*o).*method)(n);
                   });
    }
    // A handler owned by the centre until removeObserver(token) (or, with an owner, until the owner goes).
    uint64_t addObserverForName(std::string name, const std::shared_ptr<Object>& object, Handler handler,
                                const std::shared_ptr<void>& owner = nullptr);

    void removeObserver(uint64_t token);
    // Every registration of the observer (or owner).
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);

    void postNotification(const Notification& notification);
    void postNotificationName(std::string name, std::shared_ptr<Object> object = nullptr, Dictionary userInfo = {});

    size_t observerCount() const;

private:
    struct Entry {
        uint64_t token;
        const void* observer;
        bool weaklyOwned;
        std::weak_ptr<void> owner;
        std::string name;
        bool filtersObject;
        std::weak_ptr<Object> object;
        Handler handler;
        bool removed = false;
    };
    uint64_t add(const void* observer, const std::shared_ptr<void>& owner, std::string name,
                 const std::shared_ptr<Object>& object, Handler handler);
    void prune();

    std::vector<std::shared_ptr<Entry>> entries_;
    uint64_t nextToken_ = 1;
    int posting_ = 0;
};

}  // namespace platform
