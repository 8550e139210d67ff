#pragma once

// The process-wide connection manager: holds the login's account and proxy, picks the data server,
// connects and logs in through the transport, runs a one-second tick that reconnects after a lost link,
// abandons attempts that hang and reports failures with their texts to its listeners. It owns every
// query engine, gives each its channel, gates their commits on the link and recommits them after a
// reconnect. It queues uploads and sends them one at a time on channel 1, keeping them on disk from
// their commit until the server answers them, through lost links and restarts. It also owns the
// traffic record and the query log "sqlQuery.log".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "connect/ClientNetworkFlux.h"
#include "connect/SDBNetProcessor.h"
#include "connect/SDBParamInfo.h"
#include "connect/SDBQueryEngineHost.h"
#include "connect/SDBUploadHost.h"
#include "connect/UploadJournal.h"

namespace platform {
class Timer;
}

namespace connection {

class SDBUpdateDataPacket;

class ZHFCConnectStatus : public SDBQueryEngineHost, public SDBUploadHost {
  public:
    struct ServerItem {
        std::string ip;
        std::string port;
    };
    // The shared one-second timer of the shell; the default runs on the main run loop.
    class TickTimer {
      public:
        virtual ~TickTimer() = default;
        virtual void start(std::function<void()> tick, int64_t intervalMs) = 0;
        virtual void stop() = 0;
    };
    // The default: a timer of the main run loop, at the interval asked for or (periodMs > 0) at its own.
    class LoopTickTimer : public TickTimer {
      public:
        explicit LoopTickTimer(int64_t periodMs = 0) : m_periodMs(periodMs) {}
        ~LoopTickTimer() override { stop(); }
        void start(std::function<void()> tick, int64_t intervalMs) override;
        void stop() override;

      private:
        int64_t m_periodMs;
        std::shared_ptr<platform::Timer> m_timer;
    };
    using Clock = std::function<int64_t()>;  // wall-clock milliseconds
    using SessionExpired = std::function<void(const std::string& message, const std::string& info)>;

    ZHFCConnectStatus();
    ~ZHFCConnectStatus() override;
    ZHFCConnectStatus(const ZHFCConnectStatus&) = delete;
    ZHFCConnectStatus& operator=(const ZHFCConnectStatus&) = delete;
    // The instance made last (none before the application made it).
    static ZHFCConnectStatus* instance();

    // Neighbours, replaceable by the shell and by tests.
    void setServerList(std::vector<ServerItem> servers, int64_t autoSelectCount);
    void setTickTimer(std::unique_ptr<TickTimer> timer);
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setPoster(SDBNetProcessor::Poster post) { m_post = std::move(post); }
    void setClientOptions(const HalvexBase::IHalvexBaseClient::Options& options) {
        m_clientOptions = options;
    }
    void setUserFolder(const std::string& path) { m_userFolder = path; }
    // Called for an expired session (code 51) with "请重新登录" and the time it expired.
    void setSessionExpiredHandler(SessionExpired handler) { m_sessionExpired = std::move(handler); }

    // A dialog that borrows the login connection for one request of its own (sign-up, password reset).
    // While one is set, the link's login channel carries its request instead of a login request, its
    // replies go to it, and the tick neither reconnects nor reports failures.
    class LoginChannelUser {
      public:
        virtual ~LoginChannelUser() = default;
        // The login channel is up: send the pending request (through sendLogin).
        virtual void doLastReq() = 0;
        // A reply of `type` on the login channel, head included.
        virtual void onLoginChannelReply(int16_t type, const std::vector<uint8_t>& packet) = 0;
    };
    void setLoginChannelUser(std::shared_ptr<LoginChannelUser> user) { m_loginChannelUser = std::move(user); }
    LoginChannelUser* loginChannelUser() const { return m_loginChannelUser.get(); }

    // Login.
    void beginLogin();
    void endLogin();
    void setAccount(const std::string& account, const std::string& password, int64_t proxyType,
                    const std::string& proxyAddress, const std::string& proxyUser,
                    const std::string& proxyPassword);
    void connectFromIndex(int64_t index);
    void connect();
    void connectZSDB();
    void disconnectZSDB();
    void closeNetwork();
    void sendLogin(const sendDataParamInfo& info);
    void onConnected(const recvDataParamInfo& info);
    void onDisconnected(const recvDataParamInfo& info);
    int64_t getConnectStatus() override;
    bool isOnLine();
    const ClientNetworkFlux* getNetworkFlux();
    // Receives each refreshed traffic record (the traffic view installs it); main thread only.
    static void setNetworkFluxReceiver(std::function<void(const ClientNetworkFlux*)> receiver);
    std::string getUserID() override;
    int64_t clockMs() override { return nowMs(); }
    // The tick.
    void needsDisplayTime();

