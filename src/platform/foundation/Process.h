#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Starts a program with arguments, no shell in between, searched on PATH when the name has no slash.
// The program is always the terminal's own choice, never a text from a page, a script or a server.
// The child is reaped on the main run loop; onExit, when given, runs there with the exit status (the
// signal number plus 128 when it was killed). Returns the process id, or -1 with error set.
int launchProcess(const std::string& program, const std::vector<std::string>& arguments,
                  std::function<void(int status)> onExit = {}, std::string* error = nullptr);

// Hands a URL (http, https, mailto, file) or a local file to the desktop's default application through
// xdg-open. Text that is neither is refused, so a value from a page can never become an option; a
// local program or launcher entry (".desktop") is refused, as opening it would run it.
bool openURL(const std::string& url, std::string* error = nullptr);

// A desktop-entry name: letters, digits, "-", "_" and ".", optionally ending in ".desktop"; no path,
// no option, no command.
bool isDesktopEntryName(std::string_view name);
// Opens an existing regular file with the desktop's default application, or, with a desktop-entry
// name, with that application through gtk-launch (the file its one argument). False, with error set,
// when the file is not there, the name is no desktop-entry name, or nothing could be started.
bool openFileWithApplication(const std::string& file, const std::string& desktopEntry = {},
                             std::string* error = nullptr);

}  // namespace platform
