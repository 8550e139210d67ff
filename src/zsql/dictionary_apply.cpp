// The decoder's side of the term dictionary: a change stream read into the receiver's table, record by
// record, up to the first one that does not read (0) or a cursor check that does not match (-1).
#include "zsql/dictionary.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "zsql/bitset.h"
#include "zsql/codec.h"
#include "zsql/dictionary_internal.h"
#include "zsql/splitter_internal.h"

namespace zsql::termdict {

namespace {

// A read position over bytes it does not own. Int, UInt and Byte move cur past what they took and
// return false when no value could be read, so callers chain them and stop at the first failure.
struct Reader {
    const uint8_t* cur;
    const uint8_t* end;
    bool Int(int32_t* v) {
        int n = DecodeIntVar(cur, end, v);
        cur += n;
        return n > 0;
    }
    bool UInt(uint32_t* v) {
        int n = DecodeUIntVar(cur, end, v);
        cur += n;
        return n > 0;
    }
    bool Byte(uint8_t* v) {
        if (cur >= end) return false;
        *v = *cur++;
        return true;
    }
    size_t Left() const { return static_cast<size_t>(end - cur); }
};

// Reads a term sent in full, its type byte already consumed. A literal carries a length and its
// bytes, any other type a value, a child count and that many child ids. The ids are looked up
// while reading, so children have to be in the table before their parent arrives.
bool ReadNewTerm(Dictionary* d, Reader* r, uint8_t type) {
    Reserve(d);
    if (type == kNodeLiteral) {
        uint32_t length = 0;
        // Checked before cur moves: a length of 10 with 4 bytes left is refused here. TermLiteral
        // keeps its length as int32_t, hence the upper limit.
        if (!r->UInt(&length) || length > r->Left() || length > INT32_MAX) return false;
        const char* text = reinterpret_cast<const char*>(r->cur);
        r->cur += length;
        Term* t = NewTerm(0);
        t->type = type;
        t->literal = NewLiteral(text, static_cast<int32_t>(length), HashBytes(text, length));
        Insert(d, t);
        return true;
    }
    int32_t value = 0;
    int32_t count = 0;
    if (!r->Int(&value) || value < 0 || !r->Int(&count) || count < 0) return false;
    if (static_cast<size_t>(count) > r->Left()) return false;  // every child id takes a byte at least
    Term* t = NewTerm(count);
    t->type = type;
    t->value = value;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        Term* child = r->Int(&id) ? ChildById(d, id) : nullptr;
        if (child == nullptr) {
            FreeTerm(t);
            return false;
        }
        t->children[i] = child;
    }
    // Counted only once every id has resolved, so giving up half way leaves the children's counts
    // untouched. A child listed twice is counted twice.
    for (int32_t i = 0; i < count; ++i) ++t->children[i]->refs;
    Insert(d, t);
    return true;
}

// Builds a new term from a known one plus differences; the base stays as it is. After the base id
// and a mask byte come only the parts the mask names, in this order: 1 a type byte, 2 a value, 4 a
// child count, 8 a bit map of replaced children. The ids of the marked children come last.
bool ReadChangedCopy(Dictionary* d, Reader* r) {
    int32_t base_id = 0;
    uint8_t mask = 0;
    if (!r->Int(&base_id)) return false;
    const Term* base = TermById(d, base_id);
    if (base == nullptr || !r->Byte(&mask) || mask == 0 || (mask & ~0x0F)) return false;
    uint8_t type8 = static_cast<uint8_t>(base->type);
    int32_t value = base->value;
    int32_t count = base->child_count;
    if ((mask & 1) && !r->Byte(&type8)) return false;
    if ((mask & 2) && (!r->Int(&value) || value < 0)) return false;
    // Bounds the count before anything is sized by it. A child the base lacks needs at least a map
    // bit, and a byte holds 8: with 3 base children and 2 bytes left, 3 + 16 = 19 is the most
    // accepted.
    if ((mask & 4) && (!r->Int(&count) || count < 0 ||
                       static_cast<size_t>(count) > static_cast<size_t>(base->child_count) + r->Left() * 8)) {
        return false;
    }
    const uint32_t type = type8;
    // A literal keeps its text and has no children; anything else needs a value of its own.
    if (type == kNodeLiteral && (base->type != kNodeLiteral || (mask & 2) || count != 0)) return false;
    if (type != kNodeLiteral && base->type == kNodeLiteral && !(mask & 2)) return false;
    ChildBitset changed(static_cast<size_t>(count));
    if (mask & 8) {
        if (changed.size() > r->Left()) return false;
        // A copy with no children carries no map bytes, and an empty map has no storage to copy into.
        if (changed.size() > 0) std::memcpy(changed.data(), r->cur, changed.size());
        r->cur += changed.size();
        // Spare bits after the last child must be clear, since no child belongs to them.
        for (size_t i = static_cast<size_t>(count); i < changed.size() * 8; ++i) {
            if (changed.test(i)) return false;
        }
    }
    Reserve(d);
    Term* t = NewTerm(count);
    t->type = type;
    t->value = type == kNodeLiteral ? 0 : value;
    if (type == kNodeLiteral)
        t->literal = NewLiteral(base->literal->text, base->literal->length, base->literal->hash);
    // Marked children come from the stream, unmarked ones from the same place in the base. With
    // base children A, B, C, a count of 4 and bits 1 and 3 set, the result is A, first id, C,
    // second id; without bit 3 the fourth child has no source and the term is refused.
    for (int32_t i = 0; i < count; ++i) {
        Term* child = nullptr;
        if (changed.test(static_cast<size_t>(i))) {
            int32_t id = 0;
            if (r->Int(&id)) child = ChildById(d, id);
        } else if (i < base->child_count) {
            child = base->children[i];
        }
        if (child == nullptr) {  // a missing child, or one the base does not have
            FreeTerm(t);
            return false;
        }
        t->children[i] = child;
    }
    for (int32_t i = 0; i < count; ++i) ++t->children[i]->refs;
    Insert(d, t);
    return true;
}

// Interns a whole statement sent as text. An empty text is accepted and changes nothing.
bool ReadStatementText(Dictionary* d, Reader* r) {
    int32_t length = 0;
    if (!r->Int(&length) || length < 0 || static_cast<size_t>(length) > r->Left()) return false;
    if (length == 0) return true;
    std::string text(reinterpret_cast<const char*>(r->cur), static_cast<size_t>(length));
    r->cur += length;
    splitter_s* statement = splitter_create(text.c_str());
    if (!Interned(statement)) {
        splitter_free(statement);
        return false;
    }
    InternContext ctx{d, nullptr, nullptr};
    bool created = false;
    Term* root = InternNode(&ctx, statement->root, true, &created);
    Term* query = FindOrCreateQuery(d, root, statement->kind, nullptr);
    ++query->refs;
    splitter_free(statement);
    return true;
}

}  // namespace

