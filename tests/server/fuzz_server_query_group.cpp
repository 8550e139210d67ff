// Operation streams of a query group as the server mirrors them, answered from a script and from the
// market after each stream, with the market's pushes between.
//
// Input: records, each a flag byte (bit 0: LZ4 with its 4-byte length first; bit 1: push the market
// after it), a 2-byte little-endian length and its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QueryGroupMirror.h"
#include "QueryService.h"
#include "market/MarketStore.h"
#include "market/UserTables.h"
#include "tables/TableCodec.h"

namespace {

dataserver::QueryService& Service() {
    static dataserver::QueryService* service = [] {
        dataserver::MarketStore::Options o;
        o.usePackage = false;
        o.generatedStocks = 40;
        o.generatedDays = 60;
        auto* store = new dataserver::MarketStore();
        auto* users = new dataserver::UserTables();
        std::string error;
        if (!store->open(o, error) || !users->open("", error)) abort();
        store->setUserTables(users);
        auto* s = new dataserver::QueryService();
        s->setMarket(store);
        AnswerTable t("t", kTableRowMap, {{"code", kFieldText, 8}, {"px", kFieldPrice, 8, true, 3}}, {});
        for (int i = 0; i < 3; ++i) t.SetText(t.AddRow(), 0, "C" + std::to_string(i));
        s->setAnswer("select code, px from t", t);
        s->setAnswer("select a from m", AnswerMessage{});
        return s;
    }();
    return *service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dataserver::QueryService& service = Service();
    dataserver::QueryGroupMirror mirror;
    mirror.setMarket(service.market());
    size_t p = 0;
    while (p + 3 <= size) {
        uint8_t flags = data[p];
        size_t n = data[p + 1] | data[p + 2] << 8;
        p += 3;
        if (n > size - p) n = size - p;
        std::vector<uint8_t> record(data + p, data + p + n);  // exact size, so overreads are caught
        p += n;
        const uint8_t* payload = record.data();
        uint32_t length = static_cast<uint32_t>(record.size());
        std::unique_ptr<uint8_t, decltype(&free)> inflated(nullptr, &free);
        if (flags & 1) {
            inflated.reset(DecompressDataLz4(payload, length, &length));
            if (!inflated) continue;
            payload = inflated.get();
        }
        std::string error;
        mirror.Apply(payload, length, &error);
        service.answerDue(mirror, 10);
        if (flags & 2) {
            size_t cells = 0;
            service.pushMarket(mirror, &cells);
        }
    }
    return 0;
}
