// The client end of the TCP link: one bufferevent on a private event-loop thread, fed through a command
// queue, and the connect styles.
// Sections: helpers (large reads straight from the socket, system texts, commands); set-up, addresses and
// listeners; commands (posting, the loop's handling, reads and link events); heartbeat; connecting
// (choosing a server, blocking and asynchronous connects, the connect thread, stopping).
#include "net/LESTcpConnector.h"

#include <arpa/inet.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/util.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "net/AbstractClientService.h"
#include "net/CPU.h"
#include "net/ClientHeartbeatMsg.h"
#include "net/ClientSession.h"
#include "net/GlobalTimer.h"
#include "net/HeartbeatMsg.h"
#include "net/IClientEventListener.h"
#include "net/IL2Parse.h"
#include "net/MsgHeadConverter.h"
#include "net/NamedThread.h"
#include "net/NetLog.h"

namespace HalvexBase {

namespace {

constexpr const char* kBadHandshakeText = "the handshake answer of server is malformed";

// libevent 2.1 takes at most 4 KiB from a socket per read, a turn of the loop each: the rest of a large
// frame already in the socket is taken here in reads of up to this size, and at most kMostPerTurn in one
// turn (the loop's other work, sends and commands, waits meanwhile).
constexpr size_t kLargeRead = 1 << 20;
constexpr size_t kMostPerTurn = 4 << 20;

// Up to `want` bytes from the socket appended to `input`; what the read returned (<= 0: nothing read,
// an end or error is left for the next read of the bufferevent to see).
ssize_t ReadInto(evbuffer* input, evutil_socket_t fd, size_t want) {
    // A bufferevent keeps the end of its input frozen outside its own reads.
    struct Thaw {
        // Freezes the end of the input again on every way out of ReadInto.
        evbuffer* b;
        ~Thaw() { evbuffer_freeze(b, 0); }
    };
    if (evbuffer_unfreeze(input, 0) != 0) return -1;
    const Thaw thaw{input};
    evbuffer_iovec vec[2];
    const int n = evbuffer_reserve_space(input, static_cast<ev_ssize_t>(want), vec, 2);
    if (n <= 0) return -1;
    size_t left = want;
    int used = 0;
    // The reserved space may be larger than asked for, so the vectors are trimmed to `want`. With
    // 3000 and 2000 bytes reserved and 4000 wanted, they become 3000 and 1000.
    for (; used < n && left > 0; ++used) {
        vec[used].iov_len = std::min(vec[used].iov_len, left);
        left -= vec[used].iov_len;
    }
    ssize_t got;
    do {
        got = readv(fd, vec, used);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        evbuffer_commit_space(input, vec, 0);
        return got;
    }
    size_t rest = static_cast<size_t>(got);
    int filled = 0;
    // Commits what readv filled, not what was reserved. If 3500 bytes came into vectors of 3000
    // and 1000, they are committed as 3000 and 500; the unfilled tail never becomes input.
    for (; filled < used && rest > 0; ++filled) {
        vec[filled].iov_len = std::min(vec[filled].iov_len, rest);
        rest -= vec[filled].iov_len;
    }
    return evbuffer_commit_space(input, vec, filled) == 0 ? got : -1;
}

// What the socket takes of the buffer now, without waiting; the bytes sent leave the buffer.
ssize_t SendSome(int fd, evbuffer* buffer) {
    constexpr int kMostChunks = 16;
    evbuffer_iovec chunks[kMostChunks];
    // At most 16 chunks go into one sendmsg. A longer buffer keeps the rest, which the caller gets
    // out by calling again.
    const int n = std::min(evbuffer_peek(buffer, -1, nullptr, chunks, kMostChunks), kMostChunks);
    iovec parts[kMostChunks];
    for (int i = 0; i < n; ++i) parts[i] = {chunks[i].iov_base, chunks[i].iov_len};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(std::max(n, 0));
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the process.
        sent = sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent > 0) evbuffer_drain(buffer, static_cast<size_t>(sent));
    return sent;
}

std::string SystemText(int err) {
    return strerror(err);
}

bool SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Releases the payload of a send by its form: 1 is malloc'ed bytes, otherwise an evbuffer. The
// socket of an attach command is not closed here, because once handled it belongs to the
// bufferevent; whoever drops an unhandled attach closes the socket first.
void FreeCommand(libevent_command_struct* c) {
    if (c->kind == LESTcpConnector::kSend) {
        if (c->dataForm == 1) {
            free(c->data);
        } else if (c->buffer) {
            evbuffer_free(c->buffer);
        }
    }
    free(c);
}

libevent_command_struct* NewCommand(uint8_t kind, uint8_t form) {
    auto* c = static_cast<libevent_command_struct*>(calloc(1, sizeof(libevent_command_struct)));
    if (!c) return nullptr;
    c->kind = kind;
    c->dataForm = form;
    // -1 marks "no socket". The zero left by calloc would be a valid descriptor and could get
    // closed by mistake.
    c->socket = -1;
    c->data = nullptr;
    c->buffer = nullptr;
    return c;
}

// A send command that takes the buffer; null (the buffer freed) when there is no room.
libevent_command_struct* NewBufferSend(int handle, evbuffer* buffer) {
    auto* c = NewCommand(LESTcpConnector::kSend, 2);
    if (!c) {
        evbuffer_free(buffer);
        return nullptr;
    }
    c->value = handle;
    c->buffer = buffer;
    c->length = static_cast<int>(evbuffer_get_length(buffer));
    return c;
}

// A send command with its own copy of the bytes; null when there is no room.
libevent_command_struct* NewRawSend(const void* bytes, size_t length) {
    auto* c = NewCommand(LESTcpConnector::kSend, 1);
    if (!c) return nullptr;
    // malloc(0) may return null, which would look like lack of memory, so an empty send still
    // allocates one byte.
    c->data = malloc(length > 0 ? length : 1);
    if (!c->data) {
        free(c);
        return nullptr;
    }
    if (length > 0) memcpy(c->data, bytes, length);
    c->length = static_cast<int>(length);
    return c;
}

const char* DisconnectText(int32_t reason) {
    switch (reason) {
        case LESTcpConnector::kByStopAsync:
            return "Rev disconnect command (Called by stopAsync func) ";
        case LESTcpConnector::kByStop:
            return "Rev disconnect command (Called by stop func)";
        case LESTcpConnector::kNoHeartbeat:
            return "Rev disconnect command (No Heartbeat)";
        case LESTcpConnector::kHandshakeTimeout:
            return "Rev disconnect command (No handshake answer)";
        case LESTcpConnector::kBadHandshake:
            return kBadHandshakeText;
        default:
            return "Rev disconnect command (Unknow reason)";
    }
}

// Set on the synchronous connect thread: its waits also end when the run flag is cleared.
thread_local bool t_syncAttempt = false;

}  // namespace

