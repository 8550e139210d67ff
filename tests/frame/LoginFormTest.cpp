// The compiled login form against the loopback data server: it lists the run's servers, logs in and
// waits for the start tasks, alerts a refused login with the server's code and a stopped server with
// the connection failure and is editable again afterwards, and draws a progress bar that grows per
// second.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/AppDelegate.h"
#include "frame/ZELoginControls.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainWindow.h"
#include "frame/ZEUILoginView.h"
#include "platform/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/SecureTextField.h"
#include "platform/ui/TextField.h"
#include "shell/ShellPaths.h"
#include "shell/ZELoginConfig.h"
#include "shell/ZETimer.h"
#include "tests/connect/KillProcesses.h"
#include "tests/kit/ModalDeadline.h"
#include "tests/kit/PageKit.h"

namespace {

using frame::ZEUILoginView;
using frame::ZEUILoginWindow;

kit::PageKitOptions realClocks() {
    kit::PageKitOptions o;
    o.logIn = false;
    o.fakeClock = false;
    return o;
}

struct Form {
    explicit Form(kit::PageKit& kit, std::vector<std::pair<std::string, std::string>> extra = {},
                  bool withLoopback = true) {
        std::vector<std::pair<std::string, std::string>> servers;
        if (withLoopback) servers.push_back({"127.0.0.1", std::to_string(kit.loopback().port())});
        servers.insert(servers.end(), extra.begin(), extra.end());
        shell::ZELoginConfig::Options options;
        static int forms = 0;
        options.dataFolder = kit.folder / ("config-" + std::to_string(++forms));
        config = std::make_shared<shell::ZELoginConfig>(options);
        window = ZEUILoginWindow::create(frame::loginServersFor(servers), config);
        view = window->loginView();
        platform::Alert::setHeadlessResponder([this](platform::Alert& a) {
            alerts.push_back(a.messageText());
            return int(platform::kAlertFirstButtonReturn);
        });
    }
    ~Form() {
        platform::Alert::setHeadlessResponder({});
        window->close();
    }
    void logIn(const std::string& account, const std::string& password) {
        view->userIDView->setStringValue(account);
        view->passwordView->setStringValue(password);
        view->doLogin();
    }
    bool editable() const {
        return view->nConnectStatus == 0 && view->userIDView->isEnabled() &&
               view->passwordView->isEnabled() && view->ServerAddressView->isEnabled() &&
               view->loginBtn->title() == "登    录";
    }
    std::shared_ptr<shell::ZELoginConfig> config;
    std::shared_ptr<ZEUILoginWindow> window;
    std::shared_ptr<ZEUILoginView> view;
    std::vector<std::string> alerts;
};

TEST(LoginForm, ListsTheRunsServersAndLogsInWithTheStartTasks) {
    kit::PageKit kit(realClocks());
    Form form(kit);
    ASSERT_EQ(form.view->ServerAddressView->numberOfItems(), 2);
    EXPECT_EQ(form.view->ServerAddressView->objectValues()[0], "自动选择服务器");
    EXPECT_EQ(form.view->ServerAddressView->indexOfSelectedItem(), 0);
    EXPECT_EQ(form.window->frame().size, platform::Size(1000, 520));
    platform::HeadlessBackend::snapshot(*form.window,
                                        std::filesystem::path(HX_KIT_OUTPUT_DIR) / "login-form.png");

    form.logIn("demo", "demo");
    ASSERT_TRUE(kit.waitUntil([&] { return form.view->nConnectStatus == 1; }));
    EXPECT_EQ(form.view->loginBtn->title(), "取消登录");
    EXPECT_FALSE(form.view->userIDView->isEnabled());
    ASSERT_TRUE(kit.waitUntil([&] { return form.view->mustBeDoneTaskAllDone; }, 15000));
    EXPECT_EQ(form.view->nConnectStatus, 2);
    EXPECT_TRUE(form.alerts.empty());
    EXPECT_EQ(frame::pendingLoginView(), nullptr);
    // The account is saved with its password, auto-login off as the box was for a new account; the
    // last login names it.
    auto saved = form.config->getUserLoginItem("demo");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->password, "demo");
    EXPECT_FALSE(saved->isAutoLogin);
    EXPECT_EQ(form.config->getLastLoginInfo()->userName, "demo");
    EXPECT_TRUE(form.config->getLastLoginInfo()->isAutoSelectServer);
}

