#include "platform/foundation/Process.h"

#include "TempFolder.h"
#include "platform/RunLoop.h"
#include "platform/foundation/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

using namespace platform;

TEST(ProcessTest, ExitStatusArrivesOnTheMainLoop) {
    std::optional<int> status;
    int pid = launchProcess("sh", {"-c", "exit 3"}, [&](int s) { status = s; });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return status.has_value(); }, 10'000));
    EXPECT_EQ(*status, 3);

    std::string error;
    EXPECT_EQ(launchProcess("hx-no-such-program", {}, {}, &error), -1);
    EXPECT_FALSE(error.empty());
}

TEST(ProcessTest, OpenURLHandsOnlyURLsAndPathsToXdgOpen) {
    TempFolder dir("xdg");
    auto log = dir.path / "opened";
    auto script = dir.path / "xdg-open";
    ASSERT_TRUE(writeFileAtomically(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log.string() + "'\n"));
    ::chmod(script.c_str(), 0755);
    std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (dir.path.string() + ":" + oldPath).c_str(), 1);

    for (const char* bad : {"--help", "javascript:alert(1)", "relative/file", "http://a\nb", ""}) {
        std::string error;
        EXPECT_FALSE(openURL(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(openURL("https://example.com/a?b=c&d"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return std::filesystem::exists(log) && readWholeFile(log)->size() > 0; }, 10'000));
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(*readWholeFile(log), "https://example.com/a?b=c&d\n");
}

// A file opens with the default application or a desktop entry through gtk-launch; a program, a
// launcher entry, a path or an option as the application never starts anything.
TEST(ProcessTest, OpenFileWithApplicationStartsNoProgramItIsGiven) {
    TempFolder dir("open-with");
    auto log = dir.path / "started";
    for (const char* name : {"gtk-launch", "xdg-open", "evilapp"}) {
        auto script = dir.path / name;
        ASSERT_TRUE(writeFileAtomically(script, std::string("#!/bin/sh\necho \"") + name + " $*\" >> '" + log.string() + "'\n"));
        ::chmod(script.c_str(), 0755);
    }
    std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (dir.path.string() + ":" + oldPath).c_str(), 1);
    auto doc = dir.path / "report.csv", entry = dir.path / "x.desktop";
    ASSERT_TRUE(writeFileAtomically(doc, "a,b"));
    ASSERT_TRUE(writeFileAtomically(entry, "[Desktop Entry]\nExec=evilapp\n"));

    struct Case {
        std::filesystem::path file;
        const char* app;
    } const refused[] = {
        {dir.path / "evilapp", ""},  // a program
        {entry, ""},
        {doc, "/bin/evilapp"},
        {doc, "--help"},
        {doc, "evil app"},
        {dir.path / "missing.csv", ""},
        {dir.path, ""},
    };
    for (const Case& c : refused) {
        std::string error;
        EXPECT_FALSE(openFileWithApplication(c.file.string(), c.app, &error)) << c.file << " " << c.app;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(openURL("file://" + entry.string()));
    EXPECT_FALSE(openURL((dir.path / "evilapp").string()));
    EXPECT_TRUE(openFileWithApplication(doc.string(), "org.example.Sheet.desktop"));
    EXPECT_TRUE(openFileWithApplication(doc.string()));
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        auto text = readWholeFile(log);
        return text && std::count(text->begin(), text->end(), '\n') == 2;
    }, 10'000));
    ::setenv("PATH", oldPath.c_str(), 1);
    std::string text = *readWholeFile(log);
    EXPECT_NE(text.find("gtk-launch org.example.Sheet " + doc.string() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("xdg-open " + doc.string() + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("evilapp"), std::string::npos) << text;
}
