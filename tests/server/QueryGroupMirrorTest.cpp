// The server's mirror of a query group: the operation stream a real group writes, and streams that
// cannot be read.
#include <gtest/gtest.h>

#include "QueryGroupMirror.h"
#include "QueryService.h"
#include "market/MarketStore.h"
#include "market/QueryExecutor.h"
#include "tables/CSqlEngineClientGroupImp.h"

using dataserver::QueryGroupMirror;
using dataserver::QueryService;

namespace {

// Statements go in as written here, but the mirror stores them in normalized form, so the
// expectations compare slot text with QueryService::Normalize of these.
const char* kQuote = "select code, price from md.quote";
const char* kIndex = "select top 5 code from md.index";

// Copies the committed bytes out, so a test can extend or replay a stream whatever the group later
// does with its buffer.
std::vector<uint8_t> Commit(tables::CSqlEngineClientGroup& g) {
    int32_t n = 0;
    const uint8_t* p = g.Commit(&n);
    return std::vector<uint8_t>(p, p + n);
}

bool Apply(QueryGroupMirror& m, const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
    std::string e;
    return m.Apply(bytes.data(), bytes.size(), error ? error : &e);
}

}  // namespace

TEST(QueryGroupMirror, FollowsTheGroupsStatementsStatesAndRequestIds) {
    tables::CSqlEngineClientGroupImp group(8);
    group.SetName("page");
    group.SetQuery(0, kQuote);
    group.SetQuery(5, kIndex);
    QueryGroupMirror m;
    ASSERT_TRUE(Apply(m, Commit(group)));
    EXPECT_EQ(m.name(), "page");
    EXPECT_EQ(m.TakeDue(), (std::vector<int>{0, 5}));
    EXPECT_EQ(m.slot(0)->text, QueryService::Normalize(kQuote));
    EXPECT_EQ(m.slot(5)->text, QueryService::Normalize(kIndex));
    // The cast is unchecked: it holds only while the group's slots really are CSqlEngineClientImp
    // objects.
    EXPECT_EQ(m.slot(0)->reqId, static_cast<tables::CSqlEngineClientImp*>(group.GetQuery(0))->GetReqID());
    // TakeDue hands the due slots over and clears them, so a second call without a new commit
    // finds none.
    EXPECT_TRUE(m.TakeDue().empty());

    group.StopQuery(0);
    group.DeleteQuery(5);
    ASSERT_TRUE(Apply(m, Commit(group)));
    EXPECT_EQ(m.slot(0)->kind, QueryGroupMirror::kStop);
    // A deleted slot stays readable as kRemoved, whereas after the reset below slot(0) is null.
    EXPECT_EQ(m.slot(5)->kind, QueryGroupMirror::kRemoved);
    EXPECT_TRUE(m.TakeDue().empty());
    // Slot 0 is started without its statement being given again, so the mirror must have kept the
    // text through the stop.
    group.StartQuery(0);
    group.SetQuery(5, kQuote);  // the same statement in a second slot
    ASSERT_TRUE(Apply(m, Commit(group)));
    EXPECT_EQ(m.TakeDue(), (std::vector<int>{0, 5}));
    EXPECT_EQ(m.slot(5)->text, m.slot(0)->text);

    // A reset group starts again with a fresh dictionary; the mirror follows.
    group.Reset();
    group.SetQuery(1, kIndex);
    ASSERT_TRUE(Apply(m, Commit(group)));
    EXPECT_EQ(m.slot(0), nullptr);
    EXPECT_EQ(m.TakeDue(), std::vector<int>{1});
    EXPECT_EQ(m.slot(1)->text, QueryService::Normalize(kIndex));
}

