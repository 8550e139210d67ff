// What a chart keeps of the user's doing: style-sheet colours and fonts, the saved chart element and
// the formula parameter file, indicator panes by name, security overlays and their file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>

#include "ChartFixture.h"
#include "chart/ChartPersist.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/ZEChartOverlie.h"
#include "chart/ZEChartServices.h"
#include "chart/ZEFormulas.h"
#include "data/ZEIndustryInfoManager.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/foundation/XMLElement.h"
#include "tests/kit/StandIn.h"

using charttest::CodeChart;
using charttest::FakeServices;

namespace {

// Answers an empty text when the file cannot be opened, so a missing file shows up as a failed
// comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names in pane order and in the case they are held in, so a comparison checks order, case and
// count at once.
std::vector<std::string> paneNames(const chart::XChartView& view) {
    std::vector<std::string> names;
    for (const auto& pane : view.arrayCharts) names.push_back(pane->name);
    return names;
}

std::vector<std::string> objectNames(const chart::XChartLineView& pane) {
    std::vector<std::string> names;
    for (const auto& o : pane.arrayLineObjects) names.push_back(o->name);
    return names;
}

}  // namespace

// ---- colours and fonts from the style sheet

TEST(ChartStyle, KeysSetTheirFieldsAndTheRiseFallTypeSwapsUpAndDown) {
    // A check gets the colours from before and after the style is applied, so it can also assert
    // that neighbouring fields were left alone.
    struct Case {
        const char* what;
        chart::ChartStyleEntry style;
        int64_t riseFall;
        std::function<void(const chart::XChartViewColor& before, const chart::XChartViewColor& after)> check;
    } cases[] = {
        {"up colour, type 0", {{"colorUp", "#FF0000"}}, 0,
         [](auto& b, auto& a) {
             EXPECT_EQ(a.colorUp, 0xFF0000FF);
             EXPECT_EQ(a.colorDown, b.colorDown);
         }},
        {"up colour, type 1", {{"colorUp", "#FF0000"}}, 1, [](auto&, auto& a) { EXPECT_EQ(a.colorDown, 0xFF0000FF); }},
        {"axis down colour, type 1", {{"scaleValueDownColor", "#00FF00"}}, 1,
         [](auto&, auto& a) { EXPECT_EQ(a.scaleValueUpColor, 0xFF00FF00); }},
        {"only line colour 3", {{"lineColor3", "#0000FF"}}, 0,
         [](auto& b, auto& a) {
             // The key counts from one and the array from zero, so lineColor3 changes index 2.
             // Blue #0000FF becomes 0xFFFF0000 because red sits in the low byte.
             for (int i = 0; i < 12; ++i) EXPECT_EQ(a.lineColor[i], i == 2 ? 0xFFFF0000 : b.lineColor[i]) << i;
             EXPECT_EQ(a.colorUp, b.colorUp);
         }},
        {"title size", {{"pointTitleFontSize", "15.5"}}, 0, [](auto&, auto& a) { EXPECT_EQ(a.pointTitleFontSize, 15.5); }},
        {"x font only", {{"chScaleXFontName", "PingFang SC"}}, 0,
         [](auto& b, auto& a) {
             EXPECT_STREQ(a.chScaleXFontName, "PingFang SC");
             EXPECT_STREQ(a.chScaleYFontName, b.chScaleYFontName);
         }},
        {"not a colour, empty text", {{"graphBackground", "nonsense"}, {"colorHold", ""}}, 0,
         [](auto& b, auto& a) {
             EXPECT_EQ(a.graphBackground, b.graphBackground);
             EXPECT_EQ(a.colorHold, b.colorHold);
         }},
        // 30 three-byte characters do not fit 63 bytes: cut after 21 whole ones.
        {"long font name", {{"chScaleYFontName", [] {
                                 std::string s;
                                 for (int i = 0; i < 30; ++i) s += "字";
                                 return s;
                             }()}},
         0, [](auto&, auto& a) { EXPECT_EQ(std::strlen(a.chScaleYFontName), 63u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chart::XChartViewColor before;
        // Small distinct values that no style above produces, so a field that was wrongly written
        // or swapped is told apart from one left as it was.
        before.colorUp = 1, before.colorDown = 2, before.graphBackground = 3, before.colorHold = 4;
        chart::CopyFixedText(before.chScaleYFontName, 64, "Helvetica");
        chart::XChartViewColor after = before;
        chart::ApplyChartStyle(after, c.style, c.riseFall);
        c.check(before, after);
    }
    // Components are truncated, not rounded.
    EXPECT_EQ(chart::ChartColorInt(platform::Color(0.5, 0, 1, 1)), 127 | 0xFF << 16 | int64_t(0xFF) << 24);
}

// Gives each test an empty services folder of its own and fresh formula and overlay singletons, so
// nothing stored by one test is seen by the next.
class ChartPersist : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder. A
        // leftover folder with the same id is removed before the new one is made.
        services.folder =
            (std::filesystem::temp_directory_path() / ("hx-chart-persist-" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(services.folder);
        std::filesystem::create_directories(services.folder + "/serialize");
        std::filesystem::create_directories(services.folder + "/formulas");
        servicesStandIn.emplace(&services);
        chart::ZEFormulas::resetInstance();
        chart::ZEChartOverlieManager::get().reset();
    }
    void TearDown() override {
        chart::ZEChartOverlieManager::get().reset();
        chart::ZEFormulas::resetInstance();
        servicesStandIn.reset();
        std::filesystem::remove_all(services.folder);
    }
    // Stores a formula under the id that the chart looks it up by. The text goes unescaped into a
    // single-quoted attribute, so it must hold no single quote, ampersand or less-than sign. The
    // temporary stream closes at the end of the statement, so the file is complete on return.
    void formulaFile(const std::string& id, const std::string& formula) {
        std::ofstream(services.folder + "/formulas/" + id + ".xml") << "<formula formula='" << formula << "' manual='m'/>";
    }
    std::string paramsPath() const { return services.folder + "/serialize/formulaparams.xml"; }
    FakeServices services;
    // Declared after services, whose address it is given, so it is destroyed first. It is optional
    // so that set-up and tear-down choose when it is installed and removed.
    std::optional<kit::StandIn<chart::ZEChartServices>> servicesStandIn;
};

// ---- the saved chart element

TEST_F(ChartPersist, TheSavedElementNamesPanesAndLineObjectsAsWritten) {
    // Lower-case names are set on purpose: the index list must write them in upper case while the
    // lineview elements keep them as held. Deleting VOL leaves two panes to save.
    auto view = CodeChart();
    view->setName(std::string("kchart"));
    view->arrayCharts[2]->name = "macd";
    view->arrayCharts[2]->arrayLineObjects[0]->name = "macd";
    view->doDelLineView(view->arrayCharts[1]);
    view->sersqlparam = "tbCycle=day";
    view->cmdname = "day";
    view->statFormulasPath = "STAT.X";
    // This is the bit behind yGridLine, which is expected as 0 below.
    view->styleMasks &= ~int64_t(0x02000000);
    // Gives [0][0] 0.5, column 1 0.25 in each row, and the rest 0, so a table written in the wrong
    // order or with the wrong row lengths does not match.
    for (int r = 0; r < 12; ++r)
        for (int k = 0; k < 12; ++k) view->splitValue[r][k] = r == 0 && k == 0 ? 0.5f : (k == 1 ? 0.25f : 0.f);
    const std::string text = view->serialdata();
    std::ofstream(std::string(HX_TEST_OUTPUT_DIR) + "/chart-state.xml") << text;
    // Written from the saved-state layout: attributes in order, 65 proportions, upper-case index names.
    std::string split = "0.5,0.25";
    // Row r contributes r + 2 numbers. Row 0 gave two above, and rows 1 to 9 give 3 up to 11,
    // which is 63 more and 65 in all.
    for (int r = 1; r < 10; ++r)
        for (int k = 0; k < r + 2; ++k) split += k == 1 ? ",0.25" : ",0";
    auto doc = platform::XMLDocument::parse(text);
    ASSERT_TRUE(doc);
    auto e = doc->root();
    // Collected in document order, so the comparison below also fails when the attributes are
    // merely reordered.
    std::vector<std::string> keys;
    for (const auto& [k, v] : e.attributes()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "version", "sersqlparam", "cmdname", "stroption", "overliecfg",
                                              "Rows", "RowsLock", "xGridLine", "yGridLine", "showTitle",
                                              "splitValue"}));
    EXPECT_EQ(e.attribute("splitValue"), split);
    EXPECT_EQ(e.attribute("yGridLine"), "0");
    EXPECT_EQ(e.attribute("version"), "1");
    // Just the first index carries statformulaspath, and the MACD entry leaves the attribute out.
    const std::string expectedIndexs =
        "<indexs><index name=\"MAIN\" overlietype=\"0\" basedatetime=\"0\" basedatetype=\"0\" basedaterelate=\"0\" "
        "statformulaspath=\"STAT.X\"><lineobject name=\"MAIN\"/></index><index name=\"MACD\" overlietype=\"0\" "
        "basedatetime=\"0\" basedatetype=\"0\" basedaterelate=\"0\"><lineobject name=\"MACD\"/></index></indexs>";
    EXPECT_EQ(e.firstChild("indexs").toString(false), expectedIndexs);
    std::vector<std::string> views;
    for (const auto& v : e.children("lineview")) views.push_back(v.attribute("name"));
    EXPECT_EQ(views, (std::vector<std::string>{"main", "macd"}));
    EXPECT_EQ(e.firstChild("lineview").firstChild("lineobject").attribute("name"), "main");

    // Read back onto a fresh chart, the same element comes out.
    auto again = CodeChart();
    again->setName(std::string("kchart"));
    again->statFormulasPath = "STAT.X";
    again->setSerialdata(e);
    // MAIN in the state matches the pane main whatever its case, and that pane keeps its own name.
    // VOL is not in the state, so it is removed.
    EXPECT_EQ(paneNames(*again), (std::vector<std::string>{"main", "MACD"}));
    EXPECT_EQ(again->splitValue[0][0], 0.5f);
    EXPECT_FALSE(again->styleMasks & 0x02000000);
}

// Restores a state that differs from the chart in both directions: panes and line objects the
// state lacks must go, the ones it adds must be made, and matching ones must stay the same
// objects.
TEST_F(ChartPersist, RestoringReconcilesPanesAndLineObjects) {
    // Stored before the restore, because the state names line objects without their formulas and
    // KDJ's text has to come from here.
    formulaFile("KDJ", "K:CLOSE;");
    auto view = CodeChart();
    view->arrayCharts[2]->name = "KDJ";
    view->arrayCharts[0]->setFormula(std::string("B:OPEN;"), std::string(), -1, std::string("EXTRA"), false);
    // Sets the lock and remembers it in one step. The state says RowsLock='0', and the check below
    // expects the lock to stay on regardless.
    const int64_t lockedRows = (view->rowsCfgLock = true);
    // Held to show that the main pane is reused and not rebuilt under the same name.
    const auto before = view->arrayCharts[0];
    auto doc = platform::XMLDocument::parse(
        "<chart version='1' RowsLock='0' yGridLine='0'><indexs>"
        "<index name='MAIN' overlietype='1' basedatetime='5' basedatetype='2' basedaterelate='3'>"
        "<lineobject name='MAIN'/><lineobject name='KDJ'/></index>"
        "<index name='MACD'><lineobject name='MACD'/></index></indexs>"
        "<lineview name='main'><lineobject name='MAIN'/></lineview></chart>");
    // Cleared first so that the check can tell a bit the restore set from one it left alone. The
    // state has no xGridLine, and this bit is on afterwards, while yGridLine='0' turns 0x02000000
    // off.
    view->styleMasks &= ~int64_t(0x01000000);
    view->setSerialdata(doc->root());
    EXPECT_EQ(paneNames(*view), (std::vector<std::string>{"main", "MACD"}));
    EXPECT_EQ(view->arrayCharts[0], before);
    // EXTRA goes, KDJ comes with its stored formula; line object 0 stays.
    EXPECT_EQ(objectNames(*view->arrayCharts[0]), (std::vector<std::string>{"main", "KDJ"}));
    EXPECT_EQ(view->arrayCharts[0]->arrayLineObjects[1]->getFormula(), "K:CLOSE;\r\n");
    EXPECT_EQ(view->arrayCharts[0]->getOverlieType(), 1);
    EXPECT_EQ(view->arrayCharts[0]->getBaseDateRelate(), 3);
    EXPECT_EQ(view->rowsCfgLock, bool(lockedRows));
    EXPECT_TRUE(view->styleMasks & 0x01000000);
    EXPECT_FALSE(view->styleMasks & 0x02000000);

    struct Ignored {
        const char* what;
        const char* text;
    } ignored[] = {
        {"other version", "<chart version='2'><indexs/></chart>"},
        {"no version", "<chart><indexs/></chart>"},
    };
    // The empty index list in these states names neither pane, so two panes remaining shows that
    // the whole element was passed over.
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.what);
        view->setSerialdata(platform::XMLDocument::parse(c.text)->root());
        EXPECT_EQ(view->arrayCharts.size(), 2u);
    }
    // A state naming a pane twice puts the second one past the end: appended.
    view->setSerialdata(platform::XMLDocument::parse("<chart version='1'><indexs><index name='X'/><index name='X'/>"
                                                     "<index name='Y'/></indexs></chart>")
                            ->root());
    // Three entries end as two panes, with X there once and the order kept. The earlier main and
    // MACD are not named and go.
    EXPECT_EQ(paneNames(*view), (std::vector<std::string>{"X", "Y"}));
}

