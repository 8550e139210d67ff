#include "platform/web/WebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cairo.h>

#include <cstring>
#include <map>

#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

constexpr int64_t kRefreshMs = 250;

bool loadableScheme(const std::string& url) {
    for (const char* scheme : {"http://", "https://", "file://", "about:"})
        if (g_ascii_strncasecmp(url.c_str(), scheme, std::strlen(scheme)) == 0) return true;
    return false;
}

std::unique_ptr<Bitmap> bitmapFromSurface(cairo_surface_t* surface) {
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    auto bitmap = std::make_unique<Bitmap>(w, h);
    cairo_t* cr = cairo_create(bitmap->surface());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    bitmap->markDirty();
    return bitmap;
}

// The key the page should see for one of our key events.
guint keyvalFor(const Event& e) {
    switch (e.keyCode) {
        case kVK_Return: return GDK_KEY_Return;
        case kVK_Tab: return GDK_KEY_Tab;
        case kVK_Delete: return GDK_KEY_BackSpace;
        case kVK_ForwardDelete: return GDK_KEY_Delete;
        case kVK_Escape: return GDK_KEY_Escape;
        case kVK_LeftArrow: return GDK_KEY_Left;
        case kVK_RightArrow: return GDK_KEY_Right;
        case kVK_UpArrow: return GDK_KEY_Up;
        case kVK_DownArrow: return GDK_KEY_Down;
        case kVK_Home: return GDK_KEY_Home;
        case kVK_End: return GDK_KEY_End;
        case kVK_PageUp: return GDK_KEY_Page_Up;
        case kVK_PageDown: return GDK_KEY_Page_Down;
        default: break;
    }
    if (e.characters.empty()) return GDK_KEY_VoidSymbol;
    gunichar c = g_utf8_get_char_validated(e.characters.c_str(), static_cast<gssize>(e.characters.size()));
    return c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) ? GDK_KEY_VoidSymbol : gdk_unicode_to_keyval(c);
}

guint gdkState(uint32_t modifiers) {
    guint state = 0;
    if (modifiers & kModifierShift) state |= GDK_SHIFT_MASK;
    if (modifiers & kModifierControl) state |= GDK_CONTROL_MASK;
    if (modifiers & kModifierOption) state |= GDK_MOD1_MASK;
    if (modifiers & kModifierCommand) state |= GDK_CONTROL_MASK;  // shortcuts in pages use Ctrl here
    return state;
}

}  // namespace

struct WebView::Engine {
    WebView* owner = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    GCancellable* cancellable = nullptr;
    std::map<std::string, MessageHandler> handlers;

