/*
 * Checks the two scans that turn formula source into statement records. CheckBeginEnd rewrites the
 * text in place without changing its length, so offsets and line breaks still match the source
 * when SplitStatements cuts the same buffer into records of text, kind, line and position.
 * RunSplit chains the two for most cases, and Statements turns the records into comparable values.
 * The other tests call one scan directly, to check its rewriting or its limits.
 */
#include "formula/StatementSplitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Holds everything one run produces. When the first scan refuses the text, result and count stay 0
// and lines stays null, so only error may be read.
struct Split {
    int result = 0;
    int count = 0;
    std::unique_ptr<formula::HHExpressionsLine[]> lines;
    std::vector<char> text;
    formula::HHExpressions_ErrInfo error;
};

// Runs the two scans as the compile driver does: comments and blocks first, then the split.
std::unique_ptr<Split> RunSplit(const std::string& source, formula::DirectiveCompiler compile = nullptr) {
    auto s = std::make_unique<Split>();
    s->text.assign(source.begin(), source.end());
    // Both scans work on a null-terminated, writable buffer, and assign copied only the
    // characters.
    s->text.push_back(0);
    s->error.nLine = -1;
    if (!formula::CheckBeginEnd(s->text.data(), &s->error)) return s;
    // Counted after the first scan, which has already blanked semicolons inside comments. At least
    // one record is allocated, so a text without a semicolon still gets a table.
    int capacity = std::max(1, formula::CountSemicolons(s->text.data()));
    s->lines = std::make_unique<formula::HHExpressionsLine[]>(static_cast<size_t>(capacity));
    // Capacity on the way in, number of stored records on the way out.
    s->count = capacity;
    formula::SplitContext context;
    context.error = &s->error;
    context.compileDirective = compile;
    s->result = formula::SplitStatements(context, s->text.data(), s->lines.get(), &s->count);
    return s;
}

struct Statement {
    std::string text;
    int kind, line, pos;
    // Compares all four fields, which lets EXPECT_EQ compare whole vectors of statements.
    bool operator==(const Statement&) const = default;
};

// Reads only the first count records; a record without text becomes an empty string instead of a
// null pointer.
std::vector<Statement> Statements(const Split& s) {
    std::vector<Statement> out;
    for (int i = 0; i < s.count; ++i) {
        const formula::HHExpressionsLine& l = s.lines[i];
        out.push_back({l.pszText ? l.pszText.get() : "", l.nKind, l.nLine, l.nPos});
    }
    return out;
}

// Lets gtest print a failing statement in the form the expected tables use.
std::ostream& operator<<(std::ostream& os, const Statement& s) {
    return os << "{\"" << s.text << "\", " << s.kind << ", " << s.line << ", " << s.pos << "}";
}

}  // namespace

// A block word becomes one brace padded to the old width: BEGIN gives "{" and four blanks, END
// gives "}" and two. A following parenthesis, as in BEGIN(1), keeps the word as it is, and so do
// quotes.
TEST(CheckBeginEnd, BlocksBecomeBracesAndCommentsBlanks) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"BEGIN A:=1; END;", "{     A:=1; }  ;"},
        {"begin A:=1; end;", "{     A:=1; }  ;"},
        {"X:=BEGIN(1)+END(2);", "X:=BEGIN(1)+END(2);"},
        {"IF A THEN\nX;\nEND;", "IF A THEN\nX;\nEND;"},  // END without BEGIN closes an IF
        {"A:1; // a;b\nB:2;", "A:1;       \nB:2;"},
        {"S:='//x';", "S:='//x';"},
        {"S:='BEGIN';", "S:='BEGIN';"},
    };
    for (const Case& c : cases) {
        std::vector<char> text(c.in, c.in + std::strlen(c.in) + 1);
        formula::HHExpressions_ErrInfo error;
        EXPECT_EQ(formula::CheckBeginEnd(text.data(), &error), 1) << c.in;
        EXPECT_STREQ(text.data(), c.out);
    }
}

TEST(CheckBeginEnd, RefusesLongWordsAndOpenBlocks) {
    std::string ok = "A:=" + std::string(124, 'X') + ";";  // one word of exactly 127 characters
    std::vector<char> okText(ok.begin(), ok.end());
    okText.push_back(0);
    formula::HHExpressions_ErrInfo error;
    EXPECT_EQ(formula::CheckBeginEnd(okText.data(), &error), 1);

    std::string word(128, 'W');
    std::string bad = word + ";";
    std::vector<char> badText(bad.begin(), bad.end());
    badText.push_back(0);
    // Set again so that the check after the call shows that this refusal writes no line number,
    // although the message names the first 127 of the 128 characters.
    error.nLine = -1;
    EXPECT_EQ(formula::CheckBeginEnd(badText.data(), &error), 0);
    EXPECT_STREQ(error.strError.GetBuffer(), ("关键字太长: " + word.substr(0, 127) + "！").c_str());
    EXPECT_EQ(error.nLine, -1);

    char open[] = "BEGIN A:=1;";
    EXPECT_EQ(formula::CheckBeginEnd(open, &error), 0);
    EXPECT_STREQ(error.strError.GetBuffer(), "Begin ... End 不匹配！");
}

