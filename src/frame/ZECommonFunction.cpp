/*
 * Builds the table of operations that scripts call on the shared ZECommonFunction, and fills a
 * script context with the globals through which they reach it and its companion services. The
 * shared instance lives in one static slot: sharedInstance creates it on demand, while registering
 * the globals only looks into the slot. For that reason the instance has to exist before a context
 * is set up, or the context gets no "cwindow". The object also owns a script context of its own,
 * made on first use with the page script file run in it.
 */
#include "frame/ZECommonFunction.h"

#include "browser/ZEUpdate.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "browser/ScriptObjects.h"
#include "browser/ZEBrowserRegistry.h"
#include "browser/ZEDialogMgr.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEUIInnerBrowser.h"
#include "chart/ZEFormulas.h"
#include "frame/SessionScriptObject.h"
#include "frame/ZELogin.h"
#include "frame/ZERegister.h"
#include "frame/ZEItemCommand.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUserActionRecord.h"
#include "login/ZESystemInfo.h"
#include "platform/AppLog.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/Image.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Dictionary.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Alert.h"
#include "shell/ShellPaths.h"
#include "shell/ZEAppSession.h"
#include "shell/ZELoginConfig.h"
#include "shell/ZETimer.h"

namespace frame {

namespace {

// The application's icon files, the one in use last.
constexpr const char* kIconFiles[] = {"AppIcon.png"};

// Copies the parsed parameters into a dictionary that can be handed to a script; an address
// without parameters gives an empty dictionary, not a null value.
platform::Dictionary paramTable(const pageurl::URLParams& params) {
    platform::Dictionary out;
    for (const auto& [key, value] : params) out.setObject(platform::Value(value), key);
    return out;
}

}  // namespace

// Every instance operation is offered to scripts under its name up to the first colon; class
// operations are not.
HX_CLASS(ZECommonFunction) {
    // Member functions are bound directly where their signature suits. A lambda stands where the
    // operation is a class operation, belongs to another object or needs its result converted.
    c.declare({
        method("log:", &ZECommonFunction::log),
        method("alert:", &ZECommonFunction::alert),
        method("getTabManageMode", &ZECommonFunction::getTabManageMode),
        method("navigate:", &ZECommonFunction::navigate),
        method("asyncNavigate:", &ZECommonFunction::asyncNavigate),
        method("gotoHomePage", &ZECommonFunction::gotoHomePage),
        method("preprocessURL:", &ZECommonFunction::preprocessURL),
        method("splitUrl:",
               [](const ZECommonFunction&, const std::string& text) {
                   // The names go through JSON to become a script value; when splitUrl yields
                   // none, the script receives a null value instead of an empty list.
                   auto names = ZECommonFunction::splitUrl(text);
                   return names ? platform::valueFromJson(platform::Json(*names)) : platform::Value();
               }),
        method("newDialog:", &ZECommonFunction::newDialog),
        method("doCommandFromKeysprit:withParameter:", &ZECommonFunction::doCommandFromKeysprit),
        method("switchColorScheme:", &ZECommonFunction::switchColorScheme),
        method("getCurrentColorScheme", &ZECommonFunction::getCurrentColorScheme),
        method("switchTimeZone:", &ZECommonFunction::switchTimeZone),
        method("getZoomstep", &ZECommonFunction::getZoomstep),
        method("setZoomstep:", &ZECommonFunction::setZoomstep),
        method("getOpenLastTabsOnStart", &ZECommonFunction::getOpenLastTabsOnStart),
        method("setOpenLastTabsOnStart:", &ZECommonFunction::setOpenLastTabsOnStart),
        method("getCloseButtonOnLeft", &ZECommonFunction::getCloseButtonOnLeft),
        method("setCloseButtonOnLeft:", &ZECommonFunction::setCloseButtonOnLeft),
        method("setTabManageMode:", &ZECommonFunction::setTabManageMode),
        method("getRiseFallColorType", &ZECommonFunction::getRiseFallColorType),
        method("setRiseFallColorType:", &ZECommonFunction::setRiseFallColorType),
        method("getItemCommand", &ZECommonFunction::getItemCommand),
        method("getIsAutoLogin", &ZECommonFunction::getIsAutoLogin),
        method("setIsAutoLogin:", &ZECommonFunction::setIsAutoLogin),
        method("getIsAutoUpgrade", &ZECommonFunction::getIsAutoUpgrade),
        method("setIsAutoUpgrade:", &ZECommonFunction::setIsAutoUpgrade),
        method("getLoginConfig",
               [](const ZECommonFunction&) {
                   // The script gets the shared object itself, not a copy, so what it changes
                   // there is seen by the rest of the application. The cast to the base class
                   // gives the binding one common return type.
                   return std::static_pointer_cast<platform::Object>(
                       shell::ZELoginConfig::sharedLoginConfig());
               }),
        method("getVersion", [](const ZECommonFunction&) { return login::ZESystemInfo::getVersion(); }),
        method("getBuildVersion", [](const ZECommonFunction&) { return login::ZESystemInfo::getBuildVersion(); }),
        method("getAppBuildDate",
               [](const ZECommonFunction&) { return ZECommonFunction::getAppBuildDate(); }),
        // No separate updater here: the check asks the update feed, or says that none is configured.
        method("doCheckUpdate",
               [](const ZECommonFunction&) { browser::ZEUpdate::defaultUpdate()->checkForUpdateByUser(); }),
        method("isAppRunning:", [](const ZECommonFunction&, const std::string&) { return false; }),
        method("setTouchBar", [](const ZECommonFunction&) {}),
        method("getZEAppSession",
               [](const ZECommonFunction&) {
                   return std::static_pointer_cast<platform::Object>(shell::ZEAppSession::sharedSession());
               }),
        method("isAppstoreVersion",
               [](const ZECommonFunction&) { return ZECommonFunction::isAppstoreVersion(); }),
        method("isSingleTabMode",
               [](const ZECommonFunction&) { return ZECommonFunction::isSingleTabMode(); }),
    });
    // These commands take no argument and differ only in the text passed on: calling newTab runs
    // relay("newTab"). Each lambda owns its name as a string, so a further command needs just an
    // entry in this list.
    for (const char* command :
         {"newWindow", "newTab", "nextTab", "preTab", "closeTab", "setDragTab", "enterFullScreen", "about",
          "quit", "switchMenu", "doGoHomePage", "doShowMainWindowToolMenuItem"})
        c.declare({method(command, [name = std::string(command)](ZECommonFunction& f) { f.relay(name); })});
    c.declare({
        method("reloadPage", &ZECommonFunction::reloadPage),
        method("getUserActionRecord",
               [](const ZECommonFunction&) {
                   return std::static_pointer_cast<platform::Object>(
                       ZEUserActionRecord::defaultUserActionRecord());
               }),
        // The stored zoom step and row space, applied to the pages of the active main window.
        method("applyZoomToPages",
               [](const ZECommonFunction&) {
                   // Without an active main view nothing happens. Other main windows are not
                   // touched here, unlike with the zoomPage and adjustRowSpace: operations, which
                   // go through every main view.
                   if (auto main = ZECommonFunction::activeMainView()) {
                       main->zoomPage();
                       main->adjustRowSpace();
                   }
               }),
        method("parseURL:",
               [](const ZECommonFunction& f, const std::string& url) { return paramTable(f.parseURL(url)); }),
    });
    // These add further operations to the same builder, so that scripts find them on the same
    // object as the ones above.
    registerCommonFunctionHelpers(c);
    registerUserDataWrites(c);
    registerWebServices(c);
}

// Returns a reference, so that sharedInstance can fill the slot and registerGlobalScriptObject can
// test it without creating anything. It is empty until the first call of sharedInstance.
std::shared_ptr<ZECommonFunction>& ZECommonFunction::instanceSlot() {
    static std::shared_ptr<ZECommonFunction> shared;
    return shared;
}

std::shared_ptr<ZECommonFunction> ZECommonFunction::sharedInstance() {
    std::shared_ptr<ZECommonFunction>& shared = instanceSlot();
    if (!shared) {
        // The slot is filled before the timer is set up, so code that asks for the instance during
        // that step gets this one and does not make a second. The registration sits inside the
        // test and so happens once, with a period of 1000 milliseconds.
        shared = std::make_shared<ZECommonFunction>();
        // The recently used items go to the server once a second.
        shell::ZETimer::instance().addObjectCallback(shared, &ZECommonFunction::uploadRecently, 1000,
                                                     "uploadRecently");
    }
    return shared;
}

// The returned pointer stays owned by this object; callers must not delete it or keep it beyond
// the object's life.
platform::ScriptContext* ZECommonFunction::scriptObject() {
    if (script_) return script_.get();
    // The member is set before any script runs, so a nested call returns this context instead of
    // building another. It also means that a page script file missing now is not looked for again
    // on later calls.
    script_ = std::make_unique<platform::ScriptContext>();
    // The globals come first because the page script may use them as soon as it is evaluated.
    registerGlobalScriptObject(*script_);
    // A missing page script file gives no text: nothing runs and nothing is reported.
    if (auto path = browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("getJSFilePath")) {
        // Binary mode hands the bytes to the script engine without any translation of line ends.
        std::ifstream in(*path, std::ios::binary);
        if (in) {
            // An empty file sets the fail bit of the text stream, but str() still gives an empty
            // string, so evaluate simply receives no text.
            std::ostringstream text;
            text << in.rdbuf();
            script_->evaluate(text.str(), "pagescript.js");
        }
    }
    return script_.get();
}

// Creates the instance when needed. The reference stays valid after the temporary pointer is gone
// because the static slot holds the object.
ZECommonFunction& ZECommonFunction::getInstance() {
    return *sharedInstance();
}

// Can be applied to any script context, not just the one owned here. Scripts depend on the exact
// global names, so renaming one breaks the pages that use it.
void ZECommonFunction::registerGlobalScriptObject(platform::ScriptContext& context) {
    // The shared instance at this moment; this never creates it.
    if (auto self = instanceSlot())
        context.setGlobal("cwindow", platform::Value(std::static_pointer_cast<platform::Object>(self)));
    // Installs the set of script objects shared between contexts; the calls after it add the
    // session, register, dialog, update, formula and command objects one by one.
    browser::InstallGlobalScriptObjects(context, browser::GlobalScriptObjects::shared());
    context.setGlobal("csession", platform::Value(SessionScriptObject::shared()));
    context.setGlobal(
        "cregister",
        platform::Value(std::static_pointer_cast<platform::Object>(frame::ZERegister::instance())));
    context.setGlobal("cdialogmgr", platform::Value(browser::ZEDialogMgr::defaultCenter()));
    context.setGlobal(
        "zupdate",
        platform::Value(std::static_pointer_cast<platform::Object>(browser::ZEUpdate::defaultUpdate())));
    context.setGlobal("cformulas", platform::Value(chart::ZEFormulas::scriptInstance()));
    context.setGlobal(
        "citemcommand",
        platform::Value(std::static_pointer_cast<platform::Object>(ZEItemCommand::getInstance())));
}

ZECommonFunction::ZECommonFunction() = default;
// Defined here, where platform::ScriptContext is a complete type, as destroying the owned context
// requires.
ZECommonFunction::~ZECommonFunction() = default;

// The list is kept by the browser registry, not by this object. The result holds shared pointers,
// so the hosts in it stay alive as long as the caller keeps the vector.
std::vector<std::shared_ptr<browser::ZEUIInnerBrowser>> ZECommonFunction::findAllBrowser() {
    return browser::liveBrowsers();
}
// Enters the host in the registry that findAllBrowser reads; deleteBrowser is the counterpart.
void ZECommonFunction::addBrowser(browser::ZEUIInnerBrowser& host) {
    browser::addBrowser(host);
}
void ZECommonFunction::deleteBrowser(const browser::ZEUIInnerBrowser& host) {
    browser::deleteBrowser(host);
}

// The script's text is passed as an argument and not as the format, so braces in it are logged as
// they are.
void ZECommonFunction::log(const std::string& text) const {
    // A page script's words: into the log, bounded.
    HXLOG_LIMITED("page scripts", "log: {}", text);
}

// No text means no alert, whereas an empty string still shows one, with an empty message and the
// single button.
void ZECommonFunction::alert(const std::optional<std::string>& text) const {
    if (!text) return;
    platform::Alert alert;
    alert.setMessageText(*text);
    alert.addButtonWithTitle("确定");
    alert.runModal();
}

// "auto" stands in only when the session has no such item; a stored empty string is returned
// unchanged.
std::string ZECommonFunction::getTabManageMode() const {
    return shell::ZEAppSession::sharedSession()->getSessionItem("tabManageMode").value_or("auto");
}

// The image is loaded once and then shared by all callers. A load that gives null is not
// remembered, so the next call tries again.
std::shared_ptr<platform::Image> ZECommonFunction::getAppIcon() {
    static std::shared_ptr<platform::Image> icon;
    // std::end points one past the array, so index -1 is its last entry: with one name in the list
    // that is element 0, "AppIcon.png". A name appended to the list becomes the icon in use.
    if (!icon) icon = platform::Image::fromFile(shell::resourceFolder() / std::end(kIconFiles)[-1]);
    return icon;
}

}  // namespace frame