    // Async completions hold the view weakly: it may be gone when they arrive.
    struct Pending {
        std::weak_ptr<View> view;
        std::function<void(std::optional<Json>, std::string)> evaluated;
    };

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* e = static_cast<Engine*>(data);
        auto d = e->owner->delegate_.lock();
        if (event == WEBKIT_LOAD_STARTED && d) d->webViewDidStartLoading(*e->owner);
        if (event == WEBKIT_LOAD_FINISHED) {
            e->owner->refreshSoon();
            if (d) d->webViewDidFinishLoading(*e->owner);
        }
    }
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
        auto* e = static_cast<Engine*>(data);
        std::string message = std::string(uri ? uri : "") + ": " + (error ? error->message : "load failed");
        HXLOG_AS("WebView", e->owner, "{}", message);
        const bool cancelled = error && (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                                         g_error_matches(error, WEBKIT_POLICY_ERROR,
                                                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE));
        auto d = e->owner->delegate_.lock();
        const bool handled = d && d->webViewLoadFailed(*e->owner, uri ? uri : "", error ? error->message : "load failed",
                                                       event == WEBKIT_LOAD_STARTED, cancelled);
        if (d) d->webViewDidFailLoading(*e->owner, message);
        return handled ? TRUE : FALSE;
    }
    static void titleChanged(GObject*, GParamSpec*, gpointer data) {
        auto* e = static_cast<Engine*>(data);
        if (auto d = e->owner->delegate_.lock()) d->webViewTitleChanged(*e->owner, e->owner->title());
    }
    static WebNavigationAction actionOf(WebKitNavigationAction* action, bool mainFrame) {
        WebNavigationAction a;
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        a.url = uri ? uri : "";
        switch (webkit_navigation_action_get_navigation_type(action)) {
            case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: a.type = WebNavigationAction::kLinkActivated; break;
            case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: a.type = WebNavigationAction::kFormSubmitted; break;
            case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: a.type = WebNavigationAction::kBackForward; break;
            case WEBKIT_NAVIGATION_TYPE_RELOAD: a.type = WebNavigationAction::kReload; break;
            case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: a.type = WebNavigationAction::kFormResubmitted; break;
            default: a.type = WebNavigationAction::kOther; break;
        }
        a.mainFrame = mainFrame;
        a.redirect = webkit_navigation_action_is_redirect(action);
        return a;
    }
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
        auto* e = static_cast<Engine*>(data);
        auto d = e->owner->delegate_.lock();
        if (!d) return FALSE;
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* r = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            WebKitURIResponse* response = webkit_response_policy_decision_get_response(r);
            WebResponse info;
            const char* s = webkit_uri_response_get_uri(response);
            info.url = s ? s : "";
            s = webkit_uri_response_get_mime_type(response);
            info.mimeType = s ? s : "";
            s = webkit_uri_response_get_suggested_filename(response);
            info.suggestedFilename = s ? s : "";
            if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response))
                if (const char* cd = soup_message_headers_get_one(headers, "Content-Disposition")) info.contentDisposition = cd;
            info.status = static_cast<int>(webkit_uri_response_get_status_code(response));
            info.mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(r);
            if (d->webViewDecideResponse(*e->owner, info) == WebViewDelegate::Policy::kIgnore) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // No new view: the delegate decides where the address goes.
            webkit_policy_decision_ignore(decision);
            d->webViewRequestsNewWindow(*e->owner, actionOf(action, false));
            return TRUE;
        }
        if (d->webViewDecideNavigation(*e->owner, actionOf(action, true)) == WebViewDelegate::Policy::kIgnore) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    static GtkWidget* createView(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* e = static_cast<Engine*>(data);
        if (auto d = e->owner->delegate_.lock()) d->webViewRequestsNewWindow(*e->owner, actionOf(action, false));
        return nullptr;  // never a second view
    }
    static gboolean fileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
        auto* e = static_cast<Engine*>(data);
        std::optional<std::vector<std::string>> chosen;
        if (auto d = e->owner->delegate_.lock())
            chosen = d->webViewRunOpenPanel(*e->owner, webkit_file_chooser_request_get_select_multiple(request));
        if (!chosen || chosen->empty()) {
            webkit_file_chooser_request_cancel(request);
            return TRUE;
        }
        std::vector<const gchar*> files;
        for (const auto& f : *chosen) files.push_back(f.c_str());
        files.push_back(nullptr);
        webkit_file_chooser_request_select_files(request, files.data());
        return TRUE;
    }
    static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
        auto* e = static_cast<Engine*>(data);
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_ALERT:
                if (auto d = e->owner->delegate_.lock()) d->webViewRunAlert(*e->owner, webkit_script_dialog_get_message(dialog));
                break;
            case WEBKIT_SCRIPT_DIALOG_CONFIRM: {
                auto d = e->owner->delegate_.lock();
                webkit_script_dialog_confirm_set_confirmed(
                    dialog, d && d->webViewRunConfirm(*e->owner, webkit_script_dialog_get_message(dialog)));
                break;
            }
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT: {
                auto d = e->owner->delegate_.lock();
                const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
                std::optional<std::string> answer;
                if (d) answer = d->webViewRunPrompt(*e->owner, webkit_script_dialog_get_message(dialog), text ? text : "");
                // No text set is the page's null.
                if (answer) webkit_script_dialog_prompt_set_text(dialog, answer->c_str());
                break;
            }
            default:
                break;
        }
        return TRUE;  // never a GTK dialog of its own
    }
    static void routeMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
    static void webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        auto* e = static_cast<Engine*>(data);
        if (auto d = e->owner->delegate_.lock()) d->webViewDidFailLoading(*e->owner, "the web process ended");
    }
};

