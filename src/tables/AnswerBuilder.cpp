// AnswerBuilder (see AnswerBuilder.h): each answer built as the difference from what the client holds,
// from the pieces in AnswerPieces.cpp.
// Sections: AnswerBuilder (full, update, restart, row-map and series bodies); column tables; static answers
// (messages, no change, cache data).
#include "tables/AnswerHelpers.h"

namespace tables {

// AnswerBuilder

AnswerBuilder::AnswerBuilder() : AnswerBuilder(Options{}) {}
AnswerBuilder::AnswerBuilder(Options options) : options_(options) {}

// Makes the table the baseline of the next difference. If sharing_ owns this very table, the
// pointer is kept without a copy, so its content must not change afterwards; a table passed by
// reference is copied.
void AnswerBuilder::Hold(const AnswerTable& table) {
    held_ = sharing_ && sharing_.get() == &table ? sharing_ : std::make_shared<const AnswerTable>(table);
}

// sharing_ is set just for the length of the call, so that Hold can recognise the table by its
// address. The pointer is dereferenced and must not be null.
AnswerBytes AnswerBuilder::Full(uint16_t req_id, std::shared_ptr<const AnswerTable> table) {
    sharing_ = std::move(table);
    AnswerBytes out = Full(req_id, *sharing_);
    sharing_.reset();
    return out;
}

AnswerBytes AnswerBuilder::Update(uint16_t req_id, std::shared_ptr<const AnswerTable> table) {
    sharing_ = std::move(table);
    AnswerBytes out = Update(req_id, *sharing_);
    sharing_.reset();
    return out;
}

// Takes on the state a full answer leaves behind without building its bytes: HeadFor runs for its
// effect on window_ and the sent switches, and its result is dropped.
void AnswerBuilder::AssumeFull(std::shared_ptr<const AnswerTable> table) {
    held_columns_.reset();
    HeadFor(*table, true);
    held_ = std::move(table);
}

// With nothing held, the next Update or Restart falls back to Full and the next ColumnUpdate to
// ColumnFull.
void AnswerBuilder::Reset() {
    held_.reset();
    held_columns_.reset();
    window_ = HeldWindow{};
    exact_prices_sent_ = round_integers_sent_ = false;
}

// Collects the head values that differ from window_, then stores the table's values there. Run it
// once per answer: a second run would compare the table with itself. A full answer first puts
// window_ back to its defaults.
AnswerHeadItems AnswerBuilder::HeadFor(const AnswerTable& t, bool full) {
    if (full) {
        window_ = HeldWindow{};
        exact_prices_sent_ = round_integers_sent_ = false;
    }
    HeldWindow now;
    // The window counts fixed rows too, and end is inclusive: begin_row 100 with 2 fixed and 20
    // other rows gives window 22 and end 121. Without rows, end lies one before begin.
    now.window = int64_t{t.fixed_count()} + t.row_count();
    now.begin = t.begin_row;
    now.end = t.begin_row + now.window - 1;
    now.total = t.total_records < 0 ? now.window : t.total_records;
    now.total_cols = t.total_cols;
    now.begin_col = t.begin_col;
    now.end_col = t.end_col;
    now.content_type = t.content_type;
    now.fixed_rows = t.fixed_count();
    now.data_ver = t.data_ver;
    now.fixed_key_path = t.fixed_key_path;
    now.fixed_key = t.fixed_key;
    now.previous_key = t.previous_key;
    now.next_key = t.next_key;
    now.key_fixed = t.key_fixed;

    AnswerHeadItems h;
    const HeldWindow& was = window_;
    if (now.window != was.window) h.window_records = Delta(now.window, was.window);
    if (now.total != was.total) h.total_records = Delta(now.total, was.total);
    if (now.begin != was.begin) h.begin_row = Delta(now.begin, was.begin);
    if (now.end != was.end) h.end_row = Delta(now.end, was.end);
    if (now.content_type != was.content_type) h.content_type = Delta(now.content_type, was.content_type);
    if (now.fixed_key_path != was.fixed_key_path) h.fixed_key_path = now.fixed_key_path;
    if (now.fixed_rows != was.fixed_rows) h.fixed_rows = Delta(now.fixed_rows, was.fixed_rows);
    // A reset keeps the client's key switch, so a full answer always states it.
    const bool key_sent = full || now.fixed_key != was.fixed_key || (was.key_fixed && !now.key_fixed);
    if (key_sent) h.fixed_key = now.fixed_key;
    if (now.previous_key != was.previous_key) h.previous_key = now.previous_key;
    if (now.next_key != was.next_key) h.next_key = now.next_key;
    h.key_fixed = now.key_fixed && (key_sent || !was.key_fixed);
    if (now.total_cols != was.total_cols || now.begin_col != was.begin_col || now.end_col != was.end_col)
        h.columns =
            std::array<int32_t, 3>{Delta(now.total_cols, was.total_cols), Delta(now.begin_col, was.begin_col),
                                   Delta(now.end_col, was.end_col)};
    if (now.data_ver != was.data_ver) h.data_ver = Delta(now.data_ver, was.data_ver);
    now.dates = t.dates;
    // Example: version 7 becomes 8 and the dates change too. This answer carries the version and
    // window_ keeps the old dates; the next one, still at version 8, finds them different and
    // carries the table.
    if (!h.data_ver && !SameDates(now.dates, was.dates)) {
        AnswerDateTable table;
        table.flags = 0x20;
        // One entry can be first and last at once: a single entry with the low bit of partial set
        // gives 0x20 | 0x02 | 0x04 = 0x26.
        if (!now.dates.empty() && (now.dates.front().partial & 1)) table.flags |= 0x02;
        if (!now.dates.empty() && (now.dates.back().partial & 1)) table.flags |= 0x04;
        table.entries = now.dates;
        h.date_table = std::move(table);
    } else if (h.data_ver) {
        now.dates = was.dates;  // the date table waits for an answer that carries no data version
    }
    if ((options_.encoding.codec_options & kCodecExactPrices) && !exact_prices_sent_) h.exact_prices = true;
    if ((options_.encoding.codec_options & kCodecRoundIntegers) && !round_integers_sent_)
        h.round_integers = true;
    exact_prices_sent_ = exact_prices_sent_ || h.exact_prices;
    round_integers_sent_ = round_integers_sent_ || h.round_integers;
    // was refers to window_ itself, so this assignment has to follow the last comparison.
    window_ = now;
    return h;
}

AnswerBytes AnswerBuilder::Full(uint16_t req_id, const AnswerTable& table) {
    held_columns_.reset();
    // The field description is built ahead of the head, because the head states its length; in the
    // answer it follows the head.
    AnswerBytes meta;
    AppendMetaBlock(&meta, table.name(), table.table_kind(), table.all_fields().data(),
                    static_cast<int>(table.all_fields().size()),
                    static_cast<uint32_t>(table.des().flag_offset),
                    static_cast<uint32_t>(table.des().flag_size), table.des().has_vfields != 0);
    AnswerHeadItems head = HeadFor(table, true);
    head.meta_length = static_cast<uint32_t>(meta.size());
    held_.reset();
    AnswerBytes body;
    AppendBody(&body, table, true, false, {});
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_INIT_META);
    AppendAnswerHead(&out, head);
    PutBytes(&out, meta.data(), meta.size());
    PutBytes(&out, body.data(), body.size());
    Hold(table);
    return out;
}

