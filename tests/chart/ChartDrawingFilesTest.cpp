// The drawing-file store: the file form written byte by byte, empty and foreign files, damaged files
// that keep what is sound, and the upload marks.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <optional>

#include "ChartFixture.h"
#include "chart/ZEKeyValueMapFile.h"
#include "platform/foundation/AtomicFile.h"
#include "tests/kit/StandIn.h"

namespace chart {
namespace {

namespace fs = std::filesystem;

// Drives the one shared store through SetData, GetData, Open, Save and upLoadFiles, and judges it
// by the bytes on disk, the keys read back and the uploads a fake service records. Because the
// store outlives a test, the fixture resets it and deletes the temporary folder both before and
// after each one. Expected sizes follow from a 24-byte header plus, for each entry, three 4-byte
// numbers, the key and the block.
std::string HexOf(const std::string& b) {
    std::string out;
    char s[4];
    for (size_t i = 0; i < b.size(); ++i) {
        // The cast keeps a byte of 0x80 or more from being sign-extended into eight hex digits.
        // Four chars hold the space, two digits and the terminator.
        std::snprintf(s, sizeof s, i ? " %02X" : "%02X", uint8_t(b[i]));
        out += s;
    }
    return out;
}

class DrawingFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder.
        dir = fs::temp_directory_path() / ("hx-drawing-files-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        store().reset();
        services.folder = dir.string();
        servicesStandIn.emplace(&services);
    }
    void TearDown() override {
        servicesStandIn.reset();
        store().reset();
        fs::remove_all(dir);
    }
    static ZEKeyValueMapFile& store() { return ZEKeyValueMapFile::get(); }
    // SetUp does not create the chartdrawer folder, so a Save to such a path must make it first.
    std::string path(const std::string& name) const { return (dir / "chartdrawer" / name).string(); }
    // A missing file reads as six characters, so a size check on it fails instead of the test
    // throwing.
    static std::string read(const std::string& p) { return platform::readWholeFile(p).value_or("<none>"); }
    static void write(const std::string& p, const std::string& bytes) {
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }

