// What the server's fuzz targets share: inputs cut into records, and a small generated market.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "market/MarketStore.h"
#include "market/UserTables.h"
#include "tables/TableCodec.h"

namespace fuzzsupport {

// Records of a flag byte, a 2-byte little-endian length and that many bytes (cut short at the end of
// the input). Each goes to fn(flags, bytes, length) in a buffer of its exact size, so that overreads
// are caught; with flag bit 0 it is LZ4 (its 4-byte length first) and goes on inflated, or not at all.
template <typename Fn>
void ForEachRecord(const uint8_t* data, size_t size, Fn fn) {
    size_t p = 0;
    while (p + 3 <= size) {
        uint8_t flags = data[p];
        size_t n = data[p + 1] | data[p + 2] << 8;
        p += 3;
        if (n > size - p) n = size - p;
        std::vector<uint8_t> record(data + p, data + p + n);
        p += n;
        const uint8_t* bytes = record.data();
        uint32_t length = static_cast<uint32_t>(record.size());
        std::unique_ptr<uint8_t, decltype(&free)> inflated(nullptr, &free);
        if (flags & 1) {
            inflated.reset(tables::DecompressDataLz4(bytes, length, &length));
            if (!inflated) continue;
            bytes = inflated.get();
        }
        fn(flags, bytes, length);
    }
}

// A generated market of 40 stocks with the users' tables and one session, made once.
inline dataserver::MarketStore& Market() {
    static dataserver::MarketStore* store = [] {
        dataserver::MarketStore::Options o;
        o.usePackage = false;
        o.generatedStocks = 40;
        o.generatedDays = 60;
        auto* s = new dataserver::MarketStore();
        auto* users = new dataserver::UserTables();
        std::string error;
        if (!s->open(o, error) || !users->open("", error)) abort();
        s->setUserTables(users);
        dataserver::MarketStore::SessionRow row;
        row.sessionId = "g0123456789abcdef0123456789abcde";
        row.userId = 7;
        row.loginName = "demo";
        row.retCode = "0";
        s->addSession(row, error);
        return s;
    }();
    return *store;
}

}  // namespace fuzzsupport
