/*
 * Defines the generated tables and builds their rows, and reshapes stored user tables into trees
 * and priced stock lists. AppendGeneratedTables fixes the column order; GeneratedRows picks a
 * builder by the definition's name, and the builder pushes its values by position, so the two must
 * change together. Rows are built anew at each call. The random ones restart SeededRandom from the
 * trading date or the security code, which makes the order of the draws part of the output.
 * UserTableAsTree and WatchListStocks instead take a finished MarketResult, hand a failed one back
 * untouched, and keep fields, rows, row keys and the total in step.
 */
#include "ReportTables.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "MarketStore.h"
#include "NewsPictures.h"
#include "SeededRandom.h"
#include "platform/Text.h"

namespace dataserver {

namespace {



// Tree rows carry their parent path, level, child count and expand state (3: a value row).
void appendTreeFields(std::vector<MarketField>& f) {
    // Row builders end with these four values in this order. The path is made of the quoted ids of
    // the ancestors joined by "/", and is empty for a top-level row.
    f.push_back(text("_path", 256));
    f.push_back({"_level", tables::kFieldInt32, 4, 0});
    f.push_back({"_num_children", tables::kFieldInt32, 4, 0});
    f.push_back({"_expand_state", tables::kFieldInt32, 4, 0});
}

std::vector<MarketField> treeFields(std::vector<MarketField> f) {
    appendTreeFields(f);
    return f;
}

using Row = std::vector<MarketValue>;
using Rows = std::vector<Row>;

// Splits the number by division: 20240331 gives 2024, then 202403 % 100 = 3, then 31, printed as
// "2024-03-31". The zero padding makes texts sort as dates.
std::string dateText(int32_t yyyymmdd) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
    return b;
}

// The last `count` report dates (quarter ends) up to the trading day, newest first.
std::vector<int32_t> reportDates(int32_t tradingDate, int count) {
    // Without a trading date the calculation stands in December 2024, so the newest report date
    // becomes 20240930.
    int year = tradingDate > 0 ? tradingDate / 10000 : 2024;
    int month = tradingDate > 0 ? tradingDate / 100 % 100 : 12;
    // May gives (5 - 1) / 3 = 1, so the newest date is March 31 of that year; February gives 0,
    // which the loop turns into December 31 of the year before. The last day of a quarter does not
    // count its own quarter yet.
    int quarter = (month - 1) / 3;  // the quarter before the current one has ended
    std::vector<int32_t> out;
    // Month and day as one number, so that 2024 * 10000 + 331 gives 20240331.
    static const int kEnds[] = {331, 630, 930, 1231};
    while (static_cast<int>(out.size()) < count) {
        // Has to come before the lookup: quarter 0 would index kEnds at -1.
        if (quarter == 0) {
            --year;
            quarter = 4;
        }
        out.push_back(year * 10000 + kEnds[quarter - 1]);
        --quarter;
    }
    return out;
}

// Reads just the first FIXED value. A null return comes with the reason in error, so callers can
// stop without adding one.
const Security* securityOf(const MarketStore& store, const std::vector<std::string>& fixed, std::string* error) {
    if (fixed.empty()) {
        *error = "needs a security code (FIXED 'code')";
        return nullptr;
    }
    int i = store.find(fixed[0]);
    if (i < 0) {
        *error = "unknown security " + fixed[0];
        return nullptr;
    }
    return &store.securities()[static_cast<size_t>(i)];
}

// The data store: ready ZSQL statements with a remark each, for the workbench's pickers.
Rows dataStore() {
    static const char* const kRows[][3] = {
        {"报价", "沪深报价：代码、名称、最新价与涨跌幅", "select zelkcode,name,match,changerange from md.quote"},
        {"日线", "一只证券的日线", "select * from md.quote/day fixed '600000.SH'"},
        {"分时", "一只证券的分时走势", "select * from md.quote/minute fixed '600000.SH'"},
        {"代码搜索", "按代码、拼音首字母或名称搜索证券", "select stroke,name from rd.elf/code search '600'"},
        {"排序", "按涨跌幅排序，取前十行", "select zelkcode,name,changerange from md.quote order by changerange desc"},
        {"新闻", "新闻列表", "select * from bsnews.news"},
        {"导航", "导航树", "select * from zftdata.navbar"},
    };
    Rows rows;
    // Ids follow the position in the list, so a statement put in the middle renumbers those after
    // it.
    int id = 1;
    for (const auto& r : kRows)
        rows.push_back({std::to_string(id++), std::string(r[0]), std::string(r[1]), std::string(r[2])});
    return rows;
}

Rows navBar() {
    // A leaf's PAGE is the page file it opens (a tail of the page URL); folders and the sector leaf
    // open none.
    struct Leaf {
        // Goes out as the leaf's COMMANDID too.
        const char* id;
        const char* name;
        const char* page;
    };
    struct Node {
        const char* id;
        const char* name;
        const char* command;
        const char* page;
        std::vector<Leaf> children;
    };
    static const Node kNodes[] = {
        {"quote", "行情", "", "", {{"hs", "沪深行情", "f5/quotelist.xml"},
          {"index", "指数", "f5/indexlist.xml"},
          {"futures", "期货", "f5/futureslist.xml"},
          {"sector", "板块", ""}}},
        {"mine", "自选股", "watchlist", "monitor_06/monitor_06.xml", {}},
        {"f9", "个股资料", "", "",
         {{"f9base", "公司概况", "f9/base.xml"}, {"f9finance", "财务分析", "f9/finance.xml"}, {"f9holder", "股东研究", "f9/holder.xml"}}},
        {"news", "资讯", "", "", {{"newslist", "新闻", "news/newslist.xml"}}},
    };
    Rows rows;
    for (const Node& n : kNodes) {
        // Column order: ID, NAME, COMMANDID, PAGE, then the tree fields. The "quote" folder has 4
        // children and state 1; "mine" has none and gets state 0.
        rows.push_back({std::string(n.id), std::string(n.name), std::string(n.command), std::string(n.page),
                        std::string(), int64_t{0}, static_cast<int64_t>(n.children.size()),
                        int64_t{n.children.empty() ? 0 : 1}});
        // Leaves follow their folder directly and name it through the quoted id in _path.
        for (const Leaf& c : n.children)
            rows.push_back({std::string(c.id), std::string(c.name), std::string(c.id), std::string(c.page),
                            inQuotes(n.id), int64_t{1}, int64_t{0}, int64_t{0}});
    }
    return rows;
}

// Builds the tree from the catalog itself, so a field added to one of the two tables shows up here
// without a change.
Rows fieldTree() {
    Rows rows;
    const std::pair<const char*, const char*> groups[] = {{"md.quote", "行情字段"}, {"md.quote/day", "K线字段"}};
    for (const auto& [table, caption] : groups) {
        const MarketTableDef* def = MarketCatalog::find(table);
        if (!def) continue;
        // The caption row has no field name and type 0. Its children put the table name before the
        // field name in their ID, so a field name used in both tables still yields two distinct
        // ids.
        rows.push_back({std::string(table), std::string(caption), std::string(), int64_t{0}, std::string(), int64_t{0},
                        static_cast<int64_t>(def->fields.size()), int64_t{1}});
        for (const MarketField& f : def->fields)
            rows.push_back({std::string(table) + "." + f.name, f.name, f.name,
                            int64_t{tables::FieldTypeCode(f.type)}, inQuotes(table), int64_t{1}, int64_t{0},
                            int64_t{0}});
    }
    return rows;
}

Rows hushenTree(const MarketStore& store, const std::vector<std::string>& fixed) {
    // The FIXED value, when given, becomes the path above the markets; without it the markets are
    // the top of the tree.
    const std::string root = fixed.empty() ? std::string() : inQuotes(fixed[0]);
    // The ordered map and sets drop repeated industries and sort both levels by code, so the tree
    // does not depend on the order of the securities. A market whose securities all lack an
    // industry does not appear.
    std::map<std::string, std::set<std::string>> byMarket;  // market -> industries
    for (const Security& s : store.securities())
        if (!s.industry.empty()) byMarket[s.market].insert(s.industry);
    Rows rows;
    for (const auto& [market, industries] : byMarket) {
        // A market code other than SH and SZ serves as its own name.
        const std::string name = market == "SH" ? "沪市" : market == "SZ" ? "深市" : market;
        rows.push_back({market, name, root, int64_t{0}, static_cast<int64_t>(industries.size()), int64_t{1}});
        // Industries extend the path by their market: below a root R the market SH gives the
        // quoted R, a slash and the quoted SH.
        const std::string path = root.empty() ? inQuotes(market) : root + "/" + inQuotes(market);
        for (const std::string& code : industries)
            rows.push_back({market + "." + code, store.industryName(code), path, int64_t{1}, int64_t{0}, int64_t{0}});
    }
    return rows;
}

// The items of the day at the start, then one more each simulated minute, as a feed brings them (up
// to a day's worth: the table is made afresh at every tick that reads it).
constexpr int kNewsCount = 40;
constexpr int64_t kNewsEverySeconds = 60;
constexpr int kLiveNewsMost = 24 * 60;

// At 150 simulated seconds 150 / 60 = 2 live items join the first 40, which makes 42; the most is
// 40 + 1440 = 1480. The cap is applied in 64 bits, before the cast to int. news() and newsColumn()
// both count with this, so a column does not name an item the list lacks.
int newsPublished(const MarketStore& store) {
    return kNewsCount + static_cast<int>(std::min<int64_t>(store.clockSeconds() / kNewsEverySeconds, kLiveNewsMost));
}

// Index 0 becomes "N000001". Both news tables take their ids from here, which is what ties a
// column's entries to the items.
std::string newsId(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "N%06d", i + 1);
    return b;
}

