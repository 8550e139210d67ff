// Every file function a page script reaches, called from JavaScript with hostile paths: outside the
// data folder, another user's folder, ".." climbing out, a link out, a relative path, a line break,
// the login configuration and the files the terminal keeps for itself. Nothing is read, written,
// uploaded, recorded or deleted through them, while the same calls on the user's own files work.
#include <gtest/gtest.h>

#include "ScriptObjectsKit.h"
#include "connect/ClientNetworkFlux.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "login/ZESystemInfo.h"
#include "tests/connect/ConnectTestUtil.h"
#include "widgets/ZEWStyleSheet.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;

// A dataset, a session store item and a style file at once: whichever reader took it shows.
constexpr char kBait[] =
    "<wsstyle version=\"1.0.0\"><dataItem secret=\"1\"/><secret value=\"1\" serialize=\"TRUE\"/></wsstyle>";

// The script objects with the base files in place, a dataset, a style sheet and a provider holding one
// row, and the files no script may touch.
class ScriptFileAccess : public ScriptObjects {
  protected:
    void SetUp() override {
        ScriptObjects::SetUp();
        put("res/setting/formulas/MA.xml", "<formula/>");
        put("res/etc/pages/library/systemwss.xml", "<page/>");
        files->copyBaseFiles();
        for (const std::string& rel :
             {std::string("outside.xml"), std::string("data/LoginConfig.xml"),
              std::string("data/users/other/serialize/secret.xml"), mine("serialize/appsession.xml"),
              mine("filesmd5.arch"), mine("uploads.pending"), mine("cache/c.cdir"), mine("sqlQuery.log"),
              mine("chartdrawer/d.xml")})
            put(rel, kBait);
        for (const std::string& rel :
             {std::string("outside.xml"), std::string("data/LoginConfig.xml"),
              std::string("data/users/other/serialize/secret.xml"), mine("serialize/appsession.xml"),
              mine("filesmd5.arch"), mine("versionfile.txt"), mine("formulas/MA.xml"),
              mine("uploads.pending"), mine("cache/c.cdir"), mine("sqlQuery.log"),
              mine("etc/pages/library/systemwss.xml")})
            before[rel] = read(rel);
        fs::create_symlink(folder.path / "outside.xml", user("serialize/link.xml"));
        context.setGlobal("ds", Value(dataSet));
        context.setGlobal("sheet", Value(sheet));
        context.setGlobal("provider", Value(provider));
        giveTheProviderARow();
    }
    // The user's folder, relative to the temporary folder.
    static std::string mine(const std::string& rel) { return "data/users/demo/" + rel; }
    void giveTheProviderARow() {
        engine =
            connection::SDBQueryEngine::initWithName("page", "", [this] { return group = new FakeGroup; });
        engine->setChannel(10);
        const int index = engine->createQuery("q", "", nullptr);
        provider->setQueryDataPacket(engine->getQueryWithIndex(index));
        group->clients[index] = &client;
        client.table = &rows;
        provider->setSqlmodel(std::string("select code from md.quote"));
        rows.resize(1);
        rows.setText(0, 0, "x;touch pwned;#");
        ASSERT_TRUE(provider->executeReader());
        client.update = 1;
        static const uint8_t bytes[] = {1};
        engine->receiveData(bytes, sizeof bytes, &flux);
        ASSERT_EQ(provider->numberOfRecord(), 1);
    }
    void call(const std::string& script, const std::string& path) {
        context.setGlobal("path", Value(path));
        run(script);
    }

    std::map<std::string, std::string> before;
    std::shared_ptr<data::ZEDataSet> dataSet = std::make_shared<data::ZEDataSet>();
    std::shared_ptr<widgets::ZEWStyleSheet> sheet = std::make_shared<widgets::ZEWStyleSheet>();
    LoopbackHost host;
    FakeGroup* group = nullptr;
    std::shared_ptr<connection::SDBQueryEngine> engine;
    std::shared_ptr<data::ZEDataProvider> provider = std::make_shared<data::ZEDataProvider>();
    TestTable rows{{{"code", 82, 32}}};
    FakeClient client;
    connection::ClientNetworkFlux flux{};
};

