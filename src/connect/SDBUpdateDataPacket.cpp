/*
 * Turns a statement, a field list and rows of fixed length into one table operation to be
 * uploaded. A factory parses the statement and lays out the fields, setCell or setSelectedRowData
 * fills the rows, and commit builds a remote table from them and passes the packet to the upload
 * host. All rows share one byte buffer in which variable-length values are heap copies owned by
 * the packet, so they must be freed while the fields and the record length still describe that
 * buffer. A packet can also be saved to flat bytes and restored with the same key.
 */
#include "connect/SDBUpdateDataPacket.h"
#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <random>

#include "connect/FoldingQuotes.h"
#include "connect/SDBUploadHost.h"
#include "connect/UploadTextServices.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/AppLog.h"
#include "zsql/node.h"
#include "zsql/splitter.h"

namespace connection {

namespace {

constexpr const char* kRowlineFlag = "_rowlineflag";

// The cast matters for bytes above 0x7F: passed as a negative char they would be undefined
// behaviour in isalnum.
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The SET keyword: a whole word in any letter case, outside quotes; npos when there is none.
size_t FindSetWord(const std::string& text) {
    // Holds the quote character that is open, or 0 outside quotes. Only the same character closes
    // it, so a double quote inside single quotes is plain text.
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (i + 3 > text.size() || StrCaseCompare(text.substr(i, 3).c_str(), "set") != 0) continue;
        // Both neighbours must be non-word characters: "offset" fails on the letter before,
        // "set_id" on the underscore after. Either end of the text counts as a boundary.
        if ((i > 0 && IsWordChar(text[i - 1])) || (i + 3 < text.size() && IsWordChar(text[i + 3]))) continue;
        return i;
    }
    return std::string::npos;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Takes off one pair of quotes, and only when both ends carry the same character. A null text
// gives an empty string, and a lone quote stays as it is because two characters are needed for a
// pair.
std::string Unquoted(const char* text) {
    std::string s = text ? text : "";
    if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

void CopyName(tables::TableFieldBaseInfo& f, const std::string& name, size_t limit) {
    memset(f.name, 0, sizeof(f.name));
    // The array was zeroed and at most its size less one is copied, so the name stays terminated
    // however large a limit the caller passes.
    memcpy(f.name, name.data(), std::min({name.size(), limit, sizeof(f.name) - 1}));
    ToUpperInPlace(f.name);
}

// SET items of a parsed statement: (field name, value name).
std::vector<std::pair<std::string, std::string>> SetItems(zsql::splitter_s* sd) {
    std::vector<std::pair<std::string, std::string>> items;
    zsql::splitter_node* set = sd ? zsql::splitter_get_set(sd) : nullptr;
    for (const zsql::splitter_node* item = set ? set->child : nullptr; item; item = item->next) {
        if (item->type != zsql::kNodeSetItem || !item->child) continue;
        const zsql::splitter_node* name = item->child;
        // An item's value is the sibling that follows its name. An item without one is still
        // listed, with an empty value name, so its field is not lost.
        const zsql::splitter_node* value = name->next;
        items.emplace_back(Unquoted(zsql::node_literal_text(name)),
                           value ? Unquoted(zsql::node_literal_text(value)) : std::string());
    }
    return items;
}

// An owned copy of a variable-length value into the slot, replacing (and freeing) what it held.
bool StoreVarValue(uint8_t* at, const void* data, size_t n) {
    tables::VFieldDef def;
    // The slot must hold zeros or an earlier value, because its pointer is freed next. It is
    // copied out and back with memcpy since fields are packed without padding and the slot may be
    // unaligned.
    memcpy(&def, at, sizeof def);
    free(def.data);
    def = tables::VFieldDef{};
    // The extra byte holds a terminator that len does not count. An empty value therefore still
    // owns a buffer, unlike a slot that was never set, whose pointer is null.
    def.data = static_cast<uint8_t*>(malloc(n + 1));
    if (!def.data) {
        // The old buffer is already gone, so the emptied slot has to be written back; otherwise
        // the row would keep a pointer to freed memory.
        memcpy(at, &def, sizeof def);
        return false;
    }
    if (n) memcpy(def.data, data, n);
    def.data[n] = 0;
    def.len = static_cast<uint32_t>(n);
    def.tag = 1;
    memcpy(at, &def, sizeof def);
    return true;
}

}  // namespace

namespace {

// Joins two 32-bit draws into one key and draws again on zero, because restore refuses a packet
// whose key is zero.
uint64_t NewUploadKey() {
    std::random_device device;
    uint64_t key = 0;
    while (key == 0) key = (uint64_t{device()} << 32) ^ device();
    return key;
}

constexpr uint32_t kSavedMagic = 0x31505548;  // "HUP1"
// Limits that restore puts on lengths read from saved bytes: the first on the record length, the
// second on a single length-prefixed block.
constexpr uint32_t kMaxSavedRowBytes = 1u << 20;
constexpr uint32_t kMaxSavedBytes = 64u << 20;

// Writes numbers lowest byte first whatever the machine's own order, so 0x01020304 goes out as 04
// 03 02 01. A block of bytes is preceded by its 32-bit length.
struct Writer {
    std::vector<uint8_t>& out;
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void bytes(const void* p, size_t n) {
        u32(static_cast<uint32_t>(n));
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
};

// Reads back what Writer wrote. A failed read clears ok, which nothing sets again, and yields zero
// or an empty string, so a caller may read several values and test ok once before using them.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    uint32_t u32() {
        if (end - p < 4) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
        p += 4;
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64() {
        // The low half is read in a statement of its own because the operands of | may be
        // evaluated in either order, and Writer puts the low half first.
        uint64_t low = u32();
        return low | uint64_t{u32()} << 32;
    }
    std::string bytes(uint32_t max = kMaxSavedBytes) {
        uint32_t n = u32();
        // The length is compared with the bytes that remain instead of being added to p, so a huge
        // length cannot form a pointer beyond the buffer.
        if (!ok || n > max || n > static_cast<size_t>(end - p)) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        return s;
    }
};

// Variable-length fields whose slots lie inside the row (a move's rows are row numbers only).
bool HoldsValues(const tables::TableFieldBaseInfo& f, int32_t rowBytes) {
    // The sum is made in 64 bits so that a large offset cannot wrap round to a small one. After a
    // move the record length is 4 while the fields keep the offsets of the wider row, so no field
    // passes this test.
    return tables::IsVarFieldType(f.type) && f.width >= static_cast<int32_t>(sizeof(tables::VFieldDef)) &&
           f.offset >= 0 && f.offset + static_cast<int64_t>(sizeof(tables::VFieldDef)) <= rowBytes;
}

}  // namespace

SDBUpdateDataPacket::SDBUpdateDataPacket() : uploadKey_(NewUploadKey()) {}

// The order of the writes is the format: restore reads the same values in the same order, so a
// change here needs the same change there.
std::vector<uint8_t> SDBUpdateDataPacket::save() const {
    std::vector<uint8_t> out;
    Writer w{out};
    w.u32(kSavedMagic);
    w.u64(uploadKey_);
    w.bytes(sqlTemplate_.data(), sqlTemplate_.size());
    w.bytes(stringSQL_.data(), stringSQL_.size());
    w.u32(static_cast<uint32_t>(moveToRow));
    w.u32(static_cast<uint32_t>(records_));
    w.u32(static_cast<uint32_t>(nRecordLenght));
    w.u32(static_cast<uint32_t>(pTbField.size()));
    for (const auto& f : pTbField) {
        // The name is measured within its array, so one that fills the array without a terminator
        // is not read past its end.
        w.bytes(f.name, strnlen(f.name, sizeof f.name));
        for (int32_t v : {f.type, f.type_param, f.offset, f.width, f.format, int32_t{f.has_flag}})
            w.u32(static_cast<uint32_t>(v));
    }
    // Rows with their value slots emptied; the values follow, row by row.
    std::vector<uint8_t> rows = pchData;
    // Works on a copy of the rows, so that the slots can be emptied for saving while the packet
    // keeps its own values.
    std::vector<uint8_t> values;
    Writer v{values};
    const size_t r = static_cast<size_t>(std::max(nRecordLenght, 0));
    for (int32_t row = 0; r && row < records_ && (row + 1) * r <= rows.size(); ++row)
        for (const auto& f : pTbField) {
            if (!HoldsValues(f, nRecordLenght)) continue;
            uint8_t* at = rows.data() + row * r + f.offset;
            tables::VFieldDef def;
            memcpy(&def, at, sizeof def);
            // A slot without a value still writes a zero length. Each slot thus has exactly one
            // entry, and restore, walking rows and fields in the same order, stays in step.
            v.bytes(def.data ? def.data : reinterpret_cast<const uint8_t*>(""), def.data ? def.len : 0);
            memset(at, 0, sizeof def);
        }
    w.bytes(rows.data(), rows.size());
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

// Gives null for bytes it cannot accept. An early return destroys the half-built packet, whose
// destructor frees the values stored up to then.
std::shared_ptr<SDBUpdateDataPacket> SDBUpdateDataPacket::restore(const uint8_t* bytes, size_t length) {
    Reader in{bytes, bytes + length};
    if (in.u32() != kSavedMagic) return nullptr;
    std::shared_ptr<SDBUpdateDataPacket> p(new SDBUpdateDataPacket());
    // Replaces the fresh key drawn by the constructor, so the restored packet goes on under the
    // key it was saved with.
    p->uploadKey_ = in.u64();
    p->sqlTemplate_ = in.bytes();
    p->stringSQL_ = in.bytes();
    p->moveToRow = in.i32();
    p->records_ = in.i32();
    p->nRecordLenght = in.i32();
    uint32_t count = in.u32();
    // These checks come before the numbers are used: a negative count or length would turn huge in
    // the size arithmetic below, and the field count bounds the loop that follows.
    if (!in.ok || p->uploadKey_ == 0 || p->records_ < 0 || p->nRecordLenght < 0 ||
        static_cast<uint32_t>(p->nRecordLenght) > kMaxSavedRowBytes || count > 4096)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        tables::TableFieldBaseInfo f{};
        // One byte less than the array is allowed, so the zeroed structure always keeps a
        // terminator after the name.
        std::string name = in.bytes(sizeof f.name - 1);
        memcpy(f.name, name.data(), name.size());
        f.type = in.i32();
        f.type_param = in.i32();
        f.offset = in.i32();
        f.width = in.i32();
        f.format = in.i32();
        f.has_flag = in.i32() ? 1 : 0;
        // A value's slot is exactly a VFieldDef, as every initialiser lays it out.
        if (!in.ok || f.offset < 0 || f.width < 0 || (tables::IsVarFieldType(f.type) && f.width != kVarWidth))
            return nullptr;
        p->pTbField.push_back(f);
    }
    // Fields never share bytes: one's value pointer must not be another's text.
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const auto& f : p->pTbField) spans.emplace_back(f.offset, int64_t{f.offset} + f.width);
    // Once the spans are sorted by start, comparing neighbours is enough. Spans 0-16 and 8-12 are
    // refused because 8 is below 16, while 0-8 and 8-12 only touch and are accepted.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) return nullptr;
    std::string rows = in.bytes();
    // The product is formed in 64 bits and must match exactly: 3 records of 20 bytes need a block
    // of 60. The slot writes below count on that size.
    if (!in.ok || rows.size() != static_cast<uint64_t>(p->records_) * static_cast<uint32_t>(p->nRecordLenght))
        return nullptr;
    p->pchData.assign(rows.begin(), rows.end());
    const size_t r = static_cast<size_t>(p->nRecordLenght);
    // Slots hold no pointers from the file, whatever it says.
    for (int32_t row = 0; r && row < p->records_; ++row)
        for (const auto& f : p->pTbField)
            if (HoldsValues(f, p->nRecordLenght))
                memset(p->pchData.data() + row * r + f.offset, 0, sizeof(tables::VFieldDef));
    for (int32_t row = 0; r && row < p->records_; ++row)
        for (const auto& f : p->pTbField) {
            if (!HoldsValues(f, p->nRecordLenght)) continue;
            std::string value = in.bytes();
            // A slot stays empty until its value is read: a short file leaves nothing to free twice.
            if (!in.ok || !StoreVarValue(p->pchData.data() + row * r + f.offset, value.data(), value.size()))
                return nullptr;
        }
    // Bytes left over mean that the values did not match the fields and rows described before
    // them, so the whole packet is refused.
    if (in.p != in.end) return nullptr;
    // The rows must fit what the statement does with them: row numbers for a move, else every field.
    if (!p->parse(p->stringSQL_)) return nullptr;
    if (p->statementKind() == zsql::kStatementUpdateMove) {
        // A move without rows may carry another record length, because setSelectedRowData sets it
        // to 4 only once it has rows to take.
        if (p->records_ > 0 && p->nRecordLenght != 4) return nullptr;
    } else {
        for (const auto& f : p->pTbField)
            if (static_cast<int64_t>(f.offset) + f.width > p->nRecordLenght) return nullptr;
    }
    return p;
}

// The row buffer holds its values as raw pointers, which the vector would not free by itself, so
// they are released while the fields that locate them still exist.
SDBUpdateDataPacket::~SDBUpdateDataPacket() {
    releaseVarValues();
    releaseEngine();
    if (sd) zsql::splitter_free(sd);
}

std::string SDBUpdateDataPacket::substituteUserIds(const std::string& text) {
    std::string out = text;
    SDBUploadHost* host = SDBUploadHost::instance();
    // Without a host the placeholders stay in the text. buildUploadEngine starts again from the
    // template, so they can still be filled in at commit.
    if (!host) return out;
    out = platform::replaceAllIgnoreCase(std::move(out), "{_UserInnerID}", host->getUserInnerID());
    out = platform::replaceAllIgnoreCase(std::move(out), "{_UserID}", host->getUserID());
    return out;
}

// Drops the old tree before trying the new text, so after a failure sd is null and statementKind
// gives 0. On success the packet owns the tree until the next parse or its release.
bool SDBUpdateDataPacket::parse(const std::string& text) {
    if (sd) zsql::splitter_free(sd);
    sd = nullptr;
    std::optional<std::string> folded = CopyUTF8FoldingQuotesForPhase(text.c_str());
    if (!folded) return false;
    zsql::splitter_s* s = zsql::splitter_new();
    if (!s) return false;
    if (zsql::splitter_parse(s, folded->c_str()) != 0 || !zsql::splitter_root(s)) {
        zsql::splitter_free(s);
        return false;
    }
    sd = s;
    return true;
}

int32_t SDBUpdateDataPacket::statementKind() const {
    return sd ? zsql::splitter_statement_kind(sd) : 0;
}

// Packs the fields end to end without padding: widths 4, 16 and 10 give offsets 0, 4 and 20 and a
// record length of 30. Rows already filled for other widths cannot be read with the new offsets.
void SDBUpdateDataPacket::layOut() {
    int32_t offset = 0;
    for (auto& f : pTbField) {
        f.offset = offset;
        offset += f.width;
    }
    nRecordLenght = offset;
}

// Takes field declarations in place of SET items. "update t set A(1|4), B(2|10)" gives field A of
// type 1 at offset 0 and B of type 2 at offset 4, a record of 14 bytes if neither type is
// variable-length. A packet is returned even when the statement does not parse.
std::shared_ptr<SDBUpdateDataPacket> SDBUpdateDataPacket::initUpdateTable(const std::string& statement) {
    std::shared_ptr<SDBUpdateDataPacket> p(new SDBUpdateDataPacket());
    size_t at = FindSetWord(statement);
    std::string head = statement.substr(0, at);
    std::string declarations = at == std::string::npos ? "" : statement.substr(at + 3);
    std::string sql = substituteUserIds(head);
    platform::AppLog::write("SDBUpdateDataPacket", p.get(), "initUpdateTable:", "log:  sql=" + sql);
    // The declarations are cut off, so an assignment of a field to itself stands in for them and
    // gives the parser a complete SET clause.
    p->stringSQL_ = Trim(sql) + " set zelkcode=zelkcode";
    p->sqlTemplate_ = Trim(head) + " set zelkcode=zelkcode";
    // Kinds without a SET clause (CLEAR, MOVE) are taken as they are written.
    if (!p->parse(p->stringSQL_) && p->parse(Trim(sql))) {
        // Both texts must change to the same form, because buildUploadEngine fills in the template
        // again and compares the result with stringSQL_.
        p->stringSQL_ = Trim(sql);
        p->sqlTemplate_ = Trim(head);
    }

    declarations.erase(std::remove(declarations.begin(), declarations.end(), ';'), declarations.end());
    size_t start = 0;
    while (start <= declarations.size()) {
        size_t comma = declarations.find(',', start);
        std::string item = Trim(declarations.substr(start, comma - start));
        // After the last item start moves to one past the size, which ends the loop. A trailing
        // comma leaves start equal to the size, and the empty item found there is skipped.
        start = comma == std::string::npos ? declarations.size() + 1 : comma + 1;
        if (item.empty()) continue;
        size_t open = item.find('(');
        // The name ends at the first parenthesis and the numbers begin after the last, so
        // "NAME(x(3|20))" gives NAME with type 3 and width 20. Items without a parenthesis or a
        // bar declare no field.
        size_t lastOpen = item.rfind('(');
        if (open == std::string::npos) continue;
        std::string rest = item.substr(lastOpen + 1);
        rest.erase(std::remove(rest.begin(), rest.end(), ')'), rest.end());
        size_t bar = rest.find('|');
        if (bar == std::string::npos) continue;
        tables::TableFieldBaseInfo f{};
        CopyName(f, Trim(item.substr(0, open)), kFieldNameBytes);
        f.type = static_cast<int32_t>(strtol(rest.c_str(), nullptr, 10));
        f.width = static_cast<int32_t>(strtol(rest.c_str() + bar + 1, nullptr, 10));
        // The declared width is ignored for a variable-length type: the row holds only the slot
        // that points to the value.
        if (tables::IsVarFieldType(f.type)) f.width = kVarWidth;
        if (f.width < 0) f.width = 0;
        p->pTbField.push_back(f);
    }
    p->layOut();
    return p;
}

// Takes the field names from the statement's SET items and their types and widths from the given
// table fields. A name without a match keeps type and width 0. Without table fields the record
// length stays 0, and setCell refuses data until setField has laid the packet out.
std::shared_ptr<SDBUpdateDataPacket> SDBUpdateDataPacket::initUpdateTable(const std::string& statement,
                                                                          const DBTableField* fields,
                                                                          int64_t count) {
    std::shared_ptr<SDBUpdateDataPacket> p(new SDBUpdateDataPacket());
    p->stringSQL_ = substituteUserIds(statement);
    p->sqlTemplate_ = statement;
    if (!p->parse(p->stringSQL_)) return p;
    for (const auto& [name, value] : SetItems(p->sd)) {
        tables::TableFieldBaseInfo f{};
        CopyName(f, name, kFieldNameBytes);
        for (int64_t i = 0; fields && i < count; ++i) {
            // The search runs on after a match, so if the list holds a name twice, the later entry
            // decides.
            if (StrCaseCompare(fields[i].name, f.name) != 0) continue;
            f.type = fields[i].type;
            f.type_param = fields[i].type_param;
            f.width = tables::IsVarFieldType(fields[i].type) ? kVarWidth : fields[i].width;
            f.format = fields[i].format;
            f.has_flag = (fields[i].attrs & 1) ? 1 : 0;
        }
        p->pTbField.push_back(f);
    }
    if (fields && count > 0) p->layOut();
    return p;
}

// Builds the remote table and its bound at once from a field list and two texts, without a
// statement. The layout has to come first, since the bound takes over its offsets and record
// length.
std::shared_ptr<SDBUpdateDataPacket> SDBUpdateDataPacket::initUpdateTable(const DBTableField* fields,
                                                                          int64_t count,
                                                                          const std::string& path,
                                                                          const std::string& key, int64_t) {
    std::shared_ptr<SDBUpdateDataPacket> p(new SDBUpdateDataPacket());
    for (int64_t i = 0; fields && i < count; ++i) {
        tables::TableFieldBaseInfo f{};
        CopyName(f, std::string(fields[i].name, strnlen(fields[i].name, sizeof(fields[i].name))),
                 sizeof(f.name));
        f.type = fields[i].type;
        f.type_param = fields[i].type_param;
        f.width = tables::IsVarFieldType(fields[i].type) ? kVarWidth : fields[i].width;
        f.format = fields[i].format;
        f.has_flag = (fields[i].attrs & 1) ? 1 : 0;
        p->pTbField.push_back(f);
    }
    p->layOut();
    // If the quotes cannot be folded, the text is used as it was given.
    std::string hierarchy = CopyUTF8FoldingQuotes(path.c_str()).value_or(path);
    std::string fixed = CopyUTF8FoldingQuotes(key.c_str()).value_or(key);
    p->pTable = tables::CreateTableInstanceRemote(hierarchy.c_str(), fixed.c_str(), p->pTbField.data(),
                                          static_cast<int32_t>(p->pTbField.size()));
    tables::CBound* bound = p->pTable->CreateBound(p->nRecordLenght);
    for (const auto& f : p->pTbField) bound->AddField(f.name, f.type, f.offset, f.width);
    p->bound_id = p->pTable->AddBound(bound);
    return p;
}

// Compares without regard to letter case and gives the first match, so a second field of the same
// name is not reached through it. A null or empty name gives -1.
int64_t SDBUpdateDataPacket::fieldIndex(const char* name) const {
    if (!name || !*name) return -1;
    for (size_t i = 0; i < pTbField.size(); ++i)
        if (StrCaseCompare(pTbField[i].name, name) == 0) return static_cast<int64_t>(i);
    return -1;
}

int64_t SDBUpdateDataPacket::setField(const char* name, int32_t type, int32_t typeEx, int32_t width,
                                      int32_t flags) {
    // An unknown name changes no field; the call then just lays the fields out again and returns
    // the record length.
    int64_t i = fieldIndex(name);
    if (i >= 0) {
        auto& f = pTbField[static_cast<size_t>(i)];
        f.type = type;
        f.type_param = typeEx;
        f.width = tables::FieldTypeCode(type) == tables::kFieldBinary ? kVarWidth : width;
        f.format = flags;
        // Rows laid out for the old widths no longer fit.
        releaseVarValues();
        pchData.clear();
        records_ = 0;
    }
    layOut();
    return nRecordLenght;
}

int32_t SDBUpdateDataPacket::getFieldType(const char* name) const {
    int64_t i = fieldIndex(name);
    return i < 0 ? 0 : pTbField[static_cast<size_t>(i)].type;
}

// Looks at the value side of the SET items: with "set A=B" the name B is found and A is not.
bool SDBUpdateDataPacket::isSetFieldDataName(const char* name) const {
    if (!name) return false;
    for (const auto& item : SetItems(sd))
        if (StrCaseCompare(item.second.c_str(), name) == 0) return true;
    return false;
}

bool SDBUpdateDataPacket::isSetTbName(const char* name) const {
    if (!name) return false;
    // The quoted user placeholder counts as set whatever the statement says, even when none has
    // been parsed.
    if (strcmp(name, "'{_UserID}'") == 0) return true;
    if (!sd) return false;
    std::vector<std::string> names;
    // Gathers the literals one and two levels below a clause; anything nested deeper is not looked
    // at. A null clause adds nothing.
    auto collect = [&](zsql::splitter_node* clause) {
        for (const zsql::splitter_node* c = clause ? clause->child : nullptr; c; c = c->next) {
            if (c->type == zsql::kNodeLiteral) names.push_back(Unquoted(zsql::node_literal_text(c)));
            for (const zsql::splitter_node* g = c->child; g; g = g->next)
                if (g->type == zsql::kNodeLiteral) names.push_back(Unquoted(zsql::node_literal_text(g)));
        }
    };
    collect(zsql::splitter_get_fixed(sd));
    collect(zsql::splitter_get_from(sd));
    collect(zsql::splitter_get_hierarchy(sd));
    std::string wanted = Unquoted(name);
    for (const auto& n : names)
        if (StrCaseCompare(n.c_str(), wanted.c_str()) == 0) return true;
    return false;
}

// Writes one cell and returns its row, or -1 for a negative row, an unknown field, a record length
// of 0 or a value that could not be stored.
int64_t SDBUpdateDataPacket::setCell(const char* field, int64_t row, const void* data, int64_t length) {
    if (row < 0 || nRecordLenght <= 0) return -1;
    int64_t i = fieldIndex(field);
    if (i < 0) return -1;
    const size_t r = static_cast<size_t>(nRecordLenght);
    if (row >= records_) {
        // Rows in between are added as well: writing row 5 of a packet with 2 rows makes 6, and
        // rows 2 to 4 stay zero. The zeros are needed because StoreVarValue frees the pointer it
        // finds in a slot.
        pchData.resize(static_cast<size_t>(row + 1) * r, 0);
        records_ = static_cast<int32_t>(row + 1);
    }
    const auto& f = pTbField[static_cast<size_t>(i)];
    uint8_t* at = pchData.data() + static_cast<size_t>(row) * r + f.offset;
    size_t n = data && length > 0 ? static_cast<size_t>(length) : 0;
    if (tables::IsVarFieldType(f.type)) {
        if (f.width < static_cast<int32_t>(sizeof(tables::VFieldDef))) return -1;
        if (!StoreVarValue(at, data, n)) return -1;
        return row;
    }
    // The whole cell is cleared first so that a shorter text leaves no tail of the old one. A
    // longer text is cut: "abcdef" in a field of width 4 becomes "abcd", with no terminator.
    memset(at, 0, static_cast<size_t>(f.width));
    n = std::min(n, static_cast<size_t>(f.width));
    if (n) memcpy(at, data, n);
    if (tables::FieldTypeCode(f.type) == tables::kFieldCCode)
        for (size_t k = 1; k < n; ++k)
            if (at[k] == '|') at[k] = 0;
    return row;
}

int64_t SDBUpdateDataPacket::setCell(const char* field, int64_t row, const std::string& text) {
    return setCell(field, row, text.data(), static_cast<int64_t>(text.size()));
}

// Replaces the packet's rows with cells copied from the chosen table rows, matching each table
// column to the value name of a SET item. Returns the number of rows kept, which may be less than
// count.
int64_t SDBUpdateDataPacket::setSelectedRowData(const int64_t* rows, int64_t count, int64_t rowlineMasks,
                                                int64_t rowlineFlags, ZHFCTableBasePacket& table) {
    // The values go first, while the buffer, the row count and the record length still belong
    // together; after the clear their pointers would be lost.
    releaseVarValues();
    pchData.clear();
    records_ = 0;
    const int32_t kind = statementKind();
    if (kind == zsql::kStatementClear || !rows || count <= 0) return 0;
    if (kind == zsql::kStatementUpdateMove) {
        // A move sends row numbers and no field data: rows 7 and 9 become two 4-byte integers, 8
        // bytes in all. The rowlineMasks argument carries the target row in this case.
        nRecordLenght = 4;
        pchData.resize(static_cast<size_t>(count) * 4);
        for (int64_t i = 0; i < count; ++i) {
            int32_t low = static_cast<int32_t>(rows[i]);
            memcpy(pchData.data() + i * 4, &low, 4);
        }
        records_ = static_cast<int32_t>(count);
        moveToRow = static_cast<int32_t>(rowlineMasks);
        return records_;
    }
    if (nRecordLenght <= 0) return 0;
    const size_t r = static_cast<size_t>(nRecordLenght);
    // Zeroed, so that bytes no cell reaches do not travel; rows that receive nothing take no place.
    pchData.assign(static_cast<size_t>(count) * r, 0);
    // The argument is used twice: as the position handed to InsertRows, and below as the mask that
    // selects row-line bits.
    moveToRow = static_cast<int32_t>(rowlineMasks);
    const auto items = SetItems(sd);
    for (int64_t p = 0; p < count; ++p) {
        bool received = false;
        for (int64_t column = 0; column < table.tbFields; ++column) {
            std::string name = table.getFieldNameAtColumn(column, 0).value_or("");
            const std::pair<std::string, std::string>* item = nullptr;
            for (const auto& it : items) {
                // The row-line column also answers to the value names Underline and Overline, so
                // an item that names either one draws on the same flag byte.
                bool rowline = StrCaseCompare(name.c_str(), kRowlineFlag) == 0 &&
                               (StrCaseCompare(it.second.c_str(), "Underline") == 0 ||
                                StrCaseCompare(it.second.c_str(), "Overline") == 0);
                if (StrCaseCompare(it.second.c_str(), name.c_str()) == 0 || rowline) {
                    item = &it;
                    break;
                }
            }
            if (!item) continue;
            int64_t u = fieldIndex(item->first.c_str());
            if (u < 0) continue;
            int32_t length = 0;
            const uint8_t* cell = table.getDataPointerAtRow(rows[p], column, &length);
            if (!cell) continue;
            const auto& f = pTbField[static_cast<size_t>(u)];
            // Rows are written at records_ and not at p, which keeps them dense: if the second of
            // three chosen rows receives nothing, the third takes its place.
            uint8_t* at = pchData.data() + static_cast<size_t>(records_) * r + f.offset;
            if (StrCaseCompare(item->first.c_str(), kRowlineFlag) == 0) {
                uint8_t b = cell[0];
                // The mask picks the bits to change and the flags give their new state; the other
                // bits come from the cell. A cell of 1 with mask 2 and flags 2 gives 3, and a cell
                // of 3 with mask 1 and flags 0 gives 2.
                if (rowlineMasks & 1) b = static_cast<uint8_t>((b & ~1) | (rowlineFlags & 1));
                if (rowlineMasks & 2) b = static_cast<uint8_t>((b & ~2) | (rowlineFlags & 2));
                if (f.width > 0) *at = b;
            } else if (tables::IsVarFieldType(f.type)) {
                // The row owns a copy: the received table may change under it.
                if (f.width >= static_cast<int32_t>(sizeof(tables::VFieldDef)))
                    StoreVarValue(at, cell, static_cast<size_t>(std::max(length, 0)));
            } else {
                // Copies no more than the smaller of the two widths: a 20-byte column going into a
                // 12-byte field is cut to 12, and a 12-byte column leaves the last 8 bytes of a
                // 20-byte field zero.
                size_t n =
                    std::min(static_cast<size_t>(std::max<int64_t>(table.getDataLenghtAtColumn(column), 0)),
                             static_cast<size_t>(f.width));
                memcpy(at, cell, n);
            }
            received = true;
        }
        if (received) ++records_;
    }
    // Cuts off the places not used: 3 rows of 20 bytes with 2 filled shrink from 60 to 40 bytes.
    // The places cut off received nothing, so no value's pointer goes with them.
    pchData.resize(static_cast<size_t>(records_) * r);
    return records_;
}

// Makes one row from each text and puts that same text into the fields whose SET value names a
// column of the table. Clear and move statements take no texts.
int64_t SDBUpdateDataPacket::setSelectedRowData(const std::vector<std::string>& texts, int64_t rowlineMasks,
                                                int64_t, ZHFCTableBasePacket& table) {
    releaseVarValues();
    pchData.clear();
    records_ = 0;
    const int32_t kind = statementKind();
    if (kind == zsql::kStatementClear || kind == zsql::kStatementUpdateMove || texts.empty() ||
        nRecordLenght <= 0)
        return 0;
    const size_t r = static_cast<size_t>(nRecordLenght);
    pchData.assign(texts.size() * r, 0);
    moveToRow = static_cast<int32_t>(rowlineMasks);
    const auto items = SetItems(sd);
    for (const std::string& text : texts) {
        // A text over 255 bytes is left out altogether, not shortened, and takes no row.
        if (text.size() > 255) continue;
        bool received = false;
        for (int64_t column = 0; column < table.tbFields; ++column) {
            std::string name = table.getFieldNameAtColumn(column, 0).value_or("");
            for (const auto& it : items) {
                if (StrCaseCompare(it.second.c_str(), name.c_str()) != 0) continue;
                int64_t u = fieldIndex(it.first.c_str());
                if (u >= 0) {
                    const auto& f = pTbField[static_cast<size_t>(u)];
                    // Counts the terminator when there is room: "abc" copies 4 bytes into a field
                    // of width 10 but 3 into one of width 3, given a wide enough column. The last
                    // bound keeps the copy from reading beyond the text.
                    size_t n = std::min(
                        {static_cast<size_t>(std::max<int64_t>(table.getDataLenghtAtColumn(column), 0)),
                         static_cast<size_t>(f.width), size_t{256}, text.size() + 1});
                    uint8_t* at = pchData.data() + static_cast<size_t>(records_) * r + f.offset;
                    if (tables::IsVarFieldType(f.type)) {
                        if (f.width >= static_cast<int32_t>(sizeof(tables::VFieldDef)))
                            StoreVarValue(at, text.data(), text.size());
                    } else {
                        memcpy(at, text.c_str(), n);
                    }
                    received = true;
                }
                // Only the first item that names this column is used, even if its field is not in
                // the packet.
                break;
            }
        }
        if (received) ++records_;
    }
    pchData.resize(static_cast<size_t>(records_) * r);
    return records_;
}

// Returns -1 when the statement does not parse, 0 when there is no host, and otherwise the host's
// answer. The packet must be held by a shared_ptr, as the factories return it, for
// shared_from_this to work.
int64_t SDBUpdateDataPacket::commit() {
    if (!buildUploadEngine()) return -1;
    SDBUploadHost* host = SDBUploadHost::instance();
    // The rows keep their values: a queue that must build the upload again after a lost link can.
    return host ? host->commitUpload(shared_from_this()) : 0;
}

bool SDBUpdateDataPacket::buildUploadEngine() {
    if (!sqlTemplate_.empty()) {
        // The ids are those of now: the packet may have been made before the login.
        std::string sql = substituteUserIds(sqlTemplate_);
        // The tree belongs to the old text, so it is dropped when the ids have changed and parsed
        // again below. With the same ids the present tree is kept.
        if (sql != stringSQL_) {
            stringSQL_ = std::move(sql);
            if (sd) zsql::splitter_free(sd);
            sd = nullptr;
        }
    }
    if (!sd && !parse(stringSQL_)) {
        platform::AppLog::write("SDBUpdateDataPacket", this, "commit",
                                "上载数据失败(语法错误)：" + stringSQL_);
        return false;
    }
    // Starts from a new remote table on each call, so a repeated build does not add its operation
    // to the one left by the last.
    releaseEngine();
    const char* hierarchy = zsql::splitter_get_hierarchy_text(sd);
    const char* fixed = zsql::splitter_get_fixed_text(sd);
    pTable = tables::CreateTableInstanceRemote(hierarchy ? hierarchy : "", fixed ? fixed : "",
                                               pTbField.data(), static_cast<int32_t>(pTbField.size()));
    if (!pTable->GetBound(bound_id)) {
        tables::CBound* bound = pTable->CreateBound(nRecordLenght);
        for (const auto& f : pTbField) {
            if (tables::IsVarFieldType(f.type))
                bound->AddVarField(f.name, f.type, f.offset, f.offset + 8);
            else
                bound->AddField(f.name, f.type, f.offset, f.width);
        }
        bound_id = pTable->AddBound(bound);
    }
    const void* rows = rowData();
    // The statement's kind picks the one operation to add. Clear needs no rows, a move goes
    // without the bound, and only move and insert use moveToRow.
    switch (statementKind()) {
        case zsql::kStatementUpdate:
            pTable->UpdateRows(bound_id, rows, records_);
            break;
        case zsql::kStatementAppend:
            pTable->AppendRows(bound_id, rows, records_);
            break;
        case zsql::kStatementReflash:
            pTable->ReflashRows(bound_id, rows, records_);
            break;
        case zsql::kStatementClear:
            pTable->ClearRows();
            break;
        case zsql::kStatementDelete:
            pTable->DeleteRows(bound_id, rows, records_);
            break;
        case zsql::kStatementUpdateMove:
            // The buffer is read as 32-bit row numbers here, the form setSelectedRowData gives it
            // for a move.
            pTable->MoveRows(reinterpret_cast<const int32_t*>(rows), records_, moveToRow);
            break;
        case zsql::kStatementInsert:
            pTable->InsertRows(bound_id, rows, records_, moveToRow);
            break;
        default:
            break;
    }
    return true;
}

// The target is held weakly: the callback does not keep it alive and is not run once it is gone.
void SDBUpdateDataPacket::failCallBack(std::weak_ptr<void> target, FailCallback callback) {
    failTarget = std::move(target);
    failAction = std::move(callback);
}

void SDBUpdateDataPacket::uploadFail(const std::string& reason) {
    // The reason is stored before the callback runs, so the callback can already find it in the
    // packet it is given. An empty weak target counts as expired and the callback is then skipped.
    failReason_ = reason;
    if (failAction && !failTarget.expired()) failAction(*this);
    platform::AppLog::write("SDBUpdateDataPacket", this, "uploadFail",
                            "upload fail  " + stringSQL_ + (reason.empty() ? "" : " : " + reason));
}

// Frees the values and leaves their slots zeroed, so a second call finds only null pointers. It
// finds the slots through the fields, the row count and the record length, and so has to run
// before any of these is reset.
void SDBUpdateDataPacket::releaseVarValues() {
    if (pchData.empty() || nRecordLenght <= 0) return;
    const size_t r = static_cast<size_t>(nRecordLenght);
    for (int32_t row = 0; row < records_; ++row)
        for (const auto& f : pTbField) {
            // A move's rows are row numbers: no slot of a value lies in them.
            if (!HoldsValues(f, nRecordLenght)) continue;
            if (static_cast<size_t>(row) * r + f.offset + sizeof(tables::VFieldDef) > pchData.size())
                continue;
            uint8_t* at = pchData.data() + static_cast<size_t>(row) * r + f.offset;
            tables::VFieldDef def;
            memcpy(&def, at, sizeof def);
            free(def.data);
            def = tables::VFieldDef{};
            memcpy(at, &def, sizeof def);
        }
}

void SDBUpdateDataPacket::releaseEngine() {
    tables::ReleaseTableInstanceRemote(pTable);
    pTable = nullptr;
    // The id was given out by the table just released and means nothing to the next one, so the
    // next build adds its bound anew.
    bound_id = 0;
}

// Empties the packet but keeps its statement texts. The values are freed before the fields and
// rows that locate them, and the host is told last, so no member is touched after it has let the
// packet go.
void SDBUpdateDataPacket::freeUploadEngine() {
    releaseVarValues();
    pTbField.clear();
    pchData.clear();
    records_ = 0;
    nRecordLenght = 0;
    pTbData.clear();
    if (sd) zsql::splitter_free(sd);
    sd = nullptr;
    releaseEngine();
    if (SDBUploadHost* host = SDBUploadHost::instance()) host->removeUploadPacket(this);
}

}  // namespace connection
