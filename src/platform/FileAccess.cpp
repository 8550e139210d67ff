#include "platform/FileAccess.h"

#include <mutex>

#include "platform/AppLog.h"
#include "platform/PrintableText.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::mutex& placesMutex() {
    static std::mutex m;
    return m;
}

std::function<FileAccess::Places()>& placesProvider() {
    static std::function<FileAccess::Places()> provider;
    return provider;
}

fs::path canonicalOf(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    return ec ? fs::path() : out;
}

// Inside or equal, both already canonical.
bool within(const fs::path& target, const fs::path& base) {
    if (target.empty() || base.empty()) return false;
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

void FileAccess::setPlaces(std::function<Places()> places) {
    std::lock_guard<std::mutex> lock(placesMutex());
    placesProvider() = std::move(places);
}

bool FileAccess::isPrintable(std::string_view text) {
    for (char c : text) {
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
    const bool inUser = !places.userFolder.empty() && isInside(path, places.userFolder);
    bool allowed = inUser;
    if (!allowed && use == Use::kRead) {
        for (const fs::path& folder : places.readOnly)
            if (!folder.empty() && isInside(path, folder)) allowed = true;
    }
    if (!allowed) {
        refuse(operation, text,
               use == Use::kWrite ? "a page may write only inside the user's folder"
                                  : "a page may read only the user's folder and the application's files");
        return std::nullopt;
    }
    if (use == Use::kWrite) {
        const fs::path own = owned.empty() ? fs::path() : canonicalOf(owned);
        for (const fs::path& kept : places.kept) {
            const fs::path k = canonicalOf(kept);
            if (within(target, k) && !(!own.empty() && target == own)) {
                refuse(operation, text, "the terminal keeps that file for itself");
                return std::nullopt;
            }
        }
    }
    return path.lexically_normal();
}

}  // namespace platform
