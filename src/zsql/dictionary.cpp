// Term dictionary shared by the encoder (query group) and the decoder (the server's mirror). Ids are
// allocated by one deterministic rule on both sides, so records of new terms carry no id. The query
// text a query's terms print is in dictionary_text.cpp, the decoder's reading of a change stream in
// dictionary_apply.cpp; dictionary_internal.h holds what they share.
#include "zsql/dictionary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zsql/bitset.h"
#include "zsql/codec.h"
#include "zsql/dictionary_internal.h"
#include "zsql/splitter_internal.h"

namespace zsql {

namespace termdict {

// ---- terms and the table ----

[[noreturn]] void OutOfMemoryDictionary() {
    std::fprintf(stderr, "zsql: out of memory in the term dictionary\n");
    std::abort();
}

// A request for 0 bytes still allocates one, so a null result can only mean failure. Resize relies
// on this when it shrinks to capacity 0.
void* Zeroed(size_t n) {
    void* p = std::calloc(1, n ? n : 1);
    if (p == nullptr) OutOfMemoryDictionary();
    return p;
}

// The term and its array of child pointers are one block, so a single free() releases both. The
// zeroed memory leaves id, refs, value and literal empty; the caller fills type, value or literal,
// and children before Insert, which hashes them.
Term* NewTerm(int32_t child_count) {
    auto* t = static_cast<Term*>(Zeroed(sizeof(Term) + sizeof(Term*) * static_cast<size_t>(child_count)));
    t->child_count = child_count;
    t->children = reinterpret_cast<Term**>(t + 1);
    return t;
}

// Copies the text behind the header in the same block, so the term does not depend on the parsed
// statement's lifetime. The extra zeroed byte terminates the text, also when length is 0.
TermLiteral* NewLiteral(const char* text, int32_t length, uint32_t hash) {
    auto* lit = static_cast<TermLiteral*>(Zeroed(sizeof(TermLiteral) + static_cast<size_t>(length) + 1));
    char* inline_text = reinterpret_cast<char*>(lit + 1);
    if (length) std::memcpy(inline_text, text, static_cast<size_t>(length));
    lit->text = inline_text;
    lit->hash = hash;
    lit->length = length;
    return lit;
}

// Frees the two blocks only. The references the term holds on its children are dropped by Release,
// not here.
void FreeTerm(Term* t) {
    std::free(t->literal);
    std::free(t);
}

// Mixes in the root's id, so the root must already be in the table. A root with hash 2 and id 3
// under kind 1 gives 2 * 47 + 3 + 19 = 116.
uint32_t QueryKey(const Term* root, int32_t kind) {
    return root->hash * 47u + static_cast<uint32_t>(root->id) + static_cast<uint32_t>(kind) * 19u;
}

// The same rule as node_hash, so that a node finds its term; a query term hashes by its query key.
uint32_t TermHash(const Term* t) {
    // FindOrCreateQuery searches with this same key, so the two must agree or an existing query
    // would not be found.
    if (t->type == 0 && t->child_count == 1) return QueryKey(t->children[0], t->value);
    uint32_t h;
    if (t->type == kNodeLiteral) {
        h = t->literal ? t->literal->hash : 0;
    } else if (t->type == kNodeKeyword) {
        h = static_cast<uint32_t>(t->value) * 31u;
    } else {
        h = t->type * 19u;
    }
    // Uses the stored hashes of the children, which therefore have to be inserted before their
    // parent.
    for (int32_t i = 0; i < t->child_count; ++i) h += 13u * t->children[i]->hash;
    return h;
}

// There are two buckets per table entry, so every change of capacity moves terms to other buckets
// and needs the rebuild in Resize. Capacity must not be 0 here.
uint32_t BucketOf(const Dictionary* d, uint32_t hash) {
    return hash % (2u * static_cast<uint32_t>(d->capacity));
}

// Terms keep their table position, and with it their id, and stay at the same address; only the
// buckets and nodes are rebuilt. When shrinking, entries at or above the new capacity are dropped
// from the table without being freed, so the caller must make sure that they are empty.
void Resize(Dictionary* d, int32_t capacity) {
    auto** buckets = static_cast<HashNode**>(Zeroed(sizeof(HashNode*) * 2 * static_cast<size_t>(capacity)));
    auto* pool = static_cast<HashNode*>(Zeroed(sizeof(HashNode) * static_cast<size_t>(capacity)));
    auto** table = static_cast<Term**>(Zeroed(sizeof(Term*) * static_cast<size_t>(capacity)));
    const int32_t keep = d->capacity < capacity ? d->capacity : capacity;
    if (keep) std::memcpy(table, d->table, sizeof(Term*) * static_cast<size_t>(keep));
    std::free(d->buckets);
    std::free(d->pool);
    std::free(d->table);
    d->buckets = buckets;
    d->pool = pool;
    d->table = table;
    d->capacity = capacity;
    d->free_nodes = nullptr;
    // Packs the nodes in use at the front of the new pool. With the free list empty, pool[count]
    // is then the next unused node, as Insert expects.
    int32_t used = 0;
    for (int32_t i = 0; i < capacity; ++i) {
        Term* t = table[i];
        if (t == nullptr) continue;
        HashNode* node = &pool[used++];
        uint32_t b = BucketOf(d, t->hash);
        node->term = t;
        node->next = buckets[b];
        buckets[b] = node;
    }
}

// Grows only when the table is full: 0 to 8, then 16, 32 and so on. The capacity decides where the
// id search wraps, so this growth rule is part of the id allocation that both sides must share.
void Reserve(Dictionary* d) {
    if (d->count < d->capacity) return;
    int32_t capacity = d->capacity * 2;
    if (capacity < 8) capacity = 8;
    if (capacity <= d->count) OutOfMemoryDictionary();
    Resize(d, capacity);
}

// Takes the next free id after the cursor and puts the term into the table and its bucket.
void Insert(Dictionary* d, Term* t) {
    // Must come first: growing changes the range of the id search, the bucket numbers and the node
    // pool, all used below.
    Reserve(d);
    int32_t index = -1;
    // Searches in a circle from the entry after the cursor. With capacity 8, cursor 6 and entry 7
    // taken, it tries 7, then 0; if 0 is free, the id is 1. An id just released is thus not reused
    // until the cursor comes round to it.
    for (int32_t i = 0; i < d->capacity; ++i) {
        int32_t candidate = (d->cursor + 1 + i) % d->capacity;
        if (d->table[candidate] == nullptr) {
            index = candidate;
            break;
        }
    }
    if (index < 0) OutOfMemoryDictionary();  // Reserve guarantees a free entry
    d->cursor = index;
    t->id = index + 1;
    // This 1 is the base count, not a holder. Parents and callers add their own references on top,
    // and Release removes the term once the count is back to 1.
    t->refs = 1;
    t->hash = TermHash(t);
    d->table[index] = t;
    // If the free list is empty, every node handed out so far is in a bucket, so exactly the first
    // `count` pool entries are in use and pool[count] is unused. That is why the count is raised
    // last.
    HashNode* node = d->free_nodes;
    if (node) {
        d->free_nodes = node->next;
    } else {
        node = &d->pool[d->count];
    }
    uint32_t b = BucketOf(d, t->hash);
    node->term = t;
    node->next = d->buckets[b];
    d->buckets[b] = node;
    ++d->count;
}

// Ids are table index + 1, so 0 can stand for no term. Ids outside the table and ids of free
// entries both give null.
Term* TermById(const Dictionary* d, int32_t id) {
    if (id <= 0 || id > d->capacity) return nullptr;
    return d->table[id - 1];
}

// A child named by a peer: any term but a query term, which only callers hold.
Term* ChildById(const Dictionary* d, int32_t id) {
    Term* t = TermById(d, id);
    return t && t->type != 0 ? t : nullptr;
}

void Release(Dictionary* d, int32_t id) {
    Term* t = TermById(d, id);
    if (t == nullptr) return;
    // A query held once has refs 2: it drops to 1 here and goes away. Held twice, it has 3, drops
    // to 2 and stays.
    if (--t->refs > 1) return;
    // The stored hash must be the one the term was inserted with, or the search would walk the
    // wrong bucket and leave a node pointing at freed memory.
    uint32_t b = BucketOf(d, t->hash);
    for (HashNode** link = &d->buckets[b]; *link; link = &(*link)->next) {
        if ((*link)->term == t) {
            HashNode* node = *link;
            *link = node->next;
            node->term = nullptr;
            node->next = d->free_nodes;
            d->free_nodes = node;
            break;
        }
    }
    --d->count;
    d->table[id - 1] = nullptr;
    // Gives back the references taken on the children, which may remove them in turn, down the
    // whole subtree. The term itself is freed last because the loop still reads its child array.
    for (int32_t i = 0; i < t->child_count; ++i) Release(d, t->children[i]->id);
    FreeTerm(t);
}

// Releases named by callers and peers apply to query terms only: no parent term ever points at one, so
// a stray release cannot pull a term from under another.
void ReleaseQuery(Dictionary* d, int32_t id) {
    Term* t = TermById(d, id);
    if (t && t->type == 0) Release(d, id);
}

// Frees each term straight from the table and ignores reference counts, since parents and children
// all go together. The fields keep their old pointers, so the dictionary must not be used
// afterwards.
void FreeDictionary(Dictionary* d) {
    for (int32_t i = 0; i < d->capacity; ++i) {
        if (d->table[i]) FreeTerm(d->table[i]);
    }
    std::free(d->buckets);
    std::free(d->pool);
    std::free(d->table);
}

// ---- record writing ----

void PutByte(textbuf* out, uint8_t byte) {
    textbuf_append(out, reinterpret_cast<const char*>(&byte), 1);
}
void PutInt(textbuf* out, int32_t value) {
    uint8_t buf[10];
    textbuf_append(out, reinterpret_cast<const char*>(buf), static_cast<size_t>(EncodeIntVar(buf, value)));
}
void PutUInt(textbuf* out, uint32_t value) {
    uint8_t buf[10];
    textbuf_append(out, reinterpret_cast<const char*>(buf), static_cast<size_t>(EncodeUIntVar(buf, value)));
}

// Children are written as ids, so their records must come earlier in the stream; InternNode
// ensures this by interning them first. The type is the record's first byte and has to stay below
// 128, where the other record codes begin.
void WriteFullRecord(textbuf* out, const Term* t) {
    PutByte(out, static_cast<uint8_t>(t->type));
    if (t->type == kNodeLiteral) {
        PutUInt(out, static_cast<uint32_t>(t->literal->length));
        textbuf_append(out, t->literal->text, static_cast<size_t>(t->literal->length));
        return;
    }
    PutInt(out, t->value);
    PutInt(out, t->child_count);
    for (int32_t i = 0; i < t->child_count; ++i) PutInt(out, t->children[i]->id);
}

// Writes `t` as the changes against `base`; false when nothing differs (then a full record is due).
bool WriteChangedCopy(textbuf* out, const Term* t, const Term* base) {
    // Mask bits: 1 type, 2 value, 4 child count, 8 child ids. The mask precedes the fields in the
    // record but is known only after comparing them all, so the fields are collected in a buffer
    // of their own.
    uint8_t mask = 0;
    textbuf fields;
    textbuf_init(&fields);
    if (t->type != base->type) {
        mask |= 1;
        PutByte(&fields, static_cast<uint8_t>(t->type));
    }
    if (t->value != base->value) {
        mask |= 2;
        PutInt(&fields, t->value);
    }
    if (t->child_count != base->child_count) {
        mask |= 4;
        PutInt(&fields, t->child_count);
    }
    ChildBitset changed(static_cast<size_t>(t->child_count));
    for (int32_t i = 0; i < t->child_count; ++i) {
        // Positions beyond the base's children count as changed. Base children 4, 5 against 4, 7,
        // 9 set bits 1 and 2, send ids 7 and 9, and give mask 4 + 8 = 12. Dropping trailing
        // children sets only mask 4.
        if (i >= base->child_count || base->children[i]->id != t->children[i]->id) changed.set(i);
    }
    if (changed.any()) {
        mask |= 8;
        textbuf_append(&fields, reinterpret_cast<const char*>(changed.data()), changed.size());
        for (int32_t i = 0; i < t->child_count; ++i) {
            if (changed.test(i)) PutInt(&fields, t->children[i]->id);
        }
    }
    const bool written = mask != 0;
    if (written) {
        PutByte(out, kSqldictChangedCopy);
        PutInt(out, base->id);
        PutByte(out, mask);
        textbuf_append(out, fields.data, fields.length);
    }
    textbuf_free(&fields);
    return written;
}

// ---- interning ----

bool NodeMatches(const Term* t, const splitter_node* node, uint32_t hash,
                 const std::vector<Term*>& children) {
    // The cheap hash test rejects most of the bucket, but an equal hash proves nothing, so the
    // parts are compared as well.
    if (t->hash != hash || t->type != node->type) return false;
    if (node->type == kNodeLiteral) {
        const splitter_literal* lit = node->literal;
        return t->literal->hash == hash && t->literal->length == lit->length &&
               StrNICmp(t->literal->text, lit->text, static_cast<size_t>(lit->length)) == 0;
    }
    if (node->type == kNodeKeyword) return t->value == node->value;
    // For these types the hash leaves out the value, and it adds up the children regardless of
    // their order, so both need checking here.
    if (t->value != node->value || t->child_count != static_cast<int32_t>(children.size())) return false;
    for (size_t i = 0; i < children.size(); ++i) {
        // Comparing pointers is enough: equal subtrees share one term, so the children need no
        // deeper comparison.
        if (t->children[i] != children[i]) return false;
    }
    return true;
}

Term* Lookup(const Dictionary* d, const splitter_node* node, uint32_t hash,
             const std::vector<Term*>& children) {
    // An empty dictionary has no buckets, and BucketOf would divide by zero.
    if (d->capacity == 0) return nullptr;
    for (HashNode* n = d->buckets[BucketOf(d, hash)]; n; n = n->next) {
        if (NodeMatches(n->term, node, hash, children)) return n->term;
    }
    return nullptr;
}


// Interns the subtree children first. A literal's own children (a SET name's parameters) are not
// part of its term: the change stream has no place for them.
Term* InternNode(InternContext* ctx, splitter_node* node, bool is_root, bool* created) {
    *created = false;
    std::vector<Term*> children;
    bool child_new = false;
    uint32_t hash;
    if (node->type == kNodeLiteral) {
        hash = literal_hash(node->literal);
    } else {
        // Has to follow the same formula as TermHash, which Insert uses to store the hash;
        // otherwise Lookup would miss existing terms and create duplicates. Type 3 with child
        // hashes 5 and 7 gives 57 + 65 + 91 = 213.
        hash = node->type == kNodeKeyword ? static_cast<uint32_t>(node->value) * 31u : node->type * 19u;
        if (node->type != kNodeKeyword) {
            for (splitter_node* c = node->child; c; c = c->next) {
                bool fresh = false;
                Term* child = InternNode(ctx, c, false, &fresh);
                child_new = child_new || fresh;
                children.push_back(child);
                hash += 13u * child->hash;
            }
        }
    }
    // No existing term can point at a child created a moment ago, so the search is skipped when
    // there is one.
    Term* t = child_new ? nullptr : Lookup(ctx->dict, node, hash, children);
    if (t == nullptr) {
        t = NewTerm(static_cast<int32_t>(children.size()));
        t->type = node->type;
        if (node->type == kNodeLiteral) {
            t->literal = NewLiteral(node->literal->text, node->literal->length, hash);
        } else {
            t->value = node->value;
        }
        for (size_t i = 0; i < children.size(); ++i) {
            t->children[i] = children[i];
            // The parent's reference keeps the child in the table for as long as the parent
            // exists.
            ++children[i]->refs;
        }
        // Assigns the id. Insertion and record writing follow the same order, children before
        // parents, so a receiver that reads the records in sequence reaches the same ids.
        Insert(ctx->dict, t);
        *created = true;
        if (ctx->out) {
            // Only the statement's root is compared with the old query's root; subterms, and a
            // root without differences to list, get a full record.
            if (!(is_root && ctx->root_base && WriteChangedCopy(ctx->out, t, ctx->root_base))) {
                WriteFullRecord(ctx->out, t);
            }
        }
    }
    // Set for found and new terms alike, so every node visited carries its id afterwards.
    node->term_id = static_cast<uint32_t>(t->id);
    return t;
}

// A query term has type 0, the statement kind as its value and the root as its only child, so one
// root can serve several kinds. The returned term carries no reference for the caller; AddQuery
// adds it.
Term* FindOrCreateQuery(Dictionary* d, Term* root, int32_t kind, textbuf* out) {
    const uint32_t key = QueryKey(root, kind);
    if (d->capacity) {
        for (HashNode* n = d->buckets[BucketOf(d, key)]; n; n = n->next) {
            Term* t = n->term;
            // Query terms share the buckets with all other terms, hence the test of the type.
            if (t->type == 0 && t->value == kind && t->hash == key && t->child_count == 1 &&
                t->children[0] == root)
                return t;
        }
    }
    Term* t = NewTerm(1);
    t->type = 0;
    t->value = kind;
    t->children[0] = root;
    ++root->refs;
    Insert(d, t);
    if (out) WriteFullRecord(out, t);
    return t;
}

// Accepts one contiguous range of statement kinds, both ends included, so it depends on the order
// of that enumeration. For anything else AddQuery returns 0 and leaves the dictionary untouched.
bool Interned(const splitter_s* statement) {
    return statement && statement->root && statement->kind >= kStatementShowDatabases &&
           statement->kind <= kStatementCTree;
}

}  // namespace termdict

// ---- handles ----

struct sqldict_encoder {
    termdict::Dictionary dict;
    // Record bytes of the open batch. A length of 0 means that no batch is open, which BeginRecord
    // and rollback both test.
    textbuf changes;
    // Where the open batch started, so that a rollback leaves the dictionary as the receiver has it.
    int32_t batch_cursor;
    int32_t batch_capacity;
};

struct sqldict_decoder {
    termdict::Dictionary dict;
};

namespace {

// Must run before any term is inserted, since it notes the cursor and capacity the receiver still
// has. The check record goes to the caller's local buffer; if that is dropped, no batch was opened
// and the next call notes the state again.
void BeginRecord(sqldict_encoder* e, textbuf* local) {
    if (e->changes.length != 0) return;
    e->batch_cursor = e->dict.cursor;
    e->batch_capacity = e->dict.capacity;
    termdict::PutByte(local, kSqldictCursorCheck);
    termdict::PutInt(local, e->dict.cursor);
}

int32_t AddQuery(sqldict_encoder* e, int32_t old_id, splitter_s* statement) {
    if (e == nullptr || !termdict::Interned(statement)) return 0;
    textbuf local;
    textbuf_init(&local);
    BeginRecord(e, &local);
    const termdict::Term* old_query = termdict::TermById(&e->dict, old_id);
    // The base stays valid throughout: interning only inserts, and releasing the old query waits
    // until commit, so the receiver still has the base when it reads the changed copy.
    const termdict::Term* base =
        old_query && old_query->type == 0 && old_query->child_count ? old_query->children[0] : nullptr;
    termdict::InternContext ctx{&e->dict, &local, base};
    bool created = false;
    termdict::Term* root = termdict::InternNode(&ctx, statement->root, true, &created);
    termdict::Term* query = termdict::FindOrCreateQuery(&e->dict, root, statement->kind, &local);
    // For a live old id, getting the same id back means that the query, and so its whole tree, was
    // already there. Nothing was inserted, and the local buffer can be dropped. With old id 0 the
    // test always holds, so each add takes its own reference and needs its own release.
    if (query->id != old_id) {
        termdict::PutByte(&local, kSqldictReference);
        termdict::PutInt(&local, query->id);
        ++query->refs;
        textbuf_append(&e->changes, local.data, local.length);
        // The reference is taken at once, but noted as added so that rollback can take it back.
        // Entries with 0 are releases that wait for commit.
        e->dict.pending.push_back({1, query->id});
    }
    textbuf_free(&local);
    return query->id;
}

// Relies on textbuf_free leaving the buffer empty and ready for use, as the next BeginRecord looks
// at its length.
void EndBatch(sqldict_encoder* e) {
    e->dict.pending.clear();
    textbuf_free(&e->changes);
}

}  // namespace

sqldict_encoder* sqldict_encoder_new() {
    auto* e = new sqldict_encoder();
    textbuf_init(&e->changes);
    e->batch_cursor = -1;
    return e;
}

int32_t sqldict_add_query(sqldict_encoder* e, splitter_s* statement) {
    return AddQuery(e, 0, statement);
}

int32_t sqldict_update_query(sqldict_encoder* e, int32_t old_id, splitter_s* statement) {
    int32_t id = AddQuery(e, old_id, statement);
    // On failure id is 0 and the caller keeps the old query. Otherwise the old one is released
    // after the new one is held, so terms common to both survive the commit.
    if (id != 0 && id != old_id && old_id > 0) sqldict_release_query(e, old_id);
    return id;
}

int32_t sqldict_add_query_text(sqldict_encoder* e, const char* text) {
    return sqldict_update_query_text(e, 0, text);
}

int32_t sqldict_update_query_text(sqldict_encoder* e, int32_t old_id, const char* text) {
    if (e == nullptr || text == nullptr) return 0;
    splitter_s* statement = splitter_create(text);
    int32_t id = statement ? sqldict_update_query(e, old_id, statement) : 0;
    // The terms hold their own copies of the literals, so the statement can go once it is
    // interned.
    splitter_free(statement);
    return id;
}

void sqldict_release_query(sqldict_encoder* e, int32_t id) {
    if (e == nullptr || id <= 0) return;
    textbuf local;
    textbuf_init(&local);
    BeginRecord(e, &local);
    termdict::PutByte(&local, kSqldictRelease);
    termdict::PutInt(&local, id);
    textbuf_append(&e->changes, local.data, local.length);
    textbuf_free(&local);
    // Only queued: until commit the query can still be printed or serve as comparison base.
    e->dict.pending.push_back({0, id});
}

// Removes nothing from the batch, which stays open until commit or rollback; calling again without
// further changes returns the same bytes.
const uint8_t* sqldict_take_changes(sqldict_encoder* e, int32_t* length) {
    if (length) *length = 0;
    if (e == nullptr || e->changes.length == 0) return nullptr;
    if (length) *length = static_cast<int32_t>(e->changes.length);
    return reinterpret_cast<const uint8_t*>(e->changes.data);
}

void sqldict_commit(sqldict_encoder* e) {
    if (e == nullptr) return;
    // Must precede EndBatch, which clears the pending list.
    termdict::CommitPending(&e->dict);
    EndBatch(e);
}

void sqldict_rollback(sqldict_encoder* e) {
    if (e == nullptr) return;
    termdict::Dictionary* d = &e->dict;
    // Read before EndBatch empties the buffer. Without an open batch the saved cursor and capacity
    // belong to an earlier one and must not be restored.
    const bool open = e->changes.length != 0;
    for (auto p = d->pending.rbegin(); p != d->pending.rend(); ++p) {
        // A query created in this batch falls back to the base count and is removed with the terms
        // only it used; one that existed before keeps its other references. Queued releases are
        // simply forgotten.
        if (p->added) termdict::ReleaseQuery(d, p->id);
    }
    if (open) {
        // The receiver never saw this batch: allocation must go on from where it stood.
        d->cursor = e->batch_cursor;
        // Growth has to be undone too, because it moves the wrap point. With cursor 7, the next
        // entry tried is 8 (id 9) at capacity 16, but 0 (id 1) at the receiver's capacity 8.
        if (d->capacity > e->batch_capacity) {
            bool fits = true;
            // Resize would lose terms in the upper entries, so the table shrinks only when these
            // are all empty.
            for (int32_t i = e->batch_capacity; i < d->capacity; ++i) fits = fits && d->table[i] == nullptr;
            if (fits && d->count <= e->batch_capacity) Resize(d, e->batch_capacity);
        }
    }
    EndBatch(e);
}

char* sqldict_query_text(sqldict_encoder* e, int32_t id, int32_t* length) {
    if (e == nullptr) {
        if (length) *length = 0;
        return nullptr;
    }
    return termdict::QueryText(&e->dict, id, length);
}

void sqldict_encoder_free(sqldict_encoder* e) {
    if (e == nullptr) return;
    // An open batch needs no rollback first: all terms are freed whatever references are pending.
    termdict::FreeDictionary(&e->dict);
    textbuf_free(&e->changes);
    delete e;
}

sqldict_decoder* sqldict_decoder_new() {
    return new sqldict_decoder();
}

int32_t sqldict_decoder_apply(sqldict_decoder* dec, const uint8_t* bytes, int32_t length) {
    return dec ? termdict::ApplyChanges(&dec->dict, bytes, length) : 0;
}

void sqldict_decoder_commit(sqldict_decoder* dec) {
    // Uses the same routine as the encoder's commit. Releases free ids, so both sides must perform
    // them at the same point between batches, or later terms would get different ids.
    if (dec) termdict::CommitPending(&dec->dict);
}

char* sqldict_decoder_query_text(sqldict_decoder* dec, int32_t id, int32_t* length) {
    if (dec == nullptr) {
        if (length) *length = 0;
        return nullptr;
    }
    return termdict::QueryText(&dec->dict, id, length);
}

void sqldict_decoder_free(sqldict_decoder* dec) {
    if (dec == nullptr) return;
    termdict::FreeDictionary(&dec->dict);
    delete dec;
}

}  // namespace zsql
