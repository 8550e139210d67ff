/*
 * Runs one login from showing the page to telling its script that the user is in. runLoginPage
 * checks the page file and shows it as a modal dialog; the page's script then calls
 * initUserLoginInfo and doLogin, and the connection answers through OnConnected or OnDisconnected.
 * nConnectStatus decides whether doLogin starts or cancels an attempt, and ZETimer drives the
 * waiting ticks and the delayed failure message. After acceptance, the start tasks and a fallback
 * timer race to finishWaiting, with mustBeDoneTaskAllDone and attempt_ keeping the loser from
 * acting. A forced upgrade leaves this path and covers the page instead.
 */
#include "frame/ZELogin.h"

#include <ctime>
#include <filesystem>

#include "browser/ZEDialogMgr.h"
#include "browser/ZEFileManager.h"
#include "connect/ZHFCConnectStatus.h"
#include "containers/ZEUIDialog.h"
#include "controls/ZEUIButton.h"
#include "controls/ZEUIEdit.h"
#include "frame/StartUp.h"
#include "frame/ZERegister.h"
#include "frame/ZEUILoginView.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Control.h"
#include "platform/ui/Window.h"
#include "shell/ShellPaths.h"
#include "shell/ShellState.h"
#include "shell/ZELoginConfig.h"
#include "shell/ZELoginServers.h"
#include "shell/ZETimer.h"

