// A clause that a list-style widget writes into its provider's query on its own account: the sort
// ("order by close desc"), the tree's EXPAND, COLLAPSE and LOCATE groups, the field and table lists.
// It is made only from clause words and names or tree paths that were checked here, so the provider
// puts it into the request as it is (ZEDataProvider::setClauseParamValue). Values from pages and
// scripts never take this road: they keep the provider's escaping rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace data {

class ZEQueryClause {
  public:
    // The empty clause: the parameter writes nothing (no sort, nothing expanded).
    ZEQueryClause() = default;

    // "order by FIELD asc" or "... desc".
    static std::optional<ZEQueryClause> orderBy(std::string_view field, bool descending);
    // "EXPAND p1,p2", "COLLAPSE p1,p2"; the empty clause for no path. A path that does not parse is left
    // out (and logged).
    static std::optional<ZEQueryClause> expand(const std::vector<std::string>& paths);
    static std::optional<ZEQueryClause> collapse(const std::vector<std::string>& paths);
    // "LOCATE p"; the empty clause for an empty path.
    static std::optional<ZEQueryClause> locate(std::string_view path);
    // "f1,f2": field names.
    static std::optional<ZEQueryClause> fields(const std::vector<std::string>& names);
    // "dd.quote,md.quote": table names, each of names joined by ".".
    static std::optional<ZEQueryClause> tables(const std::vector<std::string>& names);

    // A field name: one plain name of the query language that is not one of its words.
    static bool isFieldName(std::string_view text);
    // A tree path: literals (names, numbers, quoted texts without braces) separated by "/".
    static bool isTreePath(std::string_view text);

    const std::string& text() const { return text_; }

  private:
    explicit ZEQueryClause(std::string text) : text_(std::move(text)) {}
    static std::optional<ZEQueryClause> group(const char* word, const std::vector<std::string>& paths);
    static std::optional<ZEQueryClause> list(const std::vector<std::string>& names,
                                             bool (*check)(std::string_view), const char* what);
    std::string text_;
};

}  // namespace data
