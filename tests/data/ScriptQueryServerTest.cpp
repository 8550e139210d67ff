// Page scripts' own queries in the real script engine against the loopback data server, under both
// naming schemes of the bridge; and the shared template registry's providers.
#include <gtest/gtest.h>

#include "DataServer.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "data/ZEDataProvider.h"
#include "data/ZESDBManager.h"
#include "data/ZESQLDataSet.h"
#include "data/ZEScriptSDBAdapter.h"
#include "market/QueryExecutor.h"
#include "market/UserTables.h"
#include "platform/script/ScriptContext.h"
#include "tests/data/LoggedInServer.h"

namespace {

using platform::Value;

// Scripts run in a context with the bridge installed, their queries go to the loopback server, and
// answers arrive while runUntil turns the run loop. The tests then read script variables back
// through eval and number. Expected values come from execute, which asks the server's market store
// directly, so no stock code is fixed here. The server has to be up before a script queries it,
// and the adapter and context are released before it stops. The registry tests use the same server
// but make their providers without a script.
class ScriptQueryServer : public datatest::LoggedInServer {
  protected:
    void SetUp() override {
        LoggedInServer::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the setup would go on without a usable server.
        if (HasFatalFailure()) return;
        context = std::make_unique<platform::ScriptContext>();
        adapter = data::InstallScriptSDBAdapter(*context);
    }
    void TearDown() override {
        // Released in the reverse order of SetUp: the adapter before the context it was installed
        // in, and both before the server.
        adapter.reset();
        context.reset();
        LoggedInServer::TearDown();
    }
    // Callers wrap null and booleans in String(...), so the comparison is with the script's own
    // text for them.
    std::string eval(const std::string& script) { return context->evaluate(script).stringValue(); }
    int64_t number(const std::string& script) { return context->evaluate(script).longLongValue(); }
    // Goes round the connection and the datasets, which makes its result an independent check on
    // what the script received.
    dataserver::MarketResult execute(const std::string& statement) {
        dataserver::QueryExecutor executor(*server->market());
        return executor.execute(statement);
    }

