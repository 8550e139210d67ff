/*
 * Shows a web page by forwarding loads, scripts and input to an EnginePage from the engine module
 * and drawing the page as a picture. Engine is the way back: the page calls it, and it passes the
 * news to the delegate, held weakly, or to a script message handler. Pictures run in a circle:
 * refreshSoon() calls takeSnapshot(), the engine answers into snapshotArrived(), and drawRect()
 * paints the result. Without an engine engine_ stays null, and each forwarding method tests it
 * first. Callbacks that can outlive the view hold it weakly through sharedView().
 */
#include "platform/web/WebView.h"

#include <cairo.h>
#include <strings.h>

#include <cstring>
#include <map>

#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// The page is pictured again at this interval while shown, about four times a second.
constexpr int64_t kWebViewRefreshMs = 250;

bool loadableScheme(const std::string& url) {
    for (const char* scheme : {"http://", "https://", "file://", "about:"})
        if (strncasecmp(url.c_str(), scheme, std::strlen(scheme)) == 0) return true;
    return false;
}

// Copies the pixels, because the engine's surface is valid during its callback only and the view
// keeps the picture for later drawing.
std::unique_ptr<Bitmap> bitmapFromSurface(cairo_surface_t* surface) {
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    auto bitmap = std::make_unique<Bitmap>(w, h);
    cairo_t* cr = cairo_create(bitmap->surface());
    // SOURCE replaces the target pixels, alpha included, instead of blending the page over what
    // the new bitmap holds.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    bitmap->markDirty();
    return bitmap;
}

}  // namespace

// The view's side of the seam: the engine's page and what it tells the view.
struct WebView::Engine final : web::EngineClient {
    // Set before the page is created and not owning: the view owns this object through engine_.
    WebView* owner = nullptr;
    std::map<std::string, MessageHandler> handlers;
    std::unique_ptr<web::EnginePage> page;  // last: gone first, while the rest still stands

    // Callers keep the returned pointer for the length of the call, so the delegate lives through
    // it even if it is let go elsewhere meanwhile.
    std::shared_ptr<WebViewDelegate> delegate() const { return owner->delegate_.lock(); }

    void engineLoadStarted() override {
        if (auto d = delegate()) d->webViewDidStartLoading(*owner);
    }
    void engineLoadFinished() override {
        owner->refreshSoon();
        if (auto d = delegate()) d->webViewDidFinishLoading(*owner);
    }
    // The delegate hears of a failure twice: webViewLoadFailed may take it over, and
    // webViewDidFailLoading gets it as one line in either case. The result goes back to the
    // engine, which leaves out its own error page on true.
    bool engineLoadFailed(const std::string& uri, const std::string& error, bool provisional, bool cancelled) override {
        std::string message = uri + ": " + error;
        HXLOG_AS("WebView", owner, "{}", message);
        auto d = delegate();
        const bool handled = d && d->webViewLoadFailed(*owner, uri, error, provisional, cancelled);
        if (d) d->webViewDidFailLoading(*owner, message);
        return handled;
    }
    void engineTitleChanged() override {
        if (auto d = delegate()) d->webViewTitleChanged(*owner, owner->title());
    }
    void engineProcessEnded() override {
        if (auto d = delegate()) d->webViewDidFailLoading(*owner, "the web process ended");
    }
    // Without a delegate nothing is ignored, and the load goes ahead.
    bool engineIgnoresNavigation(const WebNavigationAction& action) override {
        auto d = delegate();
        return d && d->webViewDecideNavigation(*owner, action) == WebViewDelegate::Policy::kIgnore;
    }
    bool engineIgnoresResponse(const WebResponse& response) override {
        auto d = delegate();
        return d && d->webViewDecideResponse(*owner, response) == WebViewDelegate::Policy::kIgnore;
    }
    void engineRequestsNewWindow(const WebNavigationAction& action) override {
        if (auto d = delegate()) d->webViewRequestsNewWindow(*owner, action);
    }
    void engineAlert(const std::string& message) override {
        if (auto d = delegate()) d->webViewRunAlert(*owner, message);
    }
    // Without a delegate the question counts as declined; a prompt and an open panel then give
    // none.
    bool engineConfirm(const std::string& message) override {
        auto d = delegate();
        return d && d->webViewRunConfirm(*owner, message);
    }
    std::optional<std::string> enginePrompt(const std::string& message, const std::string& text) override {
        auto d = delegate();
        return d ? d->webViewRunPrompt(*owner, message, text) : std::nullopt;
    }
    std::optional<std::vector<std::string>> engineOpenPanel(bool multiple) override {
        auto d = delegate();
        return d ? d->webViewRunOpenPanel(*owner, multiple) : std::nullopt;
    }
    void engineScriptMessage(const std::string& name, const std::string& json) override {
        auto it = handlers.find(name);
        if (it == handlers.end()) return;
        MessageHandler handler = it->second;  // the handler may remove itself
        // The handler may drop the last reference to the view: it lives until the handler is done.
        auto keep = std::static_pointer_cast<WebView>(owner->sharedView());
        // An empty body, which stands for undefined, and text that does not parse both reach the
        // handler as a default Json.
        handler(json.empty() ? Json() : parseJson(json).value_or(Json()));
        keep->refreshSoon();
    }
};

