/*
 * Turns parsed statements back into text and compares it with exact strings. Print parses and
 * prints in one call, in the normal form with 0 or the server form with 1. Other tests keep the
 * Statement in order to ask for a single clause, to compare trees after a second parse, or to
 * print with a resolver that replaces references such as $$0 by other statements.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ZsqlTestUtil.h"
#include "zsql/splitter.h"

namespace {

using namespace zsql_test;

// The server form drops LATENCY and the row window of the outermost statement but keeps COLUMN 3
// TO 4. It also cuts `LIMIT_DAYS=30` down to `limit_days`, in small letters. In both forms an
// empty OPTION() or RPC() vanishes, and so do brackets that precedence makes needless: `(a=1 and
// b=2) or c=3` loses them, `a=1 and (b=2 or c=3)` does not.
TEST(PrinterTest, NormalAndServerForms) {
    struct {
        const char* text;
        // Compared character by character, uneven spots included: MOVE writes a small `to` where
        // INSERT writes TO, and SET puts no spaces around `=` while WHERE does.
        const char* normal;
        const char* server;  // NULL: same as normal
    } cases[] = {
        {"QSELECT name, match FROM md.quote COLLECT ('600000.SH') WHERE _date > 19000101 ORDER BY Volume "
         "DESC "
         "LATENCY(50)",
         "QSELECT name, match FROM md.quote COLLECT ('600000.SH') WHERE _date > 19000101 ORDER BY Volume "
         "DESC "
         "LATENCY(50)",
         "QSELECT name, match FROM md.quote COLLECT ('600000.SH') WHERE _date > 19000101 ORDER BY Volume "
         "DESC"},
        {"select * from md.quote where code='x' latency(50)",
         "SELECT * FROM md.quote WHERE code = 'x' LATENCY(50)", "SELECT * FROM md.quote WHERE code = 'x'"},
        {"select row 1 to 20 a,b from t", "SELECT ROW 1 TO 20 a, b FROM t", "SELECT a, b FROM t"},
        {"tree * from a.b expand all", "TREE * FROM a.b EXPAND ALL", nullptr},
        {"update t fixed 'a'/'b' move (1,2) to 5", "UPDATE t FIXED 'a'/'b' MOVE (1, 2) to 5", nullptr},
        {"update t move a, b to c", "UPDATE t MOVE a, b to c", nullptr},
        {"insert u.t fixed 'x' set a(1|2)=b,c=d to r", "INSERT u.t FIXED 'x' SET a(1|2)=b,c=d TO r", nullptr},
        {"select * from t where a=1 and (b=2 or c=3)", "SELECT * FROM t WHERE a = 1 AND (b = 2 OR c = 3)",
         nullptr},
        {"select * from t where (a=1 and b=2) or c=3", "SELECT * FROM t WHERE a = 1 AND b = 2 OR c = 3",
         nullptr},
        {"select * from t option()", "SELECT * FROM t", nullptr},
        {"select * from t rpc()", "SELECT * FROM t", nullptr},
        {"select * from t option(limit_days=30)", "SELECT * FROM t OPTION(limit_days = 30)",
         "SELECT * FROM t OPTION(limit_days)"},
        {"select * from t option(LIMIT_DAYS=30, a)", "SELECT * FROM t OPTION(LIMIT_DAYS = 30, a)",
         "SELECT * FROM t OPTION(limit_days, a)"},
        {"show hierarchy szShowName from [md-sh2].quote expand ([md-sh2].quote/day), rd.SE lang 'zh-cn'",
         "SHOW HIERARCHY szShowName FROM [md-sh2].quote EXPAND ([md-sh2].quote/day), rd.SE LANG 'zh-cn'",
         nullptr},
        {"show databases", "SHOW DATABASES", nullptr},
        {"'abc' offset 3 in (1, 2)", "'abc' OFFSET 3 IN (1, 2)", nullptr},
        {"select * from t where x not in (select code from u) and y in $$2",
         "SELECT * FROM t WHERE NOT x IN (SELECT code FROM u) AND y IN $$2", nullptr},
        {"select * from t where not x not like 'a%'", "SELECT * FROM t WHERE x LIKE 'a%'", nullptr},
        {"select * from t where c between -1 and 5 and d <> 2 and e !< 3",
         "SELECT * FROM t WHERE c BETWEEN -1 AND 5 AND d <> 2 AND e !< 3", nullptr},
        {"select t.a as x, b y from db.t as q, u", "SELECT t.a AS x, b AS y FROM db.t AS q, u", nullptr},
        {"select * from md.quote/day(day, 1, forward)", "SELECT * FROM md.quote/day(day, 1, forward)",
         nullptr},
        {"select * from t collect 'x' offset 3 cycle in (1,2)",
         "SELECT * FROM t COLLECT 'x' OFFSET 3 CYCLE IN (1, 2)", nullptr},
        {"select * from t collect $$1 where x = $1.close", "SELECT * FROM t COLLECT $$1 WHERE x = $1.close",
         nullptr},
        {"qselect * from t collect (tree * from a.b expand a/b,a/c collapse a/b/d)",
         "QSELECT * FROM t COLLECT (TREE * FROM a.b EXPAND a/b,a/c COLLAPSE a/b/d)", nullptr},
        {"select * join a, b on a.x = b.x", "SELECT * JOIN a, b ON a.x = b.x", nullptr},
        {"select * union a.t1, a.t2 union_collect (1)", "SELECT * UNION a.t1, a.t2 UNION_COLLECT (1)",
         nullptr},
        {"select row start with code = 'x' limit 5 * from t",
         "SELECT ROW START WITH code = 'x' LIMIT 5 * FROM t", "SELECT * FROM t"},
        {"select * from t fixed 1 offset -2 in $$4 search 'k' rpc(a, 2) cache 'SHARED' latency(1 S)",
         "SELECT * FROM t FIXED 1 OFFSET -2 IN $$4 SEARCH 'k' RPC(a, 2) CACHE 'SHARED' LATENCY(1 S)",
         "SELECT * FROM t FIXED 1 OFFSET -2 IN $$4 SEARCH 'k' RPC(a, 2) CACHE 'SHARED'"},
        {"tree rows 5 * from a.b leaf formula locate 'x'/1",
         "TREE ROWS 5 * FROM a.b LEAF formula LOCATE 'x'/1", "TREE * FROM a.b LEAF formula LOCATE 'x'/1"},
        {"ctree row 1 to 2 column 3 to 4 * from a.b option(x) rpc(1)",
         "CTREE ROW 1 TO 2 COLUMN 3 TO 4 * FROM a.b OPTION(x) RPC(1)",
         "CTREE COLUMN 3 TO 4 * FROM a.b OPTION(x) RPC(1)"},
        {"qminimap * from t latency(5)", "QMINIMAP * FROM t LATENCY(5)", "QMINIMAP * FROM t"},
        {"delete t set a=b;;;", "DELETE t SET a=b", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Print(c.text, 0), c.normal) << c.text;
        EXPECT_EQ(Print(c.text, 1), c.server ? c.server : c.normal) << c.text;
    }
}

// Brackets that the tree needs to keep its meaning when the text is parsed again.
TEST(PrinterTest, CompoundOperandsKeepTheirBrackets) {
    struct {
        const char* text;
        // Without brackets, `not (a = 1 and b = 2)` would be read as NOT over `a = 1` alone,
        // joined by AND to `b = 2`. In `not (a = 1)` they can go, since NOT takes the whole
        // comparison anyway.
        const char* printed;
    } cases[] = {
        {"select * from t where not (a = 1 and b = 2)", "SELECT * FROM t WHERE NOT (a = 1 AND b = 2)"},
        {"select * from t where not (a = 1 or b = 2)", "SELECT * FROM t WHERE NOT (a = 1 OR b = 2)"},
        {"select * from t where not (a = 1)", "SELECT * FROM t WHERE NOT a = 1"},
        {"select * from t where (a = 1) = 2", "SELECT * FROM t WHERE (a = 1) = 2"},
        {"select * from t where x between (a or b) and 5", "SELECT * FROM t WHERE x BETWEEN (a OR b) AND 5"},
        {"select row start with (a = 1 or b = 2) limit 5 * from t",
         "SELECT ROW START WITH (a = 1 OR b = 2) LIMIT 5 * FROM t"},
    };
    for (const auto& c : cases) {
        const std::string printed = Print(c.text);
        EXPECT_EQ(printed, c.printed) << c.text;
        Statement original = Parse(c.text);
        // The exact text shows where the brackets stand; equal trees after this second parse show
        // that the meaning is kept.
        Statement again = Parse(printed);
        ASSERT_TRUE(again) << printed;
        EXPECT_TRUE(zsql::node_equal(zsql::splitter_root(original.get()), zsql::splitter_root(again.get())))
            << c.text;
    }
}

// A clause with no content gives an empty string, not null, even Set on a SELECT. Outer brackets
// go along with the keyword, so IN `(1,2)` becomes `1, 2`; a List asked for directly keeps them
// and has no space after the comma.
TEST(PrinterTest, ClauseTextsWithoutKeywords) {
    struct {
        const char* text;
        uint32_t type;
        const char* body;
    } cases[] = {
        {"select * from t in (1,2)", zsql::kNodeDomain, "1, 2"},
        {"select * from t fixed 'a'/'b'", zsql::kNodeFixed, "'a'/'b'"},
        {"select * from t", zsql::kNodeFixed, ""},
        {"select * from t", zsql::kNodeSet, ""},
        {"select row 1 to 20 * from t", zsql::kNodeRange, "ROW 1 TO 20"},
        {"select * from t where _date > 1, code = 'x'", zsql::kNodeCondition, "code = 'x'"},
        {"select * from t where _date > 1, code = 'x'", zsql::kNodeHisCondition, "_date > 1"},
        {"select * from t where _date > 1, code = 'x'", zsql::kNodeWhere, "_date > 1, code = 'x'"},
        {"select * from t order by a desc, b", zsql::kNodeOrder, "a DESC, b"},
        {"select * from t latency(5 S)", zsql::kNodeLatency, "5 S"},
        {"select * from t option(a = 1, b)", zsql::kNodeOption, "a = 1, b"},
        {"select * from t offset 3 cycle", zsql::kNodeKeyOffset, "3 CYCLE"},
        {"select * from t collect (select a from b)", zsql::kNodeCollect, "SELECT a FROM b"},
        {"select * from t collect (1, 2)", zsql::kNodeCollect, "1, 2"},
        {"select * from t lang 'en'", zsql::kNodeLang, "'en'"},
        {"select * from a.b, c", zsql::kNodeFrom, "a.b, c"},
        {"update t set a=1,b=2", zsql::kNodeSet, "a=1,b=2"},
        {"update t move a to b", zsql::kNodeMove, "a to b"},
        {"insert t set a=1 to r", zsql::kNodeTo, "r"},
        {"select * from t search 'x'", zsql::kNodeSearch, ""},
        {"select * from t where x in (1, 2)", zsql::kNodeList, "(1,2)"},
        {"select a, b c from t", zsql::kNodeTarget, "a, b AS c"},
        {"select * from db.t", zsql::kNodeHierarchy, "db.t"},
    };
    for (const auto& c : cases) {
        Statement s = Parse(c.text);
        ASSERT_TRUE(s) << c.text;
        // The caller owns this buffer and has to release it with free.
        char* body = zsql::splitter_clause_text(s.get(), c.type);
        ASSERT_NE(body, nullptr);
        EXPECT_STREQ(body, c.body) << c.text;
        std::free(body);
    }
}

// The list must not be cut off at a buffer size. A thousand quoted codes of 11 characters and 999
// separators of two make 12998 characters.
TEST(PrinterTest, LongStatementsComeOutWhole) {
    std::string text = "select * from t where code in (";
    for (int i = 0; i < 1000; ++i) text += (i ? ", '" : "'") + std::to_string(600000 + i) + ".SH'";
    text += ")";
    const std::string printed = Print(text);
    EXPECT_GT(printed.size(), 4096u);
    // The last 14 characters are a separator (2), the last quoted code (11) and the closing
    // bracket (1), so a lost ending shows.
    EXPECT_EQ(printed.substr(printed.size() - 14), ", '600999.SH')");
    EXPECT_EQ(Print(printed), printed);
}

// Null and empty text differ in meaning: null stands for no statement or a failed parse, the empty
// string for a fragment that parsed but is no whole statement.
TEST(PrinterTest, FailedAndFragmentStatements) {
    EXPECT_EQ(zsql::splitter_to_text(nullptr, 0), nullptr);
    Statement fragment(zsql::splitter_parse_fragment(zsql::kNodeOrder, "order by a"));
    ASSERT_TRUE(fragment);
    ASSERT_NE(zsql::splitter_to_text(fragment.get(), 0), nullptr);
    EXPECT_STREQ(zsql::splitter_to_text(fragment.get(), 0), "");

    Statement failed(zsql::splitter_new());
    zsql::splitter_parse(failed.get(), "update t move a 5");
    // The missing TO makes the parse fail, yet a root is left behind, so a non-null root is no
    // proof of success.
    EXPECT_NE(zsql::splitter_root(failed.get()), nullptr);
    EXPECT_EQ(zsql::splitter_to_text(failed.get(), 0), nullptr);
}

// Called by the printer with the table from the options as data and the number after $$ as index.
// Null tells the printer to keep the reference as written. The bound of 2 must match the table in
// the test below, or the access runs past its end.
zsql::splitter_s* ResolveFromArray(void* data, int index) {
    auto* statements = static_cast<zsql::splitter_s**>(data);
    return index >= 0 && index < 2 ? statements[index] : nullptr;
}

TEST(PrinterTest, ResolverInlinesReferencedStatements) {
    Statement sub = Parse("select row 1 to 5 code from md.list");
    Statement constant = Parse("'600000.SH'");
    Statement main = Parse("select * from md.quote fixed $$1 collect $$0 where x = $$9");
    ASSERT_TRUE(sub && constant && main);
    // Holds plain pointers, so sub and constant must outlive the printing. Index 0 is the
    // sub-statement and index 1 the constant.
    zsql::splitter_s* table[2] = {sub.get(), constant.get()};
    // In order: the statement, 1 for the server form, the resolver, the data handed to it and the
    // starting depth, where 0 stands for the outermost level.
    zsql::splitter_print_options options{main.get(), 1, ResolveFromArray, table, 0};
    // The sub-statement keeps its row window (it is printed one level down); a constant has no brackets;
    // an index the resolver does not know stays as written.
    EXPECT_STREQ(zsql::splitter_to_text_with(&options),
                 "SELECT * FROM md.quote FIXED '600000.SH' COLLECT (SELECT ROW 1 TO 5 code FROM md.list) "
                 "WHERE x = $$9");
    // Printing must bring the depth back to 0, or another print with the same options would treat
    // the outermost statement as a nested one.
    EXPECT_EQ(options.depth, 0);
    // Without a resolver the references are still there, so inlining did not change the tree.
    EXPECT_STREQ(zsql::splitter_to_text(main.get(), 1),
                 "SELECT * FROM md.quote FIXED $$1 COLLECT $$0 WHERE x = $$9");
}

zsql::splitter_s* ResolveToItself(void* data, int) {
    return static_cast<zsql::splitter_s*>(data);
}

// Each expansion of $$0 contains $$0 again, so the printer has to stop at some depth, leave the
// innermost reference as written and still return text.
TEST(PrinterTest, SelfReferringResolverStops) {
    Statement s = Parse("select * from t collect $$0");
    zsql::splitter_print_options options{s.get(), 1, ResolveToItself, s.get(), 0};
    const char* text = zsql::splitter_to_text_with(&options);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("COLLECT $$0"), std::string::npos);
}

TEST(PrinterTest, TreeDump) {
    Statement s = Parse("select a from t where x = 1");
    testing::internal::CaptureStdout();
    zsql::splitter_print_tree(s.get());
    zsql::splitter_print_tree(nullptr);
    // Ends the capture before the checks run, so that their failure messages reach the real
    // output.
    const std::string out = testing::internal::GetCapturedStdout();
    // Each level is indented by two spaces more. The first Literal is empty because `a` has no
    // table in front of it.
    EXPECT_NE(
        out.find("<Select>\n  <Range>\n  <Target>\n    <TargetItem>\n      <Literal> \n      <Literal> a\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("<BinaryExpr> =\n"), std::string::npos);
    EXPECT_NE(out.find("ERROR: <NULL>\n"), std::string::npos);
}

}  // namespace