// Builds the event loop and its wake-up pipe, then starts the loop thread and the keep-alive
// timer. The notify event is added before the thread starts, so the loop sees the first posted
// command. If the pipe can't be made, the loop still runs but commands are refused, and start and
// asyncConnect report that there is no event loop.
LESTcpConnector::LESTcpConnector(ConnectorTiming timing) : _timing(std::move(timing)) {
    _base = event_base_new();
    if (_base && pipe2(_notifyPipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        _notifyEvent =
            event_new(_base, _notifyPipe[0], EV_READ | EV_PERSIST, &LESTcpConnector::commandcb, this);
        if (_notifyEvent) event_add(_notifyEvent, nullptr);
    } else {
        HXNET_LOG_ERROR("the connector can't create its event loop: %s", SystemText(errno).c_str());
    }
    resetTimes();
    if (_base) {
        _loopThread = NamedThread("net", [this] {
            CPU::WakePromptly();
            if (CPU::BindToFirstCpu()) {
                HXNET_LOG_INFO("client connect thread bind to the first cpu ok.");
            } else {
                HXNET_LOG_WARN("client connect thread bind to the first cpu fail.");
            }
            // The flag keeps the loop running while no event is registered; without it the loop
            // would return and the thread would end.
            event_base_loop(_base, EVLOOP_NO_EXIT_ON_EMPTY);
        });
        startKeepAliveTimer();
    }
}

LESTcpConnector::~LESTcpConnector() {
    shutdown();
}

void LESTcpConnector::shutdown() {
    // Later calls do nothing, so the destructor may follow an explicit shutdown.
    if (_shutDown.exchange(true)) return;
    _isRunning = false;
    _isAsyncConnecting = false;
    {
        // The connect thread tests its wait condition under this mutex. Taking it between clearing
        // the flags and notifying means the thread either sees the change or is already waiting
        // for the notification.
        std::lock_guard<std::mutex> lock(_mutex);
        ++_linkGeneration;
    }
    _cond.notify_all();
    // The asynchronous thread is joined first, since it may be inside start, which creates the
    // connect thread.
    if (_asyncThread.joinable()) _asyncThread.join();
    joinConnectThread();
    {
        // Deleted after both joins, because those threads can create the timer through
        // ensureHeartbeat.
        std::lock_guard<std::mutex> lock(_heartbeatMutex);
        deleteTimer(_heartbeatTimer);
        _heartbeatTimer = nullptr;
    }
    stopKeepAliveTimer();
    if (_base) event_base_loopexit(_base, nullptr);
    // After this join no loop callback runs, so the link, the queue and the parser can be released
    // from this thread.
    if (_loopThread.joinable()) _loopThread.join();
    // The loop is gone: a link still up is ended here.
    freeLink();
    _linkUp = false;
    // Commands the loop never took: an attach among them still owns its socket, since no
    // bufferevent was made for it.
    for (libevent_command_struct* c : takeCommands()) {
        if (c->kind == kAttach && c->socket >= 0) close(c->socket);
        FreeCommand(c);
    }
    // The event goes before the pipe it watches and before the base it is registered with.
    if (_notifyEvent) event_free(_notifyEvent);
    _notifyEvent = nullptr;
    for (int& fd : _notifyPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (_base) event_base_free(_base);
    _base = nullptr;
    delete _parser;
    _parser = nullptr;
}

// Time in whole seconds, as the waits compare differences of it with timeoutSeconds. The
// differences are unsigned and survive a wrap: started at 4294967295 and now at 4 gives 5.
uint32_t LESTcpConnector::now() const {
    return _timing.clock ? _timing.clock() : GetGlobalTimerNow();
}

// Gives a new link the full idle periods. With old times left in place, heartbeatTimer could close
// a link that has just come up.
void LESTcpConnector::resetTimes() {
    uint32_t t = now();
    _lastActiveTime = t;
    _lastRevDataTime = t;
}

// Does nothing here; sendHeartbeat passes it the byte count of each heartbeat it has written or
// queued.
void LESTcpConnector::countHeartbeatSent(int) {}

// Moves the activity time alone. The idle close in heartbeatTimer goes by _lastRevDataTime, which
// this leaves as it is.
void LESTcpConnector::updateActiveTime() {
    _lastActiveTime = now();
}

// The destructor does not delete the service, so it must stay alive while the connector uses it.
// With null, listeners are not called and no session is created.
void LESTcpConnector::setClientService(AbstractClientService* service) {
    _service = service;
}

void LESTcpConnector::addServerAddress(const std::string& endpoint) {
    std::lock_guard<std::mutex> lock(_serverMutex);
    // Endpoints are compared as text, and a repeated one is ignored, so each keeps a single place
    // in the rotation of chooseServer.
    for (auto& s : _servers) {
        if (s == endpoint) return;
    }
    _servers.push_back(endpoint);
}

// The rotation index stays. It is reduced modulo the new list at the next choice: index 4 with
// three new servers gives 5 % 3 = 2.
void LESTcpConnector::clearServerAddress() {
    std::lock_guard<std::mutex> lock(_serverMutex);
    _servers.clear();
}

// Returns a copy, so the caller can look through it without holding the mutex.
std::vector<std::string> LESTcpConnector::serverAddresses() {
    std::lock_guard<std::mutex> lock(_serverMutex);
    return _servers;
}

// Type 0 means no proxy: connectServer then dials a chosen server directly. With another type it
// dials the proxy address and passes the server on to connectProxy. The fields change under one
// lock, so an attempt never pairs the old type with the new address. An attempt that has already
// read them is not affected.
void LESTcpConnector::setProxyInfo(int type, const std::string& address, const std::string& user,
                                   const std::string& password) {
    std::lock_guard<std::mutex> lock(_proxyMutex);
    _proxyType = type;
    _proxyAddress = address;
    _proxyUser = user;
    _proxyPassword = password;
}

// Runs the calls on the current thread: the loop thread for link events, a connect thread for the
// outcome of an attempt. The calls here are made without holding _mutex, so a listener may call
// back into the connector; keep it that way, or it would deadlock.
void LESTcpConnector::notifyListeners(const std::function<void(IClientEventListener&)>& call) {
    if (!_service) return;
    for (auto& listener : _service->getListeners()) {
        if (listener) call(*listener);
    }
}

// The session gets the address as it is now, so this belongs after the handshake answer has set
// it.
void LESTcpConnector::createSession() {
    if (_service) _service->setSession(std::make_shared<ClientSession>(_address.load(), _service));
}

// ---- commands -------------------------------------------------------------------------------

bool LESTcpConnector::postCommand(libevent_command_struct* command) {
    // A null command counts as a failed post, so the result of a New... function can be passed on
    // unchecked.
    if (!command) return false;
    // The command is owned from here on, whether or not it is accepted. A refused attach has its
    // socket closed here, because FreeCommand does not do that, so the poster must not close it
    // again.
    if (!_notifyEvent || _shutDown) {
        if (command->kind == kAttach && command->socket >= 0) close(command->socket);
        FreeCommand(command);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(_commandMutex);
        _commands.push_back(command);
    }
    // One wake-up for the commands posted until the loop takes them.
    if (_wakePosted.exchange(true)) return true;
    char one = 1;
    ssize_t n;
    do {
        n = write(_notifyPipe[1], &one, 1);
    } while (n < 0 && errno == EINTR);
    // A full pipe already holds a wake-up: the command is still taken.
    return n == 1 || (n < 0 && errno == EAGAIN);
}

// Swaps the whole queue out, so the lock is held briefly and posting goes on while the commands
// are handled. They come in the order posted, and the caller must free each one.
std::vector<libevent_command_struct*> LESTcpConnector::takeCommands() {
    std::vector<libevent_command_struct*> taken;
    std::lock_guard<std::mutex> lock(_commandMutex);
    taken.swap(_commands);
    return taken;
}

// Asks the loop to end the link. True means the request is queued, not that the link is gone. The
// reason reaches the listeners as the code of onDisconnected and selects its text.
bool LESTcpConnector::postDisconnect(int32_t reason) {
    auto* c = NewCommand(kDisconnect, 1);
    if (!c) return false;
    c->value = reason;
    return postCommand(c);
}

bool LESTcpConnector::postSend(libevent_command_struct* command) {
    if (!command) return false;
    // Callers hold _directMutex. The count covers sends posted but not yet moved into the
    // bufferevent's output; while it is above zero, sendData must not write to the socket itself,
    // or its bytes would overtake those in the queue. A failed post takes its count back.
    ++_sendsPosted;
    if (postCommand(command)) return true;
    --_sendsPosted;
    return false;
}

// Always goes through the loop, without the direct write that sendData tries first. The buffer is
// taken over even when the post fails.
bool LESTcpConnector::postSendData(int handle, evbuffer* buffer, int) {
    std::lock_guard<std::mutex> lock(_directMutex);
    return postSend(NewBufferSend(handle, buffer));
}

// Takes over the buffer and writes from the caller's thread where it can, saving the trip through
// the loop. True means the bytes were taken by the socket or queued, not that the server received
// them.
bool LESTcpConnector::sendData(int handle, evbuffer* buffer, int) {
    std::lock_guard<std::mutex> lock(_directMutex);
    // Direct writing needs a live socket and nothing ahead of this buffer, neither in the queue
    // nor in the loop's output. If the socket takes 6000 of 10000 bytes, the other 4000 are
    // posted, and the next sendData finds _sendsPosted at 1 and queues behind them.
    if (_directSocket >= 0 && _sendsPosted == 0 && !_loopOutput) {
        while (evbuffer_get_length(buffer) > 0 && SendSome(_directSocket, buffer) > 0) {
        }
        if (evbuffer_get_length(buffer) == 0) {
            evbuffer_free(buffer);
            _lastActiveTime = now();
            return true;
        }
    }
    // The rest (or all, after an error the loop will see too) follows from the loop, before anything
    // sent after it.
    return postSend(NewBufferSend(handle, buffer));
}

void LESTcpConnector::setDirectSocket(int fd) {
    // Waits for a direct write in progress on another thread, so once this returns no one is still
    // using the old descriptor.
    std::lock_guard<std::mutex> lock(_directMutex);
    _directSocket = fd;
    _loopOutput = false;
}

void LESTcpConnector::freeLink() {
    if (!_bev) return;
    // No other thread writes to the socket once it is closed (or its number taken again).
    setDirectSocket(-1);
    // Also closes the socket, as newBufferEvent sets BEV_OPT_CLOSE_ON_FREE.
    bufferevent_free(_bev);
    _bev = nullptr;
}

// Records whether bytes still wait in the bufferevent. Once none do, sendData may write to the
// socket directly again.
void LESTcpConnector::noteLoopOutput() {
    const bool waiting = _bev && evbuffer_get_length(bufferevent_get_output(_bev)) > 0;
    std::lock_guard<std::mutex> lock(_directMutex);
    _loopOutput = waiting;
}

// libevent calls this when the output has drained, which is when direct writing can resume.
void LESTcpConnector::writecb(bufferevent*, void* arg) {
    static_cast<LESTcpConnector*>(arg)->noteLoopOutput();
}

bool LESTcpConnector::postSendRawData(int handle, const void* bytes, int length) {
    // A negative length would turn into a huge size_t in the copy below.
    if (length < 0) return false;
    // Copied before the lock is taken, so a large message does not hold up other senders.
    libevent_command_struct* c = NewRawSend(bytes, static_cast<size_t>(length));
    if (!c) return false;
    c->value = handle;
    std::lock_guard<std::mutex> lock(_directMutex);
    return postSend(c);
}

void LESTcpConnector::commandcb(int fd, short, void* arg) {
    auto* self = static_cast<LESTcpConnector*>(arg);
    char drain[1024];
    // Empties the pipe. The read end is non-blocking, so the loop ends when nothing is left.
    while (read(fd, drain, sizeof(drain)) > 0) {
    }
    // Cleared before the commands are taken: one posted after this wakes the loop again.
    self->_wakePosted.exchange(false);
    bool sent = false;
    for (libevent_command_struct* c : self->takeCommands()) {
        sent = sent || c->kind == kSend;
        self->handleCommand(c);
        // Frees what handling left behind. For a buffer send that is normally an emptied evbuffer,
        // since its contents moved into the output.
        FreeCommand(c);
    }
    if (sent) {
        self->writeNow();
        self->noteLoopOutput();
    }
}

void LESTcpConnector::writeNow() {
    // What the commands queued goes out now rather than on the loop's next turn; what the socket does
    // not take (or an error) is left to the bufferevent, which goes on writing and reports errors.
    if (!_bev) return;
    evbuffer* output = bufferevent_get_output(_bev);
    evutil_socket_t fd = bufferevent_getfd(_bev);
    if (fd >= 0 && evbuffer_get_length(output) != 0) evbuffer_write(output, fd);
}

// Marks the link as ended for both connect styles. Clearing the asynchronous flags lets
// asyncConnect accept a new attempt. Raising _linkGeneration tells the connect thread, which noted
// the value before attaching its socket, that its link is over and it should connect again.
void LESTcpConnector::linkLost() {
    {
        // Under the mutex: an attempt marks its success under it too, so it either comes first and is
        // undone here, or sees the loss.
        std::lock_guard<std::mutex> lock(_mutex);
        _linkUp = false;
        _asyncConnectOk = false;
        _isAsyncConnecting = false;
        ++_linkGeneration;
    }
    _cond.notify_all();
}

// Runs on the loop thread, where the bufferevent is created, written and freed. commandcb frees
// the command afterwards, so no case may free it or keep its pointers.
void LESTcpConnector::handleCommand(libevent_command_struct* c) {
    switch (c->kind) {
        case kSend: {
            int rc = -1;
            if (_bev) {
                // bufferevent_write copies the bytes, while bufferevent_write_buffer moves them
                // out of the command's evbuffer.
                rc = c->dataForm == 1 ? bufferevent_write(_bev, c->data, static_cast<size_t>(c->length))
                                      : bufferevent_write_buffer(_bev, c->buffer);
            }
            {
                // In the output now (noteLoopOutput tells when it drained), or dropped with the link.
                std::lock_guard<std::mutex> lock(_directMutex);
                // The count falls and the flag rises under one lock. Otherwise sendData could find
                // both clear while these bytes still sit in the output, and write ahead of them.
                --_sendsPosted;
                _loopOutput = _bev != nullptr;
            }
            if (!_bev) break;
            if (rc == 0) {
                _lastActiveTime = now();
            } else {
                HXNET_LOG_ERROR("socket send data fail. ");
            }
            break;
        }
        case kDisconnect: {
            // A disconnect that arrives after the link has ended is dropped, so listeners do not
            // hear of the same end twice.
            if (!_bev) break;
            bufferevent_disable(_bev, EV_READ | EV_PERSIST);
            freeLink();
            linkLost();
            HXNET_LOG_DEBUG(
                "Rev disconnect command,now set asyncConnectOK to false.so user can reconnect. "
                "connector->_asyncConnectOk:%s",
                "false");
            ExAddress address = _address.load();
            std::string text = DisconnectText(c->value);
            int reason = c->value;
            notifyListeners([&](IClientEventListener& l) { l.onDisconnected(address, reason, text); });
            break;
        }
        case kAttach: {
            // A link that was never ended gives way to the new one.
            freeLink();
            resetTimes();
            // Zero means that no handshake answer has come yet. waitForAddress ends on any other
            // value, so nothing from an earlier link may remain.
            _address = 0;
            _heartbeatTicks = 0;
            // The new bufferevent starts with empty input; an old count would make readcb
            // underrate the fresh bytes.
            _inputLeft = 0;
            int fd = c->socket;
            int one = 1;
            // Turns off Nagle's algorithm, so small messages are not held back to be merged. The
            // result is not checked, as the link works without it.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            _bev = newBufferEvent(fd);
            if (!_bev) {
                HXNET_LOG_ERROR("error constructing bufferevent!");
                // No bufferevent took the socket, so it is closed by hand. When enabling fails
                // below, freeLink closes it.
                close(fd);
                attachFailed("error constructing bufferevent!");
                break;
            }
            bufferevent_setcb(_bev, &LESTcpConnector::readcb, &LESTcpConnector::writecb, &LESTcpConnector::eventcb,
                              this);
            if (bufferevent_enable(_bev, EV_READ | EV_PERSIST) != 0) {
                HXNET_LOG_ERROR("enable bufferevent fail.");
                freeLink();
                attachFailed("enable bufferevent fail.");
                break;
            }
            // From here on other threads may write to the socket, so this comes after the steps
            // that can still fail.
            setDirectSocket(fd);
            _linkUp = true;
            break;
        }
        default:
            break;
    }
}

bufferevent* LESTcpConnector::newBufferEvent(int socket) {
    return bufferevent_socket_new(_base, socket, BEV_OPT_CLOSE_ON_FREE);
}

void LESTcpConnector::attachFailed(const char* why) {
    // The socket is closed; the attempt waiting for its answer ends now, with the reason.
    linkLost();
    std::string text = why;
    notifyListeners([&](IClientEventListener& l) { l.onConnectError(kCodeAttachFailed, text); });
}

void LESTcpConnector::readcb(bufferevent* bev, void* arg) {
    auto* self = static_cast<LESTcpConnector*>(arg);
    self->updateActiveTime();
    evbuffer* input = bufferevent_get_input(bev);
    // Without a parser the input is discarded, or it would grow with every read.
    if (!self->_parser) {
        evbuffer_drain(input, evbuffer_get_length(input));
        return;
    }
    // The bufferevent's read came back full: the rest waiting is taken now and parsed with it.
    const size_t fresh = evbuffer_get_length(input) - std::min(self->_inputLeft, evbuffer_get_length(input));
    if (fresh >= kEventRead && fresh < kBurstRead) {
        if (ReadInto(input, bufferevent_getfd(bev), kBurstRead - fresh) > 0) self->updateActiveTime();
    }
    bool close = false;
    int rc = self->_parser->ParseL2Frames(input, 0, close, nullptr);
    // A large frame under way: its rest is taken from the socket in large reads.
    for (size_t taken = 0; !close && self->_bev == bev && taken < kMostPerTurn;) {
        const size_t missing = self->_parser->MissingBytes(input);
        if (missing == 0) break;
        const ssize_t got = ReadInto(input, bufferevent_getfd(bev), std::min(missing, kLargeRead));
        if (got <= 0) break;
        taken += static_cast<size_t>(got);
        self->updateActiveTime();
        rc = self->_parser->ParseL2Frames(input, 0, close, nullptr);
    }
    // The handler may have ended the link meanwhile (it runs on this thread).
    if (self->_bev == bev) self->_inputLeft = evbuffer_get_length(input);
    // If the link is no longer bev, it was already ended elsewhere, and ending it again here could
    // hit a newer link.
    if (!close || self->_bev != bev) return;
    // The link is freed and marked lost before any listener runs, so one that reconnects at once
    // is not refused as still connected.
    self->freeLink();
    self->linkLost();
    ExAddress address = self->_address.load();
    if (rc == IL2Parse::kRefusedHandshake) {
        // Nothing was reported connected: the attempt fails here, not at its time-out.
        HXNET_LOG_WARN("%s", kBadHandshakeText);
        self->notifyListeners(
            [&](IClientEventListener& l) { l.onConnectError(kCodeBadHandshake, kBadHandshakeText); });
        self->notifyListeners(
            [&](IClientEventListener& l) { l.onDisconnected(address, kBadHandshake, kBadHandshakeText); });
        return;
    }
    HXNET_LOG_DEBUG("concinnous close from server(readcb)");
    // Code 0 tells listeners that this was an orderly close and not a socket error.
    self->notifyListeners(
        [&](IClientEventListener& l) { l.onDisconnected(address, 0, "concinnous close from server "); });
}

void LESTcpConnector::eventcb(bufferevent* bev, short events, void* arg) {
    auto* self = static_cast<LESTcpConnector*>(arg);
    const char* format = nullptr;
    // An error takes precedence if the end of the stream is flagged as well. Events with neither
    // flag are ignored and leave the link up.
    if (events & BEV_EVENT_ERROR) {
        format = "-----connection raised err,%s";
    } else if (events & BEV_EVENT_EOF) {
        format = "-----connection  shutdown ok. %s";
    } else {
        return;
    }
    // Read before the calls below, which may change errno.
    int code = EVUTIL_SOCKET_ERROR();
    char text[512];
    snprintf(text, sizeof(text), format, SystemText(code).c_str());
    // Kept for the listeners, since _address is cleared before they are told.
    ExAddress address = self->_address.load();
    if (self->_bev == bev) self->freeLink();
    self->_address = 0;
    // The link is marked lost before anyone hears of it: a listener that reconnects at once must find
    // the connector ready for a new attempt.
    self->linkLost();
    self->notifyListeners([&](IClientEventListener& l) { l.onDisconnected(address, code, text); });
}

// ---- heartbeat ------------------------------------------------------------------------------

void LESTcpConnector::ensureHeartbeat() {
    std::lock_guard<std::mutex> lock(_heartbeatMutex);
    // Both connect styles come here. The check under the lock keeps one timer, however often a
    // client reconnects.
    if (!_heartbeatTimer)
        _heartbeatTimer = addTimerMs(_timing.heartbeatPeriod, &LESTcpConnector::heartbeatTimer, this, false);
}

// On each firing, client mode decides by elapsed time whether to close the link, send a heartbeat
// or do nothing; the other mode sends on a fixed count of firings.
void LESTcpConnector::heartbeatTimer(void* arg) {
    auto* self = static_cast<LESTcpConnector*>(arg);
    if (!self->_bev) return;
    uint32_t t = self->now();
    const ConnectorTiming& timing = self->_timing;
    if (self->_clientMode) {
        uint32_t lastRev = self->_lastRevDataTime.load();
        // The limit itself is still allowed: with idleClose at 60 and the last data at 100, the
        // link is closed at 161, not at 160. The return skips the heartbeat, which would go to a
        // link about to end.
        if (t - lastRev > timing.idleClose) {
            HXNET_LOG_DEBUG("need close connection in heartbeatTimer,nowTime:%d,lastRevDataTime:%d",
                            static_cast<int>(t), static_cast<int>(lastRev));
            self->postDisconnect(kNoHeartbeat);
            return;
        }
        // Two independent reasons to send: no activity for longer than activeSend, or no received
        // data for idleSend. Sending moves the activity time only, so while the second reason
        // holds, every firing sends again until _lastRevDataTime moves.
        if (t - self->_lastActiveTime.load() > timing.activeSend || t - lastRev >= timing.idleSend) {
            self->_lastActiveTime = t;
            ClientHeartbeatMsg heartbeat;
            self->sendHeartbeat(heartbeat);
        }
    } else {
        uint32_t tick = self->_heartbeatTicks++;
        // Counting starts at 0 with each attached link, so the first firing sends at once. With
        // nodeHeartbeatTicks at 3, firings 0, 3 and 6 send. Zero means every firing, and testing
        // it first avoids a division by zero.
        if (timing.nodeHeartbeatTicks == 0 || tick % timing.nodeHeartbeatTicks == 0) {
            HeartbeatMsg heartbeat;
            self->sendHeartbeat(heartbeat);
        }
    }
}

void LESTcpConnector::sendHeartbeat(CMSMessage& heartbeat) {
    ExAddress address = _address.load();
    heartbeat.setSrcAddr(address);
    // The destination is the client's own address with its low 17 bits cleared: 0x2000A gives
    // 0x20000.
    heartbeat.setDestAddr(address & ~0x1FFFFull);
    // The header must be in network order before it is serialised.
    heartbeat.getHeadConverter()->toNet();
    void* bytes = nullptr;
    size_t length = 0;
    if (heartbeat.SerializeMessage(&bytes, &length) && _bev) {
        // Behind the sends still posted (the rest of a frame begun from another thread among them).
        std::unique_lock<std::mutex> lock(_directMutex);
        // The test and the write share one lock, so no other thread can post or send between them
        // and upset the order.
        const bool behind = _sendsPosted > 0;
        const bool written =
            behind ? postSend(NewRawSend(bytes, length)) : bufferevent_write(_bev, bytes, length) == 0;
        // The bytes now pass through the bufferevent's output, so direct sends hold back until
        // writecb reports it drained.
        if (!behind) _loopOutput = true;
        lock.unlock();
        if (!written) {
            HXNET_LOG_ERROR("Send PHYHB fail.");
        } else {
            countHeartbeatSent(static_cast<int>(length));
        }
    }
    // The serialised bytes belong to this function; free also accepts the null left when nothing
    // was produced.
    free(bytes);
}

// ---- connecting -----------------------------------------------------------------------------

bool LESTcpConnector::cancelRequested() {
    if (_shutDown || (t_syncAttempt && !_isRunning)) return true;
    // Reading the request also clears it, so one cancel ends one attempt.
    if (_cancelAsyncConnect.exchange(false)) {
        HXNET_LOG_DEBUG("cancel the async connect action by user.");
        return true;
    }
    return false;
}

// Asks the attempt in progress to give up; the connect wait notices within one waitRound.
// waitForAddress does not look at this flag, so the wait for the handshake answer goes on. Returns
// whether a request was already pending.
bool LESTcpConnector::cancelAsyncConnect() {
    return _cancelAsyncConnect.exchange(true);
}

std::string LESTcpConnector::chooseServer() {
    std::lock_guard<std::mutex> lock(_serverMutex);
    // The empty string is no endpoint, so connectServer refuses it as not well-formed.
    if (_servers.empty()) return std::string();
    if (_servers.size() == 1) return _servers[0];
    // The first choice is random, which spreads clients over the servers; later ones go round the
    // list. With three servers and a random 200, the first is 200 % 3 = 2 and the next 3 % 3 = 0.
    int next = _serverIndex == -1 ? static_cast<int>(std::random_device()() & 0xFF) : _serverIndex + 1;
    _serverIndex = next % static_cast<int>(_servers.size());
    return _servers[static_cast<size_t>(_serverIndex)];
}

// Opens a TCP connection to a server, or to the proxy in front of it, within the time limit. On
// success the caller owns the non-blocking socket in socketOut and must attach or close it. On
// failure code and text say why, and socketOut is unchanged. A limit of zero or less means
// syncTimeout.
bool LESTcpConnector::connectServer(int& socketOut, bool async, int timeoutSeconds, int& code,
                                    std::string& text) {
    if (timeoutSeconds <= 0) timeoutSeconds = _timing.syncTimeout;
    int proxyType;
    std::string dial;
    {
        std::lock_guard<std::mutex> lock(_proxyMutex);
        proxyType = _proxyType;
        dial = _proxyAddress;
    }
    if (proxyType == 0) dial = chooseServer();

    sockaddr_storage storage{};
    int len = sizeof(storage);
    // Takes numeric IPv4 endpoints with a port; a host name does not parse. The parser also
    // accepts an address without a port, hence the separate search for the colon.
    if (evutil_parse_sockaddr_port(dial.c_str(), reinterpret_cast<sockaddr*>(&storage), &len) != 0 ||
        storage.ss_family != AF_INET || dial.find(':') == std::string::npos) {
        code = kCodeBadEndpoint;
        text = "the endpointStr(" + dial + ") is not well-formed";
        return false;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        code = errno;
        text = "can't create socket.errInfo:" + SystemText(code);
        return false;
    }
    // Drops a cancel left over from an earlier attempt, which would otherwise end this one at
    // once.
    if (async) _cancelAsyncConnect = false;
    // Both styles wait with a bound, so that stop and cancel are never stuck in connect().
    SetNonBlocking(fd);
    uint32_t startedAt = now();
    if (connect(fd, reinterpret_cast<sockaddr*>(&storage), sizeof(sockaddr_in)) != 0) {
        // Saved first, since close and the text building may change errno.
        int err = errno;
        if (err != EINPROGRESS) {
            code = err;
            bool closed = close(fd) == 0;
            text = "can't connecto to remote Server," + dial + ",errInfo:" + SystemText(err) +
                   (closed ? ",socket handle closed." : ",close socket handle fail.");
            // The connect thread tries again straight after a failure. Without this pause, a
            // server that refuses at once would make it spin.
            std::this_thread::sleep_for(_timing.retryPause);
            return false;
        }
        int pollResult = 0;
        int pollErr = 0;
        // Waits in short rounds, so that a cancel, a stop or the time limit is noticed between
        // them.
        for (;;) {
            pollfd p{fd, POLLOUT, 0};
            pollResult = poll(&p, 1, static_cast<int>(_timing.waitRound.count()));
            pollErr = errno;
            // A cancel wins even if the socket has just become ready, and it is reported as a
            // time-out.
            if (cancelRequested()) {
                pollResult = 0;
                break;
            }
            // An interrupted poll counts as an empty round, not as a failure.
            if (pollResult < 0 && pollErr == EINTR) pollResult = 0;
            if (pollResult != 0) break;
            if (now() - startedAt >= static_cast<uint32_t>(timeoutSeconds)) break;
        }
        // A cancel that came too late for this attempt must not hit the next one.
        _cancelAsyncConnect = false;
        if (pollResult < 0) {
            code = pollErr;
            text = SystemText(pollErr) + dial;
            close(fd);
            return false;
        }
        if (pollResult == 0) {
            code = kCodeTimeout;
            text = "connect to server timeout" + dial;
            close(fd);
            return false;
        }
        // A writable socket says that the connect has finished, not that it succeeded. SO_ERROR
        // holds the outcome, with 0 for success.
        int pending = 0;
        socklen_t plen = sizeof(pending);
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &plen) != 0) pending = errno;
        if (pending != 0) {
            code = pending;
            text = SystemText(pending) + dial;
            close(fd);
            return false;
        }
    }
    if (proxyType != 0) {
        std::string target = chooseServer();
        if (!connectProxy(fd, target, timeoutSeconds, code, text)) return false;
    }
    // Tells of the TCP connection alone; the handshake is still to come. Through a proxy, the
    // endpoint passed is the proxy's.
    notifyListeners([&](IClientEventListener& l) { l.onConnectServer(dial); });
    socketOut = fd;
    return true;
}