// why is filled by whichever step fails: loading the module, or the module's own check of whether
// it can run here.
bool WebView::engineAvailable(std::string* why) {
    web::EngineModule* module = web::engineModule(why);
    return module && module->available(why);
}

// Leaves engine_ null when the module, the display or the page is missing. Only a module problem
// is stored in engineProblem_; left empty, it makes webEngineMissing() name the display as the
// reason.
WebView::WebView(const Rect& frame) : View(frame) {
    std::string why;
    web::EngineModule* module = web::engineModule(&why);
    if (!module) {
        engineProblem_ = why;
        return;
    }
    if (!module->available(nullptr)) return;
    auto engine = std::make_unique<Engine>();
    engine->owner = this;
    // The page gets a reference to *engine, which stays good when the unique_ptr is moved into
    // engine_, as the object itself does not move. Sizes are cut to whole pixels and kept at 1 or
    // more: a width of 0.4 becomes 0 and then 1.
    engine->page = module->createPage(*engine, std::max(1, int(frame.width())), std::max(1, int(frame.height())));
    if (engine->page) engine_ = std::move(engine);
}

WebView::~WebView() {
    if (refreshTimer_) refreshTimer_->invalidate();
}

// Why no page can load: the module's problem, or no display.
static std::string webEngineMissing(const std::string& problem) {
    return problem.empty() ? "the web engine needs a display (X11)" : problem;
}

// The missing engine is tested before the address; loadRequest() and loadFile() rely on that order
// when they come here just to have the failure reported. False means that nothing was started,
// while true says only that the load was handed over.
bool WebView::loadURL(const std::string& url) {
    if (!engine_) {
        if (auto d = delegate_.lock()) d->webViewDidFailLoading(*this, webEngineMissing(engineProblem_));
        return false;
    }
    if (!loadableScheme(url)) {
        if (auto d = delegate_.lock()) d->webViewDidFailLoading(*this, "not a web address: " + url);
        return false;
    }
    engine_->page->loadURI(url);
    return true;
}

bool WebView::loadRequest(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers) {
    if (headers.empty()) return loadURL(url);
    if (!engine_ || !loadableScheme(url)) return loadURL(url);  // reports why
    engine_->page->loadRequest(url, headers);
    return true;
}

bool WebView::loadFile(const std::string& path, const std::string& readAccessFolder) {
    // The path is not loaded as an address: with no engine, loadURL() reports that and returns
    // false before it looks at the scheme.
    if (!engine_) return loadURL(path);
    (void)readAccessFolder;  // file pages may read files beside them; the engine has no finer rule
    return engine_->page->loadFile(path);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    if (engine_) engine_->page->loadHTML(html, baseURL);
}

void WebView::reload() {
    if (engine_) engine_->page->reload();
}

void WebView::stopLoading() {
    if (engine_) engine_->page->stopLoading();
}

bool WebView::goBack() { return engine_ && engine_->page->goBack(); }

bool WebView::goForward() { return engine_ && engine_->page->goForward(); }

std::string WebView::url() const { return engine_ ? engine_->page->url() : ""; }

std::string WebView::title() const { return engine_ ? engine_->page->title() : ""; }

bool WebView::isLoading() const { return engine_ && engine_->page->isLoading(); }

double WebView::estimatedProgress() const { return engine_ ? engine_->page->estimatedProgress() : 0; }

void WebView::addScriptMessageHandler(const std::string& name, MessageHandler handler) {
    if (!engine_ || name.empty()) return;
    // Stored before the page hears of the name, so a message finds its handler from the start. A
    // second handler under the same name replaces the first.
    engine_->handlers[name] = std::move(handler);
    engine_->page->addScriptMessageHandler(name);
}

