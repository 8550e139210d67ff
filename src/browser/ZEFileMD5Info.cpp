/*
 * Packs the table of digest records into one byte string and rebuilds it from such a string. Write
 * puts a magic, a count and then the entries in key order; a flag byte in each entry says which
 * optional fields follow, and Read goes by that byte. The two must take the fields in the same
 * order, as nothing in the bytes names them. Read draws on a Reader whose failure flag sticks, and
 * it gives the whole table or nothing.
 */
#include "browser/ZEFileMD5Info.h"

#include <cstring>

namespace browser {

std::shared_ptr<ZEFileMD5Info> ZEFileMD5Info::initWithMD5(const std::string& md5) {
    auto info = std::make_shared<ZEFileMD5Info>();
    info->fileMD5 = md5;
    return info;
}

namespace md5archive {

namespace {

// Holds a zero byte, so it is compared and written by its size of eight and not as a C string.
constexpr char kMagic[8] = {'H', 'X', 'F', 'M', 'D', '5', 0, 1};
constexpr uint32_t kMaxText = 1u << 20;

enum Bits : uint8_t {
    kHasPre = 1,
    kHasUseDate = 2,
    kHasModify = 4,
    kTimeOut = 8,
    kPending = 16,
    kHasPath = 32,
};

// Lowest byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutI64(std::string& out, int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}
void PutText(std::string& out, std::string_view s) {
    PutU32(out, static_cast<uint32_t>(s.size()));
    out.append(s);
}

struct Reader {
    std::string_view in;
    bool ok = true;

    // Once a read falls short, ok stays false and later reads give zero or empty text, so Read can
    // take several fields before it looks at ok.
    bool need(size_t n) {
        if (!ok || in.size() < n) ok = false;
        return ok;
    }
    uint8_t u8() {
        if (!need(1)) return 0;
        const auto v = static_cast<uint8_t>(in[0]);
        in.remove_prefix(1);
        return v;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[i])) << (8 * i);
        in.remove_prefix(4);
        return v;
    }
    int64_t i64() {
        if (!need(8)) return 0;
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(in[i])) << (8 * i);
        in.remove_prefix(8);
        return static_cast<int64_t>(v);
    }
    std::string text() {
        const uint32_t n = u32();
        // The length is checked against the limit and the bytes left before the copy, so a damaged
        // length cannot ask for a huge string.
        if (n > kMaxText || !need(n)) {
            ok = false;
            return {};
        }
        std::string s(in.substr(0, n));
        in.remove_prefix(n);
        return s;
    }
};

}  // namespace

std::string Write(const ZEFileMD5Table& table) {
    std::string out(kMagic, sizeof kMagic);
    PutU32(out, static_cast<uint32_t>(table.size()));
    for (const auto& [key, info] : table) {
        PutText(out, key);
        // A null record is written as an empty one, as the count above already includes it.
        const ZEFileMD5Info empty;
        const ZEFileMD5Info& r = info ? *info : empty;
        uint8_t bits = 0;
        if (r.preFileMD5) bits |= kHasPre;
        if (r.fileUseDate) bits |= kHasUseDate;
        if (r.lastModifyDate) bits |= kHasModify;
        if (r.timeOut) bits |= kTimeOut;
        if (r.uploadPending) bits |= kPending;
        if (!r.localPath.empty()) bits |= kHasPath;
        out += static_cast<char>(bits);
        PutText(out, r.fileMD5);
        PutI64(out, r.uploadAbleFile);
        if (r.preFileMD5) PutText(out, *r.preFileMD5);
        if (r.fileUseDate) PutI64(out, *r.fileUseDate);
        if (r.lastModifyDate) PutText(out, *r.lastModifyDate);
        if (!r.localPath.empty()) PutText(out, r.localPath);
    }
    return out;
}

std::optional<ZEFileMD5Table> Read(std::string_view bytes) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    Reader r{bytes.substr(sizeof kMagic)};
    // The smallest entry is 4 bytes of key length, 1 of flags, 4 of digest length and 8 of
    // uploadAbleFile. With 40 bytes left a count of 3 is refused, as 40 / 17 is 2.
    const uint32_t count = r.u32();
    // Every entry takes at least 17 bytes, so a count beyond that is a lie.
    if (!r.ok || count > r.in.size() / 17) return std::nullopt;
    ZEFileMD5Table table;
    for (uint32_t i = 0; i < count && r.ok; ++i) {
        std::string key = r.text();
        // The six flags add up to 0x3F; a new flag has to widen that mask too, or Read refuses the
        // archive.
        const uint8_t bits = r.u8();
        // Only what Write makes: known flags, keys in ascending order.
        if (bits & ~0x3F || (!table.empty() && !(table.rbegin()->first < key))) return std::nullopt;
        auto info = std::make_shared<ZEFileMD5Info>();
        info->fileMD5 = r.text();
        info->uploadAbleFile = r.i64();
        if (bits & kHasPre) info->preFileMD5 = r.text();
        if (bits & kHasUseDate) info->fileUseDate = r.i64();
        if (bits & kHasModify) info->lastModifyDate = r.text();
        if (bits & kHasPath) info->localPath = r.text();
        info->timeOut = bits & kTimeOut;
        info->uploadPending = bits & kPending;
        if (bits & kHasPath && info->localPath.empty()) return std::nullopt;
        // Keys arrive in ascending order, so the end is the right hint and no search is needed.
        if (r.ok) table.emplace_hint(table.end(), std::move(key), std::move(info));
    }
    // Bytes left after the last entry refuse the archive just as missing ones do.
    if (!r.ok || !r.in.empty()) return std::nullopt;
    return table;
}

}  // namespace md5archive

}  // namespace browser