Rows news(const MarketStore& store) {
    // Made-up items carry made-up sources: no real outlet is named as the author of a generated text.
    static const char* kSites[] = {"模拟财经快讯", "示例证券日报", "演示市场观察", "样本资讯台"};
    static const char* kEvents[] = {"发布年度业绩预告", "召开股东大会", "获机构调研", "公告回购进展", "披露重大合同"};
    const auto& securities = store.securities();
    // The generator restarts from the trading date at each call and items are drawn in index
    // order. Item i therefore comes out the same however many are published, and a later tick just
    // adds items at the end. Another draw inside the loop would change the items after it.
    SeededRandom random(SeededRandom::hash("news", static_cast<uint64_t>(store.tradingDate())));
    // Trading day 09:00 on the exchange's wall clock (UTC+8), then one item every few minutes, and the
    // live ones a minute apart after them. The time travels as a zoned date-time (wall-clock
    // milliseconds, the offset in quarter hours in the top byte): a terminal shows only zoned times
    // of day, not plain UTC stamps.
    const int32_t d = store.tradingDate() > 0 ? store.tradingDate() : 20240102;
    const int64_t start = WallClockMillis(d, 90000);
    // 8 hours are 32 quarters, placed in bits 56 to 63. Milliseconds of present dates stay far
    // below 2^56, so the OR does not touch them.
    constexpr uint64_t kUtcPlus8 = uint64_t{8 * 4} << 56;
    Rows rows;
    const int published = newsPublished(store);
    for (int i = 0; i < published; ++i) {
        // The first 40 items stand at 0, 7, 14 up to 273 minutes; item 40 then follows at 39 * 7 +
        // 1 = 274 and each later one a minute on.
        const int64_t minutes = i < kNewsCount ? int64_t{i} * 7 : int64_t{kNewsCount - 1} * 7 + (i - kNewsCount + 1);
        // below(0) returns 0, which would still index an empty list, hence the test first.
        const Security* s = securities.empty() ? nullptr : &securities[random.below(securities.size())];
        std::string subject = s ? s->name : std::string("市场");
        std::string title = subject + kEvents[random.below(std::size(kEvents))];
        // The last value, the image, starts empty and is filled in below for the items that have
        // one.
        rows.push_back({newsId(i), std::string(kSites[random.below(std::size(kSites))]), title,
                        static_cast<int64_t>(static_cast<uint64_t>(start + minutes * 60 * 1000) | kUtcPlus8),
                        title + "。", MarketValue()});
        // Three items in four carry one of the server's own pictures.
        if (i % 4 != 3) rows.back().back() = int64_t{1 + i % kNewsPictureCount};
    }
    return rows;
}

