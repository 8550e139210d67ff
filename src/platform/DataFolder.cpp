#include "platform/DataFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

std::mutex g_mutex;
std::filesystem::path g_override;

std::filesystem::path defaultRoot() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / "halvex-terminal";
}

// A folder made here is its owner's alone: it holds saved passwords and the user's files.
// Every folder it makes on the way gets that mode, not only the last one; folders that were there
// keep theirs.
std::filesystem::path ensure(std::filesystem::path p) {
    std::error_code ec;
    // Mostly there already: one look instead of an attempt to make every part of the path.
    if (std::filesystem::is_directory(p, ec)) return p;
    std::filesystem::path prefix;
    for (const auto& part : p) {
        prefix /= part;
        if (std::filesystem::create_directory(prefix, ec))
            std::filesystem::permissions(prefix, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
    }
    return p;
}

}  // namespace

std::filesystem::path DataFolder::root() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return ensure(g_override.empty() ? defaultRoot() : g_override);
}

std::filesystem::path DataFolder::userFolder(const std::string& userName) {
    return ensure(root() / "users" / safeComponent(userName));
}

std::filesystem::path DataFolder::logFolder() {
    return ensure(root() / "log");
}

void DataFolder::setRoot(const std::filesystem::path& r) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = r;
}

std::filesystem::path DataFolder::rootOverride() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_override;
}

std::string DataFolder::safeComponent(const std::string& name) {
    std::string out;
    for (char c : name) {
        // Keep UTF-8 bytes (user names may be Chinese); drop separators and control bytes.
        if (c == '/' || c == '\\' || (static_cast<unsigned char>(c) < 0x20)) {
            out.push_back('_');
        } else {
            out.push_back(c);
        }
    }
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

}  // namespace platform
