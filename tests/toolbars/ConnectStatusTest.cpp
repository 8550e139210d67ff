// The link symbol ("connectstatus") and its popover against the loopback data server: no badge while
// logged in, the traffic rows, the red badge and reconnect text after the server stops, the popover
// closed by the next login, the connect timeout, and the byte, count and duration texts.
#include <gtest/gtest.h>

#include "connect/ZHFCConnectStatus.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Window.h"
#include "tests/toolbars/ToolbarTestKit.h"
#include "toolbars/ZEUIConnectStatusView.h"
#include "tests/kit/StandIn.h"

namespace toolbars {
namespace {

TEST(ConnectTexts, BytesCountsAndDurations) {
    // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in
    // K and rounds up to 1024.0K.
    for (const auto& [v, text] : std::vector<std::pair<int64_t, std::string>>{
             {1023, "1023"}, {1024, "1.0K"}, {1048575, "1024.0K"}, {1048576, "1.00M"}, {1073741824, "1.00G"}})
        EXPECT_EQ(ZHFCConnectInformation::getDataString(v), text) << v;
    for (const auto& [v, text] : std::vector<std::pair<int64_t, std::string>>{
             {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {1000000000, "1,000,000,000"}})
        EXPECT_EQ(ZHFCConnectInformation::getDataString1(v), text) << v;
    EXPECT_EQ(ZHFCConnectInformation::durationText(59), "0:00:59");
    // One day, one hour and 61 seconds: the day count comes first, and the hour is not padded
    // while minutes and seconds are.
    EXPECT_EQ(ZHFCConnectInformation::durationText(86400 + 3600 + 61), "1, 1:01:01");
}

class ConnectStatusTest : public ::testing::Test {
  protected:
    ConnectStatusTest() {
        // The clock is shared by all connect information objects, and this one reads the fixture's
        // now, so time moves only when a test adds to it.
        ZHFCConnectInformation::clock() = [this] { return now; };
    }
    ~ConnectStatusTest() override {
        // The clock set above captures this fixture, so it must be replaced before the fixture
        // goes, or a later call would read a dead object.
        ZHFCConnectInformation::clock() = [] { return int64_t(0); };
    }
    int64_t now = 1000000;
    testing::CommandServices services;
    kit::PageKit kit;
    // Declared after services, so it is destroyed before the object it points to.
    kit::StandIn<ZEToolbarServices> servicesStandIn{&services};
};

TEST_F(ConnectStatusTest, ConnectedThenStoppedThenBack) {
    auto page = kit.open("<page name=\"s\"><connectstatus name=\"cs\" backcolor=\"#ffffff\"/><constraints>"
                         "<vfl format=\"H:|-(10)-[cs(40)]\" views=\"cs\"/><vfl format=\"V:|-(10)-[cs(24)]\" "
                         "views=\"cs\"/></constraints></page>", {300, 300});
    ASSERT_TRUE(page);
    auto cs = std::dynamic_pointer_cast<ZEUIConnectStatusView>(page->getWidgets("cs"));
    ASSERT_TRUE(cs);
    auto info = cs->viewConnectInfo();
    EXPECT_FALSE(cs->linkDown());
    EXPECT_EQ(info->nConnectStatus, 2);
    EXPECT_FALSE(info->btnConnect.hidden);
    EXPECT_EQ(info->btnConnect.title, "重新连接");
    // The badge's red (beside its white cross) shows only while the link is down.
    const auto badge = cs->convertPointToView({40 - 0.75 * 16 / 2 - 1 + 4, 24 - 0.75 * 16 / 2 - 1}, nullptr);
    // The sample point is (37, 17) in the view, taken to window coordinates. The mask drops alpha,
    // and red is the low byte.
    EXPECT_NE(kit.pixel(int(badge.x), int(badge.y)) & 0xffffff, 0x0000ffu);

    // The login happened at the old value of now, so the duration line must read 59 seconds.
    now += 59;
    cs->needsDisplayTime();
    auto lines = info->lines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1], "服务器: 127.0.0.1:" + std::to_string(kit.loopback().port()));
    EXPECT_EQ(lines[7], "连接时长: 0:00:59");
    const auto upPng = kit.render("connect_status_connected.png");
    cs->doPopover();
    if (auto w = cs->popover()->window()) platform::HeadlessBackend::snapshot(*w, upPng.parent_path() / "connect_popover_up.png");
    cs->doClosePopover();

    kit.loopback().stop();
    // The lost link shows at the manager's next ticks.
    ASSERT_TRUE(kit.waitUntil([&] {
        // The kit's clock does not run by itself, so each pass of the wait moves it and gives the
        // connection a tick.
        kit.clock().advance(1);
        kit.connection().needsDisplayTime();
        return info->nConnectStatus == 0;
    }, 10000));
    EXPECT_TRUE(cs->linkDown());
    EXPECT_TRUE(info->btnConnect.hidden);
    cs->needsDisplayTime();
    lines = info->lines();
    ASSERT_GE(lines.size(), 3u);
    // Counted from the end, because the reason line near the top is there only when a status text
    // was given.
    EXPECT_EQ(lines[lines.size() - 2], "正在重新连接(2)......");
    if (!info->stautsInfo.empty()) {
        EXPECT_EQ(lines[1], "❌ " + info->stautsInfo);
    }
    const auto downPng = kit.render("connect_status_down.png");
    // The same pixel as before the stop, now red.
    EXPECT_EQ(kit.pixel(int(badge.x), int(badge.y)) & 0xffffff, 0x0000ffu);
    cs->doPopover();
    EXPECT_TRUE(cs->popover()->isShown());
    if (auto w = cs->popover()->window()) platform::HeadlessBackend::snapshot(*w, downPng.parent_path() / "connect_popover_down.png");

    std::string error;
    ASSERT_TRUE(kit.loopback().start(error)) << error;
    // The popover is still open here, so the login itself has to close it.
    ASSERT_TRUE(kit.logIn());
    ASSERT_TRUE(kit.waitUntil([&] { return info->nConnectStatus == 2; }, 10000));
    EXPECT_FALSE(cs->popover()->isShown());
    EXPECT_FALSE(cs->linkDown());
}

TEST_F(ConnectStatusTest, TheConnectCountdownStopsAtZeroWithTheTimeout) {
    ZHFCConnectInformation info;
    // Code 255 leaves the status text empty, whatever message comes with it.
    info.onDisconnected(255, "ignored");
    EXPECT_EQ(info.stautsInfo, "");
    info.nConnectStatus = 1;
    info.startTime = now;
    now += 3;
    // Three seconds after the start 12 are left, so the limit is 15.
    EXPECT_EQ(info.titleText(), "正在连接SDB (12秒) ...");
    now += ZHFCConnectInformation::kConnectSeconds;
    EXPECT_EQ(info.titleText(), "连接SDB超时!");
    // Asking for the title is what moves the status from 1 to -1 once the limit has passed; 18
    // seconds have gone by here.
    EXPECT_EQ(info.nConnectStatus, -1);
    now += 100;
    // The timeout text stays, with no countdown running below zero.
    EXPECT_EQ(info.titleText(), "连接SDB超时!");
}

}  // namespace
}  // namespace toolbars
