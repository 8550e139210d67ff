#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpRequest {
    std::string url;  // http or https only
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int64_t connectTimeoutMs = 10'000;
    // The whole transfer; 0 means no limit (large downloads rely on lowSpeedTimeoutMs then).
    int64_t timeoutMs = 60'000;
    // A transfer slower than 1 byte/s for this long is dropped.
    int64_t lowSpeedTimeoutMs = 30'000;
    // More than this is an error, whatever the server claims beforehand.
    uint64_t maxBytes = 16u << 20;
    // When set, the body goes to this file (atomically, only when the transfer succeeds) instead of memory.
    std::filesystem::path saveTo;
};

struct HttpResponse {
    int status = 0;  // HTTP status; 0 when no answer came
    std::string error;  // empty on a complete transfer (whatever the status)
    std::string effectiveUrl;  // after redirects
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    uint64_t bytes = 0;
    bool ok() const { return error.empty() && status >= 200 && status < 300; }
};

// HTTP on libcurl: transfers run on one worker thread, never on the main thread; their progress and
// ends are delivered on the main run loop. Redirects stay on http/https (at most 10). Destroying the
// client cancels what is left without calling back.
class HttpClient {
public:
    using Done = std::function<void(HttpResponse)>;
    using Progress = std::function<void(uint64_t received, uint64_t expected)>;  // expected 0 = unknown

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Returns an id for cancel(). done is always called once unless cancelled or the client is destroyed.
    uint64_t start(HttpRequest request, Done done, Progress progress = {});
    // The transfer stops; its done is not called.
    void cancel(uint64_t id);
    size_t activeCount() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
