// The upload packet: fields declared in its statement, user-id substitution, cells, commit through
// the upload host, and the failure callback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "connect/SDBUpdateDataPacket.h"
#include "connect/SDBUploadHost.h"
#include "connect/UploadTextServices.h"
#include "zsql/splitter.h"
#include "tests/kit/StandIn.h"

namespace {

// Tests how an upload packet turns its statement into fields, a record layout and a request, using
// a fake host instead of the connection manager. A packet is built from a statement, filled cell
// by cell and committed, which writes its upload engine and passes the packet to the host. No test
// passes the host to a packet: declaring a FakeHost is enough for packets to find it, so it must
// exist before a statement with a user-id placeholder is read. The fake answers with fixed ids and
// records what it is given.
class FakeHost : public connection::SDBUploadHost {
  public:
    kit::StandIn<connection::SDBUploadHost> standIn_{this};
    int64_t commitUpload(const std::shared_ptr<connection::SDBUpdateDataPacket>& packet) override {
        // Holding the shared pointer keeps a committed packet alive as a real queue would.
        committed.push_back(packet);
        return 42;
    }
    int64_t removeUploadPacket(connection::SDBUpdateDataPacket* packet) override {
        // Only the address is kept, to be compared and not followed.
        removed.push_back(packet);
        return 0;
    }
    std::string getUserID() override { return "demo"; }
    std::string getUserInnerID() override { return "1001"; }

    std::vector<std::shared_ptr<connection::SDBUpdateDataPacket>> committed;
    std::vector<connection::SDBUpdateDataPacket*> removed;
};

// The engine's Commit hands over a buffer that the caller must release with free, so the bytes are
// copied out first.
std::vector<uint8_t> EngineBytes(connection::SDBUpdateDataPacket& p) {
    int32_t n = 0;
    uint8_t* bytes = p.getUploadEngine()->Commit(&n);
    std::vector<uint8_t> out(bytes, bytes + n);
    free(bytes);
    return out;
}

}  // namespace

TEST(UploadPacket, TextServices) {
    char text[] = "abc-Zé9";
    connection::ToUpperInPlace(text);
    EXPECT_STREQ(text, "ABC-Zé9");
    EXPECT_EQ(connection::StrCaseCompare("FileName", "FILENAME"), 0);
    EXPECT_EQ(connection::StrCaseCompare("a", "B"), -1);
    EXPECT_EQ(connection::StrCaseCompare("b", "A"), 1);
    // The first difference is at index 127, 'x' against 'y', one place beyond the last character
    // compared; the lengths, 200 and 128, differ as well.
    std::string longA(200, 'x'), longB = std::string(127, 'x') + "y";
    // past 127 characters nothing counts
    EXPECT_EQ(connection::StrCaseCompare(longA.c_str(), longB.c_str()), 0);
}

TEST(UploadPacket, DeclaredFieldsAndTheStatementThatIsParsed) {
    FakeHost host;
    auto p = connection::SDBUpdateDataPacket::initUpdateTable(
        "delete userdb.user/chartdrawer  fixed '{_UserInnerID}' set FileName(327762|256)=FileName");
    ASSERT_EQ(p->fields().size(), 1u);
    EXPECT_STREQ(p->fields()[0].name, "FILENAME");
    EXPECT_EQ(p->fields()[0].type, 327762);
    EXPECT_EQ(p->fields()[0].width, 256);
    EXPECT_EQ(p->recordBytes(), 256);
    // The user id is filled in, and the declared set list gives way to a fixed zelkcode=zelkcode.
    // The declarations survive only in fields(), which is why isSetFieldDataName below finds
    // ZELKCODE but not FileName.
    EXPECT_EQ(p->stringSQL(), "delete userdb.user/chartdrawer  fixed '1001' set zelkcode=zelkcode");
    EXPECT_EQ(p->statementKind(), zsql::kStatementDelete);
    EXPECT_TRUE(p->isSetFieldDataName("ZELKCODE"));
    EXPECT_FALSE(p->isSetFieldDataName("FileName"));

    struct Case {
        const char* statement;
        std::vector<std::pair<const char*, int32_t>> fields;  // name, width
    } cases[] = {
        // A variable-length binary takes its slot's width whatever was declared.
        {"append userdb.user/serialize fixed '1' set Data(262258|4000)=Data, Name(82|32)=Name;",
         {{"DATA", 16}, {"NAME", 32}}},
        // The SET word in capitals, and a path holding the letters of the word.
        {"APPEND userdb.user/assets fixed '1' SET Code(83|16)=Code", {{"CODE", 16}}},
        {"append userdb.user/resets fixed '1' set A(37|4)=A", {{"A", 4}}},
        {"append userdb.user/watchsets fixed '1'", {}},
        {"append userdb.user/w fixed '1' set Broken=Broken, , B(37)=B, C(37|4)=C", {{"C", 4}}},
    };
    // In the last case, Broken has no type and width, one item is blank and B has no width. All
    // three are skipped without failing the statement, leaving only C.
    for (const Case& c : cases) {
        auto q = connection::SDBUpdateDataPacket::initUpdateTable(c.statement);
        ASSERT_EQ(q->fields().size(), c.fields.size()) << c.statement;
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_STREQ(q->fields()[i].name, c.fields[i].first) << c.statement;
            EXPECT_EQ(q->fields()[i].width, c.fields[i].second) << c.statement;
        }
        EXPECT_EQ(q->statementKind(), zsql::kStatementAppend) << c.statement;
    }
    auto q = connection::SDBUpdateDataPacket::initUpdateTable(
        "append userdb.user/x fixed '{_UserID}' set A(37|4)=A");
    // The placeholder matches only with its quotes, while the id put in its place matches bare,
    // and the database name matches in any case.
    EXPECT_TRUE(q->isSetTbName("'{_UserID}'"));
    EXPECT_FALSE(q->isSetTbName("{_UserID}"));
    EXPECT_TRUE(q->isSetTbName("demo"));
    EXPECT_TRUE(q->isSetTbName("USERDB"));
}

