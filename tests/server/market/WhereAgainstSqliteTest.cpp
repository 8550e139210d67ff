// The executor's WHERE against SQLite: the quote rows go into an SQLite table, and every condition of the
// table below must pick the same rows in both, through a plain run and through the live quote plan.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "MarketTestSupport.h"
#include "QueryExecutor.h"
#include "platform/Text.h"
#include "zsql/splitter.h"

namespace dataserver {
namespace {

// These names become the columns of the SQLite table too, so a condition in the tests can name
// only columns listed here. zelkcode has to stay among them, since results are compared by it.
const char* const kColumns = "zelkcode, code, name, market, type, match, high, low, preclose, changerange, volume, "
                             "buyprice1";

// Each test gets a store and an in-memory database of its own. The helpers sqlite, executor and
// plan take the same condition text and return the codes it picks as sets, so order and repeated
// rows play no part in the comparison.
class WhereAgainstSqlite : public ::testing::Test {
  protected:
    void SetUp() override {
        store = test::openGenerated();
        ASSERT_TRUE(store);
        rows = QueryExecutor(*store).execute(std::string("select ") + kColumns + " from md.quote");
        ASSERT_TRUE(rows.ok) << rows.error;
        // The tests take values starting at rows 0, 7 and 19. With fewer rows the lookup would
        // wrap round and could hand out the same code twice.
        ASSERT_GT(rows.rows.size(), 20u);
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        // The executor compares texts without regard to ASCII case.
        std::string create = "create table quote (";
        for (size_t i = 0; i < rows.fields.size(); ++i) {
            // One string anywhere in a column makes it a text column. Under numeric affinity
            // SQLite would turn a text such as '000001' into the number 1, and comparisons and
            // patterns on its zeros would fail.
            const bool text = std::any_of(rows.rows.begin(), rows.rows.end(),
                                          [&](const auto& row) { return std::holds_alternative<std::string>(row[i]); });
            create += (i ? ", " : "") + rows.fields[i].name + (text ? " text collate nocase" : " numeric");
        }
        create += ")";
        exec(create);
        std::string insert = "insert into quote values (";
        for (size_t i = 0; i < rows.fields.size(); ++i) insert += i ? ",?" : "?";
        insert += ")";
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr), SQLITE_OK);
        for (const auto& row : rows.rows) {
            // A reset makes the statement ready for the next row but keeps the old bindings, so
            // every column is bound again below, nulls included.
            sqlite3_reset(st);
            for (size_t i = 0; i < row.size(); ++i) {
                // SQLite numbers its parameters from 1, the row its fields from 0.
                const int at = static_cast<int>(i) + 1;
                // Each value keeps the type it came with. A missing value stays null, so a
                // comparison with it is neither true nor false in SQLite, and the row is left out
                // even under a not.
                if (const auto* n = std::get_if<int64_t>(&row[i])) sqlite3_bind_int64(st, at, *n);
                else if (const auto* d = std::get_if<double>(&row[i])) sqlite3_bind_double(st, at, *d);
                else if (const auto* s = std::get_if<std::string>(&row[i]))
                    sqlite3_bind_text(st, at, s->c_str(), -1, SQLITE_TRANSIENT);
                else sqlite3_bind_null(st, at);
            }
            ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        }
        sqlite3_finalize(st);
    }
    // This also runs when SetUp stopped early; closing a null handle does nothing.
    void TearDown() override { sqlite3_close(db); }

