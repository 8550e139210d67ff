/*
 * Holds the login settings in memory between one read at construction and later saves. The
 * constructor loads the current file or, when there is none, the older one, and both paths end in
 * readConfiguration, whose old flag selects the differences. Attributes that are present overlay
 * the defaults of the member objects. Passwords are plain in memory and pass through ZECrypt on
 * the way in and out. Changes stay in memory until saveToFile, which tests the passwords before
 * documentText builds the text.
 */
#include "shell/ZELoginConfig.h"
#include "platform/Text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "login/ZECrypt.h"
#include "platform/AppLog.h"
#include "platform/DataFolder.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/XMLDocument.h"
#include "shell/SettingsSaver.h"

namespace shell {

using platform::XMLElement;

namespace {

const char* TrueFalse(bool v) {
    return v ? "True" : "False";
}

std::string LocalTime(int64_t seconds) {
    return platform::DateFormatter("yyyy-MM-dd HH:mm:ss").stringFromDate(static_cast<double>(seconds));
}

// Keeps an absent attribute apart from an empty one: on nullopt the loaders leave the field as it
// was, while an empty string replaces it.
std::optional<std::string> Attr(const XMLElement& e, const char* name) {
    if (!e.hasAttribute(name)) return std::nullopt;
    return e.attribute(name);
}

void SystemLog(const char* line) {
    fprintf(stderr, "%s\n", line);
}

}  // namespace

// The first character left after the skipping decides: "True" and "007" are true, "False", "-0",
// "on" and an empty text are false.
bool ZELoginConfig::BoolValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y' || (c >= '1' && c <= '9');
}

// Stops at the first character that is not a digit: "80abc" gives 80, "-5" gives -5, and text
// without digits gives 0.
int64_t ZELoginConfig::IntValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    // The bound is tested before the multiplication: v below 2^58 grows to about 2.9e18 at most,
    // which fits an int64_t, so a long run of digits is cut short instead of overflowing.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && v < (int64_t{1} << 58);
         ++i)
        v = v * 10 + (text[i] - '0');
    return negative ? -v : v;
}

std::shared_ptr<ZELoginConfig> ZELoginConfig::sharedLoginConfig() {
    // Lives until exit, as scripts may hold it.
    static auto* shared = new std::shared_ptr<ZELoginConfig>(std::make_shared<ZELoginConfig>(defaultOptions()));
    return *shared;
}

ZELoginConfig::Options ZELoginConfig::defaultOptions() {
    Options o;
    o.dataFolder = platform::DataFolder::root();
    // The earlier generation's accounts live in the home folder: only the default data folder takes
    // them over. A data folder named on the command line starts with what it holds, nothing else.
    const char* home = std::getenv("HOME");
    if (platform::DataFolder::rootOverride().empty() && home && *home)
        o.oldFolder = std::filesystem::path(home) / "Library/Application Support/Zelk/users";
    return o;
}

ZELoginConfig& ZELoginConfig::defaultLoginConfig() {
    return *sharedLoginConfig();
}

// The write passed to SettingsSaver captures this, so a pending retry has to be dropped before the
// object goes.
ZELoginConfig::~ZELoginConfig() {
    SettingsSaver::shared().forget(this);
}

// loginTime is set here and no loader touches it, though the file carries one. A current file that
// exists but does not parse leaves the defaults; the older file is not tried then.
ZELoginConfig::ZELoginConfig(Options options) : options_(std::move(options)) {
    lastLoginInfo->loginTime = options_.now ? options_.now() : static_cast<int64_t>(time(nullptr));
    const auto path = options_.dataFolder / kFileName;
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        loadFile(path);
    else
        loadOldFile();
}

// An account without a name matches nothing, not even an empty text. With duplicate names, which a
// loaded file can bring in, the first one is returned.
std::shared_ptr<ZEUserLoginItem> ZELoginConfig::getUserLoginItem(const std::string& name) const {
    for (const auto& u : userInfolist)
        if (u->userName == name) return u;
    return nullptr;
}

std::optional<std::string> ZELoginConfig::passwordProblem(const std::optional<std::string>& password) {
    if (!password || password->empty()) return std::nullopt;
    // Finds out by trying: an empty result means the file would hold no password. The size test
    // merely chooses the message, and it counts bytes, not characters.
    if (login::ZECrypt::encryptString(password).value_or("").empty()) {
        if (password->size() > login::ZECrypt::kMaxScrambledBytes)
            return "密码过长，无法保存（最多" + std::to_string(login::ZECrypt::kMaxScrambledBytes) + "字节）";
        return std::string("密码无法保存：不能只含空白或空字符");
    }
    return std::nullopt;
}

bool ZELoginConfig::addUser(const std::shared_ptr<ZEUserLoginItem>& item) {
    if (!item || !item->password || item->password->empty()) return false;
    return addUserKeepingNoPassword(item);
}

