// The pointer moving across a row of 40 buttons in an off-screen window: each step redraws the button
// it leaves and the one it enters, against redrawing the whole row for each step. Goal: at most 0.1
// times.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "controls/ZEUIButton.h"
#include "frame/StartUp.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"

namespace controls {
namespace {

constexpr int kButtons = 40;
constexpr double kWidth = 60, kHeight = 24;

void BM_PointerAcrossARowOfButtons(benchmark::State& state) {
    std::mt19937_64 rng{std::random_device{}()};
    const auto folder = std::filesystem::temp_directory_path() / ("hx-bench-controls-" + std::to_string(rng()));
    frame::StartUpOptions options;
    options.dataFolder = folder / "data";
    options.windows = frame::StartUpOptions::Windows::Headless;
    options.applicationLog = false;
    {
        frame::StartUp startUp(options);
        auto window = platform::Window::create({0, 0, kButtons * kWidth, kHeight});
        window->makeKeyAndOrderFront();
        auto row = window->contentView();
        std::vector<std::shared_ptr<ZEUIButton>> buttons;
        for (int i = 0; i < kButtons; ++i) {
            auto b = std::make_shared<ZEUIButton>();
            b->setTitle("按钮" + std::to_string(i));
            b->needHoverColor = true;
            b->setFrame({i * kWidth, 0, kWidth, kHeight});
            row->addSubview(b);
            buttons.push_back(b);
        }
        window->display();
        auto& backend = dynamic_cast<platform::HeadlessBackend&>(platform::Application::shared().backend());
        int at = 0;
        auto move = [&] {
            at = (at + 1) % kButtons;
            backend.moveMouse(*window, {at * kWidth + kWidth / 2, kHeight / 2});
            window->displayIfNeeded();
        };
        auto whole = [&] {
            row->setNeedsDisplay(true);
            window->displayIfNeeded();
        };
        for (auto _ : state) {
            bench::Ratio r = bench::Measure(move, whole, 9, 0.2);
            bench::Report("pointer moves to the next of 40 buttons (two redrawn)",
                          "the whole row of 40 buttons redrawn", r, bench::AtMost(0.1));
        }
        window->close();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_PointerAcrossARowOfButtons)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace controls
