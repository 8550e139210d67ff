/*
 * Turns row edits into one upload body. The constructor parses the table's hierarchy into a name
 * block, and row calls go through WriteRows, which packs the caller's rows with a bound list,
 * encodes them with that list's previous row and queues the result in m_ops. Commit puts the name
 * block, the pending field blocks and the queue behind one flag byte, then empties the queue. A
 * list must be added before rows can refer to its index. Previous rows and m_lastRow outlive a
 * commit, so later bodies build on earlier ones.
 */
#include "tables/CTableInstanceRemoteImp.h"

#include <cstdlib>
#include <cstring>

#include "tables/TableCodec.h"
#include "zsql/codec.h"
#include "zsql/node.h"
#include "zsql/splitter.h"

namespace tables {

namespace {

// Lets unique_ptr free a parsed fragment on each return path of BuildNameBlock; unique_ptr skips
// the call for null.
struct StatementFree {
    void operator()(zsql::splitter_s* s) const { zsql::splitter_free(s); }
};
using Fragment = std::unique_ptr<zsql::splitter_s, StatementFree>;

// Strips one matching outer pair only: [user] gives user, while a lone quote or a mismatched pair
// stays as it is. Null becomes an empty string.
std::string Unquoted(const char* text) {
    std::string s = text ? text : "";
    if (s.size() >= 2) {
        char a = s.front(), b = s.back();
        if ((a == '\'' && b == '\'') || (a == '"' && b == '"') || (a == '[' && b == ']'))
            return s.substr(1, s.size() - 2);
    }
    return s;
}

// Walks the children depth first, so values keep their textual order even inside nested lists.
// Other node types are skipped, and a null node adds nothing.
void Literals(const zsql::splitter_node* node, std::vector<std::string>* out) {
    for (const zsql::splitter_node* c = node ? node->child : nullptr; c; c = c->next) {
        if (c->type == zsql::kNodeLiteral)
            out->push_back(Unquoted(zsql::node_literal_text(c)));
        else if (c->type == zsql::kNodeList)
            Literals(c, out);
    }
}

void PutTextCTableInstanceRemoteImp(std::vector<uint8_t>* out, const std::string& text) {
    std::vector<uint8_t> buf(text.size() + 8);
    int n = zsql::EncodeTrimmedText(buf.data(), text.c_str(), text.size());
    out->insert(out->end(), buf.begin(), buf.begin() + n);
}

// Signed form, needed for the differences MoveRows writes, which can be negative.
void PutInt(std::vector<uint8_t>* out, int32_t value) {
    uint8_t buf[8];
    int n = zsql::EncodeIntVar(buf, value);
    out->insert(out->end(), buf, buf + n);
}

void PutUInt(std::vector<uint8_t>* out, uint32_t value) {
    uint8_t buf[8];
    int n = zsql::EncodeUIntVar(buf, value);
    out->insert(out->end(), buf, buf + n);
}

}  // namespace

CTableInstanceRemote* CreateTableInstanceRemote(const char* hierarchy, const char* fixed,
                                                const TableFieldBaseInfo* fields, int32_t fieldCount) {
    return new CTableInstanceRemoteImp(hierarchy, fixed, fields, fieldCount);
}

void ReleaseTableInstanceRemote(CTableInstanceRemote* engine) {
    delete engine;
}

// Keeps the caller's field pointer without copying the array. A null array or a negative count
// becomes zero fields, so the pointer and the count always agree.
CTableInstanceRemoteImp::CTableInstanceRemoteImp(const char* hierarchy, const char* fixed,
                                                 const TableFieldBaseInfo* fields, int32_t fieldCount)
    : m_fields(fields), m_fieldCount(fields && fieldCount > 0 ? fieldCount : 0) {
    BuildNameBlock(hierarchy, fixed);
}

CTableInstanceRemoteImp::~CTableInstanceRemoteImp() = default;

// Fills m_nameBlock and m_tableName together at the very end; each early return leaves both empty,
// and Commit then sends no name.
void CTableInstanceRemoteImp::BuildNameBlock(const char* hierarchy, const char* fixed) {
    if (!hierarchy || !*hierarchy) return;
    Fragment h(zsql::splitter_parse_fragment(zsql::kNodeHierarchy, hierarchy));
    if (!h || !zsql::splitter_root(h.get())) return;
    std::vector<std::string> parts;
    for (const zsql::splitter_node* c = zsql::splitter_root(h.get())->child; c; c = c->next)
        if (c->type == zsql::kNodeLiteral) parts.push_back(Unquoted(zsql::node_literal_text(c)));
    std::vector<std::string> values;
    if (fixed && *fixed) {
        Fragment p(zsql::splitter_parse_fragment(zsql::kNodePath, fixed));
        if (!p || !zsql::splitter_root(p.get())) return;
        Literals(zsql::splitter_root(p.get()), &values);
    }
    // The first two parts name the table and each further part needs one fixed value: four parts
    // require two values, since 4 - 1 equals 2 + 1.
    if (parts.size() < 2 || parts.size() - 1 != values.size() + 1) return;
    std::string name = parts[0] + "." + parts[1];
    if (name.size() > kMaxTableName) return;
    const int32_t last = static_cast<int32_t>(parts.size()) - 1;
    std::vector<uint8_t> block;
    PutTextCTableInstanceRemoteImp(&block, parts[0]);
    PutTextCTableInstanceRemoteImp(&block, parts[1]);
    // With four parts, last is 3: the block gets the count 2, then parts[2] with values[0] and
    // parts[3] with values[1]. A plain two-part name gets no count at all.
    if (last > 1) {
        PutInt(&block, last - 1);
        for (int32_t j = 1; j <= last - 1; ++j) {
            PutTextCTableInstanceRemoteImp(&block, parts[static_cast<size_t>(j) + 1]);
            PutTextCTableInstanceRemoteImp(&block, values[static_cast<size_t>(j) - 1]);
        }
    }
    m_nameBlock = std::move(block);
    m_tableName = std::move(name);
}

CBound* CTableInstanceRemoteImp::CreateBound(int32_t srcRecordSize) {
    return new CBoundImp(m_fields, m_fieldCount, srcRecordSize);
}

// The list stays owned by the engine. The pointer holds until the engine is released, because
// lists are never removed and vector growth moves only the unique_ptrs.
CBound* CTableInstanceRemoteImp::GetBound(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_bounds.size())) return nullptr;
    return m_bounds[static_cast<size_t>(index)].get();
}

