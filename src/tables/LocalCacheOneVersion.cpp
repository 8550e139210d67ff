/*
 * Holds the answer of one query as a single block of consecutive rows under one data version, with
 * the record description and descriptor values needed to read it, and keeps that block in a file
 * named by the query's key. Create starts empty and Load restores a checked file; after either,
 * UpdateCache takes in server answers, merging overlapping rows of the same version or replacing
 * the content, and normally writes the file. GetServerPack tells the server what is held.
 * HasFullCache decides whether a row range can be answered locally, which needs a push since the
 * cache was loaded, and the GetOneVersion methods then copy the data out.
 */
#include "tables/LocalCacheOneVersion.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "net/MD5.h"
#include "tables/AnswerFormat.h"
#include "tables/LocalCacheManager.h"
#include "tables/VarBytes.h"
#include "zsql/codec.h"

namespace tables {

namespace {

// The error_code overload reports a failed lookup as false instead of throwing; an empty path,
// which PathOf gives without a folder, counts as no file.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// The whole file from offset 0; false when it cannot be read.
bool ReadAll(FILE* file, std::vector<uint8_t>* out) {
    if (fseek(file, 0, SEEK_END) != 0) return false;
    const long size = ftell(file);
    if (size < 0 || fseek(file, 0, SEEK_SET) != 0) return false;
    out->resize(static_cast<size_t>(size));
    return fread(out->data(), 1, out->size(), file) == out->size();
}

// Writes next to the target and renames, so that a reader never sees a half-written file.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary file lies in the target's folder, so the rename stays within one file system.
    // If the write, the close or the rename fails, the temporary file is removed and the previous
    // target is left as it was.
    const std::string temp = path + ".tmp";
    FILE* f = fopen(temp.c_str(), "wb+");
    if (!f) return;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (fclose(f) != 0 || !ok || rename(temp.c_str(), path.c_str()) != 0) remove(temp.c_str());
}


uint8_t* ToMalloc(const std::vector<uint8_t>& bytes, uint32_t* length) {
    // At least one byte is requested, because malloc(0) may return null and an empty pack would
    // look like a failed allocation. The caller releases the result with free.
    auto* p = static_cast<uint8_t*>(malloc(bytes.size() ? bytes.size() : 1));
    if (!p) return nullptr;
    memcpy(p, bytes.data(), bytes.size());
    *length = static_cast<uint32_t>(bytes.size());
    return p;
}

// A copy of the first item of a field's value list.
bool CopyFirstItem(const DscData& source, DscData* target) {
    *target = DscData{};
    // A source without items is a success with an empty target; false is left for a failed
    // allocation, and the target is then empty too.
    if (source.count <= 0 || !source.items) return true;
    const DscDataItem& item = source.items[0];
    auto* copy = static_cast<DscDataItem*>(calloc(1, sizeof(DscDataItem)));
    if (!copy) return false;
    *copy = item;
    // The struct copy also took over the source's pointer. It is cleared before anything can fail,
    // so that the copy does not share memory with the source.
    copy->values = nullptr;
    const size_t bytes = size_t{item.count} * item.width;
    if (item.values && bytes) {
        copy->values = static_cast<uint8_t*>(malloc(bytes));
        if (!copy->values) {
            free(copy);
            return false;
        }
        memcpy(copy->values, item.values, bytes);
    } else {
        // Without value bytes the count becomes 0, which keeps count and `values` in step:
        // DscDataToBuf would otherwise write a count whose bytes are not in the file.
        copy->count = 0;
    }
    target->items = copy;
    target->count = 1;
    return true;
}

}  // namespace

