#pragma once

#include <filesystem>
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

// Hands a web or mail address (http, https, mailto) to the desktop's default handler for its scheme,
// or a local file (an absolute path or a file URL) to openFile. Text that is neither is refused, so a
// value from a page can never become an option. No program is ever spawned by name.
bool openURL(const std::string& url, std::string* error = nullptr);

// The mailto: link of a new mail to the address with the subject and the files attached (absolute
// paths, as file URLs in "attach" fields, which the desktop's mail programs read); every part is
// percent-encoded, so an address cannot add fields of its own. Empty for an address that is empty or
// holds a line break or other control character.
std::string mailtoURL(const std::string& address, const std::string& subject,
                      const std::vector<std::string>& attachments);

// Why a local file may not be handed to the desktop, or empty when it may: it is no regular file, it
// has an executable bit, or its type (by name and by content) is a program, a script, a launcher
// entry, an archive of code or a package, or unknown. Opening any of those would run it.
std::string refusalToOpen(const std::filesystem::path& file);
// Opens an existing regular file with the desktop's default application for its type (GIO), never
// with a program anyone names. False, with error set, when the file is refused (refusalToOpen), no
// application opens its type, or the launch failed.
bool openFile(const std::string& file, std::string* error = nullptr);

// The user's downloads folder (its localised name, ~/下载 on a Chinese desktop), else ~/Downloads.
std::string userDownloadsFolder();

}  // namespace platform
