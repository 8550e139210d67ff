#pragma once
// A small generated market in memory, shared by the tests of one suite (it is never changed by them
// unless they make their own).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MarketStore.h"

namespace dataserver::test {

inline MarketStore::Options generatedOptions(uint64_t seed = 7) {
    MarketStore::Options o;
    o.usePackage = false;
    o.seed = seed;
    o.generatedStocks = 60;
    o.generatedDays = 120;
    return o;
}

inline std::unique_ptr<MarketStore> openGenerated(uint64_t seed = 7) {
    auto store = std::make_unique<MarketStore>();
    std::string error;
    EXPECT_TRUE(store->open(generatedOptions(seed), error)) << error;
    return store;
}

}  // namespace dataserver::test
