// A target and the selector it is sent, as pages and views register their callbacks. The target is
// held weakly: a target that went away receives nothing.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/AppLog.h"
#include "platform/object/Object.h"

namespace connection {

struct SDBAction {
    std::weak_ptr<platform::Object> target;
    std::string selector;

    bool isSet() const { return !selector.empty(); }
    // Sends the selector to the target when both exist and the target has that method; true when it
    // was sent. A missing method is a failure (logged by performSelector), never a silent success.
    bool perform(std::span<const platform::Value> args = {}) const {
        if (selector.empty()) return false;
        auto object = target.lock();
        if (!object) return false;
        if (!object->respondsToSelector(selector)) {
            HXLOG("unrecognized selector {} sent to {}: not performed", selector, object->description());
            return false;
        }
        object->performSelector(selector, args);
        return true;
    }
};

}  // namespace connection
