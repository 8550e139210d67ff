// The data panel on a stand-in dock panel: cells made from answers (placed, matched by field name,
// kept when a field leaves), the panel size, the scroll wrapper, counters looked up per drawing, and
// against the loopback data server the values following a command with another code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../xbase/XBaseTestViews.h"
#include "FakeAnswerClient.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "xbase/XActionPacket.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XPanelView.h"

namespace xviewstest {
namespace {

using platform::Rect;
using xviews::XPanelDataCell;
using xviews::XPanelView;

class Panel : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::PageKitOptions options;
        options.stocks = 20;
        kit = std::make_unique<kit::PageKit>(options);
        dock = std::make_shared<xbasetest::StandInDock>();
        dock->setFrame(Rect(0, 0, 640, 480));
        panel = std::make_shared<XPanelView>();
        dock->place(panel, "panel");
        panel->setFrame(Rect(0, 0, 300, 200));
        panel->initSql();
        // The tests dereference this packet without checking it, so a failure here has to be
        // fatal: googletest then skips the test body but still runs TearDown.
        ASSERT_TRUE(panel->getMainQueryPacket());
    }
    void TearDown() override {
        if (window) window->close();
        panel->destroy();
        panel.reset();
        dock.reset();
        kit.reset();
    }
    // Four fields, one row: a code, a name with an alias, a price and a volume.
    static void quoteRow(FakeAnswerClient& answer, const std::string& code, double price, int64_t volume,
                         bool withVolume = true) {
        // Values are written by field index, so the optional volume comes last: leaving it out
        // keeps indexes 0 to 2 unchanged.
        answer.addField("zelkcode", 82, 16, 0, true);
        // The explicit length carries the embedded NUL: 4 bytes of name, 1 NUL and 6 bytes of
        // UTF-8 alias make 11. Without it the string would end at "name" and the alias would be
        // lost.
        answer.addField(std::string("name\0名称", 11), 82, 32);
        answer.addField("match", 66, 8, 2);
        if (withVolume) answer.addField("volume", 39, 8, 0);
        uint8_t* row = answer.addRow();
        answer.putText(row, 0, code);
        answer.putText(row, 1, "浦发银行");
        answer.put(row, 2, price);
        if (withVolume) answer.put(row, 3, volume);
    }
    // Hands the answer to the panel without the server. The group holds a pointer to the answer
    // and lives on this stack frame, so both steps run before it goes out of scope.
    void deliver(FakeAnswerClient& answer) {
        OneQueryGroup group(&answer);
        auto query = panel->getMainQueryPacket();
        query->doReceive(&group, nullptr, 0);
        query->doQuery();
    }
    // Keeps the order of arrayObjects and skips objects of other types; a panel with no array yet
    // gives an empty list. An index here matches one in arrayObjects only while data cells are all
    // it holds.
    std::vector<std::shared_ptr<XPanelDataCell>> cells() const {
        std::vector<std::shared_ptr<XPanelDataCell>> out;
        if (panel->arrayObjects)
            for (const auto& p : *panel->arrayObjects)
                if (auto c = std::dynamic_pointer_cast<XPanelDataCell>(p->object())) out.push_back(c);
        return out;
    }

    std::unique_ptr<kit::PageKit> kit;
    std::shared_ptr<xbasetest::StandInDock> dock;
    std::shared_ptr<XPanelView> panel;
    // Stays null except in the test that draws to a window, hence the check in TearDown.
    std::shared_ptr<platform::Window> window;
};

TEST_F(Panel, TheFirstAnswerPlacesOneCellPerFieldAndTheNextUpdatesThem) {
    FakeAnswerClient first;
    quoteRow(first, "600000.SH", 10.5, 1200);
    deliver(first);
    auto made = cells();
    ASSERT_EQ(made.size(), 4u);
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i]->rectCell, Rect(5, 5 + 20.0 * static_cast<double>(i), 200, 20)) << i;
        EXPECT_EQ((*panel->arrayObjects)[i]->rectFrame, made[i]->rectCell) << i;
        EXPECT_EQ(made[i]->splitX, 60);
    }
    // The last cell starts at y 65 and ends at 85, and the cells end at x 205; a margin of 8 gives
    // 213 by 93.
    EXPECT_EQ(panel->calcPanelSize(), Rect(0, 0, 213, 93));
    EXPECT_EQ(panel->rectPanel, Rect(0, 0, 213, 93));
    EXPECT_EQ(made[1]->tbField, "name");
    EXPECT_EQ(made[1]->cellItem->title, "名称") << "the caption is the display name";
    EXPECT_EQ((*panel->arrayObjects)[1]->stringObjectName, "name");
    EXPECT_EQ(made[0]->cellData->title, "600000.SH");
    EXPECT_EQ(made[2]->cellData->dataType, 66);

    FakeAnswerClient second;
    quoteRow(second, "600004.SH", 11.5, 1300);
    deliver(second);
    auto again = cells();
    ASSERT_EQ(again.size(), 4u) << "no new cells";
    // Compares pointers: the second answer must reuse the same cell objects, not build equal ones.
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], made[i]);
    EXPECT_EQ(again[0]->cellData->title, "600004.SH");
    // Only the start is compared, which leaves the number of decimals open.
    EXPECT_EQ(again[2]->cellData->title.rfind("11.5", 0), 0u) << again[2]->cellData->title;
}

