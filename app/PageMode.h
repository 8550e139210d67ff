// `terminal --page NAME [--png FILE]`: logs in to the data server as demo and shows one page of the
// server's page library in a window; with a PNG path it renders the page off-screen and exits.
#pragma once

#include <optional>
#include <string>

#include "frame/StartUp.h"

namespace app {

// A data folder the run cannot use (frame::StartUp::dataFolderProblem) is said on stderr and, on
// screen, in an alert; the process exit code (1).
int refuseDataFolder(const frame::StartUp& startUp);
// A data folder without space (frame::StartUp::dataFolderFull): said on stderr and, on screen, in a
// window; the run goes on.
void warnDataFolderFull(const frame::StartUp& startUp);
// Says on stderr why the display cannot be reached; the exit code.
int refuseScreen(const frame::StartUp& startUp);

// The process exit code: 0 shown (or written), 1 when the login, the page or the render failed.
int runPageMode(const std::string& pageName, const std::optional<std::string>& png,
                frame::StartUpOptions options);

}  // namespace app
