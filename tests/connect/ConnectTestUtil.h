// Stand-ins for the neighbours of the query engine side: a scripted query client and group, an
// in-process connection manager, a callback target, and a builder of record tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/SDBQueryEngineHost.h"
#include "platform/object/ClassBuilder.h"
#include "tables/CSqlEngineClient.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tables/TableRecords.h"
#include "tests/kit/StandIn.h"

// Fields laid out in order with their flag bytes in a trailing area.
struct TestField {
    std::string name;  // aliases follow after "\0"
    int32_t type;
    int32_t width;
    // Adds one flag byte for this field to each record, outside the field's own width.
    bool flagged = false;
    int32_t format = 0;
    int32_t type_param = 0;
};

// Records lie back to back in one byte vector, and the fields give the offsets within a record.
// Call resize before writing cells, as a new table holds no rows. Indexes are not checked, and a
// pointer from at() does not outlive a later resize that moves the data.
class TestTable {
  public:
    explicit TestTable(const std::vector<TestField>& layout) {
        // Two fields of width 8 and 4, the first flagged, get offsets 0 and 8; the flag byte goes
        // to 12 and recordSize becomes 13.
        int offset = 0;
        for (const TestField& s : layout) {
            tables::TableFieldBaseInfo f{};
            // Copies by the string's length, not up to a zero, so an alias after an embedded "\0"
            // comes along. The last byte is left out and stays zero, which ends the name.
            std::memcpy(f.name, s.name.data(), std::min(s.name.size(), sizeof f.name - 1));
            f.type = s.type;
            f.width = s.width;
            f.offset = offset;
            f.format = s.format;
            f.type_param = s.type_param;
            f.has_flag = s.flagged;
            offset += s.width;
            fields.push_back(f);
        }
        // A second pass, because the flag area starts only where the last field ends, and that is
        // known once every width has been added.
        for (tables::TableFieldBaseInfo& f : fields)
            if (f.has_flag) f.flag_offset = static_cast<uint32_t>(offset++);
        recordSize = offset;
    }
    // Also clears the rows already there: assign overwrites all bytes with zero.
    void resize(int rows) { data.assign(static_cast<size_t>(rows * recordSize), 0); }
    // A table with no fields has a record size of 0 and must not reach the division.
    int rows() const { return recordSize ? static_cast<int>(data.size()) / recordSize : 0; }
    uint8_t* at(int row, int field) { return data.data() + row * recordSize + fields[field].offset; }
    template <typename T>
    void set(int row, int field, T v) {
        // Copied bytewise because a field's offset need not suit the alignment of T. The size of T
        // decides how much is written, not the field's width: an int64_t put into a field of width
        // 4 would run into the next field.
        std::memcpy(at(row, field), &v, sizeof v);
    }
    void setText(int row, int field, const std::string& text) {
        // Cleared first so that a shorter text leaves nothing of the old one. A text as long as
        // the field or longer fills it with no zero at the end.
        std::memset(at(row, field), 0, static_cast<size_t>(fields[field].width));
        std::memcpy(at(row, field), text.data(), std::min<size_t>(text.size(), fields[field].width));
    }
    // Only for fields declared as flagged; the constructor gives no other field a flag byte.
    void setFlag(int row, int field, uint8_t flag) {
        data[static_cast<size_t>(row * recordSize) + fields[field].flag_offset] = flag;
    }

    std::vector<tables::TableFieldBaseInfo> fields;
    std::vector<uint8_t> data;
    int recordSize = 0;
};

