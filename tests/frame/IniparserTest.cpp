// The INI reader and writer: the line rules, the byte-order mark, the buffer cut, the order of
// writing, and refusals of text that would not read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame/ZEIniparser.h"

namespace {

using frame::ZEIniparser;

// Gives each test its own folder, with the test's name in it, so files of one test are not read by
// another.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("hx-ini-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "a.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Binary mode keeps "\r\n" as written. The temporary stream closes at the end of the
    // statement, so the text is on disk before a parser opens the path.
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string read() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string get(ZEIniparser& ini, const char* section, const char* key, size_t size = 64) {
        std::string buffer(size, 'x');
        if (ini.GetString(section, key, buffer.data(), size) != 0) return "<none>";
        return buffer.c_str();
    }
    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(IniFile, LineRules) {
    // "k=v=w" splits at its first "=", giving "v=w". "[unclosed" opens no section, so "after"
    // still belongs to "b c". "top" stands before any header and is found under the empty section
    // name.
    write("top=1\n[a]\n  key  =  value  \r\nempty=\n=x\n# note\n; note\nnoequals\n[ b c ]\nk=v=w\nk=second\n"
          "[unclosed\nafter=3\n");
    ZEIniparser ini(path_);
    struct Case {
        const char *section, *key, *value;
    } const cases[] = {
        {"", "top", "1"},     {"a", "key", "value"}, {"a", "empty", ""},     {"a", "", "<none>"},
        {"a", "# note", "<none>"}, {"a", "noequals", "<none>"}, {"b c", "k", "v=w"}, {"b c", "after", "3"},
        {"a", "after", "<none>"}, {"nope", "k", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(get(ini, c.section, c.key), c.value);
    }
    frame::IniSectionInfo info;
    ASSERT_EQ(ini.GetSection("b c", &info), 0);
    // Three entries stand under "[ b c ]" (k, k, after), yet the count is 2, while the repeated k
    // keeps its own node in the list. Do not take count for the number of lines read.
    EXPECT_EQ(info.count, 2);  // the repeated key answers with its first value
    ASSERT_TRUE(info.first && info.first->next);
    EXPECT_EQ(info.first->next->value, "second");
    EXPECT_EQ(ini.GetSection("missing", &info), -1);
}

TEST_F(IniFile, ByteOrderMarkReadsLikeWithout) {
    // If the three mark bytes stayed on the first line, it would not begin with "[" and section s
    // would never open.
    write("\xEF\xBB\xBF[s]\nk=v\n");
    ZEIniparser ini(path_);
    EXPECT_EQ(get(ini, "s", "k"), "v");
}

TEST_F(IniFile, BufferCutAndIntegers) {
    write("[a]\ns=abcdef\nn= -42x\nbig=99999999999\nword=abc\n");
    ZEIniparser ini(path_);
    // The size includes the terminator: 4 bytes hold "abc", and 7 are just enough for all of
    // "abcdef".
    EXPECT_EQ(get(ini, "a", "s", 4), "abc");
    EXPECT_EQ(get(ini, "a", "s", 7), "abcdef");
    int32_t n = 5;
    EXPECT_EQ(ini.GetInt("a", "n", &n), 0);
    EXPECT_EQ(n, -42);
    EXPECT_EQ(ini.GetInt("a", "big", &n), 0);
    EXPECT_EQ(n, INT32_MAX);  // saturates, never wraps
    // A value without digits is still a success and reads as 0; only the return value tells it
    // from a missing key.
    EXPECT_EQ(ini.GetInt("a", "word", &n), 0);
    EXPECT_EQ(n, 0);
    // Set back to 5 to prove that a failed lookup also overwrites the output with 0.
    n = 5;
    EXPECT_EQ(ini.GetInt("a", "missing", &n), -1);
    EXPECT_EQ(n, 0);
    char b[4];
    EXPECT_EQ(ini.GetString(nullptr, "s", b, 4), -1);
    EXPECT_EQ(ini.GetString("a", "s", b, 0), -1);
}

TEST_F(IniFile, WritesSectionsInNameOrderAndDropsTheUnnamed) {
    write("top=1\n[z]\nb=2\na=1\n[m]\nx=y\n");
    ZEIniparser ini(path_);
    EXPECT_EQ(ini.SetString("z", "c", "3"), 0);
    EXPECT_EQ(ini.SetInt("m", "x", -7), 0);
    EXPECT_EQ(ini.SetString("new", "k", "v"), 0);
    // Sections are sorted by name, but keys keep their order within one: b, a, then the added c.
    // The file is read while the parser still lives, so the setters themselves must have written
    // it.
    EXPECT_EQ(read(), "[m]\nx=-7\n[new]\nk=v\n[z]\nb=2\na=1\nc=3\n");
    ZEIniparser again(path_);
    EXPECT_EQ(get(again, "z", "c"), "3");
}

TEST_F(IniFile, RefusesTextThatWouldNotReadBack) {
    ZEIniparser ini(path_);  // no file yet: an empty store that creates it
    EXPECT_EQ(ini.SetString("s", "k", "ok"), 0);
    // Each of these would change meaning when read again: "=" moves the split, a line break starts
    // a new line, "]" ends the header early, and "#" turns the entry into a note.
    for (auto [section, key, value] : {std::tuple{"s", "a=b", "v"}, {"s", "k", "two\nlines"}, {"s]", "k", "v"},
                                       {"s", "", "v"}, {"s", "#k", "v"}, {"s\n[t", "k", "v"}})
        EXPECT_EQ(ini.SetString(section, key, value), -1) << key;
    EXPECT_EQ(ini.SetString("s", "k", nullptr), -1);
    // The refused calls must leave the file as the one good call wrote it.
    EXPECT_EQ(read(), "[s]\nk=ok\n");

    ZEIniparser unloaded;  // nothing loaded: nothing set
    EXPECT_EQ(unloaded.SetString("s", "k", "v"), -1);
    EXPECT_EQ(unloaded.Load(nullptr), -1);
    EXPECT_EQ(unloaded.Load((dir_ / "missing.ini").c_str()), -1);
    EXPECT_EQ(unloaded.Load(path_.c_str()), 0);  // once tried, never again
}

TEST_F(IniFile, UnwritablePathFailsAndKeepsTheStore) {
    // The folder "no" does not exist, so every write fails, yet a usable parser is returned. The
    // value 3 set below is then read back from memory although its setter answered -1.
    auto* ini = frame::CreateIniParser((dir_ / "no" / "dir.ini").c_str());
    EXPECT_EQ(frame::IniSetString(ini, "s", "k", "v"), -1);
    int32_t n = 0;
    EXPECT_EQ(frame::IniSetInt(ini, "s", "n", 3), -1);
    EXPECT_EQ(frame::IniGetInt(ini, "s", "n", &n), 0);
    EXPECT_EQ(n, 3);
    frame::ReleaseIniParser(ini);
    frame::ReleaseIniParser(nullptr);
}

}  // namespace
