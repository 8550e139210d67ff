#pragma once
// The market as a tree: markets, their industries, and each industry's securities with their quote
// fields. A TREE statement names the nodes it wants expanded (EXPAND, EXPAND ALL) or collapsed
// (COLLAPSE); a collapsed node's children are not sent. LOCATE names one node: its ancestors open and
// it comes back as the answer's fixed row.

#include <set>
#include <string>
#include <vector>

#include "MarketCatalog.h"
#include "MarketResult.h"

namespace zsql { struct splitter_s; }

namespace dataserver {

class MarketStore;

struct TreeRequest {
    bool expandAll = false;
    std::set<std::string> expand, collapse;  // full paths: 'key'/'key'/...
    std::string locate;                      // the same form; empty for none
};

// The tree groups and LOCATE of a statement.
TreeRequest TreeRequestOf(zsql::splitter_s* statement);

inline constexpr const char* kQuoteTreeTable = "md.quotetree";
void AppendQuoteTreeTable(std::vector<MarketTableDef>& tables);
bool IsQuoteTree(const MarketTableDef& def);

// The visible rows in tree order (fields as the table declares them) and each row's full path.
struct QuoteTreeRows {
    std::vector<std::vector<MarketValue>> rows;
    std::vector<std::vector<uint8_t>> marks;  // rise/fall marks per row and field
    std::vector<std::string> paths;
};
QuoteTreeRows BuildQuoteTree(const MarketStore& store, const TreeRequest& request);

// The same tree with the node names only (a button strip's sector chooser): ID, sectorname and the
// tree fields.
inline constexpr const char* kSectorTreeTable = "rd.sectortree";
void AppendSectorTreeTable(std::vector<MarketTableDef>& tables);
bool IsSectorTree(const MarketTableDef& def);
QuoteTreeRows BuildSectorTree(const MarketStore& store, const TreeRequest& request);

}  // namespace dataserver