TEST(UploadPacket, Cells) {
    auto p = connection::SDBUpdateDataPacket::initUpdateTable(
        "update userdb.user/recent fixed '1' set Code(83|16)=Code, Qty(37|4)=Qty, Note(113|0)=Note");
    // 16 for Code, 4 for Qty and 16 for Note, whose declared width of 0 gives way to its slot's.
    // Qty therefore starts at byte 16 of a row and Note at byte 20.
    ASSERT_EQ(p->recordBytes(), 36);
    // Writing to row 5 of an empty packet creates rows 0 to 5, and the rows skipped must be
    // zeroed. The field name matches in any case, and the result is the row written.
    EXPECT_EQ(p->setCell("qty", 5, std::string("\x07\0\0\0", 4)), 5);
    ASSERT_EQ(p->records(), 6);
    for (int i = 0; i < 5 * 36; ++i) ASSERT_EQ(p->rowData()[i], 0) << i;
    EXPECT_EQ(p->setCell("Code", 0, std::string("600000.sh|000001.sz")), 0);
    // The bar becomes a zero byte and the text is cut at the field's 16 bytes: 9 + 1 + 6, with no
    // terminator. The literal is split because "\0" followed by digits would be read as one octal
    // escape.
    EXPECT_EQ(0, memcmp(p->rowData(),
                        "600000.sh\0"
                        "000001",
                        16));
    EXPECT_EQ(p->setCell("Note", 1, std::string("a note")), 1);
    EXPECT_EQ(p->setCell("Note", 1, std::string("replaced")), 1);  // the first copy is freed
    tables::VFieldDef def;
    // Row 1 starts at byte 36 and Note 20 bytes into it. The slot holds a pointer and a length,
    // not the text itself.
    memcpy(&def, p->rowData() + 36 + 20, sizeof def);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(def.data), def.len), "replaced");
    EXPECT_EQ(p->setCell("nosuch", 0, std::string("x")), -1);
    EXPECT_EQ(p->setCell("Qty", -1, std::string("x")), -1);
    auto empty = connection::SDBUpdateDataPacket::initUpdateTable("clear userdb.user/recent fixed '1'");
    EXPECT_EQ(empty->setCell("Qty", 0, std::string("x")), -1);
}

TEST(UploadPacket, CommitWritesTheStatementsOperationAndQueuesThePacket) {
    {
        // This packet lives in its own block, before any host exists.
        auto alone = connection::SDBUpdateDataPacket::initUpdateTable("clear userdb.user/recent fixed '1'");
        EXPECT_EQ(alone->commit(), 0);  // no connection manager
    }
    FakeHost host;
    auto p = connection::SDBUpdateDataPacket::initUpdateTable(
        "delete userdb.user/chartdrawer  fixed '{_UserInnerID}' set FileName(327762|256)=FileName");
    ASSERT_EQ(p->setCell("FileName", 0, std::string("a.chart")), 0);
    // The host's return value comes back through commit unchanged.
    EXPECT_EQ(p->commit(), 42);
    ASSERT_EQ(host.committed.size(), 1u);
    EXPECT_STREQ(p->getUploadEngine()->GetTableName(), "userdb.user");
    std::vector<uint8_t> bytes = EngineBytes(*p);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0xE0);
    // The operation block's first byte is a delete of list 0.
    const std::vector<uint8_t> tail = {0x04, 0x00, 0x01};
    // The block's offset depends on what precedes it, so the bytes are searched for.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), tail.begin(), tail.end()), bytes.end());

    auto bad = connection::SDBUpdateDataPacket::initUpdateTable("update where ((");
    // A statement that does not parse fails before the host is called, so the count of committed
    // packets stays at 1.
    EXPECT_EQ(bad->commit(), -1);
    EXPECT_EQ(host.committed.size(), 1u);

    p->freeUploadEngine();
    EXPECT_EQ(p->getUploadEngine(), nullptr);
    ASSERT_EQ(host.removed.size(), 1u);
    EXPECT_EQ(host.removed[0], p.get());
}

TEST(UploadPacket, FailureCallbackOnlyWhileItsTargetLives) {
    auto p = connection::SDBUpdateDataPacket::initUpdateTable("clear userdb.user/recent fixed '1'");
    int calls = 0;
    auto target = std::make_shared<int>(0);
    // The packet must not keep the target alive: the test holds the only owning pointer, so
    // resetting it silences the second uploadFail. The callback captures p by reference, so the
    // packet does not end up owning itself.
    p->failCallBack(target, [&](connection::SDBUpdateDataPacket& packet) {
        EXPECT_EQ(&packet, p.get());
        ++calls;
    });
    p->uploadFail();
    EXPECT_EQ(calls, 1);
    target.reset();
    p->uploadFail();
    EXPECT_EQ(calls, 1);
}
