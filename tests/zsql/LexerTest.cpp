/*
 * Checks how the lexer cuts query text into tokens, which error message it leaves for bad input,
 * and its one-token lookahead. The helper Lex drives the lexer one step at a time until the end or
 * an error token and copies each token into a Tok, so a test can compare whole lists. The keyword
 * and operator lookups and the text escaper are called directly, without a lexer.
 */
#include "zsql/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Tok {
    int32_t kind;
    std::string text;
    bool operator==(const Tok&) const = default;
};

// Lets a failed comparison print readable tokens. A one-character kind shows as its code, so '='
// appears as 61.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << "{" << t.kind << ", '" << t.text << "'}";
}

// All tokens up to the end or the first error.
std::vector<Tok> Lex(const std::string& text, const char** error = nullptr) {
    zsql::lexer_state lexer;
    zsql::lexer_init(&lexer, text.c_str());
    std::vector<Tok> tokens;
    // The guard ends the loop if the lexer never reaches the end; the list then lacks its final
    // token and the comparison fails.
    for (int guard = 0; guard < 1000; ++guard) {
        zsql::lexer_advance(&lexer);
        const zsql::zsql_token& t = lexer.current;
        tokens.push_back({t.kind, std::string(t.text, static_cast<size_t>(t.length))});
        if (t.kind == zsql::kTokenEos || t.kind == zsql::kTokenError) break;
    }
    if (error) *error = lexer.error;
    return tokens;
}

