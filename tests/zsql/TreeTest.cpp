/*
 * Exercises the parse tree below the level of whole statements: child access and relinking,
 * equality and hashing, copying and merging between statements, clause search and replacement, and
 * reuse of released nodes. Trees come either from Parse or from Letters, which links nodes by
 * hand, and are mostly compared through the text that Shape gives. Nodes live in the arena of the
 * splitter_s they were created with, so that statement must outlive every use of them. Calls that
 * create or release nodes therefore take the owning statement as an argument.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ZsqlTestUtil.h"
#include "zsql/splitter.h"
#include "zsql/splitter_internal.h"

namespace {

using namespace zsql_test;

// A List node with the literals a, b, c, ...
zsql::splitter_node* Letters(zsql::splitter_s* s, const std::string& letters) {
    zsql::splitter_node* list = zsql::node_new(s, zsql::kNodeList);
    // Points at the link to fill next: first list->child, then the next field of the literal just
    // added. The first letter therefore needs no special case.
    zsql::splitter_node** tail = &list->child;
    for (char c : letters) {
        zsql::splitter_node* lit = zsql::node_new(s, zsql::kNodeLiteral);
        // c is a loop variable without a terminating zero, so the text has to be copied and its
        // length of 1 passed along.
        lit->literal = zsql::literal_new_copy(s, zsql::kTokenSymbol, &c, 1);
        *tail = lit;
        tail = &lit->next;
    }
    return list;
}

TEST(TreeTest, ChildAccessAndSwaps) {
    Statement s(zsql::splitter_new());
    // Neighbours (0,1 and 1,2) are listed apart from 0,2 because one node then links directly to
    // the other. Swapping a child with itself succeeds; index 3, one past the end, and -1 return 0
    // and leave the list as it was.
    struct {
        int i, j, result;
        const char* after;
    } cases[] = {
        {0, 2, 1, "List(c, b, a)"}, {0, 1, 1, "List(b, a, c)"}, {1, 2, 1, "List(a, c, b)"},
        {1, 1, 1, "List(a, b, c)"}, {0, 3, 0, "List(a, b, c)"}, {-1, 0, 0, "List(a, b, c)"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh list, as a swap changes the one it is given.
        zsql::splitter_node* list = Letters(s.get(), "abc");
        EXPECT_EQ(zsql::node_swap_children(list, c.i, c.j), c.result);
        EXPECT_EQ(Shape(list), c.after) << c.i << "," << c.j;
    }
    zsql::splitter_node* list = Letters(s.get(), "abcde");
    // The larger index comes first and a node lies between: b and d change places while c stays.
    EXPECT_EQ(zsql::node_swap_children(list, 3, 1), 1);
    EXPECT_EQ(Shape(list), "List(a, d, c, b, e)");
    EXPECT_EQ(zsql::node_child_count(list), 5);
    EXPECT_EQ(zsql::node_child_at(list, 5), nullptr);
    EXPECT_STREQ(zsql::node_literal_text(zsql::node_child_at(list, 4)), "e");
    // A List node carries no literal of its own, so there is no text to return.
    EXPECT_EQ(zsql::node_literal_text(list), nullptr);
    EXPECT_EQ(zsql::node_child_count(nullptr), 0);
}

TEST(TreeTest, EqualityAndHash) {
    Statement s(zsql::splitter_new());
    zsql::splitter_node* lower = Letters(s.get(), "abc");
    zsql::splitter_node* upper = Letters(s.get(), "ABC");
    EXPECT_TRUE(zsql::node_equal(lower, upper));  // literals compare ignoring case
    EXPECT_FALSE(zsql::node_equal(lower, Letters(s.get(), "ab")));

    Statement a = Parse("select * from t where x = 1 and y = 2");
    Statement o = Parse("select * from t where x = 1 or y = 2");
    // The last argument, 1, lets the search go below the direct children, which is needed because
    // the expression sits inside the where clause.
    zsql::splitter_node* and_expr =
        zsql::splitter_find_clause(zsql::splitter_root(a.get()), zsql::kNodeBinaryExpr, nullptr, 1);
    zsql::splitter_node* or_expr =
        zsql::splitter_find_clause(zsql::splitter_root(o.get()), zsql::kNodeBinaryExpr, nullptr, 1);
    EXPECT_EQ(zsql::node_hash(and_expr), zsql::node_hash(or_expr));  // operator values do not enter the hash
    // The hashes match but the trees differ, so an equal hash is only a hint and node_equal has to
    // decide.
    EXPECT_FALSE(zsql::node_equal(and_expr, or_expr));
    EXPECT_NE(zsql::node_hash(zsql::splitter_root(a.get())), 0u);

    zsql::splitter_node* kw_and = zsql::node_new(s.get(), zsql::kNodeKeyword);
    kw_and->value = zsql::kTokenAnd;
    zsql::splitter_node* kw_or = zsql::node_new(s.get(), zsql::kNodeKeyword);
    kw_or->value = zsql::kTokenOr;
    EXPECT_FALSE(zsql::node_equal(kw_and, kw_or));
    // For keyword nodes the value does enter the hash, unlike the operator of a binary expression
    // above.
    EXPECT_NE(zsql::node_hash(kw_and), zsql::node_hash(kw_or));
}

TEST(TreeTest, SetItemNamesCompareWithTheirParameterLists) {
    // a(1|2) and a(3) share the name and differ only in the parameter list, which is enough to
    // make them unequal; A(1|2) differs only in case and stays equal.
    Statement a = Parse("update t set a(1|2)=b");
    Statement b = Parse("update t set a(3)=b");
    Statement c = Parse("update t set A(1|2)=b");
    EXPECT_FALSE(zsql::node_equal(zsql::splitter_root(a.get()), zsql::splitter_root(b.get())));
    EXPECT_TRUE(zsql::node_equal(zsql::splitter_root(a.get()), zsql::splitter_root(c.get())));
}

TEST(TreeTest, CopyIntoAnotherStatementIsEqualAndIndependent) {
    Statement source = Parse(
        "qselect a, b from md.quote fixed 'x' collect (select c from d where e in (1, 2)) where _date > 1 "
        "order by a desc option(k = 1) latency(5 S)");
    Statement update = Parse("update t set a(1|2)=b");
    Statement destination(zsql::splitter_new());
    // Both statements are copied into the same destination, which can hold several separate trees.
    for (zsql::splitter_s* s : {source.get(), update.get()}) {
        zsql::splitter_node* copy = zsql::node_copy(s, zsql::splitter_root(s), destination.get());
        EXPECT_TRUE(zsql::node_equal(copy, zsql::splitter_root(s)));
        EXPECT_EQ(Shape(copy), Shape(zsql::splitter_root(s)));
    }
    // A new copy is made because the pointers from the loop are gone, and it has to exist before
    // the source is freed.
    zsql::splitter_node* copy =
        zsql::node_copy(source.get(), zsql::splitter_root(source.get()), destination.get());
    source.reset();  // the copy lives in the destination's arena
    EXPECT_EQ(Shape(zsql::node_child_at(copy, 3)), "Fixed('x')");
}

TEST(TreeTest, MergeChildrenKeepsEachValueOnce) {
    Statement a = Parse("select b, c from t");
    Statement b = Parse("select a, b from t");
    Statement target(zsql::splitter_new());
    // The first list keeps its order and the second adds only what is missing: b, c merged with a,
    // b gives b, c, a.
    zsql::splitter_node* merged = zsql::node_merge_children(
        a.get(), target.get(),
        zsql::splitter_find_clause(zsql::splitter_root(a.get()), zsql::kNodeTarget, nullptr, 0),
        zsql::splitter_find_clause(zsql::splitter_root(b.get()), zsql::kNodeTarget, nullptr, 0));
    EXPECT_EQ(Shape(merged), "Target(TargetItem(_, b, _), TargetItem(_, c, _), TargetItem(_, a, _))");
}

TEST(TreeTest, FindClauseIsBreadthFirst) {
    // The nested where comes first in the text but lies deeper in the tree, so a depth-first
    // search would return x = 1 instead of the outer y in (1).
    Statement s = Parse("select * from t collect (select a from b where x = 1) where y in (1)");
    zsql::splitter_node* parent = nullptr;
    zsql::splitter_node* where =
        zsql::splitter_find_clause(zsql::splitter_root(s.get()), zsql::kNodeWhere, &parent, 1);
    EXPECT_EQ(parent, zsql::splitter_root(s.get()));
    // The part for history conditions is empty here but keeps its place ahead of the Condition
    // node.
    EXPECT_EQ(Shape(where), "Where(HisCondition, Condition(IN(Column(y), List(1))))");
    // The root is a Select itself but is not a match for its own search: the direct children hold
    // none, and only the deep search finds the nested one.
    EXPECT_EQ(zsql::splitter_find_clause(zsql::splitter_root(s.get()), zsql::kNodeSelect, nullptr, 0),
              nullptr);
    EXPECT_NE(zsql::splitter_find_clause(zsql::splitter_root(s.get()), zsql::kNodeSelect, nullptr, 1),
              nullptr);
    EXPECT_EQ(zsql::splitter_find_clause(nullptr, zsql::kNodeWhere, nullptr, 1), nullptr);
}

void Collect(zsql::splitter_node* n, std::set<zsql::splitter_node*>* out) {
    // Nodes are recorded by address, so a node that is reused counts once. The argument must not
    // be null, as its child is read straight away.
    out->insert(n);
    for (zsql::splitter_node* c = n->child; c; c = c->next) Collect(c, out);
}

TEST(TreeTest, ReplaceClauseAndRecycleNodes) {
    Statement s = Parse("select * from t where a = 1 latency(50)");
    ASSERT_TRUE(s);
    // The statement has no range or order text, yet both replacements work because a select keeps
    // empty nodes for these clauses. It has none for Set, so that call below returns 0.
    EXPECT_EQ(zsql::splitter_replace_clause(s.get(), zsql::kNodeRange, "row 1 to 20"), 1);
    EXPECT_EQ(zsql::splitter_replace_clause(s.get(), zsql::kNodeCondition, "b = 2 or c = 3"), 1);
    EXPECT_EQ(zsql::splitter_replace_clause(s.get(), zsql::kNodeOrder, "order by x desc"), 1);
    // A null text empties the clause, so LATENCY is missing from the printed statement.
    EXPECT_EQ(zsql::splitter_replace_clause(s.get(), zsql::kNodeLatency, nullptr), 1);
    EXPECT_STREQ(zsql::splitter_to_text(s.get(), 0),
                 "SELECT ROW 1 TO 20 * FROM t WHERE b = 2 OR c = 3 ORDER BY x DESC");
    EXPECT_EQ(zsql::splitter_replace_clause(s.get(), zsql::kNodeSet, "set a=b"),
              0);  // absent clause: nothing changes
    // A refusal for an absent clause leaves the statement printable, unlike a replacement text
    // that fails to parse.
    EXPECT_NE(zsql::splitter_to_text(s.get(), 0), nullptr);

    // Replacing a clause over and over reuses the nodes of the replaced subtrees.
    std::set<zsql::splitter_node*> used;
    // With fresh nodes in each round the set would grow by a whole subtree every time; with reuse
    // it stays within 30 addresses after 100 rounds.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(zsql::splitter_replace_clause(s.get(), zsql::kNodeCondition, "b = 2 or c = 3"), 1);
        Collect(zsql::splitter_find_clause(zsql::splitter_root(s.get()), zsql::kNodeCondition, nullptr, 1),
                &used);
    }
    EXPECT_LE(used.size(), 3u * 10u);
}

TEST(TreeTest, FailedReplacementKeepsTheClauseButPoisonsPrinting) {
    Statement s = Parse("select * from t latency(50)");
    // The brackets are missing, so parsing fails and the old Latency(50) remains in the tree.
    EXPECT_EQ(zsql::splitter_replace_clause(s.get(), zsql::kNodeLatency, "latency 5"), 0);
    EXPECT_EQ(Shape(zsql::splitter_find_clause(zsql::splitter_root(s.get()), zsql::kNodeLatency, nullptr, 1)),
              "Latency(50)");
    // The error stays with the statement, so printing returns null although the tree is unchanged;
    // callers must check the result before using the text.
    EXPECT_EQ(zsql::splitter_to_text(s.get(), 0), nullptr);

    // Text left over after the clause is refused rather than dropped.
    Statement t = Parse("select * from t");
    EXPECT_EQ(zsql::splitter_replace_clause(t.get(), zsql::kNodeRange, "row 1 to 20 garbage"), 0);
    EXPECT_EQ(ErrorMessage(t.get()), "Expect #kTokenEos");
    EXPECT_EQ(Shape(zsql::splitter_find_clause(zsql::splitter_root(t.get()), zsql::kNodeRange, nullptr, 1)),
              "Range");
}

TEST(TreeTest, ReplaceChildRelinks) {
    Statement s(zsql::splitter_new());
    zsql::splitter_node* list = Letters(s.get(), "abc");
    // A null replacement removes the child. Here it is the first one, so list->child itself has to
    // move on to b.
    zsql::node_replace_child(list, list->child, nullptr);
    EXPECT_EQ(Shape(list), "List(b, c)");
    zsql::splitter_node* x = Letters(s.get(), "x")->child;
    zsql::node_replace_child(list, zsql::node_child_at(list, 1), x);
    EXPECT_EQ(Shape(list), "List(b, x)");
    zsql::splitter_node* stranger = Letters(s.get(), "z")->child;
    // A node that is not a child of the list is refused, as is replacing a node with itself in the
    // next call; neither changes the list.
    EXPECT_EQ(zsql::node_replace(s.get(), list, stranger, x), 0);
    EXPECT_EQ(zsql::node_replace(s.get(), list, x, x), 0);
    // After success x no longer belongs to the list and has been released to the statement, so it
    // must not be used again until node_new returns it.
    EXPECT_EQ(zsql::node_replace(s.get(), list, x, stranger), 1);
    EXPECT_EQ(Shape(list), "List(b, z)");
    // The released node is handed out again.
    EXPECT_EQ(zsql::node_new(s.get(), zsql::kNodeRange), x);
    EXPECT_EQ(x->type, zsql::kNodeRange);
    // A reused node must come back without its old literal, or the new Range would still carry the
    // text "x".
    EXPECT_EQ(x->literal, nullptr);
}

TEST(TreeTest, EmptyNodes) {
    Statement s = Parse("select * from t");
    zsql::splitter_node* root = zsql::splitter_root(s.get());
    EXPECT_TRUE(zsql::node_is_empty(nullptr));
    EXPECT_TRUE(zsql::node_is_empty(zsql::splitter_find_clause(root, zsql::kNodeWhere, nullptr, 0)));
    EXPECT_TRUE(zsql::node_is_empty(zsql::splitter_find_clause(root, zsql::kNodeRange, nullptr, 0)));
    EXPECT_FALSE(zsql::node_is_empty(zsql::splitter_find_clause(root, zsql::kNodeTarget, nullptr, 0)));
    // Having no children does not make every node empty: a new Target or Keyword still counts as
    // present, while an unfilled Where or Range does not.
    EXPECT_FALSE(zsql::node_is_empty(zsql::node_new(s.get(), zsql::kNodeTarget)));
    EXPECT_FALSE(zsql::node_is_empty(zsql::node_new(s.get(), zsql::kNodeKeyword)));
    // Reaches the first slot of the first target item, a placeholder that is unused for a plain
    // star.
    EXPECT_TRUE(zsql::node_is_empty(zsql::node_child_at(
        zsql::node_child_at(zsql::splitter_find_clause(root, zsql::kNodeTarget, nullptr, 0), 0), 0)));
}

TEST(TreeTest, SubStatementArraysGrowInsteadOfOverrunning) {
    Statement s = Parse("select * from t");
    // The same pointers are added 40 times; repeats are kept as separate entries, so both counts
    // reach 40.
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(zsql::splitter_add_substatement(s.get(), s.get(), nullptr), 1);
        ASSERT_EQ(zsql::splitter_add_reference(s.get(), zsql::splitter_root(s.get())), 1);
    }
    EXPECT_EQ(s->sub_count, 40);
    EXPECT_EQ(s->ref_count, 40);
    // Index 39 is the last entry, written after the arrays have grown.
    EXPECT_EQ(s->refs[39], zsql::splitter_root(s.get()));
    EXPECT_EQ(s->subs[39], s.get());
}

TEST(TreeTest, SameTableName) {
    // The first two names differ in letter case and alias only, and still match; the third lacks
    // the /day part and does not.
    Statement a(zsql::splitter_parse_fragment(zsql::kNodeHierarchy, "[md-sh2].quote/day"));
    Statement b(zsql::splitter_parse_fragment(zsql::kNodeHierarchy, "[MD-SH2].Quote/Day as d"));
    Statement c(zsql::splitter_parse_fragment(zsql::kNodeHierarchy, "[md-sh2].quote"));
    EXPECT_TRUE(zsql::node_same_table_name(zsql::splitter_root(a.get()), zsql::splitter_root(b.get())));
    EXPECT_FALSE(zsql::node_same_table_name(zsql::splitter_root(a.get()), zsql::splitter_root(c.get())));
    EXPECT_TRUE(zsql::node_same_table_name(zsql::splitter_root(a.get()), zsql::splitter_root(a.get())));
}

}  // namespace
