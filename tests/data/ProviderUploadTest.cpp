// Row uploads of a provider: which rows and keys become records, the refusals, and answers that tell
// whether the upload queue really took the packet.
#include "connect/ClientNetworkFlux.h"
#include "connect/INetHalvexClient.h"
#include "connect/SDBUpdateDataPacket.h"
#include "connect/SDBUploadHost.h"
#include "data/ZEDataProvider.h"
#include "tests/connect/ConnectTestUtil.h"

#include <gtest/gtest.h>

#include "tests/kit/StandIn.h"

#include <cstring>

namespace {

// The upload queue as the provider sees it: it keeps what it is given and answers as told.
class FakeUploadHost : public connection::SDBUploadHost {
  public:
    // The packet is kept as a shared pointer, so a test can read it after the provider has let go
    // of it. With failAtOnce set, uploadFail runs before this call returns, so the refusal reaches
    // the packet even though the returned result may still be 0.
    int64_t commitUpload(const std::shared_ptr<connection::SDBUpdateDataPacket>& packet) override {
        committed.push_back(packet);
        if (failAtOnce) packet->uploadFail("refused");
        return result;
    }
    int64_t removeUploadPacket(connection::SDBUpdateDataPacket*) override { return 0; }
    std::string getUserID() override { return "demo"; }
    std::string getUserInnerID() override { return "1001"; }

    std::vector<std::shared_ptr<connection::SDBUpdateDataPacket>> committed;
    int64_t result = 0;
    bool failAtOnce = false;

  private:
    // Nothing in the fixture hands this host to the provider, so this member is the link. Being
    // declared last, it is set up after the fields above and torn down before them.
    kit::StandIn<connection::SDBUploadHost> standIn_{this};
};

// The text of a record's field in a committed packet.
std::string Cell(const connection::SDBUpdateDataPacket& p, int32_t record, const char* field) {
    // The name is matched without regard to case, and the cell starts at record * recordBytes() +
    // offset. The length is capped at the field's width because a value that fills the field has
    // no closing zero: sixteen characters in the 16-byte code field end right at its edge.
    for (const auto& f : p.fields()) {
        if (strcasecmp(f.name, field) != 0) continue;
        const char* at = reinterpret_cast<const char*>(p.rowData() + record * p.recordBytes() + f.offset);
        return std::string(at, strnlen(at, static_cast<size_t>(f.width)));
    }
    // A missing field gets a text of its own, so that it cannot pass for an empty cell.
    return "(no field)";
}

class ProviderUpload : public ::testing::Test {
  protected:
    void SetUp() override {
        // The engine calls this factory when it needs its client group. The raw pointer is kept so
        // that SetUp can attach the fake client, and the fixture does not delete it.
        engine =
            connection::SDBQueryEngine::initWithName("page", "", [this] { return group = new FakeGroup; });
        provider = std::make_shared<data::ZEDataProvider>();
        int index = engine->createQuery("q", "", nullptr);
        packet = engine->getQueryWithIndex(index);
        provider->setQueryDataPacket(packet);
        // The client must stand under the index createQuery gave, which is why this comes after
        // the query exists.
        group->clients[index] = &client;
        client.table = &rows;
        rows.resize(8);
        for (int r = 0; r < 8; ++r) {
            rows.setText(r, 0, "60000" + std::to_string(r) + ".SH");
            rows.setText(r, 1, "name" + std::to_string(r));
        }
        provider->setSqlmodel(std::string("select code, name from md.quote"));
        ASSERT_TRUE(provider->executeReader());
        client.update = 1;
        static const uint8_t bytes[] = {1};
        // The rows are read from the table attached to the fake client, not from this byte; the
        // call only drives the engine to take the answer. The record count below proves that the
        // provider holds rows 0 to 7 before a test starts.
        engine->receiveData(bytes, sizeof bytes, &flux);
        ASSERT_EQ(provider->numberOfRecord(), 8);
    }

