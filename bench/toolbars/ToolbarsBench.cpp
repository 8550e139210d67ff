// Building and laying out a 200-button layer toolbar from a data set and drawing its buttons, against
// placing and drawing the same 200 button layers in a plain layer tree; laying out and drawing a
// 200-button view toolbar, against placing and drawing the same 200 button widgets in a plain view.
// Building, laying out and drawing a 60-button quick-command bar, against placing and drawing the same
// 60 layers plainly. Goal: at most 1.5 times for all three.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "controls/ZEUILayerForButton.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "frame/StartUp.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/LayerTransaction.h"
#include "tests/controls/LayerItemTestKit.h"
#include "toolbars/ZEUINewToolBarView.h"
#include "toolbars/ZEUIToolBarView.h"
#include "toolbars/ZEUIRainbowBar.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"

namespace toolbars {
namespace {

using controls::ZEUILayerForButton;

constexpr int kButtons = 200;
constexpr double kHeight = 26;

std::string labelOf(int i) {
    return "板块" + std::to_string(i);
}

// Every layer draws in its own coordinates: the clip is set while the frame is still in the bar's
// terms, then the origin moves to the layer. A layer at x = 81 therefore draws from 0. restore()
// undoes both, otherwise the offsets would add up from item to item.
void drawAll(const std::vector<std::shared_ptr<ZEUILayerForButton>>& items,
             controls::ZELayerButtonDelegate& delegate, platform::GraphicsContext& ctx) {
    for (const auto& item : items) {
        const platform::Rect f = item->frame();
        ctx.save();
        ctx.clipToRect(f);
        ctx.translate(f.x(), f.y());
        delegate.drawLayer(*item, ctx);
        ctx.restore();
    }
}

// A headless start-up in a folder of its own, removed afterwards.
struct BenchStartUp {
    // The random number keeps two runs at the same time out of each other's folder. Nothing is
    // started here; the caller passes options to StartUp.
    explicit BenchStartUp(const std::string& tag) {
        std::mt19937_64 rng{std::random_device{}()};
        folder = std::filesystem::temp_directory_path() / ("hx-bench-" + tag + "-" + std::to_string(rng()));
        options.dataFolder = folder / "data";
        options.windows = frame::StartUpOptions::Windows::Headless;
        options.applicationLog = false;
    }
    // The error_code form of remove_all does not throw on a file system error, which matters in a
    // destructor.
    ~BenchStartUp() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    frame::StartUpOptions options;
};

// A data source over 200 rows of name, label and data.
std::shared_ptr<data::ZEDataSource> benchRows() {
    auto set = std::make_shared<data::ZEDataSet>();
    for (const char* f : {"name", "label", "data"})
        set->fields().addObjectForName(f, f, data::ZEBaseField::kTextType);
    for (int i = 0; i < kButtons; ++i) {
        // Each row is added before its cells are set, and i is its index, counted from 0.
        set->insertRecord();
        set->setValue(platform::Value("b" + std::to_string(i)), "name", i);
        set->setValue(platform::Value(labelOf(i)), "label", i);
        set->setValue(platform::Value("d" + std::to_string(i)), "data", i);
    }
    auto source = std::make_shared<data::ZEDataSource>();
    source->setDataSet(set);
    return source;
}

void BM_BuildAndLayOutALayerToolbar(benchmark::State& state) {
    BenchStartUp env("toolbars");
    {
        // The inner block ends before env goes out of scope, so the folder is deleted only after
        // StartUp has been destroyed.
        frame::StartUp startUp(env.options);
        auto source = benchRows();
        auto bar = std::make_shared<ZEUINewToolBarView>();
        bar->setFrame({0, 0, 1000, kHeight});
        bar->setDataSource(source);
        bar->showClose = false;
        bar->onInitialize();
        // onInitialize() has built the buttons from the source by now; a bar with fewer would do
        // less work and make the ratio meaningless.
        if (bar->getButtonCount() != kButtons) {
            state.SkipWithError("the toolbar did not build every row");
            return;
        }
        // One delegate and one context serve both sides, so the buttons are painted by the same
        // code and the ratio shows the toolbar's own work.
        auto delegate = std::make_shared<controls::ZELayerButtonDelegate>();
        platform::Bitmap bitmap(static_cast<int>(kButtons * 80), static_cast<int>(kHeight));
        platform::GraphicsContext ctx(bitmap);

        // Each run builds the buttons anew from the data, then lays them out, then draws, since
        // drawAll() reads the frames that the layout sets.
        auto build = [&] {
            bar->toolBarFromDataSource(source);
            bar->userLayout(true);
            drawAll(bar->normaleButtons(), *delegate, ctx);
        };

        auto host = std::make_shared<controls::testing::FakeBar>();
        host->size = {kButtons * 80, kHeight};
        auto root = platform::Layer::layer();
        auto plain = [&] {
            // Drops the layers of the run before; without it the tree would grow by 200 with each
            // run.
            root->setSublayers({});
            std::vector<std::shared_ptr<ZEUILayerForButton>> items;
            items.reserve(kButtons);
            platform::LayerTransaction::begin();
            // Set after begin() so that it belongs to this transaction, which is committed before
            // the drawing starts.
            platform::LayerTransaction::setDisableActions(true);
            double x = 0;
            for (int i = 0; i < kButtons; ++i) {
                auto item = std::make_shared<ZEUILayerForButton>();
                delegate->attach(*item);
                item->setButtonDelegate(host);
                item->textFont = bar->appearance().font;
                item->setLabel(labelOf(i));
                item->paddings = std::string("4,1,4,1");
                // Font, label and paddings must be in place before the measuring. Widths of 50 and
                // 60 would put the first three items at 0, 51 and 112.
                const double w = item->calcSize().width;
                item->setFrame({x, 0, w, kHeight});
                x += w + 1;
                root->addSublayer(item);
                items.push_back(std::move(item));
            }
            platform::LayerTransaction::commit();
            drawAll(items, *delegate, ctx);
        };
        for (auto _ : state) {
            // Measure() runs both lambdas itself, which is why the benchmark is registered with
            // one iteration; the report then holds the first against 1.5 times the second.
            bench::Ratio r = bench::Measure(build, plain, 9, 0.2);
            bench::Report("a 200-button layer toolbar built from a data set, laid out and drawn",
                          "the same 200 button layers placed and drawn in a plain layer tree", r,
                          bench::AtMost(1.5));
        }
    }
}
// UseRealTime() makes the library go by wall-clock time instead of CPU time.
BENCHMARK(BM_BuildAndLayOutALayerToolbar)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LayOutAndDrawAViewToolbar(benchmark::State& state) {
    BenchStartUp env("viewbar");
    {
        frame::StartUp startUp(env.options);
        auto source = benchRows();
        // 200 slots of 80 plus a gap of 1 make 16,200, with 30 to spare.
        const double width = kButtons * 81.0 + 30;
        auto bar = std::make_shared<ZEUIToolBarView>();
        bar->setFrame({0, 0, width, kHeight});
        bar->setDataSource(source);
        bar->showClose = false;
        // Must equal the width given to the plain buttons below, or the two sides would paint
        // different areas.
        bar->itemWidth = 80;
        bar->onInitialize();
        if (bar->arrNormalButton.size() != size_t(kButtons)) {
            state.SkipWithError("the toolbar did not build every row");
            return;
        }
        platform::Bitmap bitmap(static_cast<int>(width), static_cast<int>(kHeight));
        // The buttons were built once by onInitialize(), so this times layout and drawing only, as
        // plain does.
        auto laidOut = [&] {
            bar->forceFlashLayout(true);
            bar->cacheDisplayInRect(bar->bounds(), bitmap);
        };
        // The same buttons, moved into a plain view.
        auto plainView = std::make_shared<widgets::ZEUIView>();
        plainView->setFrame({0, 0, width, kHeight});
        // New buttons with the titles of the toolbar's rows, made once, so their construction is
        // not timed.
        std::vector<std::shared_ptr<controls::ZEUIButton>> buttons;
        for (int i = 0; i < kButtons; ++i) {
            auto b = std::make_shared<controls::ZEUIButton>();
            b->setTitle(labelOf(i));
            b->showClose = false;
            plainView->addSubview(b);
            buttons.push_back(std::move(b));
        }
        auto plain = [&] {
            double x = 0;
            // The last button starts at 199 * 81 = 16,119 and ends at 16,199, inside the 16,230
            // wide bitmap.
            for (const auto& b : buttons) {
                b->setFrame({x, 0, 80, kHeight});
                b->flashLayout();
                x += 81;
            }
            plainView->cacheDisplayInRect(plainView->bounds(), bitmap);
        };
        for (auto _ : state) {
            bench::Ratio r = bench::Measure(laidOut, plain, 9, 0.2);
            bench::Report("a 200-button view toolbar laid out and drawn",
                          "the same 200 button widgets placed and drawn in a plain view", r,
                          bench::AtMost(1.5));
        }
    }
}
BENCHMARK(BM_LayOutAndDrawAViewToolbar)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BuildLayOutAndDrawAQuickCommandBar(benchmark::State& state) {
    constexpr int kQuick = 60;
    BenchStartUp env("rainbow");
    {
        frame::StartUp startUp(env.options);
        auto set = std::make_shared<data::ZEDataSet>();
        for (const char* f : {"data", "name", "title"})
            set->fields().addObjectForName(f, f, data::ZEBaseField::kTextType);
        for (int i = 0; i < kQuick; ++i) {
            set->insertRecord();
            // Row 0 gets data 1, name 60 and the title labelOf(0); plain builds its text from the
            // same number and label.
            set->setValue(platform::Value(std::to_string(i + 1)), "data", i);
            set->setValue(platform::Value(std::to_string(60 + i)), "name", i);
            set->setValue(platform::Value(labelOf(i)), "title", i);
        }
        auto source = std::make_shared<data::ZEDataSource>();
        source->setDataSet(set);
        // Shared by both sides so that they measure and draw the text alike.
        const platform::Font font = platform::Font::systemFont(12);
        auto bar = std::make_shared<ZEUIRainbowBar>();
        bar->setFrame({0, 0, kQuick * 90.0, kHeight});
        bar->appearance().font = font;
        for (int n = 0; n < 7; ++n) {
            // With n from 0 to 6 the red part runs from 0 to 240 and the blue from 200 down to 80,
            // so both stay within 0 to 255.
            bar->itemback[n] = platform::Color::fromRGB255(40 * n, 80, 200 - 20 * n);
            bar->itemfore[n] = platform::Color::whiteColor();
        }
        bar->setDataSource(source);
        bar->onInitialize();
        if (bar->buttons().size() != size_t(kQuick)) {
            state.SkipWithError("the bar did not build every row");
            return;
        }
        platform::Bitmap bitmap(static_cast<int>(kQuick * 90), static_cast<int>(kHeight));
        platform::GraphicsContext ctx(bitmap);
        // Same clip and shift as in drawAll(), but with the painting passed in, so each side can
        // bring its own way to paint a layer.
        auto drawLayers = [&](const std::vector<std::shared_ptr<platform::Layer>>& layers, auto&& draw) {
            for (const auto& l : layers) {
                const platform::Rect f = l->frame();
                ctx.save();
                ctx.clipToRect(f);
                ctx.translate(f.x(), f.y());
                draw(*l);
                ctx.restore();
            }
        };
        auto built = [&] {
            // The old layers come off first, while buttons() still lists them; the list is read
            // again for drawing after the rebuild.
            for (const auto& b : bar->buttons()) b->removeFromSuperlayer();
            bar->rainBowBarFromDataSource(source);
            bar->createButtonLayer();
            bar->layoutBar();
            drawLayers(bar->buttons(), [&](platform::Layer& l) {
                drawRainbowLayer(ctx, l.bounds(), bar->typeForDraw(l), bar->findDrawInfo(l));
            });
        };
        auto root = platform::Layer::layer();
        // Used for both measuring and drawing, so the measured width fits the text that is drawn.
        platform::TextAttributes attrs;
        attrs.font = font;
        attrs.foreground = platform::Color::whiteColor();
        attrs.paragraph.alignment = platform::TextAlignment::kCenter;
        attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
        auto plain = [&] {
            root->setSublayers({});
            std::vector<std::shared_ptr<platform::Layer>> layers;
            std::vector<std::string> texts;
            platform::LayerTransaction::begin();
            platform::LayerTransaction::setDisableActions(true);
            double x = 0;
            for (int i = 0; i < kQuick; ++i) {
                auto l = platform::Layer::layer();
                texts.push_back(std::to_string(60 + i) + " " + labelOf(i));
                // The frames touch: a text 51 wide gives a layer of 60, and the next one starts at
                // 60.
                const double w = platform::AttributedString(texts.back(), attrs).size().width + 9;
                l->setFrame({x, 0, w, kHeight});
                x += w;
                root->addSublayer(l);
                layers.push_back(std::move(l));
            }
            platform::LayerTransaction::commit();
            // Walks texts in step with layers, which works because both were filled in the same
            // loop and drawLayers() keeps their order.
            size_t i = 0;
            drawLayers(layers, [&](platform::Layer& l) {
                // The same picture: a clipped rounded fill with its border, then the text.
                const auto path = platform::BezierPath::roundedRect(l.bounds(), 2, 2);
                ctx.setFillColor(platform::Color::fromRGB255(40, 80, 200));
                ctx.setStrokeColor(platform::Color::fromRGB255(40, 80, 200));
                // The clip lasts until the ctx.restore() in drawLayers(), so it does not reach the
                // next layer.
                ctx.clipToPath(path);
                ctx.fillPath(path);
                ctx.strokePath(path);
                platform::AttributedString(texts[i++], attrs).drawInRect(ctx, l.bounds());
            });
        };
        for (auto _ : state) {
            bench::Ratio r = bench::Measure(built, plain, 9, 0.2);
            bench::Report("a 60-button quick-command bar built from its rows, laid out and drawn",
                          "the same 60 button layers placed and drawn plainly", r, bench::AtMost(1.5));
        }
    }
}
BENCHMARK(BM_BuildLayOutAndDrawAQuickCommandBar)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace toolbars
