// Sign-up and password reset ("cregister"): the Register.xml dialog's script asks for a verification
// code, counts down before the next may be asked, and sends the registration. Each request borrows the
// login connection for itself: one request per connection, which every reply ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connect/ZHFCConnectStatus.h"
#include "platform/RunLoop.h"
#include "widgets/ZEUIView.h"

namespace frame {

class ZERegister : public widgets::ZEUIView, public connection::ZHFCConnectStatus::LoginChannelUser {
    HX_OBJECT(widgets::ZEUIView)

    static constexpr int64_t kTickMs = 200;

    static std::shared_ptr<ZERegister> instance();

    // Script calls.
    void reqVerifyCode(const std::string& mobile);
    void reqRegister(const std::string& mobile, const std::string& verifycode, const std::string& password);
    void enableVerifyCodeButton(const std::shared_ptr<platform::Object>& button, int64_t seconds);
    void openuseragreement();
    void setcontentfromfile(const std::shared_ptr<platform::Object>& textWidget);

    // The connection.
    void connectZSDB();
    void disconnectZSDB();
    // The request goes out from doLastReq, when the login channel is up; the link being up alone sends nothing.
    void OnConnected() {}
    void doLastReq() override;
    void onLoginChannelReply(int16_t type, const std::vector<uint8_t>& packet) override;
    void DecodeVerifyCodeData(const std::vector<uint8_t>& packet);
    void DecodeRegisterData(const std::vector<uint8_t>& packet);
    // One countdown step of the shared timer.
    void updateTimer();
    // Opens the Register.xml dialog for sign-up ("1") or reset ("2") of the number and waits for it
    // to end; true when it set `result` (the new account is then in `mobile` and `password`).
    static bool runDialog(const std::string& mode, const std::string& number);
    // A login clears the borrowing (the next connection carries a login).
    static void endBorrowing();

    std::string type = "1";  // "1" sign-up, "2" reset
    std::string mobile;
    std::string verifycode;
    std::string password;
    int64_t serverindex = -1;
    int64_t lastReq = 0;
    bool connectionForRegister = false;
    int64_t result = 0;
    int64_t milisecondsLeft = 0;

    // The connection manager it borrows from; the process's own by default (tests set their own).
    void setConnection(connection::ZHFCConnectStatus* connection) { connection_ = connection; }

  private:
    connection::ZHFCConnectStatus* connection() const;
    // Connects once the last link has closed, or after kCloseWaitMs.
    void connectWhenClosed(int waited);
    static constexpr int kCloseStepMs = 20;
    static constexpr int kCloseWaitMs = 2000;
    std::shared_ptr<platform::Timer> closeWait_;
    std::shared_ptr<ZERegister> selfRegister();
    // Runs "name(arg)" with the text as a JSON string: quotes in a server text run nothing.
    void callPage(const std::string& name, const std::string* argument);
    void showMessage(const std::string& text) { callPage("onresultmessage", &text); }

    std::weak_ptr<platform::Object> btnGetVerifyCode_;
    connection::ZHFCConnectStatus* connection_ = nullptr;
};

}  // namespace frame
