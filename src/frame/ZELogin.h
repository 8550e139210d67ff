// The controller behind the login page ("clogin"): it loads the saved login settings into the page,
// connects and logs in through the connection manager, shows failures on the page, covers the page
// when the server demands a newer version, runs the start tasks once the server accepted the user
// (with a 5-second fallback) and then tells the page's script that login succeeded. The page's
// script sets `result` and ends its dialog. One shared instance; main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "widgets/ZEUIView.h"

namespace connection { class ZHFCConnectStatus; }
namespace shell {
class ZELoginConfig;
class ZELoginServers;
}  // namespace shell

namespace frame {

class ZELogin : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    static constexpr int64_t kFallbackMs = 5000;
    static constexpr const char* kPageUrl =
        "localfile://setting/login/login.xml?targetbrowser=dialog&hasTitleBar=YES&frame={{0,0},{651,432}}";

    static std::shared_ptr<ZELogin> instance();
    // The login page as the launch's modal dialog; returns `result` when it ends, or nullopt when the
    // page could not be built (missing, ill-formed or naming an unknown widget class).
    static std::optional<int64_t> runLoginPage();
    // Why the page file cannot be built, or nothing when it can.
    static std::optional<std::string> pageProblem(const std::filesystem::path& file);

    // What scripts read for a password that is there: never the password itself. Set back by the
    // page's form, it leaves the password as it is.
    static constexpr const char* kPasswordMask = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

    // Script-visible state (`password` only through the mask).
    std::string account;
    std::string password;
    int64_t serverindex = -1;
    // Off for an account not seen before: keeping a password and logging in unasked are the user's
    // choices.
    bool savePassword = false;
    bool autologin = false;
    bool useProxy = false;
    int64_t result = 0;
    bool mustBeDoneTaskAllDone = false;

    // Internal state.
    int64_t nConnectStatus = 0;  // 0 idle, 1 connecting, 2 connected
    int64_t loginServerIndex = -1;
    int64_t connectTimeOut = 0;
    bool isUserCancel = false;
    std::string stringLoginInfomation;

    // Script calls.
    void initUserLoginInfo();
    void doLogin();
    void doRegister(const std::string& mobile);
    void doResetpassword(const std::string& mobile);
    void SaveUserLoginInfo();
    void connectZSDB(int64_t serverIndex, const std::string& user, const std::string& pass);
    void disconnectZSDB();
    void OnConnected();
    void OnDisconnected(int32_t code, const std::string& text);
    void PopupInfomationAlert();
    void doTimeOut();
    void closeLoginAndContinue();
    void createForceUpgradeView();
    void changeForceUpgradeViewFrame();
    void popForceUpgradeView();
    void doForceUpgrade();
    static int64_t getCurrentTime();
    void onClose();
    void doClose();

    // The run's collaborators (the process's own by default; tests and the launch set theirs).
    void setConnection(connection::ZHFCConnectStatus* connection) { connection_ = connection; }
    void setLoginServers(std::shared_ptr<shell::ZELoginServers> servers) { servers_ = std::move(servers); }
    void setLoginConfig(std::shared_ptr<shell::ZELoginConfig> config);
    // What starts the start tasks (the file manager's by default); each finished one must reach
    // closeLoginAndContinue through the start-task callback.
    void setStartTasks(std::function<void()> start) { startTasks_ = std::move(start); }
    // What opens the download page (the platform's opener by default).
    void setUrlOpener(std::function<bool(const std::string&)> opener) { opener_ = std::move(opener); }
    // An account and password the launch was given (the command line): the page shows them and logs in
    // by itself. Kept (with auto-login) only when `remember`; otherwise nothing of this login is saved.
    struct GivenLogin {
        std::string account, password;
        bool remember = false;
    };
    void setGivenLogin(GivenLogin given) { given_ = std::move(given); }
    // Back to the initial state (a new launch, or a test).
    void reset();

    std::shared_ptr<platform::View> forceUpgradeView() const { return forceUpgradeView_.lock(); }

  private:
    connection::ZHFCConnectStatus* connection() const;
    shell::ZELoginServers& servers();
    shell::ZELoginConfig& config();
    std::shared_ptr<ZELogin> self();
    // Runs "name(args)" with each text as a JSON string: quotes in a text run nothing.
    void callPage(const std::string& name, const std::string& arguments = {});
    void registerAndLogIn(const std::string& mode, const std::string& mobile);
    void finishWaiting();

    connection::ZHFCConnectStatus* connection_ = nullptr;
    std::shared_ptr<shell::ZELoginServers> servers_;
    std::shared_ptr<shell::ZELoginConfig> config_;
    std::function<void()> startTasks_;
    std::function<bool(const std::string&)> opener_;
    std::weak_ptr<platform::View> forceUpgradeView_;
    uint64_t attempt_ = 0;  // the fallback belongs to the acceptance that scheduled it
    std::optional<GivenLogin> given_;
    bool saveNextLogin_ = true;  // false: the next doLogin is a given login that leaves no trace
};

// The bundle's login page file.
std::filesystem::path loginPageFile();
// Whether the page file is the bundle's login or sign-up page (after resolving the path): the only
// pages whose script sees clogin.
bool isShippedLoginPage(const std::string& pageFile);

// The login controller waiting for its start tasks (none when no login waits).
std::shared_ptr<ZELogin> pendingLogin();
void setPendingLogin(const std::shared_ptr<ZELogin>& login);

}  // namespace frame
