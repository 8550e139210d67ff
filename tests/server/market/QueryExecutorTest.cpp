// The ZSQL executor against a generated market.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "HalfAwayRound.h"
#include "MarketCatalog.h"
#include "MarketTestSupport.h"
#include "NewsPictures.h"
#include "QueryExecutor.h"
#include "QuoteSimulator.h"
#include "UserTables.h"
#include "platform/Text.h"
#include "zsql/splitter.h"

namespace dataserver {
namespace {

// Runs ZSQL statements through the executor and checks the rows, cells, keys and errors they give.
// The fixture's tests share one generated store, opened once with a session and two server nodes.
// A run() makes a fresh executor over that store, so registered queries do not carry over from one
// call to the next, but changes to the store do. Tests that move the clock or attach user tables
// therefore undo it. The refresh tests open stores of their own and follow one path: add a query,
// change the store, then refresh and compare.
class QueryExecutorTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The suite takes the store over from its unique_ptr as a raw pointer, which
        // TearDownTestSuite deletes.
        s_store = test::openGenerated().release();
        std::string error;
        MarketStore::SessionRow s;
        s.sessionId = "73519";
        s.userId = 10001;
        s.loginName = "demo";
        // PostLoginQueries expects this text back unchanged as ServerTime.
        s.serverTime = "2024-09-23 10:30:00";
        ASSERT_TRUE(s_store->addSession(s, error)) << error;
        // The order matters: the servernode query must answer Main before Backup.
        ASSERT_TRUE(s_store->setServerNodes(
            {{"Main", "127.0.0.1:7000", "7000"}, {"Backup", "10.0.0.2", "7001"}}, error))
            << error;
    }
    static void TearDownTestSuite() {
        delete s_store;
        s_store = nullptr;
    }
    MarketResult run(const std::string& text) { return QueryExecutor(*s_store).execute(text); }
    // Gathers one field's text over the rows, in row order, so that a whole column can be compared
    // with a list at once.
    std::vector<std::string> column(const MarketResult& r, const char* field) {
        std::vector<std::string> out;
        for (size_t i = 0; i < r.rows.size(); ++i) out.push_back(r.text(i, field));
        return out;
    }
    // Shared by the tests of the suite: quotes moved by a simulator in one test stay moved for the
    // tests that run after it. Expected prices are therefore read from the store, not written as
    // constants.
    static MarketStore* s_store;
};
MarketStore* QueryExecutorTest::s_store = nullptr;

TEST_F(QueryExecutorTest, PostLoginQueries) {
    MarketResult info = run("select * from sessiondb.session/sessionInfo fixed '73519' latency(300000)");
    ASSERT_TRUE(info.ok) << info.error;
    ASSERT_EQ(info.rows.size(), 1u);
    EXPECT_EQ(info.text(0, "RetCode"), "0");
    EXPECT_EQ(info.text(0, "ServerTime"), "2024-09-23 10:30:00");
    // Only the presence of the two upgrade fields is checked; their values are left open.
    EXPECT_GE(info.fieldIndex("LocalUpgradeServer"), 0);
    EXPECT_GE(info.fieldIndex("RemoteUpgradeServer"), 0);

    MarketResult servers = run(
        "select ServerName, Address, Port  from sessiondb.session/servernode fixed '73519' latency(300000)");
    ASSERT_TRUE(servers.ok) << servers.error;
    EXPECT_EQ(column(servers, "ServerName"), (std::vector<std::string>{"Main", "Backup"}));
    // The address comes back as it was stored, port included, although Port is a field of its own.
    EXPECT_EQ(servers.text(0, "Address"), "127.0.0.1:7000");
    EXPECT_EQ(servers.fields.size(), 3u);

    // The user query carries the id unquoted.
    MarketResult user = run("select LoginName FROM sessiondb.session/userinfo FIXED 73519");
    ASSERT_TRUE(user.ok) << user.error;
    ASSERT_EQ(user.rows.size(), 1u);
    // Field names are looked up without regard to case: the statement says LoginName, the lookup
    // loginname.
    EXPECT_EQ(user.text(0, "loginname"), "demo");

    // Before a session id is known, and for an unknown session, the answers are empty, not errors.
    for (const char* text : {"select * from sessiondb.session where sessionid='' latency(1000)",
                             "select * from sessiondb.session/sessionInfo fixed 'nope'",
                             "select ServerName from sessiondb.session/servernode fixed 'nope'"}) {
        // An ok result with no rows is what tells "nothing found" from a refused statement, which
        // has ok false and an error text.
        MarketResult r = run(text);
        EXPECT_TRUE(r.ok) << text << ": " << r.error;
        EXPECT_TRUE(r.rows.empty()) << text;
    }
}

TEST_F(QueryExecutorTest, QuoteListCollectKeepsTheGivenOrder) {
    MarketResult r =
        run("select MATCH, CHANGE, zelkcode from dd.quote,md.quote collect('399001.SZ','HSI.HI','000001.sh') "
            "LATENCY(1000)");
    ASSERT_TRUE(r.ok) << r.error;
    // The third code was given as 000001.sh and comes back as 000001.SH, the store's spelling.
    // HSI.HI is dropped without an error, so three codes give two rows.
    EXPECT_EQ(column(r, "zelkcode"),
              (std::vector<std::string>{"399001.SZ", "000001.SH"}));  // unknown codes left out
    // The statement asked for MATCH; the answer carries the name in lower case.
    EXPECT_EQ(r.fields[0].name, "match");
    EXPECT_EQ(r.fields[0].type, tables::kFieldPrice);
    // A statement over quotes is marked live, which is what lets later ticks run it again on
    // refresh.
    EXPECT_TRUE(r.live);
    const Quote q = s_store->quote(static_cast<size_t>(s_store->find("399001.SZ")));
    // The price is passed through untouched and must be equal. The change is worked out from two
    // prices, so the next line allows for rounding.
    EXPECT_DOUBLE_EQ(std::get<double>(r.rows[0][0]), q.match);
    EXPECT_NEAR(std::get<double>(r.rows[0][1]), q.match - q.preclose, 1e-6);
}

// The quote page's figures beyond price and volume: last trade volume, speed, turnover rate and
// price/earnings, each from the quote it stands on; an index has no shares and no earnings.
TEST_F(QueryExecutorTest, QuoteFiguresOfTheTradersColumns) {
    // This moves the quotes of the shared store; the rows are compared with the store's quotes
    // read after the ticks.
    QuoteSimulator sim(*s_store, 7);
    for (int i = 0; i < 90; ++i) sim.tick();  // past a minute's turn
    // The order of the names matters below: speed is the sixth column, and its marks are read at
    // index 5.
    MarketResult r = run("select zelkcode, type, match, volume, curvolume, speed, turnoverrate, pe from md.quote");
    ASSERT_TRUE(r.ok) << r.error;
    int stocks = 0, traded = 0, rising = 0;
    // The marks run parallel to the rows. This has to hold before marks[i] is used in the loop.
    ASSERT_EQ(r.marks.size(), r.rows.size());
    for (size_t i = 0; i < r.rows.size(); ++i) {
        const Quote q = s_store->quote(static_cast<size_t>(s_store->find(r.text(i, "zelkcode"))));
        // An empty cell reads as 0 here, so cells that must be empty are compared as text instead.
        auto number = [&](const char* f) { return std::strtod(r.text(i, f).c_str(), nullptr); };
        // Rows that are not stocks must show empty text for these two figures, not a zero, and are
        // then left out of the counts.
        if (r.text(i, "type") != "EQA") {
            EXPECT_EQ(r.text(i, "pe"), "") << r.text(i, "zelkcode");
            EXPECT_EQ(r.text(i, "turnoverrate"), "") << r.text(i, "zelkcode");
            continue;
        }
        ++stocks;
        // Both values are divisors in the checks that follow, so a zero must stop the test here.
        ASSERT_GT(q.eps, 0);
        ASSERT_GT(q.floatShares, 0);
        // A figure rounded to two decimals is off by at most 0.005; the limit of 0.006 leaves a
        // little room for floating-point error. A price of 10 with earnings of 0.3 a share is
        // 33.333, shown as 33.33.
        EXPECT_NEAR(number("pe"), q.match / q.eps, 0.006);
        // In percent of the floating shares: 1,500,000 traded out of 100,000,000 gives 1.5.
        EXPECT_NEAR(number("turnoverrate"), 100.0 * double(q.volume) / double(q.floatShares), 0.006);
        // Speed is the move since the current minute opened, in percent. From 10.00 to 10.05 it is
        // 0.5.
        EXPECT_NEAR(number("speed"), 100.0 * (q.match - q.minuteOpen) / q.minuteOpen, 0.006);
        // Coloured by its sign, as the other rise/fall cells.
        const uint8_t speedMarks = r.marks[i][5];
        // The expected mark follows the figure as shown, not the raw price. A move of 0.004
        // percent that shows as 0.00 has to go unmarked.
        EXPECT_EQ(speedMarks, number("speed") > 0 ? kMarkRising : number("speed") < 0 ? kMarkFalling : 0)
            << r.text(i, "speed");
        rising += speedMarks == kMarkRising;
        // A stock with no last trade is passed over here, and the count of the others is checked
        // after the loop.
        if (q.lastVolume > 0) {
            ++traded;
            EXPECT_EQ(r.text(i, "curvolume"), std::to_string(q.lastVolume));
            // Strictly less: the day's volume also holds what was traded before the last trade.
            EXPECT_LT(q.lastVolume, q.volume);
        }
    }
    EXPECT_GT(stocks, 0);
    // With 60 stocks this asks for at least 31. Without it the curvolume check could pass by never
    // being reached.
    EXPECT_GT(traded, stocks / 2) << "most stocks traded in 90 ticks";
    EXPECT_GT(rising, 0) << "no speed marked rising";
}

