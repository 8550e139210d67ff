// Scripted first answers built once and sent to every client that commits the statement: each client
// decodes the table under its own request id, later pushes go from what it holds, and a new answer
// for the statement is never mixed with the kept one. Market first answers built off the loop thread
// and landing late.
#include <gtest/gtest.h>
#include <lz4.h>

#include <memory>
#include <string>
#include <vector>

#include "QueryGroupMirror.h"
#include "QueryService.h"
#include "SharedQuery.h"
#include "market/MarketStore.h"
#include "market/QuoteSimulator.h"
#include "market/QuoteView.h"
#include "tests/server/market/MarketTestSupport.h"
#include "tables/CSqlEngineClientGroupImp.h"
#include "tests/tables/AnswerTestUtil.h"

using dataserver::GroupAnswer;
using dataserver::QueryGroupMirror;
using dataserver::QueryService;

namespace {

const char* kQuote = "select code, price, volume, name from md.quote";
const char* kOther = "select code, price, volume, name from md.quote where code = 'C1001'";

// A client's group and the server's mirror of it.
struct Client {
    tables::CSqlEngineClientGroupImp group{8};
    QueryGroupMirror mirror;

    // Commits the group and hands the answer back to it, settled or packed as it would travel.
    bool commit(QueryService& service) {
        int32_t n = 0;
        const uint8_t* p = group.Commit(&n);
        std::string error;
        if (!mirror.Apply(p, static_cast<size_t>(n), &error)) return false;
        return receive(service.answerDue(mirror, 0));
    }
    bool receive(GroupAnswer answer) {
        answer.settle();
        return group.ReceiveData(answer.bytes.data(), static_cast<int32_t>(answer.bytes.size()));
    }
    tables::CSqlEngineClientImp& query(int slot) {
        return *static_cast<tables::CSqlEngineClientImp*>(group.GetQuery(slot));
    }
};

// A generated market of the terminal's size: 5,000 securities.
bool OpenFullMarket(dataserver::MarketStore& store, std::string* error) {
    dataserver::MarketStore::Options o = dataserver::test::generatedOptions();
    o.generatedStocks = 5000;
    o.generatedDays = 30;
    return store.open(o, *error);
}

}  // namespace

TEST(FirstAnswer, OneBuildServesEveryClientUnderItsOwnRequestId) {
    QueryService service;
    const tables::AnswerTable table = SampleTable(tables::kTableRowMap, 300);
    ASSERT_TRUE(service.setAnswer(kQuote, table));
    Client a, b;
    a.group.SetQuery(0, kQuote);
    // Another slot and, its second statement, another request id for the same statement.
    b.group.SetQuery(1, kOther);
    b.group.SetQuery(3, kOther);
    b.group.SetQuery(3, kQuote);
    ASSERT_TRUE(a.commit(service));
    ASSERT_TRUE(b.commit(service));
    ASSERT_NE(a.mirror.slot(0)->reqId, b.mirror.slot(3)->reqId);
    ExpectHolds(a.query(0), table);
    ExpectHolds(b.query(3), table);
    EXPECT_EQ(b.query(1).GetUpdateStatus(), tables::kUpdateError);  // no script: a message, nothing kept
    EXPECT_EQ(service.firstAnswerCount(), 1u);

    // Pushed changes go from the table each client holds.
    const tables::AnswerTable changed = SampleTable(tables::kTableRowMap, 310);
    ASSERT_TRUE(service.setAnswer(kQuote, changed));
    EXPECT_EQ(service.firstAnswerCount(), 0u);
    for (Client* c : {&a, &b}) {
        GroupAnswer push;
        push.bytes = service.pushChanges(c->mirror, QueryService::Normalize(kQuote), changed, {});
        ASSERT_TRUE(c->receive(std::move(push)));
    }
    EXPECT_EQ(a.query(0).GetUpdateStatus(), tables::kUpdateChanged);
    ExpectHolds(a.query(0), changed);
    ExpectHolds(b.query(3), changed);

    // A new client gets the new answer, never the one kept before it.
    Client c;
    c.group.SetQuery(0, kQuote);
    ASSERT_TRUE(c.commit(service));
    ExpectHolds(c.query(0), changed);
    EXPECT_EQ(service.firstAnswerCount(), 1u);
}