Rows newsColumn(const MarketStore& store, const std::vector<std::string>& fixed) {
    Rows rows;
    // The column's id is the second FIXED value. With fewer values the answer is an empty list,
    // not an error.
    if (fixed.size() < 2) return rows;
    // Every item belongs to the column; other columns get every other item.
    const bool all = platform::asciiEqualsIgnoreCase(fixed[1], "N999031");
    // With 42 items published a column other than the full one gets indexes 0, 2, up to 40: 21
    // ids.
    const int published = newsPublished(store);
    for (int i = 0; i < published; ++i)
        if (all || i % 2 == 0) rows.push_back({newsId(i)});
    return rows;
}

// Items of the finance report and the typical size of each, relative to the security's turnover.
struct ReportItem {
    const char* code;
    const char* name;
    // Multiplied by the turnover; 0 marks an item whose size does not depend on it.
    double scale;
};
// Rows and random draws follow this order, so an item inserted in the middle changes the figures
// of those behind it.
const ReportItem kReportItems[] = {
    {"revenue", "营业收入", 40.0},  {"profit", "营业利润", 6.0},   {"netprofit", "净利润", 4.5},
    {"assets", "总资产", 300.0},    {"equity", "股东权益", 60.0}, {"eps", "每股收益", 0.0},
};

