// The upload service over the real link, through the platform client facade: every operation kind
// changes the user's table as read back by a query, rows and prices come back exact, refused uploads
// get a non-zero code and change nothing, and what was saved survives a server restart.
#include <gtest/gtest.h>


#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "UploadMirror.h"
#include "connect/SDBUpdateDataPacket.h"
#include "connect/SDBUploadHost.h"
#include "market/MarketStore.h"
#include "market/QueryExecutor.h"
#include "tables/CTableInstanceRemote.h"
#include "tests/connect/FacadeTestUtil.h"
#include "zsql/codec.h"
#include "tests/kit/StandIn.h"

using namespace facadetest;
using nettest::WaitFor;

namespace {

constexpr int kUploadChannel = 1;
constexpr uint64_t kUser = dataserver::LoginStore::kDemoUserId;
// Names the same table and key as NewEngine's defaults, so a plain Read(f) shows what a default
// engine uploaded.
const char* kDrawings = "select * from userdb.user/drawing fixed '10001'";

tables::TableFieldBaseInfo Field(const char* name, int32_t type, int32_t width) {
    tables::TableFieldBaseInfo f{};
    // Copies at most one byte less than the buffer; the zeroed struct supplies the terminator.
    strncpy(f.name, name, sizeof(f.name) - 1);
    f.type = type;
    f.width = width;
    return f;
}

// The 0x10000 bit marks FileName as the key field. The order is relied on by position: the tests
// read column 1 as the price and column 3 as the note, and AppendNote takes the single entry at
// index 1.
const std::vector<tables::TableFieldBaseInfo> kFields = {
    Field("FileName", 0x10000 | tables::kFieldText, 32), Field("Price", tables::kFieldPrice, 8),
    Field("Qty", tables::kFieldInt32, 4), Field("Note", tables::kFieldVarText, 16)};

// The memory layout that the engines read through offsetof: name at 0, price at 32, qty at 40, pad
// at 44 and note at 48. A changed member must be matched in the bindings of NewEngine and
// AppendNote.
struct Row {
    char name[32];
    int64_t price;
    int32_t qty;
    int32_t pad;
    tables::VFieldDef note;
};

// Prices are whole units of 10^-8, so 100 stands for 0.000001. The note is borrowed, not copied:
// its text must stay alive for as long as the row is in use. Without a note the field stays all
// zero. Names are cut to 31 characters.
Row MakeRow(const char* name, int64_t price = 0, int32_t qty = 0, const char* note = nullptr) {
    Row r{};
    strncpy(r.name, name, sizeof(r.name) - 1);
    r.price = price;
    r.qty = qty;
    if (note) {
        // The cast is there only because the field's pointer isn't const.
        r.note.data = reinterpret_cast<uint8_t*>(const_cast<char*>(note));
        r.note.len = static_cast<uint32_t>(strlen(note));
        r.note.tag = 1;
    }
    return r;
}

struct TempDir {
    TempDir() {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/hx-uploads-XXXXXX";
        path = mkdtemp(pattern);
    }
    // Declare the directory before the fixture that uses it, so that the server is destroyed
    // before its files are removed.
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string path;
};

dataserver::ServerOptions Options(const std::string& dir) {
    dataserver::ServerOptions o;
    o.market = true;
    o.generateMarket = true;
    o.generatedStocks = 10;
    // Two servers started one after the other on the same directory share their saved tables; the
    // restart tests rest on this.
    o.dataDir = dir;
    o.simPeriod = std::chrono::milliseconds(0);
    return o;
}

struct EngineFree {
    // The engine goes back through its own release function, not through delete.
    void operator()(tables::CTableInstanceRemote* e) const { tables::ReleaseTableInstanceRemote(e); }
};
using EnginePtr = std::unique_ptr<tables::CTableInstanceRemote, EngineFree>;

// One upload engine over the drawing table, all four fields bound.
EnginePtr NewEngine(const char* hierarchy = "userdb.user/drawing", const char* fixed = "'10001'") {
    EnginePtr e(tables::CreateTableInstanceRemote(hierarchy, fixed, kFields.data(),
                                                  static_cast<int32_t>(kFields.size())));
    // Ties each table field to its place in Row. Types are given here without the key bit, which
    // only kFields carries.
    tables::CBound* b = e->CreateBound(sizeof(Row));
    EXPECT_TRUE(b->AddField("FileName", tables::kFieldText, offsetof(Row, name), 32));
    EXPECT_TRUE(b->AddField("Price", tables::kFieldPrice, offsetof(Row, price), 8));
    EXPECT_TRUE(b->AddField("Qty", tables::kFieldInt32, offsetof(Row, qty), 4));
    // A variable-length field takes two offsets, here the start of the VFieldDef and 8 bytes into
    // it, or 48 and 56 in Row.
    EXPECT_TRUE(b->AddVarField("Note", tables::kFieldVarText, offsetof(Row, note), offsetof(Row, note) + 8));
    EXPECT_EQ(e->AddBound(b), 0);
    return e;
}

// Commits what the engine holds and waits for the server's answer: its result code, or -1 when none came.
int Upload(FacadeFixture& f, tables::CTableInstanceRemote* e, uint64_t uploadId = 0) {
    // Both counts are taken before the commit, so an answer or event that arrives at once is still
    // seen as new.
    size_t answers = f.client->count(f.client->uploads);
    size_t events = f.client->count(f.client->vconEvents);
    int sent = 0, psno = 0;
    int rc = f.client->CommitUpload(kUploadChannel, e, &sent, kUser, &psno, uploadId);
    // The first commit on a channel may find its virtual connection not yet open. The upload then
    // has to be committed again once a connection event has come in.
    if (rc == HalvexBase::INetHalvexClient::kWaitingForVConn) {
        if (!WaitFor([&] { return f.client->count(f.client->vconEvents) > events; })) return -1;
        rc = f.client->CommitUpload(kUploadChannel, e, &sent, kUser, &psno, uploadId);
    }
    // A commit refused on the client side and an answer that never comes both end as -1, so
    // callers can tell them from a code sent by the server.
    if (rc != 0 || !WaitFor([&] { return f.client->count(f.client->uploads) > answers; })) return -1;
    // The old count is the index of the first new answer. This holds while uploads run one at a
    // time; the packet number check below would show a mix-up.
    auto answer = f.client->get(f.client->uploads)[answers];
    EXPECT_EQ(answer.first, static_cast<unsigned>(psno));
    return answer.second;
}

// A fresh engine over the drawing table of the user the key names appends the rows; the answer's code.
int AppendRows(FacadeFixture& f, const Row* rows, int count, const char* fixed = "'10001'") {
    // The fixed key chooses whose table is written, which lets a test aim at a user other than the
    // one logged in.
    EnginePtr e = NewEngine("userdb.user/drawing", fixed);
    EXPECT_TRUE(e->AppendRows(0, rows, count));
    return Upload(f, e.get());
}

// A fresh engine of the one unkeyed price field appends the row to the user's notes under the id.
int AppendNote(FacadeFixture& f, const Row& row, uint64_t uploadId) {
    // Skips FileName and passes one field, Price, so the table has no key and a repeated append
    // adds a row instead of replacing one. The full Row still serves as the source; only its price
    // is bound.
    EnginePtr e(tables::CreateTableInstanceRemote("userdb.user/notes", "'10001'", kFields.data() + 1, 1));
    tables::CBound* b = e->CreateBound(sizeof(Row));
    EXPECT_TRUE(b->AddField("Price", tables::kFieldPrice, offsetof(Row, price), 8));
    EXPECT_EQ(e->AddBound(b), 0);
    EXPECT_TRUE(e->AppendRows(0, &row, 1));
    return Upload(f, e.get(), uploadId);
}

dataserver::MarketResult Read(FacadeFixture& f, const std::string& statement = kDrawings) {
    // Runs the statement directly on the server's store in this process, past the link and the
    // login. It therefore works without a connected client and can look into any user's table.
    dataserver::QueryExecutor executor(*f.server->market());
    return executor.execute(statement);
}

std::string Names(const dataserver::MarketResult& r) {
    std::string out;
    // Keeps the table's row order, so comparing the string checks positions as well as content.
    for (size_t i = 0; i < r.rows.size(); ++i) out += (i ? "," : "") + r.text(i, "FileName");
    return out;
}

}  // namespace

