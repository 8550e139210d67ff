// Clause-by-clause editing of parsed statements: getters, clause and node texts, setters that reparse
// a short clause text, TREE expand groups, SHOW HIERARCHY items and small name helpers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zsql/codec.h"
#include "zsql/splitter_internal.h"

namespace zsql {

namespace {

// Searches from the root of the statement; a null statement gives null, so the getters below need
// no check of their own. Code that replaces or unlinks the node passes `parent`, because a node is
// edited through the child list that holds it.
splitter_node* Find(splitter_s* s, uint32_t type, splitter_node** parent = nullptr) {
    return s ? splitter_find_clause(s->root, type, parent, 1) : nullptr;
}

// Returns null both for a missing clause and for one without children, so a slot blanked by a
// setter reads the same as no clause at all.
const char* FirstLiteral(const splitter_node* clause) {
    if (clause == nullptr || clause->child == nullptr) return nullptr;
    return node_literal_text(clause->child);
}

// Parses `text` as a clause of the node type in place of `old_node`. A failed parse leaves the
// statement as it was, printable, with its previous error state.
int ReplaceNode(splitter_s* s, splitter_node* parent, splitter_node* old_node, uint32_t type,
                const char* text) {
    // Callers pass the result of a search straight in, so a missing parent or node is an ordinary
    // failure here and changes nothing.
    if (s == nullptr || parent == nullptr || old_node == nullptr) return 0;
    splitter_node* fresh;
    if (text == nullptr) {
        // Null text puts a childless node of the same type in the slot. The slot itself stays in
        // the tree, so a later setter can still find it and fill it.
        fresh = node_new(s, type);
    } else {
        // The parse may overwrite the error of the statement. The old value is taken before it and
        // put back on failure, so the caller learns of a bad text only from the 0 result.
        const char* error = s->error;
        fresh = ParseWholeFragment(s, type, text);
        if (fresh == nullptr) {
            s->error = error;
            return 0;
        }
        // A condition whose column starts with _date parses as a history condition; the slot keeps
        // its own type so that the Where keeps one of each.
        if (type == kNodeCondition || type == kNodeHisCondition) fresh->type = type;
    }
    return node_replace(s, parent, old_node, fresh);
}

// Fills a slot that is already in the tree: with no node of this type it returns 0 and adds none.
// The clause is put together as text and parsed again, so prefix "IN(", text "a,b" and suffix ")"
// are parsed as "IN(a,b)".
int SetClause(splitter_s* s, uint32_t type, const char* prefix, const char* text, const char* suffix) {
    splitter_node* parent = nullptr;
    splitter_node* old_node = Find(s, type, &parent);
    if (old_node == nullptr) return 0;
    // Must come before the string is built, since appending a null char pointer to a std::string
    // is undefined.
    if (text == nullptr) return ReplaceNode(s, parent, old_node, type, nullptr);
    std::string clause = std::string(prefix) + text + suffix;
    return ReplaceNode(s, parent, old_node, type, clause.c_str());
}

// Links a chain of siblings in place of `old_node` (or after it with `after`), keeping what followed.
void LinkChain(splitter_node* parent, splitter_node* old_node, splitter_node* chain, bool after) {
    // The chain may hold several nodes, so its tail is what gets joined to the old successor. With
    // children A, B, C and chain X, Y at B, the result is A, X, Y, C, or A, B, X, Y, C with
    // `after`.
    splitter_node* last = node_last_sibling(chain);
    if (after) {
        last->next = old_node->next;
        old_node->next = chain;
        return;
    }
    // Walking the links rather than the nodes lets the first child be replaced through
    // `parent->child` in the same way as a later one.
    splitter_node** link = &parent->child;
    while (*link && *link != old_node) link = &(*link)->next;
    // `old_node` is not a child of `parent`: the tree stays as it was and the chain is not linked
    // in.
    if (*link == nullptr) return;
    last->next = old_node->next;
    *link = chain;
    // Cuts the old node off from the siblings that stay in the tree, because callers go on to pass
    // it to node_release_chain.
    old_node->next = nullptr;
}

// The node leaves the child list before it is released, so the parent does not point at a released
// node. Afterwards `node` must not be used; loops that unlink a run read `first->next` afresh each
// time.
void Unlink(splitter_s* s, splitter_node* parent, splitter_node* node) {
    node_replace_child(parent, node, nullptr);
    node_release_chain(s, node);
}

// Copies into the arena of the top statement, so the text outlives the local std::string it was
// built in and the caller has nothing to free.
const char* ArenaCopy(splitter_s* s, const std::string& text) {
    return arena_strdup(splitter_top(s)->arena, text.c_str());
}

bool IsTreeKind(const splitter_s* s) {
    return s && (s->kind == kStatementTree || s->kind == kStatementSelectTree);
}

// Null on either side is no match, even when both are null, so a node without literal text cannot
// match a missing name.
int StrEqualNoCase(const char* a, const char* b) {
    return a && b && StrICmp(a, b) == 0;
}

// Handed out as it stands by splitter_statement_kinds. kStatementSelectTree and kStatementCTree,
// which are used further down, have no row, so a lookup by kind has to cope with finding nothing.
constexpr splitter_kind_entry kStatementKinds[] = {
    {kStatementShowDatabases, "SHOW DATABASES"},
    {kStatementShowTables, "SHOW TABLES"},
    {kStatementShowFields, "SHOW FIELDS"},
    {kStatementShowHierarchy, "SHOW HIERARCHY"},
    {kStatementSelect, "SELECT"},
    {kStatementMiniMap, "MINIMAP"},
    {kStatementTree, "TREE"},
    {kStatementUpdate, "UPDATE"},
    {kStatementAppend, "APPEND"},
    {kStatementReflash, "REFLASH"},
    {kStatementClear, "CLEAR"},
    {kStatementDelete, "DELETE"},
    {kStatementInsert, "INSERT"},
    {kStatementConst, "Const_"},
};

constexpr splitter_language_entry kLanguages[] = {
    {"zh-cn", "Chinese - China"},
    {"zh-tw", "Chinese - Taiwan"},
    {"en", "English - Great Britain"},
};

}  // namespace

// ---- finding clauses ----

splitter_node* splitter_get_from(splitter_s* s) {
    // The first type found wins, in the order From, Union, Join. The result can therefore be any
    // of the three, and code that edits it has to look at its `type`, as splitter_set_from does.
    splitter_node* n = Find(s, kNodeFrom);
    if (n == nullptr) n = Find(s, kNodeUnion);
    if (n == nullptr) n = Find(s, kNodeJoin);
    return n;
}
splitter_node* splitter_get_target(splitter_s* s) {
    return Find(s, kNodeTarget);
}
splitter_node* splitter_get_fixed(splitter_s* s) {
    return Find(s, kNodeFixed);
}
splitter_node* splitter_get_option(splitter_s* s) {
    return Find(s, kNodeOption);
}
splitter_node* splitter_get_domain(splitter_s* s) {
    return Find(s, kNodeDomain);
}
splitter_node* splitter_get_order(splitter_s* s) {
    return Find(s, kNodeOrder);
}
splitter_node* splitter_get_his_condition(splitter_s* s) {
    return Find(s, kNodeHisCondition);
}
splitter_node* splitter_get_condition(splitter_s* s) {
    return Find(s, kNodeCondition);
}
splitter_node* splitter_get_latency(splitter_s* s) {
    return Find(s, kNodeLatency);
}
splitter_node* splitter_get_multi_hierarchy(splitter_s* s) {
    return Find(s, kNodeMultiHierarchy);
}
splitter_node* splitter_get_set(splitter_s* s) {
    return Find(s, kNodeSet);
}
splitter_node* splitter_get_hierarchy(splitter_s* s) {
    return Find(s, kNodeHierarchy);
}
splitter_node* splitter_get_move(splitter_s* s) {
    return Find(s, kNodeMove);
}
splitter_node* splitter_get_expand(splitter_s* s) {
    // Other statement kinds get null without a search, the same limit that the expand setters
    // keep.
    return IsTreeKind(s) ? Find(s, kNodeExpandedItems) : nullptr;
}

// The statement argument is not used; the search covers just the option node passed in, and a node
// of another type gives null.
splitter_node* splitter_find_option(splitter_s*, splitter_node* option, const char* name) {
    if (option == nullptr || option->type != kNodeOption || name == nullptr) return nullptr;
    for (splitter_node* item = option->child; item; item = item->next) {
        if (item->type != kNodeOptionItem) continue;
        // The name of an option is its first child, compared without regard to case. If a name
        // occurs twice, the earlier item is returned.
        if (StrEqualNoCase(node_literal_text(item->child), name)) return item;
    }
    return nullptr;
}

// ---- clause and node texts ----

char* splitter_get_range(splitter_s* s) {
    return splitter_clause_text(s, kNodeRange);
}
char* splitter_get_column_range(splitter_s* s) {
    return splitter_clause_text(s, kNodeColumnRange);
}
char* splitter_get_where_text(splitter_s* s) {
    return splitter_clause_text(s, kNodeCondition);
}
char* splitter_get_his_condition_text(splitter_s* s) {
    return splitter_clause_text(s, kNodeHisCondition);
}

// Prints the node as it is in the tree now, so edits made by the setters show up. The result lives
// in the arena of the top statement, and the caller does not free it.
const char* splitter_node_text(splitter_s* s, const splitter_node* node, int with_keyword) {
    if (s == nullptr || node == nullptr) return nullptr;
    textbuf b;
    textbuf_init(&b);
    splitter_print_options options{s, 0, nullptr, nullptr, 0};
    if (with_keyword) {
        PrintNode(&b, node, &options);
    } else {
        PrintClauseBody(&b, node, &options);
    }
    // The copy has to be made before textbuf_free, which ends the life of the printed buffer.
    const char* text = arena_strdup(splitter_top(s)->arena, textbuf_cstr(&b));
    textbuf_free(&b);
    return text;
}

const char* splitter_get_fixed_text(splitter_s* s) {
    return splitter_node_text(s, Find(s, kNodeFixed), 0);
}
const char* splitter_get_set_text(splitter_s* s) {
    return splitter_node_text(s, Find(s, kNodeSet), 0);
}
const char* splitter_get_hierarchy_text(splitter_s* s) {
    return splitter_node_text(s, Find(s, kNodeHierarchy), 0);
}
const char* splitter_get_move_text(splitter_s* s) {
    return splitter_node_text(s, Find(s, kNodeMove), 0);
}
const char* splitter_param_list_text(splitter_s* s, const splitter_node* name) {
    // A name without parameters gives a null node here, which splitter_node_text turns into a null
    // text.
    return splitter_node_text(s, node_param_list(name), 0);
}

const char* splitter_get_lang(splitter_s* s) {
    return FirstLiteral(Find(s, kNodeLang));
}
const char* splitter_get_cache(splitter_s* s) {
    return FirstLiteral(Find(s, kNodeCache));
}
const char* splitter_get_search(splitter_s* s) {
    return FirstLiteral(Find(s, kNodeSearch));
}
const char* splitter_get_to_text(splitter_s* s) {
    // For kinds other than INSERT the answer is null, and the tree is not searched.
    if (s == nullptr || s->kind != kStatementInsert) return nullptr;
    return FirstLiteral(Find(s, kNodeTo));
}
int32_t splitter_get_offset(splitter_s* s) {
    const char* text = FirstLiteral(Find(s, kNodeKeyOffset));
    // Zero has several meanings: no offset clause, an empty one, a literal that does not start
    // with a number, or a real offset of 0.
    return text ? std::atoi(text) : 0;
}

// ---- setters ----

int splitter_set_range(splitter_s* s, const char* text) {
    // No prefix is added, so the text has to parse as a complete range clause by itself. The same
    // holds for the other setters that pass an empty prefix.
    return SetClause(s, kNodeRange, "", text, "");
}
int splitter_set_column_range(splitter_s* s, const char* text) {
    return SetClause(s, kNodeColumnRange, "", text, "");
}
int splitter_set_target(splitter_s* s, const char* text) {
    return SetClause(s, kNodeTarget, "", text, "");
}
int splitter_set_fixed(splitter_s* s, const char* text) {
    // Null text differs from the other setters: the node is taken out of the tree instead of being
    // left as an empty slot. SetClause can then no longer find this node to fill it.
    if (text) return SetClause(s, kNodeFixed, "fixed ", text, "");
    splitter_node* parent = nullptr;
    splitter_node* fixed = Find(s, kNodeFixed, &parent);
    if (fixed == nullptr) return 0;
    Unlink(s, parent, fixed);
    return 1;
}
int splitter_set_offset(splitter_s* s, int32_t offset) {
    // The longest result is "OFFSET -2147483648", 18 characters and the terminator, so 32 bytes
    // are enough for any int32_t.
    char text[32];
    std::snprintf(text, sizeof(text), "OFFSET %d", offset);
    return SetClause(s, kNodeKeyOffset, "", text, "");
}
int splitter_set_domain(splitter_s* s, const char* text) {
    // The caller gives just the inside of the parentheses; both the keyword and the brackets are
    // added here.
    return SetClause(s, kNodeDomain, "IN(", text, ")");
}
int splitter_set_order(splitter_s* s, const char* text) {
    return SetClause(s, kNodeOrder, "ORDER BY ", text, "");
}
int splitter_set_his_condition(splitter_s* s, const char* text) {
    return SetClause(s, kNodeHisCondition, "", text, "");
}
int splitter_set_where(splitter_s* s, const char* text) {
    // The new node keeps kNodeCondition even when the text parses as a history condition, because
    // ReplaceNode restores the slot type. Later calls thus still find it as the where condition.
    return SetClause(s, kNodeCondition, "", text, "");
}
int splitter_set_latency(splitter_s* s, const char* text) {
    return SetClause(s, kNodeLatency, "LATENCY (", text, ")");
}
int splitter_set_lang(splitter_s* s, const char* text) {
    return SetClause(s, kNodeLang, "LANG ", text, "");
}
int splitter_set_search(splitter_s* s, const char* text) {
    return SetClause(s, kNodeSearch, "SEARCH ", text, "");
}
int splitter_set_multi_hierarchy(splitter_s* s, const char* text) {
    // Null is refused here and does not blank the list, unlike in setters that go straight to
    // SetClause.
    if (text == nullptr) return 0;
    splitter_node* parent = nullptr;
    splitter_node* first = Find(s, kNodeMultiHierarchy, &parent);
    if (first == nullptr) return 0;
    const char* error = s->error;
    // Parsed before any item is unlinked, so a text that does not parse leaves the old list whole.
    splitter_node* items = ParseWholeFragment(s, kNodeMultiHierarchy, text);
    if (items == nullptr) {
        s->error = error;
        return 0;
    }
    // The text is a whole table list: it takes the place of the run of items that starts here.
    while (first->next && first->next->type == kNodeMultiHierarchy) Unlink(s, parent, first->next);
    // By now the old run is down to `first`, which marks the place. With old items A, B, C and a
    // text of X, Y, the loop drops B and C, then X, Y takes the place of A and whatever followed C
    // stays behind Y.
    LinkChain(parent, first, items, false);
    // Released only after LinkChain has cut its `next`; before that it still led to the siblings
    // that are kept.
    node_release_chain(s, first);
    return 1;
}
int splitter_set_hierarchy(splitter_s* s, const char* text) {
    // Null text returns 0 and leaves the clause alone; the SET and MOVE setters do the same.
    return text ? SetClause(s, kNodeHierarchy, "", text, "") : 0;
}
int splitter_set_set(splitter_s* s, const char* text) {
    return text ? SetClause(s, kNodeSet, "SET ", text, "") : 0;
}
int splitter_set_move(splitter_s* s, const char* text) {
    return text ? SetClause(s, kNodeMove, "MOVE ", text, "") : 0;
}
int splitter_set_to(splitter_s* s, const char* text) {
    return SetClause(s, kNodeTo, "TO ", text, "");
}

int splitter_set_from(splitter_s* s, const char* text) {
    splitter_node* from = splitter_get_from(s);
    // With no such clause, clearing has nothing to do and counts as success, while setting a text
    // fails for want of a slot.
    if (from == nullptr) return text ? 0 : 1;
    splitter_node* parent = nullptr;
    // splitter_get_from does not report the parent, so the search is repeated for the type it
    // found, just to obtain it.
    splitter_find_clause(s->root, from->type, &parent, 1);
    if (text == nullptr) return ReplaceNode(s, parent, from, from->type, nullptr);
    // A keyword stored in the node is reused, so the clause keeps the one it had. Otherwise the
    // node type decides: a kNodeUnion with value 0 and the text "a.b" is parsed as "UNION a.b".
    const char* keyword = from->value                ? KeywordName(from->value)
                          : from->type == kNodeUnion ? "UNION"
                          : from->type == kNodeJoin  ? "JOIN"
                                                     : "FROM";
    // A blank after the keyword, so that the caller's text cannot run into it.
    std::string clause = std::string(keyword) + " " + text;
    return ReplaceNode(s, parent, from, from->type, clause.c_str());
}

int splitter_clear_offset_domain(splitter_s* s) {
    // The offset is blanked first. If there is no offset slot, the domain is left untouched; if
    // only the domain slot is missing, the result is 0 although the offset has already been
    // cleared.
    if (!SetClause(s, kNodeKeyOffset, "", nullptr, "")) return 0;
    return SetClause(s, kNodeDomain, "", nullptr, "");
}

// ---- expand and collapse ----

namespace {
// Adds groups to those already there and does not replace them. The keyword must end in a blank,
// as both callers pass it, because the text is appended directly.
int AddExpandGroup(splitter_s* s, const char* keyword, const char* text) {
    if (!IsTreeKind(s) || text == nullptr) return 0;
    splitter_node* parent = nullptr;
    splitter_node* first = Find(s, kNodeExpandedItems, &parent);
    if (first == nullptr) return 0;
    std::string clause = std::string(keyword) + text;
    const char* error = s->error;
    // The parse comes before any linking, so a bad text changes neither the groups nor the error
    // state.
    splitter_node* groups = ParseWholeFragment(s, kNodeExpandedItems, clause.c_str());
    if (groups == nullptr) {
        s->error = error;
        return 0;
    }
    // A childless node is just an empty slot, so the first real group takes its place. On an empty
    // slot, "EXPAND x" replaces the node; a following "COLLAPSE y" is then linked behind it.
    if (first->child == nullptr) {
        LinkChain(parent, first, groups, false);
        node_release_chain(s, first);
        return 1;
    }
    splitter_node* last = first;
    while (last->next && last->next->type == kNodeExpandedItems) last = last->next;
    // New groups go behind the last one of the run, so the tree keeps them in the order of the
    // calls.
    LinkChain(parent, last, groups, true);
    return 1;
}
}  // namespace

int splitter_set_expand(splitter_s* s, const char* text) {
    return AddExpandGroup(s, "EXPAND ", text);
}
int splitter_set_collapse(splitter_s* s, const char* text) {
    return AddExpandGroup(s, "COLLAPSE ", text);
}

// Drops the groups behind the first one, then swaps the first for an empty node. That slot has to
// remain, since AddExpandGroup returns 0 when it finds no node of this type.
int splitter_clear_expand(splitter_s* s) {
    if (!IsTreeKind(s)) return 0;
    splitter_node* parent = nullptr;
    splitter_node* first = Find(s, kNodeExpandedItems, &parent);
    if (first == nullptr) return 0;
    while (first->next && first->next->type == kNodeExpandedItems) Unlink(s, parent, first->next);
    return ReplaceNode(s, parent, first, kNodeExpandedItems, nullptr);
}

int splitter_is_tree(const splitter_s* s) {
    return IsTreeKind(s) ? 1 : 0;
}

// ---- SHOW HIERARCHY items ----

void hierarchy_item_parts(splitter_node* item, splitter_node** keyword, splitter_node** hierarchy,
                          splitter_node** literal, splitter_node** multi) {
    // Each output is optional and is reset before the null check, so a caller that passes a null
    // item reads null and not a stale pointer.
    if (keyword) *keyword = nullptr;
    if (hierarchy) *hierarchy = nullptr;
    if (literal) *literal = nullptr;
    if (multi) *multi = nullptr;
    if (item == nullptr) return;
    for (splitter_node* c = item->child; c; c = c->next) {
        if (c->type == kNodeKeyword && keyword) *keyword = c;
        if (c->type == kNodeHierarchy && hierarchy) *hierarchy = c;
        if (c->type == kNodeLiteral && literal) *literal = c;
        // Stops at the first nested item, and only if the caller asked for it. `multi` is thus the
        // head of the nested run, and the rest is reached through `next`. Without that request the
        // scan goes on to the last child, and a later child of a type overrides an earlier one.
        if (c->type == kNodeMultiHierarchy && multi) {
            *multi = c;
            return;
        }
    }
}

splitter_node* splitter_find_hierarchy_item(splitter_s* s, splitter_node* first, const char* path) {
    if (s == nullptr || s->kind != kStatementShowHierarchy || first == nullptr || path == nullptr)
        return nullptr;
    // The path is parsed into a tree of its own, so that names are compared node by node through
    // node_same_table_name. A path that does not parse finds nothing.
    splitter_s* wanted = splitter_parse_fragment(kNodeHierarchy, path);
    if (wanted == nullptr) return nullptr;
    std::vector<splitter_node*> queue;
    for (splitter_node* n = first; n; n = n->next) queue.push_back(n);
    splitter_node* found = nullptr;
    // Goes level by level, as nested items join the end of the queue. With A and B on top and A1
    // inside A, the order is A, B, A1, so an outer match wins over a deeper one. The loop uses an
    // index because push_back may move the storage.
    for (size_t i = 0; i < queue.size() && found == nullptr; ++i) {
        splitter_node* hierarchy = nullptr;
        splitter_node* nested = nullptr;
        hierarchy_item_parts(queue[i], nullptr, &hierarchy, nullptr, nullptr);
        if (hierarchy && node_same_table_name(hierarchy, wanted->root)) {
            found = queue[i];
            break;
        }
        hierarchy_item_parts(queue[i], nullptr, nullptr, nullptr, &nested);
        for (splitter_node* n = nested; n; n = n->next) {
            // Siblings of another type can sit in the nested chain and are not items to search.
            if (n->type == kNodeMultiHierarchy) queue.push_back(n);
        }
    }
    // Frees only the parsed path. `found` points into the tree that was passed in and stays valid
    // until that item is released.
    splitter_free(wanted);
    return found;
}

namespace {
enum class HierarchyEdit { kToggle, kExpand, kCollapse };

// An item counts as expanded when it has a keyword child, so each edit adds or removes that child.
// The result is 1 whenever the item is found, even if it was already in the wanted state, and 0 if
// it is not found.
int EditHierarchy(splitter_s* s, splitter_node* first, const char* path, HierarchyEdit edit) {
    splitter_node* item = splitter_find_hierarchy_item(s, first, path);
    if (item == nullptr) return 0;
    splitter_node* keyword = nullptr;
    splitter_node* multi = nullptr;
    hierarchy_item_parts(item, &keyword, nullptr, nullptr, nullptr);
    hierarchy_item_parts(item, nullptr, nullptr, nullptr, &multi);
    if (keyword) {
        // Toggle and collapse both remove the keyword; expand leaves the existing one, so it is
        // not added twice.
        if (edit != HierarchyEdit::kExpand) Unlink(s, item, keyword);
        return 1;
    }
    // Without a keyword the item is already collapsed. Returning here leaves just toggle and
    // expand for the code below, and both add the keyword.
    if (edit == HierarchyEdit::kCollapse) return 1;
    splitter_node* expand = node_new_keyword(s, kTokenExpand);
    if (multi) {
        // The keyword goes directly before the nested items. The walk needs no end check, because
        // `multi` was found in this same child list.
        splitter_node** link = &item->child;
        while (*link != multi) link = &(*link)->next;
        expand->next = multi;
        *link = expand;
    } else if (item->child) {
        node_last_sibling(item->child)->next = expand;
    } else {
        item->child = expand;
    }
    return 1;
}
}  // namespace

int splitter_toggle_hierarchy(splitter_s* s, splitter_node* first, const char* path) {
    return EditHierarchy(s, first, path, HierarchyEdit::kToggle);
}
int splitter_expand_hierarchy(splitter_s* s, splitter_node* first, const char* path) {
    return EditHierarchy(s, first, path, HierarchyEdit::kExpand);
}
int splitter_collapse_hierarchy(splitter_s* s, splitter_node* first, const char* path) {
    return EditHierarchy(s, first, path, HierarchyEdit::kCollapse);
}
int splitter_hierarchy_is_expanded(splitter_s* s, splitter_node* first, const char* path) {
    // An item that is not found comes back null, which hierarchy_item_parts accepts, so the answer
    // is then 0. A keyword node that is empty also counts as not expanded, a stricter test than
    // the one in EditHierarchy.
    splitter_node* item = splitter_find_hierarchy_item(s, first, path);
    splitter_node* keyword = nullptr;
    hierarchy_item_parts(item, &keyword, nullptr, nullptr, nullptr);
    return keyword && !node_is_empty(keyword) ? 1 : 0;
}

// ---- names, target items, parameters ----

const char* splitter_unquote(splitter_s* s, const char* text) {
    // Null comes back as null, but other input gives a non-null result, which splitter_table_name
    // relies on when it joins two names.
    if (text == nullptr) return nullptr;
    auto pair = [](char open, char close) {
        return (open == '\'' && close == '\'') || (open == '"' && close == '"') ||
               (open == '[' && close == ']');
    };
    size_t begin = 0;
    size_t end = std::strlen(text);
    // With no outer pair the caller gets its own pointer back and not a copy, so the result may
    // live only as long as `text`.
    if (end < 2 || !pair(text[0], text[end - 1])) return text;
    // Peels nested pairs one by one. For ['a'] the bounds go from 0..5 to 1..4 to 2..3, leaving a.
    // For '' they meet at 1..1, giving an empty text.
    while (end - begin >= 2 && pair(text[begin], text[end - 1])) {
        ++begin;
        --end;
    }
    // There is no arena to copy into without a statement, so the text is returned with its quotes.
    if (s == nullptr) return text;
    return arena_concat(splitter_top(s)->arena, text + begin, end - begin, "", 0);
}

const char* splitter_table_name(splitter_s* s) {
    if (s == nullptr) return nullptr;
    const splitter_node* name = nullptr;
    // The range tests depend on the order in which the statement kinds are declared. A kind
    // inserted between two bounds takes that branch without any change here.
    if (s->kind >= kStatementShowTables && s->kind <= kStatementShowHierarchy) {
        const splitter_node* from = splitter_get_from(s);
        // In these statements the name sits one level deeper than in SELECT: the clause holds
        // items, and the first child of the first item is the name.
        const splitter_node* item = from ? from->child : nullptr;
        name = item ? item->child : nullptr;
    } else if (s->kind >= kStatementUpdate && s->kind <= kStatementInsert) {
        // These statements name their table directly, without a table list.
        name = Find(s, kNodeHierarchy);
    } else if ((s->kind >= kStatementSelect && s->kind <= kStatementSelectTree) ||
               s->kind == kStatementCTree) {
        const splitter_node* from = splitter_get_from(s);
        name = from ? from->child : nullptr;
    }
    const char* database = node_literal_text(node_child_at(name, 0));
    const char* table = node_literal_text(node_child_at(name, 1));
    // Both parts must be present and not empty; a table without its database gives null and not
    // half a name.
    if (database == nullptr || table == nullptr || *database == '\0' || *table == '\0') return nullptr;
    // Quotes are removed from each part before joining, so [db] and 'tab' become db.tab.
    std::string joined = std::string(splitter_unquote(s, database)) + "." + splitter_unquote(s, table);
    return ArenaCopy(s, joined);
}

int target_has_star(const splitter_node* target) {
    if (target == nullptr || target->type != kNodeTarget) return 0;
    for (const splitter_node* item = target->child; item; item = item->next) {
        const char* name = node_literal_text(node_child_at(item, 1));
        // The comparison is exact, so a star inside quotes does not match.
        if (name && std::strcmp(name, "*") == 0) return 1;
    }
    return 0;
}

// The children of a target item are read by position: 0 is the qualifier, 1 the name and 2 the
// alias. Code that builds or reorders them has to keep these places.
const char* target_item_qualifier(const splitter_node* item) {
    return node_literal_text(node_child_at(item, 0));
}
const char* target_item_name(const splitter_node* item) {
    return node_literal_text(node_child_at(item, 1));
}
const char* target_item_alias(const splitter_node* item) {
    return node_literal_text(node_child_at(item, 2));
}

// Gives the zero-based position of the first matching item. Null input, a text that does not parse
// and no match all give -1.
int splitter_find_target_item(splitter_s*, const splitter_node* target, const char* text) {
    if (target == nullptr || text == nullptr) return -1;
    splitter_s* parsed = splitter_parse_fragment(kNodeTarget, text);
    if (parsed == nullptr) return -1;
    // Only the first item of the text is looked for; further ones are ignored.
    const splitter_node* wanted = parsed->root->child;
    int found = -1;
    if (wanted) {
        const char* qualifier = target_item_qualifier(wanted);
        const char* name = target_item_name(wanted);
        const char* alias = target_item_alias(wanted);
        // At most 100 characters are compared, without regard to case, so longer names that differ
        // only after that count as equal. Null matches nothing, so a text without a name finds no
        // item.
        auto same = [](const char* a, const char* b) { return a && b && StrNICmp(a, b, 100) == 0; };
        int index = 0;
        for (const splitter_node* item = target->child; item; item = item->next, ++index) {
            // Qualifier and alias restrict the search only if the text gives them, while the name
            // must always match. Thus "b" finds the first item named b under any qualifier, and
            // "a.b" also finds a.b with an alias.
            if (qualifier && *qualifier && !same(qualifier, target_item_qualifier(item))) continue;
            if (!same(name, target_item_name(item))) continue;
            if (alias && *alias && !same(alias, target_item_alias(item))) continue;
            found = index;
            break;
        }
    }
    // `wanted` and the three texts point into the parsed fragment, so it can be freed only after
    // the search.
    splitter_free(parsed);
    return found;
}

int splitter_item_count(const splitter_node* node) {
    return node_child_count(node);
}
splitter_node* splitter_item_at(const splitter_node* node, int index) {
    return node_child_at(node, index);
}
int splitter_swap_items(splitter_node* node, int i, int j) {
    return node_swap_children(node, i, j);
}

// The items behind the removed one move down by one, so several removals by index should run from
// the highest index to the lowest.
int splitter_remove_item(splitter_s* s, splitter_node* node, int index) {
    splitter_node* item = node_child_at(node, index);
    if (s == nullptr || item == nullptr) return 0;
    Unlink(s, node, item);
    return 1;
}

splitter_node* node_param_list(const splitter_node* name) {
    if (name == nullptr || name->child == nullptr) return nullptr;
    // Parameters are looked for only at the end of the name: as the last child, or as the one
    // before a closing alias.
    splitter_node* last = node_last_sibling(name->child);
    if (last->type == kNodeAlias) {
        // A table name keeps its alias after the parameters.
        splitter_node* before = nullptr;
        // Siblings are linked forwards only, so the node before the alias is found from the front.
        // If the alias is the sole child, `before` stays null, which the final test allows for.
        for (splitter_node* c = name->child; c != last; c = c->next) before = c;
        last = before;
    }
    return last && last->type == kNodeList ? last : nullptr;
}

int node_has_param_list(const splitter_node* name) {
    return node_param_list(name) ? 1 : 0;
}

const char* node_alias_text(const splitter_node* name) {
    if (name == nullptr || name->child == nullptr) return nullptr;
    // An alias counts only as the last child of the name; anywhere else it is not reported.
    const splitter_node* last = node_last_sibling(name->child);
    return last->type == kNodeAlias ? node_literal_text(last->child) : nullptr;
}

// Counts name parts up to the parameters or the alias. Children database, table, list, alias give
// 1. A name without parts gives 0 as well, so 0 does not prove that a child is there.
int node_last_name_index(const splitter_node* name) {
    int index = -1;
    int i = 0;
    for (const splitter_node* c = name ? name->child : nullptr; c; c = c->next, ++i) {
        if (c->type == kNodeList || c->type == kNodeAlias) break;
        index = i;
    }
    return index < 0 ? 0 : index;
}

splitter_node* node_new_keyword(splitter_s* s, int32_t keyword) {
    splitter_node* node = node_new(s, kNodeKeyword);
    node->value = keyword;
    return node;
}

namespace {
// A literal node can lack its literal, so that pointer is checked before its kind is read.
int LiteralKindIs(const splitter_node* node, int32_t kind) {
    return node && node->type == kNodeLiteral && node->literal && node->literal->kind == kind ? 1 : 0;
}
}  // namespace

int node_is_symbol(const splitter_node* node) {
    return LiteralKindIs(node, kTokenSymbol);
}
int value_is_symbol(const splitter_node* node) {
    return LiteralKindIs(node, kTokenSymbol);
}
int item_value_is_symbol(const splitter_node* item) {
    return LiteralKindIs(node_child_at(item, 1), kTokenSymbol);
}
int item_value_is_string(const splitter_node* item) {
    return LiteralKindIs(node_child_at(item, 1), kTokenString);
}
int item_value_is_number(const splitter_node* item) {
    return LiteralKindIs(node_child_at(item, 1), kTokenNumber);
}

int splitter_has_set_field(splitter_s* s, const char* name) {
    const splitter_node* set = Find(s, kNodeSet);
    if (set == nullptr || name == nullptr) return 0;
    for (const splitter_node* item = set->child; item; item = item->next) {
        // The field name is read from child 1 of the item, the place where target items keep
        // theirs, and compared without regard to case.
        if (StrEqualNoCase(node_literal_text(node_child_at(item, 1)), name)) return 1;
    }
    return 0;
}

namespace {
// Looks at the direct children only; names nested deeper in the clause are not found.
int HasLiteralChild(const splitter_node* clause, const char* name) {
    if (clause == nullptr || name == nullptr) return 0;
    for (const splitter_node* c = clause->child; c; c = c->next) {
        if (StrEqualNoCase(node_literal_text(c), name)) return 1;
    }
    return 0;
}
}  // namespace

int splitter_has_fixed_name(splitter_s* s, const char* name) {
    return HasLiteralChild(Find(s, kNodeFixed), name);
}
int splitter_has_from_name(splitter_s* s, const char* name) {
    return HasLiteralChild(splitter_get_from(s), name);
}

// A MOVE clause is read by position: the first child is the source and the second the target.
splitter_node* move_source(const splitter_node* move) {
    return node_child_at(move, 0);
}
splitter_node* move_target(const splitter_node* move) {
    return node_child_at(move, 1);
}

const char* splitter_source_text(const splitter_s* s) {
    // This is the stored text and not a print of the tree; splitter_node_text is the way to see a
    // clause after an edit.
    return s ? s->text : nullptr;
}

// The table has no closing row, so a caller that walks it needs `count`. It is static, read-only
// data that must not be freed, as is the language table below.
const splitter_kind_entry* splitter_statement_kinds(int* count) {
    if (count) *count = static_cast<int>(sizeof(kStatementKinds) / sizeof(kStatementKinds[0]));
    return kStatementKinds;
}

const splitter_language_entry* splitter_languages(int* count) {
    if (count) *count = static_cast<int>(sizeof(kLanguages) / sizeof(kLanguages[0]));
    return kLanguages;
}

}  // namespace zsql
