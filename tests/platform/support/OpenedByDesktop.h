#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// What the test desktop's default handlers (cmake/TestDesktop.cmake) were handed while this lives,
// one line per launch: the file's path or the link.
struct OpenedByDesktop {
    std::filesystem::path log;
    explicit OpenedByDesktop(const std::filesystem::path& folder) : log(folder / "opened-by-desktop.txt") {
        std::filesystem::remove(log);
        ::setenv("HX_TEST_OPENED", log.c_str(), 1);
    }
    ~OpenedByDesktop() { ::unsetenv("HX_TEST_OPENED"); }
    std::vector<std::string> lines() const {
        std::ifstream in(log);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};
