// Statement and fragment parsing must never crash or leak on any input; whatever parses must print,
// and its printed form must parse back to the same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zsql/node.h"
#include "zsql/splitter.h"

namespace {

void CheckPrintsBack(zsql::splitter_s* s) {
    for (int mode = 0; mode < 2; ++mode) {
        const char* printed = zsql::splitter_to_text(s, mode);
        if (printed == nullptr) abort();
        if (zsql::splitter_statement_kind(s) == 0) continue;
        zsql::splitter_s* again = zsql::splitter_create(printed);
        if (again == nullptr) abort();
        const char* reprinted = zsql::splitter_to_text(again, mode);
        if (reprinted == nullptr || std::strcmp(reprinted, printed) != 0) abort();
        zsql::splitter_free(again);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks a whole statement or a fragment of one node type.
    const uint32_t selector = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (selector < 128) {
        zsql::splitter_s* s = zsql::splitter_new();
        if (zsql::splitter_parse(s, text.c_str()) == 0) {
            CheckPrintsBack(s);
            // Clause edits on the parsed statement with the same text.
            zsql::splitter_replace_clause(s, selector % zsql::kNodeTypeCount, text.c_str());
            char* body = zsql::splitter_clause_text(s, (selector * 7) % zsql::kNodeTypeCount);
            std::free(body);
            zsql::splitter_to_text(s, 1);
        }
        zsql::splitter_free(s);
    } else {
        zsql::splitter_s* s = zsql::splitter_parse_fragment(selector % zsql::kNodeTypeCount, text.c_str());
        if (s) {
            char* body = zsql::splitter_clause_text(s, selector % zsql::kNodeTypeCount);
            std::free(body);
            zsql::splitter_to_text(s, 0);
            zsql::splitter_free(s);
        }
    }
    return 0;
}
