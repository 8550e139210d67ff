// cwindow's web and file services without a window: trading days, files only where scripts may
// read them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/ZEFileManager.h"
#include "frame/WebServices.h"
#include "platform/foundation/XMLDocument.h"
#include "widgets/ZEWhereFromText.h"
#include "platform/ui/Alert.h"

namespace {

// Days go in as plain yyyymmdd integers. The weekday holidays matter most: 20261001 is a Thursday,
// so a check for weekends alone would wrongly pass it, and 20260230 must give false although it
// names no real day.
TEST(WebServices, TradingDays) {
    struct Case {
        int64_t day;
        bool trading;
    } const cases[] = {
        {20261212, false},  // Saturday
        {20261213, false},  // Sunday
        {20261216, true},   // Wednesday
        {20261001, false},  // National Day, a Thursday
        {20260101, false},  // New Year's Day, a Thursday
        {20260501, false},  // Labour Day, a Friday
        {20260230, false},  // no such day
        {20261217, true},
    };
    for (const Case& c : cases) EXPECT_EQ(frame::services::isTradeday(c.day), c.trading) << c.day;
}

TEST(WebServices, ReadsOnlyTheUserFolderOrPickedFiles) {
    namespace fs = std::filesystem;
    const std::string user = browser::ZEFileManager::defaultZeFileManager().currentUsersPath();
    if (user.empty()) GTEST_SKIP() << "no user folder in this process";
    fs::create_directories(user);
    const fs::path inside = fs::path(user) / "web-services-test.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line reads it.
    std::ofstream(inside) << "行情";
    EXPECT_EQ(frame::services::readAllFromFile(inside.string()), "行情");
    // A missing file in a permitted place gives an empty text, which differs from the empty
    // optional that a refused path gives below.
    EXPECT_EQ(frame::services::readAllFromFile((fs::path(user) / "missing.txt").string()), "");

    const fs::path outside = fs::temp_directory_path() / ("hx-web-services-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(outside) << "secret";
    EXPECT_FALSE(frame::services::readAllFromFile(outside.string()));
    // This path begins with the user folder and leaves it through "..", so comparing prefixes
    // alone would let it through.
    EXPECT_FALSE(frame::services::readAllFromFile((fs::path(user) / ".." / outside.filename()).string()));
    // Remembering the path as picked is all that changes between the refusal above and the
    // successful read below.
    frame::services::rememberPicked(outside.string());
    EXPECT_EQ(frame::services::readAllFromFile(outside.string()), "secret");

    int boxes = 0;
    platform::Alert::setHeadlessResponder([&](platform::Alert& a) {
        // Adds 1 only for this exact message, so an alert with another text would leave the count
        // at 0.
        boxes += a.informativeText() == "文件格式错误：目前只支持UTF-8编码的文件";
        return int(platform::kAlertFirstButtonReturn);
    });
    // 0xD0 opens a two-byte UTF-8 sequence, but the next byte, 0xD0 again, is not in 80 to BF, so
    // decoding fails at the first character.
    std::ofstream(inside, std::ios::binary) << "\xD0\xD0\xC7\xE9";  // GB18030 text
    EXPECT_FALSE(frame::services::readAllFromFile(inside.string()));
    EXPECT_EQ(boxes, 1);
    // The responder holds a reference to the local counter, so it must be removed before the test
    // returns.
    platform::Alert::setHeadlessResponder({});
    fs::remove(inside);
    fs::remove(outside);
}

}  // namespace

namespace {

// The developer's where-from text: the nearest "key" up from the element, the page and the name.
TEST(WhereFromText, NearestKeyUpFromTheElement) {
    auto doc = platform::XMLDocument::parse(
        R"(<page key="p"><view name="a" key=""><view name="b"><chart name="c" key="own"/><grid name="d"/></view></view></page>)");
    ASSERT_TRUE(doc);
    const platform::XMLElement b = doc->root().firstChild("view").firstChild("view");
    struct Case {
        platform::XMLElement node;
        const char* key;
    } const cases[] = {
        {b.firstChild("chart"), "own"},
        {b.firstChild("grid"), "p"},  // the empty key of "a" does not count
        {doc->root(), "p"},
    };
    // For the grid the search passes "b", which has no key, then "a", whose key is empty, and ends
    // at the page's "p".
    for (const Case& c : cases)
        EXPECT_EQ(widgets::whereFromText("pages/x.xml", "w", c.node),
                  std::string("地址:pages/x.xml\n关键字:") + c.key +
                      "\n元件名:w\n[说明,F5页面可以根据关键字和元件名在quote/pages/f5/f5wss.xml.\n"
                      "综合屏页面在quote/pages/defaultwss.xml查找对应节点.]\n\n\n");
    // With no key on any ancestor the key line stays, with nothing after its colon.
    auto bare = platform::XMLDocument::parse("<page><view/></page>");
    EXPECT_NE(widgets::whereFromText("u", "n", bare->root().firstChild("view")).find("关键字:\n元件名:n\n"), std::string::npos);
    // A null element gives no text at all, not a text with blank fields.
    EXPECT_EQ(widgets::whereFromText("u", "n", platform::XMLElement()), "");
}

}  // namespace
