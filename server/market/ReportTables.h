#pragma once
// The tables the terminal's shared templates, F9 reports and news bar read besides quotes: tree tables
// (navigation bar, quote field tree, market and industry tree), the news list, the F9 finance report
// tree and the top-ten-holders board. They are made from the market store; what the store does not
// hold (news texts, report figures, holders) is generated, seeded by the security, so every run and
// every client sees the same values.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MarketCatalog.h"
#include "MarketResult.h"

namespace dataserver {

class MarketStore;

// Adds the generated tables to the catalog (kind Generated).
void AppendGeneratedTables(std::vector<MarketTableDef>& tables);
// The rows of a generated table in its field order; an error text when the table needs keys it was
// not given.
std::vector<std::vector<MarketValue>> GeneratedRows(const MarketStore& store, const MarketTableDef& def,
                                                    const std::vector<std::string>& fixed, std::string* error);
// A user table answered as a tree: every stored row a root node below the FIXED path. A watch-list
// sector table starts with the user's main sector.
MarketResult UserTableAsTree(MarketResult rows, std::string_view table, const std::vector<std::string>& fixed);
// Whether the user table holds the securities of a watch-list sector ("userdb.user/watchlist/.../stocks").
bool IsWatchListStocks(std::string_view table);
// A sector's securities in the user's order: always a "zelkcode" field (an empty sector too, so that a
// first code can be added to it), with each code's name, last price and change ratio from the store.
MarketResult WatchListStocks(MarketResult rows, const MarketStore& store);

}  // namespace dataserver
