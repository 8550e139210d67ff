// The upload queue on disk, so that no committed edit is lost when the terminal is killed: every
// upload is appended as it is committed and synced before it is sent, and marked done once the server
// answered it; what is not marked done is sent again after the next start. The file goes once nothing
// is pending.
//
// The file: a 4-byte magic, then records of a kind byte (1 added, 2 done), the upload's 64-bit key, a
// 32-bit length, that many bytes (the saved upload; none for done) and a 32-bit check of all before
// it in the record. A record cut short by a kill ends the file; it is dropped at the next append. A
// megabyte is taken ahead of the end, so that uploads made while the disk is full are still kept.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace connection {

class UploadJournal {
  public:
    struct Entry {
        uint64_t key = 0;
        std::vector<uint8_t> bytes;
    };
    static constexpr uint32_t kMagic = 0x314A4855;          // "UHJ1"
    static constexpr uint32_t kSnapshotMagic = 0x31514855;  // "UHQ1": the whole queue, written at a quit
    static constexpr uint32_t kMaxEntryBytes = 256u << 20;

    // The key of an upload saved by an earlier version (0: none), from its bytes.
    using KeyOf = std::function<uint64_t(const std::vector<uint8_t>&)>;
    UploadJournal(std::filesystem::path path, KeyOf keyOf)
        : m_path(std::move(path)), m_keyOf(std::move(keyOf)) {}
    ~UploadJournal();
    UploadJournal(const UploadJournal&) = delete;
    UploadJournal& operator=(const UploadJournal&) = delete;
    const std::filesystem::path& path() const { return m_path; }

    // The uploads the file holds that were never marked done, oldest first. A snapshot an earlier
    // version wrote at its quit is read too, and written again as a journal at the next append.
    std::vector<Entry> pending(std::string* error = nullptr);
    // Written before it returns (a killed process loses it no more); false with the reason when it could
    // not be kept.
    bool add(uint64_t key, const std::vector<uint8_t>& bytes, std::string* error = nullptr);
    // What was added is on the disk itself, past a crash of the machine too (before an upload is sent:
    // a burst of commits costs one sync).
    bool sync(std::string* error = nullptr);
    // The upload leaves; true when the file has grown large with uploads that left (rewrite it).
    bool done(uint64_t key);
    // The file holds exactly these, in this order (written aside, then put in place).
    bool rewrite(const std::vector<Entry>& entries, std::string* error = nullptr);
    // The file is gone.
    void remove();

  private:
    bool openForAppend(std::string* error);
    bool append(uint8_t kind, uint64_t key, const uint8_t* bytes, uint32_t length, bool sync,
                std::string* error);
    void close();
    // Takes space ahead of the end when little is left.
    void keepReserve();

    std::filesystem::path m_path;
    KeyOf m_keyOf;
    int m_fd = -1;
    std::unordered_map<uint64_t, uint64_t> m_live;  // added and not done: key -> bytes of its record
    bool m_known = false;                           // m_live and m_size reflect the file
    bool m_snapshot = false;                        // the file is an earlier version's snapshot
    uint64_t m_size = 0;                            // where the next record goes
    uint64_t m_liveBytes = 0;
    bool m_unsynced = false;
    uint64_t m_reservedTo = 0;  // the end of the space taken ahead, 0 when unknown
};

}  // namespace connection
