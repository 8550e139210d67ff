// The server's virtual connections and its login service, seen through the client core.
#include <arpa/inet.h>
#include <event2/buffer.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LoginStore.h"
#include "login/LoginCodec.h"
#include "login/ZECrypt.h"
#include "login/ZESession.h"
#include "net/CMSMessageP81.h"
#include "net/TClientParse.h"
#include "tests/net/ClientCoreTestUtil.h"
#include "tests/net/NetTestUtil.h"

using namespace HalvexBase;
using namespace nettest;

namespace {

// Sends the session's login request over the login connection; the answer's body back.
std::string LoginOnce(CoreFixture& f, login::ZESession& session) {
    // Failures come back as an empty string: the connection did not open, the send was refused or
    // no message came in time. The caller therefore checks for empty before decoding.
    auto connection = f.open(dataserver::DataServer::kLoginResource);
    if (!connection) return "";
    auto request = session.buildLoginRequest();
    auto m = CMSMessageP81::create();
    m->setBody(request.data(), static_cast<uint32_t>(request.size()));
    // Counted before the send, so that a quick answer is not missed and messages of earlier
    // requests on this fixture do not end the wait.
    size_t before = f.client->count(f.client->messages);
    if (connection->SendMessage(m) != 0) return "";
    if (!WaitFor([&] { return f.client->count(f.client->messages) > before; })) return "";
    // The newest message is taken as the answer, with nothing to match it to the request. This
    // holds only while one request at a time is under way.
    auto answer = f.client->get(f.client->messages).back();
    size_t n = 0;
    auto* p = static_cast<const char*>(answer->getBodyData(&n));
    // Copied by length: zero bytes in the body are kept, and the result outlives the message it
    // came from.
    return std::string(p, n);
}

// Sends a channel-0 request over the login connection; the reply's body back.
std::vector<uint8_t> AskOnce(CoreFixture& f, const std::vector<uint8_t>& request) {
    // Works as LoginOnce does, but takes the request's bytes ready-made; an empty vector stands
    // for a failure at one of the steps.
    auto connection = f.open(dataserver::DataServer::kLoginResource);
    if (!connection) return {};
    auto m = CMSMessageP81::create();
    m->setBody(request.data(), static_cast<uint32_t>(request.size()));
    size_t before = f.client->count(f.client->messages);
    if (connection->SendMessage(m) != 0) return {};
    if (!WaitFor([&] { return f.client->count(f.client->messages) > before; })) return {};
    auto answer = f.client->get(f.client->messages).back();
    size_t n = 0;
    auto* p = static_cast<const uint8_t*>(answer->getBodyData(&n));
    return std::vector<uint8_t>(p, p + n);
}

// Decodes a reply as the given type. A body that does not decode marks the test failed without
// ending it, so the caller goes on to compare whatever fields the reply was left with.
login::RegisterReply Reply(const std::vector<uint8_t>& bytes, int16_t type) {
    login::RegisterReply reply;
    std::string error;
    EXPECT_TRUE(login::DecodeRegisterReply(bytes.data(), bytes.size(), type, reply, error)) << error;
    return reply;
}

}  // namespace

