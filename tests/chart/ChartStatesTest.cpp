// A chart made in code: the states of its context-menu items, the user's saved indicator parameters,
// the cursor date text and the formula editor reached through the chart services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "ChartFixture.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/ZEChartServices.h"
#include "chart/ZEChartOverlie.h"
#include "chart/ZEFormulas.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/foundation/XMLElement.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "tests/formula/RunFixture.h"
#include "widgets/ZEMenu.h"
#include "tests/kit/StandIn.h"

namespace charttest {
namespace {

using chart::XChartView;

// Takes the fields as UTC, so the result does not depend on the time zone of the machine: timegm,
// unlike mktime, ignores the local zone. UtcMs(2024, 3, 5) is 1709596800 seconds, returned as
// 1709596800000. The subtractions are there because std::tm counts years from 1900 and months from
// 0.
int64_t UtcMs(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<int64_t>(timegm(&t)) * 1000;
}

// Fills in a known title "t" and a known action, so a test can tell whether menuUpdateUI replaced
// the title or cleared the action. The state passed in is what the item shows before the update.
std::shared_ptr<widgets::ZEMenuItem> Item(const std::string& name, int state = 0,
                                          const std::string& mark = {}) {
    auto item = std::make_shared<widgets::ZEMenuItem>();
    item->name = name;
    item->mark = mark;
    item->setTitle("t");
    item->setAction("defaultItemAction:");
    item->setState(state);
    return item;
}

TEST(ChartMenuStates, ItemsTakeTheirStatesFromTheChart) {
    auto view = CodeChart();
    // Panes main, VOL, MACD; the cursor over none, so the first pane is the target.
    auto main = view->arrayCharts[0];
    // The date and the 20 come back in the titles expected below for "zhidingriqi" and
    // "xiangduiriqi".
    main->setOverlie(1, UtcMs(2024, 3, 5), 3, 20);
    // The mixed case is deliberate: the item "MA30" below has to find this line object although
    // the spelling differs.
    main->setFormula(std::string(), std::string(), -1, std::string("Ma30"), false);
    view->cmdname = std::string("week");
    view->overliecfg = true;
    view->sersqlparam = std::string("dbName:md;tbName:quote(day,1,forward)");
    view->bEnableDrawToolLine = true;
    // Matches the number that ends "linetype_3", so "linetype_4" stays off, and so does
    // "linetype_x", whose ending is no number.
    view->nPrepareDrawToolLineType = 3;
    view->rowsCfgLock = true;

    // A row whose before and after differ fails if menuUpdateUI ignores the item; a row with 0 in
    // both only shows that the item is not switched on. The default title equals the one Item
    // sets, so rows that give no title also check that the title is left as it was.
    struct Case {
        const char* name;
        int before;
        int after;
        const char* mark = "";
        const char* title = "t";
    } cases[] = {
        {"week", 0, 1},  // the chart's command
        {"diejia", 0, 1},
        {"zhidingriqi", 0, 1, "", "指定日期: 2024/03/05"},
        {"xiangduiriqi", 1, 1, "", "相对日期: 最近20个市场交易日"},
        {"nianchuzhijin", 0, 0},
        {"jueduizuobiao", 0, 0},
        {"putongzuobiao", 0, 1},
        {"dengbi", 0, 0},
        {"zuozuobiao", 0, 1},
        {"youzuobiao", 0, 1},
        {"linetype_3", 0, 1},
        {"linetype_4", 0, 0},
        {"linetype_x", 0, 0},
        {"前复权", 0, 1},
        {"不复权", 1, 0},  // off: the parameters ask for forward-adjusted prices
        {"后复权", 1, 0},
        {"rowslock", 0, 1},
        {"huaxiangongjuxiang", 0, 0},
        {"macd", 0, 1},                 // a pane of that name in any case
        {"MA30", 0, 1, "zhutudiejia"},  // a line object of the first pane
        {"vol", 0, 0, "zhutudiejia"},   // the mark looks at the first pane only
        {"other", 1, 1},                // the widget's script: none here, so left alone
    };
    for (const Case& c : cases) {
        // Each row gets a fresh item, because the update writes the state and sometimes the title
        // into the item it is given.
        auto item = Item(c.name, c.before, c.mark);
        view->menuUpdateUI(item);
        EXPECT_EQ(item->state(), c.after) << c.name;
        EXPECT_EQ(item->title(), c.title) << c.name;
    }

    // Line-type items stay off while drawing tools are disabled.
    view->bEnableDrawToolLine = false;
    // The prepared type is still 3, so the disabled flag alone keeps this item at 0, where the
    // table above expected 1.
    auto lineType = Item("linetype_3");
    view->menuUpdateUI(lineType);
    EXPECT_EQ(lineType->state(), 0);
}

TEST(ChartMenuStates, DeletingDrawnLinesIsDisabledWithoutAny) {
    auto view = CodeChart();
    auto item = Item("shanchuhuaxian");
    // No cursor pane is set, so the first pane is looked at, and it has no drawn lines.
    view->menuUpdateUI(item);
    EXPECT_EQ(item->action(), "");
    EXPECT_FALSE(item->isEnabled());

    // The pane under the cursor decides.
    view->arrayCharts[1]->getLineObjectAtIndex(0)->arrayToolLines.push_back(
        std::make_shared<chart::XChartToolLine>());
    view->cursorView = view->arrayCharts[1];
    // A new item is needed, since the first one has lost its action. Only the second pane holds a
    // drawn line, so the item staying enabled shows that the cursor pane was asked and not the
    // first one.
    item = Item("shanchuhuaxian");
    view->menuUpdateUI(item);
    EXPECT_EQ(item->action(), "defaultItemAction:");
    EXPECT_TRUE(item->isEnabled());
}

TEST(ChartCursorDate, TextByTheTimeKindOfTheXScale) {
    auto view = CodeChart();
    // The chart only borrows this local array through scaleX.piData. The middle entry, -1, stands
    // for an item that has no time.
    int64_t times[] = {UtcMs(2024, 3, 5, 14, 7, 9), -1, UtcMs(2023, 12, 29)};
    view->scaleX.piData = times;
    view->scaleX.nSize = 3;
    // Kinds 1 and 2 give the date alone, 6 and 7 add the time with seconds, and 4 stops at the
    // minutes. The hour is on a twelve-hour clock with no leading zero or half-day mark, so
    // 14:07:09 reads 2:07:09. Index 3 equals nSize and is therefore the first one past the end.
    struct Case {
        int32_t kind;
        int64_t index;
        const char* text;
    } cases[] = {
        {1, 0, "20240305"},
        {2, 2, "20231229"},
        {6, 0, "24/03/05 2:07:09"},
        {7, 0, "24/03/05 2:07:09"},
        {4, 0, "24/03/05 2:07"},
        {1, 1, ""},  // no time
        {1, 3, ""},
        {1, -1, ""},  // outside the items
    };
    EXPECT_EQ(view->getCursorXDateTime(), "") << "no pane under the cursor";
    view->cursorView = view->arrayCharts[2];
    for (const Case& c : cases) {
        view->scaleX.nSDBType = c.kind;
        view->cursorIndex = c.index;
        EXPECT_EQ(view->getCursorXDateTime(), c.text) << c.kind << " " << c.index;
    }
    // The array is declared after the chart and so is destroyed before it; clearing the scale
    // leaves the chart without a pointer to dead memory.
    view->scaleX = formula::scaleXData{};
}

class ChartUser : public ::testing::Test {
  protected:
    void SetUp() override {
        services.folder =
            (std::filesystem::temp_directory_path() / ("hx-chart-user-" + std::to_string(::getpid())))
                .string();
        std::filesystem::remove_all(services.folder);
        std::filesystem::create_directories(services.folder + "/serialize");
        std::filesystem::create_directories(services.folder + "/formulas");
        servicesStandIn.emplace(&services);
        chart::ZEFormulas::resetInstance();
    }
    void TearDown() override {
        chart::ZEFormulas::resetInstance();
        servicesStandIn.reset();
        std::filesystem::remove_all(services.folder);
    }
    // Replaces the whole file. The stream is a temporary that closes at the end of the statement,
    // so the text is on disk before a following load reads it.
    void writeParams(const std::string& text) {
        std::ofstream(services.folder + "/serialize/formulaparams.xml") << text;
    }
    FakeServices services;
    std::optional<kit::StandIn<chart::ZEChartServices>> servicesStandIn;
};

// Builds a list of the length the saved attributes need: Sixteen(3) is "3" followed by fifteen
// times ",0".
std::string Sixteen(int64_t first, int64_t rest = 0) {
    std::string text = std::to_string(first);
    for (int i = 1; i < 16; ++i) text += "," + std::to_string(rest);
    return text;
}

TEST_F(ChartUser, SavedParametersOfAnIndicatorApplyWhenItsFormulaIsSet) {
    const std::string wellFormed = Sixteen(3);
    // The flag and the values are separate results. In the last row the parameter 3 is taken from
    // the file while bHasSerialData stays false, because the colour list holds nothing but zeros.
    // In the rows with a refused list the parameter stays at 5, the default in the formula's
    // INPUT.
    struct Case {
        const char* what;
        std::string attributes;
        bool restored;   // the serial-data flag afterwards
        int64_t param0;  // 0: the formula's default
        int64_t color0;  // 0: the formula's default
    } cases[] = {
        {"all lists",
         "strparam='" + wellFormed + "' strlinecolor='" + Sixteen(255) + "' strlinewidth='" + Sixteen(2) +
             "'",
         true, 3, 255},
        {"fifteen numbers", "strparam='" + wellFormed.substr(0, wellFormed.rfind(',')) + "'", false, 0, 0},
        {"not a number", "strparam='3,x" + wellFormed.substr(1) + "'", false, 0, 0},
        {"colours all zero", "strparam='" + wellFormed + "' strlinecolor='" + Sixteen(0) + "'", false, 3, 0},
    };
    formula_test::ChartTable table(formula_test::MakeBars(60));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first entry of that name in any case applies.
        writeParams("<root><lineobject name='Other' version='1.0'><param strparam='" + Sixteen(9) +
                    "'/></lineobject><lineobject name='avg' version='1.0'><param " + c.attributes +
                    "/></lineobject><lineobject name='AVG' version='1.0'><param strparam='" + Sixteen(7) +
                    "'/></lineobject></root>");
        // The chart is made anew for each row, so no value restored by an earlier row can be left
        // in its line objects.
        auto view = CodeChart();
        view->sdbData = table.table;
        auto pane = view->arrayCharts[1];
        // Setting the formula is what loads the saved values, so the file has to be written before
        // this call. "AVG" is served by the entry "avg", which comes first; a parameter of 9 or 7
        // would mean that the entry "Other" or the later exact match had been used.
        const int64_t index = pane->setFormula(std::string("INPUT:N(5,1,100,0);A:MA(CLOSE,N);"),
                                               std::string(), -1, std::string("AVG"), false);
        auto object = pane->getLineObjectAtIndex(index);
        EXPECT_EQ(object->bHasSerialData, c.restored);
        EXPECT_EQ(object->m_Param.param[0].l_param, c.param0 ? c.param0 : 5);
        if (c.color0) {
            EXPECT_EQ(object->m_Param.lineColor[0], c.color0);
        } else {
            // Without a usable saved colour, the line keeps the one the formula itself defines.
            EXPECT_EQ(object->m_Param.lineColor[0], object->m_Prop.lines[0].lineColor);
        }
        // The restored value is what the run uses.
        view->setFormula(std::string("A:CLOSE;"), std::string(), 0, false);
        view->runFormula();
        auto lines = BaseLines(object->getOrgData());
        ASSERT_EQ(lines.size(), 1u);
        // The newest average covers the last n closes: bars 57 to 59 for a restored 3, bars 55 to
        // 59 for the default 5. A run that ignored the restored value would thus give a different
        // mean.
        const int n = c.param0 ? static_cast<int>(c.param0) : 5;
        double sum = 0;
        for (int i = 60 - n; i < 60; ++i) {
            double close = 0;
            // The close is a double at byte 28 of a record. That offset is not a multiple of 8, so
            // the value is copied out with memcpy and not read through a double pointer.
            std::memcpy(&close, table.rows.data() + i * table.kRecord + 28, 8);
            sum += close;
        }
        EXPECT_NEAR(lines[0].back(), sum / n, 1e-9);
    }
    // A real-valued parameter comes back exactly.
    const double real = 2.5;
    // The file holds whole numbers only, so a real parameter travels as the integer with the same
    // 64 bits. For 2.5 that is 0x4004000000000000, or 4612811918334230528 in decimal.
    int64_t bits = 0;
    std::memcpy(&bits, &real, sizeof real);
    writeParams("<root><lineobject name='scaled'><param strparam='" + Sixteen(bits) +
                "'/></lineobject></root>");
    {
        auto view = CodeChart();
        auto pane = view->arrayCharts[1];
        auto object =
            pane->getLineObjectAtIndex(pane->setFormula(std::string("INPUT:R(1.5,0.5,9.5,1);A:CLOSE*R;"),
                                                        std::string(), -1, std::string("scaled"), false));
        // The formula's own default is 1.5, so 2.5 can only come from the file. An exact
        // comparison is right here because the bits are carried over without any conversion to
        // decimal text.
        EXPECT_EQ(object->m_Param.param[0].f_param, 2.5);
    }

