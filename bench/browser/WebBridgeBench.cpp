// A script-bridge round trip against a bare script round trip, in interleaved rounds of one web view
// under a display server of its own: the page posts a "callfunc" message, the widget parses it, checks
// the allow-list and hands it to the shell's host, which answers into the page, whose answer sends the
// next message (20 cycles a run); the reference evaluates a script in the page and waits for its value
// (20 times a run). Goal: at most 1.5 times the bare round trip.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/Ratio.h"
#include "browser/WebHost.h"
#include "browser/ZEUIWebBrowser.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "tests/kit/StandIn.h"
#include "tests/platform/support/Xvfb.h"

namespace {

// Answers every call into the page, as the shell's services answer a page; the answer lets the page
// send its next message, so each cycle is one message in and one answer out.
struct AnsweringHost : browser::WebHost {
    std::weak_ptr<browser::ZEUIWebBrowser> web;
    int answered = 0;
    void callCommon(const std::string&, const platform::Json& param) override {
        auto w = web.lock();
        if (!w) return;
        ++answered;
        w->webView()->evaluateJavaScript("window.answer = " + platform::jsonText(param) + "; window.next();");
    }
};

void BM_WebBridgeRoundTripVsBareScript(benchmark::State& state) {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) return state.SkipWithError("no Xvfb");
    platform::testing::Xvfb xvfb;
    if (!xvfb.start(true)) return state.SkipWithError("Xvfb did not start");
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    if (!platform::WebView::engineAvailable()) return state.SkipWithError("no web engine");
    platform::Application::shared().setBackend(std::make_shared<platform::HeadlessBackend>());
    auto host = std::make_shared<AnsweringHost>();
    kit::StandIn<browser::WebHost> installed(host);
    auto window = platform::Window::create(platform::Rect(0, 0, 320, 200));
    window->orderFront();
    auto web = std::make_shared<browser::ZEUIWebBrowser>();
    window->contentView()->addSubview(web);
    web->setFrame(platform::Rect(0, 0, 320, 200));
    host->web = web;
    web->webView()->loadHTMLString("<html><body>bridge</body></html>", "http://bench.local/");
    // A web view that stops answering ends the benchmark with an error instead of waiting out every run.
    if (!platform::RunLoop::main().runUntil([&] { return !web->webView()->isLoading(); }, 30'000))
        return state.SkipWithError("the web view did not load its page");

    // Each run: kCycles message-and-answer cycles driven by the page, against kCycles bare
    // evaluations each waited for.
    constexpr int kCycles = 20;
    web->webView()->evaluateJavaScript(
        "window.left = 0; window.next = function () { if (window.left-- > 0) "
        "window.webkit.messageHandlers.callfunc.postMessage('{\"object\":\"cwindow\",\"func\":\"alert\",\"param\":\"x\"}'); };");
    platform::RunLoop::main().runUntilIdle();
    int n = 0;
    bool stalled = false;
    auto bridge = [&] {
        if (stalled) return;
        const int want = host->answered + kCycles;
        web->webView()->evaluateJavaScript("window.left = " + std::to_string(kCycles) + "; window.next();");
        stalled = !platform::RunLoop::main().runUntil([&] { return host->answered >= want; }, 10'000);
    };
    auto bare = [&] {
        for (int i = 0; i < kCycles && !stalled; ++i) {
            bool done = false;
            web->webView()->evaluateJavaScript("window.answer = " + std::to_string(++n),
                                               [&](std::optional<platform::Json>, std::string) { done = true; });
            stalled = !platform::RunLoop::main().runUntil([&] { return done; }, 10'000);
        }
    };
    bench::Ratio ratio;
    for (auto _ : state) ratio = bench::MeasureWall(bridge, bare, 11, 0.2);
    if (stalled) {
        web->freeWeb();
        return state.SkipWithError("the web view stopped answering scripts");
    }
    state.counters["ratio"] = ratio.median;
    bench::Report("web bridge round trip (callfunc message, allow-list, host, answer into the page)",
                  "a bare script evaluation round trip", ratio, bench::AtMost(1.5));
    web->freeWeb();
}
BENCHMARK(BM_WebBridgeRoundTripVsBareScript)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