// A message handler's signal carries its name in the detail; one closure per name finds the handler.
struct MessageRoute {
    WebView::Engine* engine;
    std::string name;
};

void WebView::Engine::routeMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* route = static_cast<MessageRoute*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    Json body;
    if (gchar* json = jsc_value_to_json(value, 0)) {
        body = parseJson(json).value_or(Json());
        g_free(json);
    }
    auto it = route->engine->handlers.find(route->name);
    if (it == route->engine->handlers.end()) return;
    MessageHandler handler = it->second;  // the handler may remove itself
    // The handler may drop the last reference to the view: it lives until the handler is done.
    auto keep = std::static_pointer_cast<WebView>(route->engine->owner->sharedView());
    handler(body);
    keep->refreshSoon();
}

namespace {
void freeRoute(gpointer data, GClosure*) { delete static_cast<MessageRoute*>(data); }
}  // namespace

bool WebView::engineAvailable(std::string* why) {
    static int state = -1;  // unknown, 0 no, 1 yes
    if (state < 0) {
        // GTK must not switch the process to the user's locale: numbers are printed and read with dots.
        gtk_disable_setlocale();
        state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    }
    if (!state && why) *why = "the web engine needs a display (X11)";
    return state == 1;
}

WebView::WebView(const Rect& frame) : View(frame) {
    if (!engineAvailable()) return;
    engine_ = std::make_unique<Engine>();
    Engine& e = *engine_;
    e.owner = this;
    e.cancellable = g_cancellable_new();
    e.content = webkit_user_content_manager_new();
    e.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(e.content));
    WebKitSettings* settings = webkit_web_view_get_settings(e.view);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);  // new windows go to the delegate
    e.window = gtk_offscreen_window_new();
    int w = std::max(1, int(frame.width())), h = std::max(1, int(frame.height()));
    gtk_window_set_default_size(GTK_WINDOW(e.window), w, h);
    gtk_widget_set_size_request(GTK_WIDGET(e.view), w, h);
    gtk_container_add(GTK_CONTAINER(e.window), GTK_WIDGET(e.view));
    gtk_widget_show_all(e.window);
    g_signal_connect(e.view, "load-changed", G_CALLBACK(Engine::loadChanged), &e);
    g_signal_connect(e.view, "load-failed", G_CALLBACK(Engine::loadFailed), &e);
    g_signal_connect(e.view, "notify::title", G_CALLBACK(Engine::titleChanged), &e);
    g_signal_connect(e.view, "decide-policy", G_CALLBACK(Engine::decidePolicy), &e);
    g_signal_connect(e.view, "script-dialog", G_CALLBACK(Engine::scriptDialog), &e);
    g_signal_connect(e.view, "web-process-terminated", G_CALLBACK(Engine::webProcessTerminated), &e);
    g_signal_connect(e.view, "create", G_CALLBACK(Engine::createView), &e);
    g_signal_connect(e.view, "run-file-chooser", G_CALLBACK(Engine::fileChooser), &e);
}

WebView::~WebView() {
    if (refreshTimer_) refreshTimer_->invalidate();
    if (!engine_) return;
    Engine& e = *engine_;
    g_cancellable_cancel(e.cancellable);
    g_signal_handlers_disconnect_by_data(e.view, &e);
    for (const auto& [name, handler] : e.handlers)
        webkit_user_content_manager_unregister_script_message_handler(e.content, name.c_str());
    g_signal_handlers_disconnect_matched(e.content, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(Engine::routeMessage), nullptr);
    gtk_widget_destroy(e.window);
    g_object_unref(e.content);
    g_object_unref(e.cancellable);
}

bool WebView::loadURL(const std::string& url) {
    if (!engine_) {
        if (auto d = delegate_.lock()) d->webViewDidFailLoading(*this, "the web engine needs a display (X11)");
        return false;
    }
    if (!loadableScheme(url)) {
        if (auto d = delegate_.lock()) d->webViewDidFailLoading(*this, "not a web address: " + url);
        return false;
    }
    webkit_web_view_load_uri(engine_->view, url.c_str());
    return true;
}

