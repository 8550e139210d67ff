#include "tables/TableCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "tables/AnswerBuilder.h"
#include "tests/tables/TablesTestUtil.h"
#include "zsql/codec.h"

namespace {

constexpr int64_t kDay = 86400000;
constexpr int64_t kMinute = 60000;

std::vector<uint8_t> Encode(const TableLayout& t, const std::vector<uint8_t>& rec,
                            const std::vector<uint8_t>* old, uint32_t options = tables::kCodecExactPrices) {
    std::vector<uint8_t> out(tables::RecordEncodeBound(t.des(), options) + 4096);
    int n = tables::CompressRecordByInc(rec.data(), old ? old->data() : nullptr, t.des(), nullptr, nullptr,
                                        nullptr, out.data(), options, nullptr, nullptr);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Decodes into a copy of `old` (or zeros), as the answer decoders do.
std::vector<uint8_t> Decode(const TableLayout& t, const std::vector<uint8_t>& bytes,
                            const std::vector<uint8_t>* old, uint32_t options = tables::kCodecExactPrices,
                            int* used = nullptr) {
    std::vector<uint8_t> target = old ? *old : t.Record();
    int n =
        tables::DeCompressRecordByInc(target.data(), old ? old->data() : nullptr, t.des(), nullptr, nullptr,
                                      nullptr, bytes.data(), bytes.data() + bytes.size(), options);
    if (used) *used = n;
    EXPECT_EQ(n, static_cast<int>(bytes.size()));
    return target;
}

void ReleaseVFields(const TableLayout& t, std::vector<uint8_t>& rec) {
    tables::ReleaseOnlyVFieldsRecords(rec.data(), 1, t.des());
}

// ---- byte vectors --------------------------------------------------------------------------------

TEST(CellCodec, DateShortcutsAndPlainForms) {
    // One field: bit 0 the field, bit 1 the flag section, bits 2-7 shortcut bits.
    TableLayout one({{tables::kFieldDate, 4}});
    // Seven fields fill the bitmap byte with the flag bit: no shortcut bit is left.
    TableLayout seven({{tables::kFieldDate, 4}, {37, 4}, {37, 4}, {37, 4}, {37, 4}, {37, 4}, {37, 4}});
    struct Case {
        const TableLayout* layout;
        int32_t before, after;
        const char* hex;
    } cases[] = {
        {&one, 20240105, 20240106, "20"},       // one day on: only the shortcut bit
        {&one, 20240105, 20240108, "80"},       // three days on: only the change bit
        {&one, 20240105, 20240105, "00"},       // unchanged, yet a shortcut bit was consumed
        {&one, 20240105, 20240110, "A0 05"},    // both bits and the difference
        {&one, 20240105, 20240104, "A0 21"},    // negative difference
        {&seven, 20240105, 20240106, "80 01"},  // no shortcut: change bit and the difference
        {&seven, 20240105, 20240108, "80 03"},
    };
    for (const Case& c : cases) {
        const TableLayout& t = *c.layout;
        auto before = t.Record(), after = t.Record();
        t.Set(before, 0, c.before);
        t.Set(after, 0, c.after);
        auto bytes = Encode(t, after, &before);
        EXPECT_EQ(Hex(bytes.data(), bytes.size()), c.hex) << c.before << " -> " << c.after;
        auto back = Decode(t, bytes, &before);
        EXPECT_EQ(t.Get<int32_t>(back, 0), c.after);
    }
}

TEST(CellCodec, EqualRecordIsZeroAndBatchesWriteAZeroBitmap) {
    TableLayout t({{37, 4}, {37, 4}, {37, 4}, {37, 4}, {37, 4}, {37, 4}, {37, 4}, {37, 4}});
    auto rec = t.Record();
    t.Set(rec, 3, 77);
    EXPECT_EQ(Encode(t, rec, &rec).size(), 0u);
    std::vector<uint8_t> rows(rec);
    rows.insert(rows.end(), rec.begin(), rec.end());
    std::vector<uint8_t> out(256);
    int n = tables::CompressRowsByInc(t.des(), out.data(), rows.data(), 2, nullptr, 0);
    // First row: 2-byte bitmap (bits 0-7 fields, 8 flags, 9-15 shortcuts), bit 3 and its value
    // (the absolute 77 is no smaller than the difference, so no shortcut); the second: 00 00.
    EXPECT_EQ(Hex(out.data(), static_cast<size_t>(n)), "10 00 4D 02 00 00");
}

TEST(CellCodec, TextSpliceCarriesOnlyTheMiddle) {
    TableLayout t({{tables::kFieldText, 16}});
    auto before = t.Record(), after = t.Record();
    t.SetText(before, 0, "ABCXYZGH");
    t.SetText(after, 0, "ABCDEFGH");
    auto bytes = Encode(t, after, &before);
    EXPECT_EQ(Hex(bytes.data(), bytes.size()), "A0 73 44 45 46");
    EXPECT_EQ(t.Text(Decode(t, bytes, &before), 0), "ABCDEFGH");
}

TEST(CellCodec, TextSpliceAgainstAnOldTextWithTrailingBlanksStaysExact) {
    // The decoder takes the old text's length up to its first pair of NULs; the encoder measures
    // the suffix the same way, so blanks at the old text's end cannot corrupt the result.
    for (int t_code : {tables::kFieldText, tables::kFieldCCode}) {
        TableLayout t({{t_code, 12}});
        auto before = t.Record(), after = t.Record();
        t.SetText(before, 0, "AB  ");
        t.SetText(after, 0, "AXB");
        auto back = Decode(t, Encode(t, after, &before), &before);
        EXPECT_EQ(t.Text(back, 0), "AXB");
    }
}

TEST(CellCodec, TimeStampChangeBelowItsUnitIsNotSent) {
    TableLayout t({{tables::kFieldLtcMinute, 8}});
    auto before = t.Record(), after = t.Record();
    int64_t base = 600 * kMinute + 12345;
    t.Set<int64_t>(before, 0, base);
    t.Set<int64_t>(after, 0, base + 30000);
    auto bytes = Encode(t, after, &before);
    EXPECT_EQ(Hex(bytes.data(), bytes.size()), "00");
    EXPECT_EQ(t.Get<int64_t>(Decode(t, bytes, &before), 0), base);
    // One minute on with its tag: keeps the old value's sub-minute part.
    uint64_t tagged = (uint64_t{7} << 48) | static_cast<uint64_t>(base + kMinute + 999);
    t.Set<uint64_t>(after, 0, tagged);
    auto back = Decode(t, Encode(t, after, &before), &before);
    EXPECT_EQ(t.Get<uint64_t>(back, 0), (uint64_t{7} << 48) | static_cast<uint64_t>(base + kMinute));
}

TEST(FlagCodec, TransientMarksAreCleanedBeforeComparing) {
    uint8_t out[8];
    uint8_t old = 0x00, value = 0x05;
    EXPECT_EQ(tables::CompressFlag(&value, &old, 1, out, true), 0);
    value = 0x0F;
    ASSERT_EQ(tables::CompressFlag(&value, &old, 1, out, true), 2);
    EXPECT_EQ(Hex(out, 2), "80 0F");
    uint8_t back = 0;
    EXPECT_EQ(tables::DeCompressFlag(&back, &old, 1, out, out + 2), 2);
    EXPECT_EQ(back, 0x0F);
    EXPECT_EQ(tables::RemoveFlagEx(0x36), 0x30);
    EXPECT_EQ(tables::RemoveFlagEx(0x3F), 0x3F);
}

TEST(VFieldCodec, EmptyAndCompressedWireForms) {
    uint8_t out[256];
    tables::VFieldDef empty{};
    ASSERT_EQ(tables::EncodeVField2Net(&empty, nullptr, out), 1);
    EXPECT_EQ(out[0], 0);

    std::string text(300, 'q');
    uint32_t size = 0;
    uint8_t* block = tables::CompressDataLz4(reinterpret_cast<const uint8_t*>(text.data()), 300, &size);
    tables::VFieldDef packed{block, size, 0, 0, tables::kVFieldWireLz4};
    int n = tables::EncodeVField2Net(&packed, nullptr, out);
    int k = zsql::EncodeUIntVar(out + 200, size);
    ASSERT_EQ(n, k + 1 + static_cast<int>(size));
    EXPECT_EQ(memcmp(out, out + 200, static_cast<size_t>(k)), 0);
    EXPECT_EQ(out[k], tables::kVFieldWireLz4);
    EXPECT_EQ(out[k + 1], 44);  // the 4-byte uncompressed length 300, then the block
    EXPECT_EQ(out[k + 2], 1);

    tables::VFieldDef back{};
    ASSERT_EQ(tables::DecodeVField2Net(&back, out, out + n), n);
    ASSERT_EQ(back.len, 300u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.data), back.len), text);
    EXPECT_EQ(back.data[300], 0);
    EXPECT_EQ(back.wire_flags, 0);
    tables::VFieldRelease(&back);

    // A block that does not inflate fails the value instead of handing out undefined bytes.
    out[k + 5] ^= 0xFF;
    out[k + 6] ^= 0xFF;
    EXPECT_EQ(tables::DecodeVField2Net(&back, out, out + n), tables::kCodecFailed);
    EXPECT_EQ(back.data, nullptr);
    free(block);
}

