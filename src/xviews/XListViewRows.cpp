// Local rows of the data list (selection lists), row moves and copies through uploads, drops from
// other X-views and the update menu.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "connect/SDBUpdateDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "formula/KeyLists.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"

namespace xviews {

namespace {

// Changes ASCII letters and no other bytes, so UTF-8 text of several bytes per character passes
// through unharmed.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The name may fill its whole array without a closing zero, so its length is bounded by the array.
std::string nameOf(const connection::DBTableField& f) {
    return std::string(f.name, strnlen(f.name, sizeof f.name));
}

// Gives the first field with the key role, or -1 when there is none or the table has no field
// array.
int64_t keyIndex(const connection::ZHFCTableBasePacket& t) {
    for (int64_t i = 0; i < t.tbFields && t.pTbField(); ++i)
        if (t.pTbField()[i].type & connection::kFieldRoleKey) return i;
    return -1;
}

// A held row's value of the field, or null when the record does not reach it.
const uint8_t* valueAt(const connection::ZHFCTableBasePacket& t, int64_t local,
                       const connection::DBTableField& f) {
    const auto& records = t.records();
    // local counts from the first held record, not from the start of the full result. With records
    // of 40 bytes, local 2 and offset 8 give 88, and a width of 10 needs at least 98 bytes. The
    // pointer leads into the packet's records, so use it before they are replaced.
    const int64_t at = local * t.tbRecordSize + f.offset;
    if (local < 0 || at < 0 || f.width < 0 || at + f.width > static_cast<int64_t>(records.size()))
        return nullptr;
    return records.data() + at;
}

// Keys are compared without regard to ASCII case and up to the first zero byte or the field width.
// A value that cannot be reached gives an empty key, the same as an empty field.
std::string textKey(const uint8_t* p, int32_t width) {
    if (!p) return {};
    return lower(std::string_view(reinterpret_cast<const char*>(p),
                                  strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(width))));
}

}  // namespace

// ---- local table

void XListView::setListHeader(const connection::DBTableField* fields, int64_t count) {
    // Works once: a list that already has a table keeps its columns.
    if (tablePacket_ || !fields || count <= 0) return;
    ensureParts();
    std::vector<connection::DBTableField> copy(fields, fields + count);
    int64_t size = 0;
    // The record size is the sum of the widths, with negative ones counted as 0: 4, 20 and -1 give
    // 24. The offsets are taken over as given.
    for (const connection::DBTableField& f : copy) size += std::max(0, f.width);
    auto table = std::make_shared<connection::ZHFCTableBasePacket>();
    table->setLocalTable(std::move(copy), size, {});
    tablePacket_ = table;
    // The header and the list share one packet, so both see the same columns.
    headerView_->setTbData(table);
    reflashListView();
}

void XListView::showKeyList(const formula::HHKeyListTable& keys, uint8_t attrs) {
    std::vector<connection::DBTableField> fields;
    for (const formula::HHKeyListColumn& column : keys.fields) {
        // Zeroed at the start, so the name copied below, at most one byte shorter than its array,
        // ends with a zero.
        connection::DBTableField f{};
        // Cut at a character boundary: the last character of a long name stays whole.
        size_t length = std::min(column.name.size(), sizeof f.name - 1);
        // name[length] is the first byte left out. While it is a continuation byte the cut lies
        // inside a character, and length steps back to that character's first byte: with the cut
        // at the third byte of a three-byte character it goes back two.
        if (length < column.name.size())
            while (length > 0 && (static_cast<unsigned char>(column.name[length]) & 0xC0) == 0x80) --length;
        std::memcpy(f.name, column.name.data(), length);
        f.type = column.nType;
        f.offset = column.nOffset;
        f.width = column.nWidth;
        f.attrs = attrs;
        fields.push_back(f);
    }
    // Whole records only: a list whose data is shorter than its rows claim keeps the rows it has.
    const size_t record = keys.nTbRecordSize > 0 ? size_t(keys.nTbRecordSize) : 0;
    std::vector<uint8_t> records = keys.data;
    // With records of 40 bytes, 130 bytes of data and 5 claimed rows, 130 / 40 gives 3, so 120
    // bytes stay. A negative row count gives no rows.
    if (record) records.resize(std::min(records.size() / record, size_t(std::max(keys.nTbRows, 0))) * record);
    auto table = std::make_shared<connection::ZHFCTableBasePacket>();
    table->setLocalTable(std::move(fields), static_cast<int64_t>(record), std::move(records));
    // Positions from the former table may lie beyond the new one, so both go back to 0 before the
    // new table is handed over.
    cursorRow = 0;
    firstRow = 0;
    setTbDataPacket(table);
}

