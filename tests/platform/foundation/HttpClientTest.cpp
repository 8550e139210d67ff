/*
 * Runs the HTTP client against a local test server and checks redirects, size caps, downloads to
 * disk, refusals, timeouts and cancelling. Answers come through callbacks on the main run loop, so
 * a test has to pump that loop to see one. The fixture's helpers wrap this into a blocking call;
 * the cancel test drives the client directly because it must act while the transfer is under way.
 */
#include "platform/foundation/HttpClient.h"

#include "TempFolder.h"
#include "platform/RunLoop.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <optional>

using namespace platform;

namespace {

HttpRequest requestFor(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
}

// The client is declared after the server, so it is destroyed first, while the server it talks to
// still exists.
struct HttpClientTest : ::testing::Test {
    TestHttpServer server;
    HttpClient client;

    // Starts the request, then pumps the main loop until the callback has filled the answer, for
    // at most 10 seconds. If none comes, the expectation fails and a blank response is returned,
    // so the test can go on without reading an empty optional.
    HttpResponse fetch(HttpRequest request) {
        std::optional<HttpResponse> answer;
        client.start(std::move(request), [&](HttpResponse r) { answer = std::move(r); });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return answer.has_value(); }, 10'000));
        return answer.value_or(HttpResponse{});
    }
    HttpResponse get(const std::string& path, uint64_t maxBytes = 16u << 20) {
        HttpRequest r;
        r.url = server.url(path);
        r.maxBytes = maxBytes;
        return fetch(r);
    }
};

}  // namespace

TEST_F(HttpClientTest, AnswersArriveOnTheMainLoopWithStatusHeadersAndBody) {
    server.serve("/page", "text/html; charset=utf-8", "<p>你好</p>");
    server.route("/moved", [](const auto&) {
        return TestHttpServer::response(302, "text/plain", "", true, "Location: /page\r\n");
    });
    HttpResponse r = get("/moved");
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.body, "<p>你好</p>");
    EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(r.effectiveUrl, server.url("/page"));
    EXPECT_EQ(r.headers.front().first, "Content-Type");  // the redirect's own headers are gone

    // A 404 is a completed exchange: the status is set and the error stays empty, but ok() is
    // false. Callers must not take an empty error for success.
    HttpResponse missing = get("/nothing");
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.error.empty());
    EXPECT_FALSE(missing.ok());
}

TEST_F(HttpClientTest, PostSendsTheBody) {
    server.route("/echo", [](const TestHttpServer::Request& r) { return TestHttpServer::response(200, "text/plain", r.method + ":" + r.body); });
    HttpRequest request = requestFor(server.url("/echo"));
    request.method = "POST";
    request.body = "a=1&b=2";
    EXPECT_EQ(fetch(request).body, "POST:a=1&b=2");
}

TEST_F(HttpClientTest, TheSizeCapHoldsWithAndWithoutALength) {
    std::string big(5000, 'x');
    server.serve("/sized", "text/plain", big);
    // The final false leaves out the length, so the client can notice the excess only by counting
    // bytes as they arrive. The cap is inclusive: 5000 bytes fail at 4000 and pass at 5000.
    server.route("/unsized", [&](const auto&) { return TestHttpServer::response(200, "text/plain", big, false); });
    for (const char* path : {"/sized", "/unsized"}) {
        HttpResponse r = get(path, 4000);
        EXPECT_NE(r.error.find("larger than 4000 bytes"), std::string::npos) << path << ": " << r.error;
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(get(path, 5000).ok()) << path;
    }
}

TEST_F(HttpClientTest, DownloadsLandWholeOrNotAtAll) {
    TempFolder dir("http");
    server.serve("/file.csv", "text/csv", std::string(3000, 'y'));
    HttpRequest request = requestFor(server.url("/file.csv"));
    request.saveTo = dir.path / "file.csv";
    HttpResponse r = fetch(request);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(std::filesystem::file_size(dir.path / "file.csv"), 3000u);
    EXPECT_TRUE(r.body.empty());

    // The same request is reused with a cap of 1000 against the 3000-byte file, so it fails
    // partway.
    request.saveTo = dir.path / "capped.csv";
    request.maxBytes = 1000;
    EXPECT_FALSE(fetch(request).ok());
    EXPECT_EQ(dir.entryCount(), 1u);  // neither the capped file nor its partial copy
}

TEST_F(HttpClientTest, RefusedRequestsAndTimeoutsReportErrors) {
    server.stall("/slow");
    struct Case {
        HttpRequest request;
        // Part of the expected message; "imed out" lacks its first letter so that either
        // capitalisation matches.
        const char* error;
    } cases[] = {
        {requestFor("file:///etc/passwd"), "only http and https"},
        {requestFor(server.url("/x")), "bad request header"},
        {requestFor(server.url("/slow")), "imed out"},
    };
    // A line break inside a header value would start a second header on the wire, so the request
    // has to be refused before it is sent.
    cases[1].request.headers = {{"X-A", "1\r\nInjected: yes"}};
    cases[2].request.timeoutMs = 200;
    for (Case& c : cases) {
        HttpResponse r = fetch(c.request);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_EQ(r.status, 0);
    }
    // The scheme rule must hold for redirect targets too, not just for the address the caller
    // gave.
    server.route("/to-file", [](const auto&) {
        return TestHttpServer::response(302, "text/plain", "", true, "Location: file:///etc/passwd\r\n");
    });
    EXPECT_FALSE(get("/to-file").ok());
}

TEST_F(HttpClientTest, ACancelledTransferNeverCallsBack) {
    server.stall("/slow");
    bool called = false;
    uint64_t id = client.start(requestFor(server.url("/slow")), [&](HttpResponse) { called = true; });
    // Waiting until the server has seen the request makes sure that cancel meets a running
    // transfer, not one still waiting to start.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requestCount() == 1; }, 10'000));
    client.cancel(id);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return client.activeCount() == 0; }, 10'000));
    // Runs whatever is still queued, so that a late callback would show up before the check.
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(called);
}
