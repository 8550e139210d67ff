/*
 * Serves a host's pages by URL: a request first looks for a live page among the records, and
 * otherwise builds one, records it and applies the URL's widget parameters. The record list runs
 * from least to most recently used, so a hit moves to the back and eviction takes the front. A
 * page leaving the list goes through dropRecord, which saves and closes it. Saved-state paths come
 * from walking up the view tree from the host, so they depend on where the host is attached at
 * that moment.
 */
#include "browser/ZEBrowserController.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "browser/ZEFileManager.h"
#include "browser/ZEPageInfo.h"
#include "browser/ZEUIInnerBrowser.h"
#include "containers/PageURL.h"
#include "page/WidgetOf.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZESerialize.h"

namespace browser {

namespace {

// One slot shared by all controllers; it stays empty until setClock fills it, and an empty clock
// makes now() fall back to the steady clock.
ZEBrowserController::Clock& clockSlot() {
    static ZEBrowserController::Clock clock;
    return clock;
}

std::string lastComponent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A dot counts only after the last slash: "a/b.c.xml" gives "a/b.c", while "a.b/c" comes back
// unchanged.
std::string withoutExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

}  // namespace

void ZEBrowserController::setClock(Clock clock) {
    clockSlot() = std::move(clock);
}

int64_t ZEBrowserController::now() const {
    if (clockSlot()) return clockSlot()();
    // The cache's age: the monotonic clock.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ZEBrowserController::ZEBrowserController() = default;

ZEBrowserController::~ZEBrowserController() = default;

std::shared_ptr<page::ZEUIPage> ZEBrowserController::loadUrl(const std::string& url) {
    std::shared_ptr<ZEPageInfo> info;
    if (auto page = findCache(url, &info)) {
        // A cached page shown for other parameters takes the new ones; shown again for the same URL it
        // keeps what the user made of it.
        if (!page->url || !platform::asciiEqualsIgnoreCase(*page->url, url))
            applyWidgetParameters(*page, pageurl::processURLParams(url));
        // Set only after the comparison above, which needs the URL the page was last shown for;
        // findCache renames the record but leaves the page's own URL alone.
        page->url = url;
        page->isInCache = true;
        auto it = std::find(pageInfoArray_.begin(), pageInfoArray_.end(), info);
        // Moves the hit to the back and keeps the order of the rest: A, B, C with A found becomes
        // B, C, A. appendCache relies on this when it evicts the front.
        if (it != pageInfoArray_.end()) std::rotate(it, it + 1, pageInfoArray_.end());
        page->pageInfo = info;
        return page;
    }
    return loadUrl(url, true);
}

// Dropping the record still saves the old page's state; passing false keeps the new page from
// being given that saved state.
std::shared_ptr<page::ZEUIPage> ZEBrowserController::reloadUrl(const std::string& url) {
    removeCache(url);
    return loadUrl(url, false);
}

// A record matches by its full URL or by page file alone, both ignoring letter case. In the second
// case the record takes over the new URL and parameters, but the widgets are left for loadUrl to
// update. A page found here is not moved in the list.
std::shared_ptr<page::ZEUIPage> ZEBrowserController::findCache(const std::string& url,
                                                               std::shared_ptr<ZEPageInfo>* out) {
    if (pageurl::containsIgnoreCase(url, "refresh=true")) {
        platform::AppLog::write("", nullptr, "", "refresh=true, force to refresh the cache page");
        return nullptr;
    }
    if (pageInfoArray_.empty()) return nullptr;
    std::string mainUrl;
    const pageurl::URLParams params = pageurl::processURLParams(url, &mainUrl);
    const int64_t t = now();
    for (const auto& info : pageInfoArray_) {
        const bool sameUrl = platform::asciiEqualsIgnoreCase(info->url(), url);
        if (!sameUrl && !platform::asciiEqualsIgnoreCase(info->pageUrl, mainUrl)) continue;
        // A start time of zero or less never expires. Otherwise a record is stale from exactly
        // 86400 seconds on.
        const bool fresh = info->beginTime <= 0 || t - info->beginTime < kCacheSeconds;
        if (!fresh) {
            // The mark is permanent for this record, which keeps its page until it is evicted or
            // removed; the search goes on to later records.
            info->timeOut = true;
            HXLOG("{}页面文件缓存超时，重新加载", info->url());
            continue;
        }
        if (info->timeOut || !info->page) continue;
        if (!sameUrl) {
            info->replaceWithParamInfo(params);
            info->setUrl(url);
        }
        if (out) *out = info;
        return info->page;
    }
    return nullptr;
}

std::shared_ptr<page::ZEUIPage> ZEBrowserController::loadUrl(const std::string& url, bool canUseSerialize) {
    std::string mainUrl;
    const pageurl::URLParams params = pageurl::processURLParams(url, &mainUrl);
    const std::string serializePath = canUseSerialize ? fullWorkPathForPageFile(mainUrl) : std::string();
    auto page = page::ZELayoutLoader::defaultLayoutLoader().loadPage(mainUrl, serializePath);
    if (!page) return nullptr;
    page->url = url;
    // serializePage derives the save path from filePath, so it must be set before the page can be
    // closed or saved.
    page->filePath = mainUrl;
    page->serializePath = serializePath;
    if (auto info = appendCache(url, mainUrl, params, page)) page->pageInfo = info;
    // Applied last, so the URL's values override what the loader put into the widgets.
    applyWidgetParameters(*page, params);
    return page;
}

void ZEBrowserController::applyWidgetParameters(page::ZEUIPage& page, const std::map<std::string, std::string>& params) {
    for (const auto& [key, value] : params) {
        // The key splits at its first dot: "grid.title" sets "title" on widget "grid", and "a.b.c"
        // sets "b.c" on "a". Keys without a dot or with nothing after it are ordinary page
        // parameters and are skipped, as are unknown widgets.
        const size_t dot = key.find('.');
        if (dot == std::string::npos || dot + 1 == key.size()) continue;
        // Set as a page attribute is: from its text.
        if (auto widget = page.getWidgets(key.substr(0, dot)))
            widgets::setPropertyValue(*widget, platform::Value(value), key.substr(dot + 1));
    }
}

std::shared_ptr<ZEPageInfo> ZEBrowserController::appendCache(const std::string& url,
                                                             const std::shared_ptr<page::ZEUIPage>& page) {
    std::string mainUrl;
    const pageurl::URLParams params = pageurl::processURLParams(url, &mainUrl);
    return appendCache(url, mainUrl, params, page);
}

std::shared_ptr<ZEPageInfo> ZEBrowserController::appendCache(const std::string& url, const std::string& mainUrl,
                                                             const std::map<std::string, std::string>& params,
                                                             const std::shared_ptr<page::ZEUIPage>& page) {
    auto info = std::make_shared<ZEPageInfo>();
    info->replaceWithParamInfo(params);
    info->setUrl(url);
    info->pageUrl = mainUrl;
    info->beginTime = now();
    // After the cache was given up the host owns its pages itself: nothing is recorded.
    if (!caching_) return info;
    info->page = page;
    // The size is tested before the new record is added: with the limit at 2, a list of two grows
    // to three, and the next page evicts the front one. The record leaves the list before its page
    // closes, so code run by closing cannot find it.
    if (static_cast<int64_t>(pageInfoArray_.size()) > numberOfCatchPage_) {
        auto oldest = pageInfoArray_.front();
        pageInfoArray_.erase(pageInfoArray_.begin());
        dropRecord(*oldest);
    }
    pageInfoArray_.push_back(info);
    return info;
}

void ZEBrowserController::dropRecord(ZEPageInfo& info) {
    // Taking the page out of the record first means a second drop of the same record finds nothing
    // to close.
    auto page = std::move(info.page);
    info.page.reset();
    if (page) closePage(*page);
}

void ZEBrowserController::removeCache(const std::string& url) {
    auto it = std::find_if(pageInfoArray_.begin(), pageInfoArray_.end(),
                           [&](const auto& info) { return info->url() == url; });
    if (it == pageInfoArray_.end()) return;
    // This copy keeps the record alive after the erase, until its page is closed.
    auto info = *it;
    pageInfoArray_.erase(it);
    dropRecord(*info);
}

void ZEBrowserController::cacheTimeOut(const std::string& url) {
    for (const auto& info : pageInfoArray_)
        if (info->url() == url) info->timeOut = true;
}

// Searches from the most recently used record and ignores age and the timeOut mark, unlike
// findCache.
std::shared_ptr<page::ZEUIPage> ZEBrowserController::findPageCache(const std::string& text) const {
    for (auto it = pageInfoArray_.rbegin(); it != pageInfoArray_.rend(); ++it)
        if ((*it)->page && pageurl::containsIgnoreCase((*it)->url(), text)) return (*it)->page;
    return nullptr;
}

namespace {

// Descent stops at each inner host found, which saves through its own serializeBrowser.
void serializeInnerHosts(platform::View& view) {
    for (const auto& sub : view.subviews()) {
        if (auto* host = ZEUIInnerBrowser::hostOf(sub.get())) {
            host->serializeBrowser();
        } else {
            serializeInnerHosts(*sub);
        }
    }
}

}  // namespace

void ZEBrowserController::serializeAllPages() {
    // A copy: saving runs no page code that changes the cache, but stay safe if it did.
    const auto records = pageInfoArray_;
    for (const auto& info : records) {
        auto page = info->page;
        if (!page) continue;
        serializeInnerHosts(*page);
        serializePage(*page);
    }
}

void ZEBrowserController::reomveAllPages() {
    auto records = std::move(pageInfoArray_);
    pageInfoArray_.clear();
    // Turned off before the pages close, so a page loaded while they do is not recorded in the
    // emptied list.
    caching_ = false;
    for (const auto& info : records) dropRecord(*info);
}

void ZEBrowserController::closePage(page::ZEUIPage& page) {
    // The state is taken from the live widgets, so it is written before the page closes.
    serializePage(page);
    page.closePage();
}

void ZEBrowserController::serializePage(page::ZEUIPage& page) {
    if (!page.canSerialize) return;
    const std::string path = fullWorkPathForPageFile(page.filePath.value_or(""));
    widgets::ZESerialize::serializeForView(page, path);
}

std::string ZEBrowserController::workPath() const {
    auto host = borwser_.lock();
    if (!host || host->windowID.empty()) return {};
    return ZEFileManager::defaultZeFileManager().getPageSerializePath(host->windowID).value_or("");
}

// Collects names from the host upwards, then joins them in reverse. A host "tabs" on an embedded
// page "x/main.xml", inside a host whose work path is "/w/1", gives "/w/1/main/tabs".
std::optional<std::string> ZEBrowserController::fullWorkPath() const {
    auto host = borwser_.lock();
    if (!host) return std::nullopt;
    std::vector<std::string> names;
    for (std::shared_ptr<platform::View> v = host; v; v = v->superview()) {
        if (auto* inner = ZEUIInnerBrowser::hostOf(v.get())) {
            // A host with a work path of its own anchors the result, so nothing above it matters;
            // one without adds just its name.
            const std::string path = inner->getController().workPath();
            if (!path.empty()) {
                names.push_back(path);
                break;
            }
            names.push_back(inner->name().value_or(""));
        } else if (auto* page = page::pageOf(page::widgetOf(v.get()))) {
            if (page->superview()) {
                names.push_back(withoutExtension(lastComponent(page->filePath.value_or(""))));
            } else {
                // A page without a superview is the top of the walk. Its own saved-state path
                // serves as the base; without one the result stays relative and
                // fullWorkPathForPageFile rejects it.
                if (page->serializePath && !page->serializePath->empty())
                    names.push_back(withoutExtension(*page->serializePath));
                break;
            }
        }
    }
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!out.empty()) out += '/';
        out += *it;
    }
    return out;
}

std::string ZEBrowserController::fullWorkPathForPageFile(const std::string& url) const {
    // Without a work path, or with one made of widget names alone (no window above the host), the
    // page has no saved state: a relative path would land in the working folder.
    auto base = fullWorkPath();
    if (!base || base->empty() || !std::filesystem::path(*base).is_absolute()) return {};
    return *base + "/" + lastComponent(pageurl::mainUrlOf(url));
}

}  // namespace browser