    std::unique_ptr<platform::ScriptContext> context;
    std::shared_ptr<data::ZEScriptSDBAdapter> adapter;
};

TEST_F(ScriptQueryServer, NamedCallbackCycleWithPageScriptNames) {
    eval(R"(
        var answers = [];
        function onQuotes(ds) {
            answers.push(ds.recordCount() + '|' + ds.stringValueForName('zelkcode', 0) + '|' +
                         ds.stringValueForName('serialid', 0) + '|' + ds.stringValueForName('stockcode', 0));
        }
        var name = scriptSDB.createQuery('onQuotes', "SELECT ROW 1 TO {n=3} zelkcode, name FROM md.quote");
    )");
    EXPECT_EQ(eval("name"), "query_0");
    // Waits for at least one answer, as more than one may have come in by the time the condition
    // is checked.
    ASSERT_TRUE(runUntil([&] { return number("answers.length") >= 1; }));
    dataserver::MarketResult r = execute("select zelkcode from md.quote");
    ASSERT_TRUE(r.ok) << r.error;
    const std::string code = r.text(0, "zelkcode");
    // serialid and stockcode are not in the select list, yet can be read by name: the row number
    // counted from 1, and the code up to its dot. For 600000.SH the answer would read
    // 3|600000.SH|1|600000.
    EXPECT_EQ(eval("answers[0]"), "3|" + code + "|1|" + code.substr(0, code.find('.')));

    // A new parameter value and a re-query through the same dataset.
    eval("var ds = scriptSDB.getQuery(name); ds.setParamsValue(5, 'N'); var sent = ds.executeQuery();");
    EXPECT_EQ(eval("String(sent)"), "true");
    // Looks at the latest answer, not at the second, so it holds however many answers with three
    // rows come before the one with five.
    ASSERT_TRUE(runUntil([&] { return eval("answers[answers.length - 1]").starts_with("5|"); }));
    EXPECT_EQ(number("ds.recordCount()"), 5);
    // The model keeps its placeholder; the new value 5 lives in the parameter map.
    EXPECT_EQ(eval("ds.sqlModel()"), "select row 1 to {n} zelkcode, name from md.quote");

    // Removed: no dataset under the name, and no further answers reach the script.
    eval("scriptSDB.removeQuery(name); scriptSDB.removeQuery('query_99');");
    EXPECT_EQ(eval("String(scriptSDB.getQuery(name))"), "null");
    const int64_t seen = number("answers.length");
    // The tick moves the market after the removal. Without it the count would stay the same even
    // if the query were still subscribed.
    server->simulatorTick();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(number("answers.length"), seen);
}

// The function callback gets an object on which recordCount and sqlModel are properties, and
// setSqlModel and stringValueForName do not exist. The dataset from getQuery does offer
// setSqlModel, so the model is set there.
TEST_F(ScriptQueryServer, FunctionCallbackSeesTheExportProtocolOnly) {
    eval(R"(
        var seen = [];
        var q = scriptSDB.newQuery(function(ds) {
            seen.push([ds.recordCount, ds.stringValueForNameAtRow('zelkcode', 1), typeof ds.setSqlModel,
                       typeof ds.stringValueForName, ds.sqlModel, ds.containsParamWithKey('ROWS')].join('|'));
            ds.indexField = 'changed';
            ds.recordCount = 99;  // read-only: ignored
        });
        var d = scriptSDB.getQuery(q);
        d.setSqlModel("select row 1 to {rows=2} zelkcode from md.quote");
        d.executeQuery();
    )");
    ASSERT_TRUE(runUntil([&] { return number("seen.length") >= 1; }));
    dataserver::MarketResult r = execute("select zelkcode from md.quote");
    // Rows count from 0 here, so row 1 is the second of the two. The key ROWS finds the parameter
    // rows.
    EXPECT_EQ(eval("seen[0]"), "2|" + r.text(1, "zelkcode") + "|undefined|undefined|select row 1 to {rows} zelkcode "
                                                              "from md.quote|true");
    auto ds = adapter->getQuery(eval("q"));
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->indexField, "changed");
    // The script's write of 99 to recordCount left the real count at 2, while its write to
    // indexField went through.
    EXPECT_EQ(ds->tableRecordCount(), 2u);
    EXPECT_EQ(ds->updateState, 3u);  // a complete table
}

// A refused callback returns an empty name but still takes its number: 42 uses up query_1, so the
// next query is query_2. A callback given by name need not exist yet.
TEST_F(ScriptQueryServer, UnusableCallbacksUseUpANumber) {
    EXPECT_EQ(eval("scriptSDB.createQuery('f', 'select zelkcode from md.quote')"), "query_0");
    EXPECT_EQ(eval("scriptSDB.createQuery(42, 'select zelkcode from md.quote')"), "");
    EXPECT_EQ(eval("String(scriptSDB.getQuery('query_1'))"), "null");
    EXPECT_EQ(eval("scriptSDB.newQuery('g')"), "query_2");
}

