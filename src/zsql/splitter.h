// Parsed ZSQL statements: parse, read, replace clauses, print. A statement owns everything it holds
// in its parse arena; pointers it hands out stay valid until it is reset, reparsed or freed (or, for
// nodes, until their clause is replaced).
#pragma once

#include <cstdint>

#include "zsql/node.h"

struct splitter_s;

enum StatementKind : int32_t {
    kStatementNone = 0,  // before a parse, and for fragments
    kStatementShowDatabases = 1,
    kStatementShowTables = 2,
    kStatementShowFields = 3,
    kStatementShowHierarchy = 4,
    kStatementSelect = 5,
    kStatementMiniMap = 6,
    kStatementTree = 7,
    kStatementSelectTree = 8,  // SELECT whose COLLECT holds a nested TREE
    kStatementUpdate = 9,
    kStatementAppend = 10,
    kStatementReflash = 11,
    kStatementClear = 12,
    kStatementDelete = 13,
    kStatementUpdateMove = 14,
    kStatementInsert = 15,
    kStatementConst = 16,
    kStatementCTree = 17,
};

struct splitter_kind_entry {
    int32_t kind;
    const char* text;
};

// 1 for the SHOW kinds, 3 for the SELECT, MINIMAP and TREE kinds, 0 otherwise.
int splitter_kind_class(const splitter_kind_entry* entry);

splitter_s* splitter_create(const char* text);
splitter_s* splitter_new();
void splitter_free(splitter_s* statement);
void splitter_reset(splitter_s* statement);
// 0 on success, 1 on failure (see splitter_error_text).
int splitter_parse(splitter_s* statement, const char* text);
// A statement (kind 0) whose root is one clause of the given node type; the whole text must be used.
splitter_s* splitter_parse_fragment(uint32_t type, const char* text);
splitter_node* ParseFragment(splitter_s* statement, uint32_t type, const char* text);

const char* splitter_error_text(const splitter_s* statement);
splitter_node* splitter_root(const splitter_s* statement);
int32_t splitter_statement_kind(const splitter_s* statement);
const char* splitter_fixed_literal(const splitter_s* statement, int* length);

// Breadth-first below the root (the root itself is not tested); with descend 0 only its children.
splitter_node* splitter_find_clause(splitter_node* root, uint32_t type, splitter_node** parent, int descend);
// Replaces the first clause of the type with the parsed text, or with an empty node for NULL. 1 or 0.
int splitter_replace_clause(splitter_s* statement, uint32_t type, const char* text);
int node_replace(splitter_s* statement, splitter_node* parent, splitter_node* old_node,
                 splitter_node* new_node);
void node_replace_child(splitter_node* parent, splitter_node* old_node, splitter_node* new_node);
splitter_node* node_new(splitter_s* statement, uint32_t type);
void node_release(splitter_s* statement, splitter_node* node);
splitter_node* node_merge_children(splitter_s* source, splitter_s* target, const splitter_node* a,
                                   const splitter_node* b);

// Printing. Mode bit 0 selects the server form (no row window at the statement's own level, no
// latency); any non-zero mode also enables the resolver for $$n references.
using splitter_resolver = splitter_s* (*)(void* data, int index);
struct splitter_print_options {
    splitter_s* statement;
    int32_t mode;
    splitter_resolver resolver;
    void* resolver_data;
    int32_t depth;
};

// Arena copy of the printed statement, or NULL for NULL, a failed statement or one without root.
const char* splitter_to_text(splitter_s* statement, int32_t mode);
const char* splitter_to_text_with(splitter_print_options* options);
// Heap copy (free() it) of the first clause of the type printed without its keyword; "" when absent.
char* splitter_clause_text(splitter_s* statement, uint32_t type);
void splitter_print_tree(splitter_s* statement);
