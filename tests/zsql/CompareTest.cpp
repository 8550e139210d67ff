// Clause comparison masks, clause transfer and sub-statement extraction.
#include <gtest/gtest.h>

#include <string>

#include "ZsqlTestUtil.h"
#include "zsql/splitter.h"
#include "zsql/splitter_internal.h"

using zsql_test::Parse;
using zsql_test::Statement;

namespace {

// Renders a statement into an owned string. A null result becomes a marker, since building a
// std::string from a null pointer is undefined and the marker shows up readably in a failure.
std::string Text(zsql::splitter_s* s) {
    const char* t = zsql::splitter_to_text(s, 0);
    return t ? t : "<NULL>";
}

// Two statements and the exact set of clause flags expected from comparing them; 0 means equal.
struct DiffCase {
    const char* a;
    const char* b;
    int32_t mask;
};

// Differences in target, latency, row range, key and offset each set their own flag, and several
// are combined with OR. Differing conditions or sort orders make the pair not comparable at all.
// The source table depends on context: t against u gives kChangeFrom when both statements have a
// collect clause, but not comparable when neither has one.
const DiffCase kDiffCases[] = {
    {"select a, b from t where x = 1", "select a, b from t where x = 1", 0},
    {"select a from t", "select b from t", zsql::kChangeTarget},
    {"select a from t latency(5)", "select a from t latency(6)", zsql::kChangeLatency},
    {"select a from t", "select row 1 to 5 b from t", zsql::kChangeRange | zsql::kChangeTarget},
    {"select a from t", "qselect a from t", zsql::kChangeNotComparable},
    {"select a from t where x = 1", "select a from t where x = 2", zsql::kChangeNotComparable},
    {"select a from t collect (1)", "select a from u collect (2)", zsql::kChangeFrom | zsql::kChangeCollect},
    {"select a from t", "select a from u", zsql::kChangeNotComparable},
    {"select a from t fixed 'x' offset 2", "select a from t fixed 'y' offset 3",
     zsql::kChangeFixed | zsql::kChangeKeyOffset},
    {"ctree column 1 to 2 * from a.b", "ctree column 1 to 3 * from a.b", zsql::kChangeColumnRange},
    {"select * union a.b union_collect (1)", "select * union a.b union_collect (2)",
     zsql::kChangeUnionCollect},
    {"'a' offset 1", "'b' offset 1", zsql::kChangeFixed},
    {"select a from t order by a", "select a from t order by b", zsql::kChangeNotComparable},
    {"select a from t", "show tables * from t", zsql::kChangeNotComparable},
};

TEST(CompareTest, DiffMasks) {
    for (const DiffCase& c : kDiffCases) {
        Statement a = Parse(c.a);
        Statement b = Parse(c.b);
        ASSERT_TRUE(a && b) << c.a << " | " << c.b;
        EXPECT_EQ(zsql::splitter_diff(a.get(), b.get()), c.mask) << c.a << " | " << c.b;
    }
    Statement s = Parse("select a from t");
    EXPECT_EQ(zsql::splitter_diff(s.get(), s.get()), 0);
    // A missing statement is answered with a mask rather than an error, so callers need not test
    // for null first.
    EXPECT_EQ(zsql::splitter_diff(s.get(), nullptr), zsql::kChangeNotComparable);

    EXPECT_EQ(zsql::change_mask_is_mergeable(0), 1);
    EXPECT_EQ(zsql::change_mask_is_mergeable(zsql::kChangeTarget | zsql::kChangeFrom), 1);
    // Merging is stricter than compatibility: a changed row range together with a changed target
    // is still compatible but can no longer be merged.
    EXPECT_EQ(zsql::change_mask_is_mergeable(zsql::kChangeRange | zsql::kChangeTarget), 0);
    EXPECT_EQ(zsql::change_mask_is_compatible(zsql::kChangeRange | zsql::kChangeTarget), 1);
    EXPECT_EQ(zsql::change_mask_is_compatible(zsql::kChangeColumnRange), 0);
    EXPECT_EQ(zsql::change_mask_is_compatible(zsql::kChangeNotComparable), 0);
}

struct MergeCase {
    const char* source;
    const char* destination;
    const char* result;
};

// The result is what the destination becomes. Targets list the source first, then destination
// entries not yet present: "b, c" with "a, b" gives "b, c, a", and * absorbs the rest. Of two
// latencies the shorter stays whichever side it is on, but the spelling of the unit counts: 800 MS
// beats 5 S, while lower-case 800 ms does not. Tables are joined, while collect, row range, key
// and offset come from the source.
const MergeCase kMergeCases[] = {
    {"select b, c from t", "select a, b from t", "SELECT b, c, a FROM t"},
    {"select b from t", "select * from t", "SELECT * FROM t"},
    {"select * from t", "select a from t", "SELECT * FROM t"},
    {"select a from t latency(5 S)", "select a from t latency(800 MS)", "SELECT a FROM t LATENCY(800 MS)"},
    {"select a from t latency(800 MS)", "select a from t latency(5 S)", "SELECT a FROM t LATENCY(800 MS)"},
    {"select a from t latency(800 ms)", "select a from t latency(5 S)", "SELECT a FROM t LATENCY(5 S)"},
    {"select a from t latency(9)", "select a from t", "SELECT a FROM t LATENCY(9)"},
    {"select a from u collect (1)", "select a from t collect (2)", "SELECT a FROM u, t COLLECT (1)"},
    {"select row 1 to 9 a from t fixed 'y' offset 4", "select a from t fixed 'x'",
     "SELECT ROW 1 TO 9 a FROM t FIXED 'y' OFFSET 4"},
    {"'b' offset 1", "'a' offset 1", "'b' OFFSET 1"},
};

TEST(CompareTest, MergeClauses) {
    for (const MergeCase& c : kMergeCases) {
        Statement source = Parse(c.source);
        Statement destination = Parse(c.destination);
        ASSERT_TRUE(source && destination) << c.source;
        // The mask tells the merge which clauses to carry over, so it has to come from this same
        // pair, source first, before the destination is changed.
        int32_t mask = zsql::splitter_diff(source.get(), destination.get());
        // Guards the precondition of the merge; a changed collect clause is admitted on its own.
        ASSERT_TRUE(zsql::change_mask_is_compatible(mask) || (mask & zsql::kChangeCollect)) << c.source;
        zsql::splitter_merge_clauses(source.get(), destination.get(), mask);
        EXPECT_EQ(Text(destination.get()), c.result) << c.source;
    }
}

TEST(CompareTest, CopyIsIndependent) {
    Statement s = Parse("select a from t where x in (select b from u)");
    Statement copy(zsql::splitter_copy(s.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(zsql::splitter_diff(s.get(), copy.get()), 0);
    // Changing the original after the copy would show in the copy's text if the two shared nodes.
    zsql::splitter_set_target(s.get(), "z");
    EXPECT_EQ(Text(copy.get()), "SELECT a FROM t WHERE x IN (SELECT b FROM u)");
}

TEST(CompareTest, ExtractsNestedSelectsOnce) {
    Statement s = Parse(
        "qselect * from md.quote collect (select code from md.bm fixed 'BK' where w > 0.5) "
        "where _date = 1");
    // Counting is not a passive query: the first call moves the nested select out into variable 0
    // and leaves $$0 in its place, which changes the text of the outer statement.
    EXPECT_EQ(zsql::splitter_substatement_count(s.get()), 1);
    EXPECT_EQ(Text(s.get()), "QSELECT * FROM md.quote COLLECT $$0 WHERE _date = 1");
    EXPECT_EQ(Text(zsql::splitter_var_at(s.get(), 0)), "SELECT code FROM md.bm FIXED 'BK' WHERE w > 0.5");
    // A second call finds the extraction done and reports the same count without adding a
    // variable.
    EXPECT_EQ(zsql::splitter_substatement_count(s.get()), 1);
    EXPECT_EQ(zsql::splitter_var_count(s.get()), 1);
    EXPECT_EQ(zsql::splitter_substatement_count(zsql::splitter_var_at(s.get(), 0)), 0);

    // Gives variable 0 the reference number 12, which then replaces the local index in the text. A
    // variable can be bound once: the second call returns 0 and the number stays 12.
    EXPECT_EQ(zsql::splitter_bind_reference(s.get(), 0, 12), 1);
    EXPECT_EQ(zsql::splitter_bind_reference(s.get(), 0, 13), 0);
    EXPECT_EQ(zsql::splitter_ref_count(s.get()), 1);
    EXPECT_EQ(zsql::splitter_ref_number(s.get(), 0), 12);
    EXPECT_EQ(Text(s.get()), "QSELECT * FROM md.quote COLLECT $$12 WHERE _date = 1");
    // Drops the extracted statements. The clause now holds only a reference, so counting again
    // finds nothing to extract.
    zsql::splitter_free_substatements(s.get());
    EXPECT_EQ(zsql::splitter_var_count(s.get()), 0);
    EXPECT_EQ(zsql::splitter_substatement_count(s.get()), 0);
}

TEST(CompareTest, ExtractionRulesAndNesting) {
    // Where selects, references in the text, a key range with its domain, and a select inside it.
    Statement s = Parse(
        "select * from md.q fixed 'k' offset 2 in (select c from u where d in (select e from v)) "
        "where x in (select y from w) and z in $$7");
    // The count covers all levels: the key range, the select in its domain, the select inside that
    // one, and the select in the where clause. $$7 was in the text already, so it counts as a
    // reference and not as a variable.
    EXPECT_EQ(zsql::splitter_substatement_count(s.get()), 4);
    EXPECT_EQ(Text(s.get()), "SELECT * FROM md.q FIXED $$0 WHERE x IN $$1 AND z IN $$7");
    EXPECT_EQ(zsql::splitter_ref_count(s.get()), 1);
    EXPECT_EQ(zsql::splitter_ref_number(s.get(), 0), 7);
    zsql::splitter_s* key = zsql::splitter_var_at(s.get(), 0);
    EXPECT_EQ(zsql::splitter_statement_kind(key), zsql::kStatementConst);
    // Each extracted statement numbers its own variables from 0, so $$0 here means a variable of
    // the key and not of the outer statement. Following the chain takes one splitter_var_at call
    // per level.
    EXPECT_EQ(Text(key), "'k' OFFSET 2 IN $$0");
    EXPECT_EQ(Text(zsql::splitter_var_at(key, 0)), "SELECT c FROM u WHERE d IN $$0");
    EXPECT_EQ(Text(zsql::splitter_var_at(zsql::splitter_var_at(key, 0), 0)), "SELECT e FROM v");
    EXPECT_EQ(Text(zsql::splitter_var_at(s.get(), 1)), "SELECT y FROM w");

    Statement collect = Parse("select * from t collect 'x' offset 3 cycle in (1, 2) where p > 1");
    // A key with a domain is extracted even though it contains no select; the whole key goes, with
    // offset, cycle and list.
    EXPECT_EQ(zsql::splitter_substatement_count(collect.get()), 1);
    EXPECT_EQ(Text(collect.get()), "SELECT * FROM t COLLECT $$0 WHERE p > 1");
    EXPECT_EQ(Text(zsql::splitter_var_at(collect.get(), 0)), "'x' OFFSET 3 CYCLE IN (1, 2)");

    Statement tree = Parse("qselect * from md.quote collect (tree * from a.b expand all) where _date = 1");
    EXPECT_EQ(zsql::splitter_substatement_count(tree.get()), 1);
    EXPECT_EQ(zsql::splitter_statement_kind(zsql::splitter_var_at(tree.get(), 0)), zsql::kStatementTree);

    // More nested statements than the fixed layout once held: the arrays grow.
    std::string many = "select * from t where a in (select a from u)";
    // Adds nine more nested selects to the first, ten in total.
    for (int i = 0; i < 9; ++i) many += " and b" + std::to_string(i) + " in (select b from u)";
    Statement wide = Parse(many);
    ASSERT_TRUE(wide);
    EXPECT_EQ(zsql::splitter_substatement_count(wide.get()), 10);

    Statement ref = Parse("select * from t where a in $$12");
    EXPECT_EQ(zsql::query_index_number(zsql::splitter_find_clause(zsql::splitter_root(ref.get()),
                                                                  zsql::kNodeQueryIndex, nullptr, 1)),
              12);
    // A null node yields 100000 instead of being dereferenced.
    EXPECT_EQ(zsql::query_index_number(nullptr), 100000);
}

// A nested statement that gets no variable goes back where it came from.
TEST(CompareTest, RestoreSubstatements) {
    const char* text =
        "select * from md.q fixed 'j'/'k' offset 2 in (1, 2) collect 'x' offset 3 in (4) "
        "where a in (select b from u)";
    Statement s = Parse(text);
    // Must be taken before the count below, which replaces the nested statements with $$ markers.
    const std::string normal = Text(s.get());
    ASSERT_EQ(zsql::splitter_substatement_count(s.get()), 3);
    // Only the key that carries a domain is extracted; the plain 'j' beside it stays in the text.
    EXPECT_EQ(Text(s.get()), "SELECT * FROM md.q FIXED 'j'/$$0 COLLECT $$1 WHERE a IN $$2");
    // Puts each statement back at the place of its marker and returns 1.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(zsql::splitter_restore_substatement(s.get(), i), 1);
    // The variable was already restored, so a second attempt reports 0 and must not insert the
    // statement twice.
    EXPECT_EQ(zsql::splitter_restore_substatement(s.get(), 0), 0);
    EXPECT_EQ(Text(s.get()), normal);
    // The restored nodes belong to the outer statement again, so freeing the extracted ones must
    // leave its text unchanged.
    zsql::splitter_free_substatements(s.get());
    EXPECT_EQ(Text(s.get()), normal);
}

}  // namespace
