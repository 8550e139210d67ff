/*
 * Replays a channel's binary operation streams into a term dictionary and a map of slots, so the
 * server knows which statements the client wants answered. Apply reads record after record, then
 * puts sub-statement texts into the statements that refer to them, and lets the dictionary commit
 * last. Records and inlining only mark slots as due; TakeDue hands those marks over, so it belongs
 * after Apply. Market ids kept in slots are valid for the current executor alone, which is why
 * replacing the executor goes together with zeroing the ids or clearing the slots.
 */
#include "QueryGroupMirror.h"

#include <cstdlib>

#include "SharedQuery.h"
#include "market/QueryExecutor.h"
#include "tables/CSqlEngineClientGroupImp.h"
#include "zsql/codec.h"
#include "zsql/dictionary.h"

namespace dataserver {

QueryGroupMirror::QueryGroupMirror() : m_dict(zsql::sqldict_decoder_new()) {}

QueryGroupMirror::~QueryGroupMirror() {
    zsql::sqldict_decoder_free(m_dict);
}

// The old executor goes as a whole, so its statements need no single removal; zeroed ids keep a
// later Unregister from removing a stranger's statement in the new one. The same store again
// changes nothing.
void QueryGroupMirror::setMarket(MarketStore* store) {
    if (store == m_store) return;
    m_store = store;
    for (auto& [index, s] : m_slots) s.marketId = 0;
    newExecutor();
}

void QueryGroupMirror::setViewer(const QueryExecutor::Viewer* viewer) {
    m_viewer = viewer;
    if (m_executor) m_executor->setViewer(viewer);
}

void QueryGroupMirror::newExecutor() {
    m_executor = m_store ? std::make_unique<QueryExecutor>(*m_store) : nullptr;
    // A fresh executor knows no viewer, so the remembered one is passed on; setMarket and
    // setViewer may therefore come in either order.
    if (m_executor) m_executor->setViewer(m_viewer);
}

// Market id 0 means not registered, so a second call does nothing more.
void QueryGroupMirror::Unregister(Slot& slot) {
    if (slot.marketId && m_executor) m_executor->remove(slot.marketId);
    slot.marketId = 0;
    slot.shared.reset();
    slot.sharedSerial = 0;
}

// Looks up without creating a slot, unlike the record reader. The pointer holds until a group init
// record clears the map.
QueryGroupMirror::Slot* QueryGroupMirror::slot(int index) {
    auto it = m_slots.find(index);
    return it == m_slots.end() ? nullptr : &it->second;
}

// `error` must not be null: a failing record writes its reason there. After a failure the inlining
// and the commit still run, as the earlier records stay in force.
bool QueryGroupMirror::Apply(const uint8_t* bytes, size_t length, std::string* error) {
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    bool dictApplied = false;
    bool ok = true;
    while (p < end) {
        if (!ReadRecord(p, end, &dictApplied, error)) {
            ok = false;
            break;
        }
    }
    InlineReferences();
    // Releases of the batch happen once its operations have named their statements.
    if (dictApplied) zsql::sqldict_decoder_commit(m_dict);
    return ok;
}

bool QueryGroupMirror::ReadRecord(const uint8_t*& p, const uint8_t* end, bool* dictApplied,
                                  std::string* error) {
    const uint8_t code = *p++;
    auto fail = [&](const char* why) {
        *error = std::string(why) + " (record " + std::to_string(code) + ")";
        return false;
    };
    if (code == tables::kOpGroupInit) {
        // The length byte counts the name alone: a length of 3 needs 4 bytes here. Testing for the
        // end first keeps that byte from being read past the stream.
        if (p >= end || static_cast<size_t>(end - p) < 1u + *p)
            return fail("group name runs past the stream");
        // A new or reset group: its dictionary and slots start from nothing.
        zsql::sqldict_decoder_free(m_dict);
        m_dict = zsql::sqldict_decoder_new();
        m_slots.clear();
        // The cleared slots took their market ids with them, so the statements registered under
        // those ids go with the old executor.
        if (m_store) newExecutor();
        *dictApplied = false;
        m_name.assign(reinterpret_cast<const char*>(p + 1), *p);
        p += 1 + *p;
        return true;
    }
    if (code == tables::kOpSyncSqlDict) {
        int32_t n = 0;
        int k = zsql::DecodeIntVar(p, end, &n);
        // The changes must fit in what follows the k bytes of their own length: with 10 bytes left
        // and k = 1, n may be at most 9.
        if (k <= 0 || n < 0 || n > end - p - k) return fail("dictionary changes run past the stream");
        p += k;
        if (n > 0 && zsql::sqldict_decoder_apply(m_dict, p, n) != n)
            return fail("dictionary changes do not apply");
        p += n;
        *dictApplied = true;
        return true;
    }
    if (code < tables::kOpSetSql || code > tables::kOpSetReqId) return fail("unknown operation");
    if (p >= end) return fail("slot missing");
    const int index = *p++;
    // The first mention of an index creates its slot, with kind kRemoved and query id 0.
    Slot& s = m_slots[index];
    switch (code) {
        case tables::kOpSetSql:
        case tables::kOpSetVar: {
            int32_t id = 0;
            int k = zsql::DecodeIntVar(p, end, &id);
            if (k <= 0) return fail("id missing");
            p += k;
            s.queryId = id;
            s.forget();
            s.dropCache();
            Unregister(s);
            s.text.clear();
            s.raw.clear();
            int32_t n = 0;
            // The text comes from the dictionary as it stands now, so changes that introduce an id
            // must precede this record in the stream. The returned buffer is ours to free.
            char* text = zsql::sqldict_decoder_query_text(m_dict, id, &n);
            if (code == tables::kOpSetVar) {
                // A sub-statement: never answered itself, its text stands in for its «$$n» references.
                if (text) s.text = text;
                free(text);
                s.kind = kVar;
                // The slot may have held a running statement still waiting for its answer.
                s.due = false;
                return true;
            }
            if (!text) return fail("statement id unknown to the dictionary");
            s.text = s.raw = text;
            free(text);
            s.kind = kRun;
            s.due = true;
            return true;
        }
        case tables::kOpDeleteSql:
            s.kind = kRemoved;
            s.queryId = 0;
            s.text.clear();
            s.raw.clear();
            s.due = false;
            s.forget();
            s.dropCache();
            Unregister(s);
            return true;
        // Text, builder and registration stay, so a later start resumes from what the client
        // already holds.
        case tables::kOpStopSql:
            if (s.queryId) s.kind = kStop;
            s.due = false;
            return true;
        case tables::kOpStartSql:
            if (s.queryId) {
                s.kind = kRun;
                s.due = true;
            }
            return true;
        case tables::kOpServerPack: {
            // What the client's cache holds for the statement (a single 0: nothing yet). Its next answer
            // is built on it, so it starts afresh.
            tables::CachePack pack;
            const int k = p < end ? tables::DecodeCachePack(p, static_cast<size_t>(end - p), &pack) : -1;
            if (k <= 0) return fail("cache range request malformed");
            p += k;
            s.cached = true;
            s.pack = std::move(pack);
            s.forget();
            if (s.kind == kRun) s.due = true;
            return true;
        }
        case tables::kOpSetReqId: {
            uint32_t id = 0;
            int k = zsql::DecodeUIntVar(p, end, &id);
            if (k <= 0) return fail("request id missing");
            p += k;
            // Ids compare by their low 16 bits: 65537 counts as 1. Repeating the current id keeps
            // the answer state.
            if (static_cast<uint16_t>(id) != s.reqId) {
                // A new request id: the client started its table afresh.
                s.reqId = static_cast<uint16_t>(id);
                s.forget();
                if (s.kind == kRun) s.due = true;
            }
            return true;
        }
        default:
            return fail("unknown operation");
    }
}

namespace {

// Texts at depths 0 to 3 have their references replaced; this also ends a sub-statement that names
// itself.
constexpr int kMaxReferenceDepth = 4;
constexpr size_t kMaxInlinedBytes = 256 * 1024;

}  // namespace

// «$$n» outside quoted literals becomes "(" + the sub-statement n + ")"; a reference to no known
// sub-statement, nested too deep or beyond the byte budget stays as written (it then matches nothing).
std::string QueryGroupMirror::Inlined(const std::string& text, int depth, size_t& budget) const {
    std::string out;
    out.reserve(text.size());
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            out += c;
            // An escaped quote does not close the literal, so in 'it\'s $$1' the reference stays
            // plain text.
            if (c == '\\' && i + 1 < text.size()) {
                out += text[++i];
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        size_t digits = i + 2;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits - i < 9) ++digits;
        if (c == '$' && text.compare(i, 2, "$$") == 0 && digits > i + 2 && depth < kMaxReferenceDepth) {
            const auto it = m_slots.find(std::atoi(text.c_str() + i + 2));
            // The budget bounds the work of all levels together, whatever the references repeat.
            if (it != m_slots.end() && it->second.kind == kVar && !it->second.text.empty() &&
                it->second.text.size() + 2 <= budget) {
                // The 2 pays for the parentheses: a text of 10 bytes costs 12. Charging before the
                // descent leaves nested references only the remainder.
                budget -= it->second.text.size() + 2;
                out += "(" + Inlined(it->second.text, depth + 1, budget) + ")";
                // With "$$12" at i = 5, digits is 9; i becomes 8 and the loop's increment goes on
                // at 9.
                i = digits - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Two passes, so that a statement sees current texts even when its sub-statement sits in a later
// slot.
void QueryGroupMirror::InlineReferences() {
    // A sub-statement may change under its id: its text is read again.
    for (auto& [index, s] : m_slots) {
        if (s.kind != kVar || !s.queryId) continue;
        int32_t n = 0;
        char* text = zsql::sqldict_decoder_query_text(m_dict, s.queryId, &n);
        s.text = text ? text : "";
        free(text);
    }
    for (auto& [index, s] : m_slots) {
        if ((s.kind != kRun && s.kind != kStop) || s.raw.find("$$") == std::string::npos) continue;
        size_t budget = kMaxInlinedBytes;
        // Starts from raw, since text may already have lost its references to an earlier inlining.
        std::string text = Inlined(s.raw, 0, budget);
        // An unchanged result keeps the registration and what the client holds.
        if (text == s.text) continue;
        // Another sub-statement makes another statement: the client takes its answer afresh.
        Unregister(s);
        s.forget();
        s.text = std::move(text);
        // A stopped statement takes the new text too, but waits for its start record.
        if (s.kind == kRun) s.due = true;
    }
}

std::vector<int> QueryGroupMirror::TakeDue() {
    std::vector<int> due;
    for (auto& [index, s] : m_slots) {
        if (s.due && s.kind == kRun) due.push_back(index);
        // Cleared for slots that are not running as well, so no stale mark survives the call.
        s.due = false;
    }
    return due;
}

}  // namespace dataserver
