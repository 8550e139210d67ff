/*
 * Keeps pending uploads in an append-only log and mirrors the ones not yet done in m_live. Reading
 * the file rebuilds that map and m_size, the end of the last whole record; appending depends on
 * both, so openForAppend reads first when they are not known. An added upload is written at once
 * but reaches the disk itself only at a sync or close. Marking uploads done makes the log grow
 * too, so done() tells the caller when a rewrite pays off, and the last upload to leave takes the
 * file with it.
 */
#include "connect/UploadJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/AppLog.h"

namespace connection {

namespace {

constexpr uint8_t kAdded = 1;
constexpr uint8_t kDone = 2;
// Kind, key and length make 13 bytes; with the check behind the data, a record without data takes
// 17.
constexpr size_t kRecordHead = 1 + 8 + 4;
// A journal this large, mostly of uploads that left, is written again with the pending ones only.
constexpr uint64_t kRewriteFrom = uint64_t{16} << 20;
// Space taken ahead of the file's end (not counted in its size): the uploads of a disk that fills
// up still find room in it.
constexpr uint64_t kReserveBytes = uint64_t{1} << 20;

// Lowest byte first, whatever the machine's own order: kMagic 0x314A4855 is stored as 55 48 4A 31,
// which reads "UHJ1".
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t Get64(const uint8_t* p) {
    return uint64_t{Get32(p)} | uint64_t{Get32(p + 4)} << 32;
}

// 32-bit FNV-1a. The result is stored in each record, so with any other formula reading would stop
// at the first record of an existing file.
uint32_t Check(const uint8_t* p, size_t n) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x01000193u;
    return h;
}

std::vector<uint8_t> Record(uint8_t kind, uint64_t key, const uint8_t* bytes, uint32_t length) {
    std::vector<uint8_t> r;
    r.reserve(kRecordHead + length + 4);
    r.push_back(kind);
    Put64(r, key);
    Put32(r, length);
    if (length) r.insert(r.end(), bytes, bytes + length);
    Put32(r, Check(r.data(), r.size()));
    return r;
}

// write() may take only part of the bytes or be interrupted by a signal, so it is repeated for the
// rest. A return of 0 counts as failure, or the loop could spin.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// A new name in the folder lasts only once the folder itself is synced.
void SyncFolder(const std::filesystem::path& file) {
    int fd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Reads errno, so it has to run before any cleanup call that could change it.
std::string Reason(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + strerror(errno);
}

}  // namespace

UploadJournal::~UploadJournal() {
    close();
}

// Syncs what add() left unsynced. m_live and m_size stay, so a later append can reopen the file
// without reading it again.
void UploadJournal::close() {
    if (m_fd >= 0) {
        if (m_unsynced) ::fdatasync(m_fd);
        ::close(m_fd);
    }
    m_fd = -1;
    m_unsynced = false;
}

std::vector<UploadJournal::Entry> UploadJournal::pending(std::string* error) {
    std::vector<Entry> entries;
    m_live.clear();
    m_liveBytes = 0;
    m_size = 0;
    m_snapshot = false;
    m_known = true;
    int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No file is the normal state when nothing is pending, so it is not an error.
        if (errno != ENOENT && error) *error = Reason("can't read", m_path);
        return entries;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    ::close(fd);
    // Too short for a magic: m_size stays 0, and the next append starts the file afresh.
    if (bytes.size() < 4) return entries;
    const uint32_t magic = Get32(bytes.data());
    if (magic == kSnapshotMagic) {
        // Lengths and saved uploads, as an earlier version wrote them at its quit.
        m_snapshot = true;
        m_size = bytes.size();
        for (size_t at = 4; bytes.size() - at >= 4;) {
            const uint32_t n = Get32(bytes.data() + at);
            at += 4;
            // Compared with what is left, not as at + n, so at never passes the end and the
            // subtractions can't wrap.
            if (n > bytes.size() - at) break;
            Entry e{0, std::vector<uint8_t>(bytes.begin() + static_cast<long>(at),
                                            bytes.begin() + static_cast<long>(at + n))};
            at += n;
            // A snapshot stores no keys; they are worked out from the saved bytes. An entry
            // without one, or with a key already seen, is dropped.
            e.key = m_keyOf ? m_keyOf(e.bytes) : 0;
            if (e.key == 0 || m_live.count(e.key)) {
                HXLOG("a pending upload in {} is damaged", m_path.string());
                continue;
            }
            m_live[e.key] = e.bytes.size();
            entries.push_back(std::move(e));
        }
        return entries;
    }
    if (magic != kMagic) {
        if (error) *error = "pending uploads in " + m_path.string() + " are damaged";
        m_size = bytes.size();  // kept as it is: an append sets it aside first
        // Not a snapshot, but the flag sends openForAppend down the path that moves the file away.
        m_snapshot = true;
        return entries;
    }
    size_t at = 4;
    std::unordered_map<uint64_t, size_t> where;  // key -> index in entries
    while (bytes.size() - at >= kRecordHead + 4) {
        const uint8_t* r = bytes.data() + at;
        const uint32_t n = Get32(r + 9);
        // The length is tested before it is used, so the check below reads only inside the buffer.
        if (n > kMaxEntryBytes || n > bytes.size() - at - kRecordHead - 4) break;
        const size_t size = kRecordHead + n + 4;
        // With n = 5 the record is 13 + 5 + 4 = 22 bytes: the check runs over the first 18 and is
        // compared with the last 4. After a mismatch the length can't be relied on to find the
        // next record, so reading ends.
        if (Check(r, size - 4) != Get32(r + size - 4)) break;
        const uint64_t key = Get64(r + 1);
        // A repeated add of a pending key is ignored; after a done record the same key counts as a
        // new upload.
        if (r[0] == kAdded && !where.count(key)) {
            where[key] = entries.size();
            entries.push_back(Entry{key, std::vector<uint8_t>(r + kRecordHead, r + kRecordHead + n)});
        } else if (r[0] == kDone) {
            if (auto it = where.find(key); it != where.end()) {
                // Blanked rather than erased, which would shift the indexes held in `where`. Key 0
                // therefore can't stand for a real upload.
                entries[it->second].key = 0;  // left
                where.erase(it);
            }
        }
        at += size;
    }
    // What follows the last whole record was cut short: the next append writes over it.
    m_size = at;
    std::vector<Entry> live;
    for (Entry& e : entries) {
        if (e.key == 0) continue;
        m_live[e.key] = kRecordHead + e.bytes.size() + 4;
        m_liveBytes += kRecordHead + e.bytes.size() + 4;
        live.push_back(std::move(e));
    }
    if (at < bytes.size()) HXLOG("pending uploads in {} end in a record cut short", m_path.string());
    return live;
}

bool UploadJournal::openForAppend(std::string* error) {
    if (m_fd >= 0) return true;
    std::vector<Entry> known;
    if (!m_known || m_snapshot) known = pending();
    if (m_snapshot) {
        // An earlier version's snapshot becomes a journal first. A file that holds no upload is replaced:
        // set aside when it holds anything at all, so that nothing is overwritten.
        if (!known.empty()) return rewrite(known, error) && m_fd >= 0;
        if (m_size > 4) {
            std::filesystem::path aside = m_path;
            aside += ".damaged";
            std::error_code ec;
            std::filesystem::rename(m_path, aside, ec);
            HXLOG("damaged pending uploads set aside as {}", aside.string());
        }
        m_size = 0;
        m_snapshot = false;
    }
    std::error_code ec;
    std::filesystem::create_directories(m_path.parent_path(), ec);
    const bool fresh = m_size < 4;
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        if (error) *error = Reason("can't keep pending uploads in", m_path);
        return false;
    }
    // Drops a record a kill cut short, so that the next one follows the last whole one (a file of the
    // right size keeps the space taken ahead of its end).
    const off_t keep = static_cast<off_t>(fresh ? 0 : m_size);
    struct stat st {};
    // If the last whole record ends at 80 in a file of 100 bytes, it is cut to 80 and writing goes
    // on there.
    const bool torn = ::fstat(m_fd, &st) != 0 || st.st_size != keep;
    if ((torn && ::ftruncate(m_fd, keep) != 0) || ::lseek(m_fd, 0, SEEK_END) < 0) {
        if (error) *error = Reason("can't keep pending uploads in", m_path);
        close();
        return false;
    }
    if (fresh) {
        std::vector<uint8_t> head;
        Put32(head, kMagic);
        if (!WriteAll(m_fd, head.data(), head.size()) || ::fdatasync(m_fd) != 0) {
            if (error) *error = Reason("can't keep pending uploads in", m_path);
            close();
            return false;
        }
        // The magic and the file's name are made durable before the first record, because sync()
        // later flushes only the file's data.
        SyncFolder(m_path);
        m_size = head.size();
    }
    m_reservedTo = 0;
    keepReserve();
    return true;
}

