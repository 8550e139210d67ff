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

#include "CommandLine.h"
#include "PageMode.h"
#include "browser/ZEUIInnerBrowser.h"
#include "frame/AppDelegate.h"
#include "frame/StartUp.h"
#include "frame/ZELogin.h"
#include "frame/ZEUILoginView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/AppLog.h"
#include "platform/DataFolder.h"
#include "platform/RunLoop.h"
#include "platform/Version.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/SecureTextField.h"
#include "platform/ui/TextField.h"
#include "platform/ui/SdlBackend.h"
#include "platform/ui/Window.h"

namespace {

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

// The login page as the launch's dialog. --login gives the page its account and password, so that it
// logs in by itself (saved with auto-login only for a password that did not come on the command line);
// off-screen, a page that would wait for typing is drawn to the picture.
int runPageLogin(const std::shared_ptr<shell::ZELoginServers>& servers, const app::CommandLine& line,
                 const std::string& png, bool printDrawn) {
    auto clogin = frame::ZELogin::instance();
    std::shared_ptr<platform::Timer> drawn;
    if (printDrawn) drawn = printWhenDrawn([clogin]() -> std::shared_ptr<platform::Window> {
        auto page = clogin->page();
        return page ? page->window() : nullptr;
    });
    clogin->setLoginServers(servers);
    if (line.password) clogin->setGivenLogin({line.account, *line.password, line.rememberLogin});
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
    const std::string program = std::filesystem::path(argc > 0 ? argv[0] : "terminal").filename().string();
    const app::CommandLine line = app::parseCommandLine(argc, argv);
    switch (line.action) {
        case app::CommandLine::Action::Help:
            std::fputs(app::usageText(program).c_str(), stdout);
            return 0;
        case app::CommandLine::Action::Version:
            std::printf("%s\n", platform::versionLine(program).c_str());
            return 0;
        case app::CommandLine::Action::Refuse:
            std::fprintf(stderr, "%s: %s (%s --help lists the options)\n", program.c_str(), line.refusal.c_str(),
                         program.c_str());
            return 2;
        case app::CommandLine::Action::Run:
            break;
    }
    auto servers = line.servers;
    const std::string& png = line.png;
    const std::string& page = line.page;
    const bool nativeLogin = line.nativeLogin, printDrawn = line.printDrawn;
    frame::StartUpOptions options;
    if (!line.dataDir.empty()) options.dataFolder = line.dataDir;
    if (line.headless) options.windows = frame::StartUpOptions::Windows::Headless;
    if (servers.empty()) servers.push_back(app::parseServer("127.0.0.1:9500"));
    options.servers = servers;
    // The shipped files first: without them nothing below could be shown, and a window saying so would
    // itself need them.
    if (const std::string missing = app::missingApplicationFiles(); !missing.empty()) {
        std::fprintf(stderr, "%s: the installation is incomplete: %s\n", program.c_str(), missing.c_str());
        return 1;
    }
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
            return runPageLogin(loginServers, line, png, printDrawn);
        auto form = frame::ZEUILoginWindow::create(loginServers);
        std::shared_ptr<platform::Timer> drawn;
        if (printDrawn) drawn = printWhenDrawn([form] { return form; });
        auto view = form->loginView();
        // The form starts the login by itself for a saved account with auto-login.
        const bool autoLogin = view->autoLoginCheckBtn->state() && !view->userIDView->stringValue().empty() &&
                               !view->passwordView->stringValue().empty();
        if (line.password && !autoLogin) {
            view->userIDView->setStringValue(line.account);
            view->passwordView->setStringValue(*line.password);
            view->autoLoginCheckBtn->setState(line.rememberLogin ? 1 : 0);
            // A password from the command line logs in this once and is not kept.
            view->saveLogin = line.rememberLogin;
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
        // A page the library did not hold shows as "页面不存在": the picture is not the main window asked for.
        const auto& missing = browser::ZEUIInnerBrowser::missingPageFiles();
        if (ok && !missing.empty()) {
            std::string files;
            for (const auto& f : missing) {
                const size_t library = f.rfind("etc/pages/");
                files += (files.empty() ? "" : ", ") + (library == std::string::npos ? f : f.substr(library));
            }
            std::fprintf(stderr, "terminal: the main window shows pages the page library lacks (%s); its picture is in %s\n",
                         files.c_str(), png.c_str());
            return 1;
        }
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
