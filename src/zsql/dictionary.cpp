// Term dictionary shared by the encoder (query group) and the decoder (the server's mirror). Ids are
// allocated by one deterministic rule on both sides, so records of new terms carry no id.
// Sections: terms and the table; record writing; interning; query text (terms back to ZSQL text);
// applying a change stream (the decoder); handles (the sqldict_encoder and sqldict_decoder API).
#include "zsql/dictionary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zsql/bitset.h"
#include "zsql/codec.h"
#include "zsql/splitter_internal.h"

namespace zsql {

namespace {

// ---- terms and the table ----

struct TermLiteral {
    const char* text;  // points right behind the record
    uint32_t hash;
    int32_t length;
    int32_t zero;
};

struct Term {
    uint32_t type;  // node type, 0 for a query term
    int32_t id;
    int32_t refs;
    uint32_t hash;
    int32_t child_count;
    int32_t value;         // token or operator kind; statement kind of a query term
    TermLiteral* literal;  // Literal terms only
    Term** children;       // right behind the record
};

struct HashNode {
    Term* term;
    HashNode* next;
};

struct Pending {
    uint8_t added;  // 1: a reference taken in this batch; 0: a release done at commit
    int32_t id;
};

struct Dictionary {
    int32_t count = 0;
    int32_t capacity = 0;
    HashNode** buckets = nullptr;  // 2 x capacity chains
    HashNode* pool = nullptr;      // capacity nodes
    HashNode* free_nodes = nullptr;
    Term** table = nullptr;  // entry id - 1
    int32_t cursor = -1;
    std::vector<Pending> pending;
};

[[noreturn]] void OutOfMemoryDictionary() {
    std::fprintf(stderr, "zsql: out of memory in the term dictionary\n");
    std::abort();
}

void* Zeroed(size_t n) {
    void* p = std::calloc(1, n ? n : 1);
    if (p == nullptr) OutOfMemoryDictionary();
    return p;
}

Term* NewTerm(int32_t child_count) {
    auto* t = static_cast<Term*>(Zeroed(sizeof(Term) + sizeof(Term*) * static_cast<size_t>(child_count)));
    t->child_count = child_count;
    t->children = reinterpret_cast<Term**>(t + 1);
    return t;
}

TermLiteral* NewLiteral(const char* text, int32_t length, uint32_t hash) {
    auto* lit = static_cast<TermLiteral*>(Zeroed(sizeof(TermLiteral) + static_cast<size_t>(length) + 1));
    char* inline_text = reinterpret_cast<char*>(lit + 1);
    if (length) std::memcpy(inline_text, text, static_cast<size_t>(length));
    lit->text = inline_text;
    lit->hash = hash;
    lit->length = length;
    return lit;
}

void FreeTerm(Term* t) {
    std::free(t->literal);
    std::free(t);
}

uint32_t QueryKey(const Term* root, int32_t kind) {
    return root->hash * 47u + static_cast<uint32_t>(root->id) + static_cast<uint32_t>(kind) * 19u;
}

// The same rule as node_hash, so that a node finds its term; a query term hashes by its query key.
uint32_t TermHash(const Term* t) {
    if (t->type == 0 && t->child_count == 1) return QueryKey(t->children[0], t->value);
    uint32_t h;
    if (t->type == kNodeLiteral) {
        h = t->literal ? t->literal->hash : 0;
    } else if (t->type == kNodeKeyword) {
        h = static_cast<uint32_t>(t->value) * 31u;
    } else {
        h = t->type * 19u;
    }
    for (int32_t i = 0; i < t->child_count; ++i) h += 13u * t->children[i]->hash;
    return h;
}

uint32_t BucketOf(const Dictionary* d, uint32_t hash) {
    return hash % (2u * static_cast<uint32_t>(d->capacity));
}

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

void Reserve(Dictionary* d) {
    if (d->count < d->capacity) return;
    int32_t capacity = d->capacity * 2;
    if (capacity < 8) capacity = 8;
    if (capacity <= d->count) OutOfMemoryDictionary();
    Resize(d, capacity);
}

// Takes the next free id after the cursor and puts the term into the table and its bucket.
void Insert(Dictionary* d, Term* t) {
    Reserve(d);
    int32_t index = -1;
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
    t->refs = 1;
    t->hash = TermHash(t);
    d->table[index] = t;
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
    if (--t->refs > 1) return;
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
    for (int32_t i = 0; i < t->child_count; ++i) Release(d, t->children[i]->id);
    FreeTerm(t);
}

// Releases named by callers and peers apply to query terms only: no parent term ever points at one, so
// a stray release cannot pull a term from under another.
void ReleaseQuery(Dictionary* d, int32_t id) {
    Term* t = TermById(d, id);
    if (t && t->type == 0) Release(d, id);
}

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
    if (t->hash != hash || t->type != node->type) return false;
    if (node->type == kNodeLiteral) {
        const splitter_literal* lit = node->literal;
        return t->literal->hash == hash && t->literal->length == lit->length &&
               StrNICmp(t->literal->text, lit->text, static_cast<size_t>(lit->length)) == 0;
    }
    if (node->type == kNodeKeyword) return t->value == node->value;
    if (t->value != node->value || t->child_count != static_cast<int32_t>(children.size())) return false;
    for (size_t i = 0; i < children.size(); ++i) {
        if (t->children[i] != children[i]) return false;
    }
    return true;
}

Term* Lookup(const Dictionary* d, const splitter_node* node, uint32_t hash,
             const std::vector<Term*>& children) {
    if (d->capacity == 0) return nullptr;
    for (HashNode* n = d->buckets[BucketOf(d, hash)]; n; n = n->next) {
        if (NodeMatches(n->term, node, hash, children)) return n->term;
    }
    return nullptr;
}

struct InternContext {
    Dictionary* dict;
    textbuf* out;           // records of new terms; NULL when none are written
    const Term* root_base;  // the old query's root, for a changed copy of a new root
};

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
            ++children[i]->refs;
        }
        Insert(ctx->dict, t);
        *created = true;
        if (ctx->out) {
            if (!(is_root && ctx->root_base && WriteChangedCopy(ctx->out, t, ctx->root_base))) {
                WriteFullRecord(ctx->out, t);
            }
        }
    }
    node->term_id = static_cast<uint32_t>(t->id);
    return t;
}