// A null item, a missing or empty name and a name already listed are refused without touching
// lastError_. The list shares the item with the caller, so later changes to it reach the next
// save.
bool ZELoginConfig::addUserKeepingNoPassword(const std::shared_ptr<ZEUserLoginItem>& item) {
    if (!item || !item->userName || item->userName->empty() || getUserLoginItem(*item->userName)) return false;
    if (auto problem = passwordProblem(item->password)) {
        lastError_ = *problem;
        SystemLog(problem->c_str());
        return false;
    }
    userInfolist.push_back(item);
    return true;
}

std::string ZELoginConfig::documentText() const {
    platform::XMLDocument doc;
    XMLElement root = doc.setRoot("configuration");
    root.setAttribute("version", "1.0");
    const ZEProxySettings& p = *proxySettingsItem;
    XMLElement proxy = root.appendChild("proxySettings");
    proxy.setAttribute("proxyEnable", TrueFalse(p.isProxyEnable));
    proxy.setAttribute("proxyType", p.proxyType != 0 ? "1" : "0");
    proxy.setAttribute("applyToIE", TrueFalse(p.isApplyToIE));
    proxy.setAttribute("proxyHost", p.proxyHost.value_or(""));
    proxy.setAttribute("proxyPort", p.proxyPort.value_or(""));
    proxy.setAttribute("proxyUserName", p.proxyUserName.value_or(""));
    // A failed encryption would become an empty attribute here without notice, which is why
    // saveToFile calls unsavablePassword first.
    proxy.setAttribute("proxyPasswordEncrypt", login::ZECrypt::encryptString(p.proxyPassword).value_or(""));
    const ZELastLoginInfo& l = *lastLoginInfo;
    XMLElement last = root.appendChild("client").appendChild("lastLogin");
    last.setAttribute("name", l.userName.value_or(""));
    last.setAttribute("loginTime", LocalTime(l.loginTime));
    last.setAttribute("loginServerName", l.serverName.value_or(""));
    last.setAttribute("isAutoSelectServer", TrueFalse(l.isAutoSelectServer));
    XMLElement users = root.appendChild("users");
    for (const auto& u : userInfolist) {
        XMLElement e = users.appendChild("user");
        // An account read without a name is written without one: an empty name would make it the
        // account of an empty login name once the file is read again.
        if (u->userName) e.setAttribute("name", *u->userName);
        e.setAttribute("savePassword", TrueFalse(u->isSavePassword));
        e.setAttribute("password", login::ZECrypt::encryptString(u->password).value_or(""));
        e.setAttribute("isAutoLogin", TrueFalse(u->isAutoLogin));
        e.setAttribute("isUseProxy", TrueFalse(u->isUseProxy));
    }
    return doc.toString(true);
}

std::optional<std::string> ZELoginConfig::unsavablePassword() const {
    std::optional<std::string> problem = passwordProblem(proxySettingsItem->proxyPassword);
    for (const auto& u : userInfolist)
        if (!problem) problem = passwordProblem(u->password);
    return problem;
}

bool ZELoginConfig::saveToFile() {
    // A password the file cannot carry is refused, never saved as nothing: the old file stays.
    if (std::optional<std::string> problem = unsavablePassword()) {
        lastError_ = *problem;
        SystemLog(problem->c_str());
        return false;
    }
    // One that fails (a full disk) is logged and tried again with what this holds by then.
    const auto write = [this](std::string* error) {
        // Tested again because a retry runs later than the check above, when the settings may hold
        // another password. The text is built inside the lambda for the same reason.
        if (std::optional<std::string> problem = unsavablePassword()) {
            *error = *problem;
            return false;
        }
        return platform::writePrivateFileAtomically(options_.dataFolder / kFileName, documentText(), error);
    };
    if (!SettingsSaver::shared().save((options_.dataFolder / kFileName).string(), this, write)) {
        lastError_ = "Could not write document out...";
        return false;
    }
    lastError_.clear();
    return true;
}

void ZELoginConfig::loadProxySettings(const XMLElement& e, bool old) {
    ZEProxySettings& p = *proxySettingsItem;
    if (auto v = Attr(e, "proxyEnable")) p.isProxyEnable = BoolValue(*v);
    if (auto v = Attr(e, "proxyType")) p.proxyType = IntValue(*v) != 0 ? 1 : 0;
    if (auto v = Attr(e, "applyToIE")) p.isApplyToIE = BoolValue(*v);
    if (auto v = Attr(e, "proxyHost")) p.proxyHost = *v;
    if (auto v = Attr(e, "proxyPort")) p.proxyPort = *v;
    if (auto v = Attr(e, "proxyUserName")) p.proxyUserName = *v;
    if (auto v = Attr(e, "proxyPasswordEncrypt")) p.proxyPassword = login::ZECrypt::decryptString(*v);
    // The older file keeps the domain apart from the user name. It is joined in front here, as
    // documentText writes no attribute for it; without a user name the domain is dropped.
    if (!old) return;
    const std::string domain = e.attribute("domainName");
    if (!domain.empty() && p.proxyUserName && !p.proxyUserName->empty())
        p.proxyUserName = domain + "\\\\" + *p.proxyUserName;
}

