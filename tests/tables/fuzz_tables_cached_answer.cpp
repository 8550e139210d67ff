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
        LocalCacheManager::DestroyInstance();
        LocalCacheManager::getInstance()->SetCacheFileDir(folder);
        CSqlEngineClientGroup* g = CreateSqlEngineClientGroup(100, 1);
        g->SetQuery(0, kQuery);
        int32_t n = 0;
        g->Commit(&n);
        AnswerBuilder builder;
        AnswerBytes answer;
        AppendGroupAnswerHead(&answer, 10);
        AppendGroupRecord(&answer, 0,
                          WithCacheHead(builder.Full(ReqId(g), QuoteTable(100, 7)), kRowTableVersionDyn, 3));
        g->ReceiveData(answer.data(), static_cast<int32_t>(answer.size()));
        ReleaseSqlEngineClientGroup(g);
        LocalCacheManager::getInstance()->WriteToFile(true);
        LocalCacheManager::DestroyInstance();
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
    static uint16_t ReqId(CSqlEngineClientGroup* g) { return static_cast<CSqlEngineClientImp*>(g->GetQuery(0))->GetReqID(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FirstRun* first = new FirstRun();
    static bool cleanup = (atexit([] { delete first; }), true);
    (void)cleanup;
    first->Restore();
    LocalCacheManager::DestroyInstance();
    LocalCacheManager::getInstance()->SetCacheFileDir(first->folder);
    CSqlEngineClientGroup* g = CreateSqlEngineClientGroup(100, 1);
    g->SetQuery(0, kQuery);
    int32_t n = 0;
    g->Commit(&n);
    g->ReceiveData(data, static_cast<int32_t>(size));
    if (CSqlEngineClient* c = g->GetQuery(0)) {
        int count = 0;
        c->GetRecords(&count);
        int fields = 0;
        c->GetFields(&fields);
        c->GetDscDataByName("ticks");
    }
    ReleaseSqlEngineClientGroup(g);
    LocalCacheManager::DestroyInstance();
    return 0;
}
