// Statements over the live quote table kept row by row: after every simulated tick a view's order equals
// a fresh sort of the same rows, and a client that decoded the view's first answer and each of its
// updates holds exactly what the executor gives for the statement now.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MarketCatalog.h"
#include "MarketTestSupport.h"
#include "QueryExecutor.h"
#include "QuoteSimulator.h"
#include "QuoteView.h"
#include "tables/AnswerBuilder.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tables/CSqlEngineClientImp.h"
#include "zsql/splitter.h"

namespace dataserver {
namespace {

struct GroupDeleter {
    void operator()(tables::CSqlEngineClientGroup* g) const { tables::ReleaseSqlEngineClientGroup(g); }
};
struct StatementDeleter {
    void operator()(zsql::splitter_s* s) const { zsql::splitter_free(s); }
};

std::optional<QuotePlan> Plan(QueryExecutor& executor, const std::string& text) {
    std::unique_ptr<zsql::splitter_s, StatementDeleter> s(zsql::splitter_new());
    if (zsql::splitter_parse(s.get(), text.c_str()) != 0) return std::nullopt;
    return executor.quotePlan(s.get());
}

// A client that committed the statement and decodes what the view builds for it.
class Client {
  public:
    explicit Client(const std::string& statement) : m_group(tables::CreateSqlEngineClientGroup(10, 0)) {
        m_group->SetQuery(0, statement.c_str());
        int32_t length = 0;
        m_group->Commit(&length);
    }
    bool take(const tables::AnswerBytes& body) {
        tables::AnswerBytes answer;
        tables::AppendGroupAnswerHead(&answer, 0);
        tables::AppendGroupRecordHead(&answer, 0, query()->GetReqID(), body.size());
        answer.insert(answer.end(), body.begin(), body.end());
        return m_group->ReceiveData(answer.data(), static_cast<int32_t>(answer.size()));
    }
    tables::CSqlEngineClientImp* query() {
        return static_cast<tables::CSqlEngineClientImp*>(m_group->GetQuery(0));
    }