TEST(LexerTest, Tokens) {
    const int S = zsql::kTokenSymbol, N = zsql::kTokenNumber, E = zsql::kTokenEos, X = zsql::kTokenError;
    struct Case {
        std::string text;
        // Operators and punctuation carry no text, only a kind: the character itself, or a named
        // kind for longer ones such as >=. Strings, variables and bracketed symbols keep their
        // delimiters. A number that runs into letters becomes a symbol, so 1e5 isn't a number. A
        // 0xFF byte ends the input like the terminator.
        std::vector<Tok> tokens;
    } cases[] = {
        {"SeLeCt", {{zsql::kTokenSelect, "SeLeCt"}, {E, ""}}},
        {"select_x _select selects", {{S, "select_x"}, {S, "_select"}, {S, "selects"}, {E, ""}}},
        {"union_collect Union",
         {{zsql::kTokenUnionCollect, "union_collect"}, {zsql::kTokenUnion, "Union"}, {E, ""}}},
        {"a>=1", {{S, "a"}, {zsql::kTokenGreaterEqual, ""}, {N, "1"}, {E, ""}}},
        {"a! =1", {{S, "a"}, {'!', ""}, {'=', ""}, {N, "1"}, {E, ""}}},
        {"<> <= !< !> < >",
         {{zsql::kTokenNotEqual, ""},
          {zsql::kTokenLessEqual, ""},
          {zsql::kTokenNotLess, ""},
          {zsql::kTokenNotGreater, ""},
          {'<', ""},
          {'>', ""},
          {E, ""}}},
        {"12 1.5 1. 12abc 1.x 1e5",
         {{N, "12"}, {N, "1.5"}, {N, "1."}, {S, "12abc"}, {S, "1.x"}, {S, "1e5"}, {E, ""}}},
        {"-5", {{'-', ""}, {N, "5"}, {E, ""}}},
        {"'it\\'s' \"x\"", {{zsql::kTokenString, "'it\\'s'"}, {zsql::kTokenString, "\"x\""}, {E, ""}}},
        {"'\xe4\xb8\xad\xe6\x96\x87'", {{zsql::kTokenString, "'\xe4\xb8\xad\xe6\x96\x87'"}, {E, ""}}},
        {"[a[b]c] {dbName} [md-sh2]", {{S, "[a[b]c]"}, {S, "{dbName}"}, {S, "[md-sh2]"}, {E, ""}}},
        {"$[a[b]] $[abc] x",
         {{zsql::kTokenVariable, "$[a[b]]"}, {zsql::kTokenVariable, "$[abc]"}, {S, "x"}, {E, ""}}},
        {"$$12 $12 $code $$CODE",
         {{zsql::kTokenQueryIndex, "$$12"},
          {zsql::kTokenNumberedVariable, "$12"},
          {zsql::kTokenVariable, "$code"},
          {zsql::kTokenVariable, "$$CODE"},
          {E, ""}}},
        {"... x", {{zsql::kTokenEllipsis, ""}, {S, "x"}, {E, ""}}},
        {"a.b/c", {{S, "a"}, {'.', ""}, {S, "b"}, {'/', ""}, {S, "c"}, {E, ""}}},
        {"( ) , ; * # ~ }",
         {{'(', ""}, {')', ""}, {',', ""}, {';', ""}, {'*', ""}, {'#', ""}, {'~', ""}, {'}', ""}, {E, ""}}},
        {"a\xff"
         "b",
         {{S, "a"}, {E, ""}}},
        {" \t\r\n\v\f\b ", {{E, ""}}},
        {"", {{E, ""}}},
        {"x \xe4", {{S, "x"}, {X, ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
}

TEST(LexerTest, LexicalErrorsCarryTheirMessage) {
    struct {
        // In the first row the last quote follows two backslashes and still doesn't end the
        // string.
        std::string text;
        const char* message;
    } cases[] = {
        {"'a\\\\'", "Unterminated string, expect ' or \""},
        {"[abc", "Unterminated symbol, expect ']' or '}'"},
        {"$[abc", "Unterminated symbol, expect ']'"},
        {"$1a", "malformed variable"},
        {"$$x", "malformed variable"},
        {"$", "malformed variable"},
        {"..x", "Unexpected token .."},
        {"\x01", "Unexpected character"},
        {"\x7f", "Unexpected character"},
    };
    for (const auto& c : cases) {
        const char* error = nullptr;
        std::vector<Tok> tokens = Lex(c.text, &error);
        // Only the last token is checked, as valid tokens may come before an error. Lex returns at
        // least one token, so back() has something to return.
        EXPECT_EQ(tokens.back().kind, zsql::kTokenError) << c.text;
        EXPECT_STREQ(error, c.message) << c.text;
    }
}

TEST(LexerTest, PeekKeepsTheCurrentToken) {
    zsql::lexer_state lexer;
    zsql::lexer_init(&lexer, "md.quote");
    zsql::lexer_advance(&lexer);
    zsql::lexer_peek(&lexer);
    EXPECT_EQ(lexer.current.kind, zsql::kTokenSymbol);
    EXPECT_EQ(lexer.lookahead.kind, '.');
    // After a peek, the advance moves the waiting token into current instead of reading past it,
    // so quote comes next.
    zsql::lexer_advance(&lexer);
    EXPECT_EQ(lexer.current.kind, '.');
    zsql::lexer_advance(&lexer);
    EXPECT_EQ(std::string(lexer.current.text, lexer.current.length), "quote");
}

TEST(LexerTest, KeywordAndOperatorNames) {
    EXPECT_EQ(zsql::LookupKeyword("union_collect", 13), zsql::kTokenUnionCollect);
    EXPECT_EQ(zsql::LookupKeyword("Cycle", 5), zsql::kTokenCycle);
    EXPECT_EQ(zsql::LookupKeyword("wit", 3), zsql::kTokenSymbol);
    EXPECT_EQ(zsql::LookupKeyword("_all", 4), zsql::kTokenSymbol);
    EXPECT_STREQ(zsql::KeywordName(zsql::kTokenDesc), "DESC");
    EXPECT_STREQ(zsql::KeywordName(zsql::kTokenQueryIndex), "<?keyword>");
    EXPECT_STREQ(zsql::OperatorName(zsql::kTokenNotGreater), "!>");
    EXPECT_STREQ(zsql::OperatorName(zsql::kTokenLike), "LIKE");
    EXPECT_STREQ(zsql::OperatorName('+'), "<?operator>");
}

TEST(LexerTest, EscapeTextReportsTheShortfall) {
    const char* text = "a'b\n";
    EXPECT_EQ(zsql::EscapeText(text, nullptr, 0), 7u);  // a \' b \n NUL
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(zsql::EscapeText(text, small, 0), 7u);
    EXPECT_EQ(small[0], 'x');
    // The result is the number of bytes missing, 0 when it all fits: 7 needed less 4 given is 3.
    // The output is still terminated, cut after the escaped quote because b would need a fifth
    // byte.
    EXPECT_EQ(zsql::EscapeText(text, small, sizeof(small)), 3u);
    EXPECT_STREQ(small, "a\\'");
    char buf[16];
    EXPECT_EQ(zsql::EscapeText("\t\"\a\b\f\v\r", buf, sizeof(buf)), 0u);
    EXPECT_STREQ(buf, "\\t\\\"\\a\\b\\f\\v\\r");
}

}  // namespace