TEST(UploadService, EveryOperationChangesTheUserTable) {
    TempDir dir;
    FacadeFixture f(Options(dir.path));
    ASSERT_TRUE(f.connect());
    EnginePtr e = NewEngine();
    // One engine serves all the steps, and each step builds on the table the previous one left, so
    // their order can't be changed freely.
    Row abc[] = {MakeRow("a", 100), MakeRow("b", 200), MakeRow("c", 300)};
    Row d = MakeRow("d", 400);
    Row b2 = MakeRow("b", 250, 9, "moved up");
    Row a2 = MakeRow("a", 111);
    // After the insert the table is a,d,b,c, so position 3 is c; moving it to 0 gives c,a,d,b.
    const int32_t moved[] = {3};
    // Update and reflash leave the names as they are. Their effect shows only in the cell checks
    // after the loop.
    struct Step {
        const char* what;
        std::function<bool()> write;
        const char* names;
    } steps[] = {
        {"append", [&] { return e->AppendRows(0, abc, 3); }, "a,b,c"},
        {"update", [&] { return e->UpdateRows(0, &b2, 1); }, "a,b,c"},
        {"insert", [&] { return e->InsertRows(0, &d, 1, 1); }, "a,d,b,c"},
        {"move", [&] { return e->MoveRows(moved, 1, 0); }, "c,a,d,b"},
        {"delete", [&] { return e->DeleteRows(0, &d, 1); }, "c,a,b"},
        {"reflash", [&] { return e->ReflashRows(0, &a2, 1); }, "c,a,b"},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(s.write()) << s.what;
        ASSERT_EQ(Upload(f, e.get()), 0) << s.what;
        dataserver::MarketResult r = Read(f);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(Names(r), s.names) << s.what;
    }
    dataserver::MarketResult r = Read(f);
    // In the final order c,a,b, row 2 is b with the values of b2, and row 1 is a with the
    // reflashed price of 111. The later move and delete must not have lost them.
    EXPECT_EQ(r.text(2, "Qty"), "9");
    EXPECT_EQ(r.text(2, "Note"), "moved up");
    EXPECT_EQ(std::llround(std::get<double>(r.rows[1][1]) * 1e8), 111);  // exact: 111 units of 10^-8

    // The table answers queries over the link like any other.
    GroupPtr group(tables::CreateSqlEngineClientGroup(10, 0));
    group->SetQuery(0, kDrawings);
    // Taken before the commit for the same reason as in Upload: the connection event may come
    // before the wait starts.
    size_t events = f.client->count(f.client->vconEvents);
    int rc = f.client->CommitQuery(20, group.get(), nullptr, nullptr, nullptr);
    if (rc == HalvexBase::INetHalvexClient::kWaitingForVConn) {
        ASSERT_TRUE(WaitFor([&] { return f.client->count(f.client->vconEvents) > events; }));
        rc = f.client->CommitQuery(20, group.get(), nullptr, nullptr, nullptr);
    }
    ASSERT_EQ(rc, 0);
    // This is the fixture's first query, so its answer is block 0.
    ASSERT_TRUE(Feed(group.get(), f.client->block(0), 20));
    EXPECT_EQ(group->GetQuery(0)->GetUpdateStatus(), tables::kUpdateFullTable);
    // The answer over the link must equal the direct read, which was taken after the last step and
    // before the table is cleared.
    ExpectHolds(group->GetQuery(0), dataserver::QueryService::ToAnswerTable(r));

    ASSERT_TRUE(e->ClearRows());
    ASSERT_EQ(Upload(f, e.get()), 0);
    EXPECT_TRUE(Read(f).rows.empty());
}