std::string GetSqlTableName(const std::string& query_text) {
    // The search is case-sensitive and takes the first "FROM"; adding 5 skips the word and one
    // separator. In "SELECT * FROM abc WHERE x" it is found at 9, the name starts at 14 and the
    // next space is at 17, which gives "abc".
    const size_t from = query_text.find("FROM");
    if (from == std::string::npos || from + 5 >= query_text.size()) return "";
    const size_t start = from + 5;
    const size_t end = query_text.find(' ', start);
    return query_text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

LocalCacheOneVersion::~LocalCacheOneVersion() {
    ReleaseDsc();
}

int32_t LocalCacheOneVersion::dsc_fields_num() const {
    // The field count and the record size are read out of the description block itself, at offsets
    // 4 and 8, so they change together with meta_info_. Without a block both are 0.
    return meta_info_.size() >= kMetaBlockHead ? static_cast<int32_t>(GetLE(meta_info_.data() + 4, 4)) : 0;
}

int32_t LocalCacheOneVersion::record_size() const {
    return meta_info_.size() >= kMetaBlockHead ? static_cast<int32_t>(GetLE(meta_info_.data() + 8, 4)) : 0;
}

void LocalCacheOneVersion::ReleaseDsc() {
    for (DscData& d : dsc_) ReleaseDscData(&d);
    dsc_.clear();
}

bool LocalCacheOneVersion::Create(std::string query_text, std::string* key, int32_t cache_type,
                                  int32_t table_kind) {
    // The key must be taken before the text is moved into query_text_ below. It also names the
    // file, so path_ depends on it.
    key_ = ::HalvexClient::MD5Hex(query_text);
    path_ = LocalCacheManager::getInstance()->PathOf(key_);
    // A stale file under this key cannot describe this cache: it goes, and the cache starts fresh.
    if (FileExists(path_)) remove(path_.c_str());
    head_ = MakeCacheHead(cache_type, table_kind, 0);
    h_ = Head{};
    memcpy(h_.key, key_.data(), sizeof h_.key);
    query_text_ = std::move(query_text);
    // The stored length includes the closing zero byte and has 16 bits: a text of 65534 bytes
    // gives 65535, a longer one gives 0, and WriteToFile then leaves the text section out.
    h_.text_length = static_cast<uint16_t>(query_text_.size() + 1 > 0xFFFF ? 0 : query_text_.size() + 1);
    meta_info_.clear();
    rows_.clear();
    ReleaseDsc();
    shared_ver_.reset();
    if (key) *key = key_;
    return true;
}

void LocalCacheOneVersion::BindShared() {
    h_.shared = 1;
    // The record is found by the table name in query_text_, so the text must be set first; Load
    // therefore calls this after its assignments.
    shared_ver_ = LocalCacheManager::getInstance()->GetSharedVerInfo(GetSqlTableName(query_text_));
}

bool LocalCacheOneVersion::Load(FILE* file, const std::string& path) {
    if (!file) return false;
    path_ = path;
    std::vector<uint8_t> bytes;
    // The file is parsed into local variables and checked in full. Apart from path_, the members
    // stay untouched until the last check has passed, so a rejected file leaves the old content in
    // place.
    if (!ReadAll(file, &bytes) || bytes.size() < kFileHeadLength) return false;
    const uint8_t* p = bytes.data();
    CacheHead head{};
    head.magic = static_cast<uint32_t>(GetLE(p, 4));
    head.head_length = p[4];
    head.cache_type = static_cast<int32_t>(GetLE(p + 8, 4));
    head.table_kind = static_cast<int32_t>(GetLE(p + 12, 4));
    head.cache_version = static_cast<int64_t>(GetLE(p + 16, 8));
    if (head.magic != kCacheMagic || head.head_length != kCacheHeadLength || !AllZeroBytes(p + 5, 3) ||
        (head.cache_type != kRowTableVersionDyn && head.cache_type != kRowTableVersionAllHis) ||
        head.table_kind < kTableRowMap || head.table_kind > kTableSeries || head.cache_version < 0)
        return false;
    // The common cache head takes 24 bytes: magic 4, head length 1, zeros 3, type 4, kind 4,
    // version 8. This class's own head follows, and its offsets below count from there; the order
    // must match WriteToFile.
    p += 24;
    Head h;
    h.begin_row = static_cast<int32_t>(GetLE(p, 4));
    h.last_row = static_cast<int32_t>(GetLE(p + 4, 4));
    h.data_ver = static_cast<int32_t>(GetLE(p + 8, 4));
    h.total_rows = static_cast<int32_t>(GetLE(p + 12, 4));
    h.length = static_cast<uint16_t>(GetLE(p + 16, 2));
    h.text_length = static_cast<uint16_t>(GetLE(p + 18, 2));
    h.meta_length = static_cast<uint16_t>(GetLE(p + 20, 2));
    h.shared = p[22];
    h.rows_length = static_cast<uint32_t>(GetLE(p + 24, 4));
    h.dsc_length = static_cast<uint32_t>(GetLE(p + 28, 4));
    memcpy(h.key, p + 32, sizeof h.key);
    // Reserved bytes are written as 0.
    if (h.length != kHeadLength || h.shared > 1 || p[23] != 0 || !AllZeroBytes(p + 64, kHeadLength - 64) ||
        h.begin_row < 0)
        return false;
    // The sections must fill the file exactly.
    const uint64_t expected =
        uint64_t{kFileHeadLength} + h.text_length + h.meta_length + h.rows_length + h.dsc_length;
    // The sum is formed in 64 bits and cannot wrap. Once it equals the file size, the section
    // reads below stay inside the buffer without checks of their own.
    if (expected != bytes.size()) return false;
    p = bytes.data() + kFileHeadLength;

    std::string text;
    if (h.text_length) {
        // The last byte must be the closing zero, and the strlen comparison rejects a zero earlier
        // in the text, so the text is exactly the string that was written.
        if (p[h.text_length - 1] != 0) return false;
        text.assign(reinterpret_cast<const char*>(p), h.text_length - 1);
        if (text.size() != strlen(text.c_str())) return false;
        p += h.text_length;
    }
    // The key names the file and is the digest of the text: a mismatch is a damaged file.
    const std::string key(h.key, sizeof h.key);
    if (::HalvexClient::MD5Hex(text) != key) return false;
    // Only a query whose CACHE clause says so shares its version record.
    if (h.shared && text.find("SHARED") == std::string::npos) return false;
    // The path has to end with the key, which rejects a file that was copied or renamed to another
    // query's name.
    if (path.size() < key.size() || path.compare(path.size() - key.size(), key.size(), key) != 0)
        return false;

    std::vector<uint8_t> meta(p, p + h.meta_length);
    p += h.meta_length;
    RecordDesInfo des{};
    int32_t dsc_count = 0;
    // The range includes both ends, and a last row below the first means no rows. Rows 10 to 14
    // are 5 records; with a record size of 8, rows_length must be 40.
    int64_t rows = h.last_row >= h.begin_row ? int64_t{h.last_row} - h.begin_row + 1 : 0;
    if (!meta.empty()) {
        if (!ParseMetaInfoBlock(meta.data(), meta.size(), &des, &dsc_count)) return false;
        if (!MetaBlockMatchesLayout(meta.data(), meta.size())) {
            free(des.fields);
            return false;
        }
        const int32_t size = des.record_size;
        free(des.fields);
        if (static_cast<uint64_t>(rows) * static_cast<uint64_t>(size) != h.rows_length) return false;
    } else if (h.rows_length || h.dsc_length) {
        return false;  // rows or descriptor values without a description
    }
    std::vector<uint8_t> row_bytes(p, p + h.rows_length);
    p += h.rows_length;
    std::vector<DscData> dsc;
    if (h.dsc_length) {
        // The new description is swapped in just for this call and swapped back whatever the
        // result, so a failure leaves the member as it was.
        meta_info_.swap(meta);  // BufToDscData checks the field count against the description
        const bool ok = BufToDscData(p, h.dsc_length, &dsc);
        meta_info_.swap(meta);
        if (!ok) return false;
    }

    ReleaseDsc();
    head_ = head;
    h_ = h;
    key_ = key;
    query_text_ = std::move(text);
    meta_info_ = std::move(meta);
    rows_ = std::move(row_bytes);
    dsc_ = std::move(dsc);
    // Fields without stored values still get an empty list each, which keeps dsc_ as long as the
    // description's field count.
    if (dsc_.empty()) dsc_.assign(static_cast<size_t>(dsc_fields_num()), DscData{});
    // Stored content is not yet confirmed by the server: until UpdateCache sets this flag,
    // HasFullCache refuses an unshared cache. With changed_ false, WriteToFile does nothing as
    // long as the content equals the file.
    pushed_ = false;
    changed_ = false;
    shared_ver_.reset();
    if (h_.shared) BindShared();
    return true;
}

std::vector<uint8_t> LocalCacheOneVersion::DscDataToBuf() const {
    std::vector<uint8_t> buf;
    // The section has one date for all fields, taken from the first field's first item. Without
    // that item the section is left out.
    if (dsc_.empty() || dsc_[0].count <= 0 || !dsc_[0].items) return buf;
    const uint32_t n = static_cast<uint32_t>(dsc_.size());
    PutLE(&buf, static_cast<uint32_t>(dsc_[0].items[0].date), 4);
    PutLE(&buf, n, 4);
    std::vector<uint8_t> values;
    for (const DscData& d : dsc_) {
        if (d.count <= 0 || !d.items) {
            buf.insert(buf.end(), 20, 0);
            continue;
        }
        const DscDataItem& item = d.items[0];
        PutLE(&buf, item.count, 4);
        PutLE(&buf, static_cast<uint32_t>(item.attr_a), 4);
        PutLE(&buf, item.width, 4);
        PutLE(&buf, static_cast<uint32_t>(item.attr_b), 4);
        // The offset counts from the start of the value area, behind the table. Two fields of 3
        // values of 8 bytes and 2 of 4 get offsets 0 and 24; the table ends at 8 + 2 * 20 = 48 and
        // the section at 80.
        PutLE(&buf, values.size(), 4);
        const size_t bytes = size_t{item.count} * item.width;
        if (item.values && bytes) values.insert(values.end(), item.values, item.values + bytes);
    }
    buf.insert(buf.end(), values.begin(), values.end());
    return buf;
}

bool LocalCacheOneVersion::BufToDscData(const uint8_t* buf, size_t length, std::vector<DscData>* out) const {
    out->clear();
    if (length < 8) return false;
    const auto date = static_cast<int32_t>(GetLE(buf, 4));
    const auto n = static_cast<int32_t>(GetLE(buf + 4, 4));
    // dsc_fields_num reads meta_info_, so the matching description has to be in place before the
    // call.
    if (n != dsc_fields_num() || n < 0) return false;
    const uint64_t table = 8 + uint64_t{static_cast<uint32_t>(n)} * 20;
    if (table > length) return false;
    const uint8_t* area = buf + table;
    const uint64_t area_length = length - table;
    auto release = [out]() {
        for (DscData& d : *out) ReleaseDscData(&d);
        out->clear();
    };
    out->assign(static_cast<size_t>(n), DscData{});
    // The values follow each other in field order and fill the area exactly.
    uint64_t running = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* e = buf + 8 + 20 * i;
        const auto count = static_cast<uint32_t>(GetLE(e, 4));
        const auto width = static_cast<uint32_t>(GetLE(e + 8, 4));
        const auto offset = static_cast<uint32_t>(GetLE(e + 16, 4));
        const uint64_t bytes = uint64_t{count} * width;
        // A field without values may carry offset 0, as written for an empty list, or the running
        // offset, as written for an item whose count is 0. Its list stays empty.
        if (count == 0) {
            if (offset != 0 && offset != running) {
                release();
                return false;
            }
            continue;
        }
        // The bounds check comes before the allocation, so a damaged count or width cannot request
        // more than the area holds. The product of two 32-bit numbers plus a 32-bit offset fits in
        // 64 bits.
        if (offset != running || uint64_t{offset} + bytes > area_length) {
            release();
            return false;
        }
        running += bytes;
        auto* item = static_cast<DscDataItem*>(calloc(1, sizeof(DscDataItem)));
        auto* values = static_cast<uint8_t*>(malloc(bytes ? bytes : 1));
        if (!item || !values) {
            free(item);
            free(values);
            release();
            return false;
        }
        memcpy(values, area + offset, bytes);
        *item = DscDataItem{count, values,
                            date,  static_cast<int32_t>(GetLE(e + 4, 4)),
                            width, static_cast<int32_t>(GetLE(e + 12, 4))};
        (*out)[static_cast<size_t>(i)] = DscData{item, 1};
    }
    // Bytes left over behind the last field also make the section invalid; the lists built so far
    // are released first.
    if (running != area_length) {
        release();
        return false;
    }
    return true;
}

