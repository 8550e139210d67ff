/*
 * Builds the rows of a tree of markets, industries and securities, leaving out what lies under
 * closed nodes. TreeRequestOf reads the expand, collapse and locate parts of a parsed statement
 * into paths of quoted keys, and BuildQuoteTree looks up the path of each market and industry in
 * them, so both sides must write paths in the same form. Rows, paths and marks grow together, one
 * entry of each per node. The sector tree is the same walk with the quote columns cut out.
 */
#include "QuoteTree.h"

#include <cmath>
#include <map>

#include "MarketStore.h"
#include "zsql/lexer.h"
#include "zsql/node.h"
#include "zsql/splitter.h"

namespace dataserver {

namespace {


// Strips quotes or brackets, so that a key gives one text however it was written. Inside quotes a
// backslash or a doubled quote yields the character after it ('it''s' gives it's); the i + 2 tests
// keep the closing quote from being taken as that character. Brackets have no escapes, and other
// text comes back unchanged.
std::string unquoted(std::string_view t) {
    if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front()) {
        std::string out;
        for (size_t i = 1; i + 1 < t.size(); ++i) {
            if (t[i] == '\\' && i + 2 < t.size())
                ++i;  // an escaped character
            else if (t[i] == t.front() && i + 2 < t.size() && t[i + 1] == t.front())
                ++i;  // doubled quote
            out.push_back(t[i]);
        }
        return out;
    }
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return std::string(t.substr(1, t.size() - 2));
    return std::string(t);
}

// A path node (or a lone literal) as 'key'/'key'.
std::string pathText(const zsql::splitter_node* n) {
    std::string out;
    // Each key is unquoted and quoted again, so that 'SH', [SH] and "SH" all match the path the
    // tree builds. A node with no literal children gives an empty path, which opens and closes
    // nothing.
    auto add = [&](const zsql::splitter_node* lit) {
        const char* t = zsql::node_literal_text(lit);
        if (!out.empty()) out += "/";
        out += inQuotes(unquoted(t ? t : ""));
    };
    if (n->type == zsql::kNodeLiteral) {
        add(n);
    } else {
        for (const zsql::splitter_node* c = n->child; c; c = c->next)
            if (c->type == zsql::kNodeLiteral) add(c);
    }
    return out;
}

}  // namespace

TreeRequest TreeRequestOf(zsql::splitter_s* statement) {
    TreeRequest request;
    zsql::splitter_node* root = statement ? zsql::splitter_root(statement) : nullptr;
    if (!root) return request;
    for (zsql::splitter_node* group = zsql::splitter_get_expand(statement);
         group && group->type == zsql::kNodeExpandedItems; group = group->next) {
        const zsql::splitter_node* word = group->child;
        if (!word) continue;
        const bool collapse = word->value == zsql::kTokenCollapse;
        for (const zsql::splitter_node* item = word->next; item; item = item->next) {
            if (item->type == zsql::kNodeKeyword) {
                // A keyword in place of a path expands everything; in a collapse group it has no
                // effect.
                if (!collapse) request.expandAll = true;
                continue;
            }
            std::string path = pathText(item);
            if (!path.empty()) (collapse ? request.collapse : request.expand).insert(std::move(path));
        }
    }
    if (zsql::splitter_node* locate = zsql::splitter_find_clause(root, zsql::kNodeLocate, nullptr, 1))
        request.locate = pathText(locate);
    return request;
}

void AppendQuoteTreeTable(std::vector<MarketTableDef>& tables) {
    // BuildQuoteTree fills these 11 columns by position, and BuildSectorTree picks cells by index,
    // so a column added or moved here must be changed in both.
    MarketTableDef def{MarketTableKind::Generated,
                       kQuoteTreeTable,
                       {text("ID", 32, kTreeKeyRole),
                        text("NAME", 64),
                        {"match", tables::kFieldPrice, 8, 3, 0, kFieldRiseFall},
                        {"change", tables::kFieldPrice, 8, 3, 0, kFieldRiseFall},
                        {"changerange", tables::kFieldDouble, 8, 3, 0, kFieldRiseFall},
                        {"volume", tables::kFieldInt64, 8, 0},
                        {"amount", tables::kFieldDouble, 8, 3},
                        text("_path", 256),
                        {"_level", tables::kFieldInt32, 4, 0},
                        {"_num_children", tables::kFieldInt32, 4, 0},
                        {"_expand_state", tables::kFieldInt32, 4, 0}},
                       true};
    tables.push_back(std::move(def));
}

bool IsQuoteTree(const MarketTableDef& def) {
    return def.name == kQuoteTreeTable;
}

void AppendSectorTreeTable(std::vector<MarketTableDef>& tables) {
    tables.push_back(MarketTableDef{MarketTableKind::Generated,
                                    kSectorTreeTable,
                                    {text("ID", 32, kTreeKeyRole),
                                     text("sectorname", 64),
                                     text("_path", 256),
                                     {"_level", tables::kFieldInt32, 4, 0},
                                     {"_num_children", tables::kFieldInt32, 4, 0},
                                     {"_expand_state", tables::kFieldInt32, 4, 0}},
                                    true});
}

