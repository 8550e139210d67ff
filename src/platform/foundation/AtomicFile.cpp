#include "platform/foundation/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

bool fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Writes `bytes` into an unnamed file made in `folder` (relative to `atFd`) and links it in as `name`
// (relative to `linkFd`), which must not exist; false with nothing left behind when that cannot be done
// (no O_TMPFILE on the file system, no /proc, the name taken meanwhile, a failed write).
bool writeUnnamed(int atFd, const char* folder, int linkFd, const char* name, std::string_view bytes) {
#ifdef O_TMPFILE
    int fd = ::openat(atFd, folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    if (ok) {
        char self[64];
        std::snprintf(self, sizeof(self), "/proc/self/fd/%d", fd);
        ok = ::linkat(AT_FDCWD, self, linkFd, name, AT_SYMLINK_FOLLOW) == 0;
    }
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return ok;
#else
    (void)atFd;
    (void)folder;
    (void)linkFd;
    (void)name;
    (void)bytes;
    return false;
#endif
}

// `privateMode`: the file is made 0600 from its first byte on, whatever the old file had. `name` is one
// component in the folder open as `dirFd`. `followLink`: a link at that name is read for the old file's
// mode (and replaced by the file); otherwise a link there is refused as not a regular file.
bool writeAtomicallyIn(int dirFd, const std::string& name, const std::string& shown, std::string_view bytes,
                       std::string* error, Durability durability, bool privateMode, bool followLink) {
    static std::atomic<unsigned> counter{0};
    struct stat existing {};
    bool hadFile = ::fstatat(dirFd, name.c_str(), &existing, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    if (hadFile && !S_ISREG(existing.st_mode)) {
        if (error) *error = shown + ": not a regular file";
        return false;
    }

    // A new file not flushed (the page library's thousands): written unnamed and linked in whole, which
    // saves naming a temporary file and renaming it.
    if (!hadFile && !privateMode && durability == Durability::Unflushed &&
        writeUnnamed(dirFd, ".", dirFd, name.c_str(), bytes))
        return true;

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
        fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      privateMode ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return fail(error, shown);
    }
    if (fd < 0) return fail(error, shown);

    bool ok = writeAll(fd, bytes);
    if (ok && (hadFile || privateMode)) ok = ::fchmod(fd, privateMode ? 0600 : existing.st_mode & 07777) == 0;
    if (ok && durability == Durability::Flushed) ok = ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlinkat(dirFd, temp.c_str(), 0);
        errno = savedErrno;
        return fail(error, shown);
    }
    // The rename itself must reach the disk too.
    if (durability == Durability::Flushed) ::fsync(dirFd);
    return true;
}

bool writeAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error,
                     Durability durability, bool privateMode) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return fail(error, path.string());
    const bool ok =
        writeAtomicallyIn(dirFd, path.filename().string(), path.string(), bytes, error, durability, privateMode, true);
    const int savedErrno = errno;
    ::close(dirFd);
    errno = savedErrno;
    return ok;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error,
                         Durability durability) {
    return writeAtomically(path, bytes, error, durability, false);
}

bool writeFileAtomicallyAt(int folderFd, const std::string& name, std::string_view bytes, std::string* error) {
    return writeAtomicallyIn(folderFd, name, name, bytes, error, Durability::Flushed, false, false);
}

bool writeNewFileAt(int folderFd, const char* name, std::string_view bytes) {
    return writeUnnamed(folderFd, ".", folderFd, name, bytes);
}

bool writePrivateFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                std::string* error) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            if (error) *error = folder.string() + ": " + ec.message();
            return false;
        }
    }
    // Others may not even list the folder: a saved password is only scrambled, not encrypted.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return fail(error, folder.string());
    if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), info.st_mode & 0700) != 0)
        return fail(error, folder.string());
    return writeAtomically(path, bytes, error, Durability::Flushed, true);
}

namespace {

// The writer's process id of a name ".<target>.<pid>.<n>.tmp", 0 for any other name.
pid_t atomicWriteOwner(const std::string& name) {
    if (name.size() < 8 || name[0] != '.' || !name.ends_with(".tmp")) return 0;
    const std::string_view rest(name.data(), name.size() - 4);
    const size_t counterDot = rest.rfind('.');
    if (counterDot == std::string_view::npos || counterDot == 0) return 0;
    const size_t pidDot = rest.rfind('.', counterDot - 1);
    if (pidDot == std::string_view::npos || pidDot == 0) return 0;
    auto digits = [](std::string_view s) {
        return !s.empty() && s.size() <= 10 &&
               std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    const std::string_view pid = rest.substr(pidDot + 1, counterDot - pidDot - 1);
    if (!digits(pid) || !digits(rest.substr(counterDot + 1))) return 0;
    const long long value = std::stoll(std::string(pid));
    return value > 0 && value <= 0x7fffffff ? static_cast<pid_t>(value) : 0;
}

}  // namespace

std::size_t removeInterruptedWrites(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const pid_t owner = atomicWriteOwner(it->path().filename().string());
        // The writer may still be at it: its own process, or one that runs.
        if (owner == 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        std::error_code removeError;
        if (it->is_regular_file(removeError) && std::filesystem::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::size_t maxBytes,
                                         std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(error, path.string());
        return std::nullopt;
    }
    auto bytes = readWholeOpenFile(fd, path.string(), maxBytes, error);
    ::close(fd);
    return bytes;
}

std::optional<std::string> readWholeOpenFile(int fd, const std::string& shown, std::size_t maxBytes,
                                             std::string* error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (error) *error = shown + ": not a regular file";
        return std::nullopt;
    }
    if (static_cast<std::size_t>(info.st_size) > maxBytes) {
        if (error) *error = shown + ": larger than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    // Room for one byte more than the file holds: a read that does not fill it has met the end, so a
    // file that did not grow costs one read.
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) bytes.resize(std::min(bytes.size() + 65536, maxBytes + 1));  // it grew
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(error, shown);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        if (got > maxBytes) {  // grew while we read
            if (error) *error = shown + ": larger than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
        if (got < bytes.size()) break;
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace platform
