// Lifecycle of statements, the free-node list, clause lookup and replacement.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsql/codec.h"
#include "zsql/splitter_internal.h"

namespace zsql {

namespace {

// A top-level statement, its arena header and the arena's first block in one heap allocation.
struct StatementBlock {
    // Must stay the first member: BlockOf turns a statement pointer back into its block by a plain
    // cast.
    splitter_s statement;
    splitter_arena arena;
};

// Valid just for statements from splitter_new. A sub-statement is carved from its parent's arena
// and has no block around it.
StatementBlock* BlockOf(splitter_s* statement) {
    return reinterpret_cast<StatementBlock*>(statement);
}

// The memset also wipes the arena and parent fields, so both come in as arguments and are written
// back afterwards. Zeroed counts, capacities and arrays are the state from which Grow starts.
void ClearStatement(splitter_s* statement, splitter_arena* arena, splitter_s* parent) {
    std::memset(statement, 0, sizeof(*statement));
    statement->arena = arena;
    statement->parent = parent;
}

// Makes room for an element at index `count`. Capacity goes 4, 8, 16 and so on; once it is above 1
// << 20 a full array is refused. The old array is not freed but stays in the arena, so growing
// costs memory until the arena is released.
template <typename T>
bool Grow(splitter_arena* arena, T*** array, int32_t count, int32_t* capacity) {
    if (count < *capacity) return true;
    if (*capacity > (1 << 20)) return false;
    int32_t grown = *capacity ? *capacity * 2 : 4;
    T** bigger = static_cast<T**>(arena_alloc(arena, sizeof(T*) * static_cast<size_t>(grown)));
    if (count) std::memcpy(bigger, *array, sizeof(T*) * static_cast<size_t>(count));
    *array = bigger;
    *capacity = grown;
    return true;
}

}  // namespace

splitter_s* splitter_top(splitter_s* statement) {
    while (statement->parent) statement = statement->parent;
    return statement;
}

// Does not return NULL: running out of memory ends the process, so callers need no check.
splitter_s* splitter_new() {
    auto* block = static_cast<StatementBlock*>(std::malloc(sizeof(StatementBlock)));
    if (block == nullptr) {
        std::fprintf(stderr, "zsql: out of memory allocating a statement\n");
        std::abort();
    }
    ClearStatement(&block->statement, &block->arena, nullptr);
    arena_init(&block->arena);
    return &block->statement;
}

void splitter_free(splitter_s* statement) {
    if (statement == nullptr) return;
    // A sub-statement gives back its root node for reuse; its struct and remaining memory belong
    // to the shared arena and go when the top-most statement is freed.
    if (statement->parent) {
        if (statement->root) node_release(statement, statement->root);
        statement->root = nullptr;
        return;
    }
    // The arena header sits inside the block, so the arena has to be released before the block
    // itself is freed.
    arena_release(statement->arena);
    std::free(BlockOf(statement));
}

void splitter_reset(splitter_s* statement) {
    if (statement == nullptr) return;
    if (statement->parent) {
        if (statement->root) node_release(statement, statement->root);
        ClearStatement(statement, statement->arena, statement->parent);
        return;
    }
    // Save the arena pointer, since ClearStatement zeroes the field. The arena is emptied and
    // started afresh, which ends the life of every node and string handed out before.
    splitter_arena* arena = statement->arena;
    arena_release(arena);
    ClearStatement(statement, arena, nullptr);
    arena_init(arena);
}

splitter_s* splitter_create(const char* text) {
    splitter_s* statement = splitter_new();
    // The error text lives in the statement's arena and is lost here on failure. A caller that
    // wants the message uses splitter_new and splitter_parse instead.
    if (splitter_parse(statement, text) != 0) {
        splitter_free(statement);
        return nullptr;
    }
    return statement;
}

const char* splitter_error_text(const splitter_s* statement) {
    return statement ? statement->error : nullptr;
}
splitter_node* splitter_root(const splitter_s* statement) {
    return statement ? statement->root : nullptr;
}
int32_t splitter_statement_kind(const splitter_s* statement) {
    return statement ? statement->kind : 0;
}

// The range tests depend on the numbering of StatementKind: 1 to 4 give class 1, 5 to 8 give class
// 3, and a later kind such as kStatementCTree (17) gives 0.
int splitter_kind_class(const splitter_kind_entry* entry) {
    if (entry == nullptr) return 0;
    if (entry->kind >= kStatementShowDatabases && entry->kind <= kStatementShowHierarchy) return 1;
    if (entry->kind >= kStatementSelect && entry->kind <= kStatementSelectTree) return 3;
    return 0;
}

// Formats into 128 bytes, so a longer message is cut off, and replaces an error recorded earlier.
// The NULL result lets a parser report and fail in one return statement.
splitter_node* splitter_error(splitter_s* statement, const char* message, const char* source, int line) {
    char text[128];
    std::snprintf(text, sizeof(text), "%s@%s:%d", message, source, line);
    statement->error = arena_strdup(statement->arena, text);
    return nullptr;
}

const char* splitter_fixed_literal(const splitter_s* statement, int* length) {
    // Set the length first, so that each early return below leaves it at 0.
    if (length) *length = 0;
    if (statement == nullptr) return nullptr;
    splitter_node* fixed = splitter_find_clause(statement->root, kNodeFixed, nullptr, 1);
    // Once a single key has been extracted, a $$n placeholder stands here instead of the literal
    // and the result is NULL.
    if (fixed == nullptr || fixed->child == nullptr || fixed->child->type != kNodeLiteral) return nullptr;
    if (length) *length = fixed->child->literal->length;
    return fixed->child->literal->text;
}

int splitter_add_substatement(splitter_s* statement, splitter_s* sub, splitter_node* placeholder) {
    splitter_arena* arena = splitter_top(statement)->arena;
    // Both arrays share sub_capacity, so each Grow works on its own copy of the old value. Passing
    // the field itself would let the first call raise it, for example from 4 to 8, and the second
    // would then skip growing `placeholders`.
    int32_t capacity = statement->sub_capacity;
    if (!Grow(arena, &statement->subs, statement->sub_count, &capacity)) return 0;
    int32_t placeholder_capacity = statement->sub_capacity;
    if (!Grow(arena, &statement->placeholders, statement->sub_count, &placeholder_capacity)) return 0;
    statement->sub_capacity = capacity;
    statement->subs[statement->sub_count] = sub;
    statement->placeholders[statement->sub_count] = placeholder;
    ++statement->sub_count;
    return 1;
}

int splitter_add_reference(splitter_s* statement, splitter_node* reference) {
    splitter_arena* arena = splitter_top(statement)->arena;
    if (!Grow(arena, &statement->refs, statement->ref_count, &statement->ref_capacity)) return 0;
    statement->refs[statement->ref_count++] = reference;
    return 1;
}

splitter_node* node_new(splitter_s* statement, uint32_t type) {
    return node_new_typed(statement, type);
}

// Frees one node, not its subtree: the child link is cut and `next` is reused for the free list.
// Read `next` and move any children still needed before calling this.
void node_release(splitter_s* statement, splitter_node* node) {
    if (statement == nullptr || node == nullptr) return;
    splitter_s* top = splitter_top(statement);
    node->child = nullptr;
    node->next = top->free_nodes;
    top->free_nodes = node;
}

// Walks the links rather than the nodes, so the first child needs no special case. A NULL new_node
// just removes the old one; an old_node that is not a child changes nothing.
void node_replace_child(splitter_node* parent, splitter_node* old_node, splitter_node* new_node) {
    splitter_node** link = &parent->child;
    while (*link && *link != old_node) link = &(*link)->next;
    if (*link == nullptr) return;
    if (new_node) {
        new_node->next = old_node->next;
        *link = new_node;
    } else {
        *link = old_node->next;
    }
    // Without this, releasing the old node as a chain would run on into siblings that are still in
    // the tree.
    old_node->next = nullptr;
}

int node_replace(splitter_s* statement, splitter_node* parent, splitter_node* old_node,
                 splitter_node* new_node) {
    if (parent == nullptr || old_node == nullptr || new_node == old_node) return 0;
    // node_replace_child does not report a miss, so membership is checked here; otherwise a node
    // still in use elsewhere could be released.
    splitter_node* c = parent->child;
    while (c && c != old_node) c = c->next;
    if (c == nullptr) return 0;
    node_replace_child(parent, old_node, new_node);
    node_release_chain(statement, old_node);
    return 1;
}

// The shallowest match wins, so a clause of the statement itself is found before one of the same
// type in a nested SELECT. `parent` is written on a hit and otherwise left alone.
splitter_node* splitter_find_clause(splitter_node* root, uint32_t type, splitter_node** parent, int descend) {
    if (root == nullptr) return nullptr;
    // The work queue lives in a private arena, released before returning.
    struct Entry {
        splitter_node* node;
        splitter_node* parent;
        Entry* next;
    };
    splitter_arena queue;
    splitter_arena* queue_arena = &queue;
    arena_init(queue_arena);
    Entry* head = nullptr;
    Entry* tail = nullptr;
    auto push_children = [&](splitter_node* node) {
        for (splitter_node* c = node->child; c; c = c->next) {
            // Entry::next is not set here; the queue ends correctly because arena_alloc is relied
            // on to return zeroed memory.
            auto* e = static_cast<Entry*>(arena_alloc(queue_arena, sizeof(Entry)));
            e->node = c;
            e->parent = node;
            if (tail) {
                tail->next = e;
            } else {
                head = e;
            }
            tail = e;
        }
    };
    push_children(root);
    splitter_node* found = nullptr;
    while (head) {
        Entry* e = head;
        head = e->next;
        // An emptied queue must also forget its tail, or the next push would link to an entry
        // already taken off and `head` would stay NULL.
        if (head == nullptr) tail = nullptr;
        if (e->node->type == type) {
            found = e->node;
            if (parent) *parent = e->parent;
            break;
        }
        if (descend) push_children(e->node);
    }
    arena_release(queue_arena);
    return found;
}

int splitter_replace_clause(splitter_s* statement, uint32_t type, const char* text) {
    if (statement == nullptr) return 0;
    splitter_node* parent = nullptr;
    splitter_node* old_node = splitter_find_clause(statement->root, type, &parent, 1);
    if (old_node == nullptr) return 0;
    splitter_node* new_node;
    if (text) {
        // The whole clause text must parse; leftovers would be lost silently.
        new_node = ParseWholeFragment(statement, type, text);
        // Parsing comes before any change to the tree, so a text that fails leaves the statement
        // as it was.
        if (new_node == nullptr) return 0;
    } else {
        // The empty node keeps the clause's slot: later replacements can still find it, and
        // splitter_diff, which compares children by position, stays aligned.
        new_node = node_new(statement, type);
    }
    return node_replace(statement, parent, old_node, new_node);
}

// Builds a union in the target's arena: the children of `a` in order, then those of `b` not yet
// present. With a = x, y and b = y, z the result is x, y, z. Neither input is changed, and `b` may
// be NULL.
splitter_node* node_merge_children(splitter_s* source, splitter_s* target, const splitter_node* a,
                                   const splitter_node* b) {
    if (a == nullptr || target == nullptr) return nullptr;
    splitter_node* merged = node_new(target, a->type);
    merged->value = a->value;
    splitter_node** tail = &merged->child;
    auto add_unique = [&](const splitter_node* item) {
        for (splitter_node* c = merged->child; c; c = c->next) {
            if (node_equal(c, item)) return;
        }
        *tail = node_copy(source, item, target);
        tail = &(*tail)->next;
    };
    for (const splitter_node* c = a->child; c; c = c->next) add_unique(c);
    if (b) {
        for (const splitter_node* c = b->child; c; c = c->next) add_unique(c);
    }
    return merged;
}

}  // namespace zsql
