#include "shell/ShellPaths.h"

#include <mutex>

#include "connect/ZHFCConnectStatus.h"
#include "login/ZESession.h"
#include "platform/DataFolder.h"
#include "platform/FileAccess.h"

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
           platform::DataFolder::safeComponent(login::ZESession::defaultSession().strLoginName());
}

std::vector<std::filesystem::path> keptFiles(const std::filesystem::path& user) {
    return {user / "etc",
            user / "filesmd5.arch",
            user / "versionfile.txt",
            user / "formulas",
            user / "serialize/appsession.xml",
            user / "cache",
            user / "sqlQuery.log",
            user / connection::ZHFCConnectStatus::kPendingUploadsFile};
}

platform::FileAccess::Places scriptPlaces() {
    platform::FileAccess::Places places;
    if (login::ZESession::defaultSession().strLoginName().empty()) return places;
    places.userFolder = userFolder();
    const std::filesystem::path resources = resourceFolder();
    // The application's own files: its resources and, beside them, its Contents folder.
    places.readOnly = {resources, resources.parent_path() / "Contents"};
    places.kept = keptFiles(places.userFolder);
    return places;
}

}  // namespace shell
