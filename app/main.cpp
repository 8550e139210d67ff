// The terminal's entry point: parses the command line, starts through the composition root and runs
// the launch: the login form, then the main windows until the first main window closes.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PageMode.h"
#include "frame/AppDelegate.h"
#include "frame/StartUp.h"
#include "frame/ZELogin.h"
#include "frame/ZEUILoginView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/AppLog.h"
#include "platform/DataFolder.h"
#include "platform/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/SecureTextField.h"
#include "platform/ui/TextField.h"
#include "platform/ui/SdlBackend.h"
#include "platform/ui/Window.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: terminal [--server HOST:PORT[,HOST:PORT...]]... [--data-dir DIR] [--headless]\n"
                 "                [--login ACCOUNT:PASSWORD] [--png FILE] [--page NAME] [--native-login]\n"
                 "  --server  the login servers of this run (default 127.0.0.1:9500)\n"
                 "  --login   fills the login form and logs in (the account is saved with auto-login)\n"
                 "  --native-login  the compiled login form instead of the login page\n"
                 "  --png     draws the main window after the login into FILE and exits\n"
                 "  --page    shows one page of the server's page library (as demo) instead\n"
                 "  --print-drawn  prints \"terminal: the login window was drawn\" once it first is (for start-up benches)\n");
}

// "host:port"; the port defaults to 9500.
connection::ZHFCConnectStatus::ServerItem parseServer(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return {text, "9500"};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

void addServers(const std::string& list, std::vector<connection::ZHFCConnectStatus::ServerItem>& out) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (comma > start) out.push_back(parseServer(list.substr(start, comma - start)));
        start = comma + 1;
    }
}

// Once the login window is shown, draws it and prints a line for whoever times the start-up; checked
// each millisecond until then.
std::shared_ptr<platform::Timer> printWhenDrawn(std::function<std::shared_ptr<platform::Window>()> loginWindow) {
    return platform::RunLoop::main().addTimer(1, true, [loginWindow](platform::Timer& timer) {
        auto window = loginWindow();
        if (!window || !window->isVisible()) return;
        window->displayIfNeeded();
        timer.invalidate();
        std::printf("terminal: the login window was drawn\n");
        std::fflush(stdout);
    }, platform::kCommonRunLoopModes);
}

