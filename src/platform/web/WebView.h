#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/View.h"
#include "platform/web/WebEngine.h"

namespace platform {

class Bitmap;
class Image;
class Timer;
class WebView;

// The navigation and UI delegate of a web view; every method has a default.
class WebViewDelegate {
public:
    enum class Policy { kAllow, kIgnore };
    virtual ~WebViewDelegate() = default;
    virtual void webViewDidStartLoading(WebView&) {}
    virtual void webViewDidFinishLoading(WebView&) {}
    virtual void webViewDidFailLoading(WebView&, const std::string& error) { (void)error; }
    virtual void webViewTitleChanged(WebView&, const std::string& title) { (void)title; }
    // Before following a link or a script's navigation: false keeps the page.
    virtual bool webViewShouldNavigate(WebView&, const std::string& url) { (void)url; return true; }
    // The page's alert(): shown by the delegate (the default ignores it).
    virtual void webViewRunAlert(WebView&, const std::string& message) { (void)message; }
    // Every navigation with its kind; the default asks webViewShouldNavigate for the URL.
    virtual Policy webViewDecideNavigation(WebView& view, const WebNavigationAction& action) {
        return webViewShouldNavigate(view, action.url) ? Policy::kAllow : Policy::kIgnore;
    }
    // Whether the view shows a response (ignored: the load stops, nothing is shown).
    virtual Policy webViewDecideResponse(WebView&, const WebResponse& response) { (void)response; return Policy::kAllow; }
    // A page asked for a new window (window.open, target=_blank); no view is made for it.
    virtual void webViewRequestsNewWindow(WebView&, const WebNavigationAction& action) { (void)action; }
    // confirm(): the default answers no; prompt(): none (null in the page).
    virtual bool webViewRunConfirm(WebView&, const std::string& message) { (void)message; return false; }
    virtual std::optional<std::string> webViewRunPrompt(WebView&, const std::string& message, const std::string& text) {
        (void)message, (void)text;
        return std::nullopt;
    }
    // A file input's open panel: the chosen paths, none when cancelled.
    virtual std::optional<std::vector<std::string>> webViewRunOpenPanel(WebView&, bool multiple) {
        (void)multiple;
        return std::nullopt;
    }
    // Every failed load, told apart: before any data came (`provisional`), and stopped on purpose
    // (`cancelled`: a stop, a new load, a response the delegate ignored). Comes before webViewDidFailLoading.
    // True when the delegate shows something of its own (the engine's error page is then left out).
    virtual bool webViewLoadFailed(WebView&, const std::string& url, const std::string& error, bool provisional,
                                   bool cancelled) {
        (void)url, (void)error, (void)provisional, (void)cancelled;
        return false;
    }
};

// A web page in a view. WebKitGTK renders it off-screen (its own processes, an off-screen GTK window),
// from a module loaded when the first view needs it (web/WebEngine.h; when it cannot be loaded, the
// view says so in its place); the view draws the page's latest rendering and forwards mouse, wheel and
// key events to it. Pages
// talk back through named script message handlers (window.webkit.messageHandlers.NAME.postMessage(v)),
// with v arriving as JSON. Needs a display for the engine (X11; Xvfb when headless): without one the
// view stays blank and loads report an error. Main thread only.
class WebView : public View {
public:
    explicit WebView(const Rect& frame = {});
    ~WebView() override;

    // Whether the engine can run here, and why not.
    static bool engineAvailable(std::string* why = nullptr);

    void setDelegate(const std::shared_ptr<WebViewDelegate>& d) { delegate_ = d; }

    // Only http, https, file and about URLs are loaded.
    bool loadURL(const std::string& url);
    // The same with header fields on the request (they go with this request only).
    bool loadRequest(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers);
    // A local file, allowing reads below `readAccessFolder`.
    bool loadFile(const std::string& path, const std::string& readAccessFolder);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void reload();
    void stopLoading();
    bool goBack();
    bool goForward();
    std::string url() const;
    std::string title() const;
    bool isLoading() const;
    double estimatedProgress() const;

    // The user content controller's part.
    using MessageHandler = std::function<void(const Json& body)>;
    void addScriptMessageHandler(const std::string& name, MessageHandler handler);
    void removeScriptMessageHandler(const std::string& name);
    // A script injected into every page of this view, at document end, in all frames or the main one.
    void addUserScript(const std::string& source, bool mainFrameOnly = false);
    void removeAllUserScripts();

    // Runs script in the page; the completion gets its value as JSON or an error.
    void evaluateJavaScript(const std::string& script, std::function<void(std::optional<Json> value, std::string error)> done = {});

    // Opens the engine's own web inspector for this view in a window of its own, on its console;
    // false when there is no engine.
    bool showInspector();

    // The page as last rendered (null before the first rendering), and a fresh rendering on demand.
    const Bitmap* lastSnapshot() const { return snapshot_.get(); }
    void takeSnapshot(std::function<void(const Bitmap&)> done);

    void drawRect(const Rect& dirty) override;
    void setFrame(const Rect& frame) override;
    using View::setFrame;
    void viewDidMoveToWindow() override;
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const Event*) override { return true; }
    void mouseDown(const Event& e) override;
    void mouseUp(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseMoved(const Event& e) override;
    void rightMouseDown(const Event& e) override;
    void rightMouseUp(const Event& e) override;
    void scrollWheel(const Event& e) override;
    void keyDown(const Event& e) override;
    void keyUp(const Event& e) override;

    struct Engine;  // the view's side of the engine seam, in WebView.cpp

private:
    friend struct Engine;
    void refreshSoon();
    void snapshotArrived(std::unique_ptr<Bitmap> bitmap);

    std::unique_ptr<Engine> engine_;
    std::string engineProblem_;  // why the engine module could not be loaded, shown in the view
    std::weak_ptr<WebViewDelegate> delegate_;
    std::unique_ptr<Bitmap> snapshot_;
    std::shared_ptr<Image> snapshotImage_;
    std::shared_ptr<Timer> refreshTimer_;
    bool snapshotInFlight_ = false;
    bool snapshotAgain_ = false;
    std::vector<std::function<void(const Bitmap&)>> snapshotWaiters_;
};

}  // namespace platform
