// The upload engine: field binding rules, the bytes of each operation and of a commit, and rows that
// decode back to what was packed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tables/CBoundImp.h"
#include "tables/CTableInstanceRemoteImp.h"
#include "tables/TableCodec.h"
#include "zsql/codec.h"

namespace {

// The copy stops one byte short in a struct that starts zeroed, so a long name is still
// terminated. The offset stays 0, because a bound packs its fields at offsets of its own.
tables::TableFieldBaseInfo Field(const char* name, int32_t type, int32_t width) {
    tables::TableFieldBaseInfo f{};
    strncpy(f.name, name, sizeof(f.name) - 1);
    f.type = type;
    f.width = width;
    return f;
}

// The caller's row: name, price (x 10^8), quantity.
struct Row {
    // Offsets are 0, 32, 40 and 44, and with int64_t aligned to 8 sizeof(Row) is 48. They locate
    // values in the caller's row, not in the packed record.
    char name[32];
    int64_t price;
    int32_t qty;
    uint8_t flag;
};

const std::vector<tables::TableFieldBaseInfo> kFields = {Field("FileName", 0x10000 | tables::kFieldText, 32),
                                                 Field("Price", tables::kFieldPrice, 8),
                                                 Field("Qty", tables::kFieldInt32, 4)};

struct EngineFree {
    void operator()(tables::CTableInstanceRemote* e) const { tables::ReleaseTableInstanceRemote(e); }
};
using EnginePtr = std::unique_ptr<tables::CTableInstanceRemote, EngineFree>;

EnginePtr NewEngine(const char* hierarchy = "userdb.user/drawing", const char* fixed = "'1001'") {
    return EnginePtr(tables::CreateTableInstanceRemote(hierarchy, fixed, kFields.data(),
                                                       static_cast<int32_t>(kFields.size())));
}

// Returns the list index from AddBound. Names match regardless of case, and width 0 for qty takes
// the table's width, 4, so the packed record is 32 + 8 + 4 = 44 bytes.
int32_t BindAll(tables::CTableInstanceRemote* e) {
    tables::CBound* b = e->CreateBound(sizeof(Row));
    EXPECT_TRUE(b->AddField("filename", tables::kFieldText, offsetof(Row, name), 32));
    EXPECT_TRUE(b->AddField("PRICE", tables::kFieldPrice, offsetof(Row, price), 8));
    EXPECT_TRUE(b->AddField("qty", tables::kFieldInt32, offsetof(Row, qty), 0));
    return e->AddBound(b);
}

// The buffer from the engine belongs to the caller, so it is freed here once its n bytes are
// copied. A commit also uses up the pending operations, so a second call does not repeat them.
std::vector<uint8_t> Commit(tables::CTableInstanceRemote* e) {
    int32_t n = 0;
    uint8_t* bytes = e->Commit(&n);
    std::vector<uint8_t> out(bytes, bytes + n);
    free(bytes);
    return out;
}

Row MakeRow(const char* name, int64_t price, int32_t qty) {
    Row r{};
    strncpy(r.name, name, sizeof(r.name) - 1);
    r.price = price;
    r.qty = qty;
    return r;
}

}  // namespace

TEST(UploadEngine, FieldBindingRules) {
    auto e = NewEngine();
    auto* b = static_cast<tables::CBoundImp*>(e->CreateBound(sizeof(Row)));
    // This bound is never passed to AddBound, so the test deletes it itself.
    std::unique_ptr<tables::CBound> owner(b);
    // The cases run in order on one bound: the fifth binds Qty, which is why the sixth is refused.
    // In the fourth, 46 + 4 = 50 runs past the 48-byte row.
    struct Case {
        const char* name;
        int32_t type, offset, width;
        bool ok;
    } cases[] = {
        {"nosuch", tables::kFieldInt32, 0, 4, false},                         // not a table field
        {"Qty", tables::kFieldInt64, offsetof(Row, qty), 4, false},           // another type code
        {"Qty", tables::kFieldInt32, offsetof(Row, qty), 8, false},           // wider than the table field
        {"Qty", tables::kFieldInt32, sizeof(Row) - 2, 4, false},              // past the caller's row
        {"Qty", 0x20000 | tables::kFieldInt32, offsetof(Row, qty), 0, true},  // role bits do not matter
        {"QTY", tables::kFieldInt32, offsetof(Row, qty), 4, false},           // bound already
        {"FileName", tables::kFieldText, 0, 32, true},
    };
    for (const Case& c : cases) EXPECT_EQ(b->AddField(c.name, c.type, c.offset, c.width), c.ok) << c.name;
    // Fields are packed in binding order: Qty takes bytes 0 to 3, FileName becomes index 1 at
    // offset 4, and the record is 4 + 32 = 36 bytes. Refused fields take no space.
    EXPECT_EQ(b->Count(), 2);
    EXPECT_EQ(b->KeyIndex(), 1);
    EXPECT_EQ(b->Fields()[1].offset, 4);
    EXPECT_EQ(b->RecordSize(), 36);
    // Flags: only inside the row and only for bound fields; the flag area follows the fields.
    EXPECT_FALSE(b->AddFlagField("Qty", sizeof(Row)));
    EXPECT_FALSE(b->AddFlagField("Price", offsetof(Row, flag)));
    EXPECT_TRUE(b->AddFlagField("Qty", offsetof(Row, flag)));
    EXPECT_EQ(b->Fields()[0].flag_offset, 36u);
    EXPECT_EQ(b->RecordSize(), 37);
    // Variable-length values are checked against the row like fixed ones.
    std::vector<tables::TableFieldBaseInfo> withNote = kFields;
    withNote.push_back(Field("Note", tables::kFieldVarText, 16));
    tables::CBoundImp v(withNote.data(), static_cast<int32_t>(withNote.size()), 24);
    // The last argument is an offset too: 24 is already the end of the row and 22 leaves only two
    // bytes, so both calls are refused.
    EXPECT_FALSE(v.AddVarField("Note", tables::kFieldVarText, 16, 24));
    EXPECT_FALSE(v.AddVarField("Note", tables::kFieldVarText, 0, 22));
    EXPECT_TRUE(v.AddVarField("Note", tables::kFieldVarText, 8, 16));
    EXPECT_TRUE(v.HasVFields());
}

