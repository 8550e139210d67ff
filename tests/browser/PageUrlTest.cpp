// Page URL texts, URL values and the router's nesting.
#include <gtest/gtest.h>

#include <string>

#include "browser/ZERouter.h"
#include "browser/ZEURL.h"
#include "containers/PageURL.h"

namespace {

// Covers three layers of page addressing with literal texts: functions that split and extend a
// page URL, ZEURL, which holds the parameters as a table, and the router, which rewrites a URL
// from an XML item tree. A ZEURL writes its whole table back as one "data" parameter, so the round
// trip tests parse that full URL into a second object and compare the two. The router tests load a
// tree first and then pass URLs through it. The sample address has its own "?" and "&", the marks
// that a plain split would cut at.
const std::string kWeb = "https://example.test/s?q=1&r=2";

struct ParamCase {
    std::string url;
    std::string main;
    pageurl::URLParams params;
};

// Names match without regard to case and the last value wins, so "Code=1&code=2" leaves one entry
// with value 2. The value of weburl runs to the end of the text, "&r=2" included, while gobackurl
// keeps its inner "?" but stops before "&weburl=". A piece without "=" is dropped, and only the
// first "=" divides name from value, so "k=a=b" gives "a=b".
TEST(PageUrl, SplitsMainUrlAndParameters) {
    const ParamCase cases[] = {
        {"etc/a.xml?Code=1&code=2", "etc/a.xml", {{"code", "2"}}},
        {"x.xml?a=1&weburl=" + kWeb, "x.xml", {{"a", "1"}, {"weburl", kWeb}}},
        {"x.xml?gobackurl=y.xml?code=1&weburl=" + kWeb,
         "x.xml",
         {{"gobackurl", "y.xml?code=1"}, {"weburl", kWeb}}},
        {"p.xml?novalue&&k=a=b", "p.xml", {{"k", "a=b"}}},
        // A piece with "=" counts even without a name.
        {"p.xml?=v&k=1", "p.xml", {{"", "v"}, {"k", "1"}}},
        {"p.xml", "p.xml", {}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        // Starts from a text no case expects, so the empty URL passes only if the function really
        // writes an empty main URL.
        std::string main = "unset";
        EXPECT_EQ(pageurl::processURLParams(c.url, &main), c.params) << c.url;
        EXPECT_EQ(main, c.main) << c.url;
    }
}

TEST(PageUrl, MakeUpAppendsOneParameter) {
    EXPECT_EQ(pageurl::makeUpPageUrl("a.xml", "code", "1"), "a.xml?code=1");
    EXPECT_EQ(pageurl::makeUpPageUrl("a.xml?x=2", "code", "1"), "a.xml?x=2&code=1");
}

TEST(PageUrl, DataParameterMergesAndPlainParametersWin) {
    browser::ZEURL url(std::string(R"(p.xml?data={"k":"v","n":3}&k=w)"));
    EXPECT_EQ(url.mainUrl(), "p.xml");
    // The plain k=w replaces the "v" from the data object, and the number 3 reads back as text.
    EXPECT_EQ(url.getParamText("K"), "w");
    EXPECT_EQ(url.getParamText("n"), "3");
    // The full URL packs the merged table into one "data" parameter and reads back the same.
    browser::ZEURL again(url.fullUrl());
    EXPECT_TRUE(again.isEqualZEURL(url));
    EXPECT_EQ(again.getParamText("k"), "w");

    browser::ZEURL plain(std::string("p.xml"));
    EXPECT_EQ(plain.fullUrl(), "p.xml");
    // Setting no value adds no entry, yet the full URL now carries an empty object, where the
    // untouched URL had no query at all.
    plain.setParam(std::nullopt, "x");
    EXPECT_EQ(plain.fullUrl(), "p.xml?data={}");
}

TEST(PageUrl, AnyValueReadsBackFromTheFullUrl) {
    const std::string values[] = {
        "a&b",
        "k=v&x=y",
        "&",
        "=",
        "x.xml?weburl=" + kWeb,
        "gobackurl=y.xml?code=1&z=2",
        "%26 stays %26",
        "\\u0026 and \"quoted\"",
        "中文&代码=600000",
        "",
    };
    for (const auto& value : values) {
        browser::ZEURL url(std::string("p.xml?plain=1"));
        url.setParam(value, "k");
        // The name holds the separators too, so keys need the same escaping as values.
        url.setParam(value, "key&with=marks");
        browser::ZEURL again(url.fullUrl());
        EXPECT_EQ(again.mainUrl(), "p.xml") << url.fullUrl();
        EXPECT_EQ(again.getParamText("k"), value) << url.fullUrl();
        EXPECT_EQ(again.getParamText("key&with=marks"), value) << url.fullUrl();
        EXPECT_EQ(again.getParamText("plain"), "1") << url.fullUrl();
        EXPECT_TRUE(again.isEqualZEURL(url)) << url.fullUrl();
        // Writing the parsed URL again gives the identical text, so a second pass escapes nothing
        // twice.
        EXPECT_EQ(again.fullUrl(), url.fullUrl());
    }
    // Full URLs written before, with the marks as plain text, read as they always did.
    EXPECT_EQ(browser::ZEURL(std::string(R"(p.xml?data={"k":"a b"})")).getParamText("k"), "a b");
}

TEST(PageUrl, DataThatIsNotAnObjectGivesNoParameters) {
    for (const char* text : {"p.xml?data=[1,2]", "p.xml?data={broken"}) {
        browser::ZEURL url(std::string{text});
        // An array and broken JSON both leave the table absent, not empty, while the main URL is
        // still split off.
        EXPECT_FALSE(url.urlParams()) << text;
        EXPECT_EQ(url.mainUrl(), "p.xml");
    }
}

// A child's URL moves into its parent's suburl together with its query, but a key such as "f9"
// yields the item's own URL without that wrapping. Keys match without regard to case and with
// their query, so "HQ?x=1" is found and "hq?x=2" passes through unchanged.
TEST(Router, NestedItemsRouteThroughTheirParent) {
    browser::ZERouter router;
    router.loadUrlFromText(R"(<root>
        <dataItem url="f9/main.xml">
          <dataItem key="F9" url="f9/sub.xml"><dataItem url="f9/deep.xml"/></dataItem>
        </dataItem>
        <dataItem key="hq?x=1" url="hq.xml"/>
      </root>)");
    struct Case {
        std::string in, out;
    } cases[] = {
        {"f9/sub.xml?code=1", "f9/main.xml?suburl=f9/sub.xml?code=1"},
        {"f9", "f9/sub.xml"},
        {"f9/main.xml", "f9/main.xml"},
        {"f9/deep.xml", "f9/deep.xml"},
        {"etc/A.XML", "etc/A.XML"},
        {"HQ?x=1", "hq.xml"},
        {"hq?x=2", "hq?x=2"},
    };
    for (const auto& c : cases) {
        std::optional<std::string> url = c.in;
        // The call returns false even for URLs it rewrites; the result is in the argument.
        EXPECT_FALSE(router.router(url));
        EXPECT_EQ(url, c.out) << c.in;
    }
    EXPECT_EQ(browser::ZEURL(std::string("f9/main.xml?suburl=f9/sub.xml?code=1")).getParamText("suburl"),
              "f9/sub.xml?code=1");
}

TEST(Router, HostileFileIsCut) {
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "<dataItem url=\"d" + std::to_string(i) + ".xml\">";
    for (int i = 0; i < 100; ++i) deep += "</dataItem>";
    browser::ZERouter router;
    router.loadUrlFromText("<root>" + deep + "</root>");
    // Items d0 to d31 make 32 nested levels, and the next level is cut.
    EXPECT_TRUE(router.getUrl("d31.xml"));
    EXPECT_FALSE(router.getUrl("d32.xml"));

    std::string wide = "<root>";
    for (int i = 0; i < 10'050; ++i) wide += "<dataItem url=\"w" + std::to_string(i) + ".xml\"/>";
    browser::ZERouter many;
    many.loadUrlFromText(wide + "</root>");
    // Of 10,050 sibling items, the list keeps exactly the limit.
    EXPECT_EQ(many.staticUrlList().size(), browser::ZERouter::kMaxItems);

    browser::ZERouter broken;
    broken.loadUrlFromText("<root><dataItem url=");
    EXPECT_TRUE(broken.staticUrlList().empty());
}

}  // namespace
