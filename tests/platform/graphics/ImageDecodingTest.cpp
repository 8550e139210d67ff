// Images from outside are decoded within bounds and off the main thread: a progressive JPEG that
// repeats its scans over a canvas at the pixel budget (the image fuzz target found such a file, which
// kept the system's decoder for minutes; this one keeps it for most of a minute) and a tiny JPEG that
// declares an enormous canvas are refused; a real JPEG decodes to its pixels; pictures of cells
// arrive later, and a refused one is decoded and logged once however often it is drawn.
#include "platform/graphics/ImageDecoding.h"

#include <gtest/gtest.h>

#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/Image.h"
#include "tests/platform/foundation/TempFolder.h"
#include "tests/platform/graphics/GoldenImage.h"

namespace platform {
namespace {

std::string hostileScans() {
    return readWholeFile(std::filesystem::path(HX_SOURCE_DIR) / "tests/platform/graphics/hostile-scans.jpg").value();
}

// A JPEG of a few bytes whose frame header declares w by h.
std::string progressiveDeclaring(uint16_t w, uint16_t h) {
    const char sof[] = {'\xFF', '\xC2', 0, 11, 8, char(h >> 8), char(h), char(w >> 8), char(w), 1, 1, 0x11, 0};
    return std::string("\xFF\xD8", 2) + std::string(sof, sizeof sof) + "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3f\x00\xFF\xD9";
}

TEST(ImageDecoding, HostileJpegsAreRefusedAndRealOnesDecode) {
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } refused[] = {
        {"1,000 scans over 4096 x 4096", hostileScans(), "JPEG refused"},  // past the scans or the time
        {"65535 x 65535 in 40 bytes", progressiveDeclaring(65535, 65535), "image too large"},
        {"a frame and no scan data", progressiveDeclaring(64, 64), "JPEG refused"},
    };
    for (const auto& c : refused) {
        std::string error;
        EXPECT_EQ(Image::fromData(c.bytes, &error), nullptr) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    std::string error;
    auto image = Image::fromData(testing::jpegBytes(9, 5, 0x3366CCFF), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixelWidth(), 9);
    EXPECT_EQ(image->pixelHeight(), 5);
}

TEST(ImageDecoding, CellPicturesArriveLaterAndARefusalIsLoggedOnce) {
    TempFolder dir("image-decoding");
    AppLog::Options options;
    options.directory = dir.path / "log";
    AppLog::start(options);
    const std::string good = testing::jpegBytes(6, 4, 0xFF0000FF), bad = hostileScans();
    int redrawn = 0;
    for (const std::string* bytes : {&good, &bad}) {
        EXPECT_FALSE(pictureFromBytes(*bytes, [&] { ++redrawn; }).decoded);
        EXPECT_FALSE(pictureFromBytes(*bytes, [&] { ++redrawn; }).decoded) << "asked again while it decodes";
    }
    finishImageDecoding();
    EXPECT_EQ(redrawn, 4);
    const Picture shown = pictureFromBytes(good, {});
    ASSERT_TRUE(shown.decoded && shown.image);
    EXPECT_EQ(shown.image->pixelWidth(), 6);
    for (int i = 0; i < 3; ++i) {
        const Picture refused = pictureFromBytes(bad, [&] { ++redrawn; });
        EXPECT_TRUE(refused.decoded);
        EXPECT_EQ(refused.image, nullptr);
    }
    finishImageDecoding();
    EXPECT_EQ(redrawn, 4);
    AppLog::stop();
    std::string log;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path / "log"))
        if (e.is_regular_file()) log += readWholeFile(e.path()).value_or("");
    size_t lines = 0;
    for (size_t at = log.find("picture not shown"); at != std::string::npos; at = log.find("picture not shown", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
}

// Teardown while pictures decode: what is queued or decoded and not yet answered is dropped (no answer
// reaches the objects going away), the worker's thread is joined, and decoding starts again after it; a
// cell's picture whose decoding was dropped is decoded when next asked for.
TEST(ImageDecoding, StoppingDropsTheWorkInFlightAndDecodingStartsAgain) {
    const std::string slow = hostileScans(), good = testing::jpegBytes(3, 2, 0x00FF00FF);
    for (int round = 0; round < 2; ++round) {
        auto owner = std::make_unique<int>(0);
        auto stopped = std::make_shared<bool>(false);
        for (int i = 0; i < 8; ++i)
            decodeImageLater(i % 2 ? good : slow, [answers = owner.get(), stopped](std::shared_ptr<Image>, const std::string&) {
                EXPECT_FALSE(*stopped) << "an answer ran after the stop";
                ++*answers;
            });
        EXPECT_FALSE(pictureFromBytes(slow + std::to_string(round), {}).decoded);
        // Some decodes end and post their answers before the stop.
        RunLoop::main().runUntil([] { return false; }, 50);
        stopImageDecoding();
        *stopped = true;
        owner.reset();  // what the answers would touch is gone
        finishImageDecoding();
        RunLoop::main().runUntil([] { return false; }, 50);
    }
    bool arrived = false;
    decodeImageLater(good, [&](std::shared_ptr<Image> image, const std::string&) { arrived = image != nullptr; });
    EXPECT_FALSE(pictureFromBytes(slow + "0", {}).decoded);
    finishImageDecoding();
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(pictureFromBytes(slow + "0", {}).decoded);
}

}  // namespace
}  // namespace platform