namespace {
// References of the new fields to held fields of the same definition; true when the layout changed.
bool MapFields(const AnswerTable& held, const AnswerTable& now, std::vector<int16_t>* refs) {
    const auto& old_fields = held.all_fields();
    const auto& new_fields = now.all_fields();
    refs->assign(new_fields.size(), -1);
    std::vector<bool> used(old_fields.size(), false);
    // Held fields a, b, c and new fields a, c, d give refs 0, 2, -1. A held field is used once, so
    // two equal definitions pair off in order. The bound on j keeps the index within int16_t.
    for (size_t i = 0; i < new_fields.size(); ++i)
        for (size_t j = 0; j < old_fields.size() && j < 0x7FFF; ++j)
            if (!used[j] && SameFieldDefinition(new_fields[i], old_fields[j])) {
                (*refs)[i] = static_cast<int16_t>(j);
                used[j] = true;
                break;
            }
    // A list that only lost its last field has refs that all match their place, so the counts are
    // compared as well.
    if (new_fields.size() != old_fields.size()) return true;
    for (size_t i = 0; i < new_fields.size(); ++i)
        if ((*refs)[i] != static_cast<int16_t>(i)) return true;
    return false;
}
}  // namespace

AnswerBytes AnswerBuilder::Update(uint16_t req_id, const AnswerTable& table) {
    // A difference needs a held table of the same kind. ColumnFull empties held_, so going back
    // from column tables starts with a full answer.
    if (!held_ || held_->table_kind() != table.table_kind()) return Full(req_id, table);
    std::vector<int16_t> refs;
    const bool meta_changed = MapFields(*held_, table, &refs);
    AnswerBytes meta;
    if (meta_changed)
        AppendMetaChangeBlock(&meta, table.all_fields().data(), static_cast<int>(table.all_fields().size()),
                              static_cast<uint32_t>(table.des().flag_offset),
                              static_cast<uint32_t>(table.des().flag_size), table.des().has_vfields != 0,
                              refs.data());
    // HeadFor moves window_ on and marks switches as sent. The saved values are put back when the
    // answer becomes a no-change record, which carries no head.
    const HeldWindow before = window_;
    const bool exact = exact_prices_sent_, round = round_integers_sent_;
    AnswerHeadItems head = HeadFor(table, false);
    if (meta_changed) head.meta_length = static_cast<uint32_t>(meta.size());
    AnswerBytes body;
    AppendBody(&body, table, false, meta_changed, refs);
    AnswerBytes head_bytes;
    AppendAnswerHead(&head_bytes, head);
    // A head of 4 bytes counts as one without items; with no layout change and an empty body there
    // is then nothing to send.
    if (!meta_changed && body.empty() && head_bytes.size() == 4) {
        window_ = before;
        exact_prices_sent_ = exact;
        round_integers_sent_ = round;
        Hold(table);
        return NoChange(req_id);
    }
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_UPDATE_DATA);
    PutBytes(&out, head_bytes.data(), head_bytes.size());
    PutBytes(&out, meta.data(), meta.size());
    PutBytes(&out, body.data(), body.size());
    // AppendBody compares with held_, so the new table may replace it only once the body is built.
    Hold(table);
    return out;
}

