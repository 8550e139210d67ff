// Switching the F5 security page between two securities whose view page is cached (type given, the
// view file local: code change, view request, file answer, the cached view shown again with the new
// code) against showing the same cached view page alone through the inner host, in rounds of both
// sides alternating in blocks, each run followed by the same settling. Goal: at most 1.3 times the
// view alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/PanelPage.h"
#include "bench/Ratio.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEUIInnerBrowser.h"
#include "browser/ZEUISecurityPage.h"
#include "containers/PinToEdges.h"
#include "frame/StartUp.h"
#include "page/ZELayoutLoader.h"
#include "platform/RunLoop.h"
#include "platform/ui/Window.h"
#include "shell/ShellPaths.h"
#include "widgets/ZEMarketInfo.h"
#include "widgets/ZESerialize.h"

namespace fs = std::filesystem;

namespace {

struct Setup {
    fs::path folder = fs::temp_directory_path() / ("bench_security_" + std::to_string(::getpid()));
    std::unique_ptr<frame::StartUp> startUp;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<browser::ZEUISecurityPage> page;
    std::string view;

    Setup() {
        fs::create_directories(folder);
        frame::StartUpOptions options;
        options.dataFolder = folder / "data";
        options.windows = frame::StartUpOptions::Windows::Headless;
        options.applicationLog = false;
        startUp = std::make_unique<frame::StartUp>(std::move(options));
        const fs::path f5 = shell::userFolder() / "etc/pages/f5";
        fs::create_directories(f5);
        // A realistic view: 300 small widgets.
        std::ofstream(f5 / "minute.xml") << bench::PanelPage("name=\"f5minute\"", 30, 9, "view", false);
        std::ofstream(f5 / "securitypage.xml")
            << "<securitypage name=\"securitypage\"><label name=\"pagecaption\"/><iframe name=\"inner_browser\"/>"
               "<constraints><vfl format=\"H:|-(0)-[inner_browser]-(0)-|\" views=\"inner_browser\"/>"
               "<vfl format=\"V:|-(24)-[inner_browser]-(0)-|\" views=\"inner_browser\"/></constraints></securitypage>";
        widgets::ZEMarketInfo::getInstance().loadMarketInfoXML(
            "<marketinfo><pageurls><f5folder>etc/pages/f5</f5folder></pageurls>"
            "<page f5filename=\"minute:minute.xml\"><market name=\"SH|EQA\"/></page></marketinfo>");
        view = (f5 / "minute.xml").string();
        // Both files known to the page library as current: the request is answered from the disk.
        browser::ZEFileManager::defaultZeFileManager().addFileMD5Info(view);
        window = platform::Window::create(platform::Rect(0, 0, 800, 620));
        window->orderFront();
        page = std::dynamic_pointer_cast<browser::ZEUISecurityPage>(
            page::ZELayoutLoader::defaultLayoutLoader().loadPage((f5 / "securitypage.xml").string(), ""));
        if (!page) return;
        window->contentView()->addSubview(page);
        containers::pinToEdges(*window->contentView(), page);
        auto inner = page->getInnerBrowser();
        const std::string path = inner ? inner->serializeFilePath(view) : std::string();
        if (!path.empty()) {
            const std::string state = widgets::ZESerialize::switchFilePath(path);
            fs::create_directories(fs::path(state).parent_path());
            std::ofstream(state) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<page/>\n";
            browser::ZEFileManager::defaultZeFileManager().addFileMD5Info(state);
        }
    }
    ~Setup() {
        if (page) page->closePage();
        page.reset();
        window->close();
        window.reset();
        startUp.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // The inner host shows the view for the code.
    bool showing(const std::string& code) {
        auto inner = page->getInnerPage();
        return inner && inner->zelkcode() == code;
    }
};

void BM_SecuritySwitchVsCachedViewAlone(benchmark::State& state) {
    Setup setup;
    if (!setup.page) return state.SkipWithError("the security page did not load");
    const std::string codes[] = {"600000.SH", "600001.SH"};
    int turn = 0;
    bool shown = true;
    auto settle = [] { platform::RunLoop::main().runUntilIdle(); };
    auto viaPage = [&] {
        const std::string& code = codes[turn++ % 2];
        setup.page->setZelkcodeWithType(code, std::string("EQA"));
        if (!setup.showing(code)) platform::RunLoop::main().runUntil([&] { return setup.showing(code); }, 2000);
        shown = shown && setup.showing(code);
    };
    auto inner = setup.page->getInnerBrowser();
    auto viewAlone = [&] {
        const std::string& code = codes[turn++ % 2];
        inner->navigateCallBack(setup.view + "?ZelkCode=" + code + "&zelktype=EQA");
        shown = shown && setup.showing(code);
    };
    // Rounds of 160 runs a side, alternating in blocks of 2: one disturbed run of a tenth of a
    // millisecond moves its round by a hundredth at most, and the settling (which draws what the run
    // changed, ten times the run's time) does not part the two sides' moments. Blocks of an even count
    // keep every run of either side a change of code (the page's and the view's), as the turns
    // alternate.
    constexpr int kRounds = 11, kRuns = 160;
    bench::Rounds rounds;
    for (auto _ : state) {
        bench::MeasureRounds(viaPage, settle, viewAlone, settle, 4, 1);  // warms both roads
        rounds = bench::MeasureRounds(viaPage, settle, viewAlone, settle, kRuns, kRounds);
    }
    if (!shown) return state.SkipWithError("a switch did not show its view");
    const bench::Ratio ratio = bench::RatioOf(rounds);
    state.counters["switch_ms"] = bench::Median(rounds.figure) * 1000;
    state.counters["view_alone_ms"] = bench::Median(rounds.reference) * 1000;
    state.counters["ratio"] = ratio.median;
    bench::Report("F5 page switching between two securities with the view cached (request, answer, show)",
                  "the cached view page shown alone through the inner host", ratio, bench::AtMost(1.3));
}
BENCHMARK(BM_SecuritySwitchVsCachedViewAlone)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
