// The store of the user's application settings: named text items, each saved across runs or not, in one
// XML document written to appsession.xml in the user's folder, with the saved layout of the main
// windows and their tabs as the item "windows". Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/object/Object.h"

namespace pugi {
class xml_document;
}

namespace shell {

// The saved layout of one main window.
struct ZESavedTab {
    std::string id, type, title, url;
    bool showClose = true;
    bool isDockLocked = false;
    // The window's home tab showing another page than the home page: the restore shows it there.
    bool home = false;
};
struct ZESavedWindow {
    std::string id;
    std::string frame;  // "{{x, y}, {w, h}}"
    std::optional<std::string> active;
    std::vector<ZESavedTab> tabs;
};

class ZEAppSession : public platform::Object {
    HX_OBJECT(platform::Object)
    // The process-wide store, loaded from the shipped default (resources/setting/appsession.xml).
    static ZEAppSession& defaultSession();
    static std::shared_ptr<ZEAppSession> sharedSession();
    // A store loaded from the default file; `version` gives the application's version.
    ZEAppSession(const std::filesystem::path& defaultStore, std::function<std::string()> version);
    ~ZEAppSession();

    bool setSessionItem(const std::string& name, const std::string& value, bool serialize);
    std::optional<std::string> getSessionItem(const std::string& name) const;
    bool getSessionItem(const std::string& name, std::optional<std::string>* value, bool* serialize) const;
    bool removeSessionItem(const std::string& name);
    // Writes the items saved across runs, with the application's version, atomically, and the same as
    // the last good copy beside it (lastGoodPath); false when the store could not be written, which is
    // then tried again (SettingsSaver) with the items the store holds by then.
    bool serializeSessionInfo(const std::string& path) const;
    // Loads a saved store over the defaults when its version is compatible. A store that does not parse
    // is logged and replaced by its last good copy, or set aside (".damaged") for the defaults.
    bool unserializeSessionInfo(const std::string& path);
    static std::string lastGoodPath(const std::string& path);
    void addWindowTabSerializeInfo(const std::vector<ZESavedWindow>& windows);
    std::optional<std::vector<ZESavedWindow>> findWindowTabSerializeInfo() const;
    bool hasDocument() const;
    // The text serializeSessionInfo writes.
    std::string serializedText() const;
    // Moves on with every change of the items: readers may keep a value while it stands still.
    uint64_t changeCount() const { return changes_; }

    // Saved files of another version are used when major and minor agree and the patch numbers differ
    // by at most 5.
    static bool isAppCompatible(const std::string& appVersion, const std::string& savedVersion);
    // Whether a text can be an element name.
    static bool isItemName(const std::string& name);

  private:
    bool writeStore(const std::string& path, std::string* error) const;
    // The saved store at `path`, its last good copy when it does not parse; null for none.
    std::unique_ptr<pugi::xml_document> readStore(const std::string& path);

    std::unique_ptr<pugi::xml_document> xmlAppSessionInfo;
    std::function<std::string()> version_;
    uint64_t changes_ = 0;
};

}  // namespace shell
