// The library's watch-list page against the loopback data server: codes added through the list's
// code-search edit and a row moved by the list both reach the user's watch-list table in the new
// order, the list shows that order, and the table survives a server restart. The page is rendered.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "DataServer.h"
#include "LoginStore.h"
#include "controls/ZEUIEdit.h"
#include "controls/ZEUIUserStockReportView.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "data/ZEDataValue.h"
#include "data/ZEUserStock.h"
#include "market/UserTables.h"
#include "page/ZEUIPage.h"
#include "platform/ui/Window.h"
#include "tables/TableRecords.h"
#include "tests/kit/PageKit.h"

namespace controls {
namespace {

const std::string kUser = std::to_string(dataserver::LoginStore::kDemoUserId);

std::string watchListPage() {
    std::ifstream in(HX_SOURCE_DIR "/pages/etc/pages/monitor_06/monitor_06.xml", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WatchListPage : public ::testing::Test {
  protected:
    void SetUp() override {
        page = kit.load(watchListPage(), "pages/monitor_06/monitor_06.xml");
        ASSERT_TRUE(page);
        list = std::dynamic_pointer_cast<ZEUIUserStockReportView>(page->getWidgets("userstock"));
        ASSERT_TRUE(list);
        kit.show(page, {640, 360});
        ASSERT_TRUE(kit.waitUntil([&] { return list->sectorValid() && answered(); })) << "no sectors or rows";
    }
    void TearDown() override {
        if (page) kit.close(page);
    }
    bool answered() {
        auto p = list->getFirstProvider();
        return p && p->updateState() != 0;
    }
    // The codes in the user's main sector as the server keeps them.
    std::vector<std::string> stored() {
        dataserver::MarketResult r =
            kit.server().userTables()->select("userdb.user/watchlist/stocks", {kUser, "defaultmywatchlist"});
        std::vector<std::string> codes;
        const int at = r.fieldIndex("zelkcode");
        for (const auto& row : r.rows)
            if (at >= 0 && static_cast<size_t>(at) < row.size())
                if (const auto* s = std::get_if<std::string>(&row[static_cast<size_t>(at)]))
                    codes.push_back(*s);
        return codes;
    }
    std::vector<std::string> shown() {
        std::vector<std::string> codes;
        for (int64_t r = 0; list->dataSource && r < list->numberOfRows(); ++r)
            codes.push_back(list->dataSource->getFieldValueByName("zelkcode", r));
        return codes;
    }
    void reopen() {
        kit.close(page);
        SetUp();
    }
    // The setter button's road: the edit opens after the last row, the code is entered, the edit ends.
    void add(const std::string& code) {
        list->doShowSetterDialog();
        ASSERT_FALSE(list->editSpirit().isHidden());
        list->editSpirit().setEditContent(code);
        list->editDidEndEditing(list->editSpirit());
    }

    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<ZEUIUserStockReportView> list;
};

// The toolbar's rows as "name label showClose data".
std::vector<std::string> toolbarRows(widgets::ZEUIView& toolbar) {
    std::vector<std::string> out;
    auto set = toolbar.dataSet();
    for (int64_t r = 0; set && r < static_cast<int64_t>(set->recordCount()); ++r) {
        std::string line;
        for (const char* f : {"name", "label", "showClose", "data"})
            line += (line.empty() ? "" : " ") +
                    data::ZEDataValue::stringWithCellData(set->valueForName(f, r)).stringValue();
        out.push_back(line);
    }
    return out;
}

TEST_F(WatchListPage, TheSectorsGoOnTheToolbarOnceEach) {
    auto toolbar = std::dynamic_pointer_cast<widgets::ZEUIView>(page->getWidgets("sectors"));
    ASSERT_TRUE(toolbar && toolbar->dataSet());
    // The main sector fills the waiting row; a second pass adds nothing.
    const std::vector<std::string> main{"button01 我的自选股 NO 'defaultmywatchlist'"};
    list->doResetToolbar(*toolbar);
    list->doResetToolbar(*toolbar);
    EXPECT_EQ(toolbarRows(*toolbar), main);
    EXPECT_EQ(toolbar->valueForKey("currentdata").stringValue(), "'defaultmywatchlist'");

    // Other sectors are appended in the user's order, each once.
    std::vector<std::shared_ptr<data::ZESectorInfo>> sectors;
    for (auto [id, name] :
         {std::pair{"'defaultmywatchlist'", "我的自选股"}, {"'12'", "科技"}, {"'7'", "银行"}}) {
        auto s = std::make_shared<data::ZESectorInfo>();
        s->sectorID = id;
        s->sectorName = name;
        sectors.push_back(s);
    }
    ZEUIUserStockReportView::resetToolbar(*toolbar->dataSet(), *toolbar, sectors);
    ZEUIUserStockReportView::resetToolbar(*toolbar->dataSet(), *toolbar, sectors);
    EXPECT_EQ(toolbarRows(*toolbar),
              (std::vector<std::string>{"button01 我的自选股 NO 'defaultmywatchlist'",
                                        "button02 科技 YES '12'", "button03 银行 YES '7'"}));
    kit.render("watch_list_toolbar.png");
}

TEST_F(WatchListPage, AddedCodesAndAMovedRowReachTheTableAndSurviveARestart) {
    using Codes = std::vector<std::string>;
    EXPECT_TRUE(shown().empty());
    // Each code goes in after the rows the list shows (none yet), so each lands on top.
    for (const char* code : {"600000.SH", "000001.SZ", "600001.SH"}) add(code);
    const Codes added{"600001.SH", "000001.SZ", "600000.SH"};
    ASSERT_TRUE(kit.waitUntil([&] { return stored() == added; })) << ::testing::PrintToString(stored());
    // A text without a dot is dropped and changes nothing.
    add("600002");
    EXPECT_EQ(stored(), added);

    reopen();
    ASSERT_TRUE(kit.waitUntil([&] { return shown() == added; })) << ::testing::PrintToString(shown());
    EXPECT_NE(list->dataSource->getFieldValueByName("name", 0), "") << "names come from the market";
    const double price = list->getFirstProvider()->getDoubleValueAtRow(list->getFirstProvider()->firstRow(), "match");
    EXPECT_TRUE(price > 0.5 && price < 10000) << price;
    // The last row dragged to the top.
    list->setCursorrow(2);
    list->moveToRow(*list, 0);
    const Codes moved{"600000.SH", "600001.SH", "000001.SZ"};
    ASSERT_TRUE(kit.waitUntil([&] { return stored() == moved; })) << ::testing::PrintToString(stored());

    reopen();
    ASSERT_TRUE(kit.waitUntil([&] { return shown() == moved; })) << ::testing::PrintToString(shown());
    kit.render("watch_list_page.png");

    kit.loopback().stop();
    std::string error;
    ASSERT_TRUE(kit.loopback().start(error)) << error;
    EXPECT_EQ(stored(), moved);
}

// The list follows its own writes without being opened again: the same statement is not sent twice,
// so the server brings the open query up to date once the table changed.
TEST_F(WatchListPage, TheListShowsItsInsertsAndMovesAtOnce) {
    using Codes = std::vector<std::string>;
    const Codes steps[] = {{"600000.SH"}, {"600000.SH", "000001.SZ"}};
    for (const Codes& codes : steps) {
        add(codes.back());
        ASSERT_TRUE(kit.waitUntil([&] { return shown() == codes; })) << ::testing::PrintToString(shown());
        EXPECT_EQ(stored(), codes);
    }
    list->setCursorrow(1);
    list->moveToRow(*list, 0);
    const Codes moved{"000001.SZ", "600000.SH"};
    ASSERT_TRUE(kit.waitUntil([&] { return shown() == moved; })) << ::testing::PrintToString(shown());
    EXPECT_EQ(stored(), moved);
}

}  // namespace
}  // namespace controls
