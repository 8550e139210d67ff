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
        splitter_s* s = splitter_create(base);
        const int kind = splitter_statement_kind(s);
        if (kind == kStatementSelect || kind == kStatementTree || kind == kStatementSelectTree ||
            kind == kStatementMiniMap || kind == kStatementCTree) {
            if (i % 3 == 1) splitter_set_latency(s, std::to_string(100 * (i % 7 + 1)).c_str());
            if (i % 4 == 2) splitter_set_range(s, ("row 0 to " + std::to_string(20 + i)).c_str());
            out.push_back(splitter_to_text(s, 0));
        }
        splitter_free(s);
    }
    return out;
}

// Feeds the rewriter's operations into the dictionary, as the merging group does on commit.
void Commit(rewriter_s* r, sqldict_encoder* e, std::vector<int32_t>* ids) {
    rewriter_run(r);
    for (int32_t i = 0; i < rewriter_op_count(r); ++i) {
        const rewriter_op* op = rewriter_op_at(r, i);
        int32_t& id = (*ids)[op->id];
        if (op->kind == kRewriterReplaceQuery || op->kind == kRewriterUpdateVariable) {
            const char* text = rewriter_entry_text(rewriter_output_at(r, static_cast<int32_t>(op->id)));
            benchmark::DoNotOptimize(rewriter_output_sql(r, static_cast<int32_t>(op->id), 1));
            id = id ? sqldict_update_query_text(e, id, text) : sqldict_add_query_text(e, text);
        } else if (op->kind == kRewriterDeleteQuery && id) {
            sqldict_release_query(e, id);
            id = 0;
        }
    }
    int32_t length = 0;
    benchmark::DoNotOptimize(sqldict_take_changes(e, &length));
    sqldict_commit(e);
    rewriter_clear_ops(r);
}

void BM_GroupRewriteIntern(benchmark::State& state) {
    const std::vector<std::string> queries = GroupQueries();
    for (auto _ : state) {
        rewriter_s* r = rewriter_new(100);
        sqldict_encoder* e = sqldict_encoder_new();
        std::vector<int32_t> ids(static_cast<size_t>(rewriter_output_capacity(r)), 0);
        for (size_t i = 0; i < queries.size(); ++i)
            rewriter_set_query(r, static_cast<uint32_t>(i), queries[i].c_str());
        Commit(r, e, &ids);
        sqldict_encoder_free(e);
        rewriter_free(r);
    }
    state.counters["groups/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GroupRewriteIntern);

void BM_GroupRecommitOneChange(benchmark::State& state) {
    const std::vector<std::string> queries = GroupQueries();
    rewriter_s* r = rewriter_new(100);
    sqldict_encoder* e = sqldict_encoder_new();
    std::vector<int32_t> ids(static_cast<size_t>(rewriter_output_capacity(r)), 0);
    for (size_t i = 0; i < queries.size(); ++i)
        rewriter_set_query(r, static_cast<uint32_t>(i), queries[i].c_str());
    Commit(r, e, &ids);
    int page = 0;
    for (auto _ : state) {
        splitter_s* s = splitter_create(queries[1].c_str());
        splitter_set_range(
            s, ("row " + std::to_string(page * 20) + " to " + std::to_string(page * 20 + 19)).c_str());
        rewriter_set_query(r, 1, splitter_to_text(s, 0));
        splitter_free(s);
        page = (page + 1) % 50;
        Commit(r, e, &ids);
    }
    state.counters["groups/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    sqldict_encoder_free(e);
    rewriter_free(r);
}
BENCHMARK(BM_GroupRecommitOneChange);

}  // namespace