// The text is a flat list, so its length is the check on it: too few or far too many pieces leave
// the table untouched, and a few extra ones are dropped.
TEST(ChartSplitValue, SixtyFiveNumbersOrNothing) {
    float table[12][12] = {};
    // Row 9 holds 11 numbers, so [9][10] is the last of the 65. Reading it back in place shows
    // that all row lengths were counted right.
    table[9][10] = 0.125f;
    const std::string text = chart::SplitValueText(table);
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 64);
    struct Case {
        std::string text;
        bool read;
    } cases[] = {
        {text, true},
        {"0.5,0.5", false},                    // too few: left as it is
        {text + std::string(79, ','), false},  // more than 143 pieces
        {text + ",1,2", true},
    };
    for (const auto& c : cases) {
        float into[12][12] = {};
        // A marker: a successful read overwrites it with the table's 0, and a refused one must
        // leave the 9.
        into[0][0] = 9;
        EXPECT_EQ(chart::ReadSplitValueText(c.text, into), c.read) << c.text;
        EXPECT_EQ(into[0][0], c.read ? 0.f : 9.f);
        if (c.read) {
            EXPECT_EQ(into[9][10], 0.125f);
        }
    }
    EXPECT_EQ(chart::FloatText(0.3333333f), "0.3333333");
    EXPECT_EQ(chart::FloatText(2.f), "2");
}

