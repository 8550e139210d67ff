// The web page widget (alias "webbrowser"): a web view inside the terminal, in page files, web tabs
// and the web-page dialog. It prepares addresses (placeholders, server names, the session id for the
// session's own servers only), decides navigations and responses, turns documents into downloads
// with an open-or-save question and a progress dialog, shows script panels as alerts, an error page
// of its own on a failed load, and runs the script bridge with the web content. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "browser/WebBridge.h"
#include "platform/web/WebView.h"
#include "widgets/ZEUIView.h"

namespace platform {
class Button;
class HttpClient;
class TextField;
}
namespace containers {
class ZEUIDialog;
}

namespace browser {

class ZEUIWebBrowser : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    ZEUIWebBrowser();
    ~ZEUIWebBrowser() override;

    static constexpr const char* kMessageNames[] = {"external", "log",  "clientFunc", "openurl",       "keydown", "navigate",
                                                    "seturl",   "title", "call",      "updateZelkCtx", "command", "callfunc"};

    // Told of title changes (the main view's tab, the dialog's window title).
    using TitleListener = std::function<void(ZEUIWebBrowser&, const std::string& title)>;
    void setTitleListener(TitleListener listener) { titleListener_ = std::move(listener); }
    // An object told of title changes through its "webBrowser:didReceiveTitle:" (widget, title): the
    // web-page dialog. Not owned.
    void setBrowserDelegate(const std::shared_ptr<platform::Object>& delegate) { browserDelegate_ = delegate; }

    void navigate(const std::string& url);
    const std::string& url() const { return url_; }
    void setUrl(const std::string& url);
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::string& zelkcode() const { return zelkcode_; }
    void setZelkcode(const std::string& code);
    bool showNavBar() const { return showNavBar_; }
    void setShowNavBar(bool show);
    bool needFocus = true;
    std::string loaded;

    bool goBack();
    bool goForward();
    void focus();
    void viewDidUnhide() override;
    // In a page opened with a "weburl" parameter (the web-page dialog), loads that address.
    void onInitialize() override;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void freeWeb();
    // The bar's go button (and Return in its URL field): loads the field's address.
    void btnNavigateClicked();
    const std::shared_ptr<platform::TextField>& urlField() const { return editUrl_; }
    const std::shared_ptr<platform::Button>& navigateButton() const { return btnNavigate_; }

    // ---- the script bridge
    void doLog(const std::string& text);
    std::string clientFunc(const std::string& request);
    void openURL(const std::string& url, const std::string& target);
    void doJSKeyDown(const std::string& key);
    // Calls a function of the web content with the arguments as JSON.
    void callScriptMethod(const std::string& function, const std::optional<platform::Json>& arguments);
    // The message handlers' entry (also for tests): name and body as the web content sent them.
    void receiveScriptMessage(const std::string& name, const platform::Json& body);
    // True when the URL held a custom tag (handled, whatever came of it).
    bool processCustomTag(const std::string& url);
    std::string updateZelkCtx() const;

    // The session facts of this widget's addresses (the logged-in session's by default).
    using SessionSource = std::function<webbridge::SessionFacts()>;
    static void setSessionSource(SessionSource source);
    static webbridge::SessionFacts sessionFacts();

    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<containers::ZEUIDialog>& downloadingDialog() const { return downloadingDialog_; }
    // Where "open" downloads go (the desktop's download folder by default).
    static void setDownloadFolder(const std::string& folder);
    static std::string downloadFolder();
    const std::string& serviceName() const { return serviceName_; }

    struct Delegate;  // the web view's delegate, in the .cpp

private:
    friend struct Delegate;
    void build();
    void layoutChildren();
    void loadPrepared(const std::string& prepared, bool sessionServer);
    void didFinishLoad();
    // The bar's field shows the address being loaded (escapes removed).
    void showAddress();
    bool loadFailed(const std::string& url, const std::string& error, bool cancelled);
    platform::WebViewDelegate::Policy decideNavigation(const platform::WebNavigationAction& action);
    // A "file:" navigation: the terminal's own load, history, or a link of a local page; never one
    // that web content starts.
    bool mayLoadFile(const platform::WebNavigationAction& action);
    platform::WebViewDelegate::Policy decideResponse(const platform::WebResponse& response);
    void newWindow(const platform::WebNavigationAction& action);
    void downloadFile(const platform::WebResponse& response);
    void actOn(const webbridge::TagAction& action);

    std::shared_ptr<platform::View> navToolBar_;
    std::shared_ptr<platform::TextField> editUrl_;
    std::shared_ptr<platform::Button> btnNavigate_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<Delegate> delegate_;
    std::map<std::string, std::string> cmdTestDic_;
    std::string serviceName_;
    std::shared_ptr<containers::ZEUIDialog> downloadingDialog_;
    std::unique_ptr<platform::HttpClient> downloads_;
    TitleListener titleListener_;
    std::weak_ptr<platform::Object> browserDelegate_;
    std::string url_;
    std::string title_;
    std::string zelkcode_;
    bool showNavBar_ = false;
    bool loadingErrorPage_ = false;
    bool lastLoadHadSession_ = false;
    std::string ownFileLoad_;  // the local file the terminal asked for, until its navigation comes
};

}  // namespace browser
