// The compiled login form (shown when the login page cannot be built) and its modal window: account,
// password, server and proxy fields, the connection with its progress bar and time-out, the forced-upgrade cover.
// Sections: registration and helpers (versions, the forced-upgrade cover); the view (fields and layout);
// opening (saved login and proxy); login (connect, time-out, connected, disconnected); sign-up and reset;
// drawing and events; the window.
#include "frame/ZEUILoginView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "browser/ZEFileManager.h"
#include "connect/ZHFCConnectStatus.h"
#include "frame/FrameServices.h"
#include "frame/ZELogin.h"
#include "frame/ZELoginControls.h"
#include "frame/ZERegister.h"
#include "login/ZESession.h"
#include "login/ZESystemInfo.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/foundation/Process.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/layer/Layer.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/SecureTextField.h"
#include "platform/ui/TextDelegate.h"
#include "platform/ui/TextField.h"
#include "shell/ShellPaths.h"
#include "shell/ShellState.h"
#include "shell/ZETimer.h"
#include "xbase/XChartButton.h"
#include "xbase/XChartButtonManager.h"

namespace frame {

using platform::Color;
using platform::Rect;

// Maps the names given to setAction to the view's methods. A control holds its action as text, so
// a method renamed here but not in setUp leaves that control without its handler. The timer and
// connection callbacks don't need an entry, because they are passed as member pointers or lambdas.
HX_CLASS(ZEUILoginView) {
    c.declare({
        method("doLogin", &ZEUILoginView::doLogin),
        method("doLogin:", [](ZEUILoginView& v, const platform::Value&) { v.doLogin(); }),
        method("doClose:", [](ZEUILoginView& v, const platform::Value&) { v.doClose(); }),
        method("doRegister:", [](ZEUILoginView& v, const platform::Value&) { v.doRegister(); }),
        method("doResetpassword:", [](ZEUILoginView& v, const platform::Value&) { v.doResetpassword(); }),
        method("doIsSelectProxy:", [](ZEUILoginView& v, const platform::Value&) { v.doIsSelectProxy(); }),
        method("doEditedUserID:", [](ZEUILoginView& v, const platform::Value&) { v.doEditedUserID(); }),
        method("doEditedPassword:", [](ZEUILoginView& v, const platform::Value&) { v.doEditedPassword(); }),
        method("onClickLink:",
               [](ZEUILoginView& v, const platform::Value& sender) {
                   // The cast gives null when the sender is not a ZELinkButton, and onClickLink
                   // checks for that.
                   v.onClickLink(std::dynamic_pointer_cast<ZELinkButton>(sender.object()));
               }),
    });
}
// The window registers no names of its own: the controls in it have the view as their target.
HX_CLASS(ZEUILoginWindow) {}

namespace {

// The login button shows this title while the form is idle and kCancelTitle while a connection is
// being tried; connectZSDB and disconnectZSDB switch the two.
constexpr const char* kLoginTitle = "登    录";
constexpr const char* kCancelTitle = "取消登录";
// Shared by the borders of the entry fields and combo boxes and by the lines between the four
// sections.
constexpr Color kGrey83 = Color::fromRGB255(83, 83, 83);
constexpr Color kDisabledLabel = Color::fromRGB255(109, 109, 109);
// The service centre's contact data (ours to choose).
constexpr const char* kHotline = "400-800-9500";
constexpr const char* kOverseasHotline = "+86-21-5000-9500";
constexpr const char* kServiceMail = "service@localhost";
// Where a too old version sends the user for a new one (ours to choose).
constexpr const char* kDownloadPage = "https://localhost/download";

// Holds the form that waits for its base file tasks. The reference is weak, so the slot does not
// keep a closed form alive, and the function-local static is created on first use, whatever the
// order of static initialisation.
std::weak_ptr<ZEUILoginView>& pendingLoginViewSlot() {
    static std::weak_ptr<ZEUILoginView> slot;
    return slot;
}

// The result may be null, so callers test it before use; without a connection the form still
// changes its own state.
connection::ZHFCConnectStatus* connection() {
    return shell::state().SharedConnectStatus;
}

// Text changes of the account field go to the form.
struct AccountWatcher : platform::TextDelegate {
    // Weak because the form holds this watcher in accountWatcher_: a strong reference back would
    // keep both alive for good.
    std::weak_ptr<ZEUILoginView> view;
    void textDidChange(platform::TextEditingView& field) override {
        if (auto v = view.lock()) v->onTextDidChange(field.stringValue());
    }
};

// Numeric comparison of dotted versions: "1.10" is above "1.9"; missing parts count as 0.
int compareVersions(const std::string& a, const std::string& b) {
    // Both strings are read one part at a time until both are used up. For "1.10" and "1.9" the
    // first parts are equal, then 10 against 9 gives 1. For "1.2" and "1.2.0" the missing third
    // part counts as 0, so the result is 0.
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        auto part = [](const std::string& s, size_t& k) {
            uint64_t n = 0;
            while (k < s.size() && s[k] != '.') {
                // Characters that are not digits are skipped, so "2b3" reads as 23. Digits stop
                // being added once n reaches 2^60; below that, n * 10 + 9 still fits in 64 bits,
                // so a very long part cannot wrap round to a small number.
                if (s[k] >= '0' && s[k] <= '9' && n < (uint64_t{1} << 60)) n = n * 10 + uint64_t(s[k] - '0');
                ++k;
            }
            // Steps over the dot. At the end of the string k stays at the size, so the next call
            // returns 0, and the outer loop ends because k has advanced past each part.
            if (k < s.size()) ++k;
            return n;
        };
        const uint64_t x = part(a, i), y = part(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// A plain view that swallows the mouse: the forced-upgrade cover.
class ForceUpgradeCover : public platform::View {
  public:
    using platform::View::View;
    void drawRect(const Rect&) override {
        auto& ctx = *platform::GraphicsContext::current();
        ctx.setFillColor(Color(0, 0, 0, 0.85));
        ctx.fillRect(bounds());
    }
    void mouseDown(const platform::Event&) override {}
    void mouseUp(const platform::Event&) override {}
    void mouseMoved(const platform::Event&) override {}
    void mouseDragged(const platform::Event&) override {}
};

// The cover's tip: its text centred over the whole frame, "Verdana" 18, white.
class TipView : public platform::View {
  public:
    TipView(const Rect& frame, std::string tip) : platform::View(frame), tip_(std::move(tip)) {}
    void drawRect(const Rect&) override {
        auto& ctx = *platform::GraphicsContext::current();
        platform::TextAttributes a;
        a.font = platform::Font::fontWithName("Verdana", 18);
        a.foreground = Color::whiteColor();
        a.paragraph.alignment = platform::TextAlignment::kCenter;
        platform::AttributedString t(tip_, a);
        // The text is measured at the full width first, since its wrapped height decides where it
        // starts. A text 66 high in a frame of 150 is drawn from y = 42.
        const platform::Rect s = t.boundingRect({bounds().width(), bounds().height()});
        t.drawInRect(ctx,
                     Rect(0, std::round((bounds().height() - s.height()) / 2), bounds().width(), s.height()));
    }

  private:
    std::string tip_;
};

}  // namespace

// Builds the cover hidden, so that it can lie in the form from the start and be shown later by
// popForceUpgradeView. The tip must be added before the button, because layoutForceUpgradeCover
// finds the two by their position among the subviews.
std::shared_ptr<platform::View> makeForceUpgradeCover(const Rect& bounds, std::function<void()> onUpgrade) {
    auto cover = std::make_shared<ForceUpgradeCover>(bounds);
    cover->setHidden(true);
    cover->addSubview(std::make_shared<TipView>(
        Rect(), "哈喽！\r\n 当前版本已经过于陈旧了，不能继续使用了，新版本爽到爆！\r\n快快更新吧！"));
    auto button = std::make_shared<ZELoginButton>(Rect(), "立即更新");
    button->setHandler([onUpgrade = std::move(onUpgrade)](platform::Control&) {
        // An empty function is accepted: the button then does nothing, where calling it would
        // throw.
        if (onUpgrade) onUpgrade();
    });
    cover->addSubview(button);
    layoutForceUpgradeCover(*cover, bounds);
    return cover;
}

// Used both when the cover is built and whenever the form is laid out again. The tip and the
// button keep their sizes and are centred across the width: at a width of 1000 the tip starts at x
// = 250 and the button at x = 430. The button covers y 150 to 185 and the tip y 200 to 350, so
// they do not overlap.
void layoutForceUpgradeCover(platform::View& cover, const Rect& bounds) {
    cover.setFrame(bounds);
    const auto& children = cover.subviews();
    const double w = bounds.width();
    // Child 0 is the tip and child 1 the button, in the order makeForceUpgradeCover adds them. A
    // cover with fewer children only gets its frame.
    if (children.size() >= 2) {
        children[0]->setFrame(Rect((w - 500) / 2, 200, 500, 150));
        children[1]->setFrame(Rect((w - 140) / 2, 150, 140, 35));
    }
}

// A caller may pass its own opener in place of platform::openURL. In that case error stays empty,
// so a failure is logged without a reason.
void doForceUpgrade(const std::function<bool(const std::string&)>& opener) {
    std::string error;
    const bool opened = opener ? opener(kDownloadPage) : platform::openURL(kDownloadPage, &error);
    HXLOG_AS("ZELogin", nullptr, "doForceUpgrade: open {} {}", kDownloadPage,
             opened ? std::string("done") : "failed: " + error);
    // The application ends whether or not the page could be opened, so a version that is too old
    // does not run on.
    platform::Application::shared().terminate();
}

// An empty lowest version means that no limit is known, and nothing is forced. A version equal to
// the limit is still accepted: "1.9" against "1.10" is forced, "1.10" against "1.10" is not.
bool isForceUpgrade(const std::string& appVersion, const std::string& lowestLegalVersion) {
    if (lowestLegalVersion.empty()) return false;
    return compareVersions(appVersion, lowestLegalVersion) < 0;
}

// Compares the running version with the limit held by the session. OnConnected asks this before it
// starts any file task.
bool isForceUpgrade() {
    return isForceUpgrade(login::ZESystemInfo::getVersion(),
                          login::ZESession::defaultSession().lowestLegalVersion());
}

// Returns null when no form is waiting or the waiting one has been destroyed.
std::shared_ptr<ZEUILoginView> pendingLoginView() {
    return pendingLoginViewSlot().lock();
}

// Passing null clears the slot, which is how a finished form takes itself out.
void setPendingLoginView(const std::shared_ptr<ZEUILoginView>& view) {
    pendingLoginViewSlot() = view;
}

void mustBeDoneTaskCallBack() {
    // The drawing-file list query starts now, not on the first chart's download.
    ShellChartServices::requestChartResManagerAfterLogin();
    // The local shared pointer keeps the form alive through the call, although
    // closeLoginAndContinue clears the slot on the last task. After that the slot is empty, and
    // later task notices find no form here.
    if (auto v = pendingLoginView()) v->closeLoginAndContinue();
    if (auto l = pendingLogin()) l->closeLoginAndContinue();
}

std::shared_ptr<shell::ZELoginServers> loginServersFor(
    const std::vector<std::pair<std::string, std::string>>& servers) {
    // Turns plain host and port pairs into a server list. Ids count from 1, so the first pair gets
    // the id "1" and the code "local1", and the display name is built from its host and port. The
    // automatic choice count is set to the length of the list.
    auto list = std::make_shared<shell::ZELoginServers>();
    int n = 0;
    for (const auto& [host, port] : servers) {
        const std::string id = std::to_string(++n);
        const std::string name = "本地服务器 " + host + ":" + port;
        list->serverlist.push_back(
            shell::ZELoginServerItem::initWithID(id, name, name, "local" + id, "", host, port));
    }
    list->autoSelectServers = static_cast<int64_t>(list->serverlist.size());
    return list;
}

// ---- the view

ZEUILoginView::ZEUILoginView(const Rect& frame, std::shared_ptr<shell::ZELoginServers> servers,
                             std::shared_ptr<shell::ZELoginConfig> config)
    : platform::View(frame),
      loginServers_(std::move(servers)),
      loginConfig_(config ? std::move(config) : shell::ZELoginConfig::sharedLoginConfig()),
      loginImagePath_((shell::resourceFolder() / "setting" / "images" / "login").string() + "/") {
    // Without a given list the form works on its own copy of the default one, so loginServers_ is
    // not null in the methods below.
    if (!loginServers_) {
        loginServers_ =
            std::make_shared<shell::ZELoginServers>(shell::ZELoginServers::defaultZELoginServers());
    }
    // doSaveProxy writes through this pointer while connectZSDB asks the configuration again. Both
    // have to reach the same object, or the values typed in the form would not be used for the
    // connection.
    proxySettings_ = loginConfig_->getProxySettings();
}

ZEUILoginView::~ZEUILoginView() {
    // When the destructor runs, weak references to this view have already expired, so its own
    // entry is recognised by expired(). A slot that holds another living form is left alone.
    if (pendingLoginViewSlot().expired() || pendingLoginView().get() == this) pendingLoginViewSlot().reset();
    // The timer and the connection both take this pointer as the key of their entries, so the
    // entries have to go before the object does.
    shell::ZETimer::instance().removeObject(this);
    if (auto* c = connection()) c->unRegisterConnectNotifyEvent(this);
}

// Works only once a shared_ptr owns the view, so it must not be called from the constructor. This
// is why the controls are built in setUp and not there.
std::shared_ptr<ZEUILoginView> ZEUILoginView::self() {
    return std::static_pointer_cast<ZEUILoginView>(shared_from_this());
}

// A label is a text field that can be neither edited nor selected and has no border or background.
// It is added without a frame; layoutControls places the labels held in members, and the section
// headings get theirs in setUp.
std::shared_ptr<platform::TextField> ZEUILoginView::createLabelView(const std::string& text) {
    auto label = std::make_shared<platform::TextField>();
    label->setStringValue(text);
    label->setEditable(false);
    label->setSelectable(false);
    label->setBordered(false);
    label->setBackgroundColor(std::nullopt);
    label->setTextColor(Color::whiteColor());
    label->setFont(platform::Font::fontWithName("Verdana", 12));
    addSubview(label);
    return label;
}

// The look both entry fields share: white text on the form, a 2-point grey border.
void ZEUILoginView::addEntryField(const std::shared_ptr<platform::TextField>& field) {
    field->setEditable(true);
    field->setBordered(false);
    field->setBackgroundColor(std::nullopt);
    field->setTextColor(Color::whiteColor());
    field->setFont(platform::Font::fontWithName("Verdana", 14));
    // The layer has to be requested before layer() is used for the border.
    field->setWantsLayer(true);
    field->layer()->setBorderWidth(2);
    field->layer()->setBorderColor(kGrey83);
    // Only the target is set here. The account and password fields get an action from setUp; the
    // proxy fields get none and are simply read when the login is saved.
    field->setTarget(self());
    addSubview(field);
}

std::shared_ptr<platform::TextField> ZEUILoginView::createTextFieldView(const std::string& text) {
    auto field = std::make_shared<platform::TextField>();
    field->setStringValue(text);
    addEntryField(field);
    return field;
}

// Differs from createTextFieldView only in the class of the field and in having no start text.
std::shared_ptr<platform::SecureTextField> ZEUILoginView::createSecureTextFieldView() {
    auto field = std::make_shared<platform::SecureTextField>();
    addEntryField(field);
    return field;
}

std::shared_ptr<ComboBoxCell> ZEUILoginView::createComboBoxView() {
    auto box = std::make_shared<ComboBoxCell>();
    box->setFont(platform::Font::fontWithName("Verdana", 12));
    box->setTextColor(Color::whiteColor());
    box->setWantsLayer(true);
    box->layer()->setBorderWidth(2);
    box->layer()->setBorderColor(kGrey83);
    box->setTarget(self());
    addSubview(box);
    return box;
}

// An empty file name gives a view without an image, as for closeImgView. The two axes scale
// independently, so an image fills its frame even if its proportions differ.
std::shared_ptr<platform::ImageView> ZEUILoginView::createImageView(
    const std::string& file, const std::shared_ptr<platform::View>& parent) {
    auto view = std::make_shared<platform::ImageView>();
    if (!file.empty()) view->setImage(platform::Image::fromFile(loginImagePath_ + file));
    view->setImageScaling(platform::ImageScaling::kAxesIndependently);
    view->setTarget(parent);
    parent->addSubview(view);
    return view;
}

void ZEUILoginView::setUp() {
    // A second call does nothing, so the controls are not added twice. The same flag tells
    // setFrame that there are controls to lay out.
    if (built_) return;
    built_ = true;
    auto me = self();
    buttonsManager_ = std::make_shared<xbase::XChartButtonManager>();
    btnCloseView = std::make_shared<xbase::XChartButton>(xbase::XChartButton::kClose, me);
    // This button is not added as a subview. buttonsManager_ draws it from drawRect and gets the
    // mouse events from the handlers below, so both paths are needed for it to work.
    btnCloseView->setAction("doClose:", me, me);
    btnCloseView->setHidden(false);
    buttonsManager_->addObject(btnCloseView);
    closeImgView = createImageView("", me);
    loginSettingsImgView = createImageView("LoginSettings.png", me);
    proxySettingsImgView = createImageView("ProxySettings.png", me);
    serviceCenterImgView = createImageView("ServiceCenter.png", me);
    vipServicesImgView = createImageView("VipServices.png", me);

    ServerAddressView = createComboBoxView();
    ServerAddressView->setItemHeight(26);
    ServerAddresslabelView = createLabelView("选择登录服务器");
    ServerAddresslabelView->setFont(platform::Font::fontWithName("Verdana", 13));
    userIDView = createTextFieldView("");
    // The two field actions form a chain: the account field moves the focus to the password field,
    // and the password field starts the login.
    userIDView->setAction("doEditedUserID:");
    userIDlabelView = createLabelView("账号");
    passwordView = createSecureTextFieldView();
    passwordView->setAction("doEditedPassword:");
    passwordlabelView = createLabelView("密码");
    autoLoginCheckBtn = std::make_shared<platform::CheckBox>(Rect(), "自动登录");
    autoLoginCheckBtn->setTitleColor(Color::whiteColor());
    addSubview(autoLoginCheckBtn);

    registerBtn = std::make_shared<ZEBordedButton>(Rect(), "免费注册");
    registerBtn->setFont(platform::Font::fontWithName("Verdana", 16));
    registerBtn->setTarget(me);
    registerBtn->setAction("doRegister:");
    addSubview(registerBtn);
    resetpassBtn = std::make_shared<ZELinkButton>(Rect(), "重置密码");
    resetpassBtn->setFont(platform::Font::fontWithName("Verdana", 16));
    resetpassBtn->setTarget(me);
    resetpassBtn->setAction("doResetpassword:");
    addSubview(resetpassBtn);

    isProxySelect = std::make_shared<platform::CheckBox>(Rect(), "使用代理服务器");
    isProxySelect->setTitleColor(Color::whiteColor());
    isProxySelect->setTarget(me);
    isProxySelect->setAction("doIsSelectProxy:");
    addSubview(isProxySelect);
    proxyTypeView = createComboBoxView();
    // The order matters: row 0 is stored as proxy type 0 and row 1 as type 1, in initProxySettings
    // and doSaveProxy alike.
    proxyTypeView->addItemsWithObjectValues({"http", "socket5"});
    proxyTypelabelView = createLabelView("类型");
    proxyAddressView = createTextFieldView("");
    proxyAddresslabelView = createLabelView("地址");
    proxyPortView = createTextFieldView("");
    proxyPortlabelView = createLabelView("端口");
    proxyUserVerifylabelView = createLabelView("代理服务器的身份验证");
    proxyUserIDView = createTextFieldView("");
    proxyUserIDlabelView = createLabelView("用户名");
    proxyuserPasswordView = createSecureTextFieldView();
    proxyuserPasswordlabelView = createLabelView("密码");
    // The labels that turn grey with the proxy fields. A new proxy label must be added here too,
    // or switchProxyControlEnable will pass it by.
    proxyLabels_ = {proxyTypelabelView,       proxyAddresslabelView, proxyPortlabelView,
                    proxyUserVerifylabelView, proxyUserIDlabelView,  proxyuserPasswordlabelView};

    hotlinelabelView = createLabelView("拨打24小时客服热线");
    telephonelabelView = createLabelView(kHotline);
    telephonelabelView->setFont(platform::Font::fontWithName("Verdana", 16));
    overseasUserlabelView = createLabelView("海外用户拨打");
    // Both overseas labels stay hidden. layoutControls relies on it, since the mail label takes up
    // part of their space.
    overseasUserlabelView->setHidden(true);
    overseasUserTellabelView = createLabelView(kOverseasHotline);
    overseasUserTellabelView->setFont(platform::Font::fontWithName("Verdana", 16));
    overseasUserTellabelView->setHidden(true);
    serviceMaillabelView = createLabelView("服务邮箱");
    serviceMailView = std::make_shared<ZELinkButton>(Rect(), kServiceMail);
    serviceMailView->setFont(platform::Font::fontWithName("Verdana", 14));
    serviceMailView->setUrl(std::string("mailto:") + kServiceMail);
    serviceMailView->setTarget(me);
    serviceMailView->setAction("onClickLink:");
    addSubview(serviceMailView);
    touchServicesCenterlabelView = createLabelView("");

    // Loops over the addresses of the members, so that each new view is stored in the member
    // itself and not in a copy of the pointer. These are the thin lines between the sections.
    for (auto* box : {&firstBox, &secondBox, &thirdBox}) {
        *box = std::make_shared<platform::View>();
        (*box)->setWantsLayer(true);
        (*box)->layer()->setBackgroundColor(kGrey83);
        addSubview(*box);
    }
    struct Heading {
        const char* en;
        const char* cn;
        Color color;
        double x;
    };
    // The headings are placed once, here, because no member keeps them and layoutControls cannot
    // move them. The four x values must therefore match those in layoutControls; x4 is written
    // differently there but comes to the same sum, 26 plus the three section widths.
    const double x1 = 35, x2 = kLoginSectionWidth + 26, x3 = x2 + kProxySectionWidth,
                 x4 = 26 + x3 - 26 + kServiceSectionWidth;
    for (const Heading& h : {Heading{"Login Settings", "登录设置", Color::fromRGB255(35, 166, 236), x1},
                             Heading{"Proxy Settings", "代理设置", Color::fromRGB255(169, 88, 242), x2},
                             Heading{"Service Center", "泽岚客服中心", Color::fromRGB255(252, 144, 4), x3},
                             Heading{"VIP Services", "新用户注册", Color::fromRGB255(102, 116, 244), x4}}) {
        // Row 0 is the English title and row 1 the Chinese one, half a picture height further on.
        for (int row = 0; row < 2; ++row) {
            auto label = createLabelView(row == 0 ? h.en : h.cn);
            label->setFont(platform::Font::systemFont(18));
            label->setTextColor(h.color);
            label->setFrame(Rect(h.x, kPaddingTop + kPictureHeight + row * kPictureHeight / 2, kPictureWidth,
                                 kPictureHeight / 2));
        }
    }
    loginBtn = std::make_shared<ZELoginButton>(Rect(), kLoginTitle);
    loginBtn->setTarget(me);
    loginBtn->setAction("doLogin:");
    addSubview(loginBtn);
    backgroundImage_ = platform::Image::fromFile(loginImagePath_ + "LoginBackgroud.png");
    // Added after the other controls, so the cover lies over them. The layout comes next because
    // it also places the cover, and initData comes last because it fills the controls and may
    // start a login.
    createForceUpgradeView();
    layoutControls();
    initData();
}

void ZEUILoginView::setFrame(const Rect& frame) {
    platform::View::setFrame(frame);
    // Before setUp the control pointers are still null, so only the view's own frame changes.
    if (built_) layoutControls();
}

// Places everything in four columns at fixed x positions. Only the dividers, the login button and
// the cover depend on the size of the view. y0 is the first row of the login and proxy columns,
// and y1, which is 60 further on, is the first row of the service column.
void ZEUILoginView::layoutControls() {
    const double h = bounds().height();
    const double x1 = 35, x2 = kLoginSectionWidth + 26, x3 = x2 + kProxySectionWidth,
                 x4 = 26 + kLoginSectionWidth + kProxySectionWidth + kServiceSectionWidth;
    const double y0 = kPaddingTop + kPictureHeight * 2 + kPaddingMiddle - 4;
    const double y1 = kPaddingTop + kPictureHeight * 2 + kPaddingMiddle + 30 + 26;
    btnCloseView->setFrame(Rect(12, 8, 20, 20), false);
    closeImgView->setFrame(Rect(12, 8, 20, 20));
    loginSettingsImgView->setFrame(Rect(x1, kPaddingTop, kPictureWidth, kPictureHeight));
    proxySettingsImgView->setFrame(Rect(x2, kPaddingTop, kPictureWidth, kPictureHeight));
    serviceCenterImgView->setFrame(Rect(x3, kPaddingTop, kPictureWidth, kPictureHeight));
    vipServicesImgView->setFrame(Rect(x4, kPaddingTop, kPictureWidth, kPictureHeight));
    // In this column a label is 26 high and its field starts where it ends: the account label is
    // at y0 + 62 and its field at y0 + 88.
    ServerAddresslabelView->setFrame(Rect(x1, y0, 196, 26));
    ServerAddressView->setFrame(Rect(x1, y0 + 26, 196, 26));
    userIDlabelView->setFrame(Rect(x1, y0 + 62, 196, 26));
    userIDView->setFrame(Rect(x1, y0 + 88, 196, 26));
    passwordlabelView->setFrame(Rect(x1, y0 + 124, 196, 26));
    passwordView->setFrame(Rect(x1, y0 + 150, 196, 26));
    autoLoginCheckBtn->setFrame(Rect(x1, y0 + 190, 196, 26));
    const double signUpY = kPaddingTop + kPictureHeight + kPictureHeight / 2 + 206;
    registerBtn->setFrame(Rect(x4, signUpY, kPictureWidth, 28));
    // Moving the button by 40 and narrowing it by 80 keeps it centred under the sign-up button.
    resetpassBtn->setFrame(Rect(x4 + 40, signUpY + 65, kPictureWidth - 80, 28));
    isProxySelect->setFrame(Rect(x2, y0, 120, 26));
    proxyTypelabelView->setFrame(Rect(x2, y0 + 26, 56, 26));
    proxyTypeView->setFrame(Rect(x2 + 56, y0 + 26, 168, 26));
    proxyAddresslabelView->setFrame(Rect(x2, y0 + 66, 56, 26));
    proxyAddressView->setFrame(Rect(x2 + 56, y0 + 64, 168, 26));
    proxyPortlabelView->setFrame(Rect(x2, y0 + 102, 56, 26));
    proxyPortView->setFrame(Rect(x2 + 56, y0 + 100, 168, 26));
    proxyUserVerifylabelView->setFrame(Rect(x2, y0 + 152, 180, 26));
    proxyUserIDlabelView->setFrame(Rect(x2, y0 + 188, 56, 26));
    proxyUserIDView->setFrame(Rect(x2 + 56, y0 + 186, 168, 26));
    proxyuserPasswordlabelView->setFrame(Rect(x2, y0 + 224, 56, 26));
    proxyuserPasswordView->setFrame(Rect(x2 + 56, y0 + 222, 168, 26));
    hotlinelabelView->setFrame(Rect(x3, y1, 200, 26));
    telephonelabelView->setFrame(Rect(x3, y1 + 22, 200, 26));
    overseasUserlabelView->setFrame(Rect(x3, y1 + 76, 200, 26));
    overseasUserTellabelView->setFrame(Rect(x3, y1 + 98, 200, 26));
    // The mail label starts at y1 + 102, inside the 26 points of the overseas number at y1 + 98.
    // That works only while the overseas labels are hidden; to show them, the mail rows have to
    // move.
    serviceMaillabelView->setFrame(Rect(x3, y1 + 102, 200, 26));
    serviceMailView->setFrame(Rect(x3, y1 + 118, 200, 26));
    touchServicesCenterlabelView->setFrame(Rect(x4, y1, 200, 26));
    // The lines stand at the section borders, 26 before the contents of the next column, and leave
    // kPaddingTop free at both ends.
    firstBox->setFrame(Rect(kLoginSectionWidth, kPaddingTop, 1, h - 2 * kPaddingTop));
    secondBox->setFrame(Rect(kLoginSectionWidth + kProxySectionWidth, kPaddingTop, 1, h - 2 * kPaddingTop));
    thirdBox->setFrame(Rect(kLoginSectionWidth + kProxySectionWidth + kServiceSectionWidth, kPaddingTop, 1,
                            h - 2 * kPaddingTop));
    // Tied to the lower edge, so it moves with the height. The progress bar is derived from this
    // frame: it starts 8 after the 30-point button and is 12 high, so it ends exactly at h -
    // kPaddingBottom.
    loginBtn->setFrame(Rect(x1, h - kPaddingBottom - 50, 196, 30));
    changeForceUpgradeViewFrame();
}

void ZEUILoginView::createForceUpgradeView() {
    forceUpgradeView = makeForceUpgradeCover(bounds(), [] { doForceUpgrade(); });
    addSubview(forceUpgradeView);
}

void ZEUILoginView::changeForceUpgradeViewFrame() {
    if (forceUpgradeView) layoutForceUpgradeCover(*forceUpgradeView, bounds());
}

void ZEUILoginView::popForceUpgradeView() {
    // There is no cover until setUp has run.
    if (!forceUpgradeView) return;
    forceUpgradeView->setHidden(false);
    // The cover lies above every control.
    forceUpgradeView->removeFromSuperview();
    // Adding the cover again makes it the last subview, and so the topmost. The member holds a
    // reference, so the cover survives between removal and adding.
    addSubview(forceUpgradeView);
    setNeedsDisplay(true);
}

// ---- opening

void ZEUILoginView::initData() {
    // The order of the next calls matters: initUserLoginInfo may change the proxy switch in
    // proxySettings_, and initProxySettings then shows it. Run the other way round, the proxy
    // fields would reflect the old setting.
    nConnectStatus = 0;
    initServerAddressView();
    initUserLoginInfo();
    initProxySettings();
    auto watcher = std::make_shared<AccountWatcher>();
    watcher->view = self();
    // Attached only after the fields are filled, so that filling the account field cannot trigger
    // onTextDidChange and have it overwrite the values just loaded.
    userIDView->setDelegate(watcher);
    accountWatcher_ = watcher;
    // Automatic login needs the box ticked and both fields filled. doLogin only posts its work to
    // the main loop, so setUp finishes before the connection begins.
    if (autoLoginCheckBtn->state() && !passwordView->stringValue().empty() &&
        !userIDView->stringValue().empty())
        doLogin();
}

void ZEUILoginView::initServerAddressView() {
    ServerAddressView->removeAllItems();
    // The automatic choice takes row 0, so server k of the list is row k + 1.
    // initServerAddressView, dologinEvent and SaveUserLoginInfo all convert between the two.
    ServerAddressView->addItemWithObjectValue("自动选择服务器");
    for (const auto& item : loginServers_->serverlist)
        ServerAddressView->addItemWithObjectValue(item->getDisplayName());
    auto last = loginConfig_->getLastLoginInfo();
    if (last->isAutoSelectServer) {
        ServerAddressView->selectItemAtIndex(0);
    } else if (last->serverName) {
        // A negative index means that the saved server is no longer in the list. For a server at
        // index 2, row 3 is selected.
        const int64_t index = loginServers_->getIndexOfItemWithName(*last->serverName);
        if (index >= 0) ServerAddressView->selectItemAtIndex(static_cast<long>(index + 1));
    }
    // Falls back to the automatic choice when no name was saved or the saved one was not found.
    if (ServerAddressView->indexOfSelectedItem() < 0 && ServerAddressView->numberOfItems() > 0)
        ServerAddressView->selectItemAtIndex(0);
}

void ZEUILoginView::initUserLoginInfo() {
    auto last = loginConfig_->getLastLoginInfo();
    // Without a saved name the fields stay empty and the proxy switch keeps the value from the
    // configuration.
    if (!last->userName || last->userName->empty()) {
        autoLoginCheckBtn->setState(0);
        return;
    }
    userIDView->setStringValue(*last->userName);
    if (auto user = loginConfig_->getUserLoginItem(*last->userName)) {
        passwordView->setStringValue(user->password.value_or(""));
        autoLoginCheckBtn->setState(user->isAutoLogin);
        isProxySelect->setState(user->isUseProxy);
        // The proxy switch belongs to the account, so it replaces the general setting; host, port
        // and proxy account are shared by all accounts.
        proxySettings_->isProxyEnable = user->isUseProxy;
    } else {
        // The name is known but has no saved entry: it stays in the field, with no password and no
        // automatic login.
        autoLoginCheckBtn->setState(0);
    }
}

void ZEUILoginView::initProxySettings() {
    isProxySelect->setState(proxySettings_->isProxyEnable);
    // Type 0 is the "http" row; any other value selects "socket5".
    proxyTypeView->selectItemAtIndex(proxySettings_->proxyType == 0 ? 0 : 1);
    // A value missing from the settings leaves its field as it is and does not clear it.
    if (proxySettings_->proxyHost) proxyAddressView->setStringValue(*proxySettings_->proxyHost);
    if (proxySettings_->proxyPort) proxyPortView->setStringValue(*proxySettings_->proxyPort);
    if (proxySettings_->proxyUserName) proxyUserIDView->setStringValue(*proxySettings_->proxyUserName);
    if (proxySettings_->proxyPassword) proxyuserPasswordView->setStringValue(*proxySettings_->proxyPassword);
    switchProxyControlEnable(proxySettings_->isProxyEnable);
}

void ZEUILoginView::onTextDidChange(const std::string& text) {
    // Runs on every change of the account name. If the name has a saved entry, its password and
    // switches are filled in; if not, they are reset, so that the password of one account does not
    // stay beside the name of another.
    if (auto user = loginConfig_->getUserLoginItem(text)) {
        passwordView->setStringValue(user->password.value_or(""));
        autoLoginCheckBtn->setState(user->isAutoLogin);
        proxySettings_->isProxyEnable = user->isUseProxy;
    } else {
        passwordView->setStringValue("");
        autoLoginCheckBtn->setState(0);
        proxySettings_->isProxyEnable = false;
    }
    // Brings the proxy box and the enabled state into line with the switch just set. It also puts
    // the stored host, port and proxy account back into their fields.
    initProxySettings();
}

void ZEUILoginView::doIsSelectProxy() {
    const bool on = isProxySelect->state() != 0;
    switchProxyControlEnable(on);
    // Changes the setting in memory only; the file is written by SaveUserLoginInfo when a login
    // starts.
    proxySettings_->isProxyEnable = on;
}

void ZEUILoginView::switchProxyControlEnable(bool enable) {
    // The check box itself is not switched, because the user needs it to turn the proxy on again.
    proxyTypeView->setEnabled(enable);
    for (const auto& field : {proxyAddressView, proxyPortView, proxyUserIDView}) field->setEnabled(enable);
    proxyuserPasswordView->setEnabled(enable);
    for (const auto& label : proxyLabels_) {
        label->setEnabled(enable);
        label->setTextColor(enable ? Color::whiteColor() : kDisabledLabel);
    }
    setNeedsDisplay(true);
}

void ZEUILoginView::doEditedUserID() {
    // The view may not be in a window yet, and then there is no focus to move.
    if (window()) window()->makeFirstResponder(passwordView);
}

void ZEUILoginView::doEditedPassword() {
    doLogin();
}

void ZEUILoginView::onClickLink(const std::shared_ptr<ZELinkButton>& link) {
    if (link && !link->url().empty()) platform::openURL(link->url());
}

// ---- login

void ZEUILoginView::doLogin() {
    // The next connection carries a login, not a sign-up request.
    ZERegister::endBorrowing();
    auto* c = connection();
    if (c) {
        // Drops an earlier registration first, so that repeated presses do not leave several
        // handlers for the same form.
        c->unRegisterConnectNotifyEvent(this);
        // Paired with endLogin in disconnectZSDB, which also runs when the input check in
        // dologinEvent fails.
        c->beginLogin();
        // The handlers hold the form weakly: the connection does not keep it alive, and a notice
        // that arrives after its destruction is dropped.
        std::weak_ptr<ZEUILoginView> weak = self();
        c->registerConnectNotifyEvent(
            self(),
            [weak] {
                if (auto v = weak.lock()) v->OnConnected();
            },
            [weak](int32_t code, const std::string& text) {
                if (auto v = weak.lock()) v->OnDisconnected(code, text);
            });
    }
    setNeedsDisplay(true);
    std::weak_ptr<ZEUILoginView> weak = self();
    // The checks and the connection run in a later turn of the main loop, after the calling event
    // or setUp has returned. The fields are therefore read then, not now.
    platform::RunLoop::main().post([weak] {
        if (auto v = weak.lock()) v->dologinEvent();
    });
}

void ZEUILoginView::dologinEvent() {
    // The login button has one action for both starting and cancelling, and nConnectStatus
    // decides: 0 starts a connection, 1 cancels the running one, and 2, connected, does neither.
    // Empty fields are caught first, and the alert also undoes the registration made by doLogin.
    if (userIDView->stringValue().empty()) {
        stringLoginInfomation = "请输入用户名";
        PopupInfomationAlert();
        if (window()) window()->makeFirstResponder(userIDView);
        return;
    }
    if (passwordView->stringValue().empty()) {
        stringLoginInfomation = "请输入密码";
        PopupInfomationAlert();
        if (window()) window()->makeFirstResponder(passwordView);
        return;
    }
    // Removes the progress tick or a waiting alert of the previous attempt, so that it does not
    // act on the new one.
    shell::ZETimer::instance().removeObject(this);
    const long selected = ServerAddressView->indexOfSelectedItem();
    // Turns the row into a server index. Row 3 gives 2; row 0 and no selection (-1) both give -1,
    // the automatic choice.
    const int64_t index = selected >= 1 ? selected - 1 : -1;
    if (nConnectStatus == 0) {
        HXLOG_AS("ZEUILoginView", this, "connect_debug: prepare to login");
        // The flag works for one attempt: if it was false, saving is skipped this time and is on
        // again for the next.
        if (saveLogin) SaveUserLoginInfo();
        saveLogin = true;
        // Kept for progressFill, which expects a longer wait with the automatic choice.
        loginServerIndex = index;
        connectZSDB(index, userIDView->stringValue(), passwordView->stringValue());
        shell::ZETimer::instance().addObjectCallback(self(), &ZEUILoginView::doTimeOut, 1000, "doTimeOut");
    } else if (nConnectStatus == 1) {
        HXLOG_AS("ZEUILoginView", this, "connect_debug: connect established, disconnectZSDB");
        // Reset before the connection is dropped, so that OnDisconnected ignores the resulting
        // notice and a cancelled login shows no failure alert.
        nConnectStatus = 0;
        disconnectZSDB();
    }
}

void ZEUILoginView::doSaveProxy() {
    // Copies the controls into the settings without writing the file. The values are taken even
    // when the proxy is off, so they are there when it is switched on again.
    proxySettings_->isProxyEnable = isProxySelect->state() != 0;
    proxySettings_->proxyType = proxyTypeView->indexOfSelectedItem() == 0 ? 0 : 1;
    proxySettings_->proxyHost = proxyAddressView->stringValue();
    proxySettings_->proxyPort = proxyPortView->stringValue();
    proxySettings_->proxyUserName = proxyUserIDView->stringValue();
    proxySettings_->proxyPassword = proxyuserPasswordView->stringValue();
}

void ZEUILoginView::SaveUserLoginInfo() {
    HXLOG_AS("ZEUILoginView", this, "connect_debug: saveLoginInfo");
    // The proxy, the last login and the account entry are all updated in memory first; saveToFile
    // at the end writes them together.
    doSaveProxy();
    auto last = loginConfig_->getLastLoginInfo();
    last->userName = userIDView->stringValue();
    const long selected = ServerAddressView->indexOfSelectedItem();
    last->isAutoSelectServer = selected == 0;
    // With the automatic choice the name of the first server is stored. It does no harm on the
    // next start, because initServerAddressView looks at isAutoSelectServer before the name.
    if (auto server = loginServers_->getLoginServerItemForIndex(selected >= 1 ? selected - 1 : 0))
        last->serverName = server->serverName;
    // An existing entry is changed in place and only an unknown name is added, so logging in again
    // does not create a duplicate.
    auto user = loginConfig_->getUserLoginItem(*last->userName);
    if (user) {
        user->password = passwordView->stringValue();
        user->userName = last->userName;
        user->isAutoLogin = autoLoginCheckBtn->state() != 0;
    } else {
        user = std::make_shared<shell::ZEUserLoginItem>();
        user->password = passwordView->stringValue();
        user->userName = last->userName;
        user->isAutoLogin = autoLoginCheckBtn->state() != 0;
        loginConfig_->addUser(user);
    }
    user->isUseProxy = isProxySelect->state() != 0;
    loginConfig_->saveToFile();
}

void ZEUILoginView::connectZSDB(int64_t serverIndex, const std::string& user, const std::string& password) {
    HXLOG_AS("ZEUILoginView", this, "connect_debug: connectZSDB");
    auto proxy = loginConfig_->getProxySettings();
    // 0 means no proxy, 1 "http" and 2 "socket5". The stored type is one lower, so type 0 becomes
    // 1 and any other type becomes 2; without a proxy the address and account stay empty.
    int64_t kind = 0;
    std::string address, proxyUser, proxyPassword;
    if (proxy->isProxyEnable) {
        address = proxy->proxyHost.value_or("") + ":" + proxy->proxyPort.value_or("");
        proxyUser = proxy->proxyUserName.value_or("");
        proxyPassword = proxy->proxyPassword.value_or("");
        kind = proxy->proxyType != 0 ? 2 : 1;
    }
    if (auto* c = connection()) {
        // The manager tries the servers this form lists, so that the indexes agree.
        std::vector<connection::ZHFCConnectStatus::ServerItem> items;
        for (const auto& server : loginServers_->serverlist) items.push_back({server->ip, server->port});
        // An empty list is not passed on, so the connection keeps the servers it has. The count
        // for the automatic choice is at least 1.
        if (!items.empty())
            c->setServerList(items, std::max<int64_t>(1, loginServers_->getAutoSelectServerCount()));
        c->setAccount(user, password, kind, address, proxyUser, proxyPassword);
        // Comes last, after the server list and the account are set. An index of -1 asks for the
        // automatic choice.
        c->connectFromIndex(serverIndex);
    }
    loginBtn->setTitle(kCancelTitle);
    // The list type is spelled out because the four controls have different classes and a common
    // pointer type cannot be deduced. The login button is left enabled, as it now serves to
    // cancel.
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             ServerAddressView.get(), userIDView.get(), passwordView.get(), autoLoginCheckBtn.get()})
        control->setEnabled(false);
    // From here on a press of the login button cancels, and OnDisconnected reports failures.
    nConnectStatus = 1;
    HXLOG_AS("ZEUILoginView", this, "connect_debug: start to count time");
}

void ZEUILoginView::disconnectZSDB() {
    // Undoes what connectZSDB did to the form. It serves both the cancel button and the failure
    // alert, and may also run when no connection was started, as after an empty field.
    loginBtn->setTitle(kLoginTitle);
    loginBtn->setAction("doLogin:");
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             ServerAddressView.get(), userIDView.get(), passwordView.get(), autoLoginCheckBtn.get()})
        control->setEnabled(true);
    nConnectStatus = 0;
    if (auto* c = connection()) {
        c->endLogin();
        c->disconnectZSDB();
    }
    // A count of 0 hides the progress bar, since both progress rectangles are empty below 1.
    connectTimeOut = 0;
    setNeedsDisplay(true);
}