TEST(LoginForm, RefusedOrImpossibleLoginsAlertAndLeaveTheFormEditable) {
    kit::PageKit kit(realClocks());
    {
        Form form(kit);
        form.logIn("demo", "wrong");
        ASSERT_TRUE(kit.waitUntil([&] { return !form.alerts.empty(); }, 15000));
        EXPECT_EQ(form.alerts[0].rfind("您登录失败，原因是“", 0), 0u) << form.alerts[0];
        EXPECT_NE(form.alerts[0].find("”\n（后台错误码："), std::string::npos) << form.alerts[0];
        EXPECT_TRUE(form.editable());
        EXPECT_EQ(form.view->connectTimeOut, 0);
    }
    {
        Form form(kit);
        struct Case {
            const char* account;
            const char* password;
            const char* alert;
        };
        for (const Case& c : {Case{"", "x", "请输入用户名"}, Case{"demo", "", "请输入密码"}}) {
            form.alerts.clear();
            form.logIn(c.account, c.password);
            ASSERT_TRUE(kit.waitUntil([&] { return !form.alerts.empty(); }));
            EXPECT_EQ(form.alerts[0], c.alert);
            EXPECT_TRUE(form.editable());
        }
        EXPECT_EQ(form.config->getUserLoginItem("demo"), nullptr);  // nothing saved
    }
    {
        // The only server is not there: nothing listens on port 1.
        Form form(kit, {{"127.0.0.1", "1"}}, false);
        form.logIn("demo", "demo");
        ASSERT_TRUE(kit.waitUntil([&] { return !form.alerts.empty(); }, 60000));
        EXPECT_EQ(form.alerts[0].rfind("您登录失败，原因是“", 0), 0u) << form.alerts[0];
        EXPECT_TRUE(form.editable());
    }
}

TEST(LoginForm, PressingLoginWhileConnectingCancels) {
    kit::PageKit kit(realClocks());
    Form form(kit);
    form.logIn("demo", "demo");
    ASSERT_TRUE(kit.waitUntil([&] { return form.view->nConnectStatus == 1; }));
    form.view->dologinEvent();
    EXPECT_TRUE(form.editable());
}

TEST(LoginForm, ProgressBarGrowsPerSecond) {
    kit::PageKit kit(realClocks());
    Form form(kit, {{"127.0.0.1", "1"}, {"127.0.0.1", "2"}});  // three servers
    ZEUILoginView& v = *form.view;
    const platform::Rect button = v.loginBtn->frame();
    EXPECT_EQ(v.progressFill(), platform::Rect());
    struct Case {
        int64_t serverIndex, seconds;
        double width;
    };
    // Automatic choice over three servers fills in 30 seconds, a chosen server in 10; once full the
    // bar stays at 9.5 / N.
    for (const Case& c : {Case{-1, 1, 196.0 / 30}, Case{-1, 15, 196.0 / 2}, Case{-1, 30, 196 * 9.5 / 30},
                          Case{-1, 45, 196 * 9.5 / 30}, Case{0, 5, 196.0 / 2}, Case{0, 10, 196 * 9.5 / 10}}) {
        v.loginServerIndex = c.serverIndex;
        v.connectTimeOut = c.seconds;
        EXPECT_DOUBLE_EQ(v.progressFill().width(), c.width) << c.serverIndex << " " << c.seconds;
        EXPECT_EQ(v.progressOutline(), platform::Rect(button.x(), button.maxY() + 8, button.width(), 12));
    }
    // While connecting the form ticks once a second on the shared timer; each tick widens the bar.
    v.connectTimeOut = 0;
    form.logIn("demo", "demo");
    ASSERT_TRUE(kit.waitUntil([&] { return v.nConnectStatus != 0; }));
    const shell::ZETimePair* tick = shell::ZETimer::instance().registrationOf(&v);
    if (v.nConnectStatus == 1) {
        ASSERT_NE(tick, nullptr);
        EXPECT_EQ(tick->nElapse, 1000);
    }
    double last = 0;
    for (int second = 1; second <= 3; ++second) {
        v.doTimeOut();
        EXPECT_GT(v.progressFill().width(), last);
        last = v.progressFill().width();
    }
}

