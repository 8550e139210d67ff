// Rows a table body decodes into: room grows by doubling up to the answer window, so a window announced
// by the server costs memory only as rows arrive.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tables/CSqlEngineClientImp.h"

namespace tables {

class CSqlEngineClientImp::RowBuffer {
  public:
    // No single row buffer of an answer grows past this.
    static constexpr size_t kMaxBytes = size_t{256} << 20;

    RowBuffer(size_t record_size, uint32_t capacity) : size_(record_size), capacity_(capacity) {}
    ~RowBuffer() { free(data_); }
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;

    // Room for `rows` rows; false above the capacity or the size limit. New room is zeroed, except rows
    // from `unzeroed` up to `rows`: the caller writes every byte of those (or zeroes them itself).
    bool Reserve(uint32_t rows, uint32_t unzeroed = UINT32_MAX) {
        if (rows > capacity_) return false;
        if (rows <= allocated_ && data_) return true;
        uint64_t want = allocated_ ? uint64_t{allocated_} * 2 : 16;
        if (want < rows) want = rows;
        if (want > capacity_) want = capacity_;
        const uint64_t bytes = want * size_;
        if (bytes > kMaxBytes) return false;
        auto* grown = static_cast<uint8_t*>(realloc(data_, bytes ? static_cast<size_t>(bytes) : 1));
        if (!grown) return false;
        const uint64_t from = allocated_ * size_;
        uint64_t skip = from, resume = from;
        if (unzeroed < rows) {
            skip = unzeroed > allocated_ ? uint64_t{unzeroed} * size_ : from;
            resume = uint64_t{rows} * size_;
        }
        memset(grown + from, 0, static_cast<size_t>(skip - from));
        memset(grown + resume, 0, static_cast<size_t>(bytes - resume));
        data_ = grown;
        allocated_ = static_cast<uint32_t>(want);
        return true;
    }
    uint8_t* row(uint32_t i) { return data_ + static_cast<size_t>(i) * size_; }
    uint32_t count() const { return count_; }
    void set_count(uint32_t n) { count_ = n; }
    uint32_t capacity() const { return capacity_; }
    // Releases the values of the rows written and empties the buffer (its room stays, zeroed).
    void Clear(const RecordDesInfo* des) {
        if (data_ && count_) {
            ReleaseOnlyVFieldsRecords(data_, count_, des);
            memset(data_, 0, static_cast<size_t>(count_) * size_);
        }
        count_ = 0;
    }
    // Hands the rows over (malloc'ed); the buffer is empty afterwards.
    uint8_t* Take() {
        uint8_t* d = data_;
        data_ = nullptr;
        allocated_ = count_ = 0;
        return d;
    }

  private:
    uint8_t* data_ = nullptr;
    size_t size_;
    uint32_t capacity_;
    uint32_t allocated_ = 0;
    uint32_t count_ = 0;
};

}  // namespace tables