TEST(VFieldCodec, ChainsAndUnsuppliableValues) {
    // Two blocks: "abc" and "de", the second 32 bytes after the first.
    alignas(8) uint8_t chain[64] = {};
    tables::VFieldBlock first{32, 0, 3, 0}, second{0, 0, 2, 0};
    memcpy(chain, &first, 16);
    memcpy(chain + 16, "abc", 3);
    memcpy(chain + 32, &second, 16);
    memcpy(chain + 48, "de", 2);
    uint8_t out[64];
    tables::VFieldDef value{chain, 5, 1, tables::kVFieldChain, 0};
    ASSERT_EQ(tables::EncodeVField2Net(&value, nullptr, out), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 2), 5), "abcde");
    value.len = 6;  // more than the chain holds
    EXPECT_EQ(tables::EncodeVField2Net(&value, nullptr, out), 1);
    tables::VFieldDef foreign{chain, 3, 1, tables::kVFieldNotOwned, 0};
    EXPECT_EQ(tables::EncodeVField2Net(&foreign, nullptr, out), 1);
}

TEST(ThumbnailCodec, ShrinkingCountTravelsNegativeAndClearsPointsBeyond) {
    // Kind 1, points of type 37 and 4 bytes, room for 8.
    TableLayout t({{tables::kFieldThumbnail, 3 + 32, false, 0, 37 | 4 << 16}});
    auto before = t.Record(), after = t.Record();
    auto put = [&](std::vector<uint8_t>& r, int16_t count, std::vector<int32_t> points) {
        uint8_t* b = r.data();
        b[0] = 1;
        memcpy(b + 1, &count, 2);
        for (size_t j = 0; j < points.size(); ++j) memcpy(b + 3 + 4 * j, &points[j], 4);
    };
    put(before, 5, {10, 20, 30, 40, 50});
    put(after, 2, {10, 21});
    auto bytes = Encode(t, after, &before);
    // Change bitmap, kind 1, count difference -3, point bitmap (only point 1 changed), +1.
    EXPECT_EQ(Hex(bytes.data(), bytes.size()), "80 01 23 40 01");
    auto back = Decode(t, bytes, &before);
    EXPECT_EQ(back, after);
}

TEST(ThumbnailCodec, HeadCountMismatchSendsNothingAndKeepsTheStreamInStep) {
    // Kind 4 with a 2-series head announced by the description, but the block's head says 3.
    TableLayout t({{tables::kFieldThumbnail, 3 + 5 + 16, false, 0, 37 | 4 << 16 | 2 << 24}, {37, 4}});
    auto before = t.Record(), after = t.Record();
    after[0] = 4;
    after[1] = 1;
    after[3] = 3;
    t.Set<int32_t>(after, 1, 1234);
    auto bytes = Encode(t, after, &before);
    EXPECT_FALSE(bytes[0] & 0x80);
    auto back = Decode(t, bytes, &before);
    EXPECT_EQ(t.Get<int32_t>(back, 1), 1234);
    EXPECT_EQ(back[0], 0);  // the thumbnail kept its old (empty) block

    after[3] = 2;  // a matching head travels with its pairs
    after[4] = 0xAA;
    after[7] = 0xBB;
    back = Decode(t, Encode(t, after, &before), &before);
    EXPECT_EQ(back, after);
}

// ---- rounding ------------------------------------------------------------------------------------

TEST(CellCodec, RoundedFormsUseOnePrecisionRangeOnBothSides) {
    struct Case {
        int type;
        uint32_t options;
        int precision;  // the field's default precision code
        int64_t value;
        int64_t decoded;
    } cases[] = {
        {18, 0, 3, 12345678912, 12346000000},   // 2 decimals of an 8-decimal price
        {18, 0, 1, 12345678912, 12300000000},   // no decimals
        {18, 0, 9, 12345678912, 12345678912},   // 8 decimals: exact
        {18, 0, 12, 12345678912, 12300000000},  // out of range counts as 1
        {18, tables::kCodecExactPrices, 3, 12345678912, 12345678912},
        {39, tables::kCodecRoundIntegers, 3, 123456, 123500},
        {39, tables::kCodecRoundIntegers, 3, -123456, -123500},
        {39, tables::kCodecRoundIntegers, 9, 1234567890123,
         1234600000000},  // code 9 rounds the same on decode
        {39, 0, 3, 123456, 123456},
    };
    for (const Case& c : cases) {
        TableLayout t({{c.type, 8, false, c.precision}});
        auto rec = t.Record();
        t.Set<int64_t>(rec, 0, c.value);
        auto back = Decode(t, Encode(t, rec, nullptr, c.options), nullptr, c.options);
        EXPECT_EQ(t.Get<int64_t>(back, 0), c.decoded) << c.type << " p" << c.precision;
    }
}

TEST(CellCodec, CellPrecisionFromFlagAndDeltaSwitch) {
    // A cell whose precision changes travels as an absolute rounded value.
    TableLayout t({{18, 8, true, 3}});
    auto before = t.Record(), after = t.Record();
    t.Set<int64_t>(before, 0, 12345678912);
    t.Set<int64_t>(after, 0, 12345678912);
    t.Flag(after, 0) = 0x50;  // 4 decimals
    auto old_decoded = Decode(t, Encode(t, before, nullptr, 0), nullptr, 0);
    auto back = Decode(t, Encode(t, after, &before, 0), &old_decoded, 0);
    EXPECT_EQ(t.Get<int64_t>(back, 0), 12345680000);
    // An empty-marked cell reads as zero.
    t.Flag(after, 0) = 0x03;
    back = Decode(t, Encode(t, after, &before, 0), &old_decoded, 0);
    EXPECT_EQ(t.Get<int64_t>(back, 0), 0);
}

// ---- round trips of every carried type ----------------------------------------------------------

// Fields of every carried type; the thumbnail holds up to 6 int32 points.
std::vector<FieldSpec> AllTypes() {
    return {{tables::kFieldDate, 4, true},
            {2, 8},
            {3, 8},
            {4, 8, true},
            {6, 8},
            {7, 8},
            {8, 8},
            {9, 8},
            {17, 4, true},
            {18, 8, true},
            {33, 1},
            {34, 1},
            {35, 2},
            {36, 2},
            {37, 4, true},
            {38, 4},
            {39, 8},
            {40, 8},
            {42, 4},
            {43, 4},
            {44, 8},
            {45, 8},
            {65, 4},
            {66, 8},
            {81, 1},
            {82, 16, true},
            {83, 12},
            {146, 8},
            {145, 27, false, 0, 37 | 4 << 16},
            {113, 16},
            {130, 16, true},
            {82, 1},
            {0, 4},
            {97, 4}};
}
constexpr int kVarA = 29, kVarB = 30;

class RowMaker {
  public:
    explicit RowMaker(const TableLayout& t) : t_(t), rng_(12345) {}

    // A row near the previous one: most cells unchanged, some nudged, some replaced.
    std::vector<uint8_t> Next(const std::vector<uint8_t>& prev) {
        auto r = prev.empty() ? t_.Record() : prev;
        for (int i = 0; i < t_.des()->field_num; ++i) {
            const tables::TableFieldBaseInfo& f = t_.field(i);
            int roll = static_cast<int>(rng_() % 6);
            if (roll < 2 && !prev.empty()) continue;
            Fill(r, i, f, roll);
            if (f.has_flag)
                t_.Flag(r, i) = static_cast<uint8_t>((rng_() % 4 == 0) ? 0x03 : (rng_() % 10) << 4);
        }
        return r;
    }

  private:
    void Fill(std::vector<uint8_t>& r, int i, const tables::TableFieldBaseInfo& f, int roll) {
        int t = tables::FieldTypeCode(f.type);
        uint8_t* p = r.data() + f.offset;
        uint64_t big = (uint64_t{rng_()} << 32) | rng_();
        switch (t) {
            case 1: {
                int32_t d = t_.Get<int32_t>(r, i);
                int32_t steps[] = {1, 3, 0, 17, -2};
                // Any earlier value may sit at the type's edge (INT32_MIN): the step wraps, as the column would.
                const auto next = static_cast<int32_t>(static_cast<uint32_t>(d) + static_cast<uint32_t>(steps[roll % 5]));
                t_.Set<int32_t>(r, i, d ? next : 20240101);
                break;
            }
            case 2:
            case 3:
            case 4:
            case 6:
            case 7: {
                int64_t unit = t == 2 ? kDay : t == 3 ? 3600000 : t == 4 ? kMinute : t == 6 ? 1000 : 1;
                uint64_t old = t_.Get<uint64_t>(r, i);
                uint64_t ms = (old & ((uint64_t{1} << 48) - 1)) / unit;
                ms += (roll == 2 ? 1 : roll == 3 ? 3 : rng_() % 500);
                uint64_t tag = roll == 5 ? rng_() & 0xFFFF : old >> 48;
                t_.Set<uint64_t>(r, i, (tag << 48) | (ms * unit));
                break;
            }
            case tables::kFieldText:
            case tables::kFieldCCode: {
                static const char* words[] = {"ABCXYZGH", "ABCDEFGH", "600000", "600001.SH",
                                              "",         "A B",      "Zeta"};
                std::string w = words[rng_() % 7];
                if (w.size() > static_cast<size_t>(f.width)) w.resize(f.width);
                memset(p, 0, f.width);
                memcpy(p, w.data(), w.size());
                break;
            }
            case tables::kFieldThumbnail: {
                int16_t count = static_cast<int16_t>(rng_() % 7);
                memset(p, 0, f.width);
                p[0] = 1;
                memcpy(p + 1, &count, 2);
                for (int j = 0; j < count; ++j) {
                    int32_t v = static_cast<int32_t>(rng_() % 1000);
                    memcpy(p + 3 + 4 * j, &v, 4);
                }
                break;
            }
            case 113:
            case 130: {
                // Values are owned by the test's pool; encoders only read them.
                tables::VFieldDef v{};
                if (roll != 5) {
                    pool_.emplace_back(std::to_string(big) + std::string(rng_() % 40, 'x'));
                    v = tables::VFieldDef{reinterpret_cast<uint8_t*>(pool_.back().data()),
                                  static_cast<uint32_t>(pool_.back().size()), 1, 0, 0};
                }
                t_.SetVField(r, i, v);
                break;
            }
            case 0:
            case 97:
                break;  // carried by nothing
            default: {
                uint64_t old = tables::LoadFieldBits(p, f.width);
                uint64_t v = roll == 2   ? old + 1
                             : roll == 3 ? old - 5
                             : roll == 4 ? (big % 100000) * 1000
                                         : big;
                tables::StoreFieldBits(p, v, f.width);
                break;
            }
        }
    }

