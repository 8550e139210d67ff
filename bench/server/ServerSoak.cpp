// soak_server: the data server under a long run of pushes. 300 clients (LoadRun.h) each hold a quote
// list with a statement of their own, committed over five seconds, for 20 minutes of simulator ticks;
// the server's resident set is read every ten seconds and printed every minute. Exits 1 when it grew by
// more than 0.05 MB a minute over the last five minutes (the median slope between those readings) or a
// client was dropped or missed pushes. Ends with the RSS at every fifth minute and its rows in the manner of
// the benchmarks' (RATIO lines, which scripts/run-soak prints as a table).
//
// usage: soak_server [path/to/dataserver] [--minutes M] [--clients N]
//        soak_server --port P --pid PID [--minutes M] [--clients N]   (a server already running, say
//        under a heap profiler: `heaptrack build/server/dataserver --generate 4995 ...`)
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LoadRun.h"
#include "ServerProcess.h"
#include "bench/Ratio.h"

namespace {

using namespace benchserver;

constexpr double kGoalMbPerMinute = 0.05;

// Resident set of a process, in MB.
double RssMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return static_cast<double>(atol(line.c_str() + 6)) / 1024.0;
    return 0;
}

// The least-squares slope of y over x.
double Slope(const std::vector<std::pair<double, double>>& points) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// The median of the slopes between every two readings (Theil and Sen): the trend of y, which a reading or
// two off the line (a burst of work on a loaded machine, gone by the next reading) hardly moves, where
// they can swing the least-squares slope past the goal on their own.
double MedianSlope(const std::vector<std::pair<double, double>>& points) {
    std::vector<double> slopes;
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j)
            if (points[j].first > points[i].first)
                slopes.push_back((points[j].second - points[i].second) / (points[j].first - points[i].first));
    if (slopes.empty()) return 0;
    std::nth_element(slopes.begin(), slopes.begin() + static_cast<std::ptrdiff_t>(slopes.size() / 2), slopes.end());
    return slopes[slopes.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = HX_DATASERVER_PATH;
    double minutes = 20;
    size_t clients = 300;
    uint16_t port = 0;
    pid_t pid = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--minutes" && i + 1 < argc)
            minutes = atof(argv[++i]);
        else if (a == "--clients" && i + 1 < argc)
            clients = static_cast<size_t>(atol(argv[++i]));
        else if (a == "--port" && i + 1 < argc)
            port = static_cast<uint16_t>(atoi(argv[++i]));
        else if (a == "--pid" && i + 1 < argc)
            pid = static_cast<pid_t>(atoi(argv[++i]));
        else if (a[0] != '-')
            program = a;
        else {
            fprintf(stderr, "usage: soak_server [dataserver] [--minutes M] [--clients N] [--port P --pid PID]\n");
            return 2;
        }
    }
    if ((port == 0) != (pid == 0)) {
        fprintf(stderr, "soak: --port and --pid go together\n");
        return 2;
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    signal(SIGPIPE, SIG_IGN);
    TempFolder folder;
    ServerProcess server;
    if (port == 0) {
        if (folder.path.empty() ||
            !server.start(program, folder.path,
                          {"--generate", "4995", "--sim-period", "1000", "--max-clients",
                           std::to_string(clients + 16), "--max-links-per-user", std::to_string(clients + 16)},
                          0)) {
            fprintf(stderr, "soak: the data server did not start\n");
            return 2;
        }
        port = server.port;
        pid = server.pid;
    }
    LoadRun run(port);
    std::string error;
    if (!run.logIn(clients, error) || !run.commitAll(std::chrono::seconds(5), error)) {
        fprintf(stderr, "soak: %s\n", error.c_str());
        return 2;
    }
    printf("soak: %zu clients hold their lists; first answer p99 %.1f ms\n", clients,
           run.firstAnswerPercentile(0.99));
    printf("minute  RSS (MB)  growth (MB/min)\n");
    fflush(stdout);
    run.resetPushes();
    const auto start = Clock::now();
    std::vector<std::pair<double, double>> readings;  // minutes, MB
    double lastMinute = 0, lastRss = RssMb(pid);
    const double first = lastRss;
    readings.emplace_back(0, first);
    while (Clock::now() - start < std::chrono::duration<double, std::ratio<60>>(minutes)) {
        run.hold(10s);
        const double at = std::chrono::duration<double, std::ratio<60>>(Clock::now() - start).count();
        const double rss = RssMb(pid);
        readings.emplace_back(at, rss);
        if (at - lastMinute >= 1 - 1e-6) {
            printf("%6.1f  %8.1f  %+8.3f\n", at, rss, (rss - lastRss) / (at - lastMinute));
            fflush(stdout);
            lastMinute = at;
            lastRss = rss;
        }
    }
    const double end = readings.back().first;
    std::vector<std::pair<double, double>> tail;
    for (const auto& r : readings)
        if (r.first >= end - 5) tail.push_back(r);
    const double slope = MedianSlope(tail);
    // A tick a second: a client with fewer pushes than nine in ten ticks fell behind or was dropped.
    const auto ticks = static_cast<uint64_t>(end * 60 * 0.9);
    const size_t dropped = run.dropped(ticks);
    // The reading nearest each fifth minute, for the figures before and after a change.
    std::string marks;
    for (double at = 0; at <= end + 1e-6; at += 5) {
        const auto& near = *std::min_element(readings.begin(), readings.end(), [&](const auto& a, const auto& b) {
            return std::abs(a.first - at) < std::abs(b.first - at);
        });
        char mark[48];
        snprintf(mark, sizeof mark, "%s%.0f: %.1f", marks.empty() ? "" : ", ", at, near.second);
        marks += mark;
    }
    printf("soak: RSS %.1f -> %.1f MB over %.1f minutes (at minute %s); whole run %+.3f MB/min; last 5 "
           "minutes %+.3f MB/min (goal <= %.2f; least squares %+.3f); %zu of %zu clients dropped or behind\n",
           first, readings.back().second, end, marks.c_str(), MedianSlope(readings), slope, kGoalMbPerMinute,
           Slope(tail), dropped, clients);
    char figure[160];
    snprintf(figure, sizeof figure, "data server RSS growth (MB/min), last 5 of %.0f minutes, %zu clients", end,
             clients);
    bench::Report(figure, "1 MB/min", {slope, slope, slope, slope, 0}, bench::AtMost(kGoalMbPerMinute));
    bench::Report("clients dropped or behind of " + std::to_string(clients) + " over the soak", "1 client",
                  {double(dropped), double(dropped), double(dropped), double(dropped), 0}, bench::AtMost(0));
    return slope <= kGoalMbPerMinute && dropped == 0 ? 0 : 1;
}