// One mobile number goes through sign-up, reset and expiry on one server, each stage building on
// the account and the codes the earlier ones left. The stages cannot be reordered or run alone.
TEST(LoginServiceTest, SignUpAndResetWithTheSentCode) {
    TempDir dir;
    dataserver::ServerOptions options;
    options.dataFolder = dir.path();
    options.loginDelayBaseMs = 0;  // wrong codes below would otherwise hold the link's next request back
    // The server reads this variable as its login clock, so adding to it passes minutes without
    // sleeping. It is declared before the fixture because the lambda holds a reference to it and
    // must not outlive it.
    int64_t now = 1000000;
    options.loginClockMs = [&] { return now; };
    CoreFixture f(options);
    ASSERT_TRUE(f.connect());
    const std::string mobile = "13912345678";
    auto ask = [&](const std::vector<uint8_t>& request, int16_t type) { return Reply(AskOnce(f, request), type); };
    // Takes the number as a parameter so that a malformed one can be sent too; registration below
    // is tied to the one mobile.
    auto codeRequest = [&](const std::string& number) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(login::EncodeVerifyCodeRequest(number, out, error));
        return out;
    };
    // Mode "1" signs up and "2" resets a password, as the refusals below show: "2" fails for a
    // number without an account, "1" for a number that has one.
    auto registration = [&](const std::string& code, const std::string& password, const char* mode) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(login::EncodeRegisterRequest({mobile, code, password, mode}, out, error));
        return out;
    };

    auto sent = ask(codeRequest(mobile), login::kVerifyCodeReplyType);
    EXPECT_EQ(sent.code, 1);
    EXPECT_EQ(sent.message, "验证码已发送至" + mobile);
    // Read straight from the running server's sign-up service, which stands in for the phone that
    // would receive the code.
    const std::string code = f.server->signUps().codeFor(mobile);
    ASSERT_EQ(code.size(), 6u);
    // A second code within the minute is refused; a number that is none too.
    EXPECT_EQ(ask(codeRequest(mobile), login::kVerifyCodeReplyType).code, 0);
    EXPECT_EQ(ask(codeRequest("12ab"), login::kVerifyCodeReplyType).message, "手机号码格式不正确");

    // The guess has to differ from the real code whatever that is: if the code is 111111, 222222
    // is sent, otherwise 111111. Both have six digits like a real one.
    std::string wrong = code == "111111" ? "222222" : "111111";
    auto refused = ask(registration(wrong, "新密码1", "1"), login::kRegisterReplyType);
    EXPECT_EQ(refused.code, 0);
    EXPECT_EQ(refused.message, "验证码不正确");
    int32_t id = 0;
    // Unknown user, not wrong password: the refused sign-up must not have left an account behind.
    EXPECT_EQ(f.server->logins().check(mobile, login::ZECrypt::MD5Encode("新密码1"), id),
              dataserver::LoginStore::kUnknownUser);
    // Reset of an account that does not exist is refused; the code is used up by it.
    EXPECT_EQ(ask(registration(code, "新密码1", "2"), login::kRegisterReplyType).message, "该手机号尚未注册");
    EXPECT_EQ(ask(registration(code, "新密码1", "1"), login::kRegisterReplyType).code, 0);

    // Moves the clock by exactly the resend interval, so this also pins the boundary: a request is
    // accepted once the full interval has gone by, not only after it.
    now += dataserver::SignUpService::kResendMs;
    ASSERT_EQ(ask(codeRequest(mobile), login::kVerifyCodeReplyType).code, 1);
    auto done = ask(registration(f.server->signUps().codeFor(mobile), "新密码1", "1"), login::kRegisterReplyType);
    EXPECT_EQ(done.code, 1);
    // A successful registration is told by its code alone, unlike the code request above, whose
    // success carries a text.
    EXPECT_FALSE(done.hasMessage);
    // The store is asked with the MD5 of the password, the form it takes passwords in, and 0 means
    // that it matches.
    EXPECT_EQ(f.server->logins().check(mobile, login::ZECrypt::MD5Encode("新密码1"), id), 0);

    // Signing up again is refused; a reset with a fresh code changes the password.
    now += dataserver::SignUpService::kResendMs;
    ASSERT_EQ(ask(codeRequest(mobile), login::kVerifyCodeReplyType).code, 1);
    std::string again = f.server->signUps().codeFor(mobile);
    EXPECT_EQ(ask(registration(again, "x", "1"), login::kRegisterReplyType).message, "该手机号已注册");
    now += dataserver::SignUpService::kResendMs;
    ASSERT_EQ(ask(codeRequest(mobile), login::kVerifyCodeReplyType).code, 1);
    EXPECT_EQ(ask(registration(f.server->signUps().codeFor(mobile), "另一个", "2"), login::kRegisterReplyType).code, 1);
    EXPECT_EQ(f.server->logins().check(mobile, login::ZECrypt::MD5Encode("另一个"), id), 0);

    // A code expires, and five wrong tries end it.
    now += dataserver::SignUpService::kResendMs;
    ASSERT_EQ(ask(codeRequest(mobile), login::kVerifyCodeReplyType).code, 1);
    std::string last = f.server->signUps().codeFor(mobile);
    std::string bad = last == "111111" ? "222222" : "111111";
    for (int i = 0; i < dataserver::SignUpService::kMaxTries; ++i)
        EXPECT_EQ(ask(registration(bad, "p", "2"), login::kRegisterReplyType).message, "验证码不正确");
    // The right code, sent after the allowed wrong tries, gets another text than a wrong code
    // does, which shows that the code itself has ended.
    EXPECT_EQ(ask(registration(last, "p", "2"), login::kRegisterReplyType).message, "验证码不正确或已过期，请重新获取");
    now += dataserver::SignUpService::kResendMs;
    ASSERT_EQ(ask(codeRequest(mobile), login::kVerifyCodeReplyType).code, 1);
    last = f.server->signUps().codeFor(mobile);
    // One millisecond past the code's life. The code is right and has had no wrong tries, so age
    // alone is left to refuse it.
    now += dataserver::SignUpService::kCodeLifeMs + 1;
    EXPECT_EQ(ask(registration(last, "p", "2"), login::kRegisterReplyType).code, 0);
    // The password of the last successful reset still holds, so none of the refused resets to "p"
    // changed the account.
    EXPECT_EQ(f.server->logins().check(mobile, login::ZECrypt::MD5Encode("另一个"), id), 0);
}

