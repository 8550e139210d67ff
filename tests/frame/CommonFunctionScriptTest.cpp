// What a page script calls on cwindow, against the loopback data server: alerts answered headless,
// rise-and-fall colours, widgets and providers made from scripts, JSON and the table template.
#include <gtest/gtest.h>

#include <algorithm>

#include "DataServer.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/ZHFCTableBasePacket.h"
#include "data/ZEDataProvider.h"
#include "data/ZESDBManager.h"
#include "data/ZEUserStock.h"
#include "frame/ZECommonFunction.h"
#include "login/ZESession.h"
#include "market/UserTables.h"
#include "market/QueryExecutor.h"
#include "page/ZEUIPage.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "shell/ZELoginConfig.h"
#include "shell/ZETimer.h"
#include "tests/kit/LogCapture.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEImage.h"
#include "widgets/ZEMenu.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWStyleSheet.h"

namespace {

using platform::Alert;

// Waits for what the server answers or pushes: the condition is the event itself, and the deadline
// only ends a hang, so a busy machine that answers late does not fail the test.
constexpr int64_t kServerWaitMs = 60000;

// The pointers are not owned, so a script built at run time has to live until expectAll returns. A
// temporary inside the call does, because it lasts until the end of the full expression.
struct ScriptCase {
    const char* script;
    const char* answer;
};

// Each test gets a kit and a page of its own. Scripts reach the page's view through the global
// `panel`, and variables they declare with var stay for later scripts of the same test.
class CwindowScripts : public ::testing::Test {
  protected:
    void SetUp() override {
        page = kit.open(R"(<page name="calls"><view name="panel"/></page>)");
        ASSERT_TRUE(page && page->scriptobj());
    }
    // The responder is set for the whole process, and the alert test's one refers to that test's
    // local variables, so it must not remain for the next test.
    void TearDown() override { Alert::setHeadlessResponder(nullptr); }
    // The result is compared as text, so numbers arrive in decimal. Scripts that answer with a
    // boolean or null turn it into a word of their own first.
    std::string run(const std::string& script) { return page->scriptobj()->evaluate(script).stringValue(); }
    // The cases run in the order given and may build on each other, as the colour and table cases
    // do.
    void expectAll(std::initializer_list<ScriptCase> cases) {
        for (const ScriptCase& c : cases) EXPECT_EQ(run(c.script), c.answer) << c.script;
    }

