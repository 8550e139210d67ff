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

namespace {
bool lacksSpace(int error) {
    return error == ENOSPC || error == EDQUOT;
}
}  // namespace

std::string DataFolder::problem(const std::filesystem::path& folder, bool* full) {
    if (full) *full = false;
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
    if (fd < 0) {
        const int error = errno;
        if (full) *full = lacksSpace(error);
        return folder.string() + " takes no files: " + std::strerror(error);
    }
    const char byte = 0;
    ssize_t n;
    do n = ::write(fd, &byte, 1);
    while (n < 0 && errno == EINTR);
    int error = n == 1 ? 0 : n == 0 ? ENOSPC : errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    ::unlink(probe.c_str());
    if (error != 0) {
        if (full) *full = lacksSpace(error);
        return folder.string() + " takes no writes: " + std::strerror(error);
    }
    return {};
}

namespace {
// 0 when locked, else the error.
int lockExclusive(int fd) {
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}
}  // namespace

std::unique_ptr<FolderLock> FolderLock::acquire(const std::filesystem::path& folder, std::string* why) {
    const std::filesystem::path file = folder / "terminal.lock";
    auto inUse = [&](int fd) {
        char holder[32] = {};
        const ssize_t n = fd >= 0 ? ::pread(fd, holder, sizeof holder - 1, 0) : 0;
        return folder.string() + " is in use by another terminal" +
               (n > 0 ? std::string(" (process ") + std::to_string(std::atol(holder)) + ")" : "");
    };
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        if (why) *why = file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    if (const int error = lockExclusive(folderFd); error != 0) {
        if (why) {
            const int named = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            *why = error == EWOULDBLOCK ? inUse(named) : folder.string() + ": " + std::strerror(error);
            if (named >= 0) ::close(named);
        }
        ::close(folderFd);
        return nullptr;
    }
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        // A full disk takes no new file: the folder's lock holds it alone.
        if (error == ENOSPC || error == EDQUOT) return std::unique_ptr<FolderLock>(new FolderLock(folderFd, -1));
        if (why) *why = file.string() + ": " + std::strerror(error);
        ::close(folderFd);
        return nullptr;
    }
    if (const int error = lockExclusive(fd); error != 0) {
        if (why) *why = error == EWOULDBLOCK ? inUse(fd) : file.string() + ": " + std::strerror(error);
        ::close(fd);
        ::close(folderFd);
        return nullptr;
    }
    // Who holds it, for the one turned away (a failure here leaves the lock as good).
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool named = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) > 0;
    (void)named;
    return std::unique_ptr<FolderLock>(new FolderLock(folderFd, fd));
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
    ::close(folderFd_);
}

}  // namespace platform