Rows financeReport(const MarketStore& store, const Security& s) {
    const int index = store.find(s.zelkcode);
    // One local list serves the size check and the reads, so they agree with each other.
    const std::vector<Quote> quotes = store.quotes();
    // A security without a quote or without turnover yet is reckoned at 1e8, which keeps its
    // report from being all zeros.
    const double amount = index >= 0 && static_cast<size_t>(index) < quotes.size() && quotes[static_cast<size_t>(index)].amount > 0
                              ? quotes[static_cast<size_t>(index)].amount
                              : 1e8;
    const std::vector<int32_t> dates = reportDates(store.tradingDate(), 8);
    // The 9 here and the 10 in topHolders start two different sequences for the same security.
    // Just the random factors come from the seed; the amounts also follow the turnover in the
    // quotes.
    SeededRandom random(SeededRandom::hash(s.zelkcode, 9));
    Rows rows;
    for (const ReportItem& item : kReportItems) {
        // An item's head row has no date and no value; its child count must equal the number of
        // date rows pushed below.
        rows.push_back({std::string(item.code), std::string(item.name), std::string(), std::string(), MarketValue(),
                        std::string(), int64_t{0}, static_cast<int64_t>(dates.size()), int64_t{1}});
        for (int32_t date : dates) {
            // Earnings per share have scale 0 and lie between 0.2 and 1.7 before the spread. This
            // branch takes one draw more than the other.
            const double base = item.scale > 0 ? amount * item.scale : 0.2 + random.uniform(0, 1.5);
            // Spreads the base by up to a fifth either way and rounds to two decimals: a turnover
            // of 1e8 at scale 4.5 and factor 1.1 gives 4.95e8.
            const double value = std::round(base * random.uniform(0.8, 1.2) * 100) / 100;
            const std::string when = dateText(date);
            // The date in the id, as in "eps@2024-03-31", keeps the key unique although the item
            // repeats for each date. The caption is the year and month, "2024-03".
            rows.push_back({std::string(item.code) + "@" + when, std::string(item.name), when, when.substr(0, 7), value,
                            inQuotes(item.code), int64_t{1}, int64_t{0}, int64_t{3}});
        }
    }
    return rows;
}

