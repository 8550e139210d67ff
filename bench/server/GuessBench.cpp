// The guessing row: 32 threads guess demo's password against the data server (its own process), each
// guess on a fresh link from a machine the account never logged in from, 2,000 guesses with the right one
// last, while the account's user logs in again and again from the machine it logged in from before.
// Rows: the guesses the server checked (the rest told "try later" unchecked) against what its cap of
// attempts per account allows in that time, whether the right guess got in, and the returning user's
// 95th-percentile login time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DataServer.h"
#include "ServerProcess.h"
#include "bench/Ratio.h"
#include "login/LoginCodec.h"
#include "tests/server/RawLink.h"

namespace {

using GuessClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kGuessThreads = 32;
constexpr int kGuessCount = 2000;
constexpr double kReturningP95GoalMs = 50;
constexpr int32_t kGuessWrongPassword = dataserver::LoginStore::kWrongPassword;
constexpr int32_t kGuessTryLater = dataserver::DataServer::kLoginTryLater;

void BM_ServerGuessing(benchmark::State& state) {
    for (auto _ : state) {
        std::string dir = (std::filesystem::temp_directory_path() / "hx_guess_XXXXXX").string();
        if (!mkdtemp(dir.data())) return state.SkipWithError("can't make a data folder");
        benchserver::ServerProcess server;
        if (!server.start(HX_DATASERVER_PATH, dir, {"--no-market"}, 0, getenv("HX_GUESS_LOG"))) {
            std::filesystem::remove_all(dir);
            return state.SkipWithError("the data server did not start");
        }
        const rawlink::Machine home;
        {
            rawlink::Socket s;
            if (!s.connect(server.port) || rawlink::Login(s, "demo", "demo", nullptr, 2000ms, home) != 0) {
                std::filesystem::remove_all(dir);
                return state.SkipWithError("the user's first login failed");
            }
        }
        std::atomic<int> next{1}, checked{0}, tryLater{0}, lost{0};
        std::atomic<bool> rightGotIn{false}, guessing{true};
        std::vector<std::thread> threads;
        const auto start = GuessClock::now();
        for (int t = 0; t < kGuessThreads; ++t) {
            threads.emplace_back([&, t] {
                rawlink::Machine machine;
                machine.diskID = "guesser-" + std::to_string(t);
                for (int n; (n = next++) <= kGuessCount;) {
                    rawlink::Socket s;
                    const std::string password = n == kGuessCount ? "demo" : "guess" + std::to_string(n);
                    const int32_t code = s.connect(server.port)
                                             ? rawlink::Login(s, "demo", password, nullptr, 10000ms, machine)
                                             : -1;
                    if (code == 0)
                        rightGotIn = true;
                    else if (code == kGuessWrongPassword)
                        ++checked;
                    else if (code == kGuessTryLater)
                        ++tryLater;
                    else
                        ++lost;
                }
            });
        }
        std::vector<double> returning;
        int returningFailed = 0;
        std::thread user([&] {
            while (guessing) {
                const auto t0 = GuessClock::now();
                rawlink::Socket s;
                const bool in =
                    s.connect(server.port) && rawlink::Login(s, "demo", "demo", nullptr, 2000ms, home) == 0;
                returning.push_back(
                    in ? std::chrono::duration<double, std::milli>(GuessClock::now() - t0).count() : 2000);
                returningFailed += !in;
                std::this_thread::sleep_for(10ms);
            }
        });
        for (auto& t : threads) t.join();
        const double seconds = std::chrono::duration<double>(GuessClock::now() - start).count();
        guessing = false;
        user.join();
        server.stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);

        std::sort(returning.begin(), returning.end());
        const double p95 =
            returning.empty() ? 0 : returning[std::min(returning.size() - 1, returning.size() * 95 / 100)];
        printf(
            "guessing: %d guesses from %d threads in %.1f s (%.0f a second): %d checked, %d told to try "
            "later, "
            "%d unanswered; the right one %s; the returning user: %zu logins, %d failed, 95th percentile "
            "%.1f ms\n",
            kGuessCount, kGuessThreads, seconds, kGuessCount / std::max(seconds, 1e-9), checked.load(),
            tryLater.load(), lost.load(), rightGotIn ? "GOT IN" : "was not checked", returning.size(),
            returningFailed, p95);
        state.counters["checked"] = checked.load();
        state.counters["returning_p95_ms"] = p95;
        // An answer held back past the wait for it (a wrong password answered late) counts as checked.
        const double checkedFigure = checked.load() + lost.load() + (rightGotIn ? 1 : 0);
        // What the server's cap lets through in the run: its attempts at once, and those that came back
        // meanwhile (the user's first login took one of them).
        const dataserver::ServerOptions defaults;
        const double cap = defaults.loginAttemptsPerAccount;
        const double allowed =
            cap + std::floor(seconds * 1000 * cap / static_cast<double>(defaults.loginAttemptWindowMs));
        bench::Report("password guesses checked of 2,000 from 32 fresh links", "1 guess",
                      {checkedFigure, checkedFigure}, bench::AtMost(allowed));
        bench::Report("right guess (number 2,000) got in", "1 = yes",
                      {rightGotIn ? 1.0 : 0.0, rightGotIn ? 1.0 : 0.0}, bench::AtMost(0));
        // A failed login counts as 2 s.
        bench::Report("returning user's login p95 (ms) while 32 links guess", "1 ms", {p95, p95},
                      bench::AtMost(kReturningP95GoalMs));
    }
}
BENCHMARK(BM_ServerGuessing)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
