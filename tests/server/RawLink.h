// A client of the data server built from frames by hand: the handshake, a virtual connection and a
// login, over a raw loopback socket with time limits on every wait. Shared by the server tests, the
// storm program and the fuzz seeds; no test framework in here.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "login/LoginCodec.h"
#include "login/ZECrypt.h"
#include "net/CMSMessageP81.h"
#include "net/ClientHeartbeatMsg.h"
#include "tests/net/FrameTestUtil.h"

namespace rawlink {

inline uint32_t Be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
}

inline std::string Wire(HalvexBase::CMSMessage& m) {
    return nettest::SerializeNet(m);
}

// A P81 of this client in the link's 32-bit address form.
inline std::string P81Wire(HalvexBase::CMSMessageP81& m, uint64_t address) {
    m.setSrcAddr(address);
    std::string error;
    m.toInt32AddrHeader(error);
    return Wire(m);
}

// A message on the virtual connection of `resName` (write mode with a UID).
inline void Address(HalvexBase::CMSMessageP81& m, const std::string& resName, uint32_t resId, bool write,
                    uint64_t uid) {
    m.setResName(resName.c_str());
    m.setTempResNameID(resId);
    if (write) {
        m.enableUID();
        m.setUID(uid);
    }
}

// The creation handshake of a virtual connection.
inline std::string VConnRequest(uint64_t address, const std::string& resName, uint32_t resId, bool write = false,
                                uint64_t uid = 0) {
    auto m = HalvexBase::CMSMessageP81::createCntl();
    Address(*m, resName, resId, write, uid);
    m->writeUInt8(0).writeUInt32(0).writeUInt32(0);
    return P81Wire(*m, address);
}

// A request on the virtual connection of `resId`.
inline std::string Request(uint64_t address, const std::string& resName, uint32_t resId,
                           const std::vector<uint8_t>& body, bool write = false, uint64_t uid = 0) {
    auto m = HalvexBase::CMSMessageP81::create();
    Address(*m, resName, resId, write, uid);
    m->setBody(body.data(), static_cast<uint32_t>(body.size()));
    return P81Wire(*m, address);
}

// The machine facts a login request carries: this test machine's unless told otherwise. The server lets
// a machine an account logged in from before pass its cap of attempts.
struct Machine {
    std::string diskID = "disk-0001", diskSN = "SN-0001", cpuID = "cpu-0001", computerName = "testhost",
                userName = "tester";
    // The tokens the server gave this machine's right logins, by account, each sent with the
    // account's next login; a right login keeps its new one, as the terminal does.
    mutable std::map<std::string, std::string> tokens;
};

// The machine of logins that name none: one terminal, keeping its tokens.
inline const Machine& ThisMachine() {
    static const Machine machine;
    return machine;
}

inline std::vector<uint8_t> LoginBody(const std::string& name, const std::string& password,
                                      const Machine& machine = {}) {
    login::LoginRequestFields f;
    f.loginName = name;
    f.passwordMD5 = login::ZECrypt::MD5Encode(password);
    f.version = "1.0.0";
    f.diskID = machine.diskID;
    f.diskSN = machine.diskSN;
    f.cpuID = machine.cpuID;
    f.computerName = machine.computerName;
    f.userName = machine.userName;
    if (auto it = machine.tokens.find(name); it != machine.tokens.end()) f.machineToken = it->second;
    return login::EncodeLoginRequest(f);
}

class Socket {
  public:
    using ms = std::chrono::milliseconds;

    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { close(); }

    // A non-blocking connect finished within the limit; optionally with a small receive buffer.
    bool connect(uint16_t port, int receiveBuffer = 0, ms limit = ms(2000)) {
        close();
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0) return true;
        if (errno != EINPROGRESS) return false;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        return err == 0;
    }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // All bytes sent within the limit.
    bool send(const std::string& bytes, ms limit = ms(2000)) {
        size_t at = 0;
        auto end = std::chrono::steady_clock::now() + limit;
        while (at < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n > 0) {
                at += size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            auto left = std::chrono::duration_cast<ms>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(left));
        }
        return true;
    }
    // Exactly n bytes, or what came before the peer closed or the time ran out.
    std::string read(size_t n, ms limit = ms(2000)) {
        std::string out;
        auto end = std::chrono::steady_clock::now() + limit;
        while (out.size() < n) {
            char buf[4096];
            ssize_t got = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
            if (got > 0) {
                out.append(buf, size_t(got));
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                closed = true;
                break;
            }
            auto left = std::chrono::duration_cast<ms>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        }
        return out;
    }
    // One whole frame (empty on a time-out or a close).
    std::string frame(ms limit = ms(2000)) {
        std::string head = read(7, limit);
        if (head.size() < 7) return {};
        uint32_t total = Be32(head, 3);
        if (total < 7 || total > (64u << 20)) return {};
        std::string rest = read(total - 7, limit);
        return rest.size() == total - 7 ? head + rest : std::string();
    }
    // The next frame of type 0x81 that is not a control frame, skipping heartbeats.
    std::string answer(ms limit = ms(2000)) {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto left = std::chrono::duration_cast<ms>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            std::string f = frame(left);
            if (f.empty()) return {};
            if (uint8_t(f[2]) == 0x81) return f;
        }
    }
    // True when the peer closed the link within the limit (whatever it sent before is skipped).
    bool waitClosed(ms limit = ms(2000)) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!closed && std::chrono::steady_clock::now() < end)
            read(1 << 20, std::chrono::duration_cast<ms>(end - std::chrono::steady_clock::now()));
        return closed;
    }
    // The server's handshake answer: the address it gives this client (0 when none came).
    uint64_t handshake(ms limit = ms(2000)) {
        std::string h = read(26, limit);
        if (h.size() != 26 || uint8_t(h[0]) != 0xB0) return 0;
        return (uint64_t(Be32(h, 16)) << 32) | Be32(h, 20);
    }

    int fd = -1;
    bool closed = false;
};

// Handshake (unless its address is given), login connection and a login: the answer code (-1 when
// the exchange did not finish).
inline int32_t Login(Socket& s, const std::string& name, const std::string& password,
                     uint64_t* linkAddress = nullptr,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(2000),
                     const Machine& machine = ThisMachine()) {
    uint64_t address = linkAddress && *linkAddress ? *linkAddress : s.handshake(limit);
    if (!address) return -1;
    if (linkAddress) *linkAddress = address;
    const uint32_t resId = 0x5A01;
    if (!s.send(VConnRequest(address, "login.loginproxy", resId), limit)) return -1;
    if (s.answer(limit).empty()) return -1;
    if (!s.send(Request(address, "login.loginproxy", resId, LoginBody(name, password, machine)), limit))
        return -1;
    std::string f = s.answer(limit);
    if (f.size() < 25) return -1;
    // The body starts after the L2 header (21 bytes) and the P81 header's own length.
    size_t headerLen = (uint8_t(f[21 + 5]) << 8) | uint8_t(f[21 + 6]);
    size_t body = 21 + headerLen;
    if (body >= f.size()) return -1;
    login::LoginAnswer a;
    std::string error;
    if (!login::DecodeLoginAnswer(reinterpret_cast<const uint8_t*>(f.data()) + body, f.size() - body - 1, a, error))
        return -1;
    if (a.code == 0 && !a.extraText.empty()) machine.tokens[name] = a.extraText;
    return a.code;
}

}  // namespace rawlink
