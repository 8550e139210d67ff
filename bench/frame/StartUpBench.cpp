// The terminal's start-up seen from outside: a child process execs the real program on a fresh data
// folder, off screen and on a virtual screen (Xvfb, skipped without it), and the wall time runs until
// the program says its login window was first drawn (--print-drawn); the program's resident memory is
// read at that moment. Goals: 300 ms both ways, and 80 MB (66 MB measured once the web engine became a
// module loaded on demand; 99 MB before). With 10 pages open: a child that starts up the same way and
// logs in to a data server on loopback opens 10 of the shipped library pages in the tabs of one main
// window and waits for their answers; the resident memory they add is the figure (goal 90 MB), the
// proportional share beside it.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DataServer.h"
#include "bench/Ratio.h"
#include "bench/ResidentMemory.h"

namespace {

struct StartUpRun {
    double ms = -1;
    double rssMB = -1;
};

// A virtual screen for the on-screen rows, its display number learnt from the server itself.
class VirtualScreen {
  public:
    ~VirtualScreen() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // The display (":N"), or empty with `why` said.
    std::string start(std::string& why) {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            why = "Xvfb is not installed (/usr/bin/Xvfb)";
            return {};
        }
        int fds[2];
        if (pipe(fds) != 0) {
            why = "no pipe for Xvfb";
            return {};
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            if (FILE* null = std::freopen("/dev/null", "w", stderr)) (void)null;
            const std::string fd = std::to_string(fds[1]);
            // -noreset: a desktop's X server runs on when a program leaves; without it Xvfb starts over
            // (its keyboard map compiled, its GL driver loaded) as each run's terminal ends, and the
            // next run's connection waits for that.
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten",
                  "tcp", "-noreset", nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        // The server writes its number and a newline once it accepts clients.
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            why = "Xvfb gave no display number within 10 s";
            return {};
        }
        return ":" + number;
    }

  private:
    pid_t pid_ = -1;
};

// On `display`, or off screen when it is empty.
StartUpRun StartTerminalOnce(const std::string& display = {}) {
    StartUpRun run;
    char folder[] = "/tmp/hx-startup-bench-XXXXXX";
    if (!mkdtemp(folder)) return run;
    int out[2];
    if (pipe(out) != 0) return run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (FILE* null = std::freopen("/dev/null", "w", stderr)) (void)null;
        if (display.empty()) {
            execl(HX_TERMINAL_PATH, HX_TERMINAL_PATH, "--headless", "--print-drawn", "--data-dir", folder, nullptr);
        } else {
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            execl(HX_TERMINAL_PATH, HX_TERMINAL_PATH, "--print-drawn", "--data-dir", folder, nullptr);
        }
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[512];
    while (lines && std::fgets(line, sizeof line, lines)) {
        if (!std::strstr(line, "the login window was drawn")) continue;
        run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        run.rssMB = bench::ResidentMB(std::to_string(child));
        break;
    }
    kill(child, SIGTERM);
    if (lines) std::fclose(lines);
    waitpid(child, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return run;
}

void BM_TerminalStartUp(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> ms, rss;
        for (int i = 0; i < 7; ++i) {
            StartUpRun run = StartTerminalOnce();
            if (run.ms < 0) return state.SkipWithError("the terminal did not draw its login window");
            ms.push_back(run.ms);
            rss.push_back(run.rssMB);
        }
        bench::Report("exec to the drawn login window, off screen (ms, a child process)", "1 ms",
                      bench::RatioOf(ms), bench::AtMost(300));
        bench::Report("the terminal's resident memory after start-up (MB)", "1 MB", bench::RatioOf(rss),
                      bench::AtMost(80));
    }
}
BENCHMARK(BM_TerminalStartUp)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TerminalStartUpOnScreen(benchmark::State& state) {
    for (auto _ : state) {
        VirtualScreen screen;
        std::string why;
        const std::string display = screen.start(why);
        if (display.empty()) return state.SkipWithError(("no screen for the on-screen row: " + why).c_str());
        std::vector<double> ms;
        for (int i = 0; i < 7; ++i) {
            StartUpRun run = StartTerminalOnce(display);
            if (run.ms < 0) return state.SkipWithError("the terminal did not draw its login window on screen");
            ms.push_back(run.ms);
        }
        bench::Report("exec to the drawn login window, on screen (ms, a child process on Xvfb)", "1 ms",
                      bench::RatioOf(ms), bench::AtMost(300));
    }
}
BENCHMARK(BM_TerminalStartUpOnScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

// The data server the pages child logs in to: a generated market of 5,000 stocks, its simulator moving
// the quotes every second, in this process (the child's memory is the terminal's alone).
struct PagesServer {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("hx-pages-server-" + std::to_string(::getpid()));
    std::unique_ptr<dataserver::DataServer> server;
    PagesServer() {
        dataserver::ServerOptions options;
        options.market = true;
        options.generateMarket = true;
        options.generatedStocks = 5000;
        options.dataDir = (folder / "server").string();
        std::filesystem::create_directories(options.dataDir);
        server = std::make_unique<dataserver::DataServer>(options);
        std::string error;
        if (!server->start(error)) {
            std::fprintf(stderr, "bench_frame pages server: %s\n", error.c_str());
            server.reset();
        }
    }
    ~PagesServer() {
        if (server) server->stop();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

struct TenPagesRun {
    double startMB = -1, pagesMB = -1, startPss = -1, pagesPss = -1;
    int answered = -1, queries = -1;
};

// The child's figures, or false when it failed.
bool TenPagesOnce(uint16_t port, TenPagesRun& run) {
    char folder[] = "/tmp/hx-pages-bench-XXXXXX";
    if (!mkdtemp(folder)) return false;
    char command[1024];
    std::snprintf(command, sizeof command, "%s %s %u %s 2>/dev/null", HX_PAGES_CHILD_PATH, folder, port,
                  HX_SHIPPED_PAGES_PATH);
    run = {};
    int status = -1;
    if (FILE* out = popen(command, "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, out)) {
            std::sscanf(line, "rss-start %lf", &run.startMB);
            std::sscanf(line, "rss-pages %lf", &run.pagesMB);
            std::sscanf(line, "pss-start %lf", &run.startPss);
            std::sscanf(line, "pss-pages %lf", &run.pagesPss);
            std::sscanf(line, "answered %d of %d", &run.answered, &run.queries);
        }
        status = pclose(out);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status == 0 && run.startMB > 0 && run.pagesMB > 0;
}

void BM_TerminalMemoryWithTenPages(benchmark::State& state) {
    PagesServer server;
    if (!server.server) return state.SkipWithError("the data server did not start");
    for (auto _ : state) {
        std::vector<double> rss, pss;
        for (int i = 0; i < 5; ++i) {
            TenPagesRun run;
            const bool ok = TenPagesOnce(server.server->port(), run);
            std::printf("ten pages: resident %.1f -> %.1f MB, proportional %.1f -> %.1f MB, %d of %d queries "
                        "answered\n",
                        run.startMB, run.pagesMB, run.startPss, run.pagesPss, run.answered, run.queries);
            if (!ok) return state.SkipWithError("the pages child failed or a query went unanswered");
            rss.push_back(run.pagesMB - run.startMB);
            pss.push_back(run.pagesPss - run.startPss);
        }
        state.counters["pss_growth_MB"] = bench::RatioOf(pss).median;
        bench::Report("memory 10 shipped pages and their answers add to a logged-in main window (MB resident)",
                      "1 MB", bench::RatioOf(rss), bench::AtMost(90));
    }
}
BENCHMARK(BM_TerminalMemoryWithTenPages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
