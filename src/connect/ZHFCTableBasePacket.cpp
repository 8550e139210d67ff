#include "connect/ZHFCTableBasePacket.h"

#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <string_view>
#include <type_traits>

#include "connect/SDBPhasePacket.h"
#include "connect/SDBQueryDataPacket.h"
#include "platform/AppLog.h"
#include "tables/CSqlEngineClient.h"
#include "tables/CacheRecords.h"
#include "tables/FieldBytes.h"
#include "tables/TableRecords.h"

namespace connection {

HX_CLASS(ZHFCTableBasePacket) {
    c.declare({
        readonly("tbRows", [](const ZHFCTableBasePacket& t) { return t.tbRows; }),
        readonly("tbFields", [](const ZHFCTableBasePacket& t) { return t.tbFields; }),
        readonly("update", [](const ZHFCTableBasePacket& t) { return t.update; }),
        method("doTimerRefresh",
               [](ZHFCTableBasePacket& t) {
                   platform::Value::Array cells;
                   for (int64_t i : t.doTimerRefresh()) cells.emplace_back(i);
                   return platform::Value(std::move(cells));
               }),
    });
}

namespace {

bool SameFirstName(const DBTableField& a, const DBTableField& b) {
    return strncmp(a.name, b.name, sizeof a.name) == 0;
}

// Moves n rows of `rowBytes` bytes from row `from` to row `to` inside a buffer, clamped to it.
void MoveRows(std::vector<uint8_t>& buffer, int64_t rowBytes, int64_t from, int64_t to, int64_t n) {
    if (rowBytes <= 0 || n <= 0) return;
    int64_t capacity = static_cast<int64_t>(buffer.size()) / rowBytes;
    n = std::min({n, capacity - from, capacity - to});
    if (n <= 0) return;
    std::memmove(buffer.data() + to * rowBytes, buffer.data() + from * rowBytes,
                 static_cast<size_t>(n * rowBytes));
}

void FillRows(std::vector<uint8_t>& buffer, int64_t rowBytes, int64_t first, int64_t n, uint8_t value) {
    if (rowBytes <= 0 || n <= 0 || first < 0) return;
    int64_t capacity = static_cast<int64_t>(buffer.size()) / rowBytes;
    n = std::min(n, capacity - first);
    if (n <= 0) return;
    std::memset(buffer.data() + first * rowBytes, value, static_cast<size_t>(n * rowBytes));
}

void SwapRows(std::vector<uint8_t>& buffer, int64_t rowBytes, int64_t a, int64_t b) {
    if (rowBytes <= 0 || a == b) return;
    int64_t capacity = static_cast<int64_t>(buffer.size()) / rowBytes;
    if (a < 0 || b < 0 || a >= capacity || b >= capacity) return;
    // In words of fixed size, which the compiler moves in registers: a byte-wise swap costs a moved row
    // several times its copy, and copies of a variable length are each a call.
    uint8_t* x = buffer.data() + a * rowBytes;
    uint8_t* y = buffer.data() + b * rowBytes;
    auto swapWords = [&](int64_t& done, auto word) {
        for (; done + static_cast<int64_t>(sizeof word) <= rowBytes; done += sizeof word) {
            decltype(word) u, v;
            std::memcpy(&u, x + done, sizeof u);
            std::memcpy(&v, y + done, sizeof v);
            std::memcpy(x + done, &v, sizeof v);
            std::memcpy(y + done, &u, sizeof u);
        }
    };
    struct Line {
        uint64_t w[4];
    };
    int64_t done = 0;
    swapWords(done, Line{});
    swapWords(done, uint64_t{});
    swapWords(done, uint8_t{});
}

// Keys are compared for every row of every push: the usual widths without a call (forced: used in more
// places, it was no longer inlined into the per-row loop).
[[gnu::always_inline]] inline bool SameKey(const uint8_t* a, const uint8_t* b, size_t width) {
    auto same = [&](auto word) {
        decltype(word) x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        return x == y;
    };
    switch (width) {
        case 4:
            return same(uint32_t{});
        case 8:
            return same(uint64_t{});
        default:
            return std::memcmp(a, b, width) == 0;
    }
}

// The index hashes every held key when a key moves: an 8-byte key is mixed in place.
inline size_t KeyHash(const uint8_t* key, size_t width) {
    if (width == 8) {
        uint64_t x;
        std::memcpy(&x, key, 8);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        return static_cast<size_t>(x);
    }
    return std::hash<std::string_view>{}({reinterpret_cast<const char*>(key), width});
}

// Open addressing over the key bytes of the held rows, read in place: a slot holds a row number or -1
// and bits of its key's hash, so a swap of two rows retargets their two slots and a probe past another
// key seldom reads that key's row.
class KeyIndex {
  public:
    KeyIndex(std::vector<int32_t>& slots, size_t width, int64_t rows) : slots_(slots), width_(width) {
        size_t n = 16;
        while (n < static_cast<size_t>(rows) * 3 / 2) n <<= 1;
        slots_.assign(2 * n, -1);
        mask_ = n - 1;
    }
    // False when the key is held already.
    template <typename KeyAt>
    bool insert(const uint8_t* key, int64_t row, KeyAt keyAt) {
        const size_t hash = KeyHash(key, width_);
        const size_t i = slot(key, hash, keyAt);
        if (slots_[2 * i] >= 0) return false;
        slots_[2 * i] = static_cast<int32_t>(row);
        slots_[2 * i + 1] = Tag(hash);
        return true;
    }
    // The slot a key hashes to, asked for ahead of its insert: slots are met at random.
    void prefetch(const uint8_t* key) const {
        __builtin_prefetch(slots_.data() + 2 * (KeyHash(key, width_) & mask_), 1);
    }
    template <typename KeyAt>
    int64_t find(const uint8_t* key, KeyAt keyAt) const {
        return slots_[2 * slot(key, KeyHash(key, width_), keyAt)];
    }
    // Rows a and b are about to swap; a's key is indexed only when aHeld.
    template <typename KeyAt>
    void swap(int64_t a, bool aHeld, int64_t b, KeyAt keyAt) {
        const size_t sb = slot(keyAt(b), KeyHash(keyAt(b), width_), keyAt);
        if (aHeld) slots_[2 * slot(keyAt(a), KeyHash(keyAt(a), width_), keyAt)] = static_cast<int32_t>(b);
        slots_[2 * sb] = static_cast<int32_t>(a);
    }

