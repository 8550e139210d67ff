#include "shell/ShellPaths.h"

#include <mutex>

#include "login/ZESession.h"
#include "platform/AppLog.h"
#include "platform/DataFolder.h"

namespace shell {

namespace {
std::mutex g_mutex;
std::filesystem::path g_folder;
}  // namespace

std::filesystem::path resourceFolder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_folder.empty() ? std::filesystem::path(HX_RESOURCE_DIR) : g_folder;
}

void setResourceFolder(const std::filesystem::path& folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folder = folder;
}

std::filesystem::path userFolder() {
    return platform::DataFolder::root() / "users" /
           platform::DataFolder::safeComponent(ZESession::defaultSession().strLoginName());
}

bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    if (path.empty() || !path.is_absolute() || folder.empty()) return false;
    if (path.native().find('\0') != std::string::npos) return false;
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(path, ec);
    if (ec) return false;
    const fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return false;
    const fs::path relative = target.lexically_relative(base);
    if (relative.empty() || relative.is_absolute()) return false;
    const fs::path first = *relative.begin();
    return first != ".." && first != ".";
}

bool isScriptPathAllowed(const std::string& path, const char* operation) {
    if (isInsideFolder(path, userFolder())) return true;
    HXLOG_AS("ShellPaths", nullptr, "{}: the path {} is outside the user's folder; refused", operation, path);
    return false;
}

}  // namespace shell
