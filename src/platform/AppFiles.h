// Where a program finds the files it ships with: relative to its own executable (/proc/self/exe), so a
// build tree and any install prefix alike work and a moved tree is found where it lies. The layout is
// the install's: the programs in bin/, their shared files in share/halvex-terminal/ and the web engine
// in lib/.../halvex-terminal/; the build tree mirrors it. No path of the build machine is kept.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

class AppFiles {
  public:
    // Programs that do not lie in the layout (the build's tests, benches and fuzzers) name their places.
    struct Places {
        std::filesystem::path resources, pages, market, webEngine;
    };

    static std::filesystem::path programFolder();
    // The shipped resources (server list, default settings, login pages, base pages, formulas).
    static std::filesystem::path resourceFolder();
    // The page library the data server serves, as shipped.
    static std::filesystem::path pageFolder();
    // The market data the data server builds its default market from, when the build ships one.
    static std::filesystem::path marketFolder();
    // The web view's engine module.
    static std::filesystem::path webEngineModule();

    static void setPlaces(const Places& places);

    // "what PATH is missing" for the first of `needed` (a name and its path) that is not there, else empty.
    struct Needed {
        const char* what;
        std::filesystem::path path;
        bool folder;
    };
    static std::string missing(const std::vector<Needed>& needed);
};

}  // namespace platform
