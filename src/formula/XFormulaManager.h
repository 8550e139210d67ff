// A process-wide cache of formula texts read from the server's formula library tables, by a
// slash-separated key ("'A'/'B'/'MACD'": the fixed key 'A'/'B', the index name 'MACD'). The first
// request of a key starts a query and answers nothing; once the answer arrived, requests answer the
// cached text. Each fetch's data provider is held until its answer arrives or it times out. Main
// thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "data/ZEDataProviderCallback.h"
#include "platform/object/Object.h"

namespace platform { class Timer; }
namespace connection { class SDBQueryEngine; }
namespace data { class ZEDataProvider; }

namespace formula {

class XFormulaManager : public platform::Object, public data::ZEDataProviderCallback {
    HX_OBJECT(platform::Object)

    static constexpr const char* kSqlPattern =
        "select * from IndexFormula.IndexFormula/IndexClassificationTable/IndexSubTable fixed {fixed} where "
        "IndexName={condition}";
    // A fetch not answered by then lets go of its provider.
    static constexpr int64_t kFetchTimeoutMs = 60000;

    XFormulaManager();
    ~XFormulaManager() override;
    static std::shared_ptr<XFormulaManager> defaultInstance();
    // Empties the cache and resets the template (allocating a fetcher anew does this).
    void init();

    std::optional<std::string> getFormula(const std::string& key);
    // The query a key asks.
    std::string queryText(const std::string& key) const;
    void queryCallback(const std::shared_ptr<data::ZEDataProvider>& provider, int64_t updateState);
    void queryCallback(data::ZEDataProvider& provider, int64_t updateState) override;
    size_t pendingFetches() const { return pending_.size(); }
    // A fetch not answered in time lets go of its provider.
    void fetchTimedOut(const data::ZEDataProvider* id);

    std::string sqlPattern;
    std::map<std::string, std::string> formulaDictionary;
    // The engine fetches run on; the default engine unless set (tests).
    std::shared_ptr<connection::SDBQueryEngine> engine;

  private:
    struct Fetch {
        std::shared_ptr<data::ZEDataProvider> provider;
        std::shared_ptr<platform::Timer> timeout;
    };
    std::map<const data::ZEDataProvider*, Fetch> pending_;
};

}  // namespace formula