void LocalCacheOneVersion::WriteToFile() {
    if (!changed_ || path_.empty() || LocalCacheManager::getInstance()->GetCacheFileDir().empty()) return;
    std::vector<uint8_t> dsc = DscDataToBuf();
    // The descriptor length is known only after serialising, so it is set here, before the head is
    // written. The other lengths are kept current wherever their sections change.
    h_.dsc_length = static_cast<uint32_t>(dsc.size());
    std::vector<uint8_t> out;
    out.reserve(kFileHeadLength + query_text_.size() + 1 + meta_info_.size() + rows_.size() + dsc.size());
    PutLE(&out, head_.magic, 4);
    out.push_back(head_.head_length);
    out.insert(out.end(), 3, 0);
    PutLE(&out, static_cast<uint32_t>(head_.cache_type), 4);
    PutLE(&out, static_cast<uint32_t>(head_.table_kind), 4);
    PutLE(&out, static_cast<uint64_t>(head_.cache_version), 8);
    PutLE(&out, static_cast<uint32_t>(h_.begin_row), 4);
    PutLE(&out, static_cast<uint32_t>(h_.last_row), 4);
    PutLE(&out, static_cast<uint32_t>(h_.data_ver), 4);
    PutLE(&out, static_cast<uint32_t>(h_.total_rows), 4);
    PutLE(&out, h_.length, 2);
    PutLE(&out, h_.text_length, 2);
    PutLE(&out, h_.meta_length, 2);
    out.push_back(h_.shared);
    out.push_back(0);
    PutLE(&out, h_.rows_length, 4);
    PutLE(&out, h_.dsc_length, 4);
    out.insert(out.end(), h_.key, h_.key + sizeof h_.key);
    out.insert(out.end(), 64, 0);
    if (h_.text_length) {
        out.insert(out.end(), query_text_.begin(), query_text_.end());
        out.push_back(0);
    }
    out.insert(out.end(), meta_info_.begin(), meta_info_.end());
    out.insert(out.end(), rows_.begin(), rows_.end());
    out.insert(out.end(), dsc.begin(), dsc.end());
    WriteFileAtomically(path_, out);
}

