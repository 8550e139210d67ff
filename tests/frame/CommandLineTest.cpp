// The two programs' command lines as a user meets them: --help on standard output with every option
// explained (and the manual page explaining the same ones), --version, and a command line that cannot
// run named in the error with status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>

#include "platform/Version.h"

// POSIX leaves this declaration to the program. run() passes it to posix_spawn so that a child
// sees the same environment as the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The status stays -1 when the child could not be started or was ended by a signal, so a crash
// cannot pass for the expected 0 or 2.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which is why the
// manual page is checked for emptiness before it is searched.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `argv` to its end with standard input from /dev/null and its two outputs kept apart.
Outcome run(std::vector<std::string> argv) {
    // The random number keeps the output files of test processes running side by side apart.
    const fs::path base = fs::temp_directory_path() / ("hx-cli-" + std::to_string(std::random_device{}()));
    const std::string out = base.string() + ".out", err = base.string() + ".err";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The child carries out these actions in this order before the program starts. Descriptor 0 is
    // at end of file from the first read, which is what the "no password from standard input" case
    // relies on.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers lead into the strings of `argv`, which is taken by value so that they are
    // writable and outlive the spawn. The list has to end with a null pointer.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    Outcome result;
    // The program is taken as a path, with no search through PATH. The outputs are read only after
    // waitpid has returned, when the child has written all it will write.
    if (posix_spawn(&pid, args[0], &files, nullptr, args.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&files);
    result.out = readAll(out);
    result.err = readAll(err);
    fs::remove(out);
    fs::remove(err);
    return result;
}

// The options a help text explains: the words in "--name" form that begin one of its lines.
std::set<std::string> explainedOptions(const std::string& help) {
    std::set<std::string> options;
    // The name must follow a line break and exactly two spaces: "\n  --port N" gives "--port",
    // while an option mentioned in the middle of a sentence or indented further is not counted.
    const std::regex line(R"(\n  (--[a-z-]+))");
    for (std::sregex_iterator it(help.begin(), help.end(), line), end; it != end; ++it) options.insert((*it)[1]);
    return options;
}

struct Program {
    const char* path;
    const char* name;
    const char* manual;
    std::set<std::string> options;  // what --help must explain
};

// The sets are compared for equality with the help text, so an option added to or taken out of a
// program has to change here and in its manual page too.
const Program kPrograms[] = {
    {TERMINAL_PROGRAM, "terminal", "packaging/halvex-terminal.1",
     {"--server", "--data-dir", "--headless", "--login", "--password-stdin", "--password-fd", "--png", "--page",
      "--native-login", "--print-drawn", "--help", "--version"}},
    {DATASERVER_PROGRAM, "dataserver", "packaging/halvex-dataserver.1",
     {"--port", "--node-mode", "--echo", "--data", "--no-market", "--sim-period", "--pages", "--max-frame",
      "--max-clients", "--max-links-per-user", "--generate", "--add-user", "--help", "--version"}},
};

TEST(CommandLine, HelpExplainsEveryOptionOnStandardOutputAsTheManualPageDoes) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const Outcome help = run({p.path, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(help.out.rfind("usage: " + std::string(p.name), 0), 0u) << help.out;
        EXPECT_EQ(explainedOptions(help.out), p.options) << help.out;
        const std::string manual = readAll(fs::path(HX_SOURCE_DIR) / p.manual);
        ASSERT_FALSE(manual.empty()) << p.manual;
        // Each option heads an entry of its own: ".B \-\-name" or ".BI \-\-name" VALUE.
        for (const std::string& option : p.options) {
            // The replacement is two backslashes and a hyphen, because the result is used as a
            // pattern again: "--port" becomes \\-\\-port, which matches the \-\-port written in
            // the manual.
            const std::string roff = std::regex_replace(option, std::regex("-"), "\\\\-");
            // The space or line break after the name keeps a longer option from standing in for a
            // shorter one: the entry of --data-dir would not satisfy --data.
            EXPECT_TRUE(std::regex_search(manual, std::regex("\n\\.TP\n\\.BI? " + roff + "( |\n)")))
                << p.manual << " does not explain " << option;
        }
    }
}

TEST(CommandLine, VersionIsTheBuildsOwn) {
    for (const Program& p : kPrograms) {
        const Outcome version = run({p.path, "--version"});
        EXPECT_EQ(version.status, 0) << p.name;
        EXPECT_EQ(version.out, platform::versionLine(p.name) + "\n");
        // This pins the major version: a move to 2.x has to change the expected prefix as well.
        EXPECT_EQ(version.out.rfind(std::string(p.name) + " 1.", 0), 0u) << version.out;
    }
}

TEST(CommandLine, ACommandLineThatCannotRunIsNamedWithStatusTwo) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* said;
    } const cases[] = {
        {TERMINAL_PROGRAM, {"--frobnicate"}, "unknown option '--frobnicate'"},
        {TERMINAL_PROGRAM, {"--headless", "--data-dir"}, "--data-dir needs a value"},
        {TERMINAL_PROGRAM, {"--login", "demo"}, "--login demo needs a password"},
        {TERMINAL_PROGRAM, {"--password-stdin"}, "needs --login ACCOUNT"},
        {TERMINAL_PROGRAM, {"--login", "demo:demo", "--password-stdin"}, "already gives a password"},
        {TERMINAL_PROGRAM, {"--login", "demo", "--password-stdin"}, "no password from standard input"},
        {TERMINAL_PROGRAM, {"--login", "demo", "--password-fd", "987"}, "--password-fd 987: no such open descriptor"},
        {TERMINAL_PROGRAM, {"--login", "demo", "--password-fd", "x"}, "needs a descriptor number, not 'x'"},
        {DATASERVER_PROGRAM, {"--frobnicate"}, "unknown option '--frobnicate'"},
        {DATASERVER_PROGRAM, {"--port"}, "--port needs a value"},
        {DATASERVER_PROGRAM, {"--add-user", "x"}, "--add-user needs two values"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {c.program};
        // The program's path goes first, since run() uses element 0 both as the file to start and
        // as the child's argv[0].
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Outcome r = run(argv);
        EXPECT_EQ(r.status, 2) << c.said;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--help lists the options"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.said;
    }
}

}  // namespace