int32_t CTableInstanceRemoteImp::AddBound(CBound* bound) {
    // Only CBoundImp lists are accepted, as WriteRows and Commit use members outside the CBound
    // interface.
    auto* imp = dynamic_cast<CBoundImp*>(bound);
    if (!imp || static_cast<int>(m_bounds.size()) >= kMaxBounds) {
        delete bound;
        return -1;
    }
    m_bounds.emplace_back(imp);
    return static_cast<int32_t>(m_bounds.size()) - 1;
}

// Queues the operation byte, list index, row count, encoded length and encoded rows, followed by
// the position for inserts only.
bool CTableInstanceRemoteImp::WriteRows(uint8_t op, int32_t bound, const void* rows, int32_t count,
                                        const int32_t* position) {
    if (bound < 0 || bound >= static_cast<int32_t>(m_bounds.size()) || !rows || count <= 0) return false;
    CBoundImp& list = *m_bounds[static_cast<size_t>(bound)];
    if (list.Count() == 0) return false;
    std::vector<uint8_t> packed = list.Pack(static_cast<const uint8_t*>(rows), count);
    RecordDesInfo des = list.Description();
    const size_t r = static_cast<size_t>(des.record_size);
    // The encoder is not told the buffer size, so this estimate must cover its largest output.
    // Variable fields add their own length plus 8: a 100-byte value adds 108.
    size_t capacity = static_cast<size_t>(count) * (RecordEncodeBound(&des, kRowCodecOptions) + 8);
    if (list.HasVFields()) {
        for (int32_t i = 0; i < count; ++i)
            for (const auto& f : list.Fields()) {
                if (!IsVarFieldType(f.type)) continue;
                VFieldDef def;
                // Copied out with memcpy because a field offset in the packed row need not be
                // aligned for VFieldDef.
                memcpy(&def, packed.data() + static_cast<size_t>(i) * r + f.offset, sizeof(def));
                capacity += def.len + 8;
            }
    }
    std::vector<uint8_t> encoded(capacity, 0);
    const uint8_t* previous = list.previousRow.size() == r ? list.previousRow.data() : nullptr;
    int n = CompressRowsByInc(&des, encoded.data(), packed.data(), count, previous, kRowCodecOptions);
    // Returning before any state changes keeps the queue and the list's previous row as they were.
    if (n < 0) return false;
    // The last row of this batch becomes the base for the next batch on the same list, whatever
    // its operation.
    const uint8_t* lastRow = packed.data() + static_cast<size_t>(count - 1) * r;
    list.previousRow.assign(lastRow, lastRow + r);
    m_ops.push_back(op);
    m_ops.push_back(static_cast<uint8_t>(bound));
    PutUInt(&m_ops, static_cast<uint32_t>(count));
    PutUInt(&m_ops, static_cast<uint32_t>(n));
    m_ops.insert(m_ops.end(), encoded.begin(), encoded.begin() + n);
    if (position) PutInt(&m_ops, *position);
    return true;
}

