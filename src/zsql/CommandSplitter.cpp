// ZSQL parser: statement grammars, built from the clause parsers of CommandSplitterClauses.cpp. Every
// parser works on the current token, consumes what it recognises and returns the new node, or NULL on
// failure (with or without an error text, as each one states).
// Sections: statements; entry points (splitter_parse).
#include "zsql/CommandSplitterHelpers.h"

namespace zsql {

namespace {

// The clause when its keyword is current, else an empty node of the type.
template <typename F>
splitter_node* OptionalClause(splitter_s* s, int32_t keyword, uint32_t type, F parse) {
    // A missing clause still yields a childless node of its type, so readers of the tree can tell
    // absence from failure: AddAll takes NULL as failure only.
    if (Tok(s) == keyword) return parse(s);
    return node_new(s, type);
}

splitter_node* RangeOrEmpty(splitter_s* s) {
    if (Tok(s) == kTokenRow || Tok(s) == kTokenTop) return ParseRange(s);
    return node_new(s, kNodeRange);
}

// An absent clause gives a plain kNodeCollect node; the kNodeUnionCollect type appears only when
// UNION COLLECT was written.
splitter_node* CollectOrEmpty(splitter_s* s) {
    if (Tok(s) == kTokenCollect) return ParseCollect(s, kNodeCollect);
    if (Tok(s) == kTokenUnionCollect) return ParseCollect(s, kNodeUnionCollect);
    return node_new(s, kNodeCollect);
}

// Adds each node in turn; false as soon as one is NULL.
bool AddAll(Kids& kids, std::initializer_list<splitter_node* (*)(splitter_s*)> parsers, splitter_s* s) {
    // The list runs left to right, so its order is both the clause order of the grammar and the
    // order of the children. Moving an entry changes both the accepted text and the tree.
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

// Starts a statement whose keyword is current. Raising the depth marks everything parsed
// afterwards as nested, which ParseTree and ParseCTree test. The keyword is consumed here, so a
// caller that needs its token must read it before the call, as ParseMiniMap does.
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
    // Set while parsing and read by the caller afterwards, to add empty nodes for clauses that
    // were not written.
    bool seen;
};

// Stops with true at the first token outside the table and leaves it current for the caller. Nodes
// are added in the order written, so LATENCY before LANG gives the children in that order too, and
// readers have to go by node type rather than position.
bool ParseTrailingOnce(splitter_s* s, Kids& kids, TrailingClause* clauses, size_t count) {
    for (;;) {
        TrailingClause* clause = nullptr;
        for (size_t i = 0; i < count; ++i) {
            if (Tok(s) == clauses[i].keyword) clause = &clauses[i];
        }
        if (clause == nullptr) return true;
        // A repeat is refused before its content is parsed: a second LANG in a TREE ends with
        // "duplicate lang".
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

// Parses a SELECT or QSELECT as a statement: the leading clauses come in fixed order, the trailing
// ones in any order. A SEARCH clause with content replaces COLLECT, WHERE and ORDER, which then
// get no node at all, and it rules out LANG and OPTION as well.
splitter_node* ParseSelect(splitter_s* s) {
    s->kind = kStatementSelect;
    ++s->depth;
    // Each opening parenthesis must be matched after the trailing clauses: "((select ...))" counts
    // 2 and needs two closing ones at the end, so a CACHE clause has to stand inside the
    // parentheses.
    int parentheses = 0;
    while (Accept(s, '(')) ++parentheses;
    if (Tok(s) != kTokenSelect && Tok(s) != kTokenQSelect) return PARSE_ERROR("Expect #kTokenSelect");
    splitter_node* select = node_new(s, kNodeSelect);
    select->value = Tok(s);
    Next(s);
    Kids kids(select);
    if (!AddAll(kids, {RangeOrEmpty, ParseTarget, ParseFrom}, s)) return nullptr;
    // The tail is the FROM node only until the next add, so it is kept here for the join check.
    splitter_node* from = kids.tail;
    if (from->value == kTokenJoin && Tok(s) == kTokenOn) {
        splitter_node* on = ParseOn(s);
        if (on == nullptr) return nullptr;
        kids.add(on);
        const splitter_node* expr = on->child;
        // A join needs one equality fewer than it has tables. With three tables FROM has 3
        // children, so ON must be an AND node with 2 children; an expression that is not an AND
        // counts as 1 and fits two tables.
        int equalities =
            expr->type == kNodeBinaryExpr && expr->value == kTokenAnd ? node_child_count(expr) : 1;
        if (equalities != node_child_count(from) - 1) return PARSE_ERROR("mismatch join eq with tables");
    }
    if (!AddAll(kids, {FixedOrEmpty, OffsetOrEmpty, DomainOrEmpty, SearchOrEmpty}, s)) return nullptr;
    // SearchOrEmpty ran last, so the tail is the SEARCH node, and it has no child when the clause
    // is absent. This must be read before RPC is added and moves the tail.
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
            // After SEARCH these two clauses fail with NULL and no error text set here.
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

// Parses a SELECT inside another statement, or a SELECT fragment. It does not set the statement
// kind and accepts no leading parentheses; the current token must already be SELECT or QSELECT.
// Unlike ParseSelect, it parses COLLECT and WHERE even after a SEARCH clause.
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
    // The guard above is built before the increment, so even this early return gives the depth
    // back. A depth equal to kMaxSelectDepth is still accepted; the next level fails.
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
        // These clauses are parsed in full although they are dropped: their tokens have to be
        // consumed, and a malformed one still fails the whole statement.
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
    // Always empty here, even if the text had the clause, so a nested SELECT still ends with nodes
    // of these three types.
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
    // Depth 0 means TREE is the statement itself. Inside a SELECT it turns the kind into
    // kStatementSelectTree, and unlike the depth this is not undone. A second TREE in the same
    // SELECT therefore finds a different kind and fails, as does a TREE within a TREE.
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
    // ROWS is a short form that takes a single number: "rows 20" becomes a range node holding the
    // literal 20. Without a number the result is NULL with no error text set here. Other ranges go
    // through ParseRange.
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
    // The code below addresses these rows by index (0 LANG, 1 LATENCY, 2 LOCATE), so reordering
    // the table means changing those indexes, and adding a row means raising the count passed on.
    TrailingClause trailing[] = {
        {kTokenLang, ParseLang, "duplicate lang", false},
        {kTokenLatency, ParseLatency, "duplicate latency", false},
        {kTokenLocate, ParseLocate, "duplicate locate", false},
        {kTokenOption, ParseOption, "duplicate option", false},
        {kTokenCache, ParseCache, "duplicate cache", false},
    };
    if (!ParseTrailingOnce(s, kids, trailing, 5)) return nullptr;
    // Only LOCATE, LANG and LATENCY get empty nodes; a TREE without OPTION or CACHE has no child
    // for them.
    if (!trailing[2].seen) kids.add(node_new(s, kNodeLocate));
    if (!trailing[0].seen) kids.add(node_new(s, kNodeLang));
    if (!trailing[1].seen) kids.add(node_new(s, kNodeLatency));
    return tree;
}

// A CTREE can only be a whole statement: at any depth above 0 it is refused before the kind or the
// current token changes.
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
    // The indexes used below differ from those in ParseTree: 1 is OPTION, 2 LATENCY and 3 ORDER.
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
    // RPC comes after all trailing clauses here, whereas ParseSelect takes it before COLLECT and
    // WHERE.
    if (Tok(s) == kTokenRpc && !AddAll(kids, {ParseRpc}, s)) return nullptr;
    return tree;
}

splitter_node* ParseMiniMap(splitter_s* s) {
    // Must be read before StatementNode moves past it; the node's value is what later tells
    // MINIMAP from QMINIMAP, since both share one type and kind.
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
    // StatementNode does not fit here, because the kind and the node type are known only once the
    // word after SHOW has been read.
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
    // A reference into the lexer, not a copy: it describes the word only until Next(s) moves on,
    // so all comparing is done before that.
    const zsql_token& token = s->lexer.current;
    const ShowWord* show = nullptr;
    for (const ShowWord& candidate : kShows) {
        // Comparing the length first demands a whole-word match, since the token is a slice of the
        // text: "TABLES" matches whatever its case, while "table" and "tablesx" do not.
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
    // SHOW DATABASES has no target list; the other three forms require one.
    if (show->kind != kStatementShowDatabases && !AddAll(kids, {ParseTarget}, s)) return nullptr;
    // FROM is optional and leaves no node when absent. It is assembled by hand because only table
    // names are taken here, through ParseMultiTableName, not everything ParseFrom handles.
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
        // Only the statement kind separates a move from an ordinary update; the root type is
        // kNodeUpdate for both.
        s->kind = kStatementUpdateMove;
        if (!AddAll(kids, {ParseMove}, s)) return nullptr;
    } else {
        return PARSE_ERROR("Unexpected token");
    }
    return update;
}

namespace {
// Shared body of the statements that name one table. With with_set the SET clause is mandatory:
// ParseSet is called whatever the current token is, and its NULL fails the statement.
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
    // SET is mandatory for INSERT too, but it is parsed below so that its absence gets an error
    // text from here and an optional TO can follow it.
    splitter_node* insert = ParseTableStatement(s, kNodeInsert, kStatementInsert, false);
    if (insert == nullptr) return nullptr;
    if (Tok(s) != kTokenSet) return PARSE_ERROR("Unexpected token");
    // The node already holds the table and FIXED children, so this second Kids depends on
    // appending after existing ones.
    Kids kids(insert);
    if (!AddAll(kids, {ParseSet}, s)) return nullptr;
    if (Tok(s) == kTokenTo && !AddAll(kids, {ParseTo}, s)) return nullptr;
    return insert;
}

// A statement that is just a number or string, with no keyword to skip. The depth stays unchanged,
// and OFFSET and IN add a node only when written.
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
    // The copy lives in the top splitter's arena, so the lexer does not depend on the caller's
    // buffer after the call.
    s->text = arena_strdup(splitter_top(s)->arena, text);
    s->nesting = 0;
    lexer_init(&s->lexer, s->text);
    // Loads the first token; the parsers look at the current token straight away.
    lexer_advance(&s->lexer);
}
}  // namespace

// Parses one whole statement and returns 0 on success, 1 on failure. The first token alone selects
// the grammar.
int splitter_parse(splitter_s* s, const char* text) {
    if (s == nullptr || text == nullptr) return 1;
    // A used splitter is reset before the length check, so an oversized text also discards the
    // earlier result.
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
    // Stored before the final checks: when text is left over, the result is 1 although root is
    // set. Callers must go by the return value, not by root.
    s->root = root;
    if (root == nullptr) return 1;
    // Any number of closing semicolons is accepted, but nothing may follow them, so two statements
    // in one text fail.
    while (Accept(s, ';')) {
    }
    if (Tok(s) != kTokenEos) {
        PARSE_ERROR("Expect #kTokenEos");
        return 1;
    }
    // A parser can return a node and still have recorded an error, so a complete tree alone does
    // not mean success.
    return s->error ? 1 : 0;
}

// Parses one clause, chosen by node type, from its own text. Only the text, lexer and nesting
// start afresh; kind, depth, root and any earlier error stay as they were. Tokens left over are
// not checked here, which is what ParseWholeFragment adds.
splitter_node* ParseFragment(splitter_s* s, uint32_t type, const char* text) {
    if (s == nullptr || text == nullptr || std::strlen(text) >= static_cast<size_t>(INT32_MAX))
        return nullptr;
    StartText(s, text);
    switch (type) {
        case kNodeSelect:
            // The nested form applies, so a SELECT fragment cannot start with a parenthesis and
            // loses its LANG, OPTION, LATENCY and CACHE content.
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
        // The three types share one parser, so the text decides which form results, not the
        // requested type.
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
            // SearchOrEmpty calls ParseSearch only when SEARCH is current; this check ensures the
            // same for a fragment.
            if (Tok(s) != kTokenSearch) return PARSE_ERROR("Expect #kTokenSearch");
            return ParseSearch(s);
        case kNodeMultiHierarchy:
            return ParseMultiTableName(s);
        default:
            return nullptr;
    }
}

splitter_node* ParseWholeFragment(splitter_s* s, uint32_t type, const char* text) {
    // The splitter may carry an error from earlier work, so only a change of this pointer counts
    // as a failure of the fragment. It is read before any NULL test, so s must not be NULL.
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

// Gives the fragment a splitter of its own, with the node as root. The caller owns the result and
// releases it with splitter_free. On failure the splitter is freed at once, so NULL comes back and
// the error text is gone with it.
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
