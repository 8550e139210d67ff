// A page shown in a panel of its own: the panel holds the dialog, the dialog holds a page host, each
// pinned to its container's edges. The URL's "frame", "minsize" and "title" parameters and those named
// like the dialog's own properties configure it; the others are handed to the page's script context.
// A modal dialog's show runs until the page closes and answers the code the page closed with. Main
// thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/object/Value.h"
#include "list/ListDelegates.h"
#include "platform/ui/Panel.h"
#include "platform/ui/WindowDelegate.h"
#include "widgets/ZEUIView.h"

namespace page {
class ZEUIPage;
}

namespace containers {

class ZEUIDialog;

// A page host as the dialog uses it; the page-host area makes them (setPageHostFactory).
class ZEDialogPageHost {
  public:
    virtual ~ZEDialogPageHost() = default;
    virtual std::shared_ptr<widgets::ZEUIView> hostView() = 0;
    // Requests the page file; `shown` gets the URL once its page is shown, `failed` when the file
    // could not be had.
    virtual void downLoadFile(const std::string& url, std::function<void(const std::string&)> shown,
                              std::function<void(const std::string&)> failed) = 0;
    // Loads a page file that is there at once.
    virtual void navigateCallBack(const std::string& url) = 0;
    virtual std::shared_ptr<page::ZEUIPage> hostedPage() const = 0;
    // Closes the host's pages and the hosts inside them.
    virtual void closeBrowser() = 0;
};

// Told when a dialog closes or is only hidden.
class ZEDialogDelegate {
  public:
    virtual ~ZEDialogDelegate() = default;
    virtual void dialogWillClose(ZEUIDialog& dialog) { (void)dialog; }
    virtual void hiddenDialog(ZEUIDialog& dialog) { (void)dialog; }
};

// The dialog's panel: it hides instead of losing key when asked, and Escape may hide it.
class ZEUIDialogPanel : public platform::Panel {
    HX_OBJECT(platform::Panel)
  public:
    static constexpr uint16_t kEscapeKey = 53;
    static constexpr double kStripWidth = 20;

    static std::shared_ptr<ZEUIDialogPanel> create(const platform::Rect& contentRect, unsigned styleMask);
    ~ZEUIDialogPanel() override;

    bool hiddenOnLoseKey = false;
    std::weak_ptr<ZEUIDialog> dialog;

    bool canBecomeKeyWindow() const override { return true; }
    void keyDown(const platform::Event& e) override;
    void resignKeyWindow() override;
    void resignMainWindow() override;
    // Shrinks the panel to a strip at its right edge when the dialog asks for animation.
    void closeWithAnimation();

  protected:
    using platform::Panel::Panel;

  private:
    void hideForLostKey(bool checkChildren);
};

class ZEUIDialog : public widgets::ZEUIView, public platform::WindowDelegate, public list::ZEUIEditDelegate {
    HX_OBJECT(widgets::ZEUIView)
    using HostFactory = std::function<std::shared_ptr<ZEDialogPageHost>()>;

    ZEUIDialog();
    ~ZEUIDialog() override;

    // Stores URL and title and applies the frame style and the URL's parameters; shows nothing.
    void initDialog(const std::string& url, const std::optional<std::string>& title);
    // Builds the panel on first use; a modal dialog runs until it closes, a non-modal one comes to the
    // front. Answers the return code.
    int64_t show();
    // Closes the page host, forgets the page.
    void endShow();
    bool showStatus() const;
    void hiddenDialog();
    void showDialog();
    void setTitle(const std::optional<std::string>& title);
    const std::optional<std::string>& title() const { return title_; }
    void setDialogDelegate(const std::shared_ptr<ZEDialogDelegate>& delegate) { dialogDelegate_ = delegate; }
    std::shared_ptr<ZEDialogDelegate> dialogDelegate() const { return dialogDelegate_.lock(); }
    std::shared_ptr<page::ZEUIPage> curPage() const { return curPage_.lock(); }
    void setReturnCode(int64_t code) { returnCode = code; }
    void setDlgFrame(const platform::Rect& frame) { dlgFrame = frame; }
    void setResizeAble(bool on) { resizeAble = on; }
    void setFrameForJs(const std::string& rect);
    void setMinSizeForJs(const std::string& size);
    // Values handed to the page's script context once the page has loaded.
    void cacheParamter(const platform::Value& value, const std::string& key);
    platform::Value getcacheParamter(const std::string& key) const;
    const std::string& pagePath() const { return pagePath_; }
    std::shared_ptr<ZEUIDialogPanel> panel() const { return panel_; }
    std::shared_ptr<ZEDialogPageHost> browser() const { return browser_; }
    // Puts a page straight into the panel (below the title bar) as the current page and shows it.
    void attachPage(const std::shared_ptr<page::ZEUIPage>& page);
    // The title bar over the page: the shell's title bar when its class is registered, else a plain
    // centred caption strip. None before the page loaded or without hasTitleBar.
    std::shared_ptr<widgets::ZEUIView> titleBarView() const { return titleBarView_; }
    // The title the bar shows, else the stored title.
    std::optional<std::string> shownTitle() const;
    static constexpr double kTitleBarHeight = 22;
    // A web page widget's title becomes the dialog's while it has none of its own.
    void webBrowserDidReceiveTitle(const std::string& title);

