// The data server's page library on its own: which statements it serves, folders and names matched
// without regard to letter case, and path parts that could leave the library refused.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "PageLibrary.h"
#include "login/ZECrypt.h"
#include "platform/foundation/AtomicFile.h"
#include "tests/platform/foundation/TempFolder.h"

namespace {

using dataserver::PageLibrary;

struct Library {
    TempFolder folder{"pagelib"};
    PageLibrary library{folder.path / "lib"};
    Library() {
        std::filesystem::create_directories(folder.path / "lib/etc/pages/f5");
        platform::writeFileAtomically(folder.path / "lib/etc/pages/f5/quote.xml", "<page/>");
        platform::writeFileAtomically(folder.path / "lib/etc/pages/f5/quote.css", "a{}");
        platform::writeFileAtomically(folder.path / "secret.xml", "secret");
    }
    std::optional<dataserver::ScriptedAnswer> ask(const std::string& fixed, const std::string& where = "") {
        return library.answer("select FileName,Content,MD5,LastModifyDate from zdatastore.pagelibrary/filelist/... "
                              "fixed " + fixed + where,
                              nullptr);
    }
};

TEST(PageLibrary, FolderQueriesAnswerTheFilesWithTheirDigests) {
    Library l;
    auto a = l.ask("'ZFT_MAC_CONFIG_1_0_0'/'ETC'/'Pages'/'f5'");
    ASSERT_TRUE(a);
    const auto* table = std::get_if<tables::AnswerTable>(&*a);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->row_count(), 2u);
    EXPECT_EQ(table->GetText(table->row(0), 0), "quote.css");
    EXPECT_EQ(table->GetText(table->row(0), 1), "a{}");
    EXPECT_EQ(table->GetText(table->row(0), 2), login::ZECrypt::md5Hex("a{}"));
    EXPECT_EQ(table->GetText(table->row(0), 3).size(), 19u);

    auto one = l.ask("'V'/'etc'/'pages'/'f5'", " where filename in ( 'QUOTE.XML' , 'none.xml'  )");
    ASSERT_TRUE(one && std::get_if<tables::AnswerTable>(&*one));
    EXPECT_EQ(std::get<tables::AnswerTable>(*one).row_count(), 1u);
    // Other statements are not the library's.
    EXPECT_FALSE(l.library.answer("select code from md.quote", nullptr));
}

TEST(PageLibrary, PathPartsThatCouldLeaveTheLibraryAreRefused) {
    Library l;
    for (const std::string fixed : {"'V'/'..'", "'V'/'etc'/'..'/'..'", "'..'/'secret'", "'V'/'/etc'", "'V'/'a/../..'"}) {
        auto a = l.ask(fixed);
        ASSERT_TRUE(a) << fixed;
        EXPECT_TRUE(std::holds_alternative<tables::AnswerMessage>(*a)) << fixed;
    }
    auto a = l.ask("'V'/'etc'/'pages'/'f5'", " where filename = '../../../secret.xml'");
    ASSERT_TRUE(a);
    EXPECT_TRUE(std::holds_alternative<tables::AnswerMessage>(*a));
}

// Served files are kept while they stay as they were; a file rewritten in place or replaced, even with
// its modification time put back, is read again, and one changed just now is not kept at all.
TEST(PageLibrary, KeptFilesAreReadAgainOnceTheyChange) {
    TempFolder folder{"pagecache"};
    time_t now = ::time(nullptr);
    PageLibrary library(folder.path, [&] { return now; });
    const auto file = folder.path / "etc/f5/quote.xml";
    std::filesystem::create_directories(file.parent_path());
    auto write = [&](const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;  // in place: the same inode
    };
    auto served = [&] {
        auto a = library.answer("select FileName,Content,MD5 from zdatastore.pagelibrary/filelist/... fixed "
                                "'V'/'etc'/'f5'",
                                nullptr);
        const auto* table = a ? std::get_if<tables::AnswerTable>(&*a) : nullptr;
        if (!table || table->row_count() != 1) return std::string("?");
        EXPECT_EQ(table->GetText(table->row(0), 2), login::ZECrypt::md5Hex(table->GetText(table->row(0), 1)));
        return table->GetText(table->row(0), 1);
    };
    write("aaaa");
    EXPECT_EQ(served(), "aaaa");
    EXPECT_EQ(library.cachedFiles(), 0u);  // changed just now
    now += 60;
    EXPECT_EQ(served(), "aaaa");
    EXPECT_EQ(library.cachedFiles(), 1u);

    const auto modified = std::filesystem::last_write_time(file);
    write("bbbbbb");
    std::filesystem::last_write_time(file, modified);  // in place, with the same modification time
    EXPECT_EQ(served(), "bbbbbb");
    ASSERT_TRUE(platform::writeFileAtomically(file, "cccccc"));  // replaced by a rename, same size and time
    std::filesystem::last_write_time(file, modified);
    EXPECT_EQ(served(), "cccccc");
    std::filesystem::remove(file);
    EXPECT_TRUE(std::holds_alternative<tables::AnswerMessage>(
        *library.answer("select FileName,MD5 from zdatastore.pagelibrary/filelist/... fixed 'V'/'etc'/'f5'", nullptr)));
}

}  // namespace

// A server set up earlier gets the pages shipped since, and newer shipped copies, at its next start;
// a page edited on the server after the shipped one stays as edited.
TEST(PageLibrary, SeedingBringsALibraryUpToTheShippedPages) {
    TempFolder folder{"pageseed"};
    namespace fs = std::filesystem;
    const fs::path source = folder.path / "source", lib = folder.path / "lib";
    auto write = [](const fs::path& file, const std::string& text, fs::file_time_type when) {
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(platform::writeFileAtomically(file, text));
        fs::last_write_time(file, when);
    };
    auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto t0 = fs::file_time_type::clock::now() - std::chrono::hours(3);
    const auto t1 = t0 + std::chrono::hours(1), t2 = t0 + std::chrono::hours(2);
    write(source / "etc/a.xml", "a1", t0);
    write(source / "etc/b.xml", "b1", t0);
    std::string error;
    ASSERT_TRUE(PageLibrary::Seed(source, lib, error)) << error;
    EXPECT_EQ(read(lib / "etc/a.xml"), "a1");

    write(lib / "etc/b.xml", "b edited", t2);   // edited on the server, after the shipped copy
    write(source / "etc/a.xml", "a2", t1);      // shipped anew
    write(source / "etc/new/c.xml", "c1", t1);  // shipped later
    write(lib / "etc/own.xml", "own", t1);      // the server's own
    ASSERT_TRUE(PageLibrary::Seed(source, lib, error)) << error;
    EXPECT_EQ(read(lib / "etc/a.xml"), "a2");
    EXPECT_EQ(read(lib / "etc/b.xml"), "b edited");
    EXPECT_EQ(read(lib / "etc/new/c.xml"), "c1");
    EXPECT_EQ(read(lib / "etc/own.xml"), "own");

    // A shipped library that is not there is said with its path, never an empty library served.
    EXPECT_FALSE(PageLibrary::Seed(folder.path / "moved", lib, error));
    EXPECT_NE(error.find((folder.path / "moved").string()), std::string::npos) << error;
    EXPECT_EQ(read(lib / "etc/a.xml"), "a2");
}
