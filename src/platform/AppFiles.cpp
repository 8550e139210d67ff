/*
 * Works out where the shipped files lie from the running executable's own path. Each folder getter
 * goes through places(), which prefers what setPlaces stored and otherwise uses a layout computed
 * once and kept. One mutex guards both, and callers get copies.
 */
#include "platform/AppFiles.h"

#include <mutex>
#include <optional>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

std::mutex g_mutex;
// Built on first use; callers must hold g_mutex.
std::optional<AppFiles::Places>& override() {
    static std::optional<AppFiles::Places> places;
    return places;
}

AppFiles::Places layoutPlaces() {
    const fs::path program = AppFiles::programFolder();
    const fs::path share = (program / HX_RELATIVE_SHARE_DIR).lexically_normal();
    return {share / "resources", share / "pages", share / "market",
            (program / HX_RELATIVE_MODULE_DIR / "hxwebengine.so").lexically_normal()};
}

AppFiles::Places places() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (override()) return *override();
    static const AppFiles::Places layout = layoutPlaces();
    return layout;
}

}  // namespace

fs::path AppFiles::programFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // An unreadable link gives an empty path, which leaves the layout's paths without the program
    // folder in front.
    return ec ? fs::path() : exe.parent_path();
}

fs::path AppFiles::resourceFolder() { return places().resources; }
fs::path AppFiles::pageFolder() { return places().pages; }
fs::path AppFiles::marketFolder() { return places().market; }
fs::path AppFiles::webEngineModule() { return places().webEngine; }

void AppFiles::setPlaces(const Places& places) {
    std::lock_guard<std::mutex> lock(g_mutex);
    override() = places;
}

// Stops at the first absentee; a path of the wrong kind, such as a file where a folder is needed,
// counts as missing.
std::string AppFiles::missing(const std::vector<Needed>& needed) {
    for (const Needed& n : needed) {
        std::error_code ec;
        const bool there = n.folder ? fs::is_directory(n.path, ec) : fs::is_regular_file(n.path, ec);
        if (!there) return std::string(n.what) + " " + n.path.string() + " is missing";
    }
    return {};
}

}  // namespace platform