    // Declared before `page`, so it is destroyed after it: the fixture lets go of the page while
    // the kit still exists.
    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
};

TEST_F(CwindowScripts, AlertsAnswerByTheButtonChosen) {
    std::vector<std::string> seen;
    // The responder reads this by reference, so a new value set between scripts changes the next
    // reply.
    int answer = platform::kAlertFirstButtonReturn;
    Alert::setHeadlessResponder([&](Alert& a) {
        std::string buttons;
        for (const auto& b : a.buttons()) buttons += "[" + b->title() + "]";
        // Records the text and the button titles as one string, such as "text[first][second]", so
        // the order of the buttons is checked as well.
        seen.push_back(a.messageText() + buttons);
        return answer;
    });
    run("cwindow.alert('行情已更新')");
    expectAll({{"cwindow.messagebox('删除自选股？') ? 'yes' : 'no'", "yes"}});
    // The second button turns messagebox into false. A null message gives false too, but without
    // an alert.
    answer = platform::kAlertSecondButtonReturn;
    expectAll({{"cwindow.messagebox('删除自选股？') ? 'yes' : 'no'", "no"},
               {"cwindow.messagebox(null) ? 'yes' : 'no'", "no"}});
    run("cwindow.alert(null)");
    // Five calls were made and three alerts were seen: the two with a null text did not get as far
    // as the responder.
    EXPECT_EQ(seen, (std::vector<std::string>{"行情已更新[确定]", "删除自选股？[确定][取消]",
                                              "删除自选股？[确定][取消]"}));
}

// A hostile page turns on remember-password and auto-login, replaces the password, the account and
// the last server and saves: the saved logins, in memory and on disk, stay as the login dialog left
// them; the page still reads the account name, and forgetting still works.
TEST_F(CwindowScripts, APageCannotRewriteTheSavedLogins) {
    shell::ZELoginConfig& config = shell::ZELoginConfig::defaultLoginConfig();
    // The starting state has no password and both switches off. It is saved first, so the file
    // holds a known account before the page script runs.
    auto account = std::make_shared<shell::ZEUserLoginItem>();
    account->userName = "victim";
    account->password = "";
    account->isSavePassword = account->isAutoLogin = false;
    ASSERT_TRUE(config.addUserKeepingNoPassword(account));
    auto last = config.getLastLoginInfo();
    last->userName = "victim";
    last->serverName = "主站";
    last->isAutoSelectServer = false;
    ASSERT_TRUE(config.saveToFile());
    // Compared later in place of a fixed number, since the configuration may hold other accounts
    // as well.
    const size_t accounts = config.users().size();

    // The capture has to exist before the script runs, as the refusals are counted from the log.
    kit::LogCapture log("hx-login-guard");
    // The setters do not throw, so the script goes on to its last line, which reads the state back
    // as one string. `typeof u.password` is "undefined": a page cannot even read the password.
    EXPECT_EQ(run("var c = cwindow.getLoginConfig(), u = c.getUserLoginItem('victim'), l = c.getLastLoginInfo();"
                  "u.setIsSavePassword(true); u.setIsAutoLogin(true); u.setPassword('attacker');"
                  "u.setUserName('attacker'); u.setIsUseProxy(true); cwindow.setIsAutoLogin(true);"
                  "l.setServerName('evil.example'); l.setIsAutoSelectServer(true); l.setUserName('attacker');"
                  "var added = c.addUser(u); c.saveToFile();"
                  "[u.userName(), l.userName(), added, typeof u.password, u.isAutoLogin()].join(',')"),
              "victim,victim,false,undefined,false");
    // One entry for each refused call: five setters on the account, three on the last login,
    // cwindow.setIsAutoLogin and addUser. saveToFile is not refused and adds no entry, so a new
    // setter in the script has to raise this number.
    EXPECT_EQ(log.count("saved logins: a page may not"), 10u);

    // A second configuration built from the same default options shows what was saved, and the
    // loop holds it and the live one to the same expectations.
    shell::ZELoginConfig reread(shell::ZELoginConfig::defaultOptions());
    for (const shell::ZELoginConfig* c : {&config, &reread}) {
        auto saved = c->getUserLoginItem("victim");
        ASSERT_TRUE(saved);
        EXPECT_FALSE(saved->isSavePassword);
        EXPECT_FALSE(saved->isAutoLogin);
        EXPECT_FALSE(saved->isUseProxy);
        // The password is optional, and a missing one counts the same as an empty one.
        EXPECT_EQ(saved->password.value_or(""), "");
        EXPECT_EQ(c->getLastLoginInfo()->userName, "victim");
        EXPECT_EQ(c->getLastLoginInfo()->serverName, "主站");
        EXPECT_FALSE(c->getLastLoginInfo()->isAutoSelectServer);
        EXPECT_EQ(c->users().size(), accounts);
    }

    // What the login dialog remembered, a page may forget.
    account->password = "kept";
    // The account is changed directly, without the script guard. The script's `u` from the earlier
    // run still refers to this same object, so its calls act on the values set here.
    account->isSavePassword = account->isAutoLogin = true;
    // The same setters that were refused above are accepted when they switch something off or
    // empty the password.
    run("u.setIsAutoLogin(false); u.setIsSavePassword(false); u.setPassword(''); c.saveToFile()");
    EXPECT_FALSE(account->isAutoLogin);
    EXPECT_FALSE(account->isSavePassword);
    EXPECT_EQ(account->password, "");
}

TEST_F(CwindowScripts, RiseAndFallColoursFollowTheColourType) {
    // The three channels of up_fore differ (FF, 7F, 00), so an answer with red and blue exchanged
    // would not go unnoticed.
    auto sheet = widgets::ZEWStyleSheet::create();
    sheet->loadFrameStyleWithText(
        "<wsstyle><data><up_fore>#FF7F00</up_fore><down_fore>#00FF00</down_fore><hold_fore>#808080</"
        "hold_fore>"
        "</data></wsstyle>",
        "case.xml", false);
    // With type 1 a rise takes up_fore and a fall takes down_fore; type 0 exchanges the two.
    // #FF7F00 becomes 0xFF007FFF, which is 4278222847, and #00FF00 becomes 0xFF00FF00, which is
    // 4278255360. No change takes hold_fore under either type, and a tag the sheet does not have
    // gives 0.
    page->scriptobj()->setGlobal("sheet", platform::Value(std::static_pointer_cast<platform::Object>(sheet)));
    // Red 255, green 127, blue 0, alpha 255: red in the low byte.
    expectAll({
        {"cwindow.setRiseFallColorType(0); cwindow.getColorByUpdown(1, sheet, 'data')", "4278255360"},
        {"cwindow.getColorByUpdown(-1, sheet, 'data')", "4278222847"},
        {"cwindow.getColorByUpdown(0, sheet, '')", "4286611584"},
        {"cwindow.setRiseFallColorType(1); cwindow.getColorByUpdown(1, sheet, 'data')", "4278222847"},
        {"cwindow.getColorByUpdown(-1, sheet, 'data')", "4278255360"},
        {"cwindow.getColorByUpdown(0, sheet, 'data')", "4286611584"},
        {"cwindow.getColorByUpdown(1, sheet, 'nosuchtag')", "0"},
    });
    // Puts the type back to the value the cases began with, so that type 1 is not carried into
    // another test.
    run("cwindow.setRiseFallColorType(0)");
}

TEST_F(CwindowScripts, WidgetsAndProvidersFromScripts) {
    // The new widget's full name is made from its parent's and its own. An empty name, a parent
    // passed as text instead of a widget, a class that is no view and an unknown class each give
    // null rather than a script error.
    expectAll({
        {"cwindow.createBaseWidget('ZEUIView', 'btn', panel).name()", "panel.btn"},
        {"cwindow.createBaseWidget('ZEUIView', '', panel) === null ? 'none' : 'made'", "none"},
        {"cwindow.createBaseWidget('ZEUIView', 'x', 'panel') === null ? 'none' : 'made'", "none"},
        {"cwindow.createBaseWidget('ZEDataSet', 'x', panel) === null ? 'none' : 'made'", "none"},
        {"cwindow.createViewForClassName('NoSuchClass') === null ? 'none' : 'made'", "none"},
    });
    // The page finds the widget by its short name although name() answers "panel.btn". The checks
    // below show that it was also hooked into the view tree under its parent and knows its page.
    auto made = page->getWidgets("btn");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->superview().get(), page->getWidgets("panel").get());
    EXPECT_EQ(made->page(), std::static_pointer_cast<widgets::ZEUIView>(page));

