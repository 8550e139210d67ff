// The received table of one query: the latest answer as field records, fixed-size row records, one
// flag byte per cell and the descriptors beside the rows. Each merge of a pushed answer compares the
// rows with those held and gives every changed cell the change counter 9, which the views count down
// to make changed values flash.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/DBTableField.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"

namespace tables { struct TableFieldBaseInfo; }

namespace connection {

class SDBQueryDataPacket;

// The change counter a changed cell gets; doTimerRefresh counts it down.
constexpr uint8_t kCellFlashCount = 9;

class ZHFCTableBasePacket : public platform::Object {
    HX_OBJECT(platform::Object)

    ZHFCTableBasePacket();
    ~ZHFCTableBasePacket() override;

    void reset();
    // Frees every buffer; the counts stay.
    void destroy();
    void freeDescriptData();

    // ---- merge ----
    // Copies the packet's current answer; with keepChangeCounters the rows are compared with those held
    // and the change counters, marks and updatedCells are maintained.
    void setTbData(SDBQueryDataPacket& packet, bool keepChangeCounters);
    static void setTbField(DBTableField* field, const tables::TableFieldBaseInfo& from);
    // One step of the flash count-down: the flat indexes of the cells whose counter was above 0.
    std::vector<int64_t> doTimerRefresh();
    // A table filled by its owner, not by an answer (selection lists): the fields (their names must
    // not point at column paths), whole records of tbRecordSize bytes and one flag byte per cell or
    // none. Rows count from 1 and every row is held; change counters are dropped.
    void setLocalTable(std::vector<DBTableField> fields, int64_t recordSize, std::vector<uint8_t> records,
                       std::vector<uint8_t> flags = {});
    const std::vector<uint8_t>& records() const { return pTbData_; }
    // Indexed by local row x tbFields + column.
    const uint8_t* getTimerChangeCounter() const { return timerChangeCounter_.data(); }
    const std::vector<int64_t>& updatedCells() const { return updatedCells_; }
    void synchronizeToFullTb() {}
    std::string description() const override;

    // ---- fields and cells (rows are absolute 0-based row numbers) ----
    int64_t localRow(int64_t row) const;
    int64_t getColumnAtField(const char* name) const;
    const DBTableField* getTbFieldAtFieldName(const char* name) const;
    const DBTableField* getTbFieldAtIndex(int64_t column) const;
    // Name n of the field's list (0 the name, 1 the first alias...); the last name when the list is
    // shorter or n is -1.
    std::optional<std::string> getFieldNameAtColumn(int64_t column, int64_t n) const;
    const DBTableField* getKeyTbField() const;
    std::optional<std::string> getKeyFieldName() const;
    int64_t getDataTypeAtColumn(int64_t column) const;
    int64_t getDataLenghtAtColumn(int64_t column) const;

    int64_t getDataFlagsAtRow(int64_t row, int64_t column) const;
    bool isDataInvalideAtRow(int64_t row, int64_t column) const;
    const uint8_t* getDataPointerAtRow(int64_t row, int64_t column, int32_t* length);
    const uint8_t* getDataPointerAtRow(int64_t row, const char* field, int32_t* length = nullptr);
    double getDataAtRow(int64_t row, int64_t column) const;
    double getDataAtRow(int64_t row, const char* field) const;
    std::optional<std::string> getDataStringAtRow(int64_t row, int64_t column, const char* format);
    std::optional<std::string> getDataStringAtRow(int64_t row, const char* field, const char* format);
    // The text of one value: local row (for the row's "_decvol"), field, flag byte and the value.
    std::optional<std::string> getDataStringAtRow(int64_t localRow, const DBTableField& field, uint8_t flag,
                                                  const uint8_t* data, const char* format);
    std::optional<std::string> getKeyDataStringAtRow(int64_t row);
    const uint8_t* getKeyDataPointerAtRow(int64_t row);
    int64_t getRowlineFlags(int64_t row) const;
    std::optional<std::string> getTimeZone(int64_t row, const char* field, int64_t* dateTime) const;
    std::optional<std::string> getCCodeTypeStringAtRow(int64_t row, int64_t column) const;
    std::optional<std::string> getCCodeTypeStringAtRow(int64_t row, const char* field) const;
    int64_t getFieldDisplayWidthAtColumn(int64_t column, double fontSize) const;
    std::string createTextWithHeader(bool header);

