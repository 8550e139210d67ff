// A page host's page controller: builds a page from its file through the page loader, keeps the last
// few pages of the host alive (least recently used first) so that returning to a page shows the same
// widget tree, applies "widget.property=value" parameters, knows where each page's saved state lives,
// saves it, and saves and closes every page it drops, exactly once. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace browser {

class ZEPageInfo;
class ZEUIInnerBrowser;

}  // namespace browser

namespace page {
class ZEUIPage;
}

namespace browser {

class ZEBrowserController {
  public:
    // Wall-clock seconds; tests inject their own.
    using Clock = std::function<int64_t()>;
    static constexpr int64_t kCacheSeconds = 86400;

    ZEBrowserController();
    virtual ~ZEBrowserController();

    std::shared_ptr<page::ZEUIPage> loadUrl(const std::string& url);
    std::shared_ptr<page::ZEUIPage> loadUrl(const std::string& url, bool canUseSerialize);
    // Drops the record of the URL, then loads it afresh without saved state.
    std::shared_ptr<page::ZEUIPage> reloadUrl(const std::string& url);
    std::shared_ptr<page::ZEUIPage> findCache(const std::string& url,
                                              std::shared_ptr<ZEPageInfo>* info = nullptr);
    std::shared_ptr<page::ZEUIPage> findPageCache(const std::string& text) const;
    std::shared_ptr<ZEPageInfo> appendCache(const std::string& url,
                                            const std::shared_ptr<page::ZEUIPage>& page);
    // As above, with the URL's main part and parameters already read.
    std::shared_ptr<ZEPageInfo> appendCache(const std::string& url, const std::string& mainUrl,
                                            const std::map<std::string, std::string>& params,
                                            const std::shared_ptr<page::ZEUIPage>& page);
    void removeCache(const std::string& url);
    void cacheTimeOut(const std::string& url);
    void serializeAllPages();
    void reomveAllPages();
    // Saves the page's state (when it allows saving), then closes it.
    virtual void closePage(page::ZEUIPage& page);
    void serializePage(page::ZEUIPage& page);
    // The saved-state path of the page file; empty when the host has no place for saved state.
    std::string fullWorkPathForPageFile(const std::string& url) const;
    std::string serializeFilePath(const std::string& url) const { return fullWorkPathForPageFile(url); }
    std::optional<std::string> fullWorkPath() const;
    std::string workPath() const;

    std::shared_ptr<ZEUIInnerBrowser> borwser() const { return borwser_.lock(); }
    void setBorwser(const std::shared_ptr<ZEUIInnerBrowser>& host) { borwser_ = host; }
    int64_t numberOfCatchPage() const { return numberOfCatchPage_; }
    void setNumberOfCatchPage(int64_t n) { numberOfCatchPage_ = n; }
    const std::vector<std::shared_ptr<ZEPageInfo>>& pageInfoArray() const { return pageInfoArray_; }
    // False once reomveAllPages gave the cache up.
    bool caching() const { return caching_; }

    static void setClock(Clock clock);

  private:
    // The URL's widget.property=value parameters, each set once, when the page is built or taken from
    // the cache for another URL.
    static void applyWidgetParameters(page::ZEUIPage& page, const std::map<std::string, std::string>& params);
    int64_t now() const;
    // Closes the record's page once and lets go of it.
    void dropRecord(ZEPageInfo& info);

    std::vector<std::shared_ptr<ZEPageInfo>> pageInfoArray_;
    std::weak_ptr<ZEUIInnerBrowser> borwser_;
    int64_t numberOfCatchPage_ = 2;
    bool caching_ = true;
};

}  // namespace browser
