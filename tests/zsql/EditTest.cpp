// Clause editing: setters and getters print back as expected, failures leave statements usable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ZsqlTestUtil.h"
#include "zsql/splitter.h"

using zsql_test::Parse;
using zsql_test::Shape;
using zsql_test::Statement;

namespace {

std::string SplitText(zsql::splitter_s* s) {
    const char* t = zsql::splitter_to_text(s, 0);
    return t ? t : "<NULL>";
}

// Frees the string it is given, so it is only for getters that hand over heap memory: the range,
// where and history texts in these tests. The to, fixed, set and move texts are compared in place
// and must not come through here.
std::string Take(char* heap) {
    std::string out = heap ? heap : "<NULL>";
    std::free(heap);
    return out;
}

using Setter = int (*)(zsql::splitter_s*, const char*);

// One edit: parse statement, call set with text, then compare the return value and the whole
// printed statement. Printing all of it shows that the clauses around the edit stay as they were.
struct SetterCase {
    const char* name;
    Setter set;
    const char* statement;
    // Usually the clause body without its keyword, but range and column texts include ROW or
    // COLUMN. Null asks for removal, which the range and latency rows grant and the set row
    // refuses.
    const char* text;
    int result;
    const char* printed;
};

// Its _date condition sits in the history slot, not the plain one: set_his_condition replaces it,
// while set_where adds price > 5 beside it. FIXED and LATENCY around it show where a new clause is
// inserted, for example ORDER BY before LATENCY.
const char* kSelect = "select * from md.quote fixed 'a' where _date > 1 latency(50)";

// A row with result 0 expects the starting statement back in printed form. The reasons to refuse
// include a statement that has no such clause, a text that doesn't parse, and something left over
// after a valid part.
const SetterCase kSetterCases[] = {
    {"range", zsql::splitter_set_range, kSelect, "row 1 to 20", 1,
     "SELECT ROW 1 TO 20 * FROM md.quote FIXED 'a' WHERE _date > 1 LATENCY(50)"},
    {"range null", zsql::splitter_set_range, "select row 1 to 5 * from t", nullptr, 1, "SELECT * FROM t"},
    {"columns", zsql::splitter_set_column_range, "ctree * from a.b", "column 3 to 9", 1,
     "CTREE COLUMN 3 TO 9 * FROM a.b"},
    {"target", zsql::splitter_set_target, kSelect, "code, name", 1,
     "SELECT code, name FROM md.quote FIXED 'a' WHERE _date > 1 LATENCY(50)"},
    {"fixed", zsql::splitter_set_fixed, kSelect, "'b'/'c'", 1,
     "SELECT * FROM md.quote FIXED 'b'/'c' WHERE _date > 1 LATENCY(50)"},
    {"domain", zsql::splitter_set_domain, kSelect, "1, 2", 1,
     "SELECT * FROM md.quote FIXED 'a' IN (1, 2) WHERE _date > 1 LATENCY(50)"},
    {"order", zsql::splitter_set_order, kSelect, "x desc, y", 1,
     "SELECT * FROM md.quote FIXED 'a' WHERE _date > 1 ORDER BY x DESC, y LATENCY(50)"},
    {"history", zsql::splitter_set_his_condition, kSelect, "_date>=3 and _date<=4", 1,
     "SELECT * FROM md.quote FIXED 'a' WHERE _date >= 3 AND _date <= 4 LATENCY(50)"},
    {"where", zsql::splitter_set_where, kSelect, "price > 5", 1,
     "SELECT * FROM md.quote FIXED 'a' WHERE _date > 1, price > 5 LATENCY(50)"},
    {"latency", zsql::splitter_set_latency, kSelect, "3 S", 1,
     "SELECT * FROM md.quote FIXED 'a' WHERE _date > 1 LATENCY(3 S)"},
    {"latency null", zsql::splitter_set_latency, kSelect, nullptr, 1,
     "SELECT * FROM md.quote FIXED 'a' WHERE _date > 1"},
    {"lang", zsql::splitter_set_lang, kSelect, "'en'", 1,
     "SELECT * FROM md.quote FIXED 'a' WHERE _date > 1 LATENCY(50) LANG 'en'"},
    {"search", zsql::splitter_set_search, "select * from t", "'bank'", 1, "SELECT * FROM t SEARCH 'bank'"},
    {"search bad", zsql::splitter_set_search, "select * from t", "bank", 0, "SELECT * FROM t"},
    {"from", zsql::splitter_set_from, kSelect, "md.kline", 1,
     "SELECT * FROM md.kline FIXED 'a' WHERE _date > 1 LATENCY(50)"},
    {"from union", zsql::splitter_set_from, "select * union a.b, a.c", "x.y", 1, "SELECT * UNION x.y"},
    {"from none", zsql::splitter_set_from, "update t set a=b", "x.y", 0, "UPDATE t SET a=b"},
    {"set", zsql::splitter_set_set, "update t fixed 'k' set a=b", "c=d, e=5", 1,
     "UPDATE t FIXED 'k' SET c=d,e=5"},
    {"set null", zsql::splitter_set_set, "update t set a=b", nullptr, 0, "UPDATE t SET a=b"},
    {"move", zsql::splitter_set_move, "update t move 1 to 5", "(1, 2) to 7", 1, "UPDATE t MOVE (1, 2) to 7"},
    {"to", zsql::splitter_set_to, "insert u.t set a=b to x", "y", 1, "INSERT u.t SET a=b TO y"},
    {"hierarchy", zsql::splitter_set_hierarchy, "clear u.t fixed 'k'", "u.z", 1, "CLEAR u.z FIXED 'k'"},
    {"multi", zsql::splitter_set_multi_hierarchy, "show tables * from a.b, c.d", "x.y expand", 1,
     "SHOW TABLES * FROM x.y EXPAND"},
    {"absent clause", zsql::splitter_set_set, kSelect, "a=b", 0,
     "SELECT * FROM md.quote FIXED 'a' WHERE _date > 1 LATENCY(50)"},
    {"bad text", zsql::splitter_set_range, kSelect, "row 1 to", 0,
     "SELECT * FROM md.quote FIXED 'a' WHERE _date > 1 LATENCY(50)"},
    {"trailing text", zsql::splitter_set_latency, kSelect, "5) garbage (", 0,
     "SELECT * FROM md.quote FIXED 'a' WHERE _date > 1 LATENCY(50)"},
};

TEST(EditTest, SettersPrintTheEditedStatement) {
    for (const SetterCase& c : kSetterCases) {
        SCOPED_TRACE(c.name);
        Statement s = Parse(c.statement);
        ASSERT_TRUE(s);
        EXPECT_EQ(c.set(s.get(), c.text), c.result);
        // A refused text leaves the statement printable.
        EXPECT_EQ(SplitText(s.get()), c.printed);
    }
}

TEST(EditTest, NumericAndStructuralSetters) {
    Statement s = Parse("select * from md.quote fixed 'a' offset 3 in (1, 2)");
    EXPECT_EQ(zsql::splitter_get_offset(s.get()), 3);
    EXPECT_EQ(zsql::splitter_set_offset(s.get(), -7), 1);
    EXPECT_EQ(zsql::splitter_get_offset(s.get()), -7);
    // One call removes both OFFSET and IN. The getter then gives 0, so a result of 0 doesn't tell
    // a missing offset from a zero one.
    EXPECT_EQ(zsql::splitter_clear_offset_domain(s.get()), 1);
    EXPECT_EQ(SplitText(s.get()), "SELECT * FROM md.quote FIXED 'a'");
    EXPECT_EQ(zsql::splitter_get_offset(s.get()), 0);

    // NULL removes FIXED altogether; a second removal finds nothing.
    EXPECT_EQ(zsql::splitter_set_fixed(s.get(), nullptr), 1);
    EXPECT_EQ(zsql::splitter_get_fixed(s.get()), nullptr);
    EXPECT_EQ(zsql::splitter_set_fixed(s.get(), nullptr), 0);
    EXPECT_EQ(zsql::splitter_set_fixed(s.get(), "'b'"), 0);

    // An empty range prints nothing and reads back as "".
    Statement r = Parse("select row 1 to 5 * from t");
    EXPECT_EQ(Take(zsql::splitter_get_range(r.get())), "ROW 1 TO 5");
    EXPECT_EQ(zsql::splitter_set_range(r.get(), nullptr), 1);
    // Unlike FIXED, a cleared range is still readable: null from the getter would have come out of
    // Take as "<NULL>".
    EXPECT_EQ(Take(zsql::splitter_get_range(r.get())), "");
}

TEST(EditTest, ConditionSlotsKeepTheirTypes) {
    Statement s = Parse("select * from t where a = 1");
    // A date condition handed to the plain setter stays in the plain slot, so the slot can be set again.
    EXPECT_EQ(zsql::splitter_set_where(s.get(), "_date = 5"), 1);
    // This has to replace _date = 5, which is why the final text has one _date condition, the
    // history one, printed first and joined by a comma.
    EXPECT_EQ(zsql::splitter_set_where(s.get(), "b = 2"), 1);
    EXPECT_EQ(zsql::splitter_set_his_condition(s.get(), "_date = 6"), 1);
    EXPECT_EQ(SplitText(s.get()), "SELECT * FROM t WHERE _date = 6, b = 2");
    EXPECT_EQ(Take(zsql::splitter_get_where_text(s.get())), "b = 2");
    EXPECT_EQ(Take(zsql::splitter_get_his_condition_text(s.get())), "_date = 6");
}

TEST(EditTest, FailedSetterKeepsThePreviousErrorState) {
    Statement s = Parse("select * from t latency(5)");
    EXPECT_EQ(zsql::splitter_set_latency(s.get(), "x"), 0);
    EXPECT_EQ(zsql::splitter_error_text(s.get()), nullptr);
    EXPECT_EQ(SplitText(s.get()), "SELECT * FROM t LATENCY(5)");
    EXPECT_EQ(zsql::splitter_set_latency(s.get(), "7"), 1);
    // The setter wraps its argument in the clause and parses the result, and that becomes the
    // source text. By the same path "5) garbage (" in the table turns into LATENCY (5) garbage (),
    // a valid clause with leftovers, which has to be refused.
    EXPECT_STREQ(zsql::splitter_source_text(s.get()), "LATENCY (7)");
}

TEST(EditTest, ExpandGroupsOfTrees) {
    Statement t = Parse("tree * from a.b where x = 1");
    EXPECT_EQ(zsql::splitter_set_expand(t.get(), "a/b"), 1);
    EXPECT_EQ(zsql::splitter_set_collapse(t.get(), "a/c, d"), 1);
    EXPECT_EQ(SplitText(t.get()), "TREE * FROM a.b EXPAND a/b COLLAPSE a/c,d WHERE x = 1");
    // Null doesn't clear the groups, as it would a range; clear_expand does that, and it drops
    // COLLAPSE along with EXPAND.
    EXPECT_EQ(zsql::splitter_set_expand(t.get(), nullptr), 0);
    EXPECT_EQ(zsql::splitter_set_expand(t.get(), "("), 0);
    EXPECT_EQ(zsql::splitter_clear_expand(t.get()), 1);
    EXPECT_EQ(SplitText(t.get()), "TREE * FROM a.b WHERE x = 1");
    // After clearing, a tree still has an expand list, only an empty one. A statement that isn't a
    // tree gives null instead, as the last check shows.
    EXPECT_EQ(Shape(zsql::splitter_get_expand(t.get())), "ExpandedItems");

    // This QSELECT counts as a tree through the TREE inside its COLLECT, so EXPAND lands within
    // those brackets, before the outer WHERE.
    Statement nested = Parse("qselect * from md.quote collect (tree * from a.b) where _date = 1");
    EXPECT_EQ(zsql::splitter_is_tree(nested.get()), 1);
    EXPECT_EQ(zsql::splitter_set_expand(nested.get(), "all"), 1);
    EXPECT_EQ(SplitText(nested.get()),
              "QSELECT * FROM md.quote COLLECT (TREE * FROM a.b EXPAND ALL) WHERE _date = 1");

    Statement select = Parse("select * from t");
    EXPECT_EQ(zsql::splitter_is_tree(select.get()), 0);
    EXPECT_EQ(zsql::splitter_set_expand(select.get(), "a"), 0);
    EXPECT_EQ(zsql::splitter_get_expand(select.get()), nullptr);
}

TEST(EditTest, HierarchyItems) {
    Statement s = Parse("show hierarchy n from db.a expand (db.a/day, db.a/min), rd.SE");
    // The lookups below start from this node and reach nested items such as db.a/min. It is used
    // again after each edit, so an edit mustn't replace it.
    zsql::splitter_node* first = zsql::splitter_get_multi_hierarchy(s.get());
    const std::string before = SplitText(s.get());
    EXPECT_EQ(zsql::splitter_hierarchy_is_expanded(s.get(), first, "db.a"), 1);
    EXPECT_EQ(zsql::splitter_hierarchy_is_expanded(s.get(), first, "db.a/min"), 0);
    EXPECT_EQ(zsql::splitter_toggle_hierarchy(s.get(), first, "db.a/min"), 1);
    // Names match without regard to case. Toggling a second time must bring back the exact text.
    EXPECT_EQ(zsql::splitter_hierarchy_is_expanded(s.get(), first, "DB.A/MIN"), 1);
    EXPECT_EQ(zsql::splitter_toggle_hierarchy(s.get(), first, "db.a/min"), 1);
    EXPECT_EQ(SplitText(s.get()), before);
    // The EXPAND goes before the nested list.
    EXPECT_EQ(zsql::splitter_collapse_hierarchy(s.get(), first, "db.a"), 1);
    EXPECT_EQ(zsql::splitter_expand_hierarchy(s.get(), first, "db.a"), 1);
    EXPECT_EQ(zsql::splitter_expand_hierarchy(s.get(), first, "db.a"), 1);
    EXPECT_EQ(SplitText(s.get()), before);
    EXPECT_EQ(zsql::splitter_toggle_hierarchy(s.get(), first, "db.zz"), 0);

    Statement tables = Parse("show tables * from db.a");
    EXPECT_EQ(zsql::splitter_find_hierarchy_item(tables.get(),
                                                 zsql::splitter_get_multi_hierarchy(tables.get()), "db.a"),
              nullptr);
}

TEST(EditTest, NamesAndUnquoting) {
    Statement s = Parse("select * from [db].[t] where a = 1");
    // Quotes come off only in matching pairs, and layer by layer: ['"q"'] loses the brackets, then
    // the single quotes, then the double ones, and leaves q. An opening mark without its partner,
    // as in 'a or 'a], leaves the text as it is.
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"''", ""}, {"'a'", "a"},       {"[db]", "db"}, {"'a", "'a"},
                 {"x", "x"}, {"['\"q\"']", "q"}, {"'a]", "'a]"}};
    for (const auto& c : cases) EXPECT_STREQ(zsql::splitter_unquote(s.get(), c.in), c.out) << c.in;
    EXPECT_EQ(zsql::splitter_unquote(s.get(), nullptr), nullptr);

    EXPECT_STREQ(zsql::splitter_table_name(s.get()), "db.t");
    // A one-part name such as t gives null, just like a statement without a table. A union answers
    // with its first table.
    const char* names[][2] = {
        {"show databases", nullptr},
        {"'5' offset 1", nullptr},
        {"show tables * from md.quote", "md.quote"},
        {"update u.w fixed 'k' set a=b", "u.w"},
        {"select * union a.b, a.c", "a.b"},
        {"select * from t", nullptr},
    };
    for (const auto& n : names) {
        Statement st = Parse(n[0]);
        ASSERT_TRUE(st) << n[0];
        const char* got = zsql::splitter_table_name(st.get());
        if (n[1] == nullptr) {
            EXPECT_EQ(got, nullptr) << n[0];
        } else {
            EXPECT_STREQ(got, n[1]) << n[0];
        }
    }
    EXPECT_EQ(zsql::splitter_table_name(nullptr), nullptr);
}

