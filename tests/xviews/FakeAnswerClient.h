// A received answer made in the program: a table of record fields whose rows a query packet takes as
// if its engine had decoded them (the window of rows begin..end, counted from 1), and the engine group
// that hands that one client to the packet.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tables/CSqlEngineClient.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tables/TableRecords.h"

namespace xviewstest {

// Holds one table in memory as fixed-size records packed end to end, and serves it through the
// engine client interface a query packet reads. Fields come first, since each one widens the
// record that addRow, put and GetRecords use as their stride; then rows, then optionally ask,
// which narrows the window begin..end. GetRecords, GetRecordCount and GetRowRange answer for that
// window, while GetTotalRecords counts every stored row. Most other overrides return fixed neutral
// values.
class FakeAnswerClient : public tables::CSqlEngineClient {
  public:
    // Fields one after the other; with key set, the first is the row key. Aliases follow the name
    // after NUL bytes.
    void addField(const std::string& name, int32_t type, int32_t width, int32_t format = 2, bool key = false) {
        tables::TableFieldBaseInfo f{};
        // Two bytes are held back, so the zeroed array ends in at least two NULs. Copying by size
        // rather than as a C string keeps NULs embedded in the name.
        std::memcpy(f.name, name.data(), std::min(name.size(), sizeof f.name - 2));
        f.type = type | (key ? (0x01 << 16) : 0);
        f.width = width;
        f.format = format;
        // Widths 16 and 8 give offsets 0 and 16 and a record size of 24.
        f.offset = recordSize;
        recordSize += width;
        fields.push_back(f);
    }
    // A new zeroed row; values are then put by field.
    uint8_t* addRow() {
        // Growing the vector may move it, so a row pointer is good only until the next addRow.
        records.resize(records.size() + static_cast<size_t>(recordSize), 0);
        end = rows();
        return records.data() + records.size() - static_cast<size_t>(recordSize);
    }
    void putText(uint8_t* row, size_t field, const std::string& text) {
        // Cuts text to the width less one and ends it with NUL: a field of width 8 keeps 7 bytes.
        std::snprintf(reinterpret_cast<char*>(row + fields[field].offset), static_cast<size_t>(fields[field].width),
                      "%s", text.c_str());
    }
    template <class T>
    void put(uint8_t* row, size_t field, T value) {
        // The size copied is that of T, not the field's width, so a double field needs 10.0, not
        // 10. The copy also spares the offset from having to be aligned for T.
        std::memcpy(row + fields[field].offset, &value, sizeof value);
    }
    int64_t rows() const { return recordSize ? static_cast<int64_t>(records.size()) / recordSize : 0; }
    // Reads "row A to B" of a statement as the server does; without one, all rows.
    void ask(const char* statement) {
        std::string s = statement ? statement : "";
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        long long a = 1, b = rows();
        const auto at = s.find("row ");
        // A bound that sscanf doesn't read keeps its default: "row 5" alone runs from row 5 to the
        // last.
        if (at != std::string::npos) std::sscanf(s.c_str() + at, "row %lld to %lld", &a, &b);
        const int64_t n = rows();
        // Negative bounds count back from the last row: with 100 rows, "row -1 to -20" gives 100
        // and 81, which the min and max below order as 81..100.
        if (a < 0) a = n + a + 1;
        if (b < 0) b = n + b + 1;
        // std::clamp needs its upper limit not below the lower, hence at least 1.
        begin = std::clamp<int64_t>(std::min<int64_t>(a, b), 1, std::max<int64_t>(n, 1));
        end = std::clamp<int64_t>(std::max<int64_t>(a, b), 1, std::max<int64_t>(n, 1));
    }