    const TableLayout& t_;
    std::mt19937 rng_;
    std::deque<std::string> pool_;
};

// What a decoder gives back for a row: empty-marked cells zeroed, uncarried fields untouched.
void ExpectSameRow(const TableLayout& t, const std::vector<uint8_t>& want, const std::vector<uint8_t>& got,
                   int row, bool with_thumbnails = true) {
    for (int i = 0; i < t.des()->field_num; ++i) {
        const tables::TableFieldBaseInfo& f = t.field(i);
        int code = tables::FieldTypeCode(f.type);
        if (code == 0 || code == 97 || (code == tables::kFieldThumbnail && !with_thumbnails)) continue;
        bool empty = f.has_flag && tables::FlagIsEmpty(want[f.flag_offset]);
        if (f.has_flag) {
            EXPECT_EQ(got[f.flag_offset], want[f.flag_offset]) << "row " << row << " flag " << i;
        }
        if (tables::IsVarFieldType(f.type)) {
            const tables::VFieldDef a = tables::LoadVField(want.data() + f.offset);
            const tables::VFieldDef b = tables::LoadVField(got.data() + f.offset);
            std::string sa = empty || !a.data ? "" : std::string(reinterpret_cast<char*>(a.data), a.len);
            std::string sb = !b.data ? "" : std::string(reinterpret_cast<char*>(b.data), b.len);
            EXPECT_EQ(sa, sb) << "row " << row << " field " << i;
            continue;
        }
        std::vector<uint8_t> a(want.begin() + f.offset, want.begin() + f.offset + f.width);
        std::vector<uint8_t> b(got.begin() + f.offset, got.begin() + f.offset + f.width);
        if (empty) a.assign(a.size(), 0);
        EXPECT_EQ(Hex(a.data(), a.size()), Hex(b.data(), b.size())) << "row " << row << " field " << i;
    }
}

TEST(RecordCodec, EveryCarriedTypeRoundTripsSameLayout) {
    TableLayout t(AllTypes());
    RowMaker maker(t);
    std::vector<uint8_t> prev = t.Record(), decoded_prev = t.Record();
    bool first = true;
    for (int row = 0; row < 300; ++row) {
        auto rec = maker.Next(first ? std::vector<uint8_t>() : prev);
        auto bytes = Encode(t, rec, first ? nullptr : &prev);
        // The decoder works in place on the previous decoded row (whose values decoded_prev keeps).
        std::vector<uint8_t> target = decoded_prev;
        int n = tables::DeCompressRecordByInc(target.data(), first ? nullptr : target.data(), t.des(),
                                              nullptr, nullptr, nullptr, bytes.data(),
                                              bytes.data() + bytes.size(), tables::kCodecExactPrices);
        ASSERT_EQ(n, static_cast<int>(bytes.size())) << "row " << row;
        ExpectSameRow(t, rec, target, row);
        // The decoder with resolved field types reads the same bytes to the same record, under each option.
        const uint32_t kOptions[] = {tables::kCodecExactPrices, 0, tables::kCodecRoundIntegers,
                                     tables::kCodecExactPrices | tables::kCodecRoundIntegers};
        for (uint32_t options : kOptions) {
            auto a = decoded_prev, b = decoded_prev;
            const uint8_t* old = first ? nullptr : decoded_prev.data();
            const uint8_t* end = bytes.data() + bytes.size();
            int na = tables::DeCompressRecordByInc(a.data(), old, t.des(), nullptr, nullptr, nullptr,
                                                   bytes.data(), end, options);
            ASSERT_EQ(tables::RecordDecoder(t.des(), options).Decode(b.data(), old, bytes.data(), end), na)
                << "row " << row << " options " << options;
            if (na < 0) continue;
            ExpectSameRow(t, a, b, row);
            ReleaseVFields(t, a);
            ReleaseVFields(t, b);
        }
        // Every strict prefix of the record's bytes fails cleanly.
        if (row % 25 == 0)
            for (size_t cut = 0; cut < bytes.size(); ++cut) {
                auto scratch = decoded_prev;
                EXPECT_EQ(tables::DeCompressRecordByInc(scratch.data(), decoded_prev.data(), t.des(), nullptr,
                                                        nullptr, nullptr, bytes.data(), bytes.data() + cut,
                                                        tables::kCodecExactPrices),
                          tables::kCodecFailed);
                EXPECT_EQ(tables::RecordDecoder(t.des(), tables::kCodecExactPrices)
                              .Decode(scratch.data(), decoded_prev.data(), bytes.data(), bytes.data() + cut),
                          tables::kCodecFailed);
            }
        ReleaseVFields(t, decoded_prev);
        decoded_prev = target;
        prev = rec;
        first = false;
    }
    ReleaseVFields(t, decoded_prev);
}

// The planned decoder against the general one where the sweep above does not reach: default precisions
// that clamp or differ from the flags' (flag codes up to 15), each planned kind with and without a flag,
// planned fields among ones the general decoder takes, decoding in place, and bytes cut or overwritten.
TEST(RecordDecoder, SameAsTheGeneralDecoderOnValidCutAndCorruptRecords) {
    const std::vector<std::vector<FieldSpec>> layouts = {
        {{18, 8, true, 3},
         {18, 8, true, 0},
         {37, 4, true, 12},
         {37, 4, true, 5},
         {39, 8, true, 2},
         {42, 4, true, 9},
         {44, 8, true, 4},
         {17, 4, true, 3},
         {66, 8, true, 3},
         {8, 8, true},
         {tables::kFieldDate, 4, true},
         {7, 8, true},
         {3, 8, true},
         {tables::kFieldText, 9, true},
         {tables::kFieldCCode, 12, true}},
        // Default precision 12 clamps to 1: an old cell of that precision never takes a difference.
        {{18, 8, false, 0},
         {18, 8, false, 12},
         {37, 4, false, 12},
         {39, 8},
         {42, 4, false, 7},
         {44, 8, false, 12},
         {17, 4},
         {66, 8},
         {9, 8},
         {tables::kFieldDate, 4},
         {4, 8},
         {tables::kFieldText, 7},
         {tables::kFieldCCode, 8},
         {tables::kFieldText, 17}},
        {{18, 4, true, 3},
         {37, 8},
         {33, 1},
         {18, 8, true, 3},
         {145, 27, false, 0, 37 | 4 << 16},
         {113, 16},
         {39, 8, false, 6},
         {130, 16, true},
         {tables::kFieldText, 1},
         {tables::kFieldCCode, 24, true}},
    };
    const uint32_t kOptions[] = {0, tables::kCodecExactPrices, tables::kCodecRoundIntegers,
                                 tables::kCodecExactPrices | tables::kCodecRoundIntegers};
    std::mt19937 rng(7);
    for (size_t l = 0; l < layouts.size(); ++l) {
        TableLayout t(layouts[l]);
        const tables::RecordDesInfo* des = t.des();
        for (uint32_t options : kOptions) {
            const tables::RecordDecoder planned(des, options);
            // Both decoders from the same target bytes, on exactly `length` bytes of input.
            auto same = [&](const std::vector<uint8_t>& start, const uint8_t* old, const uint8_t* in,
                            size_t length, bool in_place, const std::string& what) {
                std::vector<uint8_t> input(in, in + length), a = start, b = start;
                const uint8_t* end = input.data() + input.size();
                const int na =
                    tables::DeCompressRecordByInc(a.data(), in_place ? a.data() : old, des, nullptr, nullptr,
                                                  nullptr, input.data(), end, options);
                const int nb = planned.Decode(b.data(), in_place ? b.data() : old, input.data(), end);
                ASSERT_EQ(na, nb) << what;
                if (na < 0) return;
                for (int i = 0; i < des->field_num; ++i) {
                    const tables::TableFieldBaseInfo& f = t.field(i);
                    if (tables::IsVarFieldType(f.type)) continue;
                    EXPECT_EQ(Hex(&a[f.offset], f.width), Hex(&b[f.offset], f.width))
                        << what << " field " << i;
                }
                EXPECT_EQ(Hex(&a[des->flag_offset], des->flag_size),
                          Hex(&b[des->flag_offset], des->flag_size))
                    << what;
                ReleaseVFields(t, a);
                ReleaseVFields(t, b);
            };
            RowMaker maker(t);
            std::vector<uint8_t> prev;
            const std::vector<uint8_t> garbage(static_cast<size_t>(t.size()), 0x5A);
            for (int row = 0; row < 40; ++row) {
                auto rec = maker.Next(prev);
                for (int i = 0; i < des->field_num; ++i)
                    if (t.field(i).has_flag && rng() % 3 == 0)
                        t.Flag(rec, i) = static_cast<uint8_t>((10 + rng() % 6) << 4);
                const auto bytes = Encode(t, rec, prev.empty() ? nullptr : &prev, options);
                const std::string where = "layout " + std::to_string(l) + " options " +
                                          std::to_string(options) + " row " + std::to_string(row);
                const uint8_t* old = prev.empty() ? nullptr : prev.data();
                same(garbage, old, bytes.data(), bytes.size(), false, where);
                same(garbage, nullptr, bytes.data(), bytes.size(), false, where + " against none");
                if (old) same(prev, nullptr, bytes.data(), bytes.size(), true, where + " in place");
                if (row % 8 == 0)
                    for (size_t cut = 0; cut < bytes.size(); ++cut)
                        same(garbage, old, bytes.data(), cut, false, where + " cut " + std::to_string(cut));
                for (int k = 0; k < 6 && !bytes.empty(); ++k) {
                    auto corrupt = bytes;
                    corrupt[rng() % corrupt.size()] = static_cast<uint8_t>(rng());
                    same(garbage, old, corrupt.data(), corrupt.size(), false,
                         where + " corrupt " + Hex(corrupt.data(), corrupt.size()));
                }
                prev = rec;
            }
        }
    }
}