    page->scriptobj()->evaluate(
        "var made = cwindow.createDataProvider('select code from stock', undefined, undefined)");
    // `made` is still a global of the page, so the object can be fetched by a second script and
    // examined from C++.
    auto provider = page->scriptobj()->evaluate("made").objectAs<data::ZEDataProvider>();
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->sqlmodel(), "select code from stock");
    auto engine = connection::SDBQueryEngine::defaultEngine();
    ASSERT_TRUE(engine);
    auto packet = engine->getQueryWithName("undefined_name");
    ASSERT_TRUE(packet);
    // With the last two arguments undefined, the provider shares the packet the engine keeps as
    // "undefined_name". The pointers are compared, so an equal copy would fail.
    EXPECT_EQ(provider->queryDataPacket(), packet);
}

TEST_F(CwindowScripts, ModalRunsAndImageSizes) {
    // The window's run ends with the code it is stopped with.
    platform::RunLoop::main().post([] { platform::Application::shared().stopModalWithCode(1001); });
    // The script blocks inside the modal run, so the stop has to be queued beforehand and is
    // carried out by the loop that the run itself turns. Null, and a view that has just been made
    // and placed nowhere, have no window to run and answer -1 at once.
    expectAll({{"cwindow.runModalForWindow(panel)", "1001"},
               {"cwindow.runModalForWindow(null)", "-1"},
               {"cwindow.runModalForWindow(cwindow.createViewForClassName('ZEUIView'))", "-1"}});
    // The sides differ so that width and height cannot be exchanged unnoticed.
    platform::Bitmap bitmap(37, 12);
    auto image = std::make_shared<widgets::ZEImage>();
    image->loadWithImage(platform::Image::fromBitmap(bitmap), nullptr);
    // The script gets the size as an array, width first. For null it is still an array of two
    // zeros, so a page can index it without a check.
    page->scriptobj()->setGlobal("picture", platform::Value(image));
    expectAll({{"cwindow.gainImageSize(picture).join('x')", "37x12"},
               {"cwindow.gainImageSize(null).join('x')", "0x0"}});
}

TEST_F(CwindowScripts, JsonAndTableTemplate) {
    // The JSON readers go by the text and not by their names: the array one returns an object for
    // {"a": 3}, and the dictionary one an array for [4]. addtotable takes markup text or the table
    // it returned earlier, and `t` carries the table from case to case. The repeated 600000 is
    // recognised by its text although its click differs, so three different codes make two rows
    // and a height of 50.
    expectAll({
        {"cwindow.convertArrayToJSON([1, 2])", "[1,2]"},
        {"cwindow.convertDictionayToJSON({a: '二'})", R"({"a":"二"})"},
        {"cwindow.convertArrayToJSON([panel])", ""},
        {"cwindow.convertJSONToArray('{\"a\": 3}').a", "3"},
        {"cwindow.convertJSONToDictionary('[4]')[0]", "4"},
        {"cwindow.convertJSONToNSList('nope') === null ? 'none' : 'some'", "none"},
        {"var t = cwindow.addtotable('<table/>', {strText: '600000', click: 'go(1)'}); "
         "cwindow.searchXMLNode(t, 'table', 'height', '25') === null ? 'no' : 'yes'",
         "yes"},
        {"t = cwindow.addtotable(t, {strText: '000001', click: 'go(2)'}); "
         "t = cwindow.addtotable(t, {strText: '600000', click: 'go(3)'}); "
         "t = cwindow.addtotable(t, {strText: '300750', click: 'go(4)'}); "
         "cwindow.searchXMLNode(t, 'table', 'height', '50') === null ? 'no' : 'yes'",
         "yes"},
        {"cwindow.searchXMLNode(t, 'td', 'click', 'go(2)')",
         R"x(<td celltype="multicol" focusshowdel="true" click="go(2)" delclick="onitemdelclick(id)">000001</td>)x"},
    });
}

