// The check for a newer version: at start and every 3 hours the update feed (a build setting; empty
// means no check) answers JSON {"results":[{"version":..,"releaseNotes":..}]}; a newer version that
// the user has not declined opens the notice page. Page scripts see it as "zupdate". Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/object/Object.h"

namespace platform {
class HttpClient;
class Timer;
}  // namespace platform

namespace browser {

class ZEUpdate : public platform::Object {
    HX_OBJECT(platform::Object)

    static constexpr int64_t kCheckIntervalMs = 10'800'000;
    static constexpr const char* kNoticeUrl =
        "etc/pages/library/tipusernewversion.xml?targetbrowser=dialog&frame={{0,0},{500,280}}";

    static std::shared_ptr<ZEUpdate> defaultUpdate();
    ZEUpdate();
    ~ZEUpdate() override;

    // The feed address and the product's download page (the build's by default).
    void setFeedUrl(const std::string& url) { feedUrl_ = url; }
    const std::string& feedUrl() const { return feedUrl_; }
    void setDownloadPageUrl(const std::string& url) { downloadPage_ = url; }
    const std::string& downloadPageUrl() const { return downloadPage_; }
    // The running version (the bundle's by default).
    void setRunningVersion(const std::string& version) { runningVersion_ = version; }
    std::string runningVersion() const;

    void startCheckNewVersionOnAppstore();
    void fetchNewVersionOnAppstore();
    // The user's own check (Help, 检查更新): without a feed it says that none is configured; with one
    // it asks the feed and says what came back (a newer version opens the notice page, declined or not).
    void checkForUpdateByUser();
    static constexpr const char* kNoFeedMessage = "此版本没有配置更新源，无法检查更新。";
    static constexpr const char* kUpToDateMessage = "当前已是最新版本。";
    static constexpr const char* kCheckFailedMessage = "检查更新失败。";
    // One answer of the feed; malformed answers are ignored (false).
    bool receiveFeedAnswer(const std::string& body);
    void receiveVersionInfoFromAppstore(const std::string& version, const std::string& releaseNotes);
    void setNeedNotifyUser(bool need);
    void notifyUserNewVersion();
    void updateNow();
    void openProductOnAppstore();
    void cancelThisVersion();

    const std::string& versionOnAppstore() const { return versionOnAppstore_; }
    const std::string& releaseNotes() const { return releaseNotes_; }
    bool needNotifyUser() const { return needNotifyUser_; }

    // Runs of digits compare by value ("1.10.0" above "1.9.0"), other characters one by one.
    static int compareVersionTexts(const std::string& a, const std::string& b);

private:
    void fetchFeed(bool byUser);
    // One answer of the feed to the user's check.
    void tellUserAboutAnswer(const std::string& body);
    static void tellUser(const std::string& message, const std::string& detail);
    bool needNotifyUser_ = false;
    std::string versionOnAppstore_;
    std::string releaseNotes_;
    std::shared_ptr<platform::Timer> versionCheckTimer_;
    std::unique_ptr<platform::HttpClient> http_;
    std::string feedUrl_;
    std::string downloadPage_;
    std::string runningVersion_;
};

}  // namespace browser