// Sends the rows afresh but builds on the client's other state: the head is a difference, and a
// changed layout refers to held fields by index. Without a held table of the same kind, or if it
// has no fields to refer to, the answer is a full one.
AnswerBytes AnswerBuilder::Restart(uint16_t req_id, const AnswerTable& table) {
    if (!held_ || held_->table_kind() != table.table_kind() || held_->field_count() == 0)
        return Full(req_id, table);
    std::vector<int16_t> refs;
    const bool meta_changed = MapFields(*held_, table, &refs);
    AnswerBytes meta;
    if (meta_changed)
        AppendMetaChangeBlock(&meta, table.all_fields().data(), static_cast<int>(table.all_fields().size()),
                              static_cast<uint32_t>(table.des().flag_offset),
                              static_cast<uint32_t>(table.des().flag_size), table.des().has_vfields != 0,
                              refs.data());
    AnswerHeadItems head = HeadFor(table, false);
    if (meta_changed) head.meta_length = static_cast<uint32_t>(meta.size());
    AnswerBytes body;
    AppendBody(&body, table, true, meta_changed, refs);
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_INIT_DATA);
    AppendAnswerHead(&out, head);
    PutBytes(&out, meta.data(), meta.size());
    PutBytes(&out, body.data(), body.size());
    Hold(table);
    return out;
}

