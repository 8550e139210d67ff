// Query rewriter of a merging query group: groups compatible queries into shared outputs, turns
// nested SELECTs into shared variables and reports which outputs the server must replace, update,
// delete or stop.
#include "zsql/rewriter.h"

#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "zsql/splitter_internal.h"

namespace zsql {

// One record type serves inputs, fresh groups and output slots, and some fields mean different
// things in each. The statement pointer is owned by hand: copying an entry does not copy the
// statement, and destroying or overwriting an entry does not free it.
struct rewriter_entry {
    // For an input this is the caller's id. For an output it equals the entry's index in outputs.
    uint32_t id = 0;
    splitter_s* statement = nullptr;
    // In a fresh group this counts the inputs sharing it. In an output slot it counts the queries
    // and nested SELECTs matched to it during the current run, so zero at the end of a run means
    // the slot is no longer needed.
    int32_t ref_count = 0;
    // An input stores the id of its group here. A fresh group stores its output slot, and kNone
    // marks a group that has not been placed yet.
    uint32_t target = kNone;
    // Positions in rewriter_s::inputs, not input ids.
    std::vector<uint32_t> refs;
    int32_t state = kRewriterPause;
    // Change bits accumulate with OR. Inputs keep them until rewriter_clear_ops, while output
    // slots start again from zero on each run.
    int32_t changes = 0;
    // Texts handed out; kept here so that printing every commit does not grow the statement's arena.
    std::string text;
    // Cache for rewriter_output_sql, kept apart from text so that a pointer to one rendering
    // survives printing the other.
    std::string sql;