bool IsSectorTree(const MarketTableDef& def) {
    return def.name == kSectorTreeTable;
}

QuoteTreeRows BuildSectorTree(const MarketStore& store, const TreeRequest& request) {
    // Cutting cells neither drops nor reorders rows, so the paths still match them one to one.
    QuoteTreeRows tree = BuildQuoteTree(store, request);
    // The quote tree's ID, NAME, _path, _level, _num_children and _expand_state.
    for (auto& row : tree.rows) row = {row[0], row[1], row[7], row[8], row[9], row[10]};
    return tree;
}

QuoteTreeRows BuildQuoteTree(const MarketStore& store, const TreeRequest& request) {
    // market -> industry -> securities (indices into the store), in code order.
    std::map<std::string, std::map<std::string, std::vector<size_t>>> tree;
    // A security without an industry has no place in the tree: it gets no row and is not counted.
    const auto& securities = store.securities();
    for (size_t i = 0; i < securities.size(); ++i)
        if (!securities[i].industry.empty()) tree[securities[i].market][securities[i].industry].push_back(i);

    // The located node's ancestors open.
    std::set<std::string> opened;
    // Cuts the path at each slash from the right: 'SH'/'A'/'600000' opens 'SH'/'A' and then 'SH',
    // but not the located node itself. The test for cut > 0 keeps cut - 1 from wrapping round.
    for (size_t cut = request.locate.rfind('/'); cut != std::string::npos && cut > 0;
         cut = request.locate.rfind('/', cut - 1))
        opened.insert(request.locate.substr(0, cut));
    auto isOpen = [&](const std::string& path) {
        // The order of the tests settles conflicts: an ancestor of the located node opens even
        // when collapsed, and a collapse beats both expand all and an expand of the same path.
        if (opened.count(path)) return true;
        if (request.collapse.count(path)) return false;
        return request.expandAll || request.expand.count(path) > 0;
    };

    QuoteTreeRows out;
    auto node = [&](const std::string& id, const std::string& name, const std::string& parent, int64_t level,
                    int64_t children, bool open) {
        // The _path cell holds the parent's path, empty for a market, while out.paths gets the
        // node's own. The empty entry in marks keeps it in step with the rows.
        out.rows.push_back({id, name, MarketValue(), MarketValue(), MarketValue(), MarketValue(),
                            MarketValue(), parent, level, children, int64_t{open ? 1 : 0}});
        out.paths.push_back(parent.empty() ? inQuotes(id) : parent + "/" + inQuotes(id));
        out.marks.emplace_back();
    };
    for (const auto& [market, industries] : tree) {
        const std::string marketPath = inQuotes(market);
        const bool marketOpen = isOpen(marketPath);
        node(market,
             market == "SH"   ? "沪市"
             : market == "SZ" ? "深市"
                              : market,
             "", 0, int64_t(industries.size()), marketOpen);
        // The market's row already carries its number of industries, so a closed node still shows
        // that it has children.
        if (!marketOpen) continue;
        for (const auto& [industry, members] : industries) {
            const std::string industryPath = marketPath + "/" + inQuotes(industry);
            const bool industryOpen = isOpen(industryPath);
            node(industry, store.industryName(industry), marketPath, 1, int64_t(members.size()),
                 industryOpen);
            if (!industryOpen) continue;
            for (size_t i : members) {
                const Security& s = securities[i];
                // All cells of the row and its marks come from this one copy, so they agree with
                // each other.
                const Quote q = store.quote(i);
                MarketValue change, range;
                // Without both prices the two cells stay empty, which also rules out a division by
                // zero. From 9.87 to 10.01 the change is 0.14, and the ratio times 10000 is
                // 141.84, rounded to 142, so 1.42 percent.
                if (q.match > 0 && q.preclose > 0) {
                    change = std::round((q.match - q.preclose) * 1000.0) / 1000.0;
                    range = std::round((q.match - q.preclose) / q.preclose * 10000.0) / 100.0;
                }
                // A leaf is a node without children (state 0): it indents by its level like every
                // node; state 2 would draw it flush with its industry.
                out.rows.push_back({s.zelkcode, s.name, priceOrEmpty(q.match), change, range, q.volume,
                                    q.amount, industryPath, int64_t{2}, int64_t{0}, int64_t{0}});
                out.paths.push_back(industryPath + "/" + inQuotes(s.zelkcode));
                // Price, change and change percent rise and fall together.
                const uint8_t m = RiseFallMarks(q.match, q.preclose);
                // Marks go by column position: none for ID and NAME, then the three price columns.
                out.marks.push_back({0, 0, m, m, m});
            }
        }
    }
    return out;
}

}  // namespace dataserver