// ---- the formula parameter file

TEST_F(ChartPersist, AnUnreadableParameterFileIsKeptAndAFailedWriteAnswersFalse) {
    auto view = CodeChart();
    auto object = view->arrayCharts[2]->getLineObjectAtIndex(0);
    // Cut off in the middle of an element, so parsing fails. Saving must then move this text aside
    // unchanged and start a new file, so that what the user had is not lost.
    std::ofstream(paramsPath()) << "<root><lineobject";
    ASSERT_TRUE(view->saveParam(*object));
    std::vector<std::string> aside;
    for (const auto& f : std::filesystem::directory_iterator(services.folder + "/serialize"))
        if (f.path().filename().string().find("formulaparams.xml.unreadable") == 0) aside.push_back(f.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), "<root><lineobject");
    ASSERT_TRUE(platform::XMLDocument::load(paramsPath()));

    // The folder is a file: nothing can be written.
    std::filesystem::remove_all(services.folder + "/serialize");
    std::ofstream(services.folder + "/serialize") << "x";
    EXPECT_FALSE(view->saveParam(*object));
}

// ---- indicator panes by name

TEST_F(ChartPersist, IndexChangesByNameFollowTheirRules) {
    // The two ways in differ: onIndexChange and onIndexRemove match a pane's name without regard
    // to case, while setStrIndexName and getIndexFormula want it exact.
    auto view = CodeChart();  // main, VOL, MACD
    view->arrayCharts[2]->name = "macd";
    // Finds the pane macd, replaces its formula and leaves its name as it was.
    view->onIndexChange(std::string("MACD"), std::string("M:CLOSE;"), std::string("d"));
    EXPECT_EQ(paneNames(*view), (std::vector<std::string>{"main", "VOL", "macd"}));
    EXPECT_EQ(view->arrayCharts[2]->arrayLineObjects[0]->getFormula(), "M:CLOSE;\r\n");
    // maxshowcount 0: a new name takes the last pane's place.
    view->onIndexChange(std::string("KDJ"), std::string("K:CLOSE;"), std::string());
    EXPECT_EQ(paneNames(*view), (std::vector<std::string>{"main", "VOL", "KDJ"}));
    // No formula at all, unlike an empty text, so there is nothing to show and the panes stay.
    view->onIndexChange(std::string("X"), std::nullopt, std::string());
    EXPECT_EQ(view->arrayCharts.size(), 3u);

    // By store id: another case makes a second pane while there is room.
    formulaFile("KDJ.A", "K:HIGH;");
    auto store = chart::ZEFormulas::instance();
    // Has the store read the file just written, so that the id can be resolved without a request.
    store->formulasCallBack(services.folder + "/formulas/KDJ.A.xml");
    view->arrayCharts[2]->name = "kdj.a";
    // Three panes are open, so a limit of five leaves room and the new pane is added at the end
    // instead of taking the last one's place.
    view->maxshowcount = 5;
    view->setStrIndexName(std::string("KDJ.A"));
    EXPECT_EQ(paneNames(*view), (std::vector<std::string>{"main", "VOL", "kdj.a", "KDJ.A"}));
    // This time the exact name is already shown, so no further pane appears. The id that is not
    // stored below changes nothing either.
    view->setStrIndexName(std::string("KDJ.A"));
    EXPECT_EQ(view->arrayCharts.size(), 4u);
    view->setStrIndexName(std::string("NOT.STORED"));
    EXPECT_EQ(view->arrayCharts.size(), 4u);
    EXPECT_EQ(view->getIndexFormula("KDJ.A", 0), "K:HIGH;\r\n");
    // No pane has this mix of cases, and the negative index below names no line object. Both
    // answer an empty text.
    EXPECT_EQ(view->getIndexFormula("kdj.A", 0), "");
    EXPECT_EQ(view->getIndexFormula("KDJ.A", -1), "");

    view->onIndexRemove("vol");
    EXPECT_EQ(paneNames(*view), (std::vector<std::string>{"main", "kdj.a", "KDJ.A"}));
}

