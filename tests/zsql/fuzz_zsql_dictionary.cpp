// Feeds arbitrary bytes to the dictionary decoder as change-stream batches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zsql/dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsql::sqldict_decoder* decoder = zsql::sqldict_decoder_new();
    // Byte 0 splits the input into two batches, so that commits run between applied records.
    size_t split = size ? data[0] % (size + 1) : 0;
    if (split > 0) {
        zsql::sqldict_decoder_apply(decoder, data + 1,
                                    static_cast<int32_t>(split - 1 < size ? split - 1 : 0));
        zsql::sqldict_decoder_commit(decoder);
    }
    size_t start = split > 0 ? split : 1;
    if (start < size) {
        zsql::sqldict_decoder_apply(decoder, data + start, static_cast<int32_t>(size - start));
        zsql::sqldict_decoder_commit(decoder);
    }
    for (int32_t id = 1; id < 64; ++id) {
        int32_t length = 0;
        std::free(zsql::sqldict_decoder_query_text(decoder, id, &length));
    }
    zsql::sqldict_decoder_free(decoder);
    return 0;
}
