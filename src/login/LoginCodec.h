#pragma once
// The login request and answer on channel 0: a 16-byte little-endian head, then compact fields.
// Every decoder checks each field against the received length.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace login {

constexpr int kHeadSize = 16;
constexpr int16_t kLoginRequestType = 1;
constexpr int16_t kLoginAnswerType = 2;
constexpr size_t kAnswerFieldSize = 128;  // a fixed text of the answer holds at most 127 bytes

struct DataHead {
    uint8_t headSize = kHeadSize;
    uint8_t version = 1;
    int16_t packetType = 0;
    int16_t randomId = 0;
    uint8_t flags = 0;  // bit 0: LZ4 payload
    int32_t channel = 0;
    int32_t dataLen = 0;
};

void WriteDataHead(uint8_t* out, const DataHead& head);
// False when fewer than 16 bytes came or the head's sizes do not fit them.
bool ReadDataHead(const uint8_t* in, size_t length, DataHead& head);

struct LoginRequestFields {
    std::string loginName;
    std::string passwordMD5;
    int32_t loginMode = 4;
    int32_t ispType = 1;
    std::string terminalFlag = "304";
    std::string version;
    std::string diskID;
    std::string diskSN;
    std::string cpuID;
    std::string computerName;
    std::string userName;
    std::string clientInfo;
    std::string fromIP;
    // The token the server gave this machine's login of the account, sent after the other fields when
    // there is one (older peers stop reading before it).
    std::string machineToken;
};

// Head and body. A text longer than 65,535 bytes is cut to that (its length field is 16 bits).
std::vector<uint8_t> EncodeLoginRequest(const LoginRequestFields& fields);
bool DecodeLoginRequest(const uint8_t* data, size_t length, LoginRequestFields& fields, std::string& error);

struct LoginAnswer {
    int32_t code = 0;         // 0 accepted
    std::string reason;       // refused: UTF-8 (decoded from GB18030)
    bool reasonValid = true;  // false: the reason's bytes were not GB18030, reason holds U+FFFD for them
    int32_t userID = 0;
    std::string sessionID;
    std::string serverIP;
    std::string extraText;  // the machine token of a right login (older servers send nothing)
    int32_t extraInt = 0;   // read and not used
    std::string lowestLegalVersion;
};

// reasonGb18030: the refusal's reason as GB18030 bytes. Texts are cut to 127 bytes.
std::vector<uint8_t> EncodeLoginAnswer(const LoginAnswer& answer, const std::string& reasonGb18030);
// False for a short or malformed answer, or one of another channel or packet type.
bool DecodeLoginAnswer(const uint8_t* data, size_t length, LoginAnswer& answer, std::string& error);

// GB18030 bytes to UTF-8; bytes that are not GB18030 become U+FFFD and valid is cleared.
std::string Gb18030ToUtf8(const std::string& bytes, bool* valid);
// UTF-8 to GB18030; empty for invalid UTF-8.
std::string Utf8ToGb18030(const std::string& text);

// Cuts a UTF-8 text to at most maxBytes without splitting a character.
std::string CutUtf8(const std::string& text, size_t maxBytes);

// Sign-up and password reset, one request per connection on channel 0.
constexpr int16_t kVerifyCodeRequestType = 21;
constexpr int16_t kVerifyCodeReplyType = 22;
constexpr int16_t kRegisterRequestType = 23;
constexpr int16_t kRegisterReplyType = 24;
// The longest texts the server takes; a longer one is refused before anything is sent.
constexpr size_t kVerifyMobileMax = 31;
constexpr size_t kRegisterFieldMax = 127;
constexpr size_t kRegisterModeMax = 7;

struct RegisterFields {
    std::string mobile;
    std::string verifyCode;
    std::string password;  // plain
    std::string mode;      // "1" sign-up, "2" reset
};

// False with a reason when a text is longer than its field.
bool EncodeVerifyCodeRequest(const std::string& mobile, std::vector<uint8_t>& out, std::string& error);
bool EncodeRegisterRequest(const RegisterFields& fields, std::vector<uint8_t>& out, std::string& error);
bool DecodeVerifyCodeRequest(const uint8_t* data, size_t length, std::string& mobile, std::string& error);
bool DecodeRegisterRequest(const uint8_t* data, size_t length, RegisterFields& fields, std::string& error);
// The packet type of a channel-0 request or answer; 0 for a malformed head.
int16_t PacketTypeOf(const uint8_t* data, size_t length);

struct RegisterReply {
    int32_t code = 0;
    bool hasMessage = false;
    std::string message;  // UTF-8; bytes that are not become U+FFFD
};
// Whether a reply of this type and code carries its message: codes 0 and 1 of a verification-code
// reply, code 0 of a registration reply.
bool RegisterReplyHasMessage(int16_t type, int32_t code);
// type: kVerifyCodeReplyType or kRegisterReplyType. The message is cut to 127 bytes.
std::vector<uint8_t> EncodeRegisterReply(int16_t type, int32_t code, const std::string& message);
// False for a reply of another type, or one shorter than the fields its code names.
bool DecodeRegisterReply(const uint8_t* data, size_t length, int16_t type, RegisterReply& reply,
                         std::string& error);

}  // namespace login