TEST(SplitStatements, StatementsWithLinesAndPositions) {
    struct Case {
        const char* text;
        std::vector<Statement> expected;
    };
    const std::vector<Case> cases = {
        {"A:=1;\nB:=2;", {{"A:=1", 0, 0, 0}, {"B:=2", 0, 1, 6}}},
        {"A:=1;\r\nB:=2;", {{"A:=1", 0, 0, 0}, {"B:=2", 0, 1, 7}}},
        {"  A:=1 ;;\n\n  B\n:=2;", {{"A:=1", 0, 0, 0}, {"B\n:=2", 0, 3, 11}}},
        {"// a;b\nX:CLOSE;", {{"X:CLOSE", 0, 1, 7}}},
        {"S:='a;b';", {{"S:='a;b'", 0, 0, 0}}},
        {"IF A>B THEN\nX:=1;\nEND;\nY:=2;", {{"IF A>B THEN\nX:=1;\nEND;", 40, 0, 0}, {"Y:=2", 0, 3, 23}}},
        {"if a>b then\nx:=1;\nend\nY:=2;", {{"if a>b then\nx:=1;\nend\n", 40, 0, 0}, {"Y:=2", 0, 3, 22}}},
        {"IF(A>B) THEN X;", {{"IF(A>B) THEN X", 0, 0, 0}}},
        {"EXIT;", {{"EXIT", 0, 0, 0}}},
        {"EXIT\nA:=1;", {{"EXIT\nA:=1", 44, 1, 0}}},
        {"X:=1;\nBREAK\nA:=1;", {{"X:=1", 0, 0, 0}, {"BREAK\nA:=1", 43, 2, 6}}},
        {"'x'\n+1;", {{"'x'\n+1", 0, 1, 0}}},  // a statement never loses its leading quoted text
    };
    for (const Case& c : cases) {
        auto s = RunSplit(c.text);
        EXPECT_EQ(s->result, 1) << c.text << ": " << s->error.strError.GetBuffer();
        EXPECT_EQ(Statements(*s), c.expected) << c.text;
    }
}

TEST(SplitStatements, EveryMessageWithItsLinePositionAndCode) {
    struct Case {
        const char* text;
        const char* message;
        // A position of -1 is not compared.
        int line, pos;
        const char* code;  // null: not checked
    };
    const Case cases[] = {
        {"A:=(1+2;", "括号不匹配, 缺括号 ')'!", 0, 0, "A:=(1+2"},
        {"X:=1;\nA:=1+2);", "括号不匹配, 缺括号 '('!", 1, 6, "A:=1+2)"},
        {"X:=')';", nullptr, 0, 0, nullptr},  // quoted parentheses do not count
        {"A:='abc;", "没有有效代码行", 0, -1, nullptr},
        {" ; ;\n;", "没有有效代码行", 0, 0, nullptr},
        {"IF A>B THEN X:=1; END;", "没有关键字 END", 0, -1, "IF A>B THEN X:=1; END;"},
        {"X:=1;\nif a>b x:=1;\nEND;", "没有关键字 THEN", 1, -1, "IF A>B X:=1;\nEND;"},
        {"IF A THEN\nX:=1; ELSE {Y:=2;\nEND;", "缺少关键字“END”", 0, -1,
         "IF A THEN\nX:=1; ELSE {Y:=2;\nEND;"},
        {"FOR I=1 TO 5 DO X;", "暂时不支持 For 循环语法!", 0, -1, "FOR I=1 TO 5 DO X;"},
        {"A:=1;\nWHILE X DO Y;", "暂时不支持 While 循环语法!", 1, -1, "WHILE X DO Y;"},
    };
    for (const Case& c : cases) {
        auto s = RunSplit(c.text);
        // A null message marks a text that must split without an error.
        if (c.message == nullptr) {
            EXPECT_EQ(s->result, 1) << c.text;
            continue;
        }
        EXPECT_EQ(s->result, 0) << c.text;
        EXPECT_STREQ(s->error.strError.GetBuffer(), c.message) << c.text;
        EXPECT_EQ(s->error.nLine, c.line) << c.text;
        if (c.pos >= 0) {
            EXPECT_EQ(s->error.nPos, c.pos) << c.text;
        }
        if (c.code != nullptr) {
            EXPECT_STREQ(s->error.strCode.GetBuffer(), c.code) << c.text;
        }
    }
}

TEST(SplitStatements, FailedStatementReportsItsLineAndPosition) {
    auto refuseB = [](formula::originalData*, formula::HHExpressionsLine* line, formula::tagParameter*,
                      formula::HHExpressions_ErrInfo* error, int*) -> int {
        if (line->pszText[0] != 'B') return 1;
        error->strError = "refused";
        error->nLine = 99;
        return 0;
    };
    auto s = RunSplit("A:=1;\n  IF X THEN\nY;\nEND;\n  B:=2;", refuseB);
    EXPECT_EQ(s->result, 0);
    EXPECT_STREQ(s->error.strError.GetBuffer(), "refused");
    EXPECT_EQ(s->error.nLine, 4);  // counted over the lines of the IF statement before it
    EXPECT_EQ(s->error.nPos, 26);
    EXPECT_EQ(s->count, 3);  // every stored record is reported, so its text can be released
}

// Calls the splitter directly, because RunSplit always makes a table large enough. The third
// statement finds both records taken; the limit appears in the message and count stays within the
// array.
TEST(SplitStatements, FullLineTableIsAnErrorNotAnOverflow) {
    char text[] = "A;B;C;";
    formula::HHExpressionsLine lines[2];
    int count = 2;
    formula::HHExpressions_ErrInfo error;
    formula::SplitContext context;
    context.error = &error;
    EXPECT_EQ(formula::SplitStatements(context, text, lines, &count), 0);
    EXPECT_STREQ(error.strError.GetBuffer(), "语句太多, 最多2条!");
    EXPECT_EQ(count, 2);
}
