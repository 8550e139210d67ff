// The connection manager's own rules, without a link: error texts and channels.
#include <gtest/gtest.h>

#include <cstring>

#include "connect/LoginErrorText.h"
#include "connect/SDBQueryEngine.h"
#include "connect/ZHFCConnectStatus.h"
#include "tests/net/NetTestUtil.h"

TEST(LoginErrorText, KnownUnknownAndFitting) {
    const std::pair<uint32_t, const char*> cases[] = {
        {2, "密码不正确"}, {622, "无效的izelk密码"},
        {255, "取消登录"}, {53, "服务器列表获取失败"},
        {14, ""},          {254, ""},
        {1000, ""},
    };
    for (auto [code, text] : cases) {
        char buffer[connection::kLoginErrorTextSize];
        // Filled with a non-zero byte so that an untouched or unterminated buffer fails the
        // comparison. For the codes expected to give an empty text, such as 14, the function has
        // to write the terminator itself.
        std::memset(buffer, 'x', sizeof buffer);
        connection::LoginErrorText(code, buffer);
        EXPECT_STREQ(buffer, text) << code;
    }
}

// The code's own text wins over the server's, as for 2. Code 20 has none, so the server's reason
// is shown, or the general text when that is empty too. Code 14 with no reason stays empty.
TEST(LoginErrorText, ARefusalShowsTheServersReasonWhereTheCodeHasNoTextOfItsOwn) {
    const struct {
        uint32_t code;
        const char* server;
        const char* shown;
    } cases[] = {
        {2, "wrong password", "密码不正确"},
        {20, "该帐户登录尝试过多，请稍后再试", "该帐户登录尝试过多，请稍后再试"},
        {20, "", "未知错误"},
        {14, "帐户被锁定", "帐户被锁定"},
        {14, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(connection::LoginFailureText(c.code, c.server), c.shown) << c.code << " " << c.server;
}

TEST(ConnectStatusRules, ChannelsFillTheLowestGap) {
    nettest::TempDir folder;  // the query cache folder is made in it
    connection::ZHFCConnectStatus manager;
    manager.setUserFolder(folder.path());
    auto a = manager.createQueryEngine("a", ""), b = manager.createQueryEngine("b", "");
    // Made without the manager and so not registered; its channel 13 is not what makes 13 count as
    // used.
    auto c = connection::SDBQueryEngine::initWithName("c", "");
    c->setChannel(13);
    manager.createQueryEngine("x", "")->setChannel(13);  // 10, 11, 13 in use
    // The first two engines hold 10 and 11 and the registered one was moved to 13, which leaves 12
    // as the lowest gap.
    EXPECT_EQ(manager.getFreeQueryChannel(), 12);
    EXPECT_EQ(manager.addQueryEngine(a), 0);  // already registered
    EXPECT_EQ(manager.removeQueryEngine(a), 1);
    // Removing the first engine frees 10, which is below the gap at 12 and so is given first.
    EXPECT_EQ(manager.getFreeQueryChannel(), 10);
    // A start value other than 0 shows that a refused commit leaves the length untouched.
    int64_t sent = 7;
    EXPECT_EQ(manager.commitQuery(*b, &sent), -1);  // link down: nothing sent
    EXPECT_EQ(sent, 7);
}
