#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ZsqlTestUtil.h"
#include "zsql/splitter.h"
#include "zsql/splitter_internal.h"

namespace {

using namespace zsql_test;

// A List node with the literals a, b, c, ...
splitter_node* Letters(splitter_s* s, const std::string& letters) {
    splitter_node* list = node_new(s, kNodeList);
    splitter_node** tail = &list->child;
    for (char c : letters) {
        splitter_node* lit = node_new(s, kNodeLiteral);
        lit->literal = literal_new_copy(s, kTokenSymbol, &c, 1);
        *tail = lit;
        tail = &lit->next;
    }
    return list;
}

TEST(TreeTest, ChildAccessAndSwaps) {
    Statement s(splitter_new());
    struct {
        int i, j, result;
        const char* after;
    } cases[] = {
        {0, 2, 1, "List(c, b, a)"}, {0, 1, 1, "List(b, a, c)"}, {1, 2, 1, "List(a, c, b)"},
        {1, 1, 1, "List(a, b, c)"}, {0, 3, 0, "List(a, b, c)"}, {-1, 0, 0, "List(a, b, c)"},
    };
    for (const auto& c : cases) {
        splitter_node* list = Letters(s.get(), "abc");
        EXPECT_EQ(node_swap_children(list, c.i, c.j), c.result);
        EXPECT_EQ(Shape(list), c.after) << c.i << "," << c.j;
    }
    splitter_node* list = Letters(s.get(), "abcde");
    EXPECT_EQ(node_swap_children(list, 3, 1), 1);
    EXPECT_EQ(Shape(list), "List(a, d, c, b, e)");
    EXPECT_EQ(node_child_count(list), 5);
    EXPECT_EQ(node_child_at(list, 5), nullptr);
    EXPECT_STREQ(node_literal_text(node_child_at(list, 4)), "e");
    EXPECT_EQ(node_literal_text(list), nullptr);
    EXPECT_EQ(node_child_count(nullptr), 0);
}

TEST(TreeTest, EqualityAndHash) {
    Statement s(splitter_new());
    splitter_node* lower = Letters(s.get(), "abc");
    splitter_node* upper = Letters(s.get(), "ABC");
    EXPECT_TRUE(node_equal(lower, upper));  // literals compare ignoring case
    EXPECT_FALSE(node_equal(lower, Letters(s.get(), "ab")));

    Statement a = Parse("select * from t where x = 1 and y = 2");
    Statement o = Parse("select * from t where x = 1 or y = 2");
    splitter_node* and_expr = splitter_find_clause(splitter_root(a.get()), kNodeBinaryExpr, nullptr, 1);
    splitter_node* or_expr = splitter_find_clause(splitter_root(o.get()), kNodeBinaryExpr, nullptr, 1);
    EXPECT_EQ(node_hash(and_expr), node_hash(or_expr));  // operator values do not enter the hash
    EXPECT_FALSE(node_equal(and_expr, or_expr));
    EXPECT_NE(node_hash(splitter_root(a.get())), 0u);

    splitter_node* kw_and = node_new(s.get(), kNodeKeyword);
    kw_and->value = kTokenAnd;
    splitter_node* kw_or = node_new(s.get(), kNodeKeyword);
    kw_or->value = kTokenOr;
    EXPECT_FALSE(node_equal(kw_and, kw_or));
    EXPECT_NE(node_hash(kw_and), node_hash(kw_or));
}

TEST(TreeTest, SetItemNamesCompareWithTheirParameterLists) {
    Statement a = Parse("update t set a(1|2)=b");
    Statement b = Parse("update t set a(3)=b");
    Statement c = Parse("update t set A(1|2)=b");
    EXPECT_FALSE(node_equal(splitter_root(a.get()), splitter_root(b.get())));
    EXPECT_TRUE(node_equal(splitter_root(a.get()), splitter_root(c.get())));
}

TEST(TreeTest, CopyIntoAnotherStatementIsEqualAndIndependent) {
    Statement source = Parse(
        "qselect a, b from md.quote fixed 'x' collect (select c from d where e in (1, 2)) where _date > 1 "
        "order by a desc option(k = 1) latency(5 S)");
    Statement update = Parse("update t set a(1|2)=b");
    Statement destination(splitter_new());
    for (splitter_s* s : {source.get(), update.get()}) {
        splitter_node* copy = node_copy(s, splitter_root(s), destination.get());
        EXPECT_TRUE(node_equal(copy, splitter_root(s)));
        EXPECT_EQ(Shape(copy), Shape(splitter_root(s)));
    }
    splitter_node* copy = node_copy(source.get(), splitter_root(source.get()), destination.get());
    source.reset();  // the copy lives in the destination's arena
    EXPECT_EQ(Shape(node_child_at(copy, 3)), "Fixed('x')");
}

TEST(TreeTest, MergeChildrenKeepsEachValueOnce) {
    Statement a = Parse("select b, c from t");
    Statement b = Parse("select a, b from t");
    Statement target(splitter_new());
    splitter_node* merged = node_merge_children(
        a.get(), target.get(), splitter_find_clause(splitter_root(a.get()), kNodeTarget, nullptr, 0),
        splitter_find_clause(splitter_root(b.get()), kNodeTarget, nullptr, 0));
    EXPECT_EQ(Shape(merged), "Target(TargetItem(_, b, _), TargetItem(_, c, _), TargetItem(_, a, _))");
}

TEST(TreeTest, FindClauseIsBreadthFirst) {
    Statement s = Parse("select * from t collect (select a from b where x = 1) where y in (1)");
    splitter_node* parent = nullptr;
    splitter_node* where = splitter_find_clause(splitter_root(s.get()), kNodeWhere, &parent, 1);
    EXPECT_EQ(parent, splitter_root(s.get()));
    EXPECT_EQ(Shape(where), "Where(HisCondition, Condition(IN(Column(y), List(1))))");
    EXPECT_EQ(splitter_find_clause(splitter_root(s.get()), kNodeSelect, nullptr, 0), nullptr);
    EXPECT_NE(splitter_find_clause(splitter_root(s.get()), kNodeSelect, nullptr, 1), nullptr);
    EXPECT_EQ(splitter_find_clause(nullptr, kNodeWhere, nullptr, 1), nullptr);
}

void Collect(splitter_node* n, std::set<splitter_node*>* out) {
    out->insert(n);
    for (splitter_node* c = n->child; c; c = c->next) Collect(c, out);
}

TEST(TreeTest, ReplaceClauseAndRecycleNodes) {
    Statement s = Parse("select * from t where a = 1 latency(50)");
    ASSERT_TRUE(s);
    EXPECT_EQ(splitter_replace_clause(s.get(), kNodeRange, "row 1 to 20"), 1);
    EXPECT_EQ(splitter_replace_clause(s.get(), kNodeCondition, "b = 2 or c = 3"), 1);
    EXPECT_EQ(splitter_replace_clause(s.get(), kNodeOrder, "order by x desc"), 1);
    EXPECT_EQ(splitter_replace_clause(s.get(), kNodeLatency, nullptr), 1);
    EXPECT_STREQ(splitter_to_text(s.get(), 0),
                 "SELECT ROW 1 TO 20 * FROM t WHERE b = 2 OR c = 3 ORDER BY x DESC");
    EXPECT_EQ(splitter_replace_clause(s.get(), kNodeSet, "set a=b"), 0);  // absent clause: nothing changes
    EXPECT_NE(splitter_to_text(s.get(), 0), nullptr);

    // Replacing a clause over and over reuses the nodes of the replaced subtrees.
    std::set<splitter_node*> used;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(splitter_replace_clause(s.get(), kNodeCondition, "b = 2 or c = 3"), 1);
        Collect(splitter_find_clause(splitter_root(s.get()), kNodeCondition, nullptr, 1), &used);
    }
    EXPECT_LE(used.size(), 3u * 10u);
}

