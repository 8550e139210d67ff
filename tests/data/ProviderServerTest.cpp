// A provider made from an "sdb" element against the data server each test starts: its request and
// answers, the cells a pushed change marks, completions, and row updates that reach the user's table
// through a lost link.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "DataServer.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"
#include "tests/data/FakeSourceProvider.h"
#include "tests/data/LoggedInServer.h"
#include "tests/kit/LogCapture.h"
#include "tables/QueryErrorCode.h"
#include "connect/SDBQueryEngine.h"
#include "connect/ZHFCConnectStatus.h"
#include "connect/ZHFCTableBasePacket.h"
#include "login/ZESession.h"
#include "market/MarketStore.h"
#include "market/QueryExecutor.h"
#include "market/UserTables.h"
#include "net/GlobalTimer.h"
#include "platform/RunLoop.h"
#include "platform/foundation/XMLDocument.h"
#include "tests/connect/ManagerTestUtil.h"
#include "tests/net/LinkTestUtil.h"

// Counts the provider's answers by update state.
class ServerProviderWatcher : public data::ZEDataProviderCallback {
  public:
    std::vector<int64_t> states;
    void queryCallback(data::ZEDataProvider&, int64_t s) override { states.push_back(s); }
};

namespace {

const std::string kUser = std::to_string(dataserver::LoginStore::kDemoUserId);
const char* kQuotes = "select zelkcode, name, match, volume from md.quote";
const char* kRecent = "userdb.user/recent";

// Puts each provider on a query of one page engine, made from the logged-in manager. The fixture
// owns the watcher because a provider holds its callback weakly; a watcher passed as a temporary
// would be gone before the first answer.
class ProviderServer : public datatest::LoggedInServer {
  protected:
    void SetUp() override {
        LoggedInServer::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before manager is used.
        if (HasFatalFailure()) return;
        engine = manager->createQueryEngine("page", "页面");
    }
    void TearDown() override {
        // Released from the user down: the provider, then the engine whose query it was given,
        // then what the base class set up.
        provider.reset();
        engine.reset();
        LoggedInServer::TearDown();
    }
    // The provider a page's "sdb" element makes, on its own query of the page's engine.
    void makeProvider(const std::string& element) {
        auto doc = platform::XMLDocument::parse(element);
        ASSERT_TRUE(doc);
        provider = std::make_shared<data::ZEDataProvider>();
        ASSERT_TRUE(provider->loadFromXML(doc->root()));
        int index = engine->createQuery(provider->name(), provider->name() + "_remark", nullptr);
        // The index from createQuery picks the packet through which this provider makes its
        // requests.
        provider->setQueryDataPacket(engine->getQueryWithIndex(index));
        provider->setCallback(watcher);
    }
    dataserver::MarketResult execute(const std::string& statement) {
        // Runs the statement directly on the server's market, past the link and the client, which
        // gives the tests an independent answer to compare with.
        dataserver::QueryExecutor executor(*server->market());
        return executor.execute(statement);
    }
    std::vector<std::string> stored(const char* field) {
        dataserver::MarketResult r = server->userTables()->select(kRecent, {kUser});
        EXPECT_TRUE(r.ok) << r.error;
        std::vector<std::string> values;
        for (size_t i = 0; i < r.rows.size(); ++i) values.push_back(r.text(i, field));
        return values;
    }

