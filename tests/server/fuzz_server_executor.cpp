// Statements for the market's query executor: run once, registered, re-windowed, refreshed and removed.
//
// Input: byte 0 picks the row window (bits 0-1: none, top, a range, a reversed range); the rest is the
// statement text.
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "market/QueryExecutor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::optional<dataserver::QueryExecutor::RowWindow> window;
    switch (data[0] & 3) {
        case 1:
            window = dataserver::QueryExecutor::RowWindow{1, int64_t(data[0] >> 2)};
            break;
        case 2:
            window = dataserver::QueryExecutor::RowWindow{int64_t(data[0] >> 4) - 4, -1};
            break;
        case 3:
            window = dataserver::QueryExecutor::RowWindow{-1, int64_t(data[0] >> 2) - 30};
            break;
        default:
            break;
    }
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    dataserver::QueryExecutor executor(fuzzsupport::Market());
    executor.execute(text, window);
    dataserver::MarketResult first;
    int id = executor.add(text, std::nullopt, first);
    if (id != 0) {
        executor.setWindow(id, window);
        executor.refresh(id);
        executor.remove(id);
    }
    return 0;
}