    void exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }
    // The reference answer. If the condition does not compile, st stays null, the failure is
    // recorded and the set comes back empty.
    std::set<std::string> sqlite(const std::string& where) {
        std::set<std::string> out;
        sqlite3_stmt* st = nullptr;
        const std::string sql = "select zelkcode from quote where " + where;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
    // Runs against the same store the SQLite table was filled from, so the quotes must not change
    // between SetUp and this call.
    std::set<std::string> executor(const std::string& where) {
        MarketResult r = QueryExecutor(*store).execute("select zelkcode from md.quote where " + where);
        EXPECT_TRUE(r.ok) << r.error;
        std::set<std::string> out;
        for (size_t i = 0; i < r.rows.size(); ++i) out.insert(r.text(i, "zelkcode"));
        return out;
    }
    // The filter a live view of the statement keeps its rows by.
    std::set<std::string> plan(const std::string& where) {
        const std::string text = "select zelkcode from md.quote where " + where;
        zsql::splitter_s* statement = zsql::splitter_new();
        std::set<std::string> out;
        EXPECT_EQ(zsql::splitter_parse(statement, text.c_str()), 0) << text;
        QueryExecutor executor(*store);
        std::optional<QuotePlan> p = executor.quotePlan(statement);
        // A condition without a plan or filter fails the test, so every condition used here must
        // be one the planner accepts.
        EXPECT_TRUE(p && p->filter) << text;
        if (p && p->filter) {
            const auto& securities = store->securities();
            // A security and its quote share the index i; the filter is called once for each pair.
            for (size_t i = 0; i < securities.size(); ++i)
                if (p->filter(securities[i], store->quote(i))) out.insert(securities[i].zelkcode);
        }
        zsql::splitter_free(statement);
        return out;
    }
    // The field's value in the row, or in the next row that has one.
    std::string value(size_t row, const char* field) const {
        // The search wraps past the last row: with 30 rows, a start at 28 looks at 28, 29, 0, 1
        // and so on. A column empty throughout gives "0", so the condition built from it still has
        // a literal to compare with.
        for (size_t i = 0; i < rows.rows.size(); ++i)
            if (std::string v = rows.text((row + i) % rows.rows.size(), field); !v.empty()) return v;
        return "0";
    }

    std::unique_ptr<MarketStore> store;
    MarketResult rows;
    sqlite3* db = nullptr;
};

TEST_F(WhereAgainstSqlite, EveryConditionPicksTheRowsSqlitePicks) {
    const std::string a = value(0, "zelkcode"), b = value(7, "zelkcode"), c = value(19, "zelkcode");
    // The thresholds are values found in the data, so > and >= differ on at least the row they
    // came from. The two come from different rows, and m may exceed h; between then picks nothing,
    // and not between every row that has a match.
    const std::string m = value(rows.rows.size() / 2, "match"), h = value(3, "high");
    const std::string v = value(11, "volume"), name = value(5, "name");
    // Several cases rest on one rule: and binds tighter than or, a null buyprice1 satisfies
    // neither a comparison nor its negation, and a bare volume is true when it is not zero. The
    // name prefix is cut at three bytes, one Chinese character in UTF-8.
    const std::string cases[] = {
        // The or-chain of three that gave two rows, and its in-list twin.
        "zelkcode = '" + a + "' or zelkcode = '" + b + "' or zelkcode = '" + c + "'",
        "zelkcode in ('" + a + "', '" + b + "', '" + c + "')",
        "zelkcode not in ('" + a + "', '" + b + "', '" + c + "')",
        "zelkcode = '" + a + "' or zelkcode = '" + b + "' or zelkcode = '" + c + "' or type = 'IDX'",
        "match > " + m + " and volume > " + v + " and type = 'EQA'",
        "match > " + m + " and volume > " + v + " and type = 'EQA' and market = 'SH'",
        "match > " + m + " or volume > " + v + " or type = 'IDX'",
        "not (match > " + m + " or volume > " + v + " or type = 'IDX')",
        "(match > " + m + " or market = 'SZ') and (volume < " + v + " or type = 'IDX') and not code like '6%'",
        "match >= " + m + " and match <= " + h + " or zelkcode = '" + c + "'",
        "zelkcode = '" + a + "' or match < " + m + " and market = 'SH'",
        "not (not (market = 'SZ'))",
        "market <> 'SZ' and type <> 'IDX' and changerange > 0",
        "changerange < 0 or changerange > 1 or changerange = 0",
        "match between low and high and volume > 0",
        "match between " + m + " and " + h,
        "match not between " + m + " and " + h,
        "name like '%" + name.substr(0, 3) + "%' or name like '_指%' or code like '0000_1'",
        "name not like '%指%' and code in ('600000', '000001', '000002', '300001')",
        "buyprice1 > 0 or buyprice1 <= 0",
        "not (buyprice1 > 0)",
        "buyprice1 in (0, 1) or not buyprice1 in (0, 1)",
        "preclose = match or preclose < match or preclose > match",
        "volume",
        "not volume",
        "((type = 'EQA' and (market = 'SH' or market = 'SZ')) or (type = 'IDX' and not market = 'SH')) and "
        "match > 0",
        "zelkcode = '" + platform::asciiLowercase(a) + "' or name = '" + name + "'",
        "'a' = 'b' or volume < 0 or code = '600000'",
    };
    bool someNonTrivial = false;
    for (const std::string& where : cases) {
        SCOPED_TRACE(where);
        const std::set<std::string> expected = sqlite(where);
        EXPECT_EQ(executor(where), expected);
        // Two empty or two full sets would agree without proving much, so at least one condition
        // must pick some rows but not all.
        someNonTrivial = someNonTrivial || (!expected.empty() && expected.size() < rows.rows.size());
        // Conditions a live view filters by must filter alike.
        EXPECT_EQ(plan(where), expected);
    }
    EXPECT_TRUE(someNonTrivial);
    EXPECT_EQ(executor(cases[0]).size(), 3u);
}

