#include "widgets/ZEObservation.h"

#include <fmt/format.h>

namespace widgets {

namespace {

// Rides on the observer as an attached value: when the observer goes away before the binding is
// ended, it takes the observation off the observed object that still lives.
class ObserverGuard : public platform::Object {
  public:
    ObserverGuard(const platform::Object* observer, std::weak_ptr<platform::Object> observed, std::string path,
                  void* context)
        : observer_(observer), observed_(std::move(observed)), path_(std::move(path)), context_(context) {}
    ~ObserverGuard() override {
        // The observer is in its last destructor here: only its address is used, to find its record.
        if (ended_) return;
        if (auto observed = observed_.lock())
            observed->removeObserver(const_cast<platform::Object&>(*observer_), path_, context_);
    }
    void end() { ended_ = true; }
    std::string key() const { return fmt::format("bindguard.{}", static_cast<const void*>(this)); }

  private:
    const platform::Object* observer_;
    std::weak_ptr<platform::Object> observed_;
    std::string path_;
    void* context_;
    bool ended_ = false;
};

}  // namespace

ZEObservation& ZEObservation::operator=(ZEObservation&& other) noexcept {
    if (this == &other) return *this;
    end();
    observed_ = std::move(other.observed_);
    observer_ = std::move(other.observer_);
    guard_ = std::move(other.guard_);
    keyPath_ = std::move(other.keyPath_);
    context_ = other.context_;
    other.keyPath_.clear();
    return *this;
}

bool ZEObservation::start(platform::Object& observed, platform::Object& observer, const std::string& keyPath,
                          void* context) {
    end();
    if (!observed.addObserver(observer, keyPath, platform::kKeyValueObservingOptionNew, context)) return false;
    auto guard = std::make_shared<ObserverGuard>(&observer, observed.weak_from_this(), keyPath, context);
    observer.setAttachedValue(platform::Value(std::static_pointer_cast<platform::Object>(guard)), guard->key());
    observed_ = observed.weak_from_this();
    observer_ = observer.weak_from_this();
    guard_ = guard;
    keyPath_ = keyPath;
    context_ = context;
    return true;
}

void ZEObservation::end() {
    if (keyPath_.empty()) return;
    auto observed = observed_.lock();
    auto observer = observer_.lock();
    if (auto guard = std::static_pointer_cast<ObserverGuard>(guard_.lock())) {
        guard->end();
        if (observer) observer->setAttachedValue(platform::Value(), guard->key());
    }
    if (observed && observer) observed->removeObserver(*observer, keyPath_, context_);
    keyPath_.clear();
    observed_.reset();
    observer_.reset();
    guard_.reset();
}

}  // namespace widgets