TEST(EditTest, TargetItemsAndOptions) {
    Statement s = Parse("select t.code, name as n, * from md.quote option(a, limit_days = 30)");
    zsql::splitter_node* target = zsql::splitter_get_target(s.get());
    EXPECT_EQ(zsql::target_has_star(target), 1);
    // 0 is a valid index, so -1 means not found. A bare code matches t.code and name matches name
    // as n, but a qualifier or alias that is given must agree, so x.code and name as m find
    // nothing.
    EXPECT_EQ(zsql::splitter_find_target_item(s.get(), target, "NAME"), 1);
    EXPECT_EQ(zsql::splitter_find_target_item(s.get(), target, "code"), 0);
    EXPECT_EQ(zsql::splitter_find_target_item(s.get(), target, "x.code"), -1);
    EXPECT_EQ(zsql::splitter_find_target_item(s.get(), target, "name as m"), -1);
    EXPECT_EQ(zsql::splitter_find_target_item(s.get(), target, "("), -1);
    EXPECT_STREQ(zsql::target_item_qualifier(zsql::splitter_item_at(target, 0)), "t");
    EXPECT_STREQ(zsql::target_item_alias(zsql::splitter_item_at(target, 1)), "n");

    // The swap gives *, name as n, t.code; removing index 1 then leaves *, t.code. Index 5 is out
    // of range and changes nothing.
    EXPECT_EQ(zsql::splitter_swap_items(target, 0, 2), 1);
    EXPECT_EQ(zsql::splitter_remove_item(s.get(), target, 1), 1);
    EXPECT_EQ(zsql::splitter_remove_item(s.get(), target, 5), 0);
    EXPECT_EQ(zsql::splitter_item_count(target), 2);
    EXPECT_EQ(SplitText(s.get()), "SELECT *, t.code FROM md.quote OPTION(a, limit_days = 30)");

    zsql::splitter_node* option = zsql::splitter_get_option(s.get());
    EXPECT_EQ(Shape(zsql::splitter_find_option(s.get(), option, "LIMIT_DAYS")), "OptionItem(limit_days, 30)");
    EXPECT_EQ(zsql::splitter_find_option(s.get(), option, "b"), nullptr);
    EXPECT_EQ(zsql::splitter_find_option(s.get(), target, "a"), nullptr);
}

