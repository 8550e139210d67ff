// The basic page host, page-XML widget "iframe": shows one page at a time inside another page (and is
// the base of the tab host). It asks the file manager for the page file and its saved-state file, has
// its controller build or reuse the page, shows it in ordered steps, keeps the browser layer of the
// outermost host in front, and tells its delegate. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "page/ZEPageHost.h"
#include "page/ZEPageServices.h"
#include "platform/layout/LayoutConstraint.h"
#include "widgets/ZEUIView.h"

namespace browser {

class ZEBrowserController;
class ZEUIBrowserDelegate;
class ZEUIBrowserLayer;

}  // namespace browser

namespace page {
class ZEUIPage;
}

namespace browser {

class ZEUIInnerBrowser : public widgets::ZEUIView, public page::ZEPageHost, public page::ZEUIPageDelegate {
    HX_OBJECT(widgets::ZEUIView)

    // An "iframe": tag name set, registered.
    ZEUIInnerBrowser();
    // A tab's host: no tag name; the ids stored; registered.
    ZEUIInnerBrowser(const std::string& tabID, const std::string& windowID);
    ~ZEUIInnerBrowser() override;

    // Requests the page file (and saved-state file), then loads it (navigateCallBack).
    virtual void navigate(const std::string& url);
    // Loads and shows the page of a file that is there; a missing file gets the missing-page notice.
    void navigateCallBack(const std::string& url);
    // The same for a file the caller has just found there.
    void showPageFile(const std::string& url);
    virtual void setCurrentPage(const std::shared_ptr<page::ZEUIPage>& page);
    // A fresh load of the shown URL without saved state.
    void reloadPage();
    virtual bool goBack() { return false; }
    virtual bool goForward() { return false; }
    virtual void cacheUrl(const std::string& url) { (void)url; }
    bool focus();
    void CommitGroupRequest();
    // Closes every host inside first, then every page of the cache (each saved first).
    void closeBrowser();
    void serializeBrowser();
    ZEBrowserController& getController() { return *controller_; }
    const ZEBrowserController& getController() const { return *controller_; }
    std::shared_ptr<ZEUIBrowserLayer> getBrowserLayer() const;
    std::shared_ptr<ZEUIBrowserLayer> mainLayer() const;
    std::shared_ptr<ZEUIInnerBrowser> mainBrowser();
    bool isInnerBrowser() const;
    bool isMainBrowser() const { return isMainBrowser_; }
    void setIsMainBrowser(bool main);
    void bringBrowserLayerToFront();
    std::string serializeFilePath(const std::string& url) const;
    std::shared_ptr<page::ZEUIPage> findCachedFile(const std::string& text) const;
    // The host a view is, or null: told by its class record, as the walks over a page's views ask it
    // of every view, where a cast across a widget's several bases costs ten times more.
    static ZEUIInnerBrowser* hostOf(platform::View* view) {
        return view && view->isKindOfClass(staticClass()) ? static_cast<ZEUIInnerBrowser*>(view) : nullptr;
    }
    // The user-folder path of a relative page URL; none for none.
    static std::optional<std::string> realPageFile(const std::optional<std::string>& url);
    void setTabDefaultCaption();
    std::string description() const override;

    // page::ZEPageHost
    std::shared_ptr<page::ZEUIPage> curPage() const override { return curPage_.lock(); }
    void layerForView(platform::View& view, const std::optional<std::string>& data) override;
    void enabledBrowserLayer() override;
    void disEnabledBrowserLayer() override;
    void hostDidSetFrameStyle() override;
    bool f9NewestPricShowStatue() const override { return f9NewestPricShowStatue_; }
    void setF9NewestPricShowStatue(bool shown) override { f9NewestPricShowStatue_ = shown; }
    // page::ZEUIPageDelegate
    void pageCaptionChange(page::ZEUIPage* page, const std::string& caption) override;

    // Views.
    void viewDidHide() override;
    void viewDidUnhide() override;
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;

    // The "url" attribute: a different URL navigates to its user-folder path.
    const std::string& url() const { return url_; }
    void setUrl(const std::string& url);
    void setBrowserDelegate(const std::shared_ptr<ZEUIBrowserDelegate>& delegate) {
        browserDelegate_ = delegate;
    }
    std::shared_ptr<ZEUIBrowserDelegate> browserDelegate() const { return browserDelegate_.lock(); }

    // The page files this process showed as missing, in the order shown (main thread): a run that drew
    // them did not show what it was asked for.
    static const std::vector<std::string>& missingPageFiles();

    std::string tabID;
    std::string windowID;
    std::optional<std::string> defaulturl;
    std::optional<std::string> oncurpagechanged;

  protected:
    // Applies the settings "zoomstep" and "rowspace" to an ordinary page's lists.
    static void applyZoomSettings(page::ZEUIPage& page);
    // Shows a page naming the missing file (and says so in one log line) in place of an empty host;
    // the page shown before it closes. False when even that page could not be made.
    bool showMissingPageFile(const std::string& url);
    // Closes the missing-file page once another page is shown.
    void dropMissingPage();
    std::string url_;

  private:
    void memberVarInit();
    std::weak_ptr<page::ZEUIPage> curPage_;
    std::unique_ptr<ZEBrowserController> controller_;
    std::shared_ptr<ZEUIBrowserLayer> browserLayer_;
    std::weak_ptr<ZEUIBrowserLayer> mainLayer_;
    bool isMainBrowser_ = true;
    bool f9NewestPricShowStatue_ = false;
    std::weak_ptr<ZEUIBrowserDelegate> browserDelegate_;
    platform::LayoutConstraints pageConstraints_, layerConstraints_;
    // The missing-file page shown last: no controller cache holds it.
    std::shared_ptr<page::ZEUIPage> missingPage_;
};

}  // namespace browser
