// The shell's objects as page scripts reach them: every method under the text of its selector up to
// the first colon. Paths that scripts pass go through the one file rule; a saved password is never
// handed to a script.

#include "platform/FileAccess.h"
#include "platform/object/ClassBuilder.h"
#include "shell/ShellPaths.h"
#include "shell/ZEAppSession.h"
#include "shell/ZELoginConfig.h"

HX_CLASS(ZEAppSession) {
    c.method("setSessionItem:withValue:withSerialize:", &ZEAppSession::setSessionItem);
    c.method("getSessionItem:",
             [](ZEAppSession& s, const std::string& name) { return s.getSessionItem(name); });
    c.method("removeSessionItem:", &ZEAppSession::removeSessionItem);
    // The store may write its own file, which is kept from every other writer.
    c.method("serializeSessionInfo:", [](ZEAppSession& s, const std::string& path) {
        auto file =
            platform::FileAccess::resolve(path, platform::FileAccess::Use::kWrite, "serializeSessionInfo",
                                          shell::userFolder() / "serialize/appsession.xml");
        return file && s.serializeSessionInfo(file->string());
    });
    c.method("unserializeSessionInfo:", [](ZEAppSession& s, const std::string& path) {
        auto file =
            platform::FileAccess::resolve(path, platform::FileAccess::Use::kRead, "unserializeSessionInfo");
        return file && s.unserializeSessionInfo(file->string());
    });
}

HX_CLASS(ZEUserLoginItem) {
    c.method("userName", [](ZEUserLoginItem& u) { return u.userName; });
    c.method("setUserName:",
             [](ZEUserLoginItem& u, std::optional<std::string> v) { u.userName = std::move(v); });
    // No reader of the password: the login controller fills the form natively.
    c.method("setPassword:",
             [](ZEUserLoginItem& u, std::optional<std::string> v) { u.password = std::move(v); });
    c.method("isSavePassword", [](ZEUserLoginItem& u) { return u.isSavePassword; });
    c.method("setIsSavePassword:", [](ZEUserLoginItem& u, bool v) { u.isSavePassword = v; });
    c.method("isAutoLogin", [](ZEUserLoginItem& u) { return u.isAutoLogin; });
    c.method("setIsAutoLogin:", [](ZEUserLoginItem& u, bool v) { u.isAutoLogin = v; });
    c.method("isUseProxy", [](ZEUserLoginItem& u) { return u.isUseProxy; });
    c.method("setIsUseProxy:", [](ZEUserLoginItem& u, bool v) { u.isUseProxy = v; });
}

HX_CLASS(ZELastLoginInfo) {
    c.method("userName", [](ZELastLoginInfo& l) { return l.userName; });
    c.method("setUserName:",
             [](ZELastLoginInfo& l, std::optional<std::string> v) { l.userName = std::move(v); });
    c.method("loginTime", [](ZELastLoginInfo& l) { return l.loginTime; });
    c.method("serverName", [](ZELastLoginInfo& l) { return l.serverName; });
    c.method("setServerName:",
             [](ZELastLoginInfo& l, std::optional<std::string> v) { l.serverName = std::move(v); });
    c.method("isAutoSelectServer", [](ZELastLoginInfo& l) { return l.isAutoSelectServer; });
    c.method("setIsAutoSelectServer:", [](ZELastLoginInfo& l, bool v) { l.isAutoSelectServer = v; });
}

// The proxy record exposes nothing to scripts, so getProxySettings stays native.
HX_CLASS(ZELoginConfig) {
    c.method("getLastLoginInfo", &ZELoginConfig::getLastLoginInfo);
    c.method("getUserLoginItem:", &ZELoginConfig::getUserLoginItem);
    c.method("addUser:", &ZELoginConfig::addUser);
    c.method("saveToFile", &ZELoginConfig::saveToFile);
}
