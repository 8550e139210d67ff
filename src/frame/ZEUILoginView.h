// The compiled login form: a 1000 x 520 dark borderless window whose view holds the login settings,
// the proxy settings, the service centre's contact data and the sign-up and reset buttons. It reads
// and writes the login configuration, logs in through the connection manager and, once the server
// accepted the login, waits for the start tasks before it ends its modal session (1: logged in; 0:
// closed). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "shell/ZELoginConfig.h"
#include "shell/ZELoginServers.h"

namespace platform {
class CheckBox;
class ComboBox;
class ImageView;
class Image;
class SecureTextField;
class TextField;
}  // namespace platform

namespace xbase {
class XChartButton;
class XChartButtonManager;
}  // namespace xbase

namespace frame {

class ComboBoxCell;
class ZELinkButton;
class ZELoginButton;
class ZEBordedButton;

class ZEUILoginView : public platform::View {
    HX_OBJECT(platform::View)

    // Layout constants (points).
    static constexpr double kLoginSectionWidth = 252, kProxySectionWidth = 280, kServiceSectionWidth = 244;
    static constexpr double kPaddingTop = 22, kPaddingMiddle = 68, kPaddingBottom = 40;
    static constexpr double kPictureWidth = 160, kPictureHeight = 62;

    // `servers` is the login server list of the run (the shipped one when none is given).
    explicit ZEUILoginView(const platform::Rect& frame,
                           std::shared_ptr<shell::ZELoginServers> servers = nullptr,
                           std::shared_ptr<shell::ZELoginConfig> config = nullptr);
    ~ZEUILoginView() override;
    // Builds the controls (after the view is owned by a shared pointer) and runs initData.
    void setUp();

    // 0 idle, 1 connecting, 2 connected.
    int64_t nConnectStatus = 0;
    int64_t connectTimeOut = 0;
    int64_t loginServerIndex = -1;
    std::string stringLoginInfomation;
    bool mustBeDoneTaskAllDone = false;
    // False: the next login is not saved (a password the command line gave, used once).
    bool saveLogin = true;

    // Actions.
    void doLogin();
    void dologinEvent();
    void doClose();
    void doRegister();
    // Runs the sign-up or reset dialog and logs in with its new account.
    void registerAndLogIn(const std::string& mode);
    void doResetpassword();
    void doIsSelectProxy();
    void doEditedUserID();
    void doEditedPassword();
    void onClickLink(const std::shared_ptr<ZELinkButton>& link);
    void onTextDidChange(const std::string& text);
    // Connection callbacks.
    void OnConnected();
    void OnDisconnected(int32_t code, const std::string& text);
    // After each finished start task.
    void closeLoginAndContinue();
    void doTimeOut();
    void PopupInfomationAlert();
    void popForceUpgradeView();

    void initData();
    void initServerAddressView();
    void initUserLoginInfo();
    void initProxySettings();
    void SaveUserLoginInfo();
    void doSaveProxy();
    void connectZSDB(int64_t serverIndex, const std::string& user, const std::string& password);
    void disconnectZSDB();
    void switchProxyControlEnable(bool enable);

    // The progress bar under the login button while connecting (empty when none).
    platform::Rect progressOutline() const;
    platform::Rect progressFill() const;

    void setFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& dirty) override;
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;

    // The controls.
    std::shared_ptr<xbase::XChartButton> btnCloseView;
    std::shared_ptr<platform::ImageView> closeImgView, loginSettingsImgView, proxySettingsImgView,
        serviceCenterImgView, vipServicesImgView;
    std::shared_ptr<ComboBoxCell> ServerAddressView, proxyTypeView;
    std::shared_ptr<platform::TextField> userIDView, proxyAddressView, proxyPortView, proxyUserIDView;
    std::shared_ptr<platform::SecureTextField> passwordView, proxyuserPasswordView;
    std::shared_ptr<platform::CheckBox> autoLoginCheckBtn, isProxySelect;
    std::shared_ptr<ZEBordedButton> registerBtn;
    std::shared_ptr<ZELinkButton> resetpassBtn, serviceMailView;
    std::shared_ptr<ZELoginButton> loginBtn;
    std::shared_ptr<platform::TextField> ServerAddresslabelView, userIDlabelView, passwordlabelView,
        proxyTypelabelView, proxyAddresslabelView, proxyPortlabelView, proxyUserVerifylabelView,
        proxyUserIDlabelView, proxyuserPasswordlabelView, hotlinelabelView, telephonelabelView,
        overseasUserlabelView, overseasUserTellabelView, serviceMaillabelView, touchServicesCenterlabelView;
    std::shared_ptr<platform::View> firstBox, secondBox, thirdBox;
    std::shared_ptr<platform::View> forceUpgradeView;