void LocalCacheOneVersion::ReleasePush() {
    // The flag pairs this with UpdateCache: one PushAddRef on the first accepted answer, one
    // PushDeRef here, however often either method is called.
    if (!pushed_) return;
    pushed_ = false;
    if (h_.shared && shared_ver_) shared_ver_->PushDeRef();
}

void LocalCacheOneVersion::ReplaceDscData(const DscData* source) {
    const int32_t n = dsc_fields_num();
    if (n <= 0 || !source) return;
    std::vector<DscData> copy(static_cast<size_t>(n), DscData{});
    for (int32_t i = 0; i < n; ++i)
        if (!CopyFirstItem(source[i], &copy[static_cast<size_t>(i)]))
            copy[static_cast<size_t>(i)] = DscData{};
    // The old lists go after the copies are made, so `source` may even point into dsc_. It must
    // have an entry for each field of the description; a field whose copy failed ends up empty.
    ReleaseDsc();
    dsc_ = std::move(copy);
}

void LocalCacheOneVersion::ReplaceContent(const RowTableCacheInfo& info, const std::vector<uint8_t>& meta) {
    const bool same_layout = meta == meta_info_;
    const int64_t rows = CacheInfoRowCount(info.first_row, info.last_row);
    // The description has to be replaced before the rows, because record_size and dsc_fields_num
    // below read it. Descriptor values of another layout are dropped even when the answer brings
    // none.
    if (!same_layout) {
        meta_info_ = meta;
        h_.meta_length = static_cast<uint16_t>(meta.size());
        ReleaseDsc();
        dsc_.assign(static_cast<size_t>(dsc_fields_num()), DscData{});
    }
    h_.data_ver = info.data_ver;
    h_.total_rows = info.total_rows;
    if (rows > 0 && info.rows) {
        h_.begin_row = info.first_row;
        h_.last_row = info.last_row;
        const size_t bytes = static_cast<size_t>(rows) * static_cast<size_t>(record_size());
        rows_.assign(info.rows, info.rows + bytes);
        h_.rows_length = static_cast<uint32_t>(bytes);
    } else if (!same_layout) {
        // Rows of the old layout cannot be read with the new one.
        h_.begin_row = 0;
        h_.last_row = -1;
        rows_.clear();
        h_.rows_length = 0;
    }
    if (info.dsc_data) ReplaceDscData(info.dsc_data);
}