TEST(TreeTest, FailedReplacementKeepsTheClauseButPoisonsPrinting) {
    Statement s = Parse("select * from t latency(50)");
    EXPECT_EQ(splitter_replace_clause(s.get(), kNodeLatency, "latency 5"), 0);
    EXPECT_EQ(Shape(splitter_find_clause(splitter_root(s.get()), kNodeLatency, nullptr, 1)), "Latency(50)");
    EXPECT_EQ(splitter_to_text(s.get(), 0), nullptr);

    // Text left over after the clause is refused rather than dropped.
    Statement t = Parse("select * from t");
    EXPECT_EQ(splitter_replace_clause(t.get(), kNodeRange, "row 1 to 20 garbage"), 0);
    EXPECT_EQ(ErrorMessage(t.get()), "Expect #kTokenEos");
    EXPECT_EQ(Shape(splitter_find_clause(splitter_root(t.get()), kNodeRange, nullptr, 1)), "Range");
}

TEST(TreeTest, ReplaceChildRelinks) {
    Statement s(splitter_new());
    splitter_node* list = Letters(s.get(), "abc");
    node_replace_child(list, list->child, nullptr);
    EXPECT_EQ(Shape(list), "List(b, c)");
    splitter_node* x = Letters(s.get(), "x")->child;
    node_replace_child(list, node_child_at(list, 1), x);
    EXPECT_EQ(Shape(list), "List(b, x)");
    splitter_node* stranger = Letters(s.get(), "z")->child;
    EXPECT_EQ(node_replace(s.get(), list, stranger, x), 0);
    EXPECT_EQ(node_replace(s.get(), list, x, x), 0);
    EXPECT_EQ(node_replace(s.get(), list, x, stranger), 1);
    EXPECT_EQ(Shape(list), "List(b, z)");
    // The released node is handed out again.
    EXPECT_EQ(node_new(s.get(), kNodeRange), x);
    EXPECT_EQ(x->type, kNodeRange);
    EXPECT_EQ(x->literal, nullptr);
}

