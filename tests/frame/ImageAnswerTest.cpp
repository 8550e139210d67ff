// The image answer of a data server: records read by their lengths, short or lying answers refused;
// the request address and the dialog size of the shown image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "frame/ImageAnswer.h"

namespace {

void u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void text(std::string& out, const std::string& t) {
    u32(out, static_cast<uint32_t>(t.size()));
    out += t;
}
std::string imageAnswer(const std::string& status, const std::vector<std::string>& images) {
    std::string out;
    text(out, status);
    text(out, "one");
    text(out, "");
    text(out, "three");
    u32(out, static_cast<uint32_t>(images.size()));
    for (const auto& image : images) {
        out += std::string(8, 'x');
        text(out, image);
    }
    return out;
}

TEST(ImageAnswer, ReadsRecordsByTheirLengths) {
    // The parsed records are views into the answer: it must outlive them.
    const std::string answer = imageAnswer("OK", {"PNGDATA", "", "second"});
    auto parsed = frame::parseImageAnswer(answer);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->status, "OK");
    ASSERT_EQ(parsed->images.size(), 3u);
    EXPECT_EQ(parsed->images[0], "PNGDATA");
    EXPECT_EQ(parsed->images[2], "second");
    EXPECT_EQ(frame::parseImageAnswer(imageAnswer("FAIL", {}))->status, "FAIL");
}

TEST(ImageAnswer, RefusesShortAndLyingAnswers) {
    const std::string good = imageAnswer("OK", {"abcdef"});
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(frame::parseImageAnswer(good.substr(0, cut))) << cut;
    std::string hugeCount;
    text(hugeCount, "OK");
    for (int i = 0; i < 3; ++i) text(hugeCount, "");
    u32(hugeCount, 0xffffffff);
    EXPECT_FALSE(frame::parseImageAnswer(hugeCount));
    std::string longStatus;
    u32(longStatus, 0xfffffff0);
    EXPECT_FALSE(frame::parseImageAnswer(longStatus + "OK"));
}

TEST(ImageAnswer, RequestGoesToTheNamedServerOnly) {
    EXPECT_EQ(frame::imageRequestUrl("http://img/a.png?x=1", "127.0.0.1:8080", "S1"),
              "http://127.0.0.1:8080/img/a.png?x=1&sessionid=S1");
    EXPECT_EQ(frame::imageRequestUrl("https://elsewhere.example/a.png", "127.0.0.1:8080", "S1"), "");
    EXPECT_EQ(frame::imageRequestUrl("http://img/a.png", "", "S1"), "");
    // A port of the named server is still that server; another host after it is not.
    struct Case {
        const char* url;
        const char* want;
    } const cases[] = {
        {"http:/:8081/img/a.png?x=1", "http://10.0.0.5:8081/img/a.png?x=1&sessionid=S1"},
        {"http:/:/img/a.png", ""},
        {"http:/:8081", ""},
        {"http:/.evil.example/a.png", ""},
        {"http:/@evil.example/a.png", ""},
        {"http:/:80@evil.example/a.png", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(frame::imageRequestUrl(c.url, "10.0.0.5", "S1"), c.want) << c.url;
}

TEST(ImageAnswer, DialogSize) {
    EXPECT_EQ(frame::imageDialogSize({40, 30}), (platform::Size{74, 140.5}));
}

}  // namespace
