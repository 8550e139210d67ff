// The shell's objects as page scripts reach them: every method under the text of its selector up to
// the first colon. Paths that scripts pass go through the one file rule; a saved password is never
// handed to a script, and the saved logins only lose what they keep through a script: turning on a
// remembered password or auto-login, a password, an account, a server or a proxy choice are the login
// dialog's alone (pages of the library and web pages are not the user's hand).

#include "platform/AppLog.h"
#include "platform/FileAccess.h"
#include "platform/object/ClassBuilder.h"
#include "shell/ShellPaths.h"
#include "shell/ZEAppSession.h"
#include "shell/ZELoginConfig.h"

namespace shell {

HX_CLASS(ZEAppSession) {
    c.declare({
        method("setSessionItem:withValue:withSerialize:", &ZEAppSession::setSessionItem),
        method("getSessionItem:",
               [](ZEAppSession& s, const std::string& name) { return s.getSessionItem(name); }),
        method("removeSessionItem:", &ZEAppSession::removeSessionItem),
        // The store may write its own file, which is kept from every other writer.
        method("serializeSessionInfo:",
               [](ZEAppSession& s, const std::string& path) {
                   auto file = platform::FileAccess::resolve(
                       path, platform::FileAccess::Use::kWrite, "serializeSessionInfo",
                       shell::userFolder() / "serialize/appsession.xml");
                   return file && s.serializeSessionInfo(file->string());
               }),
        method("unserializeSessionInfo:",
               [](ZEAppSession& s, const std::string& path) {
                   auto file = platform::FileAccess::resolve(path, platform::FileAccess::Use::kRead,
                                                             "unserializeSessionInfo");
                   return file && s.unserializeSessionInfo(file->string());
               }),
    });
}

namespace {

// One line for each refused change; the record stays as it is.
void refuseLoginChange(const char* method) {
    HXLOG_AS("ZELoginConfig", nullptr, "saved logins: a page may not call {}; refused (the login dialog sets it)", method);
}

}  // namespace

HX_CLASS(ZEUserLoginItem) {
    c.declare({
        method("userName", [](ZEUserLoginItem& u) { return u.userName; }),
        method("setUserName:", [](ZEUserLoginItem&, std::optional<std::string>) { refuseLoginChange("setUserName"); }),
        // No reader of the password: the login controller fills the form natively. A page may only
        // forget it.
        method("setPassword:",
               [](ZEUserLoginItem& u, std::optional<std::string> v) {
                   if (v && !v->empty()) return refuseLoginChange("setPassword");
                   u.password = std::string();
               }),
        method("isSavePassword", [](ZEUserLoginItem& u) { return u.isSavePassword; }),
        method("setIsSavePassword:",
               [](ZEUserLoginItem& u, bool v) {
                   if (v && !u.isSavePassword) return refuseLoginChange("setIsSavePassword");
                   u.isSavePassword = v;
               }),
        method("isAutoLogin", [](ZEUserLoginItem& u) { return u.isAutoLogin; }),
        method("setIsAutoLogin:",
               [](ZEUserLoginItem& u, bool v) {
                   if (v && !u.isAutoLogin) return refuseLoginChange("setIsAutoLogin");
                   u.isAutoLogin = v;
               }),
        method("isUseProxy", [](ZEUserLoginItem& u) { return u.isUseProxy; }),
        method("setIsUseProxy:", [](ZEUserLoginItem&, bool) { refuseLoginChange("setIsUseProxy"); }),
    });
}

HX_CLASS(ZELastLoginInfo) {
    c.declare({
        method("userName", [](ZELastLoginInfo& l) { return l.userName; }),
        method("setUserName:", [](ZELastLoginInfo&, std::optional<std::string>) { refuseLoginChange("setUserName"); }),
        method("loginTime", [](ZELastLoginInfo& l) { return l.loginTime; }),
        method("serverName", [](ZELastLoginInfo& l) { return l.serverName; }),
        method("setServerName:", [](ZELastLoginInfo&, std::optional<std::string>) { refuseLoginChange("setServerName"); }),
        method("isAutoSelectServer", [](ZELastLoginInfo& l) { return l.isAutoSelectServer; }),
        method("setIsAutoSelectServer:",
               [](ZELastLoginInfo&, bool) { refuseLoginChange("setIsAutoSelectServer"); }),
    });
}

// The proxy record exposes nothing to scripts, so getProxySettings stays native.
HX_CLASS(ZELoginConfig) {
    c.declare({
        method("getLastLoginInfo", &ZELoginConfig::getLastLoginInfo),
        method("getUserLoginItem:", &ZELoginConfig::getUserLoginItem),
        method("addUser:",
               [](ZELoginConfig&, const std::shared_ptr<ZEUserLoginItem>&) {
                   refuseLoginChange("addUser");
                   return false;
               }),
        method("saveToFile", &ZELoginConfig::saveToFile),
    });
}

}  // namespace shell
