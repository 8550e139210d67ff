// The login throttle: failures slow the link that made them and the wrong answers for their account,
// never a right password from a link without failures, never past the ceiling; and over the real
// link every attempt gets an answer, whatever the others do.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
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

TEST(Throttle, TheAccountCapAdmitsItsAttemptsPerWindowFromAllLinksTogether) {
    constexpr int kAttempts = 10;
    constexpr int64_t kWindow = 60'000;
    dataserver::LoginThrottle throttle(kBase, kMax, kAttempts, kWindow);
    int admitted = 0;
    for (int i = 0; i < 100; ++i) admitted += throttle.admit("demo", 0);
    EXPECT_EQ(admitted, kAttempts);
    // Another account has its own; the spent one gets an attempt back every window / attempts.
    EXPECT_TRUE(throttle.admit("other", 0));
    EXPECT_FALSE(throttle.admit("demo", kWindow / kAttempts - 1));
    EXPECT_TRUE(throttle.admit("demo", kWindow / kAttempts));
    EXPECT_FALSE(throttle.admit("demo", kWindow / kAttempts));
    // A spray over more names than are kept shares one cap beyond them: bounded, and still slow.
    int sprayed = 0;
    for (size_t i = 0; i < dataserver::LoginThrottle::kMaxAccounts + 1000; ++i)
        sprayed += throttle.admit("name" + std::to_string(i), 0);
    EXPECT_LE(sprayed, static_cast<int>(dataserver::LoginThrottle::kMaxAccounts) + kAttempts);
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

// Guessers on the same machine as the user (they read every fact of it, as any local user can) share
// the account's cap; the user's terminal passes it with the token its first right login was given.
TEST(LoginThrottleServer, ParallelGuessersShareTheAccountsCapWhileAReturningUserGetsIn) {
    servertest::FakeClock clock;
    dataserver::ServerOptions options = servertest::Fast(clock);
    options.loginDelayBaseMs = 10;
    options.loginDelayMaxMs = 40;
    // The cap's clock stands still: no attempt comes back while the guessers run.
    options.loginClockMs = [] { return int64_t{1'000'000}; };
    dataserver::DataServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    const int cap = options.loginAttemptsPerAccount;
    ASSERT_GT(cap, 1);

    // The returning user's first login takes one attempt of the cap and is given a token.
    const rawlink::Machine home;
    {
        Socket s;
        ASSERT_TRUE(s.connect(server.port()));
        ASSERT_EQ(rawlink::Login(s, "demo", "demo", nullptr, 3000ms, home), 0);
    }
    ASSERT_EQ(home.tokens["demo"].size(), 64u);

    // 32 guessers, each attempt on a fresh link from a machine of its own, while the user logs in again
    // and again from home.
    constexpr int kGuessers = 32;
    constexpr int kGuesses = 16;
    std::vector<std::vector<int32_t>> codes(kGuessers);
    std::vector<int32_t> returning;
    std::vector<std::thread> threads;
    for (int g = 0; g < kGuessers; ++g) {
        threads.emplace_back([&codes, &server, g] {
            const rawlink::Machine machine;  // home's facts, without its token
            for (int i = 0; i < kGuesses; ++i) {
                Socket s;
                codes[g].push_back(
                    s.connect(server.port())
                        ? rawlink::Login(s, "demo", "guess" + std::to_string(i), nullptr, 3000ms, machine)
                        : -1);
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < kGuesses; ++i) {
            Socket s;
            returning.push_back(
                s.connect(server.port()) ? rawlink::Login(s, "demo", "demo", nullptr, 3000ms, home) : -1);
        }
    });
    for (auto& t : threads) t.join();

    int checked = 0, tryLater = 0;
    for (const auto& guesser : codes)
        for (int32_t code : guesser) {
            checked += code == dataserver::LoginStore::kWrongPassword;
            tryLater += code == dataserver::DataServer::kLoginTryLater;
        }
    // As many guesses checked as one link would have had: the rest were told to retry, unchecked.
    EXPECT_EQ(checked, cap - 1);
    EXPECT_EQ(tryLater, kGuessers * kGuesses - (cap - 1));
    // The right password without the token learns nothing either, and a made-up token passes nothing.
    for (const char* token : {"", "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"}) {
        Socket s;
        ASSERT_TRUE(s.connect(server.port()));
        rawlink::Machine stranger;
        stranger.tokens["demo"] = token;
        EXPECT_EQ(rawlink::Login(s, "demo", "demo", nullptr, 3000ms, stranger),
                  dataserver::DataServer::kLoginTryLater);
    }
    // The returning user got in every time, none of its logins held back: at most the checked wrong
    // guesses after the first waited for the account's failures.
    EXPECT_EQ(std::count(returning.begin(), returning.end(), 0), kGuesses);
    EXPECT_LE(server.stats().loginsDelayed.load(), static_cast<uint64_t>(cap - 2));
}

}  // namespace