  private:
    std::unique_ptr<tables::CSqlEngineClientGroup, GroupDeleter> m_group;
};

// What a run of the statement answered, as the client must hold it.
void ExpectHolds(Client& client, const MarketResult& fresh, const std::string& where) {
    ASSERT_TRUE(fresh.ok) << fresh.error;
    MarketRecords records = fresh.toRecords();
    tables::CSqlEngineClientImp* q = client.query();
    ASSERT_EQ(q->des_info_.record_size, records.des.record_size) << where;
    ASSERT_EQ(q->last_buffer_records_, records.count) << where;
    EXPECT_EQ(q->total_records_, fresh.totalRows) << where;
    int64_t begin = 0, end = 0;
    q->GetRowRange(&begin, &end);
    EXPECT_EQ(begin, fresh.beginRow) << where;
    const size_t size = static_cast<size_t>(records.des.record_size);
    for (uint32_t i = 0; i < records.count; ++i)
        ASSERT_EQ(0, std::memcmp(q->last_buffer_ + i * size, records.row(i), size)) << where << ", row " << i;
}

// What a fresh run of the statement answers, as the client must hold it.
void ExpectHoldsFreshRun(Client& client, QueryExecutor& executor, const std::string& statement,
                         const std::string& where) {
    ExpectHolds(client, executor.execute(statement), where);
}

struct Case {
    const char* name;
    std::string statement;
};

// One simulator tick that the base notes and syncs.
void Tick(MarketStore& store, QuoteSimulator& simulator, QuoteBase& base) {
    const uint64_t before = store.quoteVersion();
    std::vector<uint32_t> moved;
    for (const QuoteSimulator::Change& change : simulator.tick())
        moved.push_back(static_cast<uint32_t>(change.index));
    base.noteMoved(before, store.quoteVersion(), moved);
    base.sync();
}

std::vector<Case> Cases(const MarketStore& store) {
    // Codes in an order of their own, for a COLLECT list.
    std::string codes;
    for (size_t i = store.securities().size(); i > 3; i -= 3)
        codes += (codes.empty() ? "'" : ", '") + store.securities()[i - 1].zelkcode + "'";
    return {
        {"unsorted", "select zelkcode, name, match, high, low, volume, amount from md.quote"},
        {"sorted by a moving field",
         "select zelkcode, name, match, changerange from md.quote order by changerange desc"},
        {"two keys and no key field", "select name, match, volume from md.quote order by type, match"},
        {"a filter rows cross",
         "select zelkcode, match, changerange from md.quote where changerange > 0 order by volume desc"},
        // Its rows sorted once for both.
        {"the same rows in other columns",
         "select name, volume, amount, changerange from md.quote where changerange > 0 order by volume desc"},
        {"the top of a sorted list",
         "select top 20 zelkcode, match, amount from md.quote order by amount desc"},
        {"the last rows of a filtered list",
         "select row -1 to -10 zelkcode, volume from md.quote where match > 8 order by match"},
        {"a code list", "select zelkcode, match, time from md.quote collect (" + codes + ") order by match"},
        {"a field twice under an alias",
         "select zelkcode, match, match as last from md.quote where volume > 0"},
        // The wide minute line is kept apart from the other fields of a row.
        {"the minute thumbnail",
         "select zelkcode, match, thumbnail, preminute_t from md.quote order by match"},
    };
}

TEST(QuoteView, FollowsEveryTickAsAFreshRunWould) {
    auto store = test::openGenerated(11);
    QueryExecutor executor(*store);
    QuoteBase base(*store);
    QuoteSimulator simulator(*store, 5);
    struct Running {
        Case c;
        std::unique_ptr<QuoteView> view;
        std::unique_ptr<Client> client;
        size_t updates = 0;
    };
    std::vector<Running> views;
    for (Case& c : Cases(*store)) {
        std::optional<QuotePlan> plan = Plan(executor, c.statement);
        ASSERT_TRUE(plan) << c.name;
        Running r{c, std::make_unique<QuoteView>(base, std::move(*plan)),
                  std::make_unique<Client>(c.statement)};
        tables::AnswerBytes body;
        r.view->full(&body);
        ASSERT_TRUE(r.client->take(body)) << c.name;
        ExpectHoldsFreshRun(*r.client, executor, c.statement, std::string(c.name) + " first");
        views.push_back(std::move(r));
    }
    for (int tick = 1; tick <= 40; ++tick) {
        // Ticks that move many rows and ticks that move a few (which orders take row by row).
        simulator.setActivity(tick % 3 ? 0.4 : 0.03);
        const uint64_t before = store->quoteVersion();
        std::vector<uint32_t> moved, members;
        for (const QuoteSimulator::Change& change : simulator.tick()) {
            moved.push_back(static_cast<uint32_t>(change.index));
            members.push_back(change.members);
        }
        // Every seventh tick goes untold: the base then compares every row. Every other tells the
        // members that changed, which the base then does not compare.
        if (tick % 7) base.noteMoved(before, store->quoteVersion(), moved, tick % 2 ? &members : nullptr);
        base.sync();
        for (Running& r : views) {
            const std::string where = std::string(r.c.name) + ", tick " + std::to_string(tick);
            tables::AnswerBytes body;
            const QuoteView::Update u = r.view->update(&body);
            ASSERT_NE(u, QuoteView::kRestart) << where;
            if (u == QuoteView::kChanged) {
                ++r.updates;
                ASSERT_TRUE(r.client->take(body)) << where;
            }
            ExpectHoldsFreshRun(*r.client, executor, r.c.statement, where);
            // Kept row by row, the order is what sorting the rows afresh gives.
            ASSERT_EQ(r.view->rows(), r.view->sortAfresh()) << where;
        }
    }
    for (const Running& r : views) EXPECT_GT(r.updates, 0u) << r.c.name;
}

// Fields no trade moves (the close before, the open, the date, the fundamentals) change now and then
// between ticks, a row's twice in a row too: the view sends each change against what the client holds.
TEST(QuoteView, FieldsNoTradeMovesFollowTheirRareChanges) {
    auto store = test::openGenerated(11);
    QueryExecutor executor(*store);
    QuoteBase base(*store);
    QuoteSimulator simulator(*store, 9);
    const std::string statement =
        "select zelkcode, _date, preclose, open, match, change, preminute_t, turnoverrate, pe from md.quote";
    std::optional<QuotePlan> plan = Plan(executor, statement);
    ASSERT_TRUE(plan);
    QuoteView view(base, std::move(*plan));
    Client client(statement);
    tables::AnswerBytes body;
    view.full(&body);
    ASSERT_TRUE(client.take(body));
    for (int tick = 1; tick <= 12; ++tick) {
        const uint64_t before = store->quoteVersion();
        std::vector<uint32_t> moved;
        for (const QuoteSimulator::Change& change : simulator.tick())
            moved.push_back(static_cast<uint32_t>(change.index));
        if (tick % 3) {
            store->updateQuotes([&](std::vector<Quote>& quotes) {
                for (size_t r = static_cast<size_t>(tick % 2); r < quotes.size(); r += 3) {
                    Quote& q = quotes[r];
                    q.preclose = q.preclose * 1.01 + 0.02;
                    q.open += 0.05;
                    q.eps += 0.01;
                    q.floatShares += 1000;
                    if (tick % 4 == 0) q.date += 1;
                    moved.push_back(static_cast<uint32_t>(r));
                }
            });
        }
        std::sort(moved.begin(), moved.end());
        moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
        base.noteMoved(before, store->quoteVersion(), moved);
        base.sync();
        const std::string where = "tick " + std::to_string(tick);
        const QuoteView::Update u = view.update(&body);
        ASSERT_EQ(u, QuoteView::kChanged) << where;
        ASSERT_TRUE(client.take(body)) << where;
        ExpectHoldsFreshRun(client, executor, statement, where);
    }
}

// Conditions of every comparison, both operand orders, and/or/not, whole and real number fields and
// cells that may be empty select the rows a fresh run selects, before and after ticks.
TEST(QuoteView, ConditionsSelectTheRowsAFreshRunSelects) {
    auto store = test::openGenerated(60);
    QueryExecutor executor(*store);
    QuoteBase base(*store);
    QuoteSimulator simulator(*store, 3);
    simulator.setActivity(0.6);
    const std::vector<std::string> conditions = {
        "changerange > 0",           "changerange < 0",          "changerange >= 0",
        "changerange <= 0.5",        "changerange = 0",          "changerange <> 0",
        "0 < changerange",           "8 >= match",               "volume > 1000000",
        "buyvolume1 > 0",            "not (sellvolume1 > 0)",    "match > 8 and changerange < 1",
        "match < 5 or volume = 0",   "not (amount > 100000000 or time < 93000)",
        "name like '%A%'",           "changerange > 0 and name like '%B%'",
    };
    std::vector<std::pair<std::string, std::unique_ptr<QuoteView>>> views;
    for (const std::string& c : conditions) {
        const std::string statement = "select zelkcode, match, volume from md.quote where " + c;
        std::optional<QuotePlan> plan = Plan(executor, statement);
        ASSERT_TRUE(plan) << statement;
        views.emplace_back(statement, std::make_unique<QuoteView>(base, std::move(*plan)));
    }
    for (int tick = 0; tick < 4; ++tick) {
        if (tick > 0) {
            simulator.tick();
            base.sync();
        }
        for (auto& [statement, view] : views) {
            // The view takes the sync (as the server's views do before a whole answer), then answers whole.
            tables::AnswerBytes body;
            view->update(&body);
            view->full(&body);
            Client client(statement);
            ASSERT_TRUE(client.take(body)) << statement;
            ExpectHoldsFreshRun(client, executor, statement, statement + ", tick " + std::to_string(tick));
        }
    }
}

// Orders joining after ticks that moved the fields they sort by, which other views already showed (or
// which no view showed yet): each sorts by the values of its time and follows the next ticks.
TEST(QuoteView, AnOrderJoiningLateSortsByTheFieldsAsTheyAreNow) {
    auto store = test::openGenerated(40);
    QueryExecutor executor(*store);
    QuoteBase base(*store);
    QuoteSimulator simulator(*store, 21);
    simulator.setActivity(0.5);
    struct Running {
        std::string statement;
        std::unique_ptr<QuoteView> view;
        std::unique_ptr<Client> client;
    };
    std::vector<Running> running;
    auto join = [&](const std::string& statement) {
        Running r{statement, std::make_unique<QuoteView>(base, *Plan(executor, statement)),
                  std::make_unique<Client>(statement)};
        tables::AnswerBytes body;
        r.view->full(&body);
        ASSERT_TRUE(r.client->take(body));
        ExpectHoldsFreshRun(*r.client, executor, statement, statement + ", first");
        running.push_back(std::move(r));
    };
    join("select zelkcode, volume, amount, match from md.quote");
    const std::vector<std::pair<int, std::string>> late = {
        {3, "select zelkcode, match from md.quote order by volume desc"},
        {6, "select top 15 zelkcode, amount from md.quote where match > 5 order by amount, match desc"},
        {9, "select zelkcode, high from md.quote order by turnover desc"},
    };
    for (int tick = 1; tick <= 14; ++tick) {
        simulator.tick();
        base.sync();
        for (Running& r : running) {
            tables::AnswerBytes body;
            const QuoteView::Update u = r.view->update(&body);
            ASSERT_NE(u, QuoteView::kRestart);
            if (u == QuoteView::kChanged) {
                ASSERT_TRUE(r.client->take(body));
            }
            ExpectHoldsFreshRun(*r.client, executor, r.statement, r.statement + ", tick " + std::to_string(tick));
        }
        for (const auto& [at, statement] : late)
            if (at == tick) join(statement);
    }
}

// A first answer taken on one thread and encoded on another after a tick is the table as taken, and the
// tick's update leads the client from it to a fresh run; after two ticks it is not encoded at all.
TEST(QuoteView, AFirstAnswerEncodedAfterATickIsTheTableAsTaken) {
    auto store = test::openGenerated(40);
    QueryExecutor executor(*store);
    QuoteBase base(*store);
    QuoteSimulator simulator(*store, 3);
    simulator.setActivity(0.5);
    auto tick = [&] { Tick(*store, simulator, base); };
    size_t checked = 0;
    for (const Case& c : Cases(*store)) {
        QuoteView view(base, *Plan(executor, c.statement));
        QuoteView::First first, late;
        // A view whose records are not the base's is encoded where it is taken.
        if (!view.takeFirst(&first)) continue;
        const MarketResult taken = executor.execute(c.statement);
        tick();
        ASSERT_TRUE(view.encodeFirst(&first)) << c.name;
        Client client(c.statement);
        ASSERT_TRUE(client.take(first.bytes)) << c.name;
        ExpectHolds(client, taken, std::string(c.name) + " as taken");
        tables::AnswerBytes body;
        if (view.update(&body) == QuoteView::kChanged) {
            ASSERT_TRUE(client.take(body)) << c.name;
        }
        ExpectHoldsFreshRun(client, executor, c.statement, std::string(c.name) + " after the tick");
        ASSERT_TRUE(view.takeFirst(&late)) << c.name;
        tick();
        tick();
        EXPECT_FALSE(view.encodeFirst(&late)) << c.name;
        ++checked;
    }
    EXPECT_GE(checked, 8u);
}

// A first answer of several blocks encoded by helpers on other threads is the same bytes as one encoded
// block after block, whether the helpers run at once, never, or only after the answer is done; and after
// a tick it is still the table as taken.
TEST(QuoteView, AFirstAnswerSpreadOverThreadsIsTheSameBytes) {
    MarketStore::Options options = test::generatedOptions(7);
    options.generatedStocks = static_cast<int>(3 * QuoteView::kFirstBlock + 17);
    options.generatedDays = 2;
    auto store = std::make_unique<MarketStore>();
    std::string error;
    ASSERT_TRUE(store->open(options, error)) << error;
    QueryExecutor executor(*store);
    QuoteBase base(*store);
    QuoteSimulator simulator(*store, 3);
    simulator.setActivity(0.5);
    auto tick = [&] { Tick(*store, simulator, base); };
    std::vector<std::thread> threads;
    std::vector<std::function<void()>> later;
    const struct {
        const char* name;
        std::function<void(std::function<void()>)> spread;
    } spreads[] = {
        {"threads", [&](std::function<void()> job) { threads.emplace_back(std::move(job)); }},
        {"never", [](std::function<void()>) {}},
        {"at once", [](std::function<void()> job) { job(); }},
        {"later", [&](std::function<void()> job) { later.push_back(std::move(job)); }},
    };
    size_t checked = 0;
    for (const Case& c : Cases(*store)) {
        for (const auto& spread : spreads) {
            const std::string name = std::string(c.name) + ", helpers " + spread.name;
            QuoteView view(base, *Plan(executor, c.statement));
            QuoteView::First alone, spread1, late;
            // Views encoded where they are taken, and lists of one block, have nothing to spread.
            if (!view.takeFirst(&alone) || alone.rows.size() <= QuoteView::kFirstBlock) break;
            ASSERT_TRUE(view.takeFirst(&spread1)) << name;
            spread1.spread = spread.spread;
            tick();
            ASSERT_TRUE(view.encodeFirst(&alone)) << name;
            ASSERT_TRUE(view.encodeFirst(&spread1)) << name;
            for (std::thread& t : threads) t.join();
            threads.clear();
            for (auto& job : later) job();
            later.clear();
            EXPECT_EQ(spread1.bytes, alone.bytes) << name;
            // Two ticks since it was taken: not encoded, by any thread.
            ASSERT_TRUE(view.takeFirst(&late)) << name;
            late.spread = spread.spread;
            tick();
            tick();
            EXPECT_FALSE(view.encodeFirst(&late)) << name;
            for (std::thread& t : threads) t.join();
            threads.clear();
            later.clear();
            ++checked;
        }
    }
    EXPECT_GE(checked, 9u);
}

// Views of the same columns over other rows, orders and windows send the increments built by the first of
// them: each update is the bytes (and cells) the same statement's view sends alone over its own base,
// and its client holds a fresh run.
TEST(QuoteView, ViewsOfTheSameColumnsSendWhatEachWouldAlone) {
    auto store = test::openGenerated(31);
    QueryExecutor executor(*store);
    QuoteSimulator simulator(*store, 13);
    const std::string columns = "select zelkcode, match, volume, changerange from md.quote";
    const std::string twice = "select zelkcode, match, match as last, volume from md.quote";
    const std::vector<std::string> statements = {
        columns,
        columns + " order by changerange desc",
        columns + " where changerange > 0 order by volume desc",
        "select top 15 zelkcode, match, volume, changerange from md.quote order by match",
        "select row -1 to -10 zelkcode, match, volume, changerange from md.quote where match > 8 order by "
        "match",
        columns + " order by name",
        twice + " order by changerange desc",
        twice + " where changerange > 0",
    };
    QuoteBase shared(*store);
    struct Running {
        std::string statement;
        std::unique_ptr<QuoteBase> aloneBase;
        std::unique_ptr<QuoteView> view, alone;
        std::unique_ptr<Client> client;
    };
    std::vector<Running> running;
    for (const std::string& statement : statements) {
        Running r{statement, std::make_unique<QuoteBase>(*store), nullptr, nullptr,
                  std::make_unique<Client>(statement)};
        r.view = std::make_unique<QuoteView>(shared, *Plan(executor, statement));
        r.alone = std::make_unique<QuoteView>(*r.aloneBase, *Plan(executor, statement));
        tables::AnswerBytes body, other;
        r.view->full(&body);
        r.alone->full(&other);
        ASSERT_EQ(body, other) << statement;
        ASSERT_TRUE(r.client->take(body)) << statement;
        running.push_back(std::move(r));
    }
    size_t changed = 0;
    for (int tick = 1; tick <= 30; ++tick) {
        // Ticks that move many rows and ticks that move a few (which orders take row by row).
        simulator.setActivity(tick % 3 ? 0.4 : 0.03);
        const uint64_t before = store->quoteVersion();
        std::vector<uint32_t> moved;
        for (const QuoteSimulator::Change& change : simulator.tick())
            moved.push_back(static_cast<uint32_t>(change.index));
        shared.noteMoved(before, store->quoteVersion(), moved);
        shared.sync();
        for (Running& r : running) {
            r.aloneBase->noteMoved(before, store->quoteVersion(), moved);
            r.aloneBase->sync();
        }
        // Read in turns from a different one each tick, so that each in turn builds the increments.
        for (size_t k = 0; k < running.size(); ++k) {
            Running& r = running[(k + static_cast<size_t>(tick)) % running.size()];
            const std::string where = r.statement + ", tick " + std::to_string(tick);
            tables::AnswerBytes body, other;
            const QuoteView::Update u = r.view->update(&body);
            ASSERT_EQ(u, r.alone->update(&other)) << where;
            ASSERT_NE(u, QuoteView::kRestart) << where;
            ASSERT_EQ(body, other) << where;
            EXPECT_EQ(r.view->changedCells(), r.alone->changedCells()) << where;
            if (u == QuoteView::kChanged) {
                ++changed;
                ASSERT_TRUE(r.client->take(body)) << where;
            }
            ExpectHoldsFreshRun(*r.client, executor, r.statement, where);
        }
    }
    EXPECT_GT(changed, running.size() * 20);
}

// Views brought up on several threads at once (orders, their filters, sorted changes and the increments
// of each projection shared between them), in waves with views read between them on the caller's
// thread, send what each would alone, tick after tick: columns, orders, filters and windows of every
// kind, views that share an order or a projection, one read only now and then, and one whose records are
// projected (the minute thumbnail).
TEST(QuoteView, ViewsBroughtUpOnSeveralThreadsSendWhatEachWouldAlone) {
    auto store = test::openGenerated(37);
    QueryExecutor executor(*store);
    QuoteSimulator simulator(*store, 17);
    const char* columns[] = {"zelkcode, name, match, changerange, volume", "zelkcode, match, amount, high, low",
                             "name, volume, changerange"};
    const char* orders[] = {"", " order by changerange desc", " order by volume desc", " order by name",
                            " order by amount desc, name"};
    const char* filters[] = {"", " where changerange > -1", " where changerange > 0.5"};
    std::vector<std::string> statements;
    for (const char* c : columns)
        for (const char* f : filters)
            for (const char* o : orders) statements.push_back(std::string("select ") + c + " from md.quote" + f + o);
    statements.push_back("select top 12 zelkcode, match, amount from md.quote order by amount desc");
    statements.push_back("select row -1 to -9 zelkcode, volume from md.quote where match > 8 order by match");
    statements.push_back("select zelkcode, match, thumbnail from md.quote order by match");
    QuoteBase shared(*store);
    struct Running {
        std::string statement;
        std::unique_ptr<QuoteBase> aloneBase;
        std::unique_ptr<QuoteView> view, alone;
        std::unique_ptr<Client> client;
        tables::AnswerBytes body;
        QuoteView::Update update = QuoteView::kSame;
    };
    std::vector<Running> running;
    for (const std::string& statement : statements) {
        Running r{statement, std::make_unique<QuoteBase>(*store), nullptr, nullptr,
                  std::make_unique<Client>(statement), {}, QuoteView::kSame};
        r.view = std::make_unique<QuoteView>(shared, *Plan(executor, statement));
        r.alone = std::make_unique<QuoteView>(*r.aloneBase, *Plan(executor, statement));
        r.view->full(&r.body);
        ASSERT_TRUE(r.client->take(r.body)) << statement;
        running.push_back(std::move(r));
    }
    // Four threads take the tasks of each call in turn.
    const QuoteBase::Spread spread = [](size_t tasks, const std::function<void(size_t)>& task) {
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t i; (i = next.fetch_add(1)) < tasks;) task(i);
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) threads.emplace_back(work);
        work();
        for (std::thread& t : threads) t.join();
    };
    size_t changed = 0;
    for (int tick = 1; tick <= 24; ++tick) {
        simulator.setActivity(tick % 3 ? 0.4 : 0.03);
        const uint64_t before = store->quoteVersion();
        std::vector<uint32_t> moved;
        for (const QuoteSimulator::Change& change : simulator.tick())
            moved.push_back(static_cast<uint32_t>(change.index));
        shared.noteMoved(before, store->quoteVersion(), moved);
        shared.sync();
        // The first view sits out a tick now and then (and restarts at the next, which moves rows too).
        const bool sitsOut = tick % 6 == 1;
        std::vector<QuoteView*> views;
        std::vector<Running*> read;
        for (size_t k = sitsOut ? 1 : 0; k < running.size(); ++k) {
            views.push_back(running[k].view.get());
            read.push_back(&running[k]);
        }
        // In waves of a few orders, as the server goes; between two, a view not brought up yet is read
        // on this thread, as a first answer landing meanwhile reads it.
        // One byte a view: the threads of a wave mark theirs side by side (a vector<bool> shares words).
        std::vector<char> done(views.size(), 0);
        auto update = [&](size_t i) {
            if (done[i]) return;
            done[i] = true;
            read[i]->update = read[i]->view->update(&read[i]->body);
        };
        ViewWaves waves(shared, views, spread);
        for (size_t wave = 0; !waves.step(3, update); ++wave) {
            const size_t early = views.size() - 1 - (wave * 7) % views.size();
            update(early);
        }
        for (Running* r : read) {
            const std::string where = r->statement + ", tick " + std::to_string(tick);
            r->aloneBase->noteMoved(before, store->quoteVersion(), moved);
            r->aloneBase->sync();
            tables::AnswerBytes other;
            const QuoteView::Update u = r->alone->update(&other);
            ASSERT_EQ(r->update, u) << where;
            ASSERT_EQ(r->body, other) << where;
            EXPECT_EQ(r->view->changedCells(), r->alone->changedCells()) << where;
            if (u == QuoteView::kRestart) {
                r->view->full(&r->body);
                r->alone->full(&other);
                ASSERT_EQ(r->body, other) << where;
            }
            if (u != QuoteView::kSame) {
                ++changed;
                ASSERT_TRUE(r->client->take(r->body)) << where;
            }
            ExpectHoldsFreshRun(*r->client, executor, r->statement, where);
        }
        // The view left out still follows its own base.
        if (sitsOut) {
            running[0].aloneBase->noteMoved(before, store->quoteVersion(), moved);
            running[0].aloneBase->sync();
        }
    }
    EXPECT_GT(changed, running.size() * 15);
}