namespace frame {

HX_CLASS(ZELogin) {
    using L = ZELogin;
    c.declare({
        property("account", &L::account),
        property(
            "password", [](const L& l) { return std::string(l.password.empty() ? "" : L::kPasswordMask); },
            [](L& l, const std::string& text) {
                // The mask is ignored just when a password is held. With "abc" stored, setting the
                // mask keeps "abc" and setting "xyz" replaces it; with nothing stored, the same
                // bullets are taken literally as the new password.
                if (text != L::kPasswordMask || l.password.empty()) l.password = text;
            }),
        property("serverindex", &L::serverindex),
        property("savePassword", &L::savePassword),
        property("autologin", &L::autologin),
        property("useProxy", &L::useProxy),
        property("result", &L::result),
        property("mustBeDoneTaskAllDone", &L::mustBeDoneTaskAllDone),
        method("initUserLoginInfo", &L::initUserLoginInfo),
        method("doLogin", &L::doLogin),
        method("doRegister:", &L::doRegister),
        method("doResetpassword:", &L::doResetpassword),
        method("SaveUserLoginInfo", &L::SaveUserLoginInfo),
        method("connectZSDB:withUser:andPassword:", &L::connectZSDB),
        method("disconnectZSDB", &L::disconnectZSDB),
        method("OnConnected", &L::OnConnected),
        method("PopupInfomationAlert", &L::PopupInfomationAlert),
        method("doTimeOut", &L::doTimeOut),
        method("closeLoginAndContinue", &L::closeLoginAndContinue),
        method("createForceUpgradeView", &L::createForceUpgradeView),
        method("changeForceUpgradeViewFrame", &L::changeForceUpgradeViewFrame),
        method("popForceUpgradeView", &L::popForceUpgradeView),
        method("doForceUpgrade", &L::doForceUpgrade),
        method("getCurrentTime", [](const L&) { return ZELogin::getCurrentTime(); }),
        method("onClose", &L::onClose),
        method("doClose", &L::doClose),
    });
}

namespace {

// The slot is weak, so waiting for start tasks does not keep a login alive; pendingLogin then
// returns null once its owner has gone.
std::weak_ptr<ZELogin>& pendingLoginSlot() {
    static std::weak_ptr<ZELogin> slot;
    return slot;
}

std::string jsonText(const std::string& text) {
    return platform::jsonText(platform::Json(text));
}

// Elements the page loader handles itself; everything else names a widget class.
bool isLoaderElement(const std::string& name) {
    static const char* const names[] = {"bind",   "bindproperties", "constraints", "menu",
                                        "sdbs",   "dataSource",     "connections", "script",
                                        "style",  "link",           "listener",    "view_templates",
                                        "templatechilds", "templateview"};
    for (const char* n : names)
        if (name == n) return true;
    // rfind with position 0 can match only at the start, so this is a prefix test: "template_row"
    // passes and "my_template_row" does not.
    return name.rfind("template_", 0) == 0;
}

// Why the page cannot be built: a widget element whose alias or class is not there.
std::optional<std::string> missingWidget(const platform::XMLElement& element) {
    const std::string name = element.name();
    // Returning here skips the children too, so nothing inside a loader element is checked for
    // widget classes.
    if (isLoaderElement(name)) return std::nullopt;
    const std::string cls = page::ZERegisterWidgets::getInstance().getWidgetsClassWithAlias(name);
    // Two steps can fail: the alias may have no class name, or the name may have no registered
    // class. The second depends on registerAllClasses having run, as pageProblem does before
    // calling this.
    if (cls.empty() || !platform::Class::named(cls)) return "no widget class for <" + name + ">";
    for (const auto& child : element.children())
        if (auto problem = missingWidget(child)) return problem;
    return std::nullopt;
}

// The three casts are tested independently because one view may match several of them. The walk
// starts at the children, so the view passed in is not changed itself.
void disableControls(platform::View& view) {
    for (const auto& child : view.subviews()) {
        if (auto* button = dynamic_cast<controls::ZEUIButton*>(child.get())) button->setEnabled(false);
        if (auto* edit = dynamic_cast<controls::ZEUIEdit*>(child.get())) edit->editable = false;
        if (auto* control = dynamic_cast<platform::Control*>(child.get())) control->setEnabled(false);
        disableControls(*child);
    }
}

}  // namespace

std::filesystem::path loginPageFile() {
    return shell::resourceFolder() / "setting" / "login" / "login.xml";
}

// Both sides go through weakly_canonical, so "..", symbolic links and different spellings of one
// file compare equal. A path that cannot be resolved counts as not shipped, and a failure on one
// known page still lets the other be compared.
bool isShippedLoginPage(const std::string& pageFile) {
    if (pageFile.empty()) return false;
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::weakly_canonical(pageFile, ec);
    if (ec) return false;
    for (const std::filesystem::path& shipped : {loginPageFile(), loginPageFile().parent_path() / "Register.xml"}) {
        const std::filesystem::path known = std::filesystem::weakly_canonical(shipped, ec);
        if (!ec && known == file) return true;
    }
    return false;
}

std::shared_ptr<ZELogin> pendingLogin() {
    return pendingLoginSlot().lock();
}

void setPendingLogin(const std::shared_ptr<ZELogin>& login) {
    pendingLoginSlot() = login;
}

std::shared_ptr<ZELogin> ZELogin::instance() {
    static std::shared_ptr<ZELogin> shared = std::make_shared<ZELogin>();
    return shared;
}

// Each check relies on the one before it: the file exists, it parses, its root is a page, and then
// its widgets have classes. The returned text is meant for the log; nullopt means the page can be
// built.
std::optional<std::string> ZELogin::pageProblem(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return "missing " + file.string();
    std::string error;
    auto doc = platform::XMLDocument::load(file, &error);
    if (!doc) return "ill-formed " + file.string() + ": " + error;
    auto root = doc->root();
    if (!root || root.name() != "page") return "no page in " + file.string();
    registerAllClasses();  // a class is known once registered
    return missingWidget(root);
}

std::optional<int64_t> ZELogin::runLoginPage() {
    if (auto problem = pageProblem(loginPageFile())) {
        HXLOG_AS("ZELogin", nullptr, "the login page cannot be built ({}): the compiled form instead", *problem);
        return std::nullopt;
    }
    auto self = instance();
    // The controller is shared between runs, so a result left by an earlier dialog would otherwise
    // be returned for this one.
    self->result = 0;
    auto dialogs = browser::ZEDialogMgr::defaultCenter();
    auto dialog = dialogs->createDialog(kPageUrl, nullptr);
    if (!dialog) return std::nullopt;
    const int64_t code = dialog->show();
    // A code of -1 alone is ambiguous: it counts as a failed show only when the dialog has no
    // current page either. This has to be read before the dialog is removed below.
    const bool shown = code != -1 || dialog->curPage();
    if (auto key = dialogs->findKey(*dialog)) dialogs->removeDialog(*key);
    if (!shown) return std::nullopt;
    // The controller outlives the dialog, so its timer callbacks must be stopped here or they
    // would go on after the page has closed.
    shell::ZETimer::instance().removeObject(self.get());
    return self->result;
}

// Clears the state of a login but keeps the collaborators that were set: the connection, servers,
// config, start tasks and opener.
void ZELogin::reset() {
    account.clear();
    password.clear();
    serverindex = -1;
    savePassword = autologin = false;
    useProxy = false;
    result = 0;
    mustBeDoneTaskAllDone = false;
    nConnectStatus = 0;
    loginServerIndex = -1;
    connectTimeOut = 0;
    isUserCancel = false;
    stringLoginInfomation.clear();
    given_.reset();
    saveNextLogin_ = true;
    // Disarms a fallback that is still scheduled: it captured the old number, finds a different
    // one and returns.
    ++attempt_;
    shell::ZETimer::instance().removeObject(this);
    if (auto* c = connection()) c->unRegisterConnectNotifyEvent(this);
    if (pendingLogin().get() == this) setPendingLogin(nullptr);
}

// shared_from_this needs the object to be owned by a shared_ptr, so a ZELogin must be made as
// instance() does, not on the stack.
std::shared_ptr<ZELogin> ZELogin::self() {
    return std::static_pointer_cast<ZELogin>(shared_from_this());
}

// A connection that was set wins over the process's own one. Both can be null, which is why
// callers test the result.
connection::ZHFCConnectStatus* ZELogin::connection() const {
    return connection_ ? connection_ : shell::state().SharedConnectStatus;
}

shell::ZELoginServers& ZELogin::servers() {
    // The list is made once and then kept, so an index means the same server in SaveUserLoginInfo
    // and in connectZSDB.
    if (!servers_)
        servers_ = std::make_shared<shell::ZELoginServers>(shell::ZELoginServers::defaultZELoginServers());
    return *servers_;
}

shell::ZELoginConfig& ZELogin::config() {
    if (!config_) config_ = shell::ZELoginConfig::sharedLoginConfig();
    return *config_;
}

void ZELogin::setLoginConfig(std::shared_ptr<shell::ZELoginConfig> c) {
    config_ = std::move(c);
}

// The arguments go into the script as they are, so each text must pass through jsonText first. An
// empty argument string gives a plain call such as "onloginsucceed()".
void ZELogin::callPage(const std::string& name, const std::string& arguments) {
    executeScript(name + "(" + arguments + ")");
}

// ---- settings

void ZELogin::initUserLoginInfo() {
    auto last = config().getLastLoginInfo();
    // Values given at launch win over the saved ones. With neither, the fields keep their current
    // values, and the page is told those.
    if (given_) {
        // The page logs in by itself with what the launch was given, once.
        account = given_->account;
        password = given_->password;
        autologin = true;
        savePassword = given_->remember;
        // Without remember this makes the next doLogin skip SaveUserLoginInfo, so the given
        // account does not reach the config.
        saveNextLogin_ = given_->remember;
        given_.reset();
    } else if (last) {
        account = last->userName.value_or("");
        if (auto user = config().getUserLoginItem(account)) {
            autologin = user->isAutoLogin;
            savePassword = user->isSavePassword;
            useProxy = user->isUseProxy;
            password = savePassword ? user->password.value_or("") : std::string();
        } else {
            autologin = savePassword = false;
            useProxy = false;
            password.clear();
        }
    }
    // The page shows that a password is kept, never what it is.
    callPage("initLoginInfo", std::to_string(int(autologin)) + "," + std::to_string(int(savePassword)) + "," +
                                  jsonText(account) + "," + jsonText(password.empty() ? "" : kPasswordMask));
}

void ZELogin::SaveUserLoginInfo() {
    auto last = config().getLastLoginInfo();
    last->userName = account;
    // A serverindex of -1 means automatic choice. The name saved below is then that of server 0,
    // since the index is raised to 0 for the lookup.
    last->isAutoSelectServer = serverindex == -1;
    if (auto server = servers().getLoginServerItemForIndex(serverindex < 0 ? 0 : serverindex))
        last->serverName = server->serverName;
    auto user = config().getUserLoginItem(account);
    if (!user) user = std::make_shared<shell::ZEUserLoginItem>();
    // With savePassword off an empty text is stored, which also wipes a password kept by an
    // earlier login of the same account.
    user->password = savePassword ? password : std::string();
    user->userName = account;
    user->isAutoLogin = autologin;
    user->isSavePassword = autologin || savePassword;
    user->isUseProxy = false;
    // A new account is remembered even when its password is not kept.
    config().addUserKeepingNoPassword(user);
    config().saveToFile();
}

// ---- logging in

void ZELogin::doLogin() {
    // The next connection carries a login, not a sign-up request.
    ZERegister::endBorrowing();
    if (auto* c = connection()) {
        // Dropping the old registration first keeps a repeated doLogin from registering this
        // object twice. The callbacks hold weak pointers, so the connection does not keep the
        // controller alive.
        c->unRegisterConnectNotifyEvent(this);
        c->beginLogin();
        std::weak_ptr<ZELogin> weak = self();
        c->registerConnectNotifyEvent(
            self(),
            [weak] {
                if (auto l = weak.lock()) l->OnConnected();
            },
            [weak](int32_t code, const std::string& text) {
                if (auto l = weak.lock()) l->OnDisconnected(code, text);
            });
    }
    shell::ZETimer::instance().removeObject(this);
    // The same script call starts and cancels: idle (0 or -1) begins a login, and connecting (1)
    // ends it. The page's button text is switched to match in both cases.
    if (nConnectStatus == 0 || nConnectStatus == -1) {
        if (saveNextLogin_) SaveUserLoginInfo();
        // The flag lasts for one login; after that, saving is the rule again.
        saveNextLogin_ = true;
        loginServerIndex = serverindex;
        connectZSDB(serverindex, account, password);
        shell::ZETimer::instance().addObjectCallback(self(), &ZELogin::doTimeOut, 1000, "doTimeOut");
        callPage("onloginstate", jsonText("取消登录"));
    } else if (nConnectStatus == 1) {
        nConnectStatus = 0;
        disconnectZSDB();
        callPage("onloginstate", jsonText("登  录"));
        callPage("onresultmessage", jsonText(""));
    }
}

void ZELogin::connectZSDB(int64_t index, const std::string& user, const std::string& pass) {
    auto proxy = config().getProxySettings();
    int64_t kind = 0;
    std::string address, proxyUser, proxyPassword;
    if (proxy && proxy->isProxyEnable) {
        address = proxy->proxyHost.value_or("") + ":" + proxy->proxyPort.value_or("");
        proxyUser = proxy->proxyUserName.value_or("");
        proxyPassword = proxy->proxyPassword.value_or("");
        // Kind 0 means no proxy, a proxyType of 0 becomes kind 1, and any other type becomes 2.
        // The address is joined as "host:port".
        kind = proxy->proxyType == 0 ? 1 : 2;
    }
    if (auto* c = connection()) {
        // The manager tries the servers this run lists, so that the indexes agree.
        std::vector<connection::ZHFCConnectStatus::ServerItem> items;
        for (const auto& server : servers().serverlist) items.push_back({server->ip, server->port});
        // The list goes in before connectFromIndex because the index refers to it. The automatic
        // count is raised to at least 1, and an empty list leaves the connection's own servers in
        // place.
        if (!items.empty()) c->setServerList(items, std::max<int64_t>(1, servers().getAutoSelectServerCount()));
        c->setAccount(user, pass, kind, address, proxyUser, proxyPassword);
        c->connectFromIndex(index);
    }
    nConnectStatus = 1;
    isUserCancel = false;
}

void ZELogin::disconnectZSDB() {
    // Set on every disconnect made through here, including the one after a failure; connectZSDB
    // clears it for the next attempt. Status 0 is what lets doLogin start again.
    isUserCancel = true;
    nConnectStatus = 0;
    if (auto* c = connection()) {
        c->endLogin();
        c->disconnectZSDB();
    }
    connectTimeOut = 0;
}

// Despite its name, this gives up no login: a tick counts, asks for a redraw and stops the timer
// once the connection reports that it is disconnected.
void ZELogin::doTimeOut() {
    HXLOG("connect_debug: login timeout");
    ++connectTimeOut;
    setNeedsDisplay(true);
    if (auto* c = connection(); c && c->bDisconnect()) shell::ZETimer::instance().removeObject(this);
}

void ZELogin::OnDisconnected(int32_t code, const std::string& text) {
    // These three codes produce no message and leave the state as it is; other codes are treated
    // as login failures.
    if (code == 0 || code == 254 || code == 255) return;
    stringLoginInfomation = "您登录失败，原因是“" + text + "”（后台错误码：" + std::to_string(code) + "）";
    HXLOG("connect_debug: {}", stringLoginInfomation);
    auto& timer = shell::ZETimer::instance();
    // The waiting tick is replaced by a one-time alert. Going through the timer means that
    // disconnecting and unregistering happen after this notification has returned, not inside it.
    timer.removeObject(this);
    timer.addObjectCallback(self(), &ZELogin::PopupInfomationAlert, 100, "PopupInfomationAlert");
}

void ZELogin::PopupInfomationAlert() {
    // Removing the timer first makes this run once. The disconnect then returns the state to idle,
    // so the user can try again when the message appears.
    shell::ZETimer::instance().removeObject(this);
    disconnectZSDB();
    if (auto* c = connection()) c->unRegisterConnectNotifyEvent(this);
    connectTimeOut = 0;
    callPage("onresultmessage", jsonText(stringLoginInfomation));
}

void ZELogin::OnConnected() {
    nConnectStatus = 2;
    // From here on a dropped connection is no longer reported as a login failure on this page.
    if (auto* c = connection()) c->unRegisterConnectNotifyEvent(this);
    // Leaving here means that no start task runs and the page is not told of a success.
    if (isForceUpgrade()) {
        popForceUpgradeView();
        return;
    }
    mustBeDoneTaskAllDone = false;
    // The flag and the slot must be set before the tasks start, because a task that finishes at
    // once needs to find this login waiting.
    setPendingLogin(self());
    if (startTasks_) {
        startTasks_();
    } else {
        browser::ZEFileManager& files = browser::ZEFileManager::defaultZeFileManager();
        files.copyBaseFiles();
        files.doBaseTask([](const std::string&) { mustBeDoneTaskCallBack(); });
    }
    std::weak_ptr<ZELogin> weak = self();
    // The number ties the fallback to this acceptance. If it was scheduled as 3 and a reset or
    // another acceptance has raised attempt_ to 4, it does nothing; it also does nothing once the
    // tasks have finished.
    const uint64_t attempt = ++attempt_;
    platform::RunLoop::main().after(kFallbackMs, [weak, attempt] {
        auto l = weak.lock();
        if (!l || l->attempt_ != attempt || l->mustBeDoneTaskAllDone) return;
        l->finishWaiting();
    });
}

void ZELogin::closeLoginAndContinue() {
    // Tasks that end after the fallback has fired stop here, so the page is not told twice.
    if (mustBeDoneTaskAllDone) return;
    browser::ZEFileManager& files = browser::ZEFileManager::defaultZeFileManager();
    --files.mustBeDoneTaskNumber;
    // With 3 tasks outstanding, the calls leave 2, 1 and 0, and the third one goes on to
    // finishWaiting.
    if (files.mustBeDoneTaskNumber >= 1) return;
    finishWaiting();
}

void ZELogin::finishWaiting() {
    // Set first, since both ways into this method test the flag. The slot is cleared only if it
    // still holds this login, so another waiting one is left alone.
    mustBeDoneTaskAllDone = true;
    if (pendingLogin().get() == this) setPendingLogin(nullptr);
    shell::ZETimer::instance().removeObject(this);
    callPage("onloginsucceed");
}

// ---- sign-up and reset

void ZELogin::doRegister(const std::string& mobile) {
    registerAndLogIn("1", mobile);
}

void ZELogin::doResetpassword(const std::string& mobile) {
    registerAndLogIn("2", mobile);
}

void ZELogin::registerAndLogIn(const std::string& mode, const std::string& mobile) {
    // A dialog that does not succeed leaves the account and password as they were. Otherwise the
    // new credentials replace them and log in at once, with doLogin first ending the use of the
    // connection for sign-up.
    if (!ZERegister::runDialog(mode, mobile)) return;
    auto reg = ZERegister::instance();
    account = reg->mobile;
    password = reg->password;
    doLogin();
}

// ---- the force-upgrade layer

void ZELogin::createForceUpgradeView() {
    auto p = page();
    auto window = p ? p->window() : nullptr;
    auto content = window ? window->contentView() : nullptr;
    // One cover at a time: forceUpgradeView_ is weak and the parent view owns the cover, so a new
    // one can be made after the old one has been destroyed.
    if (!content || forceUpgradeView_.lock()) return;
    std::weak_ptr<ZELogin> weak = self();
    auto cover = makeForceUpgradeCover(content->bounds(), [weak] {
        if (auto l = weak.lock()) l->doForceUpgrade();
    });
    content->addSubview(cover);
    forceUpgradeView_ = cover;
}

void ZELogin::changeForceUpgradeViewFrame() {
    if (auto cover = forceUpgradeView_.lock()) layoutForceUpgradeCover(*cover, bounds());
}

void ZELogin::popForceUpgradeView() {
    createForceUpgradeView();
    // The page is disabled even when no cover could be made, for instance without a window.
    if (auto p = page()) disableControls(*p);
    // This strong pointer keeps the cover alive between its removal from the parent and its return
    // as the topmost child.
    auto cover = forceUpgradeView_.lock();
    if (!cover) return;
    if (auto parent = cover->superview()) {
        // The cover lies above the page.
        cover->removeFromSuperview();
        parent->addSubview(cover);
        layoutForceUpgradeCover(*cover, parent->bounds());
    }
    cover->setHidden(false);
}

void ZELogin::doForceUpgrade() {
    // The frame:: prefix selects the free function; without it the method would hide that function
    // by name.
    frame::doForceUpgrade(opener_);
}

// Seconds since local midnight, not a timestamp: 01:02:03 gives 3600 + 120 + 3 = 3723, and the
// value starts again at 0 each day.
int64_t ZELogin::getCurrentTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return int64_t(local.tm_hour) * 3600 + int64_t(local.tm_min) * 60 + local.tm_sec;
}

void ZELogin::onClose() {
    // Timers go first, so that no tick reaches the controller while its page is closing.
    shell::ZETimer::instance().removeObject(this);
    doClose();
}

void ZELogin::doClose() {
    if (auto p = std::dynamic_pointer_cast<page::ZEUIPage>(page())) p->close(0);
}

}  // namespace frame
