// bench_frame's own main: the shared scenes end before main returns, while every static they use lives.
#include <benchmark/benchmark.h>

namespace framebench {
void TearDownFrameScenes();
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    framebench::TearDownFrameScenes();
    benchmark::Shutdown();
    return 0;
}
