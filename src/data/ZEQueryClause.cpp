#include "data/ZEQueryClause.h"

#include "platform/AppLog.h"
#include "zsql/lexer.h"

namespace data {

namespace {

// A list writes a few names or paths; a flood of them (a hostile answer's tree) is refused.
constexpr size_t kMaxClauseBytes = 256 * 1024;

bool isPlainName(const zsql::zsql_token& token) {
    const char first = token.text[0];
    return token.kind == zsql::kTokenSymbol && first != '[' && first != '{';
}

// A quoted text that, put into the request, neither opens a placeholder nor carries control bytes.
bool isSafeString(const zsql::zsql_token& token) {
    for (int32_t i = 0; i < token.length; ++i) {
        const auto c = static_cast<unsigned char>(token.text[i]);
        if (c < 0x20 || c == 0x7f || c == '{' || c == '}') return false;
    }
    return true;
}

void refused(std::string_view what, std::string_view text) {
    HXLOG_AS("ZEQueryClause", nullptr, "refused {} for a query clause: {}", what, text.substr(0, 200));
}

}  // namespace

bool ZEQueryClause::isFieldName(std::string_view text) {
    if (text.empty() || text.size() > 256 || text.find('\0') != std::string_view::npos) return false;
    const std::string copy(text);
    zsql::lexer_state lexer;
    zsql::lexer_init(&lexer, copy.c_str());
    zsql::lexer_advance(&lexer);
    if (!isPlainName(lexer.current) || lexer.current.length != static_cast<int32_t>(copy.size()))
        return false;
    zsql::lexer_advance(&lexer);
    return lexer.current.kind == zsql::kTokenEos;
}

bool ZEQueryClause::isTreePath(std::string_view text) {
    if (text.empty() || text.size() > kMaxClauseBytes) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    const std::string copy(text);
    zsql::lexer_state lexer;
    zsql::lexer_init(&lexer, copy.c_str());
    zsql::lexer_advance(&lexer);
    for (;;) {
        // A literal: a name, a number (signed), or a quoted text.
        zsql::zsql_token& t = lexer.current;
        if (t.kind == '-') {
            zsql::lexer_advance(&lexer);
            if (lexer.current.kind != zsql::kTokenNumber) return false;
        } else if (t.kind == zsql::kTokenString) {
            if (!isSafeString(t)) return false;
        } else if (t.kind != zsql::kTokenNumber && !isPlainName(t)) {
            return false;
        }
        zsql::lexer_advance(&lexer);
        // The lexer ends at a 0xFF byte as at the end: the path is only what it read.
        if (lexer.current.kind == zsql::kTokenEos) return lexer.position >= static_cast<int32_t>(copy.size());
        if (lexer.current.kind != '/') return false;
        zsql::lexer_advance(&lexer);
    }
}

std::optional<ZEQueryClause> ZEQueryClause::orderBy(std::string_view field, bool descending) {
    if (!isFieldName(field)) {
        refused("the sort field", field);
        return std::nullopt;
    }
    return ZEQueryClause("order by " + std::string(field) + (descending ? " desc" : " asc"));
}

std::optional<ZEQueryClause> ZEQueryClause::group(const char* word, const std::vector<std::string>& paths) {
    // A path that does not parse is left out (and logged); the others still reach the query.
    std::string text;
    for (const std::string& path : paths) {
        if (!isTreePath(path)) {
            refused("the tree path", path);
            continue;
        }
        text += text.empty() ? std::string(word) + ' ' : std::string(",");
        text += path;
        if (text.size() > kMaxClauseBytes) {
            refused("a clause this long", word);
            return std::nullopt;
        }
    }
    return ZEQueryClause(std::move(text));
}

std::optional<ZEQueryClause> ZEQueryClause::expand(const std::vector<std::string>& paths) {
    return group("EXPAND", paths);
}

std::optional<ZEQueryClause> ZEQueryClause::collapse(const std::vector<std::string>& paths) {
    return group("COLLAPSE", paths);
}

std::optional<ZEQueryClause> ZEQueryClause::locate(std::string_view path) {
    if (path.empty()) return ZEQueryClause();
    if (!isTreePath(path)) {
        refused("the tree path", path);
        return std::nullopt;
    }
    return ZEQueryClause("LOCATE " + std::string(path));
}

// Names joined with ",", each checked; the whole list bounded.
std::optional<ZEQueryClause> ZEQueryClause::list(const std::vector<std::string>& names,
                                                 bool (*check)(std::string_view), const char* what) {
    std::string text;
    for (const std::string& name : names) {
        if (!check(name)) {
            refused(what, name);
            return std::nullopt;
        }
        if (!text.empty()) text += ',';
        text += name;
        if (text.size() > kMaxClauseBytes) {
            refused("a list this long", name);
            return std::nullopt;
        }
    }
    return ZEQueryClause(std::move(text));
}

std::optional<ZEQueryClause> ZEQueryClause::fields(const std::vector<std::string>& names) {
    return list(names, &isFieldName, "the field name");
}

std::optional<ZEQueryClause> ZEQueryClause::tables(const std::vector<std::string>& names) {
    // Each part between the dots is a name of its own.
    return list(
        names,
        [](std::string_view name) {
            if (name.empty()) return false;
            for (size_t start = 0;;) {
                size_t dot = name.find('.', start);
                if (!isFieldName(name.substr(start, dot == std::string_view::npos ? dot : dot - start)))
                    return false;
                if (dot == std::string_view::npos) return true;
                start = dot + 1;
            }
        },
        "the table name");
}

}  // namespace data