  private:
    static int32_t Tag(size_t hash) { return static_cast<int32_t>(hash >> 32); }
    template <typename KeyAt>
    size_t slot(const uint8_t* key, size_t hash, KeyAt keyAt) const {
        const int32_t tag = Tag(hash);
        size_t i = hash & mask_;
        while (slots_[2 * i] >= 0 &&
               (slots_[2 * i + 1] != tag || !SameKey(keyAt(slots_[2 * i]), key, width_)))
            i = (i + 1) & mask_;
        return i;
    }
    std::vector<int32_t>& slots_;
    size_t width_;
    size_t mask_ = 0;
};

bool InBuffer(int64_t at, int64_t width, int64_t size) {
    return at >= 0 && width >= 0 && at + width <= size;
}

}  // namespace

ZHFCTableBasePacket::ZHFCTableBasePacket() {
    reset();
}

ZHFCTableBasePacket::~ZHFCTableBasePacket() {
    destroy();
}

void ZHFCTableBasePacket::reset() {
    channel = 0;
    update = 0;
    tbContentType = 1;
    tbFields = endRow = firstRow = endCol = firstCol = tbRows = tbTotalRows = tbTotalCols = 0;
    tbRecordSize = tbDataSize = 0;
    offsetOfDecVol_ = 0;
    offsetOfTreeLevel_ = offsetOfTreeSubItems_ = offsetOfTreeExpand_ = offsetOfRowlineFlags_ = -1;
    destroy();
}

void ZHFCTableBasePacket::findSpecialFields() {
    offsetOfDecVol_ = 0;
    offsetOfTreeLevel_ = offsetOfTreeSubItems_ = offsetOfTreeExpand_ = offsetOfRowlineFlags_ = -1;
    int64_t known = std::min<int64_t>(tbFields, static_cast<int64_t>(pTbField_.size()));
    for (int64_t i = 0; i < known; ++i) {
        const DBTableField& f = pTbField_[static_cast<size_t>(i)];
        std::string_view name(f.name, strnlen(f.name, sizeof f.name));
        if (name == "_decvol")
            offsetOfDecVol_ = f.offset;
        else if (name == "_level")
            offsetOfTreeLevel_ = f.offset;
        else if (name == "_num_children")
            offsetOfTreeSubItems_ = f.offset;
        else if (name == "_expand_state")
            offsetOfTreeExpand_ = f.offset;
        else if (name == "_rowlineflag")
            offsetOfRowlineFlags_ = f.offset;
    }
}

void ZHFCTableBasePacket::setLocalTable(std::vector<DBTableField> fields, int64_t recordSize,
                                        std::vector<uint8_t> records, std::vector<uint8_t> flags) {
    const int64_t rows = recordSize > 0 ? static_cast<int64_t>(records.size()) / recordSize : 0;
    records.resize(static_cast<size_t>(rows * recordSize));
    for (DBTableField& f : fields) f.col_path = nullptr;
    pTbField_ = std::move(fields);
    colPaths_.clear();
    tbFields = static_cast<int64_t>(pTbField_.size());
    tbRecordSize = recordSize;
    tbDataSize = rows * recordSize;
    dataBufferSize_ = tbDataSize;
    pTbData_ = std::move(records);
    if (static_cast<int64_t>(flags.size()) != rows * tbFields)
        flags.assign(static_cast<size_t>(rows * tbFields), 0);
    pchFlags_ = std::move(flags);
    timerChangeCounter_.clear();
    valueChangeBuffer_.clear();
    updatedCells_.clear();
    tbRows = tbTotalRows = rows;
    firstRow = 1;
    endRow = rows;
    findSpecialFields();
}

void ZHFCTableBasePacket::destroy() {
    pTbField_.clear();
    pTbField_.shrink_to_fit();
    colPaths_.clear();
    colPaths_.shrink_to_fit();
    pTbData_.clear();
    pTbData_.shrink_to_fit();
    dataBufferSize_ = 0;
    pchFlags_.clear();
    pchFlags_.shrink_to_fit();
    pBinaryData_.clear();
    pBinaryData_.shrink_to_fit();
    freeDescriptData();
    timerChangeCounter_.clear();
    timerChangeCounter_.shrink_to_fit();
    valueChangeBuffer_.clear();
    valueChangeBuffer_.shrink_to_fit();
    markedRows_.clear();
    markedRows_.shrink_to_fit();
    keySlots_.clear();
    keySlots_.shrink_to_fit();
}

void ZHFCTableBasePacket::freeDescriptData() {
    for (DBTableDescript& d : pTbDescript_) {
        std::free(d.data);
        std::free(d.flags);
        std::free(d.info);
    }
    pTbDescript_.clear();
    pTbDescript_.shrink_to_fit();
    tbDescripts_ = 0;
}

void ZHFCTableBasePacket::setTbField(DBTableField* field, const tables::TableFieldBaseInfo& from) {
    std::memcpy(field->name, from.name, 48);
    field->type = from.type;
    field->type_param = from.type_param;
    field->offset = from.offset;
    field->width = from.width;
    field->format = from.format;
    field->attrs = from.has_flag;
}

// The packet frees its path texts when a later answer moves a column or on clear(), so the table keeps
// copies of the packet's current paths and points its records at those.
void ZHFCTableBasePacket::ownColumnPaths(const DBTableField* fields, int64_t count) {
    colPaths_.assign(pTbField_.size(), std::nullopt);
    for (size_t i = 0; i < pTbField_.size(); ++i) {
        if (static_cast<int64_t>(i) < count && fields[i].col_path != nullptr)
            colPaths_[i] = fields[i].col_path;
        pTbField_[i].col_path = colPaths_[i] ? colPaths_[i]->data() : nullptr;
    }
}

bool ZHFCTableBasePacket::mergeChangedRows(SDBQueryDataPacket& packet) {
    constexpr int kRowsAhead = 8;
    tables::CSqlEngineClient* client = packet.getEngineClient();
    if (!client || packet.update() != tables::kUpdateChanged || packet.tbModelType != tables::kModelRowMap)
        return false;
    int changed = 0;
    const uint32_t* rows = client->GetChangedRows(&changed);
    if (!rows) return false;
    // The same table as held: fields, record size, window and row count.
    const int64_t nf = packet.tbFields, rs = packet.tbRecordSize, n = packet.tbDataRecords;
    if (nf <= 0 || nf != tbFields || static_cast<int64_t>(pTbField_.size()) < nf || rs != tbRecordSize ||
        n != tbRows || packet.tbBeginRow != firstRow || packet.tbEndRow != endRow ||
        packet.tbTotalRecords != tbTotalRows || packet.tbFixedRow != fixedRow_ || rs * n > dataBufferSize_ ||
        nf * (n + 1) > static_cast<int64_t>(timerChangeCounter_.size()) ||
        nf * n > static_cast<int64_t>(pchFlags_.size()))
        return false;
    int32_t fieldCount = 0;
    const DBTableField* fields = packet.getTbFieldsPointer(&fieldCount);
    int32_t dataLen = 0;
    const uint8_t* data = packet.getTbDataPointer(&dataLen);
    if (!fields || fieldCount != nf || !data || dataLen < rs * n) return false;
    for (int64_t i = 0; i < nf; ++i) {
        const DBTableField& a = pTbField_[static_cast<size_t>(i)];
        const DBTableField& b = fields[i];
        if (std::memcmp(a.name, b.name, sizeof a.name) != 0 || a.type != b.type ||
            a.type_param != b.type_param || a.offset != b.offset || a.width != b.width ||
            a.format != b.format || b.offset < 0 || b.width < 0 || b.offset + b.width > rs)
            return false;
    }
    queryPacket_ = std::static_pointer_cast<SDBQueryDataPacket>(packet.shared_from_this());
    updatedCells_.clear();
    uint8_t* counters = timerChangeCounter_.data();
    // Held bytes, change counters and cell flags of each changed row in one pass.
    const SDBQueryDataPacket::RowFlags flags =
        packet.rowFlags(pchFlags_.data(), static_cast<int64_t>(pchFlags_.size()));
    for (int i = 0; i < changed; ++i) {
        // Changed rows lie apart in a large table: what each touches is asked for a few rows ahead.
        if (i + kRowsAhead < changed && rows[i + kRowsAhead] < n) {
            const int64_t ahead = rows[i + kRowsAhead];
            const uint8_t* at = pTbData_.data() + ahead * rs;
            const uint8_t* from = data + ahead * rs;
            for (int64_t b = 0; b < rs; b += 64) {
                __builtin_prefetch(at + b, 1);
                __builtin_prefetch(from + b, 0);
            }
            __builtin_prefetch(counters + ahead * nf, 1);
            if (flags) __builtin_prefetch(flags.at(ahead), 1);
        }
        const int64_t r = rows[i];
        if (r >= n) continue;
        const uint8_t* now = data + r * rs;
        uint8_t* held = pTbData_.data() + r * rs;
        for (int64_t c = 0; c < nf; ++c) {
            const DBTableField& f = fields[c];
            if (tables::SameFieldBytes(now + f.offset, held + f.offset, f.width)) continue;
            counters[r * nf + c] = kCellFlashCount;
            updatedCells_.push_back(r * nf + c);
        }
        std::memcpy(held, now, static_cast<size_t>(rs));
        if (flags) flags.write(r, now);
    }
    tbFieldUpdate = 0;
    tbStyles_ = packet.getTbStyles();
    mergeDescriptors(packet);
    takeAnswerState(packet);
    return true;
}

void ZHFCTableBasePacket::setTbData(SDBQueryDataPacket& packet, bool keepChangeCounters) {
    // A push that changed rows in their places costs those rows.
    if (keepChangeCounters && mergeChangedRows(packet)) return;
    queryPacket_ = std::static_pointer_cast<SDBQueryDataPacket>(packet.shared_from_this());
    tbModelType = packet.tbModelType;
    int32_t fieldCount = 0;
    const DBTableField* newFields = packet.getTbFieldsPointer(&fieldCount);
    int32_t dataLen = 0;
    const uint8_t* data = packet.getTbDataPointer(&dataLen);
    if (data == nullptr) dataLen = 0;
    tbStyles_ = packet.getTbStyles();
    const int64_t nf = packet.tbFields;
    const int64_t rows = std::max<int64_t>(packet.tbDataRecords, 0);
    int64_t nF = newFields ? fieldCount : nf;

    // A changed name at any position means a new column layout.
    tbFieldUpdate = 0;
    if (!pTbField_.empty() && tbFields == nF && nF > 0 && newFields) {
        for (int64_t i = 0; i < nF; ++i) {
            if (std::memcmp(pTbField_[static_cast<size_t>(i)].name, newFields[i].name,
                            sizeof newFields[i].name) != 0) {
                tbFieldUpdate = 1;
                break;
            }
        }
    }

    int64_t needed = std::max<int64_t>(nf, 0) * (rows + 1);
    if (needed > static_cast<int64_t>(timerChangeCounter_.size())) {
        timerChangeCounter_.resize(static_cast<size_t>(needed), 0);
        valueChangeBuffer_.resize(static_cast<size_t>(needed), 0);
    }

    copyOnlyChanged_ = false;
    if (keepChangeCounters && tbFieldUpdate == 0) countChanges(packet, newFields, nf, data, dataLen);

    // Fields: a pushed change under the same layout keeps the records.
    if (!(packet.update() == 2 && !pTbField_.empty() && tbFields == nF && tbFieldUpdate != 1)) {
        if (tbFields < nF || tbFields == 0 || pTbField_.empty()) {
            pTbField_.clear();
            tbFields = 0;
            if (nF > 0) pTbField_.assign(static_cast<size_t>(nF), DBTableField{});
        }
        if (newFields == nullptr && nF > 0) {
            HXLOG("解码错误: channel={}, update={}", channel, packet.update());
            nF = 0;
        }
        if (tbFields == nf) {
            for (int64_t i = 0; i < nF; ++i) {
                const DBTableField& a = pTbField_[static_cast<size_t>(i)];
                const DBTableField& b = newFields[i];
                if (std::memcmp(a.name, b.name, sizeof a.name) != 0 || a.type != b.type ||
                    a.type_param != b.type_param || a.offset != b.offset || a.width != b.width ||
                    a.format != b.format) {
                    tbFieldUpdate = 1;
                    break;
                }
            }
        } else {
            tbFieldUpdate = 1;
        }
        if (tbFieldUpdate != 0 && nF > 0) std::copy(newFields, newFields + nF, pTbField_.begin());
    }
    ownColumnPaths(newFields, newFields ? fieldCount : 0);

    // Rows.
    int64_t recordSize = std::max<int64_t>(packet.tbRecordSize, 0);
    needed = recordSize * rows;
    if (dataBufferSize_ < needed || dataBufferSize_ == 0) {
        pTbData_.clear();
        copyOnlyChanged_ = false;
        dataBufferSize_ = needed;
        if (needed > 0) pTbData_.assign(static_cast<size_t>(needed + 2 * recordSize), 0);
    }
    if (needed > 0 && copyOnlyChanged_ && dataLen >= needed && recordSize == tbRecordSize) {
        // The counting pass found every other row equal to the one held.
        for (int64_t r : rowsToCopy_)
            std::memcpy(pTbData_.data() + r * recordSize, data + r * recordSize,
                        static_cast<size_t>(recordSize));
    } else if (needed > 0) {
        int64_t copy = std::min<int64_t>(needed, dataLen);
        if (copy > 0) std::memcpy(pTbData_.data(), data, static_cast<size_t>(copy));
        if (copy < needed)
            std::memset(pTbData_.data() + std::max<int64_t>(copy, 0), 0,
                        static_cast<size_t>(needed - std::max<int64_t>(copy, 0)));
    }

    // Flags.
    needed = std::max<int64_t>(nF, 0) * (rows + 8);
    if (static_cast<int64_t>(pchFlags_.size()) < needed) pchFlags_.assign(static_cast<size_t>(needed), 0);
    if (!pchFlags_.empty()) packet.getTbDataFlags(pchFlags_.data(), static_cast<int64_t>(pchFlags_.size()));

    mergeDescriptors(packet);

    takeAnswerState(packet);
}

void ZHFCTableBasePacket::takeAnswerState(SDBQueryDataPacket& packet) {
    update = packet.update();
    auto phase = packet.getSDBPhase();
    cmdKind_ = phase ? static_cast<int32_t>(phase->getRequestType()) : 0;
    tbContentType = packet.tbContentType;
    tbFields = packet.tbFields;
    tbRows = std::max<int64_t>(packet.tbDataRecords, 0);
    tbTotalRows = packet.tbTotalRecords;
    firstRow = packet.tbBeginRow;
    endRow = packet.tbEndRow;
    firstCol = packet.tbBeginCol;
    endCol = packet.tbEndCol;
    tbTotalCols = packet.tbTotalCols;
    fixedRow_ = packet.tbFixedRow;
    tbRecordSize = packet.tbRecordSize;
    tbDataSize = packet.tbDataSize;
    transferSize = packet.transferSize();
    errorInfo = packet.errorInfo();

    findSpecialFields();

    update = packet.getUpdateStatus();
    stringFixedKeyPath_ = packet.stringFixedKeyPath();
    stringFixedKey_ = packet.stringFixedKey();
    stringFixedKeyType_ = packet.stringFixedKeyType();
    stringPreviousKey_ = packet.stringPreviousKey();
    stringPreviousKeyType_ = packet.stringPreviousKeyType();
    stringNextKey_ = packet.stringNextKey();
    stringNextKeyType_ = packet.stringNextKeyType();
    isKeyFixed_ = packet.isKeyFixed();
}

// Marks n rows from `first` changed whole (each of their nf cells) and flags them for the listing.
void ZHFCTableBasePacket::markRowsChanged(int64_t nf, int64_t first, int64_t n) {
    FillRows(valueChangeBuffer_, nf, first, n, 1);
    FillRows(markedRows_, 1, first, n, 1);
}

// A keyed answer: each answer row's held row found by its key (in place, a few rows on, or through the
// key index) and swapped into place, a row not held before taken as new; equalRows_ notes the rows found
// in place with all their bytes equal.
void ZHFCTableBasePacket::mergeKeyedRows(const uint8_t* data, int64_t dataLen, int64_t R, int64_t nf,
                                         int64_t newRs, int64_t keyOffset, int64_t keyWidth) {
    constexpr int64_t kStreamAhead = 8;
    constexpr int64_t kNearRows = 16;
    const int64_t rs = tbRecordSize;
    const int64_t oldSize = static_cast<int64_t>(pTbData_.size());
    auto markRows = [&](int64_t firstRowToMark, int64_t n) { markRowsChanged(nf, firstRowToMark, n); };
    auto newKey = [&](int64_t j) { return data + j * newRs + keyOffset; };
    auto oldKey = [&](int64_t m) { return pTbData_.data() + m * rs + keyOffset; };
    auto usable = [&](int64_t j) {
        return rs * j + keyOffset + keyWidth < dataBufferSize_ &&
               InBuffer(j * newRs + keyOffset, keyWidth, dataLen);
    };
    // The held rows that can be searched: those before the first whose key lies outside the buffer.
    int64_t held = 0;
    while (held < tbRows && InBuffer(held * rs + keyOffset, keyWidth, oldSize)) ++held;
    // Built on the first row out of place; a key held twice falls back to searching in order.
    std::optional<KeyIndex> index;
    bool unique = true;
    bool allInPlace = true, allPlaced = true;
    // Each row's bytes are read once: whether a row in place is all equal is noted while it is at hand.
    equalRows_.assign(static_cast<size_t>(R), 0);
    for (int64_t j = 0; j < R; ++j) {
        // Streams of a large table outrun the hardware's page-bound prefetch: ask a few rows ahead.
        if (j + kStreamAhead < R && (j + kStreamAhead + 1) * rs <= std::min(dataLen, oldSize)) {
            const int64_t at = (j + kStreamAhead) * rs;
            for (int64_t b = 0; b < rs; b += 64) {
                __builtin_prefetch(data + at + b, 0);
                __builtin_prefetch(pTbData_.data() + at + b, 0);
            }
        }
        if (!usable(j) || tbRows <= 0) continue;
        // Keys are unique: a row still in its place needs no search.
        if (j < held && SameKey(oldKey(j), newKey(j), static_cast<size_t>(keyWidth))) {
            equalRows_[static_cast<size_t>(j)] =
                InBuffer(j * rs, rs, dataLen) && InBuffer(j * rs, rs, oldSize) &&
                std::memcmp(data + j * rs, pTbData_.data() + j * rs, static_cast<size_t>(rs)) == 0;
            continue;
        }
        allInPlace = false;
        int64_t m = -1;
        // A re-sorted list moves most rows a few places: the next held rows are looked at before the
        // index hashes every held key (built on the first row not found near its place).
        if (!index)
            for (int64_t at = j + 1, end = std::min(held, j + 1 + kNearRows); at < end && m < 0; ++at)
                if (SameKey(oldKey(at), newKey(j), static_cast<size_t>(keyWidth))) m = at;
        if (m < 0 && !index && unique) {
            index.emplace(keySlots_, static_cast<size_t>(keyWidth), held);
            constexpr int64_t kSlotsAhead = 16;
            for (int64_t h = 0; h < held && unique; ++h) {
                if (h + kSlotsAhead < held) index->prefetch(oldKey(h + kSlotsAhead));
                unique = index->insert(oldKey(h), h, oldKey);
            }
        }
        if (m < 0 && unique) {
            m = index->find(newKey(j), oldKey);
        } else if (m < 0) {
            for (int64_t at = 0; at < held && m < 0; ++at)
                if (std::memcmp(oldKey(at), newKey(j), static_cast<size_t>(keyWidth)) == 0) m = at;
        }
        // A key not held, or one taken from a row already placed, leaves a row for the pass below.
        if (m < j) allPlaced = false;
        if (m < 0) continue;
        if (index && unique) index->swap(j, j < held, m, oldKey);
        equalRows_[static_cast<size_t>(j)] = 0;
        if (m < R) equalRows_[static_cast<size_t>(m)] = 0;
        SwapRows(pTbData_, rs, j, m);
        SwapRows(timerChangeCounter_, nf, j, m);
        if (j != m) {
            markRows(j, 1);
            markRows(m, 1);
        }
    }
    // Every row found in its place or put there: none is new (the same test again would read every key
    // again).
    allPlaced = allPlaced && unique;
    for (int64_t i = 0; i < R && !allInPlace && !allPlaced; ++i) {
        if (!usable(i) || !InBuffer(i * rs, rs, oldSize)) continue;
        if (SameKey(oldKey(i), newKey(i), static_cast<size_t>(keyWidth))) continue;
        // A row that was not held before: nothing to flash against.
        equalRows_[static_cast<size_t>(i)] = 0;
        std::memcpy(pTbData_.data() + i * rs, data + i * newRs,
                    static_cast<size_t>(std::min<int64_t>(rs, dataLen - i * newRs)));
        FillRows(timerChangeCounter_, nf, i, 1, 0);
        markRows(i, 1);
    }
}

void ZHFCTableBasePacket::countChanges(SDBQueryDataPacket& packet, const DBTableField* newFields, int64_t nf,
                                       const uint8_t* data, int64_t dataLen) {
    const int64_t R = std::max<int64_t>(packet.tbDataRecords, 0);
    const int64_t rs = tbRecordSize;                                  // held rows
    const int64_t newRs = std::max<int64_t>(packet.tbRecordSize, 0);  // rows of the answer
    const int64_t oldSize = static_cast<int64_t>(pTbData_.size());
    const int64_t B = packet.tbBeginRow;
    const int64_t F = firstRow;
    int64_t start = 0;
    int64_t last = R - 1;
    auto* counters = timerChangeCounter_.data();
    auto* marks = valueChangeBuffer_.data();
    const int64_t cells = static_cast<int64_t>(timerChangeCounter_.size());
    // Marked rows are flagged, so that the result reads and clears only those.
    if (nf > 0 && static_cast<int64_t>(markedRows_.size()) < cells / nf + 1)
        markedRows_.resize(static_cast<size_t>(cells / nf + 1), 0);
    copyOnlyChanged_ = false;
    rowsToCopy_.clear();
    auto markRows = [&](int64_t firstRowToMark, int64_t n) { markRowsChanged(nf, firstRowToMark, n); };
    // The window moved down by d rows: the overlapping rows move up, the rows below are new.
    auto shiftDown = [&](int64_t d, int64_t n) {
        MoveRows(pTbData_, rs, d, 0, n);
        FillRows(pTbData_, rs, n, d, 0);
        MoveRows(timerChangeCounter_, nf, d, 0, n);
        FillRows(timerChangeCounter_, nf, n, d, 0);
        markRows(n, d);
    };

    enum class Case { Keyed, Window, Tail, Replace, Compare } next = Case::Tail;
    bool keyedEqual = false;  // equalRows_ holds for this merge
    int64_t keyOffset = 0, keyWidth = 0;
    if (packet.update() == 2 && nf == tbFields && newRs == rs && packet.tbTotalRecords == tbTotalRows &&
        R <= tbRows) {
        next = Case::Window;
        if (pTbField_.empty()) {
            tbFields = 0;
        } else {
            for (const DBTableField& f : pTbField_) {
                if (f.type & kFieldRoleKey) {
                    if (f.offset >= 0 && f.width > 0) {
                        next = Case::Keyed;
                        keyOffset = f.offset;
                        keyWidth = f.width;
                    }
                    break;
                }
            }
        }
    }

    if (next == Case::Keyed) {
        mergeKeyedRows(data, dataLen, R, nf, newRs, keyOffset, keyWidth);
        next = Case::Compare;
        keyedEqual = true;
    } else if (next == Case::Window) {
        if (B > F) {
            int64_t d = B - F, n = R + F - B;
            if (n < 1) {
                next = Case::Tail;
            } else {
                last = n - 1;
                shiftDown(d, n);
                next = Case::Compare;
            }
        } else if (B < F) {
            int64_t d = F - B, n = R + B - F;
            if (n < 1) {
                next = Case::Tail;
            } else {
                start = d;
                MoveRows(pTbData_, rs, 0, d, n);
                FillRows(pTbData_, rs, 0, d, 0);
                MoveRows(timerChangeCounter_, nf, 0, d, n);
                FillRows(timerChangeCounter_, nf, 0, d, 0);
                markRows(0, d);
                next = Case::Compare;
            }
        } else {
            next = Case::Compare;
        }
    }

    if (next == Case::Tail) {
        int64_t n = R + F - B;
        if (packet.update() == 2 && F + tbRows - 1 == tbTotalRows && B > F && n > 0 &&
            dataLen <= dataBufferSize_) {
            // Rows that entered at the end compare against zeroes, so their values flash.
            shiftDown(B - F, n);
            next = Case::Compare;
        } else {
            next = Case::Replace;
        }
    }

    if (next == Case::Replace) {
        int64_t n = std::min(nf * R, cells);
        if (n > 0) {
            std::memset(counters, 0, static_cast<size_t>(n));
            std::memset(marks, 1, static_cast<size_t>(n));
            markRows(0, (n + nf - 1) / nf);
        }
    } else {
        compareRows(newFields, nf, data, dataLen, R, newRs, oldSize, start, last, keyedEqual);
    }

    listUpdatedCells(nf, R);
}

// The answer's rows from `start` to `last` against those held, cell by cell in the columns both have
// (a column renamed is changed in every row): the changed cells marked to flash, the rows that differ
// listed to copy.
void ZHFCTableBasePacket::compareRows(const DBTableField* newFields, int64_t nf, const uint8_t* data,
                                      int64_t dataLen, int64_t R, int64_t newRs, int64_t oldSize, int64_t start,
                                      int64_t last, bool keyedEqual) {
    const int64_t rs = tbRecordSize;
    const int64_t cells = static_cast<int64_t>(timerChangeCounter_.size());
    const int64_t oldCount = std::min<int64_t>(tbFields, static_cast<int64_t>(pTbField_.size()));
    const int64_t compared = newFields ? std::min(nf, oldCount) : 0;
    // With the same layout a row whose bytes are all equal holds no changed cell.
    bool sameLayout = compared == nf && newRs == rs && rs > 0;
    std::vector<int64_t>& columns = comparedColumns_;
    columns.clear();
    for (int64_t i = 0; i < compared; ++i) {
        const DBTableField& nfield = newFields[i];
        const DBTableField& ofield = pTbField_[static_cast<size_t>(i)];
        if (SameFirstName(nfield, ofield)) {
            columns.push_back(i);
            sameLayout = sameLayout && nfield.offset == ofield.offset && nfield.width == ofield.width;
            continue;
        }
        sameLayout = false;
        for (int64_t r = 0; r < R && r * nf + i < cells; ++r) markCell(nf, r * nf + i, 0);
    }
    for (int64_t r = start; r <= last && r < R; ++r) {
        if (sameLayout && keyedEqual && equalRows_[static_cast<size_t>(r)]) continue;
        if (sameLayout && InBuffer(r * rs, rs, dataLen) && InBuffer(r * rs, rs, oldSize) &&
            std::memcmp(data + r * rs, pTbData_.data() + r * rs, static_cast<size_t>(rs)) == 0)
            continue;
        rowsToCopy_.push_back(r);
        for (int64_t i : columns) {
            const int64_t at = r * nf + i;
            if (at >= cells) break;
            const DBTableField& nfield = newFields[i];
            const DBTableField& ofield = pTbField_[static_cast<size_t>(i)];
            const int64_t newAt = r * newRs + nfield.offset;
            const int64_t oldAt = r * rs + ofield.offset;
            if (!InBuffer(newAt, nfield.width, dataLen) || !InBuffer(oldAt, nfield.width, oldSize)) {
                // A cell outside either buffer cannot be compared: changed, without a flash.
                markCell(nf, at, 0);
            } else if (!tables::SameFieldBytes(data + newAt, pTbData_.data() + oldAt, nfield.width)) {
                markCell(nf, at, kCellFlashCount);
            }
        }
    }
    // Every row was compared whole: the rows found equal need no copy.
    copyOnlyChanged_ = sameLayout && start == 0 && last == R - 1;
}

// Marks one cell changed, with the flashes it is to count down, and flags its row.
void ZHFCTableBasePacket::markCell(int64_t nf, int64_t at, uint8_t counter) {
    timerChangeCounter_[static_cast<size_t>(at)] = counter;
    valueChangeBuffer_[static_cast<size_t>(at)] = 1;
    markedRows_[static_cast<size_t>(at / nf)] = 1;
}

// The cells of the flagged rows that changed, in order, into updatedCells_; the marks and flags cleared.
void ZHFCTableBasePacket::listUpdatedCells(int64_t nf, int64_t R) {
    auto* marks = valueChangeBuffer_.data();
    const int64_t cells = static_cast<int64_t>(timerChangeCounter_.size());
    updatedCells_.clear();
    const int64_t total = std::min(nf * R, cells);
    for (size_t r = 0; r < markedRows_.size(); ++r) {
        if (!markedRows_[r]) continue;
        markedRows_[r] = 0;
        const int64_t first = static_cast<int64_t>(r) * nf;
        const int64_t stop = std::min(first + nf, cells), listed = std::min(stop, total);
        if (first >= stop) continue;
        // A moved or new row is marked whole: its cells are listed without a test each.
        int64_t set = 0;
        for (int64_t at = first; at < listed; ++at) set += marks[at] != 0;
        if (set == listed - first && set > 0) {
            const size_t from = updatedCells_.size();
            updatedCells_.resize(from + static_cast<size_t>(set));
            std::iota(updatedCells_.begin() + static_cast<std::ptrdiff_t>(from), updatedCells_.end(), first);
        } else if (set > 0) {
            for (int64_t at = first; at < listed; ++at)
                if (marks[at]) updatedCells_.push_back(at);
        }
        std::memset(marks + first, 0, static_cast<size_t>(stop - first));
    }
}

void ZHFCTableBasePacket::mergeDescriptors(SDBQueryDataPacket& packet) {
    int32_t nD = 0;
    const tables::TableFieldBaseInfo* described = packet.getTbDescriptFieldsPointer(&nD);
    if (described == nullptr) nD = 0;
    if (nD > tbDescripts_ && !pTbDescript_.empty()) {
        freeDescriptData();
    } else if (nD <= tbDescripts_) {
        for (int32_t i = 0; i < nD; ++i) {
            if (strncasecmp(pTbDescript_[static_cast<size_t>(i)].field.name, described[i].name, 128) != 0) {
                freeDescriptData();
                break;
            }
        }
    }
    if (pTbDescript_.empty() && nD > 0) pTbDescript_.assign(static_cast<size_t>(nD), DBTableDescript{});
    tbDescripts_ = nD;

    for (int32_t i = 0; i < nD; ++i) {
        DBTableDescript& d = pTbDescript_[static_cast<size_t>(i)];
        const tables::TableFieldBaseInfo& field = described[i];
        char name[129] = {};
        std::memcpy(name, field.name, 128);
        tables::DscData* blocks = packet.getDescriptDataByFieldName(name);
        if (blocks == nullptr || blocks->items == nullptr || blocks->count <= 0) {
            d.rows = 0;
            d.info_capacity = 0;
            std::free(d.info);
            d.info = nullptr;
            continue;
        }
        int64_t width = std::max(field.width, 0);
        int64_t records = 0, bytes = 0;
        for (int32_t b = 0; b < blocks->count; ++b) {
            records += blocks->items[b].count;
            bytes += width * blocks->items[b].count;
        }
        auto grow = [](auto*& buffer, int32_t& capacity, int64_t wanted, size_t unit) {
            if (wanted <= capacity) return;
            std::free(buffer);
            buffer = nullptr;
            capacity = 0;
            if (wanted > 0) {
                buffer = static_cast<std::remove_reference_t<decltype(buffer)>>(
                    std::calloc(static_cast<size_t>(wanted), unit));
                if (buffer) capacity = static_cast<int32_t>(wanted);
            }
        };
        grow(d.info, d.info_capacity, blocks->count, sizeof(DescriptInfo));
        grow(d.data, d.data_capacity, bytes, 1);
        grow(d.flags, d.flags_capacity, records, 1);
        d.rows = 0;
        setTbField(&d.field, field);
        if (d.info == nullptr || (bytes > 0 && d.data == nullptr) || (records > 0 && d.flags == nullptr))
            continue;
        int64_t p = 0, q = 0;
        for (int32_t b = 0; b < blocks->count; ++b) {
            const tables::DscDataItem& block = blocks->items[b];
            int64_t n = block.count;
            int64_t blockWidth = block.width;
            uint8_t flag = static_cast<uint8_t>(block.attr_b);
            if (n > 0) std::memset(d.flags + p, flag, static_cast<size_t>(n));
            if (block.values && blockWidth == width) {
                std::memcpy(d.data + q, block.values, static_cast<size_t>(width * n));
            } else {
                std::memset(d.data + q, 0, static_cast<size_t>(width * n));
                int64_t copy = std::min(width, blockWidth);
                for (int64_t m = 0; block.values && m < n && copy > 0; ++m)
                    std::memcpy(d.data + q + m * width, block.values + m * blockWidth,
                                static_cast<size_t>(copy));
            }
            d.info[b] = {block.date, static_cast<int32_t>(n)};
            d.rows += static_cast<int32_t>(n);
            p += n;
            q += width * n;
        }
    }
}

std::vector<int64_t> ZHFCTableBasePacket::doTimerRefresh() {
    std::vector<int64_t> cells;
    cells.reserve(timerChangeCounter_.size() / 2);
    for (size_t i = 0; i < timerChangeCounter_.size(); ++i) {
        if (timerChangeCounter_[i] > 0) {
            --timerChangeCounter_[i];
            cells.push_back(static_cast<int64_t>(i));
        }
    }
    return cells;
}

std::string ZHFCTableBasePacket::description() const {
    return fmt::format(
        "{} : {}  --> {{channel = {}; update = {}; fldupdate = {}; type = {}; fields = {}; rows = {};}}",
        className(), static_cast<const void*>(this), channel, update, tbFieldUpdate, tbContentType, tbFields,
        tbRows);
}

}  // namespace connection
