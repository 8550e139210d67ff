// Where the shell finds the application's shipped resources (server list, default settings, base
// files), and what pages and scripts may reach of the user's files. Set once at start; tests point it
// at a fixture folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileAccess.h"

namespace shell {

std::filesystem::path resourceFolder();
// An empty path restores the default (the program's shipped resources, platform::AppFiles).
void setResourceFolder(const std::filesystem::path& folder);

// The current user's folder: the data folder's users/<login name>.
std::filesystem::path userFolder();

// The files and folders of the user's folder that the terminal keeps for itself (the page library as
// downloaded, the digest archive, the version file, the formulas, the session store, the query cache
// and log, the uploads a quit left unsent): no script writes them. The login configuration lies
// outside the user's folder, out of reach altogether.
std::vector<std::filesystem::path> keptFiles(const std::filesystem::path& user);

// What pages and scripts may reach now: the logged-in user's folder less the kept files, and the
// application's own files to read; nothing while nobody is logged in. The start-up installs it.
platform::FileAccess::Places scriptPlaces();

}  // namespace shell
