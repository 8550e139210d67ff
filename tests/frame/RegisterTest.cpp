// Sign-up and password reset against the loopback data server: the code request, the registration
// with the server's code, the page functions called with the replies (as JSON strings), and the
// countdown on the code button.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/ZEUIButton.h"
#include "controls/ZEUIEdit.h"
#include "controls/ZEUILabel.h"
#include "frame/ZELoginControls.h"
#include "frame/ZERegister.h"
#include "frame/ZEUILoginView.h"
#include "frame/ZELogin.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/TextField.h"
#include "shell/ZELoginConfig.h"
#include "tests/kit/ModalDeadline.h"
#include "login/LoginCodec.h"
#include "login/ZECrypt.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/script/ScriptContext.h"
#include "shell/ZETimer.h"
#include "tests/kit/PageKit.h"

namespace {

// The tests send sign-up requests to an in-process server, or hand encoded replies straight to the
// reply handler, and check which script the page would run. A request is asynchronous: the run
// loop has to turn until the handler has set lastReq back to 0, so the waits poll that field.
// RecordingRegister stores scripts in place of running them, which allows exact comparison without
// a page. The page and dialog tests use the shared ZERegister::instance() instead, with real page
// scripts. That instance outlives a test, so its page, timer entry and connection are detached
// before the next user.
struct RecordingRegister : frame::ZERegister {
    void executeScript(const std::string& script) override { scripts.push_back(script); }
    // Matches a whole script text at any position since the last clear. It suits steps where other
    // scripts may run as well; the stricter checks compare the full list.
    bool ran(const std::string& script) const {
        for (const auto& s : scripts)
            if (s == script) return true;
        return false;
    }
    std::vector<std::string> scripts;
};

// No login is made at set-up, because the tests take the connection through sign-up or login
// themselves, and time is real, because they wait for replies from a loopback port and for run
// loop delays.
kit::PageKitOptions registerRealClocks() {
    kit::PageKitOptions o;
    o.logIn = false;
    o.fakeClock = false;
    return o;
}

TEST(Register, SignsUpWithTheServersCodeAndShowsItsMessages) {
    kit::PageKit kit(registerRealClocks());
    // The port is asked from the running loopback server, so this has to come before the first
    // request.
    kit.connection().setServerList({{"127.0.0.1", std::to_string(kit.loopback().port())}}, 1);
    auto reg = std::make_shared<RecordingRegister>();
    reg->setConnection(&kit.connection());
    const std::string mobile = "13700000001";

    reg->reqVerifyCode(mobile);
    ASSERT_TRUE(kit.waitUntil([&] { return reg->lastReq == 0; }, 10000));
    EXPECT_TRUE(reg->ran("onresultmessage(\"验证码已发送至" + mobile + "\")")) << reg->scripts.size();
    // The message on the page names the phone number but not the code, so the test reads the code
    // from the server's own sign-up store.
    const std::string code = kit.loopback().server().signUps().codeFor(mobile);
    ASSERT_EQ(code.size(), 6u);

    reg->type = "1";
    reg->scripts.clear();
    // The wrong code must differ from whatever the server made up: for 111111 the test sends
    // 222222, for any other code, such as 482913, it sends 111111. The length stays at six, so the
    // refusal is about the value.
    reg->reqRegister(mobile, code == "111111" ? "222222" : "111111", "pa'ss");
    ASSERT_TRUE(kit.waitUntil([&] { return reg->lastReq == 0; }, 10000));
    EXPECT_EQ(reg->scripts, std::vector<std::string>{"onresultmessage(\"验证码不正确\")"});

    reg->scripts.clear();
    // A refused attempt does not use the code up: the same code is sent again and now succeeds.
    // The list was cleared before, so the earlier refusal cannot stand in for this result.
    reg->reqRegister(mobile, code, "pa'ss");
    ASSERT_TRUE(kit.waitUntil([&] { return reg->lastReq == 0; }, 10000));
    EXPECT_EQ(reg->scripts, std::vector<std::string>{"onregistersucceed()"});
    int32_t id = 0;
    // The server is asked with the MD5 of the password, and 0 means the login matches. The
    // apostrophe in the password shows that quoting on the way to the server changes nothing in
    // it.
    EXPECT_EQ(kit.loopback().server().logins().check(mobile, login::ZECrypt::MD5Encode("pa'ss"), id), 0);
    // The borrowed connection ends with each reply; the next login finds the channel its own again.
    frame::ZERegister::endBorrowing();
    kit.connection().setLoginChannelUser(nullptr);
    EXPECT_EQ(kit.connection().loginChannelUser(), nullptr);
}

// No server is involved: replies are encoded here and given to the handler. The reply text holds
// an apostrophe, a bracket and a double quote, and must stay one string argument: x'); evil('"
// arrives with its double quote escaped, so nothing after it runs as script. Codes outside 0 and 1
// run no script at all.
TEST(Register, RepliesReachThePageAsTextsAndBadRepliesAsAMessage) {
    auto reg = std::make_shared<RecordingRegister>();
    struct Case {
        int16_t type;
        int32_t code;
        std::vector<std::string> scripts;
    } cases[] = {
        {login::kVerifyCodeReplyType, 0, {"onresultmessage(\"x'); evil('\\\"\")"}},
        {login::kVerifyCodeReplyType, 1, {"onresultmessage(\"x'); evil('\\\"\")"}},
        {login::kVerifyCodeReplyType, 2, {}},
        {login::kVerifyCodeReplyType, -3, {}},
        {login::kRegisterReplyType, 0, {"onresultmessage(\"x'); evil('\\\"\")"}},
        {login::kRegisterReplyType, 1, {"onregistersucceed()"}},
        {login::kRegisterReplyType, 5, {}},
    };
    for (const auto& c : cases) {
        reg->scripts.clear();
        // The open request is given the number just below the reply's type, so the 0 checked
        // afterwards comes from the handler, also for codes that run no script.
        reg->lastReq = c.type - 1;
        reg->onLoginChannelReply(c.type, login::EncodeRegisterReply(c.type, c.code, "x'); evil('\""));
        EXPECT_EQ(reg->scripts, c.scripts) << c.type << " " << c.code;
        EXPECT_EQ(reg->lastReq, 0);
    }
    // A reply cut short shows a message and reads nothing past its bytes.
    auto cut = login::EncodeRegisterReply(login::kRegisterReplyType, 0, "message");
    // Complete, this reply with code 0 would show its own text, as in the table above. With three
    // bytes gone the page gets the fixed message instead, and no part of the damaged text.
    cut.resize(cut.size() - 3);
    reg->scripts.clear();
    reg->onLoginChannelReply(login::kRegisterReplyType, cut);
    EXPECT_EQ(reg->scripts, std::vector<std::string>{"onresultmessage(\"服务器返回的数据无效\")"});
}

TEST(Register, TheCodeButtonCountsDownInWholeSeconds) {
    auto reg = std::make_shared<RecordingRegister>();
    auto button = std::make_shared<controls::ZEUIButton>();
    reg->enableVerifyCodeButton(button, 60);
    // Has to follow enableVerifyCodeButton: a timer entry left in place could add ticks of its own
    // and shift the counts below.
    shell::ZETimer::instance().removeObject(reg.get());  // ticks by hand below
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(reg->milisecondsLeft, 60400);
    std::vector<std::pair<int, std::string>> seen;
    // The expected captions fit a step of 200 ms from 60400: tick 1 leaves 60200 and shows 60,
    // tick 6 leaves 59200 and shows 59, tick 298 leaves 800 and shows 0. Tick 302 leaves exactly 0
    // and still counts as running; tick 303 goes below it and restores the caption.
    for (int tick = 1; tick <= 303; ++tick) {
        reg->updateTimer();
        if (tick == 1 || tick == 6 || tick == 298 || tick == 302 || tick == 303)
            seen.emplace_back(tick, button->title().value_or(""));
        // The button stays disabled through the ticks that already show 0 seconds, and is enabled
        // together with the change of caption.
        if (tick < 303) {
            EXPECT_FALSE(button->isEnabled()) << tick;
        }
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{
                        {1, "60秒"}, {6, "59秒"}, {298, "0秒"}, {302, "0秒"}, {303, "获取验证码"}}));
    EXPECT_TRUE(button->isEnabled());
}

}  // namespace

