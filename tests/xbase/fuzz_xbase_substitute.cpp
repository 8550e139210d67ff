// Placeholder substitution of query-bound views: any bytes as the query template and its key/value
// entries. The engine commits only a text with no brace left that parses; every such text made from a
// template that parses keeps the template's clauses: the same keywords in the same order.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "xbase/XActionPacket.h"
#include "xbase/XView.h"
#include "zsql/lexer.h"
#include "zsql/splitter.h"

namespace {

bool parses(const std::string& text) {
    zsql::splitter_s* s = zsql::splitter_new();
    const bool ok = zsql::splitter_parse(s, text.c_str()) == 0;
    zsql::splitter_free(s);
    return ok;
}

// The keywords of the text in order; ASC and DESC may stand bare as values.
std::vector<int32_t> keywords(const std::string& text) {
    std::vector<int32_t> out;
    zsql::lexer_state lexer{};
    zsql::lexer_init(&lexer, text.c_str());
    for (int guard = 0; guard < 100000; ++guard) {
        zsql::lexer_advance(&lexer);
        const int32_t kind = lexer.current.kind;
        if (kind == zsql::kTokenEos || kind == zsql::kTokenError) break;
        if (kind >= zsql::kTokenAlign && kind != zsql::kTokenAsc && kind != zsql::kTokenDesc)
            out.push_back(kind);
    }
    return out;
}

// The input split at NUL bytes: the template, then keys and values in turn.
std::vector<std::string> pieces(const uint8_t* data, size_t size) {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size && out.size() < 17; ++i) {
        if (data[i] == 0)
            out.emplace_back();
        else
            out.back() += char(data[i]);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const std::vector<std::string> parts = pieces(data, size);
    auto view = std::make_shared<xbase::XView>();
    for (size_t i = 1; i + 1 < parts.size(); i += 2)
        view->registerReciveXAction(
            xbase::kXActionKeyValue + (i & 3),
            std::make_shared<xbase::XActionPacket_StringForKey>(parts[i + 1], parts[i]), std::nullopt);
    const std::string& templ = parts[0];
    const auto out = view->setSQLReceiveXActions(templ);
    if (!out) abort();
    if (out->find('{') != std::string::npos || !parses(templ) || !parses(*out)) return 0;
    if (keywords(*out) != keywords(templ)) abort();
    return 0;
}
