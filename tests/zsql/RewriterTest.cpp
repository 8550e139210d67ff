// Query rewriter scenarios: merging, stopping, removing, shared variables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zsql/rewriter.h"
#include "zsql/splitter.h"

namespace {

// The handle comes from rewriter_new, so it has to go back through rewriter_free, not delete;
// unique_ptr skips this call for a null pointer.
struct Deleter {
    void operator()(zsql::rewriter_s* r) const { zsql::rewriter_free(r); }
};
using Rewriter = std::unique_ptr<zsql::rewriter_s, Deleter>;

// The operations of one run as "Replace 0, Update 10, ..." and clears them.
std::string RunOnce(zsql::rewriter_s* r) {
    // Running comes first, because the operations read below are the ones this run leaves in the
    // rewriter.
    zsql::rewriter_run(r);
    // Indexed directly by op->kind, so the order of the names must follow the numeric values of
    // the kinds; a new kind needs its name here, or the lookup reads past the array.
    static const char* const kNames[] = {"Noop", "Replace", "Update", "Delete", "Stop", "Start"};
    std::string out;
    for (int32_t i = 0; i < zsql::rewriter_op_count(r); ++i) {
        const zsql::rewriter_op* op = zsql::rewriter_op_at(r, i);
        if (!out.empty()) out += ", ";
        out += std::string(kNames[op->kind]) + " " + std::to_string(op->id);
    }
    // Clearing also resets the change flags of the inputs, so a test that checks
    // rewriter_output_changes for a new statement must do so before calling RunOnce.
    zsql::rewriter_clear_ops(r);
    return out;
}

std::string Output(zsql::rewriter_s* r, int32_t n) {
    // An unused output has a null text, from which a std::string must not be built; the marker
    // keeps it distinct from an empty string.
    const char* text = zsql::rewriter_entry_text(zsql::rewriter_output_at(r, n));
    return text ? text : "<unused>";
}

std::vector<uint32_t> Refs(zsql::rewriter_s* r, int32_t n) {
    int32_t count = 0;
    const uint32_t* refs = zsql::rewriter_output_refs(zsql::rewriter_output_at(r, n), &count);
    // The ids are copied into a vector, so the result stays usable after later runs; a null list
    // becomes an empty vector.
    return refs ? std::vector<uint32_t>(refs, refs + count) : std::vector<uint32_t>();
}

TEST(RewriterTest, CapacityAndRefusals) {
    // The temporary owner lives until the end of the full expression, so its handle is still valid
    // inside the call. Hint 100 gives 200 slots, while hint 4 below gives 20 and not 8, so small
    // hints get a minimum.
    EXPECT_EQ(zsql::rewriter_output_capacity(Rewriter(zsql::rewriter_new(100)).get()), 200);
    Rewriter r(zsql::rewriter_new(4));
    EXPECT_EQ(zsql::rewriter_output_count(r.get()), 20);
    EXPECT_EQ(zsql::rewriter_set_query(r.get(), 4, "select a from t"), 0);  // query ids stay below the hint
    // The text does not parse, so id 0 stays unset and the stop that follows has nothing to act
    // on.
    EXPECT_EQ(zsql::rewriter_set_query(r.get(), 0, "select from"), 0);
    EXPECT_EQ(zsql::rewriter_stop_query(r.get(), 0), 0);
    EXPECT_EQ(zsql::rewriter_start_query(r.get(), 1), 0);
    EXPECT_EQ(zsql::rewriter_remove_query(r.get(), 2), 0);
    EXPECT_EQ(zsql::rewriter_set_query(r.get(), 3, "select a from t"), 1);
    // Return values report a real change of state: the first stop gives 1, the repeated one 0.
    EXPECT_EQ(zsql::rewriter_stop_query(r.get(), 3), 1);
    EXPECT_EQ(zsql::rewriter_stop_query(r.get(), 3), 0);
    // With 20 slots the valid indexes are 0 to 19, so 20 is the first one refused.
    EXPECT_EQ(zsql::rewriter_output_at(r.get(), 20), nullptr);
    EXPECT_EQ(zsql::rewriter_op_at(r.get(), 0), nullptr);
}

TEST(RewriterTest, MergeStopAndRemove) {
    Rewriter r(zsql::rewriter_new(10));
    // Queries 0 and 1 differ only in columns and latency and can share one output; query 2 reads
    // another table and keeps its own.
    ASSERT_EQ(zsql::rewriter_set_query(r.get(), 0, "select a, b from md.t where x = 1 latency(5 S)"), 1);
    ASSERT_EQ(zsql::rewriter_set_query(r.get(), 1, "select c, a from md.t where x = 1 latency(800 MS)"), 1);
    ASSERT_EQ(zsql::rewriter_set_query(r.get(), 2, "select a from md.u"), 1);
    EXPECT_EQ(zsql::rewriter_output_changes(zsql::rewriter_query_at(r.get(), 0)), zsql::kChangeNotComparable);
    EXPECT_EQ(RunOnce(r.get()), "Replace 0, Replace 2");
    // Columns of query 1 come first (c, a), then b, the only one of query 0 still missing. Of the
    // two latencies, 800 MS is kept over 5 S.
    EXPECT_EQ(Output(r.get(), 0), "SELECT c, a, b FROM md.t WHERE x = 1 LATENCY(800 MS)");
    // Form 1 of the same output leaves the latency clause out.
    EXPECT_STREQ(zsql::rewriter_output_sql(r.get(), 0, 1), "SELECT c, a, b FROM md.t WHERE x = 1");
    EXPECT_EQ(Refs(r.get(), 0), (std::vector<uint32_t>{0, 1}));
    // Query 1 is served by output 0, so the output with its own id stays unused.
    EXPECT_EQ(Output(r.get(), 1), "<unused>");
    EXPECT_EQ(zsql::rewriter_output_changes(zsql::rewriter_query_at(r.get(), 0)),
              0);  // cleared with the operations
    EXPECT_EQ(zsql::rewriter_target_count(zsql::rewriter_output_at(r.get(), 0)), 3);
    EXPECT_STREQ(zsql::rewriter_target_name(zsql::rewriter_output_at(r.get(), 0), 2), "b");

    // Nothing changed: running outputs are replaced again with the same text.
    EXPECT_EQ(RunOnce(r.get()), "Replace 0, Replace 2");
    EXPECT_EQ(Output(r.get(), 0), "SELECT c, a, b FROM md.t WHERE x = 1 LATENCY(800 MS)");

    // A changed column list is reported on the input.
    ASSERT_EQ(zsql::rewriter_set_query(r.get(), 2, "select a, z from md.u"), 1);
    EXPECT_EQ(zsql::rewriter_output_changes(zsql::rewriter_query_at(r.get(), 2)), zsql::kChangeTarget);
    EXPECT_EQ(RunOnce(r.get()), "Replace 0, Replace 2");
    EXPECT_EQ(Output(r.get(), 2), "SELECT a, z FROM md.u");

    // Query 0 still runs on the shared output, so stopping query 1 gives a Replace; only stopping
    // the last running member yields "Stop 0".
    EXPECT_EQ(zsql::rewriter_stop_query(r.get(), 1), 1);
    EXPECT_EQ(RunOnce(r.get()), "Replace 0, Replace 2");
    EXPECT_EQ(zsql::rewriter_stop_query(r.get(), 0), 1);
    EXPECT_EQ(RunOnce(r.get()), "Replace 2, Stop 0");
    EXPECT_EQ(zsql::rewriter_start_query(r.get(), 1), 1);
    // Output 0 comes back for query 1 alone, although query 0 is still stopped.
    EXPECT_EQ(RunOnce(r.get()), "Replace 0, Replace 2");

    EXPECT_EQ(zsql::rewriter_remove_query(r.get(), 0), 1);
    EXPECT_EQ(zsql::rewriter_remove_query(r.get(), 1), 1);
    EXPECT_EQ(RunOnce(r.get()), "Replace 2, Delete 0");
    EXPECT_EQ(Output(r.get(), 0), "<unused>");
    // The deletion is reported once; the next run no longer mentions output 0.
    EXPECT_EQ(RunOnce(r.get()), "Replace 2");

    // A removed id set again starts over.
    ASSERT_EQ(zsql::rewriter_set_query(r.get(), 0, "select q from md.t"), 1);
    EXPECT_EQ(zsql::rewriter_output_changes(zsql::rewriter_query_at(r.get(), 0)), zsql::kChangeNotComparable);
    EXPECT_EQ(RunOnce(r.get()), "Replace 0, Replace 2");
    EXPECT_EQ(Output(r.get(), 0), "SELECT q FROM md.t");
}

TEST(RewriterTest, SharedVariable) {
    Rewriter r(zsql::rewriter_new(10));
    // Both outer queries nest this same text but differ in their where clause, so they stay
    // separate outputs and share one variable.
    const char* inner = "select code from md.bm fixed 'BK' where w > 0.5";
    ASSERT_EQ(
        zsql::rewriter_set_query(r.get(), 0,
                           (std::string("select * from md.q collect (") + inner + ") where p > 1").c_str()),
        1);
    ASSERT_EQ(
        zsql::rewriter_set_query(r.get(), 1,
                           (std::string("select * from md.q collect (") + inner + ") where p > 2").c_str()),
        1);
    // The variable is sent before the queries that refer to it. Hint 10 leaves ids 0 to 9 to
    // queries, which makes 10 the first variable slot.
    EXPECT_EQ(RunOnce(r.get()), "Update 10, Replace 0, Replace 1");
    EXPECT_EQ(Output(r.get(), 10), "SELECT code FROM md.bm FIXED 'BK' WHERE w > 0.5");
    EXPECT_EQ(zsql::rewriter_entry_is_variable(zsql::rewriter_output_at(r.get(), 10)), 1);
    EXPECT_EQ(Output(r.get(), 0), "SELECT * FROM md.q COLLECT $$10 WHERE p > 1");
    EXPECT_EQ(Output(r.get(), 1), "SELECT * FROM md.q COLLECT $$10 WHERE p > 2");
    // Form 1 prints the nested query in place of $$10, giving a text that stands without the
    // variable.
    EXPECT_STREQ(zsql::rewriter_output_sql(r.get(), 1, 1),
                 "SELECT * FROM md.q COLLECT (SELECT code FROM md.bm FIXED 'BK' WHERE w > 0.5) WHERE p > 2");

    // Unchanged: the variable keeps its statement and is not sent again.
    EXPECT_EQ(RunOnce(r.get()), "Replace 0, Replace 1");
    // A different key in the nested query changes the variable in place.
    ASSERT_EQ(zsql::rewriter_set_query(
                  r.get(), 0,
                  "select * from md.q collect (select code from md.bm fixed 'BJ' where w > 0.5) where p > 1"),
              1);
    // Both users move to the new key before the next run, so nothing needs the old statement and
    // slot 10 can be reused.
    ASSERT_EQ(zsql::rewriter_set_query(
                  r.get(), 1,
                  "select * from md.q collect (select code from md.bm fixed 'BJ' where w > 0.5) where p > 2"),
              1);
    EXPECT_EQ(RunOnce(r.get()), "Update 10, Replace 0, Replace 1");
    EXPECT_EQ(Output(r.get(), 10), "SELECT code FROM md.bm FIXED 'BJ' WHERE w > 0.5");

    // Once no output uses it, the variable is deleted.
    EXPECT_EQ(zsql::rewriter_remove_query(r.get(), 0), 1);
    EXPECT_EQ(zsql::rewriter_remove_query(r.get(), 1), 1);
    // Deletion runs the other way round from creation: the queries go first, then the variable
    // they used.
    EXPECT_EQ(RunOnce(r.get()), "Delete 0, Delete 1, Delete 10");
}

TEST(RewriterTest, NestedQueryReusesARunningQuery) {
    Rewriter r(zsql::rewriter_new(10));
    // The outer query is set before the one it can reuse, which shows that the match is made
    // during the run and not in the order of the set calls.
    ASSERT_EQ(zsql::rewriter_set_query(r.get(), 1,
                                       "select * from md.q collect (select code from md.bm) where p > 1"),
              1);
    ASSERT_EQ(zsql::rewriter_set_query(r.get(), 0, "select code from md.bm"), 1);
    EXPECT_EQ(RunOnce(r.get()), "Replace 0, Replace 1");
    // The nested text equals query 0, so its output id is used and no variable is created: the run
    // reports no Update.
    EXPECT_EQ(Output(r.get(), 1), "SELECT * FROM md.q COLLECT $$0 WHERE p > 1");
}

TEST(RewriterTest, NestedQueryStaysInlineWithoutAFreeVariable) {
    // Hint 10 leaves ten variable slots; the eleventh nested query is printed in place.
    std::string text = "select * from t where a0 in (select x from u where k = 0)";
    // The first nested query is already in the text, so starting at 1 and ending at 10 makes
    // eleven, each with a different k so that none can share a slot.
    for (int i = 1; i < 11; ++i) {
        text += " and a" + std::to_string(i) + " in (select x from u where k = " + std::to_string(i) + ")";
    }
    Rewriter r(zsql::rewriter_new(10));
    ASSERT_EQ(zsql::rewriter_set_query(r.get(), 0, text.c_str()), 1);
    const std::string ops = RunOnce(r.get());
    // The suffix must be found exactly where the last part of the string begins, so this checks
    // how the list ends without fixing the order of the earlier updates.
    EXPECT_EQ(ops.find("Update 19, Replace 0"), ops.size() - std::string("Update 19, Replace 0").size())
        << ops;
    const std::string out = Output(r.get(), 0);
    // k = 0 to 9 take slots 10 to 19, so a9 gets $$19 and a10 finds no slot left.
    EXPECT_NE(out.find("a9 IN $$19 AND a10 IN (SELECT x FROM u WHERE k = 10)"), std::string::npos) << out;
}

TEST(RewriterTest, DebugDump) {
    Rewriter r(zsql::rewriter_new(10));
    ASSERT_EQ(zsql::rewriter_set_query(r.get(), 0, "select a, b from md.t"), 1);
    EXPECT_EQ(zsql::rewriter_set_debug(r.get(), 1), 0);
    // Capture surrounds the run alone, since the dump is written to stdout while the rewriter
    // runs.
    testing::internal::CaptureStdout();
    zsql::rewriter_run(r.get());
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dump,
              "======================\nReplace query(#0)\n======================\n"
              "OUTPUT# 0: SELECT a, b FROM md.t\n\tREF#0:id:0<RUNNING>a,b\n\n");
}

}  // namespace
