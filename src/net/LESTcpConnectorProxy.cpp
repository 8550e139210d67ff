// The proxy handshakes of the connector: HTTP CONNECT and SOCKS5, on the connecting thread.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "net/Base64.h"
#include "net/IClientEventListener.h"
#include "net/LESTcpConnector.h"
#include "net/NetLog.h"

namespace HalvexBase {

namespace {

// Limits the reply head of the HTTP proxy: a head that has not ended by its 511th byte is refused.
constexpr size_t kHttpBufferSize = 512;
constexpr const char* kCancelText = "cancel the async connect action by user";

// host:port; false without a colon, or with a port that is not a number in 1..65535.
bool SplitEndpoint(const std::string& endpoint, std::string& host, uint16_t& port) {
    // Splits at the first colon, so "host:443" gives "host" and 443. A target with more colons,
    // such as a bare IPv6 address, leaves a colon among the digits and is refused below.
    size_t colon = endpoint.find(':');
    if (colon == std::string::npos) return false;
    host = endpoint.substr(0, colon);
    std::string digits = endpoint.substr(colon + 1);
    // The digit test shuts out the signs and blanks that strtol would accept, and five digits
    // cannot overflow a long: "123456" stops here, "65536" passes and is stopped by the range
    // test.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char ch) { return std::isdigit(ch); }))
        return false;
    long value = std::strtol(digits.c_str(), nullptr, 10);
    if (value <= 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// The code is the second byte of the proxy's answer to the connect request. The text goes to the
// listeners through stepFailed, which also borrows code 8 for a bound address of an unknown type.
const char* Socks5ReplyText(uint8_t code) {
    switch (code) {
        case 1:
            return "general SOCKS server failure";
        case 2:
            return "connection not allowed by ruleset";
        case 3:
            return "Network unreachable";
        case 4:
            return "Host unreachable";
        case 5:
            return "Connection refused";
        case 6:
            return "TTL expired";
        case 7:
            return "Command not supported";
        case 8:
            return "Address type not supported";
        case 9:
            return "to X'FF' unassigned";
        default:
            return "unknow";
    }
}

}  // namespace

// One deadline covers a whole handshake and is not restarted for each step. It is compared as
// elapsed time: started at 100 with 20 seconds, it has run out once now() gives 120.
struct LESTcpConnector::Deadline {
    uint32_t startedAt;
    uint32_t seconds;
};

// Holds copies of what a handshake needs, so that it can talk to the proxy for seconds without
// keeping _proxyMutex locked.
struct LESTcpConnector::ProxyRequest {
    Deadline deadline{0, 0};
    std::string host;
    uint16_t port = 0;
    std::string user, password;
};

// Polls in short rounds, so that a cancel or the deadline is noticed while the proxy is silent.
// True means the socket is ready and still open; on false it has been closed and code and text are
// set, so callers just return.
bool LESTcpConnector::waitSocket(int socket, bool forWrite, const Deadline& deadline, int& code,
                                 std::string& text, int cancelCode, const char* cancelText) {
    for (;;) {
        std::this_thread::sleep_for(_timing.proxyPause);
        pollfd p{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        int r = poll(&p, 1, static_cast<int>(_timing.waitRound.count()));
        // Saved at once, because the calls that follow may overwrite errno.
        int err = errno;
        code = r < 0 ? err : 0;
        // Tested before the result of poll, so a cancel by the user wins over a socket error and
        // over a socket that has just become ready.
        if (cancelRequested()) {
            code = cancelCode;
            text = cancelText;
            close(socket);
            return false;
        }
        if (r < 0 && err != EINTR) {
            text = strerror(err);
            close(socket);
            return false;
        }
        // A hang-up or a socket error also makes poll return a positive count. It counts as ready
        // here, and the send or recv that follows reports the actual failure.
        if (r > 0) return true;
        // Reached after a round without events or one broken by a signal; a ready socket has
        // returned above, whatever the time.
        if (now() - deadline.startedAt >= deadline.seconds) {
            close(socket);
            code = kCodeTimeout;
            text = "proxy timeout";
            return false;
        }
    }
}

// Sends the whole buffer, across as many partial sends as it takes. On false the socket is closed.
// A code still 0 then means that send itself failed and the listeners have been told; a cancel or
// timeout leaves its own code. The callers rely on this difference to fill in the code of their
// step.
bool LESTcpConnector::proxySend(int socket, const void* bytes, size_t length, const Deadline& deadline,
                                int& code, std::string& text) {
    const auto* p = static_cast<const char*>(bytes);
    size_t sent = 0;
    code = 0;
    while (sent < length) {
        std::this_thread::sleep_for(_timing.proxyPause);
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; without it
        // SIGPIPE could end the process.
        ssize_t n = send(socket, p + sent, length - sent, MSG_NOSIGNAL);
        int err = errno;
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && err == EINTR) continue;
        // The send buffer is full: wait until the socket can be written, then go on from the bytes
        // already sent.
        if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
            if (!waitSocket(socket, true, deadline, code, text, kCodeCancelled, kCancelText)) return false;
            continue;
        }
        close(socket);
        std::string why = strerror(n < 0 ? err : EPIPE);
        notifyListeners([&](IClientEventListener& l) { l.onConnectError(kCodeProxyRefused, why); });
        return false;
    }
    // If send never blocks, waitSocket is not called, so a cancel during the sending is picked up
    // here.
    if (cancelRequested()) {
        close(socket);
        code = kCodeCancelled;
        text = kCancelText;
        return false;
    }
    return true;
}

// Fills the buffer with exactly the asked number of bytes and takes none beyond it from the
// socket. The SOCKS5 steps need this, as TCP may deliver a two-byte answer in two pieces. Unlike
// proxySend, it sets code and text on each failure.
bool LESTcpConnector::proxyRecvExact(int socket, void* buffer, size_t length, const Deadline& deadline,
                                     int& code, std::string& text) {
    auto* p = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < length) {
        if (!waitSocket(socket, false, deadline, code, text, kCodeCancelled, kCancelText)) return false;
        ssize_t n = recv(socket, p + got, length - got, 0);
        int err = errno;
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (err == EINTR || err == EAGAIN || err == EWOULDBLOCK)) continue;
        close(socket);
        std::string why = n == 0 ? "the proxy closed the connection" : strerror(err);
        notifyListeners([&](IClientEventListener& l) { l.onConnectError(kCodeProxyRefused, why); });
        code = kCodeProxyStepFailed;
        text = "Rev data from Socket5 proxy server fail.";
        return false;
    }
    return true;
}