TEST_F(ScriptQueryServer, SharedProvidersAreSharedWithoutLetterCaseAndStartedOnce) {
    auto registry = std::make_shared<data::ZESDBManager>();
    registry->registerDefaultTemplates();
    auto upper = registry->dataProviderForKey("RECENT_FUNC_SDB");
    auto lower = registry->dataProviderForKey("recent_func_sdb");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper, lower);
    // Two requests that differ in letter case leave the counter at 1, and the name _sdbMgr_pkt0
    // starts from 0.
    EXPECT_EQ(registry->providerCounter(), 1);  // one query made, started once
    EXPECT_EQ(upper->queryDataPacket()->queryName(), "_sdbMgr_pkt0");
    ASSERT_TRUE(runUntil([&] { return upper->updateState() != data::ZEDataProvider::kStateUnknown; }));
    EXPECT_EQ(upper->updateState(), data::ZEDataProvider::kStateComplete);

    // Asked twice, to show that a failed lookup leaves nothing behind for the second one and does
    // not move the counter.
    EXPECT_FALSE(registry->dataProviderForKey("no_such_template"));
    EXPECT_FALSE(registry->dataProviderForKey("no_such_template"));
    EXPECT_EQ(registry->providerCounter(), 1);
    registry->registerSqlTemp("", std::nullopt, "empty");
    // An empty statement is not registered at all.
    EXPECT_FALSE(registry->sqlTempForKey("empty"));
    registry->registerSqlTemp("select zelkcode from md.quote", std::nullopt, "Plain");
    ASSERT_TRUE(registry->sqlTempForKey("PLAIN"));
    EXPECT_FALSE(registry->sqlTempForKey("PLAIN")->sqlFormat);

    auto news = registry->dataProviderForKey("led_news_bar");
    registry->reomveDataProvider("Led_News_Bar");
    // The two removers differ: after the first the same provider is still returned, after the
    // second a new one is made.
    EXPECT_EQ(registry->dataProviderForKey("led_news_bar"), news);
    registry->removeDataProviderForKey("Led_News_Bar");
    EXPECT_NE(registry->dataProviderForKey("led_news_bar"), news);
}

TEST_F(ScriptQueryServer, EveryTemplateIsAnsweredWithRows) {
    auto registry = std::make_shared<data::ZESDBManager>();
    registry->registerDefaultTemplates();
    // Picks a quote that has an industry code, so that one row supplies parameters for the code
    // lookups and for the sector lookup.
    dataserver::MarketResult codes = execute("select zelkcode, industrycode from md.quote where industrycode <> ''");
    ASSERT_TRUE(codes.ok && !codes.rows.empty()) << codes.error;
    const std::string code = codes.text(0, "zelkcode");
    struct Case {
        const char* name;
        std::map<std::string, std::string> params;
        bool rows;  // the answer has rows (user tables of a new user have none)
    } cases[] = {
        {"led_tables_sdb", {}, true},
        {"led_importantgood_tables_sdb", {}, false},  // no commodities in the market store
        {"led_news_bar", {}, true},
        {"f9_hushen_plate_tree", {}, true},
        {"navigation_bar_all_sdb", {}, true},
        {"quotetreedata_sdb", {}, true},
        {"recent_func_sdb", {}, false},
        {"recent_code_sdb", {}, false},
        {"find_zelktype_sdb", {{"zelkcode", code}}, true},
        {"find_table_fields_sdb", {{"table", "md.quote"}}, true},
        {"user_indexformula_sdb", {}, false},
        {"find_industry_sdb", {{"zelkcode", code}}, true},
        {"find_rootsectorid_sdb", {{"sectorid", codes.text(0, "industrycode")}}, true},
        {"default_my_watchlist", {}, false},
    };
    for (const Case& c : cases) {
        auto provider = registry->newDataProviderForKey(c.name);
        ASSERT_TRUE(provider) << c.name;
        // Parameters have to be in place before the query is sent below.
        for (const auto& [key, value] : c.params) provider->setSQLModelParamValue(Value(value), key);
        bool answered = false;
        // The callback writes to a local of this pass, so the pass waits for the answer before it
        // moves on.
        ASSERT_TRUE(provider->executeReaderWithCallback([&](data::ZEDataProvider&) { answered = true; }))
            << c.name;
        ASSERT_TRUE(runUntil([&] { return answered; })) << c.name;
        // On failure the same query text is run directly on the market store, so that the message
        // carries the store's own error.
        EXPECT_NE(provider->updateState(), data::ZEDataProvider::kStateError)
            << c.name << ": " << execute(provider->getStringQuery().value_or("")).error;
        // Checked both ways: a template marked false fails if rows turn up.
        EXPECT_EQ(provider->numberOfRows() > 0, c.rows) << c.name;
    }
}

}  // namespace
