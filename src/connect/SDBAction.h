// A target and the selector it is sent, as pages and views register their callbacks. The target is
// held weakly: a target that went away receives nothing.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/object/Object.h"

struct SDBAction {
    std::weak_ptr<platform::Object> target;
    std::string selector;

    bool isSet() const { return !selector.empty(); }
    // Sends the selector to the target when both exist; true when it was sent.
    bool perform(std::span<const platform::Value> args = {}) const {
        if (selector.empty()) return false;
        auto object = target.lock();
        if (!object) return false;
        object->performSelector(selector, args);
        return true;
    }
};