void WebView::removeScriptMessageHandler(const std::string& name) {
    // The page is told only about names that were registered; an unknown one ends here.
    if (!engine_ || engine_->handlers.erase(name) == 0) return;
    engine_->page->removeScriptMessageHandler(name);
}

void WebView::addUserScript(const std::string& source, bool mainFrameOnly) {
    if (engine_) engine_->page->addUserScript(source, mainFrameOnly);
}

void WebView::removeAllUserScripts() {
    if (engine_) engine_->page->removeAllUserScripts();
}

// done gets a value and an empty message on success, or none and the error. Without an engine it
// is called before this method returns; with one, it is not called at all once the view is gone.
void WebView::evaluateJavaScript(const std::string& script, std::function<void(std::optional<Json>, std::string)> done) {
    if (!engine_) {
        if (done) done(std::nullopt, webEngineMissing(engineProblem_));
        return;
    }
    // The view may be gone when the answer comes (the page's end cancels it).
    std::weak_ptr<View> weak = sharedView();
    engine_->page->evaluateJavaScript(script, [weak, done = std::move(done)](bool ok, const std::string& text) {
        auto view = std::static_pointer_cast<WebView>(weak.lock());
        if (!view) return;
        std::optional<Json> json;
        std::string message;
        // Undefined comes as empty text and becomes a default Json, as does an answer that does
        // not parse. json therefore stays none only when the script failed.
        if (ok) json = text.empty() ? Json() : parseJson(text).value_or(Json());
        else message = text;
        if (done) done(std::move(json), std::move(message));
        // The script may have changed the page, so a new picture is asked for.
        view->refreshSoon();
    });
}

// At most one snapshot is under way. Requests made meanwhile only set a flag, so three of them
// lead to one more snapshot, not three. A waiter added in that time is served by the picture
// already on its way.
void WebView::takeSnapshot(std::function<void(const Bitmap&)> done) {
    if (done) snapshotWaiters_.push_back(std::move(done));
    if (!engine_) return;
    if (snapshotInFlight_) {
        snapshotAgain_ = true;
        return;
    }
    // Set before the call, so the state is right even if the engine answers at once.
    snapshotInFlight_ = true;
    std::weak_ptr<View> weak = sharedView();
    engine_->page->takeSnapshot([weak](cairo_surface_t* surface) {
        auto view = std::static_pointer_cast<WebView>(weak.lock());
        if (view) view->snapshotArrived(surface ? bitmapFromSurface(surface) : nullptr);
    });
}

// Takes the engine's answer, null for a failure. In that case the old picture stays on show and
// the waiters stay queued for the next one that succeeds.
void WebView::snapshotArrived(std::unique_ptr<Bitmap> bitmap) {
    // Cleared before the waiters run, so that one of them can start a new snapshot.
    snapshotInFlight_ = false;
    if (bitmap) {
        snapshot_ = std::move(bitmap);
        snapshotImage_ = Image::fromBitmap(*snapshot_);
        setNeedsDisplay(true);
        // The list is moved out first: a waiter may call takeSnapshot(), which appends to
        // snapshotWaiters_ and would upset a loop over it.
        auto waiters = std::move(snapshotWaiters_);
        snapshotWaiters_.clear();
        for (auto& w : waiters) w(*snapshot_);
    }
    if (snapshotAgain_) {
        // Cleared before the call, or this one follow-up would repeat without end.
        snapshotAgain_ = false;
        takeSnapshot({});
    }
}

// The empty function adds no waiter: the call only renews the picture.
void WebView::refreshSoon() { takeSnapshot({}); }

bool WebView::showInspector() { return engine_ && engine_->page->showInspector(); }

// White stands wherever the picture does not reach. The picture is drawn at its own size, not
// stretched to the bounds, so after the view grows the new area stays white until the next
// snapshot.
void WebView::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    ctx.setFillColor(Color::whiteColor());
    ctx.fillRect(bounds());
    if (snapshotImage_) snapshotImage_->drawInRect(ctx, Rect({0, 0}, snapshot_->size()));
    if (!engineProblem_.empty()) {
        TextAttributes a;
        a.font = Font::systemFont(12);
        a.foreground = Color::grayColor();
        AttributedString(engineProblem_, a).drawInRect(ctx, bounds().insetBy(12, 12));
    }
}

void WebView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    if (!engine_) return;
    // The same limits as in the constructor: whole pixels, and no side below 1 even for an empty
    // frame.
    engine_->page->resize(std::max(1, int(frame.width())), std::max(1, int(frame.height())));
    refreshSoon();
}