// The rows the server holds for the user in one of the user tables, one field joined per row.
std::vector<std::string> stored(kit::PageKit& kit, const char* table, const char* field) {
    // Reads the server's tables directly and not through the client, so a row found here has
    // really arrived. The user's inner ID is the whole key.
    dataserver::MarketResult r =
        kit.server().userTables()->select(table, {login::ZESession::defaultSession().userInnerID()});
    std::vector<std::string> out;
    // The rows keep the server's order, which tests about order rely on and others sort away.
    for (size_t i = 0; i < r.rows.size(); ++i) out.push_back(r.text(i, field));
    return out;
}

TEST_F(CwindowScripts, RecentItemsReachTheUserTablesOnce) {
    // Covers a repeat before the upload, an empty code, and the same code again after an upload.
    // The server must still end with just two codes.
    run("cwindow.addtoRecently('600000'); cwindow.addtoRecently('600000'); cwindow.addtoRecently('');"
        "cwindow.addRecentlyFunction('F5'); cwindow.addRecentlyFunction('60'); cwindow.uploadRecently();"
        "cwindow.addtoRecently('600000'); cwindow.addtoRecently('000001'); cwindow.uploadRecently()");
    ASSERT_TRUE(
        kit.waitUntil([&] { return stored(kit, "userdb.user/RecentBrowse", "ZELKCODE").size() == 2; }));
    // Sorted because the order in which the codes arrive is not what this test is about.
    auto codes = stored(kit, "userdb.user/RecentBrowse", "ZELKCODE");
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string>{"000001", "600000"}));
    ASSERT_TRUE(
        kit.waitUntil([&] { return stored(kit, "userdb.user/RecentlyFunction", "SHORTCUT").size() == 2; }));
    // The command's id and Chinese name come from the command items.
    auto names = stored(kit, "userdb.user/RecentlyFunction", "NAME");
    auto ids = stored(kit, "userdb.user/RecentlyFunction", "COMMANDID");
    // The two lists are sorted separately, so they show that both names and both ids are there,
    // but not which id belongs to which name.
    std::sort(names.begin(), names.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(names, (std::vector<std::string>{"个股行情", "行情列表"}));
    EXPECT_EQ(ids, (std::vector<std::string>{"10005", "21372"}));
}

// The rows the server holds under any key values of a table, one field per row.
std::vector<std::string> storedAt(kit::PageKit& kit, const char* table, const std::vector<std::string>& key,
                                  const char* field) {
    // The key may have more than one part: feedback records lie under the user, their messages
    // under the user and the record's ID.
    dataserver::MarketResult r = kit.server().userTables()->select(table, key);
    std::vector<std::string> out;
    for (size_t i = 0; i < r.rows.size(); ++i) out.push_back(r.text(i, field));
    return out;
}

TEST_F(CwindowScripts, FeedbackRecordsAndMessagesAreStoredUnderTheWriter) {
    const std::string user = login::ZESession::defaultSession().userInnerID();
    // A record may be given as JSON text or as an object. The empty object and the text that is
    // not JSON add no row, so exactly one is expected below. In the update statement
    // {_UserInnerID} is filled in with the user's ID, which is how stored() finds the row.
    run("cwindow.appendFeedBackRecord('{\"fbtitle\": \"K线慢\", \"fbcontent\": \"“日线”不刷新\", \"tag\": "
        "\"chart\"}');"
        "cwindow.appendFeedBackRecord({}); cwindow.appendFeedBackRecord('not json');"
        // Queued behind the feedback upload still waiting for its answer: it stays and goes.
        "cwindow.updateDBValuesWithString(\"append userdb.user/QueuedCase fixed '{_UserInnerID}' set "
        "a(262226|64)=a\", 'a:queued')");
    ASSERT_TRUE(kit.waitUntil([&] { return stored(kit, "userdb.user/QueuedCase", "A").size() == 1; }));
    ASSERT_TRUE(kit.waitUntil(
        [&] { return storedAt(kit, "feedback.problemfeedback", {user}, "FBTITLE").size() == 1; }));
    // Typographic quotes fold to apostrophes.
    EXPECT_EQ(storedAt(kit, "feedback.problemfeedback", {user}, "FBCONTENT")[0], "'日线'不刷新");
    EXPECT_EQ(storedAt(kit, "feedback.problemfeedback", {user}, "FBPEOPLE")[0],
              login::ZESession::defaultSession().strLoginName());
    // The record's ID is needed again below, as the second part of the key its messages are stored
    // under.
    auto ids = storedAt(kit, "feedback.problemfeedback", {user}, "ID");
    EXPECT_EQ(ids[0].size(), 36u);
    // Calendar year and 24-hour clock: 2026-12-13 20:05:09.
    const std::string date = storedAt(kit, "feedback.problemfeedback", {user}, "FBDATE")[0];
    // Checks the shape only: yyyy-mm-dd hh:mm:ss has 19 characters, with a hyphen at index 4, the
    // space at 10 and a colon at 13.
    EXPECT_TRUE(date.size() == 19 && date[4] == '-' && date[10] == ' ' && date[13] == ':') << date;

    // Handing the ID over as a global avoids quoting it inside the script text.
    page->scriptobj()->setGlobal("fbid", platform::Value(ids[0]));
    // The second message has a quote in its record ID. Only the first one is expected under the
    // real record.
    run("cwindow.appendFeedBackMsgRecord({content: '已处理', to: 'demo', fbid: fbid});"
        "cwindow.appendFeedBackMsgRecord({content: 'x', fbid: \"a'b\"})");
    ASSERT_TRUE(kit.waitUntil([&] {
        return storedAt(kit, "feedback.problemfeedback/problemcommunication", {user, ids[0]}, "CONTENT")
                   .size() == 1;
    }));
    EXPECT_EQ(storedAt(kit, "feedback.problemfeedback/problemcommunication", {user, ids[0]}, "TO"),
              std::vector<std::string>{"demo"});
}