void ZELoginConfig::loadLastLoginInfo(const XMLElement& client) {
    XMLElement e = client.firstChild("lastLogin");
    if (!e) return;
    ZELastLoginInfo& l = *lastLoginInfo;
    if (auto v = Attr(e, "name")) l.userName = *v;
    if (auto v = Attr(e, "loginServerName")) l.serverName = *v;
    if (auto v = Attr(e, "isAutoSelectServer")) l.isAutoSelectServer = BoolValue(*v);
}

// The attributes an account record has in the current and the older file.
std::shared_ptr<ZEUserLoginItem> ZELoginConfig::accountOf(const XMLElement& e) {
    auto u = std::make_shared<ZEUserLoginItem>();
    if (auto v = Attr(e, "name")) u->userName = *v;
    if (auto v = Attr(e, "savePassword")) u->isSavePassword = BoolValue(*v);
    if (auto v = Attr(e, "password")) u->password = login::ZECrypt::decryptString(*v);
    return u;
}

// Takes the record as it stands, without the name, duplicate and password checks of addUser.
void ZELoginConfig::loadUserLoginItem(const XMLElement& e) {
    auto u = accountOf(e);
    // An empty isAutoLogin counts as on, though BoolValue alone would read it as false; an absent
    // one keeps the default, also on.
    if (auto v = Attr(e, "isAutoLogin")) u->isAutoLogin = v->empty() || BoolValue(*v);
    if (auto v = Attr(e, "isUseProxy")) u->isUseProxy = BoolValue(*v);
    userInfolist.push_back(std::move(u));
}

void ZELoginConfig::loadFile(const std::filesystem::path& path) {
    auto doc = platform::XMLDocument::load(path);
    if (!doc || !doc->root()) {
        SystemLog("load LoginConfig.xml fail");
        return;
    }
    readConfiguration(doc->root(), false);
}

void ZELoginConfig::readConfiguration(const XMLElement& root, bool old) {
    for (const XMLElement& child : root.children()) {
        const std::string name = child.name();
        if (name == "proxySettings") {
            loadProxySettings(child, old);
        } else if (name == "client") {
            loadLastLoginInfo(child);
            // Must follow loadLastLoginInfo, which may just have set isAutoSelectServer: a server
            // named in the older file turns automatic selection off whatever that attribute said.
            if (old && lastLoginInfo->serverName && !lastLoginInfo->serverName->empty())
                lastLoginInfo->isAutoSelectServer = false;
        } else if (name == "users") {
            for (const XMLElement& e : child.children("user")) {
                if (!old) {
                    loadUserLoginItem(e);
                    continue;
                }
                auto u = accountOf(e);
                // A name that could leave the folder has no .ini of its own.
                const std::string n = u->userName.value_or("");
                // The name becomes part of a path, so "a/b" and ".." are not looked up. Such an
                // account is still added, with its default choices.
                if (!n.empty() && n.find('/') == std::string::npos && n != "." && n != "..")
                    getUserLoginInfoWithUserName(n, &u->isAutoLogin, &u->isUseProxy);
                userInfolist.push_back(std::move(u));
            }
        }
    }
}

// Both results are set before reading, so a missing .ini means login on and proxy off. For the
// name ann the file is ann/ann.ini under the old folder.
void ZELoginConfig::getUserLoginInfoWithUserName(const std::string& name, bool* login, bool* proxy) const {
    *login = true;
    *proxy = false;
    auto text = platform::readWholeFile(options_.oldFolder / name / (name + ".ini"));
    if (!text) return;
    // 10 and 9 are the lengths of the two keys, so the character right after the equals sign
    // decides. The tests differ to keep each default: '0' turns login off, '1' turns the proxy on,
    // and other characters change nothing.
    if (size_t at = text->find("AutoLogin="); at != std::string::npos && at + 10 < text->size())
        *login = (*text)[at + 10] != '0';
    if (size_t at = text->find("UseProxy="); at != std::string::npos && at + 9 < text->size())
        *proxy = (*text)[at + 9] == '1';
}

void ZELoginConfig::loadOldFile() {
    if (options_.oldFolder.empty()) return;
    const auto path = options_.oldFolder / "users.xml";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    auto text = platform::readWholeFile(path);
    if (!text) {
        SystemLog("load users.xml fail");
        return;
    }
    // The search text begins after the angle bracket or slash, so an opening tag without
    // attributes and the closing tag lose the prefix together.
    const std::string from = "ns1:configuration>";
    *text = platform::replaceAll(std::move(*text), from, "configuration>");
    // The file is rewritten in place before parsing; if that write fails, nothing is taken over
    // and the defaults stand.
    if (!platform::writeFileAtomically(path, *text)) return;
    auto doc = platform::XMLDocument::parse(*text);
    if (!doc || !doc->root()) {
        SystemLog("load users.xml fail");
        return;
    }
    readConfiguration(doc->root(), true);
}

}  // namespace shell