TEST(EditTest, UpdateStatementHelpers) {
    Statement s = Parse("insert u.t(1, 2) as z fixed 'k'/'j' set Code(3|4)=x, b='s', c=5 to ListRow");
    // The match is on the value side of the assignments and ignores case: X is found in
    // Code(3|4)=x, while Code, which is only a field being set, is not.
    EXPECT_EQ(zsql::splitter_has_set_field(s.get(), "X"), 1);
    EXPECT_EQ(zsql::splitter_has_set_field(s.get(), "Code"), 0);
    EXPECT_EQ(zsql::splitter_has_fixed_name(s.get(), "'J'"), 1);
    EXPECT_EQ(zsql::splitter_has_fixed_name(s.get(), "j"), 0);
    EXPECT_STREQ(zsql::splitter_get_to_text(s.get()), "ListRow");
    EXPECT_STREQ(zsql::splitter_get_fixed_text(s.get()), "'k'/'j'");
    EXPECT_STREQ(zsql::splitter_get_set_text(s.get()), "Code(3|4)=x,b='s',c=5");

    zsql::splitter_node* name = zsql::splitter_get_hierarchy(s.get());
    EXPECT_EQ(zsql::node_has_param_list(name), 1);
    EXPECT_STREQ(zsql::node_alias_text(name), "z");
    EXPECT_EQ(zsql::node_last_name_index(name), 1);
    EXPECT_STREQ(zsql::splitter_param_list_text(s.get(), name), "(1,2)");

    zsql::splitter_node* set = zsql::splitter_get_set(s.get());
    EXPECT_EQ(zsql::item_value_is_symbol(zsql::splitter_item_at(set, 0)), 1);
    EXPECT_EQ(zsql::item_value_is_string(zsql::splitter_item_at(set, 1)), 1);
    EXPECT_EQ(zsql::item_value_is_number(zsql::splitter_item_at(set, 2)), 1);
    EXPECT_EQ(zsql::node_is_symbol(zsql::splitter_item_at(zsql::splitter_item_at(set, 0), 0)), 1);

    Statement m = Parse("update t move 1, 2 to 5");
    zsql::splitter_node* move = zsql::splitter_get_move(m.get());
    // Source and target are the two list items, 1 and 2. The number after TO isn't the target and
    // shows only in the text.
    EXPECT_EQ(Shape(zsql::move_source(move)), "1");
    EXPECT_EQ(Shape(zsql::move_target(move)), "2");
    EXPECT_STREQ(zsql::splitter_get_move_text(m.get()), "1, 2 to 5");
}

