/*
 * Turns a drawn tool line into compact bytes and back, and frames many such records into one
 * stream. NewToolLineRecord fills a record from its kind's table entry; ReadToolLineRecord starts
 * from those same defaults and then overwrites them, so whatever the saved bytes leave out keeps
 * its creation value. The bytes carry no field names, so WriteToolLineRecord and
 * ReadToolLineRecord must go through the same fields in the same order, and a change in one needs
 * the same change in the other. The stream functions handle records as opaque byte runs.
 */
#include "chart/ToolLineRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "net/CompactCodec.h"

namespace chart {
namespace {

constexpr int64_t kScale = 1000000;

// The tail is zeroed, but a text that fills the whole field leaves no terminating zero.
void SetFixed(char* field, size_t fieldSize, std::string_view text) {
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text.data(), std::min(text.size(), fieldSize));
}

// Appends compact fields; every write first makes room for its largest form.
class Writer {
public:
    void raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void i32(int32_t v) { put(5, [&](uint8_t* at) { return net::PackInt32(at, v); }); }
    void i64(int64_t v) { put(9, [&](uint8_t* at) { return net::PackInt64(at, v); }); }
    void fixed(const char* field, size_t fieldSize) {
        put(5 + fieldSize, [&](uint8_t* at) { return net::PackFixedString(at, field, fieldSize); });
    }
    void lineSet(const XChartLineSet& s, bool withColor = true) {
        if (withColor) i64(s.lColor);
        const int8_t b[4] = {s.cWidth, s.cStyle, s.cShow, s.cSpare};
        raw(b, 4);
    }
    std::vector<uint8_t> out;

private:
    // Grows the buffer by the largest form, lets pack write in place, then trims to the length
    // pack returned: 10 bytes with room 5 become 15, then 12 if the value took 2. The position is
    // kept as an offset because resize may move the storage.
    template <typename F>
    void put(size_t room, F&& pack) {
        size_t at = out.size();
        out.resize(at + room);
        out.resize(at + size_t(pack(out.data() + at)));
    }
};

// Reads compact fields within the given bytes; the first field that does not fit fails the rest.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p(data), left(data ? size : 0) {}
    bool ok = true;

    bool raw(void* dst, size_t n) {
        // A failure is sticky, so a caller may read a run of fields and test ok once afterwards.
        if (!ok || left < n) return ok = false;
        std::memcpy(dst, p, n);
        advance(n);
        return true;
    }
    bool i32(int32_t& v) {
        // The first byte tells the size of the whole field, so one byte must be there before that
        // size is looked up.
        if (!ok || left < 1 || size_t(net::CompactSize32(*p)) > left) return ok = false;
        advance(size_t(net::UnpackInt32(p, v)));
        return true;
    }
    bool i64(int64_t& v) {
        if (!ok || left < 1 || size_t(net::CompactSize64(*p)) > left) return ok = false;
        advance(size_t(net::UnpackInt64(p, v)));
        return true;
    }
    bool fixed(char* field, size_t fieldSize) {
        if (!ok || left < 1 || size_t(net::CompactSize32(*p)) > left) return ok = false;
        uint32_t count = 0;
        // The prefix is measured here but not consumed: UnpackFixedString reads it again from p.
        // The sum is 64-bit so that a huge count cannot wrap past the check.
        size_t prefix = size_t(net::UnpackLength32(p, count));
        if (uint64_t(prefix) + count > left) return ok = false;
        advance(size_t(net::UnpackFixedString(p, field, fieldSize)));
        return true;
    }
    bool lineSet(XChartLineSet& s) {
        int8_t b[4];
        if (!i64(s.lColor) || !raw(b, 4)) return false;
        s.cWidth = b[0], s.cStyle = b[1], s.cShow = b[2], s.cSpare = b[3];
        return true;
    }
    bool value(double& v) {
        int64_t scaled = 0;
        if (!i64(scaled)) return false;
        v = double(scaled) / double(kScale);
        return true;
    }

private:
    void advance(size_t n) { p += n, left -= n; }
    const uint8_t* p;
    size_t left;
};

constexpr XChartLineSet kRedLine{kToolLineRed, 1, 0, 1, 0};

// Lays the mark defaults over what NewToolLineRecord has already set; the flags from the kind
// table are replaced, not extended.
void SetupMark(XChartToolLineRecord& r, int32_t kind, int64_t order) {
    r.mark.font.iSize = 12;
    SetFixed(r.mark.font.szName, sizeof r.mark.font.szName, "Helvetica Neue");
    r.mark.lForeColor = kToolLineRed;
    r.mark.lBackColor = 0xffffffff;
    r.mark.lBorderColor = kToolLineRed;
    r.iFlags = kToolCreated;
    r.pos[0].iDateTime = -1;
    switch (kind) {
    case 161: r.lineSet.cWidth = 24; break;
    case 162:
        r.lineSet.lColor = 0xff008800;
        r.lineSet.cWidth = 24;
        break;
    case 163:
        // The shown number counts from 1: order 0 gives the text 1.
        r.mark.text = std::to_string(order + 1);
        r.mark.iTextSize = 16;
        break;
    case 168:
    case 169: r.mark.lBorderColor = 0xffff0000; break;
    case 170:
        r.lineSet.lColor = 0xff3387f0;
        r.mark.lForeColor = 0xffffffff;
        r.mark.lBorderColor = 0xffff0000;
        break;
    default:
        r.mark.text = "右键菜单修改文字";
        // Counts bytes, not characters: these eight characters take 24 bytes in UTF-8.
        r.mark.iTextSize = int32_t(r.mark.text->size());
        break;
    }
    // Copied after the switch so that the locate line follows the width and colour chosen there.
    r.lineSetLocate = r.lineSet;
}

}  // namespace

