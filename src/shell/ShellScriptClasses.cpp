// The shell's objects as page scripts reach them: every method under the text of its selector up to
// the first colon. Paths that scripts pass go through the one file rule; a saved password is never
// handed to a script.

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

HX_CLASS(ZEUserLoginItem) {
    c.declare({
        method("userName", [](ZEUserLoginItem& u) { return u.userName; }),
        method("setUserName:",
               [](ZEUserLoginItem& u, std::optional<std::string> v) { u.userName = std::move(v); }),
        // No reader of the password: the login controller fills the form natively.
        method("setPassword:",
               [](ZEUserLoginItem& u, std::optional<std::string> v) { u.password = std::move(v); }),
        method("isSavePassword", [](ZEUserLoginItem& u) { return u.isSavePassword; }),
        method("setIsSavePassword:", [](ZEUserLoginItem& u, bool v) { u.isSavePassword = v; }),
        method("isAutoLogin", [](ZEUserLoginItem& u) { return u.isAutoLogin; }),
        method("setIsAutoLogin:", [](ZEUserLoginItem& u, bool v) { u.isAutoLogin = v; }),
        method("isUseProxy", [](ZEUserLoginItem& u) { return u.isUseProxy; }),
        method("setIsUseProxy:", [](ZEUserLoginItem& u, bool v) { u.isUseProxy = v; }),
    });
}

HX_CLASS(ZELastLoginInfo) {
    c.declare({
        method("userName", [](ZELastLoginInfo& l) { return l.userName; }),
        method("setUserName:",
               [](ZELastLoginInfo& l, std::optional<std::string> v) { l.userName = std::move(v); }),
        method("loginTime", [](ZELastLoginInfo& l) { return l.loginTime; }),
        method("serverName", [](ZELastLoginInfo& l) { return l.serverName; }),
        method("setServerName:",
               [](ZELastLoginInfo& l, std::optional<std::string> v) { l.serverName = std::move(v); }),
        method("isAutoSelectServer", [](ZELastLoginInfo& l) { return l.isAutoSelectServer; }),
        method("setIsAutoSelectServer:", [](ZELastLoginInfo& l, bool v) { l.isAutoSelectServer = v; }),
    });
}

// The proxy record exposes nothing to scripts, so getProxySettings stays native.
HX_CLASS(ZELoginConfig) {
    c.declare({
        method("getLastLoginInfo", &ZELoginConfig::getLastLoginInfo),
        method("getUserLoginItem:", &ZELoginConfig::getUserLoginItem),
        method("addUser:", &ZELoginConfig::addUser),
        method("saveToFile", &ZELoginConfig::saveToFile),
    });
}

}  // namespace shell
