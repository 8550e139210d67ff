/*
 * Runs HTTP transfers on one worker thread and answers on the main run loop. The main thread keeps
 * the callbacks by id and queues transfers and cancellations under a mutex; the worker takes them
 * over, drives them through one curl multi handle and posts results back with the id. A result
 * whose id has no callbacks any more is dropped, which is how cancelling works. Destroying the
 * client stops and joins the worker before the multi handle is freed.
 */
#include "platform/foundation/HttpClient.h"

#include "platform/RunLoop.h"
#include "platform/foundation/StartedThread.h"
#include "platform/foundation/SystemLibrary.h"

// Calls go through the table below, not through curl's type-checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// libcurl, with the TLS, Kerberos, LDAP and other libraries it brings (about thirty), is opened when the
// first client is made rather than at exec: most runs fetch nothing over HTTP before their first window.
#define HX_CURL_FUNCTIONS(X)                                                                             \
    X(global_init) X(easy_init) X(easy_setopt) X(easy_cleanup) X(easy_getinfo) X(easy_strerror)         \
    X(slist_append) X(slist_free_all) X(multi_init) X(multi_add_handle) X(multi_remove_handle)          \
    X(multi_perform) X(multi_info_read) X(multi_poll) X(multi_wakeup) X(multi_cleanup)

// The macro list is expanded once for the members and once for the lookups, so both stay in step:
// X(easy_init) gives a pointer easy_init with the type of curl_easy_init, later filled from the
// symbol of that name.
struct CurlApi {
#define HX_CURL_MEMBER(f) decltype(&::curl_##f) f = nullptr;
    HX_CURL_FUNCTIONS(HX_CURL_MEMBER)
#undef HX_CURL_MEMBER
    std::string problem;  // empty when every function above was found and curl started
};

// Loaded once, by whichever thread makes the first client (a function-local static's initialisation
// runs once; the others wait for it).
const CurlApi& curl() {
    static const CurlApi api = [] {
        CurlApi a;
        SystemLibrary library = SystemLibrary::open("libcurl.so.4");
#define HX_CURL_RESOLVE(f) a.f = reinterpret_cast<decltype(&::curl_##f)>(library.function("curl_" #f));
        HX_CURL_FUNCTIONS(HX_CURL_RESOLVE)
#undef HX_CURL_RESOLVE
        if (!library.problem().empty())
            a.problem = "HTTP is not available: " + library.problem();
        else if (a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            a.problem = "HTTP is not available: libcurl did not start";
        return a;
    }();
    return api;
}

// A line break inside a method or header would end its line in the request and begin another one.
bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// The steady clock does not jump when the system time is set, so intervals measured with it hold.
int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Held by shared_ptr so that tasks posted to the run loop can carry a weak pointer and do nothing
// once the client is gone.
struct HttpClient::Impl : std::enable_shared_from_this<Impl> {
    // One request on its way through the worker. Curl's callbacks get its address, so it stays in
    // its unique_ptr and is never copied or moved itself.
    struct Transfer {
        uint64_t id = 0;
        HttpRequest request;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        HttpResponse response;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        // Curl reports both of these as the same write error; the flags keep the real reason for
        // finish().
        bool tooBig = false;
        bool writeFailed = false;
        int fd = -1;
        std::filesystem::path temp;
        int64_t lastProgressMs = 0;
        std::weak_ptr<Impl> owner;
    };
    struct Callbacks {
        Done done;
        Progress progress;
    };

    // Main thread only.
    std::map<uint64_t, Callbacks> callbacks;
    uint64_t nextId = 1;

    // Shared with the worker, under mutex.
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> incoming;
    std::vector<uint64_t> cancelled;
    bool stopping = false;

    // Worker only.
    std::map<uint64_t, std::unique_ptr<Transfer>> running;

    // Raised in start() and lowered once per transfer: in deliver(), or in work() when a cancelled
    // one is dropped.
    std::atomic<size_t> active{0};
    // The worker drives this handle; while it runs, other threads may only call multi_wakeup on
    // it.
    CURLM* multi = nullptr;
    std::string unavailable;  // why there is no multi handle: every transfer ends with it
    std::thread worker;
    RunLoop* loop = nullptr;

    void work();
    void begin(std::unique_ptr<Transfer> t);
    void finish(Transfer& t, CURLcode code);
    void drop(Transfer& t);
    void deliver(uint64_t id, HttpResponse response);
    void deliverProgress(uint64_t id, uint64_t received, uint64_t expected);

    static size_t onBody(char* data, size_t size, size_t count, void* user);
    static size_t onHeader(char* data, size_t size, size_t count, void* user);
    static int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t);
};