// Polls until the handshake answer sets _address. The limit runs from startedAt, not from this
// call. asyncAttempt takes that time before connecting, so of 10 seconds a connect of 4 leaves 6
// for the answer; connectThreadLoop takes it after attaching, so the answer gets the full limit.
bool LESTcpConnector::waitForAddress(uint32_t startedAt, int timeoutSeconds,
                                     const std::function<bool()>& keepWaiting) {
    if (timeoutSeconds <= 0) timeoutSeconds = _timing.syncTimeout;
    while (_address.load() == 0) {
        if (!keepWaiting() || _shutDown) return false;
        if (now() - startedAt >= static_cast<uint32_t>(timeoutSeconds)) return false;
        std::this_thread::sleep_for(_timing.pollInterval);
    }
    return true;
}

// Starts the connect thread and blocks until a link has its address or syncTimeout has passed.
// After success the thread stays and reconnects whenever the link ends, until stop.
bool LESTcpConnector::start(std::string& text) {
    if (serverAddresses().empty()) {
        text = "not set server address infomation,endpoint is empty";
        return false;
    }
    if (!_notifyEvent) {
        text = "the connector has no event loop";
        return false;
    }
    if (_isConnected) return true;
    {
        std::lock_guard<std::mutex> lock(_connectThreadMutex);
        // A thread that has finished is still joinable and must be joined before its object takes
        // a new one.
        if (_connectThread.joinable()) _connectThread.join();
        // Set before the thread starts, which would otherwise find the flag clear and leave its
        // loop at once.
        _isRunning = true;
        resetTimes();
        _connectThread = NamedThread("connect", [this] { connectThreadLoop(); });
    }
    uint32_t startedAt = now();
    // Bounded: a server that never answers must not hold the caller.
    bool ok = false;
    for (;;) {
        if (_isConnected && _address.load() != 0) {
            ok = true;
            break;
        }
        if (!_isRunning || _shutDown) break;
        if (now() - startedAt >= static_cast<uint32_t>(_timing.syncTimeout)) break;
        std::unique_lock<std::mutex> lock(_mutex);
        // The wait is short and the conditions are tested again after it, so a missed notification
        // costs one interval at most.
        _cond.wait_for(lock, _timing.pollInterval);
    }
    if (!ok) {
        // The text is chosen before stop, which clears _isRunning.
        text = _isRunning ? "connect to server timeout" : "the connect was stopped";
        stop();
        return false;
    }
    ensureHeartbeat();
    resetTimes();
    return true;
}

