#include "shell/ShellPaths.h"

#include <mutex>

#include "connect/ZHFCConnectStatus.h"
#include "login/ZESession.h"
#include "platform/AppFiles.h"
#include "platform/DataFolder.h"
#include "platform/FileAccess.h"

namespace shell {

namespace {
std::mutex g_mutex;
std::filesystem::path g_folder;
}  // namespace

std::filesystem::path resourceFolder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_folder.empty() ? platform::AppFiles::resourceFolder() : g_folder;
}

void setResourceFolder(const std::filesystem::path& folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folder = folder;
}

std::filesystem::path userFolder() {
    // Asked on every page switch: the path is joined again only when the data folder or the login
    // changed. Per thread, so no thread sees another's half-written copy.
    struct Last {
        std::string root, login;
        std::filesystem::path folder;
    };
    thread_local Last last;
    const std::filesystem::path root = platform::DataFolder::root();
    const std::string& login = login::ZESession::defaultSession().strLoginName();
    if (last.folder.empty() || root.native() != last.root || login != last.login) {
        last.folder = root / "users" / platform::DataFolder::safeComponent(login);
        last.root = root.native();
        last.login = login;
    }
    return last.folder;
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
