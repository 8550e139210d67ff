// The global script objects over a temporary data folder: a logged-in user "demo", the application's
// resources beside it, the file manager on a scripted link and a script context that fails the test
// on any script error.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "tests/kit/TestStartUp.h"
#include "tests/kit/UserFolder.h"

#include "FileTestUtil.h"
#include "browser/ScriptObjects.h"
#include "browser/ZEFileManager.h"
#include "platform/DataFolder.h"
#include "platform/script/ScriptContext.h"
#include "shell/ShellPaths.h"
#include "shell/ZEAppSession.h"

// Gives script tests a complete environment in a temporary folder, with demo logged in and the
// script objects installed. SetUp starts the program and the login, writes the files, then
// connects the file manager and installs the objects in the context. Tests run JavaScript through
// run and judge the effects by reading files or looking at the shared link. TearDown goes the
// other way: it releases the context, resets the loader and runs posted work while the login and
// the start-up still exist, and then ends those two.
class ScriptObjects : public ::testing::Test {
  protected:
    void SetUp() override {
        startUp = std::make_unique<frame::StartUp>(
            kit::testStartUpOptions(folder.path / "data", folder.path / "res"));
        // Logged in as demo until the test ends (the login name is put back).
        user_.emplace("demo");
        put("res/setting/appsession.xml",
            "<appsession version=\"1.0.0\"><zoomstep value=\"1\" serialize=\"TRUE\"/></appsession>");
        put("Contents/Info.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>name</key><string>terminal</string>"
            "<key>build</key><integer>42</integer><key>list</key><array><true/><real>1.5</real></array>"
            "</dict></plist>");
        // A well-formed list one level above Contents, so a refused read of it cannot be explained
        // by a missing or broken file.
        put("secret.plist", "<plist><dict><key>k</key><string>secret</string></dict></plist>");
        put("data/users/demo/serialize/page.xml", "<page/>");
        put("data/users/victim.xml", "keep");
        put("outside.txt", "keep");
        session = std::make_shared<shell::ZEAppSession>(folder.path / "res/setting/appsession.xml",
                                                        [] { return std::string("1.0.0"); });
        // Each request for a link gets the same object, so a test sees all transfers in one place.
        files->setLinkFactory([this] { return link; });
        files->setManagerClock([] { return int64_t{1'700'000'000'000'000}; }, false);
        // The null third object leaves clogin undefined in scripts.
        browser::InstallGlobalScriptObjects(context, {session, files, nullptr});
        context.setExceptionHandler(
            [](const platform::ScriptContext::Exception& e) { ADD_FAILURE() << e.message; });
    }
    void TearDown() override {
        context.release();
        files->resetDownAndUpLoader();
        RunPosted();
        user_.reset();
        startUp.reset();
    }
    void put(const std::string& rel, const std::string& content) {
        // A failed assertion leaves only this helper, and its caller carries on.
        ASSERT_TRUE(browser::files::WriteFileAtomically((folder.path / rel).string(), content));
    }
    std::string read(const std::string& rel) {
        // A missing file reads as empty text, so the two cannot be told apart here.
        return browser::files::ReadFile((folder.path / rel).string()).value_or("");
    }
    std::string user(const std::string& rel) const {
        return (folder.path / "data/users/demo" / rel).string();
    }
    platform::Value run(const std::string& script) { return context.evaluate(script); }

    // Declared first and therefore destroyed last, after the members that work with paths inside
    // it.
    TempFolder folder{"script-objects"};
    std::unique_ptr<frame::StartUp> startUp;
    std::optional<kit::UserFolder> user_;
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    std::shared_ptr<shell::ZEAppSession> session;
    std::shared_ptr<browser::ZEFileManager> files = std::make_shared<browser::ZEFileManager>();
    platform::ScriptContext context;
};
