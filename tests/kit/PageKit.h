// The page test kit: the loopback data server on a free port in a folder of the test's own, the
// terminal started through its one start-up routine and logged in as demo, pages loaded from text or
// file and shown in an off-screen window with the page host's show sequence, waits on conditions with
// a deadline, the market moved tick by tick, PNG renders, pixel probes and injected input.
//
//   kit::PageKit kit;
//   auto page = kit.open(R"(<page name="p">...</page>)");   // load, then show
//   ASSERT_TRUE(page);
//   ASSERT_TRUE(kit.waitUntil([&] { return page->getSdb("q")->numberOfRows() > 0; }));
//   kit.render("quotes.png");
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "DataServer.h"
#include "frame/StartUp.h"
#include "net/AsyncMsgManager.h"
#include "net/GlobalTimer.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/Geometry.h"
#include "tests/kit/Files.h"
#include "tests/net/LinkTestUtil.h"

namespace platform {
class HeadlessBackend;
class View;
class Window;
}  // namespace platform

namespace kit {

// The loopback data server with a small seeded market whose simulator moves only when the test ticks
// it, keeping its stores in the folder so that a restart goes on where it stood.
class LoopbackServer {
  public:
    LoopbackServer(const std::filesystem::path& folder, int stocks);
    ~LoopbackServer();
    // Starts (again, after stop) on the port given, 0 for a free one; false with the error.
    bool start(std::string& error);
    void stop();
    uint16_t port() const { return port_; }
    dataserver::DataServer& server() { return *server_; }
    dataserver::ServerOptions& options() { return options_; }

  private:
    dataserver::ServerOptions options_;
    std::unique_ptr<dataserver::DataServer> server_;
    uint16_t port_ = 0;
};

struct PageKitOptions {
    int stocks = 40;
    // Log in as demo at once (and lay out the user's folder, as after a login).
    bool logIn = true;
    // The network client's timers on the kit's fake clock (nothing times out behind the test's back)
    // and the connection manager's tick only when the test calls it; false: the real clocks.
    bool fakeClock = true;
    // The page library the server serves (shippedPages(): the terminal's own); empty: none.
    std::filesystem::path pageLibrary;
    // The application's resource folder (shippedResources(): the terminal's own); empty: the start-up's.
    std::filesystem::path resourceFolder;
    // Changes the start-up options before the start (to replace a service, say).
    std::function<void(frame::StartUpOptions&)> configure;
    // Changes the server's options before it starts (a page library, say).
    std::function<void(dataserver::ServerOptions&)> configureServer;
};

// The page library and the resource folder the terminal ships, as they lie in the source tree.
std::filesystem::path shippedPages();
std::filesystem::path shippedResources();

// The page's widget of that name as that class; null when there is none or it is of another class.
template <class T>
std::shared_ptr<T> widget(const std::shared_ptr<page::ZEUIPage>& page, const std::string& name) {
    return std::dynamic_pointer_cast<T>(page->getWidgets(name));
}

// The page host's sequences: showing (willDisplayAllSubViews, unhidden, didDisplayAllSubViews) starts
// the page's queries; hiding stops them.
void showPage(page::ZEUIPage& page);
void hidePage(page::ZEUIPage& page);

// A picture of the window as PNG: a relative path goes to the build's test-output folder, where it
// stays to be looked at; a failure to write fails the test. Answers the path.
std::filesystem::path snapshot(platform::Window& window, const std::filesystem::path& png);

// The pixel at a point of the view after the window draws what is pending, opaque (red in the low byte).
uint32_t opaquePixel(platform::Window& window, const platform::View& view, platform::Point p);

// The options of a terminal served the page library, and given the resources, that it ships.
PageKitOptions shippedTerminal();

class PageKit {
  public:
    explicit PageKit(PageKitOptions options = {});
    ~PageKit();
    PageKit(const PageKit&) = delete;
    PageKit& operator=(const PageKit&) = delete;

    // ---- folder, server, start-up
    std::filesystem::path folder;
    // Writes a file under the folder (subfolders made) and answers its path.
    std::string write(const std::string& relative, const std::string& text) const;
    dataserver::DataServer& server() { return server_.server(); }
    LoopbackServer& loopback() { return server_; }
    frame::StartUp& startUp() { return *startUp_; }
    connection::ZHFCConnectStatus& connection() { return startUp_->connection(); }
    nettest::FakeClock& clock() { return clock_; }
    // Logs in as the account through the real connection manager; true once connected (the user's
    // folder is left to the caller: StartUp::didLogIn).
    bool logIn(const std::string& account = "demo", const std::string& password = "demo");
    int connectedCount() const { return *connected_; }

    // ---- pages
    // Writes the page under the folder and loads it as a page host does, with the user's saved-state
    // file for that page file.
    std::shared_ptr<page::ZEUIPage> load(const std::string& xml, const std::string& file = "pages/p.xml");
    std::shared_ptr<page::ZEUIPage> loadFile(const std::string& path);
    // The saved-state path a page host gives the page file.
    std::string serializePathFor(const std::string& pagePath) const;
    // Puts the page in a new off-screen window of that size and shows it as a page host does
    // (willDisplayAllSubViews, unhidden, didDisplayAllSubViews): its queries start.
    platform::Window& show(const std::shared_ptr<page::ZEUIPage>& page, platform::Size size = {320, 200});
    void hide(page::ZEUIPage& page);
    // Loads the page and, when it loads, shows it: null when it does not load.
    std::shared_ptr<page::ZEUIPage> open(const std::string& xml, platform::Size size = {320, 200},
                                         const std::string& file = "pages/p.xml");
    // Drops the page as a page host does: saves its state, closes it and its window.
    void close(std::shared_ptr<page::ZEUIPage>& page);

    // ---- waits (never fixed sleeps)
    bool waitUntil(const std::function<bool()>& done, int64_t timeoutMs = 5000);
    // Moves the market a tick at a time until `count` has grown by n (each growth one push seen by
    // the test), within the deadline per push.
    bool waitForPushes(int n, const std::function<uint64_t()>& count, int64_t timeoutMs = 5000);

    // ---- the window
    platform::Window* window() const { return window_.get(); }
    platform::HeadlessBackend& backend();
    // Lays the window out and draws what is pending.
    void settle();
    // Draws what is pending and writes the window as PNG; a relative path goes to the build's
    // test-output folder, where it stays to be looked at.
    std::filesystem::path render(const std::filesystem::path& png);
    // The pixel at window coordinates after drawing what is pending (red in the low byte).
    uint32_t pixel(int x, int y);
    // Input through the same dispatch as real events.
    void click(platform::Point p);
    void keyDown(uint16_t keyCode, const std::string& characters = {}, uint32_t modifiers = 0);

  private:
    nettest::FakeClock clock_;
    HalvexBase::GlobalTimer timer_{clock_.fn(), false};
    HalvexBase::AsyncMsgManager registry_;
    LoopbackServer server_;
    std::unique_ptr<frame::StartUp> startUp_;
    std::shared_ptr<int> connected_ = std::make_shared<int>(0);
    std::shared_ptr<platform::Window> window_;
};

}  // namespace kit
