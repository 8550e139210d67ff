// The live quote table shared by every statement over it, and each statement's view (see QuoteView.h).
// Sections, in order: answer helpers; QuoteBase (rows as answer records lay them out, the fields changed
// at each sync, shared increments and orders, views brought up in waves on several threads); RowOrder
// (row numbers in order and their places); QuoteFilter (one filter's verdicts shared by the orders of its
// rows); QuoteOrder (one sort order shared by the views that use it, followed row by row); QuoteView (a
// statement's rows, window and first answer, and its update record cut from the base's changes).
#include "QuoteView.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unordered_map>
#include <variant>

#include "HalfAwayRound.h"
#include "KeptRoom.h"
#include "MarketStore.h"
#include "platform/Text.h"
#include "tables/AnswerFormat.h"
#include "tables/FieldBytes.h"
#include "tables/TableCodec.h"
#include "zsql/codec.h"

namespace dataserver {

namespace {

// The role bit that tells a client to match rows by this field's bytes.

void PutVar(tables::AnswerBytes* out, uint32_t v) {
    uint8_t buf[10];
    const int n = zsql::EncodeUIntVar(buf, v);
    out->insert(out->end(), buf, buf + n);
}

// How a number of the quote becomes a cell's bytes (up to 8), as EncodeMarketCell lays them out.
enum NumberForm : uint8_t { kFormDouble, kFormFloat, kFormPrice, kFormWhole };

NumberForm NumberFormOf(int t, int32_t width) {
    if (t == tables::kFieldDouble && width >= 8) return kFormDouble;
    if (t == tables::kFieldFloat && width >= 4) return kFormFloat;
    if (t == tables::kFieldPrice) return kFormPrice;
    return kFormWhole;
}

inline uint64_t NumberBits(NumberForm form, const QuoteNumber& n) {
    uint64_t bits = 0;
    switch (form) {
        case kFormDouble:
            std::memcpy(&bits, &n.real, 8);
            break;
        case kFormFloat: {
            const float x = static_cast<float>(n.real);
            std::memcpy(&bits, &x, 4);
            break;
        }
        case kFormPrice:
            bits = static_cast<uint64_t>(LRoundHalfAway(n.real * kPriceScale));
            break;
        case kFormWhole:
            bits = static_cast<uint64_t>(n.whole ? n.integer : LRoundHalfAway(n.real));
            break;
    }
    return bits;
}

// Bits set, without the library call a target lacking a popcount instruction makes of std::popcount.
inline size_t CountBits(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<size_t>((x * 0x0101010101010101ull) >> 56);
}

// The first and last `width` bytes of n (width <= n <= 2 * width), read before either is written: two
// overlapping moves cover every byte.
template <size_t width>
inline void CopyEnds(uint8_t* to, const uint8_t* from, size_t n) {
    uint8_t head[width], tail[width];
    std::memcpy(head, from, width);
    std::memcpy(tail, from + n - width, width);
    std::memcpy(to, head, width);
    std::memcpy(to + n - width, tail, width);
}

// A short record's bytes by a few overlapping word moves, not a call per record.
inline void CopyBytes(uint8_t* to, const uint8_t* from, size_t n) {
    if (n > 32) {
        std::memcpy(to, from, n);
    } else if (n > 16) {
        CopyEnds<16>(to, from, n);
    } else if (n >= 8) {
        CopyEnds<8>(to, from, n);
    } else if (n >= 4) {
        CopyEnds<4>(to, from, n);
    } else {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

int32_t Delta(int64_t now, int64_t before) {
    return static_cast<int32_t>(std::clamp<int64_t>(now - before, INT32_MIN, INT32_MAX));
}

tables::AnswerTable TableOf(const QuotePlan& plan) {
    int key = -1;
    if (plan.table.size() >= 6 && plan.table.compare(plan.table.size() - 6, 6, ".quote") == 0)
        for (size_t i = 0; i < plan.fields.size() && key < 0; ++i)
            if (platform::asciiEqualsIgnoreCase(plan.fields[i].name, "zelkcode")) key = static_cast<int>(i);
    std::vector<tables::AnswerField> fields;
    for (size_t i = 0; i < plan.fields.size(); ++i) {
        const MarketField& f = plan.fields[i];
        fields.push_back({f.name, f.type | (static_cast<int>(i) == key ? kKeyRole : 0), f.width, true,
                          f.precision & 0x0F, f.type_param, f.display});
    }
    return tables::AnswerTable(plan.table, tables::kTableRowMap, std::move(fields));
}

}  // namespace

// ---- QuoteBase ----

QuoteBase::QuoteBase(MarketStore& store)
    : m_store(store), m_securities(&store.securities()), m_def(MarketCatalog::find("md.quote")) {
    MarketResult shape;
    shape.fields = m_def->fields;
    MarketRecords layout = shape.toRecords();
    m_fields = layout.fields;
    m_fieldCount = m_fields.size();
    // The numbers a trade moves come first, then their flags: a tick reads and writes those few cache
    // lines of a changed row (rows start on a line), and rows lie close enough for the processor to fetch
    // them ahead. The other numbers and every other flag follow, then the texts; the wide thumbnail lies
    // in rows of its own.
    {
        int32_t at = 0, wide = 0;
        auto isText = [](int t) { return t == tables::kFieldText || t == tables::kFieldCCode; };
        auto isNumber = [&](size_t f) {
            const int t = tables::FieldTypeCode(m_fields[f].type);
            return !isText(t) && t != tables::kFieldThumbnail;
        };
        const uint32_t traded = QuoteTradeInputs();
        auto moves = [&](size_t f) {
            return isNumber(f) && (QuoteCellInputs(static_cast<int>(f)) & traded) != 0;
        };
        for (size_t f = 0; f < m_fieldCount; ++f)
            if (moves(f)) {
                m_fields[f].offset = at;
                at += m_fields[f].width;
            }
        for (size_t f = 0; f < m_fieldCount; ++f)
            if (moves(f)) {
                m_fields[f].flag_offset = static_cast<uint32_t>(at++);
                m_hotMask |= QuoteFieldMask{1} << f;
            }
        const int32_t hot = at;
        for (size_t f = 0; f < m_fieldCount; ++f)
            if (isNumber(f) && !moves(f)) {
                m_fields[f].offset = at;
                at += m_fields[f].width;
            }
        for (size_t f = 0; f < m_fieldCount; ++f)
            if (!moves(f)) m_fields[f].flag_offset = static_cast<uint32_t>(at++);
        m_wide.assign(m_fieldCount, false);
        for (size_t i = 0; i < m_fieldCount; ++i) {
            tables::TableFieldBaseInfo& f = m_fields[i];
            if (isText(tables::FieldTypeCode(f.type))) {
                f.offset = at;
                at += f.width;
            } else if (tables::FieldTypeCode(f.type) == tables::kFieldThumbnail) {
                m_wide[i] = true;
                f.offset = wide;
                wide += f.width;
            }
        }
        m_recordSize = (static_cast<size_t>(at) + kLine - 1) / kLine * kLine;
        m_hotBytes = static_cast<size_t>(hot);
        m_wideSize = static_cast<size_t>(wide);
    }
    m_textSlot.assign(m_fieldCount, -1);
    for (size_t f = 0; f < m_fieldCount; ++f)
        for (uint32_t in = QuoteCellInputs(static_cast<int>(f)); in; in &= in - 1)
            m_fieldsOf[std::countr_zero(in)] |= QuoteFieldMask{1} << f;
    for (size_t f = 0; f < m_fieldCount; ++f) {
        const int t = tables::FieldTypeCode(m_fields[f].type);
        m_static.push_back(t == tables::kFieldText || t == tables::kFieldCCode);
        // Numbers of up to 8 bytes whose values the quote alone makes.
        QuoteNumber probe{};
        m_plainNumber.push_back(!m_static.back() && m_fields[f].width <= 8 && t != tables::kFieldChar &&
                                QuoteCellNumber(Quote{}, static_cast<int>(f), &probe));
        if (m_plainNumber.back()) m_plainMask |= QuoteFieldMask{1} << f;
        m_precisionCode.push_back(static_cast<uint8_t>(m_def->fields[f].precision & 0x0F));
        m_numberCells.push_back({static_cast<uint32_t>(m_fields[f].offset), m_fields[f].flag_offset,
                                 m_fields[f].width, NumberFormOf(t, m_fields[f].width),
                                 static_cast<uint8_t>(m_precisionCode.back() << 4)});
        if (m_static.back()) m_textSlot[f] = static_cast<int>(m_textSlots++);
    }
    m_rows = static_cast<uint32_t>(store.securities().size());
    store.readQuotes([&](const std::vector<Quote>& quotes, uint64_t version) {
        m_quotes = quotes;
        m_version = version;
    });
    m_quotes.resize(m_rows);
    m_records.assign(m_rows * m_recordSize, 0);
    m_wideNow.assign(m_rows * m_wideSize, 0);
    m_kind.assign(m_rows * m_fieldCount, kEmpty);
    m_number.assign(m_rows * m_fieldCount, 0);
    m_texts.resize(m_rows * m_textSlots);
    size_t widest = 0;
    for (const tables::TableFieldBaseInfo& f : m_fields)
        widest = std::max(widest, static_cast<size_t>(f.width));
    m_scratch.resize(std::max<size_t>(widest + 1, 16));
    m_mask.assign(m_rows, 0);
    m_unsettled.assign(m_rows, 0);
    m_pendingMembers.assign(m_rows, 0);
    m_pendingTo = m_version;
    // The static fields once; the others as views ask for them.
    QuoteFieldMask statics = 0;
    for (size_t f = 0; f < m_fieldCount; ++f)
        if (m_static[f]) statics |= QuoteFieldMask{1} << f;
    for (uint32_t r = 0; r < m_rows; ++r) encode(r, statics);
    m_before = m_records;
    m_wideBefore = m_wideNow;
}

void QuoteBase::settle(uint32_t row, QuoteFieldMask fields) {
    const size_t at = size_t{row} * m_recordSize;
    for (size_t f = 0; fields; ++f, fields >>= 1) {
        if (!(fields & 1u)) continue;
        const tables::TableFieldBaseInfo& info = m_fields[f];
        tables::CopyFieldBytes(cellAt(row, static_cast<int>(f), true),
                               cellAt(row, static_cast<int>(f), false), info.width);
        m_before[at + info.flag_offset] = m_records[at + info.flag_offset];
    }
}

QuoteBase::~QuoteBase() = default;

void* QuoteBase::AllocateRows(size_t bytes) {
    constexpr size_t kHuge = size_t{2} << 20;
    if (bytes < kHuge / 2) return ::operator new(bytes, std::align_val_t{kLine});
    // Changed rows lie all over the records: with small pages most of their lines would cost a page walk.
    void* p = ::operator new(bytes, std::align_val_t{kHuge});
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

void QuoteBase::FreeRows(void* p, size_t bytes) {
    constexpr size_t kHuge = size_t{2} << 20;
    ::operator delete(p, std::align_val_t{bytes < kHuge / 2 ? kLine : kHuge});
}

void QuoteBase::prefetchRow(uint32_t row, const std::vector<Quote>& quotes) const {
    if (row >= m_rows || row >= quotes.size()) return;
    // Every line of the quote read and of its copy written (a quote spans three lines or four).
    const auto* read = reinterpret_cast<const uint8_t*>(&quotes[row]);
    const auto* written = reinterpret_cast<const uint8_t*>(&m_quotes[row]);
    for (size_t at = 0; at < sizeof(Quote); at += 64) {
        __builtin_prefetch(read + at);
        __builtin_prefetch(written + at, 1);
    }
    __builtin_prefetch(read + sizeof(Quote) - 1);
    __builtin_prefetch(written + sizeof(Quote) - 1, 1);
    for (const uint8_t* r : {record(row), previous(row)}) {
        for (size_t at = 0; at < m_hotBytes; at += 64) __builtin_prefetch(r + at, 1);
        __builtin_prefetch(r + m_hotBytes - 1, 1);
    }
    // The numbers and kinds the row's cells are sorted by, written as they are encoded (a line each).
    for (QuoteFieldMask left = m_sorted; left; left &= left - 1) {
        const size_t at = cell(row, std::countr_zero(left));
        __builtin_prefetch(m_number.data() + at, 1);
        __builtin_prefetch(m_kind.data() + at, 1);
    }
}

QuoteOrder* QuoteBase::holdOrder(const QuotePlan& plan) {
    std::string key = plan.rowsKey;
    for (const auto& [f, desc] : plan.order) key += std::to_string(f) + (desc ? "d," : "a,");
    std::unique_ptr<QuoteOrder>& held = m_orders[key];
    if (!held) {
        // Another filter of the same rows in the same order: brought to this sync (as its next reader
        // would), the new order is cut from it, and only the rows it lacks are sorted (a burst of new
        // statements sorts little).
        QuoteOrder* like = nullptr;
        if (!plan.order.empty())
            for (const auto& [k, order] : m_orders)
                if (order && order->sameKeys(plan)) {
                    like = order.get();
                    like->follow();
                    break;
                }
        held = std::make_unique<QuoteOrder>(*this, plan, like);
    }
    held->follow();
    ++held->users;
    return held.get();
}

QuoteFilter* QuoteBase::holdFilter(const QuotePlan& plan) {
    if (!plan.filter) return nullptr;
    std::unique_ptr<QuoteFilter>& held = m_filters[plan.rowsKey];
    if (!held) held = std::make_unique<QuoteFilter>(*this, plan);
    held->follow();
    ++held->users;
    return held.get();
}

void QuoteBase::releaseFilter(QuoteFilter* filter) {
    if (--filter->users > 0) return;
    for (auto it = m_filters.begin(); it != m_filters.end(); ++it)
        if (it->second.get() == filter) {
            m_filters.erase(it);
            return;
        }
}

void QuoteBase::releaseOrder(QuoteOrder* order) {
    if (--order->users > 0) return;
    const std::string sign = order->keysSign();
    for (auto it = m_orders.begin(); it != m_orders.end(); ++it)
        if (it->second.get() == order) {
            m_orders.erase(it);
            break;
        }
    for (const auto& [key, held] : m_orders)
        if (held && held->keysSign() == sign) return;
    m_sortedChanges.erase(sign);
}

QuoteBase::FollowScratch& QuoteBase::followScratch() const {
    // `moving` is left all zeros by every order that uses it.
    thread_local FollowScratch follow;
    if (follow.moving.size() < m_rows) follow.moving.assign(m_rows, 0);
    return follow;
}

QuoteBase::Scratch& QuoteBase::scratch() {
    thread_local Scratch scratch;
    return scratch;
}

const std::vector<uint32_t>& QuoteBase::changedInOrder(const QuoteOrder& order) {
    // Found as it is when updateViews sorted it already: orders on other threads read it meanwhile.
    auto it = m_sortedChanges.find(order.keysSign());
    if (it == m_sortedChanges.end()) it = m_sortedChanges.emplace(order.keysSign(), SortedChanges{}).first;
    SortedChanges& sorted = it->second;
    if (sorted.sync != m_syncs) {
        sorted.sync = m_syncs;
        order.sortChanged(&sorted.rows);
    }
    return sorted.rows;
}

ViewWaves::ViewWaves(QuoteBase& base, const std::vector<QuoteView*>& views, const QuoteBase::Spread& spread)
    : m_spread(spread) {
    // Each order with its views, in one task; orders whose views include one that projects its records
    // (its increments are built as it goes) wait for the caller's thread.
    std::unordered_map<QuoteOrder*, size_t> byOrder;
    for (size_t i = 0; i < views.size(); ++i) {
        auto [it, added] = byOrder.emplace(&views[i]->order(), m_groups.size());
        if (added) m_groups.emplace_back(&views[i]->order(), std::vector<size_t>());
        m_groups[it->second].second.push_back(i);
    }
    for (size_t k = 0; k < m_groups.size();) {
        const auto& members = m_groups[k].second;
        if (std::all_of(members.begin(), members.end(), [&](size_t i) { return views[i]->encodesStraight(); })) {
            ++k;
            continue;
        }
        m_here.push_back(std::move(m_groups[k]));
        m_groups[k] = std::move(m_groups.back());
        m_groups.pop_back();
    }
    // What orders of other threads read: each filter followed, the changed rows sorted once for every
    // order of the same keys, the increments of every projection shown by more than one view.
    std::vector<QuoteFilter*> filters;
    std::vector<QuoteOrder*> signs;
    std::unordered_map<std::string, bool> signed_;
    for (auto& [order, members] : m_groups) {
        if (QuoteFilter* f = order->filter()) filters.push_back(f);
        if (signed_.emplace(order->keysSign(), true).second) {
            base.m_sortedChanges.emplace(order->keysSign(), QuoteBase::SortedChanges{});
            signs.push_back(order);
        }
    }
    std::sort(filters.begin(), filters.end());
    filters.erase(std::unique(filters.begin(), filters.end()), filters.end());
    std::unordered_map<QuoteBase::Increments*, QuoteView*> builders;
    for (auto& [order, members] : m_groups)
        for (size_t i : members)
            if (views[i]->increments()->users() > 1) builders.emplace(views[i]->increments(), views[i]);
    std::vector<QuoteView*> building;
    for (auto& [increments, view] : builders) building.push_back(view);
    const size_t first = filters.size(), second = first + signs.size(), all = second + building.size();
    m_spread(all, [&](size_t k) {
        if (k < first) {
            filters[k]->follow();
        } else if (k < second) {
            QuoteBase::SortedChanges& sorted = base.m_sortedChanges.find(signs[k - first]->keysSign())->second;
            if (sorted.sync != base.m_syncs) {
                sorted.sync = base.m_syncs;
                signs[k - first]->sortChanged(&sorted.rows);
            }
        } else {
            building[k - second]->buildIncrements();
        }
    });
    // The largest orders first, so that no thread is left with one long task at the end of a wave.
    std::sort(m_groups.begin(), m_groups.end(),
              [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
}

bool ViewWaves::step(size_t orders, const std::function<void(size_t)>& update) {
    const size_t from = m_next, left = m_groups.size() - from;
    const size_t to = from + std::min(left, std::max<size_t>(orders, 1));
    m_spread(to - from, [&](size_t k) {
        m_groups[from + k].first->follow();
        for (size_t i : m_groups[from + k].second) update(i);
    });
    m_next = to;
    if (m_next < m_groups.size()) return false;
    for (auto& [order, members] : m_here)
        for (size_t i : members) update(i);
    m_here.clear();
    return true;
}

void QuoteBase::keep(QuoteFieldMask fields, QuoteFieldMask sorted) {
    QuoteFieldMask statics = 0;
    for (size_t f = 0; f < m_fieldCount; ++f)
        if (m_static[f]) statics |= QuoteFieldMask{1} << f;
    const QuoteFieldMask added = fields & ~m_kept & ~statics;
    // The numbers of a field an order newly sorts by are read from the quotes as the last sync left them
    // (the records keep their bytes; m_quotes is that sync's).
    const QuoteFieldMask numbered = sorted & ~m_sorted & ~statics;
    if (!added && !numbered) return;
    WriteLock lock(*this);
    m_sorted |= numbered;
    for (uint32_t r = 0; numbered && r < m_rows; ++r)
        for (QuoteFieldMask left = numbered; left; left &= left - 1) noteNumber(r, std::countr_zero(left));
    if (!added) return;
    m_kept |= added;
    // No view reads them yet: they are brought up to date without counting as changes.
    for (uint32_t r = 0; r < m_rows; ++r) {
        encode(r, added);
        settle(r, added);
    }
}

std::string_view QuoteBase::text(uint32_t row, int f) const {
    const int slot = m_textSlot[static_cast<size_t>(f)];
    return slot < 0 ? std::string_view()
                    : std::string_view(m_texts[row * m_textSlots + static_cast<size_t>(slot)]);
}

void QuoteBase::noteNumber(uint32_t row, int f) {
    const size_t at = cell(row, f);
    QuoteNumber n{};
    if (m_plainNumber[static_cast<size_t>(f)] && QuoteCellNumber(m_quotes[row], f, &n)) {
        m_kind[at] = n.empty ? kEmpty : kNumber;
        m_number[at] = n.empty ? 0 : n.real;
        return;
    }
    const MarketValue v = QuoteCellValue((*m_securities)[row], m_quotes[row], m_store, f);
    if (std::holds_alternative<std::string>(v)) {
        m_kind[at] = kText;
    } else if (std::holds_alternative<std::monostate>(v)) {
        m_kind[at] = kEmpty;
    } else {
        m_kind[at] = kNumber;
        m_number[at] = std::holds_alternative<double>(v) ? std::get<double>(v)
                                                         : static_cast<double>(std::get<int64_t>(v));
    }
}

QuoteFieldMask QuoteBase::encode(uint32_t row, QuoteFieldMask fields) {
    uint8_t* held = m_records.data() + row * m_recordSize;
    const Security& security = (*m_securities)[row];
    const Quote& quote = m_quotes[row];
    QuoteFieldMask mask = 0;
    // A number's bytes as EncodeMarketCell lays them out, for numbers of up to 8 bytes.
    auto numberBits = [](int t, int32_t width, const QuoteNumber& n) {
        return NumberBits(NumberFormOf(t, width), n);
    };
    // The fields a tick moves are numbers of the quote alone: read as such, all at once, no value built
    // for them.
    QuoteNumber numbers[64];
    uint8_t numberMarks[64];
    const QuoteFieldMask plainFields =
        QuoteCellNumbersMarks(quote, fields & m_plainMask, numbers, numberMarks);
    // The plain numbers first, from their plan: a plain number is never wide.
    for (QuoteFieldMask left = plainFields; left; left &= left - 1) {
        const auto f = static_cast<size_t>(std::countr_zero(left));
        const QuoteNumber& n = numbers[f];
        const NumberCell& plan = m_numberCells[f];
        uint64_t bits = 0;
        uint8_t flag = tables::kFlagEmptyMask;
        if (!n.empty) {
            bits = NumberBits(static_cast<NumberForm>(plan.form), n);
            flag = static_cast<uint8_t>(plan.precision | numberMarks[f]);
        }
        uint8_t bytes[8];
        std::memcpy(bytes, &bits, 8);
        uint8_t* heldBytes = held + plan.offset;
        if (tables::SameFieldBytes(bytes, heldBytes, plan.width) && flag == held[plan.flagOffset]) continue;
        mask |= QuoteFieldMask{1} << f;
        tables::CopyFieldBytes(heldBytes, bytes, plan.width);
        held[plan.flagOffset] = flag;
        if (!((m_sorted >> f) & 1u)) continue;
        const size_t at = cell(row, static_cast<uint32_t>(f));
        m_kind[at] = n.empty ? kEmpty : kNumber;
        if (!n.empty) m_number[at] = n.real;
    }
    for (QuoteFieldMask left = fields & ~plainFields; left; left &= left - 1) {
        const auto f = static_cast<size_t>(std::countr_zero(left));
        if (f >= m_fieldCount) break;
        const tables::TableFieldBaseInfo& info = m_fields[f];
        const int t = tables::FieldTypeCode(info.type);
        QuoteNumber n{};
        // Any other cell through its value.
        const MarketValue v = QuoteCellValue(security, quote, m_store, static_cast<int>(f));
        if (!std::holds_alternative<std::string>(v)) {
            n.empty = std::holds_alternative<std::monostate>(v);
            n.whole = std::holds_alternative<int64_t>(v);
            n.integer = n.whole ? std::get<int64_t>(v) : 0;
            n.real = n.whole ? static_cast<double>(n.integer) : n.empty ? 0 : std::get<double>(v);
        }
        const bool text = std::holds_alternative<std::string>(v);
        // The cell's bytes and flag as EncodeMarketCell lays them out; numbers of up to 8 bytes directly.
        uint8_t* cellBytes = m_scratch.data();
        uint8_t flag;
        const bool number = !text && info.width <= 8 && t != tables::kFieldText && t != tables::kFieldCCode &&
                            t != tables::kFieldChar;
        if (number) {
            uint64_t bits = 0;
            flag = tables::kFlagEmptyMask;
            if (!n.empty) {
                flag = static_cast<uint8_t>((m_precisionCode[f] << 4) |
                                            QuoteCellMarks(quote, static_cast<int>(f)));
                bits = numberBits(t, info.width, n);
            }
            std::memcpy(cellBytes, &bits, 8);
        } else {
            // The cell alone, laid out as its own record: its bytes, then its flag.
            tables::TableFieldBaseInfo alone = info;
            alone.offset = 0;
            alone.flag_offset = static_cast<uint32_t>(info.width);
            std::memset(cellBytes, 0, static_cast<size_t>(info.width) + 1);
            EncodeMarketCell(cellBytes, alone, m_def->fields[f].precision, v,
                             QuoteCellMarks(quote, static_cast<int>(f)));
            flag = cellBytes[info.width];
        }
        uint8_t* heldBytes = cellAt(row, static_cast<int>(f), false);
        if (tables::SameFieldBytes(cellBytes, heldBytes, info.width) && flag == held[info.flag_offset])
            continue;
        mask |= QuoteFieldMask{1} << f;
        tables::CopyFieldBytes(heldBytes, cellBytes, info.width);
        held[info.flag_offset] = flag;
        // Numbers and kinds are read by orders alone: kept for the fields they sort by (and the texts).
        if (!((m_sorted >> f) & 1u) && !m_static[f]) continue;
        const size_t at = cell(row, static_cast<uint32_t>(f));
        if (text) {
            m_kind[at] = kText;
            if (m_textSlot[f] >= 0)
                m_texts[row * m_textSlots + static_cast<size_t>(m_textSlot[f])] = std::get<std::string>(v);
        } else if (n.empty) {
            m_kind[at] = kEmpty;
        } else {
            m_kind[at] = kNumber;
            m_number[at] = n.real;
        }
    }
    return mask;
}

QuoteBase::Increments* QuoteBase::holdIncrements(const std::vector<int>& projection) {
    std::unique_ptr<Increments>& held = m_increments[projection];
    if (!held) held.reset(new Increments(m_rows));
    ++held->m_users;
    return held.get();
}

void QuoteBase::releaseIncrements(const std::vector<int>& projection) {
    auto it = m_increments.find(projection);
    if (it != m_increments.end() && --it->second->m_users == 0) m_increments.erase(it);
}

void QuoteBase::noteMoved(uint64_t before, uint64_t after, const std::vector<uint32_t>& rows,
                          const std::vector<uint32_t>* members) {
    if (!m_pendingKnown) return;
    if (before != m_pendingTo) {
        m_pendingKnown = false;
        return;
    }
    if (members && members->size() != rows.size()) members = nullptr;
    for (size_t i = 0; i < rows.size(); ++i) {
        const uint32_t r = rows[i];
        if (r >= m_rows) continue;
        uint32_t& pending = m_pendingMembers[r];
        if (!pending) m_pending.push_back(r);
        pending |= kPending | (members ? (*members)[i] & ~(kPending | kCompare) : kCompare);
    }
    m_pendingTo = after;
}

QuoteBase::WriteLock::WriteLock(const QuoteBase& base) : m_base(base) {
    // Readers let a waiting writer in first: a tick is not held back by a stream of first answers.
    m_base.m_writerWaiting.store(true);
    m_base.m_recordsLock.lock();
    m_base.m_writerWaiting.store(false);
}

QuoteBase::WriteLock::~WriteLock() {
    m_base.m_recordsLock.unlock();
}

std::shared_lock<std::shared_mutex> QuoteBase::readLock() const {
    while (m_writerWaiting.load()) std::this_thread::yield();
    return std::shared_lock<std::shared_mutex>(m_recordsLock);
}

void QuoteBase::sync() {
    WriteLock lock(*this);
    // A row's bytes before a sync are read only when that sync changed it: the fields of its last change
    // become what they are now when it changes again, while its lines are fetched anyway.
    for (uint32_t r : m_changed) m_mask[r] = 0;
    m_changed.clear();
    m_store.readQuotes([&](const std::vector<Quote>& quotes, uint64_t version) {
        if (version == m_version) return;
        // `told`: the members that changed, else kCompare.
        auto visit = [&](uint32_t r, uint32_t told) {
            if (r >= quotes.size()) return;
            const uint32_t inputs = told & kCompare ? QuoteInputsChanged(quotes[r], m_quotes[r]) : told;
            if (!inputs) return;
            m_quotes[r] = quotes[r];
            if (m_unsettled[r]) {
                // Every field a trade moves, and its flag, lies in the row's first m_hotBytes: one copy
                // brings them all up (the lines are fetched already); the rare others go one by one.
                const size_t at = size_t{r} * m_recordSize;
                std::memcpy(m_before.data() + at, m_records.data() + at, m_hotBytes);
                if (const QuoteFieldMask rest = m_unsettled[r] & ~m_hotMask) settle(r, rest);
                m_unsettled[r] = 0;
            }
            // Only the cells made of members that changed can change.
            QuoteFieldMask fields = 0;
            for (uint32_t in = inputs; in; in &= in - 1) fields |= m_fieldsOf[std::countr_zero(in)];
            if (const QuoteFieldMask mask = encode(r, fields & m_kept)) {
                m_mask[r] = mask;
                m_unsettled[r] = mask;
                m_changed.push_back(r);
            }
        };
        if (m_pendingKnown && m_pendingTo == version) {
            // The rows lie apart in memory: the next few are asked for while one is encoded.
            constexpr size_t kAhead = 8;
            for (size_t i = 0; i < m_pending.size(); ++i) {
                if (i + kAhead < m_pending.size()) prefetchRow(m_pending[i + kAhead], quotes);
                visit(m_pending[i], m_pendingMembers[m_pending[i]] & ~kPending);
            }
        } else {
            for (uint32_t r = 0; r < m_rows; ++r) visit(r, kCompare);
        }
        m_version = version;
    });
    // The moves told come in row order from the simulator: sorted already, as a rule.
    if (!std::is_sorted(m_changed.begin(), m_changed.end())) std::sort(m_changed.begin(), m_changed.end());
    // Each kept order follows once, however many views show it, when one of them is next read: a tick
    // is not one long stop of the loop, and an order nobody reads costs nothing.
    if (!m_changed.empty()) ++m_syncs;
    m_masksOf = m_changed.empty() ? 0 : m_syncs;
    for (uint32_t r : m_pending) m_pendingMembers[r] = 0;
    m_pending.clear();
    m_pendingKnown = true;
    m_pendingTo = m_version;
}

// ---- RowOrder ----

void RowOrder::assign(std::vector<uint32_t>& rows) {
    for (uint32_t r : m_rows) m_rank[r] = kNone;
    m_rows.swap(rows);
    for (size_t i = 0; i < m_rows.size(); ++i) m_rank[m_rows[i]] = static_cast<uint32_t>(i);
}

// ---- QuoteFilter ----

QuoteFilter::QuoteFilter(QuoteBase& base, const QuotePlan& plan)
    : m_base(base), m_filter(plan.filter), m_verdict(base.size(), kOutside), m_sync(base.syncCount()) {
    for (int f : plan.filterFields) m_fields |= QuoteFieldMask{1} << f;
    base.keep(m_fields);
    if (plan.allRows)
        std::fill(m_verdict.begin(), m_verdict.end(), kFails);
    else
        for (int r : plan.sourceRows) m_verdict[static_cast<uint32_t>(r)] = kFails;
    evaluateAll();
}

void QuoteFilter::evaluateAll() {
    for (uint32_t r = 0; r < m_base.size(); ++r)
        if (m_verdict[r] != kOutside)
            m_verdict[r] = m_filter(m_base.security(r), m_base.quote(r)) ? kPasses : kFails;
}

void QuoteFilter::follow() {
    const uint64_t now = m_base.syncCount();
    if (m_sync == now) return;
    if (m_sync + 1 != now) {
        // The rows the syncs it missed changed are gone.
        m_sync = now;
        evaluateAll();
        return;
    }
    m_sync = now;
    for (uint32_t r : m_base.changed())
        if (m_verdict[r] != kOutside && (m_base.changedFields(r) & m_fields))
            m_verdict[r] = m_filter(m_base.security(r), m_base.quote(r)) ? kPasses : kFails;
}

// ---- QuoteOrder ----

namespace {
std::atomic<uint64_t> g_orderIds{1};
}  // namespace

QuoteOrder::QuoteOrder(QuoteBase& base, const QuotePlan& plan, const QuoteOrder* like)
    : m_base(base),
      m_filter(base.holdFilter(plan)),
      m_keys(plan.order),
      m_allRows(plan.allRows),
      m_sourceRows(plan.sourceRows),
      m_order(base.size()),
      m_sync(base.syncCount()),
      m_previous(base.syncCount()),
      m_id(g_orderIds.fetch_add(1)) {
    for (const auto& [f, desc] : m_keys) m_orderMask |= QuoteFieldMask{1} << f;
    for (int f : plan.filterFields) m_filterMask |= QuoteFieldMask{1} << f;
    base.keep(m_orderMask | m_filterMask, m_orderMask);
    if (!m_keys.empty()) {
        m_first = base.numbers(m_keys.front().first);
        m_firstKind = base.kinds(m_keys.front().first);
    }
    if (!m_allRows) {
        m_sourcePos.assign(base.size(), RowOrder::kNone);
        for (size_t i = 0; i < m_sourceRows.size(); ++i)
            m_sourcePos[static_cast<uint32_t>(m_sourceRows[i])] = static_cast<uint32_t>(i);
    }
    m_order.assign(like ? sortLike(*like) : sortAfresh());
    m_oldTotal = m_order.size();
    for (const auto& [f, desc] : m_keys) m_keysSign += std::to_string(f) + (desc ? "d," : "a,");
    m_keysSign += m_allRows ? "*" : ":";
    if (!m_allRows)
        for (int r : m_sourceRows) m_keysSign += std::to_string(r) + ",";
}

QuoteOrder::~QuoteOrder() {
    if (m_filter) m_base.releaseFilter(m_filter);
}

void QuoteOrder::sortChanged(std::vector<uint32_t>* rows) const {
    rows->clear();
    for (uint32_t r : m_base.changed())
        if (inSource(r)) rows->push_back(r);
    if (m_keys.empty()) {
        // In source order: the base lists its changed rows by row number.
        if (!m_allRows)
            std::sort(rows->begin(), rows->end(),
                      [this](uint32_t a, uint32_t b) { return sourcePosition(a) < sourcePosition(b); });
        return;
    }
    // The first key side by side with its rows (as sortAfresh), read from the base: other orders of these
    // keys read the list too, and their own copies of the key differ for rows they do not hold.
    sortKeyed(rows);
}

void QuoteOrder::sortKeyed(std::vector<uint32_t>* rows) const {
    const auto [field, desc] = m_keys.front();
    struct Keyed {
        double number;
        uint8_t kind;
        uint32_t row;
    };
    thread_local std::vector<Keyed> keyed;
    keyed.clear();
    for (uint32_t r : *rows) keyed.push_back({m_base.number(r, field), m_base.kind(r, field), r});
    auto first = [desc = desc](const Keyed& a, const Keyed& b) {
        if ((a.kind == QuoteBase::kEmpty) != (b.kind == QuoteBase::kEmpty))
            return b.kind == QuoteBase::kEmpty ? -1 : 1;
        if (a.kind != QuoteBase::kNumber || b.kind != QuoteBase::kNumber) return 0;
        if (a.number == b.number) return 0;
        return (a.number < b.number) != desc ? -1 : 1;
    };
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        const int c = first(a, b);
        return c != 0 ? c < 0 : lessFrom(0, a.row, b.row);
    });
    for (size_t i = 0; i < keyed.size(); ++i) (*rows)[i] = keyed[i].row;
}

bool QuoteOrder::sameKeys(const QuotePlan& plan) const {
    return plan.order == m_keys && plan.allRows == m_allRows &&
           (m_allRows || plan.sourceRows == m_sourceRows);
}

std::vector<uint32_t> QuoteOrder::sortLike(const QuoteOrder& like) const {
    // The rows of `like` that pass this filter are in order already; the others that pass are sorted
    // and merged in. Both orders place rows alike, so the result is what sortAfresh gives.
    std::vector<uint32_t> kept, extra, rows;
    kept.reserve(like.size());
    like.forEach(0, like.size(), [&](uint32_t row, size_t) {
        if (passes(row)) kept.push_back(row);
    });
    auto consider = [&](uint32_t row) {
        if (!like.contains(row) && passes(row)) extra.push_back(row);
    };
    if (m_allRows)
        for (uint32_t r = 0; r < m_base.size(); ++r) consider(r);
    else
        for (int r : m_sourceRows) consider(static_cast<uint32_t>(r));
    const auto before = [this](uint32_t a, uint32_t b) { return less(a, b); };
    std::sort(extra.begin(), extra.end(), before);
    rows.resize(kept.size() + extra.size());
    std::merge(kept.begin(), kept.end(), extra.begin(), extra.end(), rows.begin(), before);
    return rows;
}

std::vector<uint32_t> QuoteOrder::sortAfresh() const {
    const QuoteBase& base = m_base;
    std::vector<uint32_t> rows;
    rows.reserve(m_allRows ? base.size() : m_sourceRows.size());
    if (!m_allRows) {
        for (int r : m_sourceRows)
            if (passes(static_cast<uint32_t>(r))) rows.push_back(static_cast<uint32_t>(r));
    } else {
        for (uint32_t r = 0; r < base.size(); ++r)
            if (passes(r)) rows.push_back(r);
    }
    // The first key side by side with its rows, so that the sort reads it in order; rows equal in it
    // are ordered by every key.
    if (!m_keys.empty()) sortKeyed(&rows);
    return rows;
}

bool QuoteOrder::passes(uint32_t row) const {
    return !m_filter || m_filter->passes(row);
}

bool QuoteOrder::lessFrom(size_t key, uint32_t a, uint32_t b) const {
    for (size_t k = key; k < m_keys.size(); ++k) {
        const auto [f, desc] = m_keys[k];
        const QuoteBase::Kind ka = m_base.kind(a, f), kb = m_base.kind(b, f);
        const bool ea = ka == QuoteBase::kEmpty, eb = kb == QuoteBase::kEmpty;
        if (ea != eb) return eb;  // empty cells last either way
        if (ea) continue;
        int c;
        if (ka == QuoteBase::kNumber && kb == QuoteBase::kNumber) {
            const double x = m_base.number(a, f), y = m_base.number(b, f);
            c = x < y ? -1 : x > y ? 1 : 0;
        } else if (ka == QuoteBase::kText && kb == QuoteBase::kText) {
            c = platform::asciiCompareIgnoreCase(m_base.text(a, f), m_base.text(b, f));
        } else {
            c = ka < kb ? -1 : 1;  // a column holds one kind of value
        }
        if (c != 0) return desc ? c > 0 : c < 0;
    }
    return sourcePosition(a) < sourcePosition(b);
}

void QuoteOrder::follow() {
    const uint64_t now = m_base.syncCount();
    if (m_sync == now) return;
    if (m_filter) m_filter->follow();
    m_oldTotal = m_order.size();
    m_removed.clear();
    m_inserted.clear();
    if (m_sync + 1 != now) {
        // The changes of the syncs it missed are gone: sorted afresh; its views' clients start again.
        m_previous = m_sync = now;
        m_order.assign(sortAfresh());
        m_oldTotal = m_order.size();
        return;
    }
    m_previous = m_sync;
    m_sync = now;
    QuoteBase::FollowScratch& work = m_base.followScratch();
    std::vector<QuoteBase::FollowScratch::Move>& moves = work.moves;
    moves.clear();
    for (uint32_t r : m_base.changed()) {
        if (!inSource(r)) continue;
        const QuoteFieldMask mask = m_base.changedFields(r);
        const bool was = m_order.contains(r);
        const bool now = (mask & m_filterMask) ? passes(r) : was;
        if (!was && !now) continue;
        if (was != now || (mask & m_orderMask)) moves.push_back({r, was ? 0 : -1, now});
    }
    if (moves.empty()) return;
    // The rows that stayed keep their order, and the moved ones, sorted, are merged in; the order is
    // laid down anew either way (one pass over its rows).
    std::vector<uint32_t>& moving = work.moving;
    std::vector<uint32_t>& stay = work.stay;
    std::vector<uint32_t>& merged = work.merged;
    std::vector<uint32_t>& entering = work.entering;
    for (size_t i = 0; i < moves.size(); ++i) moving[moves[i].row] = static_cast<uint32_t>(i + 1);
    // Written in place (no growth checks row by row): at most every row stays.
    stay.resize(m_order.size());
    size_t stays = 0;
    m_order.forEach(0, m_order.size(), [&](uint32_t row, size_t rank) {
        if (const uint32_t k = moving[row]) {
            moves[k - 1].oldRank = static_cast<int32_t>(rank);
            m_removed.push_back(static_cast<int32_t>(rank));
        } else {
            stay[stays++] = row;
        }
    });
    stay.resize(stays);
    // The rows that enter, in order: the sync's changed rows are sorted once for every order of these
    // keys and rows (each moving row is one of them, and its first key is the base's now).
    entering.clear();
    for (uint32_t row : m_base.changedInOrder(*this))
        if (const uint32_t k = moving[row]; k && moves[k - 1].in) entering.push_back(k - 1);
    for (const auto& m : moves) moving[m.row] = 0;
    merged.resize(stay.size() + entering.size());
    size_t placed = 0, j = 0;
    for (uint32_t row : stay) {
        for (; j < entering.size() && less(moves[entering[j]].row, row); ++j) {
            m_inserted.emplace_back(static_cast<uint32_t>(placed), moves[entering[j]].oldRank);
            merged[placed++] = moves[entering[j]].row;
        }
        merged[placed++] = row;
    }
    for (; j < entering.size(); ++j) {
        m_inserted.emplace_back(static_cast<uint32_t>(placed), moves[entering[j]].oldRank);
        merged[placed++] = moves[entering[j]].row;
    }
    m_order.assign(merged);
}

void QuoteOrder::WindowOf(const QuotePlan& plan, size_t total, size_t* first, size_t* count) {
    const auto n = static_cast<int64_t>(total);
    int64_t lo = 0, hi = n - 1;
    if (plan.hasWindow && n > 0) {
        auto at = [&](int64_t k) { return k > 0 ? k - 1 : k < 0 ? n + k : 0; };
        lo = std::max<int64_t>(std::min(at(plan.windowFirst), at(plan.windowLast)), 0);
        hi = std::min<int64_t>(std::max(at(plan.windowFirst), at(plan.windowLast)), n - 1);
    }
    *first = static_cast<size_t>(lo);
    *count = n > 0 && hi >= lo ? static_cast<size_t>(hi - lo + 1) : 0;
}

const QuoteOrder::Window& QuoteOrder::window(const QuotePlan& plan) {
    // The windows this thread built last, their buffers kept from order to order: the views of an
    // order are read one after another on one thread, so an order keeps no window of its own.
    constexpr size_t kKept = 4;
    thread_local Window kept[kKept];
    thread_local size_t next = 0;
    auto sameWindow = [&](const Window& w) {
        return w.order == m_id && w.sync == m_sync && w.hasWindow == plan.hasWindow &&
               (!w.hasWindow || (w.windowFirst == plan.windowFirst && w.windowLast == plan.windowLast));
    };
    for (Window& w : kept)
        if (sameWindow(w)) return w;
    Window& w = kept[next];
    next = (next + 1) % kKept;
    w.order = m_id;
    w.hasWindow = plan.hasWindow;
    w.windowFirst = plan.windowFirst;
    w.windowLast = plan.windowLast;
    w.sync = m_sync;
    size_t oldFirst = 0, oldCount = 0;
    WindowOf(plan, m_oldTotal, &oldFirst, &oldCount);
    WindowOf(plan, m_order.size(), &w.first, &w.count);
    w.rowAt = m_order.at(w.first);
    w.runs.clear();
    w.marks.clear();
    // Scratch of every window: a window keeps only its marks, not a slot per row of its own, and the
    // slots are not cleared sync after sync.
    thread_local std::vector<Window::Mark> everyRow;
    thread_local std::vector<int64_t> oldIndex;
    if (m_inserted.empty() && m_removed.empty() && m_oldTotal == m_order.size()) {
        // No row left or took a place: every row of the window is where it was, and only the rows
        // that changed are marked (no place is worked out).
        w.samePlaces = true;
        // Every row is written as a mark and only a changed one kept: which rows changed is a coin toss
        // for the processor, row by row.
        if (everyRow.size() < w.count) everyRow.resize(w.count);
        size_t kept = 0;
        for (size_t p = 0; p < w.count;) {
            const size_t q = std::min(w.count, p + 2048);
            Window::Run run{p, q, false, kept, kept};
            for (size_t k = p; k < q; ++k) {
                const uint32_t row = w.rowAt[k];
                const QuoteFieldMask fields = m_base.changedFields(row);
                everyRow[kept] = {static_cast<uint32_t>(k - p), row, 0, fields};
                kept += fields != 0;
            }
            run.marksEnd = kept;
            w.runs.push_back(run);
            p = q;
        }
        w.marks.assign(everyRow.begin(), everyRow.begin() + static_cast<std::ptrdiff_t>(kept));
        return w;
    }
    if (oldIndex.size() < w.count) oldIndex.resize(w.count);
    // Where each row of the new window was in the old one: a row that did not move keeps its order
    // among the others, so the k-th of them in the new order is the k-th old rank no moved row left.
    size_t in = static_cast<size_t>(
        std::lower_bound(m_inserted.begin(), m_inserted.end(),
                         std::pair<uint32_t, int32_t>(static_cast<uint32_t>(w.first), INT32_MIN)) -
        m_inserted.begin());
    size_t out = 0;
    const auto oldBegin = static_cast<int64_t>(oldFirst), oldEnd = static_cast<int64_t>(oldFirst + oldCount);
    bool same = w.count == oldCount;
    m_order.forEach(w.first, w.first + w.count, [&](uint32_t row, size_t rank) {
        int64_t o;
        if (in < m_inserted.size() && m_inserted[in].first == static_cast<uint32_t>(rank)) {
            o = m_inserted[in++].second;
        } else {
            const auto j = static_cast<int64_t>(rank - in);
            while (out < m_removed.size() && m_removed[out] <= j + static_cast<int64_t>(out)) ++out;
            o = j + static_cast<int64_t>(out);
        }
        const size_t p = rank - w.first;
        (void)row;
        oldIndex[p] = o >= oldBegin && o < oldEnd ? o - oldBegin : -1;
        same = same && oldIndex[p] == static_cast<int64_t>(p);
    });
    w.samePlaces = same;
    // The runs as updates send them, with the rows of each held run that moved or changed.
    for (size_t p = 0; p < w.count;) {
        Window::Run run{p, p, oldIndex[p] < 0, w.marks.size(), w.marks.size()};
        size_t q = p;
        if (run.fresh) {
            while (q < w.count && oldIndex[q] < 0 && q - p < 4096) ++q;
        } else {
            while (q < w.count && oldIndex[q] >= 0 && q - p < 2048) ++q;
            int64_t d = 0;
            for (size_t k = p; k < q; ++k) {
                const int64_t o = oldIndex[k];
                const auto at = static_cast<int64_t>(k);
                const uint32_t row = w.rowAt[k];
                const bool moved = o != at + d;
                const QuoteFieldMask fields = m_base.changedFields(row);
                if (!moved && !fields) continue;
                w.marks.push_back({static_cast<uint32_t>(k - p), row,
                                   moved ? static_cast<int32_t>(o - (at + d)) : 0,
                                   fields | (moved ? Window::kMoved : 0)});
                if (moved) d = o - at;
            }
        }
        run.to = q;
        run.marksEnd = w.marks.size();
        w.runs.push_back(run);
        p = q;
    }
    return w;
}

// ---- QuoteView ----

QuoteView::QuoteView(QuoteBase& base, QuotePlan plan)
    : m_base(base),
      m_plan(std::move(plan)),
      m_table(TableOf(m_plan)),
      m_order(base.holdOrder(m_plan)),
      m_sync(m_order->sync()),
      m_increments(base.holdIncrements(m_plan.projection)) {
    // Simulated prices move off the display precision; the client keeps them as they are.
    m_encoding.codec_options = tables::kCodecExactPrices;
    for (int f : m_plan.projection) {
        m_projMask |= QuoteFieldMask{1} << f;
        m_source.push_back(base.field(f));
    }
    m_repeats = static_cast<size_t>(std::popcount(m_projMask)) != m_plan.projection.size();
    for (size_t i = 0; i < m_plan.projection.size() && i < 64; ++i)
        m_viewBitsOf[m_plan.projection[i]] |= uint64_t{1} << i;
    m_encoder =
        std::make_unique<tables::RecordEncoder>(&m_table.des(), m_encoding.codec_options, m_source.data());
    base.keep(m_projMask);
    m_total = m_order->size();
    QuoteOrder::WindowOf(m_plan, m_total, &m_first, &m_count);
}

QuoteView::~QuoteView() {
    m_base.releaseIncrements(m_plan.projection);
    m_base.releaseOrder(m_order);
}

uint64_t QuoteView::viewFields(QuoteFieldMask baseFields) const {
    if (m_plan.projection.size() > 64) return ~uint64_t{0};
    // By the few base fields that changed, not by every result field.
    uint64_t out = 0;
    for (QuoteFieldMask left = baseFields & m_projMask; left; left &= left - 1)
        out |= m_viewBitsOf[std::countr_zero(left)];
    return out;
}

const uint8_t* QuoteView::project(uint32_t row, bool before, uint8_t* to) const {
    const uint8_t* from = before ? m_base.previous(row) : m_base.record(row);
    for (size_t i = 0; i < m_plan.projection.size(); ++i) {
        const tables::TableFieldBaseInfo& b = m_base.field(m_plan.projection[i]);
        const tables::TableFieldBaseInfo& p = m_table.field(static_cast<int>(i));
        tables::CopyFieldBytes(to + p.offset, m_base.cellBytes(row, m_plan.projection[i], before), p.width);
        to[p.flag_offset] = from[b.flag_offset];
    }
    return to;
}

void QuoteView::appendHead(tables::AnswerBytes* out, bool full, size_t total, size_t first,
                           size_t count) const {
    // Numbers travel as deltas to what the client holds: to nothing in a first answer.
    struct Window {
        int64_t window = 0, total = 0, begin = 0, end = 0;
    };
    auto windowAt = [](size_t t, size_t f, size_t c) {
        Window w;
        w.window = static_cast<int64_t>(c);
        w.total = static_cast<int64_t>(t);
        w.begin = static_cast<int64_t>(f) + 1;
        w.end = w.begin + w.window - 1;
        return w;
    };
    const Window now = windowAt(total, first, count);
    const Window was = full ? Window{} : windowAt(m_total, m_first, m_count);
    tables::AnswerHeadItems h;
    if (now.window != was.window) h.window_records = Delta(now.window, was.window);
    if (now.total != was.total) h.total_records = Delta(now.total, was.total);
    if (now.begin != was.begin) h.begin_row = Delta(now.begin, was.begin);
    if (now.end != was.end) h.end_row = Delta(now.end, was.end);
    if (full) {
        tables::AnswerBytes meta;
        const tables::RecordDesInfo& des = m_table.des();
        tables::AppendMetaBlock(&meta, m_table.name(), m_table.table_kind(), m_table.all_fields().data(),
                        static_cast<int>(m_table.all_fields().size()), static_cast<uint32_t>(des.flag_offset),
                        static_cast<uint32_t>(des.flag_size), false);
        h.meta_length = static_cast<uint32_t>(meta.size());
        // A first answer states the key switch and the price encoding.
        h.fixed_key = std::string();
        h.exact_prices = true;
        tables::AppendAnswerHead(out, h);
        out->insert(out->end(), meta.begin(), meta.end());
        return;
    }
    tables::AppendAnswerHead(out, h);
}

void QuoteView::appendNewRows(tables::AnswerBytes* out, const uint32_t* rows, size_t count) {
    QuoteBase::Scratch& work = QuoteBase::scratch();
    if (m_encoder->valid()) {
        work.records.resize(count);
        for (size_t i = 0; i < count; ++i) work.records[i] = m_base.record(rows[i]);
        tables::AppendRecordBatch(out, *m_encoder, work.records.data(), static_cast<uint32_t>(count));
        return;
    }
    const size_t size = static_cast<size_t>(m_table.record_size());
    // Every byte of a projected record is written: the buffer only grows.
    if (work.rows.size() < count * size) work.rows.resize(count * size);
    for (size_t i = 0; i < count; ++i) project(rows[i], false, work.rows.data() + i * size);
    tables::AppendRecordBatch(out, m_table.des(), work.rows.data(), static_cast<uint32_t>(count),
                              m_encoding);
}

void QuoteView::beginFull(tables::AnswerBytes* out, std::vector<uint32_t>* rows, bool reserve) {
    m_order->follow();
    out->clear();
    // Room for the whole answer at once: a body grown by doubling is copied over and over, each time
    // into memory not yet touched.
    const double cells = static_cast<double>(m_count * m_plan.projection.size());
    if (reserve) out->reserve(4096 + static_cast<size_t>(cells * QuoteBase::scratch().fullBytesPerCell * 1.25));
    out->push_back(tables::ID_TB_MSG_INIT_META);
    appendHead(out, true, m_total, m_first, m_count);
    rows->clear();
    rows->reserve(m_count);
    m_order->forEach(m_first, m_first + m_count, [&](uint32_t row, size_t) { rows->push_back(row); });
}

void QuoteView::full(tables::AnswerBytes* out) {
    QuoteBase::Scratch& work = QuoteBase::scratch();
    beginFull(out, &work.rowAt, true);
    for (size_t at = 0; at < work.rowAt.size(); at += 4096)
        appendNewRows(out, work.rowAt.data() + at, std::min<size_t>(4096, work.rowAt.size() - at));
    const double cells = static_cast<double>(m_count * m_plan.projection.size());
    if (cells >= 1000) work.fullBytesPerCell = static_cast<double>(out->size()) / cells;
}

bool QuoteView::takeFirst(First* first) {
    if (!m_encoder->valid()) return false;
    // The head only: the thread that encodes the rows appends them in a block of its own.
    beginFull(&first->bytes, &first->rows, false);
    first->sync = m_base.syncCount();
    first->block = FirstBlock(first->rows.size());
    return true;
}

bool QuoteView::encodeFirstBlock(const First& first, size_t b, tables::AnswerBytes* out,
                                 std::vector<const uint8_t*>& records, size_t perRow) const {
    // The base is read a block of rows at a time: a sync waits for one block, not for a whole answer
    // (the loop thread stops while it waits).
    const size_t at = b * first.block;
    const size_t count = std::min<size_t>(first.block, first.rows.size() - at);
    // Room for the worst case at once, before the base is locked: a block grown step by step is copied
    // over several times (into fresh memory on a helper, whose block is new for every answer). With
    // the bytes of a row known, room for every row still to come, so that the block grows once.
    const size_t room = perRow ? out->size() + (first.rows.size() - at) *
                                                   std::min(perRow + perRow / 2 + 16, m_encoder->Bound()) + 64
                               : out->size() + count * m_encoder->Bound() + 64;
    if (out->capacity() < room) out->reserve(std::max(room, 2 * out->capacity()));
    records.resize(count);
    const std::shared_lock<std::shared_mutex> lock = m_base.readLock();
    const uint64_t now = m_base.syncCount();
    // One sync since the rows were taken: the rows it changed are read as they were before it, so a
    // first answer that waited through a tick is still the table it was taken as.
    const bool behind = now != first.sync;
    if (behind && (now != first.sync + 1 || m_base.changesOfSync() != now)) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t row = first.rows[at + i];
        records[i] = behind && m_base.changedFields(row) ? m_base.previous(row) : m_base.record(row);
    }
    tables::AppendRecordBatch(out, *m_encoder, records.data(), static_cast<uint32_t>(count));
    return true;
}

bool QuoteView::encodeFirst(First* first) const {
    const size_t blocks = (first->rows.size() + first->block - 1) / first->block;
    std::vector<const uint8_t*> records;
    if (blocks < 2 || !first->spread) {
        for (size_t b = 0; b < blocks; ++b)
            if (!encodeFirstBlock(*first, b, &first->bytes, records)) return false;
        return true;
    }
    // Blocks are independent (each starts against zeros): helpers and this thread take them in turn.
    struct Shared {
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        std::vector<tables::AnswerBytes> parts;
        std::mutex mutex;
        std::condition_variable done;
        size_t finished = 0;
    };
    auto shared = std::make_shared<Shared>();
    shared->parts.resize(blocks);
    // Only claimed blocks are waited for: a helper that starts after the last was claimed finds none and
    // touches nothing of this view or answer. `inPlace` (this thread only) counts the leading blocks
    // this thread encoded straight behind the head, in order: they need no copy when the parts join.
    // On a busy machine the helpers often come late, and this thread then encodes every block there.
    // Past the first of them, the rows encoded so far tell the room the next ones take there.
    size_t inPlace = 0;
    const size_t head = first->bytes.size();
    auto work = [this, first, shared, blocks, head](size_t* inPlace) {
        std::vector<const uint8_t*> mine;
        for (size_t b; (b = shared->next.fetch_add(1)) < blocks;) {
            const bool here = inPlace && *inPlace == b;
            const size_t perRow = here && b > 0 ? (first->bytes.size() - head) / (b * first->block) : 0;
            if (!shared->failed.load(std::memory_order_relaxed) &&
                !encodeFirstBlock(*first, b, here ? &first->bytes : &shared->parts[b], mine, perRow))
                shared->failed = true;
            if (here) ++*inPlace;
            const std::lock_guard<std::mutex> lock(shared->mutex);
            if (++shared->finished == blocks) shared->done.notify_all();
        }
    };
    constexpr size_t kHelpers = 3;
    for (size_t i = 0; i < std::min(blocks - 1, kHelpers); ++i) first->spread([work] { work(nullptr); });
    work(&inPlace);
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        shared->done.wait(lock, [&] { return shared->finished == blocks; });
    }
    if (shared->failed) return false;
    size_t total = first->bytes.size();
    for (size_t b = inPlace; b < blocks; ++b) total += shared->parts[b].size();
    first->bytes.reserve(total);
    for (size_t b = inPlace; b < blocks; ++b)
        first->bytes.insert(first->bytes.end(), shared->parts[b].begin(), shared->parts[b].end());
    return true;
}

size_t QuoteView::countCells(QuoteFieldMask mask) const {
    if (!m_repeats) return CountBits(mask);
    size_t cells = 0;
    for (int f : m_plan.projection) cells += (mask >> f) & 1u;
    return cells;
}

size_t QuoteView::encodeIncrement(uint32_t row, QuoteFieldMask mask, tables::AnswerBytes* into) {
    if (m_encoder->valid()) {
        const size_t at = into->size();
        into->resize(at + m_encoder->Bound());
        // Only the fields the sync changed differ from the row before it.
        const int k = m_encoder->EncodeChanged(m_base.record(row), m_base.previous(row),
                                               viewFields(m_base.changedFields(row)), into->data() + at);
        into->resize(at + static_cast<size_t>(k));
    } else {
        QuoteBase::Scratch& work = QuoteBase::scratch();
        const size_t size = static_cast<size_t>(m_table.record_size());
        if (work.old.size() < size) work.old.resize(size);
        if (work.now.size() < size) work.now.resize(size);
        tables::AppendRecordByInc(into, m_table.des(), project(row, false, work.now.data()),
                                  project(row, true, work.old.data()), nullptr, nullptr, m_encoding);
    }
    return countCells(mask);
}

void QuoteView::buildIncrements() {
    if (!m_encoder->valid()) return;
    const uint64_t sync = m_base.syncCount();
    const std::vector<uint32_t>& changed = m_base.changed();
    for (size_t k = 0; k < changed.size(); ++k) {
        constexpr size_t kAhead = 6;
        if (k + kAhead < changed.size()) {
            m_encoder->PrefetchChanged(m_base.record(changed[k + kAhead]));
            m_encoder->PrefetchChanged(m_base.previous(changed[k + kAhead]));
        }
        const uint32_t row = changed[k];
        const QuoteFieldMask mask = m_base.changedFields(row) & m_projMask;
        if (!mask) continue;
        m_increments->get(row, sync, [&](tables::AnswerBytes* into) { return encodeIncrement(row, mask, into); });
    }
    // Settled here, so that the views of other threads only read it.
    m_increments->complete(m_base, m_projMask);
}

void QuoteView::appendRowMap(tables::AnswerBytes* out, const QuoteOrder::Window& w,
                             const QuoteOrder::Window::Run& run) {
    const size_t mark = tables::BeginBlock(out, tables::ID_SDBTB_ROW_MAP);
    const size_t n = run.to - run.from;
    PutVar(out, static_cast<uint32_t>(n));
    const size_t codes = out->size();
    const uint64_t sync = m_base.syncCount();
    QuoteBase::Scratch& work = QuoteBase::scratch();
    auto build = [&](uint32_t row, QuoteFieldMask mask) {
        return [this, row, mask](tables::AnswerBytes* into) { return encodeIncrement(row, mask, into); };
    };
    // The update's room was taken up front (update()), from what earlier updates took: the records'
    // bound is several times what they take, and a fresh block of that size comes from the system page
    // by page. Every view of this projection sends the same increment for a row, built once (by the
    // first view that sends it) with its count of cells; the others only copy it.
    out->resize(codes + (2 * n + 7) / 8);
    // The only view of its projection encodes straight into its update: no other reads the increments.
    const bool alone = m_encoder->valid() && m_increments->users() == 1;
    if (alone && work.increment.size() < m_encoder->Bound()) work.increment.resize(m_encoder->Bound());
    if (!alone) {
        // The rows sent and their bytes are taken first (each increment built by the first view that
        // sends it) and the room taken once; then they are copied into place, not inserted row by row.
        std::vector<QuoteBase::Scratch::Sent>& sent = work.sent;
        sent.clear();
        size_t bytes = 0;
        const bool building = m_encoder->valid() && !m_increments->complete(m_base, m_projMask);
        for (size_t k = run.marksBegin; k < run.marksEnd; ++k) {
            const QuoteOrder::Window::Mark& m = w.marks[k];
            // Rows come in the view's order, far apart: the entries of a few rows ahead, and the lines
            // the encoder reads of those still to build, are asked for meanwhile.
            constexpr size_t kAhead = 6;
            if (k + kAhead < run.marksEnd) {
                const QuoteOrder::Window::Mark& ahead = w.marks[k + kAhead];
                m_increments->prefetch(ahead.row);
                if (building && (ahead.fields & m_projMask) && !m_increments->built(ahead.row, sync)) {
                    m_encoder->PrefetchChanged(m_base.record(ahead.row));
                    m_encoder->PrefetchChanged(m_base.previous(ahead.row));
                }
            }
            const QuoteFieldMask mask = m.fields & m_projMask;
            const bool moved = m.fields & QuoteOrder::Window::kMoved;
            if (!moved && !mask) continue;
            const size_t i = m.at;
            const uint8_t code = static_cast<uint8_t>((moved ? 1 : 0) | (mask ? 2 : 0));
            (*out)[codes + i / 4] |= static_cast<uint8_t>(code << (6 - 2 * (i % 4)));
            QuoteBase::Scratch::Sent s{0, 0, m.shift, moved};
            if (moved) bytes += static_cast<size_t>(zsql::codec_fast::IntVarBytes(m.shift));
            if (mask) {
                const QuoteBase::Increments::Entry& e = m_increments->get(m.row, sync, build(m.row, mask));
                s.at = e.at;
                s.length = e.length;
                bytes += e.length;
                m_changedCells += e.cells;
            }
            sent.push_back(s);
        }
        const size_t at = out->size();
        out->resize(at + bytes);
        uint8_t* to = out->data() + at;
        const uint8_t* from = m_increments->bytes();
        for (const QuoteBase::Scratch::Sent& s : sent) {
            if (s.moved) to += zsql::codec_fast::PutIntVar(to, s.shift);
            CopyBytes(to, from + s.at, s.length);
            to += s.length;
        }
        tables::EndBlock(out, mark);
        return;
    }
    // The only view of its projection: each row encoded here, its lines asked for a few rows ahead.
    for (size_t k = run.marksBegin; k < run.marksEnd; ++k) {
        const QuoteOrder::Window::Mark& m = w.marks[k];
        constexpr size_t kAhead = 6;
        if (k + kAhead < run.marksEnd) {
            const uint32_t ahead = w.marks[k + kAhead].row;
            m_encoder->PrefetchChanged(m_base.record(ahead));
            m_encoder->PrefetchChanged(m_base.previous(ahead));
        }
        const QuoteFieldMask mask = m.fields & m_projMask;
        const bool moved = m.fields & QuoteOrder::Window::kMoved;
        if (!moved && !mask) continue;
        const size_t i = m.at;
        const uint8_t code = static_cast<uint8_t>((moved ? 1 : 0) | (mask ? 2 : 0));
        (*out)[codes + i / 4] |= static_cast<uint8_t>(code << (6 - 2 * (i % 4)));
        if (moved) {
            uint8_t shift[8];
            out->insert(out->end(), shift, shift + zsql::codec_fast::PutIntVar(shift, m.shift));
        }
        if (mask) {
            // Through a record's room of its own: the update is not grown and cut back per row.
            uint8_t* room = work.increment.data();
            const int k = m_encoder->EncodeChanged(m_base.record(m.row), m_base.previous(m.row),
                                                   viewFields(m_base.changedFields(m.row)), room);
            out->insert(out->end(), room, room + k);
            m_changedCells += countCells(mask);
        }
    }
    tables::EndBlock(out, mark);
}

QuoteView::Update QuoteView::update(tables::AnswerBytes* out) {
    out->clear();
    // The room of the recent updates and a quarter, not of the largest ever (KeepRoomFor).
    if (m_recentUpdate) KeepRoomFor(*out, (m_recentUpdate + m_recentUpdate / 4) / 2);
    if (m_lastUpdate && out->capacity() < m_lastUpdate + m_lastUpdate / 4)
        out->reserve(m_lastUpdate + m_lastUpdate / 4);
    m_changedCells = 0;
    QuoteOrder& order = *m_order;
    order.follow();
    if (m_sync == order.sync()) return kSame;
    if (m_sync != order.previousSync()) {
        // The changes of the syncs it missed are gone: its clients take the result as it is now.
        m_sync = order.sync();
        m_total = order.size();
        QuoteOrder::WindowOf(m_plan, m_total, &m_first, &m_count);
        return kRestart;
    }
    m_sync = order.sync();
    const QuoteOrder::Window& w = order.window(m_plan);
    const size_t total = order.size();
    // A view's first update takes the room its marks took in the views updated before it; later ones
    // take their last update's.
    if (m_lastUpdate == 0) {
        const size_t room = 64 + w.count / 2 + w.marks.size() * QuoteBase::scratch().bytesPerMark;
        if (out->capacity() < room) out->reserve(room);
    }
    // In the same places, no row moved: only the changed rows are marked.
    bool same = w.samePlaces;
    for (size_t k = 0; same && k < w.marks.size(); ++k) same = !(w.marks[k].fields & m_projMask);

    out->push_back(tables::ID_TB_MSG_UPDATE_DATA);
    appendHead(out, false, total, w.first, w.count);
    const size_t headEnd = out->size();
    if (w.count == 0) {
        if (m_count) tables::AppendClearBlock(out);
    } else {
        for (size_t r = 0; !same && r < w.runs.size(); ++r) {
            const QuoteOrder::Window::Run& run = w.runs[r];
            if (run.fresh) {
                appendNewRows(out, w.rowAt + run.from, run.to - run.from);
                m_changedCells += (run.to - run.from) * m_plan.projection.size();
            } else {
                appendRowMap(out, w, run);
            }
        }
    }
    const bool headOnly = headEnd == 1 + 4;
    const bool changed = !(headOnly && out->size() == headEnd);
    m_total = total;
    m_first = w.first;
    m_count = w.count;
    if (!changed) out->clear();
    if (changed) {
        m_lastUpdate = out->size();
        m_recentUpdate = std::max(m_lastUpdate, m_recentUpdate - m_recentUpdate / 32);
        if (!w.marks.empty())
            QuoteBase::scratch().bytesPerMark =
                std::max<size_t>(8, (out->size() + w.marks.size() - 1) / w.marks.size());
    }
    return changed ? kChanged : kSame;
}

}  // namespace dataserver
