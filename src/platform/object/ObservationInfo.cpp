#include "platform/object/ObservationInfo.h"

#include <algorithm>

#include "platform/AppLog.h"

namespace platform {

namespace {
uint64_t g_nextId = 1;
uint64_t g_observationGeneration = 0;
}  // namespace

ObservationInfo::Observation* ObservationInfo::find(uint64_t id) {
    for (auto& o : observations) {
        if (o.id == id) return &o;
    }
    return nullptr;
}

uint64_t ObservationInfo::add(Object& self, Observation observation) {
    if (!self.observationInfo_) self.observationInfo_ = new ObservationInfo;
    observation.id = g_nextId++;
    size_t dot = observation.keyPath.find('.');
    observation.firstKey = observation.keyPath.substr(0, dot);
    observation.rest = dot == std::string::npos ? std::string() : observation.keyPath.substr(dot + 1);
    const uint64_t id = observation.id;
    const bool initial = !observation.relay && (observation.options & kKeyValueObservingOptionInitial);
    const std::string keyPath = observation.keyPath;
    self.observationInfo_->observations.push_back(std::move(observation));
    self.observationInfo_->generation_ = ++g_observationGeneration;
    installNested(self, *self.observationInfo_->find(id));
    if (initial) {
        KeyValueChange change;
        change.initial = true;
        change.newValue = self.valueForKeyPath(keyPath);
        deliver(self, id, change);
    }
    return id;
}

void ObservationInfo::installNested(Object& self, Observation& observation) {
    if (observation.rest.empty()) return;
    const uint64_t id = observation.id;
    Value holder = self.valueForKey(observation.firstKey);
    if (!holder.isObject()) return;
    std::weak_ptr<Object> weakSelf = self.weak_from_this();
    if (weakSelf.expired()) {
        HXLOG_AS(self.className(), &self, "cannot follow {} into {}: the observed object is not shared",
                 observation.keyPath, holder.description());
        return;
    }
    Observation relay;
    relay.keyPath = observation.rest;
    relay.options = observation.options & ~kKeyValueObservingOptionInitial;
    relay.context = observation.context;
    relay.observerKey = &self;
    relay.observer = weakSelf;
    relay.relay = true;
    relay.relayFor = id;
    Object& nested = *holder.object();
    uint64_t nestedId = add(nested, std::move(relay));
    // The vector may have moved while the relay was added (the nested object can be this object).
    if (Observation* again = self.observationInfo_->find(id)) {
        again->nestedObject = holder.object();
        again->nestedId = nestedId;
    } else {
        removeById(nested, nestedId);
    }
}

void ObservationInfo::removeNested(Observation& observation) {
    if (!observation.nestedId) return;
    if (auto nested = observation.nestedObject.lock()) removeById(*nested, observation.nestedId);
    observation.nestedObject.reset();
    observation.nestedId = 0;
}

void ObservationInfo::removeById(Object& self, uint64_t id) {
    ObservationInfo* info = self.observationInfo_;
    if (!info) return;
    auto it = std::find_if(info->observations.begin(), info->observations.end(),
                           [id](const Observation& o) { return o.id == id; });
    if (it == info->observations.end()) return;
    Observation removed = std::move(*it);
    info->observations.erase(it);
    info->generation_ = ++g_observationGeneration;
    removeNested(removed);
}

bool ObservationInfo::remove(Object& self, const Object& observer, std::string_view keyPath, bool anyContext,
                             void* context) {
    ObservationInfo* info = self.observationInfo_;
    if (!info) return false;
    for (auto it = info->observations.rbegin(); it != info->observations.rend(); ++it) {
        if (!it->relay && it->observerKey == &observer && it->keyPath == keyPath &&
            (anyContext || it->context == context)) {
            removeById(self, it->id);
            return true;
        }
    }
    return false;
}

void ObservationInfo::willChange(Object& self, std::string_view key) {
    ObservationInfo* info = self.observationInfo_;
    for (auto it = info->pending_.rbegin(); it != info->pending_.rend(); ++it) {
        if (it->key == key) {
            ++it->depth;
            return;
        }
    }
    // A key nobody observes needs no record: its closing bracket finds none and tells whoever observes
    // the key by then.
    bool observed = false;
    for (const auto& o : info->observations) {
        if (o.firstKey == key) {
            observed = true;
            break;
        }
    }
    if (!observed) return;
    // The bracket's record goes on the stack first (its storage is reused from change to change), and
    // old values are read only when an observer of the key asked for them.
    info->pending_.emplace_back();
    info->pending_.back().key.assign(key);
    bool wantsOld = false;
    for (const auto& o : info->observations) {
        if ((o.options & kKeyValueObservingOptionOld) && o.firstKey == key) {
            wantsOld = true;
            break;
        }
    }
    if (!wantsOld) return;
    std::vector<std::pair<uint64_t, std::string>> wanted;
    for (const auto& o : info->observations) {
        if ((o.options & kKeyValueObservingOptionOld) && o.firstKey == key) wanted.emplace_back(o.id, o.keyPath);
    }
    std::vector<std::pair<uint64_t, Value>> oldValues;
    // A getter may itself bracket a change of this object: read first, then store in the record.
    for (const auto& [id, keyPath] : wanted) oldValues.emplace_back(id, self.valueForKeyPath(keyPath));
    for (auto it = self.observationInfo_->pending_.rbegin(); it != self.observationInfo_->pending_.rend(); ++it) {
        if (it->key == key && it->oldValues.empty()) {
            it->oldValues = std::move(oldValues);
            break;
        }
    }
}

void ObservationInfo::didChange(Object& self, std::string_view key, bool deliverChange) {
    ObservationInfo* info = self.observationInfo_;
    std::vector<std::pair<uint64_t, Value>> oldValues;
    for (auto it = info->pending_.rbegin(); it != info->pending_.rend(); ++it) {
        if (it->key != key) continue;
        if (it->depth > 0) {
            --it->depth;
            return;
        }
        oldValues = std::move(it->oldValues);
        info->pending_.erase(std::next(it).base());
        break;
    }
    if (!deliverChange) return;
    // The ids are taken first (observers may add or remove observations while told); most keys have
    // one or two observers, so they fit on the stack.
    constexpr size_t kInline = 8;
    uint64_t inlineIds[kInline];
    std::vector<uint64_t> moreIds;
    size_t count = 0;
    for (const auto& o : info->observations) {
        if (o.firstKey != key) continue;
        if (count < kInline) {
            inlineIds[count] = o.id;
        } else {
            if (moreIds.empty()) moreIds.assign(inlineIds, inlineIds + kInline);
            moreIds.push_back(o.id);
        }
        ++count;
    }
    const uint64_t* ids = count > kInline ? moreIds.data() : inlineIds;
    for (size_t n = 0; n < count; ++n) {
        const uint64_t id = ids[n];
        Observation* o = self.observationInfo_->find(id);
        if (!o) continue;
        if (!o->rest.empty()) {
            // The key may now hold another object: follow the path into the new one.
            removeNested(*o);
            if ((o = self.observationInfo_->find(id))) installNested(self, *o);
            if (!(o = self.observationInfo_->find(id))) continue;
        }
        KeyValueChange change;
        for (auto& [oldId, value] : oldValues) {
            if (oldId == id) change.oldValue = std::move(value);
        }
        if (o->options & kKeyValueObservingOptionNew) change.newValue = self.valueForKeyPath(o->keyPath);
        deliver(self, id, change);
    }
}

bool ObservationInfo::watches(const Object& self, std::string_view key) {
    const ObservationInfo* info = self.observationInfo_;
    if (!info) return false;
    for (const auto& o : info->observations)
        if (o.firstKey == key) return true;
    for (const auto& p : info->pending_)
        if (p.key == key) return true;
    return false;
}

bool ObservationInfo::directObservers(Object& self, std::string_view key, DirectIds& ids) {
    const ObservationInfo* info = self.observationInfo_;
    for (const auto& p : info->pending_)
        if (p.key == key) return false;
    for (const auto& o : info->observations) {
        if (o.firstKey != key) continue;
        if ((o.options & kKeyValueObservingOptionOld) || !o.rest.empty() || ids.count == DirectIds::kMax)
            return false;
        ids.id[ids.count++] = o.id;
    }
    return true;
}

bool ObservationInfo::cachedDirectObservers(Object& self, std::string_view key, DirectCache& cache) {
    const ObservationInfo* info = self.observationInfo_;
    if (!info->pending_.empty()) {
        // Found under an open bracket: not kept.
        cache.generation = 0;
        cache.ids = DirectIds();
        return directObservers(self, key, cache.ids);
    }
    if (cache.generation != info->generation_ || info->generation_ == 0) {
        cache.ids = DirectIds();
        cache.direct = directObservers(self, key, cache.ids);
        cache.generation = info->generation_;
    }
    return cache.direct;
}

void ObservationInfo::deliverNew(Object& self, const DirectIds& ids, const Value& newValue, Object* held) {
    // One change for all observers that want the new value, made before any is told (`newValue` may
    // be the stored value an observer changes), and one empty change for the others.
    static const KeyValueChange kBare;
    const KeyValueChange withNew{Value(), newValue, false};
    for (size_t n = 0; n < ids.count; ++n) {
        const uint64_t id = ids.id[n];
        // An observer told earlier may have removed this one.
        Observation* o = self.observationInfo_ ? self.observationInfo_->find(id) : nullptr;
        if (!o) continue;
        deliverTo(self, *o, (o->options & kKeyValueObservingOptionNew) ? withNew : kBare, held);
    }
}

void ObservationInfo::deliver(Object& self, uint64_t id, const KeyValueChange& change) {
    Observation* o = self.observationInfo_ ? self.observationInfo_->find(id) : nullptr;
    if (o) deliverTo(self, *o, change);
}

void ObservationInfo::deliverTo(Object& self, Observation& record, const KeyValueChange& change, Object* held) {
    Observation* o = &record;
    const uint64_t id = o->id;
    // The observer the caller holds: a live observer at its address is that object (a dead one's
    // address may have been taken by another, so the record's own reference decides that it lives).
    // Taking and dropping a reference cost a tenth of a grid's page step.
    if (held && o->observerKey == held && !o->relay && !o->observer.expired()) {
        const std::string keyPath = o->keyPath;
        held->observeValueForKeyPath(keyPath, &self, change, o->context);
        return;
    }
    std::shared_ptr<Object> target = o->observer.lock();
    if (!target) {
        // A dead observer (or the gone owner of a relay) is never called; its record goes.
        removeById(self, id);
        return;
    }
    if (o->relay) {
        const uint64_t ownerId = o->relayFor;
        if (!target->observationInfo_ || !target->observationInfo_->find(ownerId)) {
            removeById(self, id);
            return;
        }
        deliver(*target, ownerId, change);
        return;
    }
    const std::string keyPath = o->keyPath;
    void* context = o->context;
    target->observeValueForKeyPath(keyPath, &self, change, context);
}

void ObservationInfo::detach(Object& self) {
    ObservationInfo* info = self.observationInfo_;
    if (!info) return;
    std::vector<std::pair<std::weak_ptr<Object>, uint64_t>> nested;
    for (const auto& o : info->observations) {
        if (o.nestedId) nested.emplace_back(o.nestedObject, o.nestedId);
    }
    for (auto& [object, id] : nested) {
        if (auto alive = object.lock()) removeById(*alive, id);
    }
}

}  // namespace platform
