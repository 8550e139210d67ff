// The network side of the platform client as the terminal calls it: connection control, login, query
// and upload requests by channel, and the callbacks that bring results back. The requests resolve the
// virtual connection of the request's resource, wrap the bytes in a ZsdbPacket and send them as a P81
// request; channels waiting for or using a virtual connection are remembered so that its creation,
// failure or loss reaches each of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "net/CSRWLock.h"

namespace tables {
class CSqlEngineClientGroup;
class CTableInstanceRemote;
}  // namespace tables

namespace HalvexBase {

class VConnection;

class INetHalvexClient {
  public:
    // Results of the requests (0 sent; other negative values come from the virtual connection's send).
    static constexpr int kWaitingForVConn = -10001;
    static constexpr int kNotConnected = -10002;
    static constexpr int kNoRequester = -10003;
    static constexpr int kBadResName = -10004;
    static constexpr int kNoVConnForClose = -10005;
    static constexpr int kNothingToSend = -10006;
    // Resource names are folded into a buffer of this size; longer names are refused.
    static constexpr size_t kResNameBuffer = 128;
    static constexpr const char* kLoginResource = "login.loginproxy";

    INetHalvexClient() = default;
    virtual ~INetHalvexClient() = default;
    INetHalvexClient(const INetHalvexClient&) = delete;
    INetHalvexClient& operator=(const INetHalvexClient&) = delete;

    // Callbacks, on platform threads.
    virtual void OnReceiveData(const void* /*data*/, unsigned /*length*/) {}
    virtual void OnConnect(const std::string& /*info*/) {}
    virtual void OnConnect(int /*code*/, const std::string& /*text*/) {}
    virtual void OnDisconnect(int /*code*/, const std::string& /*text*/) {}
    virtual void OnVConEvent(short /*code*/, bool /*ok*/, int /*channel*/, const char* /*text*/) {}
    virtual void OnVConDisconnect(int /*channel*/) {}
    // A creation of the connection to (write, lower-case name) was answered: the server holds nothing of
    // an earlier connection to that resource. After the waiting channels have been told.
    virtual void OnVConnMade(bool /*write*/, const std::string& /*lowerName*/) {}
    virtual void OnUploadRespond(unsigned /*psno*/, int /*errorCode*/) {}

    virtual int Connect(std::string& errorText, int timeoutSeconds) = 0;
    virtual int ConnectSyn(std::string& errorText, int timeoutSeconds, int unused) = 0;
    virtual void Disconnect() = 0;
    virtual void Close() = 0;
    virtual void Stop() = 0;

    // Requests, from the terminal's main thread.
    virtual int SendLoginRequest(int channel, const void* data, int length, int* sentLength);
    virtual int CommitQuery(int channel, tables::CSqlEngineClientGroup* group, int* sentLength,
                            int* cacheIndexes, int* cacheCount);
    virtual int CloseQuery(int channel, tables::CSqlEngineClientGroup* group, int* sentLength);
    // `uploadId` (not 0) names the upload for the server, which applies it once however often it is sent;
    // it travels in 8 more bytes of the head.
    virtual int CommitUpload(int channel, tables::CTableInstanceRemote* engine, int* sentLength,
                             uint64_t userId, int* psnoOut, uint64_t uploadId = 0);
    virtual int CloseUpload(int channel, tables::CTableInstanceRemote* engine, int* sentLength,
                            uint64_t userId, int* unused);

    virtual void CreateVConnAsync(bool write, uint64_t uid, const char* resName) = 0;
    virtual std::shared_ptr<VConnection> GetVConnection(uint64_t vconnId) = 0;
    virtual std::shared_ptr<VConnection> GetVConnectionByResName(bool write, const std::string& resName) = 0;
    virtual int SendMessage(std::shared_ptr<VConnection>& connection, const char* resName, const void* data,
                            int length, int* sentLength, bool write, int* psnoOut, bool userDefine) = 0;

    bool IsConnected() const { return m_connected.load(); }
    // What the maps hold, for the connection views and the tests.
    std::vector<int> PendingChannels(bool write, const std::string& lowerName);
    std::set<int> ChannelsOf(bool write, uint64_t vconnId);
    size_t PendingNameCount();

    // ASCII A-Z folded to a-z; false when the name does not fit the lower-case buffer.
    static bool ToLowerCopy(const char* name, std::string* lower);

  protected:
    // A creation result for (write, name): every channel waiting for it is told, in the order recorded.
    void DispatchVConnEvent(bool ok, bool write, const std::string& resName, short code,
                            const std::string& text);
    // A lost connection: every channel last committed over it is told, in ascending order.
    void DispatchVConnDisconnect(uint64_t vconnId, bool write);
    void ClearPending();

    std::atomic<bool> m_connected{false};
    CSRWLock m_pendingLock;
    std::map<std::string, std::vector<int>> m_pendingRead;
    std::map<std::string, std::vector<int>> m_pendingWrite;
    CSRWLock m_channelLock;
    std::map<uint64_t, std::set<int>> m_readChannels;
    std::map<uint64_t, std::set<int>> m_writeChannels;
    std::mutex m_infoMutex;  // guards m_connectInfo
    std::string m_connectInfo;

  private:
    int CheckResName(const char* name, std::string* lower);
    // 0 with the connection, or a failure; -10001 after the channel was recorded as waiting.
    int ResolveVConnection(int channel, bool write, const char* name, uint64_t storedId, uint64_t uid,
                           std::shared_ptr<VConnection>* connection);
    // False when the channel already waits for that connection (it is recorded once).
    bool AddPending(bool write, const std::string& lowerName, int channel);
};

}  // namespace HalvexBase
