/*
 * Turns a folder of charting scripts into securities, last quotes and bars in one pass. The
 * security list comes first and decides success; the last-day snapshot and the K-line folders only
 * add to it, so their absence is no error. Codes from all sources go through normalizeCode(),
 * which makes them usable as common keys for names, quotes and histories. Bad rows are dropped one
 * at a time instead of failing the import. Securities keep the list's order, followed by codes
 * known from histories alone.
 */
#include "MarketImporter.h"

#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>

#include "PinyinInitials.h"
#include "nlohmann/json.hpp"
#include "platform/Text.h"

namespace dataserver {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool readFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// A file that can't be opened and a script that doesn't parse both come back discarded, so callers
// need one test for either.
json readScript(const fs::path& path) {
    std::string text;
    if (!readFile(path, text)) return json(json::value_t::discarded);
    return MarketImporter::cutJson(text);
}

double number(const json& v) {
    return v.is_number() ? v.get<double>() : 0.0;
}

// A downloaded number as a whole T, or nothing when T cannot hold it (the cast would be undefined).
template <typename T>
std::optional<T> wholeNumber(double v) {
    // The lowest value is a negative power of two and exact as a double, while the highest int64_t
    // is not. Hence the upper bound is -lowest, exclusive: for int32_t, v must be below
    // 2147483648. NaN fails the comparison and is refused too.
    constexpr double lowest = static_cast<double>(std::numeric_limits<T>::min());
    if (!(v >= lowest && v < -lowest)) return std::nullopt;
    return static_cast<T>(v);
}

// The K-line files of one folder by code, preferring the plain JSON file over the script.
std::map<std::string, fs::path> klineFiles(const fs::path& folder, std::string_view suffix) {
    std::map<std::string, fs::path> out;
    std::error_code ec;
    // With the error code given, a folder that is missing or can't be read yields no entries
    // instead of throwing, and the map stays empty.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        std::string lower = platform::asciiLowercase(name);
        bool isJson = lower.size() > 5 && lower.ends_with(".json");
        bool isScript = lower.ends_with(".js") && !lower.ends_with(".export.js");
        if (!isJson && !isScript) continue;
        // "600000.sh.day.kline.json" loses ".json" here and the suffix ".day.kline" below, which
        // leaves "600000.sh" and so the key "600000.SH".
        std::string stem = lower.substr(0, lower.size() - (isJson ? 5 : 3));
        if (!stem.ends_with(suffix)) continue;
        std::string code = MarketImporter::normalizeCode(stem.substr(0, stem.size() - suffix.size()));
        if (code.empty()) continue;
        auto it = out.find(code);
        // Directory order is unspecified: a JSON file replaces whatever was found before it, a
        // script only fills a gap.
        if (it == out.end() || isJson) out[code] = entry.path();
    }
    return out;
}

}  // namespace

json MarketImporter::cutJson(std::string_view script) {
    // For "var a = [1, 2];" the cut is "[1, 2]". A closing bracket before the first opening one
    // counts as no JSON.
    size_t begin = script.find_first_of("[{");
    size_t end = script.find_last_of("]}");
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin)
        return json(json::value_t::discarded);
    // The last argument turns exceptions off: a syntax error gives a discarded value.
    return json::parse(script.substr(begin, end - begin + 1), nullptr, false);
}

std::string MarketImporter::normalizeCode(std::string_view code) {
    size_t dot = code.find('.');
    // Both sides of the dot must have text, so "600000", ".sh" and "600000." all give an empty
    // code.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= code.size()) return {};
    std::string market = platform::asciiUppercase(code.substr(dot + 1));
    // Whatever follows a second dot is dropped: "600000.sh.x" becomes "600000.SH". With two dots
    // in a row nothing is left of the market, and the code is refused.
    size_t second = market.find('.');
    if (second != std::string::npos) market.resize(second);
    if (market.empty()) return {};
    return platform::asciiUppercase(code.substr(0, dot)) + "." + market;
}

std::vector<KLineBar> MarketImporter::bars(const json& document, bool withTime) {
    std::vector<KLineBar> out;
    const json* rows = nullptr;
    if (document.is_object() && document.contains("data") && document["data"].is_array())
        rows = &document["data"];
    else if (document.is_array())
        rows = &document;
    if (!rows) return out;
    out.reserve(rows->size());
    for (const json& row : *rows) {
        // The amount's place must exist even where it holds no number, because row[7] is read
        // below.
        if (!row.is_array() || row.size() < 8 || !row[0].is_number()) continue;
        bool numbers = true;
        for (size_t i = 0; i < 7; ++i) numbers = numbers && row[i].is_number();  // futures lack amounts
        if (!numbers) continue;
        std::optional<int32_t> date = wholeNumber<int32_t>(row[0].get<double>());
        std::optional<int64_t> volume = wholeNumber<int64_t>(number(row[6]));
        // The range keeps the date at eight digits. A volume too large for its type drops the
        // whole row, as a bad date does.
        if (!date || *date < 19000101 || *date > 99991231 || !volume) continue;
        KLineBar bar;
        bar.date = *date;
        bar.preclose = number(row[1]);
        bar.open = number(row[2]);
        bar.high = number(row[3]);
        bar.low = number(row[4]);
        bar.close = number(row[5]);
        bar.volume = *volume;
        bar.amount = number(row[7]);
        if (withTime) {
            // Without its minute a row can't be placed in the session, so it is skipped here
            // although daily reading would accept it.
            if (row.size() < 9 || !row[8].is_number()) continue;
            // hhmm: anything else would overflow as hhmm00.
            std::optional<int32_t> hhmm = wholeNumber<int32_t>(row[8].get<double>());
            if (!hhmm || *hhmm < 0 || *hhmm >= 2400) continue;
            // 931 becomes 93100, the hhmmss form in which the store compares bar times.
            bar.time = *hhmm * 100;
        }
        out.push_back(bar);
    }
    return out;
}

