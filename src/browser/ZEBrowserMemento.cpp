/*
 * Keeps a linear history with a cursor: going back or forward moves the cursor, while cacheUrl
 * records a visit at it. The index is -1 while the list is empty.
 */
#include "browser/ZEBrowserMemento.h"

#include "containers/PageURL.h"

namespace browser {

bool ZEBrowserMemento::canBackPage() const {
    return curUrlIndex_ > 0 && curUrlIndex_ < static_cast<int32_t>(urlArray_.size());
}

bool ZEBrowserMemento::canForwardPage() const {
    // The size is cast to signed before subtracting, so an empty list gives -1 instead of
    // wrapping.
    return curUrlIndex_ >= 0 && curUrlIndex_ < static_cast<int32_t>(urlArray_.size()) - 1;
}

std::optional<std::string> ZEBrowserMemento::getPrevUrl() {
    if (!canBackPage()) return std::nullopt;
    return urlArray_[--curUrlIndex_];
}

std::optional<std::string> ZEBrowserMemento::getNextUrl() {
    if (!canForwardPage()) return std::nullopt;
    return urlArray_[++curUrlIndex_];
}

void ZEBrowserMemento::cacheUrl(const std::string& url) {
    const bool valid = curUrlIndex_ >= 0 && curUrlIndex_ < static_cast<int32_t>(urlArray_.size());
    if (valid && urlArray_[curUrlIndex_] == url) return;
    // The same page with other parameters takes the current entry's place.
    if (valid && pageurl::mainUrlOf(urlArray_[curUrlIndex_]) == pageurl::mainUrlOf(url)) {
        urlArray_[curUrlIndex_] = url;
        return;
    }
    // A new page discards the entries ahead: A, B, C at index 1 plus D becomes A, B, D at index 2.
    // At -1 the resize leaves an empty list.
    urlArray_.resize(static_cast<size_t>(curUrlIndex_ + 1));
    urlArray_.push_back(url);
    curUrlIndex_ = static_cast<int32_t>(urlArray_.size()) - 1;
}

int32_t ZEBrowserMemento::isCachedFile(const std::string& text) const {
    if (text.empty()) return -1;
    for (int32_t i = static_cast<int32_t>(urlArray_.size()) - 1; i >= 0; --i)
        if (pageurl::containsIgnoreCase(urlArray_[i], text)) return i;
    return -1;
}

}  // namespace browser
