// A page's query group of 50 realistic queries: rewritten (merged, variables shared) and interned
// into the term dictionary, groups per second. Two passes: a fresh group, and a commit after one
// query of a warm group changed (the common case while a user pages or sorts).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tests/zsql/ZsqlCorpus.h"
#include "zsql/dictionary.h"
#include "zsql/rewriter.h"
#include "zsql/splitter.h"

namespace {

constexpr int kGroupSize = 50;

// Page queries with the variations a page produces: other columns, row windows and latencies, so
// that some merge and some do not.
std::vector<std::string> GroupQueries() {
    std::vector<std::string> out;
    for (int i = 0; static_cast<int>(out.size()) < kGroupSize; ++i) {
        const char* base = zsql_corpus::kPageQueries[static_cast<size_t>(i) % zsql_corpus::kPageQueryCount];
        zsql::splitter_s* s = zsql::splitter_create(base);
        const int kind = zsql::splitter_statement_kind(s);
        if (kind == zsql::kStatementSelect || kind == zsql::kStatementTree ||
            kind == zsql::kStatementSelectTree || kind == zsql::kStatementMiniMap ||
            kind == zsql::kStatementCTree) {
            if (i % 3 == 1) zsql::splitter_set_latency(s, std::to_string(100 * (i % 7 + 1)).c_str());
            if (i % 4 == 2) zsql::splitter_set_range(s, ("row 0 to " + std::to_string(20 + i)).c_str());
            out.push_back(zsql::splitter_to_text(s, 0));
        }
        zsql::splitter_free(s);
    }
    return out;
}

// Feeds the rewriter's operations into the dictionary, as the merging group does on commit.
void Commit(zsql::rewriter_s* r, zsql::sqldict_encoder* e, std::vector<int32_t>* ids) {
    zsql::rewriter_run(r);
    for (int32_t i = 0; i < zsql::rewriter_op_count(r); ++i) {
        const zsql::rewriter_op* op = zsql::rewriter_op_at(r, i);
        int32_t& id = (*ids)[op->id];
        if (op->kind == zsql::kRewriterReplaceQuery || op->kind == zsql::kRewriterUpdateVariable) {
            const char* text =
                zsql::rewriter_entry_text(zsql::rewriter_output_at(r, static_cast<int32_t>(op->id)));
            benchmark::DoNotOptimize(zsql::rewriter_output_sql(r, static_cast<int32_t>(op->id), 1));
            id = id ? zsql::sqldict_update_query_text(e, id, text) : zsql::sqldict_add_query_text(e, text);
        } else if (op->kind == zsql::kRewriterDeleteQuery && id) {
            zsql::sqldict_release_query(e, id);
            id = 0;
        }
    }
    int32_t length = 0;
    benchmark::DoNotOptimize(zsql::sqldict_take_changes(e, &length));
    zsql::sqldict_commit(e);
    zsql::rewriter_clear_ops(r);
}

void BM_GroupRewriteIntern(benchmark::State& state) {
    const std::vector<std::string> queries = GroupQueries();
    for (auto _ : state) {
        zsql::rewriter_s* r = zsql::rewriter_new(100);
        zsql::sqldict_encoder* e = zsql::sqldict_encoder_new();
        std::vector<int32_t> ids(static_cast<size_t>(zsql::rewriter_output_capacity(r)), 0);
        for (size_t i = 0; i < queries.size(); ++i)
            zsql::rewriter_set_query(r, static_cast<uint32_t>(i), queries[i].c_str());
        Commit(r, e, &ids);
        zsql::sqldict_encoder_free(e);
        zsql::rewriter_free(r);
    }
    state.counters["groups/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GroupRewriteIntern);

void BM_GroupRecommitOneChange(benchmark::State& state) {
    const std::vector<std::string> queries = GroupQueries();
    zsql::rewriter_s* r = zsql::rewriter_new(100);
    zsql::sqldict_encoder* e = zsql::sqldict_encoder_new();
    std::vector<int32_t> ids(static_cast<size_t>(zsql::rewriter_output_capacity(r)), 0);
    for (size_t i = 0; i < queries.size(); ++i)
        zsql::rewriter_set_query(r, static_cast<uint32_t>(i), queries[i].c_str());
    Commit(r, e, &ids);
    int page = 0;
    for (auto _ : state) {
        zsql::splitter_s* s = zsql::splitter_create(queries[1].c_str());
        zsql::splitter_set_range(
            s, ("row " + std::to_string(page * 20) + " to " + std::to_string(page * 20 + 19)).c_str());
        zsql::rewriter_set_query(r, 1, zsql::splitter_to_text(s, 0));
        zsql::splitter_free(s);
        page = (page + 1) % 50;
        Commit(r, e, &ids);
    }
    state.counters["groups/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    zsql::sqldict_encoder_free(e);
    zsql::rewriter_free(r);
}
BENCHMARK(BM_GroupRecommitOneChange);

}  // namespace
