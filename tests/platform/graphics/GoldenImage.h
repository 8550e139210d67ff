#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/graphics/Bitmap.h"

namespace platform::testing {

// Compares a rendering with a PNG kept in the tree. Anti-aliasing and font rasterising differ a little
// between machines, so a pixel counts as different only when a channel is off by more than 64, and
// the image matches while at most `maxDifferentFraction` of its pixels differ. On a mismatch the
// rendering is written next to the test's temp files for a look. HX_UPDATE_GOLDENS=1 rewrites the
// golden instead (then inspect it before keeping it).
::testing::AssertionResult matchesGolden(const Bitmap& actual, const std::string& goldenDir,
                                         const std::string& name, double maxDifferentFraction = 0.01);

// The number of pixels in a rect whose colour differs from `background` by more than `tolerance`
// in any channel.
int inkPixels(const Bitmap& bitmap, int x, int y, int w, int h, uint32_t background, int tolerance = 40);

// The bytes of a JPEG of w by h pixels of one colour (0xRRGGBBAA), as the system's encoder writes it.
std::string jpegBytes(int w, int h, uint32_t rgba);

}  // namespace platform::testing