// Views of the same rows in the same order keep one order between them: whatever joins, leaves or goes
// unread for a while, each client holds a fresh run and each order equals a fresh sort.
TEST(QuoteView, ViewsSharingAnOrderFollowAsFreshRunsWould) {
    auto store = test::openGenerated(60);
    QueryExecutor executor(*store);
    QuoteBase base(*store);
    QuoteSimulator simulator(*store, 9);
    simulator.setActivity(0.5);
    const std::string rows = " from md.quote where changerange > -1 order by changerange desc";
    // Statement, tick it joins, tick it leaves (0: never), ticks it is read every (1: each).
    struct Member {
        std::string statement;
        int joins, leaves, readEvery;
    };
    const std::vector<Member> plans = {
        {"select zelkcode, name, match, changerange" + rows, 0, 0, 1},
        {"select zelkcode, volume, amount" + rows, 0, 25, 1},
        {"select top 10 zelkcode, changerange" + rows, 0, 0, 1},
        {"select zelkcode, high, low" + rows, 5, 0, 1},
        {"select zelkcode, match" + rows, 12, 0, 3},
        {"select row -1 to -8 zelkcode, match, volume" + rows, 0, 0, 4},
    };
    struct Running {
        const Member* plan;
        std::unique_ptr<QuoteView> view;
        std::unique_ptr<Client> client;
    };
    std::vector<Running> running;
    auto join = [&](const Member& p) {
        Running r{&p, std::make_unique<QuoteView>(base, *Plan(executor, p.statement)),
                  std::make_unique<Client>(p.statement)};
        tables::AnswerBytes body;
        r.view->full(&body);
        ASSERT_TRUE(r.client->take(body));
        running.push_back(std::move(r));
    };
    size_t restarts = 0;
    for (int tick = 0; tick <= 40; ++tick) {
        if (tick > 0) {
            simulator.tick();
            base.sync();
        }
        for (const Member& p : plans)
            if (p.joins == tick) join(p);
        std::erase_if(running,
                      [&](const Running& r) { return r.plan->leaves > 0 && r.plan->leaves == tick; });
        EXPECT_EQ(base.orderCount(), 1u);
        for (Running& r : running) {
            if (tick % r.plan->readEvery) continue;
            const std::string where = r.plan->statement + ", tick " + std::to_string(tick);
            tables::AnswerBytes body;
            const QuoteView::Update u = r.view->update(&body);
            if (u == QuoteView::kRestart) {
                ++restarts;
                r.view->full(&body);
            }
            if (u != QuoteView::kSame) {
                ASSERT_TRUE(r.client->take(body)) << where;
            }
            ExpectHoldsFreshRun(*r.client, executor, r.plan->statement, where);
            ASSERT_EQ(r.view->rows(), r.view->sortAfresh()) << where;
        }
    }
    // Only the views read every few ticks missed syncs: each of their reads after the first.
    EXPECT_EQ(restarts, 9u + 10u);
}

