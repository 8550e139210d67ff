// Scripted first answers built once and sent to every client that commits the statement: each client
// decodes the table under its own request id, later pushes go from what it holds, and a new answer
// for the statement is never mixed with the kept one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QueryGroupMirror.h"
#include "QueryService.h"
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
