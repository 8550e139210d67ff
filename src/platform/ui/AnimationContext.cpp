/*
 * Runs a set of changes inside one layer transaction, whose duration and completion are set first
 * so that they are in place before the changes are made.
 */
#include "platform/ui/AnimationContext.h"

#include "platform/layer/LayerTransaction.h"

namespace platform {

void AnimationContext::runAnimationGroup(const std::function<void()>& changes, double durationSeconds,
                                         std::function<void()> completion) {
    LayerTransaction::begin();
    LayerTransaction::setAnimationDuration(durationSeconds);
    if (completion) LayerTransaction::setCompletionBlock(std::move(completion));
    if (changes) changes();
    LayerTransaction::commit();
}

}  // namespace platform
