#include "platform/DataFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

std::mutex g_mutex;
std::filesystem::path g_override;
std::filesystem::path g_seen;  // the root last found to be a folder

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
    // Asked for every path under it (each page switch builds some): looked at once per root, not each time.
    std::filesystem::path r = g_override.empty() ? defaultRoot() : g_override;
    if (!g_seen.empty() && r == g_seen) return r;
    ensure(r);
    std::error_code ec;
    if (std::filesystem::is_directory(r, ec)) g_seen = r;
    return r;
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
    g_seen.clear();  // set again: made again if it went away in between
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

std::string DataFolder::problem(const std::filesystem::path& folder) {
    std::error_code ec;
    ensure(folder);
    if (!std::filesystem::is_directory(folder, ec)) {
        if (std::filesystem::exists(folder, ec)) return folder.string() + " is not a folder";
        std::filesystem::create_directories(folder, ec);
        return folder.string() + " cannot be made: " + (ec ? ec.message() : "no such folder");
    }
    // A byte written and the file closed: a full disk may take the name and refuse the data. Local file
    // systems reserve the space at the write and network ones report at the close, so no sync: at
    // start-up it waited for the journal's commit of everyone's writes (100 ms on a busy disk), and the
    // block it allocated was then discarded at the unlink.
    const std::filesystem::path probe = folder / (".write-probe." + std::to_string(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return folder.string() + " takes no files: " + std::strerror(errno);
    const char byte = 0;
    ssize_t n;
    do n = ::write(fd, &byte, 1);
    while (n < 0 && errno == EINTR);
    int error = n == 1 ? 0 : n == 0 ? ENOSPC : errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    ::unlink(probe.c_str());
    if (error != 0) return folder.string() + " takes no writes: " + std::strerror(error);
    return {};
}

std::unique_ptr<FolderLock> FolderLock::acquire(const std::filesystem::path& folder, std::string* why) {
    const std::filesystem::path file = folder / "terminal.lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (why) *why = file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        char holder[32] = {};
        const ssize_t n = ::pread(fd, holder, sizeof holder - 1, 0);
        ::close(fd);
        if (why) {
            if (error == EWOULDBLOCK)
                *why = folder.string() + " is in use by another terminal" +
                       (n > 0 ? std::string(" (process ") + std::to_string(std::atol(holder)) + ")" : "");
            else
                *why = file.string() + ": " + std::strerror(error);
        }
        return nullptr;
    }
    // Who holds it, for the one turned away (a failure here leaves the lock as good).
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool named = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) > 0;
    (void)named;
    return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock() {
    ::close(fd_);
}

}  // namespace platform
