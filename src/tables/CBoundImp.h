// The bound-field list of the upload engine: the upload record's layout (bound fields one after
// another, then one flag byte per flagged field) and how caller rows are packed into it.
#pragma once

#include <cstdint>
#include <vector>

#include "tables/CBound.h"
#include "tables/TableRecords.h"

namespace tables {

class CBoundImp : public CBound {
  public:
    static constexpr int kMaxFields = 256;

    struct TbBound {
        int32_t index;
        int32_t type;
        int32_t typeParam;
        int32_t width;  // bytes copied
        int32_t srcOffset;
        int32_t srcLengthOffset;  // variable-length values; 0 otherwise
        int32_t targetOffset;
    };
    struct FlagCopy {
        int32_t srcOffset;
        int32_t flagIndex;
    };

    CBoundImp(const TableFieldBaseInfo* fields, int32_t fieldCount, int32_t srcRecordSize);

    bool AddField(const char* name, int32_t type, int32_t srcOffset, int32_t width) override;
    bool AddVarField(const char* name, int32_t type, int32_t srcOffset, int32_t srcLengthOffset) override;
    bool AddFlagField(const char* name, int32_t srcFlagOffset) override;

    int32_t Count() const { return static_cast<int32_t>(m_bound.size()); }
    int32_t KeyIndex() const { return m_keyIndex; }
    int32_t FlagCount() const { return static_cast<int32_t>(m_flags.size()); }
    bool HasVFields() const { return m_hasVFields; }
    // Bytes of one upload record.
    int32_t RecordSize() const;
    const std::vector<TableFieldBaseInfo>& Fields() const { return m_bound; }

    // Upload records of `count` caller rows, R + 8 bytes reserved per row, zeroed before packing.
    std::vector<uint8_t> Pack(const uint8_t* rows, int32_t count) const;
    RecordDesInfo Description();
    // The field block of this list at index `listIndex`; appended to `out`.
    void EncodeFieldBlock(int32_t listIndex, std::vector<uint8_t>* out) const;

    bool fieldBlockPending = true;
    std::vector<uint8_t> previousRow;  // empty before the first operation

  private:
    const TableFieldBaseInfo* Find(const char* name, int32_t* tableIndex) const;
    bool IsBound(const char* name) const;
    void Append(const TableFieldBaseInfo& field, int32_t type, int32_t width, int32_t srcOffset,
                int32_t srcLengthOffset);

    const TableFieldBaseInfo* m_fields;
    int32_t m_fieldCount;
    int32_t m_srcSize;
    std::vector<TableFieldBaseInfo> m_bound;
    std::vector<TbBound> m_tb;
    std::vector<FlagCopy> m_flags;
    int32_t m_keyIndex = -1;
    int32_t m_widthTotal = 0;
    bool m_hasVFields = false;
};

}  // namespace tables
