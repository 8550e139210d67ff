/*
 * Holds the list of tables a market query can name, and looks up tables and fields in it by name.
 * Small helpers each describe one kind of field, the field lists and makeTables() put them
 * together, and three Append calls add the tables defined elsewhere. The list is built on first
 * use and only read after that, so the pointers that find() gives out stay good until the program
 * exits. A field is known by its position, which ties the order of each list to the indices
 * field() returns.
 */
#include "MarketCatalog.h"

#include "MinuteThumbnail.h"
#include "QuoteTree.h"
#include "ReportTables.h"
#include "platform/Text.h"

namespace dataserver {

namespace {

// The width is 32 unless the caller gives another, as the code search does with 64 for STROKE.
MarketField code(const char* name, int width = 32) {
    return {name, tables::kFieldCCode, width, 0};
}
MarketField price(const char* name) {
    return {name, tables::kFieldPrice, 8, 3};
}
// A value coloured by its rise or fall against the previous close.
MarketField riseFall(MarketField f) {
    // The field comes in by value, so any helper's result can be wrapped: riseFall(price("open"))
    // keeps name, type and width and changes the display alone.
    f.display = kFieldRiseFall;
    return f;
}
MarketField int64(const char* name) {
    return {name, tables::kFieldInt64, 8, 0};
}
MarketField int32(const char* name) {
    return {name, tables::kFieldInt32, 4, 0};
}
MarketField date(const char* name) {
    return {name, tables::kFieldDate, 4, 0};
}
// A bar's date and time as one time value (milliseconds of the market's wall clock), so a chart's
// x axis over "time" is a time axis: day bars at day resolution, minute bars at minute resolution.
MarketField barTime(bool minute) {
    // Both kinds are 8 bytes wide; the type alone tells day from minute resolution.
    return {"time", minute ? tables::kFieldLtcMinute : tables::kFieldLtcDay, 8, 0};
}
// The day's minute closes as prices (8 bytes each), one slot per trading minute.
MarketField thumbnail(const char* name) {
    // The last value packs two things: the type of a slot in the low bits and its size, 8 bytes,
    // from bit 16 up.
    return {name, tables::kFieldThumbnail, ThumbnailFieldWidth(), 0, tables::kFieldPrice | (8 << 16)};
}

// A field inserted in the middle shifts the index of those after it: zelkcode is 0, _date 8 and
// preclose 10. preclose has no rise or fall colour, being the price the others are measured
// against. "time" is a plain 32-bit number here, unlike the time value of the bar tables.
std::vector<MarketField> quoteFields() {
    return {code("zelkcode"),
            text("code", 16),
            text("name", 64),
            text("pinyin", 16),
            text("market", 8),
            text("type", 8),
            text("industrycode", 16),
            text("industryname", 64),
            date("_date"),
            int32("time"),
            price("preclose"),
            riseFall(price("open")),
            riseFall(price("high")),
            riseFall(price("low")),
            riseFall(price("match")),
            riseFall(price("change")),
            riseFall(real("changerange")),
            real("amplitude"),
            int64("volume"),
            real("turnover"),
            real("amount"),
            riseFall(price("avgprice")),
            int64("matchitems"),
            riseFall(price("buyprice1")),
            int64("buyvolume1"),
            riseFall(price("sellprice1")),
            int64("sellvolume1"),
            price("preminute_t"),
            thumbnail("thumbnail"),
            int64("curvolume"),
            riseFall(real("speed")),
            real("turnoverrate"),
            real("pe")};
}

std::vector<MarketField> barFields(bool minute) {
    std::vector<MarketField> f = {code("zelkcode"),  text("name", 64),   date("_date"),       barTime(minute),
                                  price("preclose"), price("open"),      price("high"),       price("low"),
                                  price("match"),    price("change"),    real("changerange"), int64("volume"),
                                  real("turnover"),  int64("matchitems")};
    // Added at the end, so that the 14 fields before it (0 to 13) have the same indices in day and
    // minute bars; avgprice is 14.
    if (minute) f.push_back(price("avgprice"));
    return f;
}

std::vector<MarketTableDef> makeTables() {
    std::vector<MarketTableDef> t;
    // Three names for one kind of table: each gets its own definition with equal fields, so code
    // that goes by the kind treats them alike.
    for (const char* name : {"md.quote", "dd.quote", "mix.quote"})
        t.push_back({MarketTableKind::Quote, name, quoteFields(), true});
    t.push_back({MarketTableKind::Day, "md.quote/day", barFields(false), true});
    t.push_back({MarketTableKind::Minute, "md.quote/minute", barFields(true), true});
    t.push_back({MarketTableKind::CodeSearch,
                 "rd.elf/code",
                 {code("STROKE", 64),
                  text("NAME", 64),
                  {"KEY", tables::kFieldUInt32, 4, 0},
                  text("CODETYPEDES", 32),
                  text("DATA", 256),
                  {"TYPE", tables::kFieldInt16, 2, 0}},
                 false});
    t.push_back({MarketTableKind::Sessions,
                 "sessiondb.session",
                 {text("SessionID", 64), int64("UserID"), text("LoginName", 64)},
                 false});
    t.push_back({MarketTableKind::SessionInfo,
                 "sessiondb.session/sessioninfo",
                 {text("SessionID", 64), text("RetCode", 16), text("ServerTime", 32),
                  text("LocalUpgradeServer", 128), text("RemoteUpgradeServer", 128), int64("UserID")},
                 false});
    t.push_back({MarketTableKind::ServerNode,
                 "sessiondb.session/servernode",
                 {text("ServerName", 64), text("Address", 128), text("Port", 16)},
                 false});
    t.push_back({MarketTableKind::UserInfo,
                 "sessiondb.session/userinfo",
                 {text("LoginName", 64), int64("UserID"), text("SessionID", 64)},
                 false});
    t.push_back({MarketTableKind::SecurityBasic,
                 "stdcfgiv.secbasicsimple",
                 {code("zelkcode"), text("code", 16), text("name", 64), text("market", 8),
                  text("zelktype", 16), text("pinyin", 16), text("industrycode", 16)},
                 false});
    t.push_back({MarketTableKind::IndustryOf,
                 "zftdata.compositiontosysgrp",
                 {code("zelkcode"), text("thematiccode", 16), text("thematicname", 64)},
                 false});
    // The dots are part of the name: find() compares it as a whole and puts no sector in their
    // place.
    t.push_back({MarketTableKind::SectorMembers,
                 "stdcfgiv.sysgrpinfo/.../composition",
                 {text("sectorid", 16), text("sectorname", 64), text("rootsectorid", 16), code("zelkcode"),
                  text("name", 64)},
                 false});
    // find() returns the first match, so an appended table whose name is already listed above
    // would never be reached.
    AppendGeneratedTables(t);
    AppendQuoteTreeTable(t);
    AppendSectorTreeTable(t);
    return t;
}

}  // namespace

// The first pass goes over all fields before an underscore is tried, so an exact name wins
// wherever it stands. In the quote table "date" matches nothing at first, then finds "_date" at 8.
// An empty name, or one that already starts with an underscore, gets no second pass.
int MarketTableDef::field(std::string_view name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (platform::asciiEqualsIgnoreCase(fields[i].name, name)) return static_cast<int>(i);
    if (!name.empty() && name[0] != '_') {
        std::string underscored = "_" + std::string(name);
        for (size_t i = 0; i < fields.size(); ++i)
            if (platform::asciiEqualsIgnoreCase(fields[i].name, underscored)) return static_cast<int>(i);
    }
    return -1;
}

const std::vector<MarketTableDef>& MarketCatalog::tables() {
    // A function's static is initialised once, even when several threads make the first call
    // together.
    static const std::vector<MarketTableDef> kTables = makeTables();
    return kTables;
}

const MarketTableDef* MarketCatalog::find(std::string_view name) {
    // The pointer leads into the static list, so the caller must not free it.
    for (const MarketTableDef& t : tables())
        if (platform::asciiEqualsIgnoreCase(t.name, name)) return &t;
    return nullptr;
}

}  // namespace dataserver