// The board: a head group naming the holder categories, then per report date a group of the holders of
// every category ("top10holder.3" is the third holder of that category).
Rows topHolders(const MarketStore& store, const Security& s) {
    // Order and number count: they set the rows, the draws and the child counts below.
    static const std::pair<const char*, const char*> kCategories[] = {{"top10holder", "十大股东"},
                                                                      {"top10float", "十大流通股东"}};
    // Generated holdings name made-up holders, never a real institution.
    static const char* kHolders[] = {"模拟投资一号基金",     "示例资产管理有限公司", "演示证券投资基金",
                                     "样本养老保险组合",     "虚构信托计划甲",       "示例指数基金乙",
                                     "模拟创业投资有限公司", "演示保险资管产品",     "样本私募基金丙",
                                     "虚构社保组合丁",       "示例控股集团有限公司", "模拟合伙企业戊"};
    const std::vector<int32_t> dates = reportDates(store.tradingDate(), 4);
    SeededRandom random(SeededRandom::hash(s.zelkcode, 10));
    Rows rows;
    // The parameters stand in the column order of bsf9.top10holders, ending with the four tree
    // fields; an empty {} leaves a cell without a value.
    auto row = [&](std::string id, std::string value, std::string dataValue, std::string dataId, MarketValue holder,
                   MarketValue shares, MarketValue ratio, std::string path, int64_t level, int64_t children, int64_t state) {
        rows.push_back({std::move(id), std::move(value), std::move(dataValue), std::move(dataId), std::move(holder),
                        std::move(shares), std::move(ratio), std::move(path), level, children, state});
    };
    row("categories", "股东类别", "", "", {}, {}, {}, "", 0, static_cast<int64_t>(std::size(kCategories)), 1);
    for (const auto& [id, caption] : kCategories)
        row(std::string("categories.") + id, caption, id, "", {}, {}, {}, "'categories'", 1, 0, 2);
    for (int32_t date : dates) {
        const std::string when = dateText(date);
        // Twice ten holders make 20 children, the number of rows the two inner loops push for this
        // date.
        row(when, when, "", "", {}, {}, {}, "", 0, static_cast<int64_t>(std::size(kCategories) * 10), 1);
        for (const auto& [category, caption] : kCategories) {
            double ratio = random.uniform(8, 20);
            for (int n = 1; n <= 10; ++n) {
                // Names are drawn independently, so one may appear more than once in the same ten.
                const std::string holder = kHolders[random.below(std::size(kHolders))];
                // Each rank takes 55 to 95 percent of the one above, so the list never rises: 10
                // with factor 0.8 gives 8.00.
                ratio = std::round(ratio * random.uniform(0.55, 0.95) * 100) / 100;
                // Derived from the rounded ratio so the two columns agree: 8.00 gives 80,000,000
                // shares.
                const double shares = std::round(ratio * 1e7);
                const std::string dataId = std::string(category) + "." + std::to_string(n);
                // The category and rank repeat on each date, so the row id puts the date in front:
                // "2024-03-31/top10holder.3".
                row(when + "/" + dataId, "", "", dataId, holder, shares, ratio, inQuotes(when), 1, 0, 2);
            }
        }
    }
    return rows;
}

}  // namespace