// Both failures return before `out` is touched. The steps depend on their order: names and
// initials from the list, then the snapshot that may rename them, then the securities, and last
// the histories without one.
bool MarketImporter::read(const fs::path& folder, MarketSnapshot& out, std::string& error) {
    json list = readScript(folder / "symbollist_shsz.js");
    if (list.is_discarded() || !list.is_array() || list.empty()) {
        error = "no security list in " + folder.string();
        return false;
    }
    PinyinInitials pinyin;
    struct Row {
        std::string code, name, type, initials;
    };
    std::vector<Row> rows;
    for (const json& item : list) {
        if (!item.is_array() || item.size() < 3 || !item[0].is_string() || !item[1].is_string()) continue;
        Row r;
        r.code = normalizeCode(item[0].get<std::string>());
        r.name = item[1].get<std::string>();
        r.type = item[2].is_string() ? item[2].get<std::string>() : "EQA";
        if (item.size() > 3 && item[3].is_string())
            r.initials = platform::asciiUppercase(item[3].get<std::string>());
        if (r.code.empty() || r.name.empty() || !platform::isValidUtf8(r.name)) continue;
        // All rows teach their initials before any name is spelt below, so a renamed security can
        // profit from rows further down the list.
        if (!r.initials.empty()) pinyin.learn(r.name, r.initials);
        rows.push_back(std::move(r));
    }
    if (rows.empty()) {
        error = "the security list in " + folder.string() + " has no usable rows";
        return false;
    }

    // The last-day snapshot: newer names, and the real last closes.
    std::map<std::string, std::string> snapshotNames;
    json snap = readScript(folder / "shsz_stock_data.js");
    if (snap.is_object() && snap.contains("symbol") && snap["symbol"].is_array()) {
        const json& symbols = snap["symbol"];
        // The snapshot is stored by column: entry i of each array belongs to symbol i. A missing
        // or short column reads as 0.
        auto column = [&](const char* key, size_t i) {
            return snap.contains(key) && snap[key].is_array() && i < snap[key].size() ? number(snap[key][i])
                                                                                      : 0.0;
        };
        for (size_t i = 0; i < symbols.size(); ++i) {
            if (!symbols[i].is_string()) continue;
            std::string code = normalizeCode(symbols[i].get<std::string>());
            if (code.empty()) continue;
            Quote q;
            q.preclose = column("yclose", i);
            q.open = column("open", i);
            q.high = column("high", i);
            q.low = column("low", i);
            q.match = column("close", i);
            // Unlike in bars(), a volume that doesn't fit counts as 0, and the prices are still
            // used.
            q.volume = wholeNumber<int64_t>(column("vol", i)).value_or(0);
            q.amount = column("amount", i);
            // Without a last price the entry is no use as a last close, and its name is ignored
            // with it.
            if (q.match <= 0) continue;
            out.lastQuotes[code] = q;
            if (snap.contains("name") && snap["name"].is_array() && i < snap["name"].size() &&
                snap["name"][i].is_string())
                snapshotNames[code] = snap["name"][i].get<std::string>();
        }
    }

    std::set<std::string> seen;
    for (const Row& r : rows) {
        // The first row of a code wins; later duplicates are dropped.
        if (!seen.insert(r.code).second) continue;
        Security s;
        s.zelkcode = r.code;
        size_t dot = r.code.find('.');
        s.code = r.code.substr(0, dot);
        s.market = r.code.substr(dot + 1);
        s.name = r.name;
        auto named = snapshotNames.find(r.code);
        if (named != snapshotNames.end() && !named->second.empty() && platform::isValidUtf8(named->second))
            s.name = named->second;
        // The list's initials spell the list's name. Once the snapshot has given another name,
        // they are worked out anew from that one.
        s.pinyin = (s.name == r.name && !r.initials.empty()) ? r.initials : pinyin.initials(s.name);
        s.typeText = r.type;
        out.securities.push_back(std::move(s));
    }

    for (const auto& [code, path] : klineFiles(folder / "DayKLine", ".day.kline")) {
        // A script that failed to load is discarded, which is neither object nor array, so bars()
        // returns nothing and the code gets no entry.
        std::vector<KLineBar> b = bars(readScript(path), false);
        if (!b.empty()) out.dayBars[code] = std::move(b);
    }
    for (const auto& [code, path] : klineFiles(folder / "M1KLine", ".minute.kline")) {
        std::vector<KLineBar> b = bars(readScript(path), true);
        if (!b.empty()) out.minuteBars[code] = std::move(b);
    }
    // Histories of codes the list lacks (the futures) become securities of their own.
    for (const auto* series : {&out.dayBars, &out.minuteBars}) {
        for (const auto& [code, b] : *series) {
            // `seen` still holds the list's codes, and a code with both daily and minute bars is
            // added once.
            if (!seen.insert(code).second) continue;
            Security s;
            s.zelkcode = code;
            size_t dot = code.find('.');
            s.code = code.substr(0, dot);
            s.market = code.substr(dot + 1);
            s.name = s.code;
            s.pinyin = s.code;
            s.typeText = s.market == "SH" || s.market == "SZ" ? "EQA" : "FUT";
            out.securities.push_back(std::move(s));
        }
    }
    out.source = "hqchart";
    return true;
}

}  // namespace dataserver
