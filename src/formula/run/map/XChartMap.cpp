/*
 * Converts a parsed shapefile into the compact .xmap format and reads that format back.
 * BuildXChartMap lays out a 336-byte head, one index entry for each kept shape, and then the
 * shapes in the same order; SaveXChartMap puts those bytes on disk. In the other direction
 * ReadXChartMap loads a file, has ParseXChartMap check it, and caches the result. The parsed data
 * points into the loaded bytes instead of copying them, so the two must live together. Writer and
 * parser use the same fixed head offsets, and a change to one needs the same change in the other.
 */
#include "formula/run/map/XChartMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "formula/HHFormulaInterface.h"
#include "formula/run/map/MapBytes.h"

namespace formula {

namespace {

constexpr size_t kEntrySize = sizeof(XChartMapIndex);
constexpr size_t kPolylineHead = sizeof(XChartMapPolyline);
// A dot takes 48 bytes: 32 zero bytes and a 16-byte point.
constexpr size_t kDotSize = 48;

// Overwrites bytes that must already exist in out. Copying with memcpy allows offsets that do not
// suit the alignment of T.
template <typename T>
void Put(std::vector<uint8_t>* out, size_t at, const T& value) {
    std::memcpy(out->data() + at, &value, sizeof(T));
}

void Append(std::vector<uint8_t>* out, const void* from, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(from);
    out->insert(out->end(), bytes, bytes + length);
}

// Must give exactly the number of bytes AppendShape writes: one part with 5 points takes 44 + 4 +
// 80 = 128.
size_t ShapeSize(const MapPolygon& shape) {
    return kPolylineHead + 4 * shape.parts.size() + sizeof(MapPoint) * shape.points.size();
}

// The sign tests come first because a negative count cast to size_t would turn into a huge number.
bool Consistent(const MapPolygon& shape) {
    return shape.nParts >= 0 && shape.nPoints >= 0 && shape.parts.size() == static_cast<size_t>(shape.nParts) &&
           shape.points.size() == static_cast<size_t>(shape.nPoints);
}

// Keeps the first and last point of each part and every point at least `accuracy` from the last
// one kept; parts left with two points or fewer go. Empty when no part survives.
MapPolygon Simplify(const MapPolygon& shape, double accuracy) {
    // With points at x = 0, 1, 3, 5, 6 and accuracy 3, it keeps 0, then 3, skips 5 as only 2 away,
    // and keeps 6 as the last. Part starts must rise and lie within the points, as ReadPolygon
    // leaves them. The box is copied, not recomputed.
    MapPolygon out;
    out.nShapeType = shape.nShapeType;
    out.box = shape.box;
    for (size_t p = 0; p < shape.parts.size(); ++p) {
        size_t begin = static_cast<size_t>(shape.parts[p]);
        size_t end = p + 1 < shape.parts.size() ? static_cast<size_t>(shape.parts[p + 1]) : shape.points.size();
        if (begin >= end) continue;
        // Where this part begins in the output; it becomes the new part start, or the place to cut
        // back to if the part is dropped.
        size_t start = out.points.size();
        MapPoint last = shape.points[begin];
        out.points.push_back(last);
        for (size_t i = begin + 1; i < end; ++i) {
            const MapPoint& point = shape.points[i];
            if (i + 1 == end || std::hypot(point.dX - last.dX, point.dY - last.dY) >= accuracy) {
                out.points.push_back(point);
                last = point;
            }
        }
        if (out.points.size() - start > 2) {
            out.parts.push_back(static_cast<int32_t>(start));
        } else {
            out.points.resize(start);
        }
    }
    out.nParts = static_cast<int32_t>(out.parts.size());
    out.nPoints = static_cast<int32_t>(out.points.size());
    return out;
}

// The three pieces follow each other without padding, so points can land on addresses that are not
// multiples of 8.
void AppendShape(std::vector<uint8_t>* out, const MapPolygon& shape) {
    XChartMapPolyline head{shape.nShapeType, ToXChartMapBox(shape.box), shape.nParts, shape.nPoints};
    Append(out, &head, sizeof head);
    Append(out, shape.parts.data(), 4 * shape.parts.size());
    Append(out, shape.points.data(), sizeof(MapPoint) * shape.points.size());
}

std::string MapFolder() {
    return std::string(HHFormulaInterface::resourcePath()) + "/map";
}

// A write may take only some of the bytes, so the loop goes on from done. A result of 0 counts as
// failure, which keeps the loop from spinning.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Each check that can fail comes before the first change to out, so a false answer leaves out as
// it was.
bool BuildXChartMap(const MapShapeFile& map, const char* name, double accuracy, std::vector<uint8_t>* out) {
    if (name == nullptr || std::strlen(name) >= 64) return false;
    bool dots = map.nShapeType == 1;
    if (!dots && map.nShapeType != 3 && map.nShapeType != 5) return false;
    size_t count = dots ? map.dots.size() : map.polygons.size();
    if (count != static_cast<size_t>(std::max(map.nRecords, 0))) return false;
    size_t fullShapes = dots ? kDotSize * count : 0;
    MapBox box{};
    bool haveBox = false;
    for (const MapPolygon& shape : map.polygons) {
        if (!Consistent(shape)) return false;
        fullShapes += ShapeSize(shape);
        // Its all-zero box would stretch the map's box to the origin.
        if (shape.nShapeType == 0) continue;  // a record the reader cleared
        if (!haveBox) box = shape.box;
        box.dLeft = std::min(box.dLeft, shape.box.dLeft);
        box.dTop = std::min(box.dTop, shape.box.dTop);
        box.dRight = std::max(box.dRight, shape.box.dRight);
        box.dBottom = std::max(box.dBottom, shape.box.dBottom);
        haveBox = true;
    }
    // Counts the shapes before simplification, which only removes points, so the smaller sizes
    // written later fit int32_t as well.
    size_t contentSize = kXChartMapHeadSize + kEntrySize * count + fullShapes;
    if (contentSize > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;

    std::vector<XChartMapIndex> entries;
    std::vector<uint8_t> shapes;
    for (size_t i = 0; i < count; ++i) {
        XChartMapIndex entry{};
        // There may be fewer attribute rows than shapes; the entries beyond them keep empty
        // strings.
        if (i < map.attributes.size()) {
            std::snprintf(entry.chID, sizeof entry.chID, "%.15s", map.attributes[i].chID);
            std::snprintf(entry.chName, sizeof entry.chName, "%.31s", map.attributes[i].chName);
        }
        if (dots) {
            uint8_t zero[32] = {};
            Append(&shapes, zero, sizeof zero);
            Append(&shapes, &map.dots[i].point, sizeof(MapPoint));
        } else {
            const MapPolygon& source = map.polygons[i];
            // Only polygons are simplified, not polylines. Cleared records are left out too: they
            // have no parts, and the test below would drop them.
            bool simplify = map.nShapeType == 5 && accuracy > 0 && source.nShapeType != 0;
            MapPolygon simplified;
            if (simplify) {
                simplified = Simplify(source, accuracy);
                // Skipping both the entry and the shape keeps entry i and shape i in step, which
                // is how a reader pairs them.
                if (simplified.parts.empty()) continue;  // dropped with its entry
            }
            const MapPolygon& shape = simplify ? simplified : source;
            if (!shape.points.empty()) {
                entry.dX = shape.points[0].dX;
                entry.dY = shape.points[0].dY;
            }
            AppendShape(&shapes, shape);
        }
        entries.push_back(entry);
    }

    int32_t kept = static_cast<int32_t>(entries.size());
    // Starts from zeros, so head bytes that no Put below reaches are zero.
    out->assign(kXChartMapHeadSize, 0);
    std::snprintf(reinterpret_cast<char*>(out->data()), 64, "%s", name);
    Put(out, 64, kXChartMapMagic);
    Put(out, 68, static_cast<int32_t>(contentSize));
    Put(out, 76, map.nShapeType);
    MapHeader headers[2] = {map.mainHeader, map.indexHeader};
    // Two headers of 100 bytes each: the main one at 80 and the index one at 180, ending where the
    // box starts at 280.
    Put(out, 80, headers);
    Put(out, 280, box);
    Put(out, 312, static_cast<int32_t>(kXChartMapHeadSize));
    Put(out, 316, kept);
    Put(out, 320, static_cast<int32_t>(kEntrySize * entries.size()));
    // Shapes start right after the entries: 10 entries give 336 + 112 * 10 = 1456.
    Put(out, 324, static_cast<int32_t>(kXChartMapHeadSize + kEntrySize * entries.size()));
    Put(out, 328, kept);
    Put(out, 332, static_cast<int32_t>(shapes.size()));
    Append(out, entries.data(), kEntrySize * entries.size());
    Append(out, shapes.data(), shapes.size());
    return true;
}

bool SaveXChartMap(const MapShapeFile& map, const char* name, double accuracy) {
    // The name becomes part of a path, and this check keeps it a plain file name inside the map
    // folder.
    if (!map_bytes::IsMapName(name)) return false;
    std::vector<uint8_t> bytes;
    if (!BuildXChartMap(map, name, accuracy, &bytes)) return false;
    std::string folder = MapFolder();
    if (::mkdir(folder.c_str(), 0775) != 0 && errno != EEXIST) return false;
    std::string path = folder + "/" + name + ".xmap";
    std::string temp = path + ".part";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (fd < 0) return false;
    // O_TRUNC above has emptied any partial file left from an earlier run, so only these bytes end
    // up in it.
    bool ok = WriteAll(fd, bytes);
    // close stands first so that it runs even after a failed write; its own failure also counts.
    ok = ::close(fd) == 0 && ok;
    // The old map stays until the new one is complete.
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

// Works on a local copy and assigns it at the end, so a refused file leaves data untouched.
bool ParseXChartMap(const uint8_t* bytes, size_t size, const char* name, XChartMapData* data) {
    map_bytes::Reader in{bytes, size};
    if (!in.Has(0, kXChartMapHeadSize) || name == nullptr || std::strlen(name) >= 64) return false;
    XChartMapData out{};
    std::snprintf(out.chName, sizeof out.chName, "%s", name);
    int32_t indexOffset = 0, shapeOffset = 0, shapeSize = 0, shapeCount = 0;
    // The head was checked as a whole above, so these reads cannot fail.
    in.Le32(76, &out.nShapeType);
    in.Bytes(80, &out.mainHeader, sizeof(MapHeader));
    in.Bytes(180, &out.indexHeader, sizeof(MapHeader));
    in.Bytes(280, &out.box, sizeof(MapBox));
    in.Le32(312, &indexOffset);
    in.Le32(316, &out.nEntries);
    in.Le32(324, &shapeOffset);
    in.Le32(328, &shapeCount);
    in.Le32(332, &shapeSize);
    bool dots = out.nShapeType == 1;
    if (!dots && out.nShapeType != 3 && out.nShapeType != 5) return false;
    if (out.nEntries < 0 || shapeCount != out.nEntries || indexOffset < 0 || shapeOffset < 0 || shapeSize < 0) {
        return false;
    }
    // The records are read in place, so their offsets must keep doubles aligned.
    if (indexOffset % 8 != 0 || shapeOffset % 4 != 0) return false;
    size_t entries = static_cast<size_t>(out.nEntries);
    if (!in.Has(static_cast<size_t>(indexOffset), entries * kEntrySize)) return false;
    if (!in.Has(static_cast<size_t>(shapeOffset), static_cast<size_t>(shapeSize))) return false;
    // A reader limited to the shape block, so that a shape cannot reach past it into other bytes
    // of the file.
    map_bytes::Reader shapes{bytes + shapeOffset, static_cast<size_t>(shapeSize)};
    if (dots) {
        if (!shapes.Has(0, entries * kDotSize)) return false;
    } else {
        // Shapes differ in size, so the only way to check them is to walk from one to the next.
        // The head is copied out because its doubles may be misaligned.
        size_t at = 0;
        for (size_t i = 0; i < entries; ++i) {
            XChartMapPolyline head{};
            if (!shapes.Bytes(at, &head, sizeof head) || head.nParts < 0 || head.nPoints < 0) return false;
            size_t partBytes = 4 * static_cast<size_t>(head.nParts);
            size_t body = partBytes + sizeof(MapPoint) * static_cast<size_t>(head.nPoints);
            if (!shapes.Has(at + kPolylineHead, body)) return false;
            int32_t previous = 0;
            for (size_t p = 0; p < static_cast<size_t>(head.nParts); ++p) {
                int32_t start = 0;
                shapes.Le32(at + kPolylineHead + 4 * p, &start);
                // With 5 points, starts 0 and 3 pass and 0 and 5 refuse the file.
                if (start < previous || start >= head.nPoints) return false;
                previous = start;
            }
            at += kPolylineHead + body;
        }
    }
    out.pIndex = reinterpret_cast<const XChartMapIndex*>(bytes + indexOffset);
    out.pShapes = bytes + shapeOffset;
    out.nShapeBytes = static_cast<size_t>(shapeSize);
    *data = out;
    return true;
}

namespace {
// data points into bytes, so the vector must not change once it has been parsed.
struct MapFileCacheEntry {
    std::vector<uint8_t> bytes;
    XChartMapData data;
};
// Each entry sits behind its own unique_ptr, so it stays in place when the cache grows and the
// pointers handed out stay valid.
std::vector<std::unique_ptr<MapFileCacheEntry>>& MapFileCache() {
    static std::vector<std::unique_ptr<MapFileCacheEntry>> cache;
    return cache;
}
}  // namespace

// Only successes are cached; a missing or malformed file is tried again on the next call. A cached
// map is returned without looking at the disk.
const XChartMapData* ReadXChartMap(const char* name) {
    if (!map_bytes::IsMapName(name)) return nullptr;
    for (const auto& entry : MapFileCache()) {
        if (std::strcmp(entry->data.chName, name) == 0) return &entry->data;
    }
    auto entry = std::make_unique<MapFileCacheEntry>();
    std::string path = MapFolder() + "/" + name + ".xmap";
    if (!map_bytes::ReadFile(path.c_str(), &entry->bytes)) return nullptr;
    if (!ParseXChartMap(entry->bytes.data(), entry->bytes.size(), name, &entry->data)) return nullptr;
    MapFileCache().push_back(std::move(entry));
    return &MapFileCache().back()->data;
}

}  // namespace formula
