// Region allocator of a parsed statement: pointer bumps inside 4096-byte blocks, everything released at
// once. Memory handed out is 8-byte aligned and zero-filled.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zsql {

constexpr size_t kArenaBlockSize = 4096;
// Usable bytes of a block after its link to the block linked before it.
constexpr size_t kArenaBlockPayload = kArenaBlockSize - sizeof(void*);

struct splitter_arena {
    uint64_t reserved;  // all block bytes added so far
    char* next;         // next free byte of the current block
    char* end;          // just past the current block
    void* blocks;       // most recently linked block; each block starts with a link to the one before
    // The first block lives in place, right behind the header, so short statements need no further
    // allocation.
    alignas(8) unsigned char inplace[kArenaBlockSize];
};

void arena_init(splitter_arena* arena);
void arena_add_block(splitter_arena* arena, void* block, size_t size);
void* arena_alloc(splitter_arena* arena, size_t n);
void* arena_alloc_large(splitter_arena* arena, size_t n);
char* arena_strdup(splitter_arena* arena, const char* text);
char* arena_concat(splitter_arena* arena, const char* a, size_t a_length, const char* b, size_t b_length);
// Frees every heap block; the in-place block stays. The header keeps its values until arena_init.
void arena_release(splitter_arena* arena);

}  // namespace zsql