// The planned encoder against the general one: every type (the unplanned ones through the general
// encoder), flagged and not, default precisions that clamp, flag codes up to 15 and empty cells, under
// each option; and records read out of a wider record whose fields lie elsewhere and in another order.
TEST(RecordEncoder, SameBytesAsTheGeneralEncoder) {
    const std::vector<FieldSpec> market = {{tables::kFieldCCode, 32, true},
                                           {tables::kFieldText, 64, true},
                                           {tables::kFieldDate, 4, true},
                                           {37, 4, true},
                                           {18, 8, true, 3},
                                           {66, 8, true, 3},
                                           {39, 8, true},
                                           {18, 8, true, 5}};
    const std::vector<std::vector<FieldSpec>> layouts = {
        AllTypes(),
        market,
        {{18, 8, false, 0},
         {18, 8, false, 12},
         {37, 4, false, 12},
         {39, 8},
         {66, 8},
         {tables::kFieldDate, 4},
         {4, 8},
         {tables::kFieldText, 7},
         {tables::kFieldCCode, 8},
         {tables::kFieldText, 17}},
    };
    const uint32_t kOptions[] = {0, tables::kCodecExactPrices, tables::kCodecRoundIntegers,
                                 tables::kCodecExactPrices | tables::kCodecCleanFlags};
    auto general = [](const tables::RecordDesInfo* des, const uint8_t* rec, const uint8_t* old,
                      uint32_t options) {
        std::vector<uint8_t> out(tables::RecordEncodeBound(des, options) + 4096);
        int n = tables::CompressRecordByInc(rec, old, des, nullptr, nullptr, nullptr, out.data(), options,
                                            nullptr, nullptr);
        if (n == 0) n = des->field_num / 8 + 1;  // nothing sent: the empty bitmap
        out.resize(static_cast<size_t>(n));
        return Hex(out.data(), out.size());
    };
    // Told which fields changed (~0: not told), the encoder gives the same bytes.
    auto planned = [](const tables::RecordEncoder& e, const uint8_t* rec, const uint8_t* old,
                      uint64_t changed = ~uint64_t{0}) {
        std::vector<uint8_t> out(e.Bound() + 4096);
        const int n = e.EncodeChanged(rec, old, changed, out.data());
        EXPECT_GT(n, 0);
        out.resize(static_cast<size_t>(std::max(n, 0)));
        return Hex(out.data(), out.size());
    };
    std::mt19937 rng(5);
    for (size_t l = 0; l < layouts.size(); ++l) {
        TableLayout t(layouts[l]);
        for (uint32_t options : kOptions) {
            const tables::RecordEncoder encoder(t.des(), options);
            ASSERT_TRUE(encoder.valid());
            RowMaker maker(t);
            std::vector<uint8_t> prev;
            for (int row = 0; row < 60; ++row) {
                auto rec = maker.Next(prev);
                for (int i = 0; i < t.des()->field_num; ++i)
                    if (t.field(i).has_flag && rng() % 4 == 0)
                        t.Flag(rec, i) = static_cast<uint8_t>((rng() % 16) << 4 | rng() % 4);
                const std::string where = "layout " + std::to_string(l) + " options " +
                                          std::to_string(options) + " row " + std::to_string(row);
                const uint8_t* old = prev.empty() ? nullptr : prev.data();
                const std::string expected = general(t.des(), rec.data(), old, options);
                EXPECT_EQ(planned(encoder, rec.data(), old), expected) << where;
                if (old) {
                    uint64_t changed = 0;
                    for (int i = 0; i < t.des()->field_num && i < 64; ++i) {
                        const tables::TableFieldBaseInfo& f = t.field(i);
                        if (std::memcmp(&rec[f.offset], &prev[f.offset], static_cast<size_t>(f.width)) != 0 ||
                            (f.has_flag && t.Flag(rec, i) != t.Flag(prev, i)))
                            changed |= uint64_t{1} << i;
                    }
                    // Exactly the changed fields, and those with others said to change.
                    EXPECT_EQ(planned(encoder, rec.data(), old, changed), expected) << where;
                    EXPECT_EQ(planned(encoder, rec.data(), old, changed | (uint64_t{rng()} << 32 | rng())),
                              expected)
                        << where;
                }
                EXPECT_EQ(planned(encoder, rec.data(), nullptr),
                          general(t.des(), rec.data(), nullptr, options))
                    << where;
                prev = rec;
            }
        }
    }
    // The market layout read out of a wider record: its fields reversed, with others between them.
    TableLayout target(market);
    std::vector<FieldSpec> wide;
    for (auto it = market.rbegin(); it != market.rend(); ++it) {
        wide.push_back({37, 4, true});
        wide.push_back(*it);
    }
    TableLayout source(wide);
    std::vector<tables::TableFieldBaseInfo> at;
    const int n = target.des()->field_num;
    for (int i = 0; i < n; ++i) at.push_back(source.field(2 * (n - 1 - i) + 1));
    auto project = [&](const std::vector<uint8_t>& s) {
        auto r = target.Record();
        for (int i = 0; i < n; ++i) {
            std::memcpy(&r[target.field(i).offset], &s[at[i].offset], target.field(i).width);
            target.Flag(r, i) = s[at[i].flag_offset];
        }
        return r;
    };
    for (uint32_t options : kOptions) {
        const tables::RecordEncoder encoder(target.des(), options, at.data());
        ASSERT_TRUE(encoder.valid());
        RowMaker maker(source);
        std::vector<uint8_t> prev;
        for (int row = 0; row < 60; ++row) {
            auto rec = maker.Next(prev);
            const uint8_t* old = prev.empty() ? nullptr : prev.data();
            const auto mine = project(rec), before = old ? project(prev) : std::vector<uint8_t>();
            EXPECT_EQ(planned(encoder, rec.data(), old),
                      general(target.des(), mine.data(), old ? before.data() : nullptr, options))
                << "options " << options << " row " << row;
            if (old) {
                EXPECT_EQ(encoder.Same(rec.data(), old), mine == before) << "row " << row;
            }
            prev = rec;
        }
        // Zeros in every field it reads count as a zero record, whatever lies between them.
        auto zeros = source.Record();
        for (int i = 0; i < source.des()->field_num; i += 2) source.Set<int32_t>(zeros, i, 7);
        EXPECT_TRUE(encoder.Zero(zeros.data()));
        EXPECT_FALSE(encoder.Zero(prev.data()));
    }
}

// A batch block as a record-by-record writer lays it out: each record through the general encoder against
// the one before, a record equal to the one before (the first: all zeros) as a clear bit and no bytes.
std::vector<uint8_t> BatchByRecords(const tables::RecordDesInfo* des, const std::vector<std::vector<uint8_t>>& rows,
                                    uint32_t options) {
    const size_t size = static_cast<size_t>(des->record_size);
    std::vector<uint8_t> body(10);
    body.resize(static_cast<size_t>(zsql::EncodeUIntVar(body.data(), static_cast<uint32_t>(rows.size()))));
    const size_t bits = body.size();
    body.resize(bits + static_cast<size_t>(tables::BitmapBytes(static_cast<int>(rows.size()))));
    const std::vector<uint8_t> zeros(size, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        const uint8_t* before = i ? rows[i - 1].data() : nullptr;
        if (std::memcmp(rows[i].data(), before ? before : zeros.data(), size) == 0) continue;
        tables::BitmapSet(body.data() + bits, static_cast<int>(i));
        std::vector<uint8_t> one(tables::RecordEncodeBound(des, options) + 64);
        int n = tables::CompressRecordByInc(rows[i].data(), before, des, nullptr, nullptr, nullptr, one.data(),
                                            options, nullptr, nullptr);
        if (n == 0) n = des->field_num / 8 + 1;  // sends nothing: the empty bitmap
        body.insert(body.end(), one.begin(), one.begin() + n);
    }
    const uint8_t narrow = tables::ID_SDBTB_NEW_MULTI;
    const bool small = body.size() + 1 + static_cast<size_t>(tables::BlockLengthBytes(narrow)) <= 0xFFFF;
    tables::AnswerBytes out;
    const size_t mark = tables::BeginBlock(&out, small ? narrow : uint8_t{tables::ID_SDBTB_NEW_MULTI_BIG});
    out.insert(out.end(), body.begin(), body.end());
    EXPECT_TRUE(tables::EndBlock(&out, mark));
    return out;
}

