// The quote table's thumbnail field: the day's minute closes as a thumbnail block.

#include <gtest/gtest.h>

#include <cstring>

#include "MarketTestSupport.h"
#include "MinuteThumbnail.h"
#include "QueryExecutor.h"
#include "QuoteSimulator.h"

namespace dataserver {
namespace {

// Checks the block that draws a quote's day as a small price line, from the clock arithmetic up to
// a query's answer. TradingMinutes turns a time into a number of elapsed minutes, which fixes how
// many points MinuteThumbnail writes after its 3-byte head. The first two tests call these
// functions directly; the last goes through QueryExecutor on a generated store.
TEST(MinuteThumbnailTest, TradingMinutes) {
    const struct {
        int32_t time;
        int minutes;
    } cases[] = {{0, 0},        {92959, 0},    {93000, 0},    {103000, 60},  {113000, 120},
                 {120000, 120}, {130000, 120}, {130100, 121}, {150000, 240}, {160000, 240}};
    for (const auto& c : cases) EXPECT_EQ(TradingMinutes(c.time), c.minutes) << c.time;
}

// Reads point k: the points are 8-byte integers that start after the 3-byte head, so point 60 lies
// at byte 483. That offset is not a multiple of 8, hence the memcpy.
int64_t pointAt(const std::string& block, int k) {
    int64_t v;
    std::memcpy(&v, block.data() + 3 + k * 8, 8);
    return v;
}

TEST(MinuteThumbnailTest, RunsFromThePreviousCloseToTheLivePrice) {
    Security s;
    s.zelkcode = "600000.SH";
    Quote q;
    q.date = 20240923;
    q.time = 103000;
    q.preclose = 10;
    q.match = 10.5;
    const auto block = std::get<std::string>(MinuteThumbnail(s, q));
    // At 10:30 sixty minutes have passed, and the previous close adds one point: 61.
    ASSERT_EQ(block.size(), 3u + 61 * 8);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(static_cast<uint8_t>(block[1]) | static_cast<uint8_t>(block[2]) << 8, 61);
    // Prices are scaled by 100,000,000, so 10 becomes 1,000,000,000.
    EXPECT_EQ(pointAt(block, 0), 1'000'000'000);
    EXPECT_EQ(pointAt(block, 60), 1'050'000'000);
    // A tick moves the last point only; the next minute adds one.
    q.match = 10.6;
    const auto moved = std::get<std::string>(MinuteThumbnail(s, q));
    EXPECT_EQ(pointAt(moved, 60), 1'060'000'000);
    q.time = 103100;
    EXPECT_EQ(std::get<std::string>(MinuteThumbnail(s, q)).size(), 3u + 62 * 8);
    q.preclose = 0;
    // Without a previous close the cell is empty, not a block with no points.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(MinuteThumbnail(s, q)));
}

TEST(MinuteThumbnailTest, OnlyQueriesThatNameItGetIt) {
    auto store = test::openGenerated();
    QueryExecutor executor(*store);
    MarketResult all = executor.execute("select * from md.quote");
    for (const auto& f : all.fields) EXPECT_NE(f.type, tables::kFieldThumbnail) << f.name;
    MarketResult named = executor.execute("select zelkcode, thumbnail from md.quote");
    ASSERT_EQ(named.fields.size(), 2u);
    EXPECT_EQ(named.fields[1].type, tables::kFieldThumbnail);
    EXPECT_EQ(named.fields[1].width, ThumbnailFieldWidth());
    // The parameter holds the price type in its low bits and 8 from bit 16 up.
    EXPECT_EQ(named.fields[1].type_param, tables::kFieldPrice | (8 << 16));
    ASSERT_FALSE(named.rows.empty());
    const auto* block = std::get_if<std::string>(&named.rows[0][1]);
    ASSERT_TRUE(block);
    EXPECT_GT(block->size(), 3u);
}

}  // namespace
}  // namespace dataserver
