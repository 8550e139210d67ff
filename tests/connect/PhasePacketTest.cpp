/*
 * Checks the text side of the client: folding typographic punctuation into apostrophes, splitting
 * strings, and parsing and editing query statements. The packet tests parse a sentence, change
 * clauses through the setters and compare the sentence the packet prints back. Edits act on the
 * statement the packet currently holds, so a successful parse has to come first. Several tests
 * keep the untouched sentence as a base and return to it, which shows that clearing a clause
 * leaves nothing behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "connect/FoldingQuotes.h"
#include "connect/SDBPhasePacket.h"
#include "connect/StringZE.h"

namespace {

// A packet without a statement may give a null sentence, and building a std::string from null is
// undefined, so a marker text takes its place in comparisons and failure messages.
std::string Printed(connection::SDBPhasePacket& p) {
    const char* text = p.getPhaseSentence();
    return text ? text : "(none)";
}

// The literals are cut after \x9C and \x9D because a hex escape takes in as many hex digits as
// follow, and the letters b and c would count as such.
TEST(FoldingQuotes, TypographicPunctuationBecomesApostrophe) {
    // “ ” ‘ ’ — … are all U+20xx and fold to one apostrophe each.
    EXPECT_EQ(*connection::CopyUTF8FoldingQuotes("a\xE2\x80\x9C"
                                     "b\xE2\x80\x9D"
                                     "c"),
              "a'b'c");
    EXPECT_EQ(*connection::CopyUTF8FoldingQuotes("x\xE2\x80\x94y\xE2\x80\xA6"), "x'y'");
    // These characters lie outside U+20xx, so they come through unchanged.
    EXPECT_EQ(*connection::CopyUTF8FoldingQuotes("中文"), "中文");
    EXPECT_FALSE(connection::CopyUTF8FoldingQuotes(nullptr));
    EXPECT_FALSE(connection::CopyUTF8FoldingQuotes("\xE2\x80"));         // cut sequence: not UTF-8
    // D6 opens a two-byte UTF-8 sequence, but D0 is no continuation byte, so the bytes fail as
    // UTF-8 and are read as GB18030.
    EXPECT_EQ(*connection::CopyCStringFoldingQuotes("\xD6\xD0"), "中");  // GB18030 fallback
}

TEST(StringZE, LeftRightAndParts) {
    // getLeft stops at the first separator and getRight starts after the last one, so the middle
    // part "b" is in neither.
    EXPECT_EQ(connection::NSStringZE::getLeft("a|b|c", "|"), "a");
    EXPECT_EQ(connection::NSStringZE::getRight("a|b|c", "|"), "c");
    // Without a separator in the text the result is empty, not the whole text.
    EXPECT_EQ(connection::NSStringZE::getRight("abc", "|"), "");
    EXPECT_EQ(connection::NSStringZE::getLeft("abc", nullptr), "");
    // Splitting gives " a ", "" and " b"; the two flags together trim the parts and drop the empty
    // one.
    auto parts = connection::NSStringZE::separatedByString(" a ,, b", ",", true, true);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b"}));
}

TEST(SDBPhasePacket, ParseAndFailure) {
    connection::SDBPhasePacket p;
    EXPECT_EQ(p.getRequestType(), 0);
    EXPECT_FALSE(p.getSDBPhaseLangues());
    EXPECT_NE(p.phaseSentence("select * from db.t"), nullptr);
    EXPECT_EQ(p.getRequestType(), 5);
    EXPECT_EQ(*p.getSDBPhaseLangues(), "zh-cn;zh-tw;en;");
    // A failed parse also discards the statement of the earlier successful one, so the packet does
    // not keep answering with old text.
    EXPECT_EQ(p.phaseSentence("select from where"), nullptr);
    EXPECT_FALSE(p.hasStatement());
    EXPECT_FALSE(p.makeSDBQueryRequest());
    // Edits without a statement do nothing.
    p.setRow(0, 49);
    p.setWhere("a=1");
    EXPECT_FALSE(p.hasStatement());
}

TEST(SDBPhasePacket, EmDashParsesAsApostrophe) {
    connection::SDBPhasePacket p;
    // The abc is a separate literal so that its letters are not read as more digits of \x98. The
    // quotes are U+2018 and U+2019, folded before the parser sees them.
    ASSERT_NE(p.phaseSentence("select * from db.t where name=\xE2\x80\x98"
                              "abc\xE2\x80\x99"),
              nullptr);
    EXPECT_NE(Printed(p).find("'abc'"), std::string::npos) << Printed(p);
}

TEST(SDBPhasePacket, ClauseEdits) {
    connection::SDBPhasePacket p;
    ASSERT_NE(p.phaseSentence("select * from db.t"), nullptr);
    const std::string base = Printed(p);

    p.setRow(0, 49);
    EXPECT_NE(Printed(p).find("ROW 0 TO 49"), std::string::npos) << Printed(p);
    // A range of 0 to 0 removes the ROW clause.
    p.setRow(0, 0);
    EXPECT_EQ(Printed(p), base);

    // Equal dates give one equality; different dates give a closed range. Each call replaces the
    // earlier _date condition instead of adding another.
    p.setHistoryDate(20240105, 20240105);
    EXPECT_EQ(Printed(p), "SELECT * FROM db.t WHERE _date = 20240105");
    p.setHistoryDate(20240101, 20240131);
    EXPECT_EQ(Printed(p), "SELECT * FROM db.t WHERE _date >= 20240101 AND _date <= 20240131");
    // A zero start date removes the condition even though an end date is given.
    p.setHistoryDate(0, 20240131);
    EXPECT_EQ(Printed(p).find("_date"), std::string::npos) << Printed(p);

    p.setToLatency(50);
    EXPECT_NE(Printed(p).find("50"), std::string::npos) << Printed(p);
    p.setToLatency(-1);
    EXPECT_EQ(Printed(p), base);

    p.setFixed("'600000'", 0);
    EXPECT_NE(Printed(p).find("FIXED '600000'"), std::string::npos) << Printed(p);
    EXPECT_EQ(Printed(p).find("OFFSET"), std::string::npos) << Printed(p);
    // Changes just the offset of the FIXED clause already present; an offset of 0, as above, is
    // not printed.
    p.setFixedWithAfterOrBefore(-3);
    EXPECT_NE(Printed(p).find("OFFSET -3"), std::string::npos) << Printed(p);
    p.setFixed(nullptr, 0);
    EXPECT_EQ(Printed(p).find("FIXED"), std::string::npos) << Printed(p);

    p.setWhere("price>10");
    EXPECT_NE(Printed(p).find("price > 10"), std::string::npos) << Printed(p);
    p.setWhere(nullptr);
    EXPECT_EQ(Printed(p).find("price"), std::string::npos) << Printed(p);

    p.setDomain("'a','b'");
    EXPECT_NE(Printed(p).find("IN"), std::string::npos) << Printed(p);

    p.setOrderBy("price", false);
    EXPECT_NE(Printed(p).find("ORDER BY price DESC"), std::string::npos) << Printed(p);
}

TEST(SDBPhasePacket, TreeExpandItems) {
    connection::SDBPhasePacket p;
    ASSERT_NE(p.phaseSentence("tree * from db.t"), nullptr) << "tree statement";
    const std::string base = Printed(p);
    p.setExpand("");
    EXPECT_EQ(Printed(p), base);
    p.setExpand("'a'");
    p.setCollapse("'b'");
    EXPECT_NE(Printed(p).find("EXPAND 'a'"), std::string::npos) << Printed(p);
    EXPECT_NE(Printed(p).find("COLLAPSE 'b'"), std::string::npos) << Printed(p);
    // One call clears both the EXPAND and the COLLAPSE items.
    p.clearExpand();
    EXPECT_EQ(Printed(p), base);
}

TEST(SDBPhasePacket, FromClauseNames) {
    connection::SDBPhasePacket p;
    ASSERT_NE(p.phaseSentence("select * from db.table(a,b)"), nullptr);
    EXPECT_EQ(*p.getDBName(), "db");
    EXPECT_EQ(*p.getTBName(), "table");
    // The parameter text keeps its parentheses.
    EXPECT_EQ(*p.getTBNameParameters(), "(a,b)");
    ASSERT_NE(p.phaseSentence("select * from db.t"), nullptr);
    EXPECT_FALSE(p.getTBNameParameters());
}

}  // namespace
