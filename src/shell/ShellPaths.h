// Where the shell finds the application's shipped resources (server list, default settings, base
// files). Set once at start; tests point it at a fixture folder.
#pragma once

#include <filesystem>
#include <string>

namespace shell {

std::filesystem::path resourceFolder();
// An empty path restores the default (the resources folder of the source tree the build came from).
void setResourceFolder(const std::filesystem::path& folder);

// The current user's folder: the data folder's users/<login name>.
std::filesystem::path userFolder();
// Whether the path names something inside the folder, the folder itself excluded, once "..",
// "." and symbolic links are resolved. A relative path is refused: scripts must not depend on the
// working folder.
bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);
// Whether a path a script gave to `operation` lies inside the user's folder; a refusal is logged.
bool isScriptPathAllowed(const std::string& path, const char* operation);

}  // namespace shell