    fs::path dir;
    charttest::FakeServices services;
    // Holds a pointer to services, so it is declared after it and is destroyed first.
    std::optional<kit::StandIn<chart::ZEChartServices>> servicesStandIn;
};

TEST_F(DrawingFilesTest, OneKeyMakesTheFortyOneByteFile) {
    const uint8_t block[3] = {1, 2, 3};
    store().SetData(path("a.dat"), "ab", block, 3);
    ASSERT_TRUE(store().Save(path("a.dat")));
    const std::string bytes = read(path("a.dat"));
    ASSERT_EQ(bytes.size(), 41u);
    EXPECT_EQ(bytes.substr(0, 16), "keyvalversion1.0");
    // After the version come four zero bytes and the count 1. The entry size 0D is 13 and leaves
    // out its own four bytes: 4 for the key length, 2 for "ab", 4 for the block length and 3 for
    // the block. That gives 24 + 4 + 13 = 41.
    EXPECT_EQ(HexOf(bytes.substr(16)),
              "00 00 00 00 01 00 00 00 0D 00 00 00 02 00 00 00 61 62 03 00 00 00 01 02 03");
}

TEST_F(DrawingFilesTest, MissingFileGivesNoKeyAndSavesTheEmptyMap) {
    const uint8_t* data = nullptr;
    int32_t len = -1;
    // The failed lookup still leaves an empty map for this path, which is what lets the Save below
    // succeed and write the bare header.
    EXPECT_FALSE(store().GetData(path("none.dat"), "k", data, len));
    ASSERT_TRUE(store().Save(path("none.dat")));
    EXPECT_EQ(read(path("none.dat")).size(), 24u);
    // No earlier call named this path, so there is no map to save.
    EXPECT_FALSE(store().Save(path("never-touched.dat")));
}

TEST_F(DrawingFilesTest, EmptyBlocksAndChineseKeysRoundTrip) {
    const uint8_t block[2] = {9, 8};
    store().SetData(path("b.dat"), "kline_600000.SH_日线", block, 2);
    store().SetData(path("b.dat"), "empty", nullptr, 0);
    ASSERT_TRUE(store().Save(path("b.dat")));
    // Drops the maps in memory, so the lookups below have to read the saved file.
    store().reset();
    const uint8_t* data = nullptr;
    int32_t len = -1;
    ASSERT_TRUE(store().GetData(path("b.dat"), "empty", data, len));
    // Since len started at -1, the 0 shows that an empty block is found and reported, unlike a
    // missing key.
    EXPECT_EQ(len, 0);
    ASSERT_TRUE(store().GetData(path("b.dat"), "kline_600000.SH_日线", data, len));
    ASSERT_EQ(len, 2);
    EXPECT_EQ(data[1], 8);
}

TEST_F(DrawingFilesTest, ShortForeignAndDamagedFilesKeepWhatIsSound) {
    ZEKeyValueMapFile::Map two{{"a", {1}}, {"b", {2, 2}}};
    const auto good = ZEKeyValueMapFile::encode(two);
    const std::string g(good.begin(), good.end());
    ASSERT_EQ(g.size(), 24u + 14 + 15);
    // Overwrites four bytes at an offset, lowest byte first as in the file; s is a copy, so g
    // stays sound for the next case.
    auto set32 = [](std::string s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
        return s;
    };
    // First entry at 24 (S at 24, K at 28, key at 32, D at 33, block at 37); second entry at 38.
    struct Case {
        const char* what;
        std::string bytes;
        size_t keys;
    };
    // Damage inside the second entry costs only that entry. Its sound size is 4 + 1 + 4 + 2 = 11,
    // so a key or block length of 100 cannot fit. A bad first key is skipped by its entry size,
    // which leaves the second readable.
    const Case cases[] = {
        {"sound", g, 2},
        {"twenty bytes", g.substr(0, 20), 0},
        {"foreign version", std::string("keyvalversion1.1") + g.substr(16), 0},
        {"cut in the second entry", g.substr(0, 45), 1},
        {"cut in the second size", g.substr(0, 40), 1},
        {"cut after the count", g.substr(0, 26), 0},
        {"count above the entries", set32(g, 20, 5), 2},
        {"negative second size", set32(g, 38, 0xffffffff), 1},
        {"second size past the end", set32(g, 38, 1000), 1},
        {"second key past its size", set32(g, 42, 100), 1},
        {"second block past its size", set32(g, 47, 100), 1},
        {"first key not UTF-8", g.substr(0, 32) + "\xff" + g.substr(33), 1},
    };
    for (const Case& c : cases) {
        write(path("d.dat"), c.bytes);
        // One path serves all cases without a reset, so the counts hold only if Open reads the
        // file again each time.
        EXPECT_EQ(store().Open(path("d.dat")).size(), c.keys) << c.what;
    }
}

TEST_F(DrawingFilesTest, SaveReplacesTheWholeFileAndFailsWithoutAFolder) {
    // The old content is longer than the new and has no valid header: the result must be 38 bytes,
    // with no x left behind the entry.
    write(path("e.dat"), std::string(500, 'x'));
    const uint8_t block[1] = {7};
    store().SetData(path("e.dat"), "k", block, 1);
    ASSERT_TRUE(store().Save(path("e.dat")));
    EXPECT_EQ(read(path("e.dat")).size(), 24u + 14);
    // A folder that cannot be made (a file is in its place).
    write((dir / "blocked").string(), "file");
    const std::string blocked = (dir / "blocked" / "f.dat").string();
    store().SetData(blocked, "k", block, 1);
    EXPECT_FALSE(store().Save(blocked));
    EXPECT_FALSE(fs::exists(blocked));
    // A 304-byte name is over the usual 255-byte limit for a file name, so the file cannot be
    // created.
    EXPECT_FALSE(store().Save(path(std::string(300, 'n') + ".dat")));
}

TEST_F(DrawingFilesTest, UploadsEachChangedFileOnce) {
    const uint8_t block[1] = {1};
    // Nothing is saved in this test: the change marks set by SetData alone decide what is
    // uploaded. x.dat is changed twice but expected once.
    store().SetData(path("x.dat"), "k", block, 1);
    store().SetData(path("y.dat"), "k", block, 1);
    store().SetData(path("x.dat"), "j", block, 1);
    store().upLoadFiles();
    EXPECT_EQ(services.drawerUploads, (std::vector<std::string>{path("x.dat"), path("y.dat")}));
    // The first call cleared the marks, so this one must add nothing to the two recorded uploads.
    store().upLoadFiles();
    EXPECT_EQ(services.drawerUploads.size(), 2u);
    EXPECT_FALSE(store().isChanged(path("x.dat")));
}

}  // namespace
}  // namespace chart