// The names are compared letter for letter in GeneratedRows, the "..." patterns included, so a
// table renamed or added here needs the same change there.
void AppendGeneratedTables(std::vector<MarketTableDef>& t) {
    const MarketTableKind g = MarketTableKind::Generated;
    t.push_back({g, "zftdata.navbar", treeFields({text("ID", 32, kTreeKeyRole), text("NAME", 64), text("COMMANDID", 32), text("PAGE", 128)})});
    t.push_back({g, "zftdata.fieldinfo",
                 treeFields({text("ID", 64, kTreeKeyRole), text("NAME", 64), text("FIELD", 64),
                             {"TYPE", tables::kFieldInt32, 4, 0}})});
    t.push_back({g, "bsf9.hushen_tree/...", treeFields({text("ID", 32, kTreeKeyRole), text("NAME", 64)})});
    t.push_back({g,
                 "bsnews.news",
                 {text("id", 16, kKeyRole),
                  text("sitename", 32),
                  text("title", 128),
                  {"date", tables::kFieldLtcMillisecond, 8, 0},
                  text("newsnap", 256),
                  {"image", tables::kFieldDictIndex, 8, 0}}});
    t.back().live = true;  // a feed: new items as the simulator moves
    t.push_back({g, "bsnews.custom_news/.../content", {text("id", 16, kKeyRole)}});
    // Its ids grow with the same clock as the news list, so it is marked live as well.
    t.back().live = true;
    t.push_back({g, "ds.datastore", {text("id", 16, kKeyRole), text("name", 64), text("remark", 256), text("sql", 512)}});
    // The same column is the row key and the tree key, so its values must be unique over the whole
    // table, head rows included.
    t.push_back({g, "bsf9.finance_report",
                 treeFields({text("itemcode", 48, kKeyRole | kTreeKeyRole), text("itemname", 64), text("rptdate", 16),
                             text("rptcaption", 16), real("value")})});
    t.push_back({g, "bsf9.top10holders",
                 treeFields({text("id", 48, kKeyRole | kTreeKeyRole), text("value_s", 64), text("data_value_s", 64),
                             text("data_id", 32), text("data_name_s", 96), real("data_value_f"), real("data_ratio_f")})});
}

std::vector<std::vector<MarketValue>> GeneratedRows(const MarketStore& store, const MarketTableDef& def,
                                                    const std::vector<std::string>& fixed, std::string* error) {
    // The definition's name is the pattern, such as "bsf9.hushen_tree/...", not the path a client
    // asked for; what varies arrives in fixed.
    const std::string& n = def.name;
    if (n == "zftdata.navbar") return navBar();
    if (n == "ds.datastore") return dataStore();
    if (n == "zftdata.fieldinfo") return fieldTree();
    if (n == "bsf9.hushen_tree/...") return hushenTree(store, fixed);
    if (n == "bsnews.news") return news(store);
    if (n == "bsnews.custom_news/.../content") return newsColumn(store, fixed);
    // From here on a table needs a security, so the lookup stands after those that do not. An
    // unknown table name passes through it too and reports a missing or unknown code first.
    const Security* s = securityOf(store, fixed, error);
    if (!s) return {};
    if (n == "bsf9.finance_report") return financeReport(store, *s);
    if (n == "bsf9.top10holders") return topHolders(store, *s);
    *error = "no rows for " + n;
    return {};
}

MarketResult UserTableAsTree(MarketResult rows, std::string_view table, const std::vector<std::string>& fixed) {
    if (!rows.ok) return rows;
    std::string path;
    // FIXED values a and b give the two quoted values joined by a slash; without values the path
    // stays empty and the rows are top-level.
    for (const std::string& v : fixed) path += (path.empty() ? std::string() : std::string("/")) + inQuotes(v);
    const bool sectors = platform::asciiEqualsIgnoreCase(table, "userdb.user/watchlist/watchlist");
    // Each missing column goes in at the front, so with both missing ID ends up before NAME. The
    // rows get an empty cell at the same place to stay aligned.
    for (const char* name : {"NAME", "ID"}) {
        if (!sectors || rows.fieldIndex(name) >= 0) continue;
        rows.fields.insert(rows.fields.begin(), MarketField{name, tables::kFieldText, 64, 0});
        for (auto& r : rows.rows) r.insert(r.begin(), MarketValue());
    }
    for (MarketField& f : rows.fields) {
        if (platform::asciiEqualsIgnoreCase(f.name, "ID")) f.type |= kTreeKeyRole;
        // Wide enough for the main sector's id and name.
        if (sectors && (platform::asciiEqualsIgnoreCase(f.name, "ID") || platform::asciiEqualsIgnoreCase(f.name, "NAME")))
            f.width = std::max(f.width, 64);
    }
    // The number of columns before the tree fields, and so the index of _path. With two columns
    // the path is cell 2 and level, child count and state are cells 3 to 5.
    const size_t width = rows.fields.size();
    appendTreeFields(rows.fields);
    for (auto& r : rows.rows) {
        // A row shorter than the field list is padded first; otherwise its tree values would land
        // in the wrong columns.
        r.resize(width);
        r.insert(r.end(), {path, int64_t{0}, int64_t{0}, int64_t{0}});
    }
    if (sectors) {
        // The main sector every user has, first.
        Row main(rows.fields.size());
        // Both lookups succeed, as the loop above added whichever column was missing.
        main[static_cast<size_t>(rows.fieldIndex("ID"))] = std::string("defaultmywatchlist");
        main[static_cast<size_t>(rows.fieldIndex("NAME"))] = std::string("我的自选股");
        main[width] = path;
        main[width + 1] = main[width + 2] = main[width + 3] = int64_t{0};
        rows.rows.insert(rows.rows.begin(), std::move(main));
        // The key goes to the front like the row, or the existing keys would each point one row
        // too early.
        rows.rowKeys.insert(rows.rowKeys.begin(), "defaultmywatchlist");
    }
    while (rows.rowKeys.size() < rows.rows.size()) rows.rowKeys.push_back(std::to_string(rows.rowKeys.size()));
    rows.totalRows = static_cast<int64_t>(rows.rows.size());
    return rows;
}