void ZEUILoginView::doTimeOut() {
    // Only counts ticks for the progress bar and does not end the attempt itself. Once the
    // connection reports that it is disconnected, the timer entry is removed and the count stands
    // still.
    ++connectTimeOut;
    setNeedsDisplay(true);
    if (auto* c = connection(); c && c->bDisconnect()) shell::ZETimer::instance().removeObject(this);
}

Rect ZEUILoginView::progressOutline() const {
    if (connectTimeOut < 1) return {};
    const Rect b = loginBtn->frame();
    return {b.x(), b.y() + b.height() + 8, b.width(), 12};
}

Rect ZEUILoginView::progressFill() const {
    if (connectTimeOut < 1) return {};
    const Rect b = loginBtn->frame();
    // At least one server is assumed, so that n cannot be 0 in the divisions below.
    const int64_t servers = std::max<int64_t>(1, loginServers_->getCount());
    // The expected wait is 10 ticks for a chosen server, or 10 for each server with the automatic
    // choice. With a button 196 wide and three servers n is 30, so tick 15 gives a bar of 98. For
    // a chosen server the bar is 98 wide at tick 5, and from tick 10 it stays at 186.2, just short
    // of full.
    const double n = loginServerIndex < 0 ? 10.0 * double(servers) : 10.0;
    const double w =
        double(connectTimeOut) < n ? b.width() * double(connectTimeOut) / n : b.width() * 9.5 / n;
    return {b.x(), b.y() + b.height() + 8, w, 12};
}

