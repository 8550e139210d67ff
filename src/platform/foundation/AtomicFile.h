#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whether a write waits for the disk. Caches that can be fetched again skip the wait, so that a library
// of thousands of files is not written one flush at a time; the rename still never shows half a file.
enum class Durability { Flushed, Unflushed };

// Writes the whole file or nothing: the bytes go to a temporary file in the same folder, are flushed
// to disk and then renamed over the target, so a crash or a full disk never leaves half a file. An
// existing target keeps its permission bits; a new one gets 0666 less the umask.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error = nullptr, Durability durability = Durability::Flushed);

// The same for a file only its owner may read (saved passwords, the user's settings): the file is
// 0600 from its first byte on, and its folder (made when missing) is closed to group and others.
bool writePrivateFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                std::string* error = nullptr);

// The same into the folder open as `folderFd`, under one component `name`: a link at that name is
// replaced, never followed, and the temporary file is made there too.
bool writeFileAtomicallyAt(int folderFd, const std::string& name, std::string_view bytes,
                           std::string* error = nullptr);

// A new file `name` of the folder open as `folderFd` (many files into one folder), whole or not at all
// and not flushed: the bytes go to an unnamed file there that is linked in complete. False, with nothing
// left behind, when the name is taken or the file system cannot; the caller then writes the usual way.
bool writeNewFileAt(int folderFd, const char* name, std::string_view bytes);

// Removes from `folder` the temporary files of atomic writes whose process is gone (a kill in the
// middle of a save leaves one); those of running processes stay. Answers how many went.
std::size_t removeInterruptedWrites(const std::filesystem::path& folder);

// The largest file the terminal reads whole (pages, documents, scripts, stores): files from outside
// are hostile, and none it needs comes near this.
inline constexpr std::size_t kMaxFileBytes = 64u << 20;

// Reads a whole regular file, refusing one larger than maxBytes.
std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         std::size_t maxBytes = kMaxFileBytes, std::string* error = nullptr);
// The same of a file already open (`shown` names it in the error).
std::optional<std::string> readWholeOpenFile(int fd, const std::string& shown, std::size_t maxBytes = kMaxFileBytes,
                                             std::string* error = nullptr);

}  // namespace platform
