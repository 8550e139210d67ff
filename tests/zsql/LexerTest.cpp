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

std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << "{" << t.kind << ", '" << t.text << "'}";
}

// All tokens up to the end or the first error.
std::vector<Tok> Lex(const std::string& text, const char** error = nullptr) {
    lexer_state lexer;
    lexer_init(&lexer, text.c_str());
    std::vector<Tok> tokens;
    for (int guard = 0; guard < 1000; ++guard) {
        lexer_advance(&lexer);
        const zsql_token& t = lexer.current;
        tokens.push_back({t.kind, std::string(t.text, static_cast<size_t>(t.length))});
        if (t.kind == kTokenEos || t.kind == kTokenError) break;
    }
    if (error) *error = lexer.error;
    return tokens;
}

TEST(LexerTest, Tokens) {
    const int S = kTokenSymbol, N = kTokenNumber, E = kTokenEos, X = kTokenError;
    struct Case {
        std::string text;
        std::vector<Tok> tokens;
    } cases[] = {
        {"SeLeCt", {{kTokenSelect, "SeLeCt"}, {E, ""}}},
        {"select_x _select selects", {{S, "select_x"}, {S, "_select"}, {S, "selects"}, {E, ""}}},
        {"union_collect Union", {{kTokenUnionCollect, "union_collect"}, {kTokenUnion, "Union"}, {E, ""}}},
        {"a>=1", {{S, "a"}, {kTokenGreaterEqual, ""}, {N, "1"}, {E, ""}}},
        {"a! =1", {{S, "a"}, {'!', ""}, {'=', ""}, {N, "1"}, {E, ""}}},
        {"<> <= !< !> < >",
         {{kTokenNotEqual, ""},
          {kTokenLessEqual, ""},
          {kTokenNotLess, ""},
          {kTokenNotGreater, ""},
          {'<', ""},
          {'>', ""},
          {E, ""}}},
        {"12 1.5 1. 12abc 1.x 1e5",
         {{N, "12"}, {N, "1.5"}, {N, "1."}, {S, "12abc"}, {S, "1.x"}, {S, "1e5"}, {E, ""}}},
        {"-5", {{'-', ""}, {N, "5"}, {E, ""}}},
        {"'it\\'s' \"x\"", {{kTokenString, "'it\\'s'"}, {kTokenString, "\"x\""}, {E, ""}}},
        {"'\xe4\xb8\xad\xe6\x96\x87'", {{kTokenString, "'\xe4\xb8\xad\xe6\x96\x87'"}, {E, ""}}},
        {"[a[b]c] {dbName} [md-sh2]", {{S, "[a[b]c]"}, {S, "{dbName}"}, {S, "[md-sh2]"}, {E, ""}}},
        {"$[a[b]] $[abc] x", {{kTokenVariable, "$[a[b]]"}, {kTokenVariable, "$[abc]"}, {S, "x"}, {E, ""}}},
        {"$$12 $12 $code $$CODE",
         {{kTokenQueryIndex, "$$12"},
          {kTokenNumberedVariable, "$12"},
          {kTokenVariable, "$code"},
          {kTokenVariable, "$$CODE"},
          {E, ""}}},
        {"... x", {{kTokenEllipsis, ""}, {S, "x"}, {E, ""}}},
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
        EXPECT_EQ(tokens.back().kind, kTokenError) << c.text;
        EXPECT_STREQ(error, c.message) << c.text;
    }
}

TEST(LexerTest, PeekKeepsTheCurrentToken) {
    lexer_state lexer;
    lexer_init(&lexer, "md.quote");
    lexer_advance(&lexer);
    lexer_peek(&lexer);
    EXPECT_EQ(lexer.current.kind, kTokenSymbol);
    EXPECT_EQ(lexer.lookahead.kind, '.');
    lexer_advance(&lexer);
    EXPECT_EQ(lexer.current.kind, '.');
    lexer_advance(&lexer);
    EXPECT_EQ(std::string(lexer.current.text, lexer.current.length), "quote");
}

TEST(LexerTest, KeywordAndOperatorNames) {
    EXPECT_EQ(LookupKeyword("union_collect", 13), kTokenUnionCollect);
    EXPECT_EQ(LookupKeyword("Cycle", 5), kTokenCycle);
    EXPECT_EQ(LookupKeyword("wit", 3), kTokenSymbol);
    EXPECT_EQ(LookupKeyword("_all", 4), kTokenSymbol);
    EXPECT_STREQ(KeywordName(kTokenDesc), "DESC");
    EXPECT_STREQ(KeywordName(kTokenQueryIndex), "<?keyword>");
    EXPECT_STREQ(OperatorName(kTokenNotGreater), "!>");
    EXPECT_STREQ(OperatorName(kTokenLike), "LIKE");
    EXPECT_STREQ(OperatorName('+'), "<?operator>");
}

TEST(LexerTest, EscapeTextReportsTheShortfall) {
    const char* text = "a'b\n";
    EXPECT_EQ(EscapeText(text, nullptr, 0), 7u);  // a \' b \n NUL
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(EscapeText(text, small, 0), 7u);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(EscapeText(text, small, sizeof(small)), 3u);
    EXPECT_STREQ(small, "a\\'");
    char buf[16];
    EXPECT_EQ(EscapeText("\t\"\a\b\f\v\r", buf, sizeof(buf)), 0u);
    EXPECT_STREQ(buf, "\\t\\\"\\a\\b\\f\\v\\r");
}

}  // namespace
