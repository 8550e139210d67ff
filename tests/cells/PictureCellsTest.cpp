// The ratio, icon, thumbnail and pre-mark cells on the recording context.
#include <gtest/gtest.h>

#include "platform/graphics/ImageDecoding.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cells/CellSupport.h"
#include "cells/ZEPreMarkCell.h"
#include "cells/ZERatioCell.h"
#include "cells/ZEThumbnailCell.h"
#include "data/ZEDataValue.h"
#include "platform/graphics/Bitmap.h"
#include "tests/cells/CellTestKit.h"

namespace cells {
namespace {

using platform::Color;
using platform::DrawCall;
using platform::Rect;
using platform::Value;
using testing::fixtureSheet;
using testing::pathPoints;
using testing::Recording;

// ---- ratio

TEST(RatioCellTest, SegmentsFollowTheAmounts) {
    // Each width is amount / maximum x 200: 50 of 100 gives 100, 20 gives 40 and 30 gives 60. In
    // the third row they add up to 300 on a 200-point bar. A maximum of 0 leaves nothing to divide
    // by, and only the frame is drawn.
    const struct {
        int64_t max, buy, equal, sell;
        std::vector<double> widths;  // of the filled segments, in order
    } cases[] = {
        {100, 50, 20, 30, {100, 40, 60}},  // fills the 200-point bar exactly
        {0, 50, 20, 30, {}},               // frame only
        {100, 80, 40, 30, {160, 80, 60}},  // more than the maximum: not clipped
        {100, 0, 50, 0, {100}},            // empty segments are not filled
    };
    for (const auto& c : cases) {
        Recording rec;
        ZERatioCell cell;
        cell.nDealMaxAmount = c.max;
        cell.nBuyAmount = c.buy;
        cell.nEqualAmount = c.equal;
        cell.nSellAmount = c.sell;
        cell.setBbox({10, 0, 200, 30});
        cell.draw();
        EXPECT_EQ(cell.barRect(), Rect(10, 7, 200, 16));
        std::vector<double> widths;
        for (const auto& f : rec.fills()) widths.push_back(f.bounds.width());
        EXPECT_EQ(widths, c.widths) << c.max << " " << c.buy;
        ASSERT_EQ(rec.strokes().size(), 1u);  // the dashed frame
        EXPECT_EQ(rec.strokes()[0].path->lineDash(), (std::vector<double>{1, 1, 1}));
        EXPECT_DOUBLE_EQ(rec.strokes()[0].lineWidth, 0.5);
        EXPECT_TRUE(rec.texts().empty());  // ratio 1: no counts
    }
    Recording rec;
    ZERatioCell first;
    first.nDealMaxAmount = 100;
    first.nBuyAmount = 50;
    first.nEqualAmount = 20;
    first.nSellAmount = 30;
    first.setBbox({0, 0, 100, 30});
    first.draw();
    const auto fills = rec.fills();
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].color, Color::fromRGB255(217, 38, 62));
    // The segments follow each other as buy, equal, sell: with one point to a unit they start at
    // 0, 50 and 50 + 20 = 70.
    EXPECT_EQ(fills[1].bounds.x(), 50);
    EXPECT_EQ(fills[2].bounds.x(), 70);
}

TEST(RatioCellTest, CountsTakeRoomOnlyWhenShown) {
    ZERatioCell cell;
    cell.dFigureRatio = 0.6;
    cell.nFrontNum = 3;
    cell.nBehindNum = 5;
    cell.setBbox({0, 0, 200, 30});
    Recording rec;
    cell.draw();
    // The ratio is the bar's share of the width: 0.6 x 200 = 120, and the counts get the other 80.
    EXPECT_DOUBLE_EQ(cell.barRect().width(), 120);
    EXPECT_EQ(cell.textArea(), Rect(120, 7, 80, 16));
    // Boxes 0, 3 and 4 hold "3", "/" and "5". Boxes 1 and 2 are not in use here and have no width,
    // so the others join without a gap.
    const auto& boxes = cell.textBoxes();
    EXPECT_EQ(boxes[1].width(), 0);
    EXPECT_EQ(boxes[2].width(), 0);
    EXPECT_DOUBLE_EQ(boxes[4].maxX(), 200);  // right to left from the text area's right edge
    EXPECT_DOUBLE_EQ(boxes[3].maxX(), boxes[4].x());
    EXPECT_DOUBLE_EQ(boxes[0].maxX(), boxes[3].x());
    EXPECT_EQ(rec.ctx.texts(), (std::vector<std::string>{"3", "/", "5"}));

    cell.horalign = 0;
    cell.calcItemBox();
    EXPECT_DOUBLE_EQ(cell.textBoxes()[0].x(), 120);
    cell.dFigureRatio = 1;
    Recording again;
    cell.draw();
    EXPECT_TRUE(again.texts().empty());
}