// Each record is a row of its own, whether it goes alone or right behind another.
TEST_F(CwindowScripts, EveryFeedbackRecordIsKept) {
    const std::string user = login::ZESession::defaultSession().userInnerID();
    auto titles = [&] { return storedAt(kit, "feedback.problemfeedback", {user}, "FBTITLE"); };
    run("cwindow.appendFeedBackRecord({fbtitle: '一'})");
    // Waiting here makes the first record go alone. The next two are sent from one script with no
    // wait between them, which is the case of one right behind another.
    ASSERT_TRUE(kit.waitUntil([&] { return titles().size() == 1; }));
    run("cwindow.appendFeedBackRecord({fbtitle: '二'}); cwindow.appendFeedBackRecord({fbtitle: '三'})");
    // The titles are printed on failure, so a record that replaced another can be told from one
    // that did not arrive.
    ASSERT_TRUE(kit.waitUntil([&] { return titles().size() == 3; })) << ::testing::PrintToString(titles());
    EXPECT_EQ(titles(), (std::vector<std::string>{"一", "二", "三"}));
}

// A browsed security goes up with the service's own timer pass (no explicit upload), and the server
// reads it back through the recent-code statement.
TEST_F(CwindowScripts, ABrowsedSecurityReachesTheServerOnTheTimer) {
    auto recent = data::ZESDBManager::getSDBManager()->newDataProviderForKey("recent_code_sdb");
    ASSERT_TRUE(recent);
    // The callback writes to this local variable, and the wait below keeps the test here until the
    // answer has come.
    bool answered = false;
    ASSERT_TRUE(recent->executeReaderWithCallback([&](data::ZEDataProvider&) { answered = true; }));
    ASSERT_TRUE(kit.waitUntil([&] { return answered; }));
    // The empty start matters: the one row found at the end can then only be the code added below.
    EXPECT_EQ(recent->numberOfRows(), 0);
    run("cwindow.addtoRecently('600000.SH')");
    ASSERT_TRUE(kit.waitUntil([&] { return stored(kit, "userdb.user/RecentBrowse", "ZELKCODE").size() == 1; }));
    // The provider's own statement is executed on the server side as this user. The executor is
    // given only a pointer to the viewer, so the viewer has to outlive it and is declared first.
    dataserver::QueryExecutor::Viewer viewer;
    viewer.userId = std::stoll(login::ZESession::defaultSession().userInnerID());
    dataserver::QueryExecutor executor(*kit.server().market());
    executor.setViewer(&viewer);
    dataserver::MarketResult r = executor.execute(recent->getStringQuery().value_or(""));
    ASSERT_TRUE(r.ok) << r.error;
    // A single row shows that the statement is limited to what was just browsed and that the code
    // was stored once.
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.text(0, "zelkcode"), "600000.SH");
}