void ZEUILoginView::OnConnected() {
    // In this state the login button neither connects nor cancels. The handlers are removed next,
    // so a later disconnection is no longer reported by this form.
    nConnectStatus = 2;
    if (auto* c = connection()) c->unRegisterConnectNotifyEvent(this);
    if (isForceUpgrade()) {
        popForceUpgradeView();
        // Leaves before the form is marked as waiting and before any file task starts, so the
        // window stays open under the cover.
        return;
    }
    // Must come before doBaseTask: the task callback finds the form only through this slot.
    setPendingLoginView(self());
    browser::ZEFileManager& files = browser::ZEFileManager::defaultZeFileManager();
    files.copyBaseFiles();
    files.doBaseTask([](const std::string&) { mustBeDoneTaskCallBack(); });
    std::weak_ptr<ZEUILoginView> weak = self();
    // A limit on the wait for the base files: if they are not all done after 5000, the form closes
    // with the same result as if they were. mustBeDoneTaskAllDone makes sure that whichever path
    // comes first is the only one to end the modal run.
    platform::RunLoop::main().after(5000, [weak] {
        auto v = weak.lock();
        if (!v || v->mustBeDoneTaskAllDone) return;
        v->mustBeDoneTaskAllDone = true;
        // Clears the slot only if it still names this form, so another waiting form is not lost.
        if (pendingLoginView() == v) setPendingLoginView(nullptr);
        shell::ZETimer::instance().removeObject(v.get());
        v->endModal(1);
    });
}