// Rows for batches: a zero first row and a copy of it, rows near each other, repeats, a row that differs
// only in a cell empty in both (it sends its empty bitmap), one that differs only in flags, and rows of
// extreme cells: empty, blank and full-width texts without an end, the least and greatest integers, NaN,
// empty, invalid and high-precision flags. Enough of them that a block outgrows the short length field.
std::vector<std::vector<uint8_t>> BatchRows(const TableLayout& t, size_t count) {
    RowMaker maker(t);
    std::vector<std::vector<uint8_t>> rows = {t.Record(), t.Record()};
    const int fields = t.des()->field_num;
    for (size_t k = 0; rows.size() < count; ++k) {
        auto r = maker.Next(rows.back());
        if (k % 11 == 3) r = rows.back();
        if (k % 11 == 5 || k % 11 == 6) {
            // The first flagged numeric cell emptied in both, then its value changed.
            for (int i = 0; i < fields; ++i) {
                const tables::TableFieldBaseInfo& f = t.field(i);
                if (!f.has_flag || f.width != 8) continue;
                t.Flag(rows.back(), i) = 0x03;
                r = rows.back();
                // Wrapping, as a cell may hold the greatest integer.
                t.Set<int64_t>(r, i, static_cast<int64_t>(static_cast<uint64_t>(t.Get<int64_t>(r, i)) + 12345u));
                break;
            }
        }
        if (k % 11 == 7) {
            r = rows.back();
            for (int i = 0; i < fields; ++i)
                if (t.field(i).has_flag) t.Flag(r, i) ^= 0x40;
        }
        if (k % 13 == 9) {
            for (int i = 0; i < fields; ++i) {
                const tables::TableFieldBaseInfo& f = t.field(i);
                const int type = tables::FieldTypeCode(f.type);
                const int pick = static_cast<int>((k / 13 + static_cast<size_t>(i)) % 4);
                if ((type == tables::kFieldText || type == tables::kFieldCCode) && f.width > 1) {
                    const std::string texts[] = {"", "   ", std::string(static_cast<size_t>(f.width), 'W'),
                                                 std::string("A\0B", 3)};
                    std::memset(&r[f.offset], 0, static_cast<size_t>(f.width));
                    std::memcpy(&r[f.offset], texts[pick].data(),
                                std::min(texts[pick].size(), static_cast<size_t>(f.width)));
                } else if (f.width == 8 && type != tables::kFieldThumbnail) {
                    const int64_t values[] = {INT64_MIN, INT64_MAX, 0x7FF8000000000001, -1};
                    t.Set<int64_t>(r, i, values[pick]);
                } else if (f.width == 4) {
                    const int32_t values[] = {INT32_MIN, INT32_MAX, 0, -1};
                    t.Set<int32_t>(r, i, values[pick]);
                }
                const uint8_t flags[] = {0x03, 0x0C, 0xF0, 0x10};
                if (f.has_flag) t.Flag(r, i) = flags[pick];
            }
        }
        rows.push_back(std::move(r));
    }
    rows.resize(count);
    return rows;
}

// Batch blocks, through the row and the planned-encoder forms, against the record-by-record layout: every
// type but the variable-length ones, and the quote list's layout read out of a wider record, under each
// option; no rows, one, a few, and enough to outgrow the short block head and the buffer's growth step.
TEST(RecordBatch, SameBytesAsRecordByRecord) {
    std::vector<FieldSpec> every;
    for (const FieldSpec& f : AllTypes())
        if (!tables::IsVarFieldType(f.type)) every.push_back(f);
    const std::vector<FieldSpec> quotes = {{tables::kFieldCCode, 32, true}, {tables::kFieldText, 64, true},
                                           {tables::kFieldText, 16, true},  {tables::kFieldDate, 4, true},
                                           {37, 4, true},                   {18, 8, true, 3},
                                           {66, 8, true, 3},                {39, 8, true},
                                           {18, 8, true, 5},                {tables::kFieldCCode, 48, true}};
    const uint32_t kOptions[] = {0, tables::kCodecExactPrices, tables::kCodecRoundIntegers,
                                 tables::kCodecExactPrices | tables::kCodecCleanFlags};
    const size_t kCounts[] = {0, 1, 2, 9, 3000};
    // Equal blocks, or where the first difference lies (a block is too long to print whole).
    auto same = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        const size_t at = static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
        if (a == b) return std::string("same");
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
               std::to_string(at) + ": " + Hex(a.data() + at, std::min<size_t>(16, a.size() - at)) + " / " +
               Hex(b.data() + std::min(at, b.size()), std::min<size_t>(16, b.size() - std::min(at, b.size())));
    };
    auto pointers = [](const std::vector<std::vector<uint8_t>>& rows) {
        std::vector<const uint8_t*> out;
        for (const auto& r : rows) out.push_back(r.data());
        return out;
    };
    TableLayout all(every);
    // The quote layout inside a wider record: its fields reversed, with others between them.
    TableLayout target(quotes);
    std::vector<FieldSpec> wide;
    for (auto it = quotes.rbegin(); it != quotes.rend(); ++it) {
        wide.push_back({37, 4, true});
        wide.push_back(*it);
    }
    TableLayout source(wide);
    const int n = target.des()->field_num;
    std::vector<tables::TableFieldBaseInfo> at;
    for (int i = 0; i < n; ++i) at.push_back(source.field(2 * (n - 1 - i) + 1));
    for (size_t count : kCounts) {
        const auto rows = BatchRows(all, count);
        const auto wider = BatchRows(source, count);
        std::vector<std::vector<uint8_t>> projected;
        for (const auto& s : wider) {
            auto r = target.Record();
            for (int i = 0; i < n; ++i) {
                std::memcpy(&r[target.field(i).offset], &s[at[i].offset], target.field(i).width);
                target.Flag(r, i) = s[at[i].flag_offset];
            }
            projected.push_back(std::move(r));
        }
        for (uint32_t options : kOptions) {
            const std::string where = std::to_string(count) + " rows, options " + std::to_string(options);
            const std::vector<uint8_t> expected = BatchByRecords(all.des(), rows, options);
            std::vector<uint8_t> packed;
            for (const auto& r : rows) packed.insert(packed.end(), r.begin(), r.end());
            tables::AnswerBytes by_rows = {0xEE};  // a batch appends behind what the buffer holds
            tables::AppendRecordBatch(&by_rows, *all.des(), packed.data(), static_cast<uint32_t>(count),
                                      {options, 0});
            by_rows.erase(by_rows.begin());
            EXPECT_EQ(same(by_rows, expected), "same") << where << " by rows";
            const tables::RecordEncoder planned(all.des(), options);
            tables::AnswerBytes by_pointers;
            tables::AppendRecordBatch(&by_pointers, planned, pointers(rows).data(), static_cast<uint32_t>(count));
            EXPECT_EQ(same(by_pointers, expected), "same") << where << " by pointers";

            const tables::RecordEncoder gathered(target.des(), options, at.data());
            ASSERT_TRUE(gathered.valid());
            tables::AnswerBytes by_source;
            tables::AppendRecordBatch(&by_source, gathered, pointers(wider).data(), static_cast<uint32_t>(count));
            const auto quoted = BatchByRecords(target.des(), projected, options);
            EXPECT_EQ(same(by_source, quoted), "same") << where << " read out of a wider record";
            if (count == 3000) {
                EXPECT_EQ(quoted[0], tables::ID_SDBTB_NEW_MULTI_BIG);
            }
        }
    }
}

// Text cells against the general encoder where their scans end: at every width around a word, with the
// text's end anywhere, bytes after a single zero, spaces before the end, a full cell without an end,
// lengths over one length byte; with and without a shortcut bit left for a splice, against nothing too.
TEST(RecordEncoder, TextCellsAsTheGeneralEncoderDoes) {
    using namespace std::string_literals;
    const std::string fill(80, 'Q');
    const std::vector<std::string> texts = {
        "", " ", "  ", "A", "AB", "ABC", "ABCDEFG", "ABCDEFGH", "ABCDEFGHI", "ABCDEFGHIJKLMNOPQ",
        "ABCXEFGH", "600000.SH", "600001.SH", "A B  ", "AB\0CD"s, "AB\0\0CD"s, "\0XY"s, "ABCDEFGHIJ\0Z"s,
        std::string("ABCDEFGHIJKLMNOP") + fill, std::string("ABCDEFGHIJKLMNOZ") + fill, fill};
    const int kWidths[] = {2, 3, 7, 8, 9, 15, 16, 17, 32, 64, 72};
    for (int type : {tables::kFieldText, tables::kFieldCCode}) {
        for (int width : kWidths) {
            for (int before : {0, 7}) {  // numbers before the text: 7 leave it no shortcut bit
                std::vector<FieldSpec> specs(static_cast<size_t>(before), FieldSpec{37, 4});
                specs.push_back({type, width});  // last: the record ends where the cell does
                TableLayout t(specs);
                const tables::RecordEncoder encoder(t.des(), 0);
                const tables::TableFieldBaseInfo& f = t.field(before);
                auto record = [&](const std::string& text, char after) {
                    auto r = t.Record();
                    std::memset(&r[f.offset], after, static_cast<size_t>(width));
                    std::memcpy(&r[f.offset], text.data(), std::min<size_t>(text.size(), width));
                    if (text.size() < static_cast<size_t>(width)) r[f.offset + text.size()] = 0;
                    // Exactly the record's bytes: a scan past the cell reads past the block.
                    return std::vector<uint8_t>(r.begin(), r.begin() + t.des()->record_size);
                };
                auto encode = [&](const std::vector<uint8_t>& r, const std::vector<uint8_t>* old) {
                    std::vector<uint8_t> general(tables::RecordEncodeBound(t.des(), 0) + 64);
                    int n = tables::CompressRecordByInc(r.data(), old ? old->data() : nullptr, t.des(), nullptr,
                                                        nullptr, nullptr, general.data(), 0, nullptr, nullptr);
                    if (n == 0) n = t.des()->field_num / 8 + 1;
                    std::vector<uint8_t> planned(encoder.Bound());
                    const int m = encoder.Encode(r.data(), old ? old->data() : nullptr, planned.data());
                    return std::make_pair(Hex(general.data(), static_cast<size_t>(n)),
                                          Hex(planned.data(), static_cast<size_t>(std::max(m, 0))));
                };
                for (const std::string& a : texts) {
                    for (char after : {'\0', 'z', ' '}) {
                        const auto now = record(a, after);
                        const auto none = encode(now, nullptr);
                        EXPECT_EQ(none.second, none.first) << type << " " << width << " '" << a << "'";
                        for (const std::string& b : texts) {
                            const auto old = record(b, after == 'z' ? '\0' : 'z');
                            const auto both = encode(now, &old);
                            EXPECT_EQ(both.second, both.first)
                                << type << " " << width << " before " << before << " '" << a << "' after '"
                                << b << "'";
                        }
                    }
                }
            }
        }
    }
}

