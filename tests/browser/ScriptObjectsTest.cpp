// The global script objects as page scripts see them: the session store, the file manager and the
// login configuration, called from JavaScript; paths from scripts stay inside the user's folders.
#include <gtest/gtest.h>

#include "ScriptObjectsKit.h"
#include "browser/PropertyList.h"
#include "platform/FileAccess.h"
#include "platform/object/Dictionary.h"
#include "shell/ZELoginConfig.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;

// Drives the session store, the file manager and the login configuration from JavaScript, then
// checks the property list reader directly. Most tests run a script in the fixture's context and
// compare both its return value and what it left in the C++ object or on disk. Hostile names are
// tried first and their effects checked together after the loops, followed by a permitted call
// that must succeed. The login test builds its own configuration and hands it to the script as a
// global.
TEST_F(ScriptObjects, SessionItemsReadAndWrittenFromScripts) {
    EXPECT_EQ(run("cappsession.getSessionItem('zoomstep')").stringValue(), "1");
    EXPECT_TRUE(run("cappsession.setSessionItem('rowspace', '4', true)").boolValue());
    EXPECT_EQ(session->getSessionItem("rowspace"), "4");
    EXPECT_TRUE(run("cappsession.getSessionItem('missing') === null").boolValue());
    EXPECT_FALSE(run("cappsession.setSessionItem('rowspace', '', true)").boolValue());
    EXPECT_TRUE(run("cappsession.removeSessionItem('rowspace')").boolValue());
    EXPECT_FALSE(session->getSessionItem("rowspace"));
    EXPECT_EQ(run("typeof clogin").stringValue(), "undefined");
}

TEST_F(ScriptObjects, FileManagerOperationsForPages) {
    const struct {
        const char* path;
        const char* query;
    } queries[] = {{"a/b/c.xml", "'etc'/'a'/'b'"},
                   {"c.xml", "'etc'"},
                   {"a\\b/c.xml", "'etc'/'a'/'b'"},
                   {"a/x/x", "'etc'/'a'/'x'"},
                   {"it's/c.xml", "'etc'/'it\\'s'"}};
    // Each folder becomes a quoted step below 'etc' and the last component is dropped, so
    // "a/b/c.xml" gives 'etc'/'a'/'b'. A backslash separates like a slash, and a quote inside a
    // name is escaped. In "a/x/x" only the final x goes, although the folder has the same name.
    for (const auto& q : queries) {
        context.setGlobal("path", Value(q.path));
        EXPECT_EQ(run("cfile.constructQueryPath(path)").stringValue(), q.query) << q.path;
    }
    // A control character in a folder name gives null for the whole path instead of a query with
    // that step left out.
    EXPECT_EQ(run("cfile.constructQueryPath('x/a\\u0001b/c.xml')").isNil(), true);
    EXPECT_TRUE(run("cfile.readFile('missing.plist') === null").boolValue());
    EXPECT_TRUE(run("cfile.readFileData('missing.plist') === null").boolValue());
    EXPECT_TRUE(run("cfile.readFile('') === null").boolValue());
    // The file is found under Contents and turned into script values: text, integer, boolean and
    // real each keep their type.
    EXPECT_EQ(run("var t = cfile.readFile('Info.plist'); t.name + '/' + t.build + '/' + t.list[0] + '/' + "
                  "t.list[1]")
                  .stringValue(),
              "terminal/42/true/1.5");
    // The data variant returns the bytes of the file unparsed, so its length is the file size.
    EXPECT_EQ(run("cfile.readFileData('Info.plist').length").intValue(),
              static_cast<int>(read("Contents/Info.plist").size()));
    EXPECT_EQ(run("cfile.manageZEFilePath('ETCFOLDERPATH', null)").stringValue(), user("etc"));
    // The fixture writes no dark style, yet the path in the shipped resources is returned.
    EXPECT_EQ(run("cfile.manageZEFilePath('getFrameStyleFileForName', {styleName: 'dark'})").stringValue(),
              (folder.path / "res").string() + "/setting/base/style/dark_wss.xml");
    EXPECT_EQ(run("cfile.getPageSerializePath('page.xml')").stringValue(), user("serialize/page.xml"));
    // Relies on page.xml, which SetUp created, since saveFile writes existing files only.
    EXPECT_TRUE(run("cfile.saveFile(cfile.getPageSerializePath('page.xml'), '<saved/>')").boolValue());
    EXPECT_EQ(read("data/users/demo/serialize/page.xml"), "<saved/>");
}

