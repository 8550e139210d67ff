// Every test program runs on the test desktop that cmake/TestDesktop.cmake lays out in its build
// folder: its default handlers only note what they are handed and its downloads folder is its own. Set
// before main, before GLib reads (and keeps) these folders; programs the tests start inherit it.
#include <cstdlib>
#include <filesystem>

namespace {

__attribute__((constructor)) void useTestDesktop() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    for (; !ec && !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        const std::filesystem::path desktop = dir / "test-desktop";
        std::error_code missing;
        if (!std::filesystem::is_directory(desktop / "share", missing)) continue;
        ::setenv("XDG_DATA_HOME", (desktop / "share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (desktop / "config").c_str(), 1);
        return;
    }
}

}  // namespace
