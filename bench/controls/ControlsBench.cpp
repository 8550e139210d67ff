// The pointer moving across a row of 40 buttons in an off-screen window, and across a 30-item layer
// toolbar: each step redraws the item it leaves and the one it enters, against redrawing the whole row
// for each step. Goal: at most 0.1 times.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "controls/ZEUIButton.h"
#include "controls/ZEUILayerForButton.h"
#include "frame/StartUp.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/LayerTransaction.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"

namespace controls {
namespace {

// Both benchmarks lay out a row of items, then hand bench::Measure two closures: a pointer step
// that redraws only what it marked, and a redraw of everything. The button benchmark sends mouse
// moves through the headless backend to a real window. The toolbar benchmark sets mouse states
// itself and draws the items into a bitmap through their shared layer delegate. Each needs a
// running StartUp on its own temporary data folder, and deletes that folder once the inner scope
// has shut the application down.
constexpr int kButtons = 40;
constexpr double kWidth = 60, kHeight = 24;

void BM_PointerAcrossARowOfButtons(benchmark::State& state) {
    std::mt19937_64 rng{std::random_device{}()};
    // The random number in the name keeps runs at the same time from sharing a data folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("hx-bench-controls-" + std::to_string(rng()));
    frame::StartUpOptions options;
    options.dataFolder = folder / "data";
    options.windows = frame::StartUpOptions::Windows::Headless;
    options.applicationLog = false;
    {
        // Declared first in the scope, so it is destroyed last: the buttons and the window go
        // while the application is still up.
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
        // The full first draw happens before timing, so the first timed step does not also pay for
        // painting the new window.
        window->display();
        // The cast to a reference throws std::bad_cast if the backend is another kind, so it
        // depends on the Headless option set above.
        auto& backend = dynamic_cast<platform::HeadlessBackend&>(platform::Application::shared().backend());
        int at = 0;
        auto move = [&] {
            // The step wraps: after button 39 comes button 0, so the pointer can go round for as
            // many rounds as are timed.
            at = (at + 1) % kButtons;
            // Aims at the centre of the button. For at = 3 the point is (210, 12), inside the
            // button that spans 180 to 240.
            backend.moveMouse(*window, {at * kWidth + kWidth / 2, kHeight / 2});
            window->displayIfNeeded();
        };
        auto whole = [&] {
            // Marking the container rather than single buttons is what makes the reference pay for
            // the whole row.
            row->setNeedsDisplay(true);
            window->displayIfNeeded();
        };
        for (auto _ : state) {
            // The first closure is the measured side and the second the reference. Two buttons of
            // 40 are 0.05 of the row, so the 0.1 limit leaves about the same again for event
            // handling.
            bench::Ratio r = bench::Measure(move, whole, 9, 0.2);
            bench::Report("pointer moves to the next of 40 buttons (two redrawn)",
                          "the whole row of 40 buttons redrawn", r, bench::AtMost(0.1));
        }
        window->close();
    }
    // With an error_code, a failed removal is returned instead of thrown, so leftover files cannot
    // abort the benchmark.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
// One iteration is enough because bench::Measure does the repeating inside it.
BENCHMARK(BM_PointerAcrossARowOfButtons)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The host of the layer bar: only what the items ask while they size and draw.
class BenchBar : public ZELayerForButtonDelegate {
  public:
    // Must agree with the 30 items of 70 by 26 laid out in the benchmark below, which has its own
    // constants.
    platform::Size delegateSize() override { return {30 * 70, 26}; }
    int64_t rulesType() override { return 2; }
    int64_t spaceBetweenButons() override { return 1; }
    std::optional<platform::Color> rulesColor() override { return std::nullopt; }
    double rulesDistence() override { return -1; }
    platform::Point rulesFixRange() override { return {-1, -1}; }
    int64_t itemHeight() override { return -1; }
    int64_t itemWidth() override { return -1; }
    // Does nothing, so a layout request to this host leaves the frames as the benchmark set them.
    void reLayout(ZEUIBaseLayerForButton&) override {}
    bool horizontal() override { return true; }
    bool isToolbarShow() override { return true; }
    void DelSelectedBtnNameFromList(const std::string&) override {}
    std::vector<std::shared_ptr<ZEUILayerForButton>> normaleButtons() override { return {}; }
    void menuClickItem(const std::shared_ptr<platform::MenuItem>&) override {}
};

// The pointer moving across a 30-item layer toolbar: each step the bar draws the items marked for
// redrawing (the one the pointer left and the one it entered), against drawing every item.
void BM_PointerAcrossALayerToolbar(benchmark::State& state) {
    constexpr int kItems = 30;
    constexpr double kItemWidth = 70, kItemHeight = 26;
    std::mt19937_64 rng{std::random_device{}()};
    const auto folder = std::filesystem::temp_directory_path() / ("hx-bench-layers-" + std::to_string(rng()));
    frame::StartUpOptions options;
    options.dataFolder = folder / "data";
    options.windows = frame::StartUpOptions::Windows::Headless;
    options.applicationLog = false;
    {
        frame::StartUp startUp(options);
        // The bar and the delegate are declared before the items, so these local owners outlive
        // the item list when the scope ends.
        auto bar = std::make_shared<BenchBar>();
        auto delegate = std::make_shared<ZELayerButtonDelegate>();
        std::vector<std::shared_ptr<ZEUILayerForButton>> items;
        // The items are built inside one transaction with actions disabled, so their property
        // changes are committed together, before anything is drawn or timed.
        platform::LayerTransaction::begin();
        platform::LayerTransaction::setDisableActions(true);
        for (int i = 0; i < kItems; ++i) {
            auto item = std::make_shared<ZEUILayerForButton>();
            item->setButtonDelegate(bar);
            delegate->attach(*item);
            item->setLabel("板块" + std::to_string(i));
            item->paddings = std::string("4,1,4,1");
            item->backcolor = platform::Color::fromRGB255(240, 240, 240);
            item->forecolor = platform::Color::blackColor();
            item->cornerRadiusValue = 3;
            item->menutButtonType = std::string("segment");
            item->menuIconNormalbackcolor = platform::Color::grayColor();
            item->setFrame({i * kItemWidth, 0, kItemWidth, kItemHeight});
            items.push_back(item);
        }
        platform::LayerTransaction::commit();
        // 2100 by 26 pixels, exactly the area the item frames cover side by side.
        platform::Bitmap bitmap(static_cast<int>(kItems * kItemWidth), static_cast<int>(kItemHeight));
        platform::GraphicsContext ctx(bitmap);
        // The frame is in bar coordinates, so clipping and clearing come before the translation,
        // after which the item draws from its own origin. Item 2 clips to x 140 to 210 and then
        // draws from 0. Clearing removes the previous state's pixels where the item paints
        // nothing. Without the restore, the next item would inherit this clip and offset.
        auto drawItem = [&](ZEUILayerForButton& item) {
            const platform::Rect f = item.frame();
            ctx.save();
            ctx.clipToRect(f);
            ctx.clearRect(f);
            ctx.translate(f.x(), f.y());
            delegate->drawLayer(item, ctx);
            ctx.restore();
        };
        // Paints the whole bar once, so timing starts from a complete picture.
        for (auto& item : items) drawItem(*item);
        int at = 0;
        auto move = [&] {
            // The item being left gets state 2 and the one entered gets 0. The index advances
            // between the two calls, so their order matters: from 29, item 29 is left and item 0
            // entered.
            items[static_cast<size_t>(at)]->setMouseState(2);
            at = (at + 1) % kItems;
            items[static_cast<size_t>(at)]->setMouseState(0);
            // All 30 items are asked whether they need redrawing, so the cost of finding the two
            // is part of the measured step.
            for (auto& item : items)
                if (item->needsRedraw()) drawItem(*item);
        };
        // Draws without asking needsRedraw, so the reference costs the same whatever state the
        // moves left behind.
        auto whole = [&] {
            for (auto& item : items) drawItem(*item);
        };
        for (auto _ : state) {
            bench::Ratio r = bench::Measure(move, whole, 9, 0.2);
            bench::Report("pointer moves to the next of 30 layer items (two redrawn)",
                          "the whole layer bar of 30 items redrawn", r, bench::AtMost(0.1));
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_PointerAcrossALayerToolbar)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace controls