// Each pass connects, hands the socket to the loop, waits for the handshake answer and then sleeps
// until that link is over, when the next pass reconnects.
void LESTcpConnector::connectThreadLoop() {
    t_syncAttempt = true;
    while (_isRunning && !_shutDown) {
        int fd = -1;
        int code = 0;
        std::string text;
        if (!connectServer(fd, false, _timing.syncTimeout, code, text)) {
            HXNET_LOG_WARN("%s", text.c_str());
            continue;
        }
        uint64_t generation;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // Noted before the attach is posted, so a link lost while still being attached is
            // noticed too.
            generation = _linkGeneration;
        }
        // Cleared before posting; otherwise waitForAddress could take the previous link's address
        // for the new answer.
        _address = 0;
        auto* c = NewCommand(kAttach, 1);
        if (!c) {
            close(fd);
            continue;
        }
        c->socket = fd;
        // The socket belongs to the command now. If the post is refused, it is closed there.
        postCommand(c);
        uint32_t startedAt = now();
        auto linkAlive = [&] {
            std::lock_guard<std::mutex> lock(_mutex);
            return _isRunning && _linkGeneration == generation;
        };
        if (waitForAddress(startedAt, _timing.syncTimeout, linkAlive)) {
            if (!_isConnected) {
                std::lock_guard<std::mutex> lock(_mutex);
                _isConnected = true;
            }
            // Wakes start, which is waiting for the connected mark.
            _cond.notify_all();
        } else if (linkAlive()) {
            HXNET_LOG_WARN("the server did not answer the handshake within %d s", _timing.syncTimeout);
            // The loop ends the link and raises the generation, and that releases the wait below.
            // If the link is already gone, nothing needs to be posted.
            postDisconnect(kHandshakeTimeout);
        }
        {
            std::unique_lock<std::mutex> lock(_mutex);
            // Has no time limit, so whatever ends a link or a run must change this condition and
            // then notify; linkLost, stop and shutdown do.
            _cond.wait(lock, [&] { return !_isRunning || _shutDown || _linkGeneration != generation; });
        }
        std::this_thread::sleep_for(_timing.pollInterval);
    }
    _isConnected = false;
    _cond.notify_all();
}

