// The host of a shell bar (title bar, navigation bar, status bar): a plain view holding one page host
// pinned to its edges. Once its page is shown it shows itself, reads the page's "docksize" (the size
// the bar's owner lays it out at) and calls the caller's block. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "browser/ZEUIBrowserDelegate.h"
#include "platform/ui/View.h"

namespace browser {
class ZEUIBrowser;
}

namespace page {
class ZEUIPage;
}

namespace frame {

class ZEUIStatusBar : public platform::View, public browser::ZEUIBrowserDelegate {
    HX_OBJECT(platform::View)
    using PageLoad = std::function<void(ZEUIStatusBar&, const std::shared_ptr<page::ZEUIPage>&)>;

    // Hidden; its page host is made on first load.
    ZEUIStatusBar();
    ~ZEUIStatusBar() override;

    // Loads etc/<path> into the host; the bar stays hidden.
    void loadPage(const std::string& path);
    // The same; once the page is shown: the bar shows, reads "docksize", then calls the block.
    void loadPage(const std::string& path, std::function<void(const std::string&)> block);
    std::shared_ptr<browser::ZEUIBrowser> curBrowser() const { return curBrowser_.lock(); }
    double docksize() const { return docksize_; }
    void setOnPageLoad(PageLoad onPageLoad) { onPageLoad_ = std::move(onPageLoad); }
    // A word over the bar's right end, above its page ("" takes it away); clicks go through it.
    void setNotice(const std::string& text);
    std::string notice() const;
    // From now on the word kCannotSave stands while the user's settings cannot be saved.
    void watchSettingsSaves();
    static constexpr const char* kCannotSave = "无法保存设置";
    void drawRect(const platform::Rect& dirtyRect) override;
    std::string description() const override;

    // ZEUIBrowserDelegate
    void willLoadPageFile(browser::ZEUIInnerBrowser& host, const std::string& url) override;
    void didLoadPageFile(browser::ZEUIInnerBrowser& host, const std::string& url) override;

  private:
    std::shared_ptr<browser::ZEUIBrowser> host();
    std::string fullPath(const std::string& path) const;

    std::weak_ptr<browser::ZEUIBrowser> curBrowser_;
    double docksize_ = 0;
    PageLoad onPageLoad_;
    std::shared_ptr<platform::View> notice_;
    std::shared_ptr<void> savesWatch_;
};

}  // namespace frame
