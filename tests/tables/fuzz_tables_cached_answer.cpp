// Answers to a query bound to its local cache: a later run of the query finds the cache a first run
// left, sends what it holds, and takes whatever group answer comes back (cache heads, answers that
// refer to cached rows, full tables, errors).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "CacheQuoteTable.h"
#include "tables/AnswerBuilder.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tables/CSqlEngineClientImp.h"
#include "tables/LocalCacheManager.h"

namespace {

const char* kQuery = "select row 1 to 100 code, price, volume from md.quote cache 'ON'";

// The cache folder after a first run, as file name -> bytes; restored before every input.
struct FirstRun {
    std::string folder;
    std::map<std::string, std::string> files;

    FirstRun() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hx_fuzz_cached_XXXXXX").string();
        if (!mkdtemp(pattern.data())) abort();
        folder = pattern;
        tables::LocalCacheManager::DestroyInstance();
        tables::LocalCacheManager::getInstance()->SetCacheFileDir(folder);
        tables::CSqlEngineClientGroup* g = tables::CreateSqlEngineClientGroup(100, 1);
        g->SetQuery(0, kQuery);
        int32_t n = 0;
        g->Commit(&n);
        tables::AnswerBuilder builder;
        tables::AnswerBytes answer;
        tables::AppendGroupAnswerHead(&answer, 10);
        tables::AppendGroupRecord(&answer, 0,
                                  tables::WithCacheHead(builder.Full(ReqId(g), QuoteTable(100, 7)),
                                                        tables::kRowTableVersionDyn, 3));
        g->ReceiveData(answer.data(), static_cast<int32_t>(answer.size()));
        tables::ReleaseSqlEngineClientGroup(g);
        tables::LocalCacheManager::getInstance()->WriteToFile(true);
        tables::LocalCacheManager::DestroyInstance();
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (files.size() < 2) abort();  // the index and the data file
    }
    ~FirstRun() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void Restore() const {
        for (const auto& [name, bytes] : files)
            std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    }
    static uint16_t ReqId(tables::CSqlEngineClientGroup* g) {
        return static_cast<tables::CSqlEngineClientImp*>(g->GetQuery(0))->GetReqID();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FirstRun* first = new FirstRun();
    static bool cleanup = (atexit([] { delete first; }), true);
    (void)cleanup;
    first->Restore();
    tables::LocalCacheManager::DestroyInstance();
    tables::LocalCacheManager::getInstance()->SetCacheFileDir(first->folder);
    tables::CSqlEngineClientGroup* g = tables::CreateSqlEngineClientGroup(100, 1);
    g->SetQuery(0, kQuery);
    int32_t n = 0;
    g->Commit(&n);
    g->ReceiveData(data, static_cast<int32_t>(size));
    if (tables::CSqlEngineClient* c = g->GetQuery(0)) {
        int count = 0;
        c->GetRecords(&count);
        int fields = 0;
        c->GetFields(&fields);
        c->GetDscDataByName("ticks");
    }
    tables::ReleaseSqlEngineClientGroup(g);
    tables::LocalCacheManager::DestroyInstance();
    return 0;
}