// The functions that write, and those that only read (for which a kept file is no harm).
const char* const kWriters[] = {
    "cfile.saveFile(path, 'x;touch pwned;#')",
    "cappsession.serializeSessionInfo(path)",
    "ds.saveToFile(path)",
    "provider.exportData(path, null, 'csv', null)",
    "cfile.requestPageFile(path, null, this, 'toString')",
    "cfile.requestPageFile(cfile.manageZEFilePath('getPagePath', null) + '/f5/q.xml', path, this, "
    "'toString')",
    "cfile.downloadChartDrawerFile(path, this, 'toString')",
};
const char* const kReaders[] = {
    "cappsession.unserializeSessionInfo(path)",  "ds.loadFromFile(path)",
    "sheet.loadFrameStyleWithFile(path, false)", "cfile.addFileMD5Info(path)",
    "cfile.uploadChartDrawerFile(path)",         "cfile.imageDownloadCallBack(path)",
};

TEST_F(ScriptFileAccess, HostilePathsReachNothingThroughAnyScriptFileFunction) {
    const std::string r = folder.path.string(), u = user("");
    const struct {
        std::string path;
        bool readable;  // a file the user may read but no script may write
    } cases[] = {
        {r + "/outside.xml", false},
        {r + "/data/users/other/serialize/secret.xml", false},
        {u + "serialize/../../other/serialize/secret.xml", false},
        {u + "serialize/link.xml", false},
        {"serialize/secret.xml", false},
        {u + "serialize/a\nb.xml", false},
        {r + "/data/LoginConfig.xml", false},
        {u + "serialize/appsession.xml", true},
        {u + "filesmd5.arch", true},
        {u + "versionfile.txt", true},
        {u + "formulas/MA.xml", true},
        {u + "formulas/../formulas/MA.xml", true},
        {u + "uploads.pending", true},
        {u + "cache/c.cdir", true},
        {u + "sqlQuery.log", true},
        {u + "etc/pages/library/systemwss.xml", true},  // the page library as downloaded
    };
    const size_t records = files->downAndUpLoader()->md5OfFiles().size();
    for (const auto& c : cases) {
        for (const char* writer : kWriters) {
            // The session store may write its own file.
            if (std::string(writer).starts_with("cappsession") &&
                c.path.ends_with("serialize/appsession.xml"))
                continue;
            call(writer, c.path);
        }
        if (!c.readable)
            for (const char* reader : kReaders) call(reader, c.path);
    }
    RunPosted();
    for (const auto& [rel, content] : before) EXPECT_EQ(read(rel), content) << rel;
    EXPECT_FALSE(fs::exists(user("serialize/a\nb.xml")));
    EXPECT_TRUE(link->uploads.empty());
    EXPECT_TRUE(link->open().empty());
    EXPECT_EQ(files->downAndUpLoader()->md5OfFiles().size(), records);
    EXPECT_EQ(dataSet->recordCount(), 0u);
    EXPECT_FALSE(session->getSessionItem("secret"));
    EXPECT_TRUE(sheet->wsstyleFiles().empty());
}

