// Every file function a page script reaches, called from JavaScript with hostile paths: outside the
// data folder, another user's folder, ".." climbing out, a link out, a relative path, a line break,
// the login configuration and the files the terminal keeps for itself. Nothing is read, written,
// uploaded, recorded or deleted through them, while the same calls on the user's own files work.
#include <gtest/gtest.h>

#include "FileTestUtil.h"
#include "browser/ScriptObjects.h"
#include "browser/ZEFileManager.h"
#include "connect/ClientNetworkFlux.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "data/ZELocalDataProvider.h"
#include "login/ZESession.h"
#include "login/ZESystemInfo.h"
#include "platform/DataFolder.h"
#include "platform/PrintableText.h"
#include "platform/script/ScriptContext.h"
#include "shell/ShellPaths.h"
#include "shell/ZEAppSession.h"
#include "tests/connect/ConnectTestUtil.h"
#include "widgets/ZEWStyleSheet.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;

// A dataset, a session store item and a style file at once: whichever reader took it shows.
constexpr char kBait[] =
    "<wsstyle version=\"1.2.3\"><dataItem secret=\"1\"/><secret value=\"1\" serialize=\"TRUE\"/></wsstyle>";

class ScriptFileAccess : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::DataFolder::setRoot(root / "data");
        shell::setResourceFolder(root / "res");
        ZESession::defaultSession().setStrLoginName("demo");
        ZESystemInfo::setVersion("1.2.3");
        ZELocalDataProvider::setApplicationVersion("1.2.3");
        put("res/setting/formulas/MA.xml", "<formula/>");
        put("res/etc/pages/library/systemwss.xml", "<page/>");
        files->setLinkFactory([this] { return link; });
        files->setManagerClock([] { return int64_t{1'700'000'000'000'000}; }, false);
        files->copyBaseFiles();
        for (const std::string& rel :
             {std::string("outside.xml"), std::string("data/LoginConfig.xml"),
              std::string("data/users/other/serialize/secret.xml"), user("serialize/appsession.xml"),
              user("filesmd5.arch"), user("uploads.pending"), user("cache/c.cdir"), user("sqlQuery.log"),
              user("chartdrawer/d.xml")})
            put(rel, kBait);
        kept = {root / "outside.xml",
                root / "data/LoginConfig.xml",
                root / "data/users/other/serialize/secret.xml",
                root / user("serialize/appsession.xml"),
                root / user("filesmd5.arch"),
                root / user("versionfile.txt"),
                root / user("formulas/MA.xml"),
                root / user("uploads.pending"),
                root / user("cache/c.cdir"),
                root / user("sqlQuery.log"),
                root / user("etc/pages/library/systemwss.xml")};
        for (const fs::path& p : kept) before[p] = files::ReadFile(p.string()).value_or("");
        fs::create_symlink(root / "outside.xml", root / user("serialize/link.xml"));

        put("res/setting/appsession.xml", "<appsession version=\"1.2.3\"/>");
        session = std::make_shared<ZEAppSession>(root / "res/setting/appsession.xml",
                                                 [] { return std::string("1.2.3"); });
        InstallGlobalScriptObjects(context, {session, files, nullptr});
        context.setGlobal("ds", Value(dataSet));
        context.setGlobal("sheet", Value(sheet));
        context.setGlobal("provider", Value(provider));
        context.setExceptionHandler(
            [](const platform::ScriptContext::Exception& e) { ADD_FAILURE() << e.message; });
        giveTheProviderARow();
    }
    void TearDown() override {
        context.release();
        files->resetDownAndUpLoader();
        RunPosted();
        platform::DataFolder::setRoot({});
        shell::setResourceFolder({});
        ZESystemInfo::setVersion("1.0.0");
        ZELocalDataProvider::setApplicationVersion("1.0.0");
    }
    void put(const std::string& rel, const std::string& text) {
        ASSERT_TRUE(files::WriteFileAtomically((root / rel).string(), text));
    }
    static std::string user(const std::string& rel) { return "data/users/demo/" + rel; }
    void giveTheProviderARow() {
        engine = SDBQueryEngine::initWithName("page", "", [this] { return group = new FakeGroup; });
        engine->setChannel(10);
        const int index = engine->createQuery("q", "", "", nullptr);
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
        context.evaluate(script);
    }

    TempFolder folder{"script-files"};
    fs::path root = folder.path;
    std::vector<fs::path> kept;
    std::map<fs::path, std::string> before;
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    std::shared_ptr<ZEFileManager> files = std::make_shared<ZEFileManager>();
    std::shared_ptr<ZEAppSession> session;
    std::shared_ptr<ZEDataSet> dataSet = std::make_shared<ZEDataSet>();
    std::shared_ptr<widgets::ZEWStyleSheet> sheet = std::make_shared<widgets::ZEWStyleSheet>();
    LoopbackHost host;
    FakeGroup* group = nullptr;
    std::shared_ptr<SDBQueryEngine> engine;
    std::shared_ptr<ZEDataProvider> provider = std::make_shared<ZEDataProvider>();
    TestTable rows{{{"code", 82, 32}}};
    FakeClient client;
    ClientNetworkFlux flux{};
    platform::ScriptContext context;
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
    const std::string r = root.string(), u = (root / user("")).string();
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
    for (const fs::path& p : kept) EXPECT_EQ(files::ReadFile(p.string()).value_or(""), before[p]) << p;
    EXPECT_FALSE(fs::exists(root / user("serialize/a\nb.xml")));
    EXPECT_TRUE(link->uploads.empty());
    EXPECT_TRUE(link->open().empty());
    EXPECT_EQ(files->downAndUpLoader()->md5OfFiles().size(), records);
    EXPECT_EQ(dataSet->recordCount(), 0u);
    EXPECT_FALSE(session->getSessionItem("secret"));
    EXPECT_TRUE(sheet->wsstyleFiles().empty());
}

// The same calls on the user's own files do their work: the table above refuses for its paths alone.
TEST_F(ScriptFileAccess, TheUsersOwnFilesWork) {
    const std::string u = (root / user("")).string();
    put(user("serialize/mine.xml"), kBait);
    put(user("chartdrawer/d.xml"), kBait);
    for (size_t i = 0; i < std::size(kWriters); ++i) {
        if (i >= 4) continue;  // the fetches are shown below
        const std::string path = u + "serialize/out" + std::to_string(i) + ".xml";
        put(user("serialize/out" + std::to_string(i) + ".xml"),
            "old");  // saveFile writes existing files only
        call(kWriters[i], path);
        EXPECT_NE(files::ReadFile(path), "old") << kWriters[i];
    }
    EXPECT_NE(files::ReadFile(u + "serialize/out3.xml").value_or("").find("x;touch pwned;#"),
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

// A script that saves over the version file and then asks for the base files would have the
// shipped formulas replace the user's own.
TEST_F(ScriptFileAccess, AScriptCannotWipeTheUsersFormulas) {
    put(user("formulas/USER.1.1.xml"), "<formula name=\"mine\"/>");
    call("cfile.saveFile(path, 'another version'); cfile.copyBaseFiles()",
         (root / user("versionfile.txt")).string());
    EXPECT_EQ(files::ReadFile((root / user("formulas/USER.1.1.xml")).string()), "<formula name=\"mine\"/>");
    EXPECT_EQ(files::ReadFile((root / user("versionfile.txt")).string()), "1.2.3");
}

}  // namespace
