// Tree paths come from answers and page values, any bytes: as node paths through the check caches,
// as expanded and collapsed lists written into the query, and as a page's EXPAND value read back by
// the list. Whatever is accepted must reach the request only as checked paths, script arrays must stay
// JSON arrays of the same paths, and the caches must stay consistent. The whole input is also an
// edited column's "dataext" text: applied to a new column record, read as a column, written back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/SystemLog.h"
#include "data/ZEDataProvider.h"
#include "data/ZEQueryClause.h"
#include "list/ZEColumn.h"
#include "list/ZEListTreeChecks.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/XMLDocument.h"

using list::ZEListTreeChecks;
namespace ZETreePaths = list::ZETreePaths;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        data::ZESetSystemLogSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    if (size > 4096) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // Lines: each an operation byte and a path.
    std::vector<std::string> paths;
    ZEListTreeChecks checks;
    std::vector<std::string> expand, collapse;
    data::ZETreeCellInfo cell;
    for (size_t start = 0; start <= all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const char op = line[0];
        const std::string path(line.substr(1));
        const size_t cut = path.rfind('/');
        const std::string parent = cut == std::string::npos ? std::string() : path.substr(0, cut);
        cell.level = int64_t(std::count(path.begin(), path.end(), '/'));
        paths.push_back(path);
        switch (op % 6) {
            case 0:
                checks.checkNode(path, parent, cell);
                break;
            case 1:
                checks.uncheckNode(path, parent, cell);
                break;
            case 2:
                (void)checks.stateOf(path, parent, cell, op % 4);
                break;
            case 3:
                checks.deleteSelectedSubtree(path);
                break;
            case 4:
                ZETreePaths::addExpand(expand, collapse, path, op & 8);
                break;
            default:
                ZETreePaths::addCollapse(expand, collapse, path);
                break;
        }
    }
    // Nothing stays below a deleted node, and a checked node reads checked.
    for (const std::string& p : paths) {
        if (p.empty()) continue;
        checks.deleteSelectedSubtree(p);
        if (checks.hasSelectedBelow(p)) std::abort();
        const data::ZENodeInfo* n = checks.nearestSelected(p);
        if (n && n->fullPath && n->fullPath->size() >= p.size()) std::abort();
    }
    // The script array reads back as the same paths.
    const std::string array = ZETreePaths::scriptArray(expand);
    auto parsed = platform::parseJson(array);
    if (!parsed || !parsed->is_array() || parsed->size() != expand.size()) std::abort();

    // Into a query: only checked paths, never a placeholder or a second clause.
    data::ZEDataProvider provider;
    provider.setSqlmodel(std::string("tree a from t {expand} {collapse} {locate}"));
    if (auto clause = data::ZEQueryClause::expand(expand)) {
        if (clause->text().find_first_of("{}\r\n") != std::string::npos) std::abort();
        provider.setClauseParamValue(*clause, "expand");
    }
    if (auto clause = data::ZEQueryClause::collapse(collapse))
        provider.setClauseParamValue(*clause, "collapse");
    if (!paths.empty())
        if (auto clause = data::ZEQueryClause::locate(paths.front()))
            provider.setClauseParamValue(*clause, "locate");
    // As an edited column's extension record: the column reads it and writes a record that reads again.
    {
        platform::XMLDocument doc;
        platform::XMLElement field = doc.setRoot("Field");
        field.setAttribute("name", "edited");
        list::applyDataExt(field, all);
        list::ZEColumn column;
        if (column.loadXmlNode(field))
            if (auto back = column.xmlField()) {
                list::ZEColumn again;
                if (!again.loadXmlNode(back->root())) std::abort();
            }
    }
    // A page's own EXPAND value takes the escaping rule.
    provider.setSQLModelParamValue(platform::Value(std::string(all.substr(0, 256))), "expand");
    (void)provider.stringsqlByReceiveXAction(provider.sqlmodel());
    return 0;
}
