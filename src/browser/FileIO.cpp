#include "browser/FileIO.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/Text.h"
#include "platform/foundation/AtomicFile.h"

namespace files {

std::optional<std::string> ReadFile(const std::string& path) { return platform::readWholeFile(path); }

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    std::error_code ec;
    const std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    return platform::writeFileAtomically(target, bytes);
}

bool IsSafeName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string Upper(std::string_view text) { return platform::asciiUppercase(text); }
std::string Lower(std::string_view text) { return platform::asciiLowercase(text); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return platform::asciiEqualsIgnoreCase(a, b); }

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && platform::asciiEqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string LastComponent(std::string_view path) {
    const size_t at = path.find_last_of("/\\");
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string DeletingLastComponent(std::string_view path) {
    const size_t at = path.find_last_of("/\\");
    if (at == std::string_view::npos) return {};
    return std::string(path.substr(0, at == 0 ? 1 : at));
}

std::string Join(std::string_view folder, std::string_view name) {
    std::string out(folder);
    while (!name.empty() && (name.front() == '/')) name.remove_prefix(1);
    if (out.empty()) return std::string(name);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

int64_t WallClockUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string LocalDateTime(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
    return b;
}

}  // namespace files