    static constexpr uint32_t kNone = 0xFFFFFFFFu;
};

struct rewriter_s {
    std::deque<rewriter_entry> inputs;  // a deque keeps handed-out entries in place while it grows
    std::vector<rewriter_entry> fresh;  // the new outputs of one run
    // Sized once in rewriter_new and never resized, so slot pointers stay valid. Slots below hint
    // hold query outputs; the variable search takes new slots from hint upwards.
    std::vector<rewriter_entry> outputs;
    // Operations pile up across runs in the order they were emitted, until rewriter_clear_ops.
    std::vector<rewriter_op> ops;
    int debug = 0;
    int32_t hint = 0;
};

namespace {

// Difference bits that require the stored statement to change. A mergeable mask with none of these
// bits lets the output be reused as it stands, without an operation.
constexpr int32_t kMergeBits = kChangeTarget | kChangeLatency | kChangeFrom;

const char* OpName(uint32_t kind) {
    // Indexed by the numeric operation kind, so the order of the names must follow those values.
    static const char* const kNames[] = {"Noop",         "Replace query", "Update variable",
                                         "Delete query", "Stop query",    "Start query"};
    return kind < 6 ? kNames[kind] : "Noop";
}

const char* StateName(int32_t state) {
    switch (state) {
        case kRewriterPause:
            return "<PAUSE>";
        case kRewriterRunning:
            return "<RUNNING>";
        case kRewriterRemoved:
            return "<REMOVED>";
        case kRewriterVariable:
            return "<VARIABLE>";
        default:
            return "<?>";
    }
}

// A placeholder that is still set means sub-statement i has not been bound to an output.
bool PlaceholderUnbound(const splitter_s* s, int32_t i) {
    return s->placeholders[i] != nullptr;
}

// Frees the statement before the assignment overwrites its pointer. The cached texts go too, so
// strings handed out for this entry become invalid.
void ResetEntry(rewriter_entry* e, uint32_t id) {
    splitter_free(e->statement);
    *e = rewriter_entry();
    e->id = id;
}

void Emit(rewriter_s* r, uint32_t kind, uint32_t id) {
    r->ops.push_back({kind, id});
}

rewriter_entry* FindInput(rewriter_s* r, uint32_t id) {
    for (rewriter_entry& e : r->inputs) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

// Queries and variables share one id space: setting an id that already exists replaces its
// statement and state, whichever kind it was. Returns 0 for a null text, an id at or above limit,
// or a text that yields no statement.
int SetInput(rewriter_s* r, uint32_t id, const char* text, int32_t state, uint32_t limit) {
    if (r == nullptr || text == nullptr || id >= limit) return 0;
    // Parsing comes before any change to the entry, so a failed parse leaves the previous
    // statement in place.
    splitter_s* statement = splitter_create(text);
    if (statement == nullptr) return 0;
    rewriter_entry* input = FindInput(r, id);
    if (input) {
        // The diff needs the old statement, so it must run before that one is freed. OR keeps the
        // bits of earlier replacements that have not been cleared yet.
        input->changes |= splitter_diff(input->statement, statement);
        splitter_free(input->statement);
    } else {
        r->inputs.emplace_back();
        input = &r->inputs.back();
        input->id = id;
        input->changes = kChangeNotComparable;
    }
    input->statement = statement;
    input->state = state;
    return 1;
}

// Callback for the statement printer that maps a reference index to the statement of that output
// slot. An index out of range gives null.
splitter_s* Resolve(void* data, int index) {
    auto* r = static_cast<rewriter_s*>(data);
    if (index < 0 || index >= static_cast<int>(r->outputs.size())) return nullptr;
    return r->outputs[static_cast<size_t>(index)].statement;
}

// Renders into the caller's cache string. The returned pointer lasts until the same cache is
// written again or its entry is reset. With a null r no resolver is passed, so references cannot
// be looked up in the outputs.
const char* Print(rewriter_s* r, splitter_s* statement, int32_t mode, std::string* cache) {
    if (statement == nullptr || statement->root == nullptr) return nullptr;
    textbuf b;
    textbuf_init(&b);
    splitter_print_options options{statement, mode, r ? Resolve : nullptr, r, 0};
    PrintStatement(statement, &b, &options);
    cache->assign(textbuf_cstr(&b));
    textbuf_free(&b);
    return cache->c_str();
}

// Step 1: inputs that differ only in columns, latency or COLLECT tables share one new output.
void GroupInputs(rewriter_s* r) {
    for (size_t i = 0; i < r->inputs.size(); ++i) {
        rewriter_entry& input = r->inputs[i];
        if (input.state == kRewriterRemoved || input.statement == nullptr) continue;
        rewriter_entry* group = nullptr;
        // The first mergeable group wins, so the order of inputs decides the grouping. If inputs
        // with ids 3 and 1 arrive in that order and are mergeable, they form one group with id 3,
        // ref_count 2 and refs {0, 1}.
        for (rewriter_entry& candidate : r->fresh) {
            int32_t mask = splitter_diff(input.statement, candidate.statement);
            if (!change_mask_is_mergeable(mask)) continue;
            splitter_merge_clauses(input.statement, candidate.statement, mask);
            ++candidate.ref_count;
            // One running member is enough to make the whole group run; a paused member never
            // pauses it.
            if (input.state == kRewriterRunning) candidate.state = kRewriterRunning;
            group = &candidate;
            break;
        }
        if (group == nullptr) {
            // The group gets its own copy because later merges and variable binding modify it,
            // while the input must keep its statement for the next run.
            splitter_s* copy = splitter_copy(input.statement);
            if (copy == nullptr) continue;
            r->fresh.emplace_back();
            group = &r->fresh.back();
            group->id = input.id;
            group->statement = copy;
            group->ref_count = 1;
            group->state = input.state;
        }
        group->refs.push_back(static_cast<uint32_t>(i));
        input.target = group->id;
    }
}

// Step 6: sub-statement `index` of `parent` is served by output `slot`.
void OutputVariable(rewriter_s* r, splitter_s* parent, int32_t index, splitter_s* sub, rewriter_entry* slot,
                    int32_t mask) {
    bool change = false;
    if (change_mask_is_mergeable(mask) || change_mask_is_compatible(mask)) {
        // A compatible but not mergeable mask must be merged even when no merge bit is set. A
        // mergeable one without merge bits leaves the slot untouched.
        if (!change_mask_is_mergeable(mask) || (mask & kMergeBits)) {
            splitter_merge_clauses(sub, slot->statement, mask);
            slot->changes |= mask;
            change = true;
        }
    } else {
        splitter_s* copy = splitter_copy(sub);
        if (copy == nullptr) return;  // stays unbound
        splitter_free(slot->statement);
        slot->statement = copy;
        // Set only when the slot takes a new statement. A reused query output therefore keeps its
        // own state, and a change to it is reported below as a replaced query rather than an
        // updated variable.
        slot->state = kRewriterVariable;
        slot->changes = kChangeNotComparable;
        change = true;
    }
    ++slot->ref_count;
    // From here on the parent refers to the slot's id instead of holding the nested SELECT.
    splitter_bind_reference(parent, index, static_cast<int32_t>(slot->id));
    if (change)
        Emit(r, slot->state == kRewriterVariable ? kRewriterUpdateVariable : kRewriterReplaceQuery, slot->id);
}

// Step 4: finds an output for every sub-statement, innermost first.
void BindVariables(rewriter_s* r, splitter_s* statement) {
    // With hint 4 the capacity is 20: slots 0 to 3 are for queries and 4 to 19 for variables. If
    // query 2 has one nested SELECT that matches nothing and slot 4 is the first empty one, the
    // SELECT goes to slot 4, and the variable update for 4 is emitted before the replacement of
    // query 2.
    const size_t capacity = r->outputs.size();
    const size_t hint = static_cast<size_t>(r->hint) < capacity ? static_cast<size_t>(r->hint) : capacity;
    std::vector<int32_t> masks(capacity);
    for (int32_t k = 0; k < splitter_var_count(statement); ++k) {
        splitter_s* sub = splitter_var_at(statement, k);
        // Recursion first, so that sub already carries its own references when it is compared with
        // the outputs.
        BindVariables(r, sub);
        // Must be recomputed for each sub-statement and after the recursion, since both the inner
        // call and the previous iteration may have changed the outputs.
        for (size_t n = 0; n < capacity; ++n) masks[n] = splitter_diff(r->outputs[n].statement, sub);
        rewriter_entry* slot = nullptr;
        // A query output serves the variable only once its own queries were matched in this run:
        // before that its statement may still change or go away.
        for (size_t n = 0; n < hint && slot == nullptr; ++n) {
            if (r->outputs[n].ref_count > 0 && change_mask_is_mergeable(masks[n])) slot = &r->outputs[n];
        }
        for (size_t n = hint; n < capacity && slot == nullptr; ++n) {
            // A mergeable variable slot may be shared even if it is already referenced in this
            // run, or left over from an earlier one.
            if (change_mask_is_mergeable(masks[n])) slot = &r->outputs[n];
        }
        for (size_t n = hint; n < capacity && slot == nullptr; ++n) {
            // A compatible merge may alter what the slot yields, so it is limited to slots nobody
            // has referenced in this run.
            if (r->outputs[n].ref_count == 0 && change_mask_is_compatible(masks[n])) slot = &r->outputs[n];
        }
        for (size_t n = hint; n < capacity && slot == nullptr; ++n) {
            // Last resort is an empty slot. If there is none, slot stays null and the nested
            // statement is restored inline below.
            if (r->outputs[n].statement == nullptr && r->outputs[n].ref_count == 0) {
                ResetEntry(&r->outputs[n], static_cast<uint32_t>(n));
                slot = &r->outputs[n];
            }
        }
        if (slot)
            OutputVariable(r, statement, k, sub, slot, masks[static_cast<size_t>(slot - r->outputs.data())]);
        // Without a variable the nested statement stays inline: a $$n naming no output would be wrong.
        if (PlaceholderUnbound(statement, k)) splitter_restore_substatement(statement, k);
    }
    // Must follow the loop, because OutputVariable and the inline restore still work on the nested
    // statements.
    splitter_free_substatements(statement);
}

// Step 5: the new output goes into the output slot of its own id.
void OutputQuery(rewriter_s* r, rewriter_entry* fresh) {
    if (fresh->id >= r->outputs.size()) return;
    rewriter_entry* slot = &r->outputs[fresh->id];
    const int32_t mask = splitter_diff(slot->statement, fresh->statement);
    slot->id = fresh->id;
    bool change = false;
    if (change_mask_is_mergeable(mask)) {
        if (mask & kMergeBits) {
            // A slot already referenced in this run must keep what those users need, so the
            // clauses are merged. Otherwise the statements are swapped, which also drops columns
            // no current input asks for; the old statement then belongs to fresh and is freed at
            // the end of the run.
            if (slot->ref_count != 0) {
                splitter_merge_clauses(fresh->statement, slot->statement, mask);
            } else {
                std::swap(slot->statement, fresh->statement);
            }
            slot->changes |= mask;
            change = true;
        }
    } else if (change_mask_is_compatible(mask)) {
        splitter_merge_clauses(fresh->statement, slot->statement, mask);
        slot->changes |= mask;
        change = true;
    } else {
        splitter_s* copy = splitter_copy(fresh->statement);
        if (copy) {
            splitter_free(slot->statement);
            slot->statement = copy;
        } else {
            // If the copy fails, ownership is exchanged instead, and rewriter_run frees the old
            // statement together with fresh.
            std::swap(slot->statement, fresh->statement);
        }
        slot->changes = kChangeNotComparable;
        change = true;
    }
    if (slot->state != kRewriterRunning && fresh->state == kRewriterRunning) {
        slot->state = kRewriterRunning;
        change = true;
    }
    slot->refs.insert(slot->refs.end(), fresh->refs.begin(), fresh->refs.end());
    // Marks the group as placed, so the second pass in rewriter_run skips it.
    fresh->target = slot->id;
    ++slot->ref_count;
    if (change) Emit(r, kRewriterReplaceQuery, slot->id);
}

void Dump(rewriter_s* r) {
    const char* line = "======================";
    std::printf("%s\n", line);
    for (const rewriter_op& op : r->ops) std::printf("%s(#%d)\n", OpName(op.kind), static_cast<int>(op.id));
    std::printf("%s\n", line);
    for (rewriter_entry& out : r->outputs) {
        if (out.statement == nullptr) continue;
        std::printf("%s %d: %s\n", out.state == kRewriterVariable ? "VAR#" : "OUTPUT#",
                    static_cast<int>(out.id), rewriter_entry_text(&out));
        // Refs are input positions, and the id printed beside each one is the caller's.
        for (uint32_t ref : out.refs) {
            if (ref >= r->inputs.size()) continue;
            rewriter_entry& input = r->inputs[ref];
            std::printf("\tREF#%u:id:%d%s", ref, static_cast<int>(input.id), StateName(input.state));
            for (int32_t n = 0; n < rewriter_target_count(&input); ++n) {
                const char* name = rewriter_target_name(&input, n);
                std::printf("%s%s", n ? "," : "", name ? name : "");
            }
            std::printf("\n");
        }
        std::printf("\n");
    }
}

}  // namespace

rewriter_s* rewriter_new(int32_t hint) {
    auto* r = new rewriter_s();
    r->hint = hint < 0 ? 0 : hint;
    r->outputs.resize(static_cast<size_t>(rewriter_output_capacity(r)));
    // Establishes that a slot's id equals its index, which references and Resolve depend on.
    for (size_t n = 0; n < r->outputs.size(); ++n) r->outputs[n].id = static_cast<uint32_t>(n);
    return r;
}

void rewriter_free(rewriter_s* r) {
    if (r == nullptr) return;
    for (rewriter_entry& e : r->inputs) splitter_free(e.statement);
    for (rewriter_entry& e : r->fresh) splitter_free(e.statement);
    for (rewriter_entry& e : r->outputs) splitter_free(e.statement);
    delete r;
}

// At least 20 slots, and at least twice the hint, so there is always room for variables above the
// query range. A hint of 9 gives 20 and a hint of 12 gives 24.
int32_t rewriter_output_capacity(const rewriter_s* r) {
    if (r == nullptr) return 0;
    return r->hint > 9 ? 2 * r->hint : 20;
}

int rewriter_set_query(rewriter_s* r, uint32_t id, const char* text) {
    // Query ids must be below hint. With a hint of 0 no query is accepted.
    return r ? SetInput(r, id, text, kRewriterRunning, static_cast<uint32_t>(r->hint)) : 0;
}

int rewriter_set_variable(rewriter_s* r, uint32_t id, const char* text) {
    // Variable ids may use the whole slot range, unlike query ids.
    return r ? SetInput(r, id, text, kRewriterVariable, static_cast<uint32_t>(r->outputs.size())) : 0;
}

// Only marks the input; its statement is freed by the next run. Until then rewriter_start_query
// can still bring it back.
int rewriter_remove_query(rewriter_s* r, uint32_t id) {
    rewriter_entry* input = r ? FindInput(r, id) : nullptr;
    if (input == nullptr) return 0;
    input->state = kRewriterRemoved;
    return 1;
}

// After a run has released a removed input, this still returns 1, but grouping skips the entry
// until a new text is set.
int rewriter_start_query(rewriter_s* r, uint32_t id) {
    rewriter_entry* input = r ? FindInput(r, id) : nullptr;
    if (input == nullptr) return 0;
    input->state = kRewriterRunning;
    return 1;
}

// A paused input still takes part in grouping, so its output is kept. The stop operation is
// emitted only if no other member of the group is running.
int rewriter_stop_query(rewriter_s* r, uint32_t id) {
    rewriter_entry* input = r ? FindInput(r, id) : nullptr;
    if (input == nullptr || input->state != kRewriterRunning) return 0;
    input->state = kRewriterPause;
    return 1;
}

// Rebuilds the outputs from the current inputs and appends the resulting operations. Slots keep
// their statements from the previous run, so the new groups are compared with what is already
// there.
void rewriter_run(rewriter_s* r) {
    if (r == nullptr) return;
    GroupInputs(r);
    for (rewriter_entry& fresh : r->fresh) fresh.target = rewriter_entry::kNone;
    for (rewriter_entry& slot : r->outputs) {
        slot.refs.clear();
        slot.ref_count = 0;
        slot.changes = 0;
        // Variable slots keep their state, because OutputVariable does not set it again when it
        // reuses a matching slot. Other slots count as paused until a running group claims them.
        if (slot.state != kRewriterVariable) slot.state = kRewriterPause;
    }
    // Outputs without nested statements first, so that variables can reuse what they run.
    for (rewriter_entry& fresh : r->fresh) {
        if (fresh.target == rewriter_entry::kNone && splitter_substatement_count(fresh.statement) == 0)
            OutputQuery(r, &fresh);
    }
    for (rewriter_entry& fresh : r->fresh) {
        if (fresh.target != rewriter_entry::kNone) continue;
        // Binding must come before OutputQuery, so that the stored statement contains the
        // references and the variable operations precede the query that uses them.
        BindVariables(r, fresh.statement);
        OutputQuery(r, &fresh);
    }
    for (rewriter_entry& slot : r->outputs) {
        if (slot.statement == nullptr) continue;
        // No query or variable matched this slot in the run. The delete is emitted and the slot
        // emptied, which makes it available to variables in the next run.
        if (slot.ref_count == 0) {
            Emit(r, kRewriterDeleteQuery, slot.id);
            ResetEntry(&slot, slot.id);
        } else if (slot.state == kRewriterPause) {
            Emit(r, kRewriterStopQuery, slot.id);
        }
    }
    for (rewriter_entry& fresh : r->fresh) splitter_free(fresh.statement);
    r->fresh.clear();
    for (rewriter_entry& input : r->inputs) {
        // The entry itself stays in the deque with a null statement. Erasing it would shift the
        // positions stored in refs; a later set with the same id reuses it.
        if (input.state != kRewriterRemoved) continue;
        splitter_free(input.statement);
        input.statement = nullptr;
    }
    if (r->debug) Dump(r);
}

int32_t rewriter_op_count(const rewriter_s* r) {
    return r ? static_cast<int32_t>(r->ops.size()) : 0;
}

// The pointer refers into the operation vector, so a later run or rewriter_clear_ops may
// invalidate it.
const rewriter_op* rewriter_op_at(const rewriter_s* r, int32_t n) {
    if (r == nullptr || n < 0 || n >= static_cast<int32_t>(r->ops.size())) return nullptr;
    return &r->ops[static_cast<size_t>(n)];
}

void rewriter_clear_ops(rewriter_s* r) {
    if (r == nullptr) return;
    r->ops.clear();
    // Input change bits are cleared together with the operations. Output change bits are left for
    // the next run to reset.
    for (rewriter_entry& input : r->inputs) input.changes = 0;
}

int rewriter_set_debug(rewriter_s* r, int flag) {
    if (r == nullptr) return 0;
    int previous = r->debug;
    r->debug = flag;
    return previous;
}

int32_t rewriter_output_count(const rewriter_s* r) {
    return r ? static_cast<int32_t>(r->outputs.size()) : 0;
}

rewriter_entry* rewriter_output_at(rewriter_s* r, int32_t n) {
    if (r == nullptr || n < 0 || n >= static_cast<int32_t>(r->outputs.size())) return nullptr;
    return &r->outputs[static_cast<size_t>(n)];
}

rewriter_entry* rewriter_query_at(rewriter_s* r, int32_t n) {
    if (r == nullptr || n < 0 || n >= static_cast<int32_t>(r->inputs.size())) return nullptr;
    return &r->inputs[static_cast<size_t>(n)];
}

int rewriter_output_has_cache(rewriter_s* r, int32_t n) {
    rewriter_entry* out = rewriter_output_at(r, n);
    return out && splitter_get_cache(out->statement) ? 1 : 0;
}

// Prints with the resolver, so references to other outputs can be expanded according to mode. The
// text stays valid until the next call for this slot or until the slot is reset.
const char* rewriter_output_sql(rewriter_s* r, int32_t n, int32_t mode) {
    rewriter_entry* out = rewriter_output_at(r, n);
    return out ? Print(r, out->statement, mode, &out->sql) : nullptr;
}

// Returns null with a count of 0 when there are no refs. The array belongs to the entry, and the
// next run clears it.
const uint32_t* rewriter_output_refs(const rewriter_entry* e, int32_t* count) {
    if (count) *count = e ? static_cast<int32_t>(e->refs.size()) : 0;
    return e && !e->refs.empty() ? e->refs.data() : nullptr;
}

int32_t rewriter_output_changes(const rewriter_entry* e) {
    return e ? e->changes : 0;
}

uint32_t rewriter_entry_id(const rewriter_entry* e) {
    // Null also yields 0, which is a valid id, so callers cannot detect a missing entry from this
    // value.
    return e ? e->id : 0;
}

int rewriter_entry_used(const rewriter_entry* e) {
    return e && e->statement ? 1 : 0;
}

int rewriter_entry_is_variable(const rewriter_entry* e) {
    return e && e->state == kRewriterVariable ? 1 : 0;
}

// Prints without a resolver and into its own cache, so it does not disturb a string from
// rewriter_output_sql.
const char* rewriter_entry_text(rewriter_entry* e) {
    return e ? Print(nullptr, e->statement, 0, &e->text) : nullptr;
}

int32_t rewriter_target_count(rewriter_entry* e) {
    return e ? splitter_item_count(splitter_get_target(e->statement)) : 0;
}

const char* rewriter_target_name(rewriter_entry* e, int32_t n) {
    return e ? target_item_name(splitter_item_at(splitter_get_target(e->statement), n)) : nullptr;
}

}  // namespace zsql
