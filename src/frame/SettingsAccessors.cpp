// The user's settings, process-wide objects, build flags and the application's menu commands as page
// scripts reach them through "cwindow". Every setting written here is kept across runs.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "cells/CellSupport.h"
#include "frame/AppDelegate.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEItemCommand.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/foundation/XMLDocument.h"
#include "shell/ShellPaths.h"
#include "shell/ShellState.h"
#include "shell/ZEAppSession.h"
#include "shell/ZELoginConfig.h"

namespace frame {

namespace {

shell::ZEAppSession& session() {
    return shell::ZEAppSession::defaultSession();
}

// Session items written in this file all pass through here; the true is what has them kept across
// runs.
void store(const char* key, const std::string& value) {
    session().setSessionItem(key, value, true);
}

// An absent, empty or unreadable item counts as 0, and so does a number too large for 64 bits,
// since stoll throws for it. Parsing stops at the first character that does not fit: "12px" gives
// 12, "px" gives 0.
int64_t integerItem(const char* key) {
    auto text = session().getSessionItem(key);
    if (!text || text->empty()) return 0;
    try {
        return std::stoll(*text);
    } catch (...) {
        return 0;
    }
}

bool boolItem(const char* key) {
    auto text = session().getSessionItem(key);
    return text && platform::boolValue(*text);
}

}  // namespace

// The namespace qualifier is needed: without it the name would find this member, which would call
// itself without end.
void ZECommonFunction::switchColorScheme(int64_t n) {
    frame::switchColorScheme(n);
}

// A saved item wins as soon as it exists, even if it is empty or unreadable, which then gives 0.
// The shell state's scheme answers only while nothing is saved.
int64_t ZECommonFunction::getCurrentColorScheme() const {
    if (!session().getSessionItem("ColorScheme")) return shell::state().CurrentColorScheme;
    return integerItem("ColorScheme");
}

void ZECommonFunction::switchTimeZone(const std::string& zone) {
    store("timeZone", zone);
}

int64_t ZECommonFunction::getZoomstep() const {
    return integerItem("zoomstep");
}

void ZECommonFunction::setZoomstep(int64_t step) {
    store("zoomstep", std::to_string(step));
}

bool ZECommonFunction::getOpenLastTabsOnStart() const {
    return boolItem("openLastTabsOnStart");
}

void ZECommonFunction::setOpenLastTabsOnStart(bool on) {
    store("openLastTabsOnStart", on ? "true" : "false");
}

bool ZECommonFunction::getCloseButtonOnLeft() const {
    return boolItem("bCloseButtonOnLeft");
}

// The shell state holds its own copy of this flag, so both must be set or its readers would keep
// the old side.
void ZECommonFunction::setCloseButtonOnLeft(bool on) {
    store("bCloseButtonOnLeft", on ? "true" : "false");
    shell::state().CloseButtonOnLeft = on;
}

// No mode means "auto", and letter case does not matter. Everything else is stored as "manual":
// "AUTO" becomes "auto", while "fixed" and an empty string become "manual".
void ZECommonFunction::setTabManageMode(const std::optional<std::string>& mode) {
    std::string m = mode.value_or("auto");
    std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return std::tolower(c); });
    store("tabManageMode", m == "auto" ? "auto" : "manual");
}

namespace {

// The cells read the user's rise-and-fall colour type for every cell they fill: the session's item is
// read again only after the session changed.
class SessionCellSettings : public cells::CellUserSettings {
  public:
    // The change count is taken before the item is read, and any difference from the remembered
    // count forces a new read. With the count at 7 on the first call, later calls return the kept
    // value until the count moves on.
    int64_t riseFallColorType() const override {
        const uint64_t now = session().changeCount();
        if (!riseFallRead_ || now != riseFallAt_) {
            riseFall_ = integerItem("risefallcolortype");
            riseFallAt_ = now;
            riseFallRead_ = true;
        }
        return riseFall_;
    }
    int64_t languageType() const override { return 0; }

  private:
    mutable int64_t riseFall_ = 0;
    mutable uint64_t riseFallAt_ = 0;
    // Tells "never read" apart from "read at count 0", as both counts may be 0 at the first call.
    mutable bool riseFallRead_ = false;
};

}  // namespace

void ZECommonFunction::installCellSettings() {
    cells::installCellUserSettings(std::make_shared<SessionCellSettings>());
}

int64_t ZECommonFunction::getRiseFallColorType() const {
    return integerItem("risefallcolortype");
}

// The type is stored first, so that switching to the current scheme again runs with the new type
// already in the session.
void ZECommonFunction::setRiseFallColorType(int64_t type) {
    store("risefallcolortype", std::to_string(type));
    switchColorScheme(shell::state().CurrentColorScheme);
}

std::shared_ptr<platform::Object> ZECommonFunction::getItemCommand() const {
    return ZEItemCommand::getInstance();
}

