#pragma once
// The loopback data server: listens on 127.0.0.1, answers the link handshake and the heartbeats.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "LoginStore.h"
#include "LoginThrottle.h"
#include "SignUpService.h"
#include "QueryService.h"
#include "login/LoginCodec.h"

#include "ServerClient.h"
#include "ServerOptions.h"

namespace HalvexBase {
class CMSMessage;
}

struct event;
struct evbuffer;
struct evbuffer_cb_info;
struct event_base;
struct evconnlistener;
struct sockaddr;

namespace dataserver {

class MarketStore;
class QuoteSimulator;
class UserTables;
class PageLibrary;
class WorkerPool;

class DataServer {
  public:
    // First address a client gets; its low 17 bits (the A field) count the clients.
    static constexpr HalvexBase::ExAddress kAddressBase = 0x10080000;

    struct Stats {
        std::atomic<uint64_t> accepted{0};
        std::atomic<uint64_t> closedByPeer{0};
        std::atomic<uint64_t> closedFraming{0};
        std::atomic<uint64_t> closedIdle{0};
        std::atomic<uint64_t> closedSlow{0};          // dropped: they did not read what was queued for them
        std::atomic<uint64_t> readsPaused{0};         // times a client's requests waited for it to read
        std::atomic<uint64_t> closedEvicted{0};       // closed to make room for a new link
        std::atomic<uint64_t> closedIdleLoggedIn{0};  // of those, logged in but long without a request
        std::atomic<uint64_t> closedUserLimit{0};     // closed for a newer login of the same user
        std::atomic<uint64_t> closedBeforeLogin{0};   // closed for too many requests before a login
        std::atomic<uint64_t> vconnsRefused{0};       // creations refused: too many on the link
        std::atomic<uint64_t> refused{0};             // closed on accept: the server is full
        std::atomic<uint64_t> acceptErrors{0};        // accept failed (out of descriptors, say)
        std::atomic<uint64_t> clientHeartbeats{0};
        std::atomic<uint64_t> nodeHeartbeats{0};
        std::atomic<uint64_t> heartbeatsSent{0};
        std::atomic<uint64_t> messages{0};
        std::atomic<uint64_t> vconnsAccepted{0};
        std::atomic<uint64_t> tunnelHeartbeats{0};  // received from clients
        std::atomic<uint64_t> tunnelHeartbeatsSent{0};
        std::atomic<uint64_t> requests{0};
        std::atomic<uint64_t> logins{0};
        std::atomic<uint64_t> compressedAnswers{0};
        std::atomic<uint64_t> pushes{0};
        std::atomic<uint64_t> referencedPushes{0};  // of those, with a shared body not copied
        std::atomic<uint64_t> queryCommits{0};
        std::atomic<uint64_t> queryCloses{0};
        std::atomic<uint64_t> queryAnswers{0};
        std::atomic<uint64_t> queryPushes{0};
        std::atomic<uint64_t> badQueryRequests{0};
        std::atomic<uint64_t> simulatorTicks{0};
        std::atomic<uint64_t> cellsPushed{0};       // changed market cells sent in pushes
        std::atomic<uint64_t> uploads{0};           // uploads applied
        std::atomic<uint64_t> uploadsRefused{0};    // uploads answered with a non-zero code
        std::atomic<uint64_t> uploadsReplayed{0};   // uploads applied before, answered again
        std::atomic<uint64_t> beforeLogin{0};       // queries and uploads refused on a link without login
        std::atomic<uint64_t> loginsDelayed{0};     // login attempts checked or answered later after failures
        std::atomic<uint64_t> loginsTurnedAway{0};  // answered "try later" unchecked: too many wait
        std::atomic<uint64_t> loginsCapped{0};      // of those, beyond the account's cap of attempts
        std::atomic<uint64_t> queriesRefused{0};    // query commits refused (size, groups)
        std::atomic<uint64_t> heapTrims{0};         // free pages of the arenas given back (TrimHeap)
    };