namespace {

// The shipped Register.xml page: a code, a mismatched and then a matching password, sign-up, close.
TEST(Register, TheRegisterPageSignsUpThroughItsScript) {
    kit::PageKit kit(registerRealClocks());
    kit.connection().setServerList({{"127.0.0.1", std::to_string(kit.loopback().port())}}, 1);
    // The page's script works on the shared instance, so a recorder cannot take its place here.
    // The type and phone number are set before the page loads, because the page fills its phone
    // field from them.
    auto reg = frame::ZERegister::instance();
    reg->setConnection(&kit.connection());
    reg->type = "1";
    reg->mobile = "13700000002";
    auto page = kit.loadFile(std::string(HX_SOURCE_DIR) + "/resources/setting/login/Register.xml");
    ASSERT_TRUE(page);
    kit.show(page, {340, 280});
    auto edit = [&](const char* name) {
        return std::dynamic_pointer_cast<controls::ZEUIEdit>(page->getWidgets(name));
    };
    auto message = std::dynamic_pointer_cast<controls::ZEUILabel>(page->getWidgets("message"));
    auto getcode = std::dynamic_pointer_cast<controls::ZEUIButton>(page->getWidgets("getcode"));
    ASSERT_TRUE(edit("mobile") && message && getcode);
    EXPECT_EQ(edit("mobile")->editContent().value_or(""), "13700000002");
    auto run = [&](const char* script) { page->scriptobj()->evaluate(script); };

    run("getVerifyCode()");
    // The button is disabled as soon as the request is sent, before the reply, so a second click
    // cannot ask for another code meanwhile.
    EXPECT_FALSE(getcode->isEnabled());
    ASSERT_TRUE(
        kit.waitUntil([&] { return message->title().value_or("") == "验证码已发送至13700000002"; }, 10000))
        << message->title().value_or("");
    const std::string code = kit.loopback().server().signUps().codeFor("13700000002");
    edit("code")->setEditContent(code);
    edit("pass")->setEditContent(std::string("新'密码"));
    edit("again")->setEditContent(std::string("别的"));
    run("submitRegister()");
    // The message is there right after the script returns, without turning the run loop: the page
    // compares the two passwords itself.
    EXPECT_EQ(message->title().value_or(""), "两次输入的密码不一致");
    edit("again")->setEditContent(std::string("新'密码"));
    run("submitRegister()");
    ASSERT_TRUE(kit.waitUntil([&] { return reg->result == 1; }, 10000)) << message->title().value_or("");
    EXPECT_EQ(reg->password, "新'密码");
    int32_t id = 0;
    EXPECT_EQ(kit.loopback().server().logins().check("13700000002", login::ZECrypt::MD5Encode("新'密码"), id),
              0);
    kit.render("register-page.png");
    // The shared instance outlives this test while the connection belongs to the kit and the timer
    // entry is made with a plain pointer, so all of these ties are cut before the kit goes.
    frame::ZERegister::endBorrowing();
    shell::ZETimer::instance().removeObject(reg.get());
    reg->setConnection(nullptr);
}

}  // namespace