// A new filter of rows another order already holds in the same order is cut from that order: whether it
// keeps more rows, fewer or others, its order is a fresh sort, and it follows the ticks as one would.
TEST(QuoteView, AnOrderCutFromAnotherOfTheSameKeysIsAFreshSort) {
    auto store = test::openGenerated(80);
    QueryExecutor executor(*store);
    QuoteBase base(*store);
    QuoteSimulator simulator(*store, 7);
    simulator.setActivity(0.5);
    const std::string order = " order by changerange desc, name";
    // Filters on other fields than the keys, so that the rows one lacks fall between the rows it has.
    std::vector<std::string> statements = {
        "select zelkcode, changerange from md.quote where volume > 400000" + order};
    for (const char* filter : {" where match > 8", " where changerange > 0",
                               " where volume > 100000 and match < 20", " where volume < 900000"})
        statements.push_back("select zelkcode, name, match from md.quote" + std::string(filter) + order);
    struct Running {
        std::string statement;
        std::unique_ptr<QuoteView> view;
        std::unique_ptr<Client> client;
    };
    std::vector<Running> running;
    auto join = [&](int tick) {
        const std::string& statement = statements[running.size()];
        Running r{statement, std::make_unique<QuoteView>(base, *Plan(executor, statement)),
                  std::make_unique<Client>(statement)};
        EXPECT_EQ(r.view->rows(), r.view->sortAfresh()) << statement << " joining at tick " << tick;
        tables::AnswerBytes body;
        r.view->full(&body);
        ASSERT_TRUE(r.client->take(body));
        ExpectHoldsFreshRun(*r.client, executor, statement, statement + " joining");
        running.push_back(std::move(r));
    };
    for (int tick = 0; tick <= 12; ++tick) {
        if (tick > 0) {
            simulator.tick();
            base.sync();
        }
        // One joins every other tick: before the others took this sync (their order is brought up for
        // it) or after.
        const bool joins = tick % 2 == 0 && running.size() < statements.size();
        if (joins && tick % 4 == 0) join(tick);
        for (Running& r : running) {
            const std::string where = r.statement + ", tick " + std::to_string(tick);
            tables::AnswerBytes body;
            const QuoteView::Update u = r.view->update(&body);
            ASSERT_NE(u, QuoteView::kRestart) << where;
            if (u == QuoteView::kChanged) {
                ASSERT_TRUE(r.client->take(body)) << where;
            }
            ExpectHoldsFreshRun(*r.client, executor, r.statement, where);
            ASSERT_EQ(r.view->rows(), r.view->sortAfresh()) << where;
        }
        if (joins && tick % 4 == 2) join(tick);
    }
    EXPECT_EQ(base.orderCount(), statements.size());
}