TEST(LoginForm, TypingAnAccountBringsBackItsSettings) {
    kit::PageKit kit(realClocks());
    Form form(kit);
    auto saved = std::make_shared<shell::ZEUserLoginItem>();
    saved->userName = "alice";
    saved->password = "pw1";
    saved->isAutoLogin = false;
    saved->isUseProxy = true;
    form.config->addUser(saved);
    form.view->onTextDidChange("alice");
    EXPECT_EQ(form.view->passwordView->stringValue(), "pw1");
    EXPECT_EQ(form.view->autoLoginCheckBtn->state(), 0);
    EXPECT_EQ(form.view->isProxySelect->state(), 1);
    EXPECT_TRUE(form.view->proxyAddressView->isEnabled());
    // An account not seen before: no auto-login unless the user ticks it.
    form.view->onTextDidChange("bob");
    EXPECT_EQ(form.view->passwordView->stringValue(), "");
    EXPECT_EQ(form.view->autoLoginCheckBtn->state(), 0);
    EXPECT_EQ(form.view->isProxySelect->state(), 0);
    EXPECT_FALSE(form.view->proxyAddressView->isEnabled());
}

// The launch with a bundle whose login page cannot be built: the compiled form comes up instead and
// logs in against the data server as a child process.
TEST(LoginForm, StandsInForALoginPageThatCannotBeBuilt) {
    kit::PageKit kit(realClocks());
    killtest::Server server(DATASERVER_PROGRAM, kit.folder / "child-server");
    const uint16_t port = server.start();
    ASSERT_NE(port, 0);
    if (!frame::SharedMainController())
        frame::setSharedMainController(std::make_unique<frame::ZEMainController>());
    struct Case {
        const char* name;
        const char* page;  // nullptr: no login.xml
    } cases[] = {
        {"missing", nullptr},
        {"ill-formed", "<page><edit name='account'></page>"},
        {"absent widget class", "<page><edit name='account'/><nosuchwidget/></page>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto resources = kit.folder / "resources" / c.name;
        std::filesystem::create_directories(resources.parent_path());
        std::filesystem::copy(std::string(HX_SOURCE_DIR) + "/resources", resources,
                              std::filesystem::copy_options::recursive);
        const auto page = resources / "setting" / "login" / "login.xml";
        std::filesystem::remove(page);
        if (c.page) std::ofstream(page) << c.page;
        shell::setResourceFolder(resources);

        // Whoever sits at the form types demo/demo: no saved account logs in by itself.
        if (auto saved = shell::ZELoginConfig::sharedLoginConfig()->getUserLoginItem("demo"))
            saved->isAutoLogin = false;
        int forms = 0;
        std::vector<std::string> alerts;
        platform::Alert::setHeadlessResponder([&](platform::Alert& a) {
            alerts.push_back(a.messageText());
            return int(platform::kAlertFirstButtonReturn);
        });
        auto user = platform::RunLoop::main().addTimer(
            50, true,
            [&](platform::Timer&) {
                auto form = std::dynamic_pointer_cast<ZEUILoginWindow>(platform::Application::shared().modalWindow());
                if (!form || forms++) return;
                auto view = form->loginView();
                view->userIDView->setStringValue("demo");
                view->passwordView->setStringValue("demo");
                view->doLogin();
            },
            platform::kCommonRunLoopModes);
        auto delegate = std::make_shared<frame::AppDelegate>();
        delegate->setLoginServers(frame::loginServersFor({{"127.0.0.1", std::to_string(port)}}));
        bool launched = false;
        {
            // A login that never ends (a failed one leaves the form waiting for typing) fails, not hangs.
            kit::ModalDeadline deadline(60000, "the launch through the compiled form");
            launched = delegate->willFinishLaunching();
        }
        user->invalidate();
        platform::Alert::setHeadlessResponder({});
        shell::setResourceFolder({});
        EXPECT_GT(forms, 0);
        EXPECT_TRUE(launched);
        EXPECT_TRUE(alerts.empty()) << alerts.front();
        EXPECT_TRUE(kit.connection().isOnLine());
        if (delegate->window) delegate->window->close();
        // Down for good before the next case: a link that reconnected by itself meanwhile would leave that
        // case's form waiting for a login that is already there.
        kit.connection().endLogin();
        kit.connection().disconnectZSDB();
        EXPECT_TRUE(kit.waitUntil([&] { return !kit.connection().isOnLine(); }, 10000))
            << "the link was still up 10 s after the disconnect";
    }
}

TEST(LoginForm, ForcedUpgradeOnlyBelowTheLowestLegalVersion) {
    struct Case {
        const char* app;
        const char* lowest;
        bool forced;
    };
    for (const Case& c :
         {Case{"1.2.3", "", false}, Case{"1.2.3", "1.2.3", false}, Case{"1.2.2", "1.2.3", true},
          Case{"1.10.0", "1.9.9", false}, Case{"1.9", "1.10", true}, Case{"2", "1.99.99", false}})
        EXPECT_EQ(frame::isForceUpgrade(c.app, c.lowest), c.forced) << c.app << " " << c.lowest;
}

}  // namespace
