// The narrow seam between the web view and its engine. WebKitGTK (with GTK and libsoup) lives in a
// module of its own, loaded with dlopen when the first web view asks for it, so programs that never
// show a page do not map it. Only plain values, the standard library and virtual calls cross the seam:
// the module resolves no symbol of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// A navigation the page asks for, before it happens.
struct WebNavigationAction {
    enum Type { kLinkActivated, kFormSubmitted, kBackForward, kReload, kFormResubmitted, kOther };
    std::string url;
    Type type = kOther;
    bool mainFrame = true;
    bool redirect = false;  // a server redirect of a load under way
};

// A response, before the view shows it.
struct WebResponse {
    std::string url;
    std::string mimeType;
    std::string suggestedFilename;
    std::string contentDisposition;
    int status = 0;
    bool mainFrame = true;
};

namespace web {

// What the engine tells its view (implemented in the program, called by the module).
class EngineClient {
public:
    virtual ~EngineClient() = default;
    virtual void engineLoadStarted() = 0;
    virtual void engineLoadFinished() = 0;
    // True when the view shows something of its own (the engine's error page is then left out).
    virtual bool engineLoadFailed(const std::string& uri, const std::string& error, bool provisional, bool cancelled) = 0;
    virtual void engineTitleChanged() = 0;
    virtual void engineProcessEnded() = 0;
    // True: the navigation or response is ignored.
    virtual bool engineIgnoresNavigation(const WebNavigationAction& action) = 0;
    virtual bool engineIgnoresResponse(const WebResponse& response) = 0;
    virtual void engineRequestsNewWindow(const WebNavigationAction& action) = 0;
    virtual void engineAlert(const std::string& message) = 0;
    virtual bool engineConfirm(const std::string& message) = 0;
    virtual std::optional<std::string> enginePrompt(const std::string& message, const std::string& text) = 0;
    virtual std::optional<std::vector<std::string>> engineOpenPanel(bool multiple) = 0;
    // A script message handler's body as JSON text.
    virtual void engineScriptMessage(const std::string& name, const std::string& json) = 0;
};

// One page of the engine, in an off-screen window of its own.
class EnginePage {
public:
    virtual ~EnginePage() = default;
    virtual void loadURI(const std::string& uri) = 0;
    virtual void loadRequest(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers) = 0;
    virtual bool loadFile(const std::string& path) = 0;
    virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;
    virtual void reload() = 0;
    virtual void stopLoading() = 0;
    virtual bool goBack() = 0;
    virtual bool goForward() = 0;
    virtual std::string url() const = 0;
    virtual std::string title() const = 0;
    virtual bool isLoading() const = 0;
    virtual double estimatedProgress() const = 0;
    virtual void addScriptMessageHandler(const std::string& name) = 0;
    virtual void removeScriptMessageHandler(const std::string& name) = 0;
    virtual void addUserScript(const std::string& source, bool mainFrameOnly) = 0;
    virtual void removeAllUserScripts() = 0;
    // The completion gets the value as JSON text ("" for undefined), or ok false and the error. It is
    // called after the page is gone too (cancelled): the caller holds its view weakly.
    using Evaluated = std::function<void(bool ok, const std::string& jsonOrError)>;
    virtual void evaluateJavaScript(const std::string& script, Evaluated done) = 0;
    // The visible part as a Cairo image surface (null on failure), valid during the call only.
    using Snapshot = std::function<void(cairo_surface_t* surface)>;
    virtual void takeSnapshot(Snapshot done) = 0;
    virtual bool showInspector() = 0;
    virtual void resize(int width, int height) = 0;
    virtual void focus() = 0;
    // Input in the page's coordinates; modifiers and key codes as platform/ui/KeyCodes.h has them.
    enum class Pointer { kDown, kUp, kMoved };
    virtual void pointer(Pointer kind, int button, double x, double y, uint32_t modifiers) = 0;
    virtual void scroll(double x, double y, double dx, double dy, uint32_t modifiers) = 0;
    virtual void key(bool down, uint16_t keyCode, const std::string& characters, uint32_t modifiers) = 0;
};

class EngineModule {
public:
    // Whether the engine can run here (it needs a display), and why not.
    virtual bool available(std::string* why) = 0;
    virtual std::unique_ptr<EnginePage> createPage(EngineClient& client, int width, int height) = 0;

protected:
    ~EngineModule() = default;  // the module's own, alive for the whole process
};

// The module's one exported function; it answers null for another version of this seam.
constexpr int kEngineSeamVersion = 1;
constexpr const char* kEngineEntryName = "hx_web_engine_module";
using EngineEntry = EngineModule* (*)(int version);

// The module, loaded on the first call; null when it cannot be loaded (why says it, logged once).
EngineModule* engineModule(std::string* why = nullptr);

}  // namespace web
}  // namespace platform