    int32_t GetTableType() override { return 3; }
    tables::ColTableFieldInfo* GetColFieldInfos(int* count) override { return *count = 0, nullptr; }
    tables::ColTableFieldInfo* FindColFieldInfo(const char*) override { return nullptr; }
    tables::ColTableFieldInfo* GetColFieldInfo(unsigned) override { return nullptr; }
    uint32_t GetStyleCount() override { return 0; }
    const uint8_t* GetStyleContent(int64_t, int*) override { return nullptr; }
    uint8_t* GetRecords(int* count) override {
        *count = static_cast<int>(end - begin + 1);
        // The pointer leads into the client's own storage, so it doesn't outlive a later addRow.
        // With begin 81 and 24-byte records it starts at byte 1920.
        return records.data() + static_cast<size_t>(begin - 1) * static_cast<size_t>(recordSize);
    }
    int32_t GetRecordSize() override { return recordSize; }
    int64_t GetTotalRecords() override { return rows(); }
    uint32_t GetRecordCount() override { return static_cast<uint32_t>(end - begin + 1); }
    int32_t GetAnswerSize() override { return 0; }
    void GetRowRange(int64_t* b, int64_t* e) override { *b = begin, *e = end; }
    uint32_t GetContentType() override { return 0; }
    uint32_t GetFixedRows() override { return 0; }
    const char* GetFixedKeyPath() override { return ""; }
    const char* GetFixedKey(bool* fixed) override { return *fixed = false, ""; }
    const char* GetPreviousKey() override { return ""; }
    const char* GetNextKey() override { return ""; }
    int32_t GetUpdateStatus() override { return update; }
    const char* GetErrorInfo() override { return nullptr; }
    const uint8_t* GetPicture(int64_t, int*) override { return nullptr; }
    int32_t GetTableKind() override { return 0; }
    tables::TableFieldBaseInfo* GetFields(int* count) override {
        return *count = static_cast<int>(fields.size()), fields.data();
    }
    tables::TableFieldBaseInfo* GetDscFields(int* count) override { return *count = 0, nullptr; }
    tables::DscData* GetDscDataByName(const char*) override { return nullptr; }
    int32_t GetQueryStatus() override { return 0; }
    int64_t GetColRange(int64_t* b, int64_t* e) override { return *b = *e = 0; }

    std::vector<tables::TableFieldBaseInfo> fields;
    int32_t recordSize = 0;
    std::vector<uint8_t> records;
    // Together these make an empty window, end - begin + 1 being 0, until the first addRow sets
    // end.
    int64_t begin = 1, end = 0;
    // Public, so that a test can have the answer report another update status.
    int32_t update = tables::kUpdateFullTable;
};

// Ignores the query index: each lookup gives the same client, and received data, resets and
// deletions have no effect on it. Commit reports zero bytes, so there is never a request to send.
class OneQueryGroup : public tables::CSqlEngineClientGroup {
  public:
    explicit OneQueryGroup(tables::CSqlEngineClient* client) : client_(client) {}
    bool ReceiveData(const uint8_t*, int32_t) override { return true; }
    void Reset() override {}
    tables::CSqlEngineClient* GetQuery(int32_t) override { return client_; }
    bool SetQuery(int32_t, const char*) override { return true; }
    void DeleteQuery(int32_t) override {}
    void StopQuery(int32_t) override {}
    void StartQuery(int32_t) override {}
    const uint8_t* Commit(int32_t* length) override { return *length = 0, nullptr; }
    const uint8_t* CommitEx(int32_t* length, int32_t*, int32_t* count) override {
        return *count = 0, Commit(length);
    }
    const char* GetResource() override { return nullptr; }
    void SetResource(const char*) override {}
    uint64_t GetUserData() override { return 0; }
    void SetUserData(uint64_t) override {}
    uint32_t GetElapsedTime() override { return 0; }
    void MarkAllUpdated() override {}
    void SetVariable(int32_t, const char*) override {}
    void SetName(const char*) override {}
    int32_t GetQueryCount() override { return 1; }
    void QueueRecvData(const uint8_t*, int32_t) override {}

  private:
    // Borrowed and not deleted here; the client must outlive the group.
    tables::CSqlEngineClient* client_;
};

}  // namespace xviewstest
