// What a page script calls on cwindow, against the loopback data server: alerts answered headless,
// rise-and-fall colours, widgets and providers made from scripts, JSON and the table template.
#include <gtest/gtest.h>

#include <algorithm>

#include "DataServer.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "data/ZEDataProvider.h"
#include "login/ZESession.h"
#include "market/UserTables.h"
#include "page/ZEUIPage.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWStyleSheet.h"

namespace {

using platform::Alert;

struct ScriptCase {
    const char* script;
    const char* answer;
};

class CwindowScripts : public ::testing::Test {
  protected:
    void SetUp() override {
        page = kit.load(R"(<page name="calls"><view name="panel"/></page>)");
        ASSERT_TRUE(page && page->scriptobj());
        kit.show(page);
    }
    void TearDown() override { Alert::setHeadlessResponder(nullptr); }
    std::string run(const std::string& script) { return page->scriptobj()->evaluate(script).stringValue(); }
    void expectAll(std::initializer_list<ScriptCase> cases) {
        for (const ScriptCase& c : cases) EXPECT_EQ(run(c.script), c.answer) << c.script;
    }

    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
};

TEST_F(CwindowScripts, AlertsAnswerByTheButtonChosen) {
    std::vector<std::string> seen;
    int answer = platform::kAlertFirstButtonReturn;
    Alert::setHeadlessResponder([&](Alert& a) {
        std::string buttons;
        for (const auto& b : a.buttons()) buttons += "[" + b->title() + "]";
        seen.push_back(a.messageText() + buttons);
        return answer;
    });
    run("cwindow.alert('行情已更新')");
    expectAll({{"cwindow.messagebox('删除自选股？') ? 'yes' : 'no'", "yes"}});
    answer = platform::kAlertSecondButtonReturn;
    expectAll({{"cwindow.messagebox('删除自选股？') ? 'yes' : 'no'", "no"},
               {"cwindow.messagebox(null) ? 'yes' : 'no'", "no"}});
    run("cwindow.alert(null)");
    EXPECT_EQ(seen, (std::vector<std::string>{"行情已更新[确定]", "删除自选股？[确定][取消]",
                                              "删除自选股？[确定][取消]"}));
}

TEST_F(CwindowScripts, RiseAndFallColoursFollowTheColourType) {
    auto sheet = widgets::ZEWStyleSheet::create();
    sheet->loadFrameStyleWithText(
        "<wsstyle><data><up_fore>#FF7F00</up_fore><down_fore>#00FF00</down_fore><hold_fore>#808080</"
        "hold_fore>"
        "</data></wsstyle>",
        "case.xml", false);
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
    run("cwindow.setRiseFallColorType(0)");
}

TEST_F(CwindowScripts, WidgetsAndProvidersFromScripts) {
    expectAll({
        {"cwindow.createBaseWidget('ZEUIView', 'btn', panel).name()", "panel.btn"},
        {"cwindow.createBaseWidget('ZEUIView', '', panel) === null ? 'none' : 'made'", "none"},
        {"cwindow.createBaseWidget('ZEUIView', 'x', 'panel') === null ? 'none' : 'made'", "none"},
        {"cwindow.createBaseWidget('ZEDataSet', 'x', panel) === null ? 'none' : 'made'", "none"},
        {"cwindow.createViewForClassName('NoSuchClass') === null ? 'none' : 'made'", "none"},
    });
    auto made = page->getWidgets("btn");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->superview().get(), page->getWidgets("panel").get());
    EXPECT_EQ(made->page(), std::static_pointer_cast<widgets::ZEUIView>(page));

    page->scriptobj()->evaluate(
        "var made = cwindow.createDataProvider('select code from stock', undefined, undefined)");
    auto provider = page->scriptobj()->evaluate("made").objectAs<ZEDataProvider>();
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->sqlmodel(), "select code from stock");
    auto engine = SDBQueryEngine::defaultEngine();
    ASSERT_TRUE(engine);
    auto packet = engine->getQueryWithName("undefined_name");
    ASSERT_TRUE(packet);
    EXPECT_EQ(provider->queryDataPacket(), packet);
}