TEST(TreeTest, EmptyNodes) {
    Statement s = Parse("select * from t");
    splitter_node* root = splitter_root(s.get());
    EXPECT_TRUE(node_is_empty(nullptr));
    EXPECT_TRUE(node_is_empty(splitter_find_clause(root, kNodeWhere, nullptr, 0)));
    EXPECT_TRUE(node_is_empty(splitter_find_clause(root, kNodeRange, nullptr, 0)));
    EXPECT_FALSE(node_is_empty(splitter_find_clause(root, kNodeTarget, nullptr, 0)));
    EXPECT_FALSE(node_is_empty(node_new(s.get(), kNodeTarget)));
    EXPECT_FALSE(node_is_empty(node_new(s.get(), kNodeKeyword)));
    EXPECT_TRUE(node_is_empty(
        node_child_at(node_child_at(splitter_find_clause(root, kNodeTarget, nullptr, 0), 0), 0)));
}

TEST(TreeTest, SubStatementArraysGrowInsteadOfOverrunning) {
    Statement s = Parse("select * from t");
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(splitter_add_substatement(s.get(), s.get(), nullptr), 1);
        ASSERT_EQ(splitter_add_reference(s.get(), splitter_root(s.get())), 1);
    }
    EXPECT_EQ(s->sub_count, 40);
    EXPECT_EQ(s->ref_count, 40);
    EXPECT_EQ(s->refs[39], splitter_root(s.get()));
    EXPECT_EQ(s->subs[39], s.get());
}

TEST(TreeTest, SameTableName) {
    Statement a(splitter_parse_fragment(kNodeHierarchy, "[md-sh2].quote/day"));
    Statement b(splitter_parse_fragment(kNodeHierarchy, "[MD-SH2].Quote/Day as d"));
    Statement c(splitter_parse_fragment(kNodeHierarchy, "[md-sh2].quote"));
    EXPECT_TRUE(node_same_table_name(splitter_root(a.get()), splitter_root(b.get())));
    EXPECT_FALSE(node_same_table_name(splitter_root(a.get()), splitter_root(c.get())));
    EXPECT_TRUE(node_same_table_name(splitter_root(a.get()), splitter_root(a.get())));
}

}  // namespace