int64_t XListView::heldRows() const { return tablePacket_ ? tablePacket_->tbRows : 0; }

int64_t XListView::takeKeyRowsFrom(connection::ZHFCTableBasePacket& source, const int64_t* rows, int64_t count) {
    // The first rows taken also bring the columns: an empty list adopts the fields of the source,
    // and later calls match by name against them.
    if (!tablePacket_) setListHeader(source.pTbField(), source.tbFields);
    return addListKeyDataFrom(source, rows, count);
}

// Adds source rows to the local table, matching columns by name and leaving out rows whose key is
// already present. Entries in rows are zero-based positions in the full result. A null rows means
// that the source's held rows replace the present ones, and count is then ignored after the check.
int64_t XListView::addListKeyDataFrom(connection::ZHFCTableBasePacket& source, const int64_t* rows,
                                      int64_t count) {
    if (!tablePacket_ || !tablePacket_->pTbField() || !source.pTbField()) return 0;
    connection::ZHFCTableBasePacket& own = *tablePacket_;
    // One entry for each own column: the source column of the same name, or null. The pointers
    // lead into the source's field array, which must stay in place until the copying is done.
    std::vector<const connection::DBTableField*> from(static_cast<size_t>(own.tbFields), nullptr);
    std::unordered_map<std::string, const connection::DBTableField*> byName;
    // emplace keeps the first entry, so if two source columns differ in case alone, the earlier
    // one is used.
    for (int64_t j = 0; j < source.tbFields; ++j)
        byName.emplace(lower(nameOf(source.pTbField()[j])), &source.pTbField()[j]);
    for (int64_t i = 0; i < own.tbFields; ++i) {
        auto it = byName.find(lower(nameOf(own.pTbField()[i])));
        if (it != byName.end()) from[static_cast<size_t>(i)] = it->second;
    }
    const int64_t ownKey = keyIndex(own), srcKey = keyIndex(source);
    if (ownKey < 0 || srcKey < 0) return 0;
    const connection::DBTableField& ok = own.pTbField()[ownKey];
    const connection::DBTableField& sk = source.pTbField()[srcKey];
    // The low 16 bits hold the data type; the bits above may differ between the two tables. Asking
    // for more rows than the source holds copies nothing.
    if ((ok.type & 0xFFFF) != (sk.type & 0xFFFF) || source.tbRows < count) return 0;
    // Only text keys are matched; other key types would need a byte rule nobody asked for.
    if ((ok.type & 0xFFFF) != kTypeText) return 0;
    std::vector<uint8_t> records;
    int64_t ownRows = own.tbRows;
    if (!rows) {
        count = source.tbRows;
        ownRows = 0;
    } else {
        // Works on a copy cut to whole rows, so new records are appended right after the last one.
        records = own.records();
        records.resize(static_cast<size_t>(ownRows * own.tbRecordSize));
    }
    auto copyRow = [&](int64_t srcLocal) {
        const size_t base = records.size();
        // The new record starts as zeros, and columns without a partner in the source stay that
        // way. base is an index and not a pointer because resize may move the buffer.
        records.resize(base + static_cast<size_t>(own.tbRecordSize), 0);
        for (int64_t i = 0; i < own.tbFields; ++i) {
            const connection::DBTableField* sf = from[static_cast<size_t>(i)];
            const connection::DBTableField& of = own.pTbField()[i];
            if (!sf) continue;
            const uint8_t* v = valueAt(source, srcLocal, *sf);
            if (!v || of.offset < 0 || of.offset + of.width > own.tbRecordSize) continue;
            // The narrower width decides: from 30 bytes into a field of 10, 10 are copied; from 10
            // into 30, the last 20 stay zero.
            std::memcpy(records.data() + base + of.offset, v,
                        static_cast<size_t>(std::min(of.width, sf->width)));
        }
    };
    // Turns a position in the full result into one among the held records: with firstRow 101, row
    // 105 becomes 5. Without a rows array the two shifts cancel out and the result is i.
    auto sourceLocal = [&](int64_t i) {
        const int64_t r = rows ? rows[i] : i + source.firstRow - 1;
        return r - (source.firstRow - 1);
    };
    if (ownRows > 0) {
        for (int64_t i = 0; i < count; ++i) {
            const int64_t local = sourceLocal(i);
            const std::string key = textKey(valueAt(source, local, sk), sk.width);
            bool present = false;
            // The row count is taken from records on each pass, so rows appended in this call are
            // compared too, and a key chosen twice is added once.
            for (int64_t r = 0; r < static_cast<int64_t>(records.size()) / own.tbRecordSize && !present; ++r)
                present = textKey(records.data() + r * own.tbRecordSize + ok.offset, ok.width) == key;
            if (!present) copyRow(local);
        }
    } else {
        for (int64_t i = 0; i < count; ++i) copyRow(sourceLocal(i));
    }
    // The fields are handed over as a fresh copy, because the present array belongs to the packet
    // that is being rewritten.
    own.setLocalTable(std::vector<connection::DBTableField>(own.pTbField(), own.pTbField() + own.tbFields),
                      own.tbRecordSize, std::move(records));
    growSelection();
    redraw();
    return 0;
}