bool WebView::loadRequest(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers) {
    if (headers.empty()) return loadURL(url);
    if (!engine_ || !loadableScheme(url)) return loadURL(url);  // reports why
    WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
    if (SoupMessageHeaders* h = webkit_uri_request_get_http_headers(request))
        for (const auto& [name, value] : headers) soup_message_headers_replace(h, name.c_str(), value.c_str());
    webkit_web_view_load_request(engine_->view, request);
    g_object_unref(request);
    return true;
}

bool WebView::loadFile(const std::string& path, const std::string& readAccessFolder) {
    if (!engine_) return loadURL(path);
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return false;
    (void)readAccessFolder;  // file pages may read files beside them; the engine has no finer rule
    webkit_web_view_load_uri(engine_->view, uri);
    g_free(uri);
    return true;
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    if (!engine_) return;
    webkit_web_view_load_html(engine_->view, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
}

void WebView::reload() {
    if (engine_) webkit_web_view_reload(engine_->view);
}

void WebView::stopLoading() {
    if (engine_) webkit_web_view_stop_loading(engine_->view);
}

bool WebView::goBack() {
    if (!engine_ || !webkit_web_view_can_go_back(engine_->view)) return false;
    webkit_web_view_go_back(engine_->view);
    return true;
}

bool WebView::goForward() {
    if (!engine_ || !webkit_web_view_can_go_forward(engine_->view)) return false;
    webkit_web_view_go_forward(engine_->view);
    return true;
}

std::string WebView::url() const {
    const char* u = engine_ ? webkit_web_view_get_uri(engine_->view) : nullptr;
    return u ? u : "";
}

std::string WebView::title() const {
    const char* t = engine_ ? webkit_web_view_get_title(engine_->view) : nullptr;
    return t ? t : "";
}

bool WebView::isLoading() const { return engine_ && webkit_web_view_is_loading(engine_->view); }

double WebView::estimatedProgress() const { return engine_ ? webkit_web_view_get_estimated_load_progress(engine_->view) : 0; }

void WebView::addScriptMessageHandler(const std::string& name, MessageHandler handler) {
    if (!engine_ || name.empty()) return;
    bool known = engine_->handlers.count(name) != 0;
    engine_->handlers[name] = std::move(handler);
    if (known) return;
    std::string signal = "script-message-received::" + name;
    g_signal_connect_data(engine_->content, signal.c_str(), G_CALLBACK(Engine::routeMessage), new MessageRoute{engine_.get(), name},
                          freeRoute, GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler(engine_->content, name.c_str());
}

void WebView::removeScriptMessageHandler(const std::string& name) {
    if (!engine_ || engine_->handlers.erase(name) == 0) return;
    webkit_user_content_manager_unregister_script_message_handler(engine_->content, name.c_str());
}

void WebView::addUserScript(const std::string& source, bool mainFrameOnly) {
    if (!engine_) return;
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(engine_->content, script);
    webkit_user_script_unref(script);
}

void WebView::removeAllUserScripts() {
    if (engine_) webkit_user_content_manager_remove_all_scripts(engine_->content);
}

void WebView::evaluateJavaScript(const std::string& script, std::function<void(std::optional<Json>, std::string)> done) {
    if (!engine_) {
        if (done) done(std::nullopt, "the web engine needs a display (X11)");
        return;
    }
    auto* pending = new Engine::Pending{sharedView(), std::move(done)};
    webkit_web_view_evaluate_javascript(
        engine_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, engine_->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Engine::Pending> p(static_cast<Engine::Pending*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            auto view = std::static_pointer_cast<WebView>(p->view.lock());
            std::optional<Json> json;
            std::string message;
            if (value) {
                gchar* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
                json = text ? parseJson(text).value_or(Json()) : Json();
                g_free(text);
                g_object_unref(value);
            } else {
                message = error ? error->message : "script failed";
            }
            g_clear_error(&error);
            if (!view) return;
            if (p->evaluated) p->evaluated(std::move(json), std::move(message));
            view->refreshSoon();
        },
        pending);
}

void WebView::takeSnapshot(std::function<void(const Bitmap&)> done) {
    if (done) snapshotWaiters_.push_back(std::move(done));
    if (!engine_) return;
    if (snapshotInFlight_) {
        snapshotAgain_ = true;
        return;
    }
    snapshotInFlight_ = true;
    auto* weak = new std::weak_ptr<View>(sharedView());
    webkit_web_view_get_snapshot(
        engine_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, engine_->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::weak_ptr<View>> weak(static_cast<std::weak_ptr<View>*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            g_clear_error(&error);
            std::unique_ptr<Bitmap> bitmap;
            if (surface) {
                bitmap = bitmapFromSurface(surface);
                cairo_surface_destroy(surface);
            }
            if (auto view = std::static_pointer_cast<WebView>(weak->lock())) view->snapshotArrived(std::move(bitmap));
        },
        weak);
}

void WebView::snapshotArrived(std::unique_ptr<Bitmap> bitmap) {
    snapshotInFlight_ = false;
    if (bitmap) {
        snapshot_ = std::move(bitmap);
        snapshotImage_ = Image::fromBitmap(*snapshot_);
        setNeedsDisplay(true);
        auto waiters = std::move(snapshotWaiters_);
        snapshotWaiters_.clear();
        for (auto& w : waiters) w(*snapshot_);
    }
    if (snapshotAgain_) {
        snapshotAgain_ = false;
        takeSnapshot({});
    }
}

void WebView::refreshSoon() { takeSnapshot({}); }

bool WebView::showInspector() {
    if (!engine_ || !engine_->view) return false;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(engine_->view);
    if (!inspector) return false;
    webkit_web_inspector_show(inspector);
    // The view lives in an off-screen window: the inspector needs a window of its own.
    if (webkit_web_inspector_is_attached(inspector)) webkit_web_inspector_detach(inspector);
    return true;
}

void WebView::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    ctx.setFillColor(Color::whiteColor());
    ctx.fillRect(bounds());
    if (snapshotImage_) snapshotImage_->drawInRect(ctx, Rect({0, 0}, snapshot_->size()));
}

void WebView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    if (!engine_) return;
    int w = std::max(1, int(frame.width())), h = std::max(1, int(frame.height()));
    gtk_widget_set_size_request(GTK_WIDGET(engine_->view), w, h);
    gtk_window_resize(GTK_WINDOW(engine_->window), w, h);
    refreshSoon();
}