    // platform::WindowDelegate
    void windowWillClose(platform::Window& window) override;

    // list::ZEUIEditDelegate: Return or keypad Enter in an edit clicks the page's default button.
    void editDidEndEditing(platform::Object& edit) override { (void)edit; }
    void editHideSpirit(platform::Object& edit) override { (void)edit; }
    void editKeyDown(platform::Object& edit, int64_t keyCode) override;

    void change2KeyWindow();
    void moveDialog(const platform::Rect& frame);
    void moveDialogForJs(const std::string& rect);
    // Children opened from this dialog's panel while doNotHiddenWhenHasChild holds it open.
    void increaseChildWindowNumber();
    void refreshParentDialogStatus();
    bool shouldHiddenDialog() const { return !(doNotHiddenWhenHasChild && childNumber > 0); }
    void dialogHidden();
    // The side bar page's saved state.
    void serializePage();
    static std::optional<std::string> slideBarPageSerializePath();
    std::shared_ptr<platform::Window> dialogParentWindow() const { return dialogParentWindow_.lock(); }
    void setDialogParentWindow(const std::shared_ptr<platform::Window>& w) { dialogParentWindow_ = w; }
    void setHiddenOnLoseKey(bool on);

    bool backGroundMove = false, hidesOnDeactivate = false, browserMode = false, hiddenOnLoseKey = false,
         animationCloseAndShow = false, doNotHiddenWhenHasChild = false, whenEscapeHidden = false,
         clickHiddenSlideBar = false;
    int64_t childNumber = 0;
    platform::Rect clickRect;

    // Properties (page format and URL parameters name them so).
    bool hasTitleBar = true, resizeAble = false, isModel = true, closeAble = true, centerDialog = true,
         hasShadow = true;
    int64_t returnCode = 0;
    platform::Size dlgMinSize{50, 50};
    platform::Rect dlgFrame{0, 0, 160, 100};

    static void setPageHostFactory(HostFactory factory);
    static const HostFactory& pageHostFactory();
    // The file a "localfile://" path names inside the resource folder; none when it climbs out.
    static std::optional<std::string> resourceFile(const std::string& folder, const std::string& relative);

    // Builds the panel and requests the page, once.
    void onInitialize() override;

  private:
    void preprocessURLParam(const std::string& url);
    void loadPageFromPath(const std::string& url);
    void showHostedPage(const std::shared_ptr<page::ZEUIPage>& page);
    void addTitleBar();
    void showTitleOnBar();
    // Pins a view into the content below the title bar's strip when the dialog has one.
    void pinBelowTitleBar(platform::View& parent, const std::shared_ptr<platform::View>& view);

    bool initialized_ = false;
    bool closed_ = false;
    std::map<std::string, platform::Value> allCacheValues_;
    std::map<std::string, std::string> paramDic_;
    std::optional<std::string> title_;
    std::string pagePath_;
    std::weak_ptr<page::ZEUIPage> curPage_;
    std::shared_ptr<ZEDialogPageHost> browser_;
    std::weak_ptr<ZEDialogDelegate> dialogDelegate_;
    std::shared_ptr<ZEUIDialogPanel> panel_;
    std::weak_ptr<platform::Window> dialogParentWindow_;
    std::weak_ptr<ZEUIDialog> parentDialog_;
    std::shared_ptr<widgets::ZEUIView> titleBarView_;
};

}  // namespace containers