TEST(UploadService, RefusedUploadsGetTheirCodeAndChangeNothing) {
    TempDir dir;
    FacadeFixture f(Options(dir.path));
    ASSERT_TRUE(f.connect());
    // Puts one row in place first, so that "change nothing" is checked against a table that isn't
    // empty.
    EnginePtr good = NewEngine();
    Row a = MakeRow("a", 1);
    ASSERT_TRUE(good->AppendRows(0, &a, 1));
    ASSERT_EQ(Upload(f, good.get()), 0);

    // This engine does name a table, so the upload travels to the server and is refused there with
    // a code.
    EnginePtr market = NewEngine("md.quote/day", "'1'");
    ASSERT_TRUE(market->AppendRows(0, &a, 1));
    EXPECT_EQ(Upload(f, market.get()), dataserver::DataServer::kUploadUnknownTable);
    // Keys that do not match the levels leave the engine without a table to name.
    EnginePtr unnamed = NewEngine("userdb.user/drawing", "");
    ASSERT_TRUE(unnamed->AppendRows(0, &a, 1));
    EXPECT_EQ(Upload(f, unnamed.get()), -1);  // no resource to send it to
    EXPECT_EQ(Names(Read(f)), "a");
    // Only the market upload counts: the unnamed one failed in the client and never reached the
    // server.
    EXPECT_EQ(f.server->stats().uploadsRefused.load(), 1u);
}

