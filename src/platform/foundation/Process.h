#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts a program with arguments, no shell in between, searched on PATH when the name has no slash.
// The child is reaped on the main run loop; onExit, when given, runs there with the exit status (the
// signal number plus 128 when it was killed). Returns the process id, or -1 with error set.
int launchProcess(const std::string& program, const std::vector<std::string>& arguments,
                  std::function<void(int status)> onExit = {}, std::string* error = nullptr);

// Hands a URL (http, https, mailto, file) or a local file to the desktop's default application through
// xdg-open. Text that is neither is refused, so a value from a page can never become an option.
bool openURL(const std::string& url, std::string* error = nullptr);

}  // namespace platform
