// The update check: a newer version opens the notice once per answer, declining keeps it quiet until
// a still newer one, lower answers keep the highest version seen; the numeric version order.
#include <gtest/gtest.h>

#include <optional>

#include "browser/WebHost.h"
#include "browser/ZEUpdate.h"
#include "shell/ZEAppSession.h"
#include "tests/kit/StandIn.h"

namespace {

// Feeds version answers straight into the update check and records what it asks of the web host,
// so neither a network nor a browser is involved. The fixture puts the recording host in place of
// the real one, clears earlier refusals from the shared session store and sets the running version
// to 2.0.9. The tests then count recorded navigations to tell whether a notice was opened. The
// last test checks the version comparison by itself.
struct RecordingHost : browser::WebHost {
    std::vector<std::string> navigated;
    std::vector<std::string> opened;
    bool active = true;
    void navigate(const std::string& url) override { navigated.push_back(url); }
    bool openWithDesktop(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    bool applicationActive() override { return active; }
};

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_shared<RecordingHost>();
        hostStandIn.emplace(host);
        // Other tests of this program may leave the store without a document: an empty one then.
        if (!shell::ZEAppSession::defaultSession().hasDocument())
            shell::ZEAppSession::defaultSession().unserializeSessionInfo("/nonexistent/appsession.xml");
        // The default session outlives a single test, and a refusal left in it would silence the
        // notice for that version.
        for (const char* v : {"2.1.0", "2.2.0", "3.0.0"})
            shell::ZEAppSession::defaultSession().removeSessionItem(std::string("version_") + v);
        update = std::make_shared<browser::ZEUpdate>();
        update->setRunningVersion("2.0.9");
    }
    // Ends the replacement of the host before the fixture's members are destroyed.
    void TearDown() override { hostStandIn.reset(); }
    std::shared_ptr<RecordingHost> host;
    std::optional<kit::StandIn<browser::WebHost>> hostStandIn;
    std::shared_ptr<browser::ZEUpdate> update;
};

TEST_F(UpdateCheck, NewerVersionOpensTheNoticeUntilDeclined) {
    update->receiveFeedAnswer(R"({"resultCount":1,"results":[{"version":"2.1.0","releaseNotes":"fixes"}]})");
    ASSERT_EQ(host->navigated, std::vector<std::string>{browser::ZEUpdate::kNoticeUrl});
    // Once the notice has been opened, nothing is left pending.
    EXPECT_FALSE(update->needNotifyUser());
    update->receiveFeedAnswer(R"({"results":[{"version":"2.1.0","releaseNotes":"fixes"}]})");
    EXPECT_EQ(host->navigated.size(), 2u);  // every check finding it again, while not declined

    update->cancelThisVersion();
    // The refusal is stored under the version's own name, so it silences 2.1.0 but not the 2.2.0
    // that follows.
    EXPECT_EQ(shell::ZEAppSession::defaultSession().getSessionItem("version_2.1.0"), "1");
    update->receiveFeedAnswer(R"({"results":[{"version":"2.1.0","releaseNotes":"fixes"}]})");
    EXPECT_EQ(host->navigated.size(), 2u);

    update->receiveFeedAnswer(R"({"results":[{"version":"2.0.1","releaseNotes":"old"}]})");
    EXPECT_EQ(update->versionOnAppstore(), "2.1.0");  // the highest seen stays
    // The notes stay with the version they belong to; the lower answer replaces neither.
    EXPECT_EQ(update->releaseNotes(), "fixes");

    update->receiveFeedAnswer(R"({"results":[{"version":"2.2.0","releaseNotes":"more"}]})");
    EXPECT_EQ(host->navigated.size(), 3u);
}

TEST_F(UpdateCheck, NoNoticeForTheSameVersionBadAnswersOrWhileInactive) {
    // None of these opens a notice: the running version itself, an empty result list, a newer
    // version without release notes, a result that is plain text, text that is no JSON, and an
    // array at the top.
    for (const char* body : {R"({"results":[{"version":"2.0.9","releaseNotes":"n"}]})", R"({"results":[]})",
                             R"({"results":[{"version":"3.0.0"}]})", R"({"results":["3.0.0"]})", "not json",
                             R"([1,2])"})
        update->receiveFeedAnswer(body);
    EXPECT_TRUE(host->navigated.empty());

    host->active = false;
    // While the application is inactive, the newer version is remembered as pending instead of
    // shown.
    update->receiveFeedAnswer(R"({"results":[{"version":"3.0.0","releaseNotes":"n"}]})");
    EXPECT_TRUE(host->navigated.empty());
    EXPECT_TRUE(update->needNotifyUser());
    host->active = true;
    // Becoming active opens nothing by itself; this call shows the pending notice.
    update->notifyUserNewVersion();  // the application became active
    EXPECT_EQ(host->navigated.size(), 1u);
}

TEST_F(UpdateCheck, UpdateNowOpensTheDownloadPage) {
    update->setDownloadPageUrl("https://downloads.example/terminal");
    update->updateNow();
    // The download page goes to the desktop's opener, not through navigate, which stays unused in
    // this test.
    EXPECT_EQ(host->opened, std::vector<std::string>{"https://downloads.example/terminal"});
    update->setFeedUrl("");
    update->fetchNewVersionOnAppstore();  // no feed: nothing asked, nothing shown
    EXPECT_TRUE(host->navigated.empty());
}

// Parts compare as numbers, so 1.10.0 is above 1.9.0 although its text sorts lower, and "01"
// equals "1". A version that runs out of parts first is the lower one, so 2.1 is below 2.1.0. The
// twenty-digit part is too large for a 64-bit integer and must still rank above 1.
TEST(UpdateVersions, NumericOrder) {
    struct Case {
        const char *a, *b;
        int order;
    } const cases[] = {{"1.10.0", "1.9.0", 1}, {"2.0.9", "2.1.0", -1}, {"2.1.0", "2.1.0", 0}, {"2.1", "2.1.0", -1},
                       {"3.2.01", "3.2.1", 0},  {"99999999999999999999.1", "1.1", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(browser::ZEUpdate::compareVersionTexts(c.a, c.b), c.order) << c.a << " " << c.b;
}

}  // namespace
