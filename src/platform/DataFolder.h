#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Where the terminal keeps its data on Linux: $XDG_DATA_HOME/halvex-terminal (by default
// ~/.local/share/halvex-terminal), with a folder per user and a log folder. Folders are created on
// first use, open to their owner only.
class DataFolder {
  public:
    static std::filesystem::path root();
    static std::filesystem::path userFolder(const std::string& userName);
    static std::filesystem::path logFolder();

    // Moves the whole data folder (tests, or a command-line override); an empty path restores the default.
    static void setRoot(const std::filesystem::path& root);
    // The folder setRoot gave, empty for the default (nothing is created).
    static std::filesystem::path rootOverride();

    // A user name made safe as one path component.
    static std::string safeComponent(const std::string& name);
};

}  // namespace platform
