// Comparing statements clause by clause, moving clauses from one statement into another, and pulling
// nested statements out as sub-statements behind $$n placeholders so that they can be shared.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zsql/codec.h"
#include "zsql/splitter_internal.h"

namespace zsql {

namespace {

// As numbers, mergeable is 2 + 4 + 8 = 14 and compatible is 799. Column range (1024) and union
// collect (2048) are in neither, so kChangeNotComparable (4095) fails both tests.
constexpr int32_t kMergeableBits = kChangeTarget | kChangeLatency | kChangeFrom;
constexpr int32_t kCompatibleBits = kChangeRange | kChangeTarget | kChangeLatency | kChangeFrom |
                                    kChangeFixed | kChangeCollect | kChangeKeyOffset;

// The clause of the type among the root's own children.
splitter_node* RootClause(splitter_s* s, uint32_t type) {
    // Descend is 0, so a clause inside a nested statement is not mistaken for one of this
    // statement's own.
    return s && s->root ? splitter_find_clause(s->root, type, nullptr, 0) : nullptr;
}

bool HasCollect(splitter_s* s) {
    // An empty COLLECT slot counts as no COLLECT.
    return !node_is_empty(RootClause(s, kNodeCollect));
}

// Zero means that the clause cannot be transferred, which splitter_diff turns into
// kChangeNotComparable. A type added here also needs a branch in splitter_merge_clauses, or its
// difference would be reported but not carried over.
int32_t ClauseBit(uint32_t type) {
    switch (type) {
        case kNodeRange:
            return kChangeRange;
        case kNodeTarget:
            return kChangeTarget;
        case kNodeLatency:
            return kChangeLatency;
        case kNodeFixed:
            return kChangeFixed;
        case kNodeCollect:
            return kChangeCollect;
        case kNodeKeyOffset:
            return kChangeKeyOffset;
        case kNodeColumnRange:
            return kChangeColumnRange;
        case kNodeUnionCollect:
            return kChangeUnionCollect;
        default:
            return 0;
    }
}

// Puts `replacement` (a node of the destination) in place of the destination's root clause `old_node`.
void Replace(splitter_s* destination, splitter_node* old_node, splitter_node* replacement) {
    if (old_node == nullptr || replacement == nullptr) return;
    // node_replace releases the old clause, so `replacement` must be a finished copy that shares
    // no nodes with it.
    node_replace(destination, destination->root, old_node, replacement);
}

// Overwrites rather than combines: an empty source clause empties the destination's. Nothing
// happens unless both roots have the slot.
void CopyClause(splitter_s* source, splitter_s* destination, uint32_t type) {
    splitter_node* from = RootClause(source, type);
    splitter_node* to = RootClause(destination, type);
    if (from == nullptr || to == nullptr) return;
    Replace(destination, to, node_copy(source, from, destination));
}

splitter_node* NewPlaceholder(splitter_s* s, int32_t number) {
    char text[24];
    // 24 bytes hold "$$", the longest int32_t with its sign, and the terminator.
    int n = std::snprintf(text, sizeof(text), "$$%d", number);
    splitter_node* literal = node_new(s, kNodeLiteral);
    literal->literal = literal_new_copy(s, kTokenQueryIndex, text, static_cast<size_t>(n));
    splitter_node* index = node_new(s, kNodeQueryIndex);
    index->value = kTokenQueryIndex;
    index->child = literal;
    return index;
}

// A sub-statement lives in its top-most parent's arena and takes its nodes from there.
splitter_s* NewSubstatement(splitter_s* parent, int32_t kind, splitter_node* root) {
    splitter_arena* arena = splitter_top(parent)->arena;
    // Counts, arrays and flags are not assigned, so this too relies on arena_alloc returning
    // zeroed memory.
    auto* sub = static_cast<splitter_s*>(arena_alloc(arena, sizeof(splitter_s)));
    sub->arena = arena;
    sub->parent = parent;
    sub->kind = kind;
    sub->root = root;
    return sub;
}

// Makes `root` sub-statement n of `s` and returns the placeholder that takes its place.
splitter_node* Extract(splitter_s* s, int32_t kind, splitter_node* root) {
    // The number is the sub-statement's index within `s`, so the first placeholder reads $$0. It
    // is provisional until splitter_bind_reference writes the final id. Extract does not touch the
    // tree: the caller links the placeholder in and cuts the root's `next`.
    splitter_node* placeholder = NewPlaceholder(s, s->sub_count);
    splitter_s* sub = NewSubstatement(s, kind, root);
    if (!splitter_add_substatement(s, sub, placeholder)) return nullptr;
    return placeholder;
}

// Depth-first through a condition: nested SELECTs become sub-statements, $$n texts references.
void ExtractFromExpression(splitter_s* s, splitter_node* parent) {
    for (splitter_node* c = parent->child; c; c = c->next) {
        if (c->type == kNodeSelect) {
            splitter_node* next = c->next;
            // Cut the SELECT off from its siblings, or the sub-statement's root would drag the
            // rest of the condition along.
            c->next = nullptr;
            splitter_node* placeholder = Extract(s, kStatementSelect, c);
            if (placeholder == nullptr) {
                // Extraction failed: restore the link, so that the SELECT stays in the condition
                // and the scan goes on behind it.
                c->next = next;
                continue;
            }
            placeholder->next = next;
            // Relink: the placeholder takes the select's place among the parent's children.
            splitter_node** link = &parent->child;
            while (*link != c) link = &(*link)->next;
            *link = placeholder;
            // Continue from the placeholder, because c->next of the extracted SELECT is now NULL
            // and would end the loop early. The SELECT's own inside is handled later, when
            // ExtractSubQueries recurses into the new sub-statement.
            c = placeholder;
        } else if (c->type == kNodeQueryIndex) {
            splitter_add_reference(s, c);
        } else {
            ExtractFromExpression(s, c);
        }
    }
}

void ExtractCollect(splitter_s* s, splitter_node* collect) {
    splitter_node* first = collect->child;
    if (first == nullptr) return;
    if (first->type == kNodeSelect || first->type == kNodeTree) {
        splitter_node* rest = first->next;
        first->next = nullptr;
        splitter_node* placeholder =
            Extract(s, first->type == kNodeSelect ? kStatementSelect : kStatementTree, first);
        // `first` was already detached from the rest of the clause, so a failure has to join them
        // again.
        if (placeholder == nullptr) {
            first->next = rest;
            return;
        }
        placeholder->next = rest;
        collect->child = placeholder;
    } else if (first->type == kNodeLiteral && node_child_count(collect) == 3) {
        // A key with its OFFSET and IN becomes a constant statement of its own.
        splitter_node* root = node_new(s, kNodeConst);
        // The constant is still empty at this point. On failure just this one node is released and
        // the clause keeps its three children.
        splitter_node* placeholder = Extract(s, kStatementConst, root);
        if (placeholder == nullptr) {
            node_release(s, root);
            return;
        }
        // `first` still links to OFFSET and IN, so all three move together and the placeholder
        // becomes the clause's single child.
        root->child = first;
        collect->child = placeholder;
    } else if (first->type == kNodeQueryIndex) {
        splitter_add_reference(s, first);
    }
}

void ExtractDomain(splitter_s* s, splitter_node* parent, splitter_node* domain, splitter_node* fixed) {
    splitter_node* child = domain->child;
    // Inside a constant, the SELECT in its IN list becomes a further sub-statement. This is also
    // the second stage for a key range extracted below: ExtractSubQueries recurses into the new
    // constant and arrives here with its Domain.
    if (s->root && s->root->type == kNodeConst) {
        if (child->type == kNodeSelect) {
            splitter_node* placeholder = Extract(s, kStatementSelect, child);
            if (placeholder) {
                // Take over the sibling link before it is cut from the SELECT on the next line.
                placeholder->next = child->next;
                child->next = nullptr;
                domain->child = placeholder;
            }
        } else if (child->type == kNodeQueryIndex) {
            splitter_add_reference(s, child);
        }
    }
    if (fixed == nullptr || fixed->child == nullptr) return;
    // The key range (last key, OFFSET, IN) moves into a constant sub-statement.
    splitter_node* key = node_last_sibling(fixed->child);
    // A last key that is not a literal, such as a $$n reference, has no range to move, so the
    // clauses stay where they are.
    if (key->type != kNodeLiteral) return;
    splitter_node* root = node_new(s, kNodeConst);
    splitter_node* placeholder = Extract(s, kStatementConst, root);
    if (placeholder == nullptr) {
        node_release(s, root);
        return;
    }
    // Keys before the last one stay. With keys a, b, an OFFSET and an IN list, Fixed becomes a,
    // $$0 and the constant receives b, the OFFSET and the IN list.
    node_replace_child(fixed, key, placeholder);
    splitter_node* tail = key;
    root->child = key;
    splitter_node* offset = fixed->next;
    if (offset && offset->type == kNodeKeyOffset) {
        // An empty KeyOffset stays behind in the slot, so that sibling positions do not shift and
        // splitter_restore_substatement can find where the original belongs.
        splitter_node* empty = node_new(s, kNodeKeyOffset);
        node_replace_child(parent, offset, empty);
        tail->next = offset;
        tail = offset;
    }
    // The Domain node itself stays in the tree, emptied, because the caller's loop is standing on
    // it. Its children go to a new Domain under the constant.
    splitter_node* moved = node_new(s, kNodeDomain);
    moved->child = domain->child;
    domain->child = nullptr;
    tail->next = moved;
}

}  // namespace

// ---- comparison ----

int change_mask_is_mergeable(int32_t mask) {
    // A mask of 0 passes. Target with latency (6) passes too, while a differing range (1) does
    // not.
    return (mask & ~kMergeableBits) == 0 ? 1 : 0;
}

int change_mask_is_compatible(int32_t mask) {
    return (mask & ~kCompatibleBits) == 0 ? 1 : 0;
}

// Compares the root's children pairwise by position, so it depends on both trees keeping their
// clause slots in the same order. Two statements that differ in columns and latency give 2 | 4 =
// 6. NULL on either side is not comparable, even when both are NULL.
int32_t splitter_diff(splitter_s* a, splitter_s* b) {
    if (a == nullptr || b == nullptr || a->kind != b->kind) return kChangeNotComparable;
    if (a == b) return 0;
    if (a->root == nullptr || b->root == nullptr || a->root->type != b->root->type ||
        a->root->value != b->root->value) {
        return kChangeNotComparable;
    }
    int32_t mask = 0;
    // A constant holds its key as a direct child of the root instead of in a Fixed clause, so a
    // differing literal there is reported as kChangeFixed.
    const bool constant = a->kind == kStatementConst;
    for (splitter_node *x = a->root->child, *y = b->root->child; x && y; x = x->next, y = y->next) {
        if (node_equal(x, y)) continue;
        // Different clause types at the same position mean that the two shapes do not line up, and
        // no clause transfer could make them match.
        if (x->type != y->type) return kChangeNotComparable;
        if (x->type == kNodeFrom) {
            // Different tables are one query only when the keys come from a COLLECT list.
            if (!HasCollect(a) || !HasCollect(b)) return kChangeNotComparable;
            mask |= kChangeFrom;
        } else if (x->type == kNodeLiteral) {
            if (constant) mask |= kChangeFixed;
        } else {
            int32_t bit = ClauseBit(x->type);
            if (bit == 0) return kChangeNotComparable;
            mask |= bit;
        }
    }
    return mask;
}

// Changes the destination alone. Columns, tables and latency are combined so that the result
// serves both statements; for the remaining bits the source's clause replaces the destination's.
void splitter_merge_clauses(splitter_s* source, splitter_s* destination, int32_t mask) {
    if (source == nullptr || destination == nullptr || source == destination || destination->root == nullptr)
        return;
    if (mask & kChangeTarget) {
        splitter_node* to = RootClause(destination, kNodeTarget);
        splitter_node* from = RootClause(source, kNodeTarget);
        // A destination with a star already covers the source's columns. A star in the source
        // replaces the list; otherwise the two lists are united, the source's columns first and
        // duplicates dropped.
        if (to && from && !target_has_star(to)) {
            splitter_node* merged = target_has_star(from)
                                        ? node_copy(source, from, destination)
                                        : node_merge_children(source, destination, from, to);
            Replace(destination, to, merged);
        }
    }
    if (mask & kChangeFrom) {
        splitter_node* to = RootClause(destination, kNodeFrom);
        splitter_node* from = RootClause(source, kNodeFrom);
        if (to && from) Replace(destination, to, node_merge_children(source, destination, from, to));
    }
    if (mask & kChangeLatency) {
        splitter_node* to = RootClause(destination, kNodeLatency);
        splitter_node* from = RootClause(source, kNodeLatency);
        // The shorter latency wins, since it satisfies both: 100 ms replaces 500 ms but not the
        // other way round. An empty source changes nothing, and an empty destination takes any
        // latency the source has.
        if (to && from && !node_is_empty(from) &&
            (node_is_empty(to) || latency_to_ms(from) < latency_to_ms(to))) {
            Replace(destination, to, node_copy(source, from, destination));
        }
    }
    if (mask & kChangeFixed) {
        // For a constant the key is the root's first child, so CopyClause, which looks for a Fixed
        // node, would not find it.
        if (source->kind == kStatementConst) {
            splitter_node* from = source->root ? source->root->child : nullptr;
            splitter_node* to = destination->root->child;
            if (from && to) Replace(destination, to, node_copy(source, from, destination));
        } else {
            CopyClause(source, destination, kNodeFixed);
        }
    }
    if (mask & kChangeRange) CopyClause(source, destination, kNodeRange);
    if (mask & kChangeColumnRange) CopyClause(source, destination, kNodeColumnRange);
    if (mask & kChangeCollect) CopyClause(source, destination, kNodeCollect);
    if (mask & kChangeUnionCollect) CopyClause(source, destination, kNodeUnionCollect);
    if (mask & kChangeKeyOffset) CopyClause(source, destination, kNodeKeyOffset);
}

// The copy has an arena of its own, so it outlives the original and is a top-level statement even
// when made from a sub-statement. NULL when printing or reparsing fails.
splitter_s* splitter_copy(splitter_s* statement) {
    const char* text = splitter_to_text(statement, 0);
    return text ? splitter_create(text) : nullptr;
}

// ---- sub-statements ----

int32_t ExtractSubQueries(splitter_s* s, splitter_node* node) {
    if (s == nullptr || node == nullptr) return 0;
    // Remember where the new entries begin, so that sub-statements added by an earlier call are
    // neither counted nor descended into again.
    const int32_t first_new = s->sub_count;
    splitter_node* fixed = nullptr;
    for (splitter_node* c = node->child; c; c = c->next) {
        switch (c->type) {
            case kNodeCollect:
            case kNodeUnionCollect:
                ExtractCollect(s, c);
                break;
            case kNodeWhere:
                ExtractFromExpression(s, c);
                break;
            case kNodeFixed:
                // Kept for the Domain case, which moves the last key together with the IN list.
                // This works because Fixed comes before Domain among the children.
                fixed = c;
                break;
            case kNodeDomain:
                // ExtractDomain may read the first child's type without a check, so an empty IN
                // clause is skipped here.
                if (c->child) ExtractDomain(s, node, c, fixed);
                break;
            default:
                break;
        }
    }
    int32_t total = s->sub_count - first_new;
    // The recursion appends to the arrays of `sub`, not of `s`, so the bound and s->subs hold
    // steady. Two direct sub-statements, one of which contains another, give 2 + 0 + 1 = 3.
    for (int32_t i = first_new; i < s->sub_count; ++i) {
        splitter_s* sub = s->subs[i];
        sub->extracted = 1;
        sub->sub_total = ExtractSubQueries(sub, sub->root);
        total += sub->sub_total;
    }
    return total;
}

int32_t splitter_substatement_count(splitter_s* s) {
    // Nested sub-statements are already included in the top-most total, so returning 0 here keeps
    // them from being counted twice.
    if (s == nullptr || s->parent) return 0;
    if (!s->extracted) {
        s->extracted = 1;
        s->sub_total = ExtractSubQueries(s, s->root);
    }
    return s->sub_total;
}

// Direct sub-statements only; splitter_substatement_count also includes those nested deeper.
// Neither this nor splitter_var_at triggers extraction, so call that function first.
int32_t splitter_var_count(const splitter_s* s) {
    return s ? s->sub_count : 0;
}

// The result still belongs to `s`. After splitter_restore_substatement the entry is still
// returned, but its root is NULL.
splitter_s* splitter_var_at(const splitter_s* s, int32_t i) {
    if (s == nullptr || i < 0 || i >= s->sub_count) return nullptr;
    return s->subs[i];
}

int32_t splitter_ref_count(const splitter_s* s) {
    return s ? s->ref_count : 0;
}

// "$$12" gives 12. Leading $ signs are skipped because atoi would stop at them and return 0.
int32_t query_index_number(const splitter_node* node) {
    const char* text = node ? node_literal_text(node->child) : nullptr;
    if (text == nullptr) return 100000;
    while (*text == '$') ++text;
    return std::atoi(text);
}

int32_t splitter_ref_number(const splitter_s* s, int32_t i) {
    if (s == nullptr || i < 0 || i >= s->ref_count) return 100000;
    return query_index_number(s->refs[i]);
}

int splitter_bind_reference(splitter_s* s, int32_t i, int32_t id) {
    if (s == nullptr || i < 0 || i >= s->sub_count) return 0;
    splitter_node* placeholder = s->placeholders[i];
    // A placeholder is cleared once it is bound or restored, so a second attempt for the same
    // index returns 0.
    if (placeholder == nullptr || placeholder->child == nullptr) return 0;
    // Register the reference before renaming, so that a failure leaves the placeholder's text
    // untouched.
    if (!splitter_add_reference(s, placeholder)) return 0;
    char text[24];
    int n = std::snprintf(text, sizeof(text), "$$%d", id);
    // The node is the one sitting in the tree, so the new text shows up when the statement is
    // printed: binding sub-statement 0 to id 7 turns $$0 into $$7.
    placeholder->child->literal = literal_new_copy(s, kTokenQueryIndex, text, static_cast<size_t>(n));
    // Hashes stored for the old number would not fit the new text, so they are cleared on the
    // literal and on the placeholder around it.
    placeholder->child->hash = 0;
    placeholder->hash = 0;
    s->placeholders[i] = nullptr;
    return 1;
}

namespace {
// Nodes carry no link to their parent, so it is found by a depth-first search from the root. The
// root itself yields NULL.
splitter_node* ParentOf(splitter_node* root, const splitter_node* node) {
    for (splitter_node* c = root ? root->child : nullptr; c; c = c->next) {
        if (c == node) return root;
        if (splitter_node* found = ParentOf(c, node)) return found;
    }
    return nullptr;
}
}  // namespace

int splitter_restore_substatement(splitter_s* s, int32_t i) {
    if (s == nullptr || i < 0 || i >= s->sub_count) return 0;
    splitter_node* placeholder = s->placeholders[i];
    splitter_s* sub = s->subs[i];
    splitter_node* parent = placeholder ? ParentOf(s->root, placeholder) : nullptr;
    // Refuses a sub-statement that is already bound, since its placeholder is NULL, and one that
    // was restored before.
    if (parent == nullptr || sub->root == nullptr) return 0;
    splitter_node* root = sub->root;
    if (root->type != kNodeConst) {
        // A SELECT or TREE goes back whole; node_replace_child also gives it the placeholder's
        // following siblings.
        node_replace_child(parent, placeholder, root);
    } else if (parent->type == kNodeFixed) {
        // Key, OFFSET and IN go back to their own slots.
        splitter_node* key = root->child;
        splitter_node* rest = key->next;
        key->next = nullptr;
        node_replace_child(parent, placeholder, key);
        // The OFFSET and IN slots are siblings of the Fixed clause, so the swap below needs the
        // node that holds all of them.
        splitter_node* grand = ParentOf(s->root, parent);
        for (splitter_node* part = rest; part && grand;) {
            splitter_node* next = part->next;
            part->next = nullptr;
            for (splitter_node* slot = parent->next; slot; slot = slot->next) {
                if (slot->type != part->type) continue;
                if (part->type == kNodeDomain) {
                    // ExtractDomain left the original Domain node in its slot, so the children
                    // return to it and just the temporary wrapper is released.
                    slot->child = part->child;
                    part->child = nullptr;
                    node_release(s, part);
                } else {
                    node_replace_child(grand, slot, part);
                    node_release_chain(s, slot);
                }
                break;
            }
            part = next;
        }
    } else {
        // A COLLECT key list: the constant's parts become the clause's children again.
        splitter_node* parts = root->child;
        // The last part takes over whatever followed the placeholder, before the placeholder is
        // unlinked.
        node_last_sibling(parts)->next = placeholder->next;
        splitter_node** link = &parent->child;
        while (*link != placeholder) link = &(*link)->next;
        *link = parts;
        // Its former siblings now hang behind the restored parts; cutting the link keeps the chain
        // release below from freeing them.
        placeholder->next = nullptr;
        root->child = nullptr;
        node_release(s, root);
    }
    node_release_chain(s, placeholder);
    // The nodes belong to the parent's tree again. Clearing the root stops splitter_free from
    // releasing them a second time through this sub-statement.
    sub->root = nullptr;
    s->placeholders[i] = nullptr;
    return 1;
}

void splitter_free_substatements(splitter_s* s) {
    if (s == nullptr) return;
    for (int32_t i = 0; i < s->sub_count; ++i) {
        // Deepest level first, while the sub-statement's own list is still intact. Structs and
        // arrays stay in the arena; splitter_free gives back root nodes for reuse.
        splitter_free_substatements(s->subs[i]);
        splitter_free(s->subs[i]);
    }
    // `extracted` stays set, so splitter_substatement_count returns 0 from here on and does not
    // extract again.
    s->sub_count = 0;
    s->sub_total = 0;
}

void splitter_dump(splitter_s* s, int depth) {
    if (s == nullptr) return;
    std::string indent(static_cast<size_t>(depth < 0 ? 0 : depth), '\t');
    const char* text = splitter_to_text(s, 0);
    // A statement that cannot be printed still gets its line, left empty after the indent, so the
    // nesting of the dump stays readable.
    std::printf("%s%s\n", indent.c_str(), text ? text : "");
    if (s->sub_count > 0) {
        std::printf("%s %d var(s):\n", indent.c_str(), s->sub_count);
        for (int32_t i = 0; i < s->sub_count; ++i) splitter_dump(s->subs[i], depth + 1);
        std::printf("\n");
    }
    // References are listed by number, so two of them to 3 and 7 print as "2 global(s):#3,#7".
    if (s->ref_count > 0) {
        std::printf("%s %d global(s):", indent.c_str(), s->ref_count);
        for (int32_t i = 0; i < s->ref_count; ++i) {
            std::printf("%s#%d", i ? "," : "", query_index_number(s->refs[i]));
        }
        std::printf("\n");
    }
}

}  // namespace zsql