    // The resource of the login service.
    static constexpr const char* kLoginResource = "login.loginproxy";
    // Result codes of upload answers.
    static constexpr int32_t kUploadOk = 0;
    static constexpr int32_t kUploadMalformed = 1;     // the upload does not decode
    static constexpr int32_t kUploadUnknownTable = 2;  // no user table of that name
    static constexpr int32_t kUploadNotStored = 3;     // the store refused it (nothing changed)
    static constexpr int32_t kUploadNotPermitted = 4;  // no login on the link, or another user's table
    static constexpr int32_t kUploadTooMany = 5;       // the link holds too many upload engines
    // The login answer for an attempt turned away unchecked: too many wait their turn, or the account's
    // cap of attempts is spent. The terminal's table reads it as "未知错误" (and tries its next server);
    // the answer's own text says to try later.
    static constexpr int32_t kLoginTryLater = 20;
    // The refusal of a virtual connection beyond the link's limit.
    static constexpr int16_t kVConnRefused = 10051;
    // Answer payloads from this size on go out LZ4-compressed when that makes them smaller.
    static constexpr size_t kCompressFrom = 800;

    explicit DataServer(ServerOptions options = {});
    ~DataServer();
    DataServer(const DataServer&) = delete;
    DataServer& operator=(const DataServer&) = delete;

    // Binds, listens and starts the loop thread.
    bool start(std::string& error);
    void stop();
    uint16_t port() const { return m_port; }
    std::string endpoint() const { return m_options.host + ":" + std::to_string(m_port); }
    size_t clientCount() const { return m_clientCount.load(); }
    const Stats& stats() const { return m_stats; }
    LoginStore& logins() { return m_logins; }
    SignUpService& signUps() { return m_signUps; }
    size_t vconnCount() const { return m_vconnCount.load(); }
    // Links served at once: ServerOptions::maxClients, lowered to fit the descriptor limit at start.
    size_t clientLimit() const { return m_clientLimit; }
    // True while the listener rests after a failed accept.
    bool acceptPaused() const { return m_acceptPaused.load(); }
    // Hands the bytes to a new client as if they came over its link, then ends that client (on the loop
    // thread, waited for). The fuzz target of the frame and control handling drives the server here.
    void feedConnection(const uint8_t* bytes, size_t length, size_t piece);

    // Thread-safe; run on the loop thread.
    // A P83 push with this body to every client with a read connection to the resource.
    void push(const std::string& resName, std::vector<uint8_t> body);
    // Resets every client's tunnel (the clients lose their virtual connections).
    void resetTunnels();
    // Closes every client's link.
    void dropClients();
    // Runs fn on the loop thread and waits for it; does nothing while the server is not started.
    void runInLoop(const std::function<void()>& fn);

    // The query service's scripted answers, keyed by statement; false when the statement does not
    // parse. Commits of the statement are answered from it, in full first.
    bool setAnswer(const std::string& statement, ScriptedAnswer answer);
    // Replaces the statement's answer and pushes the changes to every client running it (a column
    // table by `slide`); the number of pushes sent.
    size_t pushAnswer(const std::string& statement, ScriptedAnswer answer, tables::ColumnSlide slide = {});
    // Query groups the server mirrors (loop thread).
    size_t queryGroupCount();
    // Market statements run once for every client showing them (loop thread).
    size_t sharedQueryCount();

    // The market (ServerOptions::market): its store, null while the market is off or not started.
    MarketStore* market() { return m_market.get(); }
    // The users' own tables (with the market), null while the market is off or not started.
    UserTables* userTables() { return m_userTables.get(); }
    // Moves the quotes by `ticks` simulated seconds on the loop thread and pushes the changed cells to
    // every query showing them, as the timer does; the number of query pushes sent. Thread-safe.
    size_t simulatorTick(int ticks = 1);

    // The answer body of an echoed request: the head kept, a payload of kCompressFrom bytes or more
    // LZ4-compressed (4-byte host-order length, one block) when that is smaller.
    static std::vector<uint8_t> PackAnswer(const uint8_t* body, size_t length, bool* compressed);