void LESTcpConnector::stop() {
    // Cleared first, so that the connect thread does not dial again when it sees the link end.
    _isRunning = false;
    {
        std::lock_guard<std::mutex> lock(_heartbeatMutex);
        deleteTimer(_heartbeatTimer);
        _heartbeatTimer = nullptr;
    }
    // Only posted: the loop may end the link, and tell the listeners, after stop has returned.
    if (_linkUp) postDisconnect(kByStop);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_linkGeneration;
    }
    _cond.notify_all();
    joinConnectThread();
    _isConnected = false;
}

void LESTcpConnector::joinConnectThread() {
    std::lock_guard<std::mutex> lock(_connectThreadMutex);
    // stop can be called by a listener that is running on the connect thread itself, and a thread
    // cannot join itself.
    if (_connectThread.joinable() && _connectThread.get_id() != std::this_thread::get_id())
        _connectThread.join();
}

// Ends an asynchronous connect without waiting for it; the loop tells the listeners when it drops
// the link.
void LESTcpConnector::stopAsync() {
    {
        std::lock_guard<std::mutex> lock(_heartbeatMutex);
        deleteTimer(_heartbeatTimer);
        _heartbeatTimer = nullptr;
    }
    {
        // An attempt still attaching its socket ends that link itself: this disconnect may come first.
        std::lock_guard<std::mutex> lock(_mutex);
        // Names the attempt being stopped. If attempt 5 is running, 5 is stored, and a later
        // attempt 6 is not affected.
        _stoppedGeneration = _asyncGeneration.load();
    }
    clearStaleAsyncConnectOk();
    postDisconnect(kByStopAsync);
}