TEST(FirstAnswer, EachStatementKeepsItsOwnAnswerWithinTheBound) {
    QueryService service;
    const size_t statements = QueryService::kFirstAnswers + 6;
    auto statement = [](size_t i) {
        return std::string(kQuote) + " where code = 'C" + std::to_string(i) + "'";
    };
    for (size_t i = 0; i < statements; ++i)
        ASSERT_TRUE(
            service.setAnswer(statement(i), SampleTable(tables::kTableRowMap, static_cast<int>(i % 7) + 1)));
    for (size_t i = 0; i < statements; ++i) {
        Client c;
        c.group.SetQuery(0, statement(i).c_str());
        ASSERT_TRUE(c.commit(service));
        ExpectHolds(c.query(0), SampleTable(tables::kTableRowMap, static_cast<int>(i % 7) + 1));
        // Asked again after many others: built again or kept, the same table either way.
        Client again;
        again.group.SetQuery(0, statement(i / 2).c_str());
        ASSERT_TRUE(again.commit(service));
        ExpectHolds(again.query(0), SampleTable(tables::kTableRowMap, static_cast<int>(i / 2 % 7) + 1));
    }
    EXPECT_EQ(service.firstAnswerCount(), QueryService::kFirstAnswers);
}

// A market first answer built off the loop that lands more than a tick late is taken again to be built
// off the loop, not built on the loop thread; a few times at most, then the loop builds it. In time, it
// goes as built and the client holds the whole list.
TEST(FirstAnswer, AMarketAnswerLandingTwoTicksLateIsBuiltAgainOffTheLoop) {
    std::unique_ptr<dataserver::MarketStore> store = dataserver::test::openGenerated();
    ASSERT_TRUE(store);
    QueryService service;
    service.setMarket(store.get());
    dataserver::QuoteSimulator simulator(*store, 3);
    auto tick = [&](Client& c) {
        const uint64_t before = store->quoteVersion();
        std::vector<uint32_t> moved;
        for (const dataserver::QuoteSimulator::Change& change : simulator.tick())
            moved.push_back(static_cast<uint32_t>(change.index));
        service.noteQuotesMoved(before, store->quoteVersion(), moved);
        service.refreshShared();
        // The tick's push brings the statement up (its client is not sent anything yet).
        EXPECT_TRUE(service.pushMarket(c.mirror, nullptr).empty());
    };
    const size_t rows = store->securities().size();
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "always late" : "late once");
        Client c;
        c.mirror.setMarket(store.get());
        c.group.SetQuery(0, late ? "select zelkcode, name, match, volume from md.quote order by volume"
                                 : "select zelkcode, name, match, changerange from md.quote order by name");
        int32_t n = 0;
        const uint8_t* p = c.group.Commit(&n);
        std::string error;
        ASSERT_TRUE(c.mirror.Apply(p, static_cast<size_t>(n), &error)) << error;
        std::unique_ptr<QueryService::DeferredFirst> d = service.deferFirst(c.mirror, 0);
        ASSERT_TRUE(d);
        GroupAnswer here;
        int retakes = 0;
        for (;;) {
            d->encode();
            ASSERT_TRUE(d->encoded);
            if (retakes == 0 || late) {
                tick(c);
                tick(c);
            }
            const QueryService::Landing landing = service.landFirst(c.mirror, *d, &here);
            if (landing != QueryService::kRetake) {
                EXPECT_EQ(landing, late ? QueryService::kSendHere : QueryService::kSendBuilt);
                break;
            }
            EXPECT_TRUE(here.empty());
            ASSERT_LE(++retakes, 10);
        }
        EXPECT_EQ(retakes, late ? 3 : 1);
        ASSERT_TRUE(c.receive(late ? std::move(here) : d->answer()));
        EXPECT_EQ(c.query(0).GetRecordCount(), rows);
    }
}