    // No file, or one that does not parse: nothing applies.
    auto view = CodeChart();
    auto object = view->arrayCharts[0]->getLineObjectAtIndex(0);
    std::filesystem::remove(services.folder + "/serialize/formulaparams.xml");
    EXPECT_FALSE(view->loadParam(*object));
    writeParams("<root><lineobject");
    EXPECT_FALSE(view->loadParam(*object));
    writeParams("<root><lineobject name='MAIN'><param strparam='" + Sixteen(4) + "'/></lineobject></root>");
    // The entry "MAIN" matches the object "main", and a parameter list alone is enough to set the
    // flag: lists that are absent do not count against it, unlike a colour list of zeros.
    EXPECT_TRUE(view->loadParam(*object));
    EXPECT_TRUE(object->bHasSerialData);
}

// The developer menu lists every indicator, the set formula items and the two diagnostic items; its
// handler edits the statistics formula through the dialog and shows the overlay query texts.
TEST_F(ChartUser, DeveloperMenuItemsAndTheirHandler) {
    auto view = CodeChart();
    view->statFormulasPath = std::string("stat.formula");
    auto menu = view->developerMenu();
    std::vector<std::string> names;
    for (const auto& item : menu->items())
        names.push_back(dynamic_cast<widgets::ZEMenuItem&>(*item).name);
    // The order matters to the rest of the test, which reaches the items by position: 0 to 2 are
    // the indicators, 3 the statistics formula and 5 the overlay query texts.
    EXPECT_EQ(names, (std::vector<std::string>{"main", "VOL", "MACD", "statformulas", "元件信息", "查看叠加SQL语句"}));
    EXPECT_EQ(menu->items()[3]->title(), "stat.formula");

    // Cancelled: the statistics formula stays; OK: the edited text becomes it.
    const std::string before = view->arrayCharts[0]->getLineObjectAtIndex(0)->stringStatFormula;
    menu->items()[3]->perform();
    EXPECT_EQ(view->arrayCharts[0]->getLineObjectAtIndex(0)->stringStatFormula, before);
    services.textEditor = [](const std::string&) { return std::optional<std::string>("N:COUNT(1,0);"); };
    menu->items()[3]->perform();
    // The stored text ends in "\r\n" although the editor returned none; formula texts read back
    // from a line object get the same ending in the tests below.
    EXPECT_EQ(view->arrayCharts[0]->getLineObjectAtIndex(0)->stringStatFormula, "N:COUNT(1,0);\r\n");

    menu->items()[5]->perform();
    ASSERT_EQ(services.textDialogs.size(), 1u);
    EXPECT_EQ(services.textDialogs[0].first, "SQL语句");
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the text begins with the first pane's heading.
    EXPECT_EQ(services.textDialogs[0].second.rfind("[main]====>\n", 0), 0u);

    // An indicator's item opens its parameter dialog.
    auto macd = view->arrayCharts[2]->getLineObjectAtIndex(0);
    const int64_t dialogs = macd->parameterDialogs;
    menu->items()[2]->perform();
    EXPECT_EQ(macd->parameterDialogs, dialogs + 1);
}

// The parameter file keeps one entry per exact name, and a changed parameter writes it.
TEST_F(ChartUser, SavedParametersReplaceTheirEntryByExactName) {
    formula_test::ChartTable table(formula_test::MakeBars(60));
    auto view = CodeChart();
    view->sdbData = table.table;
    auto object = view->arrayCharts[2]->getLineObjectAtIndex(0);
    writeParams("<root><lineobject");  // unreadable: started anew
    object->name = "MACD";
    // A parameter change saves by itself, and the broken file is replaced by a readable one
    // instead of stopping the save.
    object->doParameterChanged();
    ASSERT_TRUE(std::filesystem::exists(services.folder + "/serialize/formulaparams.xml"));
    object->m_Param.lineColor[0] = 255;
    ASSERT_TRUE(view->saveParam(*object));
    object->name = "macd";
    // This is the third save but makes only the second entry: the first two were both under
    // "MACD", and the later one replaced the earlier.
    ASSERT_TRUE(view->saveParam(*object));
    auto doc = platform::XMLDocument::load(services.folder + "/serialize/formulaparams.xml");
    ASSERT_TRUE(doc && doc->root());
    std::vector<std::string> names;
    for (const auto& e : doc->root().children()) names.push_back(e.attribute("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"MACD", "macd"}));
    object->m_Param.lineColor[0] = 0;
    object->name = "MACD";
    // The colour was set to 0 in memory just before, so 255 must come from the file. Saving
    // compares names exactly, while loading takes the first match in any case, here the entry
    // "MACD".
    EXPECT_TRUE(view->loadParam(*object));
    EXPECT_EQ(object->m_Param.lineColor[0], 255);
}

// Overlays on a pane: replaced, updated in place, or only cleared for the pane's own formula.
TEST_F(ChartUser, OverlaysReplaceUpdateAndSkipThePanesOwnFormula) {
    auto view = CodeChart();
    auto main = view->arrayCharts[0];
    // No pane is under the cursor, so the overlay goes to the first pane. Its line objects are
    // then the pane's own indicator at 0 and the overlay at 1.
    view->overlyingFormula("A.ONE", -1, std::string("X:CLOSE;"), std::string());
    ASSERT_EQ(main->arrayLineObjects.size(), 2u);
    auto overlay = main->arrayLineObjects[1];
    EXPECT_EQ(overlay->name, "A.ONE");
    // The same text again keeps the object; another id replaces it.
    view->overlyingWithFormula(main, "A.ONE", std::string("X:CLOSE;"), std::string(), false);
    ASSERT_EQ(main->arrayLineObjects.size(), 2u);
    EXPECT_EQ(main->arrayLineObjects[1], overlay);
    view->overlyingWithFormula(main, "A.ONE", std::string("X:OPEN;"), std::string(), false);
    // The pointer is compared, not just the name: a new text under the same id changes the
    // existing object, so references held to it stay valid.
    EXPECT_EQ(main->arrayLineObjects[1], overlay);
    EXPECT_EQ(overlay->getFormula(), "X:OPEN;\r\n");
    view->overlyingFormula("B.TWO", 0, std::string("Y:HIGH;"), std::string());
    ASSERT_EQ(main->arrayLineObjects.size(), 2u);
    EXPECT_EQ(main->arrayLineObjects[1]->name, "B.TWO");
    // The id equals the first pane's own indicator in another case. The overlay "B.TWO" is removed
    // and no new one is added, which leaves the single object of the pane.
    view->overlyingFormula("Main", 0, std::string("Y:HIGH;"), std::string());
    EXPECT_EQ(main->arrayLineObjects.size(), 1u);
    EXPECT_TRUE(view->cursorView.expired());
}

// Replacing the cursor pane's indicator loads the stored formula of the name into that pane; without a
// cursor pane nothing changes.
TEST_F(ChartUser, ReplacingAnIndicatorLoadsTheStoredFormulaIntoTheCursorPane) {
    // The store finds a formula by its id, which is the file name without ".xml". The stream is
    // closed at the end of the statement, so the file is complete when the chart looks it up.
    std::ofstream(services.folder + "/formulas/KDJ.TEST.xml") << "<formula formula='K:CLOSE;' manual='m'/>";
    auto view = CodeChart();
    view->doSetFormula(std::nullopt, std::nullopt, "KDJ.TEST");
    EXPECT_EQ(view->arrayCharts[2]->name, "MACD");
    view->cursorView = view->arrayCharts[2];
    view->doSetFormula(std::nullopt, std::nullopt, "KDJ.TEST");
    EXPECT_EQ(view->arrayCharts[2]->name, "KDJ.TEST");
    EXPECT_EQ(view->arrayCharts[2]->getLineObjectAtIndex(0)->getFormula(), "K:CLOSE;\r\n");
    EXPECT_EQ(view->arrayCharts[1]->name, "VOL");
}

// A page button's "修改公式" stores the indicator named as the button and applies it to the cursor pane.
TEST_F(ChartUser, ModifyFormulaButtonStoresItsIndicatorOnlyFromAButton) {
    std::ofstream(services.folder + "/formulas/User.t.1.xml") << "<formula formula='K:CLOSE;' manual='m'/>";
    std::vector<std::string> alerts;
    // Answers alerts without a window and records their text. The function refers to the local
    // list of alerts, so it has to be taken out again before the test returns.
    platform::Alert::setHeadlessResponder([&](platform::Alert& a) {
        alerts.push_back(a.messageText());
        return 1000;
    });
    auto view = CodeChart();
    auto macd = view->arrayCharts[2]->getLineObjectAtIndex(0);
    macd->name = "User.t.1";
    macd->setFormula("User.t.1", std::string("我的"), std::string("K:CLOSE;"), std::string("m"), false);
    // The button tells the chart which indicator is meant through its attached value "name", not
    // through its title.
    auto named = [](std::shared_ptr<platform::Object> o, const std::string& name) {
        o->setAttachedValue(platform::Value(name), "name");
        return o;
    };
    // The same number is expected for uploads and alerts, since one stored formula brings one
    // success message and a refused request brings neither.
    struct Case {
        std::shared_ptr<platform::Object> sender;
        bool cursorPane;
        size_t uploads;
    } cases[] = {
        {named(std::make_shared<platform::View>(), "User.t.1"), true, 0},     // no button
        {named(std::make_shared<platform::Button>(), "User.t.9"), true, 0},   // no such indicator
        {named(std::make_shared<platform::Button>(), "user.T.1"), false, 0},  // no cursor pane
        {named(std::make_shared<platform::Button>(), "User.t.1"), true, 1},
    };
    for (const auto& c : cases) {
        // Cleared at the start of a row and not at its end, so the checks after the loop can still
        // read the upload and the alert of the last row. The successful case must therefore stay
        // last.
        services.uploads.clear();
        alerts.clear();
        view->cursorView.reset();
        if (c.cursorPane) view->cursorView = view->arrayCharts[2];
        view->doModifyFormula(c.sender);
        EXPECT_EQ(services.uploads.size(), c.uploads);
        EXPECT_EQ(alerts.size(), c.uploads);
    }
    EXPECT_EQ(services.uploads[0], "User.t.1");
    EXPECT_EQ(alerts[0], "修改成功!");
    EXPECT_EQ(view->arrayCharts[2]->name, "User.t.1");
    // A system formula's id is refused by the store: no success is shown.
    alerts.clear();
    // "VOL" is an existing indicator, the sender is a button and a cursor pane is set. None of the
    // reasons from the rows above applies, so the missing alert comes from the store's refusal.
    view->cursorView = view->arrayCharts[1];
    view->doModifyFormula(named(std::make_shared<platform::Button>(), "VOL"));
    EXPECT_TRUE(alerts.empty());
    platform::Alert::setHeadlessResponder(nullptr);
}

// The parameter dialog opens through the services with the indicator's title; a user colour left equal
// to the scheme colour it stands in for follows the scheme again.
TEST_F(ChartUser, ParameterDialogOpensThroughTheServicesAndSchemeColoursReturn) {
    auto view = CodeChart();
    auto macd = view->arrayCharts[2]->getLineObjectAtIndex(0);
    // Bit 63 marks a colour taken from the scheme and bit 62 one chosen by the user. The shift to
    // bit 63 is done unsigned and then converted, because that bit is the sign of an int64_t.
    constexpr int64_t kScheme = int64_t(uint64_t{1} << 63), kOwn = int64_t{1} << 62;
    const int64_t schemeColour = kScheme | (int64_t{2} << 32);
    const uint32_t resolved = macd->getChartLineColor(schemeColour);
    macd->m_Param.lineColor[0] = macd->m_Param.lineColor[1] = schemeColour;
    services.parameterDialog = [&](chart::XChartLineObject& o) {
        o.m_Param.lineColor[0] |= kOwn | resolved;               // the scheme's own colour picked
        o.m_Param.lineColor[1] |= kOwn | (resolved ^ 0x00FF00);  // a colour of its own
    };
    view->cursorView = view->arrayCharts[2];
    view->doSetParameter();
    ASSERT_EQ(services.parameterTitles.size(), 1u);
    EXPECT_EQ(services.parameterTitles[0], macd->getFormulaName() + "  指标设置与用法说明");
    EXPECT_EQ(macd->m_Param.lineColor[0], schemeColour | kOwn);
    EXPECT_EQ(macd->m_Param.lineColor[1], schemeColour | kOwn | (resolved ^ 0x00FF00));
    EXPECT_TRUE(view->cursorView.expired());
}

// One overlay record per code (any case) and chart type; the percent base is stored into it.
TEST_F(ChartUser, OverlaySettingsPerCodeKeepThePercentBase) {
    // The manager is shared by the whole process, so it is emptied here and again at the end to
    // keep records from passing between tests.
    auto& manager = chart::ZEChartOverlieManager::get();
    manager.reset();
    auto a = manager.getOverlie(std::string("600000.SH"), std::nullopt, false, 0);
    // The differently cased code returns the same record, and the call also updates it: the
    // overlay flag was false when the record was made and is true afterwards.
    EXPECT_EQ(manager.getOverlie(std::string("600000.sh"), std::string("1"), true, 0), a);
    EXPECT_TRUE(a->overlie);
    EXPECT_NE(manager.getOverlie(std::string("600000.SH"), std::nullopt, false, 1), a);
    auto view = CodeChart();
    view->doPercent("ChuangKouZuiGaoZhi");
    // The choice has to arrive in two places, the record kept for the chart's code and the first
    // pane's own overlay type.
    auto record = view->chartOverlie();
    EXPECT_EQ(record->getBaseDateType(), 4);
    EXPECT_EQ(view->arrayCharts[0]->getOverlieType(), 1);
    manager.reset();
}

TEST_F(ChartUser, TheFormulaEditorOpensThroughTheServicesAndAnEditBecomesAUserFormula) {
    auto view = CodeChart();
    formula_test::ChartTable table(formula_test::MakeBars(60));
    view->sdbData = table.table;
    view->setFormula(std::string("A:CLOSE;"), std::string(), 0, false);
    view->runFormula();
    auto object = view->arrayCharts[2]->getLineObjectAtIndex(0);
    const std::string before = object->getFormula();

    // Cancelled: nothing changes.
    EXPECT_FALSE(object->doEditFormula());
    ASSERT_TRUE(services.seen);
    EXPECT_EQ(services.seen->formula, before);
    EXPECT_EQ(object->getFormula(), before);

    // OK without a change: nothing is stored.
    services.editor = [](chart::ZEChartServices::FormulaEdit&) { return true; };
    // Accepting counts as success even when nothing was changed; only the upload is left out.
    EXPECT_TRUE(object->doEditFormula());
    EXPECT_TRUE(services.uploads.empty());

    // OK with a new text: stored under a new user id, set on the line object and run.
    services.editor = [](chart::ZEChartServices::FormulaEdit& edit) {
        edit.name = "MYMA";
        edit.description = "我的均线";
        edit.formula = "A:MA(CLOSE,3);";
        edit.manual = "line one\r\nline two\n";
        edit.indexType = "Mine";
        return true;
    };
    EXPECT_TRUE(object->doEditFormula());
    ASSERT_EQ(services.uploads.size(), 1u);
    const std::string id = services.uploads[0];
    // The ten characters compared are "User." plus the chosen index type and a dot. The rest of
    // the id is made when the formula is stored, so the test does not fix it.
    EXPECT_EQ(id.substr(0, 10), "User.Mine.");
    EXPECT_EQ(object->getFormulaID(), id);
    EXPECT_EQ(object->getFormula(), "A:MA(CLOSE,3);\r\n");
    // Each line break of the manual, "\r\n" or "\n", is stored as ";;", and the break at the very
    // end is dropped.
    EXPECT_EQ(chart::ZEFormulas::instance()->getFormula(id, "manual"), "line one;;line two");
    // The shown name comes from the description, not from the short name "MYMA".
    EXPECT_EQ(object->getFormulaName(), "我的均线");
    // The new formula defines the single line A, and its result is there without another
    // runFormula, so the edit itself ran it.
    ASSERT_EQ(BaseLines(object->getOrgData()).size(), 1u);
}

TEST(ChartSavedSettings, TextParametersKeepTheirWholeTextBesideTheOlderNumbers) {
    // The comma matters because the saved lists are separated by commas. The older number list has
    // room for only the first 8 bytes of a text, which here ends inside the third character: two
    // of three bytes each, then two bytes of the next.
    const std::string text = "上证指数,000001.SH|ZS";  // 25 bytes, with a comma
    auto saved = std::make_shared<chart::XChartLineObject>();
    saved->name = "AVG";
    saved->m_Prop.params[0].cType = 1;
    saved->m_Param.param[0].f_param = 2.5;
    saved->m_Prop.params[1].cType = 3;
    // The text and its ending zero take 26 bytes, within the 32 that the check below reads.
    std::strcpy(saved->m_Param.param[1].s_code, text.c_str());
    saved->m_Param.lineColor[0] = 255;
    saved->m_Param.lineWidth[0] = 2;
    struct Case {
        const char* what;
        const char* textAttribute;  // null: as written; "": removed
        std::string restored;
    } cases[] = {
        {"as written", nullptr, text},
        {"an older file without the texts", "", text.substr(0, 8)},
        {"a malformed list", "E4B8,zz", text.substr(0, 8)},
        {"a list of fifteen", ",,,,,,,,,,,,,,", text.substr(0, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written out again for each row, because the row then alters the text list in the
        // document.
        platform::XMLDocument doc;
        auto element = saved->appendSerialData(doc.setRoot("root"));
        EXPECT_EQ(element.attribute("name"), "AVG");
        EXPECT_EQ(element.attribute("version"), "1.0");
        auto param = element.firstChild("param");
        ASSERT_TRUE(param);
        for (const char* list :
             {"strparam", "strdrawflag", "strlinecolor", "strlinewidth", "strlinetype", "strlinemask"}) {
            const std::string numbers = param.attribute(list);
            // Fifteen commas mean sixteen numbers; a parameter list with only fifteen is refused
            // on loading.
            EXPECT_EQ(std::count(numbers.begin(), numbers.end(), ','), 15) << list;
        }
        if (c.textAttribute && !*c.textAttribute) param.removeAttribute("strtextparam");
        if (c.textAttribute && *c.textAttribute) param.setAttribute("strtextparam", c.textAttribute);
        auto restored = std::make_shared<chart::XChartLineObject>();
        // The new object has not been given the parameter kinds set on the saved one, so both the
        // real number and the text must come back from the element alone.
        restored->setSerialData(element);
        EXPECT_TRUE(restored->bHasSerialData);
        EXPECT_EQ(restored->m_Param.param[0].f_param, 2.5);
        // The length is limited to 32, so a text that filled the field without an ending zero
        // would not be read past it.
        EXPECT_EQ(
            std::string(restored->m_Param.param[1].s_code, strnlen(restored->m_Param.param[1].s_code, 32)),
            c.restored);
        EXPECT_EQ(restored->m_Param.lineColor[0], 255);
        EXPECT_EQ(restored->m_Param.lineWidth[0], 2);
    }
}

}  // namespace
}  // namespace charttest

namespace charttest_map {

// A map pane's anchor stays under the pointer through drags and zooms; zooms stop at the scale limits;
// panes without a map box are left alone.
TEST(ChartMap, DragAndZoomKeepTheAnchorWithinTheScaleLimits) {
    auto view = charttest::CodeChart();
    view->setFrame({0, 0, 600, 400});
    auto pane = view->arrayCharts[0];
    // A reference to the chart's own map scale, so the checks below see each change at once. The
    // scale is map units per pixel and the start is the map position of view coordinate 0.
    auto& m = pane->getLineObjectAtIndex(0)->orgDataRef().ScaleMapViewBox;
    m.dScale = 0.01;
    m.dStartX = 100;
    m.dStartY = 50;
    const platform::Rect f = pane->frame;
    const platform::Point a{f.origin.x + 100, f.origin.y + f.size.height / 2};
    auto mapPoint = [&](platform::Point p) { return platform::Point{m.dScale * p.x + m.dStartX, m.dScale * p.y + m.dStartY}; };
    view->calcCursorMapPoint(a);
    const platform::Point anchor = view->cursurMapPoint;
    const platform::Point b{a.x + 40, a.y - 10};
    // The drag relies on the map point stored by calcCursorMapPoint. Moving 40 to the right and 10
    // up at scale 0.01 shifts the start from 100 to 99.6 and from 50 to 50.1, which puts the same
    // map point under b.
    view->draggingMap(b);
    EXPECT_NEAR(mapPoint(b).x, anchor.x, 1e-9);
    EXPECT_NEAR(mapPoint(b).y, anchor.y, 1e-9);
    // The box has to follow the new start, or it would describe the area shown before the drag.
    EXPECT_DOUBLE_EQ(m.box.dLeft, m.dStartX);
    EXPECT_DOUBLE_EQ(m.box.dBottom, m.dStartY + (f.origin.y + f.size.height) * m.dScale);

    // Each row starts from the scale the previous one left. The expected values fit old * (1 -
    // delta / 500), held between 0.0005 and 0.4: 0.01 * 0.8 is 0.008, then 0.008 * 1.5 is 0.012. A
    // delta of 500 gives 0 and is raised to 0.0005; later 0.1005 * 5 would be 0.5025 and is cut to
    // 0.4. The last row's factor is negative, and the lower limit catches that too.
    struct Zoom {
        double delta, scale;
    } zooms[] = {{100, 0.008}, {-250, 0.012}, {500, 0.0005}, {-100000, 0.1005}, {-2000, 0.4}, {1000, 0.0005}};
    for (const auto& z : zooms) {
        // Measured again for each row, with the scale still in force, so rounding from earlier
        // rows does not add up in the comparison.
        const platform::Point before = mapPoint(b);
        view->zoomingMapAtPoint(b, z.delta);
        EXPECT_NEAR(m.dScale, z.scale, 1e-12) << z.delta;
        EXPECT_NEAR(mapPoint(b).x, before.x, 1e-9) << z.delta;
        EXPECT_NEAR(mapPoint(b).y, before.y, 1e-9) << z.delta;
    }

    // A pane without a map box is not moved.
    auto& other = view->arrayCharts[1]->getLineObjectAtIndex(0)->orgDataRef().ScaleMapViewBox;
    const platform::Rect g = view->arrayCharts[1]->frame;
    // The pointer lies inside the second pane, so that pane is the one the drag looks at, and its
    // start and box must keep their zeros.
    view->draggingMap({g.origin.x + 50, g.origin.y + g.size.height / 2});
    EXPECT_EQ(other.dStartX, 0);
    EXPECT_EQ(other.box.dRight, 0);
}

}  // namespace charttest_map