// Orders of one filter share its verdicts, which the first order to take a sync brings up: whichever
// reads first, however seldom each is read, and whether the filter's other orders come and go, every
// view holds what a fresh run shows.
TEST(QuoteView, OrdersOfOneFilterFollowAsFreshRunsWould) {
    auto store = test::openGenerated(70);
    QueryExecutor executor(*store);
    QuoteBase base(*store);
    QuoteSimulator simulator(*store, 11);
    simulator.setActivity(0.5);
    const std::string shared = " from md.quote where changerange > 0.5";
    const std::string seldom = " from md.quote where volume > 300000 and changerange < 1";
    // Statement, tick it joins, tick it leaves (0: never), ticks it is read every.
    struct Member {
        std::string statement;
        int joins, leaves, readEvery;
    };
    const std::vector<Member> plans = {
        {"select zelkcode, match" + shared + " order by match", 0, 0, 3},
        {"select zelkcode, changerange" + shared + " order by changerange desc", 0, 14, 1},
        {"select zelkcode, volume" + shared + " order by volume", 6, 0, 2},
        {"select zelkcode, name" + shared, 9, 0, 1},
        {"select zelkcode, amount" + seldom + " order by amount desc", 0, 0, 2},
        {"select top 12 zelkcode, changerange" + seldom + " order by changerange", 3, 0, 3},
    };
    struct Running {
        const Member* plan;
        std::unique_ptr<QuoteView> view;
        std::unique_ptr<Client> client;
    };
    std::vector<Running> running;
    for (int tick = 0; tick <= 24; ++tick) {
        if (tick > 0) Tick(*store, simulator, base);
        std::erase_if(running, [&](const Running& r) { return r.plan->leaves == tick && tick > 0; });
        for (const Member& p : plans)
            if (p.joins == tick) {
                Running r{&p, std::make_unique<QuoteView>(base, *Plan(executor, p.statement)),
                          std::make_unique<Client>(p.statement)};
                tables::AnswerBytes body;
                r.view->full(&body);
                ASSERT_TRUE(r.client->take(body));
                ExpectHoldsFreshRun(*r.client, executor, p.statement, p.statement + " joining");
                running.push_back(std::move(r));
            }
        // Read in turns from a different one each tick, so that each in turn takes the sync first.
        for (size_t k = 0; k < running.size(); ++k) {
            Running& r = running[(k + static_cast<size_t>(tick)) % running.size()];
            if (tick % r.plan->readEvery) continue;
            const std::string where = r.plan->statement + ", tick " + std::to_string(tick);
            tables::AnswerBytes body;
            const QuoteView::Update u = r.view->update(&body);
            if (u == QuoteView::kRestart) r.view->full(&body);
            if (u != QuoteView::kSame) {
                ASSERT_TRUE(r.client->take(body)) << where;
            }
            ExpectHoldsFreshRun(*r.client, executor, r.plan->statement, where);
        }
    }
}

