/*
 * Decides whether a path given as text may be read or written, then does the file work so that the
 * decision still holds when the file is opened. check() turns the text into a canonical target,
 * asks the installed provider for the current places, and answers with the target and the folder
 * that admitted it. read() and write() take that pair and walk down from the folder by
 * descriptors. The calls share the provider, guarded by a mutex; while none is installed, check()
 * refuses every path.
 */
#include "platform/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/AppLog.h"
#include "platform/PrintableText.h"
#include "platform/foundation/AtomicFile.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Made on first use, so a call during another file's static initialisation finds it built.
// placesProvider() works the same way and is touched only with this mutex held.
std::mutex& placesMutex() {
    static std::mutex m;
    return m;
}

std::function<FileAccess::Places()>& placesProvider() {
    static std::function<FileAccess::Places()> provider;
    return provider;
}

// The file an existing path reaches, links followed, named by the kernel from an O_PATH descriptor:
// three calls, where resolving by hand reads every part of the path as a link. Empty when the path
// reaches nothing or /proc cannot say; the caller then resolves it part by part.
fs::path kernelResolved(const fs::path& path) {
    // A trailing separator keeps the part-by-part form, which keeps it.
    if (path.empty() || !path.is_absolute() || !path.has_filename()) return {};
    // O_PATH needs no read permission on the file and does not open it for input or output, so a
    // FIFO cannot block here.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return {};
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char out[4096];
    const ssize_t n = ::readlink(link, out, sizeof out);
    ::close(fd);
    // readlink() neither terminates the name nor reports a cut one, so a buffer filled to the end
    // counts as cut: 4095 bytes is the longest name accepted.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof out || out[0] != '/') return {};
    const std::string_view name(out, static_cast<size_t>(n));
    // Gone between the open and the look: the kernel's name is then no path.
    if (name.ends_with(" (deleted)")) return {};
    return fs::path(name);
}

fs::path canonicalOf(const fs::path& path) {
    if (fs::path fast = kernelResolved(path); !fast.empty()) return fast;
    std::error_code ec;
    // A file about to be written does not exist yet, so the open above fails and this call gives
    // it a target.
    fs::path out = fs::weakly_canonical(path, ec);
    return ec ? fs::path() : out;
}

// Inside or equal, both already canonical.
bool within(const fs::path& target, const fs::path& base) {
    if (target.empty() || base.empty()) return false;
    // Compares whole components, not characters: /u/ab against /u/a gives "../ab" and is outside,
    // while /u/a against itself gives "." and counts as within.
    const fs::path relative = target.lexically_relative(base);
    if (relative.empty()) return false;
    const fs::path first = *relative.begin();
    return first != "..";
}

void refuse(std::string_view operation, std::string_view path, std::string_view why) {
    AppLog::write("FileAccess", nullptr, operation,
                  fmt::format("refused the path \"{}\": {}", printableText(path), why));
}

}  // namespace

std::function<FileAccess::Places()> FileAccess::placesRule() {
    std::lock_guard<std::mutex> lock(placesMutex());
    return placesProvider();
}

void FileAccess::setPlaces(std::function<Places()> places) {
    std::lock_guard<std::mutex> lock(placesMutex());
    // The provider replaced here is destroyed with the mutex still held, so nothing it captures
    // may call back into this class from its destructor.
    placesProvider() = std::move(places);
}

bool FileAccess::isPrintable(std::string_view text) {
    for (char c : text) {
        // Without the cast, a UTF-8 byte such as 0xE4 would be negative where char is signed, and
        // would fail the test as a control character.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return false;
    }
    return true;
}

bool FileAccess::isSafeName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos && isPrintable(name);
}

fs::path FileAccess::resolved(const fs::path& path) {
    return canonicalOf(path);
}

bool FileAccess::isResolvedInside(const fs::path& path, const fs::path& folder) {
    return within(path, folder) && path != folder;
}

bool FileAccess::isInside(const fs::path& path, const fs::path& folder) {
    if (path.empty() || !path.is_absolute() || folder.empty() || !isPrintable(path.native())) return false;
    std::error_code ec;
    return isResolvedInside(canonicalOf(path), canonicalOf(fs::absolute(folder, ec)));
}

std::optional<fs::path> FileAccess::resolve(std::string_view text, Use use, std::string_view operation,
                                            const fs::path& owned) {
    auto checked = check(text, use, operation, owned);
    if (!checked) return std::nullopt;
    // Drops the folder, so this answer cannot be handed to read() or write(), which start their
    // walk there.
    return std::move(checked->path);
}

