#pragma once
// The tables the market query service answers, by the names the terminal's queries use, with their
// fields: the live quote table (also under dd.quote and mix.quote), the daily and one-minute K-lines,
// the code search, the session database and the security, industry and sector look-ups.

#include <string>
#include <string_view>
#include <vector>

#include "MarketResult.h"

namespace dataserver {

enum class MarketTableKind {
    Quote,
    Day,
    Minute,
    CodeSearch,
    Sessions,
    SessionInfo,
    ServerNode,
    UserInfo,
    SecurityBasic,
    IndustryOf,
    SectorMembers,
    Generated,  // ReportTables: trees, news, F9 reports
};

struct MarketTableDef {
    MarketTableKind kind;
    std::string name;  // lower case: "md.quote/day"
    std::vector<MarketField> fields;
    bool live = false;  // moves with the simulator

    // Field index by name, letter case ignored; "date" also finds "_date". -1 when absent.
    int field(std::string_view name) const;
};

class MarketCatalog {
  public:
    // By full lower-case name ("sessiondb.session/sessioninfo"); null when the service has no such table.
    static const MarketTableDef* find(std::string_view name);
    static const std::vector<MarketTableDef>& tables();
};

}  // namespace dataserver
