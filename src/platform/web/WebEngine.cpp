#include "platform/web/WebEngine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/AppFiles.h"
#include "platform/AppLog.h"

namespace platform::web {

namespace {

constexpr const char* kEngineModuleFile = "hxwebengine.so";

// In the layout's module folder (platform/AppFiles.h): never a place the environment or the current
// folder names, so nothing outside the install picks the library.
std::vector<std::filesystem::path> engineModulePlaces() {
    return {AppFiles::webEngineModule()};
}

struct LoadedEngine {
    EngineModule* module = nullptr;
    std::string problem;
};

LoadedEngine loadEngineModule() {
    LoadedEngine loaded;
    std::string tried;
    for (const auto& place : engineModulePlaces()) {
        std::error_code ec;
        if (!std::filesystem::exists(place, ec)) {
            tried += (tried.empty() ? "" : ", ") + place.string();
            continue;
        }
        void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            loaded.problem = "the web engine could not be loaded: " + std::string(error ? error : place.string());
            return loaded;
        }
        auto entry = reinterpret_cast<EngineEntry>(dlsym(handle, kEngineEntryName));
        loaded.module = entry ? entry(kEngineSeamVersion) : nullptr;
        if (!loaded.module) loaded.problem = "the web engine at " + place.string() + " does not fit this program";
        return loaded;  // never closed: pages and GTK's types live as long as the process
    }
    loaded.problem = "the web engine is missing (" + std::string(kEngineModuleFile) + " not found in " +
                     (tried.empty() ? std::string("any place") : tried) + ")";
    return loaded;
}

}  // namespace

EngineModule* engineModule(std::string* why) {
    static const LoadedEngine loaded = [] {
        LoadedEngine l = loadEngineModule();
        if (!l.module) HXLOG_AS("WebView", nullptr, "{}", l.problem);
        return l;
    }();
    if (!loaded.module && why) *why = loaded.problem;
    return loaded.module;
}

}  // namespace platform::web
