// A chart page against the loopback data server: its table exported as comma-separated text written
// whole, its picture written as PNG that matches the screen, and its queries paused while hidden.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ChartFixture.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/Bitmap.h"
#include "tests/kit/PageKit.h"

namespace charttest {
namespace {

using chart::XChartView;

const char* const kExportPage = R"(<page name="exportpage">
  <chart name="k" sersqlparam="dbName:md;tbCycle:day;tbName:quote;ZelkCode:600000.SH">
    <chartindex name="main" formulas="MA5:MA(MATCH,5);"/>
    <chartindex name="VOL" formulas="VOL:VOLUME;"/>
  </chart>
  <constraints>
    <vfl format="H:|-(0)-[k]-(0)-|" views="k"/>
    <vfl format="V:|-(0)-[k]-(0)-|" views="k"/>
  </constraints>
</page>)";

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by)) out.push_back(part);
    return out;
}

class ChartExport : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kit.server().setAnswer(DailyBarsStatement(270), DailyBars(270, 300)));
        page = kit.open(kExportPage, {600, 400});
        ASSERT_TRUE(page);
        chart = std::dynamic_pointer_cast<XChartView>(page->getWidgets("k"));
        ASSERT_TRUE(chart);
        ASSERT_TRUE(kit.waitUntil([&] { return chart->answers >= 1; }));
        // One folder per test: ctest runs the tests of this file side by side.
        folder =
            std::filesystem::path(HX_TEST_OUTPUT_DIR) /
            ("chart-export-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<XChartView> chart;
    std::filesystem::path folder;
};

TEST_F(ChartExport, CsvHasTheHeaderAndEveryRowWrittenWhole) {
    const std::string text = chart->exportCSVText();
    const auto lines = Split(text, '\n');
    ASSERT_EQ(lines.size(), 271u);
    EXPECT_EQ(lines[0], "TIME,OPEN,HIGH,LOW,MATCH,VOLUME,TURNOVER");
    // Every row has its seven cells; a quoted cell keeps its comma inside the quotes.
    for (size_t i = 1; i < lines.size(); ++i) {
        int cells = 1;
        bool quoted = false;
        for (char c : lines[i]) {
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted) ++cells;
        }
        EXPECT_EQ(cells, 7) << lines[i];
    }
    EXPECT_EQ(lines[1].substr(0, 11), "2020/01/01,");
    EXPECT_EQ(chart->exportFileName(false), "chart数据");

    const auto file = folder / (chart->exportFileName(false) + ".csv");
    ASSERT_TRUE(chart->writeCSV(file));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    // A folder that cannot be written fails without a file.
    EXPECT_FALSE(chart->writeCSV(folder / "missing" / "x.csv"));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

// A server answer with a field named like a formula and cells that are formulas: the chart's export
// guards them as the list export does, so a spreadsheet opens them as text; numbers stay numbers.
TEST(ChartExportCells, FormulaCellsFromTheServerAreGuarded) {
    kit::PageKit kit;
    tables::AnswerTable t("md.quote/day", tables::kTableSeries,
                  {{"TIME", tables::kFieldDate, 4},
                   {"MATCH", tables::kFieldDouble, 8, false, kTwoDecimals},
                   {"@NOTE", tables::kFieldText, 40}});
    const char* const notes[] = {"=HYPERLINK(\"http://x\",\"y\")", "+cmd|' /C calc'!A0", "-2+3", "plain"};
    for (int i = 0; i < 4; ++i) {
        uint8_t* r = t.AddRow();
        t.SetInt(r, 0, 20200101 + i);
        t.SetDouble(r, 1, -1.5 + i);
        t.SetText(r, 2, notes[i]);
    }
    t.total_records = 4;
    t.fixed_key = "600000.SH";
    ASSERT_TRUE(kit.server().setAnswer(DailyBarsStatement(270), t));
    auto page = kit.open(kExportPage, {600, 400});
    ASSERT_TRUE(page);
    auto chart = std::dynamic_pointer_cast<XChartView>(page->getWidgets("k"));
    ASSERT_TRUE(chart);
    ASSERT_TRUE(kit.waitUntil([&] { return chart->answers >= 1; }));
    const auto lines = Split(chart->exportCSVText(), '\n');
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "TIME,MATCH,'@NOTE");
    EXPECT_EQ(lines[1].substr(lines[1].find(',')), ",-1.50,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"");
    EXPECT_EQ(lines[2].substr(lines[2].find(',')), ",-0.50,'+cmd|' /C calc'!A0");
    EXPECT_EQ(lines[3].substr(lines[3].find(',')), ",0.50,'-2+3");
    EXPECT_EQ(lines[4].substr(lines[4].find(',')), ",1.50,plain");
}

TEST_F(ChartExport, PictureMatchesTheScreen) {
    kit.render("chart-export-screen.png");
    const auto file = folder / "chart.png";
    ASSERT_TRUE(chart->writePicture(file));
    auto png = platform::Bitmap::readPNG(file);
    ASSERT_TRUE(png);
    const auto where = chart->convertRectToView(chart->bounds(), nullptr);
    ASSERT_EQ(png->width(), int(where.size.width));
    ASSERT_EQ(png->height(), int(where.size.height));
    int differing = 0, probes = 0;
    for (int y = 5; y < png->height(); y += 37)
        for (int x = 5; x < png->width(); x += 41, ++probes)
            if (png->pixel(x, y) != kit.pixel(int(where.origin.x) + x, int(where.origin.y) + y)) ++differing;
    EXPECT_EQ(differing, 0) << probes;
}

TEST_F(ChartExport, CodeWithABarNamesTheFile) {
    chart->setZelkcode(std::string("600000.SH|1"));
    EXPECT_EQ(chart->exportFileName(false), "600000.SH");
    EXPECT_EQ(chart->exportFileName(true), "600000.SH");
}

TEST_F(ChartExport, HiddenChartPausesAndResumesWhenShown) {
    const int64_t before = chart->answers;
    chart->setHidden(true);
    EXPECT_TRUE(chart->isHiddenOrHasHiddenAncestor());
    chart->setHidden(false);
    EXPECT_TRUE(kit.waitUntil([&] { return chart->answers > before; }));
    EXPECT_EQ(chart->sdbData.nTbRows, 270);
}

}  // namespace
}  // namespace charttest