void LocalCacheOneVersion::MarkChanged() {
    changed_ = true;
    WriteToFile();
}

void LocalCacheOneVersion::UpdateCache(const RowTableCacheInfo& info) {
    if (info.head.cache_type != kRowTableVersionDyn && info.head.cache_type != kRowTableVersionAllHis) return;
    if (!RecordDesIsCacheable(info.des, info.dsc_fields_num)) return;
    std::vector<uint8_t> meta = BuildMetaInfoBlock(info.des, info.dsc_fields_num);
    if (meta.empty()) return;
    const int64_t info_rows = CacheInfoRowCount(info.first_row, info.last_row);
    // An answer that claims rows without bringing them, or whose rows exceed the 32-bit length
    // field of the file, is turned away before any member changes.
    if (info_rows > 0 && !info.rows) return;
    if (info_rows > 0 &&
        static_cast<uint64_t>(info_rows) * static_cast<uint64_t>(info.des.record_size) > UINT32_MAX)
        return;

    if (!pushed_) {
        pushed_ = true;
        if (h_.shared && shared_ver_) shared_ver_->PushAddRef();
    }
    // The version is published before the content is touched. Other caches bound to the same table
    // record now fail the version check in HasFullCache if they hold a different one.
    if (h_.shared && shared_ver_) shared_ver_->SetVer(info.data_ver);

    const bool same_block =
        info.data_ver == h_.data_ver && info.head.cache_version == head_.cache_version && meta == meta_info_;
    if (same_block) {
        const int64_t cached = cached_rows();
        if (info_rows == 0) return;
        // Ranges that do not overlap are not joined, even when they touch. The answer takes over
        // if nothing is cached, or if it lies behind the cached rows, has at least as many and
        // nobody holds the content: with rows 0 to 9 cached, 10 to 19 replaces them and 15 to 19
        // is dropped.
        if (cached == 0 || info.last_row < h_.begin_row || info.first_row > h_.last_row) {
            if (info_rows >= cached && (cached == 0 || info.first_row > h_.last_row) && content_refs_ <= 0) {
                ReplaceContent(info, meta);
                if (cached == 0) MarkChanged();
            }
            return;
        }
        if (info.first_row == h_.begin_row && info.last_row == h_.last_row) return;
        // The merged block spans both ranges, and since they overlap it has no gap. The bounds are
        // 64-bit so that the row count cannot overflow before the size check.
        const int64_t first = info.first_row < h_.begin_row ? info.first_row : h_.begin_row;
        const int64_t last = info.last_row > h_.last_row ? info.last_row : h_.last_row;
        const size_t size = static_cast<size_t>(record_size());
        if (static_cast<uint64_t>(last - first + 1) * size > UINT32_MAX) return;
        std::vector<uint8_t> merged(static_cast<size_t>(last - first + 1) * size);
        const size_t info_bytes = static_cast<size_t>(info_rows) * size;
        if (info.first_row == first) {
            // The answer's rows first, then the cached rows after its end.
            memcpy(merged.data(), info.rows, info_bytes);
            if (h_.last_row > info.last_row) {
                const int64_t from = int64_t{info.last_row} + 1 - h_.begin_row;
                memcpy(merged.data() + info_bytes, rows_.data() + static_cast<size_t>(from) * size,
                       static_cast<size_t>(h_.last_row - info.last_row) * size);
            }
        } else {
            memcpy(merged.data(), rows_.data(), rows_.size());
            if (info.last_row > h_.last_row) {
                // Cached rows 10 to 19 and an answer of 15 to 24 give first 10 and last 24. The 10
                // cached rows are copied, `from` is 20 - 15 = 5, and the answer's records from
                // index 5 on supply rows 20 to 24. An answer inside the cached range adds no rows.
                const int64_t from = int64_t{h_.last_row} + 1 - info.first_row;
                memcpy(merged.data() + rows_.size(), info.rows + static_cast<size_t>(from) * size,
                       static_cast<size_t>(info.last_row - h_.last_row) * size);
            }
        }
        rows_ = std::move(merged);
        h_.begin_row = static_cast<int32_t>(first);
        h_.last_row = static_cast<int32_t>(last);
        h_.rows_length = static_cast<uint32_t>(rows_.size());
        h_.total_rows = info.total_rows;
        MarkChanged();
        return;
    }
    // Content that is in use is not exchanged for another version or layout, unless its data_ver
    // is still 0.
    if (content_refs_ > 0 && h_.data_ver != 0) return;
    head_ = MakeCacheHead(info.head.cache_type, info.head.table_kind, info.head.cache_version);
    ReplaceContent(info, meta);
    MarkChanged();
}

