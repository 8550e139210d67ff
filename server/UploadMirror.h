#pragma once
// What the server keeps of one upload engine of a client (per write connection and channel): the
// table named by its first commit, the field lists, the previous row of each list and the last row
// of the moves, so that each commit's rows can be decoded against the one before. Decodes a commit
// into operations on the user tables.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "market/UserTables.h"
#include "tables/TableRecords.h"

namespace dataserver {

class UploadMirror {
  public:
    // The rows' codec options of the upload engine (exact price differences).
    static constexpr uint32_t kRowCodecOptions = 2;
    // What one upload may inflate to (LZ4 payload) and decode to (rows and their texts).
    static constexpr uint32_t kMaxInflatedBytes = 16u << 20;
    static constexpr uint64_t kMaxDecodedBytes = uint64_t{64} << 20;

    // Decodes one commit; false with the reason when it is malformed (the mirror may then be stale).
    bool Decode(const uint8_t* body, size_t length, std::vector<UserTables::Operation>* operations,
                std::string* error);
    // "userdb.user/serialize", the key values of its levels; empty before a name block came.
    const std::string& table() const { return m_table; }
    const std::vector<std::string>& values() const { return m_values; }

  private:
    struct List {
        std::vector<tables::TableFieldBaseInfo> fields;
        tables::RecordDesInfo des{};
        // The last row decoded; it owns the buffers of its variable-length values (the next rows decode
        // against them).
        std::vector<uint8_t> previous;
        List() = default;
        List(List&& other) noexcept { *this = std::move(other); }
        List& operator=(List&& other) noexcept;
        List(const List&) = delete;
        List& operator=(const List&) = delete;
        ~List() { dropPrevious(); }
        void dropPrevious();
    };
    bool DecodeNames(const uint8_t* p, const uint8_t* end, std::string* error);
    bool DecodeFields(const uint8_t* p, const uint8_t* end, std::string* error);
    bool DecodeOps(const uint8_t* p, const uint8_t* end, std::vector<UserTables::Operation>* operations,
                   std::string* error);

    std::string m_table;
    std::vector<std::string> m_values;
    std::map<int32_t, List> m_lists;
    int32_t m_lastRow = 0;
    uint64_t m_decoded = 0;  // bytes the current upload decoded to so far
};

}  // namespace dataserver
