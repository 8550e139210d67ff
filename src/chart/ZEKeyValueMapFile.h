// The store of the user's chart drawing files: files of keyed byte blocks, each held in memory once
// touched, written whole (through a temporary file) when told, and handed to the file manager for
// upload and download. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace chart {

class ZEKeyValueMapFile {
  public:
    using Map = std::map<std::string, std::vector<uint8_t>>;

    static ZEKeyValueMapFile& get();

    // Stores a copy of the bytes under the key (an empty block for none) and marks the file changed.
    void SetData(const std::string& path, const std::string& key, const uint8_t* data, int32_t length);
    // The key's block, owned by the store until the key is set again or the file freed; false when the
    // key is not in the file.
    bool GetData(const std::string& path, const std::string& key, const uint8_t*& data, int32_t& length);
    // Reads the file anew; missing, short, foreign or damaged files give what is sound (maybe nothing).
    const Map& Open(const std::string& path);
    void Free(const std::string& path);
    // Writes the file's map whole; false for an unknown path or a file that cannot be written (the old
    // file then stays as it was).
    bool Save(const std::string& path);
    // Makes the folder of the path; true when the path has a "/".
    static bool createPath(const std::string& path);
    // Asks for the download of the path's file; `done` gets the path once it is there (or at once).
    void downloadFile(const std::string& path, std::function<void(const std::string&)> done);
    // Hands every changed file to the upload and clears the marks.
    void upLoadFiles();

    bool isChanged(const std::string& path) const { return modified_.count(path) != 0; }
    // The file form of a map, and a map from file bytes.
    static std::vector<uint8_t> encode(const Map& map);
    static Map decode(const uint8_t* data, size_t size);

    // Tests start from an empty store.
    void reset() { files_.clear(), modified_.clear(); }

  private:
    Map& mapOf(const std::string& path);
    std::map<std::string, Map> files_;
    std::set<std::string> modified_;
};

}  // namespace chart
