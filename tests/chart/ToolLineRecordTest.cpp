// The drawing-tool kinds, the tool-line record's byte form and the stream of records: fixtures
// written byte by byte, round trips of every kind, and cut or lying input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chart/ToolLineKinds.h"
#include "chart/ToolLineRecord.h"

namespace chart {
namespace {

// Formats at most n bytes as two-digit hex parted by single spaces and stops early when the vector
// is shorter. The four-char buffer just holds a space, two digits and the terminator.
std::string Hex(const std::vector<uint8_t>& b, size_t n) {
    std::string out;
    char s[4];
    for (size_t i = 0; i < n && i < b.size(); ++i) {
        std::snprintf(s, sizeof s, i ? " %02X" : "%02X", b[i]);
        out += s;
    }
    return out;
}

// Reads from a heap copy of exactly the given bytes, so a read past them is caught by the sanitizers.
std::optional<ReadToolLine> ReadExact(const std::vector<uint8_t>& bytes, size_t n) {
    // A request for zero bytes still gets a one-byte block, and the copy is skipped because an
    // empty vector may hand out a null pointer. The block is freed on return, so a result may not
    // point into it: the round-trip test reads key and text afterwards.
    auto copy = std::make_unique<uint8_t[]>(n ? n : 1);
    if (n) std::memcpy(copy.get(), bytes.data(), n);
    return ReadToolLineRecord(copy.get(), n);
}

TEST(ToolLineKindsTest, TableHoldsTheFiftyThreeKindsWithTheirDefaults) {
    const auto& t = ToolLineKindTable();
    ASSERT_EQ(t.size(), 53u);
    std::set<int32_t> ids;
    for (const auto& k : t) ids.insert(k.id);
    // The set drops duplicates, so 53 distinct ids beside a table size of 53 means that no id
    // occurs twice.
    EXPECT_EQ(ids.size(), 53u);
    // Id 16 is a gap inside the range of ids. The cut-record test below relies on it as an unknown
    // kind.
    EXPECT_EQ(FindToolLineKind(16), nullptr);
    EXPECT_EQ(FindToolLineKind(-1), nullptr);

    struct Row {
        int32_t id;
        const char* group;
        const char* name;
        int anchors;
        int32_t flags;
        int params;
        bool extRect;
    };
    const Row rows[] = {
        {11, "直线", "直线", 2, 0x105, 0, false},       {15, "直线", "垂直线", 2, 0x185, 0, false},
        {170, "标记", "参考线", 1, 0x100, 0, true},     {61, "水平分割", "黄金分割", 2, 0x20000185, 16, false},
        {65, "水平分割", "踏浪线", 3, 0x84, 8, false},  {31, "角度线", "自由江恩角度线", 2, 0x400001A4, 16, false},
        {141, "回归线", "线性回归通道", 2, 0x104, 12, false}, {82, "测量工具", "时间尺", 2, 0x60000100, 1, false},
        {128, "作图形状", "平行四边形", 3, 0x60000100, 0, false}, {186, "形态", "9点形态", 9, 0x140, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const ToolLineKind* k = FindToolLineKind(r.id);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->group, r.group);
        EXPECT_EQ(k->name, r.name);
        EXPECT_EQ(k->anchors, r.anchors);
        // The anchor count is held twice, in anchors and in option slot 7, and the two must agree
        // when a row is changed.
        EXPECT_EQ(k->cOption[7], r.anchors);
        EXPECT_EQ(k->flags, r.flags);
        EXPECT_EQ(k->nParams(), r.params);
        EXPECT_EQ(k->isExtRectDraw(), r.extRect);
    }
    // Dialog switches of kind 31: E X V N L F.
    const auto& o = FindToolLineKind(31)->cOption;
    EXPECT_EQ((std::vector<int>{o[0], o[2], o[3], o[4], o[8], o[9], o[10], o[12], o[13]}),
              (std::vector<int>{1, 0, 1, 1, 0, 1, 1, 1, 0}));
}

TEST(ToolLineKindsTest, ParameterLinesCarryNamesValuesAndSwitches) {
    const auto& p61 = FindToolLineKind(61)->params;
    // A label's number is the index plus one, so index 9 carries ten. By index 12 the circled
    // digits have given way to plain ones.
    EXPECT_EQ(p61[0].name, "分割线①");
    EXPECT_EQ(p61[9].name, "分割线⑩");
    EXPECT_EQ(p61[12].name, "分割线13");
    EXPECT_DOUBLE_EQ(p61[4].value, 0.618);
    EXPECT_EQ(p61[6].lineSet.cShow, 1);
    EXPECT_EQ(p61[7].lineSet.cShow, 0);
    EXPECT_EQ(p61[9].lineSet.cWidth, 1);
    EXPECT_EQ(p61[10].lineSet.cWidth, 0);
    EXPECT_EQ(p61[0].lineSet.lColor, kToolLineRed);

    const auto& p62 = FindToolLineKind(62)->params;
    // The upper lines count down, from eight at index 0 to one at index 7, and the lower lines
    // count up again from index 8. Code that pairs a label with an index cannot use index plus one
    // here.
    EXPECT_EQ(p62[0].name, "上分割线⑧");
    EXPECT_EQ(p62[7].name, "上分割线①");
    EXPECT_EQ(p62[8].name, "下分割线①");
    EXPECT_EQ(p62[15].cell, 2);

    const auto& p141 = FindToolLineKind(141)->params;
    EXPECT_EQ(p141[2].name, "回归通道下线");
    // The split lines are numbered from one at index 3, after the channel lines, so index 11
    // carries number nine.
    EXPECT_EQ(p141[11].name, "回归分割线⑨");
    EXPECT_EQ((std::vector<int>{p141[0].cell, p141[1].cell, p141[3].cell}), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ((std::vector<int>{p141[2].lineSet.cWidth, p141[3].lineSet.cWidth, p141[7].lineSet.cWidth}),
              (std::vector<int>{1, 0, 1}));

    const auto& p122 = FindToolLineKind(122)->params;
    EXPECT_EQ(p122[0].name, "定位圆");
    EXPECT_EQ(p122[1].name, "分割圆②");
    EXPECT_EQ(p122[11].name, "分割圆12");
    // The switch is on at indexes 7 and 9 and off at their outer neighbours 6 and 10. The check on
    // kind 61 after it shows that index 8 is not switched on for every kind.
    EXPECT_EQ((std::vector<int>{p122[6].lineSet.cSpare, p122[7].lineSet.cSpare, p122[9].lineSet.cSpare,
                                p122[10].lineSet.cSpare}),
              (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(FindToolLineKind(61)->params[8].lineSet.cSpare, 0);
}

TEST(ToolLineRecordTest, StraightLineRecordStartsWithItsFixedBytes) {
    auto r = NewToolLineRecord(11, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->iFlags, 0x105);
    EXPECT_EQ(r->line.iStartEx, 120);
    EXPECT_EQ(r->line.cStartExType, 1);
    // Kind 11 uses two anchors. The slots behind them exist all the same, and a date-time of -1
    // marks the last one as unset.
    EXPECT_EQ(r->pos[8].iDateTime, -1);
    r->bLocked = 1;
    auto bytes = WriteToolLineRecord(*r, "");
    // The first four bytes are the magic, without which a record is refused, and byte 8 holds the
    // kind, 11 being 0x0B. Later tests corrupt exactly these offsets, so a change of layout must
    // be carried over to them.
    EXPECT_EQ(Hex(bytes, 12), "16 11 98 30 00 00 01 00 0B 00 45 08");
}

TEST(ToolLineRecordTest, ValuesKeepSixDecimalsTruncated) {
    // Values are scaled by a million and cut toward zero. 3.14159265 becomes 3141592.65 and then
    // 3141592, where rounding would give 3141593; -0.0000005 becomes -0.5 and then 0, where a
    // floor would give -1.
    EXPECT_EQ(ToolLineScaledValue(3.14159265), 3141592);
    EXPECT_EQ(ToolLineScaledValue(-0.0000005), 0);
    EXPECT_EQ(ToolLineScaledValue(-2.5), -2500000);
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so both need a
    // decision before the cast: NaN gives 0 and a huge value stops at the largest int64.
    EXPECT_EQ(ToolLineScaledValue(std::nan("")), 0);
    EXPECT_EQ(ToolLineScaledValue(1e300), INT64_MAX);

    auto r = NewToolLineRecord(13, 0);
    r->pos[0] = {20240102, 5, 3.14159265};
    // Both temporary vectors live until the end of this full expression, so the pointer stays
    // valid during the read. The size comes from a second write, which must yield the same length
    // for the same record.
    auto back = ReadToolLineRecord(WriteToolLineRecord(*r, "").data(), WriteToolLineRecord(*r, "").size());
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->record.pos[0].dPos, 3.141592);
    EXPECT_EQ(back->record.pos[0].iDateTime, 20240102);
    EXPECT_EQ(back->record.pos[1].iDateTime, -1);
}

TEST(ToolLineRecordTest, EveryKindRoundTrips) {
    for (const auto& kind : ToolLineKindTable()) {
        SCOPED_TRACE(kind.id);
        auto r = NewToolLineRecord(kind.id, 4);
        ASSERT_TRUE(r);
        r->cOrder = 4;
        r->bHidden = 1;
        // Only the anchors the kind has are filled. The comparison below runs over all slots, so
        // it also shows that the unused ones come back unset. Halves survive the cut to six
        // decimals exactly.
        for (int k = 0; k < kind.anchors; ++k) r->pos[k] = {1000 + k, 7 + k, 10.5 + k};
        std::strcpy(r->szFixedName[1], "MA5");
        r->lFillColor = 0x66112233;
        r->lineSet = {0xff00ff00, 3, 2, 1, 0};
        r->lineSetLocate = {0xffff0000, 2, 1, 0, 1};
        // The shift moves each parameter off its starting value, so a reader that silently fell
        // back to the defaults would be noticed.
        for (auto& p : r->params) p.dValue += 0.25;
        r->line = {30, 40, 0, 1};
        if (IsToolMarkKind(kind.id)) {
            r->mark.text = "标注 text";
            r->mark.lBackColor = 0xff123456;
        }
        auto bytes = WriteToolLineRecord(*r, "600000.SH");
        auto back = ReadExact(bytes, bytes.size());
        ASSERT_TRUE(back);
        const auto& b = back->record;
        EXPECT_EQ(back->key, "600000.SH");
        EXPECT_EQ(b.iType, kind.id);
        EXPECT_EQ(b.iFlags, r->iFlags);
        // Order, lock and hidden get three different values, so fields swapped between writer and
        // reader would show.
        EXPECT_EQ((std::vector<int>{b.cOrder, b.bLocked, b.bHidden}), (std::vector<int>{4, 0, 1}));
        for (int k = 0; k < kToolLineMaxAnchors; ++k) EXPECT_EQ(b.pos[k], r->pos[k]) << k;
        EXPECT_STREQ(b.szFixedName[1], "MA5");
        EXPECT_EQ(b.lFillColor, r->lFillColor);
        EXPECT_EQ(b.lineSet, r->lineSet);
        EXPECT_EQ(b.lineSetLocate, r->lineSetLocate);
        ASSERT_EQ(b.params.size(), r->params.size());
        // The tolerance is a thousand times finer than the sixth decimal, so losing even one unit
        // there fails.
        for (size_t i = 0; i < b.params.size(); ++i) EXPECT_NEAR(b.params[i].dValue, r->params[i].dValue, 1e-9);
        // The line part is set for every kind above but compared only for the kinds that carry it;
        // the mark part is handled the same way.
        if (IsToolLineDataKind(kind.id)) {
            EXPECT_EQ(b.line, r->line);
        }
        if (IsToolMarkKind(kind.id)) {
            EXPECT_EQ(b.mark.text, r->mark.text);
            EXPECT_EQ(b.mark.lBackColor, 0xff123456);
            EXPECT_STREQ(b.mark.font.szName, "Helvetica Neue");
        }
    }
}

TEST(ToolLineRecordTest, KeysNamesAndTextsAreCutAsStored) {
    auto r = NewToolLineRecord(166, 0);
    std::strcpy(r->szFixedName[0], "MA  ");
    // The last character takes three UTF-8 bytes. A cut that would fall inside it drops it whole,
    // so 253 bytes come back and the text stays valid UTF-8.
    r->mark.text = std::string(253, 'a') + "中";  // 256 bytes: cut before the character
    const std::string key(70, 'k');
    auto bytes = WriteToolLineRecord(*r, key);
    auto back = ReadToolLineRecord(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->key, std::string(63, 'k'));
    // Comparing all 32 bytes shows that the trailing spaces are gone and that the rest of the
    // field is zeroed, which a comparison up to the first terminator would miss.
    EXPECT_EQ(std::string(back->record.szFixedName[0], 32), "MA" + std::string(30, '\0'));
    EXPECT_EQ(back->record.mark.text, std::string(253, 'a'));

    // No text: length 0 written, the kind's default read back.
    struct Case {
        int32_t kind;
        int64_t order;
        std::optional<std::string> text;
    };
    // The default depends on the kind and, for kind 163, on the order: order 6 gives "7". Kind 161
    // has no default, and its absent text must not turn into an empty string, since the two
    // optionals compare unequal.
    for (const Case& c : {Case{166, 0, "右键菜单修改文字"}, Case{163, 6, "7"}, Case{161, 0, std::nullopt}}) {
        auto m = NewToolLineRecord(c.kind, c.order);
        // The reader sees only the bytes, so an order-dependent default can come back right only
        // if the order is stored in the record.
        m->cOrder = int8_t(c.order);
        m->mark.text.reset();
        auto mb = WriteToolLineRecord(*m, "");
        auto mback = ReadToolLineRecord(mb.data(), mb.size());
        ASSERT_TRUE(mback);
        EXPECT_EQ(mback->record.mark.text, c.text) << c.kind;
    }
}

TEST(ToolLineRecordTest, ParameterCountsAboveTheKindsKeepDefaults) {
    auto r = NewToolLineRecord(61, 0);
    for (size_t i = 0; i < r->params.size(); ++i) r->params[i].dValue = double(i) + 0.5;
    auto bytes = WriteToolLineRecord(*r, "");
    auto back = ReadToolLineRecord(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->record.params[15].dValue, 15.5);

    // Kind 61 has 16 parameters, which the first half shows to be accepted in full. With 17 the
    // record still loads and keeps its line width of 5, but parameters 0 and 4 come back as 0 and
    // 0.618 instead of the stored 0.5 and 4.5, and iStartEx as 120 instead of 7.
    r->params.push_back(r->params.back());  // claims 17
    r->line.iStartEx = 7;
    r->lineSet.cWidth = 5;
    bytes = WriteToolLineRecord(*r, "");
    back = ReadToolLineRecord(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->record.lineSet.cWidth, 5);
    EXPECT_DOUBLE_EQ(back->record.params[0].dValue, 0);
    EXPECT_DOUBLE_EQ(back->record.params[4].dValue, 0.618);
    EXPECT_EQ(back->record.line.iStartEx, 120);
}

TEST(ToolLineRecordTest, WrongMagicUnknownKindsAndCutRecordsGiveNothing) {
    auto r = NewToolLineRecord(166, 0);
    auto bytes = WriteToolLineRecord(*r, "key");
    // Each proper prefix, the empty one included, must be refused outright: a single record is
    // never returned half read, unlike a stream, which keeps its leading records.
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(ReadExact(bytes, n)) << n;
    EXPECT_TRUE(ReadExact(bytes, bytes.size()));

    auto zero = bytes;
    std::memset(zero.data(), 0, 4);
    EXPECT_FALSE(ReadExact(zero, zero.size()));
    auto unknown = bytes;
    unknown[8] = 16;  // kind 16: not in the table
    EXPECT_FALSE(ReadExact(unknown, unknown.size()));
    // A text length claiming more bytes than are left.
    auto lying = bytes;
    lying.resize(lying.size() - 3);
    EXPECT_FALSE(ReadExact(lying, lying.size()));
    EXPECT_FALSE(ReadToolLineRecord(nullptr, 100));
}

TEST(ToolLineStreamTest, RecordsAreCountedAndSizedAndCutsKeepWhatIsSound) {
    std::vector<std::vector<uint8_t>> records{std::vector<uint8_t>(100, 1), std::vector<uint8_t>(60, 2)};
    auto s = WriteToolLineStream(records);
    // Four bytes of count, then a four-byte length before each record: 4 + 4 + 100 + 4 + 60 = 172.
    // Numbers are stored low byte first, so 100 shows as 64 00 00 00.
    ASSERT_EQ(s.size(), 172u);
    EXPECT_EQ(Hex(s, 8), "02 00 00 00 64 00 00 00");
    // No records give no bytes at all, not a count of zero.
    EXPECT_TRUE(WriteToolLineStream({}).empty());

    auto all = ReadToolLineStream(s.data(), s.size());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].size, 60u);
    EXPECT_EQ(all[1].data[0], 2);

    struct Cut {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t records;
    };
    auto count3 = s;
    count3[0] = 3;
    auto negative = s;
    // The second length sits at offset 108, after the count, the first length and 100 bytes of
    // data. Four 0xff bytes make it -1 as a signed number, and reading must stop there rather than
    // take it as a huge size.
    negative[108] = 0xff, negative[109] = 0xff, negative[110] = 0xff, negative[111] = 0xff;
    auto overlong = s;
    // Only 60 bytes follow this length, so 61 is the smallest value that runs past the end.
    overlong[108] = 61;
    auto zero = s;
    zero[0] = 0;
    // Reading stops at the first unsound entry and keeps those before it. The second record's data
    // begins at 112, so a cut at 150 leaves 38 of its 60 bytes, and a cut at 110 leaves half of
    // its length field. A count of 0 yields nothing even though records follow.
    const Cut cuts[] = {
        {"count 3, two records", count3, 2},
        {"negative second length", negative, 1},
        {"second length past the end", overlong, 1},
        {"cut inside the second record", std::vector<uint8_t>(s.begin(), s.begin() + 150), 1},
        {"cut inside the second length", std::vector<uint8_t>(s.begin(), s.begin() + 110), 1},
        {"count 0", zero, 0},
        {"three bytes", std::vector<uint8_t>(s.begin(), s.begin() + 3), 0},
    };
    for (const Cut& c : cuts) {
        // The block has exactly the size of the cut input, so a sanitizer can catch a read beyond
        // it, which slack in a vector's capacity might hide.
        auto copy = std::make_unique<uint8_t[]>(c.bytes.size());
        std::memcpy(copy.get(), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(ReadToolLineStream(copy.get(), c.bytes.size()).size(), c.records) << c.what;
    }
}

}  // namespace
}  // namespace chart
