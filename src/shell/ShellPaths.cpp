#include "shell/ShellPaths.h"

#include <mutex>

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

}  // namespace shell