// Returns the number of bytes read when the whole stream applies. Records take effect as they are
// read and nothing is undone on 0 or -1, so the earlier ones stay applied.
int32_t ApplyChanges(Dictionary* d, const uint8_t* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) return 0;
    Reader r{bytes, bytes + length};
    while (r.cur < r.end) {
        if (r.Left() < 2) return 0;
        const uint8_t kind = *r.cur++;
        switch (kind) {
            case kSqldictReference:
            case kSqldictRelease: {
                int32_t id = 0;
                if (!r.Int(&id) || id <= 0) return 0;
                if (kind == kSqldictReference) {
                    Term* t = TermById(d, id);
                    if (t == nullptr || t->type != 0) return 0;
                    ++t->refs;
                }
                // Both kinds are queued, but only the reference has taken effect; a release waits
                // for CommitPending, as later records of the batch may still name the term.
                d->pending.push_back({static_cast<uint8_t>(kind == kSqldictReference), id});
                break;
            }
            case kSqldictChangedCopy:
                if (!ReadChangedCopy(d, &r)) return 0;
                break;
            case kSqldictStatementText:
                if (!ReadStatementText(d, &r)) return 0;
                break;
            case kSqldictCursorCheck: {
                int32_t cursor = 0;
                if (!r.Int(&cursor)) return 0;
                if (cursor != d->cursor) return -1;
                break;
            }
            default:
                if (!ReadNewTerm(d, &r, kind)) return 0;
                break;
        }
    }
    return static_cast<int32_t>(r.cur - bytes);
}

// Carries out the queued releases and empties the queue. Entries with added set are skipped,
// because their reference was counted when the record was read.
void CommitPending(Dictionary* d) {
    for (const Pending& p : d->pending) {
        if (!p.added) ReleaseQuery(d, p.id);
    }
    d->pending.clear();
}

}  // namespace zsql::termdict
