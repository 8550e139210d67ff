/*
 * Checks that printing a ZSQL statement and parsing it back loses nothing. ExpectRoundTrip does
 * the checking and is fed from three sources: the page corpus, a short list of texts that the
 * printer rewrites, and random statements from Generator. Generator builds text from the top down:
 * Statement picks a kind, Select and Tree join clauses, and Or, And and Predicate call each other
 * with a depth that limits the nesting. All choices draw from one seeded engine, so adding or
 * moving a draw changes every statement after it. The grammar must avoid brackets that the printer
 * would drop, because the tree comparison would then fail.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ZsqlCorpus.h"
#include "ZsqlTestUtil.h"
#include "zsql/splitter.h"

namespace {

using namespace zsql_test;

// Parse, print, parse again: the trees are equal and printing is a fixpoint, in both forms.
void ExpectRoundTrip(const std::string& text, bool same_tree = true) {
    // Adds the statement to every failure message raised in this function, which matters for
    // generated texts that appear nowhere in the source.
    SCOPED_TRACE(text);
    Statement first = Parse(text);
    // A failed ASSERT leaves only this function, not the calling test, so a caller's loop goes on
    // unless it checks for failures itself.
    ASSERT_TRUE(first) << ParseError(text);
    const std::string printed = zsql::splitter_to_text(first.get(), 0);
    Statement second = Parse(printed);
    ASSERT_TRUE(second) << printed << ": " << ParseError(printed);
    // For normalised texts only the statement kind and the stability of the printed form are
    // compared.
    if (same_tree) {
        EXPECT_TRUE(zsql::node_equal(zsql::splitter_root(first.get()), zsql::splitter_root(second.get())))
            << printed;
    }
    EXPECT_EQ(zsql::splitter_statement_kind(first.get()), zsql::splitter_statement_kind(second.get()));
    // The second print must match the first exactly, which makes the printed text a fixpoint after
    // one pass.
    EXPECT_EQ(zsql::splitter_to_text(second.get(), 0), printed);

    const std::string server = zsql::splitter_to_text(first.get(), 1);
    // The server form is checked only against itself: it must parse and print the same again, and
    // its tree is not compared with the first one.
    Statement third = Parse(server);
    ASSERT_TRUE(third) << server;
    EXPECT_EQ(zsql::splitter_to_text(third.get(), 1), server);
}

TEST(RoundTripTest, PageQueries) {
    for (const char* text : zsql_corpus::kPageQueries) ExpectRoundTrip(text);
}

// Texts the printer normalises (redundant brackets, written-but-empty clauses, double negation): the
// printed form is stable, though the first tree differs from the second.
TEST(RoundTripTest, NormalisedForms) {
    const char* cases[] = {
        "select * from t where (a = 1 and b = 2) or c = 3",
        "select * from t where a = 1 and (b = 2 and c = 3)",
        "select * from t where not (not a)",
        "select * from t option() lang 'en'",
        "select * from t rpc()",
        "((select * from t))",
        "tree * from a.b option()",
    };
    for (const char* text : cases) ExpectRoundTrip(text, false);
}

// Random statements from a small grammar of the clauses pages use.
class Generator {
  public:
    // The output of mt19937 for a given seed is fixed by the standard, but the order in which the
    // operands of a + chain are evaluated is not, so another compiler may produce a different
    // corpus from the same seed.
    explicit Generator(uint32_t seed) : rng_(seed) {}

    std::string Statement() {
        // Cases 0 to 4 have one chance in ten each; the remaining half goes to Select, which has
        // the most clauses to combine.
        switch (Pick(10)) {
            case 0:
                return Tree();
            case 1:
                return "update " + Table() + Opt(" fixed " + Fixed()) + " set " + SetItems();
            case 2:
                return "insert " + Table() + " set " + SetItems() + Opt(" to " + Name());
            case 3:
                return "minimap " + Targets() + " from " + Table() + Opt(" where " + Or(2));
            case 4:
                return "'" + Name() + "'" + Opt(" offset " + Number()) + Opt(" in (" + Literals() + ")");
            default:
                return Select();
        }
    }

  private:
    std::mt19937 rng_;

    // Gives 0 to n - 1, so n must be positive. The remainder is taken unsigned, which keeps it
    // from going negative.
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    bool Coin() { return Pick(2) == 0; }
    // The argument is built before the coin is tossed, so its random draws are used up even when
    // the text is dropped.
    std::string Opt(const std::string& text) { return Coin() ? text : ""; }

    std::string Name() {
        // Pick(8) below must match the number of names. The list mixes upper and lower case, a
        // leading underscore, and bracketed and braced names.
        static const char* names[] = {"code",         "name", "price",    "Volume",
                                      "_rowLineFlag", "x1",   "[md-sh2]", "{tbl}"};
        return names[Pick(8)];
    }
    std::string Column() { return Pick(4) == 0 ? "t." + Name() : Name(); }
    std::string Number() { return std::string(Pick(4) == 0 ? "-" : "") + std::to_string(Pick(100000)); }
    std::string Value() {
        // Cases 0 to 2 take one fifth each; 3 and 4 both fall to the default, so plain numbers
        // make up two fifths.
        switch (Pick(5)) {
            case 0:
                return "'" + Name() + ".SH'";
            case 1:
                return "$$" + std::to_string(Pick(4));
            case 2:
                return "$1.close";
            default:
                return Number();
        }
    }
    std::string Literals() {
        // Starts with a number, so the list is never empty; up to three quoted names follow.
        std::string out = Number();
        for (int i = Pick(4); i > 0; --i) out += ", '" + Name() + "'";
        return out;
    }
    std::string Table() { return Opt(std::string("md.")) + Name() + Opt("/day") + Opt(" as q"); }
    std::string Targets() {
        // One time in four the list is a star; otherwise it has one to three columns, of which
        // only those after the first may carry an alias.
        if (Pick(4) == 0) return "*";
        std::string out = Column();
        for (int i = Pick(3); i > 0; --i) out += ", " + Column() + Opt(" as " + Name());
        return out;
    }
    std::string Fixed() { return "'" + Name() + "'" + Opt("/'" + Name() + "'"); }
    std::string SetItems() {
        std::string out = Name() + Opt("(1|2)") + "=" + Name();
        for (int i = Pick(3); i > 0; --i) out += "," + Name() + "=" + Number();
        return out;
    }
    // A bracketed OR is generated only as one of several AND operands, where its brackets are needed.
    std::string Predicate(int depth, bool or_group) {
        // At depth 0 only cases 0 to 6 can come up. The bracketed forms, 7 and 8, are the ones
        // that recurse, and they pass depth - 1, so the recursion ends.
        switch (Pick(depth > 0 ? 9 : 7)) {
            case 0:
                return Column() + " between " + Number() + " and " + Number();
            case 1:
                return Column() + Opt(" not") + " in (" + Literals() + ")";
            case 2:
                return Column() + Opt(" not") + " like '%" + Name() + "'";
            case 3:
                return "not " + Column() + " = " + Value();
            case 4:
                return Column() + " in $$1";
            case 5:
                return Column();
            case 6: {
                static const char* ops[] = {"=", "<>", "<", ">", ">=", "<=", "!<", "!>"};
                return Column() + " " + ops[Pick(8)] + " " + Value();
            }
            case 7:
                // Without sibling operands the brackets would be redundant: "a or (b or c)" would
                // print without them and parse to another tree. A plain comparison is written
                // instead.
                if (!or_group) return Column() + " = 1";
                return "(" + Or(depth - 1, true) + ")";
            default:
                // At least two operands are requested, since the brackets in "not (a)" would be
                // redundant.
                return "not (" + And(depth - 1, true) + ")";
        }
    }
    // `compound` asks for at least two operands, so that the brackets around it are needed.
    std::string And(int depth, bool compound = false) {
        // The number of further operands is drawn first, because the first predicate must already
        // know whether it has siblings. Compound gives two or three operands in total, otherwise
        // one to three.
        const int more = compound ? 1 + Pick(2) : Pick(3);
        std::string out = Predicate(depth, more > 0);
        for (int i = more; i > 0; --i) out += " and " + Predicate(depth, true);
        return out;
    }
    std::string Or(int depth, bool compound = false) {
        std::string out = And(depth);
        // The AND groups need no brackets here, as AND binds tighter than OR.
        for (int i = compound ? 1 + Pick(2) : Pick(3); i > 0; --i) out += " or " + And(depth);
        return out;
    }
    std::string Range() {
        switch (Pick(4)) {
            case 0:
                return "row " + Number() + " to " + Number() + " ";
            case 1:
                return "top " + std::to_string(Pick(50)) + " ";
            case 2:
                return "row start with " + Column() + " = " + Value() + Opt(" limit 5") + " ";
            default:
                return "";
        }
    }
    std::string Trailing(bool nested) {
        std::string out;
        // Each clause may appear once. A repeated draw is skipped, so three draws can give a
        // single clause, and the clauses come out in the order drawn.
        bool lang = false, option = false, latency = false, cache = false;
        for (int i = Pick(4); i > 0; --i) {
            switch (Pick(4)) {
                case 0:
                    if (!lang) out += " lang 'zh-cn'";
                    lang = true;
                    break;
                case 1:
                    if (!option) out += " option(limit_days = 30, strip_flags)";
                    option = true;
                    break;
                case 2:
                    if (!latency) out += " latency(" + std::to_string(Pick(9) + 1) + Opt(" S") + ")";
                    latency = true;
                    break;
                default:
                    if (!cache) out += " cache 'SHARED'";
                    cache = true;
                    break;
            }
        }
        return nested ? "" : out;
    }
    std::string Select(bool nested = false) {
        std::string out =
            std::string(Coin() ? "select " : "qselect ") + Range() + Targets() + " from " + Table();
        if (Coin()) out += ", " + Table();
        out += Opt(" fixed " + Fixed());
        if (!nested) out += Opt(" offset " + std::to_string(Pick(20)) + Opt(" cycle"));
        out += Opt(" in (" + Literals() + ")");
        // Case 2 falls to the default and writes no collect clause, so a quarter of these
        // statements have none.
        switch (Pick(nested ? 3 : 4)) {
            case 0:
                out += " collect ('" + Name() + "', '" + Name() + "')";
                break;
            case 1:
                out += " collect $$0";
                break;
            case 3:
                // The nested query is written out here instead of calling Select again, so queries
                // nest only one level through collect.
                out += " collect (select " + Column() + " from " + Table() + " where " + Or(1) + ")";
                break;
            default:
                break;
        }
        if (Coin()) out += " where " + Or(2) + Opt(", _date > 20240101");
        if (Coin()) out += " order by " + Name() + Opt(" desc") + Opt(", " + Name() + " asc");
        return out + Trailing(nested);
    }
    std::string Tree() {
        std::string out = "tree " + Range() + Targets() + " from " + Table() + Opt(" fixed " + Fixed()) +
                          Opt(" leaf formula");
        // The collapse part sits inside the optional expand text, so it never appears without an
        // expand list.
        out += Coin() ? " expand all" : Opt(" expand a/b, a/c" + Opt(" collapse a/b/d"));
        if (Coin()) out += " where " + Or(1);
        return out + Opt(" locate 'x'/1") + Opt(" latency(5)");
    }
};

TEST(RoundTripTest, GeneratedCorpus) {
    // A constant seed lets a failing statement come up again when the same build is rerun.
    Generator generator(20240607);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = generator.Statement();
        ExpectRoundTrip(text);
        // Stops at the first failing statement, which would otherwise be buried under reports from
        // the rest of the 3000.
        if (HasFailure()) break;
    }
}

}  // namespace