// The three commits depend on each other: the first sends name and fields, the second relies on
// the row remembered from the first, and the third finds nothing pending.
TEST(UploadEngine, FirstCommitCarriesNameFieldsAndOperationThenOnlyOperations) {
    auto e = NewEngine();
    EXPECT_STREQ(e->GetTableName(), "userdb.user");
    ASSERT_EQ(BindAll(e.get()), 0);
    Row r = MakeRow("a.chart", 1234567891, 7);
    ASSERT_TRUE(e->UpdateRows(0, &r, 1));
    std::vector<uint8_t> bytes = Commit(e.get());
    ASSERT_GT(bytes.size(), 3u);
    // The first byte tells which blocks follow, in this order: 0x80 name, 0x40 fields, 0x20
    // operations. Each block starts with its length.
    EXPECT_EQ(bytes[0], 0xE0);
    const uint8_t* p = bytes.data() + 1;
    const uint8_t* end = bytes.data() + bytes.size();
    int32_t n = 0;
    p += zsql::DecodeIntVar(p, end, &n);
    // Name block: database, table, one level with its key value.
    const uint8_t name[] = {6, 'u', 's', 'e', 'r', 'd', 'b', 4,   'u', 's', 'e', 'r', 1,
                            7, 'd', 'r', 'a', 'w', 'i', 'n', 'g', 4,   '1', '0', '0', '1'};
    ASSERT_EQ(n, static_cast<int32_t>(sizeof(name)));
    EXPECT_EQ(0, memcmp(p, name, sizeof(name)));
    p += n;
    p += zsql::DecodeIntVar(p, end, &n);
    // Field block: list 0, record 44, 3 fields, no flags, no variable values; the first entry's head
    // marks type and width.
    std::vector<uint8_t> fieldHead(16);
    size_t k = 0;
    for (int32_t v : {0, 44, 3, 0}) k += static_cast<size_t>(zsql::EncodeIntVar(fieldHead.data() + k, v));
    fieldHead.resize(k);
    const uint8_t entry[] = {0, 0xA0, 8, 'F', 'i', 'l', 'e', 'N', 'a', 'm', 'e'};
    fieldHead.insert(fieldHead.end(), entry, entry + sizeof(entry));
    EXPECT_EQ(0, memcmp(p, fieldHead.data(), fieldHead.size()));
    p += n;
    uint32_t ops = 0;
    p += zsql::DecodeUIntVar(p, end, &ops);
    // The operations come last, so their length must reach exactly to the end of the commit.
    ASSERT_EQ(p + ops, end);
    // Operation 1 is an update, followed by list 0 and a count of one row; the length of the
    // packed rows and the rows themselves come next.
    EXPECT_EQ(p[0], 0x01);
    EXPECT_EQ(p[1], 0x00);
    EXPECT_EQ(p[2], 0x01);

    // The row decodes back, price exact.
    uint32_t len = 0;
    const uint8_t* q = p + 3 + zsql::DecodeUIntVar(p + 3, end, &len);
    auto* b = static_cast<tables::CBoundImp*>(e->GetBound(0));
    // Decoding with the bound's own description keeps the layout equal to the packed one, with the
    // price at 32, right after the name.
    tables::RecordDesInfo des = b->Description();
    std::vector<uint8_t> back(44);
    int rows = 0;
    ASSERT_EQ(
        tables::DeCompressRowsByInc(&des, back.data(), &rows, 1, q, len, nullptr, tables::kCodecExactPrices),
        static_cast<int>(len));
    EXPECT_STREQ(reinterpret_cast<char*>(back.data()), "a.chart");
    int64_t price = 0;
    memcpy(&price, back.data() + 32, 8);
    EXPECT_EQ(price, 1234567891);

    // Same row again: only operations, and the row is an all-zero change bitmap.
    ASSERT_TRUE(e->UpdateRows(0, &r, 1));
    bytes = Commit(e.get());
    // Five bytes follow the marker and length: update, list 0, one row, one byte of row data, and
    // the bitmap with no field marked as changed.
    const std::vector<uint8_t> again = {0x20, 5, 0x01, 0x00, 0x01, 1, 0x00};
    EXPECT_EQ(bytes, again);
    // With nothing pending, a commit is a lone zero marker without a length.
    EXPECT_EQ(Commit(e.get()), std::vector<uint8_t>{0x00});
}

