// Small file helpers of the file manager: whole-file reads, atomic writes, path texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace browser {

namespace files {

std::optional<std::string> ReadFile(const std::string& path);
// Writes through a temporary file in the same folder and a rename, so a reader sees the old or the new
// content, never a part; creates the folder when it is missing.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);
// The same for copies of the server's files, which the server can always give again: the file is
// replaced whole, but not flushed to the disk one by one, so a library of thousands of files arrives
// at the speed of the disk's cache.
bool WriteCachedFile(const std::string& path, std::string_view bytes);
// The files of one folder written by name relative to the folder, opened once (the files of one answer
// of the server): each is looked at and linked in without walking its whole path again.
class FolderFiles {
  public:
    explicit FolderFiles(std::string folder) : folder_(std::move(folder)) { open(); }
    ~FolderFiles();
    FolderFiles(const FolderFiles&) = delete;
    FolderFiles& operator=(const FolderFiles&) = delete;
    // Opens the folder unless it is open (a write may have made it since).
    bool open();
    // Whether nothing at all (file, link, folder) has the name in the folder; false when unknown.
    bool lacks(const std::string& name) const;
    // Writes a file the folder lacks, whole or not at all and not flushed (as WriteCachedFile); false
    // when it could not, with nothing left behind.
    bool writeNew(const std::string& name, std::string_view bytes) const;

  private:
    std::string folder_;
    int fd_ = -1;
};

// Flushes everything written to the file system that holds the path's folder.
void FlushFileSystemOf(const std::string& path);

std::string Upper(std::string_view text);
std::string Lower(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
// The last component ("/" or "\" separate) and the text before it.
std::string LastComponent(std::string_view path);
std::string DeletingLastComponent(std::string_view path);
// Joins with exactly one "/" between the parts.
std::string Join(std::string_view folder, std::string_view name);

// A value in single quotes as it goes into the terminal's own query texts, escaped as the data
// provider escapes values from outside; nothing for a value a literal cannot carry (a backslash or a
// control character), so no statement is built from it.
std::optional<std::string> Quoted(std::string_view value);
// A query path of the page library: the root and then each folder name of the path (the text
// before its last "/" or "\\"), each quoted as above, joined with "/"; nothing when a name cannot be.
std::optional<std::string> QuotedFolderPath(std::string_view root, std::string_view path);

// Wall-clock microseconds since 1970.
int64_t WallClockUs();
// "yyyy-MM-dd HH:mm:ss" in local time.
std::string LocalDateTime(int64_t secondsSince1970);

}  // namespace files

}  // namespace browser