// A splice keeps the old text's last bytes, so the decoder must find the old text's end (its first two
// zero bytes) where the encoder did: at every width, wherever the zeros fall.
TEST(RecordCodec, TextSplicesKeepTheOldEndAtEveryWidth) {
    std::mt19937 rng(11);
    for (int width = 2; width <= 24; ++width) {
        TableLayout t({{tables::kFieldCCode, width}});
        const tables::RecordDecoder planned(t.des(), 0);
        for (int k = 0; k < 300; ++k) {
            auto old = t.Record(), rec = t.Record();
            for (int i = 0; i < width; ++i) old[i] = static_cast<uint8_t>("AB\0"[rng() % 3]);
            // The new text: no two zeros before its end, zeros after it.
            const int n = 1 + static_cast<int>(rng() % static_cast<uint32_t>(width));
            for (int i = 0; i < n; ++i)
                rec[i] = static_cast<uint8_t>((i + 1 == n || (i && rec[i - 1] == 0)) ? "AB"[rng() % 2]
                                                                                     : "AB\0"[rng() % 3]);
            const auto bytes = Encode(t, rec, &old, 0);
            if (bytes.empty()) continue;  // the same text: nothing sent
            auto general = t.Record(), fast = t.Record();
            ASSERT_EQ(tables::DeCompressRecordByInc(general.data(), old.data(), t.des(), nullptr, nullptr,
                                                    nullptr, bytes.data(), bytes.data() + bytes.size(), 0),
                      static_cast<int>(bytes.size()));
            ASSERT_EQ(planned.Decode(fast.data(), old.data(), bytes.data(), bytes.data() + bytes.size()),
                      static_cast<int>(bytes.size()));
            EXPECT_EQ(Hex(general.data(), rec.size()), Hex(rec.data(), rec.size()))
                << "old " << Hex(old.data(), old.size());
            EXPECT_EQ(Hex(fast.data(), rec.size()), Hex(rec.data(), rec.size()))
                << "old " << Hex(old.data(), old.size());
        }
    }
}

// Text cells with input to spare behind them (as every cell of a batch but the last few has), which the
// planned decoder takes in place: kept, emptied, spliced or sent whole, flagged or not, at widths around
// its sixteen-byte moves and past its block of zeros, and with a byte of the record overwritten. The
// same bytes taken and the same record as the general decoder, flag area included.
TEST(RecordDecoder, TextsWithInputToSpareAsTheGeneralDecoder) {
    struct Case {
        int32_t type;
        int32_t width;
        bool flagged;
        int rows;
    };
    const Case cases[] = {{tables::kFieldCCode, 2, false, 200},  {tables::kFieldText, 7, true, 200},
                          {tables::kFieldCCode, 8, false, 200},  {tables::kFieldText, 15, false, 200},
                          {tables::kFieldCCode, 16, true, 200},  {tables::kFieldText, 17, false, 200},
                          {tables::kFieldCCode, 31, true, 200},  {tables::kFieldText, 32, false, 200},
                          {tables::kFieldCCode, 33, false, 200}, {tables::kFieldText, 64, true, 200},
                          {tables::kFieldCCode, 70000, true, 20}};
    const uint8_t kFlags[] = {0x00, 0x30, 0x53, 0x03};  // plain, a precision, and two empty marks
    std::mt19937 rng(5);
    for (const Case& k : cases) {
        // Numbers around the text: a record is more than its bitmap and one cell.
        TableLayout t({{66, 8}, {k.type, k.width, k.flagged}, {37, 4, true}});
        const tables::RecordDecoder planned(t.des(), 0);
        const size_t cell = static_cast<size_t>(t.field(1).offset);
        const int longest = std::min(k.width, 40);
        auto text = [&](std::vector<uint8_t>& r) {
            const int n = static_cast<int>(rng() % static_cast<uint32_t>(longest + 1));
            for (int i = 0; i < n; ++i) r[cell + i] = static_cast<uint8_t>("AB\0"[rng() % 3]);
        };
        for (int row = 0; row < k.rows; ++row) {
            auto old = t.Record(), rec = t.Record();
            text(old);
            const uint32_t how = rng() % 3;
            if (how == 0) {
                rec = old;  // kept
            } else if (how == 1) {
                rec = old;  // a few bytes changed: a splice
                for (uint32_t i = rng() % 4; i-- > 0;)
                    rec[cell + rng() % static_cast<uint32_t>(longest)] = 'C';
            } else {
                text(rec);
            }
            t.Set<int64_t>(old, 0, static_cast<int64_t>(rng()));
            t.Set<int64_t>(rec, 0, static_cast<int64_t>(rng()));
            t.Set<int32_t>(rec, 2, static_cast<int32_t>(rng() % 1000));
            if (k.flagged) {
                t.Flag(old, 1) = kFlags[rng() % 4];
                t.Flag(rec, 1) = kFlags[rng() % 4];
            }
            const auto bytes = Encode(t, rec, &old, 0);
            for (int corrupt = 0; corrupt < 3; ++corrupt) {
                // 32 bytes behind the record, which neither decoder may take.
                std::vector<uint8_t> input = bytes;
                input.resize(bytes.size() + 32, 0xA5);
                if (corrupt) input[rng() % bytes.size()] = static_cast<uint8_t>(rng());
                std::vector<uint8_t> general(static_cast<size_t>(t.size()), 0x5A), fast = general;
                const uint8_t* end = input.data() + input.size();
                const int na = tables::DeCompressRecordByInc(general.data(), old.data(), t.des(), nullptr,
                                                             nullptr, nullptr, input.data(), end, 0);
                const int nb = planned.Decode(fast.data(), old.data(), input.data(), end);
                const std::string what = "width " + std::to_string(k.width) + " row " + std::to_string(row) +
                                         " corrupt " + std::to_string(corrupt);
                if (!corrupt) {
                    ASSERT_EQ(na, static_cast<int>(bytes.size())) << what;
                }
                ASSERT_EQ(nb, na) << what;
                if (na >= 0) {
                    ASSERT_TRUE(general == fast) << what << " old " << Hex(old.data(), old.size());
                }
            }
        }
    }
}

// A run of records decoded at once as a batch has them: each against the one before it, and on a
// record that fails, the count of those before it (which hold values the caller must give back).
TEST(RecordDecoder, ARunDecodesEachRecordAgainstTheOneBeforeAndCountsThoseBeforeAFailure) {
    TableLayout t(AllTypes());
    RowMaker maker(t);
    constexpr uint32_t kRecords = 8;
    std::vector<std::vector<uint8_t>> recs;
    std::vector<uint8_t> in;
    std::vector<size_t> starts;
    for (uint32_t r = 0; r < kRecords; ++r) {
        recs.push_back(maker.Next(r ? recs.back() : std::vector<uint8_t>()));
        recs.back().resize(static_cast<size_t>(t.size()));
        const auto bytes = Encode(t, recs[r], r ? &recs[r - 1] : nullptr);
        ASSERT_FALSE(bytes.empty());
        starts.push_back(in.size());
        in.insert(in.end(), bytes.begin(), bytes.end());
    }
    starts.push_back(in.size());
    const tables::RecordDecoder planned(t.des(), tables::kCodecExactPrices);
    const size_t size = static_cast<size_t>(t.size());
    // Cut inside record `cut` (kRecords: nothing cut).
    for (uint32_t cut : {0u, 3u, kRecords - 1, kRecords}) {
        const size_t length = cut < kRecords ? starts[cut + 1] - 1 : in.size();
        std::vector<uint8_t> rows(size * kRecords, 0);
        uint32_t decoded = 99;
        const int n =
            planned.DecodeRun(rows.data(), kRecords, nullptr, in.data(), in.data() + length, &decoded);
        if (cut < kRecords) {
            EXPECT_EQ(n, tables::kCodecFailed) << "cut " << cut;
        } else {
            EXPECT_EQ(n, static_cast<int>(in.size()));
        }
        ASSERT_EQ(decoded, std::min(cut, kRecords)) << "cut " << cut;
        for (uint32_t r = 0; r < decoded; ++r) {
            std::vector<uint8_t> got(rows.begin() + r * size, rows.begin() + (r + 1) * size);
            ExpectSameRow(t, recs[r], got, static_cast<int>(r));
        }
        tables::ReleaseOnlyVFieldsRecords(rows.data(), decoded, t.des());
    }
}