// Appends what follows the head and the field description: fixed rows, descriptor lists, binaries,
// then rows. Parts the client already holds are left out, and Update takes an empty body as a sign
// that no data changed.
void AnswerBuilder::AppendBody(AnswerBytes* out, const AnswerTable& t, bool restart, bool meta_changed,
                               const std::vector<int16_t>& map) {
    const AnswerEncoding& enc = options_.encoding;
    const RecordDesInfo& des = t.des();
    const AnswerTable* held = restart ? nullptr : held_.get();
    const size_t size = static_cast<size_t>(t.record_size());

    // Fixed rows.
    bool fixed_same = held && !meta_changed && held->fixed_count() == t.fixed_count();
    for (uint32_t i = 0; fixed_same && i < t.fixed_count(); ++i)
        fixed_same = RecordsEqual(des, t.fixed_row(i), held->fixed_row(i));
    // One changed fixed row sends the whole set again. If the new table has none but the held one
    // does, a block of its own says so.
    if (!fixed_same) {
        if (t.fixed_count()) {
            size_t mark = BeginBlock(out, ID_SDBTB_FIXED_ROWS);
            PutIntVar(out, static_cast<int32_t>(t.fixed_count()));
            AppendRecordBatch(out, des, t.fixed_rows(), t.fixed_count(), enc);
            EndBlock(out, mark);
        } else if (held && held->fixed_count()) {
            AppendNoFixedRowsBlock(out);
        }
    }

    // Descriptor values: every list after a reset or a layout change, else the lists that changed.
    std::vector<AnswerDscEntry> entries;
    for (size_t i = 0; i < t.descriptors.size(); ++i) {
        const auto& list = t.descriptors[i];
        const bool fresh = !held || meta_changed;
        // After a reset or layout change only empty lists are left out. Otherwise a list that
        // became empty differs from the held one and goes out as an empty entry, and an index past
        // the held lists counts as changed.
        if (fresh ? list.empty() : (i < held->descriptors.size() && SameLists(list, held->descriptors[i])))
            continue;
        AnswerDscEntry e;
        e.index = static_cast<uint32_t>(i);
        e.list = list;
        entries.push_back(std::move(e));
    }
    if (!entries.empty()) AppendDscDataBlock(out, entries);

    // Binary values the client does not hold (a held key keeps its first bytes).
    const bool rows_empty = t.row_count() == 0;
    if (!(t.table_kind() == kTableFull && rows_empty))
        for (const auto& [key, bytes] : t.binaries)
            if (!held || !held->binaries.count(key)) AppendBinaryValue(out, key, bytes.data(), bytes.size());

    if (!held || t.table_kind() == kTableFull) {
        bool same = held && !meta_changed && held->row_count() == t.row_count();
        for (uint32_t i = 0; same && i < t.row_count(); ++i) same = RecordsEqual(des, t.row(i), held->row(i));
        // Anything else in a full table's body drops the rows it does not carry: resend them then.
        if (same && out->empty()) return;
        // A full table is always sent whole; chunks keep each batch block small.
        for (uint32_t first = 0; first < t.row_count(); first += 4096) {
            // For 10000 rows the batches hold 4096, 4096 and 1808.
            uint32_t n = t.row_count() - first < 4096 ? t.row_count() - first : 4096;
            AppendRecordBatch(out, des, t.rows() + first * size, n, enc);
        }
        return;
    }
    // Both methods read held_ without a check: a restart, the one case where it may be empty, has
    // returned above.
    if (t.table_kind() == kTableSeries)
        AppendSeriesBody(out, t, meta_changed, map);
    else
        AppendRowMapBody(out, t, meta_changed, map);
}

// Describes the new rows in order as alternating runs: batches of whole rows the client lacks, and
// row maps that point at held rows and carry their changes.
void AnswerBuilder::AppendRowMapBody(AnswerBytes* out, const AnswerTable& t, bool meta_changed,
                                     const std::vector<int16_t>& map) {
    const AnswerTable& h = *held_;
    const RecordDesInfo& des = t.des();
    const AnswerEncoding& enc = options_.encoding;
    const uint32_t n = t.row_count();
    if (n == 0) {
        if (h.row_count()) AppendClearBlock(out);
        return;
    }
    // Old index of every new row, or -1 for a row the client does not hold.
    std::vector<int64_t> old_index(n, -1);
    int key = options_.key_field;
    int old_key = key;
    if (key >= des.field_num) key = -1;
    // key_field indexes the new fields, so after a layout change the map gives its place among the
    // held ones: key 2 with map 0, -1, 1 has old key 1. A key field the client does not hold gives
    // -1, and rows are then matched by position.
    if (key >= 0 && meta_changed)
        old_key = static_cast<size_t>(key) < map.size() ? map[static_cast<size_t>(key)] : -1;
    if (key >= 0 && old_key >= 0 && old_key < h.field_count()) {
        // Keys point into the held rows, which outlive the map.
        std::unordered_map<std::string_view, uint32_t> by_key;
        by_key.reserve(h.row_count());
        const TableFieldBaseInfo& of = h.field(old_key);
        // Going from last to first lets the first of several equal keys win: keys A, B, A leave A
        // at row 0. The test comes before the decrement, so the unsigned index reaches 0 without
        // wrapping.
        for (uint32_t i = h.row_count(); i-- > 0;)
            by_key[std::string_view(reinterpret_cast<const char*>(h.row(i)) + of.offset,
                                    static_cast<size_t>(of.width))] = i;
        const TableFieldBaseInfo& nf = t.field(key);
        for (uint32_t p = 0; p < n; ++p) {
            auto it = by_key.find(std::string_view(reinterpret_cast<const char*>(t.row(p)) + nf.offset,
                                                   static_cast<size_t>(nf.width)));
            if (it != by_key.end()) old_index[p] = it->second;
        }
    } else {
        // Without a usable key, rows pair off by position: 3 held and 5 new rows give old indexes
        // 0, 1, 2, -1, -1.
        for (uint32_t p = 0; p < n && p < h.row_count(); ++p) old_index[p] = p;
    }
    if (!meta_changed && n == h.row_count()) {
        bool same = true;
        for (uint32_t p = 0; same && p < n; ++p)
            same = old_index[p] == p && RecordsEqual(des, t.row(p), h.row(p));
        // Nothing is added when all rows are equal and in place, so Update can still answer with
        // no change.
        if (same) return;
    }
    const int16_t* fmap = meta_changed ? map.data() : nullptr;
    const size_t size = static_cast<size_t>(t.record_size());
    uint32_t p = 0;
    while (p < n) {
        if (old_index[p] < 0) {
            uint32_t q = p;
            while (q < n && old_index[q] < 0 && q - p < 4096) ++q;
            AppendRecordBatch(out, des, t.rows() + p * size, q - p, enc);
            p = q;
            continue;
        }
        std::vector<RowMapEntry> entries;
        // d is the old index minus the new index of the row before, so p + d is the old index
        // expected next. For old indexes 0, 1, 5, 6 at rows 0 to 3, rows 0 and 1 are in place, row
        // 2 expects 2 and moves by 3, and row 3 expects 3 + 3 = 6 and is in place again. d starts
        // from 0 in the next block.
        int64_t d = 0;
        const uint32_t start = p;
        for (; p < n && old_index[p] >= 0 && p - start < 2048; ++p) {
            RowMapEntry e;
            const int64_t o = old_index[p];
            const bool moved = o != p + d;
            const uint8_t* old_row = h.row(static_cast<uint32_t>(o));
            bool equal;
            if (meta_changed) {
                // Records of two layouts cannot be compared directly, so the increments are built
                // first; if they are all zero bytes, the row counts as unchanged and they are
                // dropped.
                AnswerBytes inc;
                AppendRecordByInc(&inc, des, t.row(p), old_row, &h.des(), fmap, enc);
                equal = true;
                for (uint8_t b : inc) equal = equal && b == 0;
                if (!equal) e.increments = std::move(inc);
            } else {
                equal = RecordsEqual(des, t.row(p), old_row);
                if (!equal) AppendRecordByInc(&e.increments, des, t.row(p), old_row, nullptr, nullptr, enc);
            }
            e.code = moved ? (equal ? kRowMoved : kRowMovedChanged) : (equal ? kRowKept : kRowChanged);
            e.move = static_cast<int32_t>(o - (p + d));
            d = o - p;
            entries.push_back(std::move(e));
        }
        AppendRowMapBlock(out, entries);
    }
}