// The fixed seed repeats the same draws on every run. Adding or removing a draw shifts all later
// conditions.
TEST_F(WhereAgainstSqlite, RandomAndOrChainsAgree) {
    // Chains of 3 to 6 terms of comparisons and in-lists, nested at random, against SQLite.
    std::mt19937 random(11);
    const char* const numbers[] = {"match", "high", "low", "volume", "changerange", "buyprice1"};
    const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
    // The lambda receives itself as self, because it cannot name itself while its auto type is
    // being deduced; the recursion also needs the written return type.
    auto term = [&](int depth, auto& self) -> std::string {
        const size_t row = random() % rows.rows.size();
        // Draws 4 and 5 both reach the group below, so a third of the terms nest at depths 0 and
        // 1. At depth 2 only the four plain terms remain, which ends the recursion.
        switch (random() % (depth > 1 ? 4 : 6)) {
            case 0: {
                // The literal comes from the same field as the comparison, so = and <> have real
                // values to meet.
                const char* f = numbers[random() % std::size(numbers)];
                return std::string(f) + " " + ops[random() % std::size(ops)] + " " + value(row, f);
            }
            case 1:
                return "zelkcode " + std::string(random() % 2 ? "not " : "") + "in ('" + value(row, "zelkcode") +
                       "', '" + value((row + 3) % rows.rows.size(), "zelkcode") + "')";
            case 2:
                return "market = '" + value(row, "market") + "'";
            case 3:
                // Only the first two operators, = and <>, are drawn, so their place in ops
                // matters.
                return "type " + std::string(ops[random() % 2]) + " 'IDX'";
            default: {
                std::string out = random() % 3 == 0 ? "not (" : "(";
                const int n = 3 + static_cast<int>(random() % 4);
                // One joint serves the whole group; and and or mix only through nesting.
                const char* joint = random() % 2 ? " and " : " or ";
                for (int i = 0; i < n; ++i) out += (i ? joint : "") + self(depth + 1, self);
                return out + ")";
            }
        }
    };
    for (int i = 0; i < 200; ++i) {
        std::string where;
        const int n = 3 + static_cast<int>(random() % 4);
        const char* joint = i % 2 ? " and " : " or ";
        for (int k = 0; k < n; ++k) where += (k ? joint : "") + term(0, term);
        SCOPED_TRACE(where);
        const std::set<std::string> expected = sqlite(where);
        // The first disagreement ends the test, with its condition in the trace.
        ASSERT_EQ(executor(where), expected);
        ASSERT_EQ(plan(where), expected);
    }
}

}  // namespace
}  // namespace dataserver
