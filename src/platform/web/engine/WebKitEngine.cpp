// The web engine module: WebKitGTK behind the seam of platform/web/WebEngine.h. Built as a shared
// module of its own (hxwebengine.so); it uses no symbol of the program, only the seam's virtual calls.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <set>

#include "platform/ui/KeyCodes.h"
#include "platform/web/WebEngine.h"

namespace platform::web {
namespace {

// The key the page should see for one of our key events.
guint keyvalFor(uint16_t keyCode, const std::string& characters) {
    // Named keys are settled by key code before the characters are looked at, so whatever text
    // came with a Return or an arrow key plays no part. The two delete keys cross names here:
    // kVK_Delete erases backwards and becomes BackSpace, while kVK_ForwardDelete becomes GDK's
    // Delete.
    switch (keyCode) {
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
    // VoidSymbol means there is nothing to send: key() drops the event when it gets this value.
    if (characters.empty()) return GDK_KEY_VoidSymbol;
    // Takes the first character of the text, so "ab" yields the keyval of a. GLib returns -1 for
    // malformed UTF-8 and -2 for a sequence cut short; both are cast to gunichar for the
    // comparison because the return type is unsigned.
    gunichar c = g_utf8_get_char_validated(characters.c_str(), static_cast<gssize>(characters.size()));
    return c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) ? GDK_KEY_VoidSymbol : gdk_unicode_to_keyval(c);
}

// Builds the GDK modifier mask bit by bit. Control and Command share one GDK bit, so Shift with
// Command gives GDK_SHIFT_MASK | GDK_CONTROL_MASK, and Control with Command held together looks
// the same as either alone.
guint gdkState(uint32_t modifiers) {
    guint state = 0;
    if (modifiers & kModifierShift) state |= GDK_SHIFT_MASK;
    if (modifiers & kModifierControl) state |= GDK_CONTROL_MASK;
    if (modifiers & kModifierOption) state |= GDK_MOD1_MASK;
    if (modifiers & kModifierCommand) state |= GDK_CONTROL_MASK;  // shortcuts in pages use Ctrl here
    return state;
}

// Null when the display has no default seat; dispatch() then sends the event without a device.
GdkDevice* pointerDevice() {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

GdkDevice* keyboardDevice() {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_keyboard(seat) : nullptr;
}

// Takes ownership of the event and frees it after delivery, so callers must not touch it
// afterwards. The event is handed straight to the widget and not queued, which is why it reaches a
// page in an off-screen window that no real pointer or keyboard ever enters.
void dispatch(GtkWidget* widget, GdkEvent* event, GdkDevice* device) {
    if (device) gdk_event_set_device(event, device);
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

// Copies what the client needs out of WebKit's action, so the result stays valid after the signal
// that carried the action has returned. The frame flag is not read from the action; it is whatever
// the caller passes.
WebNavigationAction actionOf(WebKitNavigationAction* action, bool mainFrame) {
    WebNavigationAction a;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Building a std::string from a null pointer is undefined, hence the empty fallback here and
    // in the other string getters below.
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

class WebKitPage;

// A message handler's signal carries its name in the detail; one closure per name tells it.
struct MessageRoute {
    // Not owned. The page's destructor disconnects the routes before the page goes away, so a
    // route never outlives what it points to.
    WebKitPage* page;
    std::string name;
};

// One page: a web view inside an off-screen GTK window, with a content manager for scripts and
// messages. Calls from the program go down to WebKit through the overrides; WebKit's signals come
// back through the static callbacks, which recover the page from their data pointer and pass the
// news to client_. Script results and snapshots arrive later through completions that do not touch
// the page, so they may run after it is gone.
class WebKitPage final : public EnginePage {
public:
    WebKitPage(EngineClient& client, int width, int height) : client_(client) {
        // Shared by the script evaluations and snapshots of this page, so that the destructor can
        // cancel all that are pending with one call.
        cancellable_ = g_cancellable_new();
        // Made before the view because the view takes its content manager at construction. The
        // page keeps its own reference, which the destructor releases last, after the view is
        // gone.
        content_ = webkit_user_content_manager_new();
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content_));
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        // The web inspector that showInspector() opens is available only with this setting on.
        webkit_settings_set_enable_developer_extras(settings, TRUE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);  // new windows go to the client
        window_ = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
        gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
        // The container takes over the view's floating reference, so the view lives and dies with
        // window_ and is never released by itself.
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        // Showing the window gives the view its GdkWindow. Without one, pointerEvent() returns
        // null and key() returns early, so input would be dropped.
        gtk_widget_show_all(window_);
        // Each of these handlers gets the bare page pointer as its data. The destructor finds them
        // again by that pointer, so a new handler on the view should be connected with the same
        // data.
        g_signal_connect(view_, "load-changed", G_CALLBACK(loadChanged), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(loadFailed), this);
        g_signal_connect(view_, "notify::title", G_CALLBACK(titleChanged), this);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(decidePolicy), this);
        g_signal_connect(view_, "script-dialog", G_CALLBACK(scriptDialog), this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(processTerminated), this);
        g_signal_connect(view_, "create", G_CALLBACK(createView), this);
        g_signal_connect(view_, "run-file-chooser", G_CALLBACK(fileChooser), this);
    }

    // The order matters: pending work is cancelled and the signals are cut first, so that nothing
    // WebKit emits during the teardown reaches a page that is half destroyed. Cancelled
    // evaluations and snapshots still run their completions, with a failure or a null surface, so
    // those must not rely on the page being there.
    ~WebKitPage() override {
        g_cancellable_cancel(cancellable_);
        g_signal_handlers_disconnect_by_data(view_, this);
        for (const auto& name : handlers_)
            webkit_user_content_manager_unregister_script_message_handler(content_, name.c_str());
        // The message routes hang on the content manager and carry a MessageRoute, not the page,
        // as data, so the call above does not catch them. Matching by function finds them whatever
        // their name, and dropping each connection frees its route through freeRoute().
        g_signal_handlers_disconnect_matched(content_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             reinterpret_cast<gpointer>(routeMessage), nullptr);
        // Destroys the contained view as well; view_ must not be used from here on.
        gtk_widget_destroy(window_);
        g_object_unref(content_);
        g_object_unref(cancellable_);
    }

    void loadURI(const std::string& uri) override { webkit_web_view_load_uri(view_, uri.c_str()); }

    void loadRequest(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers) override {
        WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
        // WebKit has no header list for a request that is not HTTP, and the given fields are then
        // left out. Since each field replaces an earlier one of the same name, the last wins: X: 1
        // followed by X: 2 sends X: 2.
        if (SoupMessageHeaders* h = webkit_uri_request_get_http_headers(request))
            for (const auto& [name, value] : headers) soup_message_headers_replace(h, name.c_str(), value.c_str());
        webkit_web_view_load_request(view_, request);
        g_object_unref(request);
    }

    bool loadFile(const std::string& path) override {
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        if (!uri) return false;
        webkit_web_view_load_uri(view_, uri);
        g_free(uri);
        return true;
    }

    void loadHTML(const std::string& html, const std::string& baseURL) override {
        // With a null base WebKit uses about:blank, so relative links in the HTML have no folder
        // or site to resolve against.
        webkit_web_view_load_html(view_, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
    }
    void reload() override { webkit_web_view_reload(view_); }
    void stopLoading() override { webkit_web_view_stop_loading(view_); }
    bool goBack() override {
        // False means there is no earlier entry and nothing was started.
        if (!webkit_web_view_can_go_back(view_)) return false;
        webkit_web_view_go_back(view_);
        return true;
    }
    bool goForward() override {
        if (!webkit_web_view_can_go_forward(view_)) return false;
        webkit_web_view_go_forward(view_);
        return true;
    }
    std::string url() const override {
        const char* u = webkit_web_view_get_uri(view_);
        return u ? u : "";
    }
    std::string title() const override {
        const char* t = webkit_web_view_get_title(view_);
        return t ? t : "";
    }
    bool isLoading() const override { return webkit_web_view_is_loading(view_); }
    double estimatedProgress() const override { return webkit_web_view_get_estimated_load_progress(view_); }

    void addScriptMessageHandler(const std::string& name) override {
        // A name that is registered already is left as it is, so adding it twice is harmless.
        if (!handlers_.insert(name).second) return;
        // One closure per name for the page's life: a name removed and added again is told once.
        if (connected_.insert(name).second) {
            // The part after the two colons is the signal's detail: with the name "log", the
            // closure hears messages posted to the log handler and no others.
            std::string signal = "script-message-received::" + name;
            // The connection owns the route and hands it to freeRoute() when it is dropped.
            g_signal_connect_data(content_, signal.c_str(), G_CALLBACK(routeMessage), new MessageRoute{this, name},
                                  freeRoute, GConnectFlags(0));
        }
        // Registered after connecting, so that a message cannot arrive before there is a closure
        // to hear it.
        webkit_user_content_manager_register_script_message_handler(content_, name.c_str());
    }
    void removeScriptMessageHandler(const std::string& name) override {
        // The closure stays connected on purpose, in step with connected_. While the name is
        // missing from handlers_, routeMessage() discards what still comes in for it.
        if (handlers_.erase(name) == 0) return;
        webkit_user_content_manager_unregister_script_message_handler(content_, name.c_str());
    }
    void addUserScript(const std::string& source, bool mainFrameOnly) override {
        // The two null lists are the allowed and blocked URL patterns; with neither, the script is
        // not limited to certain addresses.
        WebKitUserScript* script = webkit_user_script_new(
            source.c_str(), mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
        webkit_user_content_manager_add_script(content_, script);
        // The content manager holds its own reference to the script, so ours can go.
        webkit_user_script_unref(script);
    }
    void removeAllUserScripts() override { webkit_user_content_manager_remove_all_scripts(content_); }

    void evaluateJavaScript(const std::string& script, Evaluated done) override {
        // Returns at once; the result comes later on the main loop. The C callback cannot capture
        // anything, so the completion travels as a heap copy in the data pointer.
        webkit_web_view_evaluate_javascript(
            view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Takes back the heap copy, so it is freed whichever way the callback ends.
                std::unique_ptr<Evaluated> done(static_cast<Evaluated*>(data));
                GError* error = nullptr;
                // Null when the script threw, could not be run or was cancelled; the error then
                // says why.
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
                bool ok = value != nullptr;
                std::string text;
                if (value) {
                    // Undefined has no JSON form, so a script without a result reports success
                    // with empty text: 1 + 1 gives ok and "2", while undefined gives ok and "".
                    if (gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0)) {
                        text = json;
                        g_free(json);
                    }
                    g_object_unref(value);
                } else {
                    text = error ? error->message : "script failed";
                }
                // Must come after the message was copied into text, since this frees it. It does
                // nothing when there was no error.
                g_clear_error(&error);
                if (*done) (*done)(ok, text);
            },
            new Evaluated(std::move(done)));
    }

    void takeSnapshot(Snapshot done) override {
        // Captures the part of the page that the view's current size shows, not the whole scrolled
        // document.
        webkit_web_view_get_snapshot(
            view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Snapshot> done(static_cast<Snapshot*>(data));
                GError* error = nullptr;
                cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
                g_clear_error(&error);
                // The surface is null on failure or cancellation, and the completion has to expect
                // that. It is lent for the duration of the call and released right after, so a
                // receiver that wants to keep the pixels must copy them or take a reference.
                if (*done) (*done)(surface);
                if (surface) cairo_surface_destroy(surface);
            },
            new Snapshot(std::move(done)));
    }

