// Layout of a statement and the parser and printer entry points shared inside the query-language
// library.
#pragma once

#include <cstdint>

#include "zsql/arena.h"
#include "zsql/lexer.h"
#include "zsql/node.h"
#include "zsql/splitter.h"
#include "zsql/textbuf.h"

namespace zsql {

struct splitter_s {
    splitter_arena* arena;      // a sub-statement uses its top-most parent's arena
    splitter_node* free_nodes;  // released nodes, linked through next; only the top-most list is used
    lexer_state lexer;
    const char* text;   // arena copy of the text most recently handed to the parser
    const char* error;  // last recorded parse error, or NULL
    int32_t depth;      // nesting of statements and nested SELECTs
    int32_t date_flag;  // set while parsing a condition that names a _DATE column
    int32_t kind;
    splitter_node* root;
    splitter_s* parent;
    // Extracted sub-statements with their placeholders, and the $$n references the text contained.
    // The arrays live in the arena and grow on demand.
    int32_t sub_count;
    int32_t sub_capacity;
    splitter_s** subs;
    splitter_node** placeholders;
    int32_t ref_count;
    int32_t ref_capacity;
    splitter_node** refs;
    int32_t nesting;  // brackets currently open in expressions and SHOW table lists
    int32_t extracted;  // sub-statements were extracted (once per statement)
    int32_t sub_total;  // sub-statements extracted here and inside them
};

splitter_s* splitter_top(splitter_s* statement);
// Records "message@source:line" as the statement's error text; returns NULL for the caller to return.
splitter_node* splitter_error(splitter_s* statement, const char* message, const char* source, int line);
// ParseFragment that also requires the end of input ("Expect #kTokenEos"); NULL on any error.
splitter_node* ParseWholeFragment(splitter_s* statement, uint32_t type, const char* text);
int splitter_add_substatement(splitter_s* statement, splitter_s* sub, splitter_node* placeholder);
int splitter_add_reference(splitter_s* statement, splitter_node* reference);
// Puts unbound sub-statement i back in place of its placeholder. 1 or 0.
int splitter_restore_substatement(splitter_s* statement, int32_t i);

// Statement and clause parsers (each returns its node, or NULL on failure).
splitter_node* ParseRange(splitter_s* s);
splitter_node* ParseTarget(splitter_s* s);
splitter_node* ParseFrom(splitter_s* s);
splitter_node* ParseTableName(splitter_s* s);
splitter_node* ParseAlias(splitter_s* s);
splitter_node* ParseMultiTableName(splitter_s* s);
splitter_node* ParseOn(splitter_s* s);
splitter_node* ParseJoinEquality(splitter_s* s);
splitter_node* ParseFixed(splitter_s* s);
splitter_node* ParseOffset(splitter_s* s);
splitter_node* ParseDomain(splitter_s* s);
splitter_node* ParseSearch(splitter_s* s);
splitter_node* ParseRpc(splitter_s* s);
splitter_node* ParseCollect(splitter_s* s, uint32_t type);
splitter_node* ParseWhere(splitter_s* s);
splitter_node* ParseCondition(splitter_s* s);
splitter_node* ParseOrExpr(splitter_s* s);
splitter_node* ParseAndExpr(splitter_s* s);
splitter_node* ParsePredicate(splitter_s* s);
splitter_node* ParseOperand(splitter_s* s);
splitter_node* ParseColumn(splitter_s* s);
splitter_node* ParseVariable(splitter_s* s);
splitter_node* ParseQueryIndex(splitter_s* s);
splitter_node* ParseList(splitter_s* s, int32_t close, int32_t separator);
splitter_node* ParseLiteral(splitter_s* s);
splitter_node* ParseOrder(splitter_s* s);
splitter_node* ParseLang(splitter_s* s);
splitter_node* ParseOption(splitter_s* s);
splitter_node* ParseLatency(splitter_s* s);
splitter_node* ParseCache(splitter_s* s);
splitter_node* ParseLocate(splitter_s* s);
splitter_node* ParseLeaf(splitter_s* s);
splitter_node* ParseExpandItems(splitter_s* s);
splitter_node* ParsePath(splitter_s* s);
splitter_node* ParseColumnRange(splitter_s* s);
splitter_node* ParseSet(splitter_s* s);
splitter_node* ParseMove(splitter_s* s);
splitter_node* ParseTo(splitter_s* s);
splitter_node* ParseSelect(splitter_s* s);
splitter_node* ParseNestedSelect(splitter_s* s);
splitter_node* ParseTree(splitter_s* s);
splitter_node* ParseCTree(splitter_s* s);
splitter_node* ParseMiniMap(splitter_s* s);
splitter_node* ParseShow(splitter_s* s);
splitter_node* ParseUpdate(splitter_s* s);
splitter_node* ParseAppend(splitter_s* s);
splitter_node* ParseReflash(splitter_s* s);
splitter_node* ParseDelete(splitter_s* s);
splitter_node* ParseClear(splitter_s* s);
splitter_node* ParseInsert(splitter_s* s);
splitter_node* ParseConst(splitter_s* s);
// First of the given non-zero kinds that equals the current token, or 0.
int32_t MatchToken(splitter_s* s, int32_t k1, int32_t k2 = 0, int32_t k3 = 0, int32_t k4 = 0, int32_t k5 = 0);
// MatchToken that also appends a Keyword node to `node` and consumes the token.
int32_t AcceptKeyword(splitter_s* s, splitter_node* node, int32_t k1, int32_t k2 = 0, int32_t k3 = 0,
                      int32_t k4 = 0, int32_t k5 = 0);

void PrintStatement(splitter_s* statement, textbuf* buffer, splitter_print_options* options);
void PrintClauses(const splitter_node* root, textbuf* buffer, splitter_print_options* options);
void PrintNode(textbuf* buffer, const splitter_node* node, splitter_print_options* options);
void PrintClauseBody(textbuf* buffer, const splitter_node* node, splitter_print_options* options);

// Clause helpers used by the editing layer.
int32_t latency_to_ms(const splitter_node* latency);
int node_same_table_name(const splitter_node* a, const splitter_node* b);

}  // namespace zsql