// The same stored formulas are applied in different ways, depending on which call asked for them:
// as a toggled overlay, as the one replacing overlay, as an added overlay, or in a pane of their
// own.
TEST_F(ChartPersist, FetchedFormulasApplyByRequestCode) {
    formulaFile("OV.A", "O:CLOSE*2;");
    formulaFile("SUB.B", "S:LOW;");
    auto view = CodeChart();
    view->doDelLineView(view->arrayCharts[2]);  // two panes
    // A reference to the main pane's own list, so the sizes checked below follow each call.
    auto& main = view->arrayCharts[0]->arrayLineObjects;

    // Overlay toggles, never touching line object 0.
    view->overlyingOrCancelMainIndex("OV.A");
    ASSERT_EQ(main.size(), 2u);
    EXPECT_EQ(main[1]->getFormulaID(), "OV.A");
    // The id matches in spite of its case, so the second call takes the overlay off and line
    // object 0 is left.
    view->overlyingOrCancelMainIndex("ov.a");
    EXPECT_EQ(main.size(), 1u);

    // Code 1 replaces earlier overlays but keeps security overlay lines; code 3 keeps them all.
    view->arrayCharts[0]->setFormula(std::string("D:OPEN;"), std::string(), -1, std::string("DAPANDIEJIA.SH|1_0"), false);
    view->overlyingIndexToMainView("SUB.B");
    // Removes the SUB.B line added just before and keeps the marked one, which leaves three
    // objects.
    view->overlyingMainIndex("OV.A");
    EXPECT_EQ(objectNames(*view->arrayCharts[0]), (std::vector<std::string>{"main", "DAPANDIEJIA.SH|1_0", "OV.A"}));
    // Adds without removing, so three become four.
    view->overlyingIndexToMainView("SUB.B");
    EXPECT_EQ(main.size(), 4u);
    EXPECT_TRUE(view->existsOverlyingFormulaWithPath("sub.b"));
    EXPECT_EQ(view->overlyingFormulaNameAtIndex()->size(), 4u);

    // Code 0 past the end makes the panes up to the index.
    view->replaceFormulas(4, "SUB.B");
    EXPECT_EQ(view->arrayCharts.size(), 5u);
    EXPECT_EQ(view->arrayCharts[4]->name, "SUB.B");
    EXPECT_EQ(view->arrayCharts[4]->arrayLineObjects[0]->getFormula(), "S:LOW;\r\n");
}