// The minute chart's AVG line: each minute's average price is the day's amount over its volume so far,
// not the minute's own (which runs within a cent of the price).
TEST_F(QueryExecutorTest, MinuteAveragePriceIsTheDaysSoFar) {
    MarketResult r = run("select match, volume, turnover, avgprice from md.quote/minute fixed '600000.SH'");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_GE(r.rows.size(), 60u);  // the live day's session up to its quote (10:30 or later)
    // The two sums repeat the day's running totals, and apart keeps the widest gap seen between
    // average and price.
    double amount = 0, volume = 0, apart = 0;
    // Stops at the first minute without a price: the rows after it are minutes still to come and
    // have no average to check.
    for (size_t i = 0; i < r.rows.size() && !r.text(i, "match").empty(); ++i) {
        amount += std::strtod(r.text(i, "turnover").c_str(), nullptr);
        volume += std::strtod(r.text(i, "volume").c_str(), nullptr);
        const double avg = std::strtod(r.text(i, "avgprice").c_str(), nullptr);
        // Say the first minute trades 1,000 shares for 10,000 and the second 3,000 for 30,600. The
        // second row's average must then be 40,600 / 4,000 = 10.15, while that minute's own
        // average is 10.20.
        ASSERT_NEAR(avg, amount / volume, 1e-3) << "minute " << i;
        apart = std::max(apart, std::fabs(avg - std::strtod(r.text(i, "match").c_str(), nullptr)));
    }
    // Guards the test itself. If the average never left the price by more than two cents, the
    // per-minute average could pass the loop as well.
    EXPECT_GT(apart, 0.02) << "the day's average lags the price";
}

// The intraday table is the whole session: the minutes traded so far with their bars, then the
// minutes to come with their date and time only; a minute period (min1) is the bars alone.
TEST_F(QueryExecutorTest, TheIntradayTableCarriesTheWholeSession) {
    MarketResult r = run("select time, match, volume, name from md.quote/minute fixed '600000.SH'");
    ASSERT_TRUE(r.ok) << r.error;
    // Two halves of 120 minutes each, whatever the time of the live quote.
    ASSERT_EQ(r.rows.size(), 240u);
    size_t traded = 0;
    while (traded < r.rows.size() && !r.text(traded, "match").empty()) ++traded;
    // The bounds keep both parts of the table in play: at least an hour of bars, and at least one
    // minute that has not traded.
    ASSERT_GE(traded, 60u);
    ASSERT_LT(traded, 240u) << "the live day is under way";
    // The remainder by 86,400,000 is the milliseconds since midnight, and 60,000 of them make a
    // minute. 09:31 is 34,260,000 ms, which gives 571.
    auto minuteOf = [&](size_t i) { return std::stoll(r.text(i, "time")) % 86400000 / 60000; };
    // A bar is stamped with the minute it ends in, so the session's first row is 09:31 and not
    // 09:30.
    EXPECT_EQ(minuteOf(0), 9 * 60 + 31);
    EXPECT_EQ(minuteOf(119), 11 * 60 + 30);
    // Rows 119 and 120 are neighbours in the table but 91 minutes apart on the clock, from 11:30
    // to 13:01: the midday break takes no rows.
    EXPECT_EQ(minuteOf(120), 13 * 60 + 1);
    EXPECT_EQ(minuteOf(239), 15 * 60);
    for (size_t i = traded; i < r.rows.size(); ++i) {
        EXPECT_EQ(r.text(i, "match"), "") << "minute " << i << " has not traded";
        EXPECT_EQ(r.text(i, "volume"), "") << "minute " << i;
        EXPECT_EQ(r.text(i, "name"), r.text(0, "name")) << "the security's own columns stay";
    }
    MarketResult bars = run("select time, match from md.quote/min1 fixed '600000.SH'");
    ASSERT_TRUE(bars.ok) << bars.error;
    // The bars alone must be as many as the priced rows at the head of the intraday table.
    EXPECT_EQ(bars.rows.size(), traded);
}

TEST_F(QueryExecutorTest, ConditionsOrderAndRowWindows) {
    // This unwindowed answer is the reference: the windows below are checked against slices of its
    // row keys.
    MarketResult all =
        run("select zelkcode, changerange from md.quote where type = 'EQA' order by changerange desc");
    ASSERT_TRUE(all.ok) << all.error;
    // Matches generatedStocks in the test options; the indices are kept out by the type condition.
    ASSERT_EQ(all.rows.size(), 60u);
    for (size_t i = 1; i < all.rows.size(); ++i)
        EXPECT_GE(std::get<double>(all.rows[i - 1][1]), std::get<double>(all.rows[i][1]));

    // rows is the size of the window, and begin the 1-based place of its first row in the full
    // list.
    struct Case {
        const char* text;
        size_t rows;
        int64_t begin;
    };
    // Negative numbers count from the end, so -1 to -3 over 60 rows is 58 to 60, answered in list
    // order from 58. A window that runs past the end is cut: 50 to 90 leaves 11 rows. From 1 to -1
    // is the whole list.
    const Case cases[] = {
        {"select row 1 to 5 zelkcode from md.quote where type = 'EQA' order by changerange desc", 5, 1},
        {"select row 11 to 15 zelkcode from md.quote where type = 'EQA' order by changerange desc", 5, 11},
        {"select row -1 to -3 zelkcode from md.quote where type = 'EQA' order by changerange desc", 3, 58},
        {"select top 2 zelkcode from md.quote where type = 'EQA' order by changerange desc", 2, 1},
        {"select row 50 to 90 zelkcode from md.quote where type = 'EQA' order by changerange desc", 11, 50},
        {"select row 1 to -1 zelkcode from md.quote where type = 'EQA' order by changerange desc", 60, 1},
    };
    for (const Case& c : cases) {
        MarketResult r = run(c.text);
        ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
        EXPECT_EQ(r.rows.size(), c.rows) << c.text;
        EXPECT_EQ(r.beginRow, c.begin) << c.text;
        // The total counts the rows that met the condition before the window was cut, so it stays
        // 60 for a window of 2.
        EXPECT_EQ(r.totalRows, 60) << c.text;
        // begin counts from 1 and the keys from 0: a window that begins at 58 is compared with
        // keys 57, 58 and 59.
        for (size_t i = 0; i < r.rows.size(); ++i)
            EXPECT_EQ(r.rowKeys[i], all.rowKeys[static_cast<size_t>(c.begin - 1) + i]) << c.text;
    }
    // A window given by the caller replaces the statement's.
    MarketResult w = QueryExecutor(*s_store).execute(
        "select row 1 to 5 zelkcode from md.quote where type = 'EQA' order by changerange desc",
        QueryExecutor::RowWindow{3, 4});
    // Rows 3 and 4 of the sorted list are keys 2 and 3. The sort order still comes from the
    // statement.
    EXPECT_EQ(w.rowKeys, (std::vector<std::string>{all.rowKeys[2], all.rowKeys[3]}));
}

