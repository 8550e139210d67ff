/*
 * Checks the market configuration: markets, page groups, button texts and folders read from XML,
 * lookup by security code, and queries sent through an engine. The fixture installs a path
 * resolver before loading, because the loader finds its settings folder through it, and removes it
 * afterwards. The configuration is a single object that outlives a test, so the file is loaded
 * again before the next one; that replaces the markets but keeps button texts and folder names.
 * The query test puts its own manager in place, which makes and owns the engine.
 */
#include "widgets/ZEMarketInfo.h"

#include <gtest/gtest.h>


#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/SDBQueryEngineHost.h"
#include "tests/kit/StandIn.h"

namespace widgets {
namespace {

class MarketInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ZEMarketInfo::setPathResolver([](std::string_view key) -> std::string {
            if (key == "settingFolderPath") return HX_SOURCE_DIR "/tests/widgets/data";
            if (key == "currentUsersPath") return "/users/demo";
            // Other keys resolve to an empty path.
            return {};
        });
        info.loadMarketInfoFile();
    }
    void TearDown() override { ZEMarketInfo::setPathResolver(nullptr); }
    ZEMarketInfo& info = ZEMarketInfo::getInstance();
};

TEST_F(MarketInfoTest, MarketsAndTheirPagesFromTheFile) {
    const auto& markets = info.getMarketItems();
    ASSERT_EQ(markets.size(), 4u);  // in file order; an element without attributes is an empty market
    EXPECT_EQ(markets[0]->ID, "1");
    EXPECT_EQ(markets[0]->desc, "上证A股");
    EXPECT_EQ(markets[0]->indexcode, "000001.SH");
    EXPECT_EQ(markets[0]->defaultsector, "sh_a");
    EXPECT_EQ(markets[2]->name, "");
    EXPECT_EQ(markets[3]->ID, "3");
    // One page configuration per <page>, shared; its attribute names match in any case.
    EXPECT_EQ(markets[0]->PageItem, markets[2]->PageItem);
    // Markets 0 and 2 point to the same page object, so the comparison is by identity; market 3
    // belongs to another group.
    EXPECT_NE(markets[0]->PageItem, markets[3]->PageItem);
    const ZEPageItem& stock = *markets[0]->PageItem;
    EXPECT_EQ(stock.handicaptype, "stock");
    EXPECT_EQ(stock.toolbarsdbname, "stock_toolbar_sdb");
    EXPECT_EQ(stock.showbutton, "minute,kline,f10");
    const std::map<std::string, std::string> f5 = {{"kline", "stock_kline.xml"}, {"minute", "stock_minute.xml"}};
    EXPECT_EQ(stock.f5filename, f5);  // "bad" and "deal:a:b" do not split into two
    EXPECT_EQ(info.f5PageFolder(), "f5pages");
}

