// The shell's side of the web page widget and the update check: the common navigation, web tabs,
// type look-ups, the command registry, cwindow calls, panels and alerts.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "browser/WebHost.h"

namespace data { class ZESDBManager; }

namespace frame {

class FrameWebHost : public browser::WebHost {
public:
    void navigate(const std::string& url) override;
    std::shared_ptr<platform::Object> openWebTab(const std::string& url) override;
    void findZelktype(const std::string& code, std::function<void(const std::string&)> done) override;
    std::string shortcutUrl(const std::string& shortcut) override;
    std::string commandUrl(int64_t id) override;
    void callCommon(const std::string& operation, const platform::Json& param) override;
    std::optional<std::string> saveDialog(const std::string& name, const std::string& title) override;
    std::optional<std::string> openPanel(const std::string& title) override;
    int askOpenOrSave(const std::string& message, const std::string& info) override;
    void alert(const std::string& message, const std::string& info) override;
    bool applicationActive() override;
};

// The security type of the code through "find_zelktype_sdb" (the code upper-cased); `done` runs only
// for an answer with a type.
void findZelktype(data::ZESDBManager& registry, const std::string& code,
                  std::function<void(const std::string&)> done);

}  // namespace frame