// Marks the own rows whose text key also occurs among the given source rows. Flags already set
// stay set, since this adds to the selection and clears nothing.
void XListView::setMultiSelectedFlags(connection::ZHFCTableBasePacket& source, const int64_t* rows,
                                      int64_t count) {
    if (!tablePacket_) return;
    connection::ZHFCTableBasePacket& own = *tablePacket_;
    if (own.tbTotalRows > 0) setSelected(own.tbTotalRows - 1, isRowSelected(own.tbTotalRows - 1));
    const int64_t ownKey = keyIndex(own), srcKey = keyIndex(source);
    if (ownKey < 0 || srcKey < 0) return;
    const connection::DBTableField& ok = own.pTbField()[ownKey];
    const connection::DBTableField& sk = source.pTbField()[srcKey];
    // The whole type is compared here, role bits included, which is stricter than the test in
    // addListKeyDataFrom.
    if (ok.type != sk.type || (ok.type & 0xFFFF) != kTypeText) return;
    for (int64_t j = 0; j < count; ++j) {
        const int64_t r = rows ? rows[j] : j;
        const std::string key = textKey(valueAt(source, r - (source.firstRow - 1), sk), sk.width);
        for (int64_t local = 0; local < own.tbRows; ++local)
            if (textKey(valueAt(own, local, ok), ok.width) == key) {
                // local counts held rows, while the selection counts rows of the full result: with
                // firstRow 51, local 3 is row 53. The search stops at the first match.
                setSelected(own.firstRow - 1 + local, true);
                break;
            }
    }
}

void XListView::deleteSelectedRows() {
    if (!tablePacket_) return;
    connection::ZHFCTableBasePacket& own = *tablePacket_;
    std::vector<uint8_t> records = own.records();
    // Cuts the buffer to whole rows so that the slices taken below match the row count.
    records.resize(static_cast<size_t>(own.tbRows * own.tbRecordSize));
    std::vector<bool> drop(static_cast<size_t>(own.tbRows), false);
    // A multiple selection takes precedence over the cursor row. Its flags are cleared because the
    // remaining rows move up and the flags would then belong to other rows.
    if (listOption(kMultiSelected) && !multiSelected_.empty()) {
        for (int64_t r = 0; r < own.tbRows; ++r) drop[static_cast<size_t>(r)] = isRowSelected(r);
        std::fill(multiSelected_.begin(), multiSelected_.end(), 0);
    } else if (cursorRow >= 0 && cursorRow < own.tbRows) {
        drop[static_cast<size_t>(cursorRow)] = true;
    }
    std::vector<uint8_t> kept;
    for (int64_t r = 0; r < own.tbRows; ++r)
        if (!drop[static_cast<size_t>(r)])
            kept.insert(kept.end(), records.begin() + r * own.tbRecordSize,
                        records.begin() + (r + 1) * own.tbRecordSize);
    own.setLocalTable(std::vector<connection::DBTableField>(own.pTbField(), own.pTbField() + own.tbFields),
                      own.tbRecordSize, std::move(kept));
    // own.tbRows is read after the table was replaced. If 3 of 10 rows went and the cursor was on
    // 9, it lands on 6; with no rows left it is 0.
    cursorRow = std::max<int64_t>(0, std::min(cursorRow, own.tbRows - 1));
    firstRow = std::min(firstRow, cursorRow);
    redraw();
}

