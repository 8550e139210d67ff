/*
 * Loads page files into a browser tab and steps through its history. downLoadFile asks the file
 * manager for the file, whose callback enters navigate; that has the controller build the page,
 * shows it and ends in finishLoad, or in failLoad when there is nothing to show. Requests under
 * way, completions and failure handlers sit in three tables keyed by URL text, so they are found
 * only if the callback hands back the text that was requested. goBack and goForward enter navigate
 * directly, without a download.
 */
#include "browser/ZEUIBrowser.h"

#include <filesystem>
#include <utility>

#include "browser/PageFileRule.h"
#include "browser/ZEBrowserController.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowserDelegate.h"
#include "browser/ZEUISecurityPage.h"
#include "containers/PageURL.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZESerialize.h"

namespace browser {

HX_CLASS(ZEUIBrowser) {
    c.declare({
        property("allowreplace", &ZEUIBrowser::allowreplace),
        method("downLoadFile:", [](ZEUIBrowser& b, const std::string& url) { b.downLoadFile(url); }),
        method("isCachedFile:", &ZEUIBrowser::isCachedFile),
    });
}

ZEUIBrowser::ZEUIBrowser() = default;

// Makes the history behind goBack, goForward, cacheUrl and isCachedFile, each of which also copes
// with having none.
ZEUIBrowser::ZEUIBrowser(const std::string& tab, const std::string& window)
    : ZEUIInnerBrowser(tab, window), allowreplace(true), memento_(std::make_unique<ZEBrowserMemento>()) {}

ZEUIBrowser::~ZEUIBrowser() = default;

void ZEUIBrowser::downLoadFile(const std::string& url) {
    HXLOG("url={}", url);
    if (dictUrls_.count(url)) return;
    // A rejected URL fails before it is entered in dictUrls_ and before the delegate hears of it,
    // so a later request for it is not taken for one under way.
    if (!browser::confinePageUrl(url)) {
        failLoad(url);
        return;
    }
    if (auto d = browserDelegate()) d->willNavigateUrl(*this, url);
    dictUrls_[url] = url;
    getController().setBorwser(std::static_pointer_cast<ZEUIInnerBrowser>(sharedView()));
    std::optional<std::string> serializeFile;
    // With canSerialize=NO in the URL, in any letter case, the request goes out without a
    // serialize file.
    if (!pageurl::containsIgnoreCase(url, "canSerialize=NO")) {
        const std::string path = serializeFilePath(pageurl::mainUrlOf(url));
        if (!path.empty()) serializeFile = widgets::ZESerialize::switchFilePath(path);
    }
    std::weak_ptr<platform::View> weak = sharedView();
    ZEFileManager::defaultZeFileManager().requestPageFile(
        url, serializeFile, [weak](const std::string& path) {
            // The callback holds the tab weakly: if the tab is gone when the file arrives, nothing
            // is loaded.
            if (auto self = std::dynamic_pointer_cast<ZEUIBrowser>(weak.lock())) self->navigate(path);
        });
}

void ZEUIBrowser::downLoadFile(const std::string& url, Completion completion) {
    if (dictBlocks_.count(url)) return;
    // Stored before the download starts, because a rejected URL runs failLoad inside that call and
    // must find the entry to remove it. If a plain download of the URL is already under way, the
    // call below returns at once and that download serves this completion.
    dictBlocks_[url] = std::move(completion);
    downLoadFile(url);
}

void ZEUIBrowser::downLoadFile(const std::string& url, Completion completion, Completion failed) {
    if (dictBlocks_.count(url)) return;
    // Also stored first, for the same reason. The check above keeps a second request from
    // replacing the handler of the one still waiting.
    if (failed) dictFailures_[url] = std::move(failed);
    downLoadFile(url, std::move(completion));
}

void ZEUIBrowser::failLoad(const std::string& url) {
    dictBlocks_.erase(url);
    auto it = dictFailures_.find(url);
    if (it == dictFailures_.end()) return;
    // Moved out and erased before it runs, so the handler can request the same URL again and
    // register anew.
    Completion failed = std::move(it->second);
    dictFailures_.erase(it);
    if (failed) failed(url);
}

void ZEUIBrowser::navigate(const std::string& url) {
    HXLOG("====navigate url:{}", url);
    dictUrls_.erase(url);
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as missing instead of throwing.
    if (!std::filesystem::is_regular_file(pageurl::mainUrlOf(url), ec)) {
        showMissingPage(url);
        return;
    }
    getController().setBorwser(std::static_pointer_cast<ZEUIInnerBrowser>(sharedView()));
    if (auto d = browserDelegate()) d->willLoadPageFile(*this, url);
    auto page = getController().loadUrl(url);
    if (auto security = std::dynamic_pointer_cast<ZEUISecurityPage>(page)) {
        // Shown once its first view is: until then the tab keeps what it shows.
        std::weak_ptr<platform::View> weak = sharedView();
        security->pageReadyCallBack = [weak](ZEUISecurityPage& ready) {
            if (auto self = std::dynamic_pointer_cast<ZEUIBrowser>(weak.lock()))
                self->showPage(std::static_pointer_cast<page::ZEUIPage>(ready.sharedView()));
        };
        // The callback is set first, so it is in place even if the page becomes ready during this
        // call. finishLoad is left to showPage, and the completion waits until then.
        security->doLoadPageParams();
        return;
    }
    if (page) {
        setCurrentPage(page);
        if (page->canCacheUrl) cacheUrl(url);
    }
    // A null page leaves the shown page and the history alone, yet the load still counts as
    // finished.
    finishLoad(url);
    if (page) applyZoomSettings(*page);
}

void ZEUIBrowser::showMissingPage(const std::string& url) {
    // When this reports true the load counts as done: the completion runs and the failure handler
    // is dropped.
    if (!showMissingPageFile(url)) {
        failLoad(url);
        return;
    }
    finishLoad(url);
}

void ZEUIBrowser::showPage(const std::shared_ptr<page::ZEUIPage>& page) {
    if (!page) return;
    setCurrentPage(page);
    const std::string url = page->url.value_or("");
    if (auto security = std::dynamic_pointer_cast<ZEUISecurityPage>(page)) {
        // A security page enters the history through its own cacheUrl rather than by the URL text.
        if (page->canCacheUrl) security->cacheUrl();
    } else if (page->canCacheUrl) {
        cacheUrl(url);
    }
    finishLoad(url);
    applyZoomSettings(*page);
}

void ZEUIBrowser::finishLoad(const std::string& url) {
    dropMissingPage();
    if (auto d = browserDelegate()) d->didLoadPageFile(*this, url);
    dictFailures_.erase(url);
    auto it = dictBlocks_.find(url);
    if (it == dictBlocks_.end()) return;
    // The delegate has been told by now. As in failLoad, the entry is gone before the call, so the
    // completion runs once and may load the URL again.
    Completion done = std::move(it->second);
    dictBlocks_.erase(it);
    if (done) done(url);
}

bool ZEUIBrowser::goBack() {
    if (!memento_ || !memento_->canBackPage()) return false;
    // Copied and not yet stepped to, so a delegate that cancels leaves the position as it was.
    // From position 2 this reads entry 1.
    const std::string url = memento_->urls()[static_cast<size_t>(memento_->position() - 1)];
    bool cancel = false;
    if (auto d = browserDelegate()) d->willGoBackUrl(*this, url, cancel);
    if (cancel) return false;
    memento_->getPrevUrl();
    navigate(url);
    if (auto d = browserDelegate()) d->didGoBackUrl(*this, url);
    // True means the step was taken, even if navigate found the file missing.
    return true;
}

bool ZEUIBrowser::goForward() {
    if (!memento_ || !memento_->canForwardPage()) return false;
    const std::string url = memento_->urls()[static_cast<size_t>(memento_->position() + 1)];
    bool cancel = false;
    if (auto d = browserDelegate()) d->willGoForward(*this, url, cancel);
    if (cancel) return false;
    // The history moves before navigate runs, so the load already sees the new position.
    memento_->getNextUrl();
    navigate(url);
    if (auto d = browserDelegate()) d->didGoForward(*this, url);
    return true;
}

void ZEUIBrowser::cacheUrl(const std::string& url) {
    if (memento_) memento_->cacheUrl(url);
}

int32_t ZEUIBrowser::isCachedFile(const std::string& text) const {
    return memento_ ? memento_->isCachedFile(text) : -1;
}

void ZEUIBrowser::keyDown(const platform::Event& e) {
    // Escape and keypad Clear step back; a key that did not go back goes on.
    if ((e.keyCode == 53 || e.keyCode == 71) && goBack()) return;
    ZEUIInnerBrowser::keyDown(e);
}

void ZEUIBrowser::keyUp(const platform::Event& e) {
    ZEUIInnerBrowser::keyUp(e);
}

}  // namespace browser
