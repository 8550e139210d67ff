// One query of a query engine: its statement, the state the engine commits (run, pause, remove), the
// callbacks of its consumers and, after each answer, a flat copy of what the query's client decoded.
// The received table is built from it on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "connect/DBTableField.h"
#include "connect/SDBAnswerListener.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"

namespace tables {
class CSqlEngineClient;
class CSqlEngineClientGroup;
struct DscData;
struct TableFieldBaseInfo;
}  // namespace tables

namespace connection {

class SDBPhasePacket;
class SDBQueryEngine;
class ZHFCTableBasePacket;

// Wanted and committed states of a query.
enum SDBOperateStatus : int64_t {
    kSDBOperateRun = 0,
    kSDBOperatePause = 1,
    kSDBOperateRemove = 2,
};

class SDBQueryDataPacket : public platform::Object {
    HX_OBJECT(platform::Object)

    SDBQueryDataPacket();
    ~SDBQueryDataPacket() override;

    // Made only by the engine.
    static std::shared_ptr<SDBQueryDataPacket> initQuery(const std::string& name, const std::string& remark,
                                                         const std::shared_ptr<platform::Object>& queryTarget,
                                                         int32_t index,
                                                         const std::shared_ptr<SDBQueryEngine>& engine);
    void destroy() { clear(); }
    void clear();
    void clearTbFieldPath();
    void clearData();

    // Statement.
    bool setStringSQL(const std::optional<std::string>& text);  // always false
    bool setCStringSQL(const char* text);
    void phaseStringSQL();
    // Parses the text with "{_UserID}" replaced; stringSQL stays as it was and nothing is committed.
    void setQuerySQL(const std::string& text);
    const std::optional<std::string>& getStringSQL() const { return stringSQL_; }
    const std::optional<std::string>& getPhaseStringSQL() const { return stringSQL_; }
    const char* getPhaseSentence();
    std::shared_ptr<SDBPhasePacket> getSDBPhase() const { return sdbPhase_; }

    // Commits (the whole engine); -1 when the engine is gone.
    int64_t commitQuery(const std::optional<std::string>& text);
    int64_t commitQuery();
    int64_t deleteQuery();
    int64_t pauseQuery();
    int64_t restartQuery();

    // The owner told of each answer (received, answered) and of a failure; held weakly.
    void setAnswerListener(const std::shared_ptr<SDBAnswerListener>& listener) { answerListener_ = listener; }
    // The one told after every query of the round was answered; held weakly.
    void setAfterAnswerListener(const std::shared_ptr<SDBAnswerListener>& listener) {
        afterAnswerListener_ = listener;
    }
    std::shared_ptr<SDBAnswerListener> answerListener() const { return answerListener_.lock(); }
    std::shared_ptr<SDBAnswerListener> afterAnswerListener() const { return afterAnswerListener_.lock(); }
    // Tells the answer listener the query failed, or that the answer it waited for came; false when
    // there is none.
    bool tellFailure() { return tell(&SDBAnswerListener::queryFailed); }
    bool tellAwaitedAnswer() { return tell(&SDBAnswerListener::queryAwaitedAnswer); }
    // Asks the answer listener for the query's statement (statementFor); false when there is none.
    bool askStatement() { return tell(&SDBAnswerListener::statementFor); }

    // Answer processing, called by the engine in this order after each answer.
    // `info` (capacity bytes, may be null) receives the line for the engine's receive log.
    int64_t doReceive(tables::CSqlEngineClientGroup* group, char* info, size_t capacity);
    int64_t doQuery();
    int64_t doAfterQuery();
    bool setAfterQueryDoneFlag(bool flag, const SDBAnswerListener* listener);