void XListView::deleteAllRows() {
    if (!tablePacket_) return;
    connection::ZHFCTableBasePacket& own = *tablePacket_;
    // The columns and the record size stay, so rows can be added again without a new header.
    own.setLocalTable(std::vector<connection::DBTableField>(own.pTbField(), own.pTbField() + own.tbFields),
                      own.tbRecordSize, {});
    redraw();
}

// The caller makes sure that there is a packet, that a and b are different held rows, and that
// both lie within the records; nothing is checked here. The whole record block is copied on each
// call.
void XListView::swapRows(int64_t a, int64_t b) {
    connection::ZHFCTableBasePacket& own = *tablePacket_;
    std::vector<uint8_t> records = own.records();
    const int64_t size = own.tbRecordSize;
    std::swap_ranges(records.begin() + a * size, records.begin() + (a + 1) * size,
                     records.begin() + b * size);
    own.setLocalTable(std::vector<connection::DBTableField>(own.pTbField(), own.pTbField() + own.tbFields),
                      size, std::move(records));
    // Both flags are read before either is written, so the selection travels with its rows.
    const bool sa = isRowSelected(a), sb = isRowSelected(b);
    if (!multiSelected_.empty()) {
        setSelected(a, sb);
        setSelected(b, sa);
    }
}

// One pass that moves each selected row up by one if the row above is not selected. The return
// value says whether anything moved. next is -1 unless a selected block sits at the top; then it
// is the first row below that block.
bool XListView::moveUpStep(int64_t start, int64_t* next) {
    const int64_t n = tablePacket_->tbRows;
    *next = -1;
    if (listOption(kMultiSelected) && !multiSelected_.empty()) {
        int64_t r = start;
        // A selected block at the top stays, and then nothing below it moves either.
        if (r == 0 && isRowSelected(0)) {
            while (r < n && isRowSelected(r)) ++r;
            *next = r;
            return false;
        }
        bool moved = false;
        // The upward order lets a block move as one: with 3 and 4 selected, 3 swaps with 2, which
        // leaves row 3 unselected, and then 4 swaps into it.
        for (; r < n; ++r)
            if (isRowSelected(r) && r > 0 && !isRowSelected(r - 1)) {
                swapRows(r, r - 1);
                moved = true;
            }
        return moved;
    }
    if (cursorRow <= 0 || cursorRow >= n) return false;
    swapRows(cursorRow, cursorRow - 1);
    return true;
}

// The mirror of moveUpStep: it runs from start to row 0, so the lowest row of a block makes room
// first. next is the row above a selected block at the bottom, or -1 when that block reaches the
// top.
bool XListView::moveDownStep(int64_t start, int64_t* next) {
    const int64_t n = tablePacket_->tbRows;
    *next = -1;
    if (listOption(kMultiSelected) && !multiSelected_.empty()) {
        int64_t r = start;
        if (r == n - 1 && isRowSelected(r)) {
            while (r >= 0 && isRowSelected(r)) --r;
            *next = r;
            return false;
        }
        bool moved = false;
        for (; r >= 0; --r)
            if (isRowSelected(r) && r < n - 1 && !isRowSelected(r + 1)) {
                swapRows(r, r + 1);
                moved = true;
            }
        return moved;
    }
    if (cursorRow < 0 || cursorRow >= n - 1) return false;
    swapRows(cursorRow, cursorRow + 1);
    return true;
}

