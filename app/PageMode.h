// `terminal --page NAME [--png FILE]`: logs in to the data server as demo and shows one page of the
// server's page library in a window; with a PNG path it renders the page off-screen and exits.
#pragma once

#include <optional>
#include <string>

#include "frame/StartUp.h"

namespace app {

// The process exit code: 0 shown (or written), 1 when the login, the page or the render failed.
int runPageMode(const std::string& pageName, const std::optional<std::string>& png,
                frame::StartUpOptions options);

}  // namespace app