// Picks the handshake by the configured type. On success the socket stays open and is ready for
// the link; on failure it is already closed, so the caller must not close it again.
bool LESTcpConnector::connectProxy(int socket, const std::string& target, int timeoutSeconds, int& code,
                                   std::string& text) {
    int type;
    {
        // The lock ends with this block, because beginProxyRequest takes the same non-recursive
        // mutex later on this thread and would otherwise deadlock.
        std::lock_guard<std::mutex> lock(_proxyMutex);
        type = _proxyType;
    }
    if (type == 2) return ProxySocks5Connect(socket, target, timeoutSeconds, code, text);
    if (type == 1) return ProxyHttpConnect(socket, target, timeoutSeconds, code, text);
    close(socket);
    notifyListeners(
        [](IClientEventListener& l) { l.onConnectError(kCodeProxyRefused, "proxy type is not supported!"); });
    return false;
}

// What both handshakes start from: the deadline, the target split into host and port, and the proxy
// credentials read under their lock.
bool LESTcpConnector::beginProxyRequest(int socket, const std::string& target, ProxyRequest& req, int& code,
                                        std::string& text) {
    if (!SplitEndpoint(target, req.host, req.port)) {
        close(socket);
        code = kCodeProxyRefused;
        text = "proxy address is invalid!";
        return false;
    }
    std::lock_guard<std::mutex> lock(_proxyMutex);
    req.user = _proxyUser;
    req.password = _proxyPassword;
    return true;
}

