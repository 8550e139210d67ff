// The login page and its controller clogin: the start tasks and their 5-second fallback on an injected
// clock, texts handed to the page as JSON strings, the saved settings, the force-upgrade cover, the
// page file checks that decide for the compiled form, and the shipped login.xml against the loopback
// data server (log in, cancel, wrong password, sign-up then log in with the new account).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "browser/ZEFileManager.h"
#include "chart/ZEChartResManager.h"
#include "chart/ZEChartServices.h"
#include "controls/ZEUIButton.h"
#include "controls/ZEUIEdit.h"
#include "controls/ZEUILabel.h"
#include "frame/FrameServices.h"
#include "frame/ZELogin.h"
#include "frame/ZERegister.h"
#include "frame/ZEUILoginView.h"
#include "login/ZESession.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Application.h"
#include "shell/ZELoginConfig.h"
#include "shell/ZETimer.h"
#include "tests/connect/KillProcesses.h"
#include "tests/kit/PageKit.h"

namespace {

using frame::ZELogin;

// Keeps the scripts that the login would run in the page, so that a test can compare their exact
// text and order without a page.
struct RecordingLogin : ZELogin {
    void executeScript(const std::string& script) override { scripts.push_back(script); }
    // Counts exact matches of the whole script text; a comparison adds 1 when equal and 0 when
    // not.
    int count(const std::string& script) const {
        int n = 0;
        for (const auto& s : scripts) n += s == script;
        return n;
    }
    std::vector<std::string> scripts;
};

// The run loop on a manual clock for the test's lifetime.
struct ManualTime {
    // The clock member is declared below but is built before this body runs, so the run loop gets
    // a valid clock.
    ManualTime() { platform::RunLoop::main().setClock(clock); }
    // Work already due on the manual clock runs first, then the system clock goes back in. Without
    // the second step, later tests in the process would wait on a clock that nobody moves.
    ~ManualTime() {
        platform::RunLoop::main().runUntilIdle();
        platform::RunLoop::main().setClock(platform::SystemClock::shared());
    }
    // Takes an absolute time, not a step, and runs what has become due before it returns. Callers
    // must pass times in rising order.
    void advanceTo(int64_t ms) {
        clock->set(ms);
        platform::RunLoop::main().runUntilIdle();
    }
    // Starts at 0, so a login accepted before the first advance has clock times equal to
    // milliseconds since acceptance.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(0);
};

// Plays each row on the manual clock. The test itself reports the finished tasks, so a row decides
// alone whether the reports or the fallback end the wait.
TEST(LoginPage, StartTasksEndTheWaitOnceAtTheLastOrAfterFiveSeconds) {
    struct Case {
        const char* name;
        std::vector<int64_t> finishes;  // ms after acceptance at which a start task reports
        int64_t succeedsAt;             // the first time at which onloginsucceed() has run
    } cases[] = {
        {"four within 5 s", {1000, 2000, 3000, 4000}, 4000},
        {"one never finishes", {100, 200, 300}, ZELogin::kFallbackMs},
        {"more completions than tasks", {10, 20, 30, 40, 50, 60}, 40},
        {"all after the fallback", {5100, 5200, 5300, 5400}, ZELogin::kFallbackMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualTime time;
        auto login = std::make_shared<RecordingLogin>();
        // The start tasks only set the number of completions to wait for; the test delivers the
        // completions itself further down.
        login->setStartTasks([] { browser::ZEFileManager::defaultZeFileManager().mustBeDoneTaskNumber = 4; });
        // Accepted at clock time 0, which makes this login the pending one that the task callback
        // reports to.
        login->OnConnected();
        EXPECT_EQ(frame::pendingLogin(), login);
        // Besides the finish times, the clock stops one millisecond before the expected moment, at
        // it, and a second past the fallback. The first row gives 1000, 2000, 3000, 3999, 4000,
        // 4000 and the late one.
        std::vector<int64_t> steps = c.finishes;
        steps.push_back(c.succeedsAt - 1);
        steps.push_back(c.succeedsAt);
        steps.push_back(ZELogin::kFallbackMs + 1000);
        // Sorted so that the clock moves forward. Duplicates stay in: 4000 occurs twice in the
        // first row, so its completion is reported a second time, and that surplus report must not
        // run the script again.
        std::sort(steps.begin(), steps.end());
        for (int64_t t : steps) {
            // Time moves before the reports of that moment are made, so a fallback due at t runs
            // ahead of a task that finishes at t.
            time.advanceTo(t);
            for (int64_t f : c.finishes)
                if (f == t) frame::mustBeDoneTaskCallBack();
            // Checked at every stop, so the script must be missing right up to the expected moment
            // and still have run just once at the end.
            EXPECT_EQ(login->count("onloginsucceed()"), t >= c.succeedsAt ? 1 : 0) << "at " << t;
        }
        EXPECT_TRUE(login->mustBeDoneTaskAllDone);
        // Whichever way the wait ended, the login is no longer pending, so reports that come later
        // have nothing to finish.
        EXPECT_EQ(frame::pendingLogin(), nullptr);
    }
}

// Quotes of both kinds go through the account, the password and the server's text. Each has to
// arrive as one JSON string literal, or the page would run part of the text as script.
TEST(LoginPage, TextsReachThePageAsJsonStrings) {
    auto login = std::make_shared<RecordingLogin>();
    shell::ZELoginConfig::Options options;
    options.dataFolder = std::filesystem::temp_directory_path() / "hx-login-json";
    // Settings left by an earlier run would otherwise be offered in place of the ones saved here.
    std::filesystem::remove_all(options.dataFolder);
    auto config = std::make_shared<shell::ZELoginConfig>(options);
    login->setLoginConfig(config);
    login->account = "o'neil";
    login->password = "pa'ss\"";
    login->autologin = login->savePassword = true;
    login->SaveUserLoginInfo();
    // With the account cleared, the name in the script below can only come from the saved
    // settings.
    login->account.clear();
    login->initUserLoginInfo();
    // The text closes a single quote and a bracket and then calls a function. Inside a
    // double-quoted JSON string it stays plain text.
    login->OnDisconnected(7, "it's closed');evil('");
    login->PopupInfomationAlert();
    // The saved password reaches the page as the mask only.
    const std::vector<std::string> expected = {
        R"(initLoginInfo(1,1,"o'neil",")" + std::string(ZELogin::kPasswordMask) + R"("))",
        R"(onresultmessage("您登录失败，原因是“it's closed');evil('”（后台错误码：7）"))"};
    // Comparing the whole list also checks the order, and that the disconnect and the alert
    // together run one script, not two.
    EXPECT_EQ(login->scripts, expected);
    std::filesystem::remove_all(options.dataFolder);
}

// A new account is kept whatever the user chose, with an empty password when it is not to be kept,
// and the next launch offers it with the choices the user left.
TEST(LoginPage, SavesTheSettingsAsTheUserLeftThem) {
    // The first three fields are what the user chose, the last three what must be stored.
    // Automatic login sets the stored save flag too: with autologin on and savePassword off, both
    // flags are stored as true but the password as empty.
    struct Case {
        bool existed, autologin, savePassword;
        bool storedSave, storedAuto;
        const char* storedPassword;
    } cases[] = {
        {true, true, true, true, true, "secret"},   {true, true, false, true, true, ""},
        {true, false, true, true, false, "secret"}, {true, false, false, false, false, ""},
        {false, true, true, true, true, "secret"},  {false, true, false, true, true, ""},
        {false, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.existed << c.autologin << c.savePassword);
        shell::ZELoginConfig::Options options;
        options.dataFolder = std::filesystem::temp_directory_path() / "hx-login-save";
        std::filesystem::remove_all(options.dataFolder);
        auto config = std::make_shared<shell::ZELoginConfig>(options);
        auto login = std::make_shared<RecordingLogin>();
        login->setLoginConfig(config);
        login->account = "user1";
        // A first save makes the account a known one. Its password "first" must not survive the
        // second save: where the password is not to be kept, the row expects an empty one.
        if (c.existed) {
            login->password = "first";
            login->SaveUserLoginInfo();
        }
        login->password = "secret";
        login->autologin = c.autologin;
        login->savePassword = c.savePassword;
        login->SaveUserLoginInfo();
        auto user = config->getUserLoginItem("user1");
        // An assertion that ends the test, because the next lines dereference the user.
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->isSavePassword, c.storedSave);
        EXPECT_EQ(user->isAutoLogin, c.storedAuto);
        // A password that is absent and one that is empty count as the same here.
        EXPECT_EQ(user->password.value_or(""), c.storedPassword);
        EXPECT_EQ(config->getLastLoginInfo()->userName, "user1");
        EXPECT_TRUE(config->getLastLoginInfo()->isAutoSelectServer);

        // The next launch reads the file afresh.
        auto next = std::make_shared<RecordingLogin>();
        // A new config object on the same folder, so the values must come from disk and not from
        // the memory of the first one.
        next->setLoginConfig(std::make_shared<shell::ZELoginConfig>(options));
        next->initUserLoginInfo();
        // The page gets the mask when a password is stored and an empty text when none is.
        const std::string shown = *c.storedPassword ? ZELogin::kPasswordMask : "";
        // Builds the one script expected, with the flags as 1 or 0. For automatic login without a
        // kept password it is initLoginInfo(1,1,"user1","").
        const std::vector<std::string> offered = {"initLoginInfo(" + std::to_string(int(c.storedAuto)) + "," +
                                                  std::to_string(int(c.storedSave)) + ",\"user1\",\"" + shown + "\")"};
        EXPECT_EQ(next->scripts, offered);
        // The controller holds the real password, although the script carried the mask.
        EXPECT_EQ(next->password, c.storedPassword);
        std::filesystem::remove_all(options.dataFolder);
    }
}

// A page file is usable when pageProblem finds nothing to report. Every refused file must be
// caught here, before the page is built from it.
TEST(LoginPage, PageFilesThatCannotBeBuiltAreRefused) {
    const auto folder = std::filesystem::temp_directory_path() / "hx-login-pages";
    std::filesystem::create_directories(folder);
    // The usable row has style, script and constraints among its children, and even a page element
    // inside the style: these are not widgets and must not be refused as unknown classes.
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        bool usable;
    } cases[] = {
        {"missing", nullptr, false},
        {"ill-formed", "<page><button name='a'></page>", false},
        {"unknown class", "<page><button/><nosuchwidget/></page>", false},
        {"nested unknown class", "<page><view><nosuchwidget/></view></page>", false},
        {"not a page", "<html/>", false},
        {"fine", "<page><style><page/></style><edit/><button/><script>var a;</script><constraints/></page>", true},
    };
    for (const Case& c : cases) {
        const auto file = folder / (std::string(c.name) + ".xml");
        // Removes what an earlier run may have left, so that the "missing" row really has no file.
        std::filesystem::remove(file);
        if (c.text) {
            // The stream closes at the end of this block, so the text is on disk before the file
            // is checked.
            std::ofstream out(file);
            out << c.text;
        }
        // The optional is empty when there is no problem, so its negation is true for a usable
        // file. A failure here lets the remaining rows run.
        EXPECT_EQ(!ZELogin::pageProblem(file), c.usable) << c.name;
    }
    // The shipped page goes through the same check, so an edit that made it unusable fails here.
    EXPECT_EQ(ZELogin::pageProblem(std::string(HX_SOURCE_DIR) + "/resources/setting/login/login.xml"),
              std::nullopt);
    std::filesystem::remove_all(folder);
}

// The kit does not log in by itself, since that is what these tests do, and time runs for real
// because they wait for answers from a server.
kit::PageKitOptions loginRealClocks() {
    kit::PageKitOptions o;
    o.logIn = false;
    o.fakeClock = false;
    return o;
}

// The shipped login.xml in the kit's window, driven by the shared clogin.
struct LoginPage {
    // The login is one shared object, so it is reset before use. Settings, connection and servers
    // are in place before the page loads, so that whatever the page runs while loading finds them.
    // Port 0 means the kit's own loopback server.
    explicit LoginPage(kit::PageKit& kit, uint16_t port = 0) : kit(kit) {
        shell::ZELoginConfig::Options options;
        // Counts pages over the whole process, so two pages in one kit folder get separate
        // settings, such as login-config-1 and login-config-2.
        static int pages = 0;
        options.dataFolder = kit.folder / ("login-config-" + std::to_string(++pages));
        config = std::make_shared<shell::ZELoginConfig>(options);
        login = ZELogin::instance();
        login->reset();
        login->setLoginConfig(config);
        login->setConnection(&kit.connection());
        login->setLoginServers(frame::loginServersFor({{"127.0.0.1", std::to_string(port ? port : kit.loopback().port())}}));
        page = kit.loadFile(std::string(HX_SOURCE_DIR) + "/resources/setting/login/login.xml");
        // A page that failed to load stays null and is not shown; tests assert p.page before they
        // use the helpers below.
        if (page) kit.show(page, {651, 432});
    }
    // The login outlives this object, so everything given to it that belongs to the kit or to a
    // test's local variables is taken back here, start tasks and URL opener included.
    ~LoginPage() {
        login->reset();
        login->setConnection(nullptr);
        login->setLoginConfig(nullptr);
        login->setStartTasks({});
        login->setUrlOpener({});
        login->setPage(nullptr);
        kit.connection().disconnectZSDB();
    }
    // Null when the page has no such widget or it is of another class. Callers dereference the
    // result at once, so the names must exist in login.xml.
    std::shared_ptr<controls::ZEUIEdit> edit(const char* name) const {
        return std::dynamic_pointer_cast<controls::ZEUIEdit>(page->getWidgets(name));
    }
    std::shared_ptr<controls::ZEUIButton> button(const char* name) const {
        return std::dynamic_pointer_cast<controls::ZEUIButton>(page->getWidgets(name));
    }
    std::string message() const {
        auto label = std::dynamic_pointer_cast<controls::ZEUILabel>(page->getWidgets("message"));
        return label ? label->title().value_or("") : "<none>";
    }
    std::string buttonTitle() const { return button("loginButton")->title().value_or(""); }
    // Fills in the fields and calls the page's own login function, so the script is tested along
    // with the controller. Call it while idle: during a connection attempt the same function
    // cancels.
    void logIn(const std::string& account, const std::string& password) {
        edit("account")->setEditContent(account);
        edit("password")->setEditContent(password);
        page->scriptobj()->evaluate("login()");
    }
    // A reference that the destructor still uses, so the kit must be declared before this object
    // in a test.
    kit::PageKit& kit;
    std::shared_ptr<shell::ZELoginConfig> config;
    std::shared_ptr<ZELogin> login;
    std::shared_ptr<page::ZEUIPage> page;
};

// clogin is there only for the shipped login and sign-up pages, and no script reads the saved
// password through it: the page shows a mask, which set back keeps the password.
TEST(LoginPage, NoOtherPageSeesCloginAndNoScriptReadsTheSavedPassword) {
    kit::PageKit kit(loginRealClocks());
    auto other = kit.load(R"(<page name="elsewhere"><edit name="field"/></page>)");
    ASSERT_TRUE(other && other->scriptobj());
    // typeof yields "undefined" for an unknown name without raising an error, so this works on a
    // page where clogin does not exist.
    EXPECT_EQ(other->scriptobj()->evaluate("typeof clogin").stringValue(), "undefined");

    LoginPage p(kit);
    ASSERT_TRUE(p.page);
    p.login->account = "demo";
    p.login->password = "s3cret";
    p.login->savePassword = true;
    p.login->autologin = false;
    p.login->SaveUserLoginInfo();
    // Emptied so that the password found below must have been read back from the settings.
    p.login->password.clear();
    auto run = [&](const std::string& script) { return p.page->scriptobj()->evaluate(script).stringValue(); };
    run("clogin.initUserLoginInfo()");
    EXPECT_EQ(p.login->password, "s3cret");
    // Covers both routes a script has to the password: the controller's getter and the text in the
    // field. Neither may contain the real one.
    for (const char* read : {"clogin.password()", "password.editContent()"}) {
        EXPECT_EQ(run(read).find("s3cret"), std::string::npos) << read;
        EXPECT_EQ(run(read), ZELogin::kPasswordMask) << read;
    }
    run("clogin.setPassword(password.editContent())");
    EXPECT_EQ(p.login->password, "s3cret") << "the mask set back keeps the saved password";
    // Any text other than the mask counts as typed and replaces the password.
    run("clogin.setPassword('typed')");
    EXPECT_EQ(p.login->password, "typed");
}

// Runs three attempts on one page in turn: cancelled, refused, accepted. Each must leave the page
// ready for the next, which is why status, button title and message are checked in between.
TEST(LoginPage, LogsInCancelsAndShowsTheServersRefusal) {
    kit::PageKit kit(loginRealClocks());
    LoginPage p(kit);
    ASSERT_TRUE(p.page);
    EXPECT_EQ(p.login->page(), p.page);
    kit.render("login-page.png");

    // Pressing the button again while connecting cancels.
    p.logIn("demo", "demo");
    // Checked right after the call, without waiting: the status is set before any answer from the
    // server.
    EXPECT_EQ(p.login->nConnectStatus, 1);
    EXPECT_EQ(p.buttonTitle(), "取消登录");
    p.page->scriptobj()->evaluate("login()");
    EXPECT_EQ(p.login->nConnectStatus, 0);
    EXPECT_EQ(p.buttonTitle(), "登  录");
    // Cancelling is not a failure, so no message appears. The empty text also lets the next wait
    // take any message as a new one.
    EXPECT_EQ(p.message(), "");

    // A wrong password: the sentence with the server's code, on the page; editable again.
    p.logIn("demo", "wrong");
    ASSERT_TRUE(kit.waitUntil([&] { return !p.message().empty(); }, 15000));
    // Compares the fixed opening of the sentence and the words before the code; the reason between
    // them is the server's own.
    EXPECT_EQ(p.message().rfind("您登录失败，原因是“", 0), 0u) << p.message();
    EXPECT_NE(p.message().find("”（后台错误码："), std::string::npos) << p.message();
    EXPECT_EQ(p.login->nConnectStatus, 0);
    EXPECT_EQ(p.buttonTitle(), "登  录");
    kit.render("login-page-refused.png");

    // demo/demo: the start tasks run and the page closes with result 1; the drawing-file list of the
    // login is asked at once, before any chart needs it.
    auto* charts = dynamic_cast<frame::ShellChartServices*>(chart::ZEChartServices::instance());
    ASSERT_TRUE(charts);
    // No manager exists yet, so the one found after the login was made by it.
    EXPECT_FALSE(charts->heldChartResManager());
    // A new account keeps its password only when the user ticks 记住密码.
    p.page->scriptobj()->evaluate("savepass.setSelected(true)");
    p.logIn("demo", "demo");
    // This turns true when the tasks have reported or when the fallback has ended the wait, and 15
    // seconds leaves time for both.
    ASSERT_TRUE(kit.waitUntil([&] { return p.login->mustBeDoneTaskAllDone; }, 15000)) << p.message();
    EXPECT_EQ(p.login->result, 1);
    EXPECT_EQ(p.config->getUserLoginItem("demo")->password, "demo");
    ASSERT_TRUE(charts->heldChartResManager());
    // The list arrives after the login has finished, so it needs a wait of its own.
    EXPECT_TRUE(kit.waitUntil([&] { return charts->heldChartResManager()->isListed(); }));
}

TEST(LoginPage, ANewerVersionDemandedCoversAndDisablesThePage) {
    kit::PageKitOptions options = loginRealClocks();
    // A lowest legal version far above the client's makes the server demand an upgrade.
    options.configureServer = [](dataserver::ServerOptions& o) { o.lowestLegalVersion = "999.0.0"; };
    kit::PageKit kit(options);
    LoginPage p(kit);
    ASSERT_TRUE(p.page);
    bool started = false;
    p.login->setStartTasks([&] { started = true; });
    p.logIn("demo", "demo");
    // Waits for the status and not for the finished tasks, because in this case the tasks must not
    // start.
    ASSERT_TRUE(kit.waitUntil([&] { return p.login->nConnectStatus == 2; }, 15000)) << p.message();
    // The cover is black at 0.85, so white shows through as about 255 × 0.15 = 38, or 0x26, below
    // the 0x40 that the pixel check allows.
    auto cover = p.login->forceUpgradeView();
    ASSERT_NE(cover, nullptr);
    EXPECT_FALSE(cover->isHidden());
    EXPECT_FALSE(started);
    EXPECT_FALSE(p.button("loginButton")->isEnabled());
    EXPECT_FALSE(p.edit("account")->editable);
    // The cover's black at 0.85 over the white page.
    EXPECT_LT(kit.pixel(20, 400) & 0xFFu, 0x40u);
    kit.render("login-page-upgrade.png");

    std::vector<std::string> opened;
    int terminated = 0;
    // Records the address instead of opening a browser, and reports success.
    p.login->setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // Counts the request to quit, which would otherwise reach the shared application. The handler
    // is removed right after the call because it refers to a local variable.
    platform::Application::shared().setTerminateHandler([&] { ++terminated; });
    p.login->doForceUpgrade();
    platform::Application::shared().setTerminateHandler({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
    EXPECT_EQ(terminated, 1);
}

// Against the data server as a child process: sign-up with the code it logged, a reset with a second
// code, then the login page refuses the first password and logs in with the new one.
TEST(LoginPage, SignsUpAndResetsWithTheLoggedCodesThenLogsInWithTheNewPassword) {
    kit::PageKit kit(loginRealClocks());
    const auto folder = kit.folder / "child-server";
    // The server writes its output below this folder, where the test later looks for the codes.
    killtest::Server server(DATASERVER_PROGRAM, folder);
    const uint16_t port = server.start();
    ASSERT_NE(port, 0);
    kit.connection().setServerList({{"127.0.0.1", std::to_string(port)}}, 1);
    auto reg = frame::ZERegister::instance();
    reg->setConnection(&kit.connection());
    const std::string mobile = "13700000070";
    // The code of the n-th request, as the server's log tells it.
    auto loggedCode = [&](int n) {
        const std::string mark = "verification code for " + mobile + ": ";
        std::string code;
        // Polls the log, since the child writes it in its own time. If the code does not turn up
        // within 10 seconds the text stays empty, and the length check at the call fails.
        kit.waitUntil(
            [&] {
                std::ifstream in(folder / "server-1.out");
                const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                size_t at = std::string::npos;
                for (int i = 0; i < n; ++i) {
                    // The first search starts at 0 and later ones just past the previous match, so
                    // after n rounds the position is that of the n-th code.
                    at = text.find(mark, at == std::string::npos ? 0 : at + 1);
                    if (at == std::string::npos) return false;
                }
                code = text.substr(at + mark.size(), 6);
                return true;
            },
            10000);
        return code;
    };
    // Type 1 signs up and type 2 resets. Both passwords hold a single quote, so they also test
    // that quoting survives the way to the server and back.
    struct Step {
        const char* type;
        const char* password;
    } steps[] = {{"1", "n'ew"}, {"2", "r'eset"}};
    // Counts on across the steps, so the reset waits for the second code and does not pick up the
    // first again.
    int n = 0;
    for (const Step& step : steps) {
        reg->reqVerifyCode(mobile);
        // Each request must be over, with lastReq back at 0, before the next step relies on it.
        ASSERT_TRUE(kit.waitUntil([&] { return reg->lastReq == 0; }, 10000));
        const std::string code = loggedCode(++n);
        ASSERT_EQ(code.size(), 6u) << step.type;
        reg->type = step.type;
        reg->reqRegister(mobile, code, step.password);
        ASSERT_TRUE(kit.waitUntil([&] { return reg->lastReq == 0; }, 10000));
    }
    // The registration lets go of the shared connection before the login page takes it over.
    frame::ZERegister::endBorrowing();
    reg->setConnection(nullptr);

    LoginPage p(kit, port);
    ASSERT_TRUE(p.page);
    // The first password must now fail, which shows that the reset replaced it and did not add a
    // second one.
    p.logIn(mobile, "n'ew");
    ASSERT_TRUE(kit.waitUntil([&] { return !p.message().empty(); }, 15000));
    EXPECT_EQ(p.message().rfind("您登录失败，原因是“", 0), 0u) << p.message();
    p.logIn(mobile, "r'eset");
    // Waits for the finished login and not for a message, since the text of the refusal may still
    // be on the page.
    ASSERT_TRUE(kit.waitUntil([&] { return p.login->mustBeDoneTaskAllDone; }, 15000)) << p.message();
    EXPECT_EQ(p.login->result, 1);
}

}  // namespace