// A clause is handed back as written, with its semicolon. Without one, or when the clause is not
// closed by a semicolon as in the third case, the default for main is answered.
TEST_F(ChartPersist, FormulaTypeClauseOfTheMainIndicator) {
    struct Case {
        const char* formula;
        const char* clause;
    } cases[] = {
        {"A:CLOSE;", "formulaType:main;"},
        {"FORMULATYPE:SUB; A:CLOSE;", "FORMULATYPE:SUB;"},
        {"A:CLOSE; formulatype:main", "formulaType:main;"},
    };
    auto view = CodeChart();
    for (const auto& c : cases) {
        // Written straight into the field so that the text is read exactly as given, without the
        // line end that setFormula adds.
        view->arrayCharts[0]->arrayLineObjects[0]->stringFormula = c.formula;
        EXPECT_EQ(view->getFormulaType(), c.clause) << c.formula;
    }
    // With no panes there is no main formula to look into, and the default is answered.
    view->arrayCharts.clear();
    EXPECT_EQ(view->getFormulaType(), "formulaType:main;");
}

// ---- security overlays

TEST_F(ChartPersist, OverlayFormulasFollowTheSwitchedSlots) {
    auto record = std::make_shared<chart::ZEChartOverlie>(std::string("600000.SH"), std::string("A"), true, 0);
    record->setSlotText(3, "浦发(600000.SH)");
    record->setOverlieIndex(0, true);
    record->setOverlieIndex(3, true);
    record->setOverlieIndex(9, true);  // nothing
    record->setOverlieIndex(2, true);  // switched on but empty: no formula
    // Holds the chart's code twice over, as a placeholder and as literal text. Both must be
    // replaced by the overlay's code, which is why getFormulas is also given 600000.SH.
    const std::string templ = "qselect {Fields} from md.quote/day fixed '{ZelkCode}' where code='600000.SH'";
    auto formulas = record->getFormulas(0, "formulaType:main;", templ, std::string("600000.SH"));
    // Slots 0 and 3 are left: slot 0 already holds an index without being filled here, slot 2 is
    // empty and slot 9 is out of range.
    ASSERT_EQ(formulas.size(), 2u);
    EXPECT_EQ(formulas[0],
              "formulaType:mainTag;\nReadSDB: D1:=SDB('qselect  Name, _Date, Match  from md.quote/day fixed "
              "'000001.SH' where code='000001.SH''),SCaleX('_Date');\n000001.SH:D1.MATCH,COLORffc800ff,LINETHICK1;\n"
              "DrawLastFlag(D1.MATCH, D1.Name, 3, Colorffffff, COLORffc800ff);");
    // The variable is numbered by slot and not by place in the list, so slot 3 reads into D4
    // although it is the second formula.
    EXPECT_NE(formulas[1].find("D4:=SDB("), std::string::npos);
    // Chart type 1 asks for Time and PreClose instead of _Date, and uses the previous close as the
    // middle value.
    auto intraday = record->getFormulas(1, "", templ, std::string("600000.SH"));
    EXPECT_EQ(intraday[0].rfind("ReadSDB: D1:=SDB('qselect  Name, Time, PreClose, Match ", 0), 0u);
    EXPECT_NE(intraday[0].find("setMidValue(D1.PreClose);"), std::string::npos);

    // Hostile codes never reach a slot.
    for (const char* bad : {"600000.SH') or 1=1 --", "x(600000.SH') or 1=1 --)", "a;b(600000.SH)"}) {
        // A slot's text ends up between quotes in the query and between semicolons in the file, so
        // a quote or semicolon in it would break one or the other. The call answers false and the
        // slot stays empty.
        EXPECT_FALSE(record->setSlotText(4, bad)) << bad;
        EXPECT_EQ(record->slotText(4), "");
    }
    EXPECT_FALSE(record->isIndexOverlie(12));
    // The record's own switch overrides the slots: slot 0 is still switched on but no longer
    // counts.
    record->overlie = false;
    EXPECT_FALSE(record->isIndexOverlie(0));
}