    // Answer access.
    void updateTbDataWithTimerChangeCounter(bool keepChangeCounters);
    std::shared_ptr<ZHFCTableBasePacket> getTablePacket() const { return tablePacket_; }
    int32_t getUpdateStatus() const { return update_; }
    tables::CSqlEngineClient* getEngineClient() const;
    DBTableField* getTbFieldsPointer(int32_t* count);
    uint8_t* getTbDataPointer(int32_t* size);
    // The flag bytes of every cell, row by row.
    void getTbDataFlags(uint8_t* buffer, int64_t capacity);
    // Writes the flag bytes of chosen rows one at a time (a push's changed rows); empty when this answer
    // has no row records to take them from.
    struct RowFlags {
        const tables::TableFieldBaseInfo* fields = nullptr;
        int fieldCount = 0;
        uint32_t recordSize = 0;
        uint8_t* buffer = nullptr;
        int64_t capacity = 0;
        bool anyFlag = false;
        explicit operator bool() const { return buffer != nullptr && fields != nullptr; }
        uint8_t* at(int64_t row) const { return buffer + row * fieldCount; }
        void write(int64_t row, const uint8_t* record) const;
    };
    RowFlags rowFlags(uint8_t* buffer, int64_t capacity);
    tables::TableFieldBaseInfo* getTbDescriptFieldsPointer(int32_t* count) const;
    tables::DscData* getDescriptDataByFieldName(const char* name) const;
    const uint8_t* getPicture(int64_t key, int64_t row, int64_t* length) const;
    // The bytes of the variable-length value stored at `value` (a VFieldDef inside a record).
    const uint8_t* getBinaryData(const uint8_t* value, int32_t* length) const;
    int32_t getTbStyles() const;
    // The style text for the index and its length (may be null); null when there is none.
    const uint8_t* getStyleContentByIndex(int64_t index, int* length = nullptr) const;

    void lock() { lock_.lock(); }
    void unlock() { lock_.unlock(); }

    // Accessors.
    const std::string& queryName() const { return queryName_; }
    void setQueryName(const std::string& v) { queryName_ = v; }
    const std::string& queryRemark() const { return queryRemark_; }
    void setQueryRemark(const std::string& v) { queryRemark_ = v; }
    const std::optional<std::string>& stringQuery() const { return stringQuery_; }
    void setStringQuery(const std::optional<std::string>& v) { stringQuery_ = v; }
    const std::optional<std::string>& errorInfo() const { return errorInfo_; }
    void setErrorInfo(const std::optional<std::string>& v) { errorInfo_ = v; }
    // The QueryErrorCode of the last error answer (the server's, or the client's own): 0 for none.
    int32_t errorCode() const { return errorCode_; }

    // A failure no answer of the server tells of (no answer in time, no link): the packet takes it as an
    // error answer with this code and text, and its answer listener receives it; the engine runs the query
    // and after-query rounds. Logged with the statement, as every error answer is.
    int64_t fail(int32_t code, const std::string& text);
    // Waiting for the answer of the statement committed at `nowMs` (engine clock); answerArrived() tells
    // whether one came since (none can be told of a client that does not count its answers).
    void awaitAnswer(tables::CSqlEngineClientGroup* group, int64_t nowMs);
    bool answerArrived();
    void stopAwaiting() { awaitingSince_ = 0; }
    // Counts the answers delivered to the packet (its receive round with news, or from the cache).
    void noteDelivered() {
        ++deliveries_;
        awaitingSince_ = 0;
    }
    uint64_t deliveries() const { return deliveries_; }
    int64_t awaitingSince() const { return awaitingSince_; }
    // The object the query was made for (tools name it; its answers go to the answer listener).
    std::shared_ptr<platform::Object> queryTarget() const { return queryTarget_.lock(); }
    const std::optional<std::string>& stringFixedKeyPath() const { return stringFixedKeyPath_; }
    const std::optional<std::string>& stringFixedKey() const { return stringFixedKey_; }
    const std::optional<std::string>& stringFixedKeyType() const { return stringFixedKeyType_; }
    const std::optional<std::string>& stringPreviousKey() const { return stringPreviousKey_; }
    const std::optional<std::string>& stringPreviousKeyType() const { return stringPreviousKeyType_; }
    const std::optional<std::string>& stringNextKey() const { return stringNextKey_; }
    const std::optional<std::string>& stringNextKeyType() const { return stringNextKeyType_; }
    bool isKeyFixed() const { return isKeyFixed_; }

