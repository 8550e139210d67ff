// Image sizes are read from the header before a pixel is decoded, and an image beyond the pixel budget
// is refused at once: a few hundred bytes may declare a canvas of gigabytes.
#include "platform/graphics/ImageHeader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "tests/platform/foundation/TempFolder.h"
#include "tests/platform/graphics/GoldenImage.h"

namespace platform {
namespace {

std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
std::string le16(uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// A PNG whose header declares the size; the rest is a few bytes of nothing.
std::string pngDeclaring(uint32_t w, uint32_t h) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
           std::string("\x08\x02\0\0\0", 5) + be32(0) + be32(0) + "IDAT" + be32(0) + be32(0) + "IEND" +
           be32(0);
}

// A GIF of `frames` images of w by h, each with one byte of data.
std::string gifOf(uint32_t w, uint32_t h, int frames) {
    std::string gif = "GIF89a" + le16(w) + le16(h) + std::string("\x80\0\0\xff\0\0\0\0\0", 9);
    for (int i = 0; i < frames; ++i)
        gif += "," + le16(0) + le16(0) + le16(w) + le16(h) + std::string("\0\x02\x02\x44\x01\0", 6);
    return gif + ";";
}

// A JPEG whose frame header declares the size, after an application segment.
std::string jpegDeclaring(uint32_t w, uint32_t h) {
    const std::string app0 = std::string("\xFF\xE0\x00\x10JFIF\0", 9) + std::string(9, '\0');
    const std::string sof0 = std::string("\xFF\xC0\x00\x11\x08", 5) + be32(h).substr(2) + be32(w).substr(2) +
                             std::string("\x03", 1) + std::string(9, '\x01');
    return std::string("\xFF\xD8", 2) + app0 + sof0 + "\xFF\xD9";
}

TEST(ImageHeader, ReadsTheDeclaredSizeOfEachFormat) {
    TempFolder dir("image-header");
    Bitmap bitmap(8, 4);
    ASSERT_TRUE(bitmap.writePNG(dir.path / "a.png"));
    const std::string png = readWholeFile(dir.path / "a.png").value();
    const struct {
        std::string bytes;
        const char* format;
        int64_t width, height, frames;
    } cases[] = {
        {png, "png", 8, 4, 1},
        {testing::jpegBytes(9, 5, 0x00FF00FF), "jpeg", 9, 5, 1},
        {gifOf(3, 2, 1), "gif", 3, 2, 1},
        {gifOf(3, 2, 7), "gif", 3, 2, 7},
        {jpegDeclaring(640, 480), "jpeg", 640, 480, 1},
        {pngDeclaring(16000, 16000), "png", 16000, 16000, 1},
    };
    for (const auto& c : cases) {
        auto header = readImageHeader(c.bytes);
        ASSERT_TRUE(header) << c.format;
        EXPECT_EQ(header->format, c.format);
        EXPECT_EQ(header->width, c.width) << c.format;
        EXPECT_EQ(header->height, c.height) << c.format;
        EXPECT_EQ(header->frames, c.frames) << c.format;
    }
    for (const std::string& bad :
         {std::string(), std::string("not an image"), png.substr(0, 20), pngDeclaring(0, 5),
          gifOf(3, 2, 2).substr(0, 30), std::string("\xFF\xD8\xFF\xD9", 4),
          std::string("BM") + std::string(60, '\0')})
        EXPECT_FALSE(readImageHeader(bad)) << bad.size();
    // A PNG may declare 2^32 - 1 on each side: the count saturates.
    EXPECT_EQ(readImageHeader(pngDeclaring(0xFFFFFFFF, 0xFFFFFFFF))->pixels(), INT64_MAX);
}

TEST(ImageHeader, ImagesBeyondThePixelBudgetAreRefusedUndecoded) {
    TempFolder dir("image-bomb");
    const struct {
        const char* what;
        std::string bytes;
    } bombs[] = {
        {"a PNG of 16000 x 16000", pngDeclaring(16000, 16000)},
        {"a JPEG of 60000 x 60000", jpegDeclaring(60000, 60000)},
        {"a GIF of 1,000 frames of 400 x 400", gifOf(400, 400, 1000)},
    };
    for (const auto& b : bombs) {
        std::string error;
        EXPECT_FALSE(Image::fromData(b.bytes, &error)) << b.what;
        EXPECT_NE(error.find("too large"), std::string::npos) << b.what << ": " << error;
        ASSERT_TRUE(writeFileAtomically(dir.path / "bomb", b.bytes));
        EXPECT_FALSE(Image::fromFile(dir.path / "bomb", &error)) << b.what;
        EXPECT_NE(error.find("too large"), std::string::npos) << b.what << ": " << error;
    }
    // Within the budget the same kinds decode.
    EXPECT_TRUE(Image::fromData(gifOf(1, 1, 7)));
    EXPECT_TRUE(Image::fromData(testing::jpegBytes(9, 5, 0x00FF00FF)));
}

}  // namespace
}  // namespace platform
