/*
 * Pins down what fields and cell values keep and lose when they are copied, archived, compared or
 * turned into text. A typical test fills an object, runs one operation and checks both the
 * attributes that must survive and those that must fall back to their defaults. Copying and
 * archiving keep different sets: a field's copy still sees the metadata level, while its archive
 * loses it. Round trips share one helper that archives, reads back and casts to the type that went
 * in.
 */
#include "data/ZEDataValue.h"
#include "data/ZEField.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;

// The result is null when nothing could be read back or when another class came back, so the
// callers test it before using it.
template <class T>
std::shared_ptr<T> roundTrip(const std::shared_ptr<T>& object) {
    return std::dynamic_pointer_cast<T>(data::ZEUnarchiveObject(data::ZEArchiveObject(object)));
}

TEST(FieldTest, CopySharesMetadataAndDropsCaption) {
    auto field = std::make_shared<data::ZEField>("price");
    field->caption = "最新价";
    field->metaData = std::make_shared<data::ZEFieldMetaData>();
    auto copy = field->copy();
    EXPECT_EQ(copy->name, "price");
    EXPECT_FALSE(copy->caption);
    // Written through the copy and read through the original, which shows that both hold the same
    // metadata object.
    copy->metaData->level = 3;
    EXPECT_EQ(field->metaData->level, 3);
    EXPECT_FALSE(std::make_shared<data::ZEField>("x")->metaData);
}

TEST(FieldTest, ArchiveKeepsNameTypeAndFlagOnly) {
    auto field = std::make_shared<data::ZEField>("vol");
    field->caption = "成交量";
    field->metaData = std::make_shared<data::ZEFieldMetaData>();
    // Bit 16 is set on top of 39, giving 65575, so a type cut to 16 bits on the way would come
    // back as 39 and fail.
    field->metaData->type = 39 | (1 << 16);
    field->metaData->dataFlag = 5;
    field->metaData->level = 2;
    field->metaData->path = "a/vol";
    auto back = roundTrip(field);
    ASSERT_TRUE(back && back->metaData);
    EXPECT_EQ(back->name, "vol");
    EXPECT_FALSE(back->caption);
    EXPECT_EQ(back->metaData->type, 39 | (1 << 16));
    EXPECT_EQ(back->metaData->dataFlag, 5);
    EXPECT_EQ(back->metaData->level, 0);
    EXPECT_FALSE(back->metaData->path);
    // Copying the metadata itself makes a separate object without the path, unlike copying the
    // field, which shares it.
    auto metaCopy = field->metaData->copy();
    EXPECT_EQ(metaCopy->type, field->metaData->type);
    EXPECT_FALSE(metaCopy->path);
}