TEST(LoginServiceTest, LoginRoundTripsByPasswordAndUser) {
    TempDir dir;
    dataserver::ServerOptions options;
    options.dataFolder = dir.path();
    CoreFixture f(options);
    std::string error;
    // The user id is passed as 0; the check on the reopened store below expects the account to
    // have an id above 0.
    ASSERT_TRUE(f.server->logins().addUser("张三", "密码123", 0, error)) << error;
    ASSERT_TRUE(f.connect());
    struct Case {
        const char* name;
        const char* password;
        int result;
        int32_t code;
        const char* text;
    } cases[] = {
        {"demo", "demo", 1, 0, ""},
        {"张三", "密码123", 1, 0, ""},
        {"demo", "wrong", -1, 2, "密码不正确"},
        {"nobody", "demo", -1, 1, "用户不存在"},
    };
    for (auto& c : cases) {
        // A fresh session for each case keeps the names, passwords and reports of one login out of
        // the next.
        login::ZESession session;
        std::vector<std::pair<int32_t, std::string>> reports;
        session.setRecvDataAction([&](const connection::recvDataParamInfo& info) {
            reports.emplace_back(info.statusCode, info.statusInfo);
        });
        session.setStrLoginName(c.name);
        session.setStrPassword(c.password);
        std::string answer = LoginOnce(f, session);
        ASSERT_FALSE(answer.empty()) << c.name;
        std::string info;
        // Returns 1 for an accepted login and -1 for a refused one, and puts the refusal's text in
        // info, which stays empty on success.
        EXPECT_EQ(
            session.loginAuthDecode(reinterpret_cast<const uint8_t*>(answer.data()), answer.size(), info),
            c.result)
            << c.name;
        EXPECT_EQ(info, c.text);
        if (c.result == 1) {
            EXPECT_EQ(session.sessionID().size(), 32u);
            EXPECT_EQ(session.serverIP(), f.server->endpoint());
            EXPECT_EQ(session.lowestLegalVersion(), "1.0.0");
            EXPECT_TRUE(reports.empty());
        } else {
            // A refusal reaches the client twice, through info and through exactly one callback,
            // and both must carry the same text.
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].first, c.code);
            EXPECT_EQ(reports[0].second, std::string(c.text));
        }
    }
    // Logs in once more as demo to check the user id, which the table of cases does not cover.
    login::ZESession demo;
    demo.setStrLoginName("demo");
    demo.setStrPassword("demo");
    std::string answer = LoginOnce(f, demo);
    std::string info;
    ASSERT_EQ(demo.loginAuthDecode(reinterpret_cast<const uint8_t*>(answer.data()), answer.size(), info), 1);
    EXPECT_EQ(demo.userID(), dataserver::LoginStore::kDemoUserId);
    // Refused logins count as well: four from the table, two of them refused, and the one just
    // made give five.
    EXPECT_EQ(f.server->stats().logins.load(), 5u);

    // The accounts live in the data folder.
    dataserver::LoginStore again;
    // A second store opened on the same folder sees the account only if the server's store wrote
    // it there.
    ASSERT_TRUE(again.open(dir.path(), error));
    int32_t id = 0;
    EXPECT_EQ(again.check("张三", login::ZECrypt::MD5Encode("密码123"), id), 0);
    EXPECT_GT(id, 0);
    // Once the account is disabled, even the right password gets kDisabled instead of 0.
    EXPECT_TRUE(again.setDisabled("张三", true));
    EXPECT_EQ(again.check("张三", login::ZECrypt::MD5Encode("密码123"), id),
              dataserver::LoginStore::kDisabled);
}