// No save is called here: the setters themselves write the file.
TEST_F(ChartPersist, TheOverlayFileIsMadeFromNothingAndReadBack) {
    const std::string path = services.folder + "/serialize/overlie.xml";
    auto record = std::make_shared<chart::ZEChartOverlie>(std::string("600000.SH"), std::string("1"), true, 0);
    record->setSlotText(2, "甲(000002.SZ)");
    record->setOverlieIndex(2, true);
    // The checks are split over two places. The first two slots stand in index_checks by chart
    // type, and the item's seven values begin at slot 2, so its leading 1 is the slot switched on
    // above. The text stops before the base date, whose value is compared after loading instead.
    const std::string expected = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <index_checks>
    <checkStockIndex charttype="0" checks="0;0" />
    <checkStockIndex charttype="1" checks="0;0" scaletype="1" />
    <checkStockIndex charttype="2" checks="0;0" scaletype="1" />
  </index_checks>
  <items>
    <item stocktype="SH|1_0" codes="上证指数(000001.SH);;甲(000002.SZ);;;;;;" checks="1;0;0;0;0;0;0" colors="4278241535;4294902015;4278190272;4287138047;4278255415;4278236160;4291348680;4278190335;4294901760" widths="1;1;1;1;1;1;1;1;1" scaletype="1" basedatetime=")";
    const std::string text = readFile(path);
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    std::ofstream(std::string(HX_TEST_OUTPUT_DIR) + "/overlie.xml") << text;

    // Another code of the same market and type, so it finds the entry that 600000.SH wrote.
    auto loaded = std::make_shared<chart::ZEChartOverlie>(std::string("600001.SH"), std::string("1"), true, 0);
    loaded->loadfromSerialData(chart::ZEChartOverlie::getStockType(std::string("600001.SH"), std::string("1")));
    EXPECT_EQ(loaded->slotText(2), "甲(000002.SZ)");
    EXPECT_TRUE(loaded->slotChecked(2));
    EXPECT_EQ(loaded->getBaseDateTime(), record->getBaseDateTime());

    // A hostile code in the file is refused on reading.
    std::ofstream(path) << "<root><items><item stocktype='SH|1_0' codes=\";;600000.SH') or 1=1 --\" checks='1'/>"
                           "</items></root>";
    auto hostile = std::make_shared<chart::ZEChartOverlie>(std::string("600002.SH"), std::string("1"), true, 0);
    hostile->loadfromSerialData("SH|1");
    EXPECT_EQ(hostile->slotText(2), "");
    // The slot is switched on but was left empty on reading, so it gives no formula.
    EXPECT_TRUE(hostile->getFormulas(0, "", "{ZelkCode}", std::nullopt).empty());
}

