/*
 * Keeps files of keyed byte blocks in memory and converts them to and from one little-endian
 * layout. The first use of a path reads it through mapOf; later reads and changes work on the map
 * in files_, and changes reach the disk through Save. SetData also marks the path in modified_.
 * That mark outlives Save, Open and Free, and goes when upLoadFiles or reset clears it.
 */
#include "chart/ZEKeyValueMapFile.h"

#include <cstring>
#include <filesystem>
#include <string_view>

#include "chart/ZEChartServices.h"
#include "platform/Text.h"
#include "platform/foundation/AtomicFile.h"

namespace chart {
namespace {

constexpr char kVersion[] = "keyvalversion1.0";
// The 16 characters of kVersion are padded with zeros to 20 bytes; the record count follows at
// offset 20, so the file of an empty map is 24 bytes long.
constexpr size_t kHeader = 20;
constexpr size_t kMaxPath = 255;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
int32_t Get32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

ZEKeyValueMapFile& ZEKeyValueMapFile::get() {
    static ZEKeyValueMapFile store;
    return store;
}

// Reads the file on the first touch of a path and then answers from memory, so a later change on
// disk is not seen until Open or Free. The reference stays good while other paths are added,
// because std::map does not move its entries.
ZEKeyValueMapFile::Map& ZEKeyValueMapFile::mapOf(const std::string& path) {
    auto it = files_.find(path);
    if (it != files_.end()) return it->second;
    Open(path);
    return files_[path];
}

void ZEKeyValueMapFile::SetData(const std::string& path, const std::string& key, const uint8_t* data,
                                int32_t length) {
    auto& block = mapOf(path)[key];
    block.clear();
    if (data && length > 0) block.assign(data, data + length);
    modified_.insert(path);
}

bool ZEKeyValueMapFile::GetData(const std::string& path, const std::string& key, const uint8_t*& data,
                                int32_t& length) {
    Map& map = mapOf(path);
    auto it = map.find(key);
    if (it == map.end()) return false;
    data = it->second.data();
    length = int32_t(it->second.size());
    return true;
}

// Clears the held map before reading, so unsaved changes are lost and pointers from an earlier
// GetData no longer hold. A path over 255 bytes gives an empty map without a read.
const ZEKeyValueMapFile::Map& ZEKeyValueMapFile::Open(const std::string& path) {
    Map& map = files_[path];
    map.clear();
    createPath(path);
    if (path.size() > kMaxPath) return map;
    if (auto bytes = platform::readWholeFile(path))
        map = decode(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    return map;
}

void ZEKeyValueMapFile::Free(const std::string& path) { files_.erase(path); }

// A path that was never touched, or was freed, has no map and returns false, so no empty file
// replaces the one on disk.
bool ZEKeyValueMapFile::Save(const std::string& path) {
    auto it = files_.find(path);
    if (it == files_.end() || path.size() > kMaxPath) return false;
    createPath(path);
    auto bytes = encode(it->second);
    return platform::writeFileAtomically(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

bool ZEKeyValueMapFile::createPath(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    std::error_code ec;
    // For "/x" the slash is at 0 and the parent is the root, so there is nothing to make. A
    // failure to make the folder is ignored here and shows when the file is written.
    if (slash > 0) std::filesystem::create_directories(path.substr(0, slash), ec);
    return true;
}

void ZEKeyValueMapFile::downloadFile(const std::string& path, std::function<void(const std::string&)> done) {
    // The download writes into the folder, which a new user folder does not have yet.
    createPath(path);
    if (auto* services = ZEChartServices::instance())
        services->downloadChartDrawerFile(path, std::move(done));
    else if (done)
        done(path);
}

void ZEKeyValueMapFile::upLoadFiles() {
    auto* services = ZEChartServices::instance();
    if (services)
        for (const auto& path : modified_) services->uploadChartDrawerFile(path);
    modified_.clear();
}

std::vector<uint8_t> ZEKeyValueMapFile::encode(const Map& map) {
    std::vector<uint8_t> out(kVersion, kVersion + 16);
    out.resize(kHeader, 0);
    Put32(out, uint32_t(map.size()));
    for (const auto& [key, block] : map) {
        // The record length leaves out its own four bytes but counts both inner length fields: key
        // "ab" with a 3-byte block gives 2 + 3 + 8 = 13, and the record takes 17 bytes in the
        // file.
        Put32(out, uint32_t(key.size() + block.size() + 8));
        Put32(out, uint32_t(key.size()));
        out.insert(out.end(), key.begin(), key.end());
        Put32(out, uint32_t(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

ZEKeyValueMapFile::Map ZEKeyValueMapFile::decode(const uint8_t* data, size_t size) {
    Map map;
    if (!data || size <= kHeader) return map;
    // The comparison ends at the NUL after the 16 version characters, so byte 16 must be zero
    // while bytes 17 to 19 are not looked at.
    if (std::strncmp(reinterpret_cast<const char*>(data), kVersion, kHeader) != 0) return map;
    if (size < kHeader + 4) return map;
    const int32_t count = Get32(data + kHeader);
    size_t at = kHeader + 4;
    for (int32_t i = 0; i < count; ++i) {
        if (size - at < 4) break;
        const int32_t s = Get32(data + at);
        // At least 8 is needed for the two inner lengths, and it keeps the subtractions of 8 below
        // from wrapping. A bad length ends the loop, and the records read so far are kept.
        if (s < 8 || size_t(s) > size - at - 4) break;
        const uint8_t* rec = data + at + 4;
        const int32_t k = Get32(rec);
        if (k < 0 || size_t(k) > size_t(s) - 8) break;
        const int32_t d = Get32(rec + 4 + k);
        if (d < 0 || size_t(d) > size_t(s) - 8 - size_t(k)) break;
        std::string_view key(reinterpret_cast<const char*>(rec + 4), size_t(k));
        // A key that is not valid UTF-8 loses just its own record, and a repeated key takes the
        // last block.
        if (platform::isValidUtf8(key)) map[std::string(key)].assign(rec + 8 + k, rec + 8 + k + d);
        at += 4 + size_t(s);
    }
    return map;
}

}  // namespace chart
