// The terminal's command line: its options, its --help text and where a password may come from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "connect/ZHFCConnectStatus.h"

namespace app {

struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    std::string refusal;  // why the command line cannot run (Refuse), naming the option

    std::vector<connection::ZHFCConnectStatus::ServerItem> servers;
    std::string dataDir, png, page;
    bool headless = false, nativeLogin = false, printDrawn = false;

    // --login: the account, and its password when one was given.
    std::string account;
    std::optional<std::string> password;
    // The password came from standard input or a descriptor (the account is saved with auto-login, as
    // the login form's 自动登录 would); one on the command line is seen by every user's `ps` and is
    // used for this run only.
    bool rememberLogin = false;
};

// The parsed command line; a password from standard input or a descriptor is read here.
CommandLine parseCommandLine(int argc, char** argv);

// The --help text for `program`.
std::string usageText(const std::string& program);

// What of the shipped files the terminal cannot run without is missing ("the resources folder PATH is
// missing"), empty when all are there.
std::string missingApplicationFiles();

// "host:port"; the port defaults to 9500.
connection::ZHFCConnectStatus::ServerItem parseServer(const std::string& text);

}  // namespace app
