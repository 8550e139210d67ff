/*
 * Turns login, verification-code and registration packets into bytes and back. The encoders
 * reserve kHeadSize bytes in a Writer, append the body and fill in the head last, when the body's
 * length is known. The decoders check the head against the bytes received, then its channel and
 * type, and read the body through a bounded Reader whose first failure sticks. A login request
 * starts with an 0xFF mark and the other requests with 0x00, while answers have none. Fields carry
 * no names, so each encoder and its decoder must keep the same order.
 */
#include "login/LoginCodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "net/CompactCodec.h"

namespace login {

namespace {

// Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12. Get16 and Get32
// read the same order back.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift; a plain int shifted by 24 could run into
    // the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Appends compact fields to a growing buffer. An encoder first resizes the buffer to leave room
// for the head, then adds fields behind it.
class Writer {
  public:
    void byte(uint8_t b) { m_out.push_back(b); }
    void int32(int32_t v) {
        uint8_t tmp[5];
        m_out.insert(m_out.end(), tmp, tmp + net::PackInt32(tmp, v));
    }
    void text(const std::string& s) {
        // The length is packed from 16 bits, so longer text is cut at 65535 bytes; without the
        // limit the cast would wrap and disagree with the bytes that follow.
        size_t n = std::min<size_t>(s.size(), 0xFFFF);
        uint8_t tmp[5];
        m_out.insert(m_out.end(), tmp, tmp + net::PackLength16(tmp, static_cast<uint16_t>(n)));
        m_out.insert(m_out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    }
    void fixedText(const std::string& s) {
        char field[kAnswerFieldSize] = {};
        // Copies at most one byte less than the field holds, so the zeroed array still ends in a
        // NUL.
        memcpy(field, s.data(), std::min(s.size(), kAnswerFieldSize - 1));
        uint8_t tmp[5 + kAnswerFieldSize];
        m_out.insert(m_out.end(), tmp, tmp + net::PackFixedString(tmp, field, kAnswerFieldSize));
    }
    std::vector<uint8_t>& bytes() { return m_out; }

  private:
    std::vector<uint8_t> m_out;
};

// Reads compact fields from a bounded body; the first field that does not fit stops it for good.
class Reader {
  public:
    // Keeps only a pointer to the body, so the caller's buffer must outlive the reader and its
    // copies.
    Reader(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool ok() const { return m_ok; }
    size_t left() const { return m_n - m_pos; }
    bool byte(uint8_t& b) {
        if (!need(1)) return false;
        b = m_p[m_pos++];
        return true;
    }
    bool int32(int32_t& v) {
        // The first byte tells how long the packed number is. One byte must therefore be there
        // before it is looked at, and the whole number before it is unpacked.
        if (!need(1) || !need(static_cast<size_t>(net::CompactSize32(m_p[m_pos])))) return false;
        m_pos += static_cast<size_t>(net::UnpackInt32(m_p + m_pos, v));
        return true;
    }
    bool text(std::string& s) {
        if (!need(1) || !need(static_cast<size_t>(net::CompactSize32(m_p[m_pos])))) return false;
        // Read the whole stored length: a length past 16 bits or past the body is a malformed packet,
        // never a shorter text.
        uint32_t n = 0;
        size_t at = m_pos + static_cast<size_t>(net::UnpackLength32(m_p + m_pos, n));
        // Compares with the bytes left instead of adding n to the position, so a huge stored
        // length cannot overflow the sum.
        if (n > 0xFFFF || m_n - at < n) return fail();
        s.assign(reinterpret_cast<const char*>(m_p + at), n);
        m_pos = at + n;
        return true;
    }
    // The whole stored text is checked against the body; up to 127 bytes are kept.
    bool fixedText(std::string& s) {
        if (!need(1) || !need(static_cast<size_t>(net::CompactSize32(m_p[m_pos])))) return false;
        uint32_t n = 0;
        size_t at = m_pos + static_cast<size_t>(net::UnpackLength32(m_p + m_pos, n));
        if (m_n - at < n) return fail();
        s.assign(reinterpret_cast<const char*>(m_p + at), std::min<size_t>(n, kAnswerFieldSize - 1));
        // A sender may store the whole padded field, so the text ends at its first NUL.
        size_t nul = s.find('\0');
        if (nul != std::string::npos) s.resize(nul);
        // Moves past the full stored length, not the kept one: of 200 bytes 127 are kept, but the
        // next field starts after all 200.
        m_pos = at + n;
        return true;
    }

  private:
    bool need(size_t k) {
        // The position never passes the end, so the subtraction cannot wrap. After one failure
        // even a field that would fit is refused, which lets callers chain reads and test ok()
        // once.
        if (!m_ok || m_n - m_pos < k) return fail();
        return true;
    }
    bool fail() {
        m_ok = false;
        return false;
    }
    const uint8_t* m_p;
    size_t m_n;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Without a replacement, the first bad input empties the result. With one, each bad byte is
// replaced and the work goes on: "A", 0xFF, "B" read as UTF-8 gives "A", the replacement and "B".
// An unknown encoding pair gives empty text and valid set to false.
std::string Convert(const char* to, const char* from, const std::string& in, const char* replacement,
                    bool* valid) {
    if (valid) *valid = true;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (valid) *valid = false;
        return std::string();
    }
    std::string out;
    char buffer[512];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof(buffer);
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Kept even when iconv reports an error, because the characters before the bad byte have
        // already been converted into the buffer.
        out.append(buffer, static_cast<size_t>(dst - buffer));
        // E2BIG only means that the 512-byte buffer is full; the next round continues from where
        // src now stands.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            if (valid) *valid = false;
            if (!replacement) {
                iconv_close(cd);
                return std::string();
            }
            out += replacement;
            // Skipping one byte makes srcLeft shrink, so the loop ends even on a character cut off
            // at the end of the input.
            ++src;
            --srcLeft;
            // Puts the converter back in its initial state, so the bad byte has no effect on what
            // follows.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

// Fills 16 bytes that the caller must provide. Byte 7 is written as zero and ReadDataHead does not
// look at it.
void WriteDataHead(uint8_t* out, const DataHead& head) {
    out[0] = head.headSize;
    out[1] = head.version;
    Put16(out + 2, static_cast<uint16_t>(head.packetType));
    Put16(out + 4, static_cast<uint16_t>(head.randomId));
    out[6] = head.flags;
    out[7] = 0;
    Put32(out + 8, static_cast<uint32_t>(head.channel));
    Put32(out + 12, static_cast<uint32_t>(head.dataLen));
}

bool ReadDataHead(const uint8_t* in, size_t length, DataHead& head) {
    if (!in || length < static_cast<size_t>(kHeadSize)) return false;
    head.headSize = in[0];
    head.version = in[1];
    head.packetType = static_cast<int16_t>(Get16(in + 2));
    head.randomId = static_cast<int16_t>(Get16(in + 4));
    head.flags = in[6];
    head.channel = static_cast<int32_t>(Get32(in + 8));
    head.dataLen = static_cast<int32_t>(Get32(in + 12));
    // A head may be longer than kHeadSize, and the body then starts at headSize. This test must
    // come before the subtraction below, which would wrap if headSize exceeded length.
    if (head.headSize < kHeadSize || head.headSize > length || head.dataLen < 0) return false;
    // With 40 bytes and a head of 20, dataLen may be up to 20. Bytes beyond the body are allowed,
    // such as padding.
    return static_cast<size_t>(head.dataLen) <= length - head.headSize;
}

std::string CutUtf8(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[n] is the first byte dropped; while it is a continuation byte, the cut moves back. For
    // "a" plus a three-byte character and a limit of 3, n goes from 3 to 1 and only "a" is left.
    size_t n = maxBytes;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

std::vector<uint8_t> EncodeLoginRequest(const LoginRequestFields& f) {
    Writer w;
    w.bytes().resize(kHeadSize);
    w.byte(0xFF);
    w.text(f.loginName);
    w.text(f.passwordMD5);
    w.int32(f.loginMode);
    w.int32(f.ispType);
    for (const std::string* s : {&f.terminalFlag, &f.version, &f.diskID, &f.diskSN, &f.cpuID, &f.computerName,
                                 &f.userName, &f.clientInfo, &f.fromIP})
        w.text(*s);
    // An empty token is left out altogether, so the body simply ends after the fixed fields.
    if (!f.machineToken.empty()) w.text(f.machineToken);
    auto& out = w.bytes();
    DataHead head;
    head.packetType = kLoginRequestType;
    head.dataLen = static_cast<int32_t>(out.size() - kHeadSize);
    WriteDataHead(out.data(), head);
    // out is a reference into the writer, so without the move the whole packet would be copied.
    return std::move(out);
}

// Writes straight into f, so after a false return some fields may already be changed; use f only
// on success.
bool DecodeLoginRequest(const uint8_t* data, size_t length, LoginRequestFields& f, std::string& error) {
    DataHead head;
    if (!ReadDataHead(data, length, head)) {
        error = "short or malformed head";
        return false;
    }
    if (head.channel != 0 || head.packetType != kLoginRequestType) {
        error = "not a login request";
        return false;
    }
    // Starts at the head's own stated size, so a longer head does not shift the fields.
    Reader r(data + head.headSize, static_cast<size_t>(head.dataLen));
    uint8_t mark = 0;
    if (!r.byte(mark) || mark != 0xFF) {
        error = "login request without its 0xFF mark";
        return false;
    }
    (void)(r.text(f.loginName) && r.text(f.passwordMD5) && r.int32(f.loginMode) && r.int32(f.ispType) &&
           r.text(f.terminalFlag) && r.text(f.version) && r.text(f.diskID) && r.text(f.diskSN) &&
           r.text(f.cpuID) && r.text(f.computerName) && r.text(f.userName) && r.text(f.clientInfo) &&
           r.text(f.fromIP));
    if (!r.ok()) {
        error = "login request cut short";
        return false;
    }
    // The optional token; whatever else follows the fields (a frame's padding) is no token.
    if (Reader rest = r; rest.left() > 0) {
        std::string token;
        // Read from a copy of the reader, so bytes that do not form a text leave the token alone
        // and the request is still accepted.
        if (rest.text(token)) f.machineToken = std::move(token);
    }
    return true;
}

// Code 0 carries the session fields; another code carries only the reason. That text must already
// be in GB18030, and a.reason is not used.
std::vector<uint8_t> EncodeLoginAnswer(const LoginAnswer& a, const std::string& reasonGb18030) {
    Writer w;
    w.bytes().resize(kHeadSize);
    w.int32(a.code);
    if (a.code != 0) {
        w.fixedText(reasonGb18030);
    } else {
        w.int32(a.userID);
        w.fixedText(a.sessionID);
        w.fixedText(a.serverIP);
        w.fixedText(a.extraText);
        w.int32(a.extraInt);
        w.fixedText(a.lowestLegalVersion);
    }
    auto& out = w.bytes();
    DataHead head;
    head.packetType = kLoginAnswerType;
    head.dataLen = static_cast<int32_t>(out.size() - kHeadSize);
    WriteDataHead(out.data(), head);
    return std::move(out);
}

bool DecodeLoginAnswer(const uint8_t* data, size_t length, LoginAnswer& a, std::string& error) {
    DataHead head;
    if (!ReadDataHead(data, length, head)) {
        error = "short or malformed head";
        return false;
    }
    if (head.channel != 0 || head.packetType != kLoginAnswerType) {
        error = "not a login answer";
        return false;
    }
    Reader r(data + head.headSize, static_cast<size_t>(head.dataLen));
    // Fields are gathered here and moved to the caller at the end, so a failed decode leaves a
    // unchanged.
    LoginAnswer out;
    if (!r.int32(out.code)) {
        error = "login answer without its result";
        return false;
    }
    if (out.code != 0) {
        std::string raw;
        if (!r.fixedText(raw)) {
            error = "refusal cut short";
            return false;
        }
        // Bytes that are not GB18030 turn into U+FFFD and clear reasonValid, so a damaged reason
        // still yields a text.
        out.reason = Gb18030ToUtf8(raw, &out.reasonValid);
    } else {
        (void)(r.int32(out.userID) && r.fixedText(out.sessionID) && r.fixedText(out.serverIP) &&
               r.fixedText(out.extraText) && r.int32(out.extraInt) && r.fixedText(out.lowestLegalVersion));
        if (!r.ok()) {
            error = "login answer cut short";
            return false;
        }
    }
    a = std::move(out);
    return true;
}

std::string Gb18030ToUtf8(const std::string& bytes, bool* valid) {
    return Convert("UTF-8", "GB18030", bytes, "\xEF\xBF\xBD", valid);
}

// Strict, unlike Gb18030ToUtf8: one character that cannot be converted makes the whole result
// empty.
std::string Utf8ToGb18030(const std::string& text) {
    bool valid = true;
    std::string out = Convert("GB18030", "UTF-8", text, nullptr, &valid);
    return valid ? out : std::string();
}

namespace {

// Expects kHeadSize reserved bytes in front of the body, since it overwrites them and counts the
// rest as dataLen.
std::vector<uint8_t> FinishChannel0(std::vector<uint8_t> out, int16_t type) {
    DataHead head;
    head.packetType = type;
    head.dataLen = static_cast<int32_t>(out.size() - kHeadSize);
    WriteDataHead(out.data(), head);
    return out;
}

// Limits are in bytes, not characters. Too long a field is refused here with an error, where
// Writer::text would only cut it.
bool FitsField(const std::string& text, size_t max, const char* what, std::string& error) {
    if (text.size() <= max) return true;
    error = std::string(what) + " is longer than " + std::to_string(max) + " bytes";
    return false;
}

// The head of a channel-0 packet of `type` (what: "request" or "reply", for the error).
bool OpenChannel0(const uint8_t* data, size_t length, int16_t type, const char* what, DataHead& head,
                  std::string& error) {
    if (!ReadDataHead(data, length, head)) {
        error = "short or malformed head";
        return false;
    }
    if (head.channel != 0 || head.packetType != type) {
        error = std::string("not a ") + what + " of type " + std::to_string(type);
        return false;
    }
    return true;
}

// The body of a channel-0 request of `type` after its 0x00 mark.
bool OpenRequest(const uint8_t* data, size_t length, int16_t type, DataHead& head, std::string& error) {
    if (!OpenChannel0(data, length, type, "request", head, error)) return false;
    // The length is tested first, so the mark is read only when the body has a byte. It also lets
    // callers subtract 1 from dataLen without going negative.
    if (head.dataLen < 1 || data[head.headSize] != 0x00) {
        error = "request without its 0x00 mark";
        return false;
    }
    return true;
}

}  // namespace

// Returns 0 for a malformed head. The channel is not checked, so the decoders still have to do
// that.
int16_t PacketTypeOf(const uint8_t* data, size_t length) {
    DataHead head;
    return ReadDataHead(data, length, head) ? head.packetType : 0;
}

bool EncodeVerifyCodeRequest(const std::string& mobile, std::vector<uint8_t>& out, std::string& error) {
    // Checked before anything is written, so a refusal leaves out as it was.
    if (!FitsField(mobile, kVerifyMobileMax, "the mobile number", error)) return false;
    Writer w;
    w.bytes().resize(kHeadSize);
    w.byte(0x00);
    w.text(mobile);
    out = FinishChannel0(std::move(w.bytes()), kVerifyCodeRequestType);
    return true;
}

bool EncodeRegisterRequest(const RegisterFields& f, std::vector<uint8_t>& out, std::string& error) {
    if (!FitsField(f.mobile, kRegisterFieldMax, "the mobile number", error) ||
        !FitsField(f.verifyCode, kRegisterFieldMax, "the verification code", error) ||
        !FitsField(f.password, kRegisterFieldMax, "the password", error) ||
        !FitsField(f.mode, kRegisterModeMax, "the mode", error))
        return false;
    Writer w;
    w.bytes().resize(kHeadSize);
    w.byte(0x00);
    w.text(f.mobile);
    w.text(f.verifyCode);
    w.text(f.password);
    w.text(f.mode);
    out = FinishChannel0(std::move(w.bytes()), kRegisterRequestType);
    return true;
}

bool DecodeVerifyCodeRequest(const uint8_t* data, size_t length, std::string& mobile, std::string& error) {
    DataHead head;
    if (!OpenRequest(data, length, kVerifyCodeRequestType, head, error)) return false;
    Reader r(data + head.headSize + 1, static_cast<size_t>(head.dataLen) - 1);
    // The limit is applied again on reading, because the packed length alone would allow up to
    // 65535 bytes.
    if (!r.text(mobile) || mobile.size() > kVerifyMobileMax) {
        error = "verification-code request cut short or too long";
        return false;
    }
    return true;
}

bool DecodeRegisterRequest(const uint8_t* data, size_t length, RegisterFields& f, std::string& error) {
    DataHead head;
    if (!OpenRequest(data, length, kRegisterRequestType, head, error)) return false;
    Reader r(data + head.headSize + 1, static_cast<size_t>(head.dataLen) - 1);
    RegisterFields out;
    if (!(r.text(out.mobile) && r.text(out.verifyCode) && r.text(out.password) && r.text(out.mode)) ||
        out.mobile.size() > kRegisterFieldMax || out.verifyCode.size() > kRegisterFieldMax ||
        out.password.size() > kRegisterFieldMax || out.mode.size() > kRegisterModeMax) {
        error = "registration request cut short or too long";
        return false;
    }
    f = std::move(out);
    return true;
}

// Shared by encoder and decoder so that both agree when a message follows the code: for 0 and 1 in
// a verification-code reply, but only for 0 in a registration reply.
bool RegisterReplyHasMessage(int16_t type, int32_t code) {
    if (type == kVerifyCodeReplyType) return code == 0 || code == 1;
    return type == kRegisterReplyType && code == 0;
}

std::vector<uint8_t> EncodeRegisterReply(int16_t type, int32_t code, const std::string& message) {
    Writer w;
    w.bytes().resize(kHeadSize);
    w.int32(code);
    // Cut at a character boundary first; fixedText alone would cut by bytes and could split a
    // character.
    if (RegisterReplyHasMessage(type, code)) w.fixedText(CutUtf8(message, kAnswerFieldSize - 1));
    return FinishChannel0(std::move(w.bytes()), type);
}

bool DecodeRegisterReply(const uint8_t* data, size_t length, int16_t type, RegisterReply& reply,
                         std::string& error) {
    DataHead head;
    if (!OpenChannel0(data, length, type, "reply", head, error)) return false;
    Reader r(data + head.headSize, static_cast<size_t>(head.dataLen));
    RegisterReply out;
    if (!r.int32(out.code)) {
        error = "reply without its code";
        return false;
    }
    out.hasMessage = RegisterReplyHasMessage(type, out.code);
    if (out.hasMessage) {
        std::string raw;
        if (!r.fixedText(raw)) {
            error = "reply cut short before its message";
            return false;
        }
        // Converting UTF-8 to itself keeps good text and puts U+FFFD in place of bad bytes, so the
        // caller gets valid UTF-8 even if the sender split a character.
        out.message = Convert("UTF-8", "UTF-8", raw, "\xEF\xBF\xBD", nullptr);
    }
    reply = std::move(out);
    return true;
}

}  // namespace login