    LoopbackHost host;
    // Before a login the session has no values: the upload packet fills the user's id itself.
    kit::StandIn<data::ZEDataSession> noSession{nullptr};
    FakeUploadHost uploads;
    FakeGroup* group = nullptr;
    std::shared_ptr<connection::SDBQueryEngine> engine;
    std::shared_ptr<connection::SDBQueryDataPacket> packet;
    std::shared_ptr<data::ZEDataProvider> provider;
    // The widths are the limits the keyed-value test works against: 16 bytes for code, which is
    // also the key, and 32 for name.
    TestTable rows{{{"code", 83 | connection::kFieldRoleKey, 16}, {"name", 82, 32}}};
    FakeClient client;
    connection::ClientNetworkFlux flux{};
};

// The placeholder must be filled before sending: with the fake host's inner id the statement reads
// fixed '1001'.
const std::string kUpdate = "update userdb.user/recent fixed '{_UserInnerID}' set code=code, name=name";

TEST_F(ProviderUpload, SelectedRowsBecomeRecords) {
    const struct {
        const char* rows;
        std::vector<std::string> codes;  // empty: nothing committed
    } cases[] = {
        {"3; ;5;", {"600003.SH", "600005.SH"}},
        {" 7 ", {"600007.SH"}},
        {"", {}},
        {" ; ;", {}},
        {"x;1y", {}},  // not row numbers: nothing, never row 0
        {"-5;8;999999999999", {}},  // rows not held
    };
    // The list is cut at semicolons, blanks around a number are dropped and unusable parts are
    // skipped: "3; ;5;" gives rows 3 and 5. Clearing the host first makes the later size of 1
    // prove that all chosen rows travel in one packet.
    for (const auto& c : cases) {
        uploads.committed.clear();
        EXPECT_EQ(provider->executeNonQuery(kUpdate, c.rows), !c.codes.empty()) << c.rows;
        if (c.codes.empty()) {
            EXPECT_TRUE(uploads.committed.empty()) << c.rows;
            continue;
        }
        ASSERT_EQ(uploads.committed.size(), 1u);
        const connection::SDBUpdateDataPacket& p = *uploads.committed[0];
        ASSERT_EQ(p.records(), static_cast<int32_t>(c.codes.size()));
        for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(Cell(p, static_cast<int32_t>(i), "code"), c.codes[i]);
        EXPECT_NE(p.stringSQL().find("fixed '1001'"), std::string::npos) << p.stringSQL();
    }
    // The target row travels as the mask.
    uploads.committed.clear();
    EXPECT_TRUE(provider->executeNonQuery(kUpdate, "1", int64_t{7}));
    ASSERT_EQ(uploads.committed.size(), 1u);
    EXPECT_EQ(uploads.committed[0]->getMoveToRow(), 7);
}

TEST_F(ProviderUpload, KeysBecomeRecordsAtTheInsertRow) {
    // The blank between the semicolons makes no record, so three parts give two records, in the
    // order of the list. The last argument comes back as the packet's move-to row.
    EXPECT_TRUE(provider->executeInsert("insert userdb.user/recent fixed '1' set code=code", "000001.SZ; ;600000.SH", 4));
    ASSERT_EQ(uploads.committed.size(), 1u);
    const connection::SDBUpdateDataPacket& p = *uploads.committed[0];
    ASSERT_EQ(p.records(), 2);
    EXPECT_EQ(Cell(p, 0, "code"), "000001.SZ");
    EXPECT_EQ(Cell(p, 1, "code"), "600000.SH");
    EXPECT_EQ(p.getMoveToRow(), 4);
    // A list of blanks leaves no key to write, and an empty statement is refused even with a good
    // key. Both answer false.
    EXPECT_FALSE(provider->executeInsert("insert userdb.user/recent fixed '1' set code=code", " ; ", 0));
    EXPECT_FALSE(provider->executeInsert("", "000001.SZ", 0));
}

TEST_F(ProviderUpload, AnswersTellWhetherTheQueueTookTheUpload) {
    const struct {
        int64_t result;
        bool failAtOnce;
        bool taken;
    } cases[] = {
        {0, false, true},
        {5, false, true},
        {HalvexBase::INetHalvexClient::kWaitingForVConn, false, true},
        {HalvexBase::INetHalvexClient::kNoRequester, false, false},
        {0, true, false},
    };
    // A positive result counts as taken just like 0, and so does kWaitingForVConn, while
    // kNoRequester does not. The last case returns 0 but fails the packet during the call, so the
    // result alone cannot decide the answer.
    for (const auto& c : cases) {
        uploads.result = c.result;
        uploads.failAtOnce = c.failAtOnce;
        EXPECT_EQ(provider->executeNonQuery(kUpdate, "1"), c.taken) << c.result << c.failAtOnce;
        EXPECT_EQ(provider->executeInsert(kUpdate, "000001.SZ", 0), c.taken) << c.result << c.failAtOnce;
    }
    // The host is set back to accepting, so the refusals below can only come from the statements.
    uploads.result = 0;
    uploads.failAtOnce = false;
    uploads.committed.clear();
    // A statement that does not parse is not taken, and a callback may refuse before anything is built.
    EXPECT_FALSE(provider->executeNonQuery("update where ((", "1"));
    EXPECT_FALSE(provider->executeInsert("update where ((", "000001.SZ", 0));
    EXPECT_TRUE(uploads.committed.empty());
}

TEST_F(ProviderUpload, AKeyedValueIsWrittenWholeOrRefused) {
    const struct {
        const char* keyField;
        std::string key;
        std::string value;
        // The answer is a number here, not a bool: 0 also stands for an empty key, where nothing
        // is sent. Only storedKey tells that case from a real upload.
        int64_t answer;
        const char* storedKey;  // nullptr: nothing committed
        const char* storedName;
    } cases[] = {
        {"CODE", "600000.SH", "浦发", 0, "600000.SH", "浦发"},
        {"code", "6000’00.SH", "it’s", 0, "6000'00.SH", "it's"},  // typographic quotes folded
        {"code", std::string(16, '6'), "", 0, "6666666666666666", ""},
        {"code", std::string(17, '6'), "x", -1, nullptr, nullptr},     // the key does not fit
        {"nope", "600000.SH", "x", -1, nullptr, nullptr},              // no key field
        {"code", "600000.SH", std::string(33, 'n'), -1, nullptr, nullptr},  // the value does not fit
        {"code", "", "x", 0, nullptr, nullptr},                        // no key at all
    };
    // Values are stored whole or not at all: sixteen characters fill the key field, seventeen give
    // -1 and no packet. Field names match in either case, so "CODE" finds code.
    for (const auto& c : cases) {
        uploads.committed.clear();
        EXPECT_EQ(provider->updateValue(kUpdate, c.keyField, c.key, "name", c.value), c.answer) << c.key;
        if (!c.storedKey) {
            EXPECT_TRUE(uploads.committed.empty()) << c.key;
            continue;
        }
        ASSERT_EQ(uploads.committed.size(), 1u);
        EXPECT_EQ(Cell(*uploads.committed[0], 0, "code"), c.storedKey);
        EXPECT_EQ(Cell(*uploads.committed[0], 0, "name"), c.storedName);
    }
    uploads.result = HalvexBase::INetHalvexClient::kNoRequester;
    // A refusal by the host comes back as its own code and is not turned into -1.
    EXPECT_EQ(provider->updateValue(kUpdate, "code", "600000.SH", "name", "x"), HalvexBase::INetHalvexClient::kNoRequester);
}

// Here the answer's rows describe fields, one per row, with name, type and width. Row 0 holds
// code, 83 and 32, which becomes code(83|32)=code.
TEST_F(ProviderUpload, SetClauseFromAFieldDescriptionTable) {
    TestTable described{{{"szName", 82, 32}, {"nType", 37, 4}, {"nWidth", 37, 4}}};
    described.resize(2);
    described.setText(0, 0, "code");
    described.set<int32_t>(0, 1, 83);
    described.set<int32_t>(0, 2, 32);
    described.setText(1, 0, "name");
    described.set<int32_t>(1, 1, 82);
    described.set<int32_t>(1, 2, 64);
    client.table = &described;
    static const uint8_t bytes[] = {1};
    // Swapping the table is not enough; the engine has to receive again before the provider sees
    // the new rows.
    engine->receiveData(bytes, sizeof bytes, &flux);
    // Names the table lacks are skipped, and a match is written as the table spells it, so "CODE"
    // comes out as code. With no match the text is empty, while a provider without a query gives
    // no value at all.
    EXPECT_EQ(provider->getSetStatement({"nope", "CODE", "name"}), " set code(83|32)=code, name(82|64)=name");
    EXPECT_EQ(provider->getSetStatement({"nope"}), "");
    EXPECT_FALSE(std::make_shared<data::ZEDataProvider>()->getSetStatement({"code"}));
}

}  // namespace
