#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.0 server on 127.0.0.1, port 0, for tests: one thread per connection, answers from a
// route table. A route answers with the raw bytes it returns; "stall" routes hold the connection open,
// answering nothing, until the server stops.
class TestHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string body;
        std::string headers;  // the request line and header lines as received
    };
    using Handler = std::function<std::string(const Request&)>;

    TestHttpServer();
    ~TestHttpServer();

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    void route(const std::string& path, Handler handler);
    // A complete answer with a length.
    void serve(const std::string& path, const std::string& contentType, const std::string& body, int status = 200);
    void stall(const std::string& path);
    static std::string response(int status, const std::string& contentType, const std::string& body,
                                bool withLength = true, const std::string& extraHeaders = {});

    int requestCount() const { return requests_.load(); }

private:
    void acceptLoop();
    void handle(int fd);

    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, Handler> routes_;
    std::vector<std::string> stalls_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
    std::atomic<int> requests_{0};
};