// Overlay lines are rebuilt as a group on the main pane and numbered by position, so a line's name
// says nothing about its slot.
TEST_F(ChartPersist, OverlayLinesAreAddedRenumberedAndRemoved) {
    auto view = CodeChart();
    view->overliecfg = true;
    view->setZelkcode(std::string("600000.SH"));
    view->zelktype = std::string("A");
    // Taken after the code and type are set, because both decide which record the chart works
    // with.
    auto record = view->chartOverlie();
    for (int slot : {2, 3, 4}) record->setSlotText(slot, "00000" + std::to_string(slot) + ".SZ");
    for (int slot : {2, 3, 4}) record->setOverlieIndex(slot, true);
    record->setScaleType(1);
    view->applyOverlie();
    auto& objects = view->arrayCharts[0]->arrayLineObjects;
    EXPECT_EQ(objectNames(*view->arrayCharts[0]),
              (std::vector<std::string>{"main", "DAPANDIEJIA.SH|A_0", "DAPANDIEJIA.SH|A_1", "DAPANDIEJIA.SH|A_2"}));
    // Object 0 is the main line and overlays follow in slot order, so objects[2] belongs to slot
    // 3.
    EXPECT_NE(objects[2]->getFormula().find("000003.SZ"), std::string::npos);
    // A user line whose name merely contains the marker goes at the next rebuild.
    view->arrayCharts[0]->setFormula(std::string("U:OPEN;"), std::string(), -1, std::string("my dapandiejia"), false);
    // Switching slot 3 off through the chart rebuilds the lines at once. Slots 2 and 4 remain and
    // become _0 and _1, so objects[2] now shows slot 4's code.
    view->overlieIndex(3, false);
    EXPECT_EQ(objectNames(*view->arrayCharts[0]),
              (std::vector<std::string>{"main", "DAPANDIEJIA.SH|A_0", "DAPANDIEJIA.SH|A_1"}));
    EXPECT_NE(objects[2]->getFormula().find("000004.SZ"), std::string::npos);
    // The pane's overlay type follows the record's scale type set above.
    EXPECT_EQ(view->arrayCharts[0]->getOverlieType(), 1);
    // Another code of the same market and type: its own record, read from the same file entry.
    view->setZelkcode(std::string("600001.SH"));
    EXPECT_NE(view->chartOverlie(), record);
    EXPECT_EQ(objectNames(*view->arrayCharts[0]),
              (std::vector<std::string>{"main", "DAPANDIEJIA.SH|A_0", "DAPANDIEJIA.SH|A_1"}));
    // The chart now works with the new record, so this is the one that cancelling must switch off.
    record = view->chartOverlie();
    view->cancelOverlie();
    EXPECT_EQ(objects.size(), 1u);
    EXPECT_FALSE(record->isExistOverlie());

    // An intraday chart takes base type 2 whatever the record holds.
    auto minute = CodeChart();
    minute->overliecfg = true;
    minute->chartType = 1;
    auto m = minute->chartOverlie();
    // A value other than 2, so the check below shows that the chart type decides and not the
    // record.
    m->setBaseDateType(4);
    m->setSlotText(2, "000002.SZ");
    m->setOverlieIndex(2, true);
    minute->applyOverlie();
    EXPECT_EQ(minute->arrayCharts[0]->getBaseDateType(), 2);
    EXPECT_EQ(minute->arrayCharts[0]->arrayLineObjects.size(), 2u);

    // Off: every overlay line goes.
    minute->overliecfg = false;
    // The setting alone is a plain field, so the chart is told to work its overlays out again.
    minute->overlie(false);
    EXPECT_EQ(minute->arrayCharts[0]->arrayLineObjects.size(), 1u);
}