Term* FindOrCreateQuery(Dictionary* d, Term* root, int32_t kind, textbuf* out) {
    const uint32_t key = QueryKey(root, kind);
    if (d->capacity) {
        for (HashNode* n = d->buckets[BucketOf(d, key)]; n; n = n->next) {
            Term* t = n->term;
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

bool Interned(const splitter_s* statement) {
    return statement && statement->root && statement->kind >= kStatementShowDatabases &&
           statement->kind <= kStatementCTree;
}

// ---- query text ----

bool TermEmpty(const Term* t) {
    if (t == nullptr) return true;
    if (t->type == kNodeLiteral) return t->literal == nullptr || t->literal->length == 0;
    if (t->type == kNodeKeyword || t->type == kNodeTarget) return false;
    if (t->child_count == 0) return true;
    if (t->type == kNodeWhere) {
        for (int32_t i = 0; i < t->child_count; ++i) {
            if (t->children[i]->child_count) return false;
        }
        return true;
    }
    return false;
}

class TermPrinter {
  public:
    std::string out;

    void Statement(const Term* root, int32_t kind) {
        switch (kind) {
            case kStatementShowDatabases:
            case kStatementShowTables:
            case kStatementShowFields:
            case kStatementShowHierarchy:
                out += root->type == kNodeShowDatabases ? "SHOW DATABASES"
                       : root->type == kNodeShowTables  ? "SHOW TABLES"
                       : root->type == kNodeShowFields  ? "SHOW FIELDS"
                                                        : "SHOW HIERARCHY";
                break;
            case kStatementSelect:
            case kStatementSelectTree:
                out += root->value == kTokenQSelect ? "QSELECT" : "SELECT";
                break;
            case kStatementMiniMap:
                out += root->value == kTokenQMiniMap ? "QMINIMAP" : "MINIMAP";
                break;
            case kStatementTree:
                out += "TREE";
                break;
            case kStatementUpdate:
            case kStatementUpdateMove:
                out += "UPDATE";
                break;
            case kStatementAppend:
                out += "APPEND";
                break;
            case kStatementReflash:
                out += "REFLASH";
                break;
            case kStatementClear:
                out += "CLEAR";
                break;
            case kStatementDelete:
                out += "DELETE";
                break;
            case kStatementCTree:
                out += "CTREE";
                break;
            case kStatementConst:
                Joined(root, " ", true);
                return;
            default:
                return;
        }
        Clauses(root);
    }

  private:
    void Clauses(const Term* root) {
        for (int32_t i = 0; i < root->child_count; ++i) {
            const Term* c = root->children[i];
            if (TermEmpty(c)) continue;
            const size_t mark = out.size();
            out += ' ';
            const size_t after = out.size();
            Print(c);
            if (out.size() == after) out.resize(mark);
        }
    }

    void Joined(const Term* t, const char* separator, bool skip_empty = false, int32_t from = 0) {
        bool first = true;
        for (int32_t i = from; i < t->child_count; ++i) {
            if (skip_empty && TermEmpty(t->children[i])) continue;
            if (!first) out += separator;
            Print(t->children[i]);
            first = false;
        }
    }

    const Term* Child(const Term* t, int32_t i) { return i < t->child_count ? t->children[i] : nullptr; }

    void Literal(const Term* t) {
        if (t && t->type == kNodeLiteral && t->literal) out.append(t->literal->text, t->literal->length);
    }

    // Brackets where the parser would otherwise read the expression differently.
    enum Place { kTop, kAndOperand, kPredicate, kOperand };
    static bool NeedsBrackets(const Term* t, Place place) {
        const bool and_or = t->type == kNodeBinaryExpr && (t->value == kTokenAnd || t->value == kTokenOr);
        switch (place) {
            case kTop:
                return false;
            case kAndOperand:
                return t->type == kNodeBinaryExpr && t->value == kTokenOr;
            case kPredicate:
                return and_or || t->type == kNodeUnaryExpr;
            case kOperand:
                return t->type == kNodeBinaryExpr || t->type == kNodeUnaryExpr;
        }
        return false;
    }

    void Expr(const Term* t, Place place) {
        if (t == nullptr) return;
        const bool bracket = NeedsBrackets(t, place);
        if (bracket) out += '(';
        ExprBody(t);
        if (bracket) out += ')';
    }

    void ExprBody(const Term* t) {
        if (t->type == kNodeUnaryExpr) {
            out += "NOT ";
            Expr(Child(t, 0), kPredicate);
            return;
        }
        if (t->type != kNodeBinaryExpr) {
            Print(t);
            return;
        }
        switch (t->value) {
            case kTokenAnd:
            case kTokenOr:
                for (int32_t i = 0; i < t->child_count; ++i) {
                    if (i) out += t->value == kTokenAnd ? " AND " : " OR ";
                    Expr(t->children[i], t->value == kTokenAnd ? kAndOperand : kTop);
                }
                return;
            case kTokenBetween:
                Expr(Child(t, 0), kOperand);
                out += " BETWEEN ";
                Expr(Child(t, 1), kOperand);
                out += " AND ";
                Expr(Child(t, 2), kOperand);
                return;
            case kTokenIn: {
                Expr(Child(t, 0), kOperand);
                out += " IN ";
                const Term* right = Child(t, 1);
                if (right && right->type == kNodeQueryIndex) {
                    Print(right);
                } else {
                    out += '(';
                    Print(right);
                    out += ')';
                }
                return;
            }
            default:
                Expr(Child(t, 0), kOperand);
                out += ' ';
                out += OperatorName(t->value);
                out += ' ';
                Expr(Child(t, 1), kOperand);
                return;
        }
    }

    void Path(const Term* t) {
        const Term* database = Child(t, 0);
        if (database == nullptr) return;
        if (!TermEmpty(database)) {
            Literal(database);
            if (t->child_count > 1) out += '.';
        }
        bool first = true;
        for (int32_t i = 1; i < t->child_count; ++i) {
            const Term* c = t->children[i];
            if (c->type == kNodeAlias) {
                out += ' ';
                Print(c);
            } else if (c->type == kNodeList) {
                out += '(';
                Print(c);
                out += ')';
            } else {
                if (!first) out += '/';
                Print(c);
                first = false;
            }
        }
    }

    void HierarchyItem(const Term* t) {
        const Term* hierarchy = nullptr;
        const Term* literal = nullptr;
        const Term* keyword = nullptr;
        int32_t nested = -1;
        for (int32_t i = 0; i < t->child_count; ++i) {
            const Term* c = t->children[i];
            if (c->type == kNodeMultiHierarchy) {
                nested = i;
                break;
            }
            if (c->type == kNodeHierarchy) hierarchy = c;
            if (c->type == kNodeLiteral) literal = c;
            if (c->type == kNodeKeyword) keyword = c;
        }
        if (hierarchy) Path(hierarchy);
        if (literal) {
            out += " AS ";
            Literal(literal);
        }
        if (keyword) {
            out += ' ';
            Print(keyword);
        }
        if (nested >= 0) {
            out += " (";
            for (int32_t i = nested; i < t->child_count; ++i) {
                if (i != nested) out += ", ";
                HierarchyItem(t->children[i]);
            }
            out += ')';
        }
    }

    void Print(const Term* t) {
        if (t == nullptr) return;
        switch (t->type) {
            case kNodeKeyword:
                out += KeywordName(t->value);
                return;
            case kNodeLiteral:
                Literal(t);
                return;
            case kNodeSelect:
                Statement(t, kStatementSelect);
                return;
            case kNodeTree:
                out += "TREE";
                Clauses(t);
                return;
            case kNodeExpandedItems:
                if (t->child_count == 0) return;
                Print(t->children[0]);
                for (int32_t i = 1; i < t->child_count; ++i) {
                    out += i == 1 ? " " : ",";
                    Print(t->children[i]);
                }
                return;
            case kNodeSet:
                out += "SET ";
                Joined(t, ",");
                return;
            case kNodeSetItem:
                Print(Child(t, 0));
                out += '=';
                Print(Child(t, 1));
                return;
            case kNodeMove:
                out += "MOVE ";
                if (t->child_count == 3) {
                    Print(t->children[0]);
                    out += ", ";
                    Print(t->children[1]);
                    out += " to ";
                    Print(t->children[2]);
                } else if (t->child_count == 2) {
                    const bool list = t->children[0]->type == kNodeList;
                    if (list) out += '(';
                    Print(t->children[0]);
                    if (list) out += ')';
                    out += " to ";
                    Print(t->children[1]);
                }
                return;
            case kNodeSearch:
            case kNodeLang:
            case kNodeCache:
            case kNodeLeaf:
                out += t->type == kNodeSearch  ? "SEARCH "
                       : t->type == kNodeLang  ? "LANG "
                       : t->type == kNodeCache ? "CACHE "
                                               : "LEAF ";
                Print(Child(t, 0));
                return;
            case kNodeTarget:
                if (t->child_count == 0) {
                    out += '*';
                    return;
                }
                for (int32_t i = 0; i < t->child_count; ++i) {
                    const Term* item = t->children[i];
                    if (i) out += ", ";
                    if (!TermEmpty(Child(item, 0))) {
                        Literal(Child(item, 0));
                        out += '.';
                    }
                    Literal(Child(item, 1));
                    if (!TermEmpty(Child(item, 2))) {
                        out += " AS ";
                        Literal(Child(item, 2));
                    }
                }
                return;
            case kNodeRange:
            case kNodeColumnRange:
                // A TREE's ROWS form holds its number alone; name it so that the text parses back.
                if (t->type == kNodeRange && t->child_count && t->children[0]->type == kNodeLiteral)
                    out += "ROWS ";
                for (int32_t i = 0; i < t->child_count; ++i) {
                    if (i) out += ' ';
                    Expr(t->children[i], kPredicate);
                }
                return;
            case kNodeOrder:
                out += "ORDER BY ";
                for (int32_t i = 0; i < t->child_count; ++i) {
                    const Term* item = t->children[i];
                    if (i) out += ", ";
                    Print(Child(item, 0));
                    if (item->child_count > 1) {
                        out += ' ';
                        Print(item->children[1]);
                    }
                }
                return;
            case kNodeFrom:
            case kNodeUnion:
            case kNodeJoin: {
                if (t->child_count == 0) return;
                out += t->value                ? KeywordName(t->value)
                       : t->type == kNodeUnion ? "UNION"
                       : t->type == kNodeJoin  ? "JOIN"
                                               : "FROM";
                out += ' ';
                const uint32_t first = t->children[0]->type;
                if (first != kNodeMultiHierarchy && first != kNodeHierarchy) return;
                for (int32_t i = 0; i < t->child_count; ++i) {
                    if (i) out += ", ";
                    if (first == kNodeMultiHierarchy) {
                        HierarchyItem(t->children[i]);
                    } else {
                        Path(t->children[i]);
                    }
                }
                return;
            }
            case kNodeHierarchy:
                Path(t);
                return;
            case kNodeMultiHierarchy:
                HierarchyItem(t);
                return;
            case kNodeCollect:
            case kNodeUnionCollect: {
                out += t->type == kNodeCollect ? "COLLECT" : "UNION_COLLECT";
                if (t->child_count == 0) return;
                const uint32_t first = t->children[0]->type;
                if (first == kNodeQueryIndex || first == kNodeLiteral) {
                    out += ' ';
                    Joined(t, " ", true);
                } else {
                    out += " (";
                    Joined(t, " ");
                    out += ')';
                }
                return;
            }
            case kNodeWhere: {
                if (TermEmpty(t)) return;
                out += "WHERE ";
                bool first = true;
                for (int32_t i = 0; i < t->child_count; ++i) {
                    if (t->children[i]->child_count == 0) continue;
                    if (!first) out += ", ";
                    Print(t->children[i]);
                    first = false;
                }
                return;
            }
            case kNodeCondition:
            case kNodeHisCondition:
                Expr(Child(t, 0), kTop);
                return;
            case kNodeQueryIndex:
                Print(Child(t, 0));
                return;
            case kNodeFixed:
            case kNodeLocate:
                out += t->type == kNodeFixed ? "FIXED " : "LOCATE ";
                Joined(t, "/");
                return;
            case kNodeKeyOffset:
                out += "OFFSET ";
                Print(Child(t, 0));
                if (t->value == kTokenCycle) out += " CYCLE";
                return;
            case kNodeDomain: {
                const Term* c = Child(t, 0);
                if (c && c->type == kNodeQueryIndex) {
                    out += "IN ";
                    Print(c);
                } else {
                    out += "IN (";
                    Print(c);
                    out += ')';
                }
                return;
            }
            case kNodeLatency:
                out += "LATENCY(";
                Print(Child(t, 0));
                if (t->child_count > 1) {
                    out += ' ';
                    Print(t->children[1]);
                }
                out += ')';
                return;
            case kNodePath:
                Joined(t, "/");
                return;
            case kNodeColumn:
            case kNodeVariable:
                for (int32_t i = 0; i < t->child_count; ++i) {
                    if (i) out += '.';
                    Literal(t->children[i]);
                }
                return;
            case kNodeList:
                Joined(t, ", ");
                return;
            case kNodeBinaryExpr:
            case kNodeUnaryExpr:
                Expr(t, kTop);
                return;
            case kNodeOption:
                out += "OPTION(";
                Joined(t, ", ");
                out += ')';
                return;
            case kNodeOptionItem:
                Print(Child(t, 0));
                if (t->child_count > 1) {
                    out += " = ";
                    Print(t->children[1]);
                }
                return;
            case kNodeRPC: {
                const size_t mark = out.size();
                out += "RPC(";
                const size_t inner = out.size();
                Joined(t, ", ");
                if (out.size() == inner) {
                    out.resize(mark);
                } else {
                    out += ')';
                }
                return;
            }
            case kNodeOn:
                out += "ON ";
                Expr(Child(t, 0), kTop);
                return;
            case kNodeAlias:
                out += "AS ";
                Print(Child(t, 0));
                return;
            default:
                out += NodeTypeName(t->type);
                return;
        }
    }
};

char* QueryText(const Dictionary* d, int32_t id, int32_t* length) {
    if (length) *length = 0;
    const Term* q = TermById(d, id);
    if (q == nullptr || q->type != 0 || q->child_count == 0) return nullptr;
    if (q->value < kStatementShowDatabases || q->value > kStatementCTree || q->value == kStatementInsert)
        return nullptr;
    TermPrinter printer;
    printer.Statement(q->children[0], q->value);
    char* text = static_cast<char*>(std::malloc(printer.out.size() + 1));
    if (text == nullptr) return nullptr;
    std::memcpy(text, printer.out.c_str(), printer.out.size() + 1);
    if (length) *length = static_cast<int32_t>(printer.out.size() + 1);
    return text;
}

// ---- applying a change stream ----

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

bool ReadNewTerm(Dictionary* d, Reader* r, uint8_t type) {
    Reserve(d);
    if (type == kNodeLiteral) {
        uint32_t length = 0;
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
    for (int32_t i = 0; i < count; ++i) ++t->children[i]->refs;
    Insert(d, t);
    return true;
}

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

void CommitPending(Dictionary* d) {
    for (const Pending& p : d->pending) {
        if (!p.added) ReleaseQuery(d, p.id);
    }
    d->pending.clear();
}

}  // namespace

// ---- handles ----

struct sqldict_encoder {
    Dictionary dict;
    textbuf changes;
    // Where the open batch started, so that a rollback leaves the dictionary as the receiver has it.
    int32_t batch_cursor;
    int32_t batch_capacity;
};

struct sqldict_decoder {
    Dictionary dict;
};

namespace {

void BeginRecord(sqldict_encoder* e, textbuf* local) {
    if (e->changes.length != 0) return;
    e->batch_cursor = e->dict.cursor;
    e->batch_capacity = e->dict.capacity;
    PutByte(local, kSqldictCursorCheck);
    PutInt(local, e->dict.cursor);
}

int32_t AddQuery(sqldict_encoder* e, int32_t old_id, splitter_s* statement) {
    if (e == nullptr || !Interned(statement)) return 0;
    textbuf local;
    textbuf_init(&local);
    BeginRecord(e, &local);
    const Term* old_query = TermById(&e->dict, old_id);
    const Term* base =
        old_query && old_query->type == 0 && old_query->child_count ? old_query->children[0] : nullptr;
    InternContext ctx{&e->dict, &local, base};
    bool created = false;
    Term* root = InternNode(&ctx, statement->root, true, &created);
    Term* query = FindOrCreateQuery(&e->dict, root, statement->kind, &local);
    if (query->id != old_id) {
        PutByte(&local, kSqldictReference);
        PutInt(&local, query->id);
        ++query->refs;
        textbuf_append(&e->changes, local.data, local.length);
        e->dict.pending.push_back({1, query->id});
    }
    textbuf_free(&local);
    return query->id;
}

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
    splitter_free(statement);
    return id;
}

void sqldict_release_query(sqldict_encoder* e, int32_t id) {
    if (e == nullptr || id <= 0) return;
    textbuf local;
    textbuf_init(&local);
    BeginRecord(e, &local);
    PutByte(&local, kSqldictRelease);
    PutInt(&local, id);
    textbuf_append(&e->changes, local.data, local.length);
    textbuf_free(&local);
    e->dict.pending.push_back({0, id});
}

const uint8_t* sqldict_take_changes(sqldict_encoder* e, int32_t* length) {
    if (length) *length = 0;
    if (e == nullptr || e->changes.length == 0) return nullptr;
    if (length) *length = static_cast<int32_t>(e->changes.length);
    return reinterpret_cast<const uint8_t*>(e->changes.data);
}

void sqldict_commit(sqldict_encoder* e) {
    if (e == nullptr) return;
    CommitPending(&e->dict);
    EndBatch(e);
}

void sqldict_rollback(sqldict_encoder* e) {
    if (e == nullptr) return;
    Dictionary* d = &e->dict;
    const bool open = e->changes.length != 0;
    for (auto p = d->pending.rbegin(); p != d->pending.rend(); ++p) {
        if (p->added) ReleaseQuery(d, p->id);
    }
    if (open) {
        // The receiver never saw this batch: allocation must go on from where it stood.
        d->cursor = e->batch_cursor;
        if (d->capacity > e->batch_capacity) {
            bool fits = true;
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
    return QueryText(&e->dict, id, length);
}

void sqldict_encoder_free(sqldict_encoder* e) {
    if (e == nullptr) return;
    FreeDictionary(&e->dict);
    textbuf_free(&e->changes);
    delete e;
}

sqldict_decoder* sqldict_decoder_new() {
    return new sqldict_decoder();
}

int32_t sqldict_decoder_apply(sqldict_decoder* dec, const uint8_t* bytes, int32_t length) {
    return dec ? ApplyChanges(&dec->dict, bytes, length) : 0;
}

void sqldict_decoder_commit(sqldict_decoder* dec) {
    if (dec) CommitPending(&dec->dict);
}

char* sqldict_decoder_query_text(sqldict_decoder* dec, int32_t id, int32_t* length) {
    if (dec == nullptr) {
        if (length) *length = 0;
        return nullptr;
    }
    return QueryText(&dec->dict, id, length);
}

void sqldict_decoder_free(sqldict_decoder* dec) {
    if (dec == nullptr) return;
    FreeDictionary(&dec->dict);
    delete dec;
}

}  // namespace zsql