bool CTableInstanceRemoteImp::UpdateRows(int32_t bound, const void* rows, int32_t count) {
    return WriteRows(kOpUpdate, bound, rows, count, nullptr);
}
bool CTableInstanceRemoteImp::AppendRows(int32_t bound, const void* rows, int32_t count) {
    return WriteRows(kOpAppend, bound, rows, count, nullptr);
}
bool CTableInstanceRemoteImp::ReflashRows(int32_t bound, const void* rows, int32_t count) {
    return WriteRows(kOpAppend, bound, rows, count, nullptr);
}
bool CTableInstanceRemoteImp::DeleteRows(int32_t bound, const void* rows, int32_t count) {
    return WriteRows(kOpDelete, bound, rows, count, nullptr);
}
bool CTableInstanceRemoteImp::InsertRows(int32_t bound, const void* rows, int32_t count, int32_t position) {
    return WriteRows(kOpInsert, bound, rows, count, &position);
}

// Row numbers go out as differences from the last one written. Starting at 0, rows 5 and 7 with
// target 2 give 5, 2 and -5, and m_lastRow ends at 2.
bool CTableInstanceRemoteImp::MoveRows(const int32_t* rows, int32_t count, int32_t target) {
    if (count < 0 || (count > 0 && !rows)) return false;
    m_ops.push_back(kOpMove);
    m_ops.push_back(3);
    PutUInt(&m_ops, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        PutInt(&m_ops, rows[i] - m_lastRow);
        m_lastRow = rows[i];
    }
    PutInt(&m_ops, target - m_lastRow);
    m_lastRow = target;
    return true;
}

// Queues a bare operation byte with no list index or count. Operations queued earlier stay in
// front of it, and the difference bases are not reset.
bool CTableInstanceRemoteImp::ClearRows() {
    m_ops.push_back(kOpClear);
    return true;
}

uint8_t* CTableInstanceRemoteImp::Commit(int32_t* length) {
    std::vector<uint8_t> fields;
    // The index passed here is the one WriteRows puts in its operations, which ties rows to their
    // field block. Each block is sent once per pending mark.
    for (size_t i = 0; i < m_bounds.size(); ++i) {
        if (!m_bounds[i]->fieldBlockPending) continue;
        m_bounds[i]->EncodeFieldBlock(static_cast<int32_t>(i), &fields);
        m_bounds[i]->fieldBlockPending = false;
    }
    const bool sendName = m_namePending && !m_nameBlock.empty();
    m_namePending = false;
    std::vector<uint8_t> out;
    // The flags announce which sections follow, in the order name, fields, operations. A first
    // commit with all three starts with 0xE0, a later one with rows only with 0x20, and an empty
    // one is the single byte 0.
    out.push_back(static_cast<uint8_t>((sendName ? 0x80 : 0) | (fields.empty() ? 0 : 0x40) |
                                       (m_ops.empty() ? 0 : 0x20)));
    if (sendName) {
        PutInt(&out, static_cast<int32_t>(m_nameBlock.size()));
        out.insert(out.end(), m_nameBlock.begin(), m_nameBlock.end());
    }
    if (!fields.empty()) {
        PutInt(&out, static_cast<int32_t>(fields.size()));
        out.insert(out.end(), fields.begin(), fields.end());
    }
    if (!m_ops.empty()) {
        PutUInt(&out, static_cast<uint32_t>(m_ops.size()));
        out.insert(out.end(), m_ops.begin(), m_ops.end());
    }
    m_ops.clear();
    // The flag byte is always present, so the requested size is never zero and null can only mean
    // failed allocation.
    auto* bytes = static_cast<uint8_t*>(malloc(out.size()));
    if (!bytes) {
        if (length) *length = 0;
        return nullptr;
    }
    memcpy(bytes, out.data(), out.size());
    if (length) *length = static_cast<int32_t>(out.size());
    return bytes;
}

}  // namespace tables