bool IsWatchListStocks(std::string_view table) {
    constexpr std::string_view head = "userdb.user/watchlist", tail = "/stocks";
    // The length test keeps both substr calls in range and stops head and tail from overlapping.
    // The shortest match is "userdb.user/watchlist/stocks", 28 characters; case does not matter.
    return table.size() >= head.size() + tail.size() &&
           platform::asciiEqualsIgnoreCase(table.substr(0, head.size()), head) &&
           platform::asciiEqualsIgnoreCase(table.substr(table.size() - tail.size()), tail);
}

MarketResult WatchListStocks(MarketResult rows, const MarketStore& store) {
    if (!rows.ok) return rows;
    // Finds or appends a column and returns its index. A column already there takes the wanted
    // definition, so type and key role hold whatever was stored. An index stays valid when a later
    // call grows the field list, unlike a reference.
    auto column = [&](const MarketField& wanted) {
        int at = rows.fieldIndex(wanted.name);
        if (at >= 0) {
            rows.fields[static_cast<size_t>(at)] = wanted;
            return static_cast<size_t>(at);
        }
        rows.fields.push_back(wanted);
        return rows.fields.size() - 1;
    };
    const size_t code = column(text("zelkcode", 32, kKeyRole));
    const size_t name = column(text("name", 64));
    const size_t match = column({"match", tables::kFieldPrice, 8, 3});
    const size_t ratio = column(real("changerange"));
    for (Row& r : rows.rows) {
        // Done after all four columns are settled, so the indexes below exist even in rows stored
        // with fewer values.
        r.resize(rows.fields.size());
        const std::string* zelkcode = std::get_if<std::string>(&r[code]);
        const int i = zelkcode ? store.find(*zelkcode) : -1;
        if (i < 0) {
            // An unknown code, or a cell that is not text, keeps its row and place in the list;
            // name, price and ratio are emptied so no stored value passes for a current one.
            r[name] = r[match] = r[ratio] = MarketValue();
            continue;
        }
        // Price and previous close come from one copy of the quote.
        const Quote q = store.quote(static_cast<size_t>(i));
        r[name] = store.securities()[static_cast<size_t>(i)].name;
        r[match] = q.match;  // price cells scale it themselves
        // In percent: 10.5 against a previous close of 10 gives 5. Without a previous close the
        // ratio is 0 instead of a division by zero.
        r[ratio] = q.preclose > 0 ? (q.match - q.preclose) / q.preclose * 100 : 0.0;
    }
    while (rows.rowKeys.size() < rows.rows.size()) rows.rowKeys.push_back(std::to_string(rows.rowKeys.size()));
    rows.totalRows = static_cast<int64_t>(rows.rows.size());
    return rows;
}

}  // namespace dataserver
