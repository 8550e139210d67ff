/*
 * Feeds statement text to the zsql parser and compares the outcome as plain strings: the shape of
 * the tree, the list of clauses or the error message. Whole statements go through Parse or
 * splitter_parse, single clauses through splitter_parse_fragment. Many of the tests are a table of
 * cases and one loop, so covering another input there takes just another row. The expected strings
 * also pin the order of child nodes, which matters to code that picks children by position.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "ZsqlTestUtil.h"
#include "zsql/splitter.h"
#include "zsql/splitter_internal.h"

namespace {

using namespace zsql_test;

// In the shape text a bare name such as Fixed is a clause slot with nothing in it, and an
// underscore is an empty part of an item: TargetItem(_, name, _) has neither a table before the
// name nor an alias after it.
TEST(ParserTest, WorkedExampleTree) {
    Statement s = Parse(
        "QSELECT name, match FROM md.quote COLLECT ('600000.SH') WHERE _date > 19000101 ORDER BY Volume DESC "
        "LATENCY(50)");
    ASSERT_TRUE(s);
    EXPECT_EQ(zsql::splitter_statement_kind(s.get()), zsql::kStatementSelect);
    zsql::splitter_node* root = zsql::splitter_root(s.get());
    // QSELECT shares its statement kind with SELECT; the keyword token kept in the root is what
    // tells the two apart.
    EXPECT_EQ(root->value, zsql::kTokenQSelect);
    // Latency stands before Lang and Option because the text names it, while a SELECT without
    // LATENCY gets an empty slot at the very end. Position alone therefore does not identify the
    // clauses after Order.
    EXPECT_EQ(
        Shape(root),
        "Select(Range, Target(TargetItem(_, name, _), TargetItem(_, match, _)), From(Hierarchy(md, quote)), "
        "Fixed, KeyOffset, Domain, Search, Collect(List('600000.SH')), "
        "Where(HisCondition(>(Column(_date), 19000101)), Condition), Order(OrderItem(Volume, DESC)), "
        "Latency(50), Lang, Option)");
    // Counted from zero, child 7 is Collect, after Range, Target, From, Fixed, KeyOffset, Domain
    // and Search. Its child 0 is the List, whose first element keeps the token kind of a quoted
    // string. A new slot before Collect would shift this index.
    EXPECT_EQ(zsql::node_child_at(zsql::node_child_at(root, 7), 0)->child->literal->kind, zsql::kTokenString);
}

// Slots exist even when the text does not write them: `select * from md.quote` yields thirteen,
// though it fills just Target and From. After SEARCH the list is shorter, without Collect, Where,
// Order, Lang and Option, so a lookup for those cannot count on a node. A repeated LANG gives a
// SELECT two Lang nodes, whereas ErrorTexts expects TREE to refuse the repeat.
TEST(ParserTest, StatementKindsAndClauseSlots) {
    struct {
        const char* text;
        int32_t kind;
        // Names of the root's direct children in order; null means that just the kind is checked.
        const char* clauses;
    } cases[] = {
        {"select * from md.quote", zsql::kStatementSelect,
         "Range Target From Fixed KeyOffset Domain Search Collect Where Order Lang Option Latency"},
        {"select * from md.quote search 'x' latency(50)", zsql::kStatementSelect,
         "Range Target From Fixed KeyOffset Domain Search Latency"},
        {"select * from a.b lang 'en' lang 'en'", zsql::kStatementSelect,
         "Range Target From Fixed KeyOffset Domain Search Collect Where Order Lang Lang Option Latency"},
        {"select * from t option(x) cache 'SHARED' latency(5 S)", zsql::kStatementSelect, nullptr},
        {"select * from t rpc(a, 1) union_collect (1, 2)", zsql::kStatementSelect,
         "Range Target From Fixed KeyOffset Domain Search RPC UnionCollect Where Order Lang Option Latency"},
        {"select * join a, b on a.x = b.x", zsql::kStatementSelect,
         "Range Target Join On Fixed KeyOffset Domain Search Collect Where Order Lang Option Latency"},
        {"((select * from t))", zsql::kStatementSelect, nullptr},
        {"qselect * from t collect (tree * from a.b)", zsql::kStatementSelectTree, nullptr},
        {"tree * from a.b expand all", zsql::kStatementTree,
         "Range Target From Fixed Leaf ExpandedItems Where Locate Lang Latency"},
        {"tree rows 50 * from a.b leaf formula expand a/b, a/c collapse a/b/d option(x) locate 'k'/2",
         zsql::kStatementTree,
         "Range Target From Fixed Leaf ExpandedItems ExpandedItems Where Option Locate Lang Latency"},
        {"ctree column 1 to 5 * from a.b order by x rpc(1)", zsql::kStatementCTree,
         "Range ColumnRange Target From Fixed ExpandedItems Where Order Option Lang Latency RPC"},
        {"minimap * from md.quote", zsql::kStatementMiniMap,
         "Range Target From Fixed KeyOffset Domain Where Latency"},
        {"qminimap top 5 a from t latency(3)", zsql::kStatementMiniMap, nullptr},
        {"show databases", zsql::kStatementShowDatabases, "Range Lang"},
        {"show TABLES * from md", zsql::kStatementShowTables, "Range Target From Lang"},
        {"show fields row 1 to 2 * from md.quote lang 'en'", zsql::kStatementShowFields,
         "Range Target From Lang"},
        {"show hierarchy szShowName from [md-sh2].quote expand ([md-sh2].quote/day), rd.SE lang 'zh-cn'",
         zsql::kStatementShowHierarchy, "Range Target From Lang"},
        {"update t fixed 'a' set x=1", zsql::kStatementUpdate, "Hierarchy Fixed Set"},
        {"update t fixed 'a' move 1 to 5", zsql::kStatementUpdateMove, "Hierarchy Fixed Move"},
        {"append u.t set a=b", zsql::kStatementAppend, "Hierarchy Fixed Set"},
        {"reflash u.t fixed 1 set a=b", zsql::kStatementReflash, "Hierarchy Fixed Set"},
        {"delete t set a=b;;;", zsql::kStatementDelete, "Hierarchy Fixed Set"},
        {"clear u.t", zsql::kStatementClear, "Hierarchy Fixed"},
        {"insert u.t fixed 'x' set a(1|2)=b,c=d to r", zsql::kStatementInsert, "Hierarchy Fixed Set To"},
        {"'abc' offset 3 in (1, 2)", zsql::kStatementConst, "Literal KeyOffset Domain"},
        {"42", zsql::kStatementConst, "Literal"},
    };
    for (const auto& c : cases) {
        Statement s = Parse(c.text);
        ASSERT_TRUE(s) << c.text << ": " << ParseError(c.text);
        EXPECT_EQ(zsql::splitter_statement_kind(s.get()), c.kind) << c.text;
        if (c.clauses) {
            EXPECT_EQ(Clauses(zsql::splitter_root(s.get())), c.clauses) << c.text;
        }
    }
}

// Precedence shows in the nesting: `not a = 1 and b in (1, 2) or c between 1 and 5` has OR at the
// top, AND under it and NOT closest to the comparison. Two negations on one LIKE cancel, so `not x
// not like 'a'` leaves a plain LIKE node.
TEST(ParserTest, ClauseSubtrees) {
    struct {
        const char* text;
        // Where holds both HisCondition and Condition, so the level asked for matters. A part that
        // names `_date` goes to HisCondition, the first of the two, even when it is written
        // second, as in `code='x', _date>20150101`.
        uint32_t clause;
        const char* shape;
    } cases[] = {
        {"select a b, c AS d, t.* from x.y", zsql::kNodeTarget,
         "Target(TargetItem(_, a, b), TargetItem(_, c, d), TargetItem(t, *, _))"},
        {"select * from a.b/.../c", zsql::kNodeFrom, "From(Hierarchy(a, b, ..., c))"},
        {"select * from userdb.user/RecentlyFunction, {table}", zsql::kNodeFrom,
         "From(Hierarchy(userdb, user, RecentlyFunction), Hierarchy(_, {table}))"},
        {"select * from md.quote/day(day, 1, forward) as q", zsql::kNodeFrom,
         "From(Hierarchy(md, quote, day, List(day, 1, forward), Alias(q)))"},
        {"select * from t where not a = 1 and b in (1, 2) or c between 1 and 5", zsql::kNodeWhere,
         "Where(HisCondition, Condition(OR(AND(NOT(=(Column(a), 1)), IN(Column(b), List(1, 2))), "
         "BETWEEN(Column(c), 1, 5))))"},
        {"select * from t where x not in (select code from t)", zsql::kNodeCondition,
         "Condition(NOT(IN(Column(x), Select(Range, Target(TargetItem(_, code, _)), From(Hierarchy(_, t)), "
         "Fixed, "
         "KeyOffset, Domain, Search, Collect, Where(HisCondition, Condition), Order, Lang, Option, "
         "Latency))))"},
        {"select * from t where not x not like 'a'", zsql::kNodeCondition, "Condition(LIKE(Column(x), 'a'))"},
        {"select * from t where not flag", zsql::kNodeCondition, "Condition(NOT(Column(flag)))"},
        {"select * from t where x = $$1", zsql::kNodeCondition, "Condition(=(Column(x), QueryIndex($$1)))"},
        {"select * from t where x = $1.close and y = $code", zsql::kNodeCondition,
         "Condition(AND(=(Column(x), Variable($1, close)), =(Column(y), Variable($code))))"},
        {"select * from t where t. = -15", zsql::kNodeCondition, "Condition(=(Column(t), -15))"},
        {"select * from t where _dates > 1", zsql::kNodeHisCondition, "HisCondition(>(Column(_dates), 1))"},
        {"select * from t where code='x', _date>20150101", zsql::kNodeWhere,
         "Where(HisCondition(>(Column(_date), 20150101)), Condition(=(Column(code), 'x')))"},
        {"select row start with code = '600000.SH' limit 5 * from t", zsql::kNodeRange,
         "Range(ROW, START, WITH, =(Column(code), '600000.SH'), LIMIT, 5)"},
        {"select row -1 to -279 * from t", zsql::kNodeRange, "Range(ROW, -1, TO, -279)"},
        {"select top 1 * from t", zsql::kNodeRange, "Range(TOP, 1)"},
        {"select row limit 3 * from t", zsql::kNodeRange, "Range(ROW, LIMIT, 3)"},
        {"select * from t offset 5 cycle", zsql::kNodeKeyOffset, "KeyOffset(5)"},
        {"select * from t fixed '{_UserID}'/$$2", zsql::kNodeFixed, "Fixed('{_UserID}', QueryIndex($$2))"},
        {"select * from t in $$3", zsql::kNodeDomain, "Domain(QueryIndex($$3))"},
        {"select * from t collect 'x' offset 3 in (1,2)", zsql::kNodeCollect,
         "Collect('x', KeyOffset(3), Domain(List(1, 2)))"},
        {"select * from t collect $$1", zsql::kNodeCollect, "Collect(QueryIndex($$1))"},
        {"select * from t option(limit_days = 30, strip_flags)", zsql::kNodeOption,
         "Option(OptionItem(limit_days, 30), OptionItem(strip_flags))"},
        {"select * from t option()", zsql::kNodeOption, "Option"},
        {"select * from t latency(5 S)", zsql::kNodeLatency, "Latency(5, S)"},
        {"update t set ZelkCode(327763|64)=ZelkCode, _rowLineFlag=Overline", zsql::kNodeSet,
         "Set(SetItem(ZelkCode(List(327763, 64)), ZelkCode), SetItem(_rowLineFlag, Overline))"},
        {"update t move SelectedRows to ListRow", zsql::kNodeMove, "Move(SelectedRows, ListRow)"},
        {"update t move a, b to c", zsql::kNodeMove, "Move(a, b, c)"},
        {"update t move (1, 2) to 5", zsql::kNodeMove, "Move(List(1, 2), 5)"},
        {"show hierarchy x from a.b expand (a.b/day, a.b/minute), rd.SE", zsql::kNodeFrom,
         "From(MultiHierarchy(Hierarchy(a, b), EXPAND, MultiHierarchy(Hierarchy(a, b, day)), "
         "MultiHierarchy(Hierarchy(a, b, minute))), MultiHierarchy(Hierarchy(rd, SE)))"},
        {"select * join a, b, c on a.x = b.x and b.y = c.y", zsql::kNodeOn,
         "On(AND(=(Column(a, x), Column(b, x)), =(Column(b, y), Column(c, y))))"},
    };
    for (const auto& c : cases) {
        Statement s = Parse(c.text);
        ASSERT_TRUE(s) << c.text << ": " << ParseError(c.text);
        // The wanted node may sit below the root's own children, as Condition does under Where,
        // and this call has to reach it there. With a nested SELECT the outer node is found first:
        // the row with `x not in (select code from t)` yields the outer condition.
        zsql::splitter_node* clause =
            zsql::splitter_find_clause(zsql::splitter_root(s.get()), c.clause, nullptr, 1);
        EXPECT_EQ(Shape(clause), c.shape) << c.text;
    }
    // CYCLE leaves no trace in the shape, which reads KeyOffset(5), so it is checked in the node's
    // value.
    Statement cycle = Parse("select * from t offset 5 cycle");
    EXPECT_EQ(
        zsql::splitter_find_clause(zsql::splitter_root(cycle.get()), zsql::kNodeKeyOffset, nullptr, 1)->value,
        zsql::kTokenCycle);
    // The separator of a list is kept in its value too. The shape shows `327763|64` with a comma,
    // yet the bar must survive for the printer to write it back.
    Statement set = Parse("update t set a(1|2)=b");
    EXPECT_EQ(zsql::splitter_find_clause(zsql::splitter_root(set.get()), zsql::kNodeList, nullptr, 1)->value,
              '|');
}

// WHERE takes one part without a date and one with: `a=1, b=2` has two of the first sort and
// fails, `_date>1, _DATE<5` two of the second, so the name is matched without regard to case. JOIN
// needs one equation fewer than it has tables: three tables with only `a.x = b.x` are a mismatch,
// while ClauseSubtrees accepts three tables with two equations.
TEST(ParserTest, ErrorTexts) {
    struct {
        const char* text;
        // Message without its source place, which ErrorTextNamesItsSourcePlace checks. The
        // comparison is exact, and the messages mix `Expect` with `expect`.
        const char* error;
    } cases[] = {
        {"drop table t", "Unexpected token"},
        {"show views * from md", "Unexpected token"},
        {"show tables from md", "Unexpected token"},
        {"update t fixed 'a'", "Unexpected token"},
        {"insert t fixed 'x' to r", "Unexpected token"},
        {"select * from t x", "Expect #kTokenEos"},
        {"select * from t;x", "Expect #kTokenEos"},
        {"((select * from t)", "Expect #')'"},
        {"(tree * from t)", "Expect #kTokenSelect"},
        {"select * from t where a in (select * from u where b in (select * from v where c in (select * from "
         "w "
         "where d in (select * from x where e in (select * from y where f in (select * from z where g in "
         "(select "
         "* from q where h in (select * from r where i in (select * from s where j in (select * from "
         "p)))))))))))",
         "Exceed subquery nested depth"},
        {"tree * from a.b where x in (select * from t collect (tree * from c.d))", "exceed nested query"},
        {"qselect * from t collect (tree * from a.b) where x in (select * from u collect (tree * from c.d))",
         "exceed nested query"},
        {"select * join a, b, c on a.x = b.x", "mismatch join eq with tables"},
        {"tree * from a.b expand all lang 'en' lang 'en'", "duplicate lang"},
        {"tree * from a.b latency(1) latency(2)", "duplicate latency"},
        {"tree * from a.b locate 1 locate 2", "duplicate locate"},
        {"tree * from a.b option() option()", "duplicate option"},
        {"tree * from a.b cache 'a' cache 'b'", "duplicate cache"},
        {"ctree * from a.b order by x order by y", "duplicate order"},
        {"select * where x", "expect #kTokenFrom"},
        {"select * from a.b/5", "Invalid table name"},
        {"select * from .../b", "Unexpected token"},
        {"select * from a.b/.../c/...", "Unexpected token"},
        {"select * from a.b as 5", "Invalid table alias"},
        {"select * from t where a between 1 5", "Expect #kTokenAnd"},
        {"select * from t where x in 5", "Expect #'('"},
        {"select * from t where (a = 1", "Expect #')'"},
        {"select * join a, b on a.x b.x", "Expect #'='"},
        {"select * from t where x = $1 close", "Expect #'.'"},
        {"select * from t where x = $1.5", "Expect #kTokenSymbol"},
        {"select * from t option(1)", "expect symbol"},
        {"select * from t option(a=)", "Unexpected token"},
        {"select * from t where a=1, b=2", "too many condition"},
        {"select * from t where _date>1, _DATE<5", "too many hiscondition"},
        {"select * from t where x in (select * from u where y in (select * from v offset 1))",
         "`offset in nested subquery"},
        {"select * from t offset x", "expect number after `offset"},
        {"select * from t collect (qselect a from b)", "Unexpected token"},
        {"select * from t where x in (qselect a from b)", "Unexpected token"},
        {"select * from t latency 5", "Expect #'('"},
        {"update t fixed 'a' move 1", "Expect #kTokenTo"},
        {"update t fixed 'a' move 1 5", "Expect #kTokenEos"},  // the later error replaces the earlier
        {"update t move (1 2 to 5", "Expect #')'"},
        {"append t fixed 'a'", "Expect #kTokenSet"},
        {"update t set a 1", "Expect #'='"},
        {"select * from t where x = -y", "Unexpected token"},
        {"select * from t where x = 'abc", "Unexpected token"},
        {"select * from t where x = \xe4\xb8\xad", "Unexpected token"},
    };
    // ParseError gives `<ok>` for text that parses, so a row that is accepted by surprise fails
    // here with a readable difference.
    for (const auto& c : cases) EXPECT_EQ(ParseError(c.text), c.error) << c.text;
}

// Some syntax errors are reported by the return code alone, so callers must test that code: a null
// error text does not mean that the parse succeeded. LANG and OPTION after SEARCH fail this way,
// though PrinterTest has RPC, CACHE and LATENCY accepted there.
TEST(ParserTest, FailuresWithoutErrorText) {
    const char* cases[] = {
        "tree rows x * from t",
        "select * from t search 5",
        "select * from t lang en",
        "select * from t cache 1",
        "select * from t latency(x)",
        "select * from t where t.a.b = 1",
        "select * from t order by 5",
        "select * from t order by a, 5",
        "select * from t collect 'x' offset 3",
        "select * from t search 'x' lang 'en'",
        "select * from t search 'x' option(a)",
        "select a as from t",
    };
    for (const char* text : cases) {
        Statement s(zsql::splitter_new());
        EXPECT_EQ(zsql::splitter_parse(s.get(), text), 1) << text;
        EXPECT_EQ(zsql::splitter_error_text(s.get()), nullptr) << text;
    }
}

// The raw text ends with the place that raised the error. regex_match has to cover the whole
// string, so nothing may follow the number; the number itself is left open, and the test still
// passes when that place moves.
TEST(ParserTest, ErrorTextNamesItsSourcePlace) {
    Statement s(zsql::splitter_new());
    ASSERT_EQ(zsql::splitter_parse(s.get(), "select * from t x"), 1);
    EXPECT_TRUE(std::regex_match(zsql::splitter_error_text(s.get()),
                                 std::regex("Expect #kTokenEos@CommandSplitter:[0-9]+")))
        << zsql::splitter_error_text(s.get());
}

// The limit counts levels below the outermost SELECT. OFFSET has a tighter one: ErrorTexts expects
// an OFFSET two levels down to be refused.
TEST(ParserTest, SelectNestingLimits) {
    // Nine SELECTs nested under the top level parse; a tenth is too deep. Side by side they do not add up.
    auto nested = [](int levels) {
        std::string text = "select * from t";
        std::string tail;
        // Closing brackets are collected in tail so that they balance at any depth. Two levels
        // give `select * from t where x in (select * from t where x in (select * from t))`.
        for (int i = 0; i < levels; ++i) {
            text += " where x in (select * from t";
            tail += ")";
        }
        return text + tail;
    };
    EXPECT_EQ(ParseError(nested(9)), "<ok>");
    EXPECT_EQ(ParseError(nested(10)), "Exceed subquery nested depth");
    std::string side =
        "select * from t where a in (select * from t where b in (select * from t)) and c in (select "
        "* from t where d in (select * from t))";
    EXPECT_EQ(ParseError(side), "<ok>");
    // OFFSET is allowed one nested level down, also after a nested TREE.
    EXPECT_EQ(ParseError("qselect * from t collect (tree * from a.b) where x in (select * from u offset 1)"),
              "<ok>");
}

// The bracket limit has to trigger before nesting uses up the stack, both in conditions and in
// hierarchy lists. Its exact value is not pinned: 100 brackets must pass and 100000 must not.
TEST(ParserTest, HostileNestingIsRefusedWithoutExhaustingTheStack) {
    std::string deep =
        "select * from t where " + std::string(100000, '(') + "a = 1" + std::string(100000, ')');
    EXPECT_EQ(ParseError(deep), "Exceed bracket nested depth");
    std::string show = "show hierarchy x from ";
    // These brackets are never closed, so the refusal has to come on the way in; a check made at
    // the closing bracket would not be reached.
    for (int i = 0; i < 100000; ++i) show += "a.b expand (";
    EXPECT_EQ(ParseError(show), "Exceed bracket nested depth");
    std::string fine = "select * from t where " + std::string(100, '(') + "a = 1" + std::string(100, ')');
    EXPECT_EQ(ParseError(fine), "<ok>");
}

// Whether a condition goes to HisCondition or Condition depends on a date name inside it. A nested
// SELECT has its own WHERE in the middle of the outer one, so its date must not mark the outer
// condition, and its lack of one must not unmark it. The two statements cover these two
// directions.
TEST(ParserTest, NestedSelectConditionsDoNotLeakTheDateFlag) {
    Statement outer = Parse("select * from t where x in (select a from u where _date > 1)");
    ASSERT_TRUE(outer);
    zsql::splitter_node* outer_where =
        zsql::splitter_find_clause(zsql::splitter_root(outer.get()), zsql::kNodeWhere, nullptr, 0);
    // The first child of Where is HisCondition, and the bare name means it is empty: `x in (...)`
    // went to Condition.
    EXPECT_EQ(Shape(outer_where->child), "HisCondition") << "the outer condition names no date";
    Statement history = Parse("select * from t where _date > 1 and x in (select a from u where b = 1)");
    ASSERT_TRUE(history);
    zsql::splitter_node* where =
        zsql::splitter_find_clause(zsql::splitter_root(history.get()), zsql::kNodeWhere, nullptr, 0);
    // AND joins the date test and the IN into one condition, so the whole of it belongs under
    // HisCondition, which must have a child.
    EXPECT_NE(where->child->child, nullptr) << "the history condition stays a history condition";
}

// The node type picks the rule, and the parsed clause becomes the root. The root need not have the
// type asked for: Condition with `_date>=1 and _date<=5` gives a HisCondition. The leading word is
// not checked for every type either: `whatever (1000)` passes as Latency, while Range insists on
// its keyword.
TEST(ParserTest, FragmentsParseOneClause) {
    struct {
        uint32_t type;
        const char* text;
        const char* shape;
    } cases[] = {
        {zsql::kNodeRange, "row 1 to 20", "Range(ROW, 1, TO, 20)"},
        {zsql::kNodeColumnRange, "column limit 4", "ColumnRange(COLUMN, LIMIT, 4)"},
        {zsql::kNodeTarget, "a, b.c", "Target(TargetItem(_, a, _), TargetItem(b, c, _))"},
        {zsql::kNodeHierarchy, "[BSNEWS].custom_news/.../content",
         "Hierarchy([BSNEWS], custom_news, ..., content)"},
        {zsql::kNodeCondition, "_date>=1 and _date<=5",
         "HisCondition(AND(>=(Column(_date), 1), <=(Column(_date), 5)))"},
        {zsql::kNodeLatency, "whatever (1000)", "Latency(1000)"},
        {zsql::kNodeExpandedItems, "expand a/b,a/c", "ExpandedItems(EXPAND, Path(a, b), Path(a, c))"},
        {zsql::kNodeSelect, "select a from b", nullptr},
        {zsql::kNodeUnion, "union a.t1, a.t2", "Union(Hierarchy(a, t1), Hierarchy(a, t2))"},
        {zsql::kNodeTo, "to ListRow", "To(ListRow)"},
        {zsql::kNodeOn, "on a.x = b.x", "On(=(Column(a, x), Column(b, x)))"},
        {zsql::kNodePath, "a/b/3", "Path(a, b, 3)"},
        {zsql::kNodeCache, "cache 'SHARED'", "Cache('SHARED')"},
        {zsql::kNodeSearch, "search 'x'", "Search('x')"},
        {zsql::kNodeMultiHierarchy, "a.b expand (a.b/c)",
         "MultiHierarchy(Hierarchy(a, b), EXPAND, MultiHierarchy(Hierarchy(a, b, c)))"},
    };
    for (const auto& c : cases) {
        Statement s(zsql::splitter_parse_fragment(c.type, c.text));
        ASSERT_TRUE(s) << c.text;
        // A fragment is no statement, so its kind is 0.
        EXPECT_EQ(zsql::splitter_statement_kind(s.get()), 0);
        if (c.shape) {
            EXPECT_EQ(Shape(zsql::splitter_root(s.get())), c.shape) << c.text;
        }
    }
    // Left-over input is refused: `row 1 to 20` parses in the table above, and the extra `x` makes
    // the result null.
    EXPECT_EQ(Statement(zsql::splitter_parse_fragment(zsql::kNodeRange, "row 1 to 20 x")), nullptr);
    EXPECT_EQ(Statement(zsql::splitter_parse_fragment(zsql::kNodeRange, "1 to 20")),
              nullptr);  // "Unreachable"
    EXPECT_EQ(Statement(zsql::splitter_parse_fragment(zsql::kNodeSearch, "lang 'x'")), nullptr);
    EXPECT_EQ(Statement(zsql::splitter_parse_fragment(zsql::kNodeMove, "move a b")), nullptr);
    EXPECT_EQ(Statement(zsql::splitter_parse_fragment(zsql::kNodeExpandedItems, "collapse all")), nullptr);

    Statement s(zsql::splitter_new());
    // On failure splitter_parse_fragment returns no statement to read an error from. ParseFragment
    // works on one the caller holds, so the text stays readable. This case comes first because the
    // later calls leave `Unreachable` in the same statement.
    EXPECT_EQ(zsql::ParseFragment(s.get(), zsql::kNodeExpandedItems, "x"), nullptr);
    EXPECT_EQ(zsql::splitter_error_text(s.get()), nullptr);
    EXPECT_EQ(zsql::ParseFragment(s.get(), zsql::kNodeRange, "5"), nullptr);
    EXPECT_EQ(ErrorMessage(s.get()), "Unreachable");
    EXPECT_EQ(zsql::ParseFragment(s.get(), zsql::kNodeColumnRange, "5"), nullptr);
    EXPECT_EQ(ErrorMessage(s.get()), "Unreachable");
}

// A number without a unit is in milliseconds, and `2 M` is 2 * 60000 = 120000. Units are
// case-sensitive: the small `s` is not taken as seconds and gives the largest int32_t instead of
// an error. Results that do not fit get the same ceiling: 100000 D would be 100000 * 86400000 =
// 8640000000000, far above 2147483647.
TEST(ParserTest, LatencyInMilliseconds) {
    struct {
        const char* text;
        int32_t ms;
    } cases[] = {
        {"latency(5 S)", 5000},
        {"latency(5)", 5},
        {"latency(5 s)", 2147483647},
        {"latency(800 MS)", 800},
        {"latency(2 M)", 120000},
        {"latency(1 H)", 3600000},
        {"latency(1 D)", 86400000},
        {"latency(100000 D)", 2147483647},
        {"latency(99999999999999999999)", 2147483647},
    };
    for (const auto& c : cases) {
        Statement s(zsql::splitter_parse_fragment(zsql::kNodeLatency, c.text));
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(zsql::latency_to_ms(zsql::splitter_root(s.get())), c.ms) << c.text;
    }
}

// One statement is parsed three times, with success, failure and success, to show that nothing
// survives from an earlier run. The failure in the middle leaves a message that the last parse
// must clear.
TEST(ParserTest, ReparsingResetsTheStatement) {
    Statement s(zsql::splitter_new());
    ASSERT_EQ(zsql::splitter_parse(s.get(), "select * from t where a = 1"), 0);
    ASSERT_EQ(zsql::splitter_parse(s.get(), "select x"), 1);
    EXPECT_EQ(ErrorMessage(s.get()), "expect #kTokenFrom");
    ASSERT_EQ(zsql::splitter_parse(s.get(), "clear db.t fixed 'k'"), 0);
    EXPECT_EQ(zsql::splitter_error_text(s.get()), nullptr);
    EXPECT_EQ(zsql::splitter_statement_kind(s.get()), zsql::kStatementClear);
    int length = 0;
    // The literal comes back with its quotes, so the length is 3 for one letter between two of
    // them.
    EXPECT_STREQ(zsql::splitter_fixed_literal(s.get(), &length), "'k'");
    EXPECT_EQ(length, 3);
}

// SHOW FIELDS falls in class 1, TREE in 3 and UPDATE in 0. The values are compared as plain
// numbers, so renumbering the classes breaks this test.
TEST(ParserTest, KindClasses) {
    zsql::splitter_kind_entry show{zsql::kStatementShowFields, "SHOW FIELDS"};
    zsql::splitter_kind_entry tree{zsql::kStatementTree, "TREE"};
    zsql::splitter_kind_entry update{zsql::kStatementUpdate, "UPDATE"};
    EXPECT_EQ(zsql::splitter_kind_class(&show), 1);
    EXPECT_EQ(zsql::splitter_kind_class(&tree), 3);
    EXPECT_EQ(zsql::splitter_kind_class(&update), 0);
}

}  // namespace
