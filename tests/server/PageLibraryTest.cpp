// The data server's page library on its own: which statements it serves, folders and names matched
// without regard to letter case, and path parts that could leave the library refused.
#include <gtest/gtest.h>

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
    const auto* table = std::get_if<AnswerTable>(&*a);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->row_count(), 2u);
    EXPECT_EQ(table->GetText(table->row(0), 0), "quote.css");
    EXPECT_EQ(table->GetText(table->row(0), 1), "a{}");
    EXPECT_EQ(table->GetText(table->row(0), 2), ZECrypt::md5Hex("a{}"));
    EXPECT_EQ(table->GetText(table->row(0), 3).size(), 19u);

    auto one = l.ask("'V'/'etc'/'pages'/'f5'", " where filename in ( 'QUOTE.XML' , 'none.xml'  )");
    ASSERT_TRUE(one && std::get_if<AnswerTable>(&*one));
    EXPECT_EQ(std::get<AnswerTable>(*one).row_count(), 1u);
    // Other statements are not the library's.
    EXPECT_FALSE(l.library.answer("select code from md.quote", nullptr));
}

TEST(PageLibrary, PathPartsThatCouldLeaveTheLibraryAreRefused) {
    Library l;
    for (const std::string fixed : {"'V'/'..'", "'V'/'etc'/'..'/'..'", "'..'/'secret'", "'V'/'/etc'", "'V'/'a/../..'"}) {
        auto a = l.ask(fixed);
        ASSERT_TRUE(a) << fixed;
        EXPECT_TRUE(std::holds_alternative<AnswerMessage>(*a)) << fixed;
    }
    auto a = l.ask("'V'/'etc'/'pages'/'f5'", " where filename = '../../../secret.xml'");
    ASSERT_TRUE(a);
    EXPECT_TRUE(std::holds_alternative<AnswerMessage>(*a));
}

}  // namespace
