// The users' own tables: rows with long texts are found, merged, moved and deleted like any other, an
// upload writes only the rows it changed, and tables stored whole by earlier versions are taken over.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "UserTables.h"
#include "tests/platform/foundation/TempFolder.h"

namespace dataserver {
namespace {

using Op = UserTables::Operation;

const std::string kFiles = UserTables::keyOf("userdb.user/serialize", {"10001"});

UserTables::Field Text(const char* name, bool key = false) {
    return {name, tables::kFieldText | (key ? 0x10000 : 0), 0, 256, 0};
}

// A long text that names itself and differs from its namesakes of other seeds everywhere.
std::string Long(const std::string& name, size_t length = 4 * UserTables::kLongText, char seed = 'a') {
    std::string s = name + ":";
    while (s.size() < length) s += static_cast<char>(seed + s.size() % 23);
    return s;
}

Op Files(Op::Kind kind, std::vector<UserTables::Row> rows,
         std::vector<UserTables::Field> fields = {Text("FileName", true), Text("Content"), Text("MD5")}) {
    Op op;
    op.kind = kind;
    op.fields = std::move(fields);
    op.rows = std::move(rows);
    return op;
}

void Apply(UserTables& t, std::vector<Op> ops) {
    std::string error;
    ASSERT_TRUE(t.apply(kFiles, ops, error)) << error;
}

// "name=content" of each row, the content shortened to its name part.
std::vector<std::string> Rows(UserTables& t) {
    MarketResult r = t.select("userdb.user/serialize", {"10001"});
    EXPECT_TRUE(r.ok) << r.error;
    std::vector<std::string> out;
    for (size_t i = 0; i < r.rows.size(); ++i) {
        std::string content = r.text(i, "Content");
        out.push_back(r.text(i, "FileName") + "=" + content.substr(0, content.find(':')) + "/" +
                      std::to_string(content.size()) + "/" + r.text(i, "MD5"));
    }
    return out;
}

TEST(UserTables, RowsWithLongTextsAreFoundMergedMovedAndDeleted) {
    UserTables t;
    std::string error;
    ASSERT_TRUE(t.open("", error)) << error;
    const size_t n = 4 * UserTables::kLongText;
    Apply(t, {Files(Op::Append, {{std::string("a"), Long("A"), std::string("1")},
                                 {std::string("b"), Long("B"), std::string("1")},
                                 {std::string("c"), Long("C"), std::string("1")}})});
    // A keyed update of the digest alone keeps the long content it does not name.
    Apply(t,
          {Files(Op::Update, {{std::string("b"), std::string("2")}}, {Text("FileName", true), Text("MD5")})});
    const std::string len = std::to_string(n);
    EXPECT_EQ(Rows(t),
              (std::vector<std::string>{"a=A/" + len + "/1", "b=B/" + len + "/2", "c=C/" + len + "/1"}));

    // Unkeyed rows are found by their whole content: a text of the same length but other bytes is another.
    Op near = Files(Op::Delete, {{Long("C", n, 'b')}}, {Text("Content")});
    Op exact = Files(Op::Delete, {{Long("A")}}, {Text("Content")});
    Apply(t, {near, exact});
    EXPECT_EQ(Rows(t), (std::vector<std::string>{"b=B/" + len + "/2", "c=C/" + len + "/1"}));

    // Moved and inserted rows keep their long texts.
    Op move;
    move.kind = Op::Move;
    move.moved = {1};
    move.position = 0;
    Op insert = Files(Op::Insert, {{std::string("d"), Long("D"), std::string("1")}});
    insert.position = 1;
    Apply(t, {move, insert});
    EXPECT_EQ(Rows(t),
              (std::vector<std::string>{"c=C/" + len + "/1", "d=D/" + len + "/1", "b=B/" + len + "/2"}));

    // A long text replaced by a short one, and one made long.
    Apply(t, {Files(Op::Update, {{std::string("c"), std::string("C:short"), std::string("3")},
                                 {std::string("d"), Long("E"), std::string("3")}})});
    EXPECT_EQ(Rows(t), (std::vector<std::string>{"c=C/7/3", "d=E/" + len + "/3", "b=B/" + len + "/2"}));
    Op clear;
    clear.kind = Op::Clear;
    Apply(t, {clear});
    EXPECT_TRUE(Rows(t).empty());
}

long FileSize(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<long>(n);
}

// Empties the write-ahead log into the database, from a connection of its own.
void Checkpoint(const std::string& db) {
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(c, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(c);
}

TEST(UserTables, AnUploadWritesOnlyTheRowsItChanges) {
    TempFolder dir("usertables");
    UserTables t;
    std::string error;
    ASSERT_TRUE(t.open(dir.path.string(), error)) << error;
    const std::string db = (dir.path / "userdb.db").string();
    constexpr size_t kFile = 64 * 1024;
    std::vector<UserTables::Row> files;
    for (int i = 0; i < 20; ++i)
        files.push_back({std::to_string(i), Long(std::to_string(i), kFile), std::string("1")});
    Apply(t, {Files(Op::Append, files)});

    // One more file: about its own bytes are written, not the table's 1.3 MB again.
    Checkpoint(db);
    Apply(t, {Files(Op::Append, {{std::string("new"), Long("new", kFile), std::string("1")}})});
    EXPECT_GT(FileSize(db + "-wal"), static_cast<long>(kFile));
    EXPECT_LT(FileSize(db + "-wal"), static_cast<long>(3 * kFile));
    // Moving a file writes places, not contents.
    Checkpoint(db);
    Op move;
    move.kind = Op::Move;
    move.moved = {20};
    move.position = 0;
    Apply(t, {move});
    EXPECT_LT(FileSize(db + "-wal"), static_cast<long>(kFile));
    EXPECT_EQ(Rows(t).front(), "new=new/" + std::to_string(kFile) + "/1");
}

TEST(UserTables, TablesStoredWholeByAnEarlierVersionAreTakenOver) {
    TempFolder dir("usertables");
    const std::string db = (dir.path / "userdb.db").string();
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
    const std::string longText = Long("L");
    const std::string rows = "INSERT INTO user_table_rows VALUES('" + kFiles + "', 0, '[\"x\",\"" + longText +
                             "\",\"1\"]');"
                             "INSERT INTO user_table_rows VALUES('" +
                             kFiles + "', 1, '[\"y\",{\"bytes\":\"c4e3\"},null]');";
    ASSERT_EQ(sqlite3_exec(
                  c,
                  ("PRAGMA journal_mode=WAL;"
                   "CREATE TABLE user_table_fields(tbl TEXT PRIMARY KEY, fields TEXT NOT NULL);"
                   "CREATE TABLE user_table_rows(tbl TEXT NOT NULL, pos INTEGER NOT NULL, row TEXT NOT NULL,"
                   " PRIMARY KEY(tbl, pos));"
                   "INSERT INTO user_table_fields VALUES('" +
                   kFiles +
                   "', '["
                   "{\"name\":\"FileName\",\"type\":65618,\"typeParam\":0,\"width\":256,\"format\":0},"
                   "{\"name\":\"Content\",\"type\":82,\"typeParam\":0,\"width\":256,\"format\":0},"
                   "{\"name\":\"MD5\",\"type\":82,\"typeParam\":0,\"width\":256,\"format\":0}]');" +
                   rows)
                      .c_str(),
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(c);

    UserTables t;
    std::string error;
    ASSERT_TRUE(t.open(dir.path.string(), error)) << error;
    MarketResult r = t.select("userdb.user/serialize", {"10001"});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.text(0, "Content"), longText);
    EXPECT_EQ(std::get<std::string>(r.rows[1][1]), std::string("\xc4\xe3"));
    Apply(t, {Files(Op::Update, {{std::string("x"), std::string("short"), std::string("2")}})});
    EXPECT_EQ(Rows(t), (std::vector<std::string>{"x=short/5/2", "y=\xc4\xe3/2/"}));
}

}  // namespace
}  // namespace dataserver
