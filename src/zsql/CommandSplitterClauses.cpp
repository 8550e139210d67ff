// ZSQL parser: the clause parsers (see CommandSplitter.cpp for the statements). Every parser works on
// the current token, consumes what it recognises and returns the new node, or NULL on failure (with or
// without an error text, as each one states).
// Sections: token matching; literals and lists; table names; select list and ranges; filters; conditions;
// join; ordering and trailing clauses; tree groups and paths; update clauses.
#include "zsql/CommandSplitterHelpers.h"

namespace zsql {

// Returns the kind among the arguments that equals the current token, consuming nothing. 0 stands
// both for an unused slot and for no match, so a caller cannot ask for kind 0.
int32_t MatchToken(splitter_s* s, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5) {
    const int32_t kinds[] = {k1, k2, k3, k4, k5};
    for (int32_t k : kinds) {
        if (k != 0 && Tok(s) == k) return k;
    }
    return 0;
}

// Tries the given kinds through MatchToken and, on a hit, appends a keyword node holding the token
// kind to the node's children before moving on. Children therefore keep source order: ROW 5 TO 10
// becomes ROW, 5, TO, 10. On a miss it returns 0 and changes nothing, so callers that ignore the
// result treat the word as optional.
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
        // This is a reference to the lexer's current token, so its text and length must both be
        // used before the Next call below replaces that token.
        const zsql_token& token = s->lexer.current;
        char* text =
            arena_concat(splitter_top(s)->arena, "-", 1, token.text, static_cast<size_t>(token.length));
        // The length counts the added sign: "-" and "12" give "-12" with length 3.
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

// Reads literals up to the closing token but leaves that token for the caller, which must accept
// it and report its absence. An empty list is valid and gives a node without children, and a
// separator just before the closing token is accepted: 1,2,) yields two items.
splitter_node* ParseList(splitter_s* s, int32_t close, int32_t separator) {
    splitter_node* list = node_new(s, kNodeList);
    // A separator other than a comma is kept in the node, so a reader can tell the "|" lists of
    // ParseSet from ordinary ones.
    if (separator != ',') list->value = separator;
    Kids kids(list);
    while (Tok(s) != close) {
        splitter_node* item = ParseLiteral(s);
        if (item == nullptr) return nullptr;
        kids.add(item);
        // A missing separator ends the list without an error here; the caller's check for the
        // closing token then decides whether the input was valid.
        if (!Accept(s, separator)) break;
    }
    return list;
}

// Does not check the token itself: callers must already have seen kTokenQueryIndex, since whatever
// is current becomes the child literal.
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

// Builds a flat child list: prefix, path parts, then an optional parameter list and an optional
// alias. The prefix slot is always filled, so a.b/c gives a, b, c while b/c gives an empty
// literal, b, c. Code that walks the children can rely on the path starting at the second one.
splitter_node* ParseTableName(splitter_s* s) {
    splitter_node* name = node_new(s, kNodeHierarchy);
    Kids kids(name);
    // The dot has to be seen by lookahead: once the symbol is consumed, a prefix could no longer
    // be told from the first path part.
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
            // An ellipsis needs at least one named part before it and may occur once: a/.../b
            // passes, while .../b and a/.../.../b fail.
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
    // AS is only tested here, not accepted, because ParseAlias consumes it.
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

// Returns the first item of a chain linked through next, with no enclosing node. Each item holds a
// table name, an optional EXPAND keyword and an optional bracketed list parsed by recursion.
// ParseTableName already takes a bracket directly after the name as parameters, so a nested list
// is reached only after EXPAND, an alias or a parameter list.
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
            // Recursion depth follows the input, so the guard must be tested before going deeper;
            // it bounds how far nested brackets can use the stack.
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

// Walks both child lists in step and compares literal texts without regard to case, stopping at an
// alias, so a/b AS x matches A/B. The same pointer twice, including two NULLs, counts as equal,
// while a single NULL does not. The empty prefix literal takes part too, so a name with a prefix
// differs from one without.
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
        // A child without text matches only another child without text.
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
            // A star takes no alias, but the third slot is still filled to keep the positions
            // fixed.
            parts.add(EmptyLiteral(s));
        } else if (Tok(s) == kTokenSymbol) {
            parts.add(TokenLiteral(s));
            if (Accept(s, kTokenAs)) {
                // Fails without an error text, unlike the other checks in this method.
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

// TOP must be followed by a bound. ROW accepts a bound, START, ALIGN or END with a predicate and
// an optional LIMIT, or LIMIT alone. The recorded keyword children are what distinguishes these
// forms afterwards.
splitter_node* ParseRange(splitter_s* s) {
    splitter_node* range = node_new(s, kNodeRange);
    int32_t k = AcceptKeyword(s, range, kTokenRow, kTokenTop);
    if (k == 0) return PARSE_ERROR("Unreachable");
    if (k == kTokenTop || Tok(s) == '-' || Tok(s) == kTokenNumber) {
        return ParseBound(s, range) ? range : nullptr;
    }
    if (AcceptKeyword(s, range, kTokenStart, kTokenAlign, kTokenEnd)) {
        // WITH is optional, hence the ignored result; it shows up in the tree only when written.
        AcceptKeyword(s, range, kTokenWith);
        // One predicate is read, not an AND/OR chain, so a compound condition has to be put in
        // brackets, where ParseOperand takes the full expression.
        splitter_node* predicate = ParsePredicate(s);
        if (predicate == nullptr) return nullptr;
        Kids(range).add(predicate);
        if (AcceptKeyword(s, range, kTokenLimit) && !ParseLimit(s, range)) return nullptr;
        return range;
    }
    if (AcceptKeyword(s, range, kTokenLimit)) return ParseLimit(s, range) ? range : nullptr;
    return PARSE_ERROR("Unexpected token");
}

// Accepts the numeric and LIMIT forms of ParseRange, but neither TOP nor the START, ALIGN and END
// forms.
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

// Accepts a number, optionally signed, and refuses the clause when the splitter's depth is above
// 2. CYCLE is kept as the node's value instead of as a child, so the number is the only child.
splitter_node* ParseOffset(splitter_s* s) {
    if (!Accept(s, kTokenOffset)) return PARSE_ERROR("Expect #kTokenOffset");
    if (s->depth > 2) return PARSE_ERROR("`offset in nested subquery");
    // ParseLiteral would also take strings and symbols, so the kind is checked first.
    if (Tok(s) != '-' && Tok(s) != kTokenNumber) return PARSE_ERROR("expect number after `offset");
    splitter_node* number = ParseLiteral(s);
    if (number == nullptr) return nullptr;
    splitter_node* offset = WithChild(s, kNodeKeyOffset, number);
    if (Accept(s, kTokenCycle)) offset->value = kTokenCycle;
    return offset;
}

// The set is either a query index or a bracketed one, and becomes the single child in both cases.
// ParseParenthesisedSet hands its node back through the out parameter; its return value serves
// only as the failure test.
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

// The caller picks the node type, and the keyword is skipped unchecked. Three shapes follow: a
// query index, a single literal, or brackets around a nested select, a tree or a list of literals.
// Only the single literal can carry OFFSET.
splitter_node* ParseCollect(splitter_s* s, uint32_t type) {
    splitter_node* collect = node_new(s, type);
    Kids kids(collect);
    Next(s);  // COLLECT or UNION_COLLECT
    const int32_t t = Tok(s);
    if (t == kTokenQueryIndex) {
        kids.add(ParseQueryIndex(s));
        return collect;
    }
    // Symbols are left out although ParseLiteral would take them; a symbol is accepted only inside
    // the brackets.
    if (t == kTokenNumber || t == '-' || t == kTokenString) {
        splitter_node* literal = ParseLiteral(s);
        if (literal == nullptr) return nullptr;
        kids.add(literal);
        if (Tok(s) == kTokenOffset) {
            splitter_node* offset = ParseOffset(s);
            if (offset == nullptr) return nullptr;
            kids.add(offset);
            // After OFFSET the IN domain is mandatory, so the node has either one child or all
            // three: literal, offset, domain.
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
            // The second condition is optional, but only a comma can introduce it.
            if (i == 1 && !Accept(s, ',')) break;
            splitter_node* condition = ParseCondition(s);
            if (condition == nullptr) return nullptr;
            if (condition->type == kNodeHisCondition) {
                // Each kind may occur once; two conditions of the same kind are an error, not
                // merged.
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

// Classifies the expression by a side effect: date_flag is cleared, ParseColumn sets it on meeting
// a date column, and the flag then chooses the node type. The clearing must come before the parse,
// or a flag left by an earlier clause would turn a plain condition into a history one.
splitter_node* ParseCondition(splitter_s* s) {
    s->date_flag = 0;
    splitter_node* expr = ParseOrExpr(s);
    if (expr == nullptr) return nullptr;
    return WithChild(s, s->date_flag ? kNodeHisCondition : kNodeCondition, expr);
}

namespace {
// A lone operand is returned as it is, without a wrapper, so a chain node always has at least two
// children. Repeated operators are flattened: a OR b OR c is one node with three children. Readers
// must not assume a binary node has exactly two.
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

// OR calls AND, which calls ParsePredicate; this nesting is what makes AND bind tighter than OR.
splitter_node* ParseOrExpr(splitter_s* s) {
    return ParseChain(s, kTokenOr, ParseAndExpr);
}
splitter_node* ParseAndExpr(splitter_s* s) {
    return ParseChain(s, kTokenAnd, ParsePredicate);
}

// Reads one operand and, if a comparison follows, its right side. Without a comparison the operand
// itself is the result, which is what lets a bracketed expression such as (a = 1 OR b = 2) stand
// as a predicate. A leading NOT is applied after the comparison, so NOT a = 1 negates the whole of
// a = 1.
splitter_node* ParsePredicate(splitter_s* s) {
    bool negate = false;
    while (Accept(s, kTokenNot)) negate = !negate;
    splitter_node* left = ParseOperand(s);
    if (left == nullptr) return nullptr;
    int32_t op = Tok(s);
    if (op == kTokenNot) {
        Next(s);
        op = Tok(s);
        // A NOT after the left operand is valid only before BETWEEN, IN or LIKE.
        if (op != kTokenBetween && op != kTokenIn && op != kTokenLike) return PARSE_ERROR("Unexpected token");
        // Both NOT positions flip the same flag, so NOT a NOT IN (1) ends as a plain IN with no
        // unary node.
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
            // This AND belongs to BETWEEN and must be consumed here, before ParseAndExpr sees it.
            // In a BETWEEN 1 AND 5 AND b = 2 the first AND completes the children a, 1, 5, and the
            // second starts the AND chain.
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

// Brackets restart at ParseOrExpr and leave no node of their own; the grouping survives only in
// the shape of the tree. Each level is counted by the nesting guard, since this path recurses as
// deeply as the input is bracketed.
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

// The child is the first name part, with a second part, if there is one, linked after it. Three
// parts, as in a.b.c, fail without an error text.
splitter_node* ParseColumn(splitter_s* s) {
    if (Tok(s) != kTokenSymbol) return PARSE_ERROR("Unexpected token");
    splitter_node* first = TokenLiteral(s);
    splitter_node* column = WithChild(s, kNodeColumn, first);
    if (Accept(s, '.') && Tok(s) == kTokenSymbol) {
        first->next = TokenLiteral(s);
        if (Tok(s) == '.') return nullptr;  // three or more name parts
    }
    // Signals a date column to ParseCondition. The test is a case-insensitive match on five
    // characters, so _date_hour counts as well. The flag is only ever raised here; ParseCondition
    // and ParseOn clear it.
    if (!s->date_flag && StrNICmp(first->literal->text, "_DATE", 5) == 0) s->date_flag = 1;
    return column;
}

splitter_node* ParseVariable(splitter_s* s) {
    splitter_node* variable = node_new(s, kNodeVariable);
    variable->value = Tok(s);
    // The kind must be read before TokenLiteral moves past the token. A numbered variable needs a
    // dot and a name after it, which become the second child.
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

// Both sides must be columns: a literal or a variable on either side fails in ParseColumn.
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

// An empty pair of brackets is valid, but a trailing comma is not, since a symbol must follow each
// one. An item without "=" has only its name as child, so readers must check for a missing value.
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

// The node's first child is the number and the second, when present, the unit symbol. The unit is
// not checked here; latency_to_ms interprets it.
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

// Converts the node to milliseconds, capped at INT32_MAX. A missing node or number gives 0, no
// unit means milliseconds, and an unknown unit gives INT32_MAX. Units are compared with upper-case
// spellings exactly. 5 M gives 5 * 60000 = 300000.
int32_t latency_to_ms(const splitter_node* latency) {
    if (latency == nullptr || latency->child == nullptr) return 0;
    const char* digits = node_literal_text(latency->child);
    int64_t value = 0;
    // Stops at the first character that is not a digit, so a fraction is cut off: 1.5 counts as 1.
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
    // Cannot overflow 64 bits, because value is at most INT32_MAX and the largest factor is
    // 86400000. 24 D gives 2073600000 and fits the result, while 25 D gives 2160000000 and is
    // capped.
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
        // ALL replaces the path list and is recognised after EXPAND only; after COLLAPSE at least
        // one path is required.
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

// The source is either one bracketed list or one or two bare literals, followed by TO and a
// target. MOVE (a, b) TO c has two children and MOVE a, b TO c has three, so the target is the
// last child, not one at a fixed position.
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

}  // namespace zsql
