// The code editor's colouring: which token's colour and font win where, paragraph by paragraph.
#include <gtest/gtest.h>

#include <string>

#include "controls/XDevTokens.h"
#include "formula/KeyLists.h"

namespace controls {
namespace {

using platform::Color;

// Runs may overlap and their order in the vector decides who wins, so both lookups walk the whole
// list and let a later run overwrite an earlier one instead of stopping at the first hit.
struct Styled {
    std::vector<platform::TextRun> runs;
    // The colour and font that win at a byte: the last run covering it.
    uint32_t colorAt(size_t i) const {
        // Stays 0 when no run with a foreground covers the byte.
        uint32_t c = 0;
        for (const auto& r : runs)
            if (i >= r.start && i < r.start + r.length && r.foreground) c = r.foreground->toInt();
        return c;
    }
    std::string fontAt(size_t i) const {
        // Stays empty when no run that carries a font covers the byte, so runs that only set a
        // colour do not hide an earlier font.
        std::string f;
        for (const auto& r : runs)
            if (i >= r.start && i < r.start + r.length && r.font) f = r.font->fontName();
        return f;
    }
};

// Without a range the default end is clamped to the text's size, so the whole text is styled. The
// base colour is black, which is why text that no token claims is expected to read as kBlack.
Styled style(const XDevSyntax& syntax, const std::string& text, size_t from = 0, size_t to = std::string::npos) {
    return {syntax.styleRange(text, from, std::min(to, text.size()), XDevFonts{}, Color::blackColor())};
}

const uint32_t kBlack = Color::blackColor().toInt(), kZsql = Color::fromRGB255(180, 77, 167).toInt(),
               kMod = Color::fromRGB255(245, 0, 110).toInt(), kFormula = Color::fromRGB255(104, 0, 111).toInt(),
               kString = Color::fromRGB255(24, 110, 109).toInt(), kNumber = Color::fromRGB255(0, 0, 255).toInt(),
               kComment = Color::fromRGB255(31, 131, 0).toInt();

TEST(CodeColouring, TokensMatchWithoutCaseAndLaterOnesWin) {
    XDevSyntax syntax;
    syntax.addFormulaKeyWords();
    syntax.addZSQLKeyWords();
    // The count pins the built-in tokens together with both keyword sets, so adding or dropping a
    // token in either place shows up here first.
    ASSERT_EQ(syntax.tokens().size(), 20u);
    // Each case names one byte and the colour that must win there. In "x := 1.5e3" byte 5 is the
    // 1, and in the unclosed string byte 8 is the n, the paragraph's last byte.
    const struct {
        std::string text;
        size_t at;
        uint32_t color;
    } cases[] = {
        {"SELECT code from md.quote", 0, kZsql},
        {"Select code", 5, kZsql},
        {"selection", 0, kBlack},  // whole words only
        {"x := 1.5e3", 5, kNumber},
        {"// select in a comment", 3, kZsql},     // keywords come after the comment token
        {"// select in a comment", 16, kComment},
        {"\"a+b\"", 2, kMod},                     // an operator inside a string takes its colour
        {"\"a+b\"", 1, kString},
        {"x = \"open", 8, kString},               // unclosed: coloured to the paragraph's end
    };
    for (const auto& c : cases) EXPECT_EQ(style(syntax, c.text).colorAt(c.at), c.color) << c.text << " @" << c.at;
    EXPECT_EQ(style(syntax, "SELECT a").fontAt(0), XDevFonts{}.boldFont.fontName());
    EXPECT_EQ(style(XDevSyntax(), "a MOD b").colorAt(2), kMod);  // the built-in token alone
}

TEST(CodeColouring, FormulaKeysAreLiteralWordsAndPrecisColoursLongerWords) {
    const std::string pattern = XDevSyntax::formulaKeywordPattern();
    // In an expression a brace would open a repeat count instead of standing for itself.
    EXPECT_EQ(pattern.find('{'), std::string::npos);
    const formula::HHKeyListTable keys = formula::KeyListOfCategory(nullptr);
    // Stops the test before row 0 is read from a table that came back empty.
    ASSERT_GT(keys.nTbRows, 10);
    XDevSyntax syntax;
    syntax.addFormulaKeyWords();
    const std::string first = keys.Text(0, 1);
    // "X:=" takes bytes 0 to 2, so byte 3 is the key's first letter, and the bracket after the key
    // ends the word.
    EXPECT_EQ(style(syntax, "X:=" + first + "(C)").colorAt(3), kFormula) << first;
    ASSERT_NE(pattern.find("|\\bPRECIS|"), std::string::npos);  // open at its end
    // The alternative has a word boundary only in front, so it also matches the start of a longer
    // word: bytes 0 to 5 are coloured and the 2 at byte 6 is not.
    auto precis = style(syntax, "PRECIS2");
    EXPECT_EQ(precis.colorAt(5), kFormula);
    EXPECT_NE(precis.colorAt(6), kFormula);
    EXPECT_EQ(style(syntax, "if a Then b Else c").colorAt(5), kFormula);
}

TEST(CodeColouring, OnlyTheParagraphsAroundAnEditAreStyled) {
    XDevSyntax syntax;
    syntax.addZSQLKeyWords();
    const std::string text = "select a\nfrom b\nwhere c";
    size_t from = 0, to = 0;
    // The edit at bytes 10 to 11 lies in the second paragraph, which starts at 9 after "select a"
    // and its newline. The range grows to 9 to 16, taking in the paragraph's own newline.
    auto runs = syntax.styleRange(text, 10, 11, XDevFonts{}, Color::blackColor(), &from, &to);
    EXPECT_EQ(from, 9u);
    EXPECT_EQ(to, 16u);
    for (const auto& r : runs) {
        EXPECT_GE(r.start, 9u);
        EXPECT_LE(r.start + r.length, 16u);
    }
    // Multi-byte text keeps byte offsets right.
    auto s = style(syntax, "中文 select");
    // Each Chinese character takes three bytes, so the blank is byte 6 and the keyword starts at
    // 7, while byte 3 begins the second character.
    EXPECT_EQ(s.colorAt(7), kZsql);
    EXPECT_EQ(s.colorAt(3), kBlack);
}

// Keyword groups are matched word by word on ASCII text: the runs are those the expression engine finds
// for the same group written as a non-capturing group (which it alone reads).
TEST(CodeColouring, KeywordGroupsFindWhatTheirExpressionsFind) {
    XDevSyntax all;
    all.addFormulaKeyWords();
    all.addZSQLKeyWords();
    // Taking the last four relies on the two calls above appending their groups behind the
    // built-in tokens.
    const std::vector<XDevToken> groups(all.tokens().end() - 4, all.tokens().end());
    const std::string texts[] = {
        "select code,name from md.quote where market = 'SH' ORDER by x DESC limit 20 offset 40",
        "SELECTION selectselect _select select_ 9select select9 a.from(from)from;FROM",
        "_date x_date limit_days limit_days1 strip_flags,compact",
        "MA5:MA(CLOSE,5),COLORWHITE; IF(CROSS(DIF,DEA),1,0) Then \"buy\" Else SDB",
        "PRECIS PRECIS2 precisely xprecis PRECIS_ ma ma( MA) Ma",
        "", "   ", "\t;;", "select", "a b c",
    };
    for (const XDevToken& group : groups) {
        // The rewrite below cuts off the first character, so it must be the opening parenthesis.
        ASSERT_EQ(group.expression.front(), '(') << group.name;
        XDevSyntax words, expression;
        words.setTokens({group});
        XDevToken same = group;
        // "(a|b)" becomes "(?:a|b)", which matches the same text but goes through the expression
        // engine.
        same.expression = "(?:" + group.expression.substr(1);
        expression.setTokens({same});
        for (const std::string& text : texts) {
            const auto a = words.styleRange(text, 0, text.size(), XDevFonts{}, Color::blackColor());
            const auto b = expression.styleRange(text, 0, text.size(), XDevFonts{}, Color::blackColor());
            // Equal counts are asserted first because the loop uses one index for both lists.
            ASSERT_EQ(a.size(), b.size()) << group.name << ": " << text;
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].start, b[i].start) << group.name << ": " << text;
                EXPECT_EQ(a[i].length, b[i].length) << group.name << ": " << text;
                EXPECT_EQ(a[i].foreground->toInt(), b[i].foreground->toInt());
                EXPECT_EQ(a[i].font.has_value(), b[i].font.has_value());
            }
        }
    }
}

TEST(CodeColouring, ATokenThatDoesNotCompileIsSkipped) {
    XDevSyntax syntax;
    auto tokens = syntax.tokens();
    // The broken token goes in front, so the number colour below can only appear if styling
    // carries on with the tokens behind it.
    tokens.insert(tokens.begin(), XDevToken::tokenWithName("broken", "(unclosed", Color::redColor()));
    syntax.setTokens(tokens);
    EXPECT_EQ(style(syntax, "x 12").colorAt(2), kNumber);
}

}  // namespace
}  // namespace controls