// The shared timer sends a browsed code up a second after its last pass, and a recent-code provider
// opened before (as the code-search box holds it) shows the code from the server's push.
TEST_F(CwindowScripts, AnOpenRecentCodeProviderReadsBackACodeTheSharedTimerSent) {
    auto recent = data::ZESDBManager::getSDBManager()->newDataProviderForKey("recent_code_sdb");
    ASSERT_TRUE(recent);
    bool answered = false;
    ASSERT_TRUE(recent->executeReaderWithCallback([&](data::ZEDataProvider&) { answered = true; }));
    // Waited for on the real clock, before the manual one takes over and time stops moving by
    // itself.
    ASSERT_TRUE(kit.waitUntil([&] { return answered; }, kServerWaitMs));
    ASSERT_EQ(recent->numberOfRows(), 0);

    platform::RunLoop& loop = platform::RunLoop::main();
    // Starts at the loop's present time, so timers already set see no jump when the clock is
    // exchanged.
    auto clock = std::make_shared<platform::ManualClock>(loop.nowMs());
    loop.setClock(clock);
    // A failing ASSERT returns from the test at once, and the destructor still gives the shared
    // loop its real clock back.
    struct RealClockAgain {
        ~RealClockAgain() { platform::RunLoop::main().setClock(nullptr); }
    } realClockAgain;
    // This is the live registration, so its fields change as the timer runs. nNow holds the time
    // of the last pass in microseconds, hence the factor 1000 against the clock's milliseconds.
    const shell::ZETimePair* pass =
        shell::ZETimer::instance().registrationOf(&frame::ZECommonFunction::getInstance());
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->nElapse, 1000);
    // One tick of the timer at a time: the clock moves again only after the tick has read it.
    auto tick = [&] {
        clock->advance(shell::ZETimer::kTickMs);
        loop.runUntilIdle();
    };
    // Ticks until a pass falls on the present tick, so that the count below starts right after
    // one. Without this step the moment of the next pass would depend on when the test began.
    for (int i = 0; i < 20 && pass->nNow != clock->nowMs() * 1000; ++i) tick();
    ASSERT_EQ(pass->nNow, clock->nowMs() * 1000) << "a pass within a second";
    run("cwindow.addtoRecently('600000.SH')");
    // Nineteen ticks must leave nNow where it was: after i ticks the last pass lies exactly i
    // ticks back. The twentieth tick, made after the loop, completes the second. The count
    // therefore depends on kTickMs and has to change together with it.
    for (int i = 1; i < 20; ++i) {
        tick();
        ASSERT_EQ(pass->nNow, (clock->nowMs() - i * shell::ZETimer::kTickMs) * 1000)
            << "no pass within the second";
    }
    // The code has been noted on the client, but before the pass nothing may have reached the
    // server.
    EXPECT_TRUE(stored(kit, "userdb.user/RecentBrowse", "ZELKCODE").empty());
    tick();
    EXPECT_EQ(pass->nNow, clock->nowMs() * 1000) << "the pass a second after the last";
    // The upload itself goes out on the loop's own timers.
    loop.setClock(nullptr);
    // The real clock has to be back by now, because on the manual one the upload's timers would
    // stand still.
    ASSERT_TRUE(kit.waitUntil(
        [&] { return stored(kit, "userdb.user/RecentBrowse", "ZELKCODE").size() == 1; }, kServerWaitMs));
    // The provider is not executed again, so the new row can only have come to it through the
    // push.
    ASSERT_TRUE(kit.waitUntil([&] { return recent->numberOfRows() == 1; }, kServerWaitMs))
        << "rows shown: " << recent->numberOfRows();
    auto table = recent->getTablePacket();
    ASSERT_TRUE(table);
    // Reads the row from the provider's own table, which is what a view showing this provider
    // would draw from.
    EXPECT_EQ(table->getDataStringAtRow(0, "zelkcode", nullptr).value_or(""), "600000.SH");
}

TEST_F(CwindowScripts, RowUploadsTakeTheirTypesFromTheServer) {
    // The table's fields come from an earlier typed write.
    page->scriptobj()->setGlobal(
        "typed", platform::Value("append userdb.user/RowCase fixed '{_UserInnerID}' set code(327763|64)=code,"
                                 "note(262226|64)=note,rank(262181|4)=rank"));
    run("cwindow.updateDBValuesWithString(typed, 'code:000001;note:first;rank:1')");
    // The calls below name fields without types, so the typed write has to be stored before they
    // are made.
    ASSERT_TRUE(kit.waitUntil([&] { return stored(kit, "userdb.user/RowCase", "CODE").size() == 1; }));
    // An empty list and null are refused at once. Field names match without regard to case, as
    // NOTE does for note, and values beyond the named fields are left out: 'dropped' has no third
    // field to go to.
    expectAll({
        {"cwindow.appendDBData(\"append userdb.user/RowCase fixed '{_UserInnerID}' set code, note\", []) ? "
         "'y' : 'n'",
         "n"},
        {"cwindow.appendDBData(\"append userdb.user/RowCase fixed '{_UserInnerID}' set code, note\", null) ? "
         "'y' : 'n'",
         "n"},
        {"cwindow.appendDBData(\"append userdb.user/RowCase fixed '{_UserInnerID}' set code, NOTE\", "
         "[['600000', 'second'], ['600036', 'third', 'dropped']]) ? 'y' : 'n'",
         "y"},
    });
    ASSERT_TRUE(kit.waitUntil([&] { return stored(kit, "userdb.user/RowCase", "CODE").size() == 3; }));
    EXPECT_EQ(stored(kit, "userdb.user/RowCase", "CODE"),
              (std::vector<std::string>{"000001", "600000", "600036"}));
    // The notes stand beside their codes in the same order, so each row kept its own values.
    EXPECT_EQ(stored(kit, "userdb.user/RowCase", "NOTE"),
              (std::vector<std::string>{"first", "second", "third"}));
    // An insert goes to its row ("to ListRow").
    run("cwindow.insertDBData(\"insert userdb.user/RowCase fixed '{_UserInnerID}' set code,note to x\", "
        "[['300750', 'top']], 0)");
    ASSERT_TRUE(kit.waitUntil([&] { return stored(kit, "userdb.user/RowCase", "CODE").size() == 4; }));
    // Row 0 puts the new row ahead of the four-row list's older entries; an append would have left
    // 000001 first.
    EXPECT_EQ(stored(kit, "userdb.user/RowCase", "CODE")[0], "300750");
    // The typed form directly, with its target row.
    run("cwindow.updateDbValues(\"append userdb.user/RowCase fixed '{_UserInnerID}' set "
        "code(327763|64)=code\", "
        "['code'], [['000858']], -1)");
    ASSERT_TRUE(kit.waitUntil([&] { return stored(kit, "userdb.user/RowCase", "CODE").size() == 5; }));
}