namespace {

// The compiled form's sign-up button opens the same page as a modal dialog; its result logs in.
TEST(Register, TheDialogRunsModallyAndReportsItsResult) {
    kit::PageKit kit(registerRealClocks());
    auto reg = frame::ZERegister::instance();
    for (int result : {0, 1}) {
        // Runs inside the dialog's modal loop, once its page has attached itself.
        std::function<void()> finish;
        // runDialog does not return until the dialog closes, so this step is queued before it and
        // queues itself again every 20 ms until the page is there. The result is captured by
        // value; the rest by reference, which holds because the modal run ends inside this loop
        // round.
        finish = [&, result] {
            if (!reg->page()) {
                platform::RunLoop::main().after(20, finish);
                return;
            }
            // The result is set before the page closes, since closing ends the modal run and
            // runDialog then reports it. Closing without a result gives false.
            reg->executeScript(result ? "cregister.setResult(1); cpage.close(1)" : "cpage.close(0)");
        };
        platform::RunLoop::main().after(20, finish);
        EXPECT_EQ(frame::ZERegister::runDialog("2", "13700000003"), result == 1);
        EXPECT_EQ(reg->type, "2");
        EXPECT_EQ(reg->mobile, "13700000003");
        // Without this the second round would find the first round's page at once and act on a
        // closed dialog.
        reg->setPage(nullptr);
    }
}

}  // namespace