void ZEUILoginView::closeLoginAndContinue() {
    // A form already closed by the waiting limit returns here without touching the counter.
    if (mustBeDoneTaskAllDone) return;
    browser::ZEFileManager& files = browser::ZEFileManager::defaultZeFileManager();
    // Called once for each finished task. With a counter of 3 the first two calls leave 2 and 1
    // and return; the third leaves 0 and closes the form.
    --files.mustBeDoneTaskNumber;
    if (files.mustBeDoneTaskNumber >= 1) return;
    mustBeDoneTaskAllDone = true;
    setPendingLoginView(nullptr);
    shell::ZETimer::instance().removeObject(this);
    endModal(1);
}

void ZEUILoginView::OnDisconnected(int32_t code, const std::string& text) {
    // State 0 means that the user cancelled or the failure was already handled, so there is
    // nothing to report.
    if (nConnectStatus == 0) return;
    // These two codes are passed over without an alert, and the form and its progress tick are
    // left as they are.
    if (code == 254 || code == 255) return;
    stringLoginInfomation = "您登录失败，原因是“" + text + "”\n（后台错误码：" + std::to_string(code) + "）";
    HXLOG_AS("ZEUILoginView", this, "connect_debug: {}", stringLoginInfomation);
    auto& timer = shell::ZETimer::instance();
    // The tick has to stop before the alert is scheduled, as removal is by object and would take
    // the new entry too. The alert goes through the timer so that its modal loop does not run
    // inside the connection's callback.
    timer.removeObject(this);
    timer.addObjectCallback(self(), &ZEUILoginView::PopupInfomationAlert, 100, "PopupInfomationAlert");
}

