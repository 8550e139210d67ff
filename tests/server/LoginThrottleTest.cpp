// The login throttle: failures slow the link that made them and the wrong answers for their account,
// never a right password from a link without failures, never past the ceiling; and over the real
// link every attempt gets an answer, whatever the others do.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DataServer.h"
#include "LoginThrottle.h"
#include "ServerTestUtil.h"

using namespace std::chrono_literals;
using rawlink::Socket;

namespace {

constexpr int64_t kBase = 250;
constexpr int64_t kMax = 8000;

struct ThrottleCase {
    const char* name;
    int accountFailures;  // earlier failures on the account, from other links
    int linkFailures;     // earlier failures on this link (on another account)
    bool right;           // the attempt's password is right
    int64_t check;        // wait before the attempt is checked
    int64_t answer;       // wait before its answer goes out
};
void PrintTo(const ThrottleCase& c, std::ostream* os) {
    *os << c.name;
}

class Throttle : public ::testing::TestWithParam<ThrottleCase> {};

TEST_P(Throttle, WaitsByAccountLinkAndFailures) {
    const ThrottleCase& c = GetParam();
    dataserver::LoginThrottle throttle(kBase, kMax);
    const int64_t t0 = 1'000'000;
    dataserver::LoginThrottle::Link others, link;
    for (int i = 0; i < c.accountFailures; ++i) throttle.failed("demo", others, t0);
    for (int i = 0; i < c.linkFailures; ++i) throttle.failed("typo", link, t0);
    EXPECT_EQ(throttle.checkAt(link, t0) - t0, c.check);
    EXPECT_EQ(throttle.answerAt("demo", link, c.right, t0) - t0, c.answer);
    // Another account is never slowed by these failures from a link without its own.
    EXPECT_EQ(throttle.answerAt("other", dataserver::LoginThrottle::Link{}, false, t0), t0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Throttle,
    ::testing::Values(ThrottleCase{"NoFailuresNoWait", 0, 0, true, 0, 0},
                      ThrottleCase{"FirstTypoAnsweredAtOnce", 0, 0, false, 0, 0},
                      ThrottleCase{"OthersTyposDoNotDelayARightPassword", 6, 0, true, 0, 0},
                      ThrottleCase{"GuessesFloodingAnAccountDoNotDelayARightPassword", 200, 0, true, 0, 0},
                      ThrottleCase{"WrongPasswordWaitsForTheAccountsFailures", 3, 0, false, 0, 1000},
                      ThrottleCase{"AccountWaitIsCapped", 200, 0, false, 0, kMax},
                      ThrottleCase{"ALinksOwnFailuresDelayItsNextCheck", 0, 2, true, 500, 500},
                      ThrottleCase{"LinkWaitIsCapped", 0, 200, true, kMax, kMax},
                      ThrottleCase{"BothTakeTheLonger", 4, 2, false, 500, 2000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Throttle, FailuresAreForgottenAndASuccessClearsTheAccount) {
    dataserver::LoginThrottle throttle(kBase, kMax);
    dataserver::LoginThrottle::Link a, b;
    throttle.failed("demo", a, 0);
    throttle.failed("demo", a, 0);
    EXPECT_EQ(throttle.answerAt("demo", b, false, 0), 2 * kBase);
    EXPECT_EQ(throttle.answerAt("demo", b, false, dataserver::LoginThrottle::kForgetMs + 1),
              dataserver::LoginThrottle::kForgetMs + 1);
    throttle.succeeded("demo", b);
    EXPECT_EQ(throttle.answerAt("demo", b, false, 10), 10);
    // Names that are no account cannot make the throttle keep without bound.
    dataserver::LoginThrottle::Link guesser;
    for (size_t i = 0; i < dataserver::LoginThrottle::kMaxAccounts + 100; ++i)
        throttle.failed("name" + std::to_string(i), guesser, 0);
    EXPECT_LE(throttle.accountsKept(), dataserver::LoginThrottle::kMaxAccounts);
}

// The answer code of a login over a link already handed its address; -1 when none came in time.
int32_t Attempt(Socket& s, uint64_t& address, const std::string& name, const std::string& password) {
    return rawlink::Login(s, name, password, &address, 3000ms);
}

dataserver::ServerOptions ThrottledServer(servertest::FakeClock& clock) {
    dataserver::ServerOptions o = servertest::Fast(clock);
    // Long enough that no burst of this test's requests outlasts it on a loaded machine.
    o.loginDelayBaseMs = 800;
    o.loginDelayMaxMs = 800;
    o.maxPendingLogins = 4;
    return o;
}

TEST(LoginThrottleServer, TyposOfOneUserDelayNoOtherLogin) {
    servertest::FakeClock clock;
    dataserver::DataServer server(ThrottledServer(clock));
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    ASSERT_TRUE(server.logins().addUser("other", "secret", 10002, error)) << error;

    // Three typos over one link: the second and third wait for the link's failures.
    Socket typist;
    ASSERT_TRUE(typist.connect(server.port()));
    uint64_t address = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Attempt(typist, address, "demo", "typo"), 2);
    EXPECT_EQ(server.stats().loginsDelayed.load(), 2u);

    // Everyone else on 127.0.0.1 gets in at once, the typist's account included.
    for (auto [name, password] : {std::pair{"demo", "demo"}, std::pair{"other", "secret"}}) {
        Socket s;
        ASSERT_TRUE(s.connect(server.port()));
        uint64_t a = 0;
        EXPECT_EQ(Attempt(s, a, name, password), 0) << name;
    }
    // A first typo on another account is answered at once too.
    Socket s;
    ASSERT_TRUE(s.connect(server.port()));
    uint64_t a = 0;
    EXPECT_EQ(Attempt(s, a, "other", "typo"), 2);
    EXPECT_EQ(server.stats().loginsDelayed.load(), 2u);
    // The typist's right password waits its turn and gets in.
    EXPECT_EQ(Attempt(typist, address, "demo", "demo"), 0);
    EXPECT_EQ(server.stats().loginsDelayed.load(), 3u);
}

TEST(LoginThrottleServer, EveryAttemptIsAnsweredHoweverManyWait) {
    servertest::FakeClock clock;
    dataserver::DataServer server(ThrottledServer(clock));
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    // Six links each fail once on a name of its own, then all try the right password at once: four
    // wait for their links' failures, the two beyond the bound are told at once to retry.
    constexpr int kLinks = 6;
    std::vector<std::unique_ptr<Socket>> links;
    std::vector<uint64_t> addresses(kLinks, 0);
    for (int i = 0; i < kLinks; ++i) {
        links.push_back(std::make_unique<Socket>());
        ASSERT_TRUE(links.back()->connect(server.port()));
        EXPECT_EQ(Attempt(*links.back(), addresses[i], "nobody" + std::to_string(i), "x"), 1);
    }
    for (int i = 0; i < kLinks; ++i)
        ASSERT_TRUE(links[i]->send(
            rawlink::Request(addresses[i], "login.loginproxy", 0x5A01, rawlink::LoginBody("demo", "demo"))));
    std::vector<int32_t> codes;
    for (auto& link : links) {
        std::string f = link->answer(3000ms);
        ASSERT_GT(f.size(), 25u);
        const size_t body = 21 + ((uint8_t(f[21 + 5]) << 8) | uint8_t(f[21 + 6]));
        login::LoginAnswer answer;
        ASSERT_TRUE(login::DecodeLoginAnswer(reinterpret_cast<const uint8_t*>(f.data()) + body,
                                             f.size() - body - 1, answer, error))
            << error;
        codes.push_back(answer.code);
    }
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 4);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), dataserver::DataServer::kLoginTryLater), 2);
    EXPECT_EQ(server.stats().loginsTurnedAway.load(), 2u);
}

}  // namespace