namespace {

// What the dialog's phone field holds when `open` brings the sign-up or reset dialog up; the dialog
// is then closed without a result. The first dialog is kept as a PNG.
std::string phoneFieldOfTheDialog(const std::function<void()>& open) {
    auto reg = frame::ZERegister::instance();
    // The start value tells a dialog that never came up from one whose phone field is empty, which
    // is what most callers expect.
    std::string phone = "<no dialog>";
    std::function<void()> look;
    look = [&] {
        auto page = std::dynamic_pointer_cast<page::ZEUIPage>(reg->page());
        if (!page) {
            platform::RunLoop::main().after(20, look);
            return;
        }
        auto field = std::dynamic_pointer_cast<controls::ZEUIEdit>(page->getWidgets("mobile"));
        phone = field ? field->editContent().value_or("") : "<no phone field>";
        // The flag takes the snapshot's own result, so a failed snapshot is tried again at the
        // next dialog and a good one is not overwritten.
        static bool kept = false;
        if (auto window = page->window(); window && !kept)
            kept = platform::HeadlessBackend::snapshot(
                *window, std::filesystem::path(HX_KIT_OUTPUT_DIR) / "register-dialog-opened.png");
        reg->executeScript("cpage.close(0)");
    };
    // Queued before open(), which blocks in the modal run; afterwards there would be nobody to
    // close the dialog.
    platform::RunLoop::main().after(20, look);
    kit::ModalDeadline deadline(10000, "the sign-up dialog");
    open();
    reg->setPage(nullptr);
    return phone;
}

// The account typed in the login form is a login name, not a phone number: the sign-up and reset
// dialogs of the compiled form start with an empty phone field; the login page hands over only an
// account that is a phone number, and only to reset its password.
TEST(Register, ThePhoneFieldHoldsNoLoginName) {
    kit::PageKit kit(registerRealClocks());
    shell::ZELoginConfig::Options options;
    options.dataFolder = kit.folder / "register-login-config";
    auto config = std::make_shared<shell::ZELoginConfig>(options);
    auto window = frame::ZEUILoginWindow::create(frame::loginServersFor({}), config);
    auto view = window->loginView();
    view->userIDView->setStringValue("demo");
    EXPECT_EQ(phoneFieldOfTheDialog([&] { view->doRegister(); }), "");
    EXPECT_EQ(phoneFieldOfTheDialog([&] { view->doResetpassword(); }), "");
    window->close();

    auto login = frame::ZELogin::instance();
    login->reset();
    login->setLoginConfig(config);
    auto page = kit.loadFile(std::string(HX_SOURCE_DIR) + "/resources/setting/login/login.xml");
    ASSERT_TRUE(page);
    kit.show(page, {651, 432});
    // Of the four pairs, one hands the account over: 13700000009 with the reset button. The same
    // number with the sign-up button, and the name demo with either button, leave the field empty.
    const struct {
        const char* account;
        const char* button;
        const char* phone;
    } cases[] = {
        {"demo", "registerButton", ""},
        {"13700000009", "registerButton", ""},
        {"demo", "resetButton", ""},
        {"13700000009", "resetButton", "13700000009"},
    };
    for (const auto& c : cases) {
        std::dynamic_pointer_cast<controls::ZEUIEdit>(page->getWidgets("account"))->setEditContent(std::string(c.account));
        auto button = std::dynamic_pointer_cast<controls::ZEUIButton>(page->getWidgets(c.button));
        ASSERT_TRUE(button) << c.button;
        EXPECT_EQ(phoneFieldOfTheDialog([&] { button->doClickAction(); }), c.phone) << c.account << " " << c.button;
    }
    // The login object is shared too, so its state, configuration and page are dropped before the
    // locals they point to go away.
    login->reset();
    login->setLoginConfig(nullptr);
    login->setPage(nullptr);
}

}  // namespace