// The order of the branches matters: those above the window check work with no main window open,
// those below it use the window unchecked. A new command that needs a window belongs below.
// Unknown commands do nothing.
void ZECommonFunction::relay(const std::string& command) {
    auto window = activeMainWindow();
    if (command == "newWindow") {
        if (auto app = frame::AppDelegate::shared()) app->doCreateWindow();
    } else if (command == "about") {
        frame::AppDelegate::doSystemAbout();
    } else if (command == "quit") {
        if (auto app = frame::AppDelegate::shared()) app->requestQuit();
    } else if (command == "switchMenu") {
        // No system status bar here: the menus stay in the title bars.
        HXLOG("doSwitchSystemMenu: the menus stay in the title bars");
    } else if (command == "reloadPage") {
        reloadPage();
    } else if (!window) {
        return;
    } else if (command == "newTab") {
        window->doNewTabView();
    } else if (command == "nextTab") {
        window->doNextTab();
    } else if (command == "preTab") {
        window->doPreveTab();
    } else if (command == "closeTab") {
        window->doCloseCurrentTab();
    } else if (command == "setDragTab") {
        window->doCanDraggingTab(nullptr);
    } else if (command == "enterFullScreen") {
        window->doEnterFullScreen();
    } else if (command == "doShowMainWindowToolMenuItem") {
        window->doShowToolMenuItem(true);
    } else if (command == "doGoHomePage") {
        if (auto main = window->mainView()) main->doNewTabHomeView();
    }
}

// ---- the login configuration and the updater's switch

namespace {

// Null when there is no last login or it carries no user name, so callers must test the result.
std::shared_ptr<shell::ZEUserLoginItem> lastUserItem() {
    shell::ZELoginConfig& config = shell::ZELoginConfig::defaultLoginConfig();
    auto last = config.getLastLoginInfo();
    if (!last || !last->userName) return nullptr;
    return config.getUserLoginItem(*last->userName);
}

std::filesystem::path upgradeSettingsPath() {
    return shell::resourceFolder() / "upgrade" / "upgrade.xml";
}

// The one UpgradeInfo/IsAutoUpgrade element of the settings document, or none.
platform::XMLElement upgradeSwitch(const platform::XMLDocument& doc) {
    // Exactly one element is accepted at each level. None or several give an empty element, on
    // which the getter answers true and the setter writes nothing.
    auto info = doc.root().children("UpgradeInfo");
    if (info.size() != 1) return {};
    auto value = info[0].children("IsAutoUpgrade");
    return value.size() == 1 ? value[0] : platform::XMLElement();
}

}  // namespace

// With no remembered user the answer is true; otherwise the user's own flag decides.
bool ZECommonFunction::getIsAutoLogin() const {
    auto item = lastUserItem();
    return !item || item->isAutoLogin;
}

// Pages call this: they may turn auto-login off, only the login dialog turns it on.
void ZECommonFunction::setIsAutoLogin(bool on) {
    auto item = lastUserItem();
    if (!item) return;
    // Only a change from off to on is refused. Passing true while auto-login is already on goes
    // through and saves the same value again.
    if (on && !item->isAutoLogin) {
        HXLOG("saved logins: a page may not call setIsAutoLogin with true; refused (the login dialog sets it)");
        return;
    }
    item->isAutoLogin = on;
    shell::ZELoginConfig::defaultLoginConfig().saveToFile();
}

// A missing file or switch counts as on, but a switch whose text is no number counts as off. So
// "0" and "abc" give false, "1" and "2" give true.
bool ZECommonFunction::getIsAutoUpgrade() const {
    auto doc = platform::XMLDocument::load(upgradeSettingsPath());
    if (!doc) return true;
    auto value = upgradeSwitch(*doc);
    if (!value) return true;
    try {
        return std::stoll(value.text()) != 0;
    } catch (...) {
        return false;
    }
}

void ZECommonFunction::setIsAutoUpgrade(bool on) {
    // The file ships with the application; without it nothing is written.
    const auto path = upgradeSettingsPath();
    auto doc = platform::XMLDocument::load(path);
    if (!doc) return;
    auto value = upgradeSwitch(*doc);
    if (!value) return;
    // The loaded document is edited and saved whole, so its other elements go back to the file
    // with it.
    value.setText(on ? "1" : "0");
    doc->save(path);
}

// The date is the last write time of the running executable, found through Linux's /proc, so
// copying the binary anew can change it. A failure gives an empty string instead of an exception.
std::string ZECommonFunction::getAppBuildDate() {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time("/proc/self/exe", ec);
    if (ec) return {};
    // The file clock may count from another epoch, so the time is converted to system time before
    // formatting. No time zone is applied: the day is the UTC one.
    const auto system = std::chrono::file_clock::to_sys(written);
    return fmt::format("{:%Y-%m-%d}", std::chrono::floor<std::chrono::seconds>(system));
}

}  // namespace frame