// An order follows when one of its views is read: one whose views all went unread for some syncs is
// sorted afresh, and its views restart to what a fresh run shows, while an order read every tick goes on.
TEST(QuoteView, AnOrderNobodyReadsIsSortedAfreshWhenReadAgain) {
    auto store = test::openGenerated(60);
    QueryExecutor executor(*store);
    QuoteBase base(*store);
    QuoteSimulator simulator(*store, 4);
    simulator.setActivity(0.5);
    // Statement and the ticks it is read every.
    const std::vector<std::pair<std::string, int>> plans = {
        {"select zelkcode, match, volume from md.quote order by volume desc", 1},
        {"select zelkcode, name, changerange from md.quote where changerange > 0 order by changerange", 3},
        {"select top 20 zelkcode, match from md.quote order by match", 5},
    };
    struct Running {
        std::unique_ptr<QuoteView> view;
        std::unique_ptr<Client> client;
        int every;
        size_t restarts = 0;
    };
    std::vector<Running> running;
    for (const auto& [statement, every] : plans) {
        Running r{std::make_unique<QuoteView>(base, *Plan(executor, statement)),
                  std::make_unique<Client>(statement), every};
        tables::AnswerBytes body;
        r.view->full(&body);
        ASSERT_TRUE(r.client->take(body));
        running.push_back(std::move(r));
    }
    for (int tick = 1; tick <= 20; ++tick) {
        simulator.tick();
        base.sync();
        for (size_t i = 0; i < running.size(); ++i) {
            Running& r = running[i];
            if (tick % r.every) continue;
            const std::string where = plans[i].first + ", tick " + std::to_string(tick);
            tables::AnswerBytes body;
            QuoteView::Update u = r.view->update(&body);
            if (u == QuoteView::kRestart) {
                ++r.restarts;
                r.view->full(&body);
            }
            if (u != QuoteView::kSame) {
                ASSERT_TRUE(r.client->take(body)) << where;
            }
            ExpectHoldsFreshRun(*r.client, executor, plans[i].first, where);
            ASSERT_EQ(r.view->rows(), r.view->sortAfresh()) << where;
        }
    }
    EXPECT_EQ(running[0].restarts, 0u);
    EXPECT_EQ(running[1].restarts, 6u);
    EXPECT_EQ(running[2].restarts, 4u);
}

