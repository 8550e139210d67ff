// Merges the queries of one group before they reach the server: queries that differ only in their
// columns, latency or (for COLLECT queries) tables share one output; nested SELECTs become shared
// variables; outputs are matched against the previous run so that only what changed is sent again.
// Used from one thread.
#pragma once

#include <cstdint>

namespace zsql {

struct rewriter_s;
struct rewriter_entry;

enum RewriterOpKind : uint32_t {
    kRewriterNoop = 0,
    kRewriterReplaceQuery = 1,
    kRewriterUpdateVariable = 2,
    kRewriterDeleteQuery = 3,
    kRewriterStopQuery = 4,
    kRewriterStartQuery = 5,
};

enum RewriterState : int32_t {
    kRewriterPause = 0,
    kRewriterRunning = 1,
    kRewriterRemoved = 2,
    kRewriterVariable = 3,
};

struct rewriter_op {
    uint32_t kind;  // RewriterOpKind
    uint32_t id;    // output id
};

// `hint`: the caller's number of query ids (at most 128). Query ids must be below it.
rewriter_s* rewriter_new(int32_t hint);
void rewriter_free(rewriter_s* rewriter);
// 2 x hint when the hint exceeds 9, else 20: query slots 0..hint-1, variable slots above.
int32_t rewriter_output_capacity(const rewriter_s* rewriter);

// 0 when the text does not parse (the input is unchanged), else 1.
int rewriter_set_query(rewriter_s* rewriter, uint32_t id, const char* text);
int rewriter_set_variable(rewriter_s* rewriter, uint32_t id, const char* text);
// 0 for an id without input (stop also for one that is not running).
int rewriter_remove_query(rewriter_s* rewriter, uint32_t id);
int rewriter_start_query(rewriter_s* rewriter, uint32_t id);
int rewriter_stop_query(rewriter_s* rewriter, uint32_t id);

// Groups, matches and appends the operations that keep the server in step.
void rewriter_run(rewriter_s* rewriter);
int32_t rewriter_op_count(const rewriter_s* rewriter);
// NULL when n is out of range.
const rewriter_op* rewriter_op_at(const rewriter_s* rewriter, int32_t n);
// Drops the operations and forgets every input's change mask.
void rewriter_clear_ops(rewriter_s* rewriter);
// Returns the previous flag. With it set, every run prints its operations and outputs to stdout.
int rewriter_set_debug(rewriter_s* rewriter, int flag);

// Output slots (0 .. capacity-1) and inputs (by position, as refs name them); NULL when out of range.
int32_t rewriter_output_count(const rewriter_s* rewriter);
rewriter_entry* rewriter_output_at(rewriter_s* rewriter, int32_t n);
rewriter_entry* rewriter_query_at(rewriter_s* rewriter, int32_t n);
int rewriter_output_has_cache(rewriter_s* rewriter, int32_t n);
// Output n printed with the mode flag (1: server form, variables resolved in place). The text is held
// by the output and valid until the next call for it or the next run; NULL for an unused slot.
const char* rewriter_output_sql(rewriter_s* rewriter, int32_t n, int32_t mode);

// Input positions that share this output.
const uint32_t* rewriter_output_refs(const rewriter_entry* entry, int32_t* count);
int32_t rewriter_output_changes(const rewriter_entry* entry);
uint32_t rewriter_entry_id(const rewriter_entry* entry);
int rewriter_entry_used(const rewriter_entry* entry);
int rewriter_entry_is_variable(const rewriter_entry* entry);
// Normal form, held by the entry like rewriter_output_sql's text; NULL for an unused entry.
const char* rewriter_entry_text(rewriter_entry* entry);
int32_t rewriter_target_count(rewriter_entry* entry);
const char* rewriter_target_name(rewriter_entry* entry, int32_t n);

}  // namespace zsql