// Talks to the server over a plain socket instead of the client fixture, so that the test composes
// the handshake itself and sees the raw refusal.
TEST(LoginServiceTest, UnknownHandshakeVersionIsRefusedWithMinusSixteen) {
    dataserver::DataServer server;
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(server.port());
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)), 0);

    auto handshake = CMSMessageP81::createCntl();
    handshake->setResName("quotes.x");
    handshake->writeUInt8(2).writeUInt32(0).writeUInt32(0);
    ASSERT_TRUE(handshake->toInt32AddrHeader(error));
    handshake->toNetOrder();
    void* bytes = nullptr;
    size_t length = 0;
    ASSERT_TRUE(handshake->SerializeMessage(&bytes, &length));
    // MSG_NOSIGNAL makes a link the server has closed show up as a failed send; otherwise SIGPIPE
    // would end the whole test process.
    ASSERT_EQ(send(fd, bytes, length, MSG_NOSIGNAL), ssize_t(length));
    // SerializeMessage hands over a buffer that the caller has to free.
    free(bytes);

    TClientParse parser;
    std::shared_ptr<CMSMessage> reply;
    parser.OnMessage = [&](std::shared_ptr<CMSMessage> m, int) { reply = m; };
    evbuffer* input = evbuffer_new();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!reply && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // The short poll lets the loop look at its three-second deadline again even when nothing
        // arrives.
        if (poll(&p, 1, 10) <= 0) continue;
        char buf[512];
        ssize_t got = recv(fd, buf, sizeof(buf), 0);
        if (got <= 0) break;
        // TCP may deliver the reply in pieces, so they gather in one buffer and the parser runs
        // again after each.
        evbuffer_add(input, buf, size_t(got));
        bool close = false;
        parser.ParseL2Frames(input, 0, close, nullptr);
    }
    // Released before the assertion on the reply, because a failing ASSERT leaves the function at
    // once.
    evbuffer_free(input);
    close(fd);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isErrorPkt());
    EXPECT_TRUE(reply->isVConnCntlPkt());
    int16_t code = 0;
    std::string text;
    reply->readErrorInfo(code, text);
    EXPECT_EQ(code, -16);
    // Compared letter for letter, spelling included, so a change to the server's text has to be
    // made here too.
    EXPECT_EQ(text, "protocal unsupport");
    EXPECT_EQ(server.vconnCount(), 0u);
}

namespace {

// Reads a column through a connection of its own, past LoginStore, to see what is really on disk.
// An empty result is ambiguous: a missing file, row or column, a NULL and an empty text all give
// "".
std::string StoredColumn(const std::string& folder, const char* column, const char* login) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open((folder + "/dataserver.db").c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // SQL cannot bind a column name as a parameter, so it is spliced into the text; the login
        // name is bound.
        const std::string sql = std::string("SELECT ") + column + " FROM users WHERE login_name = ?";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, login, -1, SQLITE_STATIC);
        // The text belongs to the statement and is gone once that is finalized, so it is copied
        // here. A NULL column gives a null pointer, which must not reach the string.
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
    }
    // Runs after a failed open too, since SQLite usually hands out a handle even then that must be
    // closed.
    sqlite3_close(db);
    return value;
}

}  // namespace

