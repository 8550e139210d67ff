// upload_kill_loop: the long run of the server kill test. RUNS runs, PARALLEL at a time, each with a
// data server and an upload_client of its own: the client drains UPLOADS uploads while its server is
// killed (SIGKILL) and started again KILLS times. Prints each run's outcome; exits 1 when any run lost
// or doubled an upload.
//
// usage: upload_kill_loop [--runs 20] [--kills 100] [--uploads 1000] [--parallel 4] [--folder DIR]
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "KillProcesses.h"

int main(int argc, char** argv) {
    int runs = 20, parallel = 4;
    killtest::KillRun run;
    run.limit = std::chrono::minutes(30);
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("hx-kill-loop-" + std::to_string(getpid()));
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--runs"))
            runs = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--kills"))
            run.kills = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--uploads"))
            run.uploads = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--parallel"))
            parallel = std::max(1, atoi(argv[i + 1]));
        else if (!strcmp(argv[i], "--folder"))
            folder = argv[i + 1];
        else {
            fprintf(stderr,
                    "usage: upload_kill_loop [--runs N] [--kills N] [--uploads N] [--parallel N] [--folder "
                    "DIR]\n");
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    std::atomic<int> next{0}, failed{0};
    std::mutex printing;
    auto worker = [&] {
        for (int r; (r = next.fetch_add(1)) < runs;) {
            const auto dir = folder / ("run-" + std::to_string(r + 1));
            std::filesystem::remove_all(dir);
            const auto t0 = killtest::Clock::now();
            const std::string outcome =
                killtest::RunServerKills(HX_DATASERVER_PATH, HX_UPLOAD_CLIENT_PATH, dir, run);
            const double seconds = std::chrono::duration<double>(killtest::Clock::now() - t0).count();
            std::lock_guard<std::mutex> lock(printing);
            printf("run %d: %d uploads, %d server kills, %.0f s: %s\n", r + 1, run.uploads, run.kills,
                   seconds, outcome.empty() ? "none lost, none doubled" : outcome.c_str());
            fflush(stdout);
            if (outcome.empty())
                std::filesystem::remove_all(dir);
            else
                ++failed;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < parallel; ++i) threads.emplace_back(worker);
    for (auto& t : threads) t.join();
    printf("upload kill loop: %d of %d runs kept every upload exactly once\n", runs - failed.load(), runs);
    return failed ? 1 : 0;
}