TEST(EditTest, LiteralGettersAndTables) {
    Statement s = Parse("select * from t lang 'en' cache 'SHARED'");
    // Literals come back with their quotes, and an absent clause gives null.
    EXPECT_STREQ(zsql::splitter_get_lang(s.get()), "'en'");
    EXPECT_STREQ(zsql::splitter_get_cache(s.get()), "'SHARED'");
    EXPECT_EQ(zsql::splitter_get_search(s.get()), nullptr);
    EXPECT_EQ(zsql::splitter_get_to_text(s.get()), nullptr);

    int count = 0;
    const zsql::splitter_kind_entry* kinds = zsql::splitter_statement_kinds(&count);
    // Stops the test before the fixed indexes below could run past the table.
    ASSERT_EQ(count, 14);
    // An entry's position isn't its kind value, so a kind can't be used as an index.
    EXPECT_EQ(kinds[7].kind, 9);
    EXPECT_STREQ(kinds[13].text, "Const_");
    const zsql::splitter_language_entry* languages = zsql::splitter_languages(&count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(languages[2].description, "English - Great Britain");
    EXPECT_EQ(zsql::splitter_statement_kind(nullptr), 0);
    EXPECT_EQ(zsql::splitter_root(nullptr), nullptr);
}

}  // namespace