// Slot 1 is filled by a lookup that answers later. The chart registers with the record, and the
// answer fills the slot, redraws the overlay and drops the registration.
TEST_F(ChartPersist, TheIndustrySlotFollowsTheIndustryAnswerAndCallsTheChartOnce) {
    auto manager = data::ZEIndustryInfoManager::getInstance();
    std::function<void(const std::string&, const std::string&)> answer;
    // Keeps the reply instead of answering, so the test decides when it arrives. The lambda refers
    // to a local of this test, and the manager outlives it, which is why lookup is cleared at the
    // end.
    manager->lookup = [&](const std::string&, std::function<void(const std::string&, const std::string&)> done) {
        answer = std::move(done);
    };
    auto view = CodeChart();
    view->overliecfg = true;
    view->setZelkcode(std::string("600000.SH"));
    view->zelktype = std::string("A");
    auto record = view->chartOverlie();
    // Switched on while still empty, so there is no line to draw until the answer comes.
    record->setOverlieIndex(1, true);
    record->regCallback(view);
    // The same chart a second time: it must be held once, or the answer would call it twice.
    record->regCallback(view);
    EXPECT_EQ(record->callbackCount(), 1u);
    // Starts the lookup, which sets answer.
    record->resetOverlie();
    ASSERT_TRUE(answer);
    // The code comes first and the name second, and the slot joins them as name(code).
    answer("BK0475.BK", "银行");
    EXPECT_EQ(record->slotText(1), "银行(BK0475.BK)");
    EXPECT_EQ(record->callbackCount(), 0u);
    // No call here applied the overlay, so the line was added by the registered callback. It is
    // numbered 0 because slot 0 is not switched on.
    EXPECT_EQ(objectNames(*view->arrayCharts[0]), (std::vector<std::string>{"main", "DAPANDIEJIA.SH|A_0"}));
    EXPECT_NE(view->arrayCharts[0]->arrayLineObjects[1]->getFormula().find("BK0475.BK"), std::string::npos);
    manager->lookup = nullptr;
}
