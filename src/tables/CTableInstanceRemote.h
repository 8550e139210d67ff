// The upload engine of one server table: edited rows become the body of an upload request. Callers
// describe which of their row bytes go to the server (bound-field lists), append operations, and the
// platform client sends what Commit returns.
#pragma once

#include <cstdint>

#include "tables/CBound.h"
#include "tables/TableRecords.h"

namespace tables {

class CTableInstanceRemote {
  public:
    // Operation bytes of the upload body.
    enum Operation : uint8_t {
        kOpUpdate = 1,
        kOpAppend = 2,  // also reflash
        kOpDelete = 4,
        kOpMove = 6,
        kOpClear = 7,
        kOpInsert = 8,
    };

    virtual ~CTableInstanceRemote() = default;

    // A new, empty list over the engine's table fields for rows of `srcRecordSize` bytes; not yet added.
    virtual CBound* CreateBound(int32_t /*srcRecordSize*/) { return nullptr; }
    virtual CBound* GetBound(int32_t /*index*/) { return nullptr; }
    // Takes ownership; the list's index, or -1 (and the list deleted) when the engine holds no more.
    virtual int32_t AddBound(CBound* /*bound*/) { return -1; }

    // "database.table"; empty when the hierarchy did not give one.
    virtual const char* GetTableName() = 0;
    // Reserved for the platform client: the identifier of the engine's last write connection; 0 at first.
    virtual uint64_t GetUserData() = 0;
    virtual void SetUserData(uint64_t data) = 0;
    virtual int64_t GetUserValue() { return 0; }
    virtual void SetUserValue(int64_t) {}

    // Row operations: `rows` holds `count` caller rows of the list's source size. False (nothing
    // written) without a usable list or rows.
    virtual bool UpdateRows(int32_t /*bound*/, const void* /*rows*/, int32_t /*count*/) { return false; }
    virtual bool AppendRows(int32_t /*bound*/, const void* /*rows*/, int32_t /*count*/) { return false; }
    virtual bool ReflashRows(int32_t /*bound*/, const void* /*rows*/, int32_t /*count*/) { return false; }
    virtual bool DeleteRows(int32_t /*bound*/, const void* /*rows*/, int32_t /*count*/) { return false; }
    virtual bool MoveRows(const int32_t* /*rows*/, int32_t /*count*/, int32_t /*target*/) { return false; }
    virtual bool ClearRows() { return false; }
    virtual bool InsertRows(int32_t /*bound*/, const void* /*rows*/, int32_t /*count*/,
                            int32_t /*position*/) {
        return false;
    }

    // A new malloc'ed block with the serialised upload; the caller frees it.
    virtual uint8_t* Commit(int32_t* length) = 0;
};

// `hierarchy` names the table ("userdb.user/serialize"), `fixed` the key values of the levels below the
// table; `fields` stay the caller's and must outlive the engine.
CTableInstanceRemote* CreateTableInstanceRemote(const char* hierarchy, const char* fixed,
                                                const TableFieldBaseInfo* fields, int32_t fieldCount);
void ReleaseTableInstanceRemote(CTableInstanceRemote* engine);

}  // namespace tables
