#pragma once
// The client end of the platform's TCP link: one bufferevent on a private event-loop thread,
// fed through a command queue, with the link's heartbeat and the connect styles.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/AbstractNode.h"
#include "net/ConnectorTiming.h"
#include "net/InnerMsg.h"

struct bufferevent;
struct evbuffer;

namespace HalvexBase {

class AbstractClientService;
class CMSMessage;
class IClientEventListener;
class IL2Parse;

#pragma pack(push, 1)
struct libevent_command_struct {
    uint8_t kind;      // 1 attach a connected socket, 2 disconnect, 3 send
    uint8_t dataForm;  // kind 3: 1 raw bytes, 2 evbuffer
    int32_t value;     // kind 2: reason; kind 3: the sender's handle
    int32_t socket;    // kind 1
    void* data;        // kind 3 form 1: malloc'd, freed by the loop
    evbuffer* buffer;  // kind 3 form 2: freed by the loop
    int32_t length;
};
#pragma pack(pop)

class LESTcpConnector : public AbstractNode {
  public:
    enum CommandKind : uint8_t { kAttach = 1, kDisconnect = 2, kSend = 3 };
    enum DisconnectReason : int32_t {
        kNoHeartbeat = 1,
        kByStop = 2,
        kByStopAsync = 3,
        kHandshakeTimeout = 4,
        kBadHandshake = 5,
    };
    // libevent 2.1 takes at most 4 KiB from the socket per read. A read that came back that full means
    // more is waiting: the connector takes the rest then, up to this much in all, and parses it with the
    // read, so that a busy link is parsed and handed on once per this many bytes instead of per 4 KiB.
    static constexpr size_t kEventRead = 4 << 10;
    static constexpr size_t kBurstRead = 128 << 10;
    // Codes of connect failures that are the connector's own.
    static constexpr int kCodeBadEndpoint = -1;
    static constexpr int kCodeProxyRefused = 57;
    static constexpr int kCodeTimeout = 60;
    static constexpr int kCodeCancelled = 301;
    static constexpr int kCodeGreetingFailed = 404;
    static constexpr int kCodeProxyStepFailed = 503;
    static constexpr int kCodeBadHandshake = 504;
    static constexpr int kCodeAttachFailed = 505;

    explicit LESTcpConnector(ConnectorTiming timing = {});
    ~LESTcpConnector() override;

    virtual void countHeartbeatSent(int bytes);
    virtual void updateActiveTime();
    virtual void setClientService(AbstractClientService* service);

    void addServerAddress(const std::string& endpoint);
    void clearServerAddress();
    std::vector<std::string> serverAddresses();
    void setProxyInfo(int type, const std::string& address, const std::string& user,
                      const std::string& password);

    bool start(std::string& text);
    bool asyncConnect(std::string& text, int timeoutSeconds);
    void stop();
    void stopAsync();
    bool cancelAsyncConnect();
    bool postSendData(int handle, evbuffer* buffer, int length);
    // The same, written to the socket from the calling thread while the loop has nothing of its own
    // to write (no wake of the loop for it); what the socket does not take at once goes to the loop.
    bool sendData(int handle, evbuffer* buffer, int length);
    bool postSendRawData(int handle, const void* bytes, int length);
    void createSession();

    // One attempt: dial, wait, proxy handshake. True with the connected socket.
    bool connectServer(int& socketOut, bool async, int timeoutSeconds, int& code, std::string& text);

    ExAddress address() const { return _address.load(); }
    bool clientMode() const { return _clientMode.load(); }
    bool isAsyncConnectOk() const { return _asyncConnectOk.load(); }
    bool isAsyncConnecting() const { return _isAsyncConnecting.load(); }
    bool isLinkUp() const { return _linkUp.load(); }
    int serverIndex() const { return _serverIndex; }
    uint32_t now() const;

  protected:
    // Proxy handshakes on the freshly connected socket (closed on failure).
    bool connectProxy(int socket, const std::string& target, int timeoutSeconds, int& code,
                      std::string& text);
    bool ProxyHttpConnect(int socket, const std::string& target, int timeoutSeconds, int& code,
                          std::string& text);
    bool ProxySocks5Connect(int socket, const std::string& target, int timeoutSeconds, int& code,
                            std::string& text);

    void notifyListeners(const std::function<void(IClientEventListener&)>& call);
    // The bufferevent of a newly attached socket (loop thread); null when it cannot be made.
    virtual bufferevent* newBufferEvent(int socket);
    // Stops every thread and frees the link; idempotent. Subclasses call it before their own teardown.
    void shutdown();

    ExAddress _addressValue() const { return _address.load(); }
    void setAddress(ExAddress address, bool clientMode) {
        _address = address;
        _clientMode = clientMode;
    }

    IL2Parse* _parser = nullptr;  // owned
    AbstractClientService* _service = nullptr;
    std::atomic<uint32_t> _lastActiveTime{0};
    std::atomic<uint32_t> _lastRevDataTime{0};

  private:
    struct Deadline;
    struct ProxyRequest;

