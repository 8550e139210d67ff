// Operation streams of a query group as the server mirrors them, answered from a script and from the
// market after each stream, with the market's pushes between.
//
// Input: records, each a flag byte (bit 0: LZ4 with its 4-byte length first; bit 1: push the market
// after it), a 2-byte little-endian length and its bytes.
#include <string>

#include "FuzzSupport.h"
#include "QueryGroupMirror.h"
#include "QueryService.h"

namespace {

dataserver::QueryService& Service() {
    static dataserver::QueryService* service = [] {
        auto* s = new dataserver::QueryService();
        s->setMarket(&fuzzsupport::Market());
        tables::AnswerTable t("t", tables::kTableRowMap,
                              {{"code", tables::kFieldText, 8}, {"px", tables::kFieldPrice, 8, true, 3}}, {});
        for (int i = 0; i < 3; ++i) t.SetText(t.AddRow(), 0, "C" + std::to_string(i));
        s->setAnswer("select code, px from t", t);
        s->setAnswer("select a from m", tables::AnswerMessage{});
        return s;
    }();
    return *service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dataserver::QueryService& service = Service();
    dataserver::QueryGroupMirror mirror;
    mirror.setMarket(service.market());
    fuzzsupport::ForEachRecord(data, size, [&](uint8_t flags, const uint8_t* payload, uint32_t length) {
        std::string error;
        mirror.Apply(payload, length, &error);
        service.answerDue(mirror, 10);
        if (flags & 2) {
            size_t cells = 0;
            service.pushMarket(mirror, &cells);
        }
    });
    return 0;
}