// Names and paths that lead out of the folder a script may reach read, write and delete nothing.
TEST_F(ScriptObjects, HostilePathsStayInsideTheUsersFolders) {
    const std::string outside = (folder.path / "outside.txt").string();
    // Four steps up lead from serialize through demo, users and data to the temporary folder, so
    // this names the same file as the absolute path above.
    const std::string climbing = user("serialize/../../../../outside.txt");
    // These names aim at files that exist: from Contents, "../secret.plist" reaches the secret
    // list, and from a folder directly below demo, "../../victim" reaches data/users.
    for (const char* name : {"../x", "/etc/passwd", "a/../../b", "../../victim", "../secret.plist"}) {
        context.setGlobal("name", Value(name));
        // An absolute name is joined below the folder like any other.
        const Value serialized = run("cfile.getPageSerializePath(name)");
        // Either refusing the name or keeping the result below serialize is accepted.
        EXPECT_TRUE(serialized.isNil() ||
                    platform::FileAccess::isInside(serialized.stringValue(), user("serialize")))
            << name;
        EXPECT_TRUE(run("cfile.readFile(name) === null").boolValue()) << name;
        EXPECT_TRUE(run("cfile.readFileData(name) === null").boolValue()) << name;
        // The results of these two calls are not examined; the files and the link are checked
        // after both loops.
        run("cfile.deleteFormulaFile(name)");
        run("cfile.uploadFormulaFile(name, {name: 'x'})");
    }
    // The same file as an absolute path, as a climbing path and as a bare relative name.
    for (const std::string& path : {outside, climbing, std::string("outside.txt")}) {
        context.setGlobal("path", Value(path));
        EXPECT_FALSE(run("cfile.saveFile(path, 'changed')").boolValue()) << path;
        EXPECT_FALSE(run("cappsession.serializeSessionInfo(path)").boolValue()) << path;
        EXPECT_FALSE(run("cappsession.unserializeSessionInfo(path)").boolValue()) << path;
        run("cfile.addFileMD5Info(path); cfile.uploadChartDrawerFile(path); "
            "cfile.imageDownloadCallBack(path);"
            "cfile.downloadChartDrawerFile(path, null, ''); cfile.requestPageFile(path, null, null, '')");
    }
    // Both files must still hold the text SetUp gave them, and the link must have seen no upload
    // and no open request.
    EXPECT_EQ(read("outside.txt"), "keep");
    EXPECT_EQ(read("data/users/victim.xml"), "keep");
    EXPECT_TRUE(link->uploads.empty());
    EXPECT_TRUE(link->open().empty());
    // Inside the user's folder the same operations work.
    context.setGlobal("path", Value(user("serialize/appsession.xml")));
    EXPECT_TRUE(run("cappsession.serializeSessionInfo(path)").boolValue());
    EXPECT_NE(read("data/users/demo/serialize/appsession.xml").find("zoomstep"), std::string::npos);
}

TEST_F(ScriptObjects, LoginConfigurationRecordsThroughTheirAccessors) {
    // The fixed clock makes the login time predictable; it is the 1700000000 the script reads
    // further down.
    auto config = std::make_shared<shell::ZELoginConfig>(shell::ZELoginConfig::Options{
        folder.path / "data", folder.path / "old", [] { return int64_t{1700000000}; }});
    auto item = std::make_shared<shell::ZEUserLoginItem>();
    item->userName = "张三";
    item->password = "pw";
    ASSERT_TRUE(config->addUser(item));
    // The record is changed in place through the returned pointer, and the script later gets the
    // same values from its own call.
    config->getLastLoginInfo()->userName = "张三";
    config->getLastLoginInfo()->isAutoSelectServer = false;
    context.setGlobal("config", Value(config));
    // Pages read the names and may turn a remembered choice off (turning on is the login dialog's).
    EXPECT_EQ(run("var last = config.getLastLoginInfo(); config.getUserLoginItem(last.userName()).setIsAutoLogin(false);"
                  "last.userName() + '/' + last.isAutoSelectServer()")
                  .stringValue(),
              "张三/false");
    EXPECT_FALSE(item->isAutoLogin);
    // A saved password never reaches a script.
    EXPECT_EQ(run("typeof config.getUserLoginItem('张三').password").stringValue(), "undefined");
    // Scripts reach the record's values through functions, hence the call brackets.
    EXPECT_EQ(run("config.getLastLoginInfo().loginTime()").intValue(), 1700000000);
    EXPECT_TRUE(run("config.getUserLoginItem('nobody') === null").boolValue());
    // The proxy record, with its password, is not reachable from scripts; fields are no properties.
    EXPECT_EQ(run("typeof config.getProxySettings").stringValue(), "undefined");
    EXPECT_EQ(run("typeof config.getLastLoginInfo().isAutoLogin").stringValue(), "undefined");
    EXPECT_TRUE(run("config.saveToFile()").boolValue());
    // Saving goes to the data folder named in the options, with the boolean written as "False".
    EXPECT_NE(read("data/LoginConfig.xml").find("isAutoSelectServer=\"False\""), std::string::npos);

    // clogin is installed when it is given.
    browser::InstallGlobalScriptObjects(context, {nullptr, nullptr, config});
    EXPECT_EQ(run("typeof clogin.getLastLoginInfo").stringValue(), "function");
}

// Base64 data becomes bytes, so "aGk=" gives the two bytes of "hi", while a date stays the text it
// was. An empty dict is still a dictionary and not a missing value.
TEST(PropertyList, ReadsTheXmlFormAndRefusesTheRest) {
    auto list = browser::ReadPropertyList(
        "<plist><dict><key>a</key><data>aGk=</data><key>b</key><date>2026-01-02T00:00:00Z</date>"
        "<key>c</key><false/><key>d</key><dict/></dict></plist>");
    ASSERT_TRUE(list && list->isDictionary());
    const platform::Dictionary& d = list->dictionary();
    EXPECT_EQ(d.objectForKey("a").bytesValue(), (Value::Bytes{'h', 'i'}));
    EXPECT_EQ(d.objectForKey("b").stringValue(), "2026-01-02T00:00:00Z");
    EXPECT_FALSE(d.objectForKey("c").boolValue());
    EXPECT_TRUE(d.objectForKey("d").isDictionary());
    // One hundred nested arrays are well formed, so only their depth can get them refused.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "<array>";
    for (int i = 0; i < 100; ++i) deep += "</array>";
    // The other refusals are text that is no XML, a key without a value, an integer with trailing
    // letters, base64 of a single character and a wrong root element. One bad element refuses the
    // whole list; no partial result comes back.
    for (const std::string& bad :
         {std::string("not xml"), std::string("<plist><dict><key>a</key></dict></plist>"),
          std::string("<plist><integer>12x</integer></plist>"), std::string("<plist><data>a</data></plist>"),
          std::string("<other><dict/></other>"), "<plist>" + deep + "</plist>"}) {
        EXPECT_FALSE(browser::ReadPropertyList(bad)) << bad;
    }
}

}  // namespace
