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
        break;
    }
#if defined(__SANITIZE_ADDRESS__)
    // Without a session bus, D-Bus (inside SDL's start) forks a dbus-launch and allocates in the child
    // before its exec; GCC's sanitizer allocator takes no lock across a fork, so a child forked while
    // another thread allocated waits forever. The sanitized tests run without the bus instead.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code noBus;
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") &&
        !(runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", noBus)))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
#endif
}

}  // namespace