    struct TypeRemark {
        int32_t type;
        const char* name;
    };
    static const TypeRemark* getTbRemarkList(int32_t* count);
    static std::string getTbRemarkForType(int64_t type);

    // ---- trees, styles, pictures, descriptors ----
    int64_t getTreeNodeLevel(int64_t* subItems, int64_t* expand, int64_t row) const;
    std::optional<std::string> getTreeKeyDataStringAtRow(int64_t row);
    const uint8_t* getTreeKeyDataPointerAtRow(int64_t row);
    std::optional<std::string> getTreeNodePath(int64_t row);
    std::optional<std::string> getTreeNodeFullPath(int64_t row);
    std::optional<std::string> getTreeNodeParentPath(int64_t row);
    int64_t getTreeNodeParentRow(int64_t row) const;
    bool isColumeTable() const { return tbModelType == 4; }
    int64_t getTreeNodeLevelAtCol(int64_t* subItems, int64_t* expand, int64_t column) const;
    std::optional<std::string> getTreeNodeFullPathAtCol(int64_t column) const;
    std::optional<std::string> getTreeNodeParentPathAtCol(int64_t column) const;
    int64_t getTreeNodeParentColAtCol(int64_t column) const;
    bool hasSytleColAtField(const char* field) const;
    std::optional<std::string> getFieldStyleAtField(const char* field) const;
    std::optional<std::string> getDataStyleAtRow(int64_t row, const char* field) const;
    std::optional<std::vector<uint8_t>> getPictureDataAtRow(int64_t row, int64_t column) const;
    const uint8_t* getThumbnailDataAtRow(int64_t row, int64_t column, int64_t* records, int64_t* totalItems,
                                         int64_t* dataType, int64_t* graphicType) const;
    const DBTableDescript* getTbDescriptDataPointer(int32_t* count) const;
    const uint8_t* getDescriptiveDataForField(const char* name, int64_t* values, int64_t* size) const;
    const uint8_t* getDescriptiveDataFlagsForField(const char* name, int64_t* values, int64_t* size) const;
    const uint8_t* getDescriptiveDataForFieldname(const char* name, int64_t* values) const;
    std::optional<std::string> getDescriptDataStringAtRow(int64_t index, const char* name,
                                                          const char* format);

    void setToReverseOrder(int64_t reverse) { reverseOrder = reverse; }
    void setReverseOrder(int64_t reverse) { reverseOrder = reverse; }

    // Getters and setters of the same names.
    const DBTableField* pTbField() const { return pTbField_.empty() ? nullptr : pTbField_.data(); }
    const uint8_t* pTbData() const { return pTbData_.empty() ? nullptr : pTbData_.data(); }
    const uint8_t* pchFlags() const { return pchFlags_.empty() ? nullptr : pchFlags_.data(); }
    const DBTableDescript* pTbDescript() const {
        return pTbDescript_.empty() ? nullptr : pTbDescript_.data();
    }
    int32_t tbDescripts() const { return tbDescripts_; }
    int32_t tbStyles() const { return tbStyles_; }
    void setTbStyles(int32_t styles) { tbStyles_ = styles; }
    int64_t fixedRow() const { return fixedRow_; }
    void setFixedRow(int64_t rows) { fixedRow_ = rows; }
    int32_t cmdKind() const { return cmdKind_; }
    bool isKeyFixed() const { return isKeyFixed_; }
    const std::optional<std::string>& stringFixedKeyPath() const { return stringFixedKeyPath_; }
    const std::optional<std::string>& stringFixedKey() const { return stringFixedKey_; }
    const std::optional<std::string>& stringFixedKeyType() const { return stringFixedKeyType_; }
    const std::optional<std::string>& stringPreviousKey() const { return stringPreviousKey_; }
    const std::optional<std::string>& stringPreviousKeyType() const { return stringPreviousKeyType_; }
    const std::optional<std::string>& stringNextKey() const { return stringNextKey_; }
    const std::optional<std::string>& stringNextKeyType() const { return stringNextKeyType_; }

    int64_t channel = 0;
    int64_t update = 0;
    int64_t tbFieldUpdate = 1;
    int64_t tbModelType = 0;
    int64_t tbContentType = 1;
    int64_t tbRecordSize = 0;
    int64_t tbDataSize = 0;
    int64_t tbRows = 0;
    int64_t tbTotalRows = 0;
    int64_t tbFields = 0;
    int64_t firstRow = 0;
    int64_t endRow = 0;
    int64_t firstCol = 0;
    int64_t endCol = 0;
    int64_t tbTotalCols = 0;
    int64_t transferSize = 0;
    std::optional<std::string> errorInfo;
    int64_t reverseOrder = 0;

