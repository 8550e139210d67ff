// libFuzzer target: lexer, statement splitter and expression compiler over arbitrary formula text.

#include <cstddef>
#include <cstdint>

#include "tests/formula/FormulaPipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Formula texts are short; very long inputs only slow the search down.
    if (size > 8192) return 0;
    // Texts never contain a zero byte: the editor hands over C strings.
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) return 0;
    }
    HHExpressions_ErrInfo error;
    formula_pipeline::CompileFormulaText(reinterpret_cast<const char*>(data), size, &error);
    return 0;
}