TEST(UploadService, SavedRowsSurviveARestartOfEitherSide) {
    TempDir dir;
    {
        FacadeFixture f(Options(dir.path));
        ASSERT_TRUE(f.connect());
        EnginePtr e = NewEngine();
        // The prices are 1234.56789012 and -0.00000005, a long value and a tiny negative one, to
        // show that saving and loading lose no unit.
        Row rows[] = {MakeRow("x", 123456789012, 1, "first"), MakeRow("y", -5, 2)};
        ASSERT_TRUE(e->AppendRows(0, rows, 2));
        ASSERT_EQ(Upload(f, e.get()), 0);
        // A new client (the terminal restarted) appends with a fresh engine.
        f.client.reset();
        // The old client is gone before this one is built, as both work on the fixture's timer,
        // clock and registry. The lambda is called on the spot to fill in the options.
        f.client =
            std::make_unique<NetClient>(HalvexBase::CreateClientConfig("127.0.0.1", f.server->port()), [&] {
                HalvexBase::IHalvexBaseClient::Options o;
                o.service.scheduleGapCheck = false;
                o.connectorTiming = nettest::FastTiming(f.clock);
                o.timer = &f.timer;
                o.clock = f.clock.fn();
                o.registry = &f.registry;
                return o;
            }());
        ASSERT_TRUE(f.connect());
        // The fresh engine knows nothing of x and y. Its upload must add z to the stored table,
        // not replace the table with its own rows.
        EnginePtr again = NewEngine();
        Row z = MakeRow("z", 7);
        ASSERT_TRUE(again->AppendRows(0, &z, 1));
        ASSERT_EQ(Upload(f, again.get()), 0);
    }
    // The first fixture ended with the block above, so this server starts from the saved files
    // alone. No client connects, since Read needs only the server.
    FacadeFixture f(Options(dir.path));
    dataserver::MarketResult r = Read(f);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Names(r), "x,y,z");
    EXPECT_EQ(r.text(0, "Note"), "first");
    EXPECT_EQ(std::llround(std::get<double>(r.rows[0][1]) * 1e8), 123456789012);
    EXPECT_EQ(std::llround(std::get<double>(r.rows[1][1]) * 1e8), -5);
}

namespace {

// Sends each committed packet straight through the facade and tells it of a refusal.
class FacadeHost : public connection::SDBUploadHost {
  public:
    // Stands between statement packets and the link: a packet's commit arrives in commitUpload,
    // which sends the packet's engine through Upload. Packets aren't handed the host, so it has to
    // be alive while they commit.
    explicit FacadeHost(FacadeFixture& f) : m_f(f) {}
    int64_t commitUpload(const std::shared_ptr<connection::SDBUpdateDataPacket>& packet) override {
        // Waits for the server, so the packet's commit returns the final result and the tests can
        // read the table right after it.
        int code = Upload(m_f, packet->getUploadEngine());
        // Any non-zero code counts as a failure, also the -1 for a missing answer. The packet is
        // told before the code is returned, so its failure callback has run by the time commit
        // returns.
        if (code != 0) packet->uploadFail();
        return code;
    }
    int64_t removeUploadPacket(connection::SDBUpdateDataPacket*) override { return 0; }
    std::string getUserID() override { return "demo"; }
    // Takes the place of {_UserInnerID} in the statements, and matches the key '10001' that the
    // tests read back with.
    std::string getUserInnerID() override { return "10001"; }

  private:
    FacadeFixture& m_f;
    kit::StandIn<connection::SDBUploadHost> m_standIn{this};
};

}  // namespace

