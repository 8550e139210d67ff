// Every statement that reads a user's own data (files and formulas of the page library, user tables
// and their trees, sessions) answers a logged-in link with its own user's data only: the link of one
// user asks for another's by that user's id or session and gets nothing of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "market/MarketStore.h"
#include "market/UserTables.h"
#include "tests/connect/FacadeTestUtil.h"
#include "tests/platform/foundation/TempFolder.h"

using namespace facadetest;
using nettest::WaitFor;

namespace {

constexpr int kChannel = 40;
constexpr int32_t kOther = 10002;  // the user the link logs in as
constexpr int32_t kDemo = dataserver::LoginStore::kDemoUserId;

dataserver::UserTables::Field Text(const char* name, bool key = false) {
    return {name, tables::kFieldText | (key ? 0x10000 : 0), 0, 256, 0};
}

// One row of `fields` in the user table `table` with key values `keys`.
void Store(dataserver::UserTables& tables, const std::string& table, const std::vector<std::string>& keys,
           std::vector<dataserver::UserTables::Field> fields, dataserver::UserTables::Row row) {
    dataserver::UserTables::Operation op;
    op.kind = dataserver::UserTables::Operation::Append;
    op.fields = std::move(fields);
    op.rows.push_back(std::move(row));
    std::string error;
    ASSERT_TRUE(tables.apply(dataserver::UserTables::keyOf(table, keys), {op}, error)) << error;
}

// The files, formulas, drawings and watch-list sectors of one user, each naming the user.
void StoreDataOf(dataserver::UserTables& tables, int32_t user) {
    const std::string u = std::to_string(user);
    Store(tables, "userdb.user/serialize", {u}, {Text("FileName", true), Text("Content"), Text("MD5")},
          {std::string("a.xml"), "<page of " + u + "/>", std::string("md5")});
    Store(tables, "userdatadb.user/indexformula2/formula", {u, "1"},
          {Text("Id", true), Text("Formula"), Text("Md5")},
          {std::string("USER.1.7"), "formula of " + u, std::string("md5")});
    Store(tables, "userdb.user/drawing", {u}, {Text("FileName", true)}, {"drawing of " + u});
    Store(tables, "userdb.user/watchlist/watchlist", {u}, {Text("ID", true), Text("NAME")},
          {std::string("s1"), "sector of " + u});
}

struct Reader {
    FacadeFixture& f;
    // Rows of the statement's answer; its error text when it has none.
    std::pair<uint32_t, std::string> read(const std::string& statement) {
        GroupPtr group(tables::CreateSqlEngineClientGroup(10, 0));
        group->SetQuery(0, statement.c_str());
        const size_t before = f.client->count(f.client->blocks);
        const size_t events = f.client->count(f.client->vconEvents);
        const int channel = kChannel + static_cast<int>(++commits);
        int sent = 0;
        auto commit = [&] { return f.client->CommitQuery(channel, group.get(), &sent, nullptr, nullptr); };
        int rc = commit();
        if (rc == HalvexBase::INetHalvexClient::kWaitingForVConn) {
            EXPECT_TRUE(WaitFor([&] { return f.client->count(f.client->vconEvents) > events; }));
            rc = commit();
        }
        EXPECT_EQ(rc, 0) << statement;
        EXPECT_TRUE(Feed(group.get(), f.client->block(before), channel));
        tables::CSqlEngineClient* q = group->GetQuery(0);
        const char* error = q ? q->GetErrorInfo() : nullptr;
        return {q ? q->GetRecordCount() : 0, error ? error : ""};
    }
    size_t commits = 0;
};

struct StatementCase {
    const char* name;
    // The statement asking for the data of `user`, whose session is `session`.
    std::function<std::string(const std::string& user, const std::string& session)> statement;
    uint32_t ownRows;     // rows when the link asks for its own
    uint32_t othersRows;  // rows when it asks for the other user's
};
void PrintTo(const StatementCase& c, std::ostream* os) {
    *os << c.name;
}

class UserData : public ::testing::TestWithParam<StatementCase> {};

TEST_P(UserData, IsReadByItsOwnUserOnly) {
    TempFolder pages("userdata");
    dataserver::ServerOptions options;
    options.market = true;
    options.generateMarket = true;
    options.generatedStocks = 10;
    options.simPeriod = std::chrono::milliseconds(0);
    options.pageLibrary = pages.path.string();
    FacadeFixture f(options);
    ASSERT_TRUE(f.started);
    std::string error;
    ASSERT_TRUE(f.server->logins().addUser("other", "secret", kOther, error)) << error;
    StoreDataOf(*f.server->userTables(), kDemo);
    StoreDataOf(*f.server->userTables(), kOther);
    dataserver::MarketStore::SessionRow demoSession;
    demoSession.sessionId = "hdemosession00000000000000000000";
    demoSession.userId = kDemo;
    demoSession.loginName = "demo";
    ASSERT_TRUE(f.server->market()->addSession(demoSession, error)) << error;

    ASSERT_TRUE(f.connect(false));
    ASSERT_EQ(f.logIn("other", "secret"), 0);
    Reader reader{f};
    const StatementCase& c = GetParam();
    auto own = reader.read(c.statement(std::to_string(kOther), f.sessionID));
    EXPECT_EQ(own.first, c.ownRows) << own.second;
    auto others = reader.read(c.statement(std::to_string(kDemo), demoSession.sessionId));
    EXPECT_EQ(others.first, c.othersRows) << others.second;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserData,
    ::testing::Values(
        StatementCase{"PageLibraryFile",
                      [](const std::string& u, const std::string&) {
                          return "select FileName,Content,MD5 from userdb.user/serialize fixed '" + u +
                                 "' where filename = 'a.xml'";
                      },
                      1, 0},
        StatementCase{"PageLibraryFormula",
                      [](const std::string& u, const std::string&) {
                          return "select Id,Formula,Md5 from userdatadb.user/indexformula2 fixed '" + u +
                                 "' where id in ('USER.1.7')";
                      },
                      1, 0},
        StatementCase{"UserTable",
                      [](const std::string& u, const std::string&) {
                          return "select * from userdb.user/drawing fixed '" + u + "'";
                      },
                      1, 0},
        StatementCase{"UserTableTree",
                      [](const std::string& u, const std::string&) {
                          return "tree * from userdb.user/watchlist/watchlist fixed '" + u + "'";
                      },
                      2, 0},  // the main sector every user has, then the stored one
        StatementCase{
            "Sessions",
            [](const std::string&, const std::string&) { return "select * from sessiondb.session"; }, 1,
            1},  // its own session only, whichever it asks for
        StatementCase{"SessionInfo",
                      [](const std::string&, const std::string& s) {
                          return "select * from sessiondb.session/sessionInfo fixed '" + s + "'";
                      },
                      1, 0},
        StatementCase{"UserInfo",
                      [](const std::string&, const std::string& s) {
                          return "select LoginName from sessiondb.session/userinfo fixed '" + s + "'";
                      },
                      1, 0},
        StatementCase{"ServerNodes",
                      [](const std::string&, const std::string& s) {
                          return "select * from sessiondb.session/servernode fixed '" + s + "'";
                      },
                      1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
