// Parsed ZSQL statements: parse, read, replace clauses, print. A statement owns everything it holds
// in its parse arena; pointers it hands out stay valid until it is reset, reparsed or freed (or, for
// nodes, until their clause is replaced).
#pragma once

#include <cstdint>

#include "zsql/node.h"

namespace zsql {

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

// ---- Statement editing ----
// Strings come back as arena copies (valid until the statement is freed), pointers into a literal
// (same lifetime) or heap copies the caller frees; each declaration says which.

struct splitter_language_entry {
    const char* code;
    const char* description;
};

// The first clause node of the type, breadth-first below the root; NULL when absent.
splitter_node* splitter_get_from(splitter_s* statement);  // From, else Union, else Join
splitter_node* splitter_get_target(splitter_s* statement);
splitter_node* splitter_get_fixed(splitter_s* statement);
splitter_node* splitter_get_option(splitter_s* statement);
splitter_node* splitter_get_domain(splitter_s* statement);
splitter_node* splitter_get_order(splitter_s* statement);
splitter_node* splitter_get_his_condition(splitter_s* statement);
splitter_node* splitter_get_condition(splitter_s* statement);
splitter_node* splitter_get_latency(splitter_s* statement);
splitter_node* splitter_get_multi_hierarchy(splitter_s* statement);
splitter_node* splitter_get_set(splitter_s* statement);
splitter_node* splitter_get_hierarchy(splitter_s* statement);
splitter_node* splitter_get_move(splitter_s* statement);
splitter_node* splitter_get_expand(splitter_s* statement);  // TREE kinds (7, 8) only
// The OptionItem of the Option node whose name equals `name` ignoring case, or NULL.
splitter_node* splitter_find_option(splitter_s* statement, splitter_node* option, const char* name);

// One clause without its keyword, as a heap copy (free() it); "" when the clause is absent.
char* splitter_get_range(splitter_s* statement);
char* splitter_get_column_range(splitter_s* statement);
char* splitter_get_where_text(splitter_s* statement);
char* splitter_get_his_condition_text(splitter_s* statement);

// A node printed (with its keyword, or only the clause body) as an arena copy; NULL when absent.
const char* splitter_node_text(splitter_s* statement, const splitter_node* node, int with_keyword);
const char* splitter_get_fixed_text(splitter_s* statement);
const char* splitter_get_set_text(splitter_s* statement);
const char* splitter_get_hierarchy_text(splitter_s* statement);
const char* splitter_get_move_text(splitter_s* statement);
const char* splitter_param_list_text(splitter_s* statement, const splitter_node* name);

// The clause's first literal (a pointer into the literal), or NULL.
const char* splitter_get_lang(splitter_s* statement);
const char* splitter_get_cache(splitter_s* statement);
const char* splitter_get_search(splitter_s* statement);
const char* splitter_get_to_text(splitter_s* statement);  // INSERT only
int32_t splitter_get_offset(splitter_s* statement);        // 0 when there is no offset

// Setters: 1 when the clause was replaced, 0 when the statement has no such clause or the text does
// not parse (the statement is then unchanged and still printable). NULL empties the clause unless
// noted.
int splitter_set_range(splitter_s* statement, const char* text);         // "row 1 to 20"
int splitter_set_column_range(splitter_s* statement, const char* text);  // "column 1 to 10"
int splitter_set_target(splitter_s* statement, const char* text);
int splitter_set_fixed(splitter_s* statement, const char* text);  // NULL removes the clause
int splitter_set_offset(splitter_s* statement, int32_t offset);
int splitter_set_domain(splitter_s* statement, const char* text);  // the list inside IN ( )
int splitter_set_order(splitter_s* statement, const char* text);   // without ORDER BY
int splitter_set_his_condition(splitter_s* statement, const char* text);
int splitter_set_where(splitter_s* statement, const char* text);
int splitter_set_latency(splitter_s* statement, const char* text);  // "50", "3 S"
int splitter_set_lang(splitter_s* statement, const char* text);     // "'en'"
int splitter_set_search(splitter_s* statement, const char* text);   // "'bank'"
int splitter_set_multi_hierarchy(splitter_s* statement, const char* text);  // NULL: no change, 0
int splitter_set_hierarchy(splitter_s* statement, const char* text);        // NULL: no change, 0
int splitter_set_set(splitter_s* statement, const char* text);              // NULL: no change, 0
int splitter_set_move(splitter_s* statement, const char* text);             // NULL: no change, 0
int splitter_set_to(splitter_s* statement, const char* text);
// Keeps the clause's keyword (FROM, UNION or JOIN); NULL empties it (1 also without such a clause).
int splitter_set_from(splitter_s* statement, const char* text);
int splitter_clear_offset_domain(splitter_s* statement);

// EXPAND / COLLAPSE groups of TREE statements (kinds 7 and 8).
int splitter_set_expand(splitter_s* statement, const char* text);
int splitter_set_collapse(splitter_s* statement, const char* text);
int splitter_clear_expand(splitter_s* statement);
int splitter_is_tree(const splitter_s* statement);

// Items of a SHOW HIERARCHY table list. Any out-pointer may be NULL; when `multi` is given the scan
// stops at the first nested list.
void hierarchy_item_parts(splitter_node* item, splitter_node** keyword, splitter_node** hierarchy,
                          splitter_node** literal, splitter_node** multi);
splitter_node* splitter_find_hierarchy_item(splitter_s* statement, splitter_node* first, const char* path);
int splitter_toggle_hierarchy(splitter_s* statement, splitter_node* first, const char* path);
int splitter_expand_hierarchy(splitter_s* statement, splitter_node* first, const char* path);
int splitter_collapse_hierarchy(splitter_s* statement, splitter_node* first, const char* path);
int splitter_hierarchy_is_expanded(splitter_s* statement, splitter_node* first, const char* path);

// Strips matching '', "" or [] pairs (an arena copy), or returns the text itself.
const char* splitter_unquote(splitter_s* statement, const char* text);
// "database.table" without quotes (arena copy), or NULL.
const char* splitter_table_name(splitter_s* statement);
int target_has_star(const splitter_node* target);
const char* target_item_qualifier(const splitter_node* item);
const char* target_item_name(const splitter_node* item);
const char* target_item_alias(const splitter_node* item);
// Index of the Target's item that matches the parsed item text, or -1.
int splitter_find_target_item(splitter_s* statement, const splitter_node* target, const char* text);
int splitter_item_count(const splitter_node* node);
splitter_node* splitter_item_at(const splitter_node* node, int index);
int splitter_swap_items(splitter_node* node, int i, int j);
int splitter_remove_item(splitter_s* statement, splitter_node* node, int index);

int node_has_param_list(const splitter_node* name);
splitter_node* node_param_list(const splitter_node* name);
const char* node_alias_text(const splitter_node* name);
int node_last_name_index(const splitter_node* name);
splitter_node* node_new_keyword(splitter_s* statement, int32_t keyword);
int node_is_symbol(const splitter_node* node);
int value_is_symbol(const splitter_node* node);
int item_value_is_symbol(const splitter_node* item);
int item_value_is_string(const splitter_node* item);
int item_value_is_number(const splitter_node* item);

int splitter_has_set_field(splitter_s* statement, const char* name);
int splitter_has_fixed_name(splitter_s* statement, const char* name);
int splitter_has_from_name(splitter_s* statement, const char* name);
splitter_node* move_source(const splitter_node* move);
splitter_node* move_target(const splitter_node* move);

const char* splitter_source_text(const splitter_s* statement);
const splitter_kind_entry* splitter_statement_kinds(int* count);
const splitter_language_entry* splitter_languages(int* count);

// ---- Comparison, clause transfer and sub-statements ----

// One bit per differing clause; kChangeNotComparable when clause transfer cannot turn one statement
// into the other.
enum ChangeMask : int32_t {
    kChangeRange = 1,
    kChangeTarget = 2,
    kChangeLatency = 4,
    kChangeFrom = 8,
    kChangeFixed = 16,
    kChangeCollect = 256,
    kChangeKeyOffset = 512,
    kChangeColumnRange = 1024,
    kChangeUnionCollect = 2048,
    kChangeNotComparable = 4095,
};

int32_t splitter_diff(splitter_s* a, splitter_s* b);
void splitter_merge_clauses(splitter_s* source, splitter_s* destination, int32_t mask);
int change_mask_is_mergeable(int32_t mask);
int change_mask_is_compatible(int32_t mask);
// A new, independent statement (printed and parsed again), or NULL.
splitter_s* splitter_copy(splitter_s* statement);

// Extracts nested statements as sub-statements behind $$n placeholders (once) and returns their total;
// 0 for a sub-statement.
int32_t splitter_substatement_count(splitter_s* statement);
int32_t ExtractSubQueries(splitter_s* statement, splitter_node* node);
int32_t splitter_var_count(const splitter_s* statement);
splitter_s* splitter_var_at(const splitter_s* statement, int32_t i);
int32_t splitter_ref_count(const splitter_s* statement);
int32_t splitter_ref_number(const splitter_s* statement, int32_t i);
// The number after the leading $ of a QueryIndex node; 100000 when it has no literal.
int32_t query_index_number(const splitter_node* node);
// Names sub-statement i's placeholder $$id and moves it to the reference list. 1 or 0.
int splitter_bind_reference(splitter_s* statement, int32_t i, int32_t id);
void splitter_free_substatements(splitter_s* statement);
void splitter_dump(splitter_s* statement, int depth);

}  // namespace zsql