    // Listeners; `target` only keys and guards them: a listener whose target is gone is skipped.
    void registerConnectNotifyEvent(const std::shared_ptr<void>& target, std::function<void()> onConnected,
                                    std::function<void(int32_t code, const std::string& text)> onDisconnected,
                                    std::function<void()> popover = {},
                                    std::function<void()> closePopover = {});
    void unRegisterConnectNotifyEvent(const void* target);

    // Query engines.
    std::shared_ptr<SDBQueryEngine> createQueryEngine(const std::string& name,
                                                      const std::string& remark) override;
    int32_t addQueryEngine(const std::shared_ptr<SDBQueryEngine>& engine);
    int32_t getFreeQueryChannel() const;
    int removeQueryEngine(const std::shared_ptr<SDBQueryEngine>& engine);
    int64_t commitQuery(SDBQueryEngine& engine, int64_t* sendLength) override;
    std::shared_ptr<SDBQueryEngine> getQueryEngineAtChannel(int32_t channel) const;
    const std::vector<std::shared_ptr<SDBQueryEngine>>& queryEngines() const { return m_queryEngines; }
    // A new link holds no queries: every engine sends its queries anew on the next commit.
    void resetAllEngines();
    // The engine's queries are no longer held on the current link (its connection failed or was lost):
    // the next "connected" recommits it.
    void forgetLinkCommit(const SDBQueryEngine& engine);
    // The engine's virtual connection was lost (before its queries are reset): forgotten as above and
    // remembered under its resource, whose next connection is made without its queries.
    void lostLinkCommit(const SDBQueryEngine& engine);
    // A read connection to the resource (lower case) was made: every engine lost from it that has not
    // committed since is recommitted.
    void recommitLostOn(const std::string& resName);

    // Uploads: one in flight at a time on channel 1; the queue waits through a lost link and goes on
    // after the next login. A head that has waited this long (on the manager's clock) for its write
    // connection and its answer fails, and the queue goes on.
    static constexpr int64_t kUploadChannel = 1;
    static constexpr int64_t kUploadTimeoutMs = 30000;
    int64_t addUploadDataPacket(const std::shared_ptr<SDBUpdateDataPacket>& packet);
    // Queues the packet (none: sends the next); the platform's result when sent now, else 0.
    int64_t commitUpload(const std::shared_ptr<SDBUpdateDataPacket>& packet) override;
    void onReceiveUploadRespond(int32_t uploadId, int32_t errorCode);
    int64_t removeUploadPacket(SDBUpdateDataPacket* packet) override;
    void removeAllUploadPackets();
    std::shared_ptr<SDBUpdateDataPacket> getUploadPacketAtChannel(int64_t channel) const;
    int64_t getUploadBufferItems() const { return static_cast<int64_t>(m_uploadPackets.size()); }
    const std::vector<std::shared_ptr<SDBUpdateDataPacket>>& uploadPackets() const { return m_uploadPackets; }
    std::string getUserInnerID() override;
    // Pending uploads outlive the process: each is on disk in the user's folder before it is sent and
    // leaves when the server answered it, so a kill loses none; a login queues those an earlier run left
    // ahead of the new ones. Uploads committed before the account was known join the account's file.
    static constexpr const char* kPendingUploadsFile = "uploads.pending";
    size_t loadPendingUploads();
    std::filesystem::path pendingUploadsPath() const;
    // The write connection of the channel was made, could not be made (`code`: why), or was lost.
    // Only a server's refusal fails the upload; one that could not be made for the link's sake waits
    // for the next attempt.
    void onUploadVConnect(int32_t channel);
    void onUploadVConnectFail(int32_t channel, int32_t code);
    void onUploadVDisconnect(int32_t channel);

    // Query log.
    std::string getLogFileName() const;
    void startLog();
    void closeLog();
    void clearLog();
    bool isLogStarted() const { return m_fptLog != -1; }
    std::string* getQueryLogBuffer() override;
    std::string* getReceiveLogBuffer() override;
    void writeLog(const std::string& text) override;
    void writeStringLog(const std::string& text);
    // The whole file when something was written since the last read; else none, with the length.
    std::optional<std::string> readLog(int64_t* length);

    // State.
    SDBNetProcessor* transport() const { return m_sdbNetWork.get(); }
    int64_t linkState() const { return m_sdbNetWork ? m_sdbNetWork->connectStatusFlag() : 0; }
    bool bDisconnect() const { return m_bDisconnect; }
    int64_t workingStatus() const { return m_workingStatus; }
    int64_t autoReconnectingCount() const { return m_autoReconnectingCount; }
    int64_t timeOutCount() const { return m_timeOutCount; }
    int64_t connectFromIndexValue() const { return m_connectFromIndex; }
    int64_t currentConnectServer() const { return m_currentConnectServer; }
    int64_t connectServerCount() const { return m_connectServerCount; }
    int64_t connectServers() const { return m_connectServers; }
    const std::string& stringIP() const { return m_stringIP; }
    int64_t nPort() const { return m_nPort; }
    const recvDataParamInfo& lastErrCode() const { return m_lastErrCode; }

