/*
 * Keeps a stack of open transactions, each with its own settings and a completion group shared
 * with the animations started inside it. Opening pushes a frame, the setters and joinGroup act on
 * the top one, and commit pops it while its group lives on in the callbacks handed out. The
 * completion is set off by whichever comes last, the commit or the final callback.
 */
#include "platform/layer/LayerTransaction.h"

#include <vector>

#include "platform/RunLoop.h"
#include "platform/layer/Animation.h"

namespace platform {

namespace {
struct Group {
    std::function<void()> completion;
    int pending = 0;
    bool committed = false;
    void finishOne() {
        // Before the commit more animations may still join, so a count of zero is not the end yet;
        // commit then posts the completion itself.
        if (--pending == 0 && committed && completion) {
            // Emptied before the call, so that the completion cannot run a second time.
            auto fn = std::move(completion);
            completion = nullptr;
            fn();
        }
    }
};

struct Frame {
    double duration = 0.25;
    bool disableActions = false;
    std::shared_ptr<Group> group = std::make_shared<Group>();
};

std::vector<Frame>& stack() {
    static std::vector<Frame> frames;
    return frames;
}
}  // namespace

void LayerTransaction::begin() {
    Frame f;
    // A nested transaction inherits the settings but gets its own group: the outer completion does
    // not wait for inner animations.
    if (!stack().empty()) {
        f.duration = stack().back().duration;
        f.disableActions = stack().back().disableActions;
    }
    stack().push_back(std::move(f));
}

void LayerTransaction::commit() {
    if (stack().empty()) return;
    // Held here because the pop destroys the frame.
    std::shared_ptr<Group> group = stack().back().group;
    stack().pop_back();
    group->committed = true;
    if (group->pending == 0 && group->completion) {
        auto fn = std::move(group->completion);
        group->completion = nullptr;
        RunLoop::main().post(std::move(fn));
    }
}

double LayerTransaction::animationDuration() { return stack().empty() ? 0.25 : stack().back().duration; }

void LayerTransaction::setAnimationDuration(double seconds) {
    if (!stack().empty()) stack().back().duration = seconds;
}

bool LayerTransaction::disableActions() { return !stack().empty() && stack().back().disableActions; }

void LayerTransaction::setDisableActions(bool on) {
    if (!stack().empty()) stack().back().disableActions = on;
}

void LayerTransaction::setCompletionBlock(std::function<void()> fn) {
    if (!stack().empty()) stack().back().group->completion = std::move(fn);
}

void LayerTransaction::animationStarted(Animation& animation) { animation.completionHook = joinGroup(); }

std::function<void()> LayerTransaction::joinGroup() {
    if (stack().empty()) return {};
    std::shared_ptr<Group> group = stack().back().group;
    ++group->pending;
    return [group] { group->finishOne(); };
}

}  // namespace platform