    std::shared_ptr<connection::SDBQueryEngine> engine;
    std::shared_ptr<data::ZEDataProvider> provider;
    std::shared_ptr<ServerProviderWatcher> watcher = std::make_shared<ServerProviderWatcher>();
};

TEST_F(ProviderServer, AnSdbElementRequestsAnswersAndCountsExactlyThePushedCells) {
    makeProvider(
        "<sdb name='quotes' sql=\"select zelkcode, name, match, volume from {table=md.quote}\" queryCount='0' "
        "notnilvars='table'><Field name='Volume' formater='2W'/></sdb>");
    EXPECT_EQ(provider->name(), "quotes");
    int completions = 0;
    ASSERT_TRUE(provider->executeReaderWithCallback([&](data::ZEDataProvider& p) {
        ++completions;
        EXPECT_EQ(p.updateState(), data::ZEDataProvider::kStateComplete);
    }));
    ASSERT_TRUE(runUntil([&] { return completions == 1; }));
    // The request as the engine sent it: the template filled and printed back.
    EXPECT_EQ(provider->getStringQuery(), "SELECT zelkcode, name, match, volume FROM md.quote");
    EXPECT_EQ(watcher->states, (std::vector<int64_t>{3}));
    dataserver::MarketResult before = execute(kQuotes);
    ASSERT_TRUE(before.ok) << before.error;
    ASSERT_EQ(provider->numberOfRows(), static_cast<int64_t>(before.rows.size()));
    EXPECT_EQ(provider->getFieldNames(), (std::vector<std::string>{"zelkcode", "name", "match", "volume"}));
    EXPECT_EQ(provider->getStringValueAtRow(0, "zelkcode"), before.text(0, "zelkcode"));

    // A widget's data source fed by the provider: a first refill, then exactly the moved cells.
    auto widget = std::make_shared<CallbackRecorder>();
    auto source = std::make_shared<data::ZEDataSource>();
    source->setCallback(widget);
    source->setDataProvider(provider);
    // Attaching to a provider that already has its rows brings one call without a cell list,
    // meaning a full refill.
    ASSERT_EQ(widget->calls.size(), 1u);
    EXPECT_FALSE(widget->calls[0].hasCells);
    EXPECT_EQ(source->recordCount(), before.rows.size());

    const int64_t columns = provider->numberOfColumns();
    for (int tick = 0; tick < 2; ++tick) {
        // Both counts are taken before the tick; taken later, they could already include the
        // answer being waited for.
        const size_t seen = watcher->states.size();
        const size_t toldBefore = widget->calls.size();
        ASSERT_EQ(server->simulatorTick(), 1u);
        ASSERT_TRUE(runUntil([&] { return watcher->states.size() > seen; }));
        EXPECT_EQ(provider->updateState(), data::ZEDataProvider::kStateChanged);
        dataserver::MarketResult after = execute(kQuotes);
        // The expected cells come from comparing the server's answers before and after the tick. A
        // cell's number is row times columns plus column: with four columns, row 2 and column 1
        // give 9. The column is looked up by field name in the client's table, so the two column
        // orders need not agree.
        std::set<int64_t> moved;
        for (size_t r = 0; r < after.rows.size(); ++r)
            for (size_t c = 0; c < after.fields.size(); ++c)
                if (after.rows[r][c] != before.rows[r][c])
                    moved.insert(static_cast<int64_t>(r) * columns + provider->table()->getColumnAtField(after.fields[c].name.c_str()));
        // If nothing had moved, the comparisons below could agree on empty sets and prove nothing.
        ASSERT_FALSE(moved.empty());
        data::ZEDataProvider::SourceFeed feed = provider->sourceFeed();
        EXPECT_EQ(std::set<int64_t>(feed.cells.begin(), feed.cells.end()), moved) << "tick " << tick;
        ASSERT_EQ(widget->calls.size(), toldBefore + 1);
        const CallbackRecorder::Call& call = widget->calls.back();
        EXPECT_TRUE(call.hasCells);
        EXPECT_EQ(call.state, data::ZEDataProvider::kStateChanged);
        // The widget is told a row and a field name, so the flat numbers are turned back: with
        // four columns, 9 becomes row 2 and the name of column 1.
        std::set<std::pair<int64_t, std::string>> told, expected;
        for (const data::ZECellIndex& cell : call.cells) told.emplace(cell.row, cell.name);
        for (int64_t cell : moved) expected.emplace(cell / columns, provider->getFieldNameAtColumn(cell % columns));
        EXPECT_EQ(told, expected) << "tick " << tick;
        for (int64_t cell = 0; cell < provider->numberOfRows() * columns; ++cell)
            EXPECT_EQ(provider->timerChangeCounterAtRow(cell / columns, cell % columns) == 9, moved.count(cell) == 1)
                << cell;
        before = after;
        // The flash fades in nine ticks.
        EXPECT_TRUE(provider->decrementChangeCounter(9));
        // Nine steps took the counters from 9 to zero, so nothing is left to fade. Without that,
        // the next tick would still find 9 on cells it did not move.
        EXPECT_FALSE(provider->decrementChangeCounter(1));
    }
}

TEST_F(ProviderServer, RowUpdatesReachTheUserTableAndSurviveALostLink) {
    makeProvider(std::string("<sdb sql=\"") + kQuotes + "\"/>");
    ASSERT_TRUE(provider->executeReader());
    ASSERT_TRUE(runUntil([&] { return !watcher->states.empty(); }));
    const std::string append =
        std::string("append ") + kRecent + " fixed '{_UserInnerID}' set zelkcode=zelkcode, name=name";

    // Selected rows, copied from the answer.
    ASSERT_TRUE(provider->executeNonQuery(append, "0; ;2;"));
    // The upload may still be under way when the call returns, so the table is read after the
    // buffer has drained.
    ASSERT_TRUE(runUntil([&] { return manager->getUploadBufferItems() == 0; }));
    const std::string first = *provider->getStringValueAtRow(0, "zelkcode");
    const std::string third = *provider->getStringValueAtRow(2, "zelkcode");
    // The selection "0; ;2;" names rows 0 and 2; its blank pieces are skipped, not read as row 0.
    EXPECT_EQ(stored("zelkcode"), (std::vector<std::string>{first, third}));

    // A key longer than its field is refused: nothing is queued.
    EXPECT_EQ(provider->updateValue(append, "zelkcode", std::string(200, '6'), "name", "x"), -1);
    EXPECT_EQ(manager->getUploadBufferItems(), 0);

    // Committed while the link is down: queued, and sent after the next login.
    uint16_t oldPort = port;
    stopServer();
    // Waits until the client has noticed the loss. An update made earlier might go out on the
    // dying link and would not test the queue.
    ASSERT_TRUE(runUntil([&] { return manager->linkState() == 0 && manager->lastErrCode().flag == 1; }));
    EXPECT_EQ(provider->updateValue(append, "ZELKCODE", "688001.SH", "name", "新股”"), 0);
    EXPECT_EQ(manager->getUploadBufferItems(), 1);
    startServer(oldPort);
    {
        nettest::ClockPassing passing(clock());
        // Runs at most ten ticks and ends early once connected() reaches 2. The result of runUntil
        // is ignored because a single tick may pass without a login; the assertion after the block
        // decides.
        for (int tick = 0; tick < 10 && connected() < 2; ++tick) {
            manager->needsDisplayTime();
            runUntil([&] { return connected() >= 2; });
        }
    }
    ASSERT_EQ(connected(), 2);
    ASSERT_TRUE(runUntil([&] { return manager->getUploadBufferItems() == 0; }));
    // The queued row follows the two stored before the restart and appears once, so it was neither
    // lost nor stored twice.
    EXPECT_EQ(stored("zelkcode"), (std::vector<std::string>{first, third, "688001.SH"}));
    EXPECT_EQ(stored("name").back(), "新股'");  // typographic quotes folded
}

// Every request that fails reaches its provider as a failure: the error state with the failure's code and
// text, the statement it was, a log line naming both, the data sources cleared and the completion called.
TEST_F(ProviderServer, FailedRequestsReachTheProviderWithTheirStatementAndCode) {
    struct Case {
        // The logged text has to occur both in the provider's statement and in the log line. A
        // parsed statement is printed back with its keywords in capitals, as SELECT in the first
        // test, so those cases give a fragment without keywords. The last one cannot be parsed and
        // keeps its written form, so the whole of it is expected.
        std::string sql;
        int32_t code;
        std::string logged;  // the log line's code and statement part
    } const cases[] = {
        {"select zelkcode from md.quotez", tables::kQueryErrorUnknownTable, "md.quotez"},
        {"select nosuch from md.quote", tables::kQueryErrorUnknownField, "nosuch"},
        {"select zelkcode from md.quote where nosuch = 1", tables::kQueryErrorUnknownField, "nosuch = 1"},
        {"select zelkcode from md.quote order by nosuch", tables::kQueryErrorUnknownField, "nosuch"},
        {"select * from userdb.user/recent fixed '1'", tables::kQueryErrorRefused, "userdb.user/recent"},
        {"select zelkcode from where", tables::kQueryErrorSyntax, "select zelkcode from where"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // Made anew for each case, so the line count below covers this failure alone.
        kit::LogCapture log("hx-provider-failure");
        makeProvider("<sdb name='p" + std::to_string(n++) + "' sql=\"" + c.sql + "\"/>");
        auto widget = std::make_shared<CallbackRecorder>();
        auto source = std::make_shared<data::ZEDataSource>();
        source->setCallback(widget);
        source->setDataProvider(provider);
        // One watcher serves all six providers; states left from the previous case would spoil the
        // exact comparison below.
        watcher->states.clear();
        int completions = 0;
        // The return value is left unchecked: whether the request fails at once or is refused by
        // the server, it has to end in the completion.
        provider->executeReaderWithCallback([&](data::ZEDataProvider&) { ++completions; });
        ASSERT_TRUE(runUntil([&] { return completions == 1; })) << "the failure never came";
        EXPECT_EQ(provider->updateState(), data::ZEDataProvider::kStateError);
        EXPECT_EQ(provider->errorCode(), c.code);
        EXPECT_FALSE(provider->errorInfo.empty());
        EXPECT_NE(provider->getStringQuery().value_or("").find(c.logged), std::string::npos)
            << provider->getStringQuery().value_or("");
        EXPECT_EQ(watcher->states, (std::vector<int64_t>{data::ZEDataProvider::kStateError}));
        ASSERT_FALSE(widget->calls.empty());
        // A count of 0 would also hold for a source that was told nothing, hence the check for a
        // call just above.
        EXPECT_EQ(source->recordCount(), 0u);
        const auto lines = log.lines("code=" + std::to_string(c.code));
        // Exactly one line may carry the code; a second would mean that the same failure was
        // logged twice.
        ASSERT_EQ(lines.size(), 1u) << log.text();
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    }
}

}  // namespace