uint8_t* LocalCacheOneVersion::GetServerPack(RangeInfo, int32_t, uint32_t* length) {
    *length = 0;
    // With no rows or no description there is nothing to report: the result is null and the length
    // 0. Otherwise the pack describes the whole cached block, whatever range was asked for.
    if (h_.last_row < h_.begin_row || meta_info_.empty()) return nullptr;
    std::vector<uint8_t> pack;
    pack.push_back(1);
    pack.push_back(static_cast<uint8_t>(head_.cache_type));
    PutInt64Var(&pack, head_.cache_version);
    PutIntVar(&pack, h_.data_ver);
    PutIntVar(&pack, h_.begin_row);
    PutIntVar(&pack, static_cast<int32_t>(cached_rows()));
    return ToMalloc(pack, length);
}

bool LocalCacheOneVersion::HasFullCache(RangeInfo range, uint32_t* first_row, uint32_t* row_count,
                                        int32_t* total_rows) const {
    if (h_.shared && shared_ver_) {
        // A shared cache relies on the table's record: some push must be active and its version
        // must equal the one held here. An unshared cache needs its own push.
        if (!shared_ver_->HasPush() || shared_ver_->GetVer() != h_.data_ver) return false;
    } else if (!pushed_) {
        return false;
    }
    if (range.kind != kRangeRows || range.begin == -1 || range.end == -1) return false;
    if (meta_info_.empty() || h_.last_row < h_.begin_row) return false;
    const int64_t last = h_.last_row;
    int64_t begin = range.begin, end = range.end;
    // Negative positions count back from the last cached row: with last 99, begin -10 becomes 90
    // and end -5 becomes 95, which is 6 rows. Bounds given in reverse are swapped after this step,
    // when both are plain row numbers.
    if (begin < 0) begin = last + begin + 1;
    if (end < 0) end = end + last + 1;
    if (end < begin) std::swap(begin, end);
    if (begin < h_.begin_row || begin > last) return false;
    // A range that runs past the cached rows is refused unless the last cached row equals
    // total_rows; the count is then cut at the last cached row.
    if (last < end && last != h_.total_rows) return false;
    const int64_t count = (end < last ? end : last) - begin + 1;
    if (count <= 0) return false;
    *first_row = static_cast<uint32_t>(begin);
    *row_count = static_cast<uint32_t>(count);
    *total_rows = h_.total_rows;
    return true;
}

