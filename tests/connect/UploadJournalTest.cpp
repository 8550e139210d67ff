// The upload queue on disk: what was added and not done comes back after a restart, a record a kill
// cut short is dropped (and written over), a snapshot of an earlier version is taken over, the file goes
// once nothing is pending, and a damaged file is set aside rather than overwritten.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "connect/UploadJournal.h"
#include "tests/platform/foundation/TempFolder.h"

namespace {

// Bytes that carry their own key in their first byte, as the key function of an old snapshot reads it.
std::vector<uint8_t> Bytes(uint8_t key, size_t n = 100) {
    std::vector<uint8_t> b(n, static_cast<uint8_t>(key * 7));
    b[0] = key;
    return b;
}

connection::UploadJournal::KeyOf FirstByte() {
    return [](const std::vector<uint8_t>& b) -> uint64_t { return b.empty() ? 0 : b[0]; };
}

std::vector<uint64_t> Keys(const std::vector<connection::UploadJournal::Entry>& entries) {
    std::vector<uint64_t> keys;
    for (const auto& e : entries) keys.push_back(e.key);
    return keys;
}

TEST(UploadJournal, WhatWasAddedAndNotDoneComesBackInOrder) {
    TempFolder f("journal");
    const auto file = f.path / "uploads.pending";
    {
        connection::UploadJournal j(file, FirstByte());
        for (uint8_t k = 1; k <= 5; ++k) ASSERT_TRUE(j.add(k, Bytes(k)));
        j.done(2);
        j.done(4);
    }  // as a kill would leave it: nothing more is written at the end
    connection::UploadJournal again(file, FirstByte());
    std::vector<connection::UploadJournal::Entry> pending = again.pending();
    EXPECT_EQ(Keys(pending), (std::vector<uint64_t>{1, 3, 5}));
    EXPECT_EQ(pending[1].bytes, Bytes(3));
    // Once the last leaves, the file goes.
    for (uint64_t k : {1, 3, 5}) again.done(k);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(UploadJournal, ARecordCutShortIsDroppedAndWrittenOver) {
    TempFolder f("journal");
    const auto file = f.path / "uploads.pending";
    {
        connection::UploadJournal j(file, FirstByte());
        ASSERT_TRUE(j.add(1, Bytes(1)));
        ASSERT_TRUE(j.add(2, Bytes(2)));
    }
    // A kill in the middle of the second record.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 10);
    connection::UploadJournal j(file, FirstByte());
    EXPECT_EQ(Keys(j.pending()), (std::vector<uint64_t>{1}));
    ASSERT_TRUE(j.add(3, Bytes(3)));
    connection::UploadJournal again(file, FirstByte());
    EXPECT_EQ(Keys(again.pending()), (std::vector<uint64_t>{1, 3}));
}

TEST(UploadJournal, ASnapshotOfAnEarlierVersionIsTakenOver) {
    TempFolder f("journal");
    const auto file = f.path / "uploads.pending";
    {
        std::vector<uint8_t> snapshot;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) snapshot.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put32(connection::UploadJournal::kSnapshotMagic);
        for (uint8_t k : {7, 8}) {
            put32(100);
            auto b = Bytes(k);
            snapshot.insert(snapshot.end(), b.begin(), b.end());
        }
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(snapshot.data()),
                   static_cast<std::streamsize>(snapshot.size()));
    }
    connection::UploadJournal j(file, FirstByte());
    EXPECT_EQ(Keys(j.pending()), (std::vector<uint64_t>{7, 8}));
    ASSERT_TRUE(j.add(9, Bytes(9)));
    j.done(7);
    connection::UploadJournal again(file, FirstByte());
    EXPECT_EQ(Keys(again.pending()), (std::vector<uint64_t>{8, 9}));
}

TEST(UploadJournal, ADamagedFileIsSetAsideNotOverwritten) {
    TempFolder f("journal");
    const auto file = f.path / "uploads.pending";
    std::ofstream(file) << "not a journal at all";
    connection::UploadJournal j(file, FirstByte());
    std::string error;
    EXPECT_TRUE(j.pending(&error).empty());
    EXPECT_NE(error, "");
    ASSERT_TRUE(j.add(1, Bytes(1)));
    EXPECT_TRUE(std::filesystem::exists(f.path / "uploads.pending.damaged"));
    EXPECT_EQ(Keys(connection::UploadJournal(file, FirstByte()).pending()), (std::vector<uint64_t>{1}));
    // A snapshot that holds nothing is no obstacle either.
    std::ofstream(file, std::ios::binary) << "UHQ1";
    connection::UploadJournal empty(file, FirstByte());
    ASSERT_TRUE(empty.add(2, Bytes(2)));
    EXPECT_EQ(Keys(connection::UploadJournal(file, FirstByte()).pending()), (std::vector<uint64_t>{2}));
}

TEST(UploadJournal, AJournalGrownWithUploadsThatLeftAsksToBeWrittenAgain) {
    TempFolder f("journal");
    const auto file = f.path / "uploads.pending";
    connection::UploadJournal j(file, FirstByte());
    ASSERT_TRUE(j.add(1, Bytes(1)));
    bool asked = false;
    for (uint64_t k = 2; k < 40 && !asked; ++k) {
        ASSERT_TRUE(j.add(k, std::vector<uint8_t>(1 << 20, 1)));
        asked = j.done(k);
    }
    ASSERT_TRUE(asked);
    ASSERT_TRUE(j.rewrite({{1, Bytes(1)}}));
    EXPECT_LT(std::filesystem::file_size(file), 1000u);
    EXPECT_EQ(Keys(connection::UploadJournal(file, FirstByte()).pending()), (std::vector<uint64_t>{1}));
}

}  // namespace
