/*
 * Tests the path from shapefile to compact map file and back. Shapes written by libshp or the
 * shapelib tools are read into a MapShapeFile, which is then saved as an .xmap file in the map
 * folder under the resource path and read again by name. Much of the work is on bad input: files
 * are cut at successive lengths or have single fields overwritten, and the readers must answer
 * with an error, a null result or zero records. The .xmap tests share a fixture that points the
 * process-wide resource path at a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "formula/HHFormulaInterface.h"
#include "formula/OutputAttributes.h"
#include "formula/run/map/MapShapeFile.h"
#include "formula/run/map/XChartMap.h"
#include "tests/formula/MapFixture.h"

using namespace map_test;

namespace {

// One square of 5 points in a single part, then a shape with two parts of 4 points. The byte sizes
// and part starts expected further down are computed from these counts.
const std::vector<Shape> kShapes = {
    {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
    {{{20, 20}, {30, 20}, {30, 30}, {20, 20}}, {{22, 22}, {24, 22}, {24, 24}, {22, 22}}},
};
const std::vector<Attribute> kAttributes = {{"11", "Alpha"}, {"12", "北京"}};

// The three files of one map held as bytes, so that a test can cut or overwrite them before
// parsing without touching the disk.
struct Parts {
    std::vector<uint8_t> shp, shx, dbf;
    std::unique_ptr<formula::MapShapeFile> Parse(int* error) const {
        // An empty dbf is handed over as a null pointer with size 0, which stands for a map
        // without attributes.
        return formula::ParseShapeFile("", "", {shp.data(), shp.size()}, {shx.data(), shx.size()},
                              {dbf.empty() ? nullptr : dbf.data(), dbf.size()}, error);
    }
};

Parts WrittenParts(const TempFolder& dir, int type, const std::vector<Shape>& shapes) {
    std::string base = dir.path() + "/m";
    WriteShapes(base, type, shapes, kAttributes);
    return {Slurp(base + ".shp"), Slurp(base + ".shx"), Slurp(base + ".dbf")};
}

// Shapefiles mix byte orders: file code, lengths and index records are big-endian, while version,
// shape type and geometry are little-endian. Swapping here, and not in PutLe, presumes a
// little-endian host. memcpy allows any offset, aligned or not.
void PutBig(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    value = __builtin_bswap32(value);
    std::memcpy(bytes->data() + at, &value, 4);
}
void PutLe(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    std::memcpy(bytes->data() + at, &value, 4);
}

}  // namespace

TEST(MapShapeFile, ReadsWhatLibshpWrote) {
    for (int type : {SHPT_ARC, SHPT_POLYGON}) {
        TempFolder dir;
        WriteShapes(dir.path() + "/m", type, kShapes, kAttributes);
        int error = 0;
        auto map = formula::ReadShapeFile("n", "", (dir.path() + "/m.shp").c_str(), &error);
        ASSERT_TRUE(map) << type << " " << error;
        EXPECT_EQ(map->nShapeType, type);
        ASSERT_EQ(map->nRecords, 2);
        for (size_t s = 0; s < kShapes.size(); ++s) {
            const formula::MapPolygon& got = map->polygons[s];
            EXPECT_EQ(got.nShapeType, type);
            // Counts points across all parts of the shape, because part starts index one shared
            // point array. For the second shape the starts are 0 and 4 and the final count is 8.
            size_t at = 0;
            for (size_t p = 0; p < kShapes[s].size(); ++p) {
                ASSERT_EQ(got.parts[p], static_cast<int32_t>(at));
                for (const formula::MapPoint& want : kShapes[s][p]) {
                    EXPECT_EQ(got.points[at].dX, want.dX);
                    EXPECT_EQ(got.points[at].dY, want.dY);
                    ++at;
                }
            }
            EXPECT_EQ(got.nPoints, static_cast<int32_t>(at));
        }
        // The box spans both parts, and dBottom holds the largest y, here 30.
        EXPECT_EQ(map->polygons[1].box.dLeft, 20);
        EXPECT_EQ(map->polygons[1].box.dBottom, 30);
        ASSERT_EQ(map->attributes.size(), 2u);
        EXPECT_STREQ(map->attributes[1].chID, "12");
        EXPECT_STREQ(map->attributes[1].chName, "北京");
    }
}

// The shapelib command-line tools write a point map; without a .dbf it loads without attributes.
TEST(MapShapeFile, ReadsPointsFromShapelibTools) {
    TempFolder dir;
    std::string base = dir.path() + "/p";
    std::string cmd = "shpcreate " + base + " point && shpadd " + base + " 1.5 -2.25 && shpadd " + base + " 3 4";
    // Needs the shapelib command-line tools on the search path; without them the test stops here.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    int error = 0;
    auto map = formula::ReadShapeFile("", "", (base + ".shp").c_str(), &error);
    ASSERT_TRUE(map) << error;
    ASSERT_EQ(map->dots.size(), 2u);
    EXPECT_EQ(map->dots[0].point.dX, 1.5);
    EXPECT_EQ(map->dots[0].point.dY, -2.25);
    EXPECT_EQ(map->dots[1].point.dX, 3);
    EXPECT_TRUE(map->attributes.empty());

    ASSERT_EQ(std::system(("dbfcreate " + base + " -s ID 8 -s NAME 20 && dbfadd " + base + " 7 Seven").c_str()), 0);
    map = formula::ReadShapeFile("", "", (base + ".shp").c_str(), &error);
    ASSERT_TRUE(map);
    // One attribute row for two points: the attribute count follows the .dbf, not the number of
    // shapes.
    ASSERT_EQ(map->attributes.size(), 1u);
    EXPECT_STREQ(map->attributes[0].chName, "Seven");
    EXPECT_EQ(formula::ReadShapeFile("", "", (dir.path() + "/none.shp").c_str(), &error), nullptr);
    EXPECT_EQ(error, formula::kShapeErrorOpen);
}

// Every cut of a valid file is refused or read within its bytes (ASan checks the latter).
TEST(MapShapeFile, TruncatedFilesNeverOverRead) {
    TempFolder dir;
    Parts parts = WrittenParts(dir, SHPT_POLYGON, kShapes);
    for (auto* part : {&parts.shp, &parts.shx, &parts.dbf}) {
        // The full bytes are kept and put back after the inner loop, so only one of the three
        // files is short at a time.
        std::vector<uint8_t> whole = *part;
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            part->assign(whole.begin(), whole.begin() + static_cast<long>(cut));
            int error = 0;
            auto map = parts.Parse(&error);
            // The .shp and .shx headers are 100 bytes long, so a shorter cut can never hold one
            // and must give the read error. Longer cuts may load or fail, and only staying inside
            // the bytes matters.
            if (part != &parts.dbf && cut < 100) {
                EXPECT_EQ(error, formula::kShapeErrorRead) << cut;
            }
            // A .dbf cut inside its data does not fail the map; the attributes are dropped as a
            // whole instead of being read in part.
            if (part == &parts.dbf && map && cut + 1 < whole.size()) {  // the last byte is the end mark
                EXPECT_TRUE(map->attributes.empty()) << cut;
            }
        }
        *part = whole;
    }
}

TEST(MapShapeFile, MalformedFilesGiveErrorCodes) {
    TempFolder dir;
    const Parts polygons = WrittenParts(dir, SHPT_POLYGON, kShapes);
    TempFolder pointDir;
    // Two shapes of a single point each, used without a .dbf, give the base for the case that
    // concerns point records.
    WriteShapes(pointDir.path() + "/m", SHPT_POINT, {{{{1, 2}}}, {{{3, 4}}}});
    const Parts points{Slurp(pointDir.path() + "/m.shp"), Slurp(pointDir.path() + "/m.shx"), {}};
    // The index has a 100-byte header and then 8 bytes per record: the offset and, 4 bytes on, the
    // length. Both are big-endian and count 16-bit words, so the length of 12 in the last case
    // means 24 bytes, where a point takes 20.
    const size_t rec1 = 100 + 8;  // second index record
    struct Case {
        const char* what;
        const Parts* base;
        std::function<void(Parts&)> change;
        int error;  // 0: loads
    };
    const std::vector<Case> cases = {
        {"file code", &polygons, [](Parts& p) { PutBig(&p.shp, 0, 9995); }, formula::kShapeErrorFileCode},
        {"index version 1001", &polygons, [](Parts& p) { PutLe(&p.shx, 28, 1001); },
         formula::kShapeErrorVersion},
        {"shape type 8", &polygons, [](Parts& p) { PutLe(&p.shp, 32, 8); }, formula::kShapeErrorRead},
        {"index count beyond index", &polygons, [](Parts& p) { PutBig(&p.shx, 24, 0x7fffffff); },
         formula::kShapeErrorRead},
        {"index length below header", &polygons, [](Parts& p) { PutBig(&p.shx, 24, 10); },
         formula::kShapeErrorRead},
        {"record offset beyond file", &polygons, [](Parts& p) { PutBig(&p.shx, rec1, 0x7ffffff0); },
         formula::kShapeErrorRead},
        {"point count lying with length", &polygons,
         [](Parts& p) {
             // Doubling turns words into bytes, and 8 skips the record header. The point count
             // lies 40 bytes into the content, after the type (4), the box (32) and the part count
             // (4).
             size_t at = 2 * __builtin_bswap32(*reinterpret_cast<const uint32_t*>(p.shx.data() + rec1)) + 8;
             PutLe(&p.shp, at + 40, 0x1000000);
             // The index length is made to agree with the false count: 44 + 8 + 16 * 0x1000000 is
             // 268435508 bytes, halved into words. Count and length then match each other, so the
             // record can only be refused by comparing it with the real file size.
             PutBig(&p.shx, rec1 + 4, (44 + 8 + 16 * 0x1000000u) / 2);
         },
         formula::kShapeErrorRead},
        {"point record of 24 bytes", &points, [](Parts& p) { PutBig(&p.shx, 100 + 4, 12); },
         formula::kShapeErrorRead},
    };
    for (const Case& c : cases) {
        // Works on a copy, so that one case's damage does not reach the next.
        Parts parts = *c.base;
        c.change(parts);
        int error = 0;
        auto map = parts.Parse(&error);
        EXPECT_EQ(map == nullptr, c.error != 0) << c.what;
        if (c.error != 0) {
            EXPECT_EQ(error, c.error) << c.what;
        }
    }
}

// Records that fail their own checks load as zero records; a lying .dbf leaves attributes out.
TEST(MapShapeFile, BadRecordsBecomeZeroRecords) {
    TempFolder dir;
    Parts parts = WrittenParts(dir, SHPT_POLYGON, kShapes);
    // 10 words are 20 bytes, while one part of 5 points needs 44 + 4 + 80 = 128.
    PutBig(&parts.shx, 100 + 4, 10);              // first record's length disagrees with its counts
    size_t second = 2 * __builtin_bswap32(*reinterpret_cast<const uint32_t*>(parts.shx.data() + 108)) + 8;
    // The part starts begin at 44, so the second one is at 48. The shape has 8 points, which puts
    // a start of 99 out of range.
    PutLe(&parts.shp, second + 44 + 4, 99);       // second part starts past the points
    PutLe(&parts.dbf, 4, 1000000);                // more records than the table holds
    int error = 0;
    auto map = parts.Parse(&error);
    // Unlike a broken header, bad single records and a bad .dbf do not fail the load: the map is
    // still returned.
    ASSERT_TRUE(map) << error;
    for (const formula::MapPolygon& shape : map->polygons) {
        EXPECT_EQ(shape.nShapeType, 0);
        EXPECT_TRUE(shape.points.empty());
    }
    EXPECT_TRUE(map->attributes.empty());
}

TEST(MapShapeFile, StrCaseCompare) {
    EXPECT_EQ(formula::StrCaseCompare("Abc", "aBC"), 0);
    EXPECT_LT(formula::StrCaseCompare("abc", "ABD"), 0);
    // When one text is a prefix of the other, the longer one sorts after it.
    EXPECT_GT(formula::StrCaseCompare("abcd", "ABC"), 0);
}

// Redirects the resource path to a temporary folder, so that saved maps land in its map subfolder
// and vanish with it.
class XChartMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_previous = formula::HHFormulaInterface::resourcePath();
        formula::HHFormulaInterface::setResourcePath(m_dir.path().c_str());
    }
    // The path is process-wide, so the former value is put back. This runs before m_dir is
    // destroyed, and the setting never names a removed folder.
    void TearDown() override { formula::HHFormulaInterface::setResourcePath(m_previous.c_str()); }

    std::unique_ptr<formula::MapShapeFile> Polygons(const std::vector<Shape>& shapes) {
        // Writes to the same src files on each call, so a later call replaces the earlier shapes
        // on disk; the returned map is already loaded.
        WriteShapes(m_dir.path() + "/src", SHPT_POLYGON, shapes, kAttributes);
        int error = 0;
        return formula::ReadShapeFile("", "", (m_dir.path() + "/src.shp").c_str(), &error);
    }
    std::vector<uint8_t> Saved(const char* name) { return Slurp(m_dir.path() + "/map/" + name + ".xmap"); }

    TempFolder m_dir;
    std::string m_previous;
};

TEST_F(XChartMapTest, SavesAndReadsBackUnchanged) {
    auto map = Polygons(kShapes);
    ASSERT_TRUE(map);
    map->polygons[0] = formula::MapPolygon{};  // a record cleared when read
    ASSERT_TRUE(formula::SaveXChartMap(*map, "whole", 0));
    const formula::XChartMapData* data = formula::ReadXChartMap("whole");
    ASSERT_NE(data, nullptr);
    // Reading a name again must return the same object, not a second copy.
    EXPECT_EQ(formula::ReadXChartMap("whole"), data);
    // The cleared record keeps its index entry and its ID, so entries stay in step with the
    // records.
    ASSERT_EQ(data->nEntries, 2);
    EXPECT_STREQ(data->pIndex[0].chID, "11");
    EXPECT_STREQ(data->pIndex[1].chName, "北京");
    EXPECT_EQ(data->pIndex[1].dX, 20);
    EXPECT_EQ(data->box.dLeft, 20);  // the cleared record does not pull the box to 0
    // 44 zero bytes, then the second polygon whole.
    EXPECT_EQ(data->nShapeBytes, 44u + 44 + 2 * 4 + 8 * 16);
    for (size_t i = 0; i < 44; ++i) ASSERT_EQ(data->pShapes[i], 0) << i;
    // The second polygon starts after the 44 zero bytes and takes 44 + 8 + 128 = 180 more, 224 in
    // all. The head is copied out because offset 44 is no multiple of 8 and a cast could misalign
    // it.
    formula::XChartMapPolyline head{};
    std::memcpy(&head, data->pShapes + 44, sizeof head);
    EXPECT_EQ(head.nParts, 2);
    EXPECT_EQ(head.nPoints, 8);
}

// Accuracy 1 drops a polygon whose parts all shrink to two points, and its entry, also when last.
TEST_F(XChartMapTest, SimplifyDropsShrunkPolygons) {
    // With accuracy 1 the first polygon loses (10, 0.5) and keeps 4 points. The second lies wholly
    // within a fraction of 1 around (5, 5), so nothing drawable is left of it.
    const std::vector<Shape> shapes = {
        {{{0, 0}, {10, 0}, {10, 0.5}, {10, 10}, {0, 0}}},
        {{{5, 5}, {5.1, 5}, {5.2, 5.1}, {5.1, 5.2}, {5, 5}}},
    };
    auto map = Polygons(shapes);
    ASSERT_TRUE(map);
    ASSERT_TRUE(formula::SaveXChartMap(*map, "simple", 1));
    auto bytes = Saved("simple");
    formula::XChartMapData data{};
    ASSERT_TRUE(formula::ParseXChartMap(bytes.data(), bytes.size(), "simple", &data));
    ASSERT_EQ(data.nEntries, 1);
    EXPECT_STREQ(data.pIndex[0].chID, "11");
    formula::XChartMapPolyline head{};
    std::memcpy(&head, data.pShapes, sizeof head);
    EXPECT_EQ(head.nParts, 1);
    EXPECT_EQ(head.nPoints, 4);  // (10, 0.5) is within 1 of (10, 0)
    // Only the first polygon remains: head 44, one part start of 4 and 4 points of 16 bytes make
    // 112.
    EXPECT_EQ(data.nShapeBytes, 44u + 4 + 4 * 16);
}

// A failed open reports failure and leaves the existing map as it was.
TEST_F(XChartMapTest, FailedSaveReportsAndKeepsOldMap) {
    auto map = Polygons(kShapes);
    ASSERT_TRUE(map);
    ASSERT_TRUE(formula::SaveXChartMap(*map, "kept", 0));
    auto before = Saved("kept");
    // A folder occupies the name kept.xmap.part, under which the save writes first. Because the
    // target is not opened directly, a failure at this point cannot damage the old map.
    std::filesystem::create_directory(m_dir.path() + "/map/kept.xmap.part");  // the write cannot open
    // One polygon is removed, with the record count kept in step, so that a wrongly replaced file
    // would differ from the earlier bytes.
    map->polygons.pop_back();
    --map->nRecords;
    EXPECT_FALSE(formula::SaveXChartMap(*map, "kept", 0));
    EXPECT_EQ(Saved("kept"), before);
    // A name of 79 characters must be refused, not shortened.
    char longName[80];
    std::memset(longName, 'a', sizeof longName - 1);
    longName[79] = '\0';
    EXPECT_FALSE(formula::SaveXChartMap(*map, longName, 0));
    EXPECT_EQ(formula::ReadXChartMap("missing"), nullptr);
}

TEST_F(XChartMapTest, MalformedMapFilesAreRefused) {
    auto map = Polygons(kShapes);
    ASSERT_TRUE(map);
    std::vector<uint8_t> whole;
    ASSERT_TRUE(formula::BuildXChartMap(*map, "m", 0, &whole));
    formula::XChartMapData data{};
    // No proper prefix of a valid map may parse, not even one that lacks just the final byte.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        EXPECT_FALSE(formula::ParseXChartMap(whole.data(), cut, "m", &data)) << cut;
    }
    struct Case {
        size_t at;
        uint32_t value;
    };
    for (Case c : std::vector<Case>{{316, 3}, {328, 3}, {312, 0x7ffffff8}, {324, 0x7ffffff0}, {332, 0x7fffffff},
                                    {76, 7}, {336 + 224 + 36, 0x1000000}}) {
        // Starts again from the valid bytes, so each refusal is due to the one 32-bit value
        // overwritten at that offset.
        std::vector<uint8_t> bad = whole;
        PutLe(&bad, c.at, c.value);
        EXPECT_FALSE(formula::ParseXChartMap(bad.data(), bad.size(), "m", &data)) << c.at;
    }
}

// What the map view and the plug-ins reach: the formula interface and the helper table's entry.
TEST_F(XChartMapTest, ThroughTheFormulaInterfaceAndThePluginHelpers) {
    WriteShapes(m_dir.path() + "/src", SHPT_POLYGON, kShapes, kAttributes);
    auto map = formula::HHFormulaInterface::readMapShapeFile((m_dir.path() + "/src.shp").c_str());
    ASSERT_TRUE(map);
    EXPECT_EQ(formula::HHFormulaInterface::readMapShapeFile((m_dir.path() + "/none.shp").c_str()), nullptr);
    EXPECT_EQ(formula::HHFormulaInterface::readMapShapeFile(nullptr), nullptr);
    ASSERT_TRUE(formula::HHFormulaInterface::saveMapShape(*map, "viewed", 0)) << "a written map answers true";
    const formula::XChartMapData* data = formula::HHFormulaInterface::readXChartMap("viewed");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->nEntries, 2);
    const formula::ExtensionHelperTable* helpers = formula::GetExtensionHelperTable();
    ASSERT_NE(helpers->readMap, nullptr);
    // The plug-in helper returns an untyped pointer to the very object the interface gave out, so
    // both sides share one loaded map.
    EXPECT_EQ(helpers->readMap("viewed"), static_cast<const void*>(data));
    EXPECT_EQ(helpers->readMap("missing"), nullptr);
}

// A map name is a file name in the map folder, never a path out of it.
TEST_F(XChartMapTest, MapNamesStayInTheMapFolder) {
    auto map = Polygons(kShapes);
    ASSERT_TRUE(map);
    ASSERT_TRUE(formula::SaveXChartMap(*map, "inside", 0));
    // Puts a valid map just outside the folder, where "../outside" would lead. The null results
    // for that name therefore come from refusing the name, not from a missing file.
    std::filesystem::copy_file(m_dir.path() + "/map/inside.xmap", m_dir.path() + "/outside.xmap");
    for (const char* name : {"../outside", "sub/inside", "", ".hidden", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(formula::SaveXChartMap(*map, name, 0));
        EXPECT_EQ(formula::ReadXChartMap(name), nullptr);
        EXPECT_EQ(formula::LoadMapShape(name), nullptr);
    }
    // Refusal must also leave nothing on disk, either in the map folder or in the one above it.
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "/map/.hidden.xmap"));
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "/.hidden.xmap"));
}