    bool showInspector() override {
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
        if (!inspector) return false;
        webkit_web_inspector_show(inspector);
        // The view lives in an off-screen window: the inspector needs a window of its own.
        if (webkit_web_inspector_is_attached(inspector)) webkit_web_inspector_detach(inspector);
        return true;
    }

    void resize(int width, int height) override {
        // The request has to change along with the window: GTK does not make a window smaller than
        // its child's requested size, so going from 800 to 400 wide with the old request would
        // leave it at 800.
        gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
        gtk_window_resize(GTK_WINDOW(window_), width, height);
    }

    void focus() override { gtk_widget_grab_focus(GTK_WIDGET(view_)); }

    void pointer(Pointer kind, int button, double x, double y, uint32_t modifiers) override {
        // Presses and releases fill GDK's button event and moves its motion event; the two carry
        // the button in different ways, as handled below.
        const GdkEventType type =
            kind == Pointer::kDown ? GDK_BUTTON_PRESS : kind == Pointer::kUp ? GDK_BUTTON_RELEASE : GDK_MOTION_NOTIFY;
        GdkEvent* ev = pointerEvent(type, x, y, modifiers);
        if (!ev) return;
        if (kind == Pointer::kMoved) {
            // A motion event has no button field, so a drag with button 1 is told by the
            // held-button bit in its state. Without it the page would see plain hovering and not,
            // for example, extend a selection.
            if (button == 1) ev->motion.state |= GDK_BUTTON1_MASK;
        } else {
            // The number goes through unchanged, so callers use GDK's counting: 1 left, 2 middle,
            // 3 right.
            ev->button.button = static_cast<guint>(button);
        }
        dispatch(GTK_WIDGET(view_), ev, pointerDevice());
    }