TEST(UploadService, PacketsFromStatementsReachTheUsersTable) {
    TempDir dir;
    FacadeFixture f(Options(dir.path));
    ASSERT_TRUE(f.connect());
    FacadeHost host(f);
    const char* recent = "select * from userdb.user/recent fixed '10001'";
    // In Code(65619|16) the first number is the field type and the second its width. 65619 is
    // 65536 + 83, text type 83 with the key bit, so Code identifies a row.
    auto add = connection::SDBUpdateDataPacket::initUpdateTable(
        "append userdb.user/recent fixed '{_UserInnerID}' set Code(65619|16)=Code, Note(113|16)=Note");
    ASSERT_EQ(add->setCell("Code", 0, std::string("600000.sh")), 0);
    ASSERT_EQ(add->setCell("Note", 0, std::string("bank")), 0);
    // setCell returns the row it wrote, so 1 is success here and not an error code.
    ASSERT_EQ(add->setCell("Code", 1, std::string("000001.sz")), 1);
    ASSERT_EQ(add->commit(), 0);
    dataserver::MarketResult r = Read(f, recent);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.text(0, "CODE"), "600000.sh");
    EXPECT_EQ(r.text(0, "NOTE"), "bank");
    // The second row never got a Note, and an unset cell reads back as empty text.
    EXPECT_EQ(r.text(1, "NOTE"), "");

    // The delete lists only the key field: a row is found by its Code, whatever its Note holds.
    auto remove = connection::SDBUpdateDataPacket::initUpdateTable(
        "delete userdb.user/recent fixed '{_UserInnerID}' set Code(65619|16)=Code");
    ASSERT_EQ(remove->setCell("Code", 0, std::string("600000.sh")), 0);
    ASSERT_EQ(remove->commit(), 0);
    EXPECT_EQ(Read(f, recent).text(0, "CODE"), "000001.sz");
    EXPECT_EQ(Read(f, recent).rows.size(), 1u);

    // A refusal reaches the packet's failure callback.
    auto elsewhere =
        connection::SDBUpdateDataPacket::initUpdateTable("append md.quote/x fixed '1' set Code(83|16)=Code");
    ASSERT_EQ(elsewhere->setCell("Code", 0, std::string("x")), 0);
    int failures = 0;
    auto owner = std::make_shared<int>(0);
    // The owner is kept in a local, so it is still alive when commit brings the failure back
    // through FacadeHost.
    elsewhere->failCallBack(owner, [&](connection::SDBUpdateDataPacket&) { ++failures; });
    EXPECT_EQ(elsewhere->commit(), dataserver::DataServer::kUploadUnknownTable);
    EXPECT_EQ(failures, 1);
}

// A row is the namesake of another when all its key fields match, not only the last one marked: two
// records of one day with their own ids are two rows.
TEST(UploadService, RowsWithSeveralKeyFieldsMatchOnAllOfThem) {
    TempDir dir;
    FacadeFixture f(Options(dir.path));
    ASSERT_TRUE(f.connect());
    FacadeHost host(f);
    // The cases run on one table. "b" on d1 is new because Id differs, "a" on d1 matches both keys
    // and replaces the first row in place, and "a" on d2 is new because Day differs. Matching on
    // Day alone would lose "one" at the second case; matching on Id alone would overwrite "one
    // again" at the fourth.
    struct Case {
        const char* id;
        const char* day;
        const char* text;
        const char* texts;  // the table after the append
    } cases[] = {
        {"a", "d1", "one", "one"},
        {"b", "d1", "two", "one,two"},
        {"a", "d1", "one again", "one again,two"},
        {"a", "d2", "three", "one again,two,three"},
    };
    for (const Case& c : cases) {
        auto add = connection::SDBUpdateDataPacket::initUpdateTable(
            "append userdb.user/notes fixed '{_UserInnerID}' set Id(65619|16)=Id, Day(65619|16)=Day, "
            "Text(83|32)=Text");
        ASSERT_EQ(add->setCell("Id", 0, std::string(c.id)), 0);
        ASSERT_EQ(add->setCell("Day", 0, std::string(c.day)), 0);
        ASSERT_EQ(add->setCell("Text", 0, std::string(c.text)), 0);
        ASSERT_EQ(add->commit(), 0) << c.text;
        dataserver::MarketResult r = Read(f, "select * from userdb.user/notes fixed '10001'");
        std::string texts;
        for (size_t i = 0; i < r.rows.size(); ++i) texts += (i ? "," : "") + r.text(i, "TEXT");
        EXPECT_EQ(texts, c.texts) << c.text;
    }
}