TEST_F(CwindowScripts, JsonAndTableTemplate) {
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
    dataserver::MarketResult r =
        kit.server().userTables()->select(table, {ZESession::defaultSession().userInnerID()});
    std::vector<std::string> out;
    for (size_t i = 0; i < r.rows.size(); ++i) out.push_back(r.text(i, field));
    return out;
}

TEST_F(CwindowScripts, RecentItemsReachTheUserTablesOnce) {
    run("cwindow.addtoRecently('600000'); cwindow.addtoRecently('600000'); cwindow.addtoRecently('');"
        "cwindow.addRecentlyFunction('F5'); cwindow.addRecentlyFunction('60'); cwindow.uploadRecently();"
        "cwindow.addtoRecently('600000'); cwindow.addtoRecently('000001'); cwindow.uploadRecently()");
    ASSERT_TRUE(
        kit.waitUntil([&] { return stored(kit, "userdb.user/RecentBrowse", "ZELKCODE").size() == 2; }));
    auto codes = stored(kit, "userdb.user/RecentBrowse", "ZELKCODE");
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string>{"000001", "600000"}));
    ASSERT_TRUE(
        kit.waitUntil([&] { return stored(kit, "userdb.user/RecentlyFunction", "SHORTCUT").size() == 2; }));
    // The command's id and Chinese name come from the command items.
    auto names = stored(kit, "userdb.user/RecentlyFunction", "NAME");
    auto ids = stored(kit, "userdb.user/RecentlyFunction", "COMMANDID");
    std::sort(names.begin(), names.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(names, (std::vector<std::string>{"个股行情", "行情列表"}));
    EXPECT_EQ(ids, (std::vector<std::string>{"10005", "21372"}));
}

TEST_F(CwindowScripts, KeyedUpdatesSendTheirPairs) {
    const std::string statement =
        "append userdb.user/KeyedCase fixed '{_UserInnerID}' set a(262226|64)=a,b(262226|64)=b,"
        "c(262226|64)=c,d(262226|64)=d";
    page->scriptobj()->setGlobal("statement", platform::Value(statement));
    std::string many = "[";
    for (int i = 0; i < 100; ++i) many += std::string(i ? "," : "") + "'n" + std::to_string(i) + "'";
    many += "]";
    expectAll({
        {("cwindow.updateDbValues(statement, " + many + ", " + many + ")").c_str(), "0"},
        {"cwindow.updateDbValues(statement, ['a'], ['1', '2'])", "0"},
        {"cwindow.updateDBValuesWithString(statement, '')", "0"},
        {"cwindow.updateDbWithStringKeyValues(statement, 'a;b', 'x')", "0"},
        {"cwindow.updateDBValue(statement, '', '', 'b', '')", "0"},
    });
    run("cwindow.updateDBValuesWithString(statement, 'a:1;b;c:2:3;d:4')");
    ASSERT_TRUE(kit.waitUntil([&] { return stored(kit, "userdb.user/KeyedCase", "A").size() == 1; }));
    EXPECT_EQ(stored(kit, "userdb.user/KeyedCase", "D"), std::vector<std::string>{"4"});
    EXPECT_EQ(stored(kit, "userdb.user/KeyedCase", "C"), std::vector<std::string>{""});
    run("cwindow.updateDbWithStringKeyValues(statement, 'a; b', '5;6')");
    ASSERT_TRUE(kit.waitUntil([&] { return stored(kit, "userdb.user/KeyedCase", "B").size() == 2; }));
    EXPECT_EQ(stored(kit, "userdb.user/KeyedCase", "B"), (std::vector<std::string>{"", "6"}));
}

}  // namespace