void ZEUILoginView::PopupInfomationAlert() {
    // The timer keeps calling an entry until it is removed. Without this first step the alert
    // could be opened again while runModal is waiting.
    shell::ZETimer::instance().removeObject(this);
    // The form is back in its idle state, with the handlers removed, before the alert blocks, so
    // no connection notice can change it behind the alert.
    disconnectZSDB();
    if (auto* c = connection()) c->unRegisterConnectNotifyEvent(this);
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::kWarning);
    alert.setMessageText(stringLoginInfomation);
    alert.addButtonWithTitle("知道了");
    alert.runModal();
    connectTimeOut = 0;
    setNeedsDisplay(true);
}

void ZEUILoginView::doClose() {
    endModal(0);
}

void ZEUILoginView::endModal(int code) {
    // The code becomes the result of runModal: 0 when the user closes the form, 1 when the login
    // is complete. The window is then taken off the screen.
    platform::Application::shared().stopModalWithCode(code);
    if (auto w = window()) w->orderOut();
}

void ZEUILoginView::doRegister() {
    // The mode selects the task of the shared dialog: "1" for sign-up, "2" for resetting the
    // password.
    registerAndLogIn("1");
}

void ZEUILoginView::doResetpassword() {
    registerAndLogIn("2");
}

void ZEUILoginView::registerAndLogIn(const std::string& mode) {
    // The account field holds a login name, not a phone number: the dialog starts without one.
    if (!ZERegister::runDialog(mode, {})) return;
    // Reached only when the dialog succeeded; a cancelled one leaves the fields alone. The new
    // number and password go into the form first, because the login reads them from there, and are
    // then saved like typed ones.
    auto reg = ZERegister::instance();
    userIDView->setStringValue(reg->mobile);
    passwordView->setStringValue(reg->password);
    doLogin();
}