    void scroll(double x, double y, double dx, double dy, uint32_t modifiers) override {
        GdkEvent* ev = pointerEvent(GDK_SCROLL, x, y, modifiers);
        if (!ev) return;
        // GDK reads the deltas only for the smooth direction; the other directions stand for
        // single wheel steps. The deltas are passed on in GDK's sense, where a positive delta_y
        // scrolls down.
        ev->scroll.direction = GDK_SCROLL_SMOOTH;
        ev->scroll.delta_x = dx;
        ev->scroll.delta_y = dy;
        dispatch(GTK_WIDGET(view_), ev, pointerDevice());
    }

    void key(bool down, uint16_t keyCode, const std::string& characters, uint32_t modifiers) override {
        GtkWidget* widget = GTK_WIDGET(view_);
        GdkWindow* gw = gtk_widget_get_window(widget);
        guint keyval = keyvalFor(keyCode, characters);
        // Dropped without a trace when the view has no window yet or the key maps to nothing, such
        // as a bare modifier press with no characters.
        if (!gw || keyval == GDK_KEY_VoidSymbol) return;
        GdkEvent* ev = gdk_event_new(down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
        // Freeing the event releases its window, so the event needs a reference of its own.
        ev->key.window = GDK_WINDOW(g_object_ref(gw));
        ev->key.send_event = TRUE;
        ev->key.time = GDK_CURRENT_TIME;
        ev->key.keyval = keyval;
        ev->key.state = gdkState(modifiers);
        // Stays null if the lookup below finds nothing, which g_free() accepts.
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        // Pages can look at the physical key as well as the symbol, so the hardware code is looked
        // up backwards from the keyval. The first key that produces it is taken; a symbol absent
        // from the current layout leaves the code unset and the event is sent all the same.
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                              &count) &&
            count > 0)
            ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        g_free(keys);
        dispatch(widget, ev, keyboardDevice());
    }

private:
    // A pointer event at (x, y) in the page, for the page's widget; null before the widget has a window.
    GdkEvent* pointerEvent(GdkEventType type, double x, double y, uint32_t modifiers) {
        GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(view_));
        if (!gw) return nullptr;
        GdkEvent* ev = gdk_event_new(type);
        // The three kinds name their common fields alike.
        auto fill = [&](auto& f) {
            // A reference for the event itself, given back when dispatch() frees it.
            f.window = GDK_WINDOW(g_object_ref(gw));
            f.send_event = TRUE;
            f.time = GDK_CURRENT_TIME;
            f.x = x;
            f.y = y;
            f.state = gdkState(modifiers);
        };
        // GdkEvent is a union whose members are laid out differently, so the fields must be
        // written through the member that belongs to the type. Press and release share the button
        // member.
        if (type == GDK_MOTION_NOTIFY) fill(ev->motion);
        else if (type == GDK_SCROLL) fill(ev->scroll);
        else fill(ev->button);
        return ev;
    }

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* p = static_cast<WebKitPage*>(data);
        // The stages in between, redirected and committed, are not passed on.
        if (event == WEBKIT_LOAD_STARTED) p->client_.engineLoadStarted();
        // WebKit reports the finish after a failed load too, so the client hears
        // engineLoadFinished() following engineLoadFailed() and must not take it as a sign of
        // success.
        if (event == WEBKIT_LOAD_FINISHED) p->client_.engineLoadFinished();
    }
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
        auto* p = static_cast<WebKitPage*>(data);
        // Two errors count as stopped on purpose: a cancelled network request, and a load
        // interrupted by a policy decision, which is what ignoring a response in decidePolicy()
        // leads to.
        const bool cancelled = error && (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                                         g_error_matches(error, WEBKIT_POLICY_ERROR,
                                                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE));
        // WebKit names the stage at which the load broke; still at the started stage means that no
        // content had been committed. Returning TRUE tells WebKit the failure is dealt with, so it
        // does not put up its error page.
        return p->client_.engineLoadFailed(uri ? uri : "", error ? error->message : "load failed",
                                           event == WEBKIT_LOAD_STARTED, cancelled)
                   ? TRUE
                   : FALSE;
    }
    static void titleChanged(GObject*, GParamSpec*, gpointer data) { static_cast<WebKitPage*>(data)->client_.engineTitleChanged(); }
    // Handles the three kinds of decision: responses, navigations and new windows. TRUE says that
    // the decision has been made here; FALSE leaves it to WebKit's default handling, so allowing
    // something needs no explicit call.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
        auto* p = static_cast<WebKitPage*>(data);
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
            // There are no header fields for a response that did not come over HTTP, and
            // contentDisposition then keeps its initial value.
            if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response))
                if (const char* cd = soup_message_headers_get_one(headers, "Content-Disposition")) info.contentDisposition = cd;
            info.status = static_cast<int>(webkit_uri_response_get_status_code(response));
            info.mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(r);
            if (!p->client_.engineIgnoresResponse(info)) return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // The remaining kinds, navigation and new window, both carry a navigation decision, so
        // this cast holds for either.
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // No new view: the client decides where the address goes.
            webkit_policy_decision_ignore(decision);
            p->client_.engineRequestsNewWindow(actionOf(action, false));
            return TRUE;
        }
        if (!p->client_.engineIgnoresNavigation(actionOf(action, true))) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    static GtkWidget* createView(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        // The route for windows that WebKit asks the program to create, reported to the client
        // just like the new-window decision above.
        static_cast<WebKitPage*>(data)->client_.engineRequestsNewWindow(actionOf(action, false));
        return nullptr;  // never a second view
    }
    static gboolean fileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
        auto* p = static_cast<WebKitPage*>(data);
        auto chosen = p->client_.engineOpenPanel(webkit_file_chooser_request_get_select_multiple(request));
        // A cancelled panel and an empty choice are treated alike. The request has to be answered
        // either way, or the page's file input would be left waiting.
        if (!chosen || chosen->empty()) {
            webkit_file_chooser_request_cancel(request);
            return TRUE;
        }
        // WebKit expects a null-terminated array, so two paths make three entries. The pointers
        // borrow from the strings in chosen, which must stay unchanged until the call below
        // returns.
        std::vector<const gchar*> files;
        for (const auto& f : *chosen) files.push_back(f.c_str());
        files.push_back(nullptr);
        webkit_file_chooser_request_select_files(request, files.data());
        return TRUE;
    }
    // The answers are set on the dialog while the signal runs, so the client has to decide before
    // it returns; the page's script waits meanwhile.
    static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
        auto* p = static_cast<WebKitPage*>(data);
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_ALERT:
                p->client_.engineAlert(webkit_script_dialog_get_message(dialog));
                break;
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(dialog, p->client_.engineConfirm(webkit_script_dialog_get_message(dialog)));
                break;
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                // Answered no without asking the client.
                webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT: {
                const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
                // The page may give no default text, which the client sees as an empty string.
                auto answer = p->client_.enginePrompt(webkit_script_dialog_get_message(dialog), text ? text : "");
                // No text set is the page's null.
                if (answer) webkit_script_dialog_prompt_set_text(dialog, answer->c_str());
                break;
            }
            default:
                break;
        }
        return TRUE;  // never a GTK dialog of its own
    }
    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        // The reason for the end is not passed on, so the client cannot tell a crash from a
        // process stopped for using too much memory.
        static_cast<WebKitPage*>(data)->client_.engineProcessEnded();
    }
    static void routeMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* route = static_cast<MessageRoute*>(data);
        // The closure outlives the removal of its handler, so a name no longer registered is
        // filtered out here.
        if (!route->page->handlers_.count(route->name)) return;
        std::string json;
        // postMessage({a: 1}) arrives as {"a":1}. A value without a JSON form, such as undefined,
        // gives null here and reaches the client as an empty string. The result belongs to the
        // signal and is not released.
        if (gchar* text = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0)) {
            json = text;
            g_free(text);
        }
        route->page->client_.engineScriptMessage(route->name, json);
    }
    static void freeRoute(gpointer data, GClosure*) { delete static_cast<MessageRoute*>(data); }

    // Not owned: the client must outlive the page, as the callbacks use it without a check.
    EngineClient& client_;
    GtkWidget* window_ = nullptr;
    // Owned by window_ through the container.
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    std::set<std::string> handlers_;   // registered with the page now
    std::set<std::string> connected_;  // with a closure on the content manager
};