    int64_t queryStatus() const { return queryStatus_; }
    void setQueryStatus(int64_t v) { queryStatus_ = v; }
    int64_t operateStatus() const { return operateStatus_; }
    void setOperateStatus(int64_t v) { operateStatus_ = v; }
    char lastChange() const { return lastChange_; }
    void setLastChange(char v) { lastChange_ = v; }
    bool isAfterQueryDone() const { return isAfterQueryDone_; }
    void setIsAfterQueryDone(bool v) { isAfterQueryDone_ = v; }
    int32_t update() const { return update_; }
    void setUpdate(int32_t v) { update_ = v; }
    int32_t queryIndex() const { return queryIndex_; }
    void setQueryIndex(int32_t v) { queryIndex_ = v; }
    std::shared_ptr<SDBQueryEngine> queryEngine() const { return queryEngine_.lock(); }
    void setQueryEngine(const std::shared_ptr<SDBQueryEngine>& engine) { queryEngine_ = engine; }
    const std::string& strInfo() const { return strInfo_; }
    void setStrInfo(const std::string& v) { strInfo_ = v; }
    int64_t transferSize() const { return transferSize_; }
    void setTransferSize(int64_t v) { transferSize_ = v; }
    int64_t sdbChangedFlag() const { return sdbChangedFlag_; }
    void setSdbChangedFlag(int64_t v) { sdbChangedFlag_ = v; }

    int64_t tbModelType = 0;
    int64_t tbContentType = 0;
    int64_t tbFields = 0;
    int64_t tbRecordSize = 0;
    int64_t tbDataSize = 0;
    int64_t tbTotalRecords = 0;
    int64_t tbDataRecords = 0;
    int64_t tbBeginRow = 0;
    int64_t tbEndRow = 0;
    int64_t tbBeginCol = 0;
    int64_t tbEndCol = 0;
    int64_t tbTotalCols = 0;
    int64_t tbFixedRow = 0;

  private:
    bool tell(void (SDBAnswerListener::*what)(const std::shared_ptr<SDBQueryDataPacket>&));
    void prepareTbData(tables::CSqlEngineClient* client);
    void clearWindow();
    void logFailure() const;
    void sizeFieldArray(int count);
    std::string substituteUserID(const std::string& text) const;
    void ensurePhase();

    std::shared_ptr<SDBPhasePacket> sdbPhase_;
    std::shared_ptr<ZHFCTableBasePacket> tablePacket_;
    std::optional<std::string> stringSQL_;
    std::vector<DBTableField> pTbFields_;  // size() is the capacity; it only grows
    std::vector<uint8_t> pTbData_;
    std::recursive_mutex lock_;
    tables::CSqlEngineClientGroup* pEngineGroup_ = nullptr;
    char lastChange_ = ' ';
    bool isAfterQueryDone_ = false;
    bool isKeyFixed_ = false;
    int32_t update_ = 0;
    int32_t queryIndex_ = 0;
    std::string queryName_;
    std::string queryRemark_;
    int64_t queryStatus_ = 0;
    std::optional<std::string> stringQuery_;
    int64_t operateStatus_ = 0;
    std::weak_ptr<platform::Object> queryTarget_;
    std::weak_ptr<SDBAnswerListener> answerListener_;
    std::weak_ptr<SDBAnswerListener> afterAnswerListener_;
    std::string strInfo_;
    std::optional<std::string> stringFixedKeyPath_;
    std::optional<std::string> stringFixedKey_;
    std::optional<std::string> stringFixedKeyType_;
    std::optional<std::string> stringPreviousKey_;
    std::optional<std::string> stringPreviousKeyType_;
    std::optional<std::string> stringNextKey_;
    std::optional<std::string> stringNextKeyType_;
    int64_t transferSize_ = 0;
    std::optional<std::string> errorInfo_;
    int32_t errorCode_ = 0;
    int64_t awaitingSince_ = 0;   // 0: not waiting
    int64_t answersBefore_ = -1;  // the client's answer count then
    uint64_t deliveries_ = 0;
    std::weak_ptr<SDBQueryEngine> queryEngine_;
    int64_t sdbChangedFlag_ = 0;
};

}  // namespace connection
