// Internal to the ZSQL parser (CommandSplitter.cpp, CommandSplitterClauses.cpp): token helpers and limits.
#pragma once

#include <cstring>
#include <initializer_list>

#include "zsql/codec.h"
#include "zsql/splitter_internal.h"

namespace zsql {

namespace {

constexpr const char* kSource = "CommandSplitter";
// Expects a splitter_s* named s at the place of use, and __LINE__ expands there too, so each
// report carries the line of the check that raised it.
#define PARSE_ERROR(msg) splitter_error(s, (msg), kSource, __LINE__)

constexpr int kMaxSelectDepth = 10;
// Brackets open at once in expressions and SHOW table lists; keeps hostile input off the stack.
constexpr int kMaxNesting = 128;

inline int32_t Tok(splitter_s* s) {
    return s->lexer.current.kind;
}
inline void Next(splitter_s* s) {
    lexer_advance(&s->lexer);
}
inline int32_t Peek(splitter_s* s) {
    lexer_peek(&s->lexer);
    return s->lexer.lookahead.kind;
}
// Consumes the token only on a match, so a caller can try several kinds in turn.
inline bool Accept(splitter_s* s, int32_t kind) {
    if (Tok(s) != kind) return false;
    Next(s);
    return true;
}

// Appends children (or chains of them) without walking the list each time.
struct Kids {
    splitter_node* parent;
    splitter_node* tail;
    // Starts at the last child the parent already has, so add() appends behind existing children
    // instead of replacing them.
    explicit Kids(splitter_node* p) : parent(p), tail(node_last_sibling(p->child)) {}
    void add(splitter_node* n) {
        if (n == nullptr) return;
        if (tail) {
            tail->next = n;
        } else {
            parent->child = n;
        }
        // n may head a chain; moving the tail to its end keeps the next add() from cutting the
        // rest off.
        tail = node_last_sibling(n);
    }
};

// Counts one open bracket level for its lifetime. The count rises even past the limit and the
// destructor lowers it again, so it stays balanced on every return path. Whoever creates the guard
// has to test ok.
struct NestingGuard {
    splitter_s* s;
    bool ok;
    explicit NestingGuard(splitter_s* st) : s(st), ok(++st->nesting <= kMaxNesting) {}
    ~NestingGuard() { --s->nesting; }
};

splitter_node* LiteralNode(splitter_s* s, int32_t kind, const char* text, size_t length) {
    splitter_node* node = node_new(s, kNodeLiteral);
    node->literal = literal_new_copy(s, kind, text, length);
    return node;
}

// The token is a reference into the lexer, so the literal must be built before Next replaces the
// current token.
splitter_node* TokenLiteral(splitter_s* s) {
    const zsql_token& token = s->lexer.current;
    splitter_node* node = LiteralNode(s, token.kind, token.text, static_cast<size_t>(token.length));
    Next(s);
    return node;
}

splitter_node* EmptyLiteral(splitter_s* s) {
    return LiteralNode(s, kTokenSymbol, "", 0);
}

splitter_node* WithChild(splitter_s* s, uint32_t type, splitter_node* child) {
    splitter_node* node = node_new(s, type);
    node->child = child;
    return node;
}

inline bool IsComparison(int32_t kind) {
    switch (kind) {
        case '<':
        case '=':
        case '>':
        case kTokenGreaterEqual:
        case kTokenLessEqual:
        case kTokenNotEqual:
        case kTokenNotLess:
        case kTokenNotGreater:
        case kTokenBetween:
        case kTokenIn:
        case kTokenLike:
            return true;
        default:
            return false;
    }
}

// "(" SELECT ... ")" or "(" list ")" after IN; `allow_qselect` for the IN domain clause.
splitter_node* ParseParenthesisedSet(splitter_s* s, bool allow_qselect, splitter_node** out) {
    if (!Accept(s, '(')) return PARSE_ERROR("Expect #'('");
    splitter_node* inner;
    if (Tok(s) == kTokenSelect || (allow_qselect && Tok(s) == kTokenQSelect)) {
        inner = ParseNestedSelect(s);
    } else {
        inner = ParseList(s, ')', ',');
    }
    // A failed inner parse returns without a second PARSE_ERROR. The result is stored after the
    // closing bracket has matched, so *out stays untouched on failure.
    if (inner == nullptr) return nullptr;
    if (!Accept(s, ')')) return PARSE_ERROR("Expect #')'");
    *out = inner;
    return inner;
}

}  // namespace

}  // namespace zsql