  private:
    std::shared_ptr<LoginChannelUser> m_loginChannelUser;
    struct NotifyItem {
        std::weak_ptr<void> target;
        const void* key;
        std::function<void()> onConnected;
        std::function<void(int32_t, const std::string&)> onDisconnected;
        std::function<void()> popover;
        std::function<void()> closePopover;
    };
    // Time-outs and retry delays: the monotonic clock.
    int64_t nowMs() const { return m_clock ? m_clock() : SDBNowMicros() / 1000; }
    // Dates a user reads: the wall clock.
    int64_t wallMs() const { return m_clock ? m_clock() : SDBNowMillis(); }
    void reportFailure();
    bool loggedIn() const;
    // The user's own folder: the one set, else the account's in the data folder.
    std::filesystem::path userFolderPath() const;
    // Sends the head of the upload queue when nothing is in flight; the platform's result or 0.
    int64_t sendNextUpload();
    // The head failed for good: its failure callback, then its release.
    void failUpload(std::shared_ptr<SDBUpdateDataPacket> packet, const std::string& reason);
    // The tick's check of the head's wait; a head held back by a failed send goes again.
    void checkUploadTimeout();
    // The journal of the current user's folder (uploads kept under another folder join it).
    UploadJournal& journal();
    // The upload left the queue: the server answered it, or it failed for good.
    void uploadLeft(const SDBUpdateDataPacket& packet);
    void keepUnjournaled();

    std::shared_ptr<SDBNetProcessor> m_sdbNetWork;
    int64_t m_workingStatus = 0;
    int64_t m_fulxCount = 0;
    std::vector<NotifyItem> m_receiveNotifyEvents;
    int m_fptLog = -1;
    std::unique_ptr<std::string> m_pchQueryLog;
    std::unique_ptr<std::string> m_pchReceiveLog;
    ClientNetworkFlux m_flux{};
    bool m_bAutoPopoverConnectInfo = false;
    int64_t m_autoReconnectingCount = 0;
    int64_t m_timeOutCount = 0;
    recvDataParamInfo m_lastErrCode;
    int64_t m_logWriteLenght = 0;
    int64_t m_logReadLenght = 0;
    int64_t m_connectFromIndex = 0;
    int64_t m_currentConnectServer = -1;
    int64_t m_connectServerCount = 0;
    int64_t m_connectServers = 0;
    bool m_cacheFolderCreated = false;
    bool m_bDisconnect = false;
    std::string m_userID;
    std::string m_stringIP;
    int64_t m_nPort = 0;
    std::string m_stringAccount;
    std::string m_stringPW;
    int64_t m_nProxyType = 0;
    std::string m_stringProxyIP;
    std::string m_stringProxyAccount;
    std::string m_stringProxyPW;
    std::vector<std::shared_ptr<SDBQueryEngine>> m_queryEngines;
    // Engines whose commit went out (or waits for its connection) over the current link. Their queries
    // are held there, so the recommit on "connected" passes them by: it would set the same statements
    // again, which moves their request ids on without sending anything, and the answers under way
    // (and every later push) would be dropped.
    std::set<const SDBQueryEngine*> m_committedOnLink;
    // Engines whose virtual connection was lost, with its resource (lower case), until they commit again.
    std::map<const SDBQueryEngine*, std::string> m_lostOnLink;
    std::vector<std::shared_ptr<SDBUpdateDataPacket>> m_uploadPackets;
    bool m_uploadInFlight = false;  // the head was sent (or waits for its connection)
    bool m_uploadSpent = false;     // the head went on the wire: its answer is awaited
    std::string m_userInnerID;      // kept through a lost link
    int64_t m_uploadSince = -1;     // when the head went out over this link; -1: not out
    std::unique_ptr<UploadJournal> m_journal;
    // Keys of queued uploads the journal could not take (a full disk): kept again each tick.
    std::unordered_set<uint64_t> m_unjournaled;
    std::string m_journalAccount;  // the account m_journal was opened for ("" before one was known)

    std::vector<ServerItem> m_servers;
    int64_t m_autoSelectCount = 0;
    std::unique_ptr<TickTimer> m_timer;
    bool m_tickRunning = false;
    Clock m_clock;
    SDBNetProcessor::Poster m_post;
    HalvexBase::IHalvexBaseClient::Options m_clientOptions;
    std::string m_userFolder;
    SessionExpired m_sessionExpired;
};

}  // namespace connection
