/*
 * Keeps a list of tab positions and a cursor into it, like a browser's back and forward list.
 * cacheTab writes after the cursor, getPrevTab and getNextTab only move it, and removeTab rewrites
 * the entries when a tab goes. Disabling stops the recording but not the removal, so that stored
 * positions stay in step with the tabs.
 */
#include "dock/ZETabMemento.h"

#include <algorithm>

#include "platform/object/ClassBuilder.h"

namespace dock {

HX_CLASS(ZETabMemento) {
    c.declare({
        method("cacheTab:", &ZETabMemento::cacheTab),
        method("canBackPage", &ZETabMemento::canBackPage),
        method("canForwardPage", &ZETabMemento::canForwardPage),
        method("getPrevTab", &ZETabMemento::getPrevTab),
        method("getNextTab", &ZETabMemento::getNextTab),
        method("removeTab:", &ZETabMemento::removeTab),
        property("disable", &ZETabMemento::disable, &ZETabMemento::setDisable),
    });
}

void ZETabMemento::cacheTab(int64_t position) {
    if (disable_) return;
    if (!tabArray_.empty()) {
        // With entries [0, 2, 5], the cursor at 0 and a new tab 3, the list is cut to [0] and then
        // becomes [0, 3] with the cursor at 1.
        if (curTabIndex_ + 1 < static_cast<int64_t>(tabArray_.size()))
            tabArray_.resize(static_cast<size_t>(std::max<int64_t>(curTabIndex_ + 1, 0)));
        if (!tabArray_.empty() && tabArray_.back() == position) {
            curTabIndex_ = static_cast<int64_t>(tabArray_.size()) - 1;
            return;
        }
    }
    tabArray_.push_back(position);
    curTabIndex_ = static_cast<int64_t>(tabArray_.size()) - 1;
}

bool ZETabMemento::canBackPage() const {
    return curTabIndex_ > 0 && curTabIndex_ <= static_cast<int64_t>(tabArray_.size()) - 1;
}

bool ZETabMemento::canForwardPage() const {
    return curTabIndex_ >= 0 && curTabIndex_ < static_cast<int64_t>(tabArray_.size()) - 1;
}

int64_t ZETabMemento::getPrevTab() {
    if (curTabIndex_ <= 0 || curTabIndex_ > static_cast<int64_t>(tabArray_.size())) return -1;
    --curTabIndex_;
    return tabArray_[static_cast<size_t>(curTabIndex_)];
}

int64_t ZETabMemento::getNextTab() {
    // A cursor of -1 is let through: removeTab can leave it there with entries remaining, and the
    // step then lands on entry 0.
    if (curTabIndex_ >= static_cast<int64_t>(tabArray_.size()) - 1 || curTabIndex_ < -1) return -1;
    ++curTabIndex_;
    return tabArray_[static_cast<size_t>(curTabIndex_)];
}

void ZETabMemento::removeTab(int64_t position) {
    if (tabArray_.empty()) return;
    const int64_t count = static_cast<int64_t>(tabArray_.size());
    if (curTabIndex_ > count - 1 || curTabIndex_ < 0) curTabIndex_ = count - 1;
    // Must be counted before the erase, while the cursor still matches the list. For [1, 3, 1, 4]
    // with the cursor at 2, removing 1 counts 2, moves the cursor to 0 and leaves [3, 4],
    // renumbered to [2, 3].
    const int64_t before = std::count(tabArray_.begin(), tabArray_.begin() + curTabIndex_ + 1, position);
    curTabIndex_ -= before;
    std::erase(tabArray_, position);
    for (int64_t& t : tabArray_)
        if (t > position) --t;
    if (tabArray_.empty()) curTabIndex_ = -1;
}

}  // namespace dock
