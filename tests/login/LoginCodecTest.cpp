// The login request and answer: the request's bytes, the decoder's checks and what the session reports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "net/CompactCodec.h"
#include "login/LoginCodec.h"
#include "login/ZELoginDataDownload.h"
#include "login/ZESession.h"
#include "net/ILog4zManager.h"
#include "platform/foundation/AtomicFile.h"
#include "tests/connect/ConnectTestUtil.h"
#include "tests/kit/LogCapture.h"

using namespace login;

namespace {

std::vector<uint8_t> Accepted(const std::string& session) {
    LoginAnswer a;
    a.userID = -7;
    a.sessionID = session;
    a.serverIP = "10.0.0.1:9000";
    a.extraText = "ignored";
    a.extraInt = 99;
    a.lowestLegalVersion = "2.1.0";
    return EncodeLoginAnswer(a, "");
}

std::vector<uint8_t> Refused(int32_t code, const std::string& gb18030) {
    LoginAnswer a;
    a.code = code;
    return EncodeLoginAnswer(a, gb18030);
}

struct Reports {
    std::vector<std::pair<int32_t, std::string>> got;
    login::ZESession::RecvAction action() {
        return [this](const connection::recvDataParamInfo& info) {
            got.emplace_back(info.statusCode, info.statusInfo);
        };
    }
};

}  // namespace

TEST(LoginCodecTest, RequestWithEmptyTextsHasTheFourteenByteBody) {
    LoginRequestFields f;
    f.terminalFlag = "";
    auto bytes = EncodeLoginRequest(f);
    const uint8_t head[] = {16, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0};
    const uint8_t body[] = {0xFF, 0, 0, 0x04, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(bytes.size(), 30u);
    EXPECT_EQ(memcmp(bytes.data(), head, 16), 0);
    EXPECT_EQ(memcmp(bytes.data() + 16, body, 14), 0);
}

TEST(LoginCodecTest, SessionBuildsTheRequestItsServerDecodes) {
    login::ZESession session;
    std::string name29 =
        "账户名称账户名称账户"
        "ab";  // 10 Chinese characters (30 bytes) cut to 29 bytes
    session.setStrLoginName(name29);
    session.setStrPassword("secret");
    session.setVersion("3.2.1");
    session.setClientInfo(std::string(2000, 'c'));
    EXPECT_EQ(session.requestFields().loginName, "账户名称账户名称账");  // whole characters only
    std::vector<uint8_t> sent;
    session.setSendDataAction([&](const connection::sendDataParamInfo& info) {
        auto* p = static_cast<const uint8_t*>(info.data);
        sent.assign(p, p + info.length);
    });
    session.loginAuthEncode();
    LoginRequestFields f;
    std::string error;
    ASSERT_TRUE(DecodeLoginRequest(sent.data(), sent.size(), f, error)) << error;
    EXPECT_EQ(f.loginName, session.requestFields().loginName);
    EXPECT_EQ(f.passwordMD5, "Xr4ilOzQ4PCOq3aQ0qbuaQ==");  // MD5("secret") = 5ebe2294ecd0e0f08eab7690d2a6ee69
    EXPECT_EQ(f.loginMode, 4);
    EXPECT_EQ(f.ispType, 1);
    EXPECT_EQ(f.terminalFlag, "304");
    EXPECT_EQ(f.version, "3.2.1");
    EXPECT_EQ(f.clientInfo.size(), 1023u);  // no fixed buffer to overflow, the field keeps its limit
    EXPECT_EQ(f.fromIP, "");
    EXPECT_EQ(sent.back(), 0x00);  // the empty source address is one byte
}

TEST(LoginCodecTest, EveryTruncationOfARequestOrAnswerIsRefused) {
    login::ZESession session;
    session.setStrLoginName("demo");
    auto request = session.buildLoginRequest();
    for (auto whole : {request, Accepted("abc"), Refused(2, "x")}) {
        for (size_t n = 0; n < whole.size(); ++n) {
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            // The head still claims the whole body: the decoders see it does not fit.
            LoginRequestFields f;
            LoginAnswer a;
            std::string error;
            EXPECT_FALSE(DecodeLoginRequest(cut.data(), cut.size(), f, error) ||
                         DecodeLoginAnswer(cut.data(), cut.size(), a, error))
                << n;
            // A head rewritten to the cut length still leaves a field short.
            if (n > 16) {
                int32_t len = static_cast<int32_t>(n - 16);
                memcpy(cut.data() + 12, &len, 4);
                EXPECT_FALSE(DecodeLoginRequest(cut.data(), cut.size(), f, error) ||
                             DecodeLoginAnswer(cut.data(), cut.size(), a, error))
                    << n;
            }
        }
    }
}

TEST(LoginCodecTest, TextLengthsThatDoNotFitTheRequestAreRefused) {
    LoginRequestFields fields;
    fields.loginName = "demo";
    const auto whole = EncodeLoginRequest(fields);
    ASSERT_EQ(whole[17], 4);  // the name's one-byte length after the 0xFF mark
    // The name's length rewritten; the four bytes of "demo" and the other fields follow as they were.
    for (uint32_t announced : {65540u, 0x10000u, 65535u + 4u + 1000000u}) {
        uint8_t prefix[5];
        int n = net::PackLength32(prefix, announced);
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + 17);
        bytes.insert(bytes.end(), prefix, prefix + n);
        bytes.insert(bytes.end(), whole.begin() + 18, whole.end());
        int32_t dataLen = static_cast<int32_t>(bytes.size() - 16);
        memcpy(bytes.data() + 12, &dataLen, 4);
        LoginRequestFields f;
        std::string error;
        EXPECT_FALSE(DecodeLoginRequest(bytes.data(), bytes.size(), f, error))
            << announced << " " << f.loginName;
    }
}

