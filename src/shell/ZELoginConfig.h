// How to log in next time, for every account that logs in from this data folder: the proxy settings,
// the last login and the saved accounts with their scrambled passwords, kept in LoginConfig.xml at the
// root of the data folder. Without that file the default data folder takes the settings over from the
// earlier generation's users.xml and per-account .ini files in the home folder (a data folder named on
// the command line starts empty); the new file is written at the next save. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/object/Object.h"

namespace platform {
class XMLElement;
}

namespace shell {

// The records page scripts reach are objects of the object model; their fields stay public for
// native callers, scripts use the accessor methods.
class ZEUserLoginItem : public platform::Object {
    HX_OBJECT(platform::Object)
    ZEUserLoginItem() = default;

    std::optional<std::string> userName;
    std::optional<std::string> password;  // plain; scrambled only in the file
    bool isSavePassword = true;
    bool isAutoLogin = true;
    bool isUseProxy = false;
};

class ZELastLoginInfo : public platform::Object {
    HX_OBJECT(platform::Object)
    ZELastLoginInfo() = default;

    std::optional<std::string> userName;
    int64_t loginTime = 0;  // seconds since 1970: when the configuration object was made
    std::optional<std::string> serverName;
    bool isAutoSelectServer = true;
};

struct ZEProxySettings {
    bool isProxyEnable = false;
    bool isApplyToIE = false;
    uint64_t proxyType = 0;  // 0 HTTP, 1 SOCKS5
    std::optional<std::string> proxyHost;
    std::optional<std::string> proxyPort = std::string("80");
    std::optional<std::string> proxyUserName;
    std::optional<std::string> proxyPassword;  // plain; scrambled only in the file
};

class ZELoginConfig : public platform::Object {
    HX_OBJECT(platform::Object)
    static constexpr const char* kFileName = "LoginConfig.xml";

    struct Options {
        std::filesystem::path dataFolder;  // LoginConfig.xml lives here
        std::filesystem::path oldFolder;   // users.xml and <name>/<name>.ini of the earlier generation;
                                           // empty: nothing to take over
        std::function<int64_t()> now;      // seconds since 1970
    };
    // The one configuration of the process, read from the data folder at first use.
    static ZELoginConfig& defaultLoginConfig();
    static std::shared_ptr<ZELoginConfig> sharedLoginConfig();
    // Where that one reads from: the data folder, and the earlier generation's folder only for the
    // default data folder.
    static Options defaultOptions();
    explicit ZELoginConfig(Options options);
    ~ZELoginConfig() override;

    std::shared_ptr<ZELastLoginInfo> getLastLoginInfo() const { return lastLoginInfo; }
    std::shared_ptr<ZEProxySettings> getProxySettings() const { return proxySettingsItem; }
    std::shared_ptr<ZEUserLoginItem> getUserLoginItem(const std::string& name) const;
    // False also for a password the file cannot carry (lastError tells why).
    bool addUser(const std::shared_ptr<ZEUserLoginItem>& item);
    // As addUser, but an empty password is kept as well: an account whose user chose not to keep the
    // password is still remembered with its name and choices.
    bool addUserKeepingNoPassword(const std::shared_ptr<ZEUserLoginItem>& item);
    // Writes LoginConfig.xml atomically, 0600 in a folder closed to others; false (logged, lastError
    // set) when it could not, or when a password cannot be saved: then nothing is written. A write that
    // failed is tried again (SettingsSaver) with the settings this holds by then.
    bool saveToFile();
    const std::string& lastError() const { return lastError_; }
    // Why a password cannot be kept in the file (the scrambling carries 1 to 127 UTF-8 bytes and not
    // blanks alone), or nothing when it can; an absent or empty password is kept as empty.
    static std::optional<std::string> passwordProblem(const std::optional<std::string>& password);
    // The document saveToFile writes.
    std::string documentText() const;
    const std::vector<std::shared_ptr<ZEUserLoginItem>>& users() const { return userInfolist; }

    // The reading of boolean attributes: blanks, a sign and leading zeros skipped, then T, t, Y, y or a
    // digit 1 to 9.
    static bool BoolValue(const std::string& text);
    static int64_t IntValue(const std::string& text);

  private:
    std::optional<std::string> unsavablePassword() const;
    void loadFile(const std::filesystem::path& path);
    void loadOldFile();
    // The children of the root of the current file, or of the older users.xml.
    void readConfiguration(const platform::XMLElement& root, bool old);
    void loadProxySettings(const platform::XMLElement& e, bool old);
    void loadLastLoginInfo(const platform::XMLElement& e);
    void loadUserLoginItem(const platform::XMLElement& e);
    static std::shared_ptr<ZEUserLoginItem> accountOf(const platform::XMLElement& e);
    void getUserLoginInfoWithUserName(const std::string& name, bool* login, bool* proxy) const;

    Options options_;
    std::string lastError_;
    std::vector<std::shared_ptr<ZEUserLoginItem>> userInfolist;
    std::shared_ptr<ZEProxySettings> proxySettingsItem = std::make_shared<ZEProxySettings>();
    std::shared_ptr<ZELastLoginInfo> lastLoginInfo = std::make_shared<ZELastLoginInfo>();
};

}  // namespace shell
