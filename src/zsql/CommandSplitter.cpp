// ZSQL parser: statement grammars and clause parsers. Every parser works on the current token,
// consumes what it recognises and returns the new node, or NULL on failure (with or without an error
// text, as each one states).
// Sections: token helpers; literals and lists; table names; select list and ranges; filters;
// conditions; join; ordering and trailing clauses; tree groups and paths; update clauses; statements;
// entry points (splitter_parse).
#include <cstring>
#include <initializer_list>

#include "zsql/codec.h"
#include "zsql/splitter_internal.h"

namespace zsql {

namespace {

constexpr const char* kSource = "CommandSplitter";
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
inline bool Accept(splitter_s* s, int32_t kind) {
    if (Tok(s) != kind) return false;
    Next(s);
    return true;
}

// Appends children (or chains of them) without walking the list each time.
struct Kids {
    splitter_node* parent;
    splitter_node* tail;
    explicit Kids(splitter_node* p) : parent(p), tail(node_last_sibling(p->child)) {}
    void add(splitter_node* n) {
        if (n == nullptr) return;
        if (tail) {
            tail->next = n;
        } else {
            parent->child = n;
        }
        tail = node_last_sibling(n);
    }
};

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

bool IsComparison(int32_t kind) {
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
    if (inner == nullptr) return nullptr;
    if (!Accept(s, ')')) return PARSE_ERROR("Expect #')'");
    *out = inner;
    return inner;
}

}  // namespace

int32_t MatchToken(splitter_s* s, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5) {
    const int32_t kinds[] = {k1, k2, k3, k4, k5};
    for (int32_t k : kinds) {
        if (k != 0 && Tok(s) == k) return k;
    }
    return 0;
}

int32_t AcceptKeyword(splitter_s* s, splitter_node* node, int32_t k1, int32_t k2, int32_t k3, int32_t k4,
                      int32_t k5) {
    int32_t k = MatchToken(s, k1, k2, k3, k4, k5);
    if (k == 0) return 0;
    splitter_node* keyword = node_new(s, kNodeKeyword);
    keyword->value = k;
    Kids(node).add(keyword);
    Next(s);
    return k;
}

// ---- literals and lists ----

splitter_node* ParseLiteral(splitter_s* s) {
    if (Tok(s) == '-') {
        Next(s);
        if (Tok(s) != kTokenNumber) return PARSE_ERROR("Unexpected token");
        const zsql_token& token = s->lexer.current;
        char* text =
            arena_concat(splitter_top(s)->arena, "-", 1, token.text, static_cast<size_t>(token.length));
        splitter_node* node = LiteralNode(s, kTokenNumber, text, static_cast<size_t>(token.length) + 1);
        Next(s);
        return node;
    }
    switch (Tok(s)) {
        case kTokenNumber:
        case kTokenString:
        case kTokenSymbol:
            return TokenLiteral(s);
        default:
            return PARSE_ERROR("Unexpected token");
    }
}

splitter_node* ParseList(splitter_s* s, int32_t close, int32_t separator) {
    splitter_node* list = node_new(s, kNodeList);
    if (separator != ',') list->value = separator;
    Kids kids(list);
    while (Tok(s) != close) {
        splitter_node* item = ParseLiteral(s);
        if (item == nullptr) return nullptr;
        kids.add(item);
        if (!Accept(s, separator)) break;
    }
    return list;
}

splitter_node* ParseQueryIndex(splitter_s* s) {
    splitter_node* node = node_new(s, kNodeQueryIndex);
    node->value = kTokenQueryIndex;
    node->child = TokenLiteral(s);
    return node;
}

// ---- table names ----

splitter_node* ParseFrom(splitter_s* s) {
    uint32_t type;
    switch (Tok(s)) {
        case kTokenFrom:
            type = kNodeFrom;
            break;
        case kTokenUnion:
            type = kNodeUnion;
            break;
        case kTokenJoin:
            type = kNodeJoin;
            break;
        default:
            return PARSE_ERROR("expect #kTokenFrom");
    }
    splitter_node* from = node_new(s, type);
    from->value = Tok(s);
    Next(s);
    Kids kids(from);
    do {
        splitter_node* table = ParseTableName(s);
        if (table == nullptr) return nullptr;
        kids.add(table);
    } while (Accept(s, ','));
    return from;
}

splitter_node* ParseTableName(splitter_s* s) {
    splitter_node* name = node_new(s, kNodeHierarchy);
    Kids kids(name);
    if (Tok(s) == kTokenSymbol && Peek(s) == '.') {
        kids.add(TokenLiteral(s));
        Next(s);  // "."
    } else {
        kids.add(EmptyLiteral(s));
    }
    int parts = 0;
    bool ellipsis = false;
    for (;;) {
        if (Tok(s) == kTokenSymbol) {
            kids.add(TokenLiteral(s));
            ++parts;
        } else if (Tok(s) == kTokenEllipsis) {
            if (parts == 0 || ellipsis) return PARSE_ERROR("Unexpected token");
            ellipsis = true;
            kids.add(LiteralNode(s, kTokenEllipsis, "...", 3));
            Next(s);
        } else {
            return PARSE_ERROR("Invalid table name");
        }
        if (!Accept(s, '/')) break;
    }
    if (Accept(s, '(')) {
        splitter_node* params = ParseList(s, ')', ',');
        if (params == nullptr) return nullptr;
        if (!Accept(s, ')')) return PARSE_ERROR("Expect #')'");
        kids.add(params);
    }
    if (Tok(s) == kTokenAs) {
        splitter_node* alias = ParseAlias(s);
        if (alias == nullptr) return nullptr;
        kids.add(alias);
    }
    return name;
}

splitter_node* ParseAlias(splitter_s* s) {
    Next(s);  // AS
    if (Tok(s) != kTokenSymbol) return PARSE_ERROR("Invalid table alias");
    return WithChild(s, kNodeAlias, TokenLiteral(s));
}

splitter_node* ParseMultiTableName(splitter_s* s) {
    splitter_node* first = nullptr;
    splitter_node* last = nullptr;
    do {
        splitter_node* item = node_new(s, kNodeMultiHierarchy);
        item->child = ParseTableName(s);
        if (item->child == nullptr) return nullptr;
        AcceptKeyword(s, item, kTokenExpand);
        Kids kids(item);
        if (Accept(s, '(')) {
            NestingGuard guard(s);
            if (!guard.ok) return PARSE_ERROR("Exceed bracket nested depth");
            splitter_node* nested = ParseMultiTableName(s);
            if (nested == nullptr) return nullptr;
            if (!Accept(s, ')')) return PARSE_ERROR("Expect #')'");
            kids.add(nested);
        }
        if (last) {
            last->next = item;
        } else {
            first = item;
        }
        last = item;
    } while (Accept(s, ','));
    return first;
}

int node_same_table_name(const splitter_node* a, const splitter_node* b) {
    if (a == b) return 1;
    if (a == nullptr || b == nullptr) return 0;
    const splitter_node* x = a->child;
    const splitter_node* y = b->child;
    for (;;) {
        const bool x_end = x == nullptr || x->type == kNodeAlias;
        const bool y_end = y == nullptr || y->type == kNodeAlias;
        // Same name when both end together, or one ends where the other reaches its alias.
        if (x_end || y_end) return x_end && y_end ? 1 : 0;
        const char* tx = node_literal_text(x);
        const char* ty = node_literal_text(y);
        if (tx == nullptr || ty == nullptr) {
            if (tx != ty) return 0;
        } else if (StrNICmp(tx, ty, 100) != 0) {
            return 0;
        }
        x = x->next;
        y = y->next;
    }
}

// ---- select list and ranges ----

splitter_node* ParseTarget(splitter_s* s) {
    splitter_node* target = node_new(s, kNodeTarget);
    Kids items(target);
    do {
        if (Tok(s) != kTokenSymbol && Tok(s) != '*') return PARSE_ERROR("Unexpected token");
        splitter_node* item = node_new(s, kNodeTargetItem);
        Kids parts(item);
        if (Tok(s) == kTokenSymbol && Peek(s) == '.') {
            parts.add(TokenLiteral(s));
            Next(s);  // "."
        } else {
            parts.add(EmptyLiteral(s));
        }
        if (Tok(s) == '*') {
            parts.add(LiteralNode(s, '*', "*", 1));
            Next(s);
            parts.add(EmptyLiteral(s));
        } else if (Tok(s) == kTokenSymbol) {
            parts.add(TokenLiteral(s));
            if (Accept(s, kTokenAs)) {
                if (Tok(s) != kTokenSymbol) return nullptr;
                parts.add(TokenLiteral(s));
            } else if (Tok(s) == kTokenSymbol) {
                parts.add(TokenLiteral(s));
            } else {
                parts.add(EmptyLiteral(s));
            }
        } else {
            return PARSE_ERROR("Unexpected token");
        }
        items.add(item);
    } while (Accept(s, ','));
    return target;
}

namespace {
// A literal, then TO or LIMIT with a literal when one follows.
bool ParseBound(splitter_s* s, splitter_node* range) {
    splitter_node* from = ParseLiteral(s);
    if (from == nullptr) return false;
    Kids(range).add(from);
    if (AcceptKeyword(s, range, kTokenTo) || AcceptKeyword(s, range, kTokenLimit)) {
        splitter_node* to = ParseLiteral(s);
        if (to == nullptr) return false;
        Kids(range).add(to);
    }
    return true;
}
bool ParseLimit(splitter_s* s, splitter_node* range) {
    splitter_node* limit = ParseLiteral(s);
    if (limit == nullptr) return false;
    Kids(range).add(limit);
    return true;
}
}  // namespace

splitter_node* ParseRange(splitter_s* s) {
    splitter_node* range = node_new(s, kNodeRange);
    int32_t k = AcceptKeyword(s, range, kTokenRow, kTokenTop);
    if (k == 0) return PARSE_ERROR("Unreachable");
    if (k == kTokenTop || Tok(s) == '-' || Tok(s) == kTokenNumber) {
        return ParseBound(s, range) ? range : nullptr;
    }
    if (AcceptKeyword(s, range, kTokenStart, kTokenAlign, kTokenEnd)) {
        AcceptKeyword(s, range, kTokenWith);
        splitter_node* predicate = ParsePredicate(s);
        if (predicate == nullptr) return nullptr;
        Kids(range).add(predicate);
        if (AcceptKeyword(s, range, kTokenLimit) && !ParseLimit(s, range)) return nullptr;
        return range;
    }
    if (AcceptKeyword(s, range, kTokenLimit)) return ParseLimit(s, range) ? range : nullptr;
    return PARSE_ERROR("Unexpected token");
}

splitter_node* ParseColumnRange(splitter_s* s) {
    splitter_node* range = node_new(s, kNodeColumnRange);
    if (!AcceptKeyword(s, range, kTokenColumn)) return PARSE_ERROR("Unreachable");
    if (Tok(s) == '-' || Tok(s) == kTokenNumber) return ParseBound(s, range) ? range : nullptr;
    if (AcceptKeyword(s, range, kTokenLimit)) return ParseLimit(s, range) ? range : nullptr;
    return PARSE_ERROR("Unexpected token");
}

// ---- filters ----

splitter_node* ParseFixed(splitter_s* s) {
    if (!Accept(s, kTokenFixed)) return PARSE_ERROR("Expect #kTokenFixed");
    splitter_node* fixed = node_new(s, kNodeFixed);
    Kids kids(fixed);
    do {
        splitter_node* key = Tok(s) == kTokenQueryIndex ? ParseQueryIndex(s) : ParseLiteral(s);
        if (key == nullptr) return nullptr;
        kids.add(key);
    } while (Accept(s, '/'));
    return fixed;
}

splitter_node* ParseOffset(splitter_s* s) {
    if (!Accept(s, kTokenOffset)) return PARSE_ERROR("Expect #kTokenOffset");
    if (s->depth > 2) return PARSE_ERROR("`offset in nested subquery");
    if (Tok(s) != '-' && Tok(s) != kTokenNumber) return PARSE_ERROR("expect number after `offset");
    splitter_node* number = ParseLiteral(s);
    if (number == nullptr) return nullptr;
    splitter_node* offset = WithChild(s, kNodeKeyOffset, number);
    if (Accept(s, kTokenCycle)) offset->value = kTokenCycle;
    return offset;
}

splitter_node* ParseDomain(splitter_s* s) {
    if (!Accept(s, kTokenIn)) return PARSE_ERROR("Expect #kTokenIn");
    splitter_node* domain = node_new(s, kNodeDomain);
    if (Tok(s) == kTokenQueryIndex) {
        domain->child = ParseQueryIndex(s);
        return domain;
    }
    splitter_node* inner = nullptr;
    if (ParseParenthesisedSet(s, true, &inner) == nullptr) return nullptr;
    domain->child = inner;
    return domain;
}

splitter_node* ParseSearch(splitter_s* s) {
    Next(s);  // SEARCH
    if (Tok(s) != kTokenString) return nullptr;
    return WithChild(s, kNodeSearch, TokenLiteral(s));
}

splitter_node* ParseRpc(splitter_s* s) {
    Next(s);  // RPC
    if (!Accept(s, '(')) return PARSE_ERROR("Expect #'('");
    splitter_node* list = ParseList(s, ')', ',');
    if (list == nullptr) return nullptr;
    if (!Accept(s, ')')) return PARSE_ERROR("Expect #')'");
    return WithChild(s, kNodeRPC, list);
}

splitter_node* ParseCollect(splitter_s* s, uint32_t type) {
    splitter_node* collect = node_new(s, type);
    Kids kids(collect);
    Next(s);  // COLLECT or UNION_COLLECT
    const int32_t t = Tok(s);
    if (t == kTokenQueryIndex) {
        kids.add(ParseQueryIndex(s));
        return collect;
    }
    if (t == kTokenNumber || t == '-' || t == kTokenString) {
        splitter_node* literal = ParseLiteral(s);
        if (literal == nullptr) return nullptr;
        kids.add(literal);
        if (Tok(s) == kTokenOffset) {
            splitter_node* offset = ParseOffset(s);
            if (offset == nullptr) return nullptr;
            kids.add(offset);
            if (Tok(s) != kTokenIn) return nullptr;
            splitter_node* domain = ParseDomain(s);
            if (domain == nullptr) return nullptr;
            kids.add(domain);
        }
        return collect;
    }
    if (!Accept(s, '(')) return PARSE_ERROR("Expect #'('");
    splitter_node* inner;
    if (Tok(s) == kTokenSelect) {
        inner = ParseNestedSelect(s);
    } else if (Tok(s) == kTokenTree) {
        inner = ParseTree(s);
    } else {
        inner = ParseList(s, ')', ',');
    }
    if (inner == nullptr) return nullptr;
    if (!Accept(s, ')')) return PARSE_ERROR("Expect #')'");
    kids.add(inner);
    return collect;
}

// ---- conditions ----

splitter_node* ParseWhere(splitter_s* s) {
    splitter_node* where = node_new(s, kNodeWhere);
    splitter_node* history = nullptr;
    splitter_node* plain = nullptr;
    if (Accept(s, kTokenWhere)) {
        for (int i = 0; i < 2; ++i) {
            if (i == 1 && !Accept(s, ',')) break;
            splitter_node* condition = ParseCondition(s);
            if (condition == nullptr) return nullptr;
            if (condition->type == kNodeHisCondition) {
                if (history) return PARSE_ERROR("too many hiscondition");
                history = condition;
            } else {
                if (plain) return PARSE_ERROR("too many condition");
                plain = condition;
            }
        }
    }
    if (history == nullptr) history = node_new(s, kNodeHisCondition);
    if (plain == nullptr) plain = node_new(s, kNodeCondition);
    where->child = history;
    history->next = plain;
    return where;
}

splitter_node* ParseCondition(splitter_s* s) {
    s->date_flag = 0;
    splitter_node* expr = ParseOrExpr(s);
    if (expr == nullptr) return nullptr;
    return WithChild(s, s->date_flag ? kNodeHisCondition : kNodeCondition, expr);
}

namespace {
splitter_node* ParseChain(splitter_s* s, int32_t op, splitter_node* (*operand)(splitter_s*)) {
    splitter_node* first = operand(s);
    if (first == nullptr) return nullptr;
    if (Tok(s) != op) return first;
    splitter_node* expr = node_new(s, kNodeBinaryExpr);
    expr->value = op;
    Kids kids(expr);
    kids.add(first);
    while (Accept(s, op)) {
        splitter_node* next = operand(s);
        if (next == nullptr) return nullptr;
        kids.add(next);
    }
    return expr;
}
}  // namespace

splitter_node* ParseOrExpr(splitter_s* s) {
    return ParseChain(s, kTokenOr, ParseAndExpr);
}
splitter_node* ParseAndExpr(splitter_s* s) {
    return ParseChain(s, kTokenAnd, ParsePredicate);
}

splitter_node* ParsePredicate(splitter_s* s) {
    bool negate = false;
    while (Accept(s, kTokenNot)) negate = !negate;
    splitter_node* left = ParseOperand(s);
    if (left == nullptr) return nullptr;
    int32_t op = Tok(s);
    if (op == kTokenNot) {
        Next(s);
        op = Tok(s);
        if (op != kTokenBetween && op != kTokenIn && op != kTokenLike) return PARSE_ERROR("Unexpected token");
        negate = !negate;
    }
    splitter_node* result = left;
    if (IsComparison(op)) {
        splitter_node* expr = node_new(s, kNodeBinaryExpr);
        expr->value = op;
        Kids kids(expr);
        kids.add(left);
        Next(s);
        if (op == kTokenIn) {
            if (Tok(s) == kTokenQueryIndex) {
                kids.add(ParseQueryIndex(s));
            } else {
                splitter_node* inner = nullptr;
                if (ParseParenthesisedSet(s, false, &inner) == nullptr) return nullptr;
                kids.add(inner);
            }
        } else if (op == kTokenBetween) {
            splitter_node* low = ParseOperand(s);
            if (low == nullptr) return nullptr;
            kids.add(low);
            if (!Accept(s, kTokenAnd)) return PARSE_ERROR("Expect #kTokenAnd");
            splitter_node* high = ParseOperand(s);
            if (high == nullptr) return nullptr;
            kids.add(high);
        } else {
            splitter_node* right = ParseOperand(s);
            if (right == nullptr) return nullptr;
            kids.add(right);
        }
        result = expr;
    }
    if (negate) {
        result = WithChild(s, kNodeUnaryExpr, result);
        result->value = kTokenNot;
    }
    return result;
}

splitter_node* ParseOperand(splitter_s* s) {
    switch (Tok(s)) {
        case '(': {
            NestingGuard guard(s);
            if (!guard.ok) return PARSE_ERROR("Exceed bracket nested depth");
            Next(s);
            splitter_node* expr = ParseOrExpr(s);
            if (expr == nullptr) return nullptr;
            if (!Accept(s, ')')) return PARSE_ERROR("Expect #')'");
            return expr;
        }
        case '-':
        case kTokenNumber:
        case kTokenString:
            return ParseLiteral(s);
        case kTokenSymbol:
            return ParseColumn(s);
        case kTokenVariable:
        case kTokenNumberedVariable:
            return ParseVariable(s);
        case kTokenQueryIndex:
            return ParseQueryIndex(s);
        default:
            return PARSE_ERROR("Unexpected token");
    }
}

splitter_node* ParseColumn(splitter_s* s) {
    if (Tok(s) != kTokenSymbol) return PARSE_ERROR("Unexpected token");
    splitter_node* first = TokenLiteral(s);
    splitter_node* column = WithChild(s, kNodeColumn, first);
    if (Accept(s, '.') && Tok(s) == kTokenSymbol) {
        first->next = TokenLiteral(s);
        if (Tok(s) == '.') return nullptr;  // three or more name parts
    }
    if (!s->date_flag && StrNICmp(first->literal->text, "_DATE", 5) == 0) s->date_flag = 1;
    return column;
}

splitter_node* ParseVariable(splitter_s* s) {
    splitter_node* variable = node_new(s, kNodeVariable);
    variable->value = Tok(s);
    const bool numbered = Tok(s) == kTokenNumberedVariable;
    variable->child = TokenLiteral(s);
    if (numbered) {
        if (!Accept(s, '.')) return PARSE_ERROR("Expect #'.'");
        if (Tok(s) != kTokenSymbol) return PARSE_ERROR("Expect #kTokenSymbol");
        variable->child->next = TokenLiteral(s);
    }
    return variable;
}

// ---- join ----

splitter_node* ParseOn(splitter_s* s) {
    if (!Accept(s, kTokenOn)) return PARSE_ERROR("Expect #kTokenOn");
    s->date_flag = 0;
    splitter_node* expr = ParseChain(s, kTokenAnd, ParseJoinEquality);
    if (expr == nullptr) return nullptr;
    return WithChild(s, kNodeOn, expr);
}

splitter_node* ParseJoinEquality(splitter_s* s) {
    splitter_node* left = ParseColumn(s);
    if (left == nullptr) return nullptr;
    if (!Accept(s, '=')) return PARSE_ERROR("Expect #'='");
    splitter_node* right = ParseColumn(s);
    if (right == nullptr) return nullptr;
    splitter_node* expr = WithChild(s, kNodeBinaryExpr, left);
    expr->value = '=';
    left->next = right;
    return expr;
}

// ---- ordering and trailing clauses ----

splitter_node* ParseOrder(splitter_s* s) {
    if (!Accept(s, kTokenOrder)) return PARSE_ERROR("Expect #kTokenOrder");
    if (!Accept(s, kTokenBy)) return PARSE_ERROR("Expect #kTokenBy");
    splitter_node* order = node_new(s, kNodeOrder);
    Kids kids(order);
    do {
        if (Tok(s) != kTokenSymbol) return nullptr;
        splitter_node* item = WithChild(s, kNodeOrderItem, TokenLiteral(s));
        AcceptKeyword(s, item, kTokenAsc, kTokenDesc);
        kids.add(item);
    } while (Accept(s, ','));
    return order;
}

namespace {
splitter_node* ParseStringClause(splitter_s* s, uint32_t type) {
    Next(s);  // the keyword
    if (Tok(s) != kTokenString) return nullptr;
    return WithChild(s, type, TokenLiteral(s));
}
}  // namespace

splitter_node* ParseLang(splitter_s* s) {
    return ParseStringClause(s, kNodeLang);
}
splitter_node* ParseCache(splitter_s* s) {
    return ParseStringClause(s, kNodeCache);
}

splitter_node* ParseOption(splitter_s* s) {
    Next(s);  // OPTION
    if (!Accept(s, '(')) return PARSE_ERROR("Expect #'('");
    splitter_node* option = node_new(s, kNodeOption);
    if (Accept(s, ')')) return option;
    Kids kids(option);
    do {
        if (Tok(s) != kTokenSymbol) return PARSE_ERROR("expect symbol");
        splitter_node* item = WithChild(s, kNodeOptionItem, TokenLiteral(s));
        if (Accept(s, '=')) {
            splitter_node* value = ParseLiteral(s);
            if (value == nullptr) return nullptr;
            item->child->next = value;
        }
        kids.add(item);
    } while (Accept(s, ','));
    if (!Accept(s, ')')) return PARSE_ERROR("Expect #')'");
    return option;
}

splitter_node* ParseLatency(splitter_s* s) {
    Next(s);  // LATENCY, or whatever word a fragment starts with
    if (!Accept(s, '(')) return PARSE_ERROR("Expect #'('");
    if (Tok(s) != kTokenNumber) return nullptr;
    splitter_node* number = TokenLiteral(s);
    splitter_node* latency = WithChild(s, kNodeLatency, number);
    if (Tok(s) == kTokenSymbol) number->next = TokenLiteral(s);
    if (!Accept(s, ')')) return PARSE_ERROR("Expect #')'");
    return latency;
}

int32_t latency_to_ms(const splitter_node* latency) {
    if (latency == nullptr || latency->child == nullptr) return 0;
    const char* digits = node_literal_text(latency->child);
    int64_t value = 0;
    for (const char* p = digits ? digits : ""; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) value = INT32_MAX;  // saturate instead of overflowing
    }
    int64_t factor = 1;
    if (const char* unit = node_literal_text(latency->child->next)) {
        if (std::strcmp(unit, "MS") == 0) {
            factor = 1;
        } else if (std::strcmp(unit, "S") == 0) {
            factor = 1000;
        } else if (std::strcmp(unit, "M") == 0) {
            factor = 60000;
        } else if (std::strcmp(unit, "H") == 0) {
            factor = 3600000;
        } else if (std::strcmp(unit, "D") == 0) {
            factor = 86400000;
        } else {
            return INT32_MAX;
        }
    }
    int64_t ms = value * factor;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

namespace {
// Literals separated by "/" under a node of the type.
splitter_node* ParseSlashedLiterals(splitter_s* s, uint32_t type) {
    splitter_node* node = node_new(s, type);
    Kids kids(node);
    do {
        splitter_node* part = ParseLiteral(s);
        if (part == nullptr) return nullptr;
        kids.add(part);
    } while (Accept(s, '/'));
    return node;
}
}  // namespace

splitter_node* ParseLocate(splitter_s* s) {
    if (!Accept(s, kTokenLocate)) return PARSE_ERROR("Expect #kTokenLocate");
    return ParseSlashedLiterals(s, kNodeLocate);
}

splitter_node* ParseLeaf(splitter_s* s) {
    Next(s);  // LEAF
    splitter_node* literal = ParseLiteral(s);
    if (literal == nullptr) return nullptr;
    return WithChild(s, kNodeLeaf, literal);
}

// ---- tree groups and paths ----

splitter_node* ParseExpandItems(splitter_s* s) {
    if (Tok(s) != kTokenExpand && Tok(s) != kTokenCollapse) return nullptr;
    splitter_node* first = nullptr;
    splitter_node* last = nullptr;
    while (Tok(s) == kTokenExpand || Tok(s) == kTokenCollapse) {
        splitter_node* group = node_new(s, kNodeExpandedItems);
        int32_t k = AcceptKeyword(s, group, kTokenExpand, kTokenCollapse);
        if (!(k == kTokenExpand && AcceptKeyword(s, group, kTokenAll))) {
            Kids kids(group);
            do {
                splitter_node* path = ParsePath(s);
                if (path == nullptr) return nullptr;
                kids.add(path);
            } while (Accept(s, ','));
        }
        if (last) {
            last->next = group;
        } else {
            first = group;
        }
        last = group;
    }
    return first;
}

splitter_node* ParsePath(splitter_s* s) {
    return ParseSlashedLiterals(s, kNodePath);
}

// ---- update clauses ----

splitter_node* ParseSet(splitter_s* s) {
    if (!Accept(s, kTokenSet)) return PARSE_ERROR("Expect #kTokenSet");
    splitter_node* set = node_new(s, kNodeSet);
    Kids kids(set);
    do {
        splitter_node* name = ParseLiteral(s);
        if (name == nullptr) return nullptr;
        if (Accept(s, '(')) {
            splitter_node* params = ParseList(s, ')', '|');
            if (params == nullptr) return nullptr;
            if (!Accept(s, ')')) return PARSE_ERROR("Expect #')'");
            name->child = params;
        }
        if (!Accept(s, '=')) return PARSE_ERROR("Expect #'='");
        splitter_node* value = ParseLiteral(s);
        if (value == nullptr) return nullptr;
        name->next = value;
        kids.add(WithChild(s, kNodeSetItem, name));
    } while (Accept(s, ','));
    return set;
}

splitter_node* ParseMove(splitter_s* s) {
    if (!Accept(s, kTokenMove)) return PARSE_ERROR("Expect #kTokenMove");
    splitter_node* move = node_new(s, kNodeMove);
    Kids kids(move);
    if (Accept(s, '(')) {
        splitter_node* list = ParseList(s, ')', ',');
        if (list == nullptr) return nullptr;
        // Only ")" may end the list: taking any other token as the bracket would drop it.
        if (!Accept(s, ')')) return PARSE_ERROR("Expect #')'");
        kids.add(list);
    } else {
        splitter_node* first = ParseLiteral(s);
        if (first == nullptr) return nullptr;
        kids.add(first);
        if (Accept(s, ',')) {
            splitter_node* second = ParseLiteral(s);
            if (second == nullptr) return nullptr;
            kids.add(second);
        }
    }
    if (!Accept(s, kTokenTo)) {
        PARSE_ERROR("Expect #kTokenTo");
        return move;  // the statement fails through its error text
    }
    splitter_node* target = ParseLiteral(s);
    if (target == nullptr) return nullptr;
    kids.add(target);
    return move;
}

splitter_node* ParseTo(splitter_s* s) {
    if (!Accept(s, kTokenTo)) return PARSE_ERROR("Expect #kTokenTo");
    splitter_node* literal = ParseLiteral(s);
    if (literal == nullptr) return nullptr;
    return WithChild(s, kNodeTo, literal);
}

// ---- statements ----

namespace {

// The clause when its keyword is current, else an empty node of the type.
template <typename F>
splitter_node* OptionalClause(splitter_s* s, int32_t keyword, uint32_t type, F parse) {
    if (Tok(s) == keyword) return parse(s);
    return node_new(s, type);
}

splitter_node* RangeOrEmpty(splitter_s* s) {
    if (Tok(s) == kTokenRow || Tok(s) == kTokenTop) return ParseRange(s);
    return node_new(s, kNodeRange);
}

splitter_node* CollectOrEmpty(splitter_s* s) {
    if (Tok(s) == kTokenCollect) return ParseCollect(s, kNodeCollect);
    if (Tok(s) == kTokenUnionCollect) return ParseCollect(s, kNodeUnionCollect);
    return node_new(s, kNodeCollect);
}

// Adds each node in turn; false as soon as one is NULL.
bool AddAll(Kids& kids, std::initializer_list<splitter_node* (*)(splitter_s*)> parsers, splitter_s* s) {
    for (auto parse : parsers) {
        splitter_node* node = parse(s);
        if (node == nullptr) return false;
        kids.add(node);
    }
    return true;
}

splitter_node* FixedOrEmpty(splitter_s* s) {
    return OptionalClause(s, kTokenFixed, kNodeFixed, ParseFixed);
}
splitter_node* OffsetOrEmpty(splitter_s* s) {
    return OptionalClause(s, kTokenOffset, kNodeKeyOffset, ParseOffset);
}
splitter_node* DomainOrEmpty(splitter_s* s) {
    return OptionalClause(s, kTokenIn, kNodeDomain, ParseDomain);
}
splitter_node* SearchOrEmpty(splitter_s* s) {
    return OptionalClause(s, kTokenSearch, kNodeSearch, ParseSearch);
}
splitter_node* LeafOrEmpty(splitter_s* s) {
    return OptionalClause(s, kTokenLeaf, kNodeLeaf, ParseLeaf);
}
splitter_node* LangOrEmpty(splitter_s* s) {
    return OptionalClause(s, kTokenLang, kNodeLang, ParseLang);
}
splitter_node* LatencyOrEmpty(splitter_s* s) {
    return OptionalClause(s, kTokenLatency, kNodeLatency, ParseLatency);
}
splitter_node* ColumnRangeOrEmpty(splitter_s* s) {
    return OptionalClause(s, kTokenColumn, kNodeColumnRange, ParseColumnRange);
}
splitter_node* OrderOrEmpty(splitter_s* s) {
    return OptionalClause(s, kTokenOrder, kNodeOrder, ParseOrder);
}
splitter_node* ExpandOrEmpty(splitter_s* s) {
    if (Tok(s) == kTokenExpand || Tok(s) == kTokenCollapse) return ParseExpandItems(s);
    return node_new(s, kNodeExpandedItems);
}

splitter_node* StatementNode(splitter_s* s, uint32_t type, int32_t kind) {
    s->kind = kind;
    ++s->depth;
    Next(s);  // the statement keyword
    return node_new(s, type);
}

// Trailing clauses that a TREE or CTREE takes once each, in any order.
struct TrailingClause {
    int32_t keyword;
    splitter_node* (*parse)(splitter_s*);
    const char* duplicate;
    bool seen;
};

bool ParseTrailingOnce(splitter_s* s, Kids& kids, TrailingClause* clauses, size_t count) {
    for (;;) {
        TrailingClause* clause = nullptr;
        for (size_t i = 0; i < count; ++i) {
            if (Tok(s) == clauses[i].keyword) clause = &clauses[i];
        }
        if (clause == nullptr) return true;
        if (clause->seen) {
            PARSE_ERROR(clause->duplicate);
            return false;
        }
        clause->seen = true;
        splitter_node* node = clause->parse(s);
        if (node == nullptr) return false;
        kids.add(node);
    }
}

}  // namespace

splitter_node* ParseSelect(splitter_s* s) {
    s->kind = kStatementSelect;
    ++s->depth;
    int parentheses = 0;
    while (Accept(s, '(')) ++parentheses;
    if (Tok(s) != kTokenSelect && Tok(s) != kTokenQSelect) return PARSE_ERROR("Expect #kTokenSelect");
    splitter_node* select = node_new(s, kNodeSelect);
    select->value = Tok(s);
    Next(s);
    Kids kids(select);
    if (!AddAll(kids, {RangeOrEmpty, ParseTarget, ParseFrom}, s)) return nullptr;
    splitter_node* from = kids.tail;
    if (from->value == kTokenJoin && Tok(s) == kTokenOn) {
        splitter_node* on = ParseOn(s);
        if (on == nullptr) return nullptr;
        kids.add(on);
        const splitter_node* expr = on->child;
        int equalities =
            expr->type == kNodeBinaryExpr && expr->value == kTokenAnd ? node_child_count(expr) : 1;
        if (equalities != node_child_count(from) - 1) return PARSE_ERROR("mismatch join eq with tables");
    }
    if (!AddAll(kids, {FixedOrEmpty, OffsetOrEmpty, DomainOrEmpty, SearchOrEmpty}, s)) return nullptr;
    const bool search = kids.tail->child != nullptr;
    if (Tok(s) == kTokenRpc) {
        if (!AddAll(kids, {ParseRpc}, s)) return nullptr;
    }
    if (!search) {
        if (!AddAll(kids, {CollectOrEmpty, ParseWhere, OrderOrEmpty}, s)) return nullptr;
    }
    bool lang = false, option = false, latency = false;
    for (;;) {
        splitter_node* node;
        const int32_t t = Tok(s);
        if (t == kTokenLang || t == kTokenOption) {
            if (search) return nullptr;
            node = t == kTokenLang ? ParseLang(s) : ParseOption(s);
            (t == kTokenLang ? lang : option) = true;
        } else if (t == kTokenLatency) {
            node = ParseLatency(s);
            latency = true;
        } else if (t == kTokenCache) {
            node = ParseCache(s);
        } else {
            break;
        }
        if (node == nullptr) return nullptr;
        kids.add(node);
    }
    if (!search && !lang) kids.add(node_new(s, kNodeLang));
    if (!search && !option) kids.add(node_new(s, kNodeOption));
    if (!latency) kids.add(node_new(s, kNodeLatency));
    while (parentheses-- > 0) {
        if (!Accept(s, ')')) return PARSE_ERROR("Expect #')'");
    }
    return select;
}

splitter_node* ParseNestedSelect(splitter_s* s) {
    // Depth and the date flag belong to the enclosing statement: restore both however this ends.
    struct Restore {
        splitter_s* s;
        int32_t depth, date_flag;
        ~Restore() {
            s->depth = depth;
            s->date_flag = date_flag;
        }
    } restore{s, s->depth, s->date_flag};
    if (++s->depth > kMaxSelectDepth) return PARSE_ERROR("Exceed subquery nested depth");
    if (Tok(s) != kTokenSelect && Tok(s) != kTokenQSelect) return PARSE_ERROR("expect SELECT or QSELECT");
    splitter_node* select = node_new(s, kNodeSelect);
    select->value = Tok(s);
    Next(s);
    Kids kids(select);
    if (!AddAll(kids,
                {RangeOrEmpty, ParseTarget, ParseFrom, FixedOrEmpty, OffsetOrEmpty, DomainOrEmpty,
                 SearchOrEmpty, CollectOrEmpty, ParseWhere},
                s)) {
        return nullptr;
    }
    bool order = false;
    for (;;) {
        const int32_t t = Tok(s);
        if (t == kTokenOrder) {
            if (!AddAll(kids, {ParseOrder}, s)) return nullptr;
            order = true;
            continue;
        }
        splitter_node* dropped;
        if (t == kTokenLang) {
            dropped = ParseLang(s);
        } else if (t == kTokenOption) {
            dropped = ParseOption(s);
        } else if (t == kTokenLatency) {
            dropped = ParseLatency(s);
        } else if (t == kTokenCache) {
            dropped = ParseCache(s);
        } else {
            break;
        }
        if (dropped == nullptr) return nullptr;
        node_release_chain(s, dropped);  // a nested statement keeps none of these
    }
    if (!order) kids.add(node_new(s, kNodeOrder));
    kids.add(node_new(s, kNodeLang));
    kids.add(node_new(s, kNodeOption));
    kids.add(node_new(s, kNodeLatency));
    return select;
}

splitter_node* ParseTree(splitter_s* s) {
    // A TREE nested in a COLLECT gives its depth back like a nested SELECT, so that the clauses after
    // it are judged at the depth they are written at.
    struct Restore {
        splitter_s* s;
        int32_t depth;
        bool nested;
        ~Restore() {
            if (nested) s->depth = depth;
        }
    } restore{s, s->depth, s->depth != 0};
    if (s->depth == 0) {
        s->kind = kStatementTree;
    } else if (s->kind == kStatementSelect) {
        s->kind = kStatementSelectTree;
    } else {
        return PARSE_ERROR("exceed nested query");
    }
    ++s->depth;
    Next(s);  // TREE
    splitter_node* tree = node_new(s, kNodeTree);
    Kids kids(tree);
    if (Tok(s) == kTokenRows) {
        Next(s);
        if (Tok(s) != kTokenNumber) return nullptr;
        kids.add(WithChild(s, kNodeRange, TokenLiteral(s)));
    } else if (!AddAll(kids, {RangeOrEmpty}, s)) {
        return nullptr;
    }
    if (!AddAll(kids, {ParseTarget, ParseFrom, FixedOrEmpty, LeafOrEmpty, ExpandOrEmpty, ParseWhere}, s)) {
        return nullptr;
    }
    TrailingClause trailing[] = {
        {kTokenLang, ParseLang, "duplicate lang", false},
        {kTokenLatency, ParseLatency, "duplicate latency", false},
        {kTokenLocate, ParseLocate, "duplicate locate", false},
        {kTokenOption, ParseOption, "duplicate option", false},
        {kTokenCache, ParseCache, "duplicate cache", false},
    };
    if (!ParseTrailingOnce(s, kids, trailing, 5)) return nullptr;
    if (!trailing[2].seen) kids.add(node_new(s, kNodeLocate));
    if (!trailing[0].seen) kids.add(node_new(s, kNodeLang));
    if (!trailing[1].seen) kids.add(node_new(s, kNodeLatency));
    return tree;
}

splitter_node* ParseCTree(splitter_s* s) {
    if (s->depth != 0) return PARSE_ERROR("exceed nested query");
    splitter_node* tree = StatementNode(s, kNodeCTree, kStatementCTree);
    Kids kids(tree);
    if (!AddAll(kids,
                {RangeOrEmpty, ColumnRangeOrEmpty, ParseTarget, ParseFrom, FixedOrEmpty, ExpandOrEmpty,
                 ParseWhere},
                s)) {
        return nullptr;
    }
    TrailingClause trailing[] = {
        {kTokenLang, ParseLang, "duplicate lang", false},
        {kTokenOption, ParseOption, "duplicate option", false},
        {kTokenLatency, ParseLatency, "duplicate latency", false},
        {kTokenOrder, ParseOrder, "duplicate order", false},
        {kTokenCache, ParseCache, "duplicate cache", false},
    };
    if (!ParseTrailingOnce(s, kids, trailing, 5)) return nullptr;
    if (!trailing[1].seen) kids.add(node_new(s, kNodeOption));
    if (!trailing[0].seen) kids.add(node_new(s, kNodeLang));
    if (!trailing[2].seen) kids.add(node_new(s, kNodeLatency));
    if (!trailing[3].seen) kids.add(node_new(s, kNodeOrder));
    if (Tok(s) == kTokenRpc && !AddAll(kids, {ParseRpc}, s)) return nullptr;
    return tree;
}

splitter_node* ParseMiniMap(splitter_s* s) {
    const int32_t keyword = Tok(s);
    splitter_node* map = StatementNode(s, kNodeMiniMap, kStatementMiniMap);
    map->value = keyword;
    Kids kids(map);
    if (!AddAll(kids,
                {RangeOrEmpty, ParseTarget, ParseFrom, FixedOrEmpty, OffsetOrEmpty, DomainOrEmpty, ParseWhere,
                 LatencyOrEmpty},
                s)) {
        return nullptr;
    }
    return map;
}

splitter_node* ParseShow(splitter_s* s) {
    ++s->depth;
    Next(s);  // SHOW
    struct ShowWord {
        const char* word;
        int32_t kind;
        uint32_t type;
    };
    static constexpr ShowWord kShows[] = {
        {"databases", kStatementShowDatabases, kNodeShowDatabases},
        {"tables", kStatementShowTables, kNodeShowTables},
        {"fields", kStatementShowFields, kNodeShowFields},
        {"hierarchy", kStatementShowHierarchy, kNodeShowHierarchy},
    };
    if (Tok(s) != kTokenSymbol) return PARSE_ERROR("Unexpected token");
    const zsql_token& token = s->lexer.current;
    const ShowWord* show = nullptr;
    for (const ShowWord& candidate : kShows) {
        size_t n = std::strlen(candidate.word);
        if (static_cast<size_t>(token.length) == n && StrNICmp(token.text, candidate.word, n) == 0)
            show = &candidate;
    }
    if (show == nullptr) return PARSE_ERROR("Unexpected token");
    s->kind = show->kind;
    Next(s);
    splitter_node* root = node_new(s, show->type);
    Kids kids(root);
    if (!AddAll(kids, {RangeOrEmpty}, s)) return nullptr;
    if (show->kind != kStatementShowDatabases && !AddAll(kids, {ParseTarget}, s)) return nullptr;
    if (Tok(s) == kTokenFrom) {
        splitter_node* from = node_new(s, kNodeFrom);
        from->value = kTokenFrom;
        Next(s);
        from->child = ParseMultiTableName(s);
        if (from->child == nullptr) return nullptr;
        kids.add(from);
    }
    if (!AddAll(kids, {LangOrEmpty}, s)) return nullptr;
    return root;
}

splitter_node* ParseUpdate(splitter_s* s) {
    splitter_node* update = StatementNode(s, kNodeUpdate, kStatementUpdate);
    Kids kids(update);
    if (!AddAll(kids, {ParseTableName, FixedOrEmpty}, s)) return nullptr;
    if (Tok(s) == kTokenSet) {
        if (!AddAll(kids, {ParseSet}, s)) return nullptr;
    } else if (Tok(s) == kTokenMove) {
        s->kind = kStatementUpdateMove;
        if (!AddAll(kids, {ParseMove}, s)) return nullptr;
    } else {
        return PARSE_ERROR("Unexpected token");
    }
    return update;
}

namespace {
splitter_node* ParseTableStatement(splitter_s* s, uint32_t type, int32_t kind, bool with_set) {
    splitter_node* root = StatementNode(s, type, kind);
    Kids kids(root);
    if (!AddAll(kids, {ParseTableName, FixedOrEmpty}, s)) return nullptr;
    if (with_set && !AddAll(kids, {ParseSet}, s)) return nullptr;
    return root;
}
}  // namespace

splitter_node* ParseAppend(splitter_s* s) {
    return ParseTableStatement(s, kNodeAppend, kStatementAppend, true);
}
splitter_node* ParseReflash(splitter_s* s) {
    return ParseTableStatement(s, kNodeReflash, kStatementReflash, true);
}
splitter_node* ParseDelete(splitter_s* s) {
    return ParseTableStatement(s, kNodeDelete, kStatementDelete, true);
}
splitter_node* ParseClear(splitter_s* s) {
    return ParseTableStatement(s, kNodeClear, kStatementClear, false);
}

splitter_node* ParseInsert(splitter_s* s) {
    splitter_node* insert = ParseTableStatement(s, kNodeInsert, kStatementInsert, false);
    if (insert == nullptr) return nullptr;
    if (Tok(s) != kTokenSet) return PARSE_ERROR("Unexpected token");
    Kids kids(insert);
    if (!AddAll(kids, {ParseSet}, s)) return nullptr;
    if (Tok(s) == kTokenTo && !AddAll(kids, {ParseTo}, s)) return nullptr;
    return insert;
}

splitter_node* ParseConst(splitter_s* s) {
    s->kind = kStatementConst;
    splitter_node* root = node_new(s, kNodeConst);
    Kids kids(root);
    if (!AddAll(kids, {ParseLiteral}, s)) return nullptr;
    if (Tok(s) == kTokenOffset && !AddAll(kids, {ParseOffset}, s)) return nullptr;
    if (Tok(s) == kTokenIn && !AddAll(kids, {ParseDomain}, s)) return nullptr;
    return root;
}

// ---- entry points ----

namespace {
void StartText(splitter_s* s, const char* text) {
    s->text = arena_strdup(splitter_top(s)->arena, text);
    s->nesting = 0;
    lexer_init(&s->lexer, s->text);
    lexer_advance(&s->lexer);
}
}  // namespace

int splitter_parse(splitter_s* s, const char* text) {
    if (s == nullptr || text == nullptr) return 1;
    if (s->text) splitter_reset(s);
    if (std::strlen(text) >= static_cast<size_t>(INT32_MAX)) return 1;
    StartText(s, text);
    splitter_node* root;
    switch (Tok(s)) {
        case '(':
        case kTokenSelect:
        case kTokenQSelect:
            root = ParseSelect(s);
            break;
        case kTokenNumber:
        case kTokenString:
            root = ParseConst(s);
            break;
        case kTokenAppend:
            root = ParseAppend(s);
            break;
        case kTokenClear:
            root = ParseClear(s);
            break;
        case kTokenDelete:
            root = ParseDelete(s);
            break;
        case kTokenMiniMap:
        case kTokenQMiniMap:
            root = ParseMiniMap(s);
            break;
        case kTokenReflash:
            root = ParseReflash(s);
            break;
        case kTokenShow:
            root = ParseShow(s);
            break;
        case kTokenTree:
            root = ParseTree(s);
            break;
        case kTokenUpdate:
            root = ParseUpdate(s);
            break;
        case kTokenInsert:
            root = ParseInsert(s);
            break;
        case kTokenCTree:
            root = ParseCTree(s);
            break;
        default:
            root = PARSE_ERROR("Unexpected token");
            break;
    }
    s->root = root;
    if (root == nullptr) return 1;
    while (Accept(s, ';')) {
    }
    if (Tok(s) != kTokenEos) {
        PARSE_ERROR("Expect #kTokenEos");
        return 1;
    }
    return s->error ? 1 : 0;
}

splitter_node* ParseFragment(splitter_s* s, uint32_t type, const char* text) {
    if (s == nullptr || text == nullptr || std::strlen(text) >= static_cast<size_t>(INT32_MAX))
        return nullptr;
    StartText(s, text);
    switch (type) {
        case kNodeSelect:
            return ParseNestedSelect(s);
        case kNodeExpandedItems:
            return ParseExpandItems(s);
        case kNodeSet:
            return ParseSet(s);
        case kNodeMove:
            return ParseMove(s);
        case kNodeTarget:
            return ParseTarget(s);
        case kNodeRange:
            return ParseRange(s);
        case kNodeOrder:
            return ParseOrder(s);
        case kNodeFrom:
        case kNodeUnion:
        case kNodeJoin:
            return ParseFrom(s);
        case kNodeCondition:
        case kNodeHisCondition:
            return ParseCondition(s);
        case kNodeFixed:
            return ParseFixed(s);
        case kNodeKeyOffset:
            return ParseOffset(s);
        case kNodeDomain:
            return ParseDomain(s);
        case kNodeHierarchy:
            return ParseTableName(s);
        case kNodeLatency:
            return ParseLatency(s);
        case kNodePath:
            return ParsePath(s);
        case kNodeLang:
            return ParseLang(s);
        case kNodeTo:
            return ParseTo(s);
        case kNodeColumnRange:
            return ParseColumnRange(s);
        case kNodeCache:
            return ParseCache(s);
        case kNodeOn:
            return ParseOn(s);
        case kNodeSearch:
            if (Tok(s) != kTokenSearch) return PARSE_ERROR("Expect #kTokenSearch");
            return ParseSearch(s);
        case kNodeMultiHierarchy:
            return ParseMultiTableName(s);
        default:
            return nullptr;
    }
}

splitter_node* ParseWholeFragment(splitter_s* s, uint32_t type, const char* text) {
    const char* error_before = s->error;
    splitter_node* node = ParseFragment(s, type, text);
    if (node == nullptr) return nullptr;
    if (Tok(s) != kTokenEos) {
        PARSE_ERROR("Expect #kTokenEos");
        node_release_chain(s, node);
        return nullptr;
    }
    if (s->error != error_before) {  // e.g. MOVE without TO returns its node with an error
        node_release_chain(s, node);
        return nullptr;
    }
    return node;
}

splitter_s* splitter_parse_fragment(uint32_t type, const char* text) {
    splitter_s* s = splitter_new();
    splitter_node* node = ParseWholeFragment(s, type, text);
    if (node == nullptr) {
        splitter_free(s);
        return nullptr;
    }
    s->root = node;
    return s;
}

}  // namespace zsql
