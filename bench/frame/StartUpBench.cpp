// The terminal's start-up seen from outside: a child process execs the real program off screen, on a
// fresh data folder, and the wall time runs until the program says its login window was first drawn
// (--print-drawn); the program's resident memory is read at that moment. Goals: 300 ms, and 80 MB
// (66 MB measured once the web engine became a module loaded on demand; 99 MB before).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Ratio.h"

namespace {

struct StartUpRun {
    double ms = -1;
    double rssMB = -1;
};

double ChildRssMB(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kb < 0 ? -1 : kb / 1024.0;
}

StartUpRun StartTerminalOnce() {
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
        execl(HX_TERMINAL_PATH, HX_TERMINAL_PATH, "--headless", "--print-drawn", "--data-dir", folder, nullptr);
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[512];
    while (lines && std::fgets(line, sizeof line, lines)) {
        if (!std::strstr(line, "the login window was drawn")) continue;
        run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        run.rssMB = ChildRssMB(child);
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

}  // namespace
