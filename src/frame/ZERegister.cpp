/*
 * Handles sign-up and password reset for a page script that calls in through the declared methods
 * and properties. A request call stores its fields and a request type in lastReq, then connectZSDB
 * drops the old link and connectWhenClosed makes this object the login channel's user and
 * connects. doLastReq encodes whatever lastReq names once the channel is up, and the reply comes
 * back through onLoginChannelReply to a decoder, which tells the page and closes the connection. A
 * single shared instance holds all this state, so one request is pending at a time.
 */
#include "frame/ZERegister.h"

#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>

#include "browser/ZEDialogMgr.h"
#include "containers/ZEUIDialog.h"
#include "controls/ZEUIButton.h"
#include "controls/ZEUITextView.h"
#include "login/LoginCodec.h"
#include "platform/RunLoop.h"
#include "platform/foundation/Json.h"
#include "platform/object/ClassBuilder.h"
#include "shell/ShellPaths.h"
#include "shell/ZETimer.h"

namespace frame {

// The names here are what the page script can reach. A method name carries one colon per argument,
// as in the three of reqRegister:verifycode:password:. lastReq and connectionForRegister are not
// declared, so they stay internal to the C++ side.
HX_CLASS(ZERegister) {
    using R = ZERegister;
    c.declare({
        method("reqVerifyCode:", &R::reqVerifyCode),
        method("reqRegister:verifycode:password:", &R::reqRegister),
        method("enableVerifyCodeButton:afterSeconds:", &R::enableVerifyCodeButton),
        method("openuseragreement", &R::openuseragreement),
        method("setcontentfromfile:", &R::setcontentfromfile),
        property("type", &R::type),
        property("mobile", &R::mobile),
        property("verifycode", &R::verifycode),
        property("password", &R::password),
        property("serverindex", &R::serverindex),
        property("result", &R::result),
        property("milisecondsLeft", &R::milisecondsLeft),
    });
}

std::shared_ptr<ZERegister> ZERegister::instance() {
    static std::shared_ptr<ZERegister> shared = std::make_shared<ZERegister>();
    return shared;
}

// Needs the object to be owned by a shared_ptr, which instance() provides. shared_from_this
// answers a base class pointer, hence the cast.
std::shared_ptr<ZERegister> ZERegister::selfRegister() {
    return std::static_pointer_cast<ZERegister>(shared_from_this());
}

connection::ZHFCConnectStatus* ZERegister::connection() const {
    return connection_ ? connection_ : connection::ZHFCConnectStatus::instance();
}

// Gives up the channel only if this object is its user at the moment, so another user set in the
// meantime is left in place.
void ZERegister::endBorrowing() {
    auto self = instance();
    self->connectionForRegister = false;
    if (auto* c = self->connection(); c && c->loginChannelUser() == self.get())
        c->setLoginChannelUser(nullptr);
}

// Clears the last run's server index and result first, because the instance is shared between
// dialogs. Any mode but "2" gets the sign-up title. The answer depends on `result`, which the code
// here only resets: the page sets it through the declared property.
bool ZERegister::runDialog(const std::string& mode, const std::string& number) {
    auto self = instance();
    self->serverindex = -1;
    self->type = mode;
    self->mobile = number;
    self->result = 0;
    const char* title = mode == "2" ? "重置密码" : "免费注册";
    // The application's own page, shown modally: show returns when the dialog has ended.
    if (auto dialog = browser::ZEDialogMgr::defaultCenter()->createDialog(
            std::string("localfile://setting/login/Register.xml?targetbrowser=dialog&title=") + title +
                "&frame={{400,400},{340,280}}",
            nullptr))
        dialog->show();
    // The instance outlives the dialog, so a request still under way and a running countdown are
    // both stopped here.
    if (auto* c = self->connection()) c->disconnectZSDB();
    shell::ZETimer::instance().removeObject(self.get());
    return self->result != 0;
}

// A null argument gives a bare call such as onregistersucceed(), otherwise the text becomes one
// quoted and escaped JSON string.
void ZERegister::callPage(const std::string& name, const std::string* argument) {
    std::string script = name + "(";
    if (argument) script += platform::jsonText(platform::Json(*argument));
    executeScript(script + ")");
}

void ZERegister::reqVerifyCode(const std::string& number) {
    mobile = number;
    lastReq = login::kVerifyCodeRequestType;
    connectZSDB();
}

void ZERegister::reqRegister(const std::string& number, const std::string& code, const std::string& pass) {
    mobile = number;
    verifycode = code;
    password = pass;
    lastReq = login::kRegisterRequestType;
    connectZSDB();
}

// Starts the pending request; the fields and lastReq must be set before this, since doLastReq
// reads them later.
void ZERegister::connectZSDB() {
    auto* c = connection();
    if (!c) return;
    // A request asked for again while the last one waits starts over on a new connection.
    c->unRegisterConnectNotifyEvent(this);
    // The notify event is already unregistered here, so this object does not hear of the
    // disconnect it causes itself.
    c->disconnectZSDB();
    connectionForRegister = true;
    connectWhenClosed(0);
}

// Looks at the link state every kCloseStepMs, with `waited` carrying the time spent so far. At 20
// ms a step and a limit of 2000, the hundredth wait brings `waited` to 2000 and the connect goes
// ahead whatever the state.
void ZERegister::connectWhenClosed(int waited) {
    auto* c = connection();
    if (!c) return;
    // The last request's link is still closing: a connect now would be ended by that close.
    if (c->linkState() == connection::SDBNetProcessor::kLinkClosed && waited < kCloseWaitMs) {
        // Weak, so that a waiting timer does not keep the object alive.
        std::weak_ptr<ZERegister> weak = selfRegister();
        closeWait_ = platform::RunLoop::main().after(kCloseStepMs, [weak, waited] {
            if (auto r = weak.lock()) r->connectWhenClosed(waited + kCloseStepMs);
        });
        return;
    }
    // The channel user and the notify event are set before connecting, so both are in place when
    // the link and the login channel come up.
    c->setLoginChannelUser(selfRegister());
    std::weak_ptr<ZERegister> weak = selfRegister();
    c->registerConnectNotifyEvent(
        selfRegister(),
        [weak] {
            if (auto r = weak.lock()) r->OnConnected();
        },
        [](int32_t, const std::string&) {});
    c->connectFromIndex(serverindex);
}

void ZERegister::disconnectZSDB() {
    auto* c = connection();
    if (!c) return;
    c->unRegisterConnectNotifyEvent(this);
    c->disconnectZSDB();
}

// Builds the request from the stored fields according to lastReq; any value other than the two
// request types sends nothing. Sign-up and reset share the register request and differ in its
// `type` field.
void ZERegister::doLastReq() {
    auto* c = connection();
    if (!c) return;
    std::vector<uint8_t> request;
    std::string error;
    bool built = false;
    if (lastReq == login::kVerifyCodeRequestType) {
        built = login::EncodeVerifyCodeRequest(mobile, request, error);
    } else if (lastReq == login::kRegisterRequestType) {
        built = login::EncodeRegisterRequest({mobile, verifycode, password, type}, request, error);
    } else {
        return;
    }
    if (!built) {
        // Nothing that would not fit is sent cut: the page says why and stays editable.
        spdlog::info("ZERegister {} : {}", static_cast<void*>(this), error);
        // The failed request is forgotten and its connection closed before the page is told. The
        // encoder's error text picks the message: one that mentions "mobile" blames the phone
        // number, any other the input in general.
        lastReq = 0;
        disconnectZSDB();
        showMessage(error.find("mobile") != std::string::npos ? "手机号码过长" : "输入内容过长");
        return;
    }
    connection::sendDataParamInfo info;
    // The info points into the local `request` vector, whose bytes last only until this method
    // returns.
    info.data = request.data();
    info.length = static_cast<int32_t>(request.size());
    c->sendLogin(info);
}

// Replies of any other kind are ignored and leave the connection open.
void ZERegister::onLoginChannelReply(int16_t kind, const std::vector<uint8_t>& packet) {
    if (kind == login::kVerifyCodeReplyType)
        DecodeVerifyCodeData(packet);
    else if (kind == login::kRegisterReplyType)
        DecodeRegisterData(packet);
}

// The reply code is only logged; what the page shows is the server's message, if there is one.
// Valid or not, the reply ends the request and its connection.
void ZERegister::DecodeVerifyCodeData(const std::vector<uint8_t>& packet) {
    login::RegisterReply reply;
    std::string error;
    if (!login::DecodeRegisterReply(packet.data(), packet.size(), login::kVerifyCodeReplyType, reply,
                                    error)) {
        spdlog::warn("ZERegister {} : DecodeVerifyCodeData 验证码返回无效: {}", static_cast<void*>(this),
                     error);
        showMessage("服务器返回的数据无效");
    } else {
        spdlog::info("ZERegister {} : DecodeVerifyCodeData 验证码返回:{}", static_cast<void*>(this),
                     reply.code);
        if (reply.hasMessage) {
            showMessage(reply.message);
            spdlog::info("ZERegister {} : DecodeVerifyCodeData 验证码返回:{}", static_cast<void*>(this),
                         reply.message);
        }
    }
    lastReq = 0;
    disconnectZSDB();
}

void ZERegister::DecodeRegisterData(const std::vector<uint8_t>& packet) {
    login::RegisterReply reply;
    std::string error;
    if (!login::DecodeRegisterReply(packet.data(), packet.size(), login::kRegisterReplyType, reply, error)) {
        spdlog::warn("ZERegister {} : DecodeRegisterData 返回无效: {}", static_cast<void*>(this), error);
        showMessage("服务器返回的数据无效");
    } else {
        spdlog::info("ZERegister {} : DecodeRegisterData 返回码:{}", static_cast<void*>(this), reply.code);
        // Code 1 is the only success, and it calls the page without an argument. A message that
        // comes with it is not shown.
        if (reply.code == 1) {
            callPage("onregistersucceed", nullptr);
        } else if (reply.hasMessage) {
            showMessage(reply.message);
            spdlog::info("ZERegister {} : DecodeRegisterData 注册/重置返回:{}", static_cast<void*>(this),
                         reply.message);
        }
    }
    lastReq = 0;
    disconnectZSDB();
}

// Despite its name this disables the button and starts the countdown that enables it again. An
// object that is not a ZEUIButton is ignored.
void ZERegister::enableVerifyCodeButton(const std::shared_ptr<platform::Object>& object, int64_t seconds) {
    auto button = std::dynamic_pointer_cast<controls::ZEUIButton>(object);
    if (!button) return;
    button->setEnabled(false);
    btnGetVerifyCode_ = button;
    // The extra 400 ms keep the full number visible at first: 60 seconds start at 60400, and the
    // first two ticks leave 60200 and 60000, both shown as 60.
    milisecondsLeft = seconds * 1000 + 400;
    shell::ZETimer::instance().addObjectCallback(selfRegister(), &ZERegister::updateTimer, kTickMs,
                                                 "ZERegister");
}

void ZERegister::updateTimer() {
    auto button = std::dynamic_pointer_cast<controls::ZEUIButton>(btnGetVerifyCode_.lock());
    // The button is held weakly, so once it is gone the countdown removes itself.
    if (!button) {
        shell::ZETimer::instance().removeObject(this);
        return;
    }
    milisecondsLeft -= kTickMs;
    // Zero still counts as running and shows 0; the tick after it restores the title and enables
    // the button.
    if (milisecondsLeft < 0) {
        button->setTitle(std::string("获取验证码"));
        button->setEnabled(true);
        shell::ZETimer::instance().removeObject(this);
        return;
    }
    button->setTitle(std::to_string(milisecondsLeft / 1000) + "秒");
}

void ZERegister::openuseragreement() {
    if (auto dialog = browser::ZEDialogMgr::defaultCenter()->createDialog(
            "localfile://setting/login/userAgreement.xml?targetbrowser=dialog&frame={{0,0},{600,500}}",
            nullptr))
        dialog->show();
}

// A file that cannot be opened leaves the stream empty, so the view's text is cleared.
void ZERegister::setcontentfromfile(const std::shared_ptr<platform::Object>& object) {
    auto view = std::dynamic_pointer_cast<controls::ZEUITextView>(object);
    if (!view) return;
    std::ifstream in(shell::resourceFolder() / "setting" / "login" / "userAgreement.txt", std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    view->setStringText(text.str());
}

}  // namespace frame
