/*
 * Exercises a message body as a byte stream with one position shared by typed reads, typed writes
 * and bulk access. A write goes in at the position and ends the body where it stops, so a test
 * that reads its data back first calls seekBody(false) to return to the start. A read that finds
 * too few bytes sets a failure state that blocks later reads until the next seek. The last tests
 * cover how the buffer grows and what remains when it cannot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "NetTestUtil.h"
#include "tests/kit/LogCapture.h"
#include "net/CMSMessageP81.h"
#include "net/NetAlloc.h"
#include "net/StringUtil.h"

using namespace HalvexBase;
using nettest::BodyHex;

namespace {

}  // namespace

TEST(BodyStreamTest, TypedValuesAreBigEndian) {
    const struct {
        void (*write)(CMSMessage&);
        const char* bytes;
    } cases[] = {
        {[](CMSMessage& m) { m.writeUInt16(0x1234); }, "12 34 "},
        {[](CMSMessage& m) { m.writeInt16(-2); }, "FF FE "},
        {[](CMSMessage& m) { m.writeUInt32(0xA1B2C3D4); }, "A1 B2 C3 D4 "},
        {[](CMSMessage& m) { m.writeInt8(-1); }, "FF "},
        {[](CMSMessage& m) { m.writeInt64((1ll << 32) | 2); }, "00 00 00 01 00 00 00 02 "},
        {[](CMSMessage& m) { m.writeFloat(1.0f); }, "3F 80 00 00 "},
        {[](CMSMessage& m) { m.writeDouble(-2.0); }, "C0 00 00 00 00 00 00 00 "},
        {[](CMSMessage& m) { m.writeBool(true); }, "01 "},
        {[](CMSMessage& m) { m.writeString(""); }, "00 00 "},
        {[](CMSMessage& m) { m.writeCString("ab"); }, "00 02 61 62 "},
    };
    // A new message for each case puts the write at position zero, so the body holds the bytes of
    // that write alone. For "ab" these are the two-byte length 00 02 and then 61 62, with no
    // terminator.
    for (const auto& c : cases) {
        CMSMessageP81 m;
        c.write(m);
        EXPECT_EQ(BodyHex(m), c.bytes);
        // The frame length follows every write.
        EXPECT_EQ(m.getTotalLen(), 56u + m.getBodyLen());
    }
}

TEST(BodyStreamTest, RoundTrip) {
    CMSMessageP81 m;
    m.writeInt16(-300)
        .writeUInt16(65000)
        .writeInt32(-7)
        .writeUInt32(4000000000u)
        .writeInt8(-8)
        .writeUInt8(200);
    m.writeFloat(3.5f).writeInt64(-1234567890123ll).writeUInt64(0xFEDCBA9876543210ull).writeDouble(M_PI);
    // A null C string is written like an empty one, as a zero length. It is read back into s2,
    // which starts as "x" so that a read that left it alone would show.
    m.writeBool(false).writeString("行情").writeCString(nullptr);
    m.seekBody(false);
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int8_t i8;
    uint8_t u8;
    float f;
    int64_t i64;
    uint64_t u64;
    double d;
    bool b = true;
    std::string s1, s2 = "x";
    m.readInt16(i16).readUInt16(u16).readInt32(i32).readUInt32(u32).readInt8(i8).readUInt8(u8).readFloat(f);
    m.readInt64(i64).readUInt64(u64).readDouble(d).readBool(b).readString(s1).readString(s2);
    EXPECT_FALSE(m.isFail());
    EXPECT_EQ(i16, -300);
    EXPECT_EQ(u16, 65000);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(u32, 4000000000u);
    EXPECT_EQ(i8, -8);
    EXPECT_EQ(u8, 200);
    EXPECT_EQ(f, 3.5f);
    EXPECT_EQ(i64, -1234567890123ll);
    EXPECT_EQ(u64, 0xFEDCBA9876543210ull);
    EXPECT_EQ(d, M_PI);
    EXPECT_FALSE(b);
    EXPECT_EQ(s1, "行情");
    EXPECT_EQ(s2, "");
    // Every byte written has been consumed, so no type was read with a width other than the one it
    // was written with.
    EXPECT_EQ(m.getPosition(), static_cast<int32_t>(m.getBodyLen()));
}

TEST(BodyStreamTest, ShortReadFailsAndSticks) {
    CMSMessageP81 m;
    m.setBody("abc", 3);
    m.seekBody(false);
    uint32_t v = 77;
    // Four bytes are wanted and three are there. The read takes nothing: neither the output nor
    // the position moves.
    m.readUInt32(v);
    EXPECT_TRUE(m.isFail());
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(m.getPosition(), 0);
    uint8_t one = 9;
    m.readUInt8(one);  // one byte remains, but the stream has failed
    EXPECT_EQ(one, 9);
    EXPECT_FALSE(m.canRead(1));
    // Seeking clears the failure, so the same one-byte read now succeeds.
    m.seekBody(false);
    m.readUInt8(one);
    EXPECT_EQ(one, 'a');
    uint64_t big = 5;
    m.readUInt64(big);
    EXPECT_TRUE(m.isFail());
    EXPECT_EQ(big, 5u);
    std::string s = "keep";
    m.seekBody(false);
    m.readString(s);  // length 0x6162 runs past the body
    EXPECT_TRUE(m.isFail());
    EXPECT_EQ(s, "keep");
}

TEST(BodyStreamTest, WritesEndTheBodyAtTheirEnd) {
    CMSMessageP81 m;
    m.setBody("0123456789", 10);
    m.seekBody(false);
    // The two bytes written at the start become the whole body, and the frame is 56 + 2 = 58 bytes
    // long.
    m.writeUInt16(0x4142);
    EXPECT_EQ(m.getBodyLen(), 2u);
    EXPECT_EQ(m.getTotalLen(), 58u);
    // A write after a read cuts what followed instead of counting stale bytes.
    m.setBody("0123456789", 10);
    m.seekBody(false);
    uint8_t skip;
    m.readUInt8(skip);
    m.writeUInt8('X');
    EXPECT_EQ(BodyHex(m), "30 58 ");
}

TEST(BodyStreamTest, OverlongStringIsRefusedWhole) {
    CMSMessageP81 m;
    m.writeUInt8(7);
    // The length prefix has 16 bits, so 70000 cannot be expressed. The string is refused before
    // its prefix is written, which leaves the single byte 07.
    m.writeString(std::string(70000, 's'));
    EXPECT_TRUE(m.isFail());
    EXPECT_EQ(BodyHex(m), "07 ");
    EXPECT_EQ(m.getTotalLen(), 57u);
    m.writeString(std::string(65535, 's'));  // the largest string that fits
    EXPECT_EQ(m.getBodyLen(), 1u + 2u + 65535u);
}

TEST(BodyStreamTest, GrowthSteps) {
    CMSMessageP81 m;
    m.writeUInt8(1);  // typed writes grow by 128
    EXPECT_EQ(m.getBody()->capacity, 128u);
    CMSMessageP81 big;
    big.setBody(std::string(200000, 'b').data(), 200000);  // above the last step: exactly what is asked
    ASSERT_EQ(big.getBody()->capacity, 200000u);
    EXPECT_TRUE(big.reserveBody(128));  // no free space: grows by 256, not 128
    EXPECT_EQ(big.getBody()->capacity, 200000u + 256u);
    CMSMessageP81 mid;
    mid.setBody(std::string(3000, 'm').data(), 3000);
    EXPECT_EQ(mid.getBody()->capacity, 4096u);
}

TEST(BodyStreamTest, BulkAccess) {
    CMSMessageP81 m;
    size_t n = 5;
    EXPECT_EQ(m.getBodyData(&n), nullptr);
    EXPECT_EQ(n, 0u);
    m.setBody("abcdef", 6);
    m.seekBody(false);
    uint16_t skip;
    m.readUInt16(skip);
    // The count goes in as the number of bytes wanted and comes out as the number available. Zero
    // asks for all the rest, here 6 - 2 = 4, and 100 is cut down to the same 4.
    n = 3;
    const void* at = m.getBodyDataAtPos(&n);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(memcmp(at, "cde", 3), 0);
    n = 0;
    m.getBodyDataAtPos(&n);
    EXPECT_EQ(n, 4u);
    n = 100;
    void* copy = m.copyBodyFromPos(&n);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(memcmp(copy, "cdef", 4), 0);
    free(copy);
    // copyBody ignores the position and returns all 6 bytes. Both copies belong to the caller, who
    // must free them.
    copy = m.copyBody(&n);
    EXPECT_EQ(n, 6u);
    free(copy);
    m.seekBody(true);
    n = 0;
    EXPECT_EQ(m.copyBodyFromPos(&n), nullptr);
    EXPECT_EQ(n, 0u);
}

namespace {
void* FailingRealloc(void*, size_t) {
    return nullptr;
}
}  // namespace

TEST(BodyStreamTest, AllocationFailureLeavesTheBody) {
    kit::PlatformLogCapture log;
    CMSMessageP81 m;
    m.setBody("ab", 2);
    m.seekBody(true);
    // The hook is shared by the whole process, so it has to come off again before other code needs
    // the real allocator.
    SetNetReallocForTesting(&FailingRealloc);
    m.appendBody(std::string(500, 'z').data(), 500);
    m.writeString(std::string(300, 'y'));
    SetNetReallocForTesting(nullptr);
    EXPECT_EQ(BodyHex(m), "61 62 ");
    EXPECT_EQ(m.getTotalLen(), 58u);
    // The append needs 2 + 500 = 502 bytes, and the request that failed was for the rounded size
    // of 512.
    EXPECT_NE(log.text().find("ERROR malloc fail,size is 512"), std::string::npos);
}
