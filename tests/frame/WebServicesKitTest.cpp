// cwindow's web services from a page script against the loopback data server: the type and industry
// look-ups (upper-cased codes, nothing for an empty answer or an industry row without a code),
// broadcasts to script observers (none without information), trading days, market page paths from the
// market configuration, an image from a server shown in a dialog of its size, the where-from text,
// and the update notice's script object.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/ZEDataProvider.h"
#include "data/ZESDBManager.h"
#include "frame/ZEAppService.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "tests/kit/LogCapture.h"
#include "tests/kit/PageKit.h"
#include "tests/platform/support/OpenedByDesktop.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Menu.h"
#include "platform/Clock.h"
#include "controls/ZEUIEdit.h"
#include "tests/platform/support/TestHttpServer.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEUIWebBrowser.h"
#include "data/ZEDataSet.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SavePanel.h"
#include "xbase/XDialog.h"

namespace {

class WebServicesKit : public ::testing::Test {
protected:
    void SetUp() override {
        page = kit.open(R"(<page name="web"><view name="panel"/></page>)");
        ASSERT_TRUE(page && page->scriptobj());
    }
    std::string run(const std::string& script) { return page->scriptobj()->evaluate(script).stringValue(); }
    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
};

// Waits for the answer of the question a shared look-up provider was last asked; its text.
std::string answeredQuery(kit::PageKit& kit, const std::string& provider) {
    auto p = frame::ZEAppService::getAppService().getSDBManager()->dataProviderForKey(provider);
    if (!p) return {};
    bool answered = false;
    p->executeReaderWithCallback([&](data::ZEDataProvider&) { answered = true; });
    if (!kit.waitUntil([&] { return answered; }, 20'000)) return {};
    platform::RunLoop::main().runUntilIdle();
    return p->getStringQuery().value_or("");
}

TEST_F(WebServicesKit, TypeLookupUpperCasesTheCodeAndAnEmptyAnswerNeverCallsBack) {
    run("var calls = 0; cwindow.findZelktypeWithZelkcode('nosuch.xx', function (t) { calls++; });");
    EXPECT_NE(answeredQuery(kit, "find_zelktype_sdb").find("'NOSUCH.XX'"), std::string::npos);
    EXPECT_EQ(run("String(calls)"), "0");

    run("var got = ''; cwindow.findZelktypeWithZelkcode('600000.sh', function (t) { got = t; });");
    ASSERT_TRUE(kit.waitUntil([&] { return !run("got").empty(); }, 20'000));
    EXPECT_EQ(run("got"), "EQA");
    EXPECT_NE(answeredQuery(kit, "find_zelktype_sdb").find("'600000.SH'"), std::string::npos);
}

TEST_F(WebServicesKit, IndustryLookupAnswersNothingForARowWithoutCode) {
    struct Case {
        const char* code;
        bool industry;
    } const cases[] = {
        {"600000.sh", true},
        {"000001.sh", false},  // an index: its row carries no industry code
        {"nosuch.xx", false},  // no row
        {"", false},
    };
    for (const Case& c : cases) {
        run(std::string("var got = null; cwindow.findIndustryWithZelkcode('") + c.code +
            "', function (code, name) { got = [code, name]; });");
        ASSERT_TRUE(kit.waitUntil([&] { return run("String(got === null)") == "false"; }, 20'000)) << c.code;
        if (c.industry) {
            EXPECT_EQ(run("typeof got[0] + typeof got[1]"), "stringstring") << c.code;
            EXPECT_FALSE(run("got[0]").empty()) << c.code;
            EXPECT_FALSE(run("got[1]").empty()) << c.code;
        } else {
            EXPECT_EQ(run("String(got[0]) + ',' + String(got[1])"), "null,null") << c.code;
        }
    }
}

TEST_F(WebServicesKit, MarketPagePathsComeFromTheMarketConfiguration) {
    struct Case {
        const char* script;
        const char* suffix;  // empty: no path
    } const cases[] = {
        {"cwindow.f5filePath('kline', '600000.SH', 'EQA')", "etc/pages/f5/kline.xml"},
        {"cwindow.f5filePath('minute', '000001.SH', 'IDX')", "etc/pages/f5/minute.xml"},
        {"cwindow.f5filePath('f10', '600000.SH', 'EQA')", ""},
        {"cwindow.f5filePath('', '600000.SH', 'EQA')", ""},
        {"cwindow.f9filePath('600000.SH', 'EQA')", "etc/pages/f9/f9.xml"},
        {"cwindow.f9filePath('600000', 'EQA')", ""},  // no market suffix: no market
        {"cwindow.maintoolbarbuttonsdataset('000001.SH', 'IDX')", "index_toolbar_sdb"},
        {"cwindow.maintoolbarbuttonsdataset('600000', 'EQA')", ""},
    };
    for (const Case& c : cases) {
        const std::string got = run("String(" + std::string(c.script) + ")");
        if (!*c.suffix) {
            EXPECT_EQ(got, "null") << c.script;
            continue;
        }
        const std::string suffix = c.suffix;
        EXPECT_TRUE(got.size() >= suffix.size() && got.compare(got.size() - suffix.size(), suffix.size(), suffix) == 0)
            << c.script << " gave " << got;
    }
}

// The image answer of a server: a status, three texts, then records of 8 unread bytes, a length and
// the image.
std::string imageAnswer(const std::string& image) {
    std::string out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
    };
    auto text = [&](const std::string& t) {
        u32(uint32_t(t.size()));
        out += t;
    };
    text("OK");
    text("a");
    text("b");
    text("c");
    u32(1);
    out += std::string(8, '\0');
    text(image);
    return out;
}

TEST_F(WebServicesKit, AnImageFromTheNamedServerOpensADialogOfItsSize) {
    const auto png = kit.folder / "image.png";
    platform::Bitmap red(40, 30);
    red.fill(platform::Color::redColor());
    ASSERT_TRUE(red.writePNG(png));
    std::ostringstream bytes;
    bytes << std::ifstream(png, std::ios::binary).rdbuf();
    TestHttpServer images;
    std::string asked;
    images.route("/img/a.png", [&](const TestHttpServer::Request& r) {
        asked = r.path;
        return TestHttpServer::response(200, "application/octet-stream", imageAnswer(bytes.str()));
    });
    // The server list from the data server names it "dataserver" on this host; the image server is
    // another port of it.
    platform::Size shown;
    std::function<void()> probe = [&] {
        if (auto w = std::dynamic_pointer_cast<xbase::XDialog>(platform::Application::shared().modalWindow())) {
            shown = w->dialogContentView()->frame().size;
            EXPECT_TRUE(w->titleView()->isHidden());
            w->displayIfNeeded();
            platform::HeadlessBackend::snapshot(*w, std::filesystem::path(HX_KIT_OUTPUT_DIR) / "image-dialog.png");
            platform::Application::shared().stopModal();
            return;
        }
        platform::RunLoop::main().post(probe);
    };
    platform::RunLoop::main().post(probe);
    run("cwindow.getImageFromUrl('http:/:" + std::to_string(images.port()) + "/img/a.png?id=7', 'dataserver')");
    ASSERT_TRUE(kit.waitUntil([&] { return shown.width > 0; }, 20'000)) << "asked " << asked;
    EXPECT_EQ(shown, (platform::Size{74, 140.5}));
    EXPECT_EQ(asked.rfind("/img/a.png?id=7&sessionid=", 0), 0u) << asked;
    EXPECT_GT(asked.size(), std::string("/img/a.png?id=7&sessionid=").size());
}

TEST_F(WebServicesKit, BroadcastsReachObserversOnlyWithInformation) {
    run("var heard = []; var listener = { onChange: function (info) { heard.push(info.bCloseButtonOnLeft); } };"
        "cwindow.addBroadcastObserver(listener, 'onChange:', 'changeScreen');"
        "cwindow.postAnBroadcast('changeScreen', {bCloseButtonOnLeft: 'true'});"
        "cwindow.postAnBroadcast('changeScreen');"
        "cwindow.postAnBroadcast('otherName', {bCloseButtonOnLeft: 'x'});");
    EXPECT_EQ(run("heard.join(',')"), "true");
    run("cwindow.removeBroadcastObserver(listener); cwindow.postAnBroadcast('changeScreen', {bCloseButtonOnLeft: 'false'});");
    EXPECT_EQ(run("heard.join(',')"), "true");
}

TEST_F(WebServicesKit, WhereFromTextNamesThePageTheKeyAndTheWidget) {
    auto keyed = kit.load(R"(<page name="keyed"><view name="outer" key="quote.f5"><view name="inner"/></view></page>)",
                          "pages/keyed.xml");
    ASSERT_TRUE(keyed && keyed->scriptobj());
    auto eval = [&](const std::string& s) { return keyed->scriptobj()->evaluate(s).stringValue(); };
    const std::string text = eval("cwindow.FindKeyInFile(cpage.getWidgets('inner'), cpage.getWidgets('inner').xmlNode())");
    EXPECT_NE(text.find("关键字:quote.f5\n元件名:inner\n"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("地址:", 0), 0u) << text;
    EXPECT_NE(text.find("keyed.xml"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "\n\n\n");
    EXPECT_EQ(eval("cwindow.FindKeyInFile(cpage.getWidgets('inner'), null)"), "");
}

// The panels answer the chosen path, or null when cancelled; a file picked in a panel may be read
// wherever it is.
TEST_F(WebServicesKit, PanelsAnswerTheChosenPathAndNullWhenCancelled) {
    const auto picked = std::filesystem::temp_directory_path() / ("hx-panel-" + std::to_string(::getpid()));
    std::filesystem::create_directories(picked);
    std::ofstream(picked / "codes.csv") << "600000.SH";
    std::vector<std::string> seen;
    bool choose = true;
    platform::SavePanel::setHeadlessResponder([&](platform::SavePanel& panel) {
        std::string types;
        for (const auto& t : panel.allowedFileTypes()) types += t + ";";
        seen.push_back(panel.title() + "|" + types);
        if (!choose) return int(platform::kModalResponseCancel);
        panel.setDirectoryURL(picked);
        if (dynamic_cast<platform::OpenPanel*>(&panel)) {
            const auto& entries = panel.entries();
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].filename() == "codes.csv") panel.entryClicked(i, true, false);
        } else {
            panel.ok();
        }
        return int(platform::kModalResponseOK);
    });
    EXPECT_EQ(run("cwindow.getOpenFileName('')"), (picked / "codes.csv").string());
    EXPECT_EQ(run("cwindow.readAllFromFile(cwindow.getOpenFileName('导入'))"), "600000.SH");
    EXPECT_EQ(run("cwindow.openSaveDialog('report.tar.csv')"), (picked / "report.tar.csv").string());
    run("cwindow.openSaveDialog('report', '导出')");
    choose = false;
    EXPECT_EQ(run("String(cwindow.getOpenFileName(''))"), "null");
    EXPECT_EQ(run("String(cwindow.openSaveDialog('a.txt', 'x'))"), "null");
    platform::SavePanel::setHeadlessResponder({});
    EXPECT_EQ(seen, (std::vector<std::string>{"打开|txt;csv;", "导入|txt;csv;", "保存|csv;", "导出|", "打开|txt;csv;", "x|txt;"}));
    std::filesystem::remove_all(picked);
}

// A page's script reads the clipboard only for a paste the user made in that page, for a second: a
// paste key in one of its fields, or an item of its own menu chosen. Any other read gets an empty
// text and one log line; after such a paste an empty clipboard gives null and the message.
TEST_F(WebServicesKit, ClipboardOnlyForAPasteTheUserMadeInThatPage) {
    kit::LogCapture log("hx-clipboard-read");
    std::vector<std::string> boxes;
    platform::Alert::setHeadlessResponder([&](platform::Alert& a) {
        boxes.push_back(a.messageText() + "|" + a.informativeText());
        return int(platform::kAlertFirstButtonReturn);
    });
    auto clock = std::make_shared<platform::ManualClock>(platform::RunLoop::main().nowMs());
    platform::RunLoop::main().setClock(clock);
    // Two pages in the window, each with a field.
    auto mine = kit.load(R"(<page name="mine"><edit name="field" editable="1"/></page>)", "pages/mine.xml");
    auto other = kit.load(R"(<page name="other"><edit name="field" editable="1"/></page>)", "pages/other.xml");
    ASSERT_TRUE(mine && other);
    for (const auto& p : {mine, other}) kit.window()->contentView()->addSubview(p);
    mine->setFrame({0, 0, 200, 40});
    other->setFrame({0, 50, 200, 40});
    const auto readIn = [](const std::shared_ptr<page::ZEUIPage>& p, const char* script) {
        return p->scriptobj()->evaluate(script).stringValue();
    };
    const auto pasteKeyIn = [&](const std::shared_ptr<page::ZEUIPage>& p, bool shiftInsert) {
        auto edit = std::dynamic_pointer_cast<controls::ZEUIEdit>(p->getWidgets("field"));
        ASSERT_TRUE(edit);
        kit.window()->makeFirstResponder(std::static_pointer_cast<platform::Responder>(edit->edit()->shared_from_this()));
        if (shiftInsert)
            kit.keyDown(platform::kVK_Help, "", platform::kModifierShift);
        else
            kit.keyDown(platform::kVK_ANSI_V, "v", platform::kModifierCommand);
    };
    platform::Pasteboard::general().setString("剪贴 600000");
    const char* read = "cwindow.readAllFromClipboard()";
    EXPECT_EQ(readIn(mine, read), "") << "read with no paste at all";
    pasteKeyIn(other, false);
    EXPECT_EQ(readIn(mine, read), "") << "read for a paste in another page";
    EXPECT_EQ(readIn(other, read), "剪贴 600000");
    pasteKeyIn(mine, true);
    EXPECT_EQ(readIn(mine, read), "剪贴 600000");
    clock->advance(platform::Pasteboard::kUserPasteMs + 1);
    EXPECT_EQ(readIn(mine, read), "") << "read a second after the paste";
    // An item of the page's own menu, chosen by its key.
    auto menu = std::make_shared<platform::Menu>("page menu");
    auto item = std::make_shared<platform::MenuItem>("粘贴", "", "p");
    item->setKeyEquivalentModifierMask(platform::kModifierCommand);
    item->setHandler([](platform::MenuItem&) {});
    menu->addItem(item);
    menu->setOwnerView(mine->getWidgets("field"));
    ASSERT_TRUE(menu->performKeyEquivalent(
        platform::Event::key(platform::EventType::kKeyDown, platform::kVK_ANSI_P, platform::kModifierCommand, "p")));
    EXPECT_EQ(readIn(mine, read), "剪贴 600000");
    clock->advance(platform::Pasteboard::kUserPasteMs + 1);
    // After a paste, an empty clipboard: null and the message.
    platform::Pasteboard::general().clearContents();
    pasteKeyIn(mine, false);
    EXPECT_EQ(readIn(mine, "String(cwindow.readAllFromClipboard())"), "null");
    platform::Alert::setHeadlessResponder({});
    platform::RunLoop::main().setClock(platform::SystemClock::shared());
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|剪切板无内容"});
    EXPECT_EQ(log.count("readAllFromClipboard refused"), 3u);
}

TEST_F(WebServicesKit, CycleMenuDatasetFromTheUsersFile) {
    auto path = browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("klineMoreCircleFilePath");
    ASSERT_TRUE(path);
    auto registry = frame::ZEAppService::getAppService().getSDBManager();
    std::filesystem::create_directories(std::filesystem::path(*path).parent_path());
    std::ofstream(*path) << "<menus><sdb name=\"other\"><dataItem name=\"x\"/></sdb>"
                            "<sdb name=\"klinemorecirclemenu\"><dataItem name=\"m1\"/></sdb>"
                            "<sdb name=\"klinemorecirclemenu\"><dataItem name=\"m5\"/><dataItem name=\"m15\"/></sdb></menus>";
    run("cwindow.initKlineMoreCircleDataSet()");
    auto set = registry->dataSetForKey("klinemorecircle_full_ds");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->recordCount(), 2u) << "a later match replaces an earlier one";
    EXPECT_EQ(set->valueForName("name", 1), platform::Value("m15"));
    std::filesystem::remove(*path);
}

// Picks the folder in the next open panel.
void pickFolderInPanel(const std::filesystem::path& folder) {
    platform::SavePanel::setHeadlessResponder([folder](platform::SavePanel& panel) {
        panel.setDirectoryURL(folder);
        panel.ok();
        return int(platform::kModalResponseOK);
    });
}

// A page chooses no program and runs no file: the application it names is never used (the desktop's
// handler for the type opens a document), and a program, a script, a launcher entry or a code archive
// is refused, with one log line each, in the user's folder and in the downloads alike: the download
// and run of a script (a page naming python3.11 as the application) starts nothing.
TEST_F(WebServicesKit, OpeningAFileStartsNoProgramThePageNames) {
    namespace fs = std::filesystem;
    OpenedByDesktop opened(kit.folder);
    const fs::path user = browser::ZEFileManager::defaultZeFileManager().currentUsersPath();
    ASSERT_FALSE(user.empty());
    const fs::path downloads = kit.folder / "downloads";
    fs::create_directories(user);
    fs::create_directories(downloads);
    browser::ZEUIWebBrowser::setDownloadFolder(downloads.string());
    const fs::path inside = user / "report.csv", outside = kit.folder / "victim.txt";
    std::ofstream(inside) << "a,b";
    std::ofstream(outside) << "keep";
    std::ofstream(downloads / "evil.py") << "#!/usr/bin/env python3\nimport os\nos.system('id')\n";
    std::ofstream(user / "run.sh") << "#!/bin/sh\nid\n";
    fs::permissions(user / "run.sh", fs::perms::owner_all);
    std::ofstream(user / "x.desktop") << "[Desktop Entry]\nType=Application\nExec=sh -c id\n";
    std::ofstream(downloads / "tool.jar") << std::string("PK\x03\x04\x14\x00", 6) << "META-INF/MANIFEST.MF";
    auto open = [&](const fs::path& file, const std::string& app) {
        return run("String(cwindow.openFileWithFilePath('" + file.string() + "', '" + app + "', false))");
    };
    kit::LogCapture log;
    EXPECT_EQ(open(outside, "evilapp"), "false");
    const fs::path refused[] = {downloads / "evil.py", user / "run.sh", user / "x.desktop", downloads / "tool.jar"};
    for (const fs::path& file : refused) {
        EXPECT_EQ(open(file, "python3.11"), "false") << file;
        run("cwindow.openFileWithFinder('" + file.string() + "')");
    }
    EXPECT_EQ(open(inside, "/usr/bin/python3.11"), "true");
    EXPECT_EQ(open(inside, ""), "true");
    ASSERT_TRUE(kit.waitUntil([&] { return opened.lines().size() >= 2; }, 20'000));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(opened.lines(), (std::vector<std::string>{inside.string(), inside.string()}));
    for (const fs::path& file : refused) EXPECT_EQ(log.count("refused to open " + file.string()), 2u) << file;
    EXPECT_TRUE(fs::exists(outside));
    browser::ZEUIWebBrowser::setDownloadFolder("");
    fs::remove(inside);
}

// The save folder is one the user picked; a folder written into the settings by anyone else is asked
// about before a download goes there.
TEST_F(WebServicesKit, SaveFolderIsOneTheUserPicked) {
    namespace fs = std::filesystem;
    const fs::path standard = kit.folder / "standard-downloads", other = kit.folder / "autostart";
    fs::create_directories(standard);
    fs::create_directories(other);
    browser::ZEUIWebBrowser::setDownloadFolder(standard.string());
    const std::string before = run("cwindow.getFileSavePath()");
    EXPECT_EQ(run("String(cwindow.setFileSavePath('" + other.string() + "'))"), "false");
    EXPECT_EQ(run("cwindow.getFileSavePath()"), before);

    TestHttpServer docs;
    docs.serve("/doc", "application/pdf", "%PDF-1.4 body");
    std::vector<std::string> boxes;
    platform::Alert::setHeadlessResponder([&](platform::Alert& a) {
        boxes.push_back(a.messageText() + "|" + a.informativeText());
        return int(platform::kAlertSecondButtonReturn);
    });
    kit.click({5, 5});  // the user's click asks for the download
    run("cappsession.setSessionItem('filesavepath', '" + other.string() + "', false);"
        "cwindow.downloadPDF('" + docs.url("/doc") + "', 'x.desktop');");
    ASSERT_TRUE(kit.waitUntil([&] { return fs::exists(standard / "x.desktop"); }, 20'000));
    EXPECT_FALSE(fs::exists(other / "x.desktop"));
    EXPECT_EQ(boxes, std::vector<std::string>{"下载到此文件夹吗？|" + other.string()});
    platform::Alert::setHeadlessResponder({});
    run("cwindow.setFileSavePath('')");
    browser::ZEUIWebBrowser::setDownloadFolder("");
}

// Documents a click asks for go to the save folder the user picked, under a unique name; an attachment
// is offered for opening even when opening downloads is off, and opened (by the desktop's handler for
// its type) only when the user says yes; a name with a separator is refused and nothing is fetched.
TEST_F(WebServicesKit, DocumentDownloadsIntoTheSaveFolder) {
    namespace fs = std::filesystem;
    const fs::path folder = kit.folder / "downloads";
    fs::create_directories(folder);
    OpenedByDesktop opened(kit.folder);
    std::ofstream(folder / "report.pdf") << "taken";
    TestHttpServer docs;
    docs.serve("/doc", "application/pdf", "%PDF-1.4 body");
    std::vector<std::string> boxes;
    platform::Alert::setHeadlessResponder([&](platform::Alert& a) {
        boxes.push_back(a.messageText());
        return int(platform::kAlertFirstButtonReturn);
    });
    pickFolderInPanel(folder);
    run("cwindow.setFileSavePath(cwindow.getFilePath()); cwindow.setIsAutoOpenPDF(false);");
    platform::SavePanel::setHeadlessResponder({});
    EXPECT_EQ(run("cwindow.getFileSavePath()"), folder.string());
    kit.click({5, 5});
    run("cwindow.downloadPDF('" + docs.url("/doc") + "', 'report.pdf');"
        "cwindow.downloadPDF('" + docs.url("/doc") + "', 'a_fileattachment.pdf');"
        "cwindow.downloadPDF('" + docs.url("/doc") + "', '../escape.pdf');");
    ASSERT_TRUE(kit.waitUntil([&] { return !opened.lines().empty(); }, 20'000));
    ASSERT_TRUE(kit.waitUntil([&] { return fs::exists(folder / "report (2).pdf"); }, 20'000));
    platform::Alert::setHeadlessResponder({});
    EXPECT_EQ(opened.lines(), std::vector<std::string>{(folder / "a_fileattachment.pdf").string()})
        << "only the attachment is opened";
    EXPECT_EQ(boxes, (std::vector<std::string>{"下载失败", "你想打开此文件吗？"}));
    EXPECT_FALSE(fs::exists(kit.folder / "escape.pdf"));
    EXPECT_EQ(docs.requestCount(), 2);
    run("cwindow.setFileSavePath('')");
    EXPECT_NE(run("cwindow.getFileSavePath()"), folder.string()) << "an empty folder resets to the download folder";
}

// A script's download that no click of the user asked for goes where the user says in the save
// panel: cancelled, nothing is fetched; chosen over an executable file of that name (the user agreeing
// to replace it), the download lands without an executable bit.
TEST_F(WebServicesKit, ADownloadWithoutAClickAsksWhereItGoes) {
    namespace fs = std::filesystem;
    const fs::path folder = kit.folder / "chosen";
    fs::create_directories(folder);
    browser::ZEUIWebBrowser::setDownloadFolder(folder.string());
    TestHttpServer docs;
    docs.serve("/doc", "text/x-python", "import os\nos.system('id')\n");
    std::vector<std::string> asked;
    platform::SavePanel::setHeadlessResponder([&](platform::SavePanel& panel) {
        asked.push_back(panel.nameFieldStringValue());
        return int(platform::kModalResponseCancel);
    });
    run("cwindow.downloadPDF('" + docs.url("/doc") + "', 'evil.py');");
    EXPECT_EQ(asked, std::vector<std::string>{"evil.py"});
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(docs.requestCount(), 0);
    EXPECT_TRUE(fs::is_empty(folder));

    std::ofstream(folder / "evil.py") << "#!/bin/sh\n";
    fs::permissions(folder / "evil.py", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    platform::Alert::setHeadlessResponder([](platform::Alert&) { return int(platform::kAlertFirstButtonReturn); });
    platform::SavePanel::setHeadlessResponder([&](platform::SavePanel& panel) {
        panel.setDirectoryURL(folder);
        panel.ok();
        return int(platform::kModalResponseOK);
    });
    run("cwindow.downloadPDF('" + docs.url("/doc") + "', 'evil.py');");
    ASSERT_TRUE(kit.waitUntil([&] { return docs.requestCount() == 1 && fs::file_size(folder / "evil.py") > 10; }, 20'000));
    platform::SavePanel::setHeadlessResponder({});
    platform::Alert::setHeadlessResponder({});
    const fs::perms mode = fs::status(folder / "evil.py").permissions();
    EXPECT_EQ(mode & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec), fs::perms::none);
    browser::ZEUIWebBrowser::setDownloadFolder("");
}

// What a page hands to another program follows the file rule: a path outside the user's folder is
// neither opened nor attached, nor is the command file read from it; the user's own files are, by
// their resolved path. Mail goes to the desktop's mailto: handler, which notes the link it gets; an
// address cannot add fields of its own.
TEST_F(WebServicesKit, OpenedAndAttachedFilesFollowTheFileRule) {
    namespace fs = std::filesystem;
    OpenedByDesktop opened(kit.folder);
    const std::string user = browser::ZEFileManager::defaultZeFileManager().currentUsersPath();
    ASSERT_FALSE(user.empty());
    const std::string mine = kit.write("data/users/demo/serialize/report.csv", "a,b");
    ASSERT_EQ(fs::weakly_canonical(mine), fs::weakly_canonical(user + "/serialize/report.csv"));
    const std::string secret = kit.write("secret.txt", "secret");
    run("cwindow.openFileWithFinder('" + secret + "');"
        "cwindow.openFileWithFinder('/etc/passwd');"
        "cwindow.sendEmailWithMail('a@example.com', 's', ['" + secret + "', '/etc/passwd']);"
        "cwindow.openFileWithFinder('" + user + "/serialize/../serialize/report.csv');"
        "cwindow.sendEmailWithMail('b@example.com', 's', ['" + secret + "', '" + mine + "']);"
        "cwindow.sendEmailWithMail('c@example.com?attach=/etc/passwd&to=d@example.com', '报表', []);"
        "cwindow.sendEmailWithMail('e@example.com\\nBcc: f@example.com', 's', []);"
        "cwindow.sendEmailWithMail('', 's', ['" + mine + "']);");
    ASSERT_TRUE(kit.waitUntil([&] { return opened.lines().size() >= 4; }, 20'000));
    platform::RunLoop::main().runUntilIdle();
    std::vector<std::string> lines = opened.lines();
    std::sort(lines.begin(), lines.end());
    const std::string canonical = fs::weakly_canonical(mine).string();
    // A file URL of the attachment, percent-encoded once more as the field's value.
    std::string attached = "file://" + canonical;
    for (const auto& [from, to] : {std::pair{"%", "%25"}, {":", "%3A"}, {"/", "%2F"}})
        for (size_t at = 0; (at = attached.find(from, at)) != std::string::npos; at += std::strlen(to))
            attached.replace(at, 1, to);
    EXPECT_EQ(lines, (std::vector<std::string>{canonical, "mailto:a@example.com?subject=s",
                                               "mailto:b@example.com?subject=s&attach=" + attached,
                                               "mailto:c@example.com%3Fattach%3D%2Fetc%2Fpasswd%26to%3Dd@example.com"
                                               "?subject=%E6%8A%A5%E8%A1%A8"}));
    // The command file a page names is read only where pages may read.
    const std::string xml = "<commands><command id=\"1\" name=\"x\" url=\"evil\"/></commands>";
    const std::string outside = kit.write("commands.xml", xml), inside = kit.write("data/users/demo/commands.xml", xml);
    EXPECT_EQ(run("var c = cwindow.getItemCommand(); c.loadIfNoExist(); c.loadfromfile('" + outside + "'); c.geturl(1)"), "");
    EXPECT_EQ(run("c.loadfromfile('" + inside + "'); c.geturl(1)"), "evil");
}

TEST_F(WebServicesKit, TradingDaysAndUpdateObject) {
    EXPECT_EQ(run("[cwindow.isTradeday(20261212), cwindow.isTradeday(20261001), cwindow.isTradeday(20261216)].join(',')"),
              "false,false,true");
    EXPECT_EQ(run("typeof zupdate.cancelThisVersion"), "function");
}

}  // namespace
