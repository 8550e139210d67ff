// Nodes and literal records of a parsed ZSQL statement, and the small operations on them that the
// parser, printer and editing layers share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zsql {

struct splitter_s;

enum NodeType : uint32_t {
    kNodeInvalid = 0,
    kNodeKeyword = 1,
    kNodeSelect = 2,
    kNodeShowDatabases = 3,
    kNodeShowTables = 4,
    kNodeShowFields = 5,
    kNodeShowHierarchy = 6,
    kNodeTree = 7,
    kNodeExpandedItems = 8,
    kNodeMiniMap = 9,
    kNodeUpdate = 10,
    kNodeAppend = 11,
    kNodeReflash = 12,
    kNodeDelete = 13,
    kNodeClear = 14,
    kNodeSet = 15,
    kNodeMove = 16,
    kNodeSetItem = 17,
    kNodeSearch = 18,
    kNodeTargetItem = 19,
    kNodeTarget = 20,
    kNodeRange = 21,
    kNodeRows = 22,
    kNodeOrderItem = 23,
    kNodeOrder = 24,
    kNodeFrom = 25,
    kNodeCollect = 26,
    kNodeWhere = 27,
    kNodeCondition = 28,
    kNodeHisCondition = 29,
    kNodeFixed = 30,
    kNodeKeyOffset = 31,
    kNodeDomain = 32,
    kNodeHierarchy = 33,
    kNodeMultiHierarchy = 34,
    kNodeLatency = 35,
    kNodePath = 36,
    kNodeColumn = 37,
    kNodeConstant = 38,
    kNodeList = 39,
    kNodeBinaryExpr = 40,
    kNodeUnaryExpr = 41,
    kNodeVariable = 42,
    kNodeLiteral = 43,
    kNodeLang = 44,
    kNodeOption = 45,
    kNodeOptionItem = 46,
    kNodeLeaf = 47,
    kNodeLocate = 48,
    kNodeTo = 49,
    kNodeInsert = 50,
    kNodeUnion = 51,
    kNodeQueryIndex = 52,
    kNodeConst = 53,
    kNodeColumnRange = 54,
    kNodeCTree = 55,
    kNodeCache = 56,
    kNodeRPC = 57,
    kNodeUnionCollect = 58,
    kNodeOn = 59,
    kNodeJoin = 60,
    kNodeAlias = 61,
    kNodeTypeCount = 62,
};

// Payload of a Literal node: the token exactly as written (quotes, escapes and brackets kept), with its
// NUL-terminated text held right behind the record.
struct splitter_literal {
    int32_t kind;  // token kind it was made from
    int32_t length;
    const char* text;
    uint32_t hash;  // cached text hash, 0 = not computed
};

struct splitter_node {
    uint32_t type;
    splitter_node* child;       // first child
    splitter_node* next;        // next sibling
    int32_t value;              // token kind (Keyword, Select, From, BinaryExpr, List separator, ...)
    splitter_literal* literal;  // Literal nodes only
    uint32_t term_id;           // written by interning, 0 until then
    uint32_t hash;              // cached subtree hash, 0 = not computed
};

const char* NodeTypeName(uint32_t type);

const char* node_literal_text(const splitter_node* node);
int node_child_count(const splitter_node* node);
splitter_node* node_child_at(const splitter_node* node, int index);
int node_swap_children(splitter_node* node, int i, int j);
uint32_t node_hash(splitter_node* node);
uint32_t literal_hash(splitter_literal* literal);
int node_equal(const splitter_node* a, const splitter_node* b);
splitter_node* node_copy(splitter_s* source, const splitter_node* node, splitter_s* destination);
splitter_node* node_new_typed(splitter_s* statement, uint32_t type);
splitter_literal* literal_new_copy(splitter_s* statement, int32_t kind, const char* text, size_t length);
splitter_node* node_take(splitter_s* statement);

// 1 for NULL, an empty literal, a clause without children (Keyword and Target never count as empty) and
// a Where whose conditions are both empty.
int node_is_empty(const splitter_node* node);
// Returns the node, its following siblings and all their descendants to the free-node list.
void node_release_chain(splitter_s* statement, splitter_node* first);
splitter_node* node_last_sibling(splitter_node* node);

}  // namespace zsql