int32_t LocalCacheOneVersion::GetOneVersionDscData(DscData* out, int32_t count) const {
    // A wrong count returns -1 and leaves `out` alone. Otherwise the entries are overwritten
    // without being released, so they must own nothing on entry; the caller owns the copies.
    if (count != dsc_fields_num()) return -1;
    for (int32_t i = 0; i < count; ++i) {
        const DscData empty{};
        const DscData& source = static_cast<size_t>(i) < dsc_.size() ? dsc_[static_cast<size_t>(i)] : empty;
        if (!CopyFirstItem(source, &out[i])) out[i] = DscData{};
    }
    return count;
}

bool LocalCacheOneVersion::GetOneVersionRowRange(uint8_t* target, int64_t first_row, int64_t count) const {
    // Row numbers are those of the whole result, not of the block, and the request must lie fully
    // inside it. With begin_row 10 and a record size of 8, rows 12 to 14 are 24 bytes from offset
    // 16; `target` must have room for them.
    if (count < 0 || first_row < h_.begin_row || first_row + count - 1 > h_.last_row) return false;
    if (count == 0) return true;
    const size_t size = static_cast<size_t>(record_size());
    memcpy(target, rows_.data() + static_cast<size_t>(first_row - h_.begin_row) * size,
           static_cast<size_t>(count) * size);
    return true;
}

}  // namespace tables
