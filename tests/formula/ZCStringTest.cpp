/*
 * Checks the string class at its edges: empty and null text, lengths out of range, and sources
 * that lie in the string's own buffer. Left, Trim, the case changes and Format alter the string
 * itself, while Right only returns text, so the tests read the buffer again after each step.
 */
#include "formula/ZCString.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ZCString, EmptyStringIsNullBufferSharingAnEmptyText) {
    formula::ZCString s;
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_STREQ(s.GetBuffer(), "");
    EXPECT_TRUE(s == "");
    EXPECT_TRUE(s == static_cast<const char*>(nullptr));
    EXPECT_EQ(s.Find("A"), -1);
    // With no text there is nothing to cut, so Left gives null, whereas GetBuffer gives an empty
    // text.
    EXPECT_EQ(s.Left(2), nullptr);

    formula::ZCString copy(s);
    EXPECT_EQ(copy.GetLength(), 0);
    s = "";
    EXPECT_EQ(s.GetLength(), 0);
}

TEST(ZCString, LeftRightAndSelfAssignmentFromOwnText) {
    formula::ZCString s("ABCDEF");
    EXPECT_STREQ(s.Right(2), "EF");
    EXPECT_STREQ(s.Right(10), "ABCDEF");
    EXPECT_STREQ(s.Right(-1), "");
    EXPECT_STREQ(s.GetBuffer(), "ABCDEF");  // Right does not change the string

    s = s.Right(3);  // the source lies inside the string's own buffer
    EXPECT_STREQ(s.GetBuffer(), "DEF");

    // Left shortens the string in place: a length beyond the end keeps it whole, and a negative
    // one empties it.
    formula::ZCString t("ABCDEF");
    t.Left(10);
    EXPECT_STREQ(t.GetBuffer(), "ABCDEF");
    t.Left(3);
    EXPECT_STREQ(t.GetBuffer(), "ABC");
    t.Left(-1);
    EXPECT_STREQ(t.GetBuffer(), "");
}

// Tabs and line breaks stop the trimming, even with blanks next to them. The bytes of the Chinese
// characters must pass through both case changes untouched.
TEST(ZCString, TrimOnlyBlanksAndCaseOnlyAscii) {
    formula::ZCString blanks("   ");
    blanks.Trim();
    EXPECT_STREQ(blanks.GetBuffer(), "");

    formula::ZCString tabs("\t a b \n");
    tabs.Trim();
    EXPECT_STREQ(tabs.GetBuffer(), "\t a b \n");
    formula::ZCString spaced("  a b  ");
    spaced.Trim();
    EXPECT_STREQ(spaced.GetBuffer(), "a b");

    formula::ZCString chinese("收盘价abc");
    chinese.MakeUpper();
    EXPECT_STREQ(chinese.GetBuffer(), "收盘价ABC");
    chinese.MakeLower();
    EXPECT_STREQ(chinese.GetBuffer(), "收盘价abc");
}

TEST(ZCString, CompareFindAppendAndConcatenate) {
    formula::ZCString s("MA5");
    EXPECT_TRUE(s == "MA5");
    EXPECT_TRUE(s != "MA6");
    formula::ZCString other("MA5");
    EXPECT_TRUE(s == other);
    EXPECT_EQ(s.Find("5"), 2);
    EXPECT_EQ(s.Find("X"), -1);

    s += s;  // appending to itself
    EXPECT_STREQ(s.GetBuffer(), "MA5MA5");
    formula::ZCString empty;
    empty += "";
    EXPECT_NE(empty.GetBuffer(), nullptr);
    EXPECT_STREQ(("<" + formula::ZCString("x") + ">").GetBuffer(), "<x>");
    s += static_cast<const char*>(nullptr);  // refused input stays harmless
    EXPECT_STREQ(s.GetBuffer(), "MA5MA5");
}

// Other percent signs are copied and use up no argument, so "%x%d" with 7 gives "%x7". In "%%d"
// the first sign is plain text and the rest is a placeholder, giving "%5".
TEST(ZCString, FormatReplacesOnlyCDAndS) {
    struct Case {
        const char* expected;
        formula::ZCString result;
    };
    formula::ZCString a, b, c, d, e;
    a.Format("%s行%d", "第", 3);
    b.Format("%x%d", 7);
    c.Format("%%d", 5);
    d.Format("%s", "%d");  // inserted text is not scanned again
    e.Format("%c%MA%c%d", 0x1D, 0x1D, 4);
    EXPECT_STREQ(a.GetBuffer(), "第行3");
    EXPECT_STREQ(b.GetBuffer(), "%x7");
    EXPECT_STREQ(c.GetBuffer(), "%5");
    EXPECT_STREQ(d.GetBuffer(), "%d");
    // Written as two literals because a hex escape takes every hex digit that follows, and would
    // otherwise swallow the 4.
    EXPECT_STREQ(e.GetBuffer(),
                 "\x1D%MA\x1D"
                 "4");

    formula::ZCString self("abc");
    self.Format("[%s]", self.GetBuffer());  // an argument may be the string's own text
    EXPECT_STREQ(self.GetBuffer(), "[abc]");
    formula::ZCString trailing;
    trailing.Format("100%");
    EXPECT_STREQ(trailing.GetBuffer(), "100%");
}