TEST(LoginCodecTest, AcceptedAnswerFillsTheSession) {
    login::ZESession session;
    Reports reports;
    session.setRecvDataAction(reports.action());
    auto bytes = Accepted("s-123");
    std::string info;
    EXPECT_EQ(session.loginAuthDecode(bytes.data(), bytes.size(), info), 1);
    EXPECT_EQ(session.userID(), -7);
    EXPECT_EQ(session.sessionID(), "s-123");
    EXPECT_EQ(session.serverIP(), "10.0.0.1:9000");
    EXPECT_EQ(session.lowestLegalVersion(), "2.1.0");
    EXPECT_TRUE(reports.got.empty());  // success is reported by what follows the login
}

// The session id is a credential: the platform log says that there is one, never which.
TEST(LoginCodecTest, TheSessionIdNeverReachesTheLog) {
    kit::PlatformLogCapture log("hx-session-log");
    login::ZESession session;
    auto bytes = Accepted("s-secret-7f3a");
    std::string info;
    EXPECT_EQ(session.loginAuthDecode(bytes.data(), bytes.size(), info), 1);
    const std::string text = log.text();
    EXPECT_NE(text.find("_lowestLegalVersion:2.1.0"), std::string::npos) << text;
    EXPECT_EQ(text.find("s-secret-7f3a"), std::string::npos) << text;
}

// The session id comes from the server and goes into the terminal's own session queries: only as
// the data provider lets an outside value stand there (quoted, or bare where it is one plain word).
TEST(LoginCodecTest, TheSessionIdGoesIntoTheSessionQueriesOnlyWhenItCanStandThere) {
    // The connection manager owns the engines it makes.
    struct Host : LoopbackHost {
        std::shared_ptr<connection::SDBQueryEngine> createQueryEngine(const std::string& name,
                                                          const std::string& remark) override {
            return engines.emplace_back(LoopbackHost::createQueryEngine(name, remark));
        }
        std::vector<std::shared_ptr<connection::SDBQueryEngine>> engines;
    } host;
    auto download = login::ZELoginDataDownload::create();
    auto engine = download->engine();
    ASSERT_TRUE(engine);
    auto sentence = [&](int32_t index) {
        const char* text = engine->getQueryWithIndex(index)->getPhaseSentence();
        return std::string(text ? text : "");
    };
    for (const std::string& hostile : {std::string("x' or '1'='1"), std::string("x y') --"),
                                       std::string("a\\b"), std::string("a\nb"), std::string("s--1")}) {
        download->doDownload(hostile);
        EXPECT_EQ(host.commits, 0) << hostile;
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(sentence(i).find(hostile), std::string::npos) << hostile;
    }
    download->doDownload("9f3a-77");
    EXPECT_EQ(host.commits, 1);
    EXPECT_NE(sentence(0).find("'9f3a-77'"), std::string::npos) << sentence(0);
}

TEST(LoginCodecTest, RefusalsAndBadAnswersAreReportedWithTheirText) {
    struct Case {
        std::vector<uint8_t> answer;
        int32_t code;
        std::string text;
    } cases[] = {
        {Refused(2, Utf8ToGb18030("密码不正确")), 2, "密码不正确"},
        {Refused(1, ""), 1, ""},
        {Refused(2, "\x81\x20ok"), 2, "\xEF\xBF\xBD ok"},  // not GB18030: still reported
        {Accepted(""), 19, "会话创建失败"},                // accepted without a session
        {Refused(3, std::string(200, 'r')), 3, std::string(127, 'r')},
    };
    for (auto& c : cases) {
        login::ZESession session;
        Reports reports;
        session.setRecvDataAction(reports.action());
        std::string info;
        EXPECT_EQ(session.loginAuthDecode(c.answer.data(), c.answer.size(), info), -1);
        ASSERT_EQ(reports.got.size(), 1u) << c.code;
        EXPECT_EQ(reports.got[0].first, c.code);
        EXPECT_EQ(reports.got[0].second, c.text);
        EXPECT_EQ(info, c.text);
    }
    // A block of another kind is not a login answer and is not reported.
    login::ZESession session;
    Reports reports;
    session.setRecvDataAction(reports.action());
    auto other = Accepted("s");
    other[2] = 6;
    std::string info;
    EXPECT_EQ(session.loginAuthDecode(other.data(), other.size(), info), -1);
    EXPECT_TRUE(reports.got.empty());
}

