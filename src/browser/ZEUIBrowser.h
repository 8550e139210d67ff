// The page host of a tab, a dialog, a docked page or a bar: requests each page file once while it is
// pending, shows what its controller builds, keeps the URL history for going back and forward, and
// calls a caller's completion once the page of its URL is shown. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "browser/ZEBrowserMemento.h"
#include "browser/ZEUIInnerBrowser.h"
#include "containers/ZEUIDialog.h"

namespace browser {

class ZEUIBrowser : public ZEUIInnerBrowser, public containers::ZEDialogPageHost {
    HX_OBJECT(ZEUIInnerBrowser)
    using Completion = std::function<void(const std::string&)>;

    // Plain: no history, navigation may not replace its page.
    ZEUIBrowser();
    // A tab's host: with history, replaceable.
    ZEUIBrowser(const std::string& tabID, const std::string& windowID);
    ~ZEUIBrowser() override;

    // Requests the page file (once while pending), then navigate.
    void downLoadFile(const std::string& url);
    // Stores the completion and requests, unless the URL has a completion already (then nothing).
    void downLoadFile(const std::string& url, Completion completion);
    // The same; `failed` runs instead when the file cannot be had (refused, or missing at the end).
    void downLoadFile(const std::string& url, Completion completion, Completion failed) override;
    // The load step: shows the page of a file that is there.
    void navigate(const std::string& url) override;
    void showPage(const std::shared_ptr<page::ZEUIPage>& page);
    bool goBack() override;
    bool goForward() override;
    void cacheUrl(const std::string& url) override;
    int32_t isCachedFile(const std::string& text) const;
    ZEBrowserMemento* memento() const { return memento_.get(); }
    void keyDown(const platform::Event& e) override;
    void keyUp(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override { (void)e; }
    void mouseUp(const platform::Event& e) override { (void)e; }

    bool allowreplace = false;
    bool isPending(const std::string& url) const { return dictUrls_.count(url) != 0; }

    // containers::ZEDialogPageHost
    std::shared_ptr<widgets::ZEUIView> hostView() override {
        return std::static_pointer_cast<widgets::ZEUIView>(sharedView());
    }
    void navigateCallBack(const std::string& url) override { ZEUIInnerBrowser::navigateCallBack(url); }
    std::shared_ptr<page::ZEUIPage> hostedPage() const override { return curPage(); }
    void closeBrowser() override { ZEUIInnerBrowser::closeBrowser(); }

  private:
    void finishLoad(const std::string& url);
    std::unique_ptr<ZEBrowserMemento> memento_;
    std::map<std::string, std::string> dictUrls_;
    std::map<std::string, Completion> dictBlocks_;
    std::map<std::string, Completion> dictFailures_;
    void failLoad(const std::string& url);
    // Shows a page naming the missing file (and says so in the log) in place of an empty host.
    void showMissingPage(const std::string& url);
};

}  // namespace browser
