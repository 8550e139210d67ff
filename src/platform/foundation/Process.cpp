/*
 * Starts child processes and passes files and addresses to the desktop's default applications
 * through GLib and GIO. openURL sorts its text into a local file, which goes to openFile, or a web
 * or mail address, which goes to the handler of its scheme. openFile asks refusalToOpen first,
 * which looks at the mode bits and at the types from guessTypes, and it launches nothing unless
 * the refusal is empty. launchProcess stands apart: its child is watched from the main run loop,
 * where childExited passes on the exit status.
 */
#include "platform/foundation/Process.h"

#include "platform/RunLoop.h"

#include <gio/gio.h>
#include <glib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace platform {

namespace {

// Allocated by launchProcess and deleted by childExited; it carries the callback across GLib's
// untyped data pointer.
struct ExitWatch {
    std::function<void(int)> onExit;
};

// The unique_ptr takes the watch back from GLib, so it is freed on return whether or not a
// callback was given.
void childExited(GPid pid, gint waitStatus, gpointer data) {
    std::unique_ptr<ExitWatch> watch(static_cast<ExitWatch*>(data));
    g_spawn_close_pid(pid);
    // A child that calls exit(3) reports 3; one killed by signal 9 reports 128 + 9 = 137.
    int status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    if (watch->onExit) watch->onExit(status);
}

bool hasScheme(const std::string& url, const char* scheme) {
    size_t n = std::strlen(scheme);
    return url.size() > n && g_ascii_strncasecmp(url.c_str(), scheme, n) == 0;
}

// The local file a URL or path names; empty for a web or mail address.
std::filesystem::path localFileOf(const std::string& url) {
    if (!url.empty() && url[0] == '/') return url;
    if (!hasScheme(url, "file://")) return {};
    // A null result must not become an empty path, because openURL takes empty to mean "not a
    // local file" and would go on to the web schemes. "/" is a directory, so refusalToOpen turns
    // it down as no regular file.
    gchar* name = g_filename_from_uri(url.c_str(), nullptr, nullptr);
    std::filesystem::path file = name ? name : "/";  // an unreadable file URL is refused below
    g_free(name);
    return file;
}

// Types whose handler runs what it is given: programs and scripts (all of shared-mime-info's scripts
// derive from application/x-executable), launcher entries, code archives, installers and packages.
constexpr const char* kRunnableTypes[] = {
    "application/x-executable",   "application/x-sharedlib",      "application/x-object",
    "application/x-desktop",      "application/x-java-archive",   "application/x-java",
    "application/x-java-jnlp-file", "application/java-archive",   "application/x-ms-dos-executable",
    "application/x-msi",          "application/x-msdownload",     "application/x-ms-shortcut",
    "application/x-mswinurl",     "application/x-pef-executable", "application/vnd.debian.binary-package",
    "application/x-rpm",          "application/vnd.flatpak",      "application/vnd.flatpak.ref",
    "application/vnd.flatpak.repo", "application/vnd.snap",       "application/vnd.appimage",
    "application/javascript",     "application/ecmascript",       "text/vbscript",
    "text/x-ms-regedit",          "application/x-shellscript",    "text/x-python",
    "application/x-perl",         "application/x-ruby",           "application/x-php",
};

// Takes ownership of a GLib string and frees it after copying; null becomes "".
std::string takeString(gchar* text) {
    std::string s = text ? text : "";
    g_free(text);
    return s;
}

// The type GIO guesses from the name and the first bytes, from the name alone and from the bytes alone;
// "" for a guess it cannot make.
struct Guesses {
    std::string both, byName, byContent;
};

Guesses guessTypes(const std::filesystem::path& file) {
    std::string head(4096, '\0');
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        // Cut to the bytes really read: a 10-byte file is judged by 10 bytes, not by 10 followed
        // by 4086 zeros.
        head.resize(std::fread(head.data(), 1, head.size(), f));
        std::fclose(f);
    } else {
        head.clear();
    }
    const auto* bytes = reinterpret_cast<const guchar*>(head.data());
    const std::string name = file.filename().string();
    Guesses g;
    g.both = takeString(g_content_type_guess(name.c_str(), bytes, head.size(), nullptr));
    g.byName = takeString(g_content_type_guess(name.c_str(), nullptr, 0, nullptr));
    gboolean uncertain = TRUE;
    // Content alone counts only when GIO is certain of it. An uncertain guess becomes "", which
    // isRunnableType passes over.
    g.byContent = takeString(g_content_type_guess(nullptr, bytes, head.size(), &uncertain));
    if (uncertain) g.byContent.clear();
    return g;
}

// The is_a test also catches types derived from a listed one. An empty type answers false here;
// refusalToOpen deals with an empty combined guess by itself.
bool isRunnableType(const std::string& type) {
    if (type.empty()) return false;
    for (const char* runnable : kRunnableTypes)
        if (g_content_type_is_a(type.c_str(), runnable) || g_content_type_is_mime_type(type.c_str(), runnable))
            return true;
    return false;
}

}  // namespace