// The same calls on the user's own files do their work: the table above refuses for its paths alone.
TEST_F(ScriptFileAccess, TheUsersOwnFilesWork) {
    const std::string u = user("");
    put(mine("serialize/mine.xml"), kBait);
    for (size_t i = 0; i < std::size(kWriters); ++i) {
        if (i >= 4) continue;  // the fetches are shown below
        const std::string path = u + "serialize/out" + std::to_string(i) + ".xml";
        put(mine("serialize/out" + std::to_string(i) + ".xml"),
            "old");  // saveFile writes existing files only
        call(kWriters[i], path);
        EXPECT_NE(browser::files::ReadFile(path), "old") << kWriters[i];
    }
    EXPECT_NE(browser::files::ReadFile(u + "serialize/out3.xml").value_or("").find("x;touch pwned;#"),
              std::string::npos);
    call(kWriters[4], u + "etc/pages/f5/q.xml");
    call(kWriters[5], u + "serialize/q.xml");
    EXPECT_EQ(link->open().size(), 2u);  // the page folder (once), then the saved state
    for (const char* reader : kReaders) call(reader, u + "serialize/mine.xml");
    EXPECT_EQ(dataSet->recordCount(), 1u);
    EXPECT_EQ(session->getSessionItem("secret"), "1");
    EXPECT_EQ(sheet->wsstyleFiles().size(), 1u);
    EXPECT_TRUE(files->downAndUpLoader()->record(u + "serialize/mine.xml"));
    EXPECT_EQ(link->uploads.size(), 1u);
}

// A link inside the user's folder that points deeper into it: "<link>/../../../../x.xml" resolves inside
// the folder, while the same text read as written climbs to the data folder. Every writer writes the
// resolved file, never the one above.
TEST_F(ScriptFileAccess, ALinkAndDotsCannotCarryAWriteAboveTheUsersFolder) {
    fs::create_directories(user("serialize/a/b/c/d"));
    fs::create_symlink(user("serialize/a/b/c/d"), user("serialize/l"));
    put("data/x.xml", "keep");
    put(mine("serialize/x.xml"), "old");
    const std::string path = user("serialize/l/../../../../x.xml");
    for (size_t i = 0; i < 4; ++i) call(kWriters[i], path);
    RunPosted();
    EXPECT_EQ(read("data/x.xml"), "keep");
    EXPECT_NE(read(mine("serialize/x.xml")), "old") << "written where the rule looked";
}

// The style designer saves into the user's style folder: the shipped look, every account's, stays as
// it was, and the terminal reads the user's look before the shipped one.
TEST_F(ScriptFileAccess, SavedStylesGoToTheUsersStyleFolder) {
    put("res/setting/base/style/white_wss.xml", "<wsstyle verison=\"1.0\"><label><forecolor>#111111</forecolor></label></wsstyle>");
    put("res/setting/base/style/black_wss.xml", "<wsstyle verison=\"1.0\"/>");
    const std::string shipped = read("res/setting/base/style/white_wss.xml");
    sheet->setWSSValue("#222222", "forecolor", "label");
    EXPECT_TRUE(run("sheet.saveForStyleName('white', false); true").boolValue());
    EXPECT_EQ(read("res/setting/base/style/white_wss.xml"), shipped);
    EXPECT_NE(read(mine("style/white_wss.xml")).find("#222222"), std::string::npos);
    auto reader = std::make_shared<widgets::ZEWStyleSheet>();
    reader->loadFrameStyle("white");
    EXPECT_EQ(reader->wsstyleFiles(), std::vector<std::string>{user("style/white_wss.xml")});
    // A user without a style of that name reads the shipped one.
    auto other = std::make_shared<widgets::ZEWStyleSheet>();
    other->loadFrameStyle("black");
    ASSERT_EQ(other->wsstyleFiles().size(), 1u);
    EXPECT_NE(other->wsstyleFiles().front().find("setting/base/style/black_wss.xml"), std::string::npos);
}

// A script that saves over the version file and then asks for the base files would have the
// shipped formulas replace the user's own.
TEST_F(ScriptFileAccess, AScriptCannotWipeTheUsersFormulas) {
    put(mine("formulas/USER.1.1.xml"), "<formula name=\"mine\"/>");
    call("cfile.saveFile(path, 'another version'); cfile.copyBaseFiles()", user("versionfile.txt"));
    EXPECT_EQ(read(mine("formulas/USER.1.1.xml")), "<formula name=\"mine\"/>");
    EXPECT_EQ(read(mine("versionfile.txt")), login::ZESystemInfo::getVersion());
}

}  // namespace