TEST_F(CwindowScripts, DelayedUpdatesRunLaterAndAnswerAtOnce) {
    page->scriptobj()->setGlobal(
        "statement",
        platform::Value("append userdb.user/LaterCase fixed '{_UserInnerID}' set a(262226|64)=a"));
    // The answer says only that the update was accepted. A delay of 0 is also left to the loop,
    // which is why the table is still empty on the next check.
    expectAll({{"cwindow.asyncUpdateDBValuesWithString(statement, 'a:now', 0) ? 'y' : 'n'", "y"},
               {"cwindow.asyncUpdateDBValuesWithString(statement, 'a:later', 0.2) ? 'y' : 'n'", "y"}});
    EXPECT_TRUE(stored(kit, "userdb.user/LaterCase", "A").empty());
    ASSERT_TRUE(kit.waitUntil([&] { return stored(kit, "userdb.user/LaterCase", "A").size() == 2; }));
    // The order shows that the delay was kept: the update without one arrives before the one with
    // 0.2.
    EXPECT_EQ(stored(kit, "userdb.user/LaterCase", "A"), (std::vector<std::string>{"now", "later"}));
}

TEST_F(CwindowScripts, KeyedUpdatesSendTheirPairs) {
    const std::string statement =
        "append userdb.user/KeyedCase fixed '{_UserInnerID}' set a(262226|64)=a,b(262226|64)=b,"
        "c(262226|64)=c,d(262226|64)=d";
    page->scriptobj()->setGlobal("statement", platform::Value(statement));
    // Builds a script array of a hundred names, ['n0','n1', and so on up to 'n99'], used both as
    // the keys and as the values.
    std::string many = "[";
    for (int i = 0; i < 100; ++i) many += std::string(i ? "," : "") + "'n" + std::to_string(i) + "'";
    many += "]";
    // Each of these answers 0: the hundred pairs, one key with two values, an empty text, two
    // names with a single value, and an update whose key is empty. The first write that follows
    // must find the table empty, since exactly one row is waited for.
    expectAll({
        {("cwindow.updateDbValues(statement, " + many + ", " + many + ")").c_str(), "0"},
        {"cwindow.updateDbValues(statement, ['a'], ['1', '2'])", "0"},
        {"cwindow.updateDBValuesWithString(statement, '')", "0"},
        {"cwindow.updateDbWithStringKeyValues(statement, 'a;b', 'x')", "0"},
        {"cwindow.updateDBValue(statement, '', '', 'b', '')", "0"},
    });
    // Pairs are separated by semicolons, names from values by a colon. "b" has no value and
    // "c:2:3" has one colon too many, so both are skipped, while d after them is still written.
    run("cwindow.updateDBValuesWithString(statement, 'a:1;b;c:2:3;d:4')");
    ASSERT_TRUE(kit.waitUntil([&] { return stored(kit, "userdb.user/KeyedCase", "A").size() == 1; }));
    EXPECT_EQ(stored(kit, "userdb.user/KeyedCase", "D"), std::vector<std::string>{"4"});
    // A field of the statement that got no value is stored as empty text.
    EXPECT_EQ(stored(kit, "userdb.user/KeyedCase", "C"), std::vector<std::string>{""});
    // The space before b is trimmed, so the value 6 finds its field. The first row has no b, which
    // gives the list "", "6".
    run("cwindow.updateDbWithStringKeyValues(statement, 'a; b', '5;6')");
    ASSERT_TRUE(kit.waitUntil([&] { return stored(kit, "userdb.user/KeyedCase", "B").size() == 2; }));
    EXPECT_EQ(stored(kit, "userdb.user/KeyedCase", "B"), (std::vector<std::string>{"", "6"}));
}