// Answering fewer bytes than were handed over makes curl abort the transfer. The limit is tested
// before anything is stored: with maxBytes 1000 and 900 received, a piece of 200 is refused whole.
size_t HttpClient::Impl::onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->response.bytes + n > t->request.maxBytes) {
        t->tooBig = true;
        return 0;
    }
    t->response.bytes += n;
    if (t->fd < 0) {
        t->response.body.append(data, n);
        return n;
    }
    // A write may take only part of the data or be interrupted by a signal, so it goes on from
    // where it stopped.
    for (size_t done = 0; done < n;) {
        ssize_t w = ::write(t->fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            t->writeFailed = true;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    return n;
}

// Curl hands over one header line at a time. "Content-Type:  text/html" becomes the pair
// "Content-Type" and "text/html"; a line without a colon, such as the blank one at the end, is
// passed over.
size_t HttpClient::Impl::onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        t->response.headers.clear();  // a new answer after a redirect or a 100 Continue
    } else if (size_t colon = line.find(':'); colon != std::string::npos) {
        size_t start = line.find_first_not_of(" \t", colon + 1);
        t->response.headers.emplace_back(line.substr(0, colon), start == std::string::npos ? "" : line.substr(start));
    }
    return n;
}

// Reports at most every 100 ms, so the last bytes may go unreported and only the done callback
// tells the end. The total is 0 while the server has not named a size. Any answer but 0 could
// abort the transfer.
int HttpClient::Impl::onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    int64_t now = steadyMs();
    if (dlNow > 0 && now - t->lastProgressMs >= 100) {
        t->lastProgressMs = now;
        if (auto owner = t->owner.lock())
            owner->deliverProgress(t->id, static_cast<uint64_t>(dlNow), static_cast<uint64_t>(dlTotal));
    }
    return 0;
}

// Checks the request before any curl handle exists. The part file is made only after the other
// checks have passed, so a request refused by them leaves nothing on disk.
void HttpClient::Impl::begin(std::unique_ptr<Transfer> t) {
    const HttpRequest& r = t->request;
    std::string refused;
    if (r.url.rfind("http://", 0) != 0 && r.url.rfind("https://", 0) != 0) refused = "only http and https URLs are fetched: " + r.url;
    for (const auto& [name, value] : r.headers)
        if (hasLineBreak(name) || hasLineBreak(value) || name.empty()) refused = "bad request header: " + name;
    if (hasLineBreak(r.method) || r.method.empty()) refused = "bad request method";
    if (refused.empty() && !r.saveTo.empty()) {
        std::filesystem::path folder = r.saveTo.parent_path().empty() ? "." : r.saveTo.parent_path();
        // Kept in the target's folder so that the final rename stays within one file system. For
        // pages/a.html, process 42 and transfer 7 it is pages/.a.html.42.7.part.
        t->temp = folder / ("." + r.saveTo.filename().string() + "." + std::to_string(::getpid()) + "." +
                            std::to_string(t->id) + ".part");
        t->fd = ::open(t->temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (t->fd < 0) refused = t->temp.string() + ": " + std::strerror(errno);
    }
    if (!refused.empty()) {
        // A refusal takes the same way as a result, so the caller hears of it through its done
        // callback and the active count goes down.
        t->response.error = refused;
        drop(*t);
        deliver(t->id, std::move(t->response));
        return;
    }

    CURL* e = curl().easy_init();
    t->easy = e;
    curl().easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // The prefix test above sees only the first URL; this holds redirects to the same two schemes.
    curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl().easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // Without this curl may use signals for its timeouts, which does not go with several threads.
    curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connectTimeoutMs));
    curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeoutMs));
    curl().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Curl takes whole seconds, so milliseconds are rounded up: 1500 gives 2 and 1 gives 1, while
    // 0 stays 0 and turns the check off.
    curl().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>((r.lowSpeedTimeoutMs + 999) / 1000));
    // Ends a transfer early when the server announces too large a size; onBody catches those that
    // announce none.
    curl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxBytes));
    curl().easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl().easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl().easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    curl().easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    // Curl calls the progress function only with this switched off.
    curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    if (r.method == "HEAD") {
        curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (r.method == "POST") {
        // The size must be set before the body is copied; otherwise curl measures the body as a C
        // string and cuts it at the first NUL.
        curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl().easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
    } else if (r.method != "GET") {
        // Changes only the method's name. A body makes the request a POST underneath, sent under
        // this name.
        curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        if (!r.body.empty()) {
            curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            curl().easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
        }
    }
    for (const auto& [name, value] : r.headers)
        t->headers = curl().slist_append(t->headers, (name + ": " + value).c_str());
    if (t->headers) curl().easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    curl().multi_add_handle(multi, e);
    // Moving the pointer leaves the Transfer where it is, so the addresses given to curl above
    // stay valid.
    running[t->id] = std::move(t);
}

