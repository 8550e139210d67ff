/*
 * Holds the operations on the trees of a parsed statement: taking and recycling nodes, copying,
 * hashing, comparing and reordering. A node's children form a singly linked list through next, so
 * child lookups walk from the front. node_take draws nodes from the free list of the top statement
 * before it turns to the arena, and node_release_chain feeds that list. Hashing stores its results
 * inside the nodes, so code that alters a tree after hashing must reset the hash of the changed
 * node and of its ancestors.
 */
#include "zsql/node.h"

#include <cstring>

#include "zsql/codec.h"
#include "zsql/splitter_internal.h"

namespace zsql {

namespace {

// Indexed by NodeType, so the order must follow the enum: entry 27 is "Where", as kNodeWhere is
// 27. A forgotten last entry still compiles and leaves a null pointer there.
constexpr const char* kNodeTypeNames[kNodeTypeCount] = {
    "Invalid",       "Keyword",    "Select",        "ShowDatabases", "ShowTables",     "ShowFields",
    "ShowHierarchy", "Tree",       "ExpandedItems", "MiniMap",       "Update",         "Append",
    "Reflash",       "Delete",     "Clear",         "Set",           "Move",           "SetItem",
    "Search",        "TargetItem", "Target",        "Range",         "Rows",           "OrderItem",
    "Order",         "From",       "Collect",       "Where",         "Condition",      "HisCondition",
    "Fixed",         "KeyOffset",  "Domain",        "Hierarchy",     "MultiHierarchy", "Latency",
    "Path",          "Column",     "Constant",      "List",          "BinaryExpr",     "UnaryExpr",
    "Variable",      "Literal",    "Lang",          "Option",        "OptionItem",     "Leaf",
    "Locate",        "To",         "Insert",        "Union",         "QueryIndex",     "Const",
    "ColumnRange",   "CTree",      "Cache",         "RPC",           "UnionCollect",   "On",
    "Join",          "Alias",
};

}  // namespace

const char* NodeTypeName(uint32_t type) {
    return type < kNodeTypeCount ? kNodeTypeNames[type] : "<UNKNOWN>";
}

const char* node_literal_text(const splitter_node* node) {
    if (node == nullptr || node->type != kNodeLiteral || node->literal == nullptr) return nullptr;
    return node->literal->text;
}

int node_child_count(const splitter_node* node) {
    if (node == nullptr) return 0;
    int count = 0;
    for (const splitter_node* c = node->child; c; c = c->next) ++count;
    return count;
}

splitter_node* node_child_at(const splitter_node* node, int index) {
    if (node == nullptr || index < 0) return nullptr;
    splitter_node* c = node->child;
    while (c && index > 0) {
        c = c->next;
        --index;
    }
    return c;
}

// Relinks the nodes instead of exchanging their contents, so pointers held to them stay valid. The
// indexes may come in either order; one past the end returns 0 with the list unchanged.
int node_swap_children(splitter_node* node, int i, int j) {
    if (node == nullptr || i < 0 || j < 0) return 0;
    int lo = i < j ? i : j;
    int hi = i < j ? j : i;
    // Working on the address of a link, not on a node, makes the first child no special case: for
    // index 0 the link is node->child itself.
    splitter_node** lo_link = &node->child;
    for (int k = 0; k < lo && *lo_link; ++k) lo_link = &(*lo_link)->next;
    if (*lo_link == nullptr) return 0;
    splitter_node** hi_link = lo_link;
    for (int k = lo; k < hi && *hi_link; ++k) hi_link = &(*hi_link)->next;
    if (*hi_link == nullptr) return 0;
    if (lo == hi) return 1;
    splitter_node* a = *lo_link;
    splitter_node* b = *hi_link;
    // For neighbours hi_link is &a->next, and the general exchange below would set b->next to b, a
    // loop. Here a, b, c becomes b, a, c.
    if (hi == lo + 1) {
        a->next = b->next;
        b->next = a;
        *lo_link = b;
        return 1;
    }
    splitter_node* after_a = a->next;
    a->next = b->next;
    b->next = after_a;
    *lo_link = b;
    *hi_link = a;  // hi_link is the next field of the node before b, untouched above
    return 1;
}

uint32_t literal_hash(splitter_literal* literal) {
    if (literal == nullptr) return 0;
    if (literal->hash == 0) literal->hash = HashBytes(literal->text, static_cast<size_t>(literal->length));
    return literal->hash;
}

// Apart from Literal and Keyword nodes, value stays out of the hash: a = b and a < b hash alike,
// so equal hashes still need node_equal.
uint32_t node_hash(splitter_node* node) {
    if (node == nullptr) return 0;
    if (node->hash != 0) return node->hash;
    uint32_t h;
    if (node->type == kNodeLiteral) {
        h = literal_hash(node->literal);
    } else if (node->type == kNodeKeyword) {
        h = static_cast<uint32_t>(node->value) * 31u;
    } else {
        h = node->type * 19u;
    }
    // The sum does not depend on the order of the children, so node_swap_children leaves cached
    // hashes correct.
    for (splitter_node* c = node->child; c; c = c->next) h += 13u * node_hash(c);
    node->hash = h;
    return h;
}

namespace {
// Compares pairwise in order, and both lists must end together. Swapped children therefore differ
// here although they hash alike.
int ChildrenEqual(const splitter_node* a, const splitter_node* b) {
    const splitter_node* x = a->child;
    const splitter_node* y = b->child;
    while (x && y) {
        if (!node_equal(x, y)) return 0;
        x = x->next;
        y = y->next;
    }
    return x == nullptr && y == nullptr;
}
}  // namespace

int node_equal(const splitter_node* a, const splitter_node* b) {
    if (a == b) return 1;
    if (a == nullptr || b == nullptr || a->type != b->type) return 0;
    if (a->type == kNodeLiteral) {
        const splitter_literal* x = a->literal;
        const splitter_literal* y = b->literal;
        if (x == nullptr || y == nullptr) return x == y;
        if (x->length != y->length || x->kind != y->kind) return 0;
        if (StrNICmp(x->text, y->text, static_cast<size_t>(x->length)) != 0) return 0;
        // A SET item's name carries its parameter list as a child; two names with different lists
        // are different names.
        return ChildrenEqual(a, b);
    }
    // Children of a Keyword are ignored, in line with node_copy, which does not copy them.
    if (a->type == kNodeKeyword) return a->value == b->value;
    return a->value == b->value && ChildrenEqual(a, b);
}

splitter_node* node_copy(splitter_s* source, const splitter_node* node, splitter_s* destination) {
    if (node == nullptr) return nullptr;
    splitter_node* copy = node_take(destination);
    copy->type = node->type;
    copy->value = node->value;
    if (node->type == kNodeLiteral && node->literal) {
        const splitter_literal* lit = node->literal;
        copy->literal = literal_new_copy(destination, lit->kind, lit->text, static_cast<size_t>(lit->length));
        // The text is identical, so its cached hash can be carried over. The node's own hash and
        // term_id are not copied.
        copy->literal->hash = lit->hash;
    }
    if (node->type == kNodeKeyword) return copy;
    // Children of a literal (a SET item's parameter list) are copied too.
    splitter_node** tail = &copy->child;
    for (const splitter_node* c = node->child; c; c = c->next) {
        *tail = node_copy(source, c, destination);
        tail = &(*tail)->next;
    }
    return copy;
}

// Sub-statements share the free list and arena of their top statement.
splitter_node* node_take(splitter_s* statement) {
    splitter_s* top = splitter_top(statement);
    splitter_node* node = top->free_nodes;
    if (node) {
        top->free_nodes = node->next;
        // A recycled node still holds its old type, literal and hashes, and its next points into
        // the free list.
        std::memset(node, 0, sizeof(*node));
        return node;
    }
    return static_cast<splitter_node*>(arena_alloc(top->arena, sizeof(splitter_node)));
}

splitter_node* node_new_typed(splitter_s* statement, uint32_t type) {
    splitter_node* node = node_take(statement);
    node->type = type;
    return node;
}

// Record and text share one arena block: "abc" takes the record size plus 4 bytes, the last for
// the NUL. The source needs no terminator, since length decides what is copied.
splitter_literal* literal_new_copy(splitter_s* statement, int32_t kind, const char* text, size_t length) {
    splitter_s* top = splitter_top(statement);
    char* block = static_cast<char*>(arena_alloc(top->arena, sizeof(splitter_literal) + length + 1));
    auto* literal = reinterpret_cast<splitter_literal*>(block);
    char* inline_text = block + sizeof(splitter_literal);
    if (length) std::memcpy(inline_text, text, length);
    inline_text[length] = '\0';
    literal->kind = kind;
    literal->length = static_cast<int32_t>(length);
    literal->text = inline_text;
    literal->hash = 0;
    return literal;
}

int node_is_empty(const splitter_node* node) {
    if (node == nullptr) return 1;
    if (node->type == kNodeLiteral) return node->literal == nullptr || node->literal->length == 0;
    // A Target without children stands for * in PrintTarget, so it must not be skipped as empty.
    if (node->type == kNodeKeyword || node->type == kNodeTarget) return 0;
    if (node->child == nullptr) return 1;
    if (node->type == kNodeWhere) {
        for (const splitter_node* c = node->child; c; c = c->next) {
            if (c->child) return 0;
        }
        return 1;
    }
    return 0;
}

// The caller must have unlinked the chain from its parent, because next is reused for the free
// list. Literal records stay in the arena.
void node_release_chain(splitter_s* statement, splitter_node* first) {
    if (statement == nullptr) return;
    splitter_s* top = splitter_top(statement);
    // Iterative, so that long chains and deep trees cost no stack.
    splitter_node* work = first;
    while (work) {
        splitter_node* node = work;
        work = node->next;
        if (node->child) {
            // Puts the children ahead of the remaining work. For A with children c1 and c2 and
            // sibling B, the work after A is c1, c2, B.
            splitter_node* last = node_last_sibling(node->child);
            last->next = work;
            work = node->child;
        }
        node->child = nullptr;
        node->next = top->free_nodes;
        top->free_nodes = node;
    }
}

splitter_node* node_last_sibling(splitter_node* node) {
    if (node == nullptr) return nullptr;
    while (node->next) node = node->next;
    return node;
}

}  // namespace zsql