// ---- icon

Value::Bytes pngBytes(int w, int h) {
    platform::Bitmap bitmap(w, h);
    bitmap.fill(Color(0, 0, 1));
    // The name holds only the width, so 50 x 50 and 50 x 300 use the same file. That works because
    // the file is read and removed before the function returns, and the calls come one after
    // another.
    const auto path = std::filesystem::temp_directory_path() / ("icon_cell_" + std::to_string(w) + ".png");
    EXPECT_TRUE(bitmap.writePNG(path));
    std::ifstream in(path, std::ios::binary);
    Value::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

TEST(IconCellTest, ImagesShrinkToFitAndCentreInTheCell) {
    // The cell keeps 1 point free at the sides and 2 above and below. 300 x 200 is scaled by 100 /
    // 300 to 100 x 66.7 and centred on y = 52. 50 x 50 fits as it is and starts at 101 - 25 = 76
    // and 102 - 25 = 77.
    const struct {
        int w, h;
        Rect box, drawn;
    } cases[] = {
        {300, 200, {0, 0, 102, 104}, {1, 52 - 100.0 / 3, 100, 200.0 / 3}},  // inner 100 x 100
        {50, 50, {0, 0, 202, 204}, {76, 77, 50, 50}},                       // never enlarged
        {50, 300, {0, 0, 102, 104}, {51 - 50.0 / 6, 2, 50.0 / 3, 100}},     // height too large only
    };
    for (const auto& c : cases) {
        ZEIconCell cell;
        cell.setData(Value::bytes(pngBytes(c.w, c.h)));
        cell.setBbox(c.box);
        {
            Recording first;  // asks for the picture, which is decoded off the main thread
            cell.draw();
        }
        platform::finishImageDecoding();
        Recording rec;
        cell.draw();
        const auto images = rec.ctx.calls(DrawCall::Kind::kImage);
        ASSERT_EQ(images.size(), 1u) << c.w;
        EXPECT_NEAR(images[0].bounds.x(), c.drawn.x(), 1e-9) << c.w;
        EXPECT_NEAR(images[0].bounds.y(), c.drawn.y(), 1e-9) << c.w;
        EXPECT_NEAR(images[0].bounds.width(), c.drawn.width(), 1e-9) << c.w;
        EXPECT_NEAR(images[0].bounds.height(), c.drawn.height(), 1e-9) << c.w;
    }
    ZEIconCell cell;
    cell.setBbox({0, 0, 50, 50});
    cell.setData(Value::bytes(pngBytes(10, 10)));
    cell.setData(Value());  // nil keeps the picture
    {
        Recording first;
        cell.draw();
    }
    platform::finishImageDecoding();
    {
        Recording rec;
        cell.draw();
        EXPECT_EQ(rec.ctx.calls(DrawCall::Kind::kImage).size(), 1u);
    }
    cell.setData(Value::bytes({1, 2, 3}));  // bytes that do not decode draw nothing
    {
        Recording rec;
        cell.draw();
        EXPECT_TRUE(rec.ctx.calls(DrawCall::Kind::kImage).empty());
    }
    cell.setData(Value::bytes(pngBytes(10, 10)));
    cell.clearData();
    Recording rec;
    cell.draw();
    EXPECT_TRUE(rec.ctx.calls(DrawCall::Kind::kImage).empty());
}

// ---- thumbnail

std::shared_ptr<data::ZEThumbnailInfo> thumb(int64_t graphic, std::vector<int64_t> values, int64_t total,
                                       std::vector<uint8_t> header = {}, int64_t records = -1) {
    // Code 39 reads each value as a plain 64-bit integer, so each is copied in as 8 bytes, after
    // the header if there is one. A records argument below 0 means the number of values; any other
    // is taken as it is, so a test can claim more than the bytes hold.
    auto info = std::make_shared<data::ZEThumbnailInfo>();
    info->type = 39;
    info->graphicType = graphic;
    info->records = records < 0 ? static_cast<int64_t>(values.size()) : records;
    info->totalItems = total;
    info->data = header;
    for (int64_t v : values) {
        uint8_t b[8];
        std::memcpy(b, &v, 8);
        info->data.insert(info->data.end(), b, b + 8);
    }
    return info;
}

struct Drawn {
    std::vector<DrawCall> strokes, fills;
    Rect plot;
};

Drawn drawThumb(const std::shared_ptr<data::ZEThumbnailInfo>& info) {
    auto sheet = fixtureSheet();
    ZEThumbnailCell cell;
    cell.applyStyle(sheet);
    // Set after applyStyle so that styling cannot replace it. kFrame below is built from the same
    // number, which is how the tests tell the frame's stroke from the others; change both
    // together.
    cell.bordercolor = 0xFF0000AA;
    cell.setBbox({0, 0, 242, 102});  // plot rectangle 240 x 100 at (1, 1)
    cell.setData(Value(std::static_pointer_cast<platform::Object>(info)));
    Recording rec;
    cell.draw();
    return {rec.strokes(), rec.fills(), cell.plotRect()};
}

const Color kUp = testing::hex("#FF0000"), kDown = testing::hex("#00FF00"), kHold = testing::hex("#FFFFFF");
const Color kFrame = Color::fromInt(0xFF0000AA);

TEST(ThumbnailCellTest, LinesAroundTheFirstValue) {
    // Values 10, 12, 8, 11 over 7 slots: step 240 / 6 = 40; range 10 +- 2.
    auto d = drawThumb(thumb(0, {10, 12, 8, 11}, 7));
    EXPECT_EQ(d.plot, Rect(1, 1, 240, 100));
    ASSERT_EQ(d.strokes.size(), 3u);
    EXPECT_EQ(d.strokes[0].color, kUp);  // 8 -> 11 ends at or above 10
    // The first value, 10, is only the reference and is not plotted. Value i stands at x = 1 + 40
    // x i, and y runs from 12 at 1 down to 8 at 101, so 11 lies at 1 + 100 x (12 - 11) / 4 = 26.
    // The strokes come by colour, rising before falling, not by time.
    EXPECT_EQ(pathPoints(d.strokes[0]), (std::vector<platform::Point>{{81, 101}, {121, 26}}));
    EXPECT_EQ(d.strokes[1].color, kDown);  // 12 -> 8
    EXPECT_EQ(pathPoints(d.strokes[1]), (std::vector<platform::Point>{{41, 1}, {81, 101}}));
    EXPECT_EQ(d.strokes[2].color, kFrame);

    auto shifted = drawThumb(thumb(3, {10, 12, 8, 11}, 7));
    // Graphic type 3 draws the same line one step, 40 points, further left, so it starts at the
    // plot's edge.
    EXPECT_EQ(pathPoints(shifted.strokes[1]), (std::vector<platform::Point>{{1, 1}, {41, 101}}));

    auto two = drawThumb(thumb(0, {10, 12}, 5));  // its only plotted value has no segment
    ASSERT_EQ(two.strokes.size(), 1u);
    EXPECT_EQ(two.strokes[0].color, kFrame);
}

TEST(ThumbnailCellTest, FlatSeriesAndTheStep) {
    // With equal values there is no range, so one hold line lies at half height, 1 + 50 = 51. In
    // the second row it ends at 1 + 100 x 240 / 241, about 100.6.
    const struct {
        int64_t records, total;
        double endX;  // of the hold line: P.x + records * step
    } cases[] = {
        {241, 242, 1 + 241 * 1.0},          // one slot short: step P.width / 240
        {100, 242, 1 + 100 * 240.0 / 241},  // step P.width / 241
    };
    for (const auto& c : cases) {
        auto d = drawThumb(thumb(0, std::vector<int64_t>(c.records, 7), c.total));
        ASSERT_EQ(d.strokes.size(), 2u);
        EXPECT_EQ(d.strokes[0].color, kHold);
        const auto pts = pathPoints(d.strokes[0]);
        EXPECT_NEAR(pts[1].x, c.endX, 1e-9);
        EXPECT_DOUBLE_EQ(pts[0].y, 51);
    }
}

TEST(ThumbnailCellTest, ColumnsAndPies) {
    auto cols = drawThumb(thumb(1, {5, 10, 0}, 5));  // step 60; range 0..10
    ASSERT_EQ(cols.fills.size(), 2u);
    // The first value, 5, gets no column. 10 is the top of the range, so the first column is 100
    // high. It is 59 wide, which leaves 1 point of the 60-point step as a gap, and the next starts
    // at 61.
    EXPECT_EQ(cols.fills[0].bounds, Rect(1, 1, 59, 100));
    EXPECT_EQ(cols.fills[0].color, kUp);
    EXPECT_EQ(cols.fills[1].bounds.x(), 61);

    auto zero = drawThumb(thumb(2, {0, 0}, 5));
    // The values add up to zero, so there are no shares to draw and a red circle is outlined.
    ASSERT_EQ(zero.strokes.size(), 2u);
    EXPECT_EQ(zero.strokes[0].color, Color(1, 0, 0));
    EXPECT_NEAR(zero.strokes[0].bounds.width(), 98 + 1, 1e-6);  // diameter and line width

    auto pie = drawThumb(thumb(2, {1, 1, 1, 1, 1, 1}, 7));
    const uint32_t want[6] = {0xFF00008F, 0xFF0000CF, 0xFF0011FF, 0xFF008800, 0xFF88FF88, 0xFF00EF00};
    // In a pie the first value counts like the others, so six values give six slices, each with
    // its own colour in this order.
    ASSERT_EQ(pie.fills.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pie.fills[i].color, Color::fromInt(want[i])) << i;
}

// The header starts with the number of segments, 2, followed by a pair for each: steps and number
// of values, here (4, 3) and (0, 3). Nine slots give a step of 240 / 8 = 30. The live part starts
// at index 4, so 11 stands at 1 + 4 x 30 = 121 and 9 at 151.
TEST(ThumbnailCellTest, SegmentedLine) {
    // Two segments: 3 history values advancing 4 steps, then the live part 10, 11, 9 from x index 4.
    auto d = drawThumb(thumb(4, {1, 2, 3, 10, 11, 9}, 9, {2, 4, 3, 0, 3}));
    // The live part's first value (10) is the reference and is not plotted: only 11 -> 9, below it.
    ASSERT_EQ(d.strokes.size(), 3u);
    EXPECT_EQ(d.strokes[0].color, kHold);
    EXPECT_EQ(pathPoints(d.strokes[0]).size(), 3u);
    EXPECT_DOUBLE_EQ(pathPoints(d.strokes[0])[2].x, 1 + 2 * 30.0);
    EXPECT_EQ(d.strokes[1].color, kDown);
    EXPECT_DOUBLE_EQ(pathPoints(d.strokes[1])[0].x, 1 + 4 * 30.0);
    EXPECT_DOUBLE_EQ(pathPoints(d.strokes[1])[1].x, 1 + 5 * 30.0);
    EXPECT_EQ(d.strokes[2].color, kFrame);
}

TEST(ThumbnailCellTest, DamagedValuesDrawTheFrameAlone) {
    // One slot leaves no steps to divide the width by. A first header byte of 200 asks for 1 + 2 x
    // 200 = 401 header bytes where there are 3, and in the last row the segments claim 9 values
    // each where there are 2.
    const struct {
        const char* what;
        std::shared_ptr<data::ZEThumbnailInfo> info;
    } cases[] = {
        {"one slot", thumb(0, {1, 2, 3}, 1)},
        {"two slots one record", thumb(0, {1}, 2)},
        {"unknown graphic type", thumb(7, {1, 2, 3}, 5)},
        {"header beyond the bytes", thumb(4, {}, 5, {200, 1, 1}, 3)},
        {"header counts beyond the records", thumb(4, {1, 2}, 5, {2, 1, 9, 1, 9})},
    };
    for (const auto& c : cases) {
        auto d = drawThumb(c.info);
        ASSERT_EQ(d.strokes.size(), 1u) << c.what;
        EXPECT_EQ(d.strokes[0].color, kFrame) << c.what;
        EXPECT_TRUE(d.fills.empty()) << c.what;
    }
    // A record count beyond the bytes is clamped to what they hold.
    auto claimed = thumb(1, {5, 10, 0}, 5, {}, 1000);
    EXPECT_EQ(ZEThumbnailCell::usableRecords(*claimed), 3);
    EXPECT_EQ(drawThumb(claimed).fills.size(), 2u);
    claimed->data.resize(20);  // a cut-off last value
    // Only whole values count: 20 / 8 gives 2. The value at index 2 would need bytes 16 to 23, so
    // it reads as 0.
    EXPECT_EQ(ZEThumbnailCell::usableRecords(*claimed), 2);
    EXPECT_EQ(ZEThumbnailCell::getThumbnailData(claimed->data, 2, 39, 1), 0);
}

TEST(ThumbnailCellTest, ValueCodes) {
    auto bytesOf = [](auto v) {
        Value::Bytes b(sizeof v);
        std::memcpy(b.data(), &v, sizeof v);
        return b;
    };
    // Codes 17 and 18 are integers divided by 10^4 and 10^8. Codes 33 to 45 in the table are plain
    // integers that differ in size and sign; 65 and 66 are float and double. An unknown code reads
    // as 0. The bit 0x10000 has no effect, so the last row is read as 39.
    const struct {
        int64_t code;
        Value::Bytes bytes;
        double value;
    } cases[] = {
        {17, bytesOf(int32_t(123456)), 12.3456},
        {18, bytesOf(int64_t(250000000)), 2.5},
        {33, bytesOf(int8_t(-3)), -3},
        {34, bytesOf(uint8_t(200)), 200},
        {35, bytesOf(int16_t(-300)), -300},
        {36, bytesOf(uint16_t(60000)), 60000},
        {42, bytesOf(int32_t(-7)), -7},
        {43, bytesOf(uint32_t(4000000000u)), 4e9},
        {44, bytesOf(int64_t(-9)), -9},
        {45, bytesOf(uint64_t(9)), 9},
        {65, bytesOf(1.5f), 1.5},
        {66, bytesOf(2.25), 2.25},
        {99, bytesOf(int64_t(5)), 0},
        {0x10000 | 39, bytesOf(int64_t(4)), 4},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ZEThumbnailCell::getThumbnailData(c.bytes, 0, c.code, 0), c.value) << c.code;
    // One segment makes a header of 1 + 2 = 3 bytes. The last argument is the graphic type, and
    // for type 4 the first value is looked for behind this header.
    Value::Bytes headed{1, 5, 1};
    auto v = bytesOf(int64_t(42));
    headed.insert(headed.end(), v.begin(), v.end());
    EXPECT_EQ(ZEThumbnailCell::getThumbnailData(headed, 0, 39, 4), 42);
}

TEST(ThumbnailCellTest, KeepsOnNilAndTakesStyleColours) {
    ZEThumbnailCell cell;
    auto info = thumb(0, {1, 2}, 3);
    cell.setData(Value(std::static_pointer_cast<platform::Object>(info)));
    cell.setData(Value());
    EXPECT_EQ(cell.thumbnail, info);
    cell.setData(Value("text"));
    EXPECT_EQ(cell.thumbnail, nullptr);
    cell.setData(Value(std::static_pointer_cast<platform::Object>(info)));
    cell.clearData();
    EXPECT_EQ(cell.thumbnail, nullptr);
    EXPECT_EQ(cell.splitcolorHor, 0xFFCACACAu);
    // Set to 0 beforehand so that a back colour taken from the sheet would show.
    cell.backcolor = 0;
    cell.applyStyle(fixtureSheet());
    EXPECT_EQ(cell.forecolorUp, colorToInt(kUp));
    EXPECT_EQ(cell.forecolorDown, colorToInt(kDown));
    EXPECT_EQ(cell.forecolorHold, colorToInt(kHold));
    EXPECT_EQ(cell.backcolor, 0u);  // the base's colours are not applied
}

// ---- pre-mark

TEST(PreMarkCellTest, TagsRightToLeftWithTheirKeys) {
    // A tag needs exactly three parts, so "A,1" and "C,1,1,1" are dropped. Spaces around the parts
    // are cut and empty entries skipped. The marks come in reverse order, the last tag of the text
    // first.
    const struct {
        const char* text;
        std::vector<std::string> tags;
    } cases[] = {
        {"A,1,1;B,2,2", {"B", "A"}},
        {"A,1;B,2,2;C,1,1,1", {"B"}},
        {" ; A , 1 , 1 ;", {"A"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        ZEPreMarkCell cell;
        cell.setStrText(c.text);
        std::vector<std::string> tags;
        for (const auto& m : cell.marks()) tags.push_back(m->strText);
        EXPECT_EQ(tags, c.tags) << c.text;
    }
    ZEPreMarkCell cell;
    cell.textBgColor1 = 0xFF112233;
    cell.textColor1 = 0xFF445566;
    cell.setStrText("A,1,1;B,5,5;C,2,2");  // key 5, and key 2 with colour 0, fall back
    ASSERT_EQ(cell.marks().size(), 3u);
    // The marks are reversed, so index 2 is A, whose key 1 has both colours set; 0 and 1 are C and
    // B with the default colours.
    EXPECT_EQ(cell.marks()[2]->clBGColor, 0xFF112233u);
    EXPECT_EQ(cell.marks()[2]->clFGColor, 0xFF445566u);
    for (int i : {0, 1}) {
        EXPECT_EQ(cell.marks()[i]->clBGColor, 0xFF0563D4u);
        EXPECT_EQ(cell.marks()[i]->clFGColor, 0xFFFFFFFFu);
    }
    EXPECT_EQ(cell.getColor("1", 2), 0u);
    cell.textBgColor2 = 0xFF000001;  // colours set later take effect at the next styling
    cell.applyStyle(nullptr);
    EXPECT_EQ(cell.marks()[0]->clBGColor, 0xFF000001u);
}

TEST(PreMarkCellTest, DrawsOrangeBoxesEndingAtTheRightEdge) {
    ZEPreMarkCell cell;
    cell.horalign = 2;
    cell.setStrText("Hot,1,1;New,1,1");
    cell.setBbox({0, 0, 200, 30});
    Recording rec;
    cell.draw();
    const auto fills = rec.fills();
    ASSERT_EQ(fills.size(), 2u);
    // Key 1 has no colour here, so this is the default 0xFF0563D4 of the test above, with red in
    // the lowest byte: D4 is 212, 63 is 99 and 05 is 5.
    EXPECT_EQ(fills[0].color, Color::fromRGB255(212, 99, 5));
    // The boxes are drawn from left to right, and the first tag of the text, "Hot", is the
    // rightmost.
    EXPECT_LT(fills[0].bounds.x(), fills[1].bounds.x());
    EXPECT_EQ(rec.ctx.texts(), (std::vector<std::string>{"New", "Hot"}));
    EXPECT_EQ(rec.texts()[0].color, Color(1, 1, 1));
    EXPECT_NEAR(cell.markBoxes()[1].maxX(), 197, 2.0);  // inner right edge, up to truncation
    EXPECT_NEAR(cell.markBoxes()[1].x() - cell.markBoxes()[0].maxX(), 5, 1);  // the gap, truncated

    ZEPreMarkCell empty;
    empty.setBbox({0, 0, 100, 20});
    Recording none;
    empty.draw();
    EXPECT_TRUE(none.ctx.texts().empty());
    EXPECT_TRUE(none.fills().empty());
}

}  // namespace
}  // namespace cells