  private:
    // The merge of a push that changed only the rows the client names: those rows compared, counted and
    // copied; false (nothing done) for any other answer.
    bool mergeChangedRows(SDBQueryDataPacket& packet);
    // The answer's counts, window, keys and the offsets of the special fields.
    void takeAnswerState(SDBQueryDataPacket& packet);
    // The offsets of the fields with a meaning of their own (tree nodes, row lines, volume decimals).
    void findSpecialFields();
    void countChanges(SDBQueryDataPacket& packet, const DBTableField* newFields, int64_t nf,
                      const uint8_t* data, int64_t dataLen);
    // countChanges' parts: a keyed answer's rows put in place, the rows compared, rows and cells marked,
    // the changed cells listed.
    void mergeKeyedRows(const uint8_t* data, int64_t dataLen, int64_t R, int64_t nf, int64_t newRs,
                        int64_t keyOffset, int64_t keyWidth);
    void markRowsChanged(int64_t nf, int64_t first, int64_t n);
    void compareRows(const DBTableField* newFields, int64_t nf, const uint8_t* data, int64_t dataLen, int64_t R,
                     int64_t newRs, int64_t oldSize, int64_t start, int64_t last, bool keyedEqual);
    void markCell(int64_t nf, int64_t at, uint8_t counter);
    void listUpdatedCells(int64_t nf, int64_t R);
    void mergeDescriptors(SDBQueryDataPacket& packet);
    void ownColumnPaths(const DBTableField* fields, int64_t count);
    const uint8_t* cell(int64_t local, const DBTableField& field) const;
    uint8_t flagAt(int64_t local, int64_t column) const;
    int decimalsFor(int64_t local, const DBTableField& field, uint8_t flag) const;
    int64_t fieldColumn(const char* name, bool unicode) const;
    std::optional<std::string> styleText(int64_t index) const;
    const uint8_t* readBinary(const uint8_t* value, int32_t* length);
    const DBTableDescript* findDescript(const char* name) const;

    int64_t offsetOfDecVol_ = 0;
    int64_t offsetOfTreeLevel_ = -1;
    int64_t offsetOfTreeSubItems_ = -1;
    int64_t offsetOfTreeExpand_ = -1;
    int64_t offsetOfRowlineFlags_ = -1;
    int64_t dataBufferSize_ = 0;
    std::weak_ptr<SDBQueryDataPacket> queryPacket_;
    std::vector<uint8_t> timerChangeCounter_;
    std::vector<uint8_t> valueChangeBuffer_;
    std::vector<uint8_t> pBinaryData_;
    std::vector<int64_t> updatedCells_;
    // Scratch of the counting pass, kept to spare allocations: rows with marks, the key index, the
    // compared columns and the rows that differ from those held.
    std::vector<uint8_t> markedRows_;
    std::vector<int32_t> keySlots_;
    std::vector<int64_t> comparedColumns_;
    std::vector<int64_t> rowsToCopy_;
    // Rows a keyed merge found in place with all their bytes equal, so the compare need not read them.
    std::vector<uint8_t> equalRows_;
    bool copyOnlyChanged_ = false;
    bool isKeyFixed_ = false;
    int32_t tbDescripts_ = 0;
    int32_t tbStyles_ = 0;
    int32_t cmdKind_ = 0;
    std::vector<DBTableField> pTbField_;                // size() is the allocated count
    std::vector<std::optional<std::string>> colPaths_;  // owns what pTbField_[i].col_path points at
    std::vector<uint8_t> pTbData_;                      // dataBufferSize_ plus two spare records
    std::vector<uint8_t> pchFlags_;
    std::vector<DBTableDescript> pTbDescript_;
    std::optional<std::string> stringFixedKeyPath_;
    std::optional<std::string> stringFixedKey_;
    std::optional<std::string> stringFixedKeyType_;
    std::optional<std::string> stringPreviousKey_;
    std::optional<std::string> stringPreviousKeyType_;
    std::optional<std::string> stringNextKey_;
    std::optional<std::string> stringNextKeyType_;
    int64_t fixedRow_ = 0;
};

// Prints a value with 0 to 8 decimals ("%4.2f" for any other count).
std::string FormatDoubleByDecimals(int64_t decimals, double value);
void MakeUpper(char* text);
int CompareNoCase(const char* a, const char* b);

}  // namespace connection
