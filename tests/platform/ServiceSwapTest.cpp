// Process-wide services are filled in one place: the start-up (src/frame, whose `installService` a
// benchmark program uses as its own start-up) and, for tests, the kit's restoring stand-ins (tests/kit).
// A `setInstance(` or service `install(` call anywhere else would leave a service swapped, or reset to
// nothing, for whatever runs next; this names each one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Services that install themselves for as long as they live, each named by the one file that does it.
const std::set<std::string> kSelfInstalling = {
    "src/connect/ZHFCConnectStatus.cpp",  // the connection manager is the query-engine and upload host
    "src/login/ZESession.cpp",            // the default session is the login session
    "src/page/ZELayoutLoader.cpp",        // the default layout loader is the widget loader
};

// The calls of one file's text, as "file:line: text"; declarations and definitions of the accessors
// themselves are not calls.
std::vector<std::string> swapCallsIn(const std::string& relative, const std::string& text) {
    static const std::regex call(R"((^|[^\w])setInstance\s*\(|::install\s*\()");
    static const std::regex declaration(R"(^\s*(static\s+)?void\s+[\w:]*\b(setInstance|install)\s*\()");
    std::vector<std::string> found;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The plain search first: the regular expressions are slow over every line of the tree.
        if (line.find("install") == std::string::npos && line.find("setInstance") == std::string::npos) continue;
        const std::string code = line.substr(0, line.find("//"));
        if (std::regex_search(code, call) && !std::regex_search(code, declaration))
            found.push_back(relative + ":" + std::to_string(number) + ": " + line);
    }
    return found;
}

std::vector<std::string> swapCallsOutsideTheStartUp() {
    const fs::path root = HX_SOURCE_DIR;
    std::vector<std::string> found;
    for (const char* top : {"src", "tests", "bench"}) {
        if (!fs::exists(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".cc")) continue;
            const std::string relative = fs::relative(entry.path(), root).generic_string();
            // This file's own cases are text, not calls.
            if (relative.starts_with("src/frame/") || relative.starts_with("tests/kit/") ||
                kSelfInstalling.contains(relative) || relative == "tests/platform/ServiceSwapTest.cpp")
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << file.rdbuf();
            for (std::string& f : swapCallsIn(relative, text.str())) found.push_back(std::move(f));
        }
    }
    return found;
}

TEST(ServiceSwaps, NoneOutsideTheStartUpAndTheKit) {
    std::string list;
    for (const std::string& f : swapCallsOutsideTheStartUp()) list += "\n  " + f;
    EXPECT_TRUE(list.empty()) << "swap these through kit::StandIn<T> (tests/kit/StandIn.h) or the start-up:"
                              << list;
}

// The rule finds the swaps by hand it is there for and lets declarations, definitions and look-alikes be.
TEST(ServiceSwaps, TheRuleTellsCallsFromDeclarations) {
    struct Case {
        const char* line;
        bool call;
    };
    const Case cases[] = {
        {"    xbase::XShellServices::setInstance(&shell);", true},
        {"    FakeHost() { setInstance(this); }", true},
        {"    list::ListShellServices::install(nullptr);", true},
        {"    static void setInstance(ZEChartServices* services);", false},
        {"void ZEChartServices::setInstance(ZEChartServices* services) {", false},
        {"static void install(std::shared_ptr<WebHost> host);", false},
        {"    chart::ZEFormulas::resetInstance();", false},
        {"            install(std::move(c));", false},
        {"    // a comment naming X::setInstance(y)", false},
    };
    for (const Case& c : cases) EXPECT_EQ(swapCallsIn("f.cpp", c.line).size(), c.call ? 1u : 0u) << c.line;
}

}  // namespace
