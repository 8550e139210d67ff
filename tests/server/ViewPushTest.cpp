// Every table a client holds from the market, pushed tick after tick, equals cell by cell what a fresh
// run of its statement answers at that tick: clients on statements of their own (columns, order and
// filter differ), sorted and unsorted, some joining after the ticks began, ticks a few milliseconds to a
// tenth of a second apart, over the real link.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "market/MarketStore.h"
#include "market/QueryExecutor.h"
#include "tests/connect/FacadeTestUtil.h"

using namespace facadetest;

namespace {

// A server over a generated market of `stocks` quotes, ticking every `period` (0: only when the test ticks).
dataserver::ServerOptions GeneratedMarket(int stocks, std::chrono::milliseconds period) {
    dataserver::ServerOptions options;
    options.market = true;
    options.generateMarket = true;
    options.generatedStocks = stocks;
    options.simPeriod = period;
    return options;
}

// Statement i: one of three column sets, sorted (by one of four keys) or not, and a filter on the day's
// change whose bound makes it a statement of its own.
std::string Statement(size_t i, bool sorted) {
    static const char* kColumns[] = {
        "zelkcode, name, preclose, open, high, low, match, change, changerange, volume, amount, buyprice1, "
        "sellprice1",
        "zelkcode, name, match, changerange, volume, amount, time",
        "name, match, high, low, amplitude, volume, matchitems, avgprice"};
    static const char* kOrders[] = {" order by changerange desc", " order by volume",
                                    " order by match desc, name", " order by amount"};
    char filter[64];
    std::snprintf(filter, sizeof filter, " where changerange > %.2f", -9.5 + 0.05 * static_cast<double>(i));
    return std::string("select ") + kColumns[i % 3] + " from md.quote" + (i ? filter : "") +
           (sorted ? kOrders[i % 4] : "");
}

struct Case {
    const char* name;
    int stocks;  // generated; the market has a few indices besides
    size_t clients;
    size_t links;
    std::chrono::milliseconds period;
    int ticks;
    bool sorted;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ViewPush : public ::testing::TestWithParam<Case> {};

TEST_P(ViewPush, EveryClientHoldsAFreshAnswerAtEveryTick) {
    const Case& c = GetParam();
    // The test ticks, `period` apart.
    const dataserver::ServerOptions options = GeneratedMarket(c.stocks, std::chrono::milliseconds(0));
    FacadeFixture f(options);
    ASSERT_TRUE(f.connect());
    std::vector<NetClient*> links = {f.client.get()};
    std::vector<std::unique_ptr<NetClient>> more;
    for (size_t l = 1; l < c.links; ++l) {
        more.push_back(
            std::make_unique<NetClient>(HalvexBase::CreateClientConfig("127.0.0.1", f.server->port()),
                                        connecttest::FastClientOptions(f.clock, f.timer, f.registry)));
        std::string text;
        ASSERT_EQ(more.back()->Connect(text, 5), 0);
        ASSERT_TRUE(nettest::WaitFor([&] { return more.back()->IsConnected(); }));
        ASSERT_EQ(f.logIn("demo", "demo", more.back().get()), 0);
        links.push_back(more.back().get());
    }
    struct Client {
        std::string statement;
        NetClient* link;
        int channel;
        GroupPtr group;
    };
    std::vector<Client> clients;
    for (size_t i = 0; i < c.clients; ++i) {
        Client k{Statement(i, c.sorted && i % 5 != 4), links[i % links.size()],
                 static_cast<int>(10 + i / links.size()),
                 GroupPtr(tables::CreateSqlEngineClientGroup(10, 0))};
        k.group->SetQuery(0, k.statement.c_str());
        clients.push_back(std::move(k));
    }
    std::vector<size_t> read(links.size(), 0);
    // Hands every block the links received to the group of its channel.
    auto deliver = [&] {
        for (size_t l = 0; l < links.size(); ++l) {
            for (;; ++read[l]) {
                std::vector<uint8_t> block;
                {
                    std::lock_guard<std::mutex> lock(links[l]->mutex);
                    if (read[l] >= links[l]->blocks.size()) break;
                    block = std::move(links[l]->blocks[read[l]]);
                }
                connection::ZSDB_DataHead head;
                ASSERT_TRUE(connection::ReadZsdbHead(block.data(), block.size(), &head));
                const size_t index = static_cast<size_t>(head.nChannel - 10) * links.size() + l;
                ASSERT_LT(index, clients.size());
                ASSERT_TRUE(clients[index].group->ReceiveData(block.data() + head.headSize, head.nDataLen));
            }
        }
    };
    size_t blocks = 0;
    auto received = [&] {
        size_t n = 0;
        for (NetClient* l : links) n += l->count(l->blocks);
        return n;
    };
    auto commit = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            NetClient& link = *clients[i].link;
            const size_t events = link.count(link.vconEvents);
            int sent = 0;
            auto send = [&] {
                return link.CommitQuery(clients[i].channel, clients[i].group.get(), &sent, nullptr, nullptr);
            };
            int rc = send();
            // The link's first commit asks for the virtual connection and goes once it is there.
            if (rc == HalvexBase::INetHalvexClient::kWaitingForVConn &&
                nettest::WaitFor([&] { return link.count(link.vconEvents) > events; }))
                rc = send();
            ASSERT_EQ(rc, 0);
        }
        blocks += to - from;
        ASSERT_TRUE(nettest::WaitFor([&] { return received() == blocks; }));
        deliver();
    };
    dataserver::QueryExecutor executor(*f.server->market());
    auto check = [&](size_t upTo, const std::string& when) {
        for (size_t i = 0; i < upTo; ++i) {
            dataserver::MarketResult fresh = executor.execute(clients[i].statement);
            ASSERT_TRUE(fresh.ok) << fresh.error;
            dataserver::MarketRecords records = fresh.toRecords();
            auto* q = static_cast<tables::CSqlEngineClientImp*>(clients[i].group->GetQuery(0));
            const std::string where = when + ", client " + std::to_string(i) + ": " + clients[i].statement;
            ASSERT_EQ(q->des_info_.record_size, records.des.record_size) << where;
            ASSERT_EQ(q->last_buffer_records_, records.count) << where;
            ASSERT_EQ(q->total_records_, fresh.totalRows) << where;
            const size_t size = static_cast<size_t>(records.des.record_size);
            for (uint32_t r = 0; r < records.count; ++r)
                for (const tables::TableFieldBaseInfo& field : records.fields) {
                    const uint8_t* held = q->last_buffer_ + r * size;
                    ASSERT_EQ(0, std::memcmp(held + field.offset, records.row(r) + field.offset,
                                             static_cast<size_t>(field.width)))
                        << where << ", row " << r << ", field " << field.name;
                    ASSERT_EQ(held[field.flag_offset], records.row(r)[field.flag_offset])
                        << where << ", row " << r << ", flag of " << field.name;
                }
        }
    };
    // Half the clients come first, the others after two ticks.
    const size_t early = (c.clients + 1) / 2;
    commit(0, early);
    ASSERT_FALSE(HasFatalFailure());
    check(early, "first answers");
    ASSERT_FALSE(HasFatalFailure());
    for (int tick = 1; tick <= c.ticks; ++tick) {
        std::this_thread::sleep_for(c.period);
        blocks += f.server->simulatorTick();
        ASSERT_TRUE(nettest::WaitFor([&] { return received() == blocks; })) << "tick " << tick;
        deliver();
        if (tick == 2) commit(early, c.clients);
        check(tick >= 2 ? c.clients : early, "tick " + std::to_string(tick));
        ASSERT_FALSE(HasFatalFailure());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Market, ViewPush,
    ::testing::Values(
        Case{"OneClientSorted5010Rows1msTicks", 4995, 1, 1, std::chrono::milliseconds(1), 25, true},
        Case{"OneClientUnsorted5010Rows", 4995, 1, 1, std::chrono::milliseconds(1), 10, false},
        Case{"TwentyClients5010Rows10msTicks", 4995, 20, 2, std::chrono::milliseconds(10), 6, true},
        Case{"ThreeHundredClients1000Rows100msTicks", 985, 300, 3, std::chrono::milliseconds(100), 4, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A held table equals a fresh run of its statement, cell by cell.
bool HoldsRun(const dataserver::MarketResult& fresh, tables::CSqlEngineClientGroup& group) {
    if (!fresh.ok) return false;
    dataserver::MarketRecords records = fresh.toRecords();
    auto* q = static_cast<tables::CSqlEngineClientImp*>(group.GetQuery(0));
    if (q->des_info_.record_size != records.des.record_size || q->last_buffer_records_ != records.count ||
        q->total_records_ != fresh.totalRows)
        return false;
    const size_t size = static_cast<size_t>(records.des.record_size);
    return records.count == 0 || std::memcmp(q->last_buffer_, records.row(0), size * records.count) == 0;
}

bool HoldsFreshRun(dataserver::QueryExecutor& executor, tables::CSqlEngineClientGroup& group,
                   const std::string& statement) {
    return HoldsRun(executor.execute(statement), group);
}

// Clients of one link: group i holds statement i on channel 10 + i.
struct LinkGroups {
    NetClient& link;
    std::vector<std::string> statements;
    std::vector<GroupPtr> groups;
    size_t read = 0;  // blocks of the link handed on so far

    LinkGroups(NetClient& l, size_t count) : link(l) {
        for (size_t i = 0; i < count; ++i) {
            statements.push_back(Statement(i, i % 3 != 2));
            groups.emplace_back(tables::CreateSqlEngineClientGroup(10, 0));
            groups.back()->SetQuery(0, statements.back().c_str());
        }
    }
    // The blocks come so far, up to block `upTo`, each to the group of its channel.
    void deliver(size_t upTo = SIZE_MAX) {
        for (; read < upTo; ++read) {
            std::vector<uint8_t> block;
            {
                std::lock_guard<std::mutex> lock(link.mutex);
                if (read >= link.blocks.size()) break;
                block = std::move(link.blocks[read]);
            }
            connection::ZSDB_DataHead head;
            ASSERT_TRUE(connection::ReadZsdbHead(block.data(), block.size(), &head));
            const auto index = static_cast<size_t>(head.nChannel - 10);
            ASSERT_LT(index, groups.size());
            ASSERT_TRUE(groups[index]->ReceiveData(block.data() + head.headSize, head.nDataLen));
        }
    }
    // Commits groups [from, to), each once its virtual connection is there.
    void commit(size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            int sent = 0;
            const size_t events = link.count(link.vconEvents);
            int rc = link.CommitQuery(static_cast<int>(10 + i), groups[i].get(), &sent, nullptr, nullptr);
            if (rc == HalvexBase::INetHalvexClient::kWaitingForVConn &&
                nettest::WaitFor([&] { return link.count(link.vconEvents) > events; }))
                rc = link.CommitQuery(static_cast<int>(10 + i), groups[i].get(), &sent, nullptr, nullptr);
            ASSERT_EQ(rc, 0);
        }
    }
};

}  // namespace

// First answers are built off the server's loop: clients committing while the quotes tick (answers in
// flight across ticks) still hold what a fresh run answers, and follow the ticks after.
TEST(ViewPushWhileTicking, ClientsCommittingBetweenTicksHoldFreshAnswers) {
    const dataserver::ServerOptions options = GeneratedMarket(4995, std::chrono::milliseconds(0));
    FacadeFixture f(options);
    ASSERT_TRUE(f.connect());
    constexpr size_t kClients = 16;
    LinkGroups clients(*f.client, kClients);
    for (size_t i = 0; i < kClients; ++i) {
        clients.commit(i, i + 1);
        ASSERT_FALSE(HasFatalFailure());
        // Ticks while the answers are being built.
        if (i % 2) f.server->simulatorTick();
    }
    dataserver::QueryExecutor executor(*f.server->market());
    auto allFresh = [&] {
        clients.deliver();
        for (size_t i = 0; i < kClients; ++i)
            if (!HoldsFreshRun(executor, *clients.groups[i], clients.statements[i])) return false;
        return true;
    };
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_TRUE(nettest::WaitFor(allFresh)) << "tick " << tick;
        ASSERT_FALSE(HasFatalFailure());
        f.server->simulatorTick();
    }
    EXPECT_TRUE(nettest::WaitFor(allFresh));
}

// The timer's ticks with every push sliced one client a turn: first answers land while pushes are
// pending, a loop that stalled catches up on the ticks it owes (pushing them together), and every
// client then holds the latest table.
TEST(ViewPushWhileTicking, AStalledLoopCatchesUpAndClientsHoldTheLatestTable) {
    dataserver::ServerOptions options = GeneratedMarket(1995, std::chrono::milliseconds(20));
    options.pushBatch = 1;
    options.pushSlice = std::chrono::microseconds(1);
    FacadeFixture f(options);
    ASSERT_TRUE(f.connect());
    constexpr size_t kClients = 12;
    LinkGroups clients(*f.client, kClients);
    NetClient& link = *f.client;
    dataserver::QueryExecutor executor(*f.server->market());
    const auto& stats = f.server->stats();
    // The tables a fresh run answers, taken on the loop thread between its events, against what the
    // clients hold once the blocks sent until then came (a push half sent then fails: tried again).
    auto fresh = [&](size_t upTo) {
        std::vector<dataserver::MarketResult> runs;
        size_t sent = 0;
        f.server->runInLoop([&] {
            sent = stats.queryAnswers.load() + stats.queryPushes.load();
            for (size_t i = 0; i < upTo; ++i) runs.push_back(executor.execute(clients.statements[i]));
        });
        if (!nettest::WaitFor([&] { return link.count(link.blocks) >= sent; })) return false;
        clients.deliver(sent);
        for (size_t i = 0; i < upTo; ++i)
            if (!HoldsRun(runs[i], *clients.groups[i])) return false;
        return true;
    };
    clients.commit(0, kClients / 2);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(nettest::WaitFor([&] { return fresh(kClients / 2); }));
    ASSERT_FALSE(HasFatalFailure());

    // A stall of a dozen periods: the ticks owed are made up at once, not one period after another.
    const auto before = std::chrono::steady_clock::now();
    const uint64_t ticksBefore = stats.simulatorTicks.load();
    f.server->runInLoop([] { std::this_thread::sleep_for(std::chrono::milliseconds(240)); });
    clients.commit(kClients / 2, kClients);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(nettest::WaitFor([&] {
        const auto owed = (std::chrono::steady_clock::now() - before) / options.simPeriod;
        return static_cast<int64_t>(stats.simulatorTicks.load() - ticksBefore) + 2 >= owed;
    }));
    EXPECT_TRUE(nettest::WaitFor([&] { return fresh(kClients); }));
}
