#include "platform/foundation/Process.h"

#include "platform/RunLoop.h"

#include <glib.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace platform {

namespace {

struct ExitWatch {
    std::function<void(int)> onExit;
};

void childExited(GPid pid, gint waitStatus, gpointer data) {
    std::unique_ptr<ExitWatch> watch(static_cast<ExitWatch*>(data));
    g_spawn_close_pid(pid);
    int status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    if (watch->onExit) watch->onExit(status);
}

bool hasScheme(const std::string& url, const char* scheme) {
    size_t n = std::strlen(scheme);
    return url.size() > n && g_ascii_strncasecmp(url.c_str(), scheme, n) == 0;
}

// A program or a launcher entry would run rather than open: the desktop's opener never gets one.
bool isProgramFile(const std::filesystem::path& file) {
    std::error_code ec;
    const auto perms = std::filesystem::status(file, ec).permissions();
    const bool executable = !ec && std::filesystem::is_regular_file(file, ec) &&
                            (perms & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                      std::filesystem::perms::others_exec)) != std::filesystem::perms::none;
    std::string extension = file.extension().string();
    for (char& c : extension) c = g_ascii_tolower(c);
    return executable || extension == ".desktop";
}

// The local file a URL or path names; empty for a web or mail address.
std::filesystem::path localFileOf(const std::string& url) {
    if (!url.empty() && url[0] == '/') return url;
    if (!hasScheme(url, "file://")) return {};
    gchar* name = g_filename_from_uri(url.c_str(), nullptr, nullptr);
    std::filesystem::path file = name ? name : "/";  // an unreadable file URL is refused below
    g_free(name);
    return file;
}

}  // namespace

int launchProcess(const std::string& program, const std::vector<std::string>& arguments,
                  std::function<void(int)> onExit, std::string* error) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    GPid pid = 0;
    GError* gerror = nullptr;
    auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CLOEXEC_PIPES);
    if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &pid, &gerror)) {
        if (error) *error = gerror ? gerror->message : "cannot start " + program;
        g_clear_error(&gerror);
        return -1;
    }
    // The watch source lives on the main loop's context so the callback runs on the main thread.
    GSource* source = g_child_watch_source_new(pid);
    g_source_set_callback(source, G_SOURCE_FUNC(childExited),
                          new ExitWatch{std::move(onExit)}, nullptr);
    g_source_attach(source, RunLoop::main().context());
    g_source_unref(source);
    return static_cast<int>(pid);
}

bool openURL(const std::string& url, std::string* error) {
    bool acceptable = hasScheme(url, "http://") || hasScheme(url, "https://") || hasScheme(url, "mailto:") ||
                      hasScheme(url, "file://") || (!url.empty() && url[0] == '/');
    if (!acceptable || url.find_first_of("\r\n") != std::string::npos) {
        if (error) *error = "not a URL or an absolute file path: " + url;
        return false;
    }
    if (const std::filesystem::path file = localFileOf(url); !file.empty() && (file == "/" || isProgramFile(file))) {
        if (error) *error = "a program is never opened: " + url;
        return false;
    }
    return launchProcess("xdg-open", {url}, {}, error) > 0;
}

bool isDesktopEntryName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name[0] == '.' || name[0] == '-') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.'))
            return false;
    return true;
}

bool openFileWithApplication(const std::string& path, const std::string& desktopEntry, std::string* error) {
    std::error_code ec;
    const std::filesystem::path file = path.empty() ? std::filesystem::path() : std::filesystem::absolute(path, ec);
    if (file.empty() || ec || !std::filesystem::is_regular_file(file, ec)) {
        if (error) *error = "no file to open: " + path;
        return false;
    }
    if (desktopEntry.empty()) return openURL(file.string(), error);
    if (!isDesktopEntryName(desktopEntry)) {
        if (error) *error = "not an application name: " + desktopEntry;
        return false;
    }
    std::string entry = desktopEntry;
    if (entry.size() > 8 && entry.compare(entry.size() - 8, 8, ".desktop") == 0) entry.resize(entry.size() - 8);
    return launchProcess("gtk-launch", {entry, file.string()}, {}, error) > 0;
}

}  // namespace platform