TEST_F(QueryExecutorTest, ConditionOperators) {
    const Security& first = s_store->securities()[5];
    // The counts rest on 60 stocks and 5 indices. Code 000001 exists both as 000001.SH, an index,
    // and 000001.SZ, a stock, so the IN list finds three rows with 600000. In LIKE, _ stands for
    // one character: 6000_0 takes 600000 but not 600001. The day history has 121 rows, the 120
    // generated days and the live one.
    const std::pair<std::string, size_t> cases[] = {
        {"select code from md.quote where zelkcode = '" + first.zelkcode + "'", 1},
        {"select code from md.quote where zelkcode = '" + platform::asciiLowercase(first.zelkcode) + "'", 1},
        {"select code from md.quote where type = 'IDX'", 5},
        {"select code from md.quote where type <> 'IDX'", 60},
        {"select code from md.quote where not type = 'IDX'", 60},
        {"select code from md.quote where type = 'IDX' and market = 'SZ'", 3},
        {"select code from md.quote where type = 'IDX' or code = '600000'", 6},
        {"select code from md.quote where code in ('600000', '000001', 'none')", 3},
        {"select code from md.quote where code like '6000_0'", 3},
        {"select code from md.quote where name like '%指%' and not (code like '000%')", 2},
        {"select code from md.quote where match > 0 and match >= low and match <= high", 65},
        {"select code from md.quote where zelkcode in (select zelkcode from md.quote where type = 'IDX')", 5},
        {"select _date from md.quote/day fixed '600000.SH' where _date > 20000101", 121},
        {"select _date from md.quote/day fixed '600000.SH' where _date > 99990101", 0},
    };
    for (const auto& [text, rows] : cases) {
        MarketResult r = run(text);
        // This holds for the case that expects 0 rows too: a condition nothing meets is an answer,
        // not an error.
        ASSERT_TRUE(r.ok) << text << ": " << r.error;
        EXPECT_EQ(r.rows.size(), rows) << text;
    }
}

TEST_F(QueryExecutorTest, HistoriesAndCycles) {
    // The window asks for up to 279 rows from the end and gets the 121 there are. The checks below
    // go by position in this field list: _date is 1, volume is 8 and matchitems is 10.
    MarketResult day =
        run("SELECT ROW -1 TO -279 name, _date, time, preclose, high, low, match, open, volume, turnover, "
            "matchitems FROM md.quote/day(day, 1, forward) FIXED '600000.SH|EQA' WHERE _date > 19000101 "
            "OPTION(accurate_price64, strip_flags) LATENCY(50)");
    ASSERT_TRUE(day.ok) << day.error;
    ASSERT_EQ(day.rows.size(), 121u);
    // Although the window is counted from the end, the rows come oldest first, with the live day
    // last.
    EXPECT_EQ(std::get<int64_t>(day.rows.back()[1]), s_store->tradingDate());
    EXPECT_EQ(day.fields[1].type, tables::kFieldDate);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(day.rows[0][10]));  // no trade counts in history

    MarketResult week = run("select _date, volume from md.quote/day(week, 1) fixed '600000.SH'");
    ASSERT_TRUE(week.ok) << week.error;
    // 121 trading days at five a week are a little over 24 weeks. The bounds accept 24 to 29 bars,
    // which leaves room for weeks that are cut short.
    EXPECT_LT(week.rows.size(), 30u);
    EXPECT_GT(week.rows.size(), 23u);
    // Comparing the sums shows that the weekly bars take in each day's volume once: a day dropped,
    // or counted in two weeks, would make them differ.
    int64_t dayVolume = 0, weekVolume = 0;
    for (const auto& r : day.rows) dayVolume += std::get<int64_t>(r[8]);
    for (const auto& r : week.rows) weekVolume += std::get<int64_t>(r[1]);
    EXPECT_EQ(dayVolume, weekVolume);

    MarketResult minute =
        run("select date, time, match, volume from md.quote/minute fixed '000001.SZ' where _date>20150101");
    ASSERT_TRUE(minute.ok) << minute.error;
    ASSERT_GE(minute.rows.size(), 60u);  // the live day's session up to its quote (10:30 or later)
    // Counts the minutes with a price, since the table goes on with empty rows up to the close.
    size_t traded = 0;
    while (traded < minute.rows.size() && !minute.text(traded, "match").empty()) ++traded;
    MarketResult five = run("select time from md.quote/minute(minute, 5) fixed '000001.SZ'");
    ASSERT_TRUE(five.ok) << five.error;
    // Rounds up, because a last bar that is not yet full still counts: 62 traded minutes give (62
    // + 4) / 5 = 13 bars, the last one of two minutes.
    ASSERT_EQ(five.rows.size(), (traded + 4) / 5);
    // A bar's time is its date and time in milliseconds of the market's clock: the first five-minute
    // bar ends at 09:35.
    EXPECT_EQ(std::stoll(five.text(0, "time")) % 86400000, (9 * 3600 + 35 * 60) * 1000);
}