// Asks the proxy for a tunnel with CONNECT, reads its reply head and accepts it by its text. The
// listeners hear of the connection only after that.
bool LESTcpConnector::ProxyHttpConnect(int socket, const std::string& target, int timeoutSeconds, int& code,
                                       std::string& text) {
    ProxyRequest req;
    // The clock starts before the first byte is sent. A timeout of zero or less falls back to the
    // configured syncTimeout.
    req.deadline = Deadline{now(), static_cast<uint32_t>(timeoutSeconds > 0 ? timeoutSeconds : _timing.syncTimeout)};
    if (!beginProxyRequest(socket, target, req, code, text)) return false;
    const Deadline& deadline = req.deadline;
    const std::string& host = req.host;
    const uint16_t port = req.port;
    const std::string& user = req.user;
    const std::string& password = req.password;
    std::string request = "CONNECT " + host + ":" + std::to_string(port) + " HTTP/1.1\r\nHost: " + host +
                          ":" + std::to_string(port) + "\r\nProxy-Connection: Keep-Alive\r\n";
    if (!user.empty()) {
        std::string credentials = user + ":" + password;
        // One header line: line breaks inside the credentials would end the header.
        request += "Proxy-Authorization: Basic " +
                   Base64Encode(credentials.data(), credentials.size(), false) + "\r\n";
    }
    // The empty line ends the request head; without it the proxy would go on waiting for headers.
    request += "Content-Length: 0\r\n\r\n";
    if (!proxySend(socket, request.data(), request.size(), deadline, code, text)) {
        // A code of 0 marks a failed send that has no code yet; a cancel or timeout keeps the one
        // it brought.
        if (code == 0) {
            code = kCodeProxyStepFailed;
            text = "send request to http proxy fail.";
        }
        return false;
    }
    // The reply head, one byte at a time so that what follows it stays in the socket for the link.
    std::string head;
    for (;;) {
        if (!waitSocket(socket, false, deadline, code, text, kCodeCancelled, kCancelText)) return false;
        char ch;
        ssize_t n = recv(socket, &ch, 1, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : 0;
            close(socket);
            code = n < 0 ? err : kCodeProxyRefused;
            text = n < 0 ? std::string(strerror(err)) : "the http proxy closed the connection";
            return false;
        }
        head += ch;
        size_t i = head.size() - 1;
        // The head ends at an empty line, written as CR LF CR LF or as two bare LFs. In the first
        // form the previous LF lies two bytes back, in the second one byte back.
        if (i >= 3 && ch == '\n' && (head[i - 1] == '\n' || head[i - 2] == '\n')) break;
        if (head.size() >= kHttpBufferSize - 1) {
            close(socket);
            code = kCodeProxyRefused;
            text = "the reply head of the http proxy is too long";
            return false;
        }
    }
    // Lower case makes the search below independent of the proxy's spelling. The same lowered head
    // becomes the error text when the proxy refuses.
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (head.find("200 connection established") == std::string::npos) {
        close(socket);
        code = kCodeProxyRefused;
        text = head;
        return false;
    }
    notifyListeners([&](IClientEventListener& l) { l.onConnectServer(target); });
    return true;
}