TEST(RecordCodec, MappedFormCarriesKeptFieldsAndFillsNewOnes) {
    TableLayout old_t({{37, 4, true}, {tables::kFieldText, 8}, {113, 16}, {tables::kFieldDate, 4}});
    // New layout: date first, the text, a new price, the variable value; the int is gone.
    TableLayout new_t({{tables::kFieldDate, 4}, {tables::kFieldText, 8}, {18, 8, true}, {113, 16}});
    const int16_t map[] = {3, 1, -1, 2};
    auto old_rec = old_t.Record();
    old_t.Set<int32_t>(old_rec, 0, 99);
    old_t.SetText(old_rec, 1, "KEEP");
    std::string bytes_a = "shared";
    old_t.SetVField(old_rec, 2, tables::VFieldDef{reinterpret_cast<uint8_t*>(bytes_a.data()), 6, 0, 0, 0});
    old_t.Set<int32_t>(old_rec, 3, 20240102);

    auto rec = new_t.Record();
    new_t.Set<int32_t>(rec, 0, 20240103);
    new_t.SetText(rec, 1, "KEEP");
    new_t.Set<int64_t>(rec, 2, 5000);
    new_t.Flag(rec, 2) = 0x30;
    new_t.SetVField(rec, 3, old_t.VField(old_rec, 2));  // unchanged: not sent, copied on decode

    std::vector<uint8_t> out(512);
    int n = tables::CompressRecordByInc(rec.data(), nullptr, new_t.des(), old_rec.data(), old_t.des(), map,
                                out.data(), tables::kCodecExactPrices, nullptr, nullptr);
    ASSERT_GT(n, 0);
    auto back = new_t.Record();
    ASSERT_EQ(tables::DeCompressRecordByInc(back.data(), nullptr, new_t.des(), old_rec.data(), old_t.des(),
                                            map, out.data(), out.data() + n, tables::kCodecExactPrices),
              n);
    EXPECT_EQ(new_t.Get<int32_t>(back, 0), 20240103);
    EXPECT_EQ(new_t.Text(back, 1), "KEEP");
    EXPECT_EQ(new_t.Get<int64_t>(back, 2), 5000);
    EXPECT_EQ(new_t.Flag(back, 2), 0x30);
    tables::VFieldDef v = new_t.VField(back, 3);
    ASSERT_EQ(v.len, 6u);
    EXPECT_NE(v.data, old_t.VField(old_rec, 2).data);  // an owned copy
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v.data), 6), "shared");
    tables::ReleaseOnlyVFieldsRecords(back.data(), 1, new_t.des());
}

TEST(RecordCodec, NoDescription) {
    uint8_t out[8], in[8] = {};
    EXPECT_EQ(tables::CompressRecordByInc(in, nullptr, nullptr, nullptr, nullptr, nullptr, out, 0, nullptr,
                                          nullptr),
              0);
    EXPECT_EQ(tables::DeCompressRecordByInc(out, nullptr, nullptr, nullptr, nullptr, nullptr, in, in + 8, 0),
              tables::kCodecNoDescription);
}

TEST(RecordCodec, DictionaryIndexesAreListed) {
    TableLayout t({{146, 8}, {146, 8}});
    auto before = t.Record(), after = t.Record();
    t.Set<int64_t>(before, 0, 5);
    t.Set<int64_t>(after, 0, 9);
    t.Set<int64_t>(after, 1, 4);
    int64_t list[4];
    int count = 0;
    uint8_t out[64];
    tables::CompressRecordByInc(after.data(), before.data(), t.des(), nullptr, nullptr, nullptr, out, 0, list,
                        &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0], 9);
    EXPECT_EQ(list[1], 4);
}

TEST(RecordCodec, BatchesInPointerModeRoundTrip) {
    TableLayout t(AllTypes());
    RowMaker maker(t);
    const int rows = 40;
    std::vector<uint8_t> table;
    std::vector<uint8_t> prev(static_cast<size_t>(t.size()), 0);
    for (int r = 0; r < rows; ++r) {
        prev = maker.Next(r ? prev : std::vector<uint8_t>());
        // Batches do not send exact prices: keep them on whole units so that any precision keeps them.
        t.Set<int64_t>(prev, 9, t.Get<int64_t>(prev, 9) % 1000 * 100000000);
        table.insert(table.end(), prev.begin(), prev.end());
    }
    // A small capacity makes the encoder stop and resume with its saved previous record.
    std::vector<uint8_t> stream;
    std::vector<uint8_t> saved;
    const uint8_t* cursor = table.data();
    int left = rows;
    while (left > 0) {
        std::vector<uint8_t> chunk(tables::RecordEncodeBound(t.des(), tables::kCodecPointerMode) * 3);
        int n = tables::CompressRecordsByInc(t.des(), chunk.data(), chunk.size(), &cursor, &left, &saved);
        ASSERT_GT(n, 0);
        stream.insert(stream.end(), chunk.begin(), chunk.begin() + n);
    }
    std::vector<uint8_t> back(table.size());
    ASSERT_EQ(
        tables::DeCompressRecordsByInc(t.des(), back.data(), rows, 0, stream.data(), stream.size(), nullptr),
        rows);
    for (int r = 0; r < rows; ++r) {
        std::vector<uint8_t> want(table.begin() + r * t.size(), table.begin() + (r + 1) * t.size());
        std::vector<uint8_t> got(back.begin() + r * t.size(), back.begin() + (r + 1) * t.size());
        ExpectSameRow(t, want, got, r);
        EXPECT_EQ(t.VField(got, kVarA).storage, tables::kVFieldNotOwned | tables::kVFieldChain);
    }
    // Skipping: the first 5 records are read into the first slot.
    std::vector<uint8_t> tail(table.size());
    ASSERT_EQ(
        tables::DeCompressRecordsByInc(t.des(), tail.data(), rows, 5, stream.data(), stream.size(), nullptr),
        rows - 5);
    std::vector<uint8_t> want(table.begin() + 5 * t.size(), table.begin() + 6 * t.size());
    std::vector<uint8_t> got(tail.begin(), tail.begin() + t.size());
    ExpectSameRow(t, want, got, 5);
    (void)kVarB;
}

TEST(RecordCodec, RowsWithOwnedValuesRoundTripAndRefuseOverflow) {
    TableLayout t(AllTypes());
    RowMaker maker(t);
    std::vector<uint8_t> rows;
    std::vector<uint8_t> prev;
    for (int r = 0; r < 12; ++r) {
        prev = maker.Next(prev);
        prev.resize(static_cast<size_t>(t.size()));
        rows.insert(rows.end(), prev.begin(), prev.end());
    }
    std::vector<uint8_t> out(tables::RecordEncodeBound(t.des(), 0) * 12 + 12 * 200);
    int n =
        tables::CompressRowsByInc(t.des(), out.data(), rows.data(), 12, nullptr, tables::kCodecExactPrices);
    std::vector<uint8_t> back(rows.size());
    int count = 0;
    ASSERT_EQ(tables::DeCompressRowsByInc(t.des(), back.data(), &count, 12, out.data(),
                                          static_cast<size_t>(n), nullptr, tables::kCodecExactPrices),
              n);
    ASSERT_EQ(count, 12);
    for (int r = 0; r < 12; ++r) {
        std::vector<uint8_t> want(rows.begin() + r * t.size(), rows.begin() + (r + 1) * t.size());
        std::vector<uint8_t> got(back.begin() + r * t.size(), back.begin() + (r + 1) * t.size());
        ExpectSameRow(t, want, got, r);
    }
    tables::ReleaseOnlyVFieldsRecords(back.data(), 12, t.des());
    // More rows than the target holds: a failure, nothing left allocated.
    std::vector<uint8_t> small(rows.size());
    EXPECT_EQ(tables::DeCompressRowsByInc(t.des(), small.data(), &count, 11, out.data(),
                                          static_cast<size_t>(n), nullptr, tables::kCodecExactPrices),
              tables::kCodecFailed);
}

TEST(ColumnCodec, EveryCarriedTypeRoundTrips) {
    TableLayout t(AllTypes());
    RowMaker maker(t);
    const int rows = 50;
    std::vector<uint8_t> table, prev;
    for (int r = 0; r < rows; ++r) {
        prev = maker.Next(prev);
        prev.resize(static_cast<size_t>(t.size()));
        table.insert(table.end(), prev.begin(), prev.end());
    }
    for (int i = 0; i < t.des()->field_num; ++i) {
        const tables::TableFieldBaseInfo& f = t.field(i);
        if (tables::IsVarFieldType(f.type)) continue;
        std::vector<uint8_t> out(static_cast<size_t>(rows) * 64 + 64);
        int n = tables::CompressColumnByInc(table.data(), rows, out.data(), t.size(), f, nullptr, nullptr);
        std::vector<uint8_t> back(table.size(), 0xEE);
        ASSERT_EQ(tables::DeCompressColumnByInc(back.data(), rows, out.data(), out.data() + n, t.size(), f),
                  n)
            << i;
        int code = tables::FieldTypeCode(f.type);
        for (int r = 0; r < rows && code != 0 && code != 97; ++r) {
            size_t at = static_cast<size_t>(r) * t.size() + f.offset;
            EXPECT_EQ(Hex(&table[at], f.width), Hex(&back[at], f.width)) << "field " << i << " row " << r;
            if (f.has_flag) {
                EXPECT_EQ(table[r * t.size() + f.flag_offset], back[r * t.size() + f.flag_offset]);
            }
        }
        for (int cut = 0; cut < n; cut += 7)
            EXPECT_EQ(
                tables::DeCompressColumnByInc(back.data(), rows, out.data(), out.data() + cut, t.size(), f),
                tables::kCodecFailed);
    }
}