TEST(CellValueTest, TextHelpers) {
    auto noText = std::make_shared<data::ZEFormatValue>();
    auto value = std::make_shared<data::ZEDataValue>("1.00万");
    value->orginText = "10000";
    // The two texts differ only for the value that carries an orginText: "1.00万" is shown and
    // "10000" is the origin. A missing value, the empty placeholder and a value without text give
    // an empty string for both.
    const struct {
        Value cell;
        Value text;
        Value orgin;
    } cases[] = {
        {Value(), Value(""), Value("")},
        {Value(data::ZEEmptyPlaceholder::shared()), Value(""), Value("")},
        {Value(noText), Value(""), Value("")},
        {Value(12.5), Value("12.5"), Value("12.5")},
        {Value(int64_t{7}), Value("7"), Value("7")},
        {Value(value), Value("1.00万"), Value("10000")},
        {Value("abc"), Value("abc"), Value("abc")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(data::ZEDataValue::stringWithCellData(c.cell), c.text) << c.cell.description();
        EXPECT_EQ(data::ZEDataValue::orginStringWithCellData(c.cell), c.orgin) << c.cell.description();
    }
}

TEST(CellValueTest, EqualityAndHash) {
    data::ZEFormatValue a("1"), b("1");
    // Different flags do not make the two unequal, but a different class does, even with the same
    // text.
    a.dataFlag = 1;
    b.dataFlag = 2;
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_FALSE(a.isEqual(data::ZEDataValue("1")));
    // A missing text is not equal to "1", though two missing texts are equal to each other.
    EXPECT_FALSE(data::ZEDataValue("1").isEqual(data::ZEDataValue()));
    EXPECT_TRUE(data::ZEDataValue().isEqual(data::ZEDataValue()));

    data::ZERowMetaData r1, r2;
    r1.level = r2.level = 2;
    r1.fullPath = r2.fullPath = "/a/b";
    EXPECT_TRUE(r1.isEqual(r2));
    // Equal objects must have equal hashes, or lookups in hashed containers would miss them.
    EXPECT_EQ(r1.hash(), r2.hash());
    r2.path = "b";
    EXPECT_FALSE(r1.isEqual(r2));
}

TEST(CellValueTest, CopiesTakeOverTheirListedAttributes) {
    data::ZEDataValue plain("t");
    plain.orginText = "o";
    EXPECT_FALSE(plain.copy()->orginText);

    data::ZEFormatValue f("t");
    f.type = 18, f.fieldFlag = 3, f.dataFlag = 4, f.timerChangeCounter = 9, f.rowLineFlag = 15;
    f.dataInvalid = "--", f.color = "red";
    // The cast fails if copy() made a plain base value, so it also checks the class of the copy.
    auto fc = std::dynamic_pointer_cast<data::ZEFormatValue>(f.copy());
    ASSERT_TRUE(fc);
    EXPECT_EQ(fc->text, "t");
    EXPECT_EQ(fc->timerChangeCounter, 9);
    EXPECT_EQ(fc->rowLineFlag, 15);
    EXPECT_FALSE(fc->dataInvalid || fc->color);

    data::ZEThumbnailInfo t;
    t.data = {1, 2, 3, 4, 5, 6, 7, 8}, t.graphicType = 2, t.records = 1;
    auto tc = std::dynamic_pointer_cast<data::ZEThumbnailInfo>(t.copy());
    // The bytes come along, while the graphic type falls back to 0.
    EXPECT_EQ(tc->data, t.data);
    EXPECT_EQ(tc->graphicType, 0);

    data::ZEStyleValue s;
    s.value = 2, s.formated = true, s.dataFlag = 1, s.style = "x";
    auto sc = std::dynamic_pointer_cast<data::ZEStyleValue>(s.copy());
    // Only value and style are taken over here; the formated mark and the data flag start afresh.
    EXPECT_EQ(sc->value, 2);
    EXPECT_EQ(sc->style, "x");
    EXPECT_FALSE(sc->formated);
    EXPECT_EQ(sc->dataFlag, 0);
}

TEST(CellValueTest, ArchivesRoundTrip) {
    auto f = std::make_shared<data::ZEFormatValue>("3.18亿");
    f->orginText = "318000000";
    f->image = Value("img");
    // A negative counter checks that the sign survives the archive.
    f->timerChangeCounter = -3, f->rowLineFlag = 15, f->type = 18, f->dataFlag = 6, f->fieldFlag = 7;
    f->dataInvalid = "--", f->color = "red";
    auto fb = roundTrip(f);
    ASSERT_TRUE(fb);
    EXPECT_EQ(fb->text, "3.18亿");
    EXPECT_EQ(fb->image, Value("img"));
    EXPECT_EQ(fb->timerChangeCounter, -3);
    EXPECT_EQ(fb->rowLineFlag, 15);
    EXPECT_EQ(fb->type, 18);
    EXPECT_EQ(fb->dataFlag, 6);
    EXPECT_EQ(fb->fieldFlag, 7);
    // These three are not archived, so a value read back has lost its origin text, its invalid
    // text and its colour.
    EXPECT_FALSE(fb->orginText || fb->dataInvalid || fb->color);

    auto r = std::make_shared<data::ZERowMetaData>();
    r->lineFlag = 1, r->level = 2, r->expand = 1, r->subitemCount = 4, r->fullPath = "/a", r->path = "a";
    auto rb = roundTrip(r);
    ASSERT_TRUE(rb);
    EXPECT_TRUE(rb->isEqual(*r));

    auto s = std::make_shared<data::ZEStyleValue>();
    s->value = 1.5, s->data = {9}, s->style = "red";
    auto sb = roundTrip(s);
    ASSERT_TRUE(sb);
    EXPECT_EQ(sb->value, 1.5);
    EXPECT_EQ(sb->data, s->data);
    EXPECT_EQ(sb->style, "red");

    auto p = std::make_shared<data::ZEPairValue>("code", Value(int64_t{1}));
    auto pb = roundTrip(p);
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->data, "code");
    // The number comes back as a number, not as its text.
    EXPECT_EQ(pb->value, Value(int64_t{1}));
    // An unknown class name gives null instead of an object.
    EXPECT_FALSE(data::ZEUnarchiveObject(Value(platform::Dictionary{{"$class", Value("NoSuchClass")}})));
}

TEST(CellValueTest, ValueWithTypeSetsPropertiesByName) {
    // The type name picks the class, and each dictionary entry then sets the property of that
    // name. The text "3.5" is converted to a number for value, while text keeps its trailing zero
    // as "3.50".
    auto v = data::ZEDataValue::valueWithType(
        "style", platform::Dictionary{{"value", Value("3.5")}, {"style", Value("up")}, {"text", Value("3.50")}});
    auto s = std::dynamic_pointer_cast<data::ZEStyleValue>(v);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->value, 3.5);
    EXPECT_EQ(s->style, "up");
    EXPECT_EQ(s->text, "3.50");
    EXPECT_FALSE(data::ZEDataValue::valueWithType("nosuch", {}));
}

TEST(CellValueTest, NodeInfoFromTreeCell) {
    // The first argument becomes the parent path; the full path, text and level come from the tree
    // cell.
    data::ZENodeInfo n("/a", data::ZETreeCellInfo{"/a/b", "b", 2});
    EXPECT_EQ(n.fullPath, "/a/b");
    EXPECT_EQ(n.parentPath, "/a");
    EXPECT_EQ(n.text, "b");
    EXPECT_EQ(n.level, 2);
}

}  // namespace