void AnswerBuilder::AppendSeriesBody(AnswerBytes* out, const AnswerTable& t, bool meta_changed,
                                     const std::vector<int16_t>&) {
    const AnswerTable& h = *held_;
    const RecordDesInfo& des = t.des();
    const AnswerEncoding& enc = options_.encoding;
    const size_t size = static_cast<size_t>(t.record_size());
    const uint32_t m = t.row_count(), n = h.row_count();
    if (m == 0) {
        if (n) AppendClearBlock(out);
        return;
    }
    // The held rows from S on continue as the first new rows: keep them, patch changed columns of all but
    // the last kept row, send the last kept row by increments, append the rest.
    int64_t start = -1;
    // After a layout change start stays -1 and the rows go out whole. The kept tail must fit into
    // the new rows: with 10 held and 5 new rows, only held rows from 5 on can match.
    if (!meta_changed)
        for (uint32_t s = 0; s < n; ++s)
            if (n - s <= m && RecordsEqual(des, h.row(s), t.row(0))) {
                start = s;
                break;
            }
    if (start < 0) {
        for (uint32_t first = 0; first < m; first += 4096)
            AppendRecordBatch(out, des, t.rows() + first * size, m - first < 4096 ? m - first : 4096, enc);
        return;
    }
    // Example: 100 held rows, and 100 new rows beginning with held row 2, give s = 2 and c = 98.
    // New rows 0 to 96 are patched by column, new row 97 is compared with held row 99, and rows 98
    // and 99 are appended. As s lies below n, c is at least 1 and c - 1 cannot wrap.
    const uint32_t s = static_cast<uint32_t>(start), c = n - s;
    std::vector<int> columns;
    for (int f = 0; f < des.field_num; ++f) {
        const TableFieldBaseInfo& fi = des.fields[f];
        bool differs = false;
        for (uint32_t r = 0; r + 1 < c && !differs; ++r) {
            differs =
                memcmp(h.row(s + r) + fi.offset, t.row(r) + fi.offset, static_cast<size_t>(fi.width)) != 0 ||
                (fi.has_flag && h.row(s + r)[fi.flag_offset] != t.row(r)[fi.flag_offset]);
            // For a variable-length field the whole record is compared instead, so a change in
            // another field of the row counts here too.
            if (IsVarFieldType(fi.type)) differs = !RecordsEqual(des, h.row(s + r), t.row(r));
        }
        if (!differs) continue;
        if (IsVarFieldType(fi.type)) {
            // Variable-length values do not travel as columns: send the rows whole.
            for (uint32_t first = 0; first < m; first += 4096)
                AppendRecordBatch(out, des, t.rows() + first * size, m - first < 4096 ? m - first : 4096,
                                  enc);
            return;
        }
        // Columns are only collected here. A later variable-length field may still switch to whole
        // rows, so no block is written before all fields have been looked at.
        columns.push_back(f);
    }
    if (s == 0 && c == n && columns.empty() && m == n && RecordsEqual(des, h.row(n - 1), t.row(n - 1)))
        return;
    AppendKeepRowsBlock(out, s, static_cast<int32_t>(c));
    for (int f : columns) AppendSeriesColumnBlock(out, des, f, t.rows(), c - 1);
    // Held row n - 1 and new row c - 1 are the same kept row, since n - 1 = s + c - 1.
    if (!RecordsEqual(des, h.row(n - 1), t.row(c - 1))) {
        size_t mark = BeginBlock(out, ID_SDBTB_LAST_ROW);
        AppendRecordByInc(out, des, t.row(c - 1), h.row(n - 1), nullptr, nullptr, enc);
        EndBlock(out, mark);
    }
    for (uint32_t first = c; first < m; first += 4096)
        AppendRecordBatch(out, des, t.rows() + first * size, m - first < 4096 ? m - first : 4096, enc);
}