// This test makes its own kit instead of using the fixture, because the sectors must be on the
// server before its page is opened.
TEST(CwindowMenus, SectorItemsRunTheirScriptOnTheOwningWidget) {
    kit::PageKit kit;
    const std::string user = login::ZESession::defaultSession().userInnerID();
    // The two sectors are written straight into the server's table, and the client hears of them
    // in the ordinary way. Each row follows the order of the fields, ID and then NAME.
    dataserver::UserTables::Operation append;
    append.kind = dataserver::UserTables::Operation::Append;
    append.fields = {{"ID", tables::kFieldText | 0x10000, 0, 16, 0}, {"NAME", tables::kFieldText, 0, 64, 0}};
    append.rows = {{std::string("12"), std::string("科技")}, {std::string("7"), std::string("银行")}};
    std::string error;
    ASSERT_TRUE(kit.server().userTables()->apply(
        dataserver::UserTables::keyOf("userdb.user/watchlist/watchlist", {user, "0"}), {append}, error))
        << error;
    auto stocks = data::ZEUserStock::defaultInstance();
    ASSERT_TRUE(stocks);
    // The menu is filled from the sectors the client knows, so it may be built only after both
    // have arrived.
    ASSERT_TRUE(kit.waitUntil([&] { return stocks->getSectorAll().size() >= 2; }, kServerWaitMs));

    // The [usersector] entry is a placeholder that becomes one item per sector, each with the
    // placeholder's script. The first and the last item share the name "refresh" on purpose, and
    // only the first has a script, held in a nested action element.
    auto page = kit.open(R"xml(<page name="menus"><view name="w"><menu title="m1"><items>
        <menuItem title="刷新" name="refresh"><connections><action script="picked = 'refresh'"/></connections></menuItem>
        <menuItem title="[usersector]" script="picked = this.data + '|' + this.title()"/>
        <menuItem title="-"/>
        <menuItem title="刷新" name="refresh"/>
        </items></menu></view>
        <script type="text/javascript"><![CDATA[ var picked = ''; ]]></script></page>)xml");
    ASSERT_TRUE(page);
    auto w = page->getWidgets("w");
    ASSERT_TRUE(w);
    auto menu = w->menuFromNode(w->xmlNode());
    ASSERT_TRUE(menu);
    std::vector<std::string> titles;
    std::shared_ptr<widgets::ZEMenuItem> tech;
    for (const auto& item : menu->items()) {
        titles.push_back(item->title());
        // The item is looked up by title, as other sectors may stand before it. The cast gives
        // access to the script name and data that the plain menu item does not show here.
        if (item->title() == "科技") tech = std::dynamic_pointer_cast<widgets::ZEMenuItem>(item);
    }
    ASSERT_TRUE(tech);
    // The data is the sector's ID already in quotes, so the text is '12' and not 12.
    EXPECT_EQ(tech->strData, "'12'");
    // Sector items follow the item before them, in the server's order.
    ASSERT_GE(titles.size(), 5u);
    EXPECT_EQ(titles[0], "刷新");
    // The title "-" makes a separator, whose own title is empty.
    EXPECT_EQ(std::vector<std::string>(titles.end() - 2, titles.end()),
              (std::vector<std::string>{"", "刷新"}));
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "银行"), 1);

    auto evaluate = [&](const std::string& script) {
        return page->scriptobj()->evaluate(script).stringValue();
    };
    // The menu under its title, the items under their names.
    EXPECT_EQ(evaluate("m1.menuItemIndex('refresh')"), std::to_string(titles.size() - 1));
    // A name that is not in the menu gives a huge number, not -1. It is compared with 9e18 because
    // a script number cannot hold an integer of that size exactly.
    EXPECT_EQ(evaluate("m1.menuItemIndex('nosuch') > 9e18 ? 'none' : 'some'"), "none");
    menu->defaultItemAction(tech);
    // In the script `this` is the chosen item, so its data and title come out joined by the bar.
    EXPECT_EQ(evaluate("picked"), "'12'|科技");
    // The first refresh item runs the script of its nested action, which replaces what the sector
    // item left in `picked`.
    menu->defaultItemAction(menu->items()[0]);
    EXPECT_EQ(evaluate("picked"), "refresh");
    // The generated item has a name of its own that is also a script global, so a page can change
    // the title and state of a single sector's item.
    evaluate(tech->name + ".setTitle('科技板块'); " + tech->name + ".setState(1)");
    EXPECT_EQ(tech->title(), "科技板块");
    EXPECT_EQ(tech->state(), 1);
}

}  // namespace