    const std::shared_ptr<shell::ZELoginServers>& loginServers() const { return loginServers_; }
    const std::shared_ptr<shell::ZELoginConfig>& loginConfig() const { return loginConfig_; }

  private:
    std::shared_ptr<platform::TextField> createLabelView(const std::string& text);
    std::shared_ptr<platform::TextField> createTextFieldView(const std::string& text);
    std::shared_ptr<platform::SecureTextField> createSecureTextFieldView();
    void addEntryField(const std::shared_ptr<platform::TextField>& field);
    std::shared_ptr<ComboBoxCell> createComboBoxView();
    std::shared_ptr<platform::ImageView> createImageView(const std::string& file,
                                                         const std::shared_ptr<platform::View>& parent);
    void createForceUpgradeView();
    void changeForceUpgradeViewFrame();
    void layoutControls();
    void endModal(int code);
    std::shared_ptr<ZEUILoginView> self();

    std::shared_ptr<shell::ZELoginServers> loginServers_;
    std::shared_ptr<shell::ZELoginConfig> loginConfig_;
    std::shared_ptr<shell::ZEProxySettings> proxySettings_;
    std::shared_ptr<xbase::XChartButtonManager> buttonsManager_;
    std::shared_ptr<platform::Image> backgroundImage_;
    std::string loginImagePath_;
    std::shared_ptr<void> accountWatcher_;
    std::vector<std::shared_ptr<platform::TextField>> proxyLabels_;
    bool built_ = false;
};

class ZEUILoginWindow : public platform::Window {
    HX_OBJECT(platform::Window)
    static std::shared_ptr<ZEUILoginWindow> create(std::shared_ptr<shell::ZELoginServers> servers = nullptr,
                                                   std::shared_ptr<shell::ZELoginConfig> config = nullptr);
    std::shared_ptr<ZEUILoginView> loginView() const;
    // Runs the form as a modal window: 1 logged in with the start tasks done, 0 closed.
    int runModal();
    // Ends the modal session with 0 and orders the window out.
    void closeForm();
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return true; }

  protected:
    ZEUILoginWindow();
};

// Whether the running version is below the lowest legal one the login answer gave (none: false).
bool isForceUpgrade(const std::string& appVersion, const std::string& lowestLegalVersion);
bool isForceUpgrade();

// The cover a too old version gets over its login page: black at 0.85, the tip and a "立即更新" button
// running onUpgrade; hidden until shown. The layout follows the bounds it is given.
std::shared_ptr<platform::View> makeForceUpgradeCover(const platform::Rect& bounds,
                                                      std::function<void()> onUpgrade);
void layoutForceUpgradeCover(platform::View& cover, const platform::Rect& bounds);
// Opens the download page with the platform's opener (tests give their own), then quits.
void doForceUpgrade(const std::function<bool(const std::string&)>& opener = {});

// The start-task callback: each finished start task is reported to the form waiting for them.
void mustBeDoneTaskCallBack();
// The form waiting for its start tasks (one slot for the process).
std::shared_ptr<ZEUILoginView> pendingLoginView();
void setPendingLoginView(const std::shared_ptr<ZEUILoginView>& view);

// The run's login servers from "host:port" items (display names "本地服务器 host:port").
std::shared_ptr<shell::ZELoginServers> loginServersFor(
    const std::vector<std::pair<std::string, std::string>>& servers);

}  // namespace frame
