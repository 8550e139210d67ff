/*
 * Looks for a newer version in an update feed and brings the user to a notice page when there is
 * one. A repeating timer or the user's own request starts a fetch; the answer is parsed, the
 * highest version seen so far is kept, and a flag records whether a notice is due. The notice goes
 * out through the current WebHost only while the application is active, and the flag is cleared as
 * it does. A check by the user also reports failures and an up-to-date result in an alert, while a
 * timed one only logs a failed request. The replaceable WebHost instance is kept here too.
 */
#include "browser/ZEUpdate.h"

#include "browser/WebHost.h"
#include "login/ZESystemInfo.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Process.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Alert.h"
#include "shell/ZEAppSession.h"

#ifndef HX_UPDATE_FEED_URL
#define HX_UPDATE_FEED_URL ""
#endif
#ifndef HX_DOWNLOAD_PAGE_URL
#define HX_DOWNLOAD_PAGE_URL ""
#endif

namespace browser {

HX_CLASS(ZEUpdate) {
    c.declare({
        method("startCheckNewVersionOnAppstore", &ZEUpdate::startCheckNewVersionOnAppstore),
        method("fetchNewVersionOnAppstore", &ZEUpdate::fetchNewVersionOnAppstore),
        method("notifyUserNewVersion", &ZEUpdate::notifyUserNewVersion),
        method("setNeedNotifyUser:", &ZEUpdate::setNeedNotifyUser),
        method("updateNow", &ZEUpdate::updateNow),
        method("openProductOnAppstore", &ZEUpdate::openProductOnAppstore),
        method("cancelThisVersion", &ZEUpdate::cancelThisVersion),
        method("checkForUpdateByUser", &ZEUpdate::checkForUpdateByUser),
        method("versionOnAppstore", [](ZEUpdate& u) { return u.versionOnAppstore(); }),
        method("releaseNotes", [](ZEUpdate& u) { return u.releaseNotes(); }),
        method("needNotifyUser", [](ZEUpdate& u) { return u.needNotifyUser(); }),
    });
}

std::shared_ptr<ZEUpdate> ZEUpdate::defaultUpdate() {
    static std::shared_ptr<ZEUpdate> update = std::make_shared<ZEUpdate>();
    return update;
}

ZEUpdate::ZEUpdate() : feedUrl_(HX_UPDATE_FEED_URL), downloadPage_(HX_DOWNLOAD_PAGE_URL) {}

// Stops the repeating timer, which the run loop could otherwise go on firing after the object is
// gone.
ZEUpdate::~ZEUpdate() {
    if (versionCheckTimer_) versionCheckTimer_->invalidate();
}

// A version set on the object takes precedence over the one the system information reports.
std::string ZEUpdate::runningVersion() const {
    return runningVersion_.empty() ? login::ZESystemInfo::getVersion() : runningVersion_;
}

// Returns -1, 0 or 1. Digit runs compare as numbers and other characters one by one: "1.10" is
// above "1.9" because 10 has more digits than 9, and "1.02" equals "1.2".
int ZEUpdate::compareVersionTexts(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t ie = i, je = j;
            while (ie < a.size() && digit(a[ie])) ++ie;
            while (je < b.size() && digit(b[je])) ++je;
            // Value order without overflow: leading zeros away, then length, then the digits.
            size_t is = i, js = j;
            while (is + 1 < ie && a[is] == '0') ++is;
            while (js + 1 < je && b[js] == '0') ++js;
            // The zero skipping keeps at least one digit, so "0" and "000" both come down to a
            // single zero and count as equal.
            if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
            // Both runs have the same length here, so the order of their text is also the order of
            // their values.
            if (int c = a.compare(is, ie - is, b, js, je - js)) return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        // Compared as unsigned bytes, so that bytes above 127 sort after ASCII whether or not char
        // is signed.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is a prefix of the other by now, and the longer one is the newer: "1.2.1" is above
    // "1.2".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

void ZEUpdate::startCheckNewVersionOnAppstore() {
    // A repeated call replaces the timer, so two never run side by side.
    if (versionCheckTimer_) versionCheckTimer_->invalidate();
    // The timer holds only a weak reference and so does not keep the object alive.
    // shared_from_this needs an object already owned by a shared_ptr, as defaultUpdate makes it.
    std::weak_ptr<ZEUpdate> weak = std::static_pointer_cast<ZEUpdate>(shared_from_this());
    versionCheckTimer_ = platform::RunLoop::main().addTimer(kCheckIntervalMs, true, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->fetchNewVersionOnAppstore();
    }, platform::kCommonRunLoopModes);
    // The timer first fires after a whole interval, so the first check is made here.
    fetchNewVersionOnAppstore();
}

void ZEUpdate::fetchNewVersionOnAppstore() {
    if (feedUrl_.empty()) return;  // a build without a feed checks nothing
    fetchFeed(false);
}

void ZEUpdate::checkForUpdateByUser() {
    if (feedUrl_.empty()) {
        HXLOG_AS("ZEUpdate", this, "检查更新：没有配置更新源");
        tellUser(kNoFeedMessage, "");
        return;
    }
    fetchFeed(true);
}

void ZEUpdate::tellUser(const std::string& message, const std::string& detail) {
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::kInformational);
    alert.setMessageText(message);
    alert.setInformativeText(detail);
    alert.addButtonWithTitle("确定");
    alert.runModal();
}