    // A query answer block: the 16-byte head of the channel, then the group answer, LZ4 when smaller.
    // A shared body in it is packed already (and settled into its bytes when that is not used).
    static std::vector<uint8_t> QueryBlock(int32_t channel, GroupAnswer& groupAnswer, bool* compressed);
    // A query answer block (QueryBlock) in two pieces: the bytes of this answer alone, then the part of
    // a shared body that follows them unchanged, sent by reference (held by `owner` until the link has
    // written it) when it is at least `referencedFrom` bytes, so that a tick's change goes to every
    // link showing it without a copy per link. Joined, the pieces are QueryBlock's bytes.
    struct FramedBlock {
        std::vector<uint8_t> own;
        const uint8_t* tail = nullptr;
        size_t tailLength = 0;
        std::shared_ptr<const void> owner;
        size_t size() const { return own.size() + tailLength; }
        std::vector<uint8_t> joined() &&;
    };
    static FramedBlock QueryBlockFramed(int32_t channel, GroupAnswer& groupAnswer, bool* compressed,
                                        size_t referencedFrom);

  private:
    static void acceptcb(evconnlistener* listener, int fd, sockaddr* address, int length, void* arg);
    static void acceptErrorcb(evconnlistener* listener, void* arg);
    static void resumeAcceptcb(int fd, short events, void* arg);
    ServerClient* addClient(int fd, std::string peer);
    // Closes the link that has not logged in and has been quiet longest, else the logged-in link whose
    // last request is the oldest if that is idleEviction seconds ago; false when none may go.
    bool makeRoom();
    // The link moves to the quiet end of its list: a frame before its login, a request after.
    void touch(ServerClient& client);
    // The link leaves the pre-login list for the logged-in one (as user `userId`).
    void loggedIn(ServerClient& client, int32_t userId);
    static void writecb(bufferevent* bev, void* arg);
    static void drainedcb(evbuffer* buffer, const evbuffer_cb_info* info, void* arg);
    // maxOutput, or maxOutputBeforeLogin for a link that must log in and has not.
    size_t outputBound(const ServerClient& client) const;
    // The output past which the client's requests wait: pauseOutput, at most its bound.
    size_t pauseMark(const ServerClient& client) const;
    // Holds back the client's requests while more than its pause mark of bytes wait for it and drops it
    // past four times its bound (or, with `timed`, held back for the grace period without taking a
    // byte); false when it was dropped.
    bool checkOutput(ServerClient& client, bool timed);
    // A warning of `kind` at most once per warnInterval; the ones held back are counted in the next.
    void warnLimited(int kind, const std::string& text);
    static void readcb(bufferevent* bev, void* arg);
    // Cuts the frames out of what came from the client and handles them; closes it on a framing error.
    void onInput(ServerClient& client, evbuffer* input);
    static void eventcb(bufferevent* bev, short events, void* arg);
    static void tickcb(int fd, short events, void* arg);
    static void simcb(int fd, short events, void* arg);
    bool openMarket(std::string& error);
    // Pushes what the last ticks moved to every market query (loop thread); the pushes sent.
    size_t pushMarket();
    // The timer's push goes out ServerOptions::pushBatch clients, for at most pushSlice, per loop turn, so
    // that requests (commits of new clients among them) and first answers ready meanwhile wait for one
    // batch, not for the whole push. A tick that comes while a push is still going waits for it to end:
    // its moves join the next push (clients stay in step, and the loop never stops for the rest of a
    // push at once).
    void startPush();
    // Ranks of the loop's events. One for all: libevent runs no event of a lower rank in a turn that ran
    // one of a higher, so work posted from the answer threads at a higher rank (first answers, which
    // come all the time under a burst of commits) held back every link's requests and the push's next
    // batch, turn after turn, while each turn polled the thousands of links left ready.
    static constexpr int kRanks = 1;
    static constexpr int kPostedRank = 0;
    static constexpr int kPushRank = 0;
    // Pushes to up to `limit` more clients (SIZE_MAX: all, whatever the time); true when every client had
    // its turn.
    bool pushClients(size_t limit, size_t* sent);
    // Pushes what changed for one query group of the client; 1 when a push went, else 0.
    size_t pushGroup(ServerClient& client, const std::pair<uint64_t, int32_t>& groupKey, QueryGroupMirror& group);
    // A user's tables changed: that user's statements reading them run again and push what changed, at
    // once rather than at the next tick (an answer read from them is not live otherwise). Loop thread.
    size_t pushViewerRows(int32_t userId);
    static void pushMorecb(int fd, short events, void* arg);
    void schedulePushMore();
    // The next wave of the refresh that starts a push; true when it is done.
    bool refreshWave();
    // A push ended: hands TrimHeap to an answer thread when ServerOptions::heapTrimEvery went by and no
    // first answer waits (a burst of them keeps its memory).
    void trimHeapWhenDue();
    std::chrono::steady_clock::time_point m_lastTrim;
    bool m_trimQueued = false;  // under m_answerMutex
    event* m_pushMore = nullptr;
    bool m_pushing = false;
    bool m_tickWaiting = false;  // a tick came while a push was going
    uint64_t m_pushCursor = 0;  // the next client's id
    // Moves the quotes and saves them once enough ticks went by (loop thread).
    void simulate(int ticks);
    void saveQuotes();