// 1 and -1 move by one row, 2 and -2 go to the top and the bottom. Any other value just redraws.
void XListView::moveSelectedRows(int64_t direction) {
    if (!tablePacket_ || tablePacket_->tbRows <= 0) return;
    const int64_t n = tablePacket_->tbRows;
    int64_t next = -1;
    const int64_t oldCursor = cursorRow;
    switch (direction) {
        case 1:
            if (moveUpStep(0, &next)) {
                cursorRow = std::max<int64_t>(0, cursorRow - 1);
                // If the moved row was the first visible one or above it, the window follows it
                // up.
                if (firstRow >= oldCursor) firstRow = cursorRow;
            }
            break;
        case -1:
            if (moveDownStep(n - 1, &next)) {
                cursorRow = std::min(n - 1, cursorRow + 1);
                // Keeps the row clear of the last, possibly partial line: with pageRows_ 20 and
                // firstRow 0, a cursor arriving on 19 gives firstRow 1.
                if (cursorRow >= firstRow + pageRows_ - 1) firstRow = cursorRow - pageRows_ + 2;
            }
            break;
        case 2: {
            if (!listOption(kMultiSelected) || multiSelected_.empty()) {
                // The cursor row travels to the top.
                for (int64_t c = cursorRow; c > 0 && c < n; --c) swapRows(c, c - 1);
                firstRow = cursorRow = 0;
                break;
            }
            int64_t start = 0;
            // Repeats the single step until nothing moves. The guard limits it to n + 1 passes,
            // enough for a row to travel the full length.
            for (int guard = 0; guard <= n; ++guard) {
                bool moved = moveUpStep(start, &next);
                // A block has reached the top. The passes go on from the row below it, so the
                // remaining selected rows close up against it.
                if (!moved && next >= 0 && next < n && next != start) {
                    start = next;
                    continue;
                }
                if (!moved) break;
            }
            firstRow = cursorRow = 0;
            break;
        }
        case -2: {
            if (!listOption(kMultiSelected) || multiSelected_.empty()) {
                // c is a copy, so cursorRow keeps its old value during the swaps and is set to the
                // last row afterwards.
                for (int64_t c = cursorRow; c >= 0 && c < n - 1; ++c) swapRows(c, c + 1);
                cursorRow = n - 1;
                if (n > pageRows_) firstRow = cursorRow - pageRows_ + 2;
                break;
            }
            int64_t start = n - 1;
            for (int guard = 0; guard <= n; ++guard) {
                bool moved = moveDownStep(start, &next);
                if (!moved && next >= 0 && next != start) {
                    start = next;
                    continue;
                }
                if (!moved) break;
            }
            cursorRow = n - 1;
            if (n > pageRows_) firstRow = cursorRow - pageRows_ + 2;
            break;
        }
        default:
            break;
    }
    redraw();
}

// ---- uploads

std::shared_ptr<xbase::XActionSDBUpdatePacket> XListView::firstUpdate(int64_t operation) {
    if (auto* list = getSDBUpdateXActions())
        for (const auto& record : *list)
            if (record && record->operation == operation) return record;
    return nullptr;
}

// Works out how a statement changes the line flags of a row: mask names the flags it sets and bits
// gives their new, toggled values. With Overline on, Underline off and both named, mask is 3 and
// bits is 2. Both stay 0 without a _rowlineflag column.
void XListView::rowlineBits(const connection::SDBUpdateDataPacket& upload,
                            connection::ZHFCTableBasePacket* table, int64_t row, int64_t* mask,
                            int64_t* bits) {
    *mask = 0;
    *bits = 0;
    bool hasField = false;
    for (int64_t i = 0; table && table->pTbField() && i < table->tbFields; ++i)
        hasField = hasField || nameOf(table->pTbField()[i]) == "_rowlineflag";
    if (!hasField) return;
    // The flags of this single row decide the new values, which the callers then send for all the
    // rows of the upload.
    const int64_t flags = table->getRowlineFlags(row);
    // A statement with a declaration list names its fields there; one without, in its SET clause.
    auto sets = [&](const char* name) {
        if (upload.isSetFieldDataName(name)) return true;
        for (const auto& f : upload.fields())
            if (lower(std::string_view(f.name, strnlen(f.name, sizeof f.name))) == lower(name)) return true;
        return false;
    };
    if (sets("Overline")) {
        *bits = (flags & 1) ? 0 : 1;
        *mask = 1;
    }
    if (sets("Underline")) {
        *bits |= (flags & 2) ? 0 : 2;
        *mask |= 2;
    }
}