TEST(UploadService, DamagedUploadsAreRefusedWhole) {
    EnginePtr e = NewEngine();
    Row rows[] = {MakeRow("a", 1, 1, "note"), MakeRow("b", 2, 2)};
    ASSERT_TRUE(e->AppendRows(0, rows, 2));
    const int32_t moved[] = {1};
    // Adds a second operation, so the damaged bytes cover a move as well as an append.
    ASSERT_TRUE(e->MoveRows(moved, 1, 0));
    int32_t n = 0;
    uint8_t* bytes = e->Commit(&n);
    std::vector<uint8_t> whole(bytes, bytes + n);
    // Commit hands over a malloc'ed buffer that the caller frees; the vector keeps a copy to
    // damage.
    free(bytes);
    {
        // The undamaged bytes must decode first, or the refusals below would prove nothing.
        dataserver::UploadMirror mirror;
        std::vector<dataserver::UserTables::Operation> ops;
        std::string error;
        ASSERT_TRUE(mirror.Decode(whole.data(), whole.size(), &ops, &error)) << error;
        ASSERT_EQ(ops.size(), 2u);
        EXPECT_EQ(mirror.table(), "userdb.user/drawing");
        EXPECT_EQ(mirror.values(), std::vector<std::string>{"10001"});
        EXPECT_EQ(std::get<std::string>(ops[0].rows[0][3]), "note");
    }
    // Every cut and a run of seeded byte flips: refused or decoded, never read past the end.
    std::mt19937 random(7);
    // Each proper prefix has to be refused, from zero bytes up to one byte short of the whole.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        dataserver::UploadMirror mirror;
        std::vector<dataserver::UserTables::Operation> ops;
        std::string error;
        EXPECT_FALSE(mirror.Decode(whole.data(), cut, &ops, &error)) << cut;
    }
    for (int i = 0; i < 500; ++i) {
        std::vector<uint8_t> damaged = whole;
        // Flips one bit of one byte. The generator has a fixed seed, so a failing run can be
        // repeated.
        damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        dataserver::UploadMirror mirror;
        std::vector<dataserver::UserTables::Operation> ops;
        std::string error;
        // The result is left unchecked, because a flip inside a name or price can still give a
        // well-formed upload.
        mirror.Decode(damaged.data(), damaged.size(), &ops, &error);
    }
}

TEST(UploadService, TextsOfAnyBytesAreStoredAsTheyCame) {
    TempDir dir;
    const std::string gb = "\xc4\xe3\xba\xc3";  // GB18030 of a greeting, not UTF-8
    {
        FacadeFixture f(Options(dir.path));
        ASSERT_TRUE(f.connect());
        // The first row has bytes that aren't valid UTF-8 in both name and note, the second has
        // valid multi-byte text. They are read back after a restart, so the saved form has to keep
        // them as well.
        Row rows[] = {MakeRow(gb.c_str(), 1, 1, "\xff\xfe"), MakeRow("plain", 2, 2, "文字")};
        ASSERT_EQ(AppendRows(f, rows, 2), 0);
        // The server is still there and takes more.
        Row c = MakeRow("c", 3);
        ASSERT_EQ(AppendRows(f, &c, 1), 0);
    }
    FacadeFixture f(Options(dir.path));
    dataserver::MarketResult r = Read(f);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.text(0, "FileName"), gb);
    EXPECT_EQ(r.text(0, "Note"), "\xff\xfe");
    EXPECT_EQ(r.text(1, "Note"), "文字");
}

TEST(UploadService, UploadsBeforeALoginOrToAnotherUsersTablesAreRefused) {
    TempDir dir;
    FacadeFixture f(Options(dir.path));
    // Connects without logging in, so the first append meets the login check and the second, after
    // logIn, the check of whose table it is.
    ASSERT_TRUE(f.connect(false));
    Row a = MakeRow("a", 1);
    EXPECT_EQ(AppendRows(f, &a, 1), dataserver::DataServer::kUploadNotPermitted);
    ASSERT_EQ(f.logIn(), 0);
    EXPECT_EQ(AppendRows(f, &a, 1, "'10002'"), dataserver::DataServer::kUploadNotPermitted);
    EXPECT_EQ(AppendRows(f, &a, 1), 0);
    EXPECT_EQ(Names(Read(f)), "a");
    // Read goes past the permission checks, so an empty result means that nothing was written, not
    // that reading was denied.
    EXPECT_TRUE(Read(f, "select * from userdb.user/drawing fixed '10002'").rows.empty());
    // Only the first append came before the login; the one to the other user's table is refused
    // without counting here.
    EXPECT_EQ(f.server->stats().beforeLogin.load(), 1u);
}