// Tops up once less than half the reserve is left: space taken at size 4 reaches 1048580, and the
// next call to take more is the first with a size above 524292. The visible size must not change,
// since openForAppend compares it with m_size.
void UploadJournal::keepReserve() {
    if (m_fd < 0 || m_reservedTo >= m_size + kReserveBytes / 2) return;
    // Without space the part taken earlier stays; the next append tries again.
    if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(m_size), static_cast<off_t>(kReserveBytes)) == 0)
        m_reservedTo = m_size + kReserveBytes;
}

// Needs an open file. m_size moves only after success, so on failure it still marks where to cut;
// if the cut fails too, the file is closed and the next openForAppend repeats it.
bool UploadJournal::append(uint8_t kind, uint64_t key, const uint8_t* bytes, uint32_t length, bool sync,
                           std::string* error) {
    std::vector<uint8_t> r = Record(kind, key, bytes, length);
    if (!WriteAll(m_fd, r.data(), r.size()) || (sync && ::fdatasync(m_fd) != 0)) {
        if (error) *error = Reason("can't keep pending uploads in", m_path);
        // Nothing half written stays before the next record.
        if (::ftruncate(m_fd, static_cast<off_t>(m_size)) != 0 || ::lseek(m_fd, 0, SEEK_END) < 0) close();
        return false;
    }
    m_size += r.size();
    keepReserve();
    return true;
}

