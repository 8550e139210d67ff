// The one upload engine: up to 20 bound-field lists, the name block sent with the first commit, and the
// operations waiting for the next commit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tables/CBoundImp.h"
#include "tables/CTableInstanceRemote.h"

namespace tables {

// Owns its lists and keeps encoding state between calls, so the order of row calls and commits
// shapes the bytes produced.
class CTableInstanceRemoteImp : public CTableInstanceRemote {
  public:
    // An index must fit the single byte WriteRows gives it.
    static constexpr int kMaxBounds = 20;
    // Counts the dot too: 127 + 1 + 127 characters pass, one more does not.
    static constexpr size_t kMaxTableName = 255;
    // Upload rows go out with exact price differences: a saved price must come back as it was.
    static constexpr uint32_t kRowCodecOptions = 2;  // kCodecExactPrices

    CTableInstanceRemoteImp(const char* hierarchy, const char* fixed, const TableFieldBaseInfo* fields,
                            int32_t fieldCount);
    ~CTableInstanceRemoteImp() override;

    CBound* CreateBound(int32_t srcRecordSize) override;
    CBound* GetBound(int32_t index) override;
    int32_t AddBound(CBound* bound) override;
    const char* GetTableName() override { return m_tableName.c_str(); }
    uint64_t GetUserData() override { return m_userData; }
    void SetUserData(uint64_t data) override { m_userData = data; }
    int64_t GetUserValue() override { return m_userValue; }
    void SetUserValue(int64_t value) override { m_userValue = value; }

    bool UpdateRows(int32_t bound, const void* rows, int32_t count) override;
    bool AppendRows(int32_t bound, const void* rows, int32_t count) override;
    bool ReflashRows(int32_t bound, const void* rows, int32_t count) override;
    bool DeleteRows(int32_t bound, const void* rows, int32_t count) override;
    bool MoveRows(const int32_t* rows, int32_t count, int32_t target) override;
    bool ClearRows() override;
    bool InsertRows(int32_t bound, const void* rows, int32_t count, int32_t position) override;
    uint8_t* Commit(int32_t* length) override;

    bool HasNameBlock() const { return !m_nameBlock.empty(); }

  private:
    // A null position means none is written, which differs from position 0.
    bool WriteRows(uint8_t op, int32_t bound, const void* rows, int32_t count, const int32_t* position);
    void BuildNameBlock(const char* hierarchy, const char* fixed);

    // The place in this vector is the index used in queued operations, so entries must not be
    // removed or reordered.
    std::vector<std::unique_ptr<CBoundImp>> m_bounds;
    // Borrowed from the caller; may be null, in which case m_fieldCount is 0.
    const TableFieldBaseInfo* m_fields;
    int32_t m_fieldCount;
    std::vector<uint8_t> m_nameBlock;
    // Cleared by the first Commit, so the name goes out at most once.
    bool m_namePending = true;
    // Last row number MoveRows wrote, target included; Commit does not reset it.
    int32_t m_lastRow = 0;
    // Encoded operations in call order, emptied by each Commit.
    std::vector<uint8_t> m_ops;
    std::string m_tableName;
    uint64_t m_userData = 0;
    int64_t m_userValue = 0;
};

}  // namespace tables