void WebView::viewDidMoveToWindow() {
    View::viewDidMoveToWindow();
    // This runs on leaving a window as well as on entering one. The old timer goes first, so a
    // move between windows does not leave two running, and a view without a window has none.
    if (refreshTimer_) refreshTimer_->invalidate();
    refreshTimer_.reset();
    if (!engine_ || !window()) return;
    // Pages change by themselves (scripts, animations): look again now and then while shown.
    std::weak_ptr<View> weak = sharedView();
    refreshTimer_ = RunLoop::main().addTimer(kWebViewRefreshMs, true, [weak](Timer&) {
        auto v = std::static_pointer_cast<WebView>(weak.lock());
        // A hidden view skips its turn, but the timer keeps running, so pictures resume by
        // themselves once it is shown again.
        if (v && !v->isHiddenOrHasHiddenAncestor()) v->refreshSoon();
    }, kCommonRunLoopModes);
}

// ---- input forwarded to the page

namespace {

// The event's point in the view, as the page sees it.
Point webPagePoint(WebView& view, const Event& e) { return view.convertPointFromView(e.locationInWindow, nullptr); }

}  // namespace

void WebView::mouseDown(const Event& e) {
    // Makes this view the one that gets the keys. It happens with or without an engine, while the
    // page's own focus needs one and is set before the click arrives.
    if (auto w = window()) w->makeFirstResponder(sharedView());
    if (engine_) {
        engine_->page->focus();
        Point p = webPagePoint(*this, e);
        engine_->page->pointer(web::EnginePage::Pointer::kDown, 1, p.x, p.y, e.modifierFlags);
    }
    refreshSoon();
}
void WebView::mouseUp(const Event& e) {
    if (engine_) {
        Point p = webPagePoint(*this, e);
        engine_->page->pointer(web::EnginePage::Pointer::kUp, 1, p.x, p.y, e.modifierFlags);
    }
    refreshSoon();
}
void WebView::rightMouseDown(const Event& e) {
    if (!engine_) return;
    Point p = webPagePoint(*this, e);
    // Button 3 is the right one and 1 the left, here and in the other pointer calls.
    engine_->page->pointer(web::EnginePage::Pointer::kDown, 3, p.x, p.y, e.modifierFlags);
}
void WebView::rightMouseUp(const Event& e) {
    if (!engine_) return;
    Point p = webPagePoint(*this, e);
    engine_->page->pointer(web::EnginePage::Pointer::kUp, 3, p.x, p.y, e.modifierFlags);
}
void WebView::mouseDragged(const Event& e) {
    if (!engine_) return;
    Point p = webPagePoint(*this, e);
    // Movement with button 1 is a drag, which lets the page select text; mouseMoved() sends 0 for
    // no button held.
    engine_->page->pointer(web::EnginePage::Pointer::kMoved, 1, p.x, p.y, e.modifierFlags);
}
void WebView::mouseMoved(const Event& e) {
    if (!engine_) return;
    Point p = webPagePoint(*this, e);
    engine_->page->pointer(web::EnginePage::Pointer::kMoved, 0, p.x, p.y, e.modifierFlags);
}

void WebView::scrollWheel(const Event& e) {
    // With no page to scroll, the event takes the base class's way.
    if (!engine_) return View::scrollWheel(e);
    Point p = webPagePoint(*this, e);
    // GDK counts wheel steps downwards; ours are lines (or tenths of points) upwards.
    const double dx = -(e.hasPreciseScrollingDeltas ? e.scrollingDeltaX / 10 : e.scrollingDeltaX);
    // Precise deltas are divided by ten, and both kinds change sign: a precise delta of 30 becomes
    // -3, a plain delta of 1 becomes -1.
    const double dy = -(e.hasPreciseScrollingDeltas ? e.scrollingDeltaY / 10 : e.scrollingDeltaY);
    engine_->page->scroll(p.x, p.y, dx, dy, e.modifierFlags);
    refreshSoon();
}

void WebView::keyDown(const Event& e) {
    // Both the key code and the characters go along, as a page needs the key for its shortcuts and
    // the text for typing. The refresh after it shows the typed text without waiting for the
    // timer.
    if (engine_) engine_->page->key(true, e.keyCode, e.characters, e.modifierFlags);
    refreshSoon();
}
void WebView::keyUp(const Event& e) {
    if (engine_) engine_->page->key(false, e.keyCode, e.characters, e.modifierFlags);
}

}  // namespace platform