// ---------------------------------------------------------------------------------------------------
// Column tables

AnswerHeadItems AnswerBuilder::ColumnHeadFor(const AnswerColTable& t, bool full) {
    // Works like HeadFor, but for the row counts and column range only; the other members of
    // window_ fall back to their defaults when now is stored.
    if (full) window_ = HeldWindow{};
    HeldWindow now;
    now.window = t.rows;
    now.begin = t.begin_row;
    now.end = t.begin_row + now.window - 1;
    now.total = t.total_records < 0 ? now.window : t.total_records;
    now.total_cols = t.total_cols;
    now.begin_col = t.begin_col;
    now.end_col = t.end_col;
    AnswerHeadItems h;
    const HeldWindow& was = window_;
    if (now.window != was.window) h.window_records = Delta(now.window, was.window);
    if (now.total != was.total) h.total_records = Delta(now.total, was.total);
    if (now.begin != was.begin) h.begin_row = Delta(now.begin, was.begin);
    if (now.end != was.end) h.end_row = Delta(now.end, was.end);
    if (now.total_cols != was.total_cols || now.begin_col != was.begin_col || now.end_col != was.end_col)
        h.columns =
            std::array<int32_t, 3>{Delta(now.total_cols, was.total_cols), Delta(now.begin_col, was.begin_col),
                                   Delta(now.end_col, was.end_col)};
    window_ = now;
    return h;
}

// Drops held_ as well, so that row tables and column tables are never both the baseline. Sub-kind
// 1 has no bitmap to refer to held columns, so the columns go out whole.
AnswerBytes AnswerBuilder::ColumnFull(uint16_t req_id, const AnswerColTable& table) {
    held_.reset();
    held_columns_.reset();
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_INIT_COLTABLE);
    AppendAnswerHead(&out, ColumnHeadFor(table, true));
    AppendColumnBody(&out, table, ColumnSlide{1, 0, 0}, true);
    held_columns_ = std::make_unique<AnswerColTable>(table);
    return out;
}

// The caller's slide says how the rows moved against the held table. AppendColumnBody checks it
// column by column and sends a column that does not fit whole. A record goes out even if nothing
// changed.
AnswerBytes AnswerBuilder::ColumnUpdate(uint16_t req_id, const AnswerColTable& table, ColumnSlide slide) {
    if (!held_columns_) return ColumnFull(req_id, table);
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_UPDATE_COLTABLE);
    AppendAnswerHead(&out, ColumnHeadFor(table, false));
    AppendColumnBody(&out, table, slide, false);
    held_columns_ = std::make_unique<AnswerColTable>(table);
    return out;
}

