/*
 * Checks the MD5 class against known digests, then checks that the way the input is fed in does
 * not change the result. Data goes in through update() in any number of pieces, finalize() closes
 * the sum, and hexDigest() gives text only after that; MD5Hex() does it all in one call.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <sstream>

#include "net/MD5.h"

using HalvexClient::MD5;
using HalvexClient::MD5Hex;

TEST(MD5Test, Rfc1321Suite) {
    // The 62-byte input leaves no room in its 64-byte block for the padding byte and the 8-byte
    // length, so padding takes a second block. The 80-byte one fills a block and carries 16 bytes
    // over.
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(MD5Hex(c.input), c.digest) << c.input;
}

TEST(MD5Test, UpdateInPiecesMatchesOneShot) {
    std::string text(1000, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    MD5 pieces;
    // Piece sizes that straddle the 64-byte block boundary in every way.
    size_t pos = 0, step = 1;
    while (pos < text.size()) {
        size_t n = std::min(step, text.size() - pos);
        pieces.update(text.data() + pos, static_cast<MD5::size_type>(n));
        pos += n;
        // Steps run 1, 4, 13, 40, 24 and so on, so the fifth piece covers bytes 58 to 81 and
        // crosses the first boundary. The result lies between 1 and 97, so the loop always moves
        // on.
        step = step * 3 % 97 + 1;
    }
    EXPECT_EQ(pieces.finalize().hexDigest(), MD5Hex(text));
}

TEST(MD5Test, NotFinalizedGivesEmptyText) {
    MD5 md5;
    md5.update("abc", 3);
    EXPECT_EQ(md5.hexDigest(), "");
}

TEST(MD5Test, EmbeddedZeroAndDoubleFinalize) {
    // The explicit length keeps the bytes after the zero; without it the string would end at "ab".
    std::string withZero("ab\0cd", 5);
    EXPECT_NE(MD5Hex(withZero), MD5Hex("ab"));
    MD5 md5;
    md5.update(withZero.data(), 5);
    std::string once = md5.finalize().hexDigest();
    // A second finalize() must not pad and hash again, or the digest would change.
    EXPECT_EQ(md5.finalize().hexDigest(), once);
    EXPECT_EQ(once, MD5Hex(withZero));
    std::ostringstream os;
    os << MD5("abc");
    EXPECT_EQ(os.str(), "900150983cd24fb0d6963f7d28e17f72");
}

// One update longer than 4 GiB counts every byte (zero pages mapped, not memory used).
TEST(MD5Test, LengthOver4GiB) {
    // A length cut to 32 bits would be 3 here and hash just three bytes. The count in bits, 2^35 +
    // 24, also needs the high half of MD5's 64-bit length field.
    const size_t length = (size_t{1} << 32) + 3;
    void* zeros = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    MD5 md5;
    md5.update(static_cast<const unsigned char*>(zeros), length);
    EXPECT_EQ(md5.finalize().hexDigest(), "4ca27e0aa2e7592739ca3de160d1c3a6");
    munmap(zeros, length);
}
