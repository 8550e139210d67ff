/*
 * Collects text in the struct's own array, moving to heap blocks as it outgrows them. textbuf_init
 * must run first, and length never exceeds capacity.
 */
#include "zsql/textbuf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zsql {

void textbuf_init(textbuf* buffer) {
    buffer->data = buffer->inplace;
    buffer->capacity = kTextbufInplace;
    buffer->length = 0;
}

int textbuf_reserve(textbuf* buffer, size_t n) {
    if (buffer->capacity - buffer->length >= n) return 1;
    if (buffer->capacity > SIZE_MAX / 2) return 0;
    size_t capacity = buffer->capacity * 2;
    // Doubling can fall short: with capacity 4096, length 4000 and n 5000, 8192 leaves only 4192
    // free, so capacity becomes 13192.
    if (capacity - buffer->length < n) {
        if (capacity > SIZE_MAX - n) return 0;
        capacity += n;
    }
    // Not realloc, since the old bytes may lie inside the struct; on failure they stay untouched.
    char* data = static_cast<char*>(std::malloc(capacity));
    if (data == nullptr) return 0;
    std::memcpy(data, buffer->data, buffer->length);
    if (buffer->data != buffer->inplace) std::free(buffer->data);
    buffer->data = data;
    buffer->capacity = capacity;
    return 1;
}

int textbuf_append(textbuf* buffer, const char* bytes, size_t n) {
    if (!textbuf_reserve(buffer, n)) return 0;
    // memcpy must not be given a null pointer, even for zero bytes.
    if (n) std::memcpy(buffer->data + buffer->length, bytes, n);
    buffer->length += n;
    return 1;
}

int textbuf_append_str(textbuf* buffer, const char* text) {
    return textbuf_append(buffer, text, std::strlen(text));
}

const char* textbuf_cstr(textbuf* buffer) {
    if (!textbuf_reserve(buffer, 1)) {
        // Cut at what fitted: the last byte gives way to the terminator.
        buffer->data[buffer->capacity - 1] = '\0';
        return buffer->data;
    }
    // Length excludes the terminator, so the next append overwrites it.
    buffer->data[buffer->length] = '\0';
    return buffer->data;
}

void textbuf_free(textbuf* buffer) {
    if (buffer->data != buffer->inplace) std::free(buffer->data);
    textbuf_init(buffer);
}

}  // namespace zsql
