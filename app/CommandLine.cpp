/*
 * Turns argv into a CommandLine in one pass and hands back the outcome as data: nothing here
 * prints or exits, and a bad option becomes the Refuse action with its reason. The pass stores
 * plain options as it meets them but only notes which descriptor a password is to come from. Once
 * the options are all known, the checks that tie a password source to --login run, and the
 * password is read after them, so a command line refused earlier consumes no input. The usage text
 * and the check for shipped files stand apart from the parsing.
 */
#include "CommandLine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/AppFiles.h"

namespace app {

namespace {

// Appends to `out`, so a repeated --server adds to the servers already given. Empty pieces are
// skipped: "a:1,,b" gives a:1 and b on the default port, and an empty list adds nothing.
void addServers(const std::string& list, std::vector<connection::ZHFCConnectStatus::ServerItem>& out) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (comma > start) out.push_back(parseServer(list.substr(start, comma - start)));
        // After the last piece this is size() + 1, which ends the loop. A list that ends in a
        // comma takes one more round with an empty piece.
        start = comma + 1;
    }
}

// The first line of `fd` (at most 4 KiB), without its line end; nullopt with `why` when it cannot be read.
std::optional<std::string> readPassword(int fd, const std::string& from, std::string& why) {
    std::string line;
    char c = 0;
    for (;;) {
        // One byte at a time, so that nothing after the line end is taken from the descriptor;
        // what follows stays there for another reader.
        const ssize_t n = ::read(fd, &c, 1);
        // A signal that interrupts the read is no failure: the same byte is asked for again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "can't read the password from " + from + ": " + std::strerror(errno);
            return std::nullopt;
        }
        // End of input ends the line as a line end does, so a password without a final newline is
        // accepted.
        if (n == 0 || c == '\n') break;
        // Checked before the byte is added: 4096 bytes pass and one more is refused. A '\r' before
        // the line end counts too, as it is removed only afterwards.
        if (line.size() == 4096) {
            why = "the password from " + from + " is longer than 4096 bytes";
            return std::nullopt;
        }
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // An empty line counts as no password, so a returned password has at least one byte.
    if (line.empty()) {
        why = "no password from " + from;
        return std::nullopt;
    }
    return line;
}

// Must name exactly the options whose branch in parseCommandLine reads argv[++i]. The check made
// with it keeps that read inside argv; an option left out here could read the null pointer at
// argv[argc].
bool takesValue(const std::string& option) {
    for (const char* o : {"--server", "--data-dir", "--png", "--login", "--page", "--password-fd"})
        if (option == o) return true;
    return false;
}

}  // namespace