// Clears a connected mark that has no link behind it and returns whether it did. With such a mark
// left standing, asyncConnect would refuse each new attempt.
bool LESTcpConnector::clearStaleAsyncConnectOk() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_asyncConnectOk || _linkUp) return false;
    HXNET_LOG_WARN("the client was marked connected without a link: the mark is cleared");
    _asyncConnectOk = false;
    return true;
}

// Returns true once an attempt is under way, not once it is connected. A refusal because one is
// already running or connected leaves text unchanged. A timeout of -1 selects the reconnecting
// style of start; other values make a single attempt.
bool LESTcpConnector::asyncConnect(std::string& text, int timeoutSeconds) {
    if (_isAsyncConnecting) {
        HXNET_LOG_WARN("the client is connecting now. because _isAsyncConnecting is %s", "true");
        return false;
    }
    if (_asyncConnectOk && !clearStaleAsyncConnectOk()) {
        HXNET_LOG_WARN("the client is connected,so nothing happened");
        return false;
    }
    if (serverAddresses().empty()) {
        text = "not set server address infomation,endpoint is empty";
        return false;
    }
    if (!_notifyEvent) {
        text = "the connector has no event loop";
        return false;
    }
    // The test at the top is just an early way out. Of two callers that both passed it, the
    // exchange lets one through.
    if (_isAsyncConnecting.exchange(true)) return false;
    // Raised before the join, so an earlier attempt that is still finishing sees that it is
    // outdated.
    const uint64_t generation = ++_asyncGeneration;
    if (_asyncThread.joinable()) _asyncThread.join();
    // Set again, because the thread just joined may have cleared the flag as it ended.
    _isAsyncConnecting = true;
    if (timeoutSeconds == -1) {
        _asyncThread = NamedThread("connect", [this] {
            std::string error;
            if (!start(error)) HXNET_LOG_ERROR("%s", error.c_str());
            _isAsyncConnecting = false;
        });
        return true;
    }
    _asyncThread =
        NamedThread("connect", [this, timeoutSeconds, generation] { asyncAttempt(timeoutSeconds, generation); });
    return true;
}

