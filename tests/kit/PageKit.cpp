/*
 * Runs a data server and the terminal in one test process and drives pages through them. The
 * constructor starts the server, points the start-up at the port it got, then logs in; the
 * destructor takes these down in reverse. Pages pass from text to file to loader to a single
 * off-screen window. The waits run the main run loop, so events handled there can proceed while a
 * test waits. Pixel probes draw pending changes before they read the bitmap.
 */
#include "PageKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "browser/ZEFileManager.h"
#include "chart/ZEChartResManager.h"
#include "frame/FrameServices.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "tests/connect/ManagerTestUtil.h"
#include "tests/kit/TestStartUp.h"
#include "widgets/ZESerialize.h"

namespace kit {

namespace {

std::filesystem::path freshFolder() {
    // The generator is seeded once per process and then advances, so several kits in one test run
    // draw different folder names.
    static std::mt19937_64 rng{std::random_device{}()};
    auto folder = std::filesystem::temp_directory_path() / ("hx-kit-" + std::to_string(rng()));
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

std::filesystem::path shippedPages() {
    return std::filesystem::path(HX_KIT_SOURCE_DIR) / "pages";
}

std::filesystem::path shippedResources() {
    return std::filesystem::path(HX_KIT_SOURCE_DIR) / "resources";
}

PageKitOptions shippedTerminal() {
    PageKitOptions options;
    options.pageLibrary = shippedPages();
    options.resourceFolder = shippedResources();
    return options;
}

void showPage(page::ZEUIPage& page) {
    page.willDisplayAllSubViews();
    page.setHidden(false);
    page.didDisplayAllSubViews();
}

void hidePage(page::ZEUIPage& page) {
    page.willUnDisplayAllSubViews();
    page.setHidden(true);
    page.didUnDisplayAllSubViews();
}

std::filesystem::path snapshot(platform::Window& window, const std::filesystem::path& png) {
    const std::filesystem::path path =
        png.is_absolute() ? png : std::filesystem::path(HX_KIT_OUTPUT_DIR) / png;
    std::filesystem::create_directories(path.parent_path());
    // The failure is recorded without stopping the test, so the path comes back even when no
    // picture was written.
    if (!platform::HeadlessBackend::snapshot(window, path)) ADD_FAILURE() << "no picture written to " << path;
    return path;
}

uint32_t opaquePixel(platform::Window& window, const platform::View& view, platform::Point p) {
    // A null target view gives window coordinates, which the window then turns into bitmap pixels.
    const platform::Point w = window.convertPointToBacking(view.convertPointToView(p, nullptr));
    window.displayIfNeeded();
    // The casts drop fractions, so x 10.7 reads column 10. The OR sets only the top byte:
    // 0x80112233 becomes 0xFF112233.
    return window.backingBitmap().pixel(static_cast<int>(w.x), static_cast<int>(w.y)) | 0xFF000000u;
}

LoopbackServer::LoopbackServer(const std::filesystem::path& folder, int stocks)
    : options_(connecttest::MarketServerOptions(0, stocks)) {
    options_.dataDir = (folder / "server").string();
    std::filesystem::create_directories(options_.dataDir);
}

LoopbackServer::~LoopbackServer() {
    stop();
}

bool LoopbackServer::start(std::string& error) {
    // Each start builds a new server from the current options, so a reference taken from server()
    // before a restart no longer holds.
    server_ = std::make_unique<dataserver::DataServer>(options_);
    if (!server_->start(error)) return false;
    port_ = server_->port();
    options_.port = port_;  // a restart takes the same port back
    return true;
}

void LoopbackServer::stop() {
    // The stopped object is kept, so server() still refers to it until the next start replaces it.
    if (server_) server_->stop();
}

// Members are initialised in declaration order: `folder` comes before `server_`, whose data
// directory lies inside it.
PageKit::PageKit(PageKitOptions options) : folder(freshFolder()), server_(folder, options.stocks) {
    if (!options.pageLibrary.empty()) server_.options().pageLibrary = options.pageLibrary.string();
    // Runs after the page library is set, so it can override it, and before the start, which
    // copies its settings from these options.
    if (options.configureServer) options.configureServer(server_.options());
    std::string error;
    if (!server_.start(error)) ADD_FAILURE() << "the loopback data server did not start: " << error;

    frame::StartUpOptions start = testStartUpOptions(folder / "data");
    start.applicationLog = true;
    // The port is known only once the server has started, since a free one may have been picked.
    start.servers = {{"127.0.0.1", std::to_string(server_.port())}};
    if (options.fakeClock) {
        start.clientOptions = connecttest::FastClientOptions(clock_, timer_, registry_);
        start.tickTimer = [] { return std::make_unique<connecttest::ManualTimer>(); };
    }
    if (!options.resourceFolder.empty()) start.resourceFolder = options.resourceFolder;
    // Comes last, so a test can replace anything set above, the server list included.
    if (options.configure) options.configure(start);
    startUp_ = std::make_unique<frame::StartUp>(std::move(start));
    // The callback holds a bare pointer to the counter. The destructor drops startUp_ in its body,
    // while connected_ still exists.
    connection().registerConnectNotifyEvent(
        connected_, [counter = connected_.get()] { ++*counter; }, [](int32_t, const std::string&) {});
    // Without the login, the test calls logIn() and then didLogIn() itself.
    if (!options.logIn) return;
    if (!logIn()) ADD_FAILURE() << "the demo login did not connect";
    startUp().didLogIn();
    // The login asks for the user's drawing-file list: tests that count requests start after its answer.
    if (auto* charts = dynamic_cast<frame::ShellChartServices*>(chart::ZEChartServices::instance()))
        if (const auto& list = charts->heldChartResManager())
            if (!waitUntil([&] { return list->isListed(); })) ADD_FAILURE() << "the drawing-file list got no answer";
}

PageKit::~PageKit() {
    // The window goes first, then the terminal, then its server. The folder is removed last
    // because the server keeps its stores there, and the error code keeps a failed removal from
    // throwing.
    if (window_) window_->close();
    window_.reset();
    startUp_.reset();
    server_.stop();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

bool PageKit::logIn(const std::string& account, const std::string& password) {
    // Read before the login begins, so even an immediate connect is counted. With one earlier
    // connect, the wait ends when the count reaches 2.
    const int before = *connected_;
    connection().setAccount(account, password, 0, "", "", "");
    connection().beginLogin();
    connection().connectFromIndex(-1);
    return waitUntil([&] { return *connected_ > before; });
}

std::string PageKit::write(const std::string& relative, const std::string& text) const {
    return writeFile(folder, relative, text);
}

std::string PageKit::serializePathFor(const std::string& pagePath) const {
    // The path inside the kit's folder becomes a flat name: pages/p.xml gives pages_p.xml, so
    // files of the same name in different subfolders keep separate state.
    std::string name = std::filesystem::relative(pagePath, folder).generic_string();
    std::replace(name.begin(), name.end(), '/', '_');
    return browser::ZEFileManager::defaultZeFileManager().getPageSerializePath(name).value_or("");
}

std::shared_ptr<page::ZEUIPage> PageKit::load(const std::string& xml, const std::string& file) {
    return loadFile(write(file, xml));
}

std::shared_ptr<page::ZEUIPage> PageKit::loadFile(const std::string& path) {
    return page::ZELayoutLoader::defaultLayoutLoader().loadPage(path, serializePathFor(path));
}

platform::Window& PageKit::show(const std::shared_ptr<page::ZEUIPage>& page, platform::Size size) {
    if (window_) window_->close();
    window_ = platform::Window::create(platform::Rect({0, 0}, size));
    page->setFrame(platform::Rect({0, 0}, size));
    // Hidden while it is attached, so that showPage makes the change from hidden to shown.
    page->setHidden(true);
    window_->contentView()->addSubview(page);
    window_->orderFront();
    showPage(*page);
    return *window_;
}

std::shared_ptr<page::ZEUIPage> PageKit::open(const std::string& xml, platform::Size size,
                                               const std::string& file) {
    auto page = load(xml, file);
    if (page) show(page, size);
    return page;
}

void PageKit::hide(page::ZEUIPage& page) {
    hidePage(page);
}

void PageKit::close(std::shared_ptr<page::ZEUIPage>& page) {
    if (!page) return;
    // State is saved while the page is still shown and in its window, before hiding and closing
    // change it.
    widgets::ZESerialize::serializeForView(*page, page->serializePath.value_or(""));
    hide(*page);
    page->closePage();
    page->removeFromSuperview();
    page.reset();
    if (window_) window_->close();
    window_.reset();
    // Lets work queued by the closing finish before the caller goes on.
    platform::RunLoop::main().runUntilIdle();
}

bool PageKit::waitUntil(const std::function<bool()>& done, int64_t timeoutMs) {
    return platform::RunLoop::main().runUntil(done, timeoutMs);
}

bool PageKit::waitForPushes(int n, const std::function<uint64_t()>& count, int64_t timeoutMs) {
    for (int i = 0; i < n; ++i) {
        // Read afresh each round, so a jump of 3 within one round still counts as one push.
        const uint64_t before = count();
        // A tick that moves none of the watched cells pushes nothing to it: tick again.
        bool seen = false;
        for (int tries = 0; tries < 50 && !seen; ++tries) {
            server().simulatorTick(1);
            // With 5000 ms, each of up to 50 tries waits 5000 / 50 + 1 = 101 ms. The added 1 keeps
            // the wait above zero for timeouts under 50.
            seen = waitUntil([&] { return count() > before; }, timeoutMs / 50 + 1);
        }
        // After the last try, a late push gets one more full timeout with no further ticks.
        if (!seen && !waitUntil([&] { return count() > before; }, timeoutMs)) return false;
    }
    return true;
}

platform::HeadlessBackend& PageKit::backend() {
    // The cast is unchecked: the application must be running on the headless backend.
    return static_cast<platform::HeadlessBackend&>(platform::Application::shared().backend());
}

void PageKit::settle() {
    if (!window_) return;
    window_->layoutIfNeeded();
    window_->displayIfNeeded();
}

std::filesystem::path PageKit::render(const std::filesystem::path& png) {
    if (window_) return snapshot(*window_, png);
    ADD_FAILURE() << "no window to render to " << png;
    return png;
}

uint32_t PageKit::pixel(int x, int y) {
    // 0 stands for no window here, but a fully transparent black pixel reads the same, as alpha is
    // left as drawn.
    if (!window_) return 0;
    window_->displayIfNeeded();
    const platform::Point d = window_->convertPointToBacking({double(x), double(y)});
    return window_->backingBitmap().pixel(static_cast<int>(d.x), static_cast<int>(d.y));
}

void PageKit::click(platform::Point p) {
    if (window_) backend().click(*window_, p);
}

void PageKit::keyDown(uint16_t keyCode, const std::string& characters, uint32_t modifiers) {
    // The backend takes the modifiers before the characters, the reverse of this method. Without a
    // window the key is dropped silently.
    if (window_) backend().keyDown(*window_, keyCode, modifiers, characters);
}

}  // namespace kit
