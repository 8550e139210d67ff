// One upload of edited rows to a server table, made from a ZSQL write statement (UPDATE ... SET,
// APPEND, REFLASH, CLEAR, DELETE, UPDATE ... MOVE, INSERT). The caller fills rows cell by cell or from
// selected rows of a received table and commits; commit builds the table's upload engine, writes the
// statement's operation and hands the packet to the upload queue of the connection manager.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connect/DBTableField.h"
#include "tables/CTableInstanceRemote.h"
#include "tables/TableRecords.h"

namespace zsql { struct splitter_s; }

namespace connection {

class ZHFCTableBasePacket;

class SDBUpdateDataPacket : public std::enable_shared_from_this<SDBUpdateDataPacket> {
  public:
    static constexpr size_t kFieldNameBytes = 48;
    static constexpr int32_t kVarWidth = 16;  // a variable-length value's slot in a row
    using FailCallback = std::function<void(SDBUpdateDataPacket&)>;

    // Fields from the statement's declaration list after its SET word: name(type word|width)=value.
    static std::shared_ptr<SDBUpdateDataPacket> initUpdateTable(const std::string& statement);
    // Fields from the statement's SET clause, typed from the records.
    static std::shared_ptr<SDBUpdateDataPacket> initUpdateTable(const std::string& statement,
                                                                const DBTableField* fields, int64_t count);
    // Fields from the records; the upload engine made at once from the hierarchy and fixed texts.
    static std::shared_ptr<SDBUpdateDataPacket> initUpdateTable(const DBTableField* fields, int64_t count,
                                                                const std::string& path,
                                                                const std::string& key, int64_t mode);
    ~SDBUpdateDataPacket();
    SDBUpdateDataPacket(const SDBUpdateDataPacket&) = delete;
    SDBUpdateDataPacket& operator=(const SDBUpdateDataPacket&) = delete;

    // The new row size.
    int64_t setField(const char* name, int32_t type, int32_t typeEx, int32_t width, int32_t flags);
    int32_t getFieldType(const char* name) const;
    bool isSetFieldDataName(const char* name) const;
    bool isSetTbName(const char* name) const;

    // The row, or -1 for a negative row, no row size or a name that is not a field.
    int64_t setCell(const char* field, int64_t row, const void* data, int64_t length);
    int64_t setCell(const char* field, int64_t row, const std::string& text);
    // Rows of a received table: row numbers, row-line mask and flags. The rows filled.
    int64_t setSelectedRowData(const int64_t* rows, int64_t count, int64_t rowlineMasks, int64_t rowlineFlags,
                               ZHFCTableBasePacket& table);
    // One text per row.
    int64_t setSelectedRowData(const std::vector<std::string>& texts, int64_t rowlineMasks,
                               int64_t rowlineFlags, ZHFCTableBasePacket& table);
    void setMovetoRow(int32_t row) { moveToRow = row; }

    // The upload queue's result; 0 without a connection manager; -1 when the statement does not parse.
    int64_t commit();
    // A new upload engine holding the statement's operation on the rows; false when the statement does
    // not parse. "{_UserID}" and "{_UserInnerID}" take the connection manager's values here, so an
    // upload made before the login carries the logged-in user's ids. The upload queue builds it again
    // before each send.
    bool buildUploadEngine();
    // The target is held weakly: a callback whose target is gone is not called.
    void failCallBack(std::weak_ptr<void> target, FailCallback callback);
    // Calls the failure callback; `reason` is readable from it as failReason().
    void uploadFail(const std::string& reason = {});
    const std::string& failReason() const { return failReason_; }
    void freeUploadEngine();

    // Properties.
    int64_t channel = 0;
    int64_t uploadID = 0;
    std::vector<uint8_t> pTbData;
    int32_t recordBytes() const { return nRecordLenght; }
    int32_t records() const { return records_; }
    int32_t getMoveToRow() const { return moveToRow; }
    const std::string& stringSQL() const { return stringSQL_; }
    const std::vector<tables::TableFieldBaseInfo>& fields() const { return pTbField; }
    const uint8_t* rowData() const { return pchData.empty() ? nullptr : pchData.data(); }
    tables::CTableInstanceRemote* getUploadEngine() { return pTable; }
    int32_t statementKind() const;
    // The upload's own id, made with the packet and kept when it is saved: the server applies an id
    // once, however often a lost link makes the queue send it.
    uint64_t uploadKey() const { return uploadKey_; }

    // The pending upload as bytes (statement, fields, rows with their variable-length values) and back;
    // null when the bytes are not one (they come from a file).
    std::vector<uint8_t> save() const;
    static std::shared_ptr<SDBUpdateDataPacket> restore(const uint8_t* bytes, size_t length);

  private:
    SDBUpdateDataPacket();
    bool parse(const std::string& text);
    void layOut();
    int64_t fieldIndex(const char* name) const;
    void releaseVarValues();
    void releaseEngine();
    static std::string substituteUserIds(const std::string& text);

    zsql::splitter_s* sd = nullptr;
    std::vector<tables::TableFieldBaseInfo> pTbField;
    int32_t nRecordLenght = 0;
    int32_t bound_id = 0;
    std::vector<uint8_t> pchData;
    int32_t records_ = 0;
    int32_t moveToRow = 0;
    std::string stringSQL_;    // the statement with the user ids of its last build
    std::string sqlTemplate_;  // the statement as written, its user-id placeholders kept
    std::string failReason_;
    tables::CTableInstanceRemote* pTable = nullptr;
    uint64_t uploadKey_ = 0;
    std::weak_ptr<void> failTarget;
    FailCallback failAction;
};

}  // namespace connection
