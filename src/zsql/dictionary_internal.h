// What the term dictionary's files share: the terms, the table and the calls between its parts.
#pragma once

#include <cstdint>
#include <vector>

namespace zsql {
struct splitter_s;
struct splitter_node;
struct textbuf;
}

namespace zsql::termdict {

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

// The table (dictionary.cpp).
Term* NewTerm(int32_t child_count);
TermLiteral* NewLiteral(const char* text, int32_t length, uint32_t hash);
void FreeTerm(Term* t);
uint32_t QueryKey(const Term* root, int32_t kind);
void Reserve(Dictionary* d);
void Insert(Dictionary* d, Term* t);
Term* TermById(const Dictionary* d, int32_t id);
Term* ChildById(const Dictionary* d, int32_t id);
void Release(Dictionary* d, int32_t id);
void ReleaseQuery(Dictionary* d, int32_t id);
// A statement of a kind the dictionary interns.
bool Interned(const splitter_s* statement);

struct InternContext {
    Dictionary* dict;
    textbuf* out;           // records of new terms; NULL when none are written
    const Term* root_base;  // the old query's root, for a changed copy of a new root
};

// Interns a statement's subtree, children first, and writes the records of new terms (dictionary.cpp).
Term* InternNode(InternContext* ctx, splitter_node* node, bool is_root, bool* created);
Term* FindOrCreateQuery(Dictionary* d, Term* root, int32_t kind, textbuf* out);

// Query text: a query's terms back to ZSQL text, malloc'ed (dictionary_text.cpp).
char* QueryText(const Dictionary* d, int32_t id, int32_t* length);

// A change stream applied to a receiver's dictionary (dictionary_apply.cpp).
int32_t ApplyChanges(Dictionary* d, const uint8_t* bytes, int32_t length);
void CommitPending(Dictionary* d);

}  // namespace zsql::termdict