std::shared_ptr<connection::SDBUpdateDataPacket> XListView::makeUpload(const std::string& statement,
                                                                       const connection::DBTableField* fields,
                                                                       int64_t count) {
    return connection::SDBUpdateDataPacket::initUpdateTable(statement, fields, count);
}

void XListView::sendUpload(connection::SDBUpdateDataPacket& upload, const std::string& statement,
                           const std::vector<int64_t>& rows, int64_t third, int64_t fourth,
                           connection::ZHFCTableBasePacket& table) {
    // The rows have to be in place before commit. What third and fourth carry depends on the
    // caller: a target row for a move, the mask and bits of rowlineBits for an update.
    upload.setSelectedRowData(rows.data(), static_cast<int64_t>(rows.size()), third, fourth, table);
    const int64_t result = upload.commit();
    // Recorded whatever the result was, so a failed commit also leaves its entry.
    uploads.push_back({statement, rows, third, fourth, result});
}

void XListView::performMoveToPoint() {
    if (auto record = firstUpdate(xbase::XActionSDBUpdatePacket::kMove); record && record->sdbSentence)
        performMove(record->tbName, *record->sdbSentence, getSelectedRows());
    // Reset after performMove, which reads the marked row. It is also reset when there is no move
    // record, so the mark does not stay on screen.
    movingRow_ = -1;
    redraw();
}

void XListView::performMove(const std::optional<std::string>& tbName, const std::string& statement,
                            const std::vector<int64_t>& rows) {
    if (rows.empty() || movingRow_ == -1 || !tablePacket_) return;
    auto upload = makeUpload(statement, tablePacket_->pTbField(), tablePacket_->tbFields);
    // A missing or empty table name is accepted; any other has to be taken by isSetTbName, or
    // nothing is sent.
    if (upload && (!tbName || tbName->empty() || upload->isSetTbName(tbName->c_str()))) {
        // Coming from above, the target is one past the marked row: cursor 2 and mark 6 give 7.
        // Coming from below it is the mark itself: cursor 8 and mark 3 give 3.
        const int64_t target = movingRow_ + (cursorRow < movingRow_ ? 1 : 0);
        sendUpload(*upload, statement, rows, target, 0, *tablePacket_);
        cursorRow = movingRow_;
    }
    redraw();
}

void XListView::performUpdate(const std::optional<std::string>& tbName, const std::string& statement,
                              connection::ZHFCTableBasePacket& source, const std::vector<int64_t>& rows) {
    auto upload = makeUpload(statement, source.pTbField(), source.tbFields);
    if (!upload) return;
    int64_t mask = 0, bits = 0;
    rowlineBits(*upload, &source, cursorRow, &mask, &bits);
    // The upload is prepared even for an empty list of rows, but nothing is sent for it.
    if (!rows.empty() && (!tbName || tbName->empty() || upload->isSetTbName(tbName->c_str())))
        sendUpload(*upload, statement, rows, mask, bits, source);
}

// A drop from another view takes two steps: the copy update sends the rows, then, if a row is
// marked and there is a move update, a second upload takes them to the mark.
void XListView::performCopyToList(connection::ZHFCTableBasePacket& source, const std::vector<int64_t>& rows) {
    auto copy = firstUpdate(xbase::XActionSDBUpdatePacket::kCopy);
    if (!copy) {
        movingRow_ = -1;
        redraw();
        return;
    }
    if (copy->sdbSentence) performUpdate(copy->tbName, *copy->sdbSentence, source, rows);
    const int64_t total = tablePacket_ ? tablePacket_->tbTotalRows : 0;
    if (movingRow_ == -1) {
        // Without a mark the cursor goes one past the former last row, where the first copied row
        // is expected.
        cursorRow = total;
    } else if (auto move = firstUpdate(xbase::XActionSDBUpdatePacket::kMove); move && move->sdbSentence) {
        std::vector<int64_t> arriving;
        // The copied rows are expected at the end: with 50 rows before and 3 dropped, they are 50,
        // 51 and 52.
        for (int64_t i = 0; i < static_cast<int64_t>(rows.size()); ++i) arriving.push_back(total + i);
        const int64_t kept = cursorRow;
        // performMove adds one to the target when the cursor is above the mark. These rows come
        // from the end, so the cursor is put on the mark for the call and restored afterwards.
        cursorRow = movingRow_;
        performMove(move->tbName, *move->sdbSentence, arriving);
        cursorRow = kept;
    }
    movingRow_ = -1;
    redraw();
}