// A query client whose answer the test writes directly.
class FakeClient : public tables::CSqlEngineClient {
  public:
    int32_t GetTableType() override { return modelType; }
    tables::ColTableFieldInfo* GetColFieldInfos(int* count) override {
        *count = static_cast<int>(columns.size());
        return columns.empty() ? nullptr : columns.data();
    }
    tables::ColTableFieldInfo* FindColFieldInfo(const char*) override { return nullptr; }
    tables::ColTableFieldInfo* GetColFieldInfo(unsigned) override { return nullptr; }
    uint32_t GetStyleCount() override { return static_cast<uint32_t>(styles.size()); }
    // An unknown key gives null and leaves the length as the caller had it. The pointer leads into
    // the stored string, so it holds only while that entry is unchanged.
    const uint8_t* GetStyleContent(int64_t key, int* length) override {
        auto it = styles.find(key);
        if (it == styles.end()) return nullptr;
        *length = static_cast<int>(it->second.size());
        return reinterpret_cast<const uint8_t*>(it->second.c_str());
    }
    // Null both without a table and for a table with no rows; the count is 0 in either case.
    uint8_t* GetRecords(int* count) override {
        *count = table ? table->rows() : 0;
        return table && !table->data.empty() ? table->data.data() : nullptr;
    }
    int32_t GetRecordSize() override { return table ? table->recordSize : 0; }
    // Any total from 0 up is given as set, so a test can claim more rows than it holds, as when
    // only one page of them was sent.
    int64_t GetTotalRecords() override { return total >= 0 ? total : (table ? table->rows() : 0); }
    uint32_t GetRecordCount() override {
        // For model type 4 the count comes from the first column and the table is not looked at.
        if (modelType == 4) return columns.empty() ? 0 : static_cast<uint32_t>(columns[0].row_count);
        return table ? static_cast<uint32_t>(table->rows()) : 0;
    }
    int32_t GetAnswerSize() override { return 100; }
    // Both ends are inclusive. With beginRow 1, three records give 1 to 3, and no records give 1
    // to 0, an end before the begin.
    void GetRowRange(int64_t* begin, int64_t* end) override {
        *begin = beginRow;
        *end = beginRow + GetRecordCount() - 1;
    }
    uint32_t GetContentType() override { return contentType; }
    uint32_t GetFixedRows() override { return 0; }
    const char* GetFixedKeyPath() override { return fixedKeyPath.c_str(); }
    const char* GetFixedKey(bool* fixed) override {
        *fixed = keyFixed;
        return fixedKey.c_str();
    }
    const char* GetPreviousKey() override { return previousKey.c_str(); }
    const char* GetNextKey() override { return nextKey.c_str(); }
    int32_t GetUpdateStatus() override { return update; }
    const char* GetErrorInfo() override { return error.empty() ? nullptr : error.c_str(); }
    int64_t GetAnswerCount() override { return answers; }
    // Pictures and styles share one map, so a key set in styles answers for both.
    const uint8_t* GetPicture(int64_t key, int* length) override { return GetStyleContent(key, length); }
    int32_t GetTableKind() override { return 0; }
    tables::TableFieldBaseInfo* GetFields(int* count) override {
        *count = table ? static_cast<int>(table->fields.size()) : 0;
        return table ? table->fields.data() : nullptr;
    }
    tables::TableFieldBaseInfo* GetDscFields(int* count) override {
        *count = static_cast<int>(dscFields.size());
        return dscFields.empty() ? nullptr : dscFields.data();
    }
    tables::DscData* GetDscDataByName(const char* name) override {
        // The match ignores case. The two vectors run in parallel: dscData needs an entry at the
        // index of each field in dscFields.
        for (size_t i = 0; i < dscFields.size(); ++i)
            if (strcasecmp(dscFields[i].name, name) == 0) return &dscData[i];
        return nullptr;
    }
    int32_t GetQueryStatus() override { return 0; }
    int64_t GetColRange(int64_t* begin, int64_t* end) override {
        *begin = beginCol;
        *end = endCol;
        return totalCols;
    }

    int32_t modelType = 3;
    int32_t update = 1;
    int64_t answers = -1;  // < 0: not counted
    uint32_t contentType = 0;
    // Not owned: the table must outlive its use here. Null stands for an answer without records.
    TestTable* table = nullptr;
    int64_t total = -1;  // < 0: the rows held
    int64_t beginRow = 1;
    int64_t beginCol = 0, endCol = 0, totalCols = 0;
    std::string fixedKeyPath, fixedKey, previousKey, nextKey, error;
    bool keyFixed = false;
    std::map<int64_t, std::string> styles;
    std::vector<tables::ColTableFieldInfo> columns;
    std::vector<tables::TableFieldBaseInfo> dscFields;
    std::vector<tables::DscData> dscData;
};

// A query group that records the engine's operations and answers through FakeClients.
class FakeGroup : public tables::CSqlEngineClientGroup {
  public:
    // The bytes are ignored. A test uses onReceive to set up what the clients answer, and it has
    // finished before this returns true.
    bool ReceiveData(const uint8_t*, int32_t) override {
        if (onReceive) onReceive();
        return true;
    }
    // Only recorded: the clients stay in their slots, and earlier operations stay in the list.
    void Reset() override { ops.push_back("reset"); }
    // A slot counts as filled when the test put a client there; SetQuery does not create one.
    tables::CSqlEngineClient* GetQuery(int32_t slot) override {
        auto it = clients.find(slot);
        return it == clients.end() ? nullptr : it->second;
    }
    bool SetQuery(int32_t slot, const char* text) override {
        // An entry reads like "set 0 select name from t", so a test can compare slot and statement
        // in one string.
        ops.push_back("set " + std::to_string(slot) + " " + text);
        return true;
    }
    void DeleteQuery(int32_t slot) override { ops.push_back("delete " + std::to_string(slot)); }
    void StopQuery(int32_t slot) override { ops.push_back("stop " + std::to_string(slot)); }
    void StartQuery(int32_t slot) override { ops.push_back("start " + std::to_string(slot)); }
    // The length is the number of operations recorded so far, with no bytes behind it. The list is
    // not cleared, so a second commit counts the earlier operations again.
    const uint8_t* Commit(int32_t* length) override {
        *length = static_cast<int32_t>(ops.size());
        return nullptr;
    }
    // Reports no query as cached and leaves the array of cached slots unwritten.
    const uint8_t* CommitEx(int32_t* length, int32_t*, int32_t* cached) override {
        *cached = 0;
        return Commit(length);
    }
    const char* GetResource() override { return resource.empty() ? nullptr : resource.c_str(); }
    // Null is stored as an empty string, and GetResource turns an empty string back into null, so
    // both mean that no resource is set.
    void SetResource(const char* r) override { resource = r ? r : ""; }
    uint64_t GetUserData() override { return 0; }
    void SetUserData(uint64_t) override {}
    uint32_t GetElapsedTime() override { return 1500; }
    void MarkAllUpdated() override {}
    void SetVariable(int32_t, const char*) override {}
    void SetName(const char* n) override { name = n; }
    int32_t GetQueryCount() override { return 100; }
    void QueueRecvData(const uint8_t*, int32_t) override {}

