// The history of the tabs shown in one tab group, by position within the group, so that Escape returns
// to the tab shown before. Closing a tab renumbers the positions after it. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/object/Object.h"

namespace dock {

class ZETabMemento : public platform::Object {
    HX_OBJECT(platform::Object)

    // Records a shown tab; a repeat of the entry at the cursor drops the forward entries only.
    void cacheTab(int64_t position);
    bool canBackPage() const;
    bool canForwardPage() const;
    // Moves the cursor and answers the entry there, or -1 past either end.
    int64_t getPrevTab();
    int64_t getNextTab();
    // Forgets a closed tab (its position before the close) and renumbers the tabs after it.
    void removeTab(int64_t position);

    bool disable() const { return disable_; }
    void setDisable(bool off) { disable_ = off; }

    const std::vector<int64_t>& entries() const { return tabArray_; }
    int64_t cursor() const { return curTabIndex_; }

  private:
    std::vector<int64_t> tabArray_;
    int64_t curTabIndex_ = -1;
    bool disable_ = false;
};

}  // namespace dock
