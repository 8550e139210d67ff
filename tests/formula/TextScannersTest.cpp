/*
 * Checks the scanners that cut control statements apart: finding a keyword, finding where a
 * statement or block ends, and copying out a branch. The keyword search returns a pointer into the
 * text and the end search an offset, while a branch comes back as a new array owned by the caller.
 * The index sort for series is tested here too; it returns an owned array of positions and leaves
 * the values in place.
 */
#include "formula/TextScanners.h"

#include <gtest/gtest.h>

#include <cstring>

#include <memory>

#include "formula/HHExpressions_Data.h"

// The last argument selects a search through the whole text. A keyword inside an open parenthesis
// does not count, and the END searched with ';' is found after a line break but not after a blank.
TEST(FindControlKeyword, AnywhereNeedsSeparatorsAndClosedParentheses) {
    const char* text = "IF A>B THEN X ELSE Y END";
    EXPECT_EQ(formula::FindControlKeyword(text, "THEN", ' ', true), text + 7);
    EXPECT_EQ(formula::FindControlKeyword("IF F(A THEN) THEN X", "THEN", ' ', true), nullptr);
    EXPECT_EQ(formula::FindControlKeyword("IF (A>B) THEN X", "THEN", ' ', true) != nullptr, true);
    EXPECT_EQ(formula::FindControlKeyword("IF (A>B THEN X", "THEN", ' ', true), nullptr);
    EXPECT_EQ(formula::FindControlKeyword("IF A THENX THEN", "THEN", ' ', true),
              nullptr);  // only the first counts
    EXPECT_EQ(formula::FindControlKeyword("X:=1;\nEND;", "END", ';', true) != nullptr, true);
    EXPECT_EQ(formula::FindControlKeyword("X:=1; END;", "END", ';', true), nullptr);
    EXPECT_EQ(formula::FindControlKeyword("IF A then X", "THEN", ' ', true),
              nullptr);  // case counts anywhere
}

// At the start only leading white space is skipped, so the result points at offset 2, and any
// other word in front gives null.
TEST(FindControlKeyword, AtStartIgnoresCase) {
    const char* text = "  then X";
    EXPECT_EQ(formula::FindControlKeyword(text, "THEN", ' ', false), text + 2);
    EXPECT_EQ(formula::FindControlKeyword("X THEN", "THEN", ' ', false), nullptr);
    EXPECT_EQ(formula::FindControlKeyword(" \t\r\n", "THEN", ' ', false), nullptr);
}

// The result is the offset just past the closing brace or semicolon: the first block closes at 11
// and gives 12. An unclosed block gives -1, a text without a semicolon 0.
TEST(FindStatementEnd, BlocksStatementsAndQuotes) {
    EXPECT_EQ(formula::FindStatementEnd("{A:=1;B:=2;} C;"), 12);
    EXPECT_EQ(formula::FindStatementEnd("A:='x;y';B;"), 9);
    EXPECT_EQ(formula::FindStatementEnd("{A:=1;"), -1);
    EXPECT_EQ(formula::FindStatementEnd("A:=1"), 0);
    EXPECT_EQ(formula::FindStatementEnd("  {{A;}B;} C"), 10);
}

// Outer blanks go first; then the braces become blanks, which is why the first result still has a
// blank at each end.
TEST(ExtractBranchText, TrimsAndBlanksLeadingBlock) {
    const char* text = " {A:=1;} ";
    std::unique_ptr<char[]> branch(formula::ExtractBranchText(text, 9));
    EXPECT_STREQ(branch.get(), " A:=1; ");
    std::unique_ptr<char[]> plain(formula::ExtractBranchText("  X:=1; Y", 7));
    EXPECT_STREQ(plain.get(), "X:=1;");
    std::unique_ptr<char[]> bounded(formula::ExtractBranchText("AB", 100));  // length past the text
    EXPECT_STREQ(bounded.get(), "AB");
}

TEST(SortSeriesIndex, NumbersIntegersAndTexts) {
    formula::HHExpressions_Data numbers;
    numbers.New(3, 0, 0);
    numbers.pdData[0] = 3;
    numbers.pdData[1] = 1;
    numbers.pdData[2] = 2;
    std::unique_ptr<int32_t[]> up(formula::SortSeriesIndex(&numbers, false));
    std::unique_ptr<int32_t[]> down(formula::SortSeriesIndex(&numbers, true));
    // The values are 3, 1, 2, so ascending order visits positions 1, 2, 0.
    EXPECT_EQ((std::vector<int32_t>{up[0], up[1], up[2]}), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ((std::vector<int32_t>{down[0], down[1], down[2]}), (std::vector<int32_t>{0, 2, 1}));

    formula::HHExpressions_Data texts;
    texts.New(4, 2, 0);
    auto text = [](const char* t) { return std::strcpy(new char[std::strlen(t) + 1], t); };
    texts.ppchText[0] = text("b");
    texts.ppchText[1] = text("ab");
    texts.ppchText[2] = nullptr;  // an absent text sorts first
    texts.ppchText[3] = text("a");
    std::unique_ptr<int32_t[]> byText(formula::SortSeriesIndex(&texts, false));
    EXPECT_EQ((std::vector<int32_t>{byText[0], byText[1], byText[2], byText[3]}),
              (std::vector<int32_t>{2, 3, 1, 0}));

    // A series without data gives null, not an empty array.
    formula::HHExpressions_Data empty;
    EXPECT_EQ(formula::SortSeriesIndex(&empty, false), nullptr);
}

TEST(SortSeriesIndex, LargeSortedInputStaysShallow) {
    formula::HHExpressions_Data series;
    series.New(200000, 1, 0);
    // Every seventh value is 5 and the rest rise: almost sorted input with many duplicates, which
    // drives a simple quicksort into deep recursion.
    for (int i = 0; i < 200000; ++i) series.piData[i] = i % 7 == 0 ? 5 : i;
    std::unique_ptr<int32_t[]> idx(formula::SortSeriesIndex(&series, false));
    // ASSERT stops at the first wrong pair instead of reporting thousands.
    for (int i = 1; i < 200000; ++i) ASSERT_LE(series.piData[idx[i - 1]], series.piData[idx[i]]);
}
