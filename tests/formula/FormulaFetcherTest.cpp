// The formula fetcher on a query engine whose answers the test writes: the query a key asks, nothing
// answered before the reply, the cached text after it, and the provider held until then.
#include <gtest/gtest.h>

#include "connect/ClientNetworkFlux.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "formula/XFormulaManager.h"
#include "tests/connect/ConnectTestUtil.h"

TEST(FormulaFetcher, KeysBecomeAFixedKeyAndACondition) {
    struct Case {
        const char* key;
        const char* tail;
    } cases[] = {
        {"'A'/'B'/'MACD'", "fixed 'A'/'B' where IndexName='MACD'"},
        {"'MACD'", "fixed  where IndexName='MACD'"},
        {"//'X'/'KDJ'", "fixed 'X' where IndexName='KDJ'"},
        {"{condition}/'K'", "fixed {condition} where IndexName='K'"},
    };
    formula::XFormulaManager fetcher;
    for (const auto& c : cases) {
        const std::string text = fetcher.queryText(c.key);
        EXPECT_EQ(text.rfind("select * from IndexFormula.IndexFormula/IndexClassificationTable/IndexSubTable ", 0), 0u);
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.tail)), c.tail) << c.key;
    }
}

TEST(FormulaFetcher, TheAnswerIsCachedAndTheProviderHeldUntilThen) {
    LoopbackHost host;
    FakeGroup* group = nullptr;
    auto engine =
        connection::SDBQueryEngine::initWithName("fetch", "", [&] { return group = new FakeGroup; });
    engine->setChannel(10);
    TestTable rows{{{"Formulacontent", 82, 64}}};
    FakeClient client;
    client.table = &rows;
    for (int slot = 0; slot < 4; ++slot) group->clients[slot] = &client;

    auto fetcher = formula::XFormulaManager::defaultInstance();
    fetcher->init();
    fetcher->engine = engine;
    EXPECT_FALSE(fetcher->getFormula("'A'/'B'/'MACD'"));
    EXPECT_EQ(fetcher->pendingFetches(), 1u);
    auto packet = engine->getQueryWithName("user_formula");
    ASSERT_TRUE(packet);
    const std::string sent = packet->stringQuery().value_or("");
    // The provider sends the text in its own spelling.
    EXPECT_NE(sent.find("FIXED 'A'/'B' WHERE IndexName = 'MACD'"), std::string::npos) << sent;

    rows.resize(2);
    rows.setText(0, 0, "OLD:CLOSE;");
    rows.setText(1, 0, "DIF:EMA(CLOSE,12);");
    static const uint8_t bytes[] = {1};
    connection::ClientNetworkFlux flux{};
    engine->receiveData(bytes, sizeof bytes, &flux);
    // The last row wins.
    EXPECT_EQ(fetcher->getFormula("'A'/'B'/'MACD'").value_or("none"), "DIF:EMA(CLOSE,12);");
    EXPECT_EQ(fetcher->pendingFetches(), 0u);
    // Keys are kept exactly as asked.
    EXPECT_FALSE(fetcher->getFormula("'a'/'b'/'macd'"));
    // Initialising again empties the cache.
    fetcher->init();
    EXPECT_TRUE(fetcher->formulaDictionary.empty());
    fetcher->engine.reset();
    engine->destroy();
}