void XListView::setMovingRowAtPoint(const platform::Point& screenPoint, bool inside) {
    const platform::Point p = convertPointFromScreen(screenPoint);
    int64_t row = getCursorLineAtPoint(p);
    const int64_t total = tablePacket_ ? tablePacket_->tbTotalRows : 0;
    if (row < 0 || row >= total) row = -1;
    // inside means that the drag began in this list; the cursor row is then no target for itself.
    if (inside && row == cursorRow) row = -1;
    if (!rectList().contains(p)) row = -1;
    // Called again and again during a drag, so it redraws just when the mark changes.
    if (row != movingRow_) {
        movingRow_ = row;
        redraw();
    }
}

void XListView::dropFromSource(const std::shared_ptr<platform::Object>& source,
                               const platform::Point& screenPoint) {
    (void)screenPoint;
    // A drop on the list it came from is a move, and no rows are copied.
    if (source.get() == this) {
        performMoveToPoint();
        return;
    }
    auto* view = dynamic_cast<xbase::XView*>(source.get());
    if (!view) {
        // A drag from outside the X-views moves nothing and leaves no mark behind.
        movingRow_ = -1;
        redraw();
        return;
    }
    // A view that is not a list offers its row 0. The table of the view's main query is preferred,
    // and a list's own packet is used if there is none.
    std::vector<int64_t> rows{0};
    if (auto* list = dynamic_cast<XListView*>(view)) rows = list->getSelectedRows();
    std::shared_ptr<connection::ZHFCTableBasePacket> table = view->mainQuery().table();
    if (auto* list = dynamic_cast<XListView*>(view); !table && list) table = list->getTablePacket();
    if (!table) {
        movingRow_ = -1;
        redraw();
        return;
    }
    performCopyToList(*table, rows);
}

// ---- update menu

std::shared_ptr<platform::Menu> XListView::createContextMenu() {
    auto* list = getSDBUpdateXActions();
    if (!list) return nullptr;
    auto menu = std::make_shared<platform::Menu>("rightMenu");
    long tag = 0;
    for (const auto& record : *list) {
        if (!record || !record->isMenu) continue;
        auto item = std::make_shared<platform::MenuItem>(record->actionName.value_or(""), "doSDBUpdate:");
        item->setTarget(shared_from_this());
        // The tag numbers the menu records alone. doSDBUpdate counts in the same way, so the two
        // conditions must stay alike: with records menu, hidden, menu, tag 1 is the third record.
        item->setTag(tag++);
        menu->addItem(item);
    }
    return tag > 0 ? menu : nullptr;
}

void XListView::doSDBUpdate(int64_t tag) {
    auto* list = getSDBUpdateXActions();
    if (!list || !tablePacket_) return;
    std::shared_ptr<xbase::XActionSDBUpdatePacket> record;
    int64_t n = 0;
    for (const auto& r : *list)
        if (r && r->isMenu && n++ == tag) {
            record = r;
            break;
        }
    if (!record || !record->sdbSentence) return;
    auto upload = makeUpload(*record->sdbSentence, tablePacket_->pTbField(), tablePacket_->tbFields);
    if (!upload) return;
    int64_t mask = 0, bits = 0;
    rowlineBits(*upload, tablePacket_.get(), cursorRow, &mask, &bits);
    // The record's operation, not the item's place in the menu, says whether this is a move.
    const int64_t third = record->operation == xbase::XActionSDBUpdatePacket::kMove ? cursorRow : mask;
    // Checked before sending: a record that names a table which the statement does not accept
    // leaves the data as it is.
    if (record->tbName && !record->tbName->empty() && !upload->isSetTbName(record->tbName->c_str())) return;
    sendUpload(*upload, *record->sdbSentence, getSelectedRows(), third, bits, *tablePacket_);
}

}  // namespace xviews