// A large body is packed only when a sample of it says packing pays: on the market's own lists, some
// near the bound, the sample decides as packing the whole body would (a quarter saved).
TEST(FirstAnswer, TheSampleOfALargeBodyDecidesAsPackingTheWholeOfItWould) {
    dataserver::MarketStore store;
    std::string error;
    ASSERT_TRUE(OpenFullMarket(store, &error)) << error;
    dataserver::QuoteBase base(store);
    const char* statements[] = {
        "select zelkcode, name, preclose, open, high, low, match, change, changerange, volume, amount, "
        "buyprice1, sellprice1 from md.quote",
        "select zelkcode, name, match, high, low, volume, amount from md.quote order by changerange desc",
        "select zelkcode, name, pinyin, preclose, match from md.quote order by name",
        "select zelkcode, name, pinyin, name, pinyin, name, pinyin, name, pinyin from md.quote",
        "select zelkcode, match, change, volume from md.quote order by volume",
    };
    // Bodies this large are sampled; they both pack and do not.
    constexpr size_t kSampled = size_t{128} << 10;
    size_t packs = 0, staysRaw = 0;
    for (const char* text : statements) {
        SCOPED_TRACE(text);
        std::shared_ptr<dataserver::SharedQuery> q = dataserver::SharedQuery::Start(store, &base, text);
        ASSERT_TRUE(q);
        const dataserver::SharedQuery::Body& body = *q->full();
        std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(body.raw.size()))));
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(body.raw.data()), packed.data(),
                                           static_cast<int>(body.raw.size()), static_cast<int>(packed.size()));
        ASSERT_GT(n, 0);
        const bool pays = (static_cast<size_t>(n) + 4) * 4 <= body.raw.size() * 3;
        EXPECT_EQ(!body.lz4.empty(), pays) << body.raw.size() << " bytes pack to " << n;
        if (body.raw.size() > kSampled) ++(pays ? packs : staysRaw);
    }
    EXPECT_GE(packs, 1u);
    EXPECT_GE(staysRaw, 2u);
}

// A body found not worth packing is not sampled again when its statement is next opened, after its
// last client let it go: the statement starts afresh, the choice does not.
TEST(FirstAnswer, APackChoiceOutlivesTheStatementsLastClient) {
    dataserver::MarketStore store;
    std::string error;
    ASSERT_TRUE(OpenFullMarket(store, &error)) << error;
    QueryService service;
    service.setMarket(&store);
    const char* text =
        "select zelkcode, name, preclose, open, high, low, match, change, changerange, volume, amount, "
        "buyprice1, sellprice1 from md.quote";
    std::vector<int> skips;
    for (int open = 0; open < 3; ++open) {
        SCOPED_TRACE(open);
        Client c;
        c.mirror.setMarket(&store);
        c.group.SetQuery(0, text);
        int32_t n = 0;
        const uint8_t* p = c.group.Commit(&n);
        ASSERT_TRUE(c.mirror.Apply(p, static_cast<size_t>(n), &error)) << error;
        std::unique_ptr<QueryService::DeferredFirst> d = service.deferFirst(c.mirror, 0);
        ASSERT_TRUE(d);
        d->encode();
        const auto& body = static_cast<const dataserver::SharedQuery::FirstJob*>(d->job.get())->body;
        ASSERT_TRUE(body.packTried);
        ASSERT_TRUE(body.lz4.empty());  // this list travels raw
        skips.push_back(body.skips);
        GroupAnswer here;
        ASSERT_EQ(service.landFirst(c.mirror, *d, &here), QueryService::kSendBuilt);
        ASSERT_TRUE(c.receive(d->answer()));
        EXPECT_EQ(c.query(0).GetRecordCount(), store.securities().size());
    }
    // Sampled once, then left raw without a try.
    ASSERT_EQ(skips.size(), 3u);
    EXPECT_GT(skips[0], 0);
    EXPECT_EQ(skips[1], skips[0] - 1);
    EXPECT_EQ(skips[2], skips[0] - 2);
}
