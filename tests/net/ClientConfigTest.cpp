/*
 * Checks the defaults of a client configuration and the rules for its proxy settings. A
 * configuration made from one host and port gets single threads, while a default-constructed one
 * has no servers and more threads. Proxy settings go in through SetProxy or a ProxyRecord and come
 * out through GetProxy, whose result tells whether there is a proxy at all.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "net/ClientConfig.h"

using namespace HalvexBase;

TEST(ClientConfigTest, TerminalFormAndPlatformDefaults) {
    auto terminal = CreateClientConfig("10.1.2.3", 443);
    ASSERT_EQ(terminal->GetServers()->size(), 1u);
    EXPECT_EQ(terminal->GetServers()->at(0), "10.1.2.3:443");
    EXPECT_EQ(terminal->GetRecvThreadCount(), 1);
    EXPECT_EQ(terminal->GetSendThreadCount(), 1);
    EXPECT_EQ(terminal->GetAppThreadCount(), 1);
    EXPECT_FALSE(terminal->GetExtraThreads());

    IClientConfig platform;
    EXPECT_TRUE(platform.GetServers()->empty());
    EXPECT_EQ(platform.GetRecvThreadCount(), 2);
    EXPECT_EQ(platform.GetSendThreadCount(), 2);
    EXPECT_EQ(platform.GetAppThreadCount(), 4);
    EXPECT_TRUE(platform.GetExtraThreads());
    int type = 7;
    std::string a, u, p;
    // Without a proxy the call returns false and leaves the type at the 7 it was given.
    EXPECT_FALSE(platform.GetProxy(type, a, u, p));
    EXPECT_EQ(type, 7);
}

TEST(ClientConfigTest, SetProxyRefusesTypesOutsideTheRange) {
    IClientConfig config;
    ASSERT_TRUE(config.SetProxy(1, "127.0.0.1:3128", "u", "p"));
    // A refused call must not disturb the stored proxy, which is why type 1 and its address are
    // read back afterwards.
    for (int bad : {3, -1}) EXPECT_FALSE(config.SetProxy(bad, "x:1", "x", "x"));
    int type = 0;
    std::string address, user, password;
    ASSERT_TRUE(config.GetProxy(type, address, user, password));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(address, "127.0.0.1:3128");
    ASSERT_TRUE(config.SetProxy(2, "127.0.0.1:1080", "me", "pw"));
    ASSERT_TRUE(config.GetProxy(type, address, user, password));
    EXPECT_EQ(type, 2);
    EXPECT_EQ(user, "me");
    EXPECT_EQ(password, "pw");
}

TEST(ClientConfigTest, ProxyRecordIsCopiedAndTypeZeroMeansNone) {
    ProxyRecord record{};
    record.type = 2;
    strcpy(record.address, "127.0.0.1:1080");
    // The field holds 64 characters, so reading has to stop at its size and not at a terminator.
    memset(record.user, 'u', sizeof(record.user));  // no NUL: stays inside the field
    strcpy(record.password, "pw");
    auto config = CreateProxyClientConfig("127.0.0.1", 9000, &record);
    int type = 0;
    std::string address, user, password;
    ASSERT_TRUE(config->GetProxy(type, address, user, password));
    EXPECT_EQ(address, "127.0.0.1:1080");
    EXPECT_EQ(user, std::string(64, 'u'));
    // The address is still filled in, so type zero alone switches the proxy off.
    record.type = 0;
    auto none = CreateProxyClientConfig(std::vector<std::string>{"a:1", "b:2"}, &record);
    EXPECT_FALSE(none->GetProxy(type, address, user, password));
    EXPECT_EQ(none->GetServers()->size(), 2u);
}