void AnswerBuilder::AppendColumnBody(AnswerBytes* out, const AnswerColTable& t, ColumnSlide slide,
                                     bool full) {
    const uint8_t u = slide.sub_kind;
    const uint32_t R = t.rows, S = slide.front, A = slide.back;
    PutByte(out, u);
    if (u == 5 || u > 8) {
        // A body of one byte changes nothing: an empty descriptor list makes the drop take effect.
        PutByte(out, ID_SDBTB_COL_DSC_FIELDS);
        PutByte(out, 0);
        return;
    }
    if (u == 2 || u == 6) PutUIntVar(out, S);
    if (u == 3 || u == 7) PutUIntVar(out, A);
    if (u == 4 || u == 8) PutUIntVar(out, S), PutUIntVar(out, A);
    const uint32_t N = static_cast<uint32_t>(t.columns.size());
    PutUIntVar(out, N);
    PutUIntVar(out, t.style_count);
    const AnswerColTable* held = full ? nullptr : held_columns_.get();
    // The bits are set column by column further down, so zero bytes are reserved here and their
    // place is kept as an index: out may reallocate as it grows, which would invalidate a pointer.
    // A set bit k marks column k as a reference to a held one.
    size_t bitmap_at = out->size();
    if (u != 1) out->insert(out->end(), static_cast<size_t>(BitmapBytes(static_cast<int>(N))), 0);
    std::vector<bool> used(held ? held->columns.size() : 0, false);
    for (uint32_t k = 0; k < N; ++k) {
        const AnswerColumn& c = t.columns[k];
        int64_t keep = -1;
        for (size_t j = 0; held && u != 1 && j < held->columns.size() && keep < 0; ++j) {
            const AnswerColumn& o = held->columns[j];
            if (used[j] || !SameColumnDefinition(c, o)) continue;
            const uint32_t H = ColumnRows(o);
            bool fits = false;
            switch (u) {
                case 0:
                    fits = H == R && ColumnRows(c) == R && SameColumnRows(c, 0, o, 0, R);
                    break;
                case 2:
                    // Rows were added in front: with R 10 and S 2, new rows 2 to 9 must equal held
                    // rows 0 to 7. S <= R is tested first, because the unsigned R - S would wrap.
                    fits = S <= R && H >= R - S && SameColumnRows(c, S, o, 0, R - S);
                    break;
                case 3:
                    // Rows were added at the back: with H 10, R 10 and A 3, new rows 0 to 6 must
                    // equal held rows 3 to 9.
                    fits = A <= R && H >= R - A && SameColumnRows(c, 0, o, H - (R - A), R - A);
                    break;
                case 4:
                    // The whole held column sits between new rows: S 1, H 8 and A 1 make R 10. The
                    // 64-bit sum cannot wrap.
                    fits = uint64_t{S} + H + A == R && SameColumnRows(c, S, o, 0, H);
                    break;
                case 6:
                case 8:
                    // Rows were only taken away: with H 10, S 2 and R 7, the new column must equal
                    // held rows 2 to 8.
                    fits = uint64_t{H} >= uint64_t{S} + R && SameColumnRows(c, 0, o, S, R);
                    break;
                case 7:
                    fits = H >= R && SameColumnRows(c, 0, o, 0, R);
                    break;
                default:
                    break;
            }
            if (fits) keep = static_cast<int64_t>(j);
        }
        if (keep < 0) {
            AppendColFieldInfo(out, c);
            if (R) {
                if (c.type != kFieldStyleIndex && c.has_flags) AppendColumnFlags(out, c, 0, R);
                AppendColumnValues(out, c, 0, R);
            }
            continue;
        }
        used[static_cast<size_t>(keep)] = true;
        BitmapSet(out->data() + bitmap_at, static_cast<int>(k));
        // The reference is the held column's number. Only sub-kinds 2, 3 and 4 add values after
        // it, for the rows the held column lacks; with S 1, H 8 and R 10 in sub-kind 4 these are
        // rows 0 and 9.
        PutUIntVar(out, static_cast<uint32_t>(keep));
        std::vector<uint32_t> rows;
        if (u == 2)
            for (uint32_t i = 0; i < S; ++i) rows.push_back(i);
        if (u == 3)
            for (uint32_t i = R - A; i < R; ++i) rows.push_back(i);
        if (u == 4) {
            const uint32_t H = ColumnRows(held->columns[static_cast<size_t>(keep)]);
            for (uint32_t i = 0; i < S; ++i) rows.push_back(i);
            for (uint32_t i = S + H; i < R; ++i) rows.push_back(i);
        }
        if (u == 2 || u == 3 || u == 4) {
            // The new rows may lie at both ends, so they are gathered into one column that can be
            // written from 0 to n.
            AnswerColumn part = PickRows(c, rows);
            const uint32_t n = static_cast<uint32_t>(rows.size());
            if (c.has_flags) AppendColumnFlags(out, part, 0, n);
            AppendColumnValues(out, part, 0, n);
        }
    }
    // Trailing parts: the style index runs to the end of the body, so it and descriptor fields exclude
    // each other; styles win.
    std::vector<std::pair<uint64_t, const std::string*>> styles;
    for (const auto& [key, content] : t.styles)
        if (!held || !held->styles.count(key)) styles.emplace_back(key, &content);
    if (!styles.empty()) {
        PutByte(out, ID_SDBTB_STYLE_INDEX);
        for (const auto& [key, content] : styles) {
            PutUIntVar(out, static_cast<uint32_t>(key));
            PutText(out, *content);
        }
        return;
    }
    if (t.descriptors.empty() || t.descriptors.size() > 127) return;
    PutByte(out, ID_SDBTB_COL_DSC_FIELDS);
    const uint32_t A2 = static_cast<uint32_t>(t.descriptors.size());
    PutByte(out, static_cast<uint8_t>(A2));
    bitmap_at = out->size();
    out->insert(out->end(), static_cast<size_t>(BitmapBytes(static_cast<int>(A2))), 0);
    // References to held descriptor fields are numbered after the held columns: with 6 held
    // columns, held descriptor 2 is written as 8.
    const uint32_t held_columns = held ? static_cast<uint32_t>(held->columns.size()) : 0;
    std::vector<bool> taken(held ? held->descriptors.size() : 0, false);
    for (uint32_t k = 0; k < A2; ++k) {
        const AnswerColDscField& d = t.descriptors[k];
        int64_t keep = -1;
        for (size_t j = 0; held && j < held->descriptors.size() && keep < 0; ++j) {
            const AnswerColDscField& o = held->descriptors[j];
            // A field without values matches only another without. The test also ensures that
            // o.values is present when the next line reads it.
            if (taken[j] || o.name != d.name || o.values.has_value() != d.values.has_value()) continue;
            if (d.values && !SameValues(*d.values, *o.values)) continue;
            keep = static_cast<int64_t>(j);
        }
        if (keep >= 0) {
            taken[static_cast<size_t>(keep)] = true;
            BitmapSet(out->data() + bitmap_at, static_cast<int>(k));
            PutUIntVar(out, held_columns + static_cast<uint32_t>(keep));
            continue;
        }
        PutText(out, d.name);
        if (d.values) {
            AnswerBytes series;
            AppendValueSeries(&series, *d.values);  // its size first, as the field's size
            PutBytes(out, series.data(), series.size());
        } else {
            // A zero where the size would stand says that the field has no values.
            PutUIntVar(out, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Static answers

AnswerBytes AnswerBuilder::Message(uint16_t req_id, const AnswerMessage& m) {
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_MESSAGE);
    PutText(&out, m.text);
    // The flags byte tells which optional parts follow, so they are written in a fixed order.
    // key_fixed is a bit without a part. A fixed key with error code 5 gives flags 0x21, the key
    // text, then 5; a code of zero or less is left out.
    uint8_t flags = 0;
    if (m.fixed_key) flags |= 0x01;
    if (m.previous_key) flags |= 0x02;
    if (m.next_key) flags |= 0x04;
    if (m.key_fixed) flags |= 0x08;
    if (m.content_type) flags |= 0x10;
    if (m.error_code > 0) flags |= 0x20;
    PutByte(&out, flags);
    if (m.fixed_key) PutText(&out, *m.fixed_key);
    if (m.previous_key) PutText(&out, *m.previous_key);
    if (m.next_key) PutText(&out, *m.next_key);
    if (m.content_type) PutUIntVar(&out, *m.content_type);
    if (m.error_code > 0) PutUIntVar(&out, static_cast<uint32_t>(m.error_code));
    return out;
}

AnswerBytes AnswerBuilder::NoChange(uint16_t req_id) {
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_NO_CHANGE);
    // Records shorter than 3 bytes are refused: a pad byte follows the kind.
    if (out.size() < 3) PutByte(&out, 0);
    return out;
}

// Joins a ready payload to a head supplied by the caller. held_ and window_ are not touched, so
// later differences still start from the table held before.
AnswerBytes AnswerBuilder::CacheData(uint16_t req_id, int8_t cache_type, std::optional<int64_t> cache_version,
                                     const AnswerHeadItems& head, const AnswerBytes& payload) {
    AnswerBytes out;
    AppendCachedRecordHead(&out, req_id, cache_type, cache_version, ID_TB_MSG_CACHE_DATA);
    AppendAnswerHead(&out, head);
    PutBytes(&out, payload.data(), payload.size());
    return out;
}

}  // namespace tables