// Frees what a transfer still holds; fields are reset, so a second call does nothing. The handle
// leaves the multi handle before its cleanup, and the header list goes after the handle that uses
// it. A file still open here was never completed and is deleted.
void HttpClient::Impl::drop(Transfer& t) {
    if (t.easy) {
        curl().multi_remove_handle(multi, t.easy);
        curl().easy_cleanup(t.easy);
        t.easy = nullptr;
    }
    if (t.headers) curl().slist_free_all(t.headers);
    t.headers = nullptr;
    if (t.fd >= 0) {
        ::close(t.fd);
        t.fd = -1;
        ::unlink(t.temp.c_str());
    }
}

// Reads everything wanted from the handle before drop() frees it, as the strings curl returns
// belong to the handle. An HTTP status such as 404 is no error here: the answer is delivered, or
// saved, with that status.
void HttpClient::Impl::finish(Transfer& t, CURLcode code) {
    long status = 0;
    curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = static_cast<int>(status);
    char* text = nullptr;
    if (curl().easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &text) == CURLE_OK && text) t.response.effectiveUrl = text;
    text = nullptr;
    if (curl().easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text) t.response.contentType = text;

    // The flags come before the general code, which would only say that writing failed.
    if (t.tooBig || code == CURLE_FILESIZE_EXCEEDED) {
        t.response.error = "the answer is larger than " + std::to_string(t.request.maxBytes) + " bytes";
    } else if (t.writeFailed) {
        t.response.error = t.temp.string() + ": cannot write";
    } else if (code != CURLE_OK) {
        t.response.error = t.errorBuffer[0] ? t.errorBuffer : curl().easy_strerror(code);
    }
    if (t.fd >= 0 && t.response.error.empty()) {
        // The contents are flushed before the rename, so the target's name does not come to stand
        // for data not yet on disk. Clearing fd keeps drop() from deleting the part file or
        // closing it twice.
        bool ok = ::fsync(t.fd) == 0;
        ok = ::close(t.fd) == 0 && ok;
        t.fd = -1;
        if (!ok || ::rename(t.temp.c_str(), t.request.saveTo.c_str()) != 0) {
            t.response.error = t.request.saveTo.string() + ": " + std::strerror(errno);
            ::unlink(t.temp.c_str());
        }
    }
    if (!t.response.error.empty() && !t.request.saveTo.empty()) t.response.body.clear();
    drop(t);
    deliver(t.id, std::move(t.response));
}

// Called by the worker, or by start() when there is no multi handle. Posting in both cases means
// done never runs inside start(). The count falls first, so done no longer finds its own transfer
// in activeCount().
void HttpClient::Impl::deliver(uint64_t id, HttpResponse response) {
    active.fetch_sub(1);
    loop->post([weak = weak_from_this(), id, response = std::move(response)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->callbacks.find(id);
        if (it == self->callbacks.end()) return;  // cancelled
        // Taken out of the map before the call, so done may itself start or cancel transfers.
        Done done = std::move(it->second.done);
        self->callbacks.erase(it);
        if (done) done(std::move(response));
    });
}

