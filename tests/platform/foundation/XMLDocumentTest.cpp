/*
 * Drives XML documents through parsing, editing, printing, saving and loading, and checks that bad
 * input gives no document. Edits go through XMLElement handles that write into their document, so
 * each result is read from the document's printed text, from a reloaded copy or from the handles
 * themselves.
 */
#include "platform/foundation/XMLDocument.h"

#include "TempFolder.h"
#include "platform/foundation/AtomicFile.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(XMLDocumentTest, AttributeOrderSurvivesEditingAndPrettySaving) {
    auto doc = XMLDocument::parse(R"(<page z="1" a="2" m="3"><view id="v"/><!-- kept --><label>Hi &amp; 你好</label></page>)");
    ASSERT_TRUE(doc);
    XMLElement page = doc->root();
    page.setAttribute("a", "20");  // in place
    page.setAttribute("b", "4");   // appended
    EXPECT_TRUE(page.removeAttribute("m"));
    std::vector<std::pair<std::string, std::string>> expected{{"z", "1"}, {"a", "20"}, {"b", "4"}};
    EXPECT_EQ(page.attributes(), expected);
    EXPECT_EQ(page.firstChild("label").text(), "Hi & 你好");
    page.firstChild("view").appendChild("cell").setText("a<b");
    // The printout gains a declaration and two-space indentation that the input lacked, and the
    // raw < set on the new cell comes out escaped.
    EXPECT_EQ(doc->toString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<page z=\"1\" a=\"20\" b=\"4\">\n"
              "  <view id=\"v\">\n"
              "    <cell>a&lt;b</cell>\n"
              "  </view>\n"
              "  <!-- kept -->\n"
              "  <label>Hi &amp; 你好</label>\n"
              "</page>\n");
}

TEST(XMLDocumentTest, SavesAtomicallyAndLoadsBack) {
    TempFolder dir("xml");
    XMLDocument doc;
    XMLElement root = doc.setRoot("styles");
    root.appendChild("style").setAttribute("name", "title");
    // The anchor is the style named "title", so the one inserted here comes first although it was
    // made second; the reloaded order below depends on that.
    root.insertChildBefore("style", root.firstChild()).setAttribute("name", "first");
    ASSERT_TRUE(doc.save(dir.path / "s.xml"));
    auto loaded = XMLDocument::load(dir.path / "s.xml");
    ASSERT_TRUE(loaded);
    auto styles = loaded->root().children("style");
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_EQ(styles[0].attribute("name"), "first");
    EXPECT_EQ(styles[1].parent(), loaded->root());
    EXPECT_FALSE(loaded->root().parent());
    // A temporary file left beside s.xml by the save would make this count 2.
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(XMLDocumentTest, BadInputIsRefusedWithWhere) {
    struct Case {
        const char* text;
        const char* where;
    } cases[] = {
        {"<a>\n  <b></a>", "line 2"},
        {"", "line 1"},
        {"   ", "line 1"},
        {"<a x=\"1\" x=\"2\"/>", "line 1"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(XMLDocument::parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
    }
}

TEST(XMLDocumentTest, EntitiesFromADocumentTypeAreNeverExpanded) {
    auto doc = XMLDocument::parse(
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\"><!ENTITY y \"yyyyyyyy\">]><a>&x;&y;</a>");
    ASSERT_TRUE(doc);
    // The references stay as literal text; expanding y would have put its eight letters here.
    EXPECT_EQ(doc->root().text(), "&x;&y;");
}

TEST(XMLDocumentTest, EmptyHandlesAnswerEmpty) {
    XMLElement none;
    EXPECT_EQ(none.attribute("a", "fallback"), "fallback");
    EXPECT_FALSE(none.appendChild("x"));
    EXPECT_TRUE(none.children().empty());
    none.setAttribute("a", "b");  // no crash
}
