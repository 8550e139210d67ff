/*
 * Checks that JSON parsing reports bad input through an empty result and an error text, limits
 * nesting, and survives a trip through a file.
 */
#include "platform/foundation/Json.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(JsonTest, ParsesAndRefusesWithoutThrowing) {
    auto value = parseJson(R"({"name":"上证","codes":[1,2,3],"nested":{"x":true}})");
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["name"], "上证");
    EXPECT_EQ((*value)["codes"].size(), 3u);

    for (const char* bad : {"", "{", "[1,]", "{\"a\":}", "nul", "\"\\ud800\""}) {
        std::string error;
        EXPECT_FALSE(parseJson(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(JsonTest, DeepNestingIsRefusedButBracketsInStringsDoNotCount) {
    // The brackets are balanced and just one level over the limit, so depth alone is the reason
    // for refusal.
    std::string deep(kMaxJsonDepth + 1, '[');
    deep += std::string(kMaxJsonDepth + 1, ']');
    std::string error;
    EXPECT_FALSE(parseJson(deep, &error));
    EXPECT_NE(error.find("deeper"), std::string::npos);
    // The escaped quote after the brackets must not end the string for the depth check, which has
    // to follow escapes as well as quotes.
    std::string text = "\"" + std::string(10000, '[') + "\\\"\"";
    EXPECT_TRUE(parseJson(text));
}

TEST(JsonTest, InvalidUtf8IsWrittenAsReplacementAndFilesRoundTrip) {
    Json value = {{"bad", std::string("a\xff" "b")}, {"n", 1.5}};
    EXPECT_EQ(jsonText(value), "{\"bad\":\"a\xEF\xBF\xBD" "b\",\"n\":1.5}");
    TempFolder dir("json");
    ASSERT_TRUE(writeJsonFile(dir.path / "v.json", value));
    auto back = readJsonFile(dir.path / "v.json");
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["n"], 1.5);
}
