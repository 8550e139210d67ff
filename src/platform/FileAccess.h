// The one rule for files that pages, page scripts and the data server name. Pages and scripts come from
// the server over plain TCP, so a path they give is hostile until it resolves, after normalisation and
// symbolic links, inside the current user's folder (read and write) or the application's own files
// (read only), and is not one of the files the terminal keeps for itself (never written by them).
// Every script-reachable function that takes a path resolves it here first; a refusal is logged.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// A path the file rule let through: `path` is the resolved one it checked ("..", "." and links gone)
// and lies inside `folder`, the (resolved) place that allowed it.
struct CheckedPath {
    std::filesystem::path folder;
    std::filesystem::path path;
};

class FileAccess {
  public:
    enum class Use { kRead, kWrite };

    // What pages and scripts may reach now; an empty user folder (nobody logged in) allows nothing.
    struct Places {
        std::filesystem::path userFolder;
        std::vector<std::filesystem::path> readOnly;  // the page library shipped with the application
        std::vector<std::filesystem::path> kept;      // files and folders the terminal keeps for itself
    };
    // Installed by the layer that knows the user (the shell); nothing is reachable before.
    static void setPlaces(std::function<Places()> places);
    // The installed rule itself, for a stand-in to put back.
    static std::function<Places()> placesRule();

    using Checked = CheckedPath;

    // The resolved path that was checked when a page or script may use it so; nothing, with a log
    // line naming the operation, otherwise. Relative paths are refused: nothing may depend on the
    // working folder. `owned` is the one kept file the caller itself keeps (the session store
    // writing its own file). Use the answer, never the text: the two differ once links are in play.
    static std::optional<std::filesystem::path> resolve(std::string_view path, Use use,
                                                        std::string_view operation,
                                                        const std::filesystem::path& owned = {});
    static std::optional<Checked> check(std::string_view path, Use use, std::string_view operation,
                                        const std::filesystem::path& owned = {});

    // Reading and writing what was checked, safe from a link put in after the check: every folder
    // below the allowing one is opened from its parent without following links (a write makes the
    // missing ones), and the file itself is opened (or replaced, atomically) the same way. Nothing,
    // or false, with a log line, when a link or anything else is in the way.
    static std::optional<std::string> readFile(std::string_view path, std::string_view operation,
                                               std::size_t maxBytes);
    static bool writeFile(std::string_view path, std::string_view bytes, std::string_view operation,
                          const std::filesystem::path& owned = {});
    static std::optional<std::string> read(const Checked& checked, std::string_view operation,
                                           std::size_t maxBytes);
    static bool write(const Checked& checked, std::string_view bytes, std::string_view operation);

    // Whether an absolute path names something inside the folder (the folder itself excluded) once
    // "..", "." and symbolic links are resolved.
    static bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder);
    // The same in two steps, for callers that check many paths against the same folders: a path with
    // "..", "." and symbolic links resolved (parts that do not exist yet kept as written; empty when it
    // cannot be resolved), and whether one resolved path lies inside a resolved folder.
    static std::filesystem::path resolved(const std::filesystem::path& path);
    static bool isResolvedInside(const std::filesystem::path& path, const std::filesystem::path& folder);
    // One path component that stays in its folder: not empty, ".", "..", no separator and no control
    // character (a line break in a name would reach the disk and the log).
    static bool isSafeName(std::string_view name);
    // No NUL or other control character anywhere.
    static bool isPrintable(std::string_view text);
};

}  // namespace platform
