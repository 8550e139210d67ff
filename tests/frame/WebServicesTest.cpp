// cwindow's web and file services without a window: trading days, files only where scripts may
// read them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/ZEFileManager.h"
#include "frame/WebServices.h"
#include "platform/ui/Alert.h"

namespace {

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
    const std::string user = ZEFileManager::defaultZeFileManager().currentUsersPath();
    if (user.empty()) GTEST_SKIP() << "no user folder in this process";
    fs::create_directories(user);
    const fs::path inside = fs::path(user) / "web-services-test.txt";
    std::ofstream(inside) << "行情";
    EXPECT_EQ(frame::services::readAllFromFile(inside.string()), "行情");
    EXPECT_EQ(frame::services::readAllFromFile((fs::path(user) / "missing.txt").string()), "");

    const fs::path outside = fs::temp_directory_path() / ("hx-web-services-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(outside) << "secret";
    EXPECT_FALSE(frame::services::readAllFromFile(outside.string()));
    EXPECT_FALSE(frame::services::readAllFromFile((fs::path(user) / ".." / outside.filename()).string()));
    frame::services::rememberPicked(outside.string());
    EXPECT_EQ(frame::services::readAllFromFile(outside.string()), "secret");

    int boxes = 0;
    platform::Alert::setHeadlessResponder([&](platform::Alert& a) {
        boxes += a.informativeText() == "文件格式错误：目前只支持UTF-8编码的文件";
        return int(platform::kAlertFirstButtonReturn);
    });
    std::ofstream(inside, std::ios::binary) << "\xD0\xD0\xC7\xE9";  // GB18030 text
    EXPECT_FALSE(frame::services::readAllFromFile(inside.string()));
    EXPECT_EQ(boxes, 1);
    platform::Alert::setHeadlessResponder({});
    fs::remove(inside);
    fs::remove(outside);
}

}  // namespace
