/*
 * Answers HTTP requests on the loopback interface from a table of handlers. The constructor starts
 * an accepting thread, which gives each connection a thread of its own; that thread reads one
 * request, looks up its path, sends the answer and closes. A mutex guards the routes, the stalled
 * paths and the thread list. The byte the destructor writes to the stop pipe is never read, so it
 * stays visible to every poll and ends all the threads before they are joined.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>

TestHttpServer::TestHttpServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel choose a free port; getsockname reads it back below.
    addr.sin_port = 0;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    // Started last, because the thread uses the socket and the pipe without a lock.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
    char c = 'x';
    (void)!::write(stopPipe_[1], &c, 1);
    // The acceptor alone adds to threads_, so once it is joined the list can be walked without the
    // lock. The descriptors close after the last join because the threads still poll them.
    acceptor_.join();
    for (auto& t : threads_) t.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

void TestHttpServer::route(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(handler);
}

void TestHttpServer::serve(const std::string& path, const std::string& contentType, const std::string& body, int status) {
    route(path, [=](const Request&) { return response(status, contentType, body); });
}

void TestHttpServer::stall(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    stalls_.push_back(path);
}

// extraHeaders is inserted as it stands, so each header in it needs its own CRLF. Without a
// length, the client knows the body's end by the connection closing.
std::string TestHttpServer::response(int status, const std::string& contentType, const std::string& body, bool withLength,
                                     const std::string& extraHeaders) {
    std::string head = "HTTP/1.0 " + std::to_string(status) + (status < 400 ? " OK" : " Error") + "\r\n";
    head += "Content-Type: " + contentType + "\r\nConnection: close\r\n" + extraHeaders;
    if (withLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

void TestHttpServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.emplace_back([this, fd] { handle(fd); });
    }
}

void TestHttpServer::handle(int fd) {
    std::string data;
    char buffer[4096];
    size_t headerEnd = std::string::npos;
    size_t need = 0;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[1].revents) break;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, static_cast<size_t>(n));
        if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            std::string lower = data.substr(0, headerEnd);
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            size_t at = lower.find("content-length:");
            // Headers of 60 bytes with a content length of 5 give 60 + 4 + 5 = 69 bytes to wait
            // for; the 4 is the blank-line mark.
            need = headerEnd + 4 + (at == std::string::npos ? 0 : std::stoul(lower.substr(at + 15)));
        }
        if (headerEnd != std::string::npos && data.size() >= need) break;
    }
    if (headerEnd == std::string::npos) {
        ::close(fd);
        return;
    }
    ++requests_;
    Request request;
    // For "GET /a?x=1 HTTP/1.0" the spaces are at 3 and 10, so the path is the 6 characters from
    // 4, query included.
    size_t sp1 = data.find(' '), sp2 = data.find(' ', sp1 + 1);
    request.method = data.substr(0, sp1);
    request.path = data.substr(sp1 + 1, sp2 - sp1 - 1);
    request.body = data.substr(headerEnd + 4);
    request.headers = data.substr(0, headerEnd);
    Handler handler;
    bool stalls = false;
    {
        // The handler is copied out and runs after the lock is released, so a slow one holds up no
        // other connection and one may add routes itself.
        std::lock_guard<std::mutex> lock(mutex_);
        stalls = std::find(stalls_.begin(), stalls_.end(), request.path) != stalls_.end();
        if (auto it = routes_.find(request.path); it != routes_.end()) handler = it->second;
        // A route without a query answers its path with any query.
        else if (auto bare = routes_.find(request.path.substr(0, request.path.find('?'))); bare != routes_.end())
            handler = bare->second;
    }
    if (stalls) {
        pollfd stop{stopPipe_[0], POLLIN, 0};
        ::poll(&stop, 1, -1);
        ::close(fd);
        return;
    }
    std::string answer = handler ? handler(request) : response(404, "text/plain", "not found");
    for (size_t sent = 0; sent < answer.size();) {
        // A send may take only part of the answer. MSG_NOSIGNAL turns a client that has hung up
        // into an error return instead of a SIGPIPE that would end the test program.
        ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}
