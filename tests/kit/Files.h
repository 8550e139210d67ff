// Files a test lays out for the code under test to read.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace kit {

// Writes a file under the folder (subfolders made) and answers its path.
inline std::string writeFile(const std::filesystem::path& folder, const std::string& relative, const std::string& text) {
    const std::filesystem::path path = folder / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

}  // namespace kit
