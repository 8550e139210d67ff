#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/object/Object.h"

namespace platform {

// The observation records of one observed object, made on the first addObserver.
//
// A key path "a.b.c" is observed on the object for its first key "a"; when "a" holds an object, a
// relay record on that object observes "b.c" for it and forwards its notifications, so a change
// anywhere along the path reaches the observer. Relays are re-made whenever "a" changes.
class ObservationInfo {
  public:
    struct Observation {
        uint64_t id = 0;
        std::string keyPath;
        std::string firstKey;
        std::string rest;  // the key path after its first key, or empty
        unsigned options = 0;
        void* context = nullptr;
        // An observer, or for a relay the object (and its record) this one forwards to.
        const Object* observerKey = nullptr;
        std::weak_ptr<Object> observer;
        bool relay = false;
        uint64_t relayFor = 0;
        // The relay this record placed on the object at its first key.
        std::weak_ptr<Object> nestedObject;
        uint64_t nestedId = 0;
    };

    static uint64_t add(Object& self, Observation observation);
    static bool remove(Object& self, const Object& observer, std::string_view keyPath, bool anyContext,
                       void* context);
    static void removeById(Object& self, uint64_t id);
    static void willChange(Object& self, std::string_view key);
    static void didChange(Object& self, std::string_view key, bool deliver);
    // A change of `key` to `newValue`, which `store` makes: observers of the key itself are told
    // `newValue` without reading it back. The full bracket runs instead while a bracket of the key is
    // open or an observer of the key wants the old value or follows a longer path. For objects whose
    // key reads back what was stored (a dictionary of its own keys). `newValue` is read only after
    // `store` ran, so it may be the stored value itself.
    template <class Store>
    static void changeTo(Object& self, std::string_view key, const Value& newValue, Store&& store) {
        DirectIds ids;
        if (!self.observationInfo_) {
            store();
        } else if (!directObservers(self, key, ids)) {
            willChange(self, key);
            store();
            didChange(self, key, true);
        } else {
            store();
            deliverNew(self, ids, newValue);
        }
    }
    // The same where the caller keeps, per key, which observers were found direct last time: they are
    // looked for again only when the object's observations changed since (or a bracket is open).
    // `held`, when given, is an observer the caller keeps alive through the call: it is told without a
    // reference taken to it.
    struct DirectCache;
    template <class Store>
    static void changeTo(Object& self, std::string_view key, const Value& newValue, Store&& store,
                         DirectCache& cache, Object* held = nullptr) {
        if (!self.observationInfo_) {
            store();
        } else if (!cachedDirectObservers(self, key, cache)) {
            willChange(self, key);
            store();
            didChange(self, key, true);
        } else {
            store();
            deliverNew(self, cache.ids, newValue, held);
        }
    }
    // Drops the relays this object placed on others; called when the object goes away.
    static void detach(Object& self);
    // Some observation starts with the key, or a bracket of the key is open: a change of it must run
    // the full bracket.
    static bool watches(const Object& self, std::string_view key);

    std::vector<Observation> observations;
    // Values attached to the object by name (attributes every object carries), released with it.
    std::vector<std::pair<std::string, Value>> attached;

  private:
    struct Pending {
        std::string key;
        int depth = 0;
        std::vector<std::pair<uint64_t, Value>> oldValues;
    };

    static void installNested(Object& self, Observation& observation);
    static void removeNested(Observation& observation);
    static void deliver(Object& self, uint64_t id, const KeyValueChange& change);
    // The same for a record found already (it may go while the observer is told).
    static void deliverTo(Object& self, Observation& record, const KeyValueChange& change,
                          Object* held = nullptr);
    // The ids of the key's observers when each observes the key itself, none wants the old value, no
    // bracket of the key is open and they are few; else false.
    struct DirectIds {
        static constexpr size_t kMax = 8;
        uint64_t id[kMax];
        size_t count = 0;
    };
    static bool directObservers(Object& self, std::string_view key, DirectIds& ids);
    static bool cachedDirectObservers(Object& self, std::string_view key, DirectCache& cache);
    static void deliverNew(Object& self, const DirectIds& ids, const Value& newValue, Object* held = nullptr);
    Observation* find(uint64_t id);

    std::vector<Pending> pending_;
    // Unique over all objects, renewed whenever an observation is added or removed.
    uint64_t generation_ = 0;

  public:
    struct DirectCache {
        uint64_t generation = 0;
        bool direct = false;
        DirectIds ids;
    };
};

}  // namespace platform
