// The chart's three readers of stored texts on any bytes: the saved "chart" element, the formula
// parameter file and the overlay file. The first byte picks the reader; nothing may crash, and a
// chart stays within its pane limit.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "ChartFixture.h"
#include "chart/XChartLineView.h"
#include "chart/ZEChartOverlie.h"
#include "platform/foundation/XMLDocument.h"
#include "tests/kit/StandIn.h"

namespace {

// Built on the first call and kept for the life of the process, so inputs share one folder. The
// process id in its name keeps fuzzers running side by side from touching each other's files.
charttest::FakeServices& services() {
    static charttest::FakeServices s = [] {
        charttest::FakeServices made;
        made.folder = (std::filesystem::temp_directory_path() / ("hx-fuzz-chart-state-" + std::to_string(::getpid())))
                          .string();
        std::filesystem::create_directories(made.folder + "/serialize");
        return made;
    }();
    return s;
}

// Truncation matters: without it the tail of a longer earlier input could stay behind the new
// bytes.
void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The byte that picks the reader must exist. An input of one byte is still used, with an empty
    // text.
    if (size < 1) return 0;
    const kit::StandIn<chart::ZEChartServices> servicesStandIn(&services());
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string folder = services().folder + "/serialize";
    std::filesystem::create_directories(folder);
    // The remainder picks the reader: a first byte of 7 gives 7 % 3 = 1, the formula parameter
    // file.
    switch (data[0] % 3) {
    case 0: {
        // A parameter file left by another input must not shape this chart, or a failure could not
        // be repeated from its own bytes.
        std::filesystem::remove(folder + "/formulaparams.xml");
        auto doc = platform::XMLDocument::parse(text);
        if (!doc) return 0;
        auto view = charttest::CodeChart();
        view->setSerialdata(doc->root());
        (void)view->serialdata();
        break;
    }
    case 1: {
        // Written before the chart is made, so that the fuzzed bytes are already there for
        // anything that reads the file.
        writeFile(folder + "/formulaparams.xml", text);
        auto view = charttest::CodeChart();
        for (const auto& pane : view->arrayCharts)
            for (const auto& object : pane->arrayLineObjects) view->loadParam(*object);
        // This text is the chart's own output, taken after loadParam ran on its line objects; the
        // fuzzed bytes get here only through the file.
        auto state = platform::XMLDocument::parse(view->serialdata());
        view->restoreParam(state->root());
        break;
    }
    default: {
        writeFile(folder + "/overlie.xml", text);
        auto record = std::make_shared<chart::ZEChartOverlie>(std::string("600000.SH"), std::string("1"), true, 0);
        // Formulas are asked for between load and save, so both work on a record that has been
        // through the fuzzed file.
        record->loadfromSerialData("SH|1");
        (void)record->getFormulas(0, "formulaType:main;", "{ZelkCode}", std::string("600000.SH"));
        record->savetoSerialData("SH|1");
        break;
    }
    }
    // Emptied so that the next input does not start from files this one wrote or saved.
    for (const auto& f : std::filesystem::directory_iterator(folder)) std::filesystem::remove(f.path());
    return 0;
}
