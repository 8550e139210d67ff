#pragma once

#include <functional>
#include <memory>

namespace platform {

class Animation;

// Groups property changes: while one is open its duration and disable-actions flag apply to the
// implicit animations of the changes, and its completion runs once every animation it started has
// stopped (at once, on the run loop, when it started none). Transactions nest; main thread only.
class LayerTransaction {
public:
    static void begin();
    static void commit();

    // 0.25 seconds outside any transaction.
    static double animationDuration();
    static void setAnimationDuration(double seconds);
    static bool disableActions();
    static void setDisableActions(bool on);
    static void setCompletionBlock(std::function<void()> fn);

    // Internal: an animation started inside the current transaction joins its completion group.
    static void animationStarted(Animation& animation);
    // Internal: joins the current transaction's group; call the result once when done (empty outside
    // a transaction).
    static std::function<void()> joinGroup();
};

// Opens a transaction for a scope.
class ScopedLayerTransaction {
public:
    ScopedLayerTransaction() { LayerTransaction::begin(); }
    ~ScopedLayerTransaction() { LayerTransaction::commit(); }
    ScopedLayerTransaction(const ScopedLayerTransaction&) = delete;
    ScopedLayerTransaction& operator=(const ScopedLayerTransaction&) = delete;
};

}  // namespace platform