TEST(UploadEngine, OperationBytes) {
    auto e = NewEngine();
    ASSERT_EQ(BindAll(e.get()), 0);
    // Sends the name and field blocks now, so that the commits below start with 0x20 and hold just
    // operations.
    Commit(e.get());
    const int32_t moved[] = {5, 7};
    // After the count of 2, rows are written as differences: 5 - 0 = 5, 7 - 5 = 2, then the target
    // 3 - 7 = -4, stored as 0x24 with 0x20 as the sign bit.
    ASSERT_TRUE(e->MoveRows(moved, 2, 3));
    EXPECT_EQ(Commit(e.get()), (std::vector<uint8_t>{0x20, 6, 0x06, 0x03, 0x02, 0x05, 0x02, 0x24}));
    // The last row carries over to the next move.
    const int32_t one[] = {4};
    // The running row is now 3, the previous target, so row 4 is written as 1 and target 4 as 0.
    ASSERT_TRUE(e->MoveRows(one, 1, 4));
    EXPECT_EQ(Commit(e.get()), (std::vector<uint8_t>{0x20, 5, 0x06, 0x03, 0x01, 0x01, 0x00}));
    ASSERT_TRUE(e->ClearRows());
    EXPECT_EQ(Commit(e.get()), (std::vector<uint8_t>{0x20, 1, 0x07}));

    Row r = MakeRow("x", 1, 1);
    struct Case {
        // Lambdas without captures convert to a plain function pointer, so one loop can drive all
        // five calls. AppendRows and ReflashRows share operation code 2.
        bool (*write)(tables::CTableInstanceRemote*, const Row*);
        uint8_t op;
    } cases[] = {
        {[](tables::CTableInstanceRemote* t, const Row* row) { return t->UpdateRows(0, row, 1); }, 1},
        {[](tables::CTableInstanceRemote* t, const Row* row) { return t->AppendRows(0, row, 1); }, 2},
        {[](tables::CTableInstanceRemote* t, const Row* row) { return t->ReflashRows(0, row, 1); }, 2},
        {[](tables::CTableInstanceRemote* t, const Row* row) { return t->DeleteRows(0, row, 1); }, 4},
        {[](tables::CTableInstanceRemote* t, const Row* row) { return t->InsertRows(0, row, 1, -2); }, 8},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.write(e.get(), &r));
        std::vector<uint8_t> bytes = Commit(e.get());
        // Keeps the index below in range. The code sits at byte 2, after the marker and a one-byte
        // length.
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(bytes[2], c.op);
        if (c.op == 8) {
            EXPECT_EQ(bytes.back(), 0x22);  // position -2
        }
    }
    // Nothing is written without a usable list or rows.
    EXPECT_FALSE(e->UpdateRows(1, &r, 1));
    EXPECT_FALSE(e->UpdateRows(0, &r, 0));
    EXPECT_FALSE(e->AppendRows(0, nullptr, 1));
    // A bound without fields is still accepted and gets index 1, but rows cannot be written
    // through it.
    EXPECT_EQ(e->AddBound(e->CreateBound(sizeof(Row))), 1);
    EXPECT_FALSE(e->UpdateRows(1, &r, 1));  // no bound fields
    EXPECT_EQ(Commit(e.get())[0], 0x40);    // only the new list's field block
}

TEST(UploadEngine, WithoutMatchingKeysTheEngineHasNoName) {
    // Levels after a slash and fixed values must be equal in number: here one against none, none
    // against one, and two against one. The last case is not a usable hierarchy at all.
    for (auto [h, f] : {std::pair{"userdb.user/drawing", ""}, std::pair{"userdb.user", "'1'"},
                        std::pair{"userdb.user/a/b", "'1'"}, std::pair{"((", ""}}) {
        auto e = NewEngine(h, f);
        EXPECT_STREQ(e->GetTableName(), "") << h;
        EXPECT_EQ(Commit(e.get())[0], 0x00) << h;
    }
    // No levels and no values also match, so this engine keeps its name.
    auto e = NewEngine("userdb.user", "");
    EXPECT_STREQ(e->GetTableName(), "userdb.user");
    // Indexes run from 0 to kMaxBounds - 1, and one more bound is turned down with -1.
    for (int i = 0; i < tables::CTableInstanceRemoteImp::kMaxBounds; ++i)
        EXPECT_EQ(e->AddBound(e->CreateBound(4)), i);
    EXPECT_EQ(e->AddBound(e->CreateBound(4)), -1);
}