// Reports still queued when the transfer ends or is cancelled find no callbacks and are dropped.
void HttpClient::Impl::deliverProgress(uint64_t id, uint64_t received, uint64_t expected) {
    loop->post([weak = weak_from_this(), id, received, expected] {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->callbacks.find(id);
        if (it != self->callbacks.end() && it->second.progress) it->second.progress(received, expected);
    });
}

void HttpClient::Impl::work() {
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> starting;
        std::vector<uint64_t> cancelling;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) break;
            starting.swap(incoming);
            cancelling.swap(cancelled);
        }
        // New transfers begin before cancellations are looked at, so one started and cancelled in
        // the same round is found in running. An id not found there has already been answered.
        for (auto& t : starting) begin(std::move(t));
        for (uint64_t id : cancelling) {
            auto it = running.find(id);
            if (it == running.end()) continue;
            drop(*it->second);
            running.erase(it);
            active.fetch_sub(1);
        }
        int stillRunning = 0;
        curl().multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* msg = curl().multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // Copied now, because finish() removes the handle and the message is not valid after
            // that.
            CURLcode code = msg->data.result;
            for (auto it = running.begin(); it != running.end(); ++it)
                if (it->second->easy == msg->easy_handle) {
                    std::unique_ptr<Transfer> done = std::move(it->second);
                    running.erase(it);
                    finish(*done, code);
                    break;
                }
        }
        // Sleeps until a socket is ready, a second has passed or multi_wakeup is called. A wakeup
        // sent before the poll begins is not lost: the poll then returns at once.
        curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Transfers cut off by stopping are dropped without an answer, and their part files go with
    // them.
    for (auto& [id, t] : running) drop(*t);
    running.clear();
}

// When curl cannot be used no worker is started; the client still works, and each start() is
// answered with the reason kept here.
HttpClient::HttpClient() : impl_(std::make_shared<Impl>()) {
    impl_->loop = &RunLoop::main();
    if (!curl().problem.empty()) {
        impl_->unavailable = curl().problem;
        return;
    }
    impl_->multi = curl().multi_init();
    if (!impl_->multi) {
        impl_->unavailable = "HTTP is not available: libcurl made no transfer set";
        return;
    }
    // A plain pointer is enough, since the destructor joins the thread before it lets go of Impl.
    impl_->worker = namedThread("web", [impl = impl_.get()] { impl->work(); });
}

// The flag is set before the wakeup, so the worker sees it in its next round, and the multi handle
// is freed only after the join, when nothing uses it any more.
HttpClient::~HttpClient() {
    if (!impl_->multi) return;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    curl().multi_wakeup(impl_->multi);
    impl_->worker.join();
    curl().multi_cleanup(impl_->multi);
}

uint64_t HttpClient::start(HttpRequest request, Done done, Progress progress) {
    uint64_t id = impl_->nextId++;
    impl_->callbacks[id] = {std::move(done), std::move(progress)};
    auto t = std::make_unique<Impl::Transfer>();
    t->id = id;
    t->request = std::move(request);
    t->owner = impl_;
    impl_->active.fetch_add(1);
    if (!impl_->multi) {
        HttpResponse refused;
        refused.error = impl_->unavailable;
        impl_->deliver(id, std::move(refused));
        return id;
    }
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->incoming.push_back(std::move(t));
    }
    // Without this the worker could sleep up to a second before it sees the new transfer.
    curl().multi_wakeup(impl_->multi);
    return id;
}

// Erasing the callbacks silences the transfer at once, even when its result is already posted; the
// worker frees the rest later. An unknown or finished id changes nothing.
void HttpClient::cancel(uint64_t id) {
    if (impl_->callbacks.erase(id) == 0) return;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->cancelled.push_back(id);
    }
    if (impl_->multi) curl().multi_wakeup(impl_->multi);
}

// Counts queued transfers too, and cancelled ones until the worker has dropped them.
size_t HttpClient::activeCount() const { return impl_->active.load(); }

}  // namespace platform
