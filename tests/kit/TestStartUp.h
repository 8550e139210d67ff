// The start-up options of a test: everything real, off-screen, with the data folder (and the resource
// folder, when given) of the test's own, and no application log file (tests that read the log start
// their own).
#pragma once

#include <filesystem>

#include "frame/StartUp.h"

namespace kit {

inline frame::StartUpOptions testStartUpOptions(const std::filesystem::path& dataFolder,
                                                const std::filesystem::path& resourceFolder = {}) {
    frame::StartUpOptions options;
    options.dataFolder = dataFolder;
    options.resourceFolder = resourceFolder;
    options.windows = frame::StartUpOptions::Windows::Headless;
    options.applicationLog = false;
    return options;
}

}  // namespace kit