TEST_F(Panel, ACellWhoseFieldLeftTheAnswerStaysAndReadsNoCounter) {
    FakeAnswerClient first;
    quoteRow(first, "600000.SH", 10.5, 1200);
    deliver(first);
    FakeAnswerClient second;
    quoteRow(second, "600000.SH", 10.75, 0, false);
    deliver(second);
    auto kept = cells();
    ASSERT_EQ(kept.size(), 4u);
    platform::Bitmap bitmap(300, 200);
    platform::GraphicsContext ctx(bitmap);
    {
        platform::GraphicsContext::Scope scope(ctx);
        // Counters are looked up during drawing, so the checks below need this pass after the
        // second answer.
        panel->drawRect(panel->bounds());
    }
    EXPECT_EQ(kept[3]->tbField, "volume");
    EXPECT_EQ(kept[3]->cellData->timerChangeCount(), nullptr);
    EXPECT_NE(kept[2]->cellData->timerChangeCount(), nullptr);
}

TEST_F(Panel, AnEmptyPanelAndTheScrollWrapper) {
    // With no cells only the margin of 8 remains on each axis.
    EXPECT_EQ(panel->calcPanelSize(), Rect(0, 0, 8, 8));
    auto wrapper = std::make_shared<xviews::XPanelScrollView>();
    wrapper->setFrame(Rect(0, 0, 300, 200));
    auto inner = wrapper->xPanelView();
    EXPECT_EQ(inner->frame().size, (platform::Size{300, 200})) << "never smaller than the wrapper";
    // Twenty fields make the panel taller than the wrapper.
    inner->initSql();
    // The answer is delivered by hand because deliver() addresses the fixture's panel, not the
    // wrapper's inner one.
    FakeAnswerClient tall;
    for (int i = 0; i < 20; ++i) tall.addField("f" + std::to_string(i), 66, 8);
    tall.addRow();
    OneQueryGroup group(&tall);
    inner->getMainQueryPacket()->doReceive(&group, nullptr, 0);
    inner->getMainQueryPacket()->doQuery();
    // The height follows the cells, 5 + 400 + 8 = 413, while the width stays at the wrapper's 300
    // because the cells need only 213.
    EXPECT_EQ(inner->frame().size, (platform::Size{300, 5 + 20 * 20 + 8}));
    // TearDown destroys only the fixture's panel, so this one is ended here.
    inner->destroy();
}

TEST_F(Panel, ValuesFollowTheServerAndACommandWithAnotherCode) {
    panel->getMainQueryPacket()->setStringSQL(
        std::string("qselect zelkcode, name, match, volume from {dbName}.{tbName} collect ('{ZelkCode}')"));
    panel->querySQL();
    // Gives an empty string while the cell does not exist, so it can be polled before the first
    // answer arrives.
    auto code = [&] {
        auto c = panel->cellForField("zelkcode");
        return c ? c->cellData->title : std::string();
    };
    ASSERT_TRUE(kit->waitUntil([&] { return code() == "600000.SH"; })) << code();
    EXPECT_EQ(cells().size(), 4u);
    EXPECT_EQ(panel->calcPanelSize(), Rect(0, 0, 213, 93));

    auto command = std::make_shared<xbase::ZEUICommandPacket>();
    // The target matches the placeholder in the query's collect clause, so the command's text
    // takes its place as the code.
    command->stringTarget = "ZelkCode";
    command->stringCommand = "600004.SH";
    panel->doCommand(command);
    ASSERT_TRUE(kit->waitUntil([&] { return code() == "600004.SH"; })) << code();
    EXPECT_EQ(cells().size(), 4u) << "the cells follow, none is added";

    window = platform::Window::create(Rect(0, 0, 640, 480), platform::kWindowStyleBorderless);
    window->contentView()->addSubview(dock);
    window->makeKeyAndOrderFront();
    const auto png = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "xviews-panel.png";
    std::filesystem::create_directories(png.parent_path());
    // Draws into the backing bitmap before its pixels are read.
    window->display();
    const platform::Bitmap* bitmap = &window->backingBitmap();
    ASSERT_TRUE(bitmap->writePNG(png));
    // The light scheme: white ground, a caption in the panel's black foreground.
    EXPECT_EQ(bitmap->pixel(250, 150) & 0xFFFFFFu, 0xFFFFFFu);
    bool dark = false;
    // Stays inside the first caption: the cell starts at (5, 5), is 20 high and splits at 60, so
    // the caption ends at x 65.
    for (int x = 7; x < 65 && !dark; ++x)
        for (int y = 8; y < 22 && !dark; ++y) dark = (bitmap->pixel(x, y) & 0xFF) < 80;
    EXPECT_TRUE(dark) << "the first caption";
}

}  // namespace
}  // namespace xviewstest