    std::vector<std::string> ops;
    // Not owned: the test keeps each client alive for as long as the group can be asked for it.
    std::map<int32_t, tables::CSqlEngineClient*> clients;
    std::function<void()> onReceive;
    std::string resource, name;
};

// The connection manager as the engine sees it, in process: a commit is handed to the engine's
// group at once and its operation stream kept.
class LoopbackHost : public connection::SDBQueryEngineHost {
  public:
    int64_t getConnectStatus() override { return status; }
    // The result is -1 even though the group was committed and the length is set. Tests see that a
    // commit happened by the counter and the kept stream.
    int64_t commitQuery(connection::SDBQueryEngine& engine, int64_t* sendLength) override {
        ++commits;
        int32_t length = 0, cached[100], count = 0;
        const uint8_t* bytes = engine.getEngineClientGroup()->CommitEx(&length, cached, &count);
        // A group may give a length with null bytes, as FakeGroup does. The range is then empty,
        // and the length is never added to a null pointer.
        lastStream.assign(bytes, bytes ? bytes + length : bytes);
        *sendLength = length;
        return -1;
    }
    // Null while logOn is false, which tells the caller that there is nowhere to write.
    std::string* getQueryLogBuffer() override { return logOn ? &queryLog : nullptr; }
    std::string* getReceiveLogBuffer() override { return logOn ? &receiveLog : nullptr; }
    void writeLog(const std::string& text) override { logFile += text; }
    std::string getUserID() override { return user.empty() ? "not logged on" : user; }
    // Every engine made here gets channel 10, so the channel cannot tell two of them apart. The
    // host keeps no reference; the caller is the owner.
    std::shared_ptr<connection::SDBQueryEngine> createQueryEngine(const std::string& name,
                                                      const std::string& remark) override {
        auto engine = connection::SDBQueryEngine::initWithName(name, remark);
        engine->setChannel(10);
        return engine;
    }

    int64_t status = 1;
    int commits = 0;
    bool logOn = false;
    std::string queryLog, receiveLog, logFile, user;
    std::vector<uint8_t> lastStream;

  private:
    // Declared last, so it is made after the fields above and destroyed before them; they exist
    // for as long as it does.
    kit::StandIn<connection::SDBQueryEngineHost> standIn_{this};
};

// Records every callback it receives, in order.
class CallbackTarget : public platform::Object, public connection::SDBAnswerListener {
    HX_OBJECT(platform::Object)
  public:
    // The listener calls go through the on... methods, which write the entries, so an entry looks
    // the same whichever way it came in.
    void queryReceived(const std::shared_ptr<connection::SDBQueryDataPacket>& p) override { onReceive(p); }
    void queryAnswered(const std::shared_ptr<connection::SDBQueryDataPacket>& p) override {
        onQuery(p);
        // Runs after the entry is written, so whatever the hook sets off is listed behind the
        // "query" entry.
        if (duringQuery) duringQuery();
    }
    void queryAfterAnswer(const std::shared_ptr<connection::SDBQueryDataPacket>& p) override { onAfter(p); }
    // The entry carries no query name, so failures of different queries look alike in the list.
    void queryFailed(const std::shared_ptr<connection::SDBQueryDataPacket>&) override { onFail(); }
    void queryAwaitedAnswer(const std::shared_ptr<connection::SDBQueryDataPacket>& p) override {
        calls.push_back("awaited " + p->queryName());
    }
    void onReceive(std::shared_ptr<connection::SDBQueryDataPacket> p) {
        calls.push_back("receive " + p->queryName());
    }
    void onQuery(std::shared_ptr<connection::SDBQueryDataPacket> p) {
        calls.push_back("query " + p->queryName());
    }
    void onAfter(std::shared_ptr<connection::SDBQueryDataPacket> p) {
        calls.push_back("after " + p->queryName());
    }
    void onFail() { calls.push_back("fail"); }
    void statementFor(const std::shared_ptr<connection::SDBQueryDataPacket>& p) override {
        // Recorded before the hook runs, so the entry is there even if the hook leads to further
        // callbacks.
        calls.push_back("prepare");
        // The hook gets the packet itself and can change it, for example to set its statement.
        // Without a hook the packet stays as it was.
        if (onPrepare) onPrepare(*p);
    }
    void onEngine(std::shared_ptr<connection::SDBQueryEngine>) { calls.push_back("engine"); }

    // Each entry is the kind of call, and for most kinds a space and the query's name, such as
    // "receive q". Tests compare and count whole strings, so a change of wording here breaks them.
    std::vector<std::string> calls;
    std::function<void(connection::SDBQueryDataPacket&)> onPrepare;
    std::function<void()> duringQuery;
};