std::string CutUtf8(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // text[n] is the first byte dropped. While it is a continuation byte the cut lies inside a
    // character, so n steps back: two 3-byte characters cut to 4 bytes end with n = 3, the first
    // character whole.
    size_t n = limit;
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
    return std::string(text.substr(0, n));
}

int64_t ToolLineScaledValue(double v) {
    double scaled = std::trunc(v * double(kScale));
    // Casting a double outside the int64 range is undefined, so NaN becomes 0 and huge or infinite
    // values are clamped. In the normal case 1.2345678 gives 1234567.
    if (std::isnan(scaled)) return 0;
    if (scaled >= 9.2e18) return INT64_MAX;
    if (scaled <= -9.2e18) return -INT64_MAX;
    return int64_t(scaled);
}

std::optional<XChartToolLineRecord> NewToolLineRecord(int32_t kind, int64_t order) {
    const ToolLineKind* k = FindToolLineKind(kind);
    if (!k) return std::nullopt;
    XChartToolLineRecord r;
    r.lFillColor = 0x330000ff;
    r.iType = kind;
    r.iFlags = k->flags;
    r.lineSet = kRedLine;
    r.lineSetLocate = kRedLine;
    if (IsToolMarkKind(kind)) {
        SetupMark(r, kind, order);
    } else if (IsToolLineDataKind(kind)) {
        for (auto& p : r.pos) p.iDateTime = -1;
        r.line.iStartEx = r.line.iEndEx = 120;
        r.line.cStartExType = k->cOption[2];
        r.line.cEndExType = k->cOption[3];
        // One entry per table default; their number is later the highest count ReadToolLineRecord
        // applies for this kind.
        for (const auto& d : k->params) r.params.push_back(ToolLineParam{d.lineSet, d.value});
    } else if (kind >= 180 && kind <= 186) {
        for (auto& p : r.pos) p.iDateTime = -1;
        r.iFlags |= kToolShowParams;
    }
    return r;
}

std::vector<uint8_t> WriteToolLineRecord(const XChartToolLineRecord& r, std::string_view key) {
    Writer w;
    w.out.reserve(1320 + 24 * r.params.size());
    uint32_t magic = kToolLineMagic;
    const uint8_t m[4] = {uint8_t(magic), uint8_t(magic >> 8), uint8_t(magic >> 16), uint8_t(magic >> 24)};
    w.raw(m, 4);
    const int8_t head[4] = {r.cOrder, r.cReserved, r.bLocked, r.bHidden};
    w.raw(head, 4);
    w.i32(r.iType);
    // The field starts zeroed and takes at most 63 of its 64 bytes, so it stays terminated.
    char keyField[64] = {};
    std::memcpy(keyField, key.data(), std::min<size_t>(key.size(), 63));
    w.fixed(keyField, sizeof keyField);
    w.i32(r.iFlags);
    for (int k = 0; k < kToolLineMaxAnchors; ++k) {
        w.i64(ToolLineScaledValue(r.pos[k].dPos));
        w.i64(r.pos[k].iDateTime);
        w.i64(r.pos[k].iIndex);
        w.fixed(r.szFixedName[k], 32);
    }
    w.i64(r.lFillColor);
    w.lineSet(r.lineSet);
    w.lineSet(r.lineSetLocate);
    w.i32(int32_t(r.params.size()));
    for (size_t i = 0; i < r.params.size() && i < size_t(kToolLineMaxParams); ++i) {
        w.lineSet(r.params[i].lineSet);
        w.i64(ToolLineScaledValue(r.params[i].dValue));
    }
    // Kind 171 passes IsToolMarkKind but lies outside this range, so neither block is written for
    // it; the reader tests the same range.
    if (r.iType >= 160 && r.iType <= 170) {
        const ToolLineDataMark& m = r.mark;
        w.raw(m.cSpare, 4);
        w.i64(m.lForeColor);
        w.i64(m.lBackColor);
        w.i64(m.lBorderColor);
        w.i32(m.font.iSize);
        w.raw(m.font.cSpare, 4);
        w.fixed(m.font.szName, sizeof m.font.szName);
        if (m.text) {
            std::string text = CutUtf8(*m.text, kToolLineMaxText);
            // The text ends at its first zero byte, because the reader rebuilds it from a C
            // string. The stored length counts the terminator: abc is stored as 4, and 254 bytes
            // as 255, the reader's upper limit.
            text = text.substr(0, std::min(text.size(), std::strlen(text.c_str())));
            w.i32(int32_t(text.size() + 1));
            w.fixed(text.c_str(), text.size() + 1);
        } else {
            // Zero means no text at all; an empty text is stored with length 1.
            w.i32(0);
        }
    } else if (IsToolLineDataKind(r.iType)) {
        w.i32(r.line.iStartEx);
        w.i32(r.line.iEndEx);
        const int8_t types[2] = {r.line.cStartExType, r.line.cEndExType};
        w.raw(types, 2);
    }
    // A member is not moved implicitly on return, so the explicit move saves copying the buffer.
    return std::move(w.out);
}