int launchProcess(const std::string& program, const std::vector<std::string>& arguments,
                  std::function<void(int)> onExit, std::string* error) {
    // The array borrows the characters of program and arguments, which outlive the spawn call. Its
    // first entry is the program's own name and the closing null marks its end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    GPid pid = 0;
    GError* gerror = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD is what lets the child watch below collect the exit status;
    // without it GLib would not leave the child for us to wait on.
    auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CLOEXEC_PIPES);
    if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &pid, &gerror)) {
        if (error) *error = gerror ? gerror->message : "cannot start " + program;
        g_clear_error(&gerror);
        return -1;
    }
    // The watch source lives on the main loop's context so the callback runs on the main thread.
    GSource* source = g_child_watch_source_new(pid);
    // No destroy notify is given because childExited deletes the ExitWatch itself; adding one that
    // deletes it would free it twice.
    g_source_set_callback(source, G_SOURCE_FUNC(childExited),
                          new ExitWatch{std::move(onExit)}, nullptr);
    g_source_attach(source, RunLoop::main().context());
    // Attaching gave the context its own reference, so the source lives on after ours is dropped.
    g_source_unref(source);
    return static_cast<int>(pid);
}

// Checks run from the cheapest to the one that reads the file. fs::status follows symbolic links,
// so a link is judged by its target.
std::string refusalToOpen(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::is_regular_file(status)) return "no file to open: " + file.string();
    // One execute bit of the three is enough: mode 0644 passes, 0744 is refused.
    if ((status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
        fs::perms::none)
        return "an executable file is never opened: " + file.string();
    const Guesses g = guessTypes(file);
    // Name and content can disagree, so one runnable guess is enough to refuse: a notes.txt whose
    // bytes are certainly those of an executable is stopped by byContent.
    for (const std::string* type : {&g.both, &g.byName, &g.byContent})
        if (isRunnableType(*type)) return "a file of type " + *type + " is never opened: " + file.string();
    if (g.both.empty() || g_content_type_is_unknown(g.both.c_str()))
        return "a file of unknown type is never opened: " + file.string();
    return {};
}

bool openFile(const std::string& path, std::string* error) {
    std::error_code ec;
    // A relative path is resolved against the current directory; an empty one stays empty and is
    // refused in the next step.
    const std::filesystem::path file = path.empty() ? std::filesystem::path() : std::filesystem::absolute(path, ec);
    if (std::string refusal = file.empty() || ec ? "no file to open: " + path : refusalToOpen(file);
        !refusal.empty()) {
        if (error) *error = refusal;
        return false;
    }
    // The handler of the type just checked, so the file is not typed again on the way.
    const std::string type = guessTypes(file).both;
    // FALSE also accepts an application that takes only file paths, not URIs.
    GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
    if (!app) {
        if (error) *error = "no application opens " + type + " files: " + file.string();
        return false;
    }
    GFile* gfile = g_file_new_for_path(file.c_str());
    // A one-element list on the stack is enough, since the launch only reads it; the GFile is
    // still ours to release.
    GList files{gfile, nullptr, nullptr};
    GError* gerror = nullptr;
    const bool launched = g_app_info_launch(app, &files, nullptr, &gerror);
    if (!launched && error)
        *error = std::string(g_app_info_get_name(app)) + " did not start: " + (gerror ? gerror->message : "");
    g_clear_error(&gerror);
    g_object_unref(gfile);
    g_object_unref(app);
    return launched;
}

bool openURL(const std::string& url, std::string* error) {
    if (url.find_first_of("\r\n") != std::string::npos) {
        if (error) *error = "not a URL or an absolute file path: " + url;
        return false;
    }
    // A local file is settled here, with openFile's own result and error; it never reaches the
    // scheme test below.
    if (const std::filesystem::path file = localFileOf(url); !file.empty()) return openFile(file.string(), error);
    if (!hasScheme(url, "http://") && !hasScheme(url, "https://") && !hasScheme(url, "mailto:")) {
        if (error) *error = "not a URL or an absolute file path: " + url;
        return false;
    }
    GError* gerror = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &gerror);
    if (!launched && error) *error = "no application opens " + url + (gerror ? ": " + std::string(gerror->message) : "");
    g_clear_error(&gerror);
    return launched;
}

std::string mailtoURL(const std::string& address, const std::string& subject,
                      const std::vector<std::string>& attachments) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 letters, from turning negative and counting
    // as control characters.
    if (address.empty() ||
        std::any_of(address.begin(), address.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return {};
    // Percent-encodes all but unreserved characters and those in keep: "a&b" becomes "a%26b".
    auto escaped = [](const std::string& text, const char* keep) {
        std::unique_ptr<char, decltype(&g_free)> out(g_uri_escape_string(text.c_str(), keep, FALSE), g_free);
        return std::string(out ? out.get() : "");
    };
    std::string url = "mailto:" + escaped(address, "@") + "?subject=" + escaped(subject, nullptr);
    for (const std::string& path : attachments) {
        std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr), g_free);
        if (uri) url += "&attach=" + escaped(uri.get(), nullptr);
    }
    return url;
}

std::string userDownloadsFolder() {
    // GLib owns this string, so it is copied and not freed; it is null when no such folder is
    // configured.
    if (const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder)
        return folder;
    return std::string(g_get_home_dir()) + "/Downloads";
}

}  // namespace platform
