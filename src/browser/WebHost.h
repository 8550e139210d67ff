// What the web page widget and the update check ask of the application shell above them: the common
// navigation, web tabs, security-type look-ups, the command registry, cwindow calls and the save
// panel. The shell installs its own at start-up; the default does nothing and knows nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace platform {
class Object;
}

namespace browser {

class WebHost {
public:
    virtual ~WebHost() = default;
    // The common navigation (terminal pages, dialogs, web addresses).
    virtual void navigate(const std::string& url) { (void)url; }
    // A new web tab showing the address; its widget, or null.
    virtual std::shared_ptr<platform::Object> openWebTab(const std::string& url) { (void)url; return nullptr; }
    // The security type of the code; `done` runs only when one was found.
    virtual void findZelktype(const std::string& code, std::function<void(const std::string& type)> done) {
        (void)code, (void)done;
    }
    virtual std::string shortcutUrl(const std::string& shortcut) { (void)shortcut; return {}; }
    virtual std::string commandUrl(int64_t id) { (void)id; return {}; }
    // An allowed cwindow operation ("alert:") with its one argument.
    virtual void callCommon(const std::string& operation, const platform::Json& param) { (void)operation, (void)param; }
    // The save panel: the chosen path, none when cancelled.
    virtual std::optional<std::string> saveDialog(const std::string& name, const std::string& title) {
        (void)name, (void)title;
        return std::nullopt;
    }
    // The open-or-save question of a download: 0 open, 1 save, 2 cancel.
    virtual int askOpenOrSave(const std::string& message, const std::string& info) { (void)message, (void)info; return 2; }
    virtual void alert(const std::string& message, const std::string& info) { (void)message, (void)info; }
    // The open panel of a page's file input: the chosen path, none when cancelled.
    virtual std::optional<std::string> openPanel(const std::string& title) { (void)title; return std::nullopt; }
    // Opens a file or address with the desktop's opener.
    virtual bool openWithDesktop(const std::string& pathOrUrl);
    virtual bool applicationActive() { return true; }

    static WebHost& current();
    // The installed one itself, for a stand-in to put back.
    static std::shared_ptr<WebHost> held();
    static void install(std::shared_ptr<WebHost> host);
};

}  // namespace browser