    uint32_t now() const;
    HalvexBase::ExAddress nextAddress();
    void onFrame(ServerClient& client, ServerParse::FrameKind kind, uint8_t* frame, uint32_t length);
    void sendHandshake(ServerClient& client);
    void sendHeartbeat(ServerClient& client);
    void closeClient(uint64_t id, const char* why);
    static void wakecb(int fd, short events, void* arg);
    // False when the loop does not run (the work is dropped).
    bool post(std::function<void()> fn);
    void onVConnMessage(ServerClient& client, uint8_t* frame, uint32_t length);
    void onControl(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& message);
    void onRequest(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& message);
    // A login request: checked now, or when the link's failures let it; answered when the throttle says.
    void onLoginRequest(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& message,
                        const uint8_t* body, size_t length);
    // Checks the attempt and answers it, now or (`mayWait`) when the throttle says.
    void checkLogin(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& message,
                    const uint8_t* body, size_t length, bool mayWait);
    // A verification-code or sign-up request (packet type 21 or 23) on the login connection.
    void onSignUpRequest(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& message,
                         const uint8_t* body, size_t length, int16_t type);
    // A refusal answer of `code` with its text.
    static std::vector<uint8_t> LoginRefusal(int32_t code, const char* text = nullptr);
    struct PendingLogin {
        DataServer* server = nullptr;
        uint64_t clientId = 0;
        std::shared_ptr<HalvexBase::CMSMessage> message;
        std::vector<uint8_t> body;  // the request to check, or (`answer`) the answer to send
        bool answer = false;
        event* timer = nullptr;
        std::list<PendingLogin>::iterator place;  // in m_pendingLogins
    };
    // Keeps the request (or answer) until `atMs`; false when too many wait already.
    bool holdLogin(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& message,
                   std::vector<uint8_t> body, bool answer, int64_t atMs);
    static void pendingLogincb(int fd, short events, void* arg);
    int64_t nowMs() const;
    // The body becomes the message's own (a large one goes out without a copy).
    void sendAnswer(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& request,
                    std::vector<uint8_t> body);
    void sendAnswer(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& request,
                    FramedBlock body);
    void sendPushes(const std::string& resName, const std::vector<uint8_t>& body);
    bool sendPush(ServerClient& client, const ServerClient::VConn& vconn, std::vector<uint8_t> body);
    bool sendPush(ServerClient& client, const ServerClient::VConn& vconn, FramedBlock body);
    void onQueryRequest(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& message,
                        uint64_t vconnId, const uint8_t* body, size_t length);
    // First answers of statements no other client shows are encoded and packed by a few threads of
    // their own while the loop goes on; the loop sends them (in order with the pushes that follow).
    void startAnswerThreads();
    // Hands what waits for the link to the kernel now, not on the loop's next turn (after the other
    // links' events): a first answer built elsewhere is what its client waits for.
    void writeNow(ServerClient& client);
    void stopAnswerThreads();
    // A job taken again (the quotes moved while it waited) goes to the front: it keeps its turn.
    void deferAnswer(uint64_t clientId, std::pair<uint64_t, int32_t> key, int32_t channel,
                     const std::shared_ptr<HalvexBase::CMSMessage>& message,
                     std::shared_ptr<QueryService::DeferredFirst> deferred, bool again = false);
    // Half the cores the server may use, at least two: a burst of commits is encoded while the loop
    // goes on.
    static size_t AnswerThreads();
    // Builds each tick's change of the statements over the live quotes with the loop thread.
    std::unique_ptr<WorkerPool> m_pushWorkers;
    std::vector<std::thread> m_answerThreads;
    std::mutex m_answerMutex;
    std::condition_variable m_answerWake;
    std::deque<std::function<void()>> m_answerJobs;
    size_t m_answersQueued = 0;  // first answers among the jobs, not yet started (helpers are not)
    bool m_answerStop = false;