// A period can be written as a table name or as a cycle list; both spellings have to give the same
// bars. Names with a minute count of 0, one of 999 or no number at all are refused.
TEST_F(QueryExecutorTest, PeriodsNamedAsTablesJoinTheDayOrMinuteBars) {
    struct Case {
        const char* named;
        const char* joined;  // the same period asked with the cycle list; null: no such table
    } cases[] = {
        {"md.quote/week", "md.quote/day(week, 1)"},
        {"md.quote/month", "md.quote/day(month, 1)"},
        {"md.quote/min5", "md.quote/minute(minute, 5)"},
        {"md.quote/min60", "md.quote/minute(minute, 60)"},
        {"md.quote/min0", nullptr},
        {"md.quote/min999", nullptr},
        {"md.quote/minx", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // Both spellings ask for the same three columns, so that whole rows can be compared below.
        MarketResult named = run(std::string("select _date, time, volume from ") + c.named + " fixed '600000.SH'");
        if (!c.joined) {
            EXPECT_FALSE(named.ok);
            continue;
        }
        MarketResult joined = run(std::string("select _date, time, volume from ") + c.joined + " fixed '600000.SH'");
        ASSERT_TRUE(named.ok) << named.error;
        ASSERT_TRUE(joined.ok) << joined.error;
        // The live day's session from 09:31 to 10:30 or later: at least one hour.
        ASSERT_FALSE(named.rows.empty());
        // Nothing moves the quotes between the two runs, so even the last, unfinished bar has to
        // agree.
        EXPECT_EQ(named.rows, joined.rows);
    }
}

TEST_F(QueryExecutorTest, CodeSearch) {
    // The text goes between the quotes as it is. A caller that wants a quote or a backslash in it
    // must pass it already escaped.
    auto search = [&](const std::string& text) {
        return run("select row 1 to 20 stroke, name, key, codetypedes, data, type from rd.elf/code search '" +
                   text + "' CACHE 'SHARED'");
    };
    MarketResult byCode = search("6000");
    ASSERT_TRUE(byCode.ok) << byCode.error;
    ASSERT_FALSE(byCode.rows.empty());
    // rfind with position 0 looks at the start alone, so a result of 0 means "begins with 6000".
    for (size_t i = 0; i < byCode.rows.size(); ++i) EXPECT_EQ(byCode.text(i, "STROKE").rfind("6000", 0), 0u);
    EXPECT_EQ(byCode.text(0, "TYPE"), "0");
    EXPECT_EQ(byCode.text(0, "CODETYPEDES"), "A股");
    EXPECT_EQ(byCode.fields[0].type, tables::kFieldCCode);
    EXPECT_EQ(byCode.fields[0].width, 64);

    // Exact code first, initials in either case, Chinese names.
    MarketResult exact = search("000001");
    ASSERT_TRUE(exact.ok);
    // At least two rows, because the code 000001 is in use in both markets.
    ASSERT_GE(exact.rows.size(), 2u);
    EXPECT_EQ(exact.text(0, "STROKE").substr(0, 6), "000001");
    // The initials szzs stand for 上证指数, the name that the Chinese search below finds. Typed in
    // lower case, they must bring the index first.
    MarketResult index = search("szzs");
    ASSERT_FALSE(index.rows.empty());
    EXPECT_EQ(index.text(0, "STROKE"), "000001.SH");
    EXPECT_EQ(index.text(0, "CODETYPEDES"), "指数");
    MarketResult chinese = search("指数");
    // Only one generated name contains the word, although the type of an index is also described
    // as 指数: the description is not searched.
    ASSERT_EQ(chinese.rows.size(), 1u);
    EXPECT_EQ(chinese.text(0, "NAME"), "上证指数");
    // An empty search finds nothing; it does not match the whole list.
    EXPECT_TRUE(search("").rows.empty());
    EXPECT_TRUE(search("zzzzzz").rows.empty());
    // Quotes and backslashes escaped by a backslash are searched as the characters they stand for.
    for (const char* escaped : {"6\\'", "a\\\\b", "a\\\\ ", "\\\"x"}) {
        // C++ and ZSQL each take one level of backslashes. The first text reaches the parser as
        // 6\' and is searched as 6 and a quote. An escape read wrongly would end the string early
        // and fail to parse.
        MarketResult r = search(escaped);
        EXPECT_TRUE(r.ok) << escaped << ": " << r.error;
        EXPECT_TRUE(r.rows.empty()) << escaped;
    }
}

TEST_F(QueryExecutorTest, LookupsAndShowFields) {
    // An arbitrary stock from the list. Its type, its industry and the industry's name are each
    // compared with what the store holds for it.
    const Security& s = s_store->securities()[20];
    MarketResult type =
        run("SELECT ROW 1 TO 1 * FROM stdcfgiv.secbasicsimple WHERE zelkcode = '" + s.zelkcode + "'");
    ASSERT_TRUE(type.ok) << type.error;
    ASSERT_EQ(type.rows.size(), 1u);
    EXPECT_EQ(type.text(0, "zelktype"), "EQA");

    MarketResult industry =
        run("select thematiccode,thematicname from zftdata.compositiontosysgrp where zelkcode = '" +
            s.zelkcode + "'");
    ASSERT_TRUE(industry.ok) << industry.error;
    ASSERT_EQ(industry.rows.size(), 1u);
    // The industry code stored with the security comes back as thematiccode, and the store's name
    // for that code as thematicname.
    EXPECT_EQ(industry.text(0, "thematiccode"), s.industry);
    EXPECT_EQ(industry.text(0, "thematicname"), s_store->industryName(s.industry));
    // An index belongs to no industry: its row carries no industry code.
    MarketResult index = run("select thematiccode,thematicname from zftdata.compositiontosysgrp where zelkcode = '000001.SH'");
    ASSERT_TRUE(index.ok) << index.error;
    ASSERT_EQ(index.rows.size(), 1u);
    // There is still one row, so that a caller can tell "no industry" from "no such security".
    EXPECT_EQ(index.text(0, "thematiccode"), "");

    // FIXED takes the industry code here, not a security code, and the table name is passed with
    // its literal dots.
    MarketResult sector =
        run("SELECT TOP 1 * FROM stdcfgiv.sysgrpinfo/.../composition FIXED '" + s.industry + "'");
    ASSERT_TRUE(sector.ok) << sector.error;
    EXPECT_EQ(sector.rows.size(), 1u);
    // TOP 1 cuts the answer to one row, while the total still counts the members. It cannot be 0,
    // as the stock chosen above belongs to the industry.
    EXPECT_GE(sector.totalRows, 1);

    // Answers with one row for a field of the table, in three columns: its name, type and width.
    MarketResult fields = run("show fields * from md.quote");
    ASSERT_TRUE(fields.ok) << fields.error;
    ASSERT_EQ(fields.fields.size(), 3u);
    EXPECT_EQ(fields.fields[0].name, "szName");
    EXPECT_EQ(fields.fields[1].name, "nType");
    EXPECT_EQ(fields.fields[2].name, "nWidth");
    auto names = column(fields, "szName");
    auto at = std::find(names.begin(), names.end(), "match");
    // Stops here if the field is missing; otherwise the row worked out from the end iterator would
    // lie past the answer.
    ASSERT_NE(at, names.end());
    size_t row = static_cast<size_t>(at - names.begin());
    // The type is given as the decimal text of the same number that a query's own field carries.
    EXPECT_EQ(fields.text(row, "nType"), std::to_string(tables::kFieldPrice));
    EXPECT_EQ(fields.text(row, "nWidth"), "8");
    // Describing a session table needs no session id, unlike reading it.
    EXPECT_EQ(run("show fields * from sessiondb.session/servernode").rows.size(), 3u);
}

// SHOW DATABASES and SHOW TABLES walk the catalogue one level at a time, names in column 0.
TEST_F(QueryExecutorTest, AFixedSecurityCarriesItsNeighboursInTheList) {
    // The expected neighbours are taken from the store's own order, so the cases do not depend on
    // which securities were generated.
    const auto& all = s_store->securities();
    // A neighbour is named by code and type, as in 000001.SZ|EQA, not by the code alone.
    auto key = [&](size_t i) { return all[i].zelkcode + "|" + all[i].typeText; };
    const std::string last = all.back().zelkcode;
    // The expected previous and next keys; an empty one means there is no neighbour on that side.
    struct Case {
        std::string tail;  // after "select name from stdcfgiv.secbasicsimple"
        std::string previous, next;
    } cases[] = {
        // The store's order without a list; none before the first, none after the last.
        {" fixed '" + all[1].zelkcode + "'", key(0), key(2)},
        {" fixed '" + all[0].zelkcode + "'", "", key(1)},
        {" fixed '" + last + "'", key(all.size() - 2), ""},
        // The COLLECT list's order, unknown codes skipped.
        {" fixed '600001.SH' collect('000001.SZ','NONE.XX','600001.SH','399001.SZ')", "000001.SZ|EQA",
         "399001.SZ|IDX"},
        // Not in the list, no code or several: no neighbours.
        {" fixed '600001.SH' collect('000001.SZ','399001.SZ')", "", ""},
        {" fixed 'NONE.XX'", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        MarketResult r = run("select name from stdcfgiv.secbasicsimple" + c.tail);
        // A code the store does not know still gives an ok answer, just without neighbours.
        ASSERT_TRUE(r.ok) << c.tail << ": " << r.error;
        // In the COLLECT case NONE.XX stands right before 600001.SH. It is skipped, so the
        // previous key is that of 000001.SZ.
        EXPECT_EQ(r.previousKey, c.previous) << c.tail;
        EXPECT_EQ(r.nextKey, c.next) << c.tail;
    }
}

TEST_F(QueryExecutorTest, ShowDatabasesAndTablesListOneLevelOfTheCatalogue) {
    struct Case {
        const char* statement;
        std::vector<std::string> includes;
        std::vector<std::string> excludes;
    };
    // Asking for md lists quote but not day, which lies one level further down. A table with
    // nothing below it and a database that does not exist both give an ok answer rather than an
    // error.
    const Case cases[] = {
        {"show databases", {"md", "dd", "rd", "sessiondb"}, {"quote", "md.quote"}},
        {"show tables * from md", {"quote"}, {"day", "md"}},
        {"show tables * from [md].quote", {"day", "minute"}, {"quote"}},
        {"show tables * from [md].quote/day", {}, {"day"}},
        {"show tables * from nosuchdb", {}, {"quote"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        MarketResult r = run(c.statement);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_FALSE(r.fields.empty());
        std::vector<std::string> names;
        // Read by position, since the first column has to be the name for databases and tables
        // alike.
        for (size_t i = 0; i < r.rows.size(); ++i) names.push_back(ValueText(r.rows[i][0]));
        for (const std::string& n : c.includes) EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
        for (const std::string& n : c.excludes) EXPECT_EQ(std::find(names.begin(), names.end(), n), names.end()) << n;
        // Takes the first name and counts it, so a second row of the same name fails. For an empty
        // list the count is 0, and names[0] is not touched.
        EXPECT_EQ(std::count(names.begin(), names.end(), names.empty() ? "" : names[0]), names.empty() ? 0 : 1)
            << "each name once";
    }
    EXPECT_FALSE(run("show tables").ok) << "a level must be named";
    MarketResult window = run("show databases row 2 to 2");
    ASSERT_TRUE(window.ok) << window.error;
    EXPECT_EQ(window.rows.size(), 1u);
    // The window holds one row while the total keeps the full number of databases.
    EXPECT_GT(window.totalRows, 2);
}

// SHOW HIERARCHY lists the tables as a tree: an expanded table shows its nested tables, then its
// fields; a closed one only counts them; a table the service lacks is a node without children.
TEST_F(QueryExecutorTest, ShowHierarchyAnswersTablesAndFieldsAsATree) {
    MarketResult r =
        run("show hierarchy szShowName, szName from [md-sh2].quote expand ([md-sh2].quote/day, "
            "[md-sh2].quote/minute), rd.stockbriefinfo as [股票] lang 'zh-cn'");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.contentType, 3);
    // The two named fields come first, followed by four the answer adds by itself: _path, _level,
    // _num_children and _expand_state.
    ASSERT_EQ(r.fields.size(), 6u);
    EXPECT_EQ(r.fields[1].name, "szName");
    EXPECT_EQ(r.fields[1].type >> 16, 1) << "the key the chooser copies by";
    // The expected tree is built from the catalogue, so a field added to a table changes both
    // sides alike.
    const MarketTableDef* quote = MarketCatalog::find("md.quote");
    const MarketTableDef* day = MarketCatalog::find("md.quote/day");
    ASSERT_TRUE(quote && day);
    // Fields whose names begin with an underscore are left out of the tree and so must be left out
    // of the count.
    auto visible = [](const MarketTableDef* d) {
        return static_cast<int64_t>(std::count_if(d->fields.begin(), d->fields.end(),
                                                  [](const MarketField& f) { return f.name[0] != '_'; }));
    };
    struct Row {
        size_t at;
        const char *show, *name, *path;
        int64_t level, children, expand;
    };
    // Quote, its two nested tables and its visible fields come before the last table. With 40
    // visible fields, that table would be row 43 and the tree 44 rows long.
    const size_t stock = 3 + static_cast<size_t>(visible(quote));
    // The last number is the expand state: 1 for the opened table, 0 for a closed one or one
    // without children, 3 for a field. The children of quote are its two nested tables and its
    // visible fields. A field's path is that of its table, and its level is one deeper.
    const Row rows[] = {
        {0, "[md-sh2].quote", "[md-sh2].quote", "[md-sh2].quote", 0, 2 + visible(quote), 1},
        {1, "[md-sh2].quote/day", "[md-sh2].quote/day", "[md-sh2].quote/day", 1, visible(day), 0},
        {2, "[md-sh2].quote/minute", "[md-sh2].quote/minute", "[md-sh2].quote/minute", 1,
         visible(MarketCatalog::find("md.quote/minute")), 0},
        {3, quote->fields[0].name.c_str(), quote->fields[0].name.c_str(), "[md-sh2].quote", 1, 0, 3},
        {stock, "股票", "rd.stockbriefinfo", "rd.stockbriefinfo", 0, 0, 0},
    };
    ASSERT_EQ(r.rows.size(), stock + 1);
    for (const Row& w : rows) {
        SCOPED_TRACE(w.at);
        EXPECT_EQ(r.text(w.at, "szShowName"), w.show);
        EXPECT_EQ(r.text(w.at, "szName"), w.name);
        EXPECT_EQ(r.text(w.at, "_path"), w.path);
        EXPECT_EQ(r.text(w.at, "_level"), std::to_string(w.level));
        EXPECT_EQ(r.text(w.at, "_num_children"), std::to_string(w.children));
        EXPECT_EQ(r.text(w.at, "_expand_state"), std::to_string(w.expand));
    }

    // One field named, a row window, and a field the answer has not.
    MarketResult one = run("show hierarchy row 2 to 3 szName from md.quote expand");
    ASSERT_TRUE(one.ok) << one.error;
    EXPECT_EQ(one.fields[0].name, "szName");
    // EXPAND without a list opens the named table but brings in no nested tables: the table itself
    // and its visible fields make up the total.
    EXPECT_EQ(one.totalRows, 1 + visible(quote));
    EXPECT_EQ(one.beginRow, 2);
    ASSERT_EQ(one.rows.size(), 2u);
    // Row 1 is the table, so a window that begins at row 2 starts with the first field.
    EXPECT_EQ(one.text(0, "szName"), quote->fields[0].name);
    EXPECT_EQ(run("show hierarchy nothing from md.quote").error, "no field nothing");
}

// News items carry a zoned time of day and, three in four, one of the server's own pictures, whose
// bytes the result names by key (a PNG the terminal decodes).
TEST_F(QueryExecutorTest, NewsItemsCarryZonedTimesAndPictures) {
    MarketResult news = run("select id, date, image from bsnews.news");
    ASSERT_TRUE(news.ok) << news.error;
    ASSERT_GE(news.rows.size(), 8u);
    // FieldTypeCode takes the plain type out of the field's type number, which can carry more in
    // its upper bits.
    EXPECT_EQ(tables::FieldTypeCode(news.fields[1].type), tables::kFieldLtcMillisecond);
    EXPECT_EQ(tables::FieldTypeCode(news.fields[2].type), tables::kFieldDictIndex);
    const int64_t first = std::get<int64_t>(news.rows[0][1]);
    // The top byte of the value is the zone: 32 quarter hours are 8 hours.
    EXPECT_EQ(static_cast<uint64_t>(first) >> 56, 32u) << "UTC+8 in quarter hours";
    // The mask keeps the low 47 bits, the milliseconds without the zone. Their remainder by a day
    // is 32,400,000 at 09:00.
    EXPECT_EQ((first & 0x7FFFFFFFFFFF) % 86'400'000, 9 * 3'600'000) << "09:00 wall clock";
    // Collects the picture bytes that the rows refer to, by key; the cells themselves hold just
    // the number.
    const auto pictures = PicturesOf(news);
    size_t with = 0;
    for (size_t r = 0; r < news.rows.size(); ++r) {
        const auto* key = std::get_if<int64_t>(&news.rows[r][2]);
        // Rows 3, 7, 11 and so on carry no picture, and their cell is empty rather than a key of
        // 0.
        if (r % 4 == 3) {
            EXPECT_FALSE(key) << r;
            continue;
        }
        ASSERT_TRUE(key) << r;
        ++with;
        ASSERT_TRUE(pictures.count(*key)) << *key;
        // These eight bytes are the signature that a PNG file starts with.
        EXPECT_EQ(pictures.at(*key).compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    }
    EXPECT_GT(with, 0u);
    // Items share the pictures, so however long the feed gets, the result carries no more than the
    // fixed number of them.
    EXPECT_LE(pictures.size(), static_cast<size_t>(kNewsPictureCount));
    // Keys run from 1 to the count; the numbers just outside give empty bytes.
    EXPECT_TRUE(NewsPicture(0).empty());
    EXPECT_TRUE(NewsPicture(kNewsPictureCount + 1).empty());
}

// The news is a feed: one more item each simulated minute, newest last, the earlier ones as they were.
TEST_F(QueryExecutorTest, NewsArrivesAsTheMarketMoves) {
    const MarketResult before = run("select id, title, date from bsnews.news");
    ASSERT_TRUE(before.ok) << before.error;
    // One second short of a minute: no new item may appear yet.
    s_store->advanceClock(59);
    EXPECT_EQ(run("select id from bsnews.news").rows.size(), before.rows.size());
    // With the 59 seconds before, the clock is now 120 seconds ahead, which makes two whole
    // minutes and two new items.
    s_store->advanceClock(1 + 60);
    const MarketResult after = run("select id, title, date from bsnews.news");
    // Puts the shared clock back before the first ASSERT below, because a failed ASSERT leaves the
    // test at once and later tests would find the clock moved.
    s_store->advanceClock(-120);
    ASSERT_EQ(after.rows.size(), before.rows.size() + 2);
    for (size_t r = 0; r < before.rows.size(); ++r) EXPECT_EQ(after.rows[r], before.rows[r]) << r;
    // Drops the zone byte and turns the milliseconds into whole minutes, so that items can be
    // compared by the minute they came in.
    const auto minutes = [&](size_t r) { return (std::get<int64_t>(after.rows[r][2]) & 0x7FFFFFFFFFFF) / 60000; };
    EXPECT_EQ(minutes(after.rows.size() - 1), minutes(after.rows.size() - 2) + 1);
    EXPECT_GT(minutes(after.rows.size() - 2), minutes(before.rows.size() - 1));
    // The newest of them is the last row of the window the ticker asks for.
    const MarketResult window = run("select row -1 to -1 id from bsnews.news");
    ASSERT_EQ(window.rows.size(), 1u);
    // The clock is back where it was, so the last row is the last one of the first answer, not one
    // of the two added since.
    EXPECT_EQ(window.rows[0][0], before.rows.back()[0]);
}

// Made-up news and holdings must not be put in the mouth of a real outlet or institution: every
// source of a generated row says it is made up; the securities they speak of stay real.
TEST_F(QueryExecutorTest, GeneratedRowsNameMadeUpSources) {
    // A name passes if it contains one of five Chinese words for simulated, example,
    // demonstration, sample or fictitious. A new generated source needs one of them in its name.
    auto madeUp = [](const std::string& name) {
        for (const char* mark : {"模拟", "示例", "演示", "样本", "虚构"})
            if (name.find(mark) != std::string::npos) return true;
        return false;
    };
    MarketResult news = run("select * from bsnews.news");
    ASSERT_TRUE(news.ok) << news.error;
    ASSERT_FALSE(news.rows.empty());
    for (const std::string& site : column(news, "sitename")) EXPECT_TRUE(madeUp(site)) << site;
    const Security& s = s_store->securities()[3];
    MarketResult holders = run("select * from bsf9.top10holders fixed '" + s.zelkcode + "'");
    ASSERT_TRUE(holders.ok) << holders.error;
    size_t named = 0;
    for (const std::string& holder : column(holders, "data_name_s")) {
        // Rows without a holder's name have nothing to check. The count makes sure that some names
        // were checked.
        if (holder.empty()) continue;
        ++named;
        EXPECT_TRUE(madeUp(holder)) << holder;
    }
    EXPECT_GT(named, 0u);
}

TEST_F(QueryExecutorTest, StatementsItCannotRunGiveTheReason) {
    struct Case {
        const char* text;
        const char* reason;
        // The code for a statement that is understood but can't be run; cases with another code
        // name it themselves.
        int32_t code = tables::kQueryErrorCannotRun;
    } const cases[] = {
        // A store without the users' tables (the server gives the executor both).
        {"select * from userdb.user/RecentlyFunction fixed '1'", "no user tables on this server"},
        {"select * from md.nosuch", "unknown table md.nosuch", tables::kQueryErrorUnknownTable},
        {"select nothing from md.quote", "no field nothing", tables::kQueryErrorUnknownField},
        {"select *, nothing from md.quote", "no field nothing", tables::kQueryErrorUnknownField},
        {"select code from md.quote order by nothing", "can't order by nothing",
         tables::kQueryErrorUnknownField},
        {"select code from md.quote where nothing = 1", "no field nothing", tables::kQueryErrorUnknownField},
        {"select * from md.quote/day", "needs a security code"},
        {"select * from md.quote/day fixed 'XXX.YY'", "unknown security XXX.YY"},
        {"select * from md.quote/day(tick, 1) fixed '600000.SH'", "unsupported cycle tick"},
        {"select * from md.quote, rd.elf/code", "can't combine"},
        {"update md.quote set match = 1", "SHOW HIERARCHY statements only"},
        {"select ((", "can't parse", tables::kQueryErrorSyntax},
        {"", "can't parse", tables::kQueryErrorSyntax},
        {"SELECT zelkcode,name FROM md.quote collect(select zelkcode from userdb.user/RecentBrowse fixed "
         "'7')",
         "collect sub-query: no user tables"},
        {"select * from sessiondb.session/sessionInfo", "needs a session id"},
        // Operands that are neither values nor conditions.
        {"select zelkcode from md.quote where $code like '6%'", "unsupported operand"},
        {"select zelkcode from md.quote where $code", "unsupported operand"},
        {"select zelkcode from md.quote where changerange > $limit", "unsupported operand"},
    };
    // The error has to contain the reason, not equal it, so the executor may add words around it.
    // A failed sub-query, for example, gives its own reason after "collect sub-query:".
    for (const auto& [text, reason, code] : cases) {
        MarketResult r = run(text);
        EXPECT_FALSE(r.ok) << text;
        // The code tells the kinds of failure apart: a syntax error, an unknown table, an unknown
        // field, or a statement that can't be run.
        EXPECT_EQ(r.code, code) << text;
        EXPECT_NE(r.error.find(reason), std::string::npos) << text << " gave: " << r.error;
    }
}

TEST_F(QueryExecutorTest, WatchListStocksKeepTheUsersOrderWithMarketNames) {
    UserTables tables;
    std::string error;
    ASSERT_TRUE(tables.open("", error)) << error;
    // The store keeps a pointer to this local object, so it must be detached before the test ends.
    s_store->setUserTables(&tables);
    const std::string statement =
        "select zelkcode, name, match from userdb.user/watchlist/stocks fixed '10001'/'defaultmywatchlist'";
    // An empty sector still names the code field, so that a first code can be added to it.
    MarketResult empty = run(statement);
    ASSERT_TRUE(empty.ok) << empty.error;
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_GE(empty.fieldIndex("zelkcode"), 0);

    // The key is made of the table's name and the same two values that the statement gives after
    // FIXED. If either differed, the rows would be stored where the query does not look.
    const std::string key =
        UserTables::keyOf("userdb.user/watchlist/stocks", {"10001", "defaultmywatchlist"});
    UserTables::Operation add;
    add.kind = UserTables::Operation::Append;
    // Although a variable called tables is in scope, tables:: still means the namespace, because a
    // name before :: is never looked up as a variable.
    add.fields = {{"zelkcode", tables::kFieldText | 0x10000, 0, 32, 0}};
    for (const char* code : {"600000.SH", "000001.SZ", "NOPE.XX"}) add.rows.push_back({std::string(code)});
    UserTables::Operation move;
    move.kind = UserTables::Operation::Move;
    // Row 2, counted from 0, is NOPE.XX, the last of the three appended. Moved to position 0, it
    // gives NOPE.XX, 600000.SH, 000001.SZ.
    move.moved = {2};
    move.position = 0;
    // Both operations go in one call and take effect in their order: the move refers to a row that
    // the append has just made.
    ASSERT_TRUE(tables.apply(key, {add, move}, error)) << error;

    MarketResult r = run(statement);
    ASSERT_TRUE(r.ok) << r.error;
    // The user's order is kept, and a code the market does not know stays in the list, unlike in a
    // COLLECT on the quotes.
    EXPECT_EQ(column(r, "zelkcode"), (std::vector<std::string>{"NOPE.XX", "600000.SH", "000001.SZ"}));
    const int at = s_store->find("600000.SH");
    ASSERT_GE(at, 0);
    EXPECT_EQ(r.text(1, "name"), s_store->securities()[static_cast<size_t>(at)].name);
    EXPECT_EQ(r.text(0, "name"), "") << "a code the market does not know has no name";
    // Without this the store would point to a destroyed object, and the test that expects "no user
    // tables on this server" would no longer find that state.
    s_store->setUserTables(nullptr);
}

TEST_F(QueryExecutorTest, RecordsCarryTheCells) {
    // The first row is an index and the second a stock, so that an empty and a filled buyprice1
    // can be compared.
    MarketResult r = run(
        "select zelkcode, name, match, volume, changerange, buyprice1 from md.quote collect('000001.SH', '" +
        s_store->securities()[5].zelkcode + "')");
    ASSERT_TRUE(r.ok) << r.error;
    MarketRecords rec = r.toRecords();
    ASSERT_EQ(rec.count, 2u);
    ASSERT_EQ(rec.des.field_num, 6);
    // The cells in field order: a code of 32 bytes, a name of 64 and four numbers of 8. Six bytes
    // are left over, as many as there are fields. The whole record is 134 bytes.
    EXPECT_EQ(rec.des.record_size, 32 + 64 + 8 + 8 + 8 + 8 + 6);
    const tables::TableFieldBaseInfo& code = rec.fields[0];
    EXPECT_STREQ(reinterpret_cast<const char*>(rec.row(0) + code.offset), "000001.SH");
    EXPECT_STREQ(rec.fields[1].name, "name");
    // The price follows the code and the name, 32 + 64 = 96.
    EXPECT_EQ(rec.fields[2].offset, 96);
    const Quote q = s_store->quote(0);
    // Prices are stored as whole numbers, scaled by kPriceScale and rounded, while the volume
    // below is stored as it is.
    EXPECT_EQ(static_cast<int64_t>(tables::LoadFieldBits(rec.row(0) + rec.fields[2].offset, 8)),
              std::llround(q.match * kPriceScale));
    EXPECT_EQ(static_cast<int64_t>(tables::LoadFieldBits(rec.row(0) + rec.fields[3].offset, 8)), q.volume);
    double range;
    // A changerange cell holds the bits of a double. They are copied out because a cell in a byte
    // record need not be aligned for one.
    std::memcpy(&range, rec.row(0) + rec.fields[4].offset, sizeof range);
    EXPECT_DOUBLE_EQ(range, std::get<double>(r.rows[0][4]));
    // An index has no best prices: the cell is flagged empty.
    EXPECT_TRUE(tables::FlagIsEmpty(
        tables::GetRecordFlags(rec.row(0), static_cast<uint32_t>(rec.des.record_size), &rec.fields[5])));
    EXPECT_FALSE(tables::FlagIsEmpty(
        tables::GetRecordFlags(rec.row(1), static_cast<uint32_t>(rec.des.record_size), &rec.fields[5])));
    EXPECT_EQ(tables::FlagPrecision(tables::GetRecordFlags(
                  rec.row(1), static_cast<uint32_t>(rec.des.record_size), &rec.fields[2])),
              3);
}

TEST(QueryExecutorRefresh, RegisteredQueriesReportTheChangedCells) {
    // A store of its own, since the ticks would move the quotes under the fixture's tests. It is
    // declared first and so outlives the executor and the simulator built on it.
    auto store = test::openGenerated();
    QueryExecutor executor(*store);
    QuoteSimulator simulator(*store, 99);
    MarketResult first;
    // Returns the id that later calls use and puts the first answer in the last argument; refresh
    // reports changes against that answer.
    int quotes = executor.add("select zelkcode, name, match, volume from md.quote where type = 'EQA'",
                              std::nullopt, first);
    ASSERT_GT(quotes, 0);
    ASSERT_TRUE(first.ok) << first.error;
    MarketResult sessionFirst;
    int servers = executor.add("select * from sessiondb.session", std::nullopt, sessionFirst);
    // A statement that fails is registered all the same and gets a valid id, with the error in its
    // first answer. This overwrites the session answer, which is not needed further.
    int broken = executor.add("select nothing from md.quote", std::nullopt, sessionFirst);
    EXPECT_GT(broken, 0);
    EXPECT_FALSE(sessionFirst.ok);

    // Nothing moved: nothing to push.
    EXPECT_FALSE(executor.refresh(quotes).changed);

    std::vector<QuoteSimulator::Change> changes = simulator.tick();
    ASSERT_FALSE(changes.empty());
    QueryExecutor::Refresh r = executor.refresh(quotes);
    ASSERT_TRUE(r.changed);
    EXPECT_FALSE(r.restructured);
    // Exactly the match and volume cells of the stocks that traded.
    std::vector<QueryExecutor::CellRef> expected;
    // Builds the expected cells from what the simulator says it changed. The field numbers 2 and 3
    // are the places of match and volume in the statement.
    for (const auto& c : changes) {
        const std::string& code = store->securities()[static_cast<size_t>(c.index)].zelkcode;
        auto row = std::find(first.rowKeys.begin(), first.rowKeys.end(), code);
        // The statement asks for stocks alone, so a change to another security has no row here and
        // must not be reported.
        if (row == first.rowKeys.end()) continue;  // an index
        uint32_t at = static_cast<uint32_t>(row - first.rowKeys.begin());
        if (c.cells & QuoteSimulator::kCellMatch) expected.push_back({at, 2});
        if (c.cells & QuoteSimulator::kCellVolume) expected.push_back({at, 3});
    }
    auto less = [](const auto& a, const auto& b) {
        return std::tie(a.row, a.field) < std::tie(b.row, b.field);
    };
    // Neither list promises an order, so both are sorted by row and then field before they are
    // compared.
    std::sort(expected.begin(), expected.end(), less);
    std::sort(r.cells.begin(), r.cells.end(), less);
    EXPECT_EQ(r.cells, expected);
    // A refresh takes its answer as the new state to compare with, so a second one without a tick
    // in between has nothing to report.
    EXPECT_FALSE(executor.refresh(quotes).changed);  // already sent

    EXPECT_FALSE(executor.refresh(servers).changed);  // not live
    EXPECT_FALSE(executor.refresh(broken).changed);
    // An id that was never given out yields an error in the result.
    EXPECT_EQ(executor.refresh(12345).result.error, "no such query");

    // A sort order that the moves reshuffle sends the rows whole.
    MarketResult sorted;
    int byMatch =
        executor.add("select row 1 to 10 zelkcode from md.quote where type = 'EQA' order by changerange desc",
                     std::nullopt, sorted);
    bool restructured = false;
    // Not every tick changes the order of the first ten, so it ticks until one does, and gives up
    // after 50.
    for (int i = 0; i < 50 && !restructured; ++i) {
        simulator.tick();
        restructured = executor.refresh(byMatch).restructured;
    }
    EXPECT_TRUE(restructured);
    EXPECT_TRUE(executor.setWindow(byMatch, QueryExecutor::RowWindow{2, 3}));
    QueryExecutor::Refresh windowed = executor.refresh(byMatch);
    // No tick came in between: a changed window is enough to have the rows sent whole, here rows 2
    // and 3 of the sorted list.
    EXPECT_TRUE(windowed.restructured);
    EXPECT_EQ(windowed.result.rows.size(), 2u);
    executor.remove(quotes);
    // Four queries were added and one was removed. The one that failed still counts.
    EXPECT_EQ(executor.registeredCount(), 3u);
}

// Quote version 0 is a version like any other: a statement that reads no quotes is not run again on
// the first tick, only when its window changes.
TEST(QueryExecutorRefresh, StatementsThatAreNotLiveRunAgainOnlyWhenAsked) {
    auto store = test::openGenerated();
    // The case rests on this: the query has to be registered while the version is still 0, so that
    // a 0 taken for "not run yet" would show up on the first tick.
    ASSERT_EQ(store->quoteVersion(), 0u);
    QueryExecutor executor(*store);
    QuoteSimulator simulator(*store, 5);
    MarketResult first;
    int sessions = executor.add("select * from sessiondb.session", std::nullopt, first);
    ASSERT_TRUE(first.ok) << first.error;
    const size_t rows = first.rows.size();
    std::string error;
    // Added after the query was registered, so its first answer lacks this row. A later answer
    // shows by its row count whether the statement ran again.
    MarketStore::SessionRow session;
    session.sessionId = "s-after-add";
    session.userId = 1;
    session.loginName = "demo";
    ASSERT_TRUE(store->addSession(session, error)) << error;
    simulator.tick();
    // The result is out of date by now, but ticks alone must not bring the new session in.
    EXPECT_FALSE(executor.refresh(sessions).changed);
    simulator.tick();
    EXPECT_FALSE(executor.refresh(sessions).changed);
    // Setting a window, even none as before, asks for the statement to be run again.
    ASSERT_TRUE(executor.setWindow(sessions, std::nullopt));
    QueryExecutor::Refresh again = executor.refresh(sessions);
    EXPECT_TRUE(again.changed);
    EXPECT_EQ(again.result.rows.size(), rows + 1);
}

// A stored upload marks the statements that read the user's own rows, live or not, and only those:
// each runs once more and shows the change; a quote statement waits for the quotes.
TEST(QueryExecutorRefresh, StatementsOverUserRowsRunAgainAfterAWrite) {
    auto store = test::openGenerated();
    UserTables tables;
    std::string error;
    ASSERT_TRUE(tables.open("", error)) << error;
    // Attached before the queries are added, since reading user rows without it is an error.
    store->setUserTables(&tables);
    QueryExecutor executor(*store);
    MarketResult first;
    // The three calls share one variable for the first answer, so the check below sees just the
    // last one's.
    const int stocks = executor.add(
        "select zelkcode from userdb.user/watchlist/stocks fixed '7'/'defaultmywatchlist'", std::nullopt, first);
    // A quote statement that depends on the user's rows through its COLLECT sub-query alone; it
    // has to be marked as well.
    const int recent = executor.add(
        "select zelkcode, name from md.quote collect(select zelkcode from userdb.user/RecentBrowse fixed '7')",
        std::nullopt, first);
    const int quotes = executor.add("select zelkcode, match from md.quote", std::nullopt, first);
    ASSERT_TRUE(first.ok) << first.error;

    // Stores one code under the given table and key. An ASSERT that fails in here leaves the
    // lambda, not the test.
    auto append = [&](const char* table, const std::vector<std::string>& key) {
        UserTables::Operation add;
        add.kind = UserTables::Operation::Append;
        add.fields = {{"zelkcode", tables::kFieldText | 0x10000, 0, 32, 0}};
        add.rows.push_back({std::string("600000.SH")});
        ASSERT_TRUE(tables.apply(UserTables::keyOf(table, key), {add}, error)) << error;
    };
    append("userdb.user/watchlist/stocks", {"7", "defaultmywatchlist"});
    append("userdb.user/RecentBrowse", {"7"});
    // Writing to the tables does not reach the executor by itself; viewerRowsChanged has to tell
    // it.
    for (int id : {stocks, recent}) EXPECT_FALSE(executor.refresh(id).changed) << "not asked yet";
    // Returns how many statements were marked: the watch list and the COLLECT one, but not the
    // plain quote statement.
    EXPECT_EQ(executor.viewerRowsChanged(), 2u);
    for (int id : {stocks, recent}) {
        QueryExecutor::Refresh r = executor.refresh(id);
        EXPECT_TRUE(r.changed) << id;
        // Both lists were empty at first and now hold the one code that was stored.
        EXPECT_EQ(r.result.rows.size(), 1u) << id;
        EXPECT_FALSE(executor.refresh(id).changed) << "once per write";
    }
    EXPECT_FALSE(executor.refresh(quotes).changed);
    // The user tables are declared after the store and are destroyed before it, so the store must
    // let go of them first.
    store->setUserTables(nullptr);
}

}  // namespace
}  // namespace dataserver

namespace dataserver {
namespace {

// MINIMAP answers a day history as its date column first, then the named values, in date order; it runs
// over day histories only.
TEST_F(QueryExecutorTest, MiniMapAnswersDatesThenValuesOverDayHistories) {
    // The plain SELECT is the reference for dates and prices; MINIMAP must agree with it row by
    // row.
    const MarketResult select = run("select _date, match from md.quote/day fixed '600000.SH' where _date>19000101");
    ASSERT_TRUE(select.ok) << select.error;
    struct Case {
        const char* statement;
        std::vector<std::string> fields;
    };
    // The date column is put first when it is not named and is not doubled when it is. The third
    // statement has no date condition but must return as many rows, since the condition in the
    // others leaves out no day.
    const Case cases[] = {
        {"minimap  match from md.quote/day fixed '600000.SH' where _date>19000101", {"_date", "match"}},
        {"MINIMAP _date, match from md.quote/day fixed '600000.SH' where _date>19000101", {"_date", "match"}},
        {"minimap match, volume from md.quote/day(day, 1) fixed '600000.SH'", {"_date", "match", "volume"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const MarketResult r = run(c.statement);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.fields.size(), c.fields.size());
        for (size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(r.fields[i].name, c.fields[i]);
        EXPECT_EQ(r.fields[0].type, tables::kFieldDate);
        ASSERT_EQ(r.rows.size(), select.rows.size());
        for (size_t i = 0; i < r.rows.size(); ++i) {
            EXPECT_EQ(r.text(i, "_date"), select.text(i, "_date"));
            EXPECT_EQ(r.text(i, "match"), select.text(i, "match"));
            if (i > 0) {
                // Strictly rising, so a repeated date fails as well.
                EXPECT_LT(std::get<int64_t>(r.rows[i - 1][0]), std::get<int64_t>(r.rows[i][0]));
            }
        }
    }
    // The first two name tables that are not day histories; the third has the right table but a
    // field it lacks.
    const char* refused[] = {"minimap match from md.quote fixed '600000.SH'",
                             "minimap match from md.quote/minute fixed '600000.SH'",
                             "minimap nosuchfield from md.quote/day fixed '600000.SH'"};
    for (const char* text : refused) {
        const MarketResult r = run(text);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_FALSE(r.error.empty()) << text;
    }
}

// Cells worked out every tick round without a library call, to the same bits as std::round and
// std::llround: halves away from zero, the sign of a zero, values too large to have a fraction, and
// what is not a number.
TEST(HalfAwayRound, SameAsTheLibrary) {
    // The picked values are the hard ones. 0.49999999999999994 is the last double below 0.5, and
    // adding 0.5 to it gives exactly 1, so rounding by "add a half and cut" would be wrong. Just
    // below 2^52 a double can still hold a half; from 2^52 on it has no fraction.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  -0.5,
                                  1.5,
                                  -1.5,
                                  2.5,
                                  -2.5,
                                  0.49999999999999994,
                                  -0.49999999999999994,
                                  0x1p52 - 0.5,
                                  -0x1p52 + 0.5,
                                  0x1p52,
                                  1e300,
                                  -1e300,
                                  1e-300,
                                  -1e-300,
                                  10229.999999999998,
                                  10230.000000000002,
                                  -0.3,
                                  -0.7};
    // A fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937_64 rng(3);
    for (int i = 0; i < 100000; ++i) {
        // A random 64-bit integer divided by a power of two up to 2^69, which spreads the values
        // from huge ones down to small fractions.
        values.push_back(
            std::ldexp(static_cast<double>(static_cast<int64_t>(rng())), -static_cast<int>(rng() % 70)));
        // Amounts in hundredths from -10,000.00 to 10,000.00, times 1,000. The division by 100 is
        // not exact, so some products land just beside a whole number.
        values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 100.0 *
                         1000.0);
    }
    for (double x : values) {
        const double mine = RoundHalfAway(x), theirs = std::round(x);
        // Compares the bytes because == takes 0.0 and -0.0 for equal: -0.3 has to round to -0.0,
        // as std::round does.
        EXPECT_EQ(std::memcmp(&mine, &theirs, sizeof(double)), 0) << x;
        // The result of llround is unspecified when it does not fit in a long long, so the larger
        // values are left out.
        if (std::fabs(x) < 0x1p62) {
            EXPECT_EQ(LRoundHalfAway(x), std::llround(x)) << x;
        }
    }
    // NaN is not equal even to itself, so it needs isnan.
    EXPECT_TRUE(std::isnan(RoundHalfAway(std::nan(""))));
    EXPECT_EQ(RoundHalfAway(INFINITY), INFINITY);
    EXPECT_EQ(RoundHalfAway(-INFINITY), -INFINITY);
}

}  // namespace
}  // namespace dataserver