TEST(ValueSeries, TimeStepsAndArraysRoundTrip) {
    struct Case {
        const char* name;
        int type;
        std::vector<int64_t> values;
        bool fell_back;  // a time series that needed the array form says so in its option byte
    } cases[] = {
        {"regular minutes", 4, {}, false},
        {"irregular minutes", 4, {}, true},
        {"prices", 18, {100, 100, 250, -7, 1000000007, 1000000008}, false},
        {"dates", 1, {20240101, 20240102, 20240105, 20240106, 20240106}, false},
    };
    for (int m = 0; m < 240; ++m) cases[0].values.push_back((uint64_t{3} << 48) | (570 + m) * kMinute);
    std::mt19937 rng(7);
    for (int m = 0; m < 600; ++m) cases[1].values.push_back((m * 7 + rng() % 5) * kMinute);
    for (const Case& c : cases) {
        uint32_t width = c.type == 1 ? 4 : 8;
        std::vector<uint8_t> raw(c.values.size() * width);
        for (size_t j = 0; j < c.values.size(); ++j)
            tables::StoreFieldBits(&raw[j * width], c.values[j], width);
        uint32_t count = static_cast<uint32_t>(c.values.size());
        std::vector<uint8_t> out(tables::ValueSeriesEncodeBound(count, width, c.type));
        int n = tables::CompressValueSeries(raw.data(), count, width, c.type, 20240105, 9,
                                            tables::kSeriesExtra2, out.data());
        tables::ValueSeries s;
        ASSERT_EQ(tables::DeCompressValueSeries(out.data(), out.data() + n, -99, &s), n) << c.name;
        EXPECT_EQ(s.count, count);
        EXPECT_EQ(s.extra1, 20240105u);
        EXPECT_EQ(s.extra2, 9u);
        EXPECT_EQ((s.option & tables::kSeriesArrayForm) != 0, c.fell_back) << c.name;
        EXPECT_EQ(memcmp(s.values, raw.data(), raw.size()), 0) << c.name;
        free(s.values);
    }
}

TEST(ValueSeries, ARunPastTheCountFailsTheWholeSeries) {
    uint8_t in[32];
    int p = zsql::EncodeUIntVar(in, 3);   // 3 values
    p += zsql::EncodeUIntVar(in + p, 8);  // of 8 bytes
    p += zsql::EncodeIntVar(in + p, 4);   // minutes
    p += zsql::EncodeUIntVar(in + p, 0);
    in[p++] = 0;  // time-step form
    int form = p;
    p += 3;
    p += zsql::EncodeInt64Var(in + p, 0);
    p += zsql::EncodeInt64Var(in + p, 1);
    p += zsql::EncodeUIntVar(in + p, 3);  // 1 + 3 values
    in[form] = static_cast<uint8_t>(p - form);
    in[form + 1] = 0;
    in[form + 2] = 1;
    tables::ValueSeries s;
    EXPECT_EQ(tables::DeCompressValueSeries(in, in + p, -99, &s), -99);
    EXPECT_EQ(s.values, nullptr);
}

TEST(PlainForm, EveryCarriedTypeRoundTrips) {
    // Padding of a type nothing carries makes the record big enough for a 2-byte prefix.
    auto specs = AllTypes();
    specs.push_back({0, 80});
    TableLayout t(specs);
    RowMaker maker(t);
    std::vector<uint8_t> rec;
    for (int r = 0; r < 30; ++r) {
        rec = maker.Next(rec);
        rec.resize(static_cast<size_t>(t.size()));
        std::vector<uint8_t> out(tables::RecordEncodeBound(t.des(), 0) + 256);
        int n = tables::EncodeRecord2Net(t.des(), rec.data(), out.data(), 0);
        ASSERT_GT(n, 0);
        ASSERT_GE(t.size(), 256);
        EXPECT_EQ(out[0] | out[1] << 8, n);
        auto back = t.Record();
        ASSERT_EQ(tables::DecodeRecord2Net(t.des(), back.data(), out.data(), out.data() + n, 0), n);
        // The plain form carries flags raw and values as they are, empty-marked or not.
        auto want = rec;
        for (int i = 0; i < t.des()->field_num; ++i)
            if (t.field(i).has_flag) t.Flag(want, i) &= 0xF0;
        auto got = back;
        for (int i = 0; i < t.des()->field_num; ++i)
            if (t.field(i).has_flag) t.Flag(got, i) &= 0xF0;
        ExpectSameRow(t, want, got, r, false);  // the plain form carries no thumbnails
        tables::ReleaseOnlyVFieldsRecords(back.data(), 1, t.des());
        for (int cut = 2; cut < n; cut += 5) {
            auto scratch = t.Record();
            EXPECT_EQ(tables::DecodeRecord2Net(t.des(), scratch.data(), out.data(), out.data() + cut, 0),
                      tables::kCodecFailed);
        }
    }
}

TEST(PlainForm, ARecordThatOutgrowsItsPrefixIsRefused) {
    // 60 dates make a 240-byte record (1-byte prefix) that takes 301 bytes on the wire.
    TableLayout t(std::vector<FieldSpec>(60, FieldSpec{tables::kFieldDate, 4}));
    auto rec = t.Record();
    for (int i = 0; i < 60; ++i) t.Set<int32_t>(rec, i, -2000000000);
    std::vector<uint8_t> out(600);
    EXPECT_EQ(tables::EncodeRecord2Net(t.des(), rec.data(), out.data(), 0), tables::kCodecFailed);
}

TEST(Lz4Wrapper, RoundTripAndRefusals) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "bid ask " + std::to_string(i % 37);
    uint32_t size = 0;
    uint8_t* block = tables::CompressDataLz4(reinterpret_cast<const uint8_t*>(text.data()),
                                     static_cast<uint32_t>(text.size()), &size);
    ASSERT_NE(block, nullptr);
    ASSERT_LT(size, text.size());
    int32_t prefix;
    memcpy(&prefix, block, 4);
    EXPECT_EQ(prefix, static_cast<int32_t>(text.size()));

    uint32_t back_size = 0;
    uint8_t* back = tables::DecompressDataLz4(block, size, &back_size);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), back_size), text);
    EXPECT_EQ(back[back_size], 0);
    free(back);

    struct Bad {
        const char* what;
        int32_t prefix;
        uint32_t size;
    } bad[] = {
        {"prefix larger than inflated", prefix + 1, size},
        {"prefix smaller than inflated", prefix - 1, size},
        {"implausible prefix", 0x7FFFFFF0, size},
        {"negative prefix", -5, size},
        {"cut block", prefix, size - 3},
        {"no block", prefix, 4},
    };
    for (const Bad& b : bad) {
        std::vector<uint8_t> copy(block, block + size);
        memcpy(copy.data(), &b.prefix, 4);
        back_size = 77;
        EXPECT_EQ(tables::DecompressDataLz4(copy.data(), b.size, &back_size), nullptr) << b.what;
        EXPECT_EQ(back_size, 0u) << b.what;
    }
    free(block);

    uint8_t* empty = tables::CompressDataLz4(nullptr, 0, &size);
    uint8_t* none = tables::DecompressDataLz4(empty, size, &back_size);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(back_size, 0u);
    free(none);
    free(empty);
}

// A prefix put in front of a packed block inflates to the prefix and the block's bytes, whatever the
// length of either (literal lengths of 15 and 15 + 255 take extra bytes).
TEST(Lz4Wrapper, APrefixJoinsAPackedBlockWithoutPackingAgain) {
    std::string repeating;
    for (int i = 0; i < 400; ++i) repeating += "bid ask " + std::to_string(i % 7);
    std::string random;
    std::mt19937 gen(7);
    for (int i = 0; i < 3000; ++i) random += static_cast<char>(gen());
    for (const std::string& body : {repeating, random, std::string("x"), std::string()}) {
        uint32_t size = 0;
        uint8_t* block = tables::CompressDataLz4(reinterpret_cast<const uint8_t*>(body.data()),
                                         static_cast<uint32_t>(body.size()), &size);
        ASSERT_NE(block, nullptr);
        for (size_t n : {0, 1, 5, 14, 15, 16, 269, 270, 600}) {
            std::string prefix(n, '\0');
            for (size_t i = 0; i < n; ++i) prefix[i] = static_cast<char>('a' + i % 26);
            std::vector<uint8_t> joined = {0xEE};  // appended behind what is there
            ASSERT_TRUE(tables::PrependLz4Literals(reinterpret_cast<const uint8_t*>(prefix.data()), n, block,
                                                   size, &joined));
            uint32_t back_size = 0;
            uint8_t* back = tables::DecompressDataLz4(joined.data() + 1,
                                                      static_cast<uint32_t>(joined.size() - 1), &back_size);
            ASSERT_NE(back, nullptr) << body.size() << " " << n;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(back), back_size), prefix + body) << n;
            free(back);
        }
        std::vector<uint8_t> untouched;
        EXPECT_FALSE(tables::PrependLz4Literals(nullptr, 0, block, 4, &untouched));
        EXPECT_TRUE(untouched.empty());
        free(block);
    }
}

}  // namespace
