/*
 * Checks the filter from two sides: the terms an expression is parsed into, and the records those
 * terms let through. The first tests flatten the filter's items into plain comparable terms, while
 * the later ones build typed columns and cells by hand and list the indexes of the records that
 * pass. A filter without terms lets records through, so the matching cases first make sure that
 * their expression was parsed.
 */
#include "data/RecordValues.h"
#include "data/SystemLog.h"
#include "data/ZEField.h"
#include "data/ZEFilter.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;

// In the cases below op is 0 for ==, 1 for <, 2 for >, 3 for !=, 4 for <= and 5 for >=. A logical
// of 0 joins with "and" and 1 with "or"; the first term also carries 1.
struct Term {
    std::string key, value;
    int op, logical;
    bool operator==(const Term&) const = default;
};

std::vector<Term> terms(const data::ZEFilter& f) {
    std::vector<Term> out;
    for (const auto& i : f.filterItems()) out.push_back({i->key, i->value, i->foperator, i->loperator});
    return out;
}

TEST(FilterTest, ParsesExpressions) {
    struct Case {
        const char* expression;
        std::vector<Term> terms;
    };
    // A broken later part costs only itself: the terms read before it stay. A missing key or
    // value, or a key outside ASCII, yields no term.
    const Case cases[] = {
        {"price>10", {{"price", "10", 2, 1}}},
        {"type == 1", {{"type", "1", 0, 1}}},
        {"a==1 and b!=x.y", {{"a", "1", 0, 1}, {"b", "x.y", 3, 0}}},
        {"a<=1 or b>=2 and c<3", {{"a", "1", 4, 1}, {"b", "2", 5, 1}, {"c", "3", 1, 0}}},
        {"a==1 AND b==2", {{"a", "1", 0, 1}}},  // capitals are an ordinary word
        {"a==1 or b<", {{"a", "1", 0, 1}}},     // an operator that ends the text compares nothing
        {"a ! 1", {{"a", "1", 0, 1}}},          // a lone "!" leaves the comparison at "=="
        {"code==SH:600000|x_1-2", {{"code", "SH:600000|x_1-2", 0, 1}}},
        {"", {}},
        {"名称==1", {}},
        {"a==", {}},
        {"==1", {}},
        {"a==1 or", {{"a", "1", 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        data::ZEFilter f;
        f.setExpression(c.expression);
        EXPECT_EQ(terms(f), c.terms);
        EXPECT_EQ(f.isValidFilter(), !c.terms.empty());
    }
}

TEST(FilterTest, LoneEqualsSignIsLoggedAndYieldsNoTerm) {
    std::vector<std::string> lines;
    // The sink holds a reference to lines, so it is taken out again before lines goes out of
    // scope.
    data::ZESetSystemLogSink([&](std::string_view l) { lines.emplace_back(l); });
    data::ZEFilter f;
    f.setExpression("a = 1");
    data::ZESetSystemLogSink(nullptr);
    EXPECT_FALSE(f.isValidFilter());
    EXPECT_EQ(lines, std::vector<std::string>{"filter expression Error: '=' is a valid symbol"});
}

TEST(FilterTest, NewExpressionReplacesAllTerms) {
    data::ZEFilter f;
    f.setExpression("a==1 and b==2");
    f.setExpression("c>3");
    EXPECT_EQ(terms(f), (std::vector<Term>{{"c", "3", 2, 1}}));
}

// A negative type leaves the field without metadata.
std::shared_ptr<data::ZEField> field(const char* name, int64_t type) {
    auto f = std::make_shared<data::ZEField>(name);
    if (type >= 0) {
        f->metaData = std::make_shared<data::ZEFieldMetaData>();
        f->metaData->type = type;
    }
    return f;
}

// The cell shows one text and keeps another as its original: "3,000,000,000" still matches
// vol==3000000000.
Value formatted(const char* shown, const char* original) {
    auto v = std::make_shared<data::ZEFormatValue>(shown);
    v->orginText = original;
    return Value(v);
}

TEST(FilterTest, MatchesRecordsByColumnType) {
    // code (text), price (price column), vol (64-bit integers), plain (no metadata).
    const std::vector<std::shared_ptr<data::ZEField>> fields{field("code", 82), field("price", 18),
                                                             field("vol", 39), field("plain", -1)};
    const std::vector<std::vector<Value>> records{
        {Value("Apple"), formatted("10.50", "10.5"), Value("9007199254740993"), Value("x")},
        {Value("banana"), formatted("9.00", "9"), Value("3000000001"), Value("y")},
        {Value("Cherry"), Value("12"), formatted("3,000,000,000", "3000000000"), Value("z")},
        {Value("date")},  // shorter than the field list
    };
    struct Case {
        const char* expression;
        std::vector<size_t> passing;
    };
    // Text compares without letter case. A record too short for the column fails the term, so
    // "date" passes only on code. In the last case "and" binds tighter than "or": joined strictly
    // from left to right, Apple would fail on price>100.
    const Case cases[] = {
        {"code>=b", {1, 2, 3}},
        {"code==APPLE", {0}},
        {"price<=10.5", {0, 1}},
        {"price>10.5", {2}},
        {"vol==9007199254740993", {0}},  // 64-bit values keep every digit
        {"vol>3000000000", {0, 1}},
        {"vol==3000000000", {2}},
        {"plain!=q", {0, 1, 2}},
        {"plain<q", {0, 1, 2}},
        {"plain==x", {}},
        {"Code==Apple", {}},                  // keys are compared with letter case
        {"code==apple or code==cherry", {0, 2}},  // a real "or"
        {"code==apple and price<10", {}},
        {"code==banana and price<10 or vol==3000000000", {1, 2}},
        {"code==apple or code==banana and price>100", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        data::ZEFilter f;
        f.setExpression(c.expression);
        // An unparsed expression would let the records through and blur the comparison below.
        ASSERT_TRUE(f.isValidFilter());
        std::vector<size_t> passing;
        for (size_t i = 0; i < records.size(); ++i)
            if (f.matchRecord(&records[i], &fields)) passing.push_back(i);
        EXPECT_EQ(passing, c.passing);
    }
}

TEST(FilterTest, NoFilterOrNoRecordPasses) {
    data::ZEFilter f;
    const std::vector<std::shared_ptr<data::ZEField>> fields{field("a", 82)};
    const std::vector<Value> record{Value("x")};
    EXPECT_TRUE(f.matchRecord(&record, &fields));
    f.setExpression("a==y");
    // This rejection proves that the next two passes come from the null arguments and not from the
    // values.
    EXPECT_FALSE(f.matchRecord(&record, &fields));
    EXPECT_TRUE(f.matchRecord(nullptr, &fields));
    EXPECT_TRUE(f.matchRecord(&record, nullptr));
}

}  // namespace