// ---- drawing and events

void ZEUILoginView::drawRect(const Rect&) {
    auto& ctx = *platform::GraphicsContext::current();
    // Painted from back to front. The plain fill stays visible if the background image could not
    // be loaded.
    ctx.setFillColor(Color::fromRGB255(30, 30, 34));
    ctx.fillRect(bounds());
    if (backgroundImage_)
        backgroundImage_->drawInRect(ctx, Rect(-2, -2, bounds().width() + 4, bounds().height() + 4));
    buttonsManager_->draw();
    // The bar appears with the first tick, the same condition under which the two rectangles are
    // not empty.
    if (connectTimeOut >= 1) {
        ctx.setStrokeColor(Color::whiteColor());
        ctx.setLineWidth(1);
        ctx.strokeRect(progressOutline());
        ctx.setFillColor(Color::fromRGB255(255, 165, 0));
        ctx.fillRect(progressFill());
    }
}

void ZEUILoginView::keyDown(const platform::Event& e) {
    if (e.keyCode == platform::kVK_Return || e.keyCode == platform::kVK_ANSI_KeypadEnter) {
        doLogin();
        return;
    }
    platform::View::keyDown(e);
}

void ZEUILoginView::mouseMoved(const platform::Event& e) {
    // The event carries window coordinates, while the button frames are in those of the view. A
    // redraw is requested only when the manager returns true.
    if (buttonsManager_->mouseMoved(convertPointFromView(e.locationInWindow, nullptr))) setNeedsDisplay(true);
    platform::View::mouseMoved(e);
}

