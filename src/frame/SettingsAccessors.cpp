// The user's settings, process-wide objects, build flags and the application's menu commands as page
// scripts reach them through "cwindow". Every setting written here is kept across runs.
#include <algorithm>
#include <cctype>

#include "frame/AppDelegate.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEItemCommand.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/Text.h"
#include "shell/ShellState.h"
#include "shell/ZEAppSession.h"

namespace {

ZEAppSession& session() {
    return ZEAppSession::defaultSession();
}

void store(const char* key, const std::string& value) {
    session().setSessionItem(key, value, true);
}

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

void ZECommonFunction::switchColorScheme(int64_t n) {
    frame::switchColorScheme(n);
}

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

void ZECommonFunction::setCloseButtonOnLeft(bool on) {
    store("bCloseButtonOnLeft", on ? "true" : "false");
    shell::state().CloseButtonOnLeft = on;
}

void ZECommonFunction::setTabManageMode(const std::optional<std::string>& mode) {
    std::string m = mode.value_or("auto");
    std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return std::tolower(c); });
    store("tabManageMode", m == "auto" ? "auto" : "manual");
}

int64_t ZECommonFunction::getRiseFallColorType() const {
    return integerItem("risefallcolortype");
}

void ZECommonFunction::setRiseFallColorType(int64_t type) {
    store("risefallcolortype", std::to_string(type));
    switchColorScheme(shell::state().CurrentColorScheme);
}

std::shared_ptr<platform::Object> ZECommonFunction::getItemCommand() const {
    return ZEItemCommand::getInstance();
}

void ZECommonFunction::relay(const std::string& command) {
    auto window = activeMainWindow();
    if (command == "newWindow") {
        if (auto app = frame::AppDelegate::shared()) app->doCreateWindow();
    } else if (command == "about") {
        frame::AppDelegate::doSystemAbout();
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