TEST(QueryGroupMirror, UnreadableStreamsFailAndKeepWhatCameBefore) {
    tables::CSqlEngineClientGroupImp group(4);
    group.SetQuery(0, kQuote);
    std::vector<uint8_t> good = Commit(group);
    // Each tail is appended to a valid commit, so reading fails only after slot 0 was set. "slot
    // missing", for example, ends right after the stop operation, with no slot number behind it.
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;
    } cases[] = {
        {"unknown operation", {0x63, 0}},
        {"slot missing", {tables::kOpStopSql}},
        {"statement unknown", {tables::kOpSetSql, 1, 0x1F}},
        {"id missing", {tables::kOpSetSql, 1}},
        {"dictionary past the end", {tables::kOpSyncSqlDict, 0x0A, 1, 2}},
        {"dictionary garbage", {tables::kOpSyncSqlDict, 0x02, 0xFF, 0xFF}},
        {"group name past the end", {tables::kOpGroupInit, 9, 'a'}},
        {"cache request", {tables::kOpServerPack, 0, 1}},
    };
    for (auto& c : cases) {
        QueryGroupMirror m;
        std::vector<uint8_t> stream = good;
        stream.insert(stream.end(), c.tail.begin(), c.tail.end());
        std::string error;
        EXPECT_FALSE(Apply(m, stream, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        // What was read before the failure is not rolled back: slot 0 is still due.
        EXPECT_EQ(m.TakeDue(), std::vector<int>{0}) << c.name;
    }
    QueryGroupMirror empty;
    EXPECT_TRUE(Apply(empty, {tables::kOpServerPack, 0, 0}));  // an empty cache request is a single 0
    // A statement that cannot be parsed normalizes to an empty string.
    EXPECT_TRUE(QueryService::Normalize("select from where (").empty());
}

TEST(QueryGroupMirror, MarketStatementsLeaveTheirRunsWithTheirSlots) {
    // Declared before the service and the mirror, which are given its address, so it is destroyed
    // after them.
    dataserver::MarketStore store;
    dataserver::MarketStore::Options options;
    options.usePackage = false;
    options.generatedStocks = 5;
    std::string error;
    ASSERT_TRUE(store.open(options, error)) << error;
    QueryService service;
    service.setMarket(&store);
    tables::CSqlEngineClientGroupImp group(8);
    QueryGroupMirror m;
    m.setMarket(&store);
    const char* quotes = "select zelkcode, match from md.quote";
    const char* names = "select zelkcode, name from md.quote";
    // Edits to the group reach the mirror and the service only through this round. A failed ASSERT
    // in here leaves just the lambda, not the test.
    auto answer = [&] {
        ASSERT_TRUE(Apply(m, Commit(group)));
        service.answerDue(m, 0);
    };
    group.SetQuery(0, quotes);
    group.SetQuery(1, names);
    answer();
    EXPECT_EQ(service.sharedCount(), 2u);
    group.StopQuery(0);  // a stopped statement keeps its place
    answer();
    EXPECT_EQ(service.sharedCount(), 2u);
    group.SetQuery(1, quotes);  // a new statement in the slot replaces the old one
    group.DeleteQuery(0);
    answer();
    // Slot 1 gave up the names run and now uses the quotes run. Deleting slot 0 must not take that
    // run away from slot 1, so one remains.
    EXPECT_EQ(service.sharedCount(), 1u);
    group.Reset();
    group.SetQuery(2, names);
    answer();
    // The reset drops the quotes run and slot 2 adds the names run; a run left behind would make
    // this 2.
    EXPECT_EQ(service.sharedCount(), 1u);
    EXPECT_EQ(m.executor()->registeredCount(), 0u);
    // Rows that depend on who asks run in the group's own executor.
    group.SetQuery(3, "select * from sessiondb.session/sessions");
    answer();
    EXPECT_EQ(service.sharedCount(), 1u);
    EXPECT_EQ(m.executor()->registeredCount(), 1u);
    group.DeleteQuery(3);
    answer();
    EXPECT_EQ(m.executor()->registeredCount(), 0u);
}

// A statement whose sub-statement the client sends in a slot of its own («$$n») runs with that
// sub-statement in place, and runs again when the sub-statement changes; quoted "$$1" stays text.
TEST(QueryGroupMirror, ReferencesTakeTheirSubStatements) {
    tables::CSqlEngineClientGroupImp group(8);
    group.SetQuery(0, "select code from md.quote collect $$3 where name = '$$3'");
    QueryGroupMirror m;
    ASSERT_TRUE(Apply(m, Commit(group)));
    EXPECT_NE(m.slot(0)->text.find("COLLECT $$3"), std::string::npos) << "no sub-statement yet";
    // Empties the due list, so that the slot 0 seen below can only come from the sub-statement's
    // arrival.
    m.TakeDue();
    group.SetVariable(3, "select zelkcode from userdb.user/RecentBrowse fixed '7'");
    ASSERT_TRUE(Apply(m, Commit(group)));
    const std::string first = m.slot(0)->text;
    EXPECT_NE(first.find("COLLECT (SELECT zelkcode FROM userdb.user/RecentBrowse FIXED '7')"), std::string::npos)
        << first;
    EXPECT_NE(first.find("'$$3'"), std::string::npos) << first;
    // Only the statement holding the reference is due; slot 3, a sub-statement, is not run by
    // itself.
    EXPECT_EQ(m.TakeDue(), std::vector<int>{0});
    EXPECT_TRUE(m.TakeDue().empty());

    group.SetVariable(3, "select zelkcode from userdb.user/RecentBrowse fixed '8'");
    ASSERT_TRUE(Apply(m, Commit(group)));
    EXPECT_NE(m.slot(0)->text.find("FIXED '8')"), std::string::npos) << m.slot(0)->text;
    EXPECT_EQ(m.TakeDue(), std::vector<int>{0});

    // A sub-statement naming itself is inlined a bounded number of times; many repeated references
    // stop at the byte budget.
    group.SetVariable(3, "select zelkcode from md.quote collect $$3");
    ASSERT_TRUE(Apply(m, Commit(group)));
    // Each level of inlining adds about 40 characters, so this bound leaves room for fewer than 25
    // levels.
    EXPECT_LT(m.slot(0)->text.size(), 1000u);
    std::string many = "select zelkcode from md.quote collect ($$3";
    // With the first one this makes 401 references in about 2 KB of text. Replacing each of them
    // just once would already give some 800 KB, so a limit on depth alone would not keep the text
    // under the 300 KB checked below.
    for (int i = 0; i < 400; ++i) many += ", $$3";
    group.SetVariable(3, (many + ")").c_str());
    ASSERT_TRUE(Apply(m, Commit(group)));
    EXPECT_LE(m.slot(0)->text.size(), 300u * 1024);
}