bool UploadJournal::add(uint64_t key, const std::vector<uint8_t>& bytes, std::string* error) {
    // pending() stops at a record over this limit, which would hide every record after it.
    if (bytes.size() > kMaxEntryBytes) {
        if (error) *error = "an upload of " + std::to_string(bytes.size()) + " bytes is too large to keep";
        return false;
    }
    if (!openForAppend(error)) return false;
    // Tested only after opening, which loads m_live on first use. Adding a pending key again
    // succeeds without a second record.
    if (m_live.count(key)) return true;
    if (!append(kAdded, key, bytes.data(), static_cast<uint32_t>(bytes.size()), false, error)) return false;
    m_unsynced = true;
    const uint64_t size = kRecordHead + bytes.size() + 4;
    m_live[key] = size;
    m_liveBytes += size;
    return true;
}

bool UploadJournal::sync(std::string* error) {
    if (!m_unsynced || m_fd < 0) return true;
    if (::fdatasync(m_fd) != 0) {
        if (error) *error = Reason("can't sync pending uploads in", m_path);
        return false;
    }
    m_unsynced = false;
    return true;
}

// False also covers an unknown key and a failed write; it only means that no rewrite is called
// for.
bool UploadJournal::done(uint64_t key) {
    if (!m_known) pending();
    if (!m_live.count(key)) return false;
    if (m_live.size() == 1 && !m_snapshot) {
        remove();
        return false;
    }
    // Not synced: if it is lost, the upload goes again and the server, knowing its key, applies it once.
    if (!openForAppend(nullptr) || !m_live.count(key) || !append(kDone, key, nullptr, 0, false, nullptr))
        return false;
    auto it = m_live.find(key);
    m_liveBytes -= it->second;
    m_live.erase(it);
    if (m_live.empty()) {
        remove();
        return false;
    }
    // At 20 MiB, 4 MiB of pending records ask for a rewrite (16 < 20), while 6 MiB do not (24 >
    // 20).
    return m_size > kRewriteFrom && m_liveBytes * 4 < m_size;
}

// The new file is synced before the rename and the folder after it, so a kill leaves either the
// old journal or the new one, each whole. The old descriptor is closed first, as it would go on
// pointing at the replaced file.
bool UploadJournal::rewrite(const std::vector<Entry>& entries, std::string* error) {
    close();
    if (entries.empty()) {
        remove();
        return true;
    }
    std::filesystem::path temporary = m_path;
    temporary += ".tmp";
    std::error_code ec;
    std::filesystem::create_directories(m_path.parent_path(), ec);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    std::vector<uint8_t> head;
    Put32(head, kMagic);
    ok = ok && WriteAll(fd, head.data(), head.size());
    uint64_t size = head.size(), live = 0;
    std::unordered_map<uint64_t, uint64_t> keys;
    for (const Entry& e : entries) {
        // Leaves out what pending() would drop or stop at when reading the file back.
        if (e.key == 0 || keys.count(e.key) || e.bytes.size() > kMaxEntryBytes) continue;
        std::vector<uint8_t> r = Record(kAdded, e.key, e.bytes.data(), static_cast<uint32_t>(e.bytes.size()));
        ok = ok && WriteAll(fd, r.data(), r.size());
        keys[e.key] = r.size();
        size += r.size();
        live += r.size();
    }
    ok = ok && ::fdatasync(fd) == 0;
    if (fd >= 0) ::close(fd);
    ok = ok && ::rename(temporary.c_str(), m_path.c_str()) == 0;
    if (!ok) {
        if (error) *error = Reason("can't keep pending uploads in", m_path);
        ::unlink(temporary.c_str());
        // The old file is still in place, so the next append or done() reads it again.
        m_known = false;
        return false;
    }
    SyncFolder(m_path);
    m_live = std::move(keys);
    m_liveBytes = live;
    m_size = size;
    m_known = true;
    m_snapshot = false;
    // Opened by name after the rename to get the new file; O_APPEND puts writes at its end without
    // a seek.
    m_fd = ::open(m_path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    m_reservedTo = 0;
    keepReserve();
    return m_fd >= 0;
}

void UploadJournal::remove() {
    m_unsynced = false;  // going anyway
    close();
    ::unlink(m_path.c_str());
    m_live.clear();
    m_liveBytes = 0;
    m_size = 0;
    // An absent file is a known state: the next add() creates one without reading first.
    m_known = true;
    m_snapshot = false;
}

}  // namespace connection
