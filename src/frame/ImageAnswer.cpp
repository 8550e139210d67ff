/*
 * Reads the bytes of an image reply into a status and image views, and builds the address and the
 * dialog size for such a request. Parsing moves one cursor through the buffer; a read checks what
 * is left before it advances, and the first that does not fit ends the parse with none. The images
 * are not copied, so the caller's buffer must outlive the answer.
 */
#include "frame/ImageAnswer.h"

#include <cstdint>
#include <cstring>

#include "platform/Text.h"

namespace frame {

namespace {

// pos never passes the end, so size minus pos cannot wrap below zero.
struct Reader {
    std::string_view bytes;
    size_t pos = 0;
    bool u32(uint32_t& v) {
        if (bytes.size() - pos < 4) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        pos += 4;
        return true;
    }
    bool take(size_t n, std::string_view& out) {
        if (bytes.size() - pos < n) return false;
        out = bytes.substr(pos, n);
        pos += n;
        return true;
    }
    bool text(std::string_view& out) {
        uint32_t n;
        return u32(n) && take(n, out);
    }
};

}  // namespace

std::optional<ImageAnswer> parseImageAnswer(std::string_view bytes) {
    Reader r{bytes};
    ImageAnswer answer;
    std::string_view status, unused;
    if (!r.text(status)) return std::nullopt;
    answer.status = std::string(status);
    for (int i = 0; i < 3; ++i)
        if (!r.text(unused)) return std::nullopt;
    uint32_t count;
    if (!r.u32(count)) return std::nullopt;
    // Each record takes at least 12 bytes: a count beyond what is left is a lie.
    if (count > (bytes.size() - r.pos) / 12) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
        std::string_view skipped, image;
        uint32_t length;
        if (!r.take(8, skipped) || !r.u32(length) || !r.take(length, image)) return std::nullopt;
        answer.images.push_back(image);
    }
    return answer;
}

std::string imageRequestUrl(const std::string& url, const std::string& serverAddress, const std::string& sessionId) {
    if (serverAddress.empty()) return {};
    const std::string out = platform::replaceAll(url, "http:/", "http://" + serverAddress);
    // The session id goes only to the named server (on any of its ports): any other address is not
    // fetched.
    const std::string host = "http://" + serverAddress;
    if (out.rfind(host, 0) != 0) return {};
    size_t at = host.size();
    // A port is taken only when the server address names none: ":8080/x" moves on to the slash,
    // while ":/x" and a bare ":8080" give an empty result.
    if (at < out.size() && out[at] == ':' && serverAddress.find(':') == std::string::npos) {
        const size_t digits = out.find_first_not_of("0123456789", at + 1);
        if (digits == at + 1 || digits == std::string::npos) return {};
        at = digits;
    }
    if (at >= out.size() || out[at] != '/') return {};
    return out + "&sessionid=" + sessionId;
}

// An image of 200 by 100 gives a dialog of 290 by 235.
platform::Size imageDialogSize(platform::Size image) {
    return {image.width * 1.35 + 20, image.height * 1.35 + 100};
}

}  // namespace frame
