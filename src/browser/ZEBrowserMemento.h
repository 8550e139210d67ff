// A tab host's URL history for going back and forward: entries oldest first, a current position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace browser {

class ZEBrowserMemento {
  public:
    bool canBackPage() const;
    bool canForwardPage() const;
    // Moves one entry back (forward) and answers it; none, without moving, at either end.
    std::optional<std::string> getPrevUrl();
    std::optional<std::string> getNextUrl();
    void cacheUrl(const std::string& url);
    // The index of the newest entry that contains the text, ignoring letter case; -1 for none.
    int32_t isCachedFile(const std::string& text) const;

    const std::vector<std::string>& urls() const { return urlArray_; }
    int32_t position() const { return curUrlIndex_; }

  private:
    std::vector<std::string> urlArray_;
    int32_t curUrlIndex_ = -1;
};

}  // namespace browser