// The login page as the launch's dialog. --login saves the account with auto-login first, so that the
// page logs in by itself; off-screen, a page that would wait for typing is drawn to the picture.
int runPageLogin(const std::shared_ptr<shell::ZELoginServers>& servers, const std::string& login,
                 const std::string& png, bool printDrawn) {
    auto clogin = frame::ZELogin::instance();
    std::shared_ptr<platform::Timer> drawn;
    if (printDrawn) drawn = printWhenDrawn([clogin]() -> std::shared_ptr<platform::Window> {
        auto page = clogin->page();
        return page ? page->window() : nullptr;
    });
    clogin->setLoginServers(servers);
    if (!login.empty()) {
        const size_t colon = login.find(':');
        clogin->account = login.substr(0, colon);
        clogin->password = colon == std::string::npos ? "" : login.substr(colon + 1);
        clogin->autologin = clogin->savePassword = true;
        clogin->SaveUserLoginInfo();
    }
    std::shared_ptr<platform::Timer> watch;
    if (!png.empty()) {
        // Off-screen nobody types or reads the page: a page waiting for input is drawn, a failure printed.
        watch = platform::RunLoop::main().addTimer(200, true, [clogin, png](platform::Timer&) {
            auto page = clogin->page();
            auto window = page ? page->window() : nullptr;
            if (!window) return;
            if (clogin->nConnectStatus == 0 && !clogin->stringLoginInfomation.empty()) {
                std::fprintf(stderr, "terminal: %s\n", clogin->stringLoginInfomation.c_str());
                clogin->doClose();
            } else if (clogin->nConnectStatus == 0 && clogin->connectTimeOut == 0) {
                window->display();
                window->backingBitmap().writePNG(png);
                std::printf("terminal: no saved auto-login account; the login page was drawn to %s\n",
                            png.c_str());
                clogin->doClose();
            }
        }, platform::kCommonRunLoopModes);
    }
    const auto result = frame::ZELogin::runLoginPage();
    if (watch) watch->invalidate();
    if (drawn) drawn->invalidate();
    return result ? int(*result) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<connection::ZHFCConnectStatus::ServerItem> servers;
    std::string png, login;
    frame::StartUpOptions options;
    std::string page;
    bool nativeLogin = false, printDrawn = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--server") && i + 1 < argc) {
            addServers(argv[++i], servers);
        } else if (!std::strcmp(argv[i], "--data-dir") && i + 1 < argc) {
            // Absolute: page files are addressed by file URLs built from it.
            options.dataFolder = std::filesystem::absolute(argv[++i]);
        } else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) {
            png = argv[++i];
        } else if (!std::strcmp(argv[i], "--login") && i + 1 < argc) {
            login = argv[++i];
        } else if (!std::strcmp(argv[i], "--page") && i + 1 < argc) {
            page = argv[++i];
        } else if (!std::strcmp(argv[i], "--native-login")) {
            nativeLogin = true;
        } else if (!std::strcmp(argv[i], "--print-drawn")) {
            printDrawn = true;
        } else if (!std::strcmp(argv[i], "--headless")) {
            options.windows = frame::StartUpOptions::Windows::Headless;
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    if (servers.empty()) servers.push_back(parseServer("127.0.0.1:9500"));
    options.servers = servers;
    if (!page.empty())
        return app::runPageMode(page, png.empty() ? std::nullopt : std::optional<std::string>(png),
                                std::move(options));
    if (!png.empty()) options.windows = frame::StartUpOptions::Windows::Headless;

    // On a screen, no session bus start that can only fail. It changes the environment: before any thread
    // starts, as none may read the environment meanwhile.
    if (options.windows != frame::StartUpOptions::Windows::Headless)
        platform::SdlBackend::skipFailingSessionBusStart();
    // A SIGTERM or SIGINT is a quit like any other: the loop ends and the way out runs. Watched before the
    // start-up: the watch's thread then starts before the start-up loads the script engine on a thread of
    // its own (no thread can start while the loader works), and a signal during the start-up ends the run
    // the same way.
    platform::RunLoop::main().stopOnTermination();
    frame::StartUp startUp(std::move(options));
    if (!startUp.screenProblem().empty()) return app::refuseScreen(startUp);
    if (!startUp.dataFolderProblem().empty()) return app::refuseDataFolder(startUp);
    app::warnDataFolderFull(startUp);
    std::string serverText;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& s : servers) {
        serverText += (serverText.empty() ? "" : ",") + s.ip + ":" + s.port;
        pairs.emplace_back(s.ip, s.port);
    }
    HXLOG_AS("AppDelegate", &startUp, "servers {}, windows {}", serverText,
             startUp.onScreen() ? "on screen" : "off-screen");
    std::printf("terminal: data folder %s, servers %s, windows %s\n", platform::DataFolder::root().c_str(),
                serverText.c_str(), startUp.onScreen() ? "on screen" : "off-screen");

    auto delegate = std::make_shared<frame::AppDelegate>();
    auto loginServers = frame::loginServersFor(pairs);
    delegate->setLoginRunner([&]() -> int {
        if (!nativeLogin && !frame::ZELogin::pageProblem(frame::loginPageFile()))
            return runPageLogin(loginServers, login, png, printDrawn);
        auto form = frame::ZEUILoginWindow::create(loginServers);
        std::shared_ptr<platform::Timer> drawn;
        if (printDrawn) drawn = printWhenDrawn([form] { return form; });
        auto view = form->loginView();
        // The form starts the login by itself for a saved account with auto-login.
        const bool autoLogin = view->autoLoginCheckBtn->state() && !view->userIDView->stringValue().empty() &&
                               !view->passwordView->stringValue().empty();
        if (!login.empty() && !autoLogin) {
            const size_t colon = login.find(':');
            view->userIDView->setStringValue(login.substr(0, colon));
            view->passwordView->setStringValue(colon == std::string::npos ? "" : login.substr(colon + 1));
            view->autoLoginCheckBtn->setState(1);
            view->doLogin();
        } else if (!png.empty() && !autoLogin) {
            // Off-screen nobody can type: without a saved auto-login account the form is the picture.
            form->display();
            form->backingBitmap().writePNG(png);
            std::printf("terminal: no saved auto-login account; the login form was drawn to %s\n",
                        png.c_str());
            return 0;
        }
        if (!png.empty()) {
            // Off-screen nobody can answer an alert: it is printed and the form closes.
            platform::Alert::setHeadlessResponder([form](platform::Alert& alert) {
                std::fprintf(stderr, "terminal: %s\n", alert.messageText().c_str());
                platform::RunLoop::main().post([form] { form->closeForm(); });
                return int(platform::kAlertFirstButtonReturn);
            });
        }
        const int result = form->runModal();
        if (drawn) drawn->invalidate();
        platform::Alert::setHeadlessResponder({});
        form->close();
        return result;
    });
    // The end of the program may come inside a modal run (the quit or waiting dialog): every run ends.
    delegate->setQuitHandler([] { platform::RunLoop::main().stopAll(); });
    platform::Application::shared().setTerminateHandler([] { platform::RunLoop::main().stopAll(); });
    platform::Application::shared().setDelegate(delegate);
    if (!delegate->willFinishLaunching()) {
        std::printf("terminal: not logged in; the program ends\n");
        return png.empty() ? 0 : 1;
    }
    delegate->applicationDidFinishLaunching();

    if (!png.empty()) {
        // The bars and the home tab fetch their pages from the page library first.
        platform::RunLoop::main().runUntil([] { return platform::RunLoop::main().terminationRequested(); },
                                           4000);
        delegate->window->display();
        const bool ok = delegate->window->backingBitmap().writePNG(png);
        std::printf("terminal: the main window %s %s\n", ok ? "was drawn to" : "could not be written to",
                    png.c_str());
        return ok ? 0 : 1;
    }
    std::printf("terminal: running\n");
    std::fflush(stdout);
    platform::RunLoop::main().run();
    // A SIGTERM or SIGINT ended the run: the same way out as any end, without asking.
    if (platform::RunLoop::main().terminationRequested()) platform::Application::shared().terminate();
    std::printf("terminal: the program ends (exit task ran %d time%s)\n", delegate->exitTaskRuns(),
                delegate->exitTaskRuns() == 1 ? "" : "s");
    return 0;
}
