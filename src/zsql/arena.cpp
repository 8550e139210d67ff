/*
 * Hands out zeroed memory by moving a pointer through blocks that are chained, newest first, by a
 * link in their first bytes. arena_init must run first, because it links the in-place block that
 * ends the chain. Requests too large for a block's payload get a heap block of their own, and
 * arena_release walks the chain back to the in-place block.
 */
#include "zsql/arena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zsql {

namespace {

// A statement cannot be half-built, so running out of heap ends the process with a clear message.
[[noreturn]] void OutOfMemory(size_t n) {
    std::fprintf(stderr, "zsql: out of memory allocating %zu bytes\n", n);
    std::abort();
}

void* HeapBlock(size_t n) {
    void* p = std::malloc(n);
    if (p == nullptr) OutOfMemory(n);
    return p;
}

void Link(splitter_arena* arena, void* block) {
    *static_cast<void**>(block) = arena->blocks;
    arena->blocks = block;
}

}  // namespace

void arena_init(splitter_arena* arena) {
    arena->reserved = 0;
    arena->next = nullptr;
    arena->end = nullptr;
    arena->blocks = nullptr;
    std::memset(arena->inplace, 0, sizeof(arena->inplace));
    arena_add_block(arena, arena->inplace, kArenaBlockSize);
}

void arena_add_block(splitter_arena* arena, void* block, size_t size) {
    Link(arena, block);
    arena->next = static_cast<char*>(block) + sizeof(void*);
    arena->end = static_cast<char*>(block) + size;
    arena->reserved += size;
}

// Leaves next and end alone, so the current block goes on serving small requests. The memory is
// not cleared here; arena_alloc does that for its callers.
void* arena_alloc_large(splitter_arena* arena, size_t n) {
    if (n > SIZE_MAX / 2) OutOfMemory(n);
    void* block = HeapBlock(n + sizeof(void*));
    Link(arena, block);
    arena->reserved += n + sizeof(void*);
    return static_cast<char*>(block) + sizeof(void*);
}

void* arena_alloc(splitter_arena* arena, size_t n) {
    if (n > SIZE_MAX / 2) OutOfMemory(n);
    // Rounds up to a multiple of 8, so 13 becomes 16; the check above keeps the addition from
    // wrapping.
    n = (n + 7) & ~static_cast<size_t>(7);
    if (static_cast<size_t>(arena->end - arena->next) < n) {
        if (n > kArenaBlockPayload) {
            void* p = arena_alloc_large(arena, n);
            std::memset(p, 0, n);
            return p;
        }
        // Whatever was left in the former block stays unused.
        arena_add_block(arena, HeapBlock(kArenaBlockSize), kArenaBlockSize);
    }
    void* p = arena->next;
    arena->next += n;
    std::memset(p, 0, n);
    return p;
}

char* arena_strdup(splitter_arena* arena, const char* text) {
    size_t n = std::strlen(text);
    // The extra byte is already zero and terminates the copy.
    char* copy = static_cast<char*>(arena_alloc(arena, n + 1));
    std::memcpy(copy, text, n);
    return copy;
}

char* arena_concat(splitter_arena* arena, const char* a, size_t a_length, const char* b, size_t b_length) {
    char* copy = static_cast<char*>(arena_alloc(arena, a_length + b_length + 1));
    if (a_length) std::memcpy(copy, a, a_length);
    if (b_length) std::memcpy(copy + a_length, b, b_length);
    return copy;
}

void arena_release(splitter_arena* arena) {
    void* block = arena->blocks;
    while (block != nullptr && block != static_cast<void*>(arena->inplace)) {
        // The link lies inside the block, so it must be read before the block is freed.
        void* previous = *static_cast<void**>(block);
        std::free(block);
        block = previous;
    }
}

}  // namespace zsql
