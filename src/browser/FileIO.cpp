/*
 * Reads and writes whole files and takes apart, joins and quotes path texts. Both path writers
 * share one routine and differ in whether the data is flushed to disk; after many unflushed writes
 * a caller can flush the whole file system once. For several files of one folder an open folder
 * descriptor replaces the repeated path walk. The text helpers compare ASCII letters without
 * regard to case, and the quoting ones return nothing when a value cannot be written as a literal.
 */
#include "browser/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "data/ZEDataProvider.h"
#include "platform/Text.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DateFormatter.h"

namespace browser {

namespace files {

std::optional<std::string> ReadFile(const std::string& path) {
    return platform::readWholeFile(path);
}

namespace {

// The folder is made only when the first try finds it missing: a library of thousands of files mostly
// lands in folders that exist.
bool WriteWhole(const std::string& path, std::string_view bytes, platform::Durability durability) {
    const std::filesystem::path target(path);
    if (platform::writeFileAtomically(target, bytes, nullptr, durability)) return true;
    std::error_code ec;
    // A second try makes sense only if the folder was the obstacle. When it exists, or the path
    // names none, the first failure stands.
    if (!target.has_parent_path() || std::filesystem::is_directory(target.parent_path(), ec)) return false;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return false;
    return platform::writeFileAtomically(target, bytes, nullptr, durability);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    return WriteWhole(path, bytes, platform::Durability::Flushed);
}

bool WriteCachedFile(const std::string& path, std::string_view bytes) {
    return WriteWhole(path, bytes, platform::Durability::Unflushed);
}

FolderFiles::~FolderFiles() {
    if (fd_ >= 0) ::close(fd_);
}

bool FolderFiles::open() {
    // O_PATH gives a descriptor that serves just as the starting point for the calls relative to
    // the folder; it cannot be used to list or read it. A failed open leaves -1, so a later call
    // tries again.
    if (fd_ < 0 && !folder_.empty()) fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd_ >= 0;
}

bool FolderFiles::lacks(const std::string& name) const {
    struct stat st {};
    // Links are not followed, so a dangling link counts as present. An error other than ENOENT,
    // such as a refused access, gives false, because it does not prove that the name is free.
    return fd_ >= 0 && ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

bool FolderFiles::writeNew(const std::string& name, std::string_view bytes) const {
    return fd_ >= 0 && platform::writeNewFileAt(fd_, name.c_str(), bytes);
}

void FlushFileSystemOf(const std::string& path) {
    const std::string folder = DeletingLastComponent(path);
    // Opened for reading and not with O_PATH, since syncfs does not accept an O_PATH descriptor. A
    // path without a folder part means the current directory.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

std::string Upper(std::string_view text) {
    return platform::asciiUppercase(text);
}
std::string Lower(std::string_view text) {
    return platform::asciiLowercase(text);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return platform::asciiEqualsIgnoreCase(a, b);
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    // The length is tested first, so a text shorter than the prefix does not match.
    return text.size() >= prefix.size() &&
           platform::asciiEqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string LastComponent(std::string_view path) {
    const size_t at = path.find_last_of("/\\");
    // A path that ends in a separator gives an empty name.
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string DeletingLastComponent(std::string_view path) {
    const size_t at = path.find_last_of("/\\");
    if (at == std::string_view::npos) return {};
    // The root keeps its slash: "/a" gives "/", while "/a/b" gives "/a". A path without a
    // separator gives an empty text.
    return std::string(path.substr(0, at == 0 ? 1 : at));
}

std::optional<std::string> Quoted(std::string_view value) {
    auto escaped = data::ZEDataProvider::escapeLiteral(std::string(value));
    if (!escaped) return std::nullopt;
    return "'" + *escaped + "'";
}

std::optional<std::string> QuotedFolderPath(std::string_view root, std::string_view path) {
    auto out = Quoted(root);
    if (!out) return std::nullopt;
    const size_t cut = path.find_last_of("/\\");
    const std::string_view folder = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
    size_t start = 0;
    // Empty parts are skipped: root "lib" and path "a//b/c.txt" give "'lib'/'a'/'b'". The file
    // name is cut off beforehand, and a path without a folder gives the quoted root alone. After
    // the last part, start is one past the end, which stops the loop.
    while (start <= folder.size()) {
        size_t end = folder.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = folder.size();
        if (end > start) {
            auto part = Quoted(folder.substr(start, end - start));
            if (!part) return std::nullopt;
            *out += "/" + *part;
        }
        start = end + 1;
    }
    return out;
}

std::string Join(std::string_view folder, std::string_view name) {
    std::string out(folder);
    while (!name.empty() && (name.front() == '/')) name.remove_prefix(1);
    // With an empty folder the name comes back without its leading slashes, so "/a" becomes "a".
    // Otherwise "x/" and "//b" give "x/b".
    if (out.empty()) return std::string(name);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

int64_t WallClockUs() {
    // This is the system clock, which can be set back or forward, so a difference of two readings
    // may be off or even negative.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string LocalDateTime(int64_t seconds) {
    return platform::DateFormatter("yyyy-MM-dd HH:mm:ss").stringFromDate(static_cast<double>(seconds));
}

}  // namespace files

}  // namespace browser
