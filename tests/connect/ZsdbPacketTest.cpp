// Request packets: the head, and LZ4 only from 800 bytes on and only when it is smaller.
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <random>
#include <thread>

#include "connect/ZsdbPacket.h"
#include "tables/TableCodec.h"

namespace {

connection::ZSDB_DataHead HeadOf(connection::ZsdbPacket& p) {
    connection::ZSDB_DataHead h;
    memcpy(&h, p.GetPacketData(), 16);
    return h;
}

}  // namespace

TEST(ZsdbPacket, HeadAndCompressionByPayloadSize) {
    std::mt19937 random(7);
    std::string noise(800, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    struct Case {
        std::string payload;
        bool compressed;
    } cases[] = {
        {"", false},
        {std::string(799, '\0'), false},  // compressible, but too short to try
        {std::string(800, '\0'), true},
        {noise, false},  // LZ4 would not make it smaller
    };
    for (auto& c : cases) {
        auto p =
            connection::ZsdbPacket::NewReq(connection::kZsdbQueryCommit, 42,
                                           c.payload.empty() ? nullptr : c.payload.data(), c.payload.size());
        connection::ZSDB_DataHead h = HeadOf(*p);
        SCOPED_TRACE(c.payload.size());
        EXPECT_EQ(h.headSize, 16);
        EXPECT_EQ(h.version, 1);
        EXPECT_EQ(h.packetType, connection::kZsdbQueryCommit);
        EXPECT_EQ(h.nChannel, 42);
        EXPECT_EQ(p->GetPacketData()[7], 0);
        EXPECT_EQ(p->GetPacketData()[6], c.compressed ? 1 : 0);
        EXPECT_EQ(p->GetPacketLen(), 16 + h.nDataLen);
        if (!c.compressed) {
            EXPECT_EQ(h.nDataLen, static_cast<int32_t>(c.payload.size()));
            EXPECT_EQ(0, memcmp(p->GetPacketData() + 16, c.payload.data(), c.payload.size()));
            continue;
        }
        uint32_t expected = 0;
        uint8_t* block = tables::CompressDataLz4(reinterpret_cast<const uint8_t*>(c.payload.data()),
                                         static_cast<uint32_t>(c.payload.size()), &expected);
        free(block);
        EXPECT_EQ(h.nDataLen, static_cast<int32_t>(expected));
        uint32_t size = 0;
        uint8_t* inflated =
            tables::DecompressDataLz4(reinterpret_cast<const uint8_t*>(p->GetPacketData() + 16),
                                      static_cast<uint32_t>(h.nDataLen), &size);
        ASSERT_NE(inflated, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(inflated), size), c.payload);
        free(inflated);
    }
}

TEST(ZsdbPacket, ReceivedHeadsMustFitTheirBlock) {
    auto p = connection::ZsdbPacket::New(connection::kZsdbQueryAnswer, 3, "abcd", 4);
    connection::ZSDB_DataHead h;
    EXPECT_TRUE(connection::ReadZsdbHead(p->GetPacketData(), 20, &h));
    EXPECT_FALSE(connection::ReadZsdbHead(p->GetPacketData(), 19, &h));  // payload cut short
    EXPECT_FALSE(connection::ReadZsdbHead(p->GetPacketData(), 15, &h));
    std::string bad(p->GetPacketData(), 20);
    bad[0] = 8;  // a head smaller than itself
    EXPECT_FALSE(connection::ReadZsdbHead(bad.data(), bad.size(), &h));
    bad[0] = 16;
    int32_t negative = -1;
    memcpy(&bad[12], &negative, 4);
    EXPECT_FALSE(connection::ReadZsdbHead(bad.data(), bad.size(), &h));
}

// A packet made while a thread's own objects are being torn down (a link closing from a destructor at
// thread or process exit) still gets its random id: nothing it relies on is gone by then.
TEST(ZsdbPacket, PacketsCanBeMadeDuringThreadTeardown) {
    static std::atomic<int> made{0};
    struct MakesAPacketWhenGone {
        ~MakesAPacketWhenGone() {
            auto p = connection::ZsdbPacket::New(connection::kZsdbQueryAnswer, 4, "late", 4);
            if (p && p->GetPacketLen() == 20) ++made;
        }
    };
    std::thread t([] {
        // Made first, so it goes after everything the packets below make for this thread.
        thread_local MakesAPacketWhenGone late;
        (void)&late;
        for (int i = 0; i < 3; ++i) connection::ZsdbPacket::New(connection::kZsdbQueryAnswer, 4, "x", 1);
    });
    t.join();
    EXPECT_EQ(made.load(), 1);
}