    // An upload over a write connection: applied to the user tables, answered with its result code.
    void onUploadRequest(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& message,
                         uint64_t vconnId, const uint8_t* body, size_t length);
    // Decodes and applies one upload commit; its result code, with the reason when not 0.
    int32_t applyUpload(ServerClient& client, std::pair<uint64_t, int32_t> key, const login::DataHead& head,
                        const uint8_t* body, std::string& error, bool* replayed);
    void sendUploadCode(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& message,
                        const uint8_t* body, size_t length, int32_t code);

  public:
    // The id an upload's head carries (after its 16 standard bytes); 0 for none.
    static uint64_t UploadIdOf(const login::DataHead& head, const uint8_t* body);

  private:
    void sendTunnelHeartbeat(ServerClient& client);
    void resetTunnel(ServerClient& client);
    bool writeP81(ServerClient& client, HalvexBase::CMSMessage& message);
    // Counts virtual connections made (positive) or gone (negative).
    void countVConns(long delta);

    ServerOptions m_options;
    event_base* m_base = nullptr;
    evconnlistener* m_listener = nullptr;
    event* m_tick = nullptr;
    std::thread m_thread;
    uint16_t m_port = 0;
    std::map<uint64_t, std::unique_ptr<ServerClient>> m_clients;  // loop thread only
    std::atomic<size_t> m_clientCount{0};
    uint64_t m_nextId = 1;
    uint32_t m_nextA = 0;
    std::vector<bool> m_usedA;                                       // A fields of the links now served
    std::list<ServerClient*> m_quietBeforeLogin;                     // quietest first (loop thread)
    std::list<ServerClient*> m_quietLoggedIn;                        // oldest request first (loop thread)
    std::unordered_map<int32_t, std::vector<uint64_t>> m_userLinks;  // logged-in links by user
    Stats m_stats;
    std::mutex m_stopMutex;
    event* m_wake = nullptr;
    std::mutex m_postMutex;
    std::vector<std::function<void()>> m_posted;
    std::atomic<size_t> m_vconnCount{0};
    LoginStore m_logins;
    SignUpService m_signUps;
    QueryService m_queries;
    std::atomic<uint64_t> m_nextSession{1};
    std::unique_ptr<MarketStore> m_market;
    std::unique_ptr<QuoteSimulator> m_simulator;
    std::unique_ptr<UserTables> m_userTables;  // with the market
    std::unique_ptr<PageLibrary> m_pages;
    event* m_simTimer = nullptr;
    // The timer's ticks follow the clock from m_simStart: a turn of the loop longer than a period (a
    // push, a busy machine) makes the next firing simulate the ticks missed, so the quotes keep time.
    std::chrono::steady_clock::time_point m_simStart;
    uint64_t m_simDone = 0;
    // The ticks the timer's firing now simulates (loop thread).
    int dueTicks();
    // Ticks due by the clock and not yet simulated.
    int64_t owedTicks() const;
    // A loop that fell behind simulates the ticks it owes a few at a time, other events going between,
    // and pushes once it caught up (or after kMostCoalesced ticks): a late tick joins the next push
    // rather than waiting for one of its own, so the lag stays bounded.
    static constexpr int kMostCoalesced = 64;
    static void simMorecb(int fd, short events, void* arg);
    void simulateAndPush();
    event* m_simMore = nullptr;
    int m_coalesced = 0;     // ticks simulated since the last push began
    int m_unsavedTicks = 0;  // loop thread (and stop(), after it)
    LoginThrottle m_throttle;
    std::list<PendingLogin> m_pendingLogins;  // loop thread only
    size_t m_clientLimit = 0;
    std::atomic<bool> m_acceptPaused{false};
    event* m_resumeAccept = nullptr;
    struct Warned {
        uint32_t at = 0;
        uint64_t held = 0;
        bool ever = false;
    };
    std::map<int, Warned> m_warned;  // loop thread
};

}  // namespace dataserver