// Statements a view cannot keep are left to the executor.
TEST(QuoteView, OnlyPlainQuoteStatementsArePlanned) {
    auto store = test::openGenerated(11);
    QueryExecutor executor(*store);
    const std::string code = store->securities()[0].zelkcode;
    for (const std::string& text : {
             std::string("select zelkcode from md.quote/day fixed '") + code + "'",
             std::string(
                 "select zelkcode from md.quote where zelkcode in (select zelkcode from md.quote top 3)"),
             std::string("select zelkcode from md.quote collect ('") + code + "', '" + code + "')",
             std::string("select nosuchfield from md.quote"),
             std::string("show fields from md.quote"),
         })
        EXPECT_FALSE(Plan(executor, text)) << text;
    EXPECT_TRUE(Plan(executor, "select * from dd.quote where match > 1 order by code"));
}

// A sync rewrites only the cells made of quote members that changed: for every field, a change of any
// member it is not said to read leaves its value and marks as they were, and the change is told as
// that member alone.
TEST(QuoteView, CellsChangeOnlyWithTheMembersTheyRead) {
    auto store = test::openGenerated(5);
    const std::vector<std::function<void(Quote&)>> change = {
        [](Quote& q) { q.date += 1; },
        [](Quote& q) { q.time += 1; },
        [](Quote& q) { q.preclose = q.preclose * 1.07 + 0.31; },
        [](Quote& q) { q.open = q.open * 0.93 + 0.17; },
        [](Quote& q) { q.high = q.high * 1.09 + 0.11; },
        [](Quote& q) { q.low = q.low * 0.91 + 0.05; },
        [](Quote& q) { q.match = q.match * 1.03 + 0.02; },
        [](Quote& q) { q.volume += 700; },
        [](Quote& q) { q.amount = q.amount * 1.2 + 9.0; },
        [](Quote& q) { q.matchItems += 3; },
        [](Quote& q) { q.buyPrice = q.buyPrice * 1.05 + 0.01; },
        [](Quote& q) { q.buyVolume += 300; },
        [](Quote& q) { q.sellPrice = q.sellPrice * 0.95 + 0.01; },
        [](Quote& q) { q.sellVolume += 500; },
        [](Quote& q) { q.lastVolume += 200; },
        [](Quote& q) { q.minuteOpen = q.minuteOpen * 1.01 + 0.03; },
        // The last two share the fundamentals' bit.
        [](Quote& q) { q.floatShares += 1000; },
        [](Quote& q) { q.eps = q.eps * 1.1 + 0.02; },
    };
    std::vector<Quote> quotes;
    store->readQuotes([&](const std::vector<Quote>& q, uint64_t) { quotes = q; });
    const int fields = static_cast<int>(MarketCatalog::find("md.quote")->fields.size());
    for (size_t row : {size_t{0}, size_t{7}, quotes.size() - 1}) {
        const Security& s = store->securities()[row];
        const Quote& was = quotes[row];
        for (size_t m = 0; m < change.size(); ++m) {
            Quote now = was;
            change[m](now);
            const uint32_t bit = 1u << std::min<size_t>(m, 16);
            ASSERT_EQ(QuoteInputsChanged(now, was), bit) << "member " << m;
            for (int f = 0; f < fields; ++f) {
                if (QuoteCellInputs(f) & bit) continue;
                EXPECT_EQ(QuoteCellValue(s, now, *store, f), QuoteCellValue(s, was, *store, f))
                    << "field " << f << ", member " << m;
                EXPECT_EQ(QuoteCellMarks(now, f), QuoteCellMarks(was, f))
                    << "field " << f << ", member " << m;
            }
        }
    }
}

}  // namespace
}  // namespace dataserver