void WebView::viewDidMoveToWindow() {
    View::viewDidMoveToWindow();
    if (refreshTimer_) refreshTimer_->invalidate();
    refreshTimer_.reset();
    if (!engine_ || !window()) return;
    // Pages change by themselves (scripts, animations): look again now and then while shown.
    std::weak_ptr<View> weak = sharedView();
    refreshTimer_ = RunLoop::main().addTimer(kRefreshMs, true, [weak](Timer&) {
        auto v = std::static_pointer_cast<WebView>(weak.lock());
        if (v && !v->isHiddenOrHasHiddenAncestor()) v->refreshSoon();
    }, kCommonRunLoopModes);
}

// ---- input forwarded to the page

namespace {

GdkDevice* pointerDevice() {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

GdkDevice* keyboardDevice() {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_keyboard(seat) : nullptr;
}

void dispatch(GtkWidget* widget, GdkEvent* event, GdkDevice* device) {
    if (device) gdk_event_set_device(event, device);
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

}  // namespace

// A pointer event at the event's point in the view, for the page's widget; null before the widget
// has a window.
static GdkEvent* pointerEvent(WebView::Engine* engine, WebView& view, const Event& e, GdkEventType type, GtkWidget** widget) {
    if (!engine) return nullptr;
    *widget = GTK_WIDGET(engine->view);
    GdkWindow* gw = gtk_widget_get_window(*widget);
    if (!gw) return nullptr;
    Point p = view.convertPointFromView(e.locationInWindow, nullptr);
    GdkEvent* ev = gdk_event_new(type);
    // The three kinds name their common fields alike.
    auto fill = [&](auto& f) {
        f.window = GDK_WINDOW(g_object_ref(gw));
        f.send_event = TRUE;
        f.time = GDK_CURRENT_TIME;
        f.x = p.x;
        f.y = p.y;
        f.state = gdkState(e.modifierFlags);
    };
    if (type == GDK_MOTION_NOTIFY) fill(ev->motion);
    else if (type == GDK_SCROLL) fill(ev->scroll);
    else fill(ev->button);
    return ev;
}

static void sendButton(WebView::Engine* engine, WebView& view, const Event& e, GdkEventType type, guint button) {
    GtkWidget* widget = nullptr;
    if (GdkEvent* ev = pointerEvent(engine, view, e, type, &widget)) {
        ev->button.button = button;
        dispatch(widget, ev, pointerDevice());
    }
}

static void sendMotion(WebView::Engine* engine, WebView& view, const Event& e, guint buttons) {
    GtkWidget* widget = nullptr;
    if (GdkEvent* ev = pointerEvent(engine, view, e, GDK_MOTION_NOTIFY, &widget)) {
        ev->motion.state |= buttons;
        dispatch(widget, ev, pointerDevice());
    }
}

void WebView::mouseDown(const Event& e) {
    if (auto w = window()) w->makeFirstResponder(sharedView());
    if (engine_) gtk_widget_grab_focus(GTK_WIDGET(engine_->view));
    sendButton(engine_.get(), *this, e, GDK_BUTTON_PRESS, 1);
    refreshSoon();
}
void WebView::mouseUp(const Event& e) {
    sendButton(engine_.get(), *this, e, GDK_BUTTON_RELEASE, 1);
    refreshSoon();
}
void WebView::rightMouseDown(const Event& e) { sendButton(engine_.get(), *this, e, GDK_BUTTON_PRESS, 3); }
void WebView::rightMouseUp(const Event& e) { sendButton(engine_.get(), *this, e, GDK_BUTTON_RELEASE, 3); }
void WebView::mouseDragged(const Event& e) { sendMotion(engine_.get(), *this, e, GDK_BUTTON1_MASK); }
void WebView::mouseMoved(const Event& e) { sendMotion(engine_.get(), *this, e, 0); }

void WebView::scrollWheel(const Event& e) {
    if (!engine_) return View::scrollWheel(e);
    GtkWidget* widget = nullptr;
    GdkEvent* ev = pointerEvent(engine_.get(), *this, e, GDK_SCROLL, &widget);
    if (!ev) return;
    ev->scroll.direction = GDK_SCROLL_SMOOTH;
    // GDK counts wheel steps downwards; ours are lines (or tenths of points) upwards.
    ev->scroll.delta_x = -(e.hasPreciseScrollingDeltas ? e.scrollingDeltaX / 10 : e.scrollingDeltaX);
    ev->scroll.delta_y = -(e.hasPreciseScrollingDeltas ? e.scrollingDeltaY / 10 : e.scrollingDeltaY);
    dispatch(widget, ev, pointerDevice());
    refreshSoon();
}

static void sendKey(WebView::Engine* engine, const Event& e, GdkEventType type) {
    if (!engine) return;
    GtkWidget* widget = GTK_WIDGET(engine->view);
    GdkWindow* gw = gtk_widget_get_window(widget);
    guint keyval = keyvalFor(e);
    if (!gw || keyval == GDK_KEY_VoidSymbol) return;
    GdkEvent* ev = gdk_event_new(type);
    ev->key.window = GDK_WINDOW(g_object_ref(gw));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    ev->key.state = gdkState(e.modifierFlags);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count) && count > 0)
        ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    dispatch(widget, ev, keyboardDevice());
}

void WebView::keyDown(const Event& e) {
    sendKey(engine_.get(), e, GDK_KEY_PRESS);
    refreshSoon();
}
void WebView::keyUp(const Event& e) { sendKey(engine_.get(), e, GDK_KEY_RELEASE); }

}  // namespace platform