    bool postCommand(libevent_command_struct* command);
    bool postDisconnect(int32_t reason);
    std::string chooseServer();
    void resetTimes();
    void ensureHeartbeat();
    // Waits for the handshake to assign the address; false on time-out or when keepWaiting turns false.
    bool waitForAddress(uint32_t startedAt, int timeoutSeconds, const std::function<bool()>& keepWaiting);
    void connectThreadLoop();
    void joinConnectThread();
    void asyncAttempt(int timeoutSeconds, uint64_t generation);
    // Ends the link on the loop thread and wakes the waiters.
    void linkLost();
    // A socket that could not be attached: the link is lost and the attempt told why.
    void attachFailed(const char* why);
    // Clears _asyncConnectOk when no link is up; true when it did.
    bool clearStaleAsyncConnectOk();

    static void commandcb(int fd, short events, void* arg);
    static void readcb(bufferevent* bev, void* arg);
    static void eventcb(bufferevent* bev, short events, void* arg);
    static void writecb(bufferevent* bev, void* arg);
    // Under _directMutex: a send command posted, the loop's to write.
    bool postSend(libevent_command_struct* command);
    // The link's socket for sends from other threads: -1 before its bufferevent goes (loop thread).
    void setDirectSocket(int fd);
    // Frees the link's bufferevent, closed to sends from other threads first (loop thread).
    void freeLink();
    // Whether the loop has bytes or send commands of its own under way, told again (loop thread).
    void noteLoopOutput();
    static void heartbeatTimer(void* arg);
    void handleCommand(libevent_command_struct* command);
    // Writes what waits in the output buffer straight to the socket.
    void writeNow();
    void sendHeartbeat(CMSMessage& heartbeat);

    // Proxy helpers.
    bool waitSocket(int socket, bool forWrite, const Deadline& deadline, int& code, std::string& text,
                    int cancelCode, const char* cancelText);
    // On a failed wait code and text tell why (time-out, cancel); after a failed send code is 0.
    bool proxySend(int socket, const void* bytes, size_t length, const Deadline& deadline, int& code,
                   std::string& text);
    // Reads exactly length bytes; false after closing the socket (or on cancel/time-out, code set).
    bool proxyRecvExact(int socket, void* buffer, size_t length, const Deadline& deadline, int& code,
                        std::string& text);
    bool cancelRequested();
    bool beginProxyRequest(int socket, const std::string& target, ProxyRequest& req, int& code,
                           std::string& text);

    ConnectorTiming _timing;
    std::mutex _serverMutex;
    std::vector<std::string> _servers;
    std::atomic<bool> _isRunning{true};
    std::atomic<bool> _isConnected{false};
    std::atomic<bool> _asyncConnectOk{false};
    std::atomic<bool> _isAsyncConnecting{false};
    // Bumped by every asynchronous connect, so an older attempt still waiting for its handshake stops
    // instead of being kept alive by the newer attempt's flag.
    std::atomic<uint64_t> _asyncGeneration{0};
    // The attempt generation current at the last stopAsync (set under _mutex).
    std::atomic<uint64_t> _stoppedGeneration{0};
    int _serverIndex = -1;
    std::mutex _mutex;
    std::condition_variable _cond;
    uint64_t _linkGeneration = 0;  // bumped (under _mutex) on every loss of the link
    std::thread _loopThread;
    std::mutex _connectThreadMutex;  // start and stop may race on the connect thread
    std::thread _connectThread;
    std::thread _asyncThread;
    int _notifyPipe[2] = {-1, -1};
    event* _notifyEvent = nullptr;
    bufferevent* _bev = nullptr;  // loop thread only
    size_t _inputLeft = 0;        // the input's bytes the last parse left (a frame begun); loop thread only
    std::atomic<bool> _linkUp{false};
    std::mutex _heartbeatMutex;
    event* _heartbeatTimer = nullptr;
    uint32_t _heartbeatTicks = 0;  // loop thread only
    std::atomic<bool> _cancelAsyncConnect{false};
    // In the order they were posted, from any thread: a message sent from its caller's thread must not
    // pass one its send thread posted before.
    std::mutex _commandMutex;
    std::vector<libevent_command_struct*> _commands;
    std::atomic<bool> _wakePosted{false};  // the loop is already woken for the commands waiting
    // Sends from other threads go straight to the socket only while the loop has nothing of its own
    // under way, so the bytes of two frames never mix. Taken before _commandMutex when both are held.
    std::mutex _directMutex;
    int _directSocket = -1;    // the link's socket while it is up; under _directMutex
    size_t _sendsPosted = 0;   // send commands not yet in the output; under _directMutex
    bool _loopOutput = false;  // the loop's output holds bytes; under _directMutex
    // Takes the waiting commands, oldest first.
    std::vector<libevent_command_struct*> takeCommands();
    std::mutex _proxyMutex;
    std::string _proxyAddress;
    int _proxyType = 0;
    std::string _proxyUser;
    std::string _proxyPassword;
    std::atomic<ExAddress> _address{0};
    std::atomic<bool> _clientMode{false};
    std::atomic<bool> _shutDown{false};
};

}  // namespace HalvexBase