TEST(UploadService, AnUploadSentAgainUnderItsIdIsAppliedOnce) {
    TempDir dir;
    const uint64_t id = 0x1122334455667788ull;
    Row x = MakeRow("x", 1);
    {
        FacadeFixture f(Options(dir.path));
        ASSERT_TRUE(f.connect());
        // Unkeyed appends: applying one twice would double its row.
        for (int attempt = 0; attempt < 2; ++attempt) ASSERT_EQ(AppendNote(f, x, id), 0) << attempt;
        // Both attempts got 0: a repeated upload is answered as a success, and only this counter
        // tells that it wasn't applied again.
        EXPECT_EQ(f.server->stats().uploadsReplayed.load(), 1u);
        EXPECT_EQ(Read(f, "select * from userdb.user/notes fixed '10001'").rows.size(), 1u);
    }
    // Remembered through a restart of the server; another id is another upload.
    FacadeFixture f(Options(dir.path));
    ASSERT_TRUE(f.connect());
    // The known id adds nothing and id + 1 adds one row, so the single row from before the restart
    // becomes two.
    for (uint64_t upload : {id, id + 1}) ASSERT_EQ(AppendNote(f, x, upload), 0);
    EXPECT_EQ(Read(f, "select * from userdb.user/notes fixed '10001'").rows.size(), 2u);
}

TEST(UploadService, WhatOneUploadMayInflateToIsBounded) {
    TempDir dir;
    FacadeFixture f(Options(dir.path));
    ASSERT_TRUE(f.connect());
    // The client sends both LZ4-compressed: a few kilobytes each on the wire.
    std::string big(dataserver::UploadMirror::kMaxInflatedBytes + 1, 'a');
    // This note is 1 MiB and must pass, while the one above is a single byte over the limit by its
    // text alone.
    std::string fits(1 << 20, 'b');
    Row huge = MakeRow("huge", 1, 1, big.c_str());
    EXPECT_EQ(AppendRows(f, &huge, 1), dataserver::DataServer::kUploadMalformed);
    Row large = MakeRow("large", 1, 1, fits.c_str());
    // Also shows that the refusal before it didn't cost the client its link.
    EXPECT_EQ(AppendRows(f, &large, 1), 0);
    EXPECT_EQ(Names(Read(f)), "large");
}

TEST(UploadService, TheFieldTypesNotTheClientsFlagSayWhichValuesDecodedRowsOwn) {
    EnginePtr e = NewEngine();
    Row rows[] = {MakeRow("a", 1, 1, "first"), MakeRow("b", 2, 2, "second")};
    ASSERT_TRUE(e->AppendRows(0, rows, 1));
    // A separate call for the second row gives the upload two operations, each with one row.
    ASSERT_TRUE(e->AppendRows(0, rows + 1, 1));
    int32_t n = 0;
    uint8_t* bytes = e->Commit(&n);
    std::vector<uint8_t> upload(bytes, bytes + n);
    free(bytes);
    // The flag byte ends the list's four numbers at the start of the field block.
    const uint8_t* p = upload.data() + 1;
    const uint8_t* end = upload.data() + upload.size();
    int32_t length = 0;
    // DecodeIntVar returns the number of bytes it used. The first length is skipped along with its
    // block; the second is only read past, which leaves p inside the field block.
    p += zsql::DecodeIntVar(p, end, &length);
    p += length;
    p += zsql::DecodeIntVar(p, end, &length);
    for (int i = 0; i < 4; ++i) {
        int32_t ignored = 0;
        p += zsql::DecodeIntVar(p, end, &ignored);
    }
    // Stops the test if the walk ended on some other byte, as after a change of the layout, before
    // anything is overwritten.
    ASSERT_EQ(*p, 1) << "the flag of a list with a text of any length";
    // The flag now denies that the list has a variable-length text, while the field types still
    // include Note. The decoder has to go by the types.
    upload[static_cast<size_t>(p - upload.data())] = 0;
    // Decoded against the first row, the second keeps its own value; no value outlives the decode.
    dataserver::UploadMirror mirror;
    std::vector<dataserver::UserTables::Operation> ops;
    std::string error;
    ASSERT_TRUE(mirror.Decode(upload.data(), upload.size(), &ops, &error)) << error;
    ASSERT_EQ(ops.size(), 2u);
    // The two notes differ, so a value shared between the rows or left over from the first one
    // would show up here.
    EXPECT_EQ(std::get<std::string>(ops[0].rows[0][3]), "first");
    EXPECT_EQ(std::get<std::string>(ops[1].rows[0][3]), "second");
}