// Passwords are kept as salted slow hashes of what the client sends: the stored text logs nobody in
// (a copy of the table used to be every account's login), two accounts with one password keep
// different hashes, and a row an older server wrote (the digest itself) still logs in and is upgraded
// at that right login, after which its digest is gone.
TEST(LoginServiceTest, PasswordsAreKeptAsSaltedSlowHashesAndOldRowsUpgrade) {
    TempDir dir;
    std::string error;
    const std::string digest = login::ZECrypt::MD5Encode("secret");
    {
        // A table as an older server left it.
        sqlite3* db = nullptr;
        // Written before the store first opens the folder, so open() meets a table without a
        // password_hash column and has to bring it up to date while keeping its row.
        ASSERT_EQ(sqlite3_open((dir.path() + "/dataserver.db").c_str(), &db), SQLITE_OK);
        const std::string sql =
            "CREATE TABLE users (login_name TEXT PRIMARY KEY, user_id INTEGER NOT NULL UNIQUE,"
            " password_md5 TEXT NOT NULL, disabled INTEGER NOT NULL DEFAULT 0);"
            "INSERT INTO users VALUES('old', 20001, '" + digest + "', 0);";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    dataserver::LoginStore store;
    ASSERT_TRUE(store.open(dir.path(), error)) << error;
    ASSERT_TRUE(store.addUser("a", "secret", 0, error)) << error;
    ASSERT_TRUE(store.addUser("b", "secret", 0, error)) << error;
    const std::string hashA = StoredColumn(dir.path(), "password_hash", "a");
    // rfind with position 0 tests for a prefix: it gives 0 only when the text starts with it.
    EXPECT_EQ(hashA.rfind("$argon2id$", 0), 0u) << hashA;
    EXPECT_NE(hashA, StoredColumn(dir.path(), "password_hash", "b")) << "salted";
    EXPECT_EQ(StoredColumn(dir.path(), "password_md5", "a"), "");

    int32_t id = 0;
    EXPECT_EQ(store.check("a", digest, id), 0);
    EXPECT_EQ(store.check("a", hashA, id), dataserver::LoginStore::kWrongPassword) << "the stored text is no password";
    EXPECT_EQ(store.check("a", login::ZECrypt::MD5Encode("Secret"), id), dataserver::LoginStore::kWrongPassword);

    // The wrong guess has to come before the right login: afterwards the digest would be gone, and
    // nothing could show that a failure leaves the row alone.
    EXPECT_EQ(store.check("old", login::ZECrypt::MD5Encode("guess"), id), dataserver::LoginStore::kWrongPassword);
    EXPECT_EQ(StoredColumn(dir.path(), "password_md5", "old"), digest) << "a wrong login upgrades nothing";
    ASSERT_EQ(store.check("old", digest, id), 0);
    // The id from the old table survives the upgrade.
    EXPECT_EQ(id, 20001);
    EXPECT_EQ(StoredColumn(dir.path(), "password_md5", "old"), "");
    EXPECT_EQ(StoredColumn(dir.path(), "password_hash", "old").rfind("$argon2id$", 0), 0u);
    // The stored digest was just shown to be empty, so this login can pass only by the new hash.
    EXPECT_EQ(store.check("old", digest, id), 0) << "and logs in by its hash from then on";
    EXPECT_EQ(store.check("old", StoredColumn(dir.path(), "password_hash", "old"), id),
              dataserver::LoginStore::kWrongPassword);
}

TEST(LoginServiceTest, TheTokensOfABurstOfLoginsInOneSecondKeepTheNewest) {
    TempDir dir;
    std::string error;
    dataserver::LoginStore store;
    ASSERT_TRUE(store.open(dir.path(), error)) << error;
    ASSERT_TRUE(store.addUser("a", "secret", 0, error)) << error;
    // Twice as many right logins as tokens are kept, all in one second: the last ones given still pass.
    std::vector<std::string> tokens;
    // Each token is issued with the same time, so time cannot tell old from new; the store has to
    // go by the order of issue.
    for (int i = 0; i < 2 * dataserver::LoginStore::kMachinesKept; ++i)
        tokens.push_back(store.issueMachineToken("a", 1700000000));
    // With N kept out of 2N, tokens 0 to N-1 must be forgotten and N to 2N-1 known; were N 4,
    // tokens 4 to 7 would pass.
    for (size_t i = 0; i < tokens.size(); ++i)
        EXPECT_EQ(store.knownMachineToken("a", tokens[i]), i >= dataserver::LoginStore::kMachinesKept)
            << "token " << i << " of " << tokens.size();
}
