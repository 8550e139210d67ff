/*
 * Keeps a list of registrations and calls the matching handlers in the order they were added.
 * Removal only marks an entry; prune does the erasing, and only when no post is running, so
 * handlers may add, remove or post again during delivery. The list, the token counter and the
 * posting depth are shared without a lock.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

uint64_t NotificationCenter::add(const void* observer, const std::shared_ptr<void>& owner, std::string name,
                                 const std::shared_ptr<Object>& object, Handler handler) {
    auto e = std::make_shared<Entry>();
    e->token = nextToken_++;
    e->observer = observer;
    // An empty weak_ptr also reports expired, so this flag tells "never had an owner" from "the
    // owner is gone". filtersObject does the same for the sender.
    e->weaklyOwned = owner != nullptr;
    e->owner = owner;
    e->name = std::move(name);
    e->filtersObject = object != nullptr;
    e->object = object;
    e->handler = std::move(handler);
    entries_.push_back(e);
    return e->token;
}

uint64_t NotificationCenter::addObserverForName(std::string name, const std::shared_ptr<Object>& object, Handler handler,
                                                const std::shared_ptr<void>& owner) {
    // The owner's address doubles as the observer key, so removeObserver(owner pointer) finds this
    // entry. Without an owner the key is null and only the token removes it.
    return add(owner.get(), owner, std::move(name), object, std::move(handler));
}

void NotificationCenter::removeObserver(uint64_t token) {
    for (auto& e : entries_)
        if (e->token == token) e->removed = true;
    prune();
}

void NotificationCenter::removeObserver(const void* observer) {
    // Registrations without an owner carry a null key; a null argument would otherwise match them
    // all.
    if (!observer) return;
    for (auto& e : entries_)
        if (e->observer == observer) e->removed = true;
    prune();
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    if (!observer) return;
    for (auto& e : entries_)
        if (e->observer == observer && e->name == name) e->removed = true;
    prune();
}

void NotificationCenter::prune() {
    if (posting_ > 0) return;  // the list is being walked; pruned when the outermost post ends
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const std::shared_ptr<Entry>& e) {
                                      // An entry whose sender has died can never match again, so
                                      // it goes too.
                                      return e->removed || (e->weaklyOwned && e->owner.expired()) ||
                                             (e->filtersObject && e->object.expired());
                                  }),
                   entries_.end());
}

void NotificationCenter::postNotification(const Notification& n) {
    // A depth rather than a flag, since a handler may post: the inner post returns to depth 1 and
    // prunes nothing, so the outer loop's indexes stay valid.
    ++posting_;
    // Observers added while delivering wait for the next notice.
    size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
        // The copy keeps the entry and its handler alive, even if the handler registers observers
        // and the vector reallocates.
        std::shared_ptr<Entry> e = entries_[i];
        if (e->removed || (e->weaklyOwned && e->owner.expired())) continue;
        if (!e->name.empty() && e->name != n.name) continue;
        if (e->filtersObject) {
            auto o = e->object.lock();
            if (!o || o != n.object) continue;
        }
        e->handler(n);
    }
    --posting_;
    prune();
}

void NotificationCenter::postNotificationName(std::string name, std::shared_ptr<Object> object, Dictionary userInfo) {
    postNotification(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

size_t NotificationCenter::observerCount() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const std::shared_ptr<Entry>& e) {
        // Marked or ownerless entries can linger until the next prune, so they are left out here.
        return !e->removed && !(e->weaklyOwned && e->owner.expired());
    }));
}

}  // namespace platform