void ZEUpdate::tellUserAboutAnswer(const std::string& body) {
    // This call must come before the comparison below, since it stores the version that is
    // compared. A refused answer leaves the stored version as it was.
    if (!receiveFeedAnswer(body)) {
        HXLOG_AS("ZEUpdate", this, "检查更新：更新源的回答无法识别");
        tellUser(kCheckFailedMessage, "更新源的回答无法识别。");
        return;
    }
    if (compareVersionTexts(runningVersion(), versionOnAppstore_) < 0) {
        // Asked for: shown even when this version was declined before.
        needNotifyUser_ = true;
        notifyUserNewVersion();
        return;
    }
    tellUser(kUpToDateMessage, "当前版本：" + runningVersion());
}

void ZEUpdate::fetchFeed(bool byUser) {
    if (!http_) http_ = std::make_unique<platform::HttpClient>();
    platform::HttpRequest request;
    request.url = feedUrl_;
    request.timeoutMs = 30'000;
    request.maxBytes = 1u << 20;
    // The request may outlive this object; the handler then finds the weak reference empty and
    // drops the answer.
    std::weak_ptr<ZEUpdate> weak = std::static_pointer_cast<ZEUpdate>(shared_from_this());
    http_->start(std::move(request), [weak, byUser](platform::HttpResponse response) {
        auto self = weak.lock();
        if (!self) return;
        if (!response.ok()) {
            // A transport error has its own text; without one the status is the reason, such as
            // "HTTP 404".
            const std::string reason =
                response.error.empty() ? "HTTP " + std::to_string(response.status) : response.error;
            HXLOG_AS("ZEUpdate", self.get(), "从appstore获取新版本信息失败，原因是：{}", reason);
            if (byUser) tellUser(kCheckFailedMessage, reason);
            return;
        }
        if (byUser)
            self->tellUserAboutAnswer(response.body);
        else
            self->receiveFeedAnswer(response.body);
    });
}

// Expects an object like {"results":[{"version":"2.1","releaseNotes":"text"}]} and reads only the
// first entry. False means nothing was stored.
bool ZEUpdate::receiveFeedAnswer(const std::string& body) {
    auto json = platform::parseJson(body);
    if (!json || !json->is_object()) return false;
    auto results = json->find("results");
    if (results == json->end() || !results->is_array() || results->empty() || !(*results)[0].is_object())
        return false;
    const platform::Json& first = (*results)[0];
    // A missing key and a value that is not a string both give an empty text, which the check
    // below refuses.
    auto text = [&](const char* key) {
        auto it = first.find(key);
        return it != first.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string version = text("version"), notes = text("releaseNotes");
    if (version.empty() || notes.empty()) return false;
    receiveVersionInfoFromAppstore(version, notes);
    return true;
}

void ZEUpdate::receiveVersionInfoFromAppstore(const std::string& version, const std::string& releaseNotes) {
    // The stored version only moves up: after 2.2, an answer with 2.1 changes neither the version
    // nor its notes.
    if (versionOnAppstore_.empty() || compareVersionTexts(versionOnAppstore_, version) < 0) {
        versionOnAppstore_ = version;
        releaseNotes_ = releaseNotes;
    }
    // The key holds the version, so declining 2.1 does not silence 2.2. It is built after the
    // update above, so that it names the version now on offer.
    auto declined = shell::ZEAppSession::defaultSession().getSessionItem("version_" + versionOnAppstore_);
    const bool due = compareVersionTexts(runningVersion(), versionOnAppstore_) < 0 &&
                     !(declined && platform::boolValue(*declined));
    // Also called when no notice is due, which withdraws one still pending.
    setNeedNotifyUser(due);
}

void ZEUpdate::setNeedNotifyUser(bool need) {
    needNotifyUser_ = need;
    notifyUserNewVersion();
}

void ZEUpdate::notifyUserNewVersion() {
    browser::WebHost& host = browser::WebHost::current();
    // While the application is inactive the flag stays set, so a later call can still show the
    // notice.
    if (!host.applicationActive() || !needNotifyUser_) return;
    // Cleared before navigating, so one setting of the flag leads to one navigation.
    needNotifyUser_ = false;
    host.navigate(kNoticeUrl);
}

void ZEUpdate::updateNow() { openProductOnAppstore(); }

void ZEUpdate::openProductOnAppstore() {
    if (downloadPage_.empty()) return;
    browser::WebHost::current().openWithDesktop(downloadPage_);
}

// Stores the mark that receiveVersionInfoFromAppstore looks up, so the key must be built the same
// way in both places.
void ZEUpdate::cancelThisVersion() {
    if (versionOnAppstore_.empty()) return;
    shell::ZEAppSession::defaultSession().setSessionItem("version_" + versionOnAppstore_, "1", true);
}

// ---- the host

namespace {
// Created on first use, and not null afterwards, because install puts a plain WebHost in place of
// a null one.
std::shared_ptr<WebHost>& slot() {
    static std::shared_ptr<WebHost> host = std::make_shared<WebHost>();
    return host;
}
}  // namespace

bool WebHost::openWithDesktop(const std::string& pathOrUrl) {
    // A local file goes by the rule that never starts a program or a launcher entry.
    return platform::openURL(pathOrUrl);
}

// The reference holds only while this host stays installed; a caller that must outlast a
// replacement takes held() instead, which shares ownership.
WebHost& WebHost::current() { return *slot(); }

std::shared_ptr<WebHost> WebHost::held() { return slot(); }

void WebHost::install(std::shared_ptr<WebHost> host) { slot() = host ? std::move(host) : std::make_shared<WebHost>(); }

}  // namespace browser
