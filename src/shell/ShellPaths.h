// Where the shell finds the application's shipped resources (server list, default settings, base
// files). Set once at start; tests point it at a fixture folder.
#pragma once

#include <filesystem>

namespace shell {

std::filesystem::path resourceFolder();
// An empty path restores the default (the resources folder of the source tree the build came from).
void setResourceFolder(const std::filesystem::path& folder);

}  // namespace shell