// Starts GTK on first need and makes the pages. The outcome is remembered in state_, so GTK is
// initialised at most once through here.
class WebKitModule final : public EngineModule {
public:
    bool available(std::string* why) override {
        if (state_ < 0) {
            // GTK must not switch the process to the user's locale: numbers are printed and read with dots.
            gtk_disable_setlocale();
            // Unlike gtk_init(), this returns false instead of ending the process when no display
            // can be opened. A failure is kept as well: a display that turns up later is not
            // noticed.
            state_ = gtk_init_check(nullptr, nullptr) ? 1 : 0;
        }
        // The reason is written only on failure, and a caller that does not want it passes null.
        if (!state_ && why) *why = "the web engine needs a display (X11)";
        return state_ == 1;
    }
    std::unique_ptr<EnginePage> createPage(EngineClient& client, int width, int height) override {
        // A caller that skipped the availability check gets null instead of a page built on an
        // uninitialised GTK.
        if (!available(nullptr)) return nullptr;
        return std::make_unique<WebKitPage>(client, width, height);
    }

private:
    int state_ = -1;  // unknown, 0 no, 1 yes
};

}  // namespace
}  // namespace platform::web

// The module's single entry point, with C linkage so that it can be looked up by its plain name.
// The module object is made on the first call and stays the property of this library; callers must
// not delete it.
extern "C" __attribute__((visibility("default"))) platform::web::EngineModule* hx_web_engine_module(int version) {
    static platform::web::WebKitModule module;
    // The two sides talk through virtual calls, so they must agree on the layout of the seam's
    // classes. A caller built against another version gets null and not an object whose calls
    // would go astray.
    return version == platform::web::kEngineSeamVersion ? &module : nullptr;
}
