// Growable text builder with 4096 bytes in place. Not copyable once initialised (it points into itself).
#pragma once

#include <cstddef>

namespace zsql {

constexpr size_t kTextbufInplace = 4096;

struct textbuf {
    char inplace[kTextbufInplace];
    char* data;
    size_t capacity;
    size_t length;
};

void textbuf_init(textbuf* buffer);
// 1 on success; 0 when the text cannot grow (the append is dropped).
int textbuf_reserve(textbuf* buffer, size_t n);
int textbuf_append(textbuf* buffer, const char* bytes, size_t n);
int textbuf_append_str(textbuf* buffer, const char* text);
const char* textbuf_cstr(textbuf* buffer);
void textbuf_free(textbuf* buffer);

}  // namespace zsql