TEST(RegisterCodecTest, RequestsCarryTheirFieldsInOrderAfterTheMark) {
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(EncodeVerifyCodeRequest("13800000000", out, error)) << error;
    // Head of type 21, one 0x00 byte, the number as a 16-bit-length text.
    ASSERT_EQ(out.size(), 16u + 1 + 1 + 11);
    EXPECT_EQ(PacketTypeOf(out.data(), out.size()), kVerifyCodeRequestType);
    EXPECT_EQ(out[16], 0x00);
    std::string mobile;
    ASSERT_TRUE(DecodeVerifyCodeRequest(out.data(), out.size(), mobile, error)) << error;
    EXPECT_EQ(mobile, "13800000000");

    RegisterFields f{"13800000000", "123456", "p'w\"d", "2"};
    ASSERT_TRUE(EncodeRegisterRequest(f, out, error)) << error;
    EXPECT_EQ(PacketTypeOf(out.data(), out.size()), kRegisterRequestType);
    // The mode goes last, after the plain password.
    EXPECT_EQ(std::string(out.end() - 2, out.end()), std::string("\x01" "2", 2));
    RegisterFields back;
    ASSERT_TRUE(DecodeRegisterRequest(out.data(), out.size(), back, error)) << error;
    EXPECT_EQ(back.mobile, f.mobile);
    EXPECT_EQ(back.verifyCode, f.verifyCode);
    EXPECT_EQ(back.password, f.password);
    EXPECT_EQ(back.mode, "2");
    // Every cut of the request is refused.
    for (size_t n = 0; n < out.size(); ++n)
        EXPECT_FALSE(DecodeRegisterRequest(out.data(), n, back, error)) << n;
}

TEST(RegisterCodecTest, TextsLongerThanTheirFieldsAreRefusedNotCut) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(EncodeVerifyCodeRequest(std::string(31, '1'), out, error));
    EXPECT_FALSE(EncodeVerifyCodeRequest(std::string(32, '1'), out, error));
    EXPECT_NE(error.find("mobile"), std::string::npos);
    // Fields above 256 bytes in all fit the growable request.
    RegisterFields f{std::string(127, '1'), std::string(127, '2'), std::string(127, '3'), "1"};
    ASSERT_TRUE(EncodeRegisterRequest(f, out, error)) << error;
    EXPECT_GT(out.size(), 256u);
    f.password += "x";
    EXPECT_FALSE(EncodeRegisterRequest(f, out, error));
    EXPECT_NE(error.find("password"), std::string::npos);
}

TEST(RegisterCodecTest, RepliesCarryAMessageOnlyForTheirCodes) {
    struct Case {
        int16_t type;
        int32_t code;
        bool message;
    } cases[] = {
        {kVerifyCodeReplyType, 0, true},  {kVerifyCodeReplyType, 1, true}, {kVerifyCodeReplyType, 2, false},
        {kVerifyCodeReplyType, -1, false}, {kRegisterReplyType, 0, true},  {kRegisterReplyType, 1, false},
    };
    for (const auto& c : cases) {
        auto bytes = EncodeRegisterReply(c.type, c.code, "验证码已发送");
        RegisterReply r;
        std::string error;
        ASSERT_TRUE(DecodeRegisterReply(bytes.data(), bytes.size(), c.type, r, error)) << error;
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.hasMessage, c.message);
        EXPECT_EQ(r.message, c.message ? "验证码已发送" : "");
        // A reply shorter than its fields is refused; one of the other type too.
        for (size_t n = 0; n < bytes.size(); ++n)
            EXPECT_FALSE(DecodeRegisterReply(bytes.data(), n, c.type, r, error)) << c.type << " " << n;
        int16_t other = c.type == kVerifyCodeReplyType ? kRegisterReplyType : kVerifyCodeReplyType;
        EXPECT_FALSE(DecodeRegisterReply(bytes.data(), bytes.size(), other, r, error));
    }
    // A message that is no UTF-8 arrives with replacement characters, never as raw bytes.
    auto bytes = EncodeRegisterReply(kRegisterReplyType, 0, "ok\xFF\xFE");
    RegisterReply r;
    std::string error;
    ASSERT_TRUE(DecodeRegisterReply(bytes.data(), bytes.size(), kRegisterReplyType, r, error));
    EXPECT_EQ(r.message, "ok\xEF\xBF\xBD\xEF\xBF\xBD");
}
