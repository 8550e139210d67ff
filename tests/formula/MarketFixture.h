#pragma once

// The daily K-lines of one security from the data server's market store (the imported market
// when its package is cached, else the generated one).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MarketStore.h"
#include "tests/formula/RunFixture.h"

namespace formula_test {

inline std::vector<Bar> DailyBars(std::string* source, std::string* code) {
    dataserver::MarketStore store;
    dataserver::MarketStore::Options options;  // in memory
    options.generatedStocks = 20;
    options.generatedDays = 300;
    std::string error;
    EXPECT_TRUE(store.open(options, error)) << error;
    *source = store.source();
    int index = store.find("600000.SH");
    if (index < 0) index = 0;
    *code = store.securities().at(static_cast<size_t>(index)).zelkcode;
    std::vector<Bar> bars;
    for (const dataserver::KLineBar& k : store.dayBars(index, false))
        bars.push_back({k.date, k.open, k.high, k.low, k.close, k.volume});
    return bars;
}

}  // namespace formula_test