// One attempt with no retry: connect, attach, wait for the handshake answer, then mark success or
// report why not. The generation identifies it, so that it leaves the flags alone once a newer
// attempt has begun.
void LESTcpConnector::asyncAttempt(int timeoutSeconds, uint64_t generation) {
    resetTimes();
    uint32_t startedAt = now();
    _isAsyncConnecting = true;
    int fd = -1;
    int code = 0;
    std::string text;
    if (!connectServer(fd, true, timeoutSeconds, code, text)) {
        // Cleared before the listeners are told, so one of them may start a new attempt from its
        // callback.
        _isAsyncConnecting = false;
        HXNET_LOG_DEBUG("AsyncConnect fail. now set _isAsyncConnecting to %s", "false");
        uint16_t shortCode = static_cast<uint16_t>(code);
        notifyListeners([&](IClientEventListener& l) { l.onConnectError(shortCode, text); });
        return;
    }
    _address = 0;
    auto* c = NewCommand(kAttach, 1);
    if (!c) {
        close(fd);
        _isAsyncConnecting = false;
        return;
    }
    c->socket = fd;
    uint64_t link;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Compared again before success is marked, to notice a link that came and went during the
        // wait.
        link = _linkGeneration;
    }
    postCommand(c);
    // The wait ends when the link is lost, a newer attempt begins or stopAsync names this one.
    auto current = [this, generation] {
        return _isAsyncConnecting.load() && _asyncGeneration == generation &&
               _stoppedGeneration != generation;
    };
    bool addressed = waitForAddress(startedAt, timeoutSeconds, current);
    // A newer attempt owns the flags now.
    if (_asyncGeneration != generation) return;
    if (addressed && _isAsyncConnecting) {
        ensureHeartbeat();
        resetTimes();
    }
    // One step against the loss of the link and against a stop: a link that ended since the answer
    // leaves no mark.
    bool marked = false;
    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        stopped = _stoppedGeneration == generation;
        if (addressed && !stopped && _linkUp && _linkGeneration == link && _isAsyncConnecting) {
            _asyncConnectOk = true;
            _isAsyncConnecting = false;
            marked = true;
        }
    }
    if (marked) {
        HXNET_LOG_DEBUG("Async start succ. now set _asyncConnectOk to %s,set _isAsyncConnecting to false",
                        "true");
        return;
    }
    if (stopped) {
        HXNET_LOG_DEBUG("the async connect was stopped while its socket was attached");
        {
            // stopAsync may have deleted the timer before ensureHeartbeat above created it, so it
            // is deleted again.
            std::lock_guard<std::mutex> lock(_heartbeatMutex);
            deleteTimer(_heartbeatTimer);
            _heartbeatTimer = nullptr;
        }
        _isAsyncConnecting = false;
        // The disconnect from stopAsync may have reached the loop before the attach and been
        // dropped for lack of a link; this one comes after the attach.
        postDisconnect(kByStopAsync);
        return;
    }
    // linkLost has cleared the flags, and the code that ended the link tells the listeners, so
    // nothing is reported here.
    if (addressed) {
        HXNET_LOG_DEBUG("the link ended right after the handshake answer");
        return;
    }
    // If the flag is still set, time ran out. A lost link would have cleared it and been reported
    // by the loop.
    bool timedOut = _isAsyncConnecting && !_shutDown;
    _isAsyncConnecting = false;
    if (timedOut) {
        // The server took the connection but never answered: end it, or the client could never reconnect.
        postDisconnect(kHandshakeTimeout);
        std::string why = "wait for the handshake answer of server timeout";
        notifyListeners([&](IClientEventListener& l) { l.onConnectError(kCodeTimeout, why); });
    }
}

}  // namespace HalvexBase
