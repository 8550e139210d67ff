#pragma once

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

// A fresh folder per test, removed with everything in it.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& tag) {
        path = std::filesystem::temp_directory_path() /
               ("hx-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    // A folder that cannot be removed is left behind rather than ending the test program.
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // Writes a file below the folder, making its folders.
    void write(const std::filesystem::path& relative, const std::string& text) const {
        std::filesystem::create_directories((path / relative).parent_path());
        std::ofstream(path / relative, std::ios::binary) << text;
    }
    size_t entryCount() const {
        size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(path)) ++n;
        return n;
    }
};

// An unusable (empty) file under a library's name in a fresh folder put first on LD_LIBRARY_PATH, restored at
// the end. The loader reads the variable only at exec, so what it breaks shows in a death test's child.
// That child runs the test again from its start and ends without unwinding: it takes the folder its
// parent put first on the path rather than making one that nothing would remove.
struct UnusableLibraryFirst {
    std::optional<TempFolder> folder;
    std::string saved;
    bool had;
    UnusableLibraryFirst(const std::string& tag, const std::string& soname) {
        const char* before = std::getenv("LD_LIBRARY_PATH");
        had = before != nullptr;
        saved = had ? before : "";
        const std::filesystem::path first = saved.substr(0, saved.find(':'));
        if (first.filename().string().rfind("hx-" + tag + "-", 0) == 0 && std::filesystem::exists(first / soname))
            return;
        folder.emplace(tag);
        std::ofstream(folder->path / soname);
        setenv("LD_LIBRARY_PATH", folder->path.c_str(), 1);
    }
    ~UnusableLibraryFirst() {
        if (had)
            setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
        else
            unsetenv("LD_LIBRARY_PATH");
    }
};
