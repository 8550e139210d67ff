#pragma once

#include <filesystem>
#include <memory>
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

    // Why `folder` cannot hold the terminal's files (it cannot be made, is no folder, takes no write:
    // read-only or full), empty when it can. Made when missing; a small file is written, closed and
    // removed. `full` tells a folder that only lacks space (or quota): the terminal runs on it and keeps
    // what it cannot write in memory.
    static std::string problem(const std::filesystem::path& folder, bool* full = nullptr);
};

// One process per folder: an exclusive flock on the folder itself and on the file "terminal.lock" in
// it, which the system releases when the process ends however it ends. The file names the holder's
// process id; on a full disk that cannot make the file, the folder's lock alone holds it.
class FolderLock {
  public:
    // The lock, or null with the reason: held by another process (its id in the reason) or no file.
    static std::unique_ptr<FolderLock> acquire(const std::filesystem::path& folder, std::string* why);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    FolderLock(int folderFd, int fd) : folderFd_(folderFd), fd_(fd) {}
    int folderFd_;
    int fd_;
};

}  // namespace platform