void ZEUILoginView::mouseDown(const platform::Event& e) {
    // Unlike the release and drag handlers below, this one passes the event on whatever the
    // manager does with it.
    buttonsManager_->mouseDown(convertPointFromView(e.locationInWindow, nullptr));
    platform::View::mouseDown(e);
}

void ZEUILoginView::mouseUp(const platform::Event& e) {
    // The base class sees the release only if no managed button took it.
    if (!buttonsManager_->mouseUp(convertPointFromView(e.locationInWindow, nullptr)))
        platform::View::mouseUp(e);
}

void ZEUILoginView::mouseDragged(const platform::Event& e) {
    if (!buttonsManager_->mouseDragged(convertPointFromView(e.locationInWindow, nullptr)))
        platform::View::mouseDragged(e);
}

// ---- the window

ZEUILoginWindow::ZEUILoginWindow()
    : platform::Window(Rect(-1, -1, 1000, 520), platform::kWindowStyleBorderless) {}

std::shared_ptr<ZEUILoginWindow> ZEUILoginWindow::create(std::shared_ptr<shell::ZELoginServers> servers,
                                                         std::shared_ptr<shell::ZELoginConfig> config) {
    std::shared_ptr<ZEUILoginWindow> w(new ZEUILoginWindow());
    // Runs once a shared_ptr owns the window, and before the window is configured.
    w->finishCreation();
    w->setTitle("");
    // Needed for mouseMoved to arrive, which the managed close button depends on.
    w->setAcceptsMouseMovedEvents(true);
    w->setBackgroundColor(Color::fromRGB255(30, 30, 34));
    auto view =
        std::make_shared<ZEUILoginView>(Rect(-1, -1, 1000, 520), std::move(servers), std::move(config));
    w->setContentView(view);
    // Comes after setContentView, so the view is already in its window and the controls are laid
    // out for the bounds it has there.
    view->setUp();
    return w;
}

std::shared_ptr<ZEUILoginView> ZEUILoginWindow::loginView() const {
    // Gives null if the content view is of another class.
    return std::dynamic_pointer_cast<ZEUILoginView>(contentView());
}

// Blocks until the modal run is stopped and returns its code, 1 after a login and 0 after closing.
// The local shared pointer keeps the window alive meanwhile.
int ZEUILoginWindow::runModal() {
    auto me = std::static_pointer_cast<ZEUILoginWindow>(shared_from_this());
    return platform::Application::shared().runModalForWindow(me);
}

void ZEUILoginWindow::closeForm() {
    // Closes from the window's side with the same result as the close button, without going
    // through the view.
    platform::Application::shared().stopModalWithCode(0);
    orderOut();
}

}  // namespace frame
