/*
 * Turns a shapefile, given as a path or as bytes in memory, into one MapShapeFile, and keeps maps
 * loaded by name for reuse. LoadMapShape looks in its cache and then calls ReadShapeFile, which
 * reads the .shp, .shx and .dbf files whole and hands the bytes to ParseShapeFile. There both
 * headers come first, then the index records, and only then the shapes, since each shape is found
 * through its index record. A .shp or .shx that is too short fails the whole map, while an
 * unusable .dbf costs only the attributes.
 */
#include "formula/run/map/MapShapeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "formula/HHFormulaInterface.h"
#include "formula/run/map/MapBytes.h"

namespace formula {

namespace {

constexpr int32_t kFileCode = 9994;
constexpr int32_t kVersion = 1000;
constexpr size_t kHeaderSize = 100;

// Copies the first 100 bytes straight into the packed struct. The file code and the length are
// big-endian and the rest is little-endian: nFileLength is swapped in place, but nFileCode is
// swapped only for the test and stays in file order.
int ReadHeader(map_bytes::Reader& in, MapHeader* header) {
    if (!in.Bytes(0, header, kHeaderSize)) return kShapeErrorRead;
    if (map_bytes::SwapBig(header->nFileCode) != kFileCode) return kShapeErrorFileCode;
    if (header->nVersion != kVersion) return kShapeErrorVersion;
    header->nFileLength = map_bytes::SwapBig(header->nFileLength);
    return 0;
}

// An offset counts 16-bit words, so it is doubled to get bytes. A record has an 8-byte big-endian
// head, then a 4-byte type, then the point at byte 12; its length of 10 words is the 20 bytes of
// type and point. One record that differs fails the map.
bool ReadPoints(const map_bytes::Reader& shp, MapShapeFile* map) {
    map->dots.assign(map->records.size(), MapDotPoint{});
    for (size_t i = 0; i < map->records.size(); ++i) {
        const MapRecord& record = map->records[i];
        size_t at = static_cast<size_t>(static_cast<uint32_t>(record.nOffset)) * 2;
        int32_t length = 0;
        if (!shp.Big32(at + 4, &length) || length != 10 || record.nLength != 10) return false;
        if (!shp.Bytes(at + 12, &map->dots[i].point, sizeof(MapPoint))) return false;
    }
    return true;
}

// One polyline or polygon; false only when the file is too short for what it promises.
bool ReadPolygon(const map_bytes::Reader& shp, const MapRecord& record, int32_t type, MapPolygon* out) {
    // Skips the 8-byte record head, so the offsets below count from the shape type. The cast
    // through uint32_t turns a negative offset into a large one, which the reader then refuses.
    size_t at = static_cast<size_t>(static_cast<uint32_t>(record.nOffset)) * 2 + 8;
    MapPolygon shape;
    if (!shp.Le32(at, &shape.nShapeType) || !shp.Bytes(at + 4, &shape.box, sizeof(MapBox)) ||
        !shp.Le32(at + 36, &shape.nParts) || !shp.Le32(at + 40, &shape.nPoints)) {
        return false;
    }
    // 44 bytes of fixed fields, 4 for each part start, 16 for each point. One part with 5 points
    // gives 44 + 4 + 80 = 128 bytes, so nLength must be 64 words. The sum is 64-bit so that huge
    // counts cannot overflow it.
    int64_t expected = 44 + 4 * int64_t{shape.nParts} + 16 * int64_t{shape.nPoints};
    if (shape.nShapeType != type || shape.nParts < 0 || shape.nPoints < 0 ||
        int64_t{record.nLength} * 2 != expected) {
        return true;  // stays a zero record
    }
    // Counts the file cannot hold are a malformed file, not an allocation.
    if (!shp.Has(at, static_cast<size_t>(expected))) return false;
    shape.parts.resize(static_cast<size_t>(shape.nParts));
    shape.points.resize(static_cast<size_t>(shape.nPoints));
    // The results need no test: Has covered all the expected bytes above.
    shp.Bytes(at + 44, shape.parts.data(), shape.parts.size() * 4);
    shp.Bytes(at + 44 + shape.parts.size() * 4, shape.points.data(), shape.points.size() * sizeof(MapPoint));
    // Part starts must rise within the points, or a drawer walks off the end.
    int32_t previous = 0;
    for (int32_t start : shape.parts) {
        // Equal starts pass and make an empty part. With 5 points, starts 0 and 3 pass, but 0 and
        // 5 leave the record zero.
        if (start < previous || start >= shape.nPoints) return true;
        previous = start;
    }
    // A first start above 0 would leave leading points that belong to no part.
    if (!shape.parts.empty() && shape.parts[0] != 0) return true;
    *out = std::move(shape);
    return true;
}

// A record that fails its checks still keeps its slot, so polygon i, record i and attribute row i
// stay in step.
bool ReadPolygons(const map_bytes::Reader& shp, MapShapeFile* map) {
    map->polygons.assign(map->records.size(), MapPolygon{});
    for (size_t i = 0; i < map->records.size(); ++i) {
        if (!ReadPolygon(shp, map->records[i], map->nShapeType, &map->polygons[i])) return false;
    }
    return true;
}

// Copies a blank-padded field as a C string, cut to the capacity first and trimmed after. Capacity
// must be at least 1 for the closing zero.
void CopyFieldMapShapeFile(const uint8_t* from, size_t length, char* to, size_t capacity) {
    size_t n = std::min(length, capacity - 1);
    while (n > 0 && from[n - 1] == ' ') --n;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// The ID and NAME fields of a dBASE table; false leaves the map without attributes.
bool ReadAttributes(const map_bytes::Reader& dbf, MapShapeFile* map) {
    uint32_t count = 0;
    uint16_t headerLength = 0, recordLength = 0;
    if (!dbf.Le32(4, &count) || !dbf.Le16(8, &headerLength) || !dbf.Le16(10, &recordLength)) return false;
    if (headerLength < 33 || recordLength < 1) return false;
    // The header is 32 fixed bytes, 32 for each field and one closing byte: a length of 97 gives
    // (97 - 33) / 32 = 2 fields.
    size_t fields = (headerLength - 33u) / 32u;
    if (!dbf.Has(32, fields * 32 + 1)) return false;
    if (!dbf.Has(headerLength, static_cast<size_t>(count) * recordLength)) return false;
    struct Field { size_t offset = 0, length = 0; bool found = false; };
    Field id, name;
    size_t offset = 0;
    for (size_t f = 0; f < fields; ++f) {
        const uint8_t* d = dbf.data + 32 + f * 32;
        char fieldName[12] = {};
        std::memcpy(fieldName, d, 11);
        size_t length = d[16];
        // The 1 is the flag byte that opens each row. This check is what lets the row copies below
        // go without one of their own.
        if (1 + offset + length > recordLength) return false;
        if (std::strcmp(fieldName, "ID") == 0 && !id.found) id = {offset, length, true};
        if (std::strcmp(fieldName, "NAME") == 0 && !name.found) name = {offset, length, true};
        offset += length;
    }
    map->attributes.assign(count, MapRecordInf{});
    for (size_t r = 0; r < count; ++r) {
        // Steps over the flag byte without looking at it, so marked rows keep their place beside
        // their shapes.
        const uint8_t* row = dbf.data + headerLength + r * recordLength + 1;
        MapRecordInf& inf = map->attributes[r];
        std::memset(&inf, 0, sizeof inf);
        if (id.found) CopyFieldMapShapeFile(row + id.offset, id.length, inf.chID, sizeof inf.chID);
        if (name.found) CopyFieldMapShapeFile(row + name.offset, name.length, inf.chName, sizeof inf.chName);
    }
    return true;
}

// A null name leaves the target as it was; a long one is cut to fit.
void CopyName(const char* from, char* to, size_t capacity) {
    if (from == nullptr) return;
    size_t n = strnlen(from, capacity - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// Swaps the last three characters, whatever they are: "cn.shp" becomes "cn.shx". A path too short
// for that gives an empty string.
std::string Replace3(const std::string& path, const char* ext) {
    if (path.size() < 3) return {};
    return path.substr(0, path.size() - 3) + ext;
}

}  // namespace

std::unique_ptr<MapShapeFile> ParseShapeFile(const char* name, const char* name2, ShapeBytes shpBytes,
                                             ShapeBytes shxBytes, ShapeBytes dbfBytes, int* error) {
    auto fail = [&](int code) {
        if (error != nullptr) *error = code;
        return std::unique_ptr<MapShapeFile>();
    };
    map_bytes::Reader shp{shpBytes.data, shpBytes.size};
    map_bytes::Reader shx{shxBytes.data, shxBytes.size};
    auto map = std::make_unique<MapShapeFile>();
    map->bLoaded = 1;
    CopyName(name, map->chName, sizeof map->chName);
    CopyName(name2, map->chName2, sizeof map->chName2);
    if (int code = ReadHeader(shp, &map->mainHeader); code != 0) return fail(code);
    if (int code = ReadHeader(shx, &map->indexHeader); code != 0) return fail(code);
    // The record count comes from the index header, but only records the index holds are read.
    int64_t words = map->indexHeader.nFileLength;
    if (words < 50) return fail(kShapeErrorRead);
    // The header itself takes 50 words, and an index record 8 bytes. A length of 150 words gives
    // 100 * 2 / 8 = 25 records.
    int64_t count = (words - 50) * 2 / 8;
    if (!shx.Has(kHeaderSize, static_cast<size_t>(count) * 8)) return fail(kShapeErrorRead);
    map->nRecords = static_cast<int32_t>(count);
    map->records.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < map->records.size(); ++i) {
        shx.Big32(kHeaderSize + i * 8, &map->records[i].nOffset);
        shx.Big32(kHeaderSize + i * 8 + 4, &map->records[i].nLength);
    }
    map->nShapeType = map->mainHeader.nShapeType;
    bool ok = false;
    // Point maps fill dots; polylines (3) and polygons (5) share one layout and fill polygons.
    // Other types leave ok false and fail the map.
    if (map->nShapeType == 1) ok = ReadPoints(shp, map.get());
    if (map->nShapeType == 3 || map->nShapeType == 5) ok = ReadPolygons(shp, map.get());
    if (!ok) return fail(kShapeErrorRead);
    if (dbfBytes.data != nullptr) {
        map_bytes::Reader dbf{dbfBytes.data, dbfBytes.size};
        // Drops rows that a failed read may have left, so attributes are either complete or empty.
        if (!ReadAttributes(dbf, map.get())) map->attributes.clear();
    }
    return map;
}

std::unique_ptr<MapShapeFile> ReadShapeFile(const char* name, const char* name2, const char* path,
                                            int* error) {
    // A null path returns without setting the error code, unlike the failures below.
    if (path == nullptr) return nullptr;
    std::vector<uint8_t> shp, shx, dbf;
    std::string indexPath = Replace3(path, "shx");
    if (!map_bytes::ReadFile(path, &shp) || indexPath.empty() || !map_bytes::ReadFile(indexPath.c_str(), &shx)) {
        if (error != nullptr) *error = kShapeErrorOpen;
        return nullptr;
    }
    // The .dbf is optional: without it a null pointer tells ParseShapeFile to skip the attributes.
    bool haveDbf = map_bytes::ReadFile(Replace3(indexPath, "dbf").c_str(), &dbf);
    ShapeBytes dbfBytes{haveDbf ? dbf.data() : nullptr, dbf.size()};
    return ParseShapeFile(name, name2, {shp.data(), shp.size()}, {shx.data(), shx.size()}, dbfBytes, error);
}

namespace {
struct ShapeCacheEntry {
    std::string name;
    std::unique_ptr<MapShapeFile> map;
};
// Entries own their maps through unique_ptr, so pointers handed out stay valid when the vector
// grows.
std::vector<ShapeCacheEntry>& ShapeCache() {
    static std::vector<ShapeCacheEntry> cache;
    return cache;
}
}  // namespace

// A failed load is not remembered, so the next call tries the files again.
const MapShapeFile* LoadMapShape(const char* name) {
    if (!map_bytes::IsMapName(name)) return nullptr;
    for (const ShapeCacheEntry& entry : ShapeCache()) {
        if (entry.name == name) return entry.map.get();
    }
    std::string path = std::string(HHFormulaInterface::resourcePath()) + "/map/" + name + "/" + name + ".shp";
    int error = 0;
    auto map = ReadShapeFile("", "", path.c_str(), &error);
    if (!map) return nullptr;
    ShapeCache().push_back({name, std::move(map)});
    return ShapeCache().back().map.get();
}

// Returns the difference of the first upper-cased bytes that differ, or 0 when both strings end
// together: "ab" against "ABC" gives 0 - 'C', a negative number. The unsigned char casts matter
// because toupper is undefined for other negative values.
int StrCaseCompare(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = std::toupper(static_cast<unsigned char>(*a));
        int cb = std::toupper(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

bool map_bytes::ReadFile(const char* path, std::vector<uint8_t>* out) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        out->resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // One read may deliver fewer bytes than asked for, so the loop goes on from done; an
        // interrupted call is simply repeated.
        while (done < out->size()) {
            ssize_t n = ::read(fd, out->data() + done, out->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        out->resize(done);  // a file that shrank while read is taken as it is now
    }
    ::close(fd);
    return ok;
}

}  // namespace formula