// Splits at the last colon: "quotes:9600" gives host "quotes" and port "9600", and "quotes" alone
// gets port "9500". The port stays text and is not checked to be a number.
connection::ZHFCConnectStatus::ServerItem parseServer(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return {text, "9500"};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

std::string missingApplicationFiles() {
    using platform::AppFiles;
    const auto resources = AppFiles::resourceFolder();
    return AppFiles::missing({{"the resources folder", resources, true},
                              {"the login page", resources / "setting" / "login" / "login.xml", false},
                              {"the web engine", AppFiles::webEngineModule(), false}});
}

std::string usageText(const std::string& program) {
    // As wide as the program name, so that the continued lines of the usage stand under the first
    // option; the seven spaces before it match "usage: ".
    const std::string pad(program.size(), ' ');
    return "usage: " + program + " [--server HOST:PORT[,HOST:PORT...]]... [--data-dir DIR] [--headless]\n" +
           "       " + pad + " [--login ACCOUNT[:PASSWORD] [--password-stdin | --password-fd N]]\n" +
           "       " + pad + " [--png FILE] [--page NAME] [--native-login] [--print-drawn]\n" +
           "       " + program + " --help | --version\n" +
           "A desktop terminal for financial-market data: logs in to a data service (by default the\n"
           "loopback data server on 127.0.0.1 port 9500) and shows its quotes, lists, news and charts.\n"
           "  --server HOST:PORT[,...]  the login servers of this run, tried in order (repeatable;\n"
           "                   default 127.0.0.1:9500; the port defaults to 9500)\n"
           "  --data-dir DIR   keep settings, the users' folders and the log in DIR (default\n"
           "                   $XDG_DATA_HOME/halvex-terminal, else ~/.local/share/halvex-terminal)\n"
           "  --headless       no windows on screen: everything is drawn off-screen (also without a\n"
           "                   display, and always with --png)\n"
           "  --login ACCOUNT[:PASSWORD]  logs in as ACCOUNT. A password written here is visible to\n"
           "                   every user of the machine (ps) and is used for this run only, never saved\n"
           "  --password-stdin the password of --login ACCOUNT is the first line of standard input\n"
           "  --password-fd N  the password of --login ACCOUNT is the first line read from descriptor N\n"
           "                   (a password read either way is saved with auto-login, like the login\n"
           "                   form's 自动登录, so that a later start logs in by itself)\n"
           "  --png FILE       off-screen: after the login draws the main window into the PNG FILE and\n"
           "                   exits (0 when drawn; 1 when the login, a page or the picture failed);\n"
           "                   without --login it logs in with the saved auto-login account\n"
           "  --page NAME      logs in as demo and shows one page of the server's page library (with\n"
           "                   --png: renders it into FILE and exits)\n"
           "  --native-login   the compiled login form instead of the login page\n"
           "  --print-drawn    prints \"terminal: the login window was drawn\" once it first is (for\n"
           "                   start-up benches)\n"
           "  --help           prints this text and exits\n"
           "  --version        prints the version and exits\n";
}

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine line;
    // Returns a copy of `line` as filled so far, with the action and reason set; callers go by the
    // action before they use the other fields.
    auto refuse = [&line](std::string why) {
        line.action = CommandLine::Action::Refuse;
        line.refusal = std::move(why);
        return line;
    };
    std::optional<std::string> passwordFrom;  // "standard input" or "descriptor N"
    int passwordFd = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Tested before any branch steps to the value. The next argument is taken as the value
        // whatever it looks like: "--png --headless" names a picture file "--headless".
        if (takesValue(arg) && i + 1 >= argc) return refuse(arg + " needs a value");
        if (arg == "--server") {
            addServers(argv[++i], line.servers);
        } else if (arg == "--data-dir") {
            // Absolute: page files are addressed by file URLs built from it.
            line.dataDir = std::filesystem::absolute(argv[++i]).string();
        } else if (arg == "--png") {
            line.png = argv[++i];
        } else if (arg == "--login") {
            const std::string value = argv[++i];
            // The first colon splits, so a password may hold colons itself: "ann:a:b" is account
            // "ann" with password "a:b". Without a colon the whole value is the account and
            // `password` is left alone.
            const size_t colon = value.find(':');
            line.account = value.substr(0, colon);
            if (colon != std::string::npos) line.password = value.substr(colon + 1);
            if (line.account.empty()) return refuse("--login needs an account name");
        } else if (arg == "--page") {
            line.page = argv[++i];
        } else if (arg == "--password-stdin" || arg == "--password-fd") {
            // Covers both options and either one given twice.
            if (passwordFrom) return refuse("the password can come from one place only");
            if (arg == "--password-stdin") {
                passwordFd = STDIN_FILENO;
                passwordFrom = "standard input";
            } else {
                const std::string value = argv[++i];
                char* end = nullptr;
                errno = 0;
                const long fd = std::strtol(value.c_str(), &end, 10);
                // An empty value needs its own test, since strtol then stops at the end of the
                // text as it does after a good number. `*end` catches trailing text such as "3x",
                // errno a number too large for long, and the upper bound keeps the casts to int
                // exact.
                if (value.empty() || *end || errno || fd < 0 || fd > 1 << 20)
                    return refuse("--password-fd needs a descriptor number, not '" + value + "'");
                // Asks for the descriptor's flags only to learn whether it is open; nothing is
                // read yet.
                if (::fcntl(int(fd), F_GETFD) < 0) return refuse("--password-fd " + value + ": no such open descriptor");
                passwordFd = int(fd);
                passwordFrom = "descriptor " + value;
            }
        } else if (arg == "--native-login") {
            line.nativeLogin = true;
        } else if (arg == "--print-drawn") {
            line.printDrawn = true;
        } else if (arg == "--headless") {
            line.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            // Help and version return at once: later arguments are not looked at and no password
            // is read, but a bad option before them has already been refused.
            line.action = CommandLine::Action::Help;
            return line;
        } else if (arg == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        } else {
            return refuse("unknown option '" + arg + "'");
        }
    }
    // After the loop, so the order of the options does not matter: "--password-fd 3 --login ann"
    // works like the reverse.
    if (passwordFrom) {
        if (line.account.empty()) return refuse("a password from " + *passwordFrom + " needs --login ACCOUNT");
        if (line.password) return refuse("--login " + line.account + ":... already gives a password");
        std::string why;
        line.password = readPassword(passwordFd, *passwordFrom, why);
        // Closed before the result is looked at, so a failed read closes it too. Standard input
        // stays open, also when it was named as descriptor 0.
        if (passwordFd != STDIN_FILENO) ::close(passwordFd);
        if (!line.password) return refuse(why);
        // Set only for a password that was read here; one written after --login leaves it false.
        line.rememberLogin = true;
    } else if (!line.account.empty() && !line.password) {
        return refuse("--login " + line.account +
                      " needs a password: --password-stdin, --password-fd N or --login ACCOUNT:PASSWORD");
    }
    return line;
}

}  // namespace app