TEST_F(MarketInfoTest, MarketOfASecurityCodeAndType) {
    struct Case {
        const char* key;
        const char* id;  // nullptr: nothing
        bool found;
    };
    // A key is "code.exchange|type". "AAPL.O|B" matches no market and falls back to market 1 with
    // found set to false. A code with no dot or with two gives no market and leaves found as it
    // was.
    const Case cases[] = {
        {"600000.SH|A", "1", true}, {"000001.SZ|A", "2", true}, {"000001.SH|I", "3", true},
        {"AAPL.O|B", "1", false},   {"000001|A", nullptr, true}, {"a.b.c|A", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Starts as true, so a lookup that wrote false on a malformed key would be noticed.
        bool found = true;  // untouched when nothing is found
        auto market = info.getMarketItemByCodeWithResult(c.key, &found);
        EXPECT_EQ(market ? market->ID : "(none)", c.id ? c.id : "(none)");
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(MarketInfoTest, PageFilesAndButtons) {
    auto sh = info.getMarketItemByCode("600000.SH|A");
    auto index = info.getMarketItemByCode("000001.SH|I");
    // The path is the user folder, the F5 folder and the file the group lists for the page type; 1
    // picks "minute" and 2 picks "kline".
    EXPECT_EQ(info.getF5PageUrl(sh, 1), "/users/demo/f5pages/stock_minute.xml");
    EXPECT_EQ(info.getF5PageUrl(sh, 2), "/users/demo/f5pages/stock_kline.xml");
    EXPECT_EQ(info.getF5PageUrl(sh, 3), "");   // no F5 page for the type
    EXPECT_EQ(info.getF5PageUrl(sh, 7), "");   // a key the group does not list
    EXPECT_EQ(info.getF5PageUrl(nullptr, 1), "");
    EXPECT_EQ(info.getF5PageUrl(index, 1), "/users/demo/f5pages/index_minute.xml");
    EXPECT_EQ(info.getF9PageUrl(sh), "/users/demo/f9pages/stock_f9.xml");
    EXPECT_EQ(info.getF9PageUrl(nullptr), "");
    EXPECT_EQ(info.getSecurityPage(), "/users/demo/f5pages/securitypage.xml");
    EXPECT_EQ(info.getButtonDes("f10"), "公司资料");
    EXPECT_EQ(info.getButtonDes("kline"), "kline");  // an empty description is not kept
    EXPECT_EQ(info.getButtonDes("nosuch"), "nosuch");
}

TEST_F(MarketInfoTest, ReloadReplacesMarketsKeepsButtonsAndFolders) {
    // This text has neither an "f10" button nor folder names, so finding them below means they
    // survived from the file loaded in SetUp.
    info.loadMarketInfoXML(R"(<m><page><market name="HK|H"/></page><button><b name="x" description="新"/></button></m>)");
    ASSERT_EQ(info.getMarketItems().size(), 1u);
    EXPECT_EQ(info.getButtonDes("f10"), "公司资料");
    EXPECT_EQ(info.getButtonDes("x"), "新");
    EXPECT_EQ(info.f9PageFolder(), "f9pages");
    // Text that does not parse still empties the market list, so lookups return null instead of
    // markets from the previous load.
    info.loadMarketInfoXML("<not xml");
    EXPECT_TRUE(info.getMarketItems().empty());
    EXPECT_EQ(info.getMarketItemByCode("600000.SH|A"), nullptr);
    // Points the loader at a folder without a file; the markets stay empty and the folder names
    // keep their earlier values.
    ZEMarketInfo::setPathResolver([](std::string_view) { return std::string("/nonexistent"); });
    info.loadMarketInfoFile();
    EXPECT_TRUE(info.getMarketItems().empty());
    EXPECT_EQ(info.f5PageFolder(), "f5pages");
}

// The connection manager as the market configuration sees it: it makes and owns the engines.
class EngineHost : public connection::SDBQueryEngineHost {
  public:
    int64_t getConnectStatus() override { return 0; }
    int64_t commitQuery(connection::SDBQueryEngine&, int64_t*) override { return 0; }
    std::string* getQueryLogBuffer() override { return nullptr; }
    std::string* getReceiveLogBuffer() override { return nullptr; }
    void writeLog(const std::string&) override {}
    std::string getUserID() override { return "demo"; }
    std::shared_ptr<connection::SDBQueryEngine> createQueryEngine(const std::string& name,
                                                                  const std::string& remark) override {
        // Noted as "name/remark", so "MarketInfo/" in the test means an empty remark.
        made.push_back(name + "/" + remark);
        engines.push_back(connection::SDBQueryEngine::initWithName(name, remark));
        return engines.back();
    }
    std::vector<std::string> made;
    // The strong references that keep the engines alive; clearing this plays the manager dropping
    // them.
    std::vector<std::shared_ptr<connection::SDBQueryEngine>> engines;

  private:
    // Makes this object the current manager for as long as it lives. Declared last, it is
    // destroyed first, so the manager is withdrawn before the engine list goes.
    kit::StandIn<connection::SDBQueryEngineHost> standIn_{this};
};

TEST_F(MarketInfoTest, QueriesGoToOneEngineMadeOnTheFirstQuery) {
    // Ensures there is no manager at first, whatever was installed before. The host declared
    // further down then takes its place and is withdrawn before this one.
    kit::StandIn<connection::SDBQueryEngineHost> noManager(nullptr);
    EXPECT_EQ(info.createQuery("none", "", nullptr), 0);  // no connection manager yet
    EXPECT_EQ(info.getQueryWithIndex(0), nullptr);
    EngineHost host;
    int32_t first = info.createQuery("market_sdb", "markets", nullptr);
    int32_t second = info.createQuery("sector_sdb", "sectors", nullptr);
    EXPECT_NE(first, second);
    // Two queries but one entry, so the second query reused the engine made for the first.
    EXPECT_EQ(host.made, std::vector<std::string>{"MarketInfo/"});
    auto packet = info.getQueryWithName("sector_sdb");
    ASSERT_TRUE(packet);
    EXPECT_EQ(info.getQueryWithIndex(second), packet);
    EXPECT_TRUE(info.removeQuery(packet.get()));  // marked; the next commit drops it
    host.engines.clear();  // the manager dropped the engine: the configuration holds it weakly
    EXPECT_EQ(info.getQueryWithName("market_sdb"), nullptr);
}

}  // namespace
}  // namespace widgets