std::optional<FileAccess::Checked> FileAccess::check(std::string_view text, Use use, std::string_view operation,
                                                     const fs::path& owned) {
    if (text.empty()) {
        refuse(operation, text, "no path");
        return std::nullopt;
    }
    if (!isPrintable(text)) {
        refuse(operation, text, "it holds control characters");
        return std::nullopt;
    }
    const fs::path path(text);
    if (!path.is_absolute()) {
        refuse(operation, text, "not an absolute path");
        return std::nullopt;
    }
    // Copied under the lock but called after it is released, so a provider may itself call
    // placesRule() without a deadlock.
    std::function<Places()> provider;
    {
        std::lock_guard<std::mutex> lock(placesMutex());
        provider = placesProvider();
    }
    const Places places = provider ? provider() : Places();
    const fs::path target = canonicalOf(path);
    if (target.empty()) {
        refuse(operation, text, "it cannot be resolved");
        return std::nullopt;
    }
    // The resolved target is checked and answered: its lexical form may leave the folder through a
    // link ("<user>/link/../../x").
    std::error_code ec;
    fs::path allowing;
    if (!places.userFolder.empty()) {
        // The place is resolved like the target, or a user folder reached through a link would
        // never match: with /home/a linked to /data/a, the target reads /data/a/f.
        const fs::path user = canonicalOf(fs::absolute(places.userFolder, ec));
        if (isResolvedInside(target, user)) allowing = user;
    }
    // A write never gets here with a chance of passing: only the user folder can admit it.
    if (allowing.empty() && use == Use::kRead) {
        for (const fs::path& folder : places.readOnly) {
            if (folder.empty()) continue;
            const fs::path f = canonicalOf(fs::absolute(folder, ec));
            if (isResolvedInside(target, f)) {
                allowing = f;
                break;
            }
        }
    }
    if (allowing.empty()) {
        refuse(operation, text,
               use == Use::kWrite ? "a page may write only inside the user's folder"
                                  : "a page may read only the user's folder and the application's files");
        return std::nullopt;
    }
    if (use == Use::kWrite) {
        const fs::path own = owned.empty() ? fs::path() : canonicalOf(owned);
        for (const fs::path& kept : places.kept) {
            const fs::path k = canonicalOf(kept);
            // A kept folder covers everything below it, and `owned` lifts only an exact match.
            // With /u/s kept and /u/s/a owned, a write to /u/s/a passes and one to /u/s/b is
            // refused.
            if (within(target, k) && !(!own.empty() && target == own)) {
                refuse(operation, text, "the terminal keeps that file for itself");
                return std::nullopt;
            }
        }
    }
    return Checked{allowing, target};
}

namespace {

// Owns one open descriptor.
struct FileAccessFd {
    int fd = -1;
    explicit FileAccessFd(int f) : fd(f) {}
    FileAccessFd(const FileAccessFd&) = delete;
    FileAccessFd& operator=(const FileAccessFd&) = delete;
    ~FileAccessFd() {
        if (fd >= 0) ::close(fd);
    }
    void reset(int f) {
        if (fd >= 0) ::close(fd);
        fd = f;
    }
};

// The folder that holds the checked file, opened from the allowing folder one component at a time
// without following links; `name` gets the file's own component. -1 with errno set when that fails.
int openCheckedFolder(const FileAccess::Checked& checked, bool make, std::string* name) {
    // From /u to /u/a/b/f the parts are a, b and f: the loop opens a and b, and f goes back to the
    // caller as the name.
    const fs::path relative = checked.path.lexically_relative(checked.folder);
    std::vector<std::string> parts;
    for (const fs::path& part : relative) parts.push_back(part.string());
    if (parts.empty() || parts.back() == "." || parts.back() == ".." || parts.back().empty()) {
        errno = EINVAL;
        return -1;
    }
    FileAccessFd dir(::open(checked.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t i = 0; dir.fd >= 0 && i + 1 < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == "." || part == "..") {
            errno = EINVAL;
            return -1;
        }
        // O_NOFOLLOW guards only the last component of a path, which is why each part is opened by
        // itself.
        int next = ::openat(dir.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && make) {
            // EEXIST is no failure, since another process may have made the folder meanwhile; the
            // second open still insists on a real folder.
            if (::mkdirat(dir.fd, part.c_str(), 0777) != 0 && errno != EEXIST) return -1;
            next = ::openat(dir.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // Closes the parent as the child takes over. A failed open stores -1, which ends the loop.
        dir.reset(next);
    }
    if (dir.fd < 0) return -1;
    *name = parts.back();
    // Taken out of the owner, whose destructor would otherwise close it; the caller must close it
    // now.
    const int fd = dir.fd;
    dir.fd = -1;
    return fd;
}

}  // namespace

std::optional<std::string> FileAccess::read(const Checked& checked, std::string_view operation,
                                            std::size_t maxBytes) {
    std::string name, error;
    FileAccessFd dir(openCheckedFolder(checked, false, &name));
    // After a failed walk no openat() runs, so errno still tells why the walk stopped.
    FileAccessFd file(dir.fd < 0 ? -1 : ::openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.fd < 0) {
        refuse(operation, checked.path.native(), std::strerror(errno));
        return std::nullopt;
    }
    auto bytes = readWholeOpenFile(file.fd, checked.path.string(), maxBytes, &error);
    if (!bytes) refuse(operation, checked.path.native(), error);
    return bytes;
}

bool FileAccess::write(const Checked& checked, std::string_view bytes, std::string_view operation) {
    std::string name, error;
    // Folders made on the way stay even when the write then fails.
    FileAccessFd dir(openCheckedFolder(checked, true, &name));
    if (dir.fd < 0) {
        refuse(operation, checked.path.native(), std::strerror(errno));
        return false;
    }
    if (!writeFileAtomicallyAt(dir.fd, name, bytes, &error)) {
        refuse(operation, checked.path.native(), error);
        return false;
    }
    return true;
}

std::optional<std::string> FileAccess::readFile(std::string_view path, std::string_view operation,
                                                std::size_t maxBytes) {
    auto checked = check(path, Use::kRead, operation);
    if (!checked) return std::nullopt;
    // Passes on the checked pair, not the text, which could resolve to another file by now.
    return read(*checked, operation, maxBytes);
}

bool FileAccess::writeFile(std::string_view path, std::string_view bytes, std::string_view operation,
                           const fs::path& owned) {
    auto checked = check(path, Use::kWrite, operation, owned);
    return checked && write(*checked, bytes, operation);
}

}  // namespace platform
