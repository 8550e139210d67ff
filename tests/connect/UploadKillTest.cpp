// Kill tests with the data server and the terminal's upload path as child processes: a terminal killed
// (SIGKILL) or told to quit (SIGTERM) in the middle of its uploads sends, at its next start, what the
// server had not confirmed, and the server applies none twice; a server killed again and again in the
// middle of the uploads loses none and doubles none. scripts/run-upload-kills runs the long loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "KillProcesses.h"
#include "tests/kit/SmallDisk.h"
#include "tests/platform/foundation/TempFolder.h"

namespace {

using namespace std::chrono_literals;

class KilledTerminal : public ::testing::TestWithParam<int> {};

TEST_P(KilledTerminal, ResendsWhatWasUnconfirmedAndNothingTwice) {
    TempFolder f("kills");
    killtest::Server server(DATASERVER_PROGRAM, f.path / "server");
    const uint16_t port = server.start();
    ASSERT_NE(port, 0);
    killtest::UploadClient client(UPLOAD_CLIENT_PROGRAM, f.path / "client");
    ASSERT_TRUE(client.start(port, 0, 1000, false));
    ASSERT_TRUE(client.waitPendingAtMost(800, kit::scaled(120s))) << client.child->output();
    const int signal = GetParam();
    ::kill(client.child->pid(), signal);
    std::optional<int> status = client.child->wait(kit::scaled(30s));
    ASSERT_TRUE(status);
    if (signal == SIGTERM) {
        // A quit: the loop ended and the manager went its way.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << client.child->output();
        EXPECT_NE(client.child->output().find("quit"), std::string::npos);
    }

    // Started again, it commits nothing new: what it sends is what it kept.
    ASSERT_TRUE(client.start(port, 0, 0, true));
    status = client.child->wait(kit::scaled(120s));
    ASSERT_TRUE(status) << client.child->output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << client.child->output();
    server.kill(SIGTERM);
    std::string error;
    std::vector<std::string> stored = killtest::StoredNotes(f.path / "server", &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(killtest::CheckNotes(stored, 0, 1000), "");
    EXPECT_FALSE(std::filesystem::exists(f.path / "client" / "uploads.pending"));
}

// Uploads kept while the server is away, more made once the disk is full, a quit: at the next start
// with space every one of them reaches the server, once.
TEST(FullDisk, UploadsOfAQuitOnAFullDiskReachTheServerOnceAtTheNextStart) {
    TempFolder f("fulldisk");
    kit::SmallDisk disk(f.path / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (it takes root)";
    const uint16_t nobody = 1;  // no server listens there: nothing is confirmed
    killtest::UploadClient client(UPLOAD_CLIENT_PROGRAM, f.path / "disk" / "client", f.path);
    auto quit = [&] {
        ::kill(client.child->pid(), SIGTERM);
        const std::optional<int> status = client.child->wait(kit::scaled(30s));
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    };
    auto committed = [&](const std::string& out) { return out.find("committed") != std::string::npos; };
    ASSERT_TRUE(client.start(nobody, 0, 50, false));
    ASSERT_TRUE(client.child->waitOutput(committed, kit::scaled(60s))) << client.child->output();
    ASSERT_TRUE(quit()) << client.child->output();

    disk.fill();
    ASSERT_TRUE(client.start(nobody, 50, 50, false));
    ASSERT_TRUE(client.child->waitOutput(committed, kit::scaled(60s))) << client.child->output();
    ASSERT_TRUE(quit()) << client.child->output();
    EXPECT_EQ(client.child->output().find("lost"), std::string::npos) << client.child->output();

    disk.free();
    killtest::Server server(DATASERVER_PROGRAM, f.path / "server");
    const uint16_t port = server.start();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(client.start(port, 0, 0, true));
    const std::optional<int> status = client.child->wait(kit::scaled(120s));
    ASSERT_TRUE(status) << client.child->output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << client.child->output();
    server.kill(SIGTERM);
    std::string error;
    std::vector<std::string> stored = killtest::StoredNotes(f.path / "server", &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(killtest::CheckNotes(stored, 0, 100), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledTerminal, ::testing::Values(SIGKILL, SIGTERM), [](const auto& info) {
    return std::string(info.param == SIGKILL ? "SIGKILL" : "SIGTERM");
});

TEST(KilledServer, InTheMiddleOfTheUploadsLosesNoneAndDoublesNone) {
    TempFolder f("kills");
    killtest::KillRun run;
    run.uploads = 200;
    run.kills = 10;
    run.limit = 240s;
    EXPECT_EQ(killtest::RunServerKills(DATASERVER_PROGRAM, UPLOAD_CLIENT_PROGRAM, f.path, run), "");
}

}  // namespace