std::optional<ReadToolLine> ReadToolLineRecord(const uint8_t* data, size_t size) {
    Reader in(data, size);
    uint8_t m[4];
    if (!in.raw(m, 4)) return std::nullopt;
    if ((uint32_t(m[0]) | uint32_t(m[1]) << 8 | uint32_t(m[2]) << 16 | uint32_t(m[3]) << 24) != kToolLineMagic)
        return std::nullopt;
    int8_t head[4];
    int32_t type = 0;
    char keyField[64] = {};
    if (!in.raw(head, 4) || !in.i32(type) || !in.fixed(keyField, 63)) return std::nullopt;
    // The defaults depend on the type, so it is read first. The saved order goes in as well, so
    // that a kind 163 mark gets its own number as default text.
    auto made = NewToolLineRecord(type, head[0]);
    if (!made) return std::nullopt;
    ReadToolLine out{std::move(*made), std::string(keyField)};
    XChartToolLineRecord& r = out.record;
    r.cOrder = head[0], r.cReserved = head[1], r.bLocked = head[2], r.bHidden = head[3];
    r.iType = type;
    // Single results are not tested from here on: ok is checked before n is used and once more at
    // the end.
    in.i32(r.iFlags);
    for (int k = 0; k < kToolLineMaxAnchors; ++k) {
        in.value(r.pos[k].dPos);
        in.i64(r.pos[k].iDateTime);
        in.i64(r.pos[k].iIndex);
        in.fixed(r.szFixedName[k], 32);
    }
    in.i64(r.lFillColor);
    in.lineSet(r.lineSet);
    in.lineSet(r.lineSetLocate);
    int32_t n = 0;
    in.i32(n);
    if (!in.ok) return std::nullopt;
    // A count below the kind's own is accepted: the first n parameters are overwritten and the
    // others keep their defaults.
    if (n > kToolLineMaxParams || n > int32_t(r.params.size())) return out;
    for (int32_t i = 0; i < n; ++i) {
        in.lineSet(r.params[size_t(i)].lineSet);
        in.value(r.params[size_t(i)].dValue);
    }
    if (type >= 160 && type <= 170) {
        ToolLineDataMark& mk = r.mark;
        in.raw(mk.cSpare, 4);
        in.i64(mk.lForeColor);
        in.i64(mk.lBackColor);
        in.i64(mk.lBorderColor);
        in.i32(mk.font.iSize);
        in.raw(mk.font.cSpare, 4);
        in.fixed(mk.font.szName, sizeof mk.font.szName);
        int32_t len = 0;
        in.i32(len);
        // With a length outside this range the text stays as NewToolLineRecord set it. The zeroed
        // buffer is one byte longer than the largest length, so the text ends in a zero.
        if (len >= 1 && len <= 255) {
            char text[256] = {};
            if (in.fixed(text, size_t(len))) mk.text = std::string(text);
        }
    } else if (IsToolLineDataKind(type)) {
        int8_t types[2] = {};
        in.i32(r.line.iStartEx);
        in.i32(r.line.iEndEx);
        in.raw(types, 2);
        r.line.cStartExType = types[0], r.line.cEndExType = types[1];
    }
    if (!in.ok) return std::nullopt;
    return out;
}

std::vector<uint8_t> WriteToolLineStream(const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> out;
    if (records.empty()) return out;
    // Low byte first whatever the machine's own order, which is how get32 in ReadToolLineStream
    // puts it together again.
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    put32(uint32_t(records.size()));
    for (const auto& r : records) {
        put32(uint32_t(r.size()));
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// The entries point into data instead of copying it, so the caller must keep that buffer alive
// while it uses them.
std::vector<ToolLineStreamEntry> ReadToolLineStream(const uint8_t* data, size_t size) {
    std::vector<ToolLineStreamEntry> out;
    auto get32 = [data](size_t at) {
        return int32_t(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                       uint32_t(data[at + 3]) << 24);
    };
    if (!data || size < 4) return out;
    int32_t count = get32(0);
    size_t at = 4;
    while (count > 0 && at < size && out.size() < size_t(count)) {
        if (size - at < 4) break;
        int32_t len = get32(at);
        // The check above guarantees at least 4 bytes after at, so the subtraction cannot wrap.
        // The sign is tested before the cast, which would turn a negative length into a huge one.
        if (len < 0 || size_t(len) > size - at - 4) break;
        out.push_back({data + at + 4, size_t(len)});
        at += 4 + size_t(len);
    }
    return out;
}

}  // namespace chart