// Runs the SOCKS5 steps in order: method greeting, login if the proxy picks it, connect request,
// reply. Each step reads its answer in full before the next one is sent, since leftover bytes
// would be taken for the next answer.
bool LESTcpConnector::ProxySocks5Connect(int socket, const std::string& target, int timeoutSeconds, int& code,
                                         std::string& text) {
    ProxyRequest req;
    req.deadline = Deadline{now(), static_cast<uint32_t>(timeoutSeconds > 0 ? timeoutSeconds : _timing.syncTimeout)};
    if (!beginProxyRequest(socket, target, req, code, text)) return false;
    const Deadline& deadline = req.deadline;
    const std::string& host = req.host;
    const uint16_t port = req.port;
    const std::string& user = req.user;
    const std::string& password = req.password;
    auto stepFailed = [&](const std::string& why) {
        close(socket);
        notifyListeners([&](IClientEventListener& l) { l.onConnectError(kCodeProxyRefused, why); });
        code = kCodeProxyStepFailed;
        text = "Rev data from Socket5 proxy server fail.";
        return false;
    };
    auto sendFailed = [&]() {
        if (code == 0) {
            code = kCodeProxyStepFailed;
            text = "Rev data from Socket5 proxy server fail.";
        }
        return false;
    };
    // Both lengths travel in a single byte, so a value above 255 could not be written correctly.
    if (user.size() > 255 || password.size() > 255) {
        close(socket);
        code = kCodeProxyRefused;
        text = "proxy user name or password is too long";
        return false;
    }
    // An IPv4 literal is sent as four raw bytes; anything else goes as a name, whose length byte
    // sets the limit of 255.
    in_addr ipv4{};
    bool numeric = inet_pton(AF_INET, host.c_str(), &ipv4) == 1;
    if (!numeric && (host.empty() || host.size() > 255)) {
        close(socket);
        code = kCodeProxyRefused;
        text = "proxy address is invalid!";
        return false;
    }

    code = 0;
    // Protocol version 5, then one offered method: 0x00 for no login or 0x02 for user name and
    // password, depending on whether a user is set.
    uint8_t greeting[3] = {0x05, 0x01, static_cast<uint8_t>(user.empty() ? 0x00 : 0x02)};
    if (!proxySend(socket, greeting, sizeof(greeting), deadline, code, text)) {
        if (code == 0) {
            code = kCodeGreetingFailed;
            text = "the method not support by the proxy server";
        }
        return false;
    }
    uint8_t reply[2];
    if (!proxyRecvExact(socket, reply, 2, deadline, code, text)) return false;
    if (reply[0] != 0x05 || (reply[1] != 0x00 && reply[1] != 0x02))
        return stepFailed("proxy type is not supported!");
    // The login message has its own version byte, 0x01, followed by each text with its length in
    // front. User "bob" with password "pw" gives 01 03 b o b 02 p w, eight bytes.
    if (reply[1] == 0x02) {
        std::string auth;
        auth += static_cast<char>(0x01);
        auth += static_cast<char>(user.size());
        auth += user;
        auth += static_cast<char>(password.size());
        auth += password;
        if (!proxySend(socket, auth.data(), auth.size(), deadline, code, text)) return sendFailed();
        if (!proxyRecvExact(socket, reply, 2, deadline, code, text)) return false;
        if (reply[0] != 0x01 || reply[1] != 0x00) return stepFailed("proxy authorization is failed");
    }
    std::string request = {0x05, 0x01, 0x00};
    if (numeric) {
        request += static_cast<char>(0x01);
        request.append(reinterpret_cast<const char*>(&ipv4), 4);
    } else {
        // A name goes to the proxy as it is: it resolves what the client cannot.
        request += static_cast<char>(0x03);
        request += static_cast<char>(host.size());
        request += host;
    }
    // The port travels with its high byte first: 443 is sent as 01 BB.
    uint16_t netPort = htons(port);
    request.append(reinterpret_cast<const char*>(&netPort), 2);
    if (!proxySend(socket, request.data(), request.size(), deadline, code, text)) return sendFailed();
    uint8_t head[4];
    if (!proxyRecvExact(socket, head, 4, deadline, code, text)) return false;
    if (head[0] != 0x05 || head[1] != 0x00) return stepFailed(Socks5ReplyText(head[1]));
    // The bound address must be read whole, or its bytes would reach the frame parser.
    size_t rest = 0;
    // The remaining length depends on the address type and includes two bytes for the port: 6 for
    // IPv4, 18 for IPv6, and the name length plus 2 for a name.
    if (head[3] == 0x01) {
        rest = 4 + 2;
    } else if (head[3] == 0x04) {
        rest = 16 + 2;
    } else if (head[3] == 0x03) {
        uint8_t nameLen = 0;
        if (!proxyRecvExact(socket, &nameLen, 1, deadline, code, text)) return false;
        rest = nameLen + 2u;
    } else {
        return stepFailed(Socks5ReplyText(8));
    }
    // Large enough for the longest case, a name of 255 bytes and the port, 257 in all.
    uint8_t bound[258];
    if (!proxyRecvExact(socket, bound, rest, deadline, code, text)) return false;
    notifyListeners([&](IClientEventListener& l) { l.onConnectServer(target); });
    return true;
}

}  // namespace HalvexBase
