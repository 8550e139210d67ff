// The saved texts of the toolbar: records written and read back, escapes, and texts saved before
// escapes existed.
#include <gtest/gtest.h>

#include "toolbars/ToolbarStateText.h"

namespace toolbars {
namespace {

using Entries = std::map<std::string, StateEntry>;

// The names and values hold the separators [*], <> and [|] and backslashes themselves, so a round
// trip needs the encoder to escape them and the decoder to undo it. The empty map covers a text
// with no records.
TEST(ToolbarStateText, RecordsRoundTrip) {
    const Entries cases[] = {
        {},
        {{"A", {"a1", -12.5f, ""}}, {"B", {"", 0, "n[|]l[|]s[|]d[|]o[|]"}}},
        {{"x[*]y<>z", {"c[*]<>", 0.1f, "a\\b[|]"}}, {"\\", {"[", 3.0e7f, "<"}}},
    };
    for (const auto& entries : cases) {
        const std::string text = encodeStateEntries(entries);
        Entries back;
        decodeStateEntries(text, back);
        EXPECT_EQ(back, entries) << text;
    }
}

TEST(ToolbarStateText, ReadsPlainTextsAndSkipsShortRecords) {
    Entries e{{"keep", {"k", 1, ""}}};
    // short has two fields and is dropped, and decoding adds to the map it is given: keep, A and B
    // make three.
    decodeStateEntries("A[*]a1[*]-12.5[*][*]<>short[*]x<>B[*][*]0[*]m[|]L[|][|]d[|][|][*]<>", e);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e["A"], (StateEntry{"a1", -12.5f, ""}));
    EXPECT_EQ(e["B"].changeButtonInfo, "m[|]L[|][|]d[|][|]");
    EXPECT_EQ(e["keep"].currentdata, "k");
    EXPECT_EQ(encodeStateEntries({{"A", {"a1", -12.5f, ""}}}), "A[*]a1[*]-12.5[*][*]<>");
}

TEST(ToolbarStateText, ButtonRecordAndNumbers) {
    EXPECT_EQ(encodeChangeButtonInfo({"n", "l", "s", "d", "o"}), "n[|]l[|]s[|]d[|]o[|]");
    // Each field ends with its mark, so splitting leaves an empty sixth piece.
    EXPECT_EQ(decodeChangeButtonInfo(encodeChangeButtonInfo({"n[|]", "", "", "", ""})),
              (std::vector<std::string>{"n[|]", "", "", "", "", ""}));
    EXPECT_LT(decodeChangeButtonInfo("a[|]b").size(), 5u);
    // 1e39 lies above the largest float, about 3.4e38, and reads as 0 like nan and junk.
    for (auto [text, value] : {std::pair{"-12.5", -12.5f}, std::pair{"nan", 0.0f}, std::pair{"junk", 0.0f},
                               std::pair{"1e39", 0.0f}}) {
        EXPECT_EQ(floatFromText(text), value) << text;
    }
    EXPECT_EQ(floatText(0), "0");
}

}  // namespace
}  // namespace toolbars
