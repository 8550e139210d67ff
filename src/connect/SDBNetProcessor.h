#pragma once
// The terminal's one transport to the data servers. It drives the platform client: connects, sends the
// login request on channel 0, hands query commits to the platform and receives every answer on a
// platform thread, where it only checks the head and copies the bytes; delivery by channel and kind
// continues on the main thread. It also keeps the traffic totals and the traffic ring.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "connect/CZHFCNetWorkDelegate.h"
#include "connect/ClientNetworkFlux.h"
#include "connect/SDBParamInfo.h"
#include "net/IHalvexBaseClient.h"

namespace connection {

class CZHFCNetWork;
class SDBQueryEngine;
class SDBUpdateDataPacket;
class ZHFCConnectStatus;

class SDBNetProcessor : public CZHFCNetWorkDelegate, public std::enable_shared_from_this<SDBNetProcessor> {
  public:
    // Link states.
    enum : int64_t {
        kLinkDown = 0,
        kLinkConnecting = 1,
        kLinkConnected = 2,
        kLinkLoginFailed = 3,
        kLinkLoggedIn = 4,
        kLinkClosed = 5,
        kLinkNetworkClosed = 6,
    };
    // A request made while no logged-in link exists.
    static constexpr int64_t kNotLoggedIn = -100;
    // Hands a closure to the main thread without waiting.
    using Poster = std::function<void(std::function<void()>)>;
    using ResultAction = std::function<void(const recvDataParamInfo&)>;

    // Clears the record and registers with the login session as its sender and receiver.
    static std::shared_ptr<SDBNetProcessor> initWithFlux(ClientNetworkFlux* flux, ZHFCConnectStatus* manager,
                                                         Poster post);
    ~SDBNetProcessor() override;

    void setConnectAction(ResultAction connected, ResultAction disconnected);
    // Options of the platform client made by the first connect (tests inject clocks and timings).
    void setClientOptions(const HalvexBase::IHalvexBaseClient::Options& options) { m_options = options; }

    void connectSDBServer(const std::string& host, int port, const std::string& account,
                          const std::string& password, int proxyType, const std::string& proxyAddress,
                          const std::string& proxyUser, const std::string& proxyPassword);
    void sendDataWithInfo(const sendDataParamInfo& info);
    void recvDataWithInfo(const recvDataParamInfo& info);
    int64_t commitQuery(SDBQueryEngine& engine, int64_t* sendLength);
    int64_t closeQuery(SDBQueryEngine& engine);
    // The platform's result (kNotLoggedIn without a logged-in link); gives the packet its upload id.
    int64_t commitUpload(SDBUpdateDataPacket& packet);
    int64_t closeUpload(SDBUpdateDataPacket& packet);
    bool getNetworkFlux(ClientNetworkFlux* flux);
    int32_t getConnectStatus() const { return m_nStatus.load(); }
    int64_t connectStatusFlag() const { return m_linkState.load(); }
    void disconnectServer();
    void onDestroy();
    void closeNetwork();
    static void enableNetworkLog(bool on);
    // Ends the platform client and forgets the manager (the manager's own end): the client holds this
    // transport as its receiver, so the two would otherwise keep each other.
    void shutdown();

    uint64_t userID() const { return m_userID; }
    int64_t totalReceiveDataLen() const { return m_totalReceiveDataLen.load(); }
    int64_t totalReceivePackets() const { return m_totalReceivePackets.load(); }
    int64_t totalSendDataLen() const { return m_totalSendDataLen; }
    int64_t totalSendPackets() const { return m_totalSendPackets.load(); }
    CZHFCNetWork* site() const { return m_site.get(); }

    // Platform events (platform threads).
    void onReceiveData(const char* data, int length) override;
    void onUplodRespond(int uploadId, int errorCode) override;
    void onConnect(int code, const char* text) override;
    void onConnectFailed(int code, const char* text) override;
    void onDisconnect(int code, const char* text) override;
    void onVConEvent(int channel) override;
    void onVConFailEvent(int channel, int errorCode) override;
    void onVConDisConnect(int channel) override;
    void onVConnMade(bool write, const char* resName) override;

    // Main-thread continuations.
    void onReceiveQueryData(const std::vector<uint8_t>& packet);
    // The login channel is up: a borrowing dialog's request, else the login request.
    void sendLoginChannelRequest();
    void onReceiveLoginData(const std::vector<uint8_t>& packet);
    void doVConnectEvent(int channel);
    void doVConnectFailEvent(int channel, int errorCode);
    void doVDisConnectEvent(int channel);

    // Writes one ring entry of the traffic record.
    void setNetworkFluxUpdate(int8_t kind, const SDBQueryEngine* engine, int64_t length);

  private:
    SDBNetProcessor() = default;
    // Runs fn on the main thread while this transport lives.
    void toMain(std::function<void(SDBNetProcessor&)> fn);
    void writeLog(const std::string& text);
    // Ends the link of a failed login (main thread); its end is not reported again as a lost link.
    void endFailedLogin();

    std::atomic<int32_t> m_nStatus{0};
    uint64_t m_userID = 0;
    ResultAction m_connected;
    ResultAction m_disconnected;
    std::recursive_mutex m_lock;
    std::atomic<int64_t> m_totalReceiveDataLen{0};
    int64_t m_totalSendDataLen = 0;
    std::atomic<int64_t> m_totalReceivePackets{0};
    std::atomic<int64_t> m_totalSendPackets{0};
    uint64_t m_lastEnginTime = 0;
    uint64_t m_lastTotalTime = 0;
    int64_t m_lastPacketLength = 0;
    int64_t m_lastChannel = 0;
    int64_t m_lastFluxTime = 0;
    ClientNetworkFlux* m_flux = nullptr;
    bool m_isSiteOK = false;
    std::unique_ptr<CZHFCNetWork> m_site;
    std::atomic<int64_t> m_linkState{kLinkDown};
    std::mutex m_linkMutex;      // the link's end against the end of a failed login
    bool m_endingLogin = false;  // under m_linkMutex

    ZHFCConnectStatus* m_manager = nullptr;
    Poster m_post;
    HalvexBase::IHalvexBaseClient::Options m_options;
};

// Microseconds of the monotonic clock (durations, time-outs) and milliseconds of the wall clock (times
// a user reads).
int64_t SDBNowMicros();
int64_t SDBNowMillis();

}  // namespace connection
