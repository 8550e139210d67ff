#include "list/ListShellServices.h"

#include <filesystem>

#include "platform/AppLog.h"
#include "platform/foundation/Process.h"

namespace list {

namespace {
std::shared_ptr<ListShellServices>& slot() {
    static std::shared_ptr<ListShellServices> services = std::make_shared<ListShellServices>();
    return services;
}
}  // namespace

bool isDesktopEntryName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name[0] == '.' || name[0] == '-') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.'))
            return false;
    return true;
}

bool ListShellServices::openFile(const std::string& path, const std::optional<std::string>& app) {
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::absolute(path, ec);
    if (path.empty() || ec || !std::filesystem::is_regular_file(file, ec)) {
        HXLOG_AS("ListShellServices", nullptr, "no file to open: {}", path);
        return false;
    }
    std::string error;
    if (app && !app->empty()) {
        if (!isDesktopEntryName(*app)) {
            HXLOG_AS("ListShellServices", nullptr, "not an application name: {}", *app);
            return false;
        }
        // The desktop entry launched with the file as its one argument.
        std::string entry = *app;
        if (entry.size() > 8 && entry.compare(entry.size() - 8, 8, ".desktop") == 0)
            entry.resize(entry.size() - 8);
        if (platform::launchProcess("gtk-launch", {entry, file.string()}, {}, &error) > 0) return true;
    } else if (platform::openURL(file.string(), &error)) {
        return true;
    }
    HXLOG_AS("ListShellServices", nullptr, "could not open {}: {}", file.string(), error);
    return false;
}

void ListShellServices::alert(const std::string& text) {
    HXLOG_AS("ListShellServices", nullptr, "alert: {}", text);
}

void ListShellServices::userAction(const std::string& text) {
    HXLOG_AS("ListShellServices", nullptr, "user action: {}", text);
}

void ListShellServices::userActionOf(widgets::ZEUIView&, const std::string& text) {
    userAction(text);
}

std::optional<std::string> ListShellServices::sessionItem(const std::string&) {
    return std::nullopt;
}

ListShellServices& ListShellServices::current() {
    return *slot();
}

void ListShellServices::install(std::shared_ptr<ListShellServices> services) {
    slot() = services ? std::move(services) : std::make_shared<ListShellServices>();
}

}  // namespace list
