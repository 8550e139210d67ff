// The chart's formula dialogs against the loopback data server: the parameter page of a chart line
// (an edit reruns, saves and redraws), the formula editor's name checks, compile check and preview,
// the save question of a formula that does not compile, a saved edit stored as a new user formula,
// the function list, and the developer menu's text dialogs. Each dialog is kept as a PNG and probed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/ZEChartServices.h"
#include "chart/ChartText.h"
#include "chart/ZEFormulas.h"
#include "connect/ZHFCTableBasePacket.h"
#include "containers/FormulaDialogs.h"
#include "containers/XFormulaEditView.h"
#include "containers/XFormulaKeysView.h"
#include "containers/XFormulaProperty.h"
#include "platform/ui/Application.h"
#include "tests/kit/ModalDeadline.h"
#include "controls/XDevEditView.h"
#include "controls/ZEUIEdit.h"
#include "data/ZEDataProvider.h"
#include "data/ZESDBManager.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "server/market/UserTables.h"
#include "tables/AnswerTable.h"
#include "tests/chart/ChartFixture.h"
#include "tests/kit/PageKit.h"
#include "xbase/XDialog.h"
#include "xviews/XListView.h"

namespace {

using containers::XFormulaEditView;
using containers::XFormulaKeysView;
using containers::XFormulaProperty;

// N starts at 5 and MA1 averages over it. The chart page below carries the same text, so a test
// can store this formula and find the line already drawn from it.
const char* const kFormula = "INPUT:N(5,1,100,1);MA1:MA(MATCH,N);";

const char* const kFormulaChartPage = R"(<page name="chartpage">
  <chart name="k" sersqlparam="dbName:md;tbCycle:day;tbName:quote;ZelkCode:600000.SH">
    <chartindex name="main" formulas="INPUT:N(5,1,100,1);MA1:MA(MATCH,N);"/>
  </chart>
</page>)";

// Builds the query text under which the test server files its answer, so the editor must send
// exactly this string to get the bars. Statement(270) asks for "row -1 to -270".
std::string Statement(int rows) {
    return "qselect row -1 to -" + std::to_string(rows) +
           " * from md.quote/day fixed '600000.SH' where _date>19000101 latency(50)";
}

// Writes the window as PNG in the test output and reads it back for probes.
std::unique_ptr<platform::Bitmap> Snap(platform::Window& window, const std::string& name) {
    // The picture is read back from the file, so the probes see what was written. Callers check
    // for null before probing.
    return platform::Bitmap::readPNG(kit::snapshot(window, name));
}

// Pixels of a rectangle whose colour is mostly red.
int RedPixels(const platform::Bitmap& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Red sits in the low byte, then green, then blue. Pure red, 0xFF0000FF, splits into
            // 255, 0, 0 and counts; white has 255 in green and does not.
            const uint32_t p = b.pixel(x, y);
            const int r = p & 0xFF, g = (p >> 8) & 0xFF, bl = (p >> 16) & 0xFF;
            if (r > 150 && g < 90 && bl < 90) ++n;
        }
    return n;
}

// Distinct colours in a rectangle: a drawn control has more than its background.
size_t Colours(const platform::Bitmap& b, int x0, int y0, int x1, int y1) {
    std::set<uint32_t> seen;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) seen.insert(b.pixel(x, y));
    return seen.size();
}

// Ends the running dialog when an assertion left the posted step early, so the modal run returns.
struct CancelOnFailure {
    // A failed ASSERT leaves just the posted lambda, while the modal run that called it would wait
    // on. Declared first in the lambda, the guard is destroyed last and cancels whichever dialog
    // is then running. HasFatalFailure looks at the whole test, so a fatal failure before the
    // lambda cancels too.
    ~CancelOnFailure() {
        if (!::testing::Test::HasFatalFailure()) return;
        if (auto d = std::dynamic_pointer_cast<xbase::XDialog>(containers::RunningFormulaDialog()))
            d->dialogContentView()->doCancel();
    }
};

class FormulaDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so no test runs without the bars that the
        // default preview query needs.
        ASSERT_TRUE(kit.server().setAnswer(Statement(270), charttest::DailyBars(270, 300)));
        // Each alert is answered at once with alertAnswer and its text is kept, so tests change
        // alertAnswer before the step that raises the alert. The responder holds `this`, which is
        // why TearDown must clear it.
        platform::Alert::setHeadlessResponder([this](platform::Alert& alert) {
            alerts.push_back(alert.messageText());
            return alertAnswer;
        });
    }
    void TearDown() override { platform::Alert::setHeadlessResponder(nullptr); }

    // The user's index types as the shared provider answers them.
    void indexTypes(const std::vector<std::pair<std::string, std::string>>& types) {
        const std::string user = chart::ZEChartServices::instance()->userInnerId();
        tables::AnswerTable t("userdatadb.user/indexformula2", tables::kTableSeries,
                      {{"name", tables::kFieldText, 32}, {"description", tables::kFieldText, 64}});
        for (const auto& [name, caption] : types) {
            uint8_t* r = t.AddRow();
            t.SetText(r, 0, name);
            t.SetText(r, 1, caption);
        }
        // The total is set by hand to match the rows just added.
        t.total_records = static_cast<int32_t>(types.size());
        ASSERT_TRUE(kit.server().setAnswer("tree * from userdatadb.user/indexformula2/... fixed '" + user +
                                               "' expand all LATENCY(1000)",
                                           t));
        auto provider = data::ZESDBManager::getSDBManager()->dataProviderForKey("user_indexformula_sdb");
        ASSERT_TRUE(provider);
        ASSERT_TRUE(kit.waitUntil([&] { return provider->numberOfRows() == int64_t(types.size()); }));
    }

    // Answers null when the page, the chart or its first answer does not come, so callers assert
    // on the result. The page is kept in a member so that the chart's owner lives on after the
    // return.
    std::shared_ptr<chart::XChartView> shownChart() {
        page = kit.open(kFormulaChartPage, {600, 400});
        if (!page) return nullptr;
        auto chart = std::dynamic_pointer_cast<chart::XChartView>(page->getWidgets("k"));
        if (!chart || !kit.waitUntil([&] { return chart->answers >= 1; })) return nullptr;
        return chart;
    }

    // An editor laid out as in its dialog.
    std::shared_ptr<XFormulaEditView> editor(const std::string& formula, const std::string& id = "User.MyIndex.1",
                                             const std::string& enName = "MA5", const std::string& name = "均线5") {
        auto view = XFormulaEditView::create();
        view->setFrame({0, 0, 780, 514});
        view->setFormula(id, enName, name, formula, std::string("用法"), Statement(270));
        return view;
    }

    // Declared first and so destroyed last: the page below is released while the kit still exists.
    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::vector<std::string> alerts;
    int alertAnswer = platform::kAlertFirstButtonReturn;
};

TEST_F(FormulaDialogs, TheEditorRefusesNamesWithBlanksOrSymbolsAndTakesIdeographsAndDigits) {
    // The caption of "main" has a hyphen. A formula of that type is refused although its own names
    // are fine, which shows that the type's caption is checked as well.
    indexTypes({{"MyIndex", "我的指标"}, {"main", "主图-指标"}, {"nocaption", ""}});
    struct Case {
        std::string id, enName, name;
        std::string alert;  // empty: taken
    } cases[] = {
        {"User.MyIndex.1", "MA5", "均线5", ""},
        {"User.MyIndex.1", "MA5", "MA 5", "名称中不能含有特殊符号和空格，请使用中英文和数字命名!"},
        {"User.main.1", "MA5", "均线5", "名称中不能含有特殊符号和空格，请使用中英文和数字命名!"},
        {"User.MyIndex.1", "  ", "均线5", "名称不能为空!"},
        {"User.MyIndex.1", "MA5", "均线_5", "名称中不能含有特殊符号和空格，请使用中英文和数字命名!"},
    };
    for (const Case& c : cases) {
        alerts.clear();
        auto view = editor("A:MA(MATCH,5);", c.id, c.enName, c.name);
        // The answer is "noclose" even for good names, because closing has to wait for the
        // compile. What tells the two outcomes apart is bSaveFormula and the alert.
        EXPECT_EQ(view->isValidateFormula(), "noclose") << c.name;
        EXPECT_EQ(alerts, c.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.alert})
            << c.id << " " << c.enName << " " << c.name;
        EXPECT_EQ(view->bSaveFormula, c.alert.empty()) << c.name;
        if (c.alert.empty()) {
            // An accepted check starts a compile that ends later; it is waited for before the
            // editor is destroyed.
            EXPECT_TRUE(kit.waitUntil([&] { return view->nCompiledCount == 1; }));
        }
        view->destroy();
    }
    // A type row without a caption is not offered; the formula's own type is selected.
    auto view = editor("A:1;");
    EXPECT_EQ(view->indexTypeArr, (std::vector<std::string>{"MyIndex", "main"}));
    // The type is the middle part of the id: "User.MyIndex.1" gives "MyIndex".
    EXPECT_EQ(view->getStringFormulaID(), "MyIndex");
    view->destroy();
    view = editor("A:1;", "User.main.3");
    EXPECT_EQ(view->formulaType()->stringValue(), "主图-指标");
    view->destroy();
}

TEST_F(FormulaDialogs, TheCheckCompilesOverThePreviewQueryAndShowsThePreviewOrTheRedError) {
    auto good = editor("A:MA(MATCH,5);");
    // The compile needs the preview query's answer, so its result is read after nCompiledCount has
    // risen.
    good->doCompile();
    ASSERT_TRUE(kit.waitUntil([&] { return good->nCompiledCount == 1; }));
    EXPECT_TRUE(good->bComipleOK);
    EXPECT_EQ(good->status, XFormulaEditView::kCheckPage);
    EXPECT_EQ(good->compilerText()->string(), "编译成功！");
    EXPECT_FALSE(good->xChartView()->isHidden());
    // rfind with position 0 tests for a prefix, so the line may carry more text after the formula.
    EXPECT_EQ(good->xChartView()->getFormulaAtLineViewIndex(0).rfind("A:MA(MATCH,5);", 0), 0u);
    // The preview query ran once and left the engine.
    EXPECT_FALSE(good->getMainQueryPacket());

    // The second argument of MA is missing, so the compile fails on the first line.
    auto bad = editor("A:MA(MATCH,;");
    // The dialog is made so that the editor can be drawn in a window; it is never run.
    auto dialog = xbase::XDialog::initWithTitle("指标公式编辑器", bad, {-1, -1, 780, 560},
                                                xbase::XDialogContentView::kCancelOk);
    bad->doCompile();
    ASSERT_TRUE(kit.waitUntil([&] { return bad->nCompiledCount == 1; }));
    EXPECT_FALSE(bad->bComipleOK);
    // Compares the start of the message up to the line number and leaves the rest open.
    EXPECT_EQ(bad->compilerText()->string().rfind("公式错误：\n第1行，", 0), 0u) << bad->compilerText()->string();
    EXPECT_EQ(bad->compilerText()->textColor(), platform::Color::redColor());
    EXPECT_TRUE(bad->xChartView()->isHidden());
    auto png = Snap(*dialog, "formula-editor-error.png");
    ASSERT_TRUE(png);
    // The red error text in the lower page.
    EXPECT_GT(RedPixels(*png, 10, 330, 400, 400), 20);

    // A preview answer whose fixed key does not fit its field is cut at a character boundary.
    std::string longKey = "600000.SH";
    // Each "中" takes 3 bytes in UTF-8, so the key grows to 9 + 60 * 3 = 189 bytes.
    for (int i = 0; i < 60; ++i) longKey += "中";
    // Filed under the 30-row query, so the 270-row answer that the other editors use stays as it
    // was.
    ASSERT_TRUE(kit.server().setAnswer(Statement(30), charttest::DailyBars(30, 30, 1, longKey)));
    auto cut = editor("A:MA(MATCH,5);");
    cut->queryView()->setString(Statement(30));
    cut->doCompile();
    ASSERT_TRUE(kit.waitUntil([&] { return cut->nCompiledCount == 1; }));
    EXPECT_TRUE(cut->bComipleOK);
    const std::string kept(cut->previewData().chFixedKey);
    // Being shorter than the field leaves room for the terminating zero.
    EXPECT_LT(kept.size(), sizeof cut->previewData().chFixedKey);
    EXPECT_GT(kept.size(), 120u);
    EXPECT_EQ(longKey.rfind(kept, 0), 0u);
    // The first 9 bytes are "600000.SH"; what follows must be a multiple of 3 bytes, or a
    // character was split.
    EXPECT_EQ((kept.size() - 9) % 3, 0u) << "whole characters only";
    EXPECT_EQ(cut->previewData().nTbRows, 30);
    cut->destroy();

    // The toolbar: the usage page, then the check page again without a new compile.
    bad->doRemark();
    EXPECT_EQ(bad->status, XFormulaEditView::kRemarkPage);
    EXPECT_FALSE(bad->remarkText()->isHiddenOrHasHiddenAncestor());
    bad->doPreview();
    EXPECT_EQ(bad->nCompiledCount, 1);
    good->destroy();
    bad->destroy();
    // Never run, so the test closes it as its runner would.
    dialog->platform::Window::close();
}

TEST_F(FormulaDialogs, ASavedEditBecomesANewUploadedUserFormulaSetOnTheLine) {
    indexTypes({{"MyIndex", "我的指标"}});
    auto chart = shownChart();
    ASSERT_TRUE(chart);
    auto line = chart->arrayCharts.at(0)->arrayLineObjects.at(0);
    ASSERT_TRUE(line);
    auto store = chart::ZEFormulas::instance();
    // The formula is stored under a known id and then set on the line, so that a later id can be
    // told from this one.
    ASSERT_TRUE(store->updateFormula(std::string("User.MyIndex.900"), std::string("MAN"), std::string("均线N"),
                                     std::string(kFormula), std::string("用法"), Statement(270)));
    line->setFormula(std::string("User.MyIndex.900"), std::nullopt, std::string(kFormula), std::string("用法"), true);
    const size_t before = store->dicFormula.size();

    // OK without a change stores nothing.
    std::weak_ptr<platform::Window> ended;
    // doEditFormula does not return until its dialog ends, so the step that ends the dialog is
    // posted first and runs inside that modal run. The other dialog tests here use the same order.
    platform::RunLoop::main().post([&] {
        CancelOnFailure guard;
        auto dialog = std::dynamic_pointer_cast<xbase::XDialog>(containers::RunningFormulaDialog());
        ASSERT_TRUE(dialog);
        // A weak pointer, so that the test itself does not keep the window that must be gone after
        // the run.
        ended = dialog;
        dialog->dialogContentView()->doOk();
    });
    EXPECT_TRUE(line->doEditFormula());
    EXPECT_TRUE(ended.expired()) << "the ended dialog's window and editor were kept";
    EXPECT_EQ(store->dicFormula.size(), before);
    EXPECT_EQ(line->stringFormulaID, "User.MyIndex.900");

    // A formula that does not compile asks whether to save: "取消" keeps the dialog, "确定" saves.
    std::string title;
    platform::RunLoop::main().post([&] {
        CancelOnFailure guard;
        auto dialog = std::dynamic_pointer_cast<xbase::XDialog>(containers::RunningFormulaDialog());
        ASSERT_TRUE(dialog);
        title = dialog->title();
        auto view = std::dynamic_pointer_cast<XFormulaEditView>(dialog->dialogContentView()->dialogView());
        ASSERT_TRUE(view);
        auto png = Snap(*dialog, "formula-editor-dialog.png");
        ASSERT_TRUE(png);
        EXPECT_GT(Colours(*png, 0, 22, 780, 60), 3u) << "the name row is drawn";
        // The closing parenthesis of MA is left out, so the text does not compile.
        view->formulaView()->setString("INPUT:N(5,1,100,1);MA1:MA(MATCH,N;");
        // Set before OK, because the question comes up as soon as the compile has failed.
        alertAnswer = platform::kAlertSecondButtonReturn;
        dialog->dialogContentView()->doOk();
        // The wait runs the loop from within the posted step, which lets the compile finish while
        // the dialog stays open.
        ASSERT_TRUE(kit.waitUntil([&] { return view->nCompiledCount == 1; }));
        EXPECT_EQ(containers::RunningFormulaDialog(), dialog) << "取消 keeps the dialog open";
        // The same text is confirmed a second time and now answered with the first button. This is
        // why the question appears twice in the alerts.
        alertAnswer = platform::kAlertFirstButtonReturn;
        dialog->dialogContentView()->doOk();
    });
    // Runs before the posted step, which waits for the modal run below, so the alerts collected
    // belong to this dialog alone.
    alerts.clear();
    EXPECT_TRUE(line->doEditFormula());
    EXPECT_EQ(title, "指标公式编辑器");
    EXPECT_EQ(alerts, (std::vector<std::string>{"公式编译不通过，是否依旧保存", "公式编译不通过，是否依旧保存"}));
    EXPECT_FALSE(containers::RunningFormulaDialog());
    // "User.MyIndex." has 4 + 1 + 7 + 1 = 13 characters. The comparison ignores case, and what
    // follows the last dot must differ from 900.
    ASSERT_TRUE(chart::EqualsNoCase(line->stringFormulaID.substr(0, 13), "User.MyIndex."));
    EXPECT_NE(line->stringFormulaID, "User.MyIndex.900");
    EXPECT_EQ(store->getFormula(line->stringFormulaID, "formula").value_or(""),
              "INPUT:N(5,1,100,1);MA1:MA(MATCH,N;");
    // Its row reaches the server.
    const std::string user = chart::ZEChartServices::instance()->userInnerId();
    const std::string id = line->stringFormulaID;
    auto rowsOnServer = [&] {
        size_t rows = 0;
        // The table is read on the server's own loop, and the count comes back through the
        // captured variable. The select narrows by user and type; the loop then picks out the id,
        // again ignoring case.
        kit.server().runInLoop([&] {
            auto found = kit.server().userTables()->select("userdatadb.user/indexformula2/formula", {user, "MyIndex"});
            for (size_t i = 0; i < found.rows.size(); ++i)
                if (chart::EqualsNoCase(found.text(i, "Id"), id)) ++rows;
        });
        return rows;
    };
    // The upload may still be under way when the dialog has closed, so the row is waited for. Two
    // rows for one id would not satisfy this.
    EXPECT_TRUE(kit.waitUntil([&] { return rowsOnServer() == 1; }));
}

TEST_F(FormulaDialogs, AParameterEditRerunsTheFormulaSavesTheParametersAndRedraws) {
    auto chart = shownChart();
    ASSERT_TRUE(chart);
    auto line = chart->arrayCharts.at(0)->arrayLineObjects.at(0);
    ASSERT_TRUE(line && line->getOrgData().nOutputs > 0);
    // Goes through getOrgData on each call, so it sees the outputs of the latest run and not
    // arrays from an earlier one. A line without values reads as 0.
    auto lastValue = [&] {
        const auto& base = line->getOrgData().pOutputs[0].Data.BaseLine;
        return base.pValues ? base.pValues[base.nEnd] : 0.0;
    };
    // Taken while N is still 5, for comparison after the edit.
    const double ma5 = lastValue();
    const auto params = std::filesystem::path(chart::ZEChartServices::instance()->formulaParamsFolder()) /
                        "formulaparams.xml";
    // Removed first, so that the file found at the end was written by this edit.
    std::filesystem::remove(params);

    std::string title;
    platform::RunLoop::main().post([&] {
        CancelOnFailure guard;
        auto dialog = std::dynamic_pointer_cast<xbase::XDialog>(containers::RunningFormulaDialog());
        ASSERT_TRUE(dialog);
        title = dialog->title();
        auto page = std::dynamic_pointer_cast<XFormulaProperty>(dialog->dialogContentView()->dialogView());
        ASSERT_TRUE(page);
        // N is shown on the row of the line that names it in its title.
        EXPECT_FALSE(page->parameterRows()[0]);
        auto row = page->xPropertyView()->propertyPage->arrayGroup().at(0)->arrayLine().at(1);
        ASSERT_EQ(row->idLine(), "Parameter0");
        ASSERT_TRUE(row->getCell(1));
        // The cell points straight at the line's own parameter, so an edit in the grid changes the
        // line without a copy in between.
        EXPECT_EQ(row->getCell(1)->pData, &line->m_Param.param[0].l_param);
        EXPECT_EQ(row->getCell(1)->getCellText().value_or(""), "5");
        auto png = Snap(*dialog, "formula-parameter-dialog.png");
        ASSERT_TRUE(png);
        EXPECT_GT(Colours(*png, 10, 30, 480, 200), 3u) << "the grid is drawn";
        // Typed into the value cell, as the grid's editor ends.
        auto grid = page->xPropertyView();
        // doEditText takes the text from the editor and puts it in the selected cell, so row and
        // column are set first. Column 1 is the value.
        grid->selectedLine = row;
        grid->selectedColumn = 1;
        grid->editText->setEditContent(std::string("7"));
        grid->doEditText();
        // The chart's flags hold 8: the formula button is there. It opens the editor; Cancel stores
        // nothing and the page is built again.
        auto titleLine = page->xPropertyView()->propertyPage->arrayGroup().at(1)->arrayLine().at(0);
        auto button = titleLine->getCell(1);
        ASSERT_TRUE(button);
        std::string editorTitle;
        // The button opens a second modal dialog from within the first, so its closing step is
        // posted before the button is pressed. While it is open, RunningFormulaDialog answers the
        // inner dialog.
        platform::RunLoop::main().post([&] {
            auto editorDialog = std::dynamic_pointer_cast<xbase::XDialog>(containers::RunningFormulaDialog());
            ASSERT_TRUE(editorDialog);
            editorTitle = editorDialog->title();
            editorDialog->dialogContentView()->doCancel();
        });
        const size_t stored = chart::ZEFormulas::instance()->dicFormula.size();
        // Holding the old page keeps its address in use, so the check that a new page was built
        // cannot pass or fail by chance.
        const auto oldPage = page->xPropertyView()->propertyPage;
        button->doActionAtLine(*titleLine);
        EXPECT_EQ(editorTitle, "指标公式编辑器");
        EXPECT_EQ(chart::ZEFormulas::instance()->dicFormula.size(), stored);
        EXPECT_NE(page->xPropertyView()->propertyPage, oldPage);
        // Reached when the inner dialog has ended. The 7 entered earlier has to survive the
        // rebuilt page, as the checks after the run show.
        dialog->dialogContentView()->doOk();
    });
    line->doSetParameter();
    EXPECT_EQ(title, "  指标设置与用法说明");
    EXPECT_EQ(line->m_Param.param[0].l_param, 7);
    EXPECT_NE(lastValue(), ma5) << "the line was run again with N = 7";
    ASSERT_TRUE(std::filesystem::exists(params));
    std::ifstream in(params);
    std::stringstream text;
    text << in.rdbuf();
    // The comma shows that 7 is the whole first value of the list and not the start of a longer
    // number.
    EXPECT_NE(text.str().find("strparam=\"7,"), std::string::npos) << text.str();
}

TEST_F(FormulaDialogs, TheFunctionListStartsOnRowZeroAndSearches) {
    auto keys = XFormulaKeysView::create();
    keys->setFrame({0, 0, 560, 576});
    auto table = keys->keyList()->getTablePacket();
    ASSERT_TRUE(table);
    EXPECT_GT(table->tbRows, 100);
    EXPECT_EQ(keys->keyList()->getCursorRow(), 0);
    // Column 1 holds the function's name, which is also what the view reports as its selected key.
    const std::string first = keys->keyList()->getDataStringAtRow(0, 1).value_or("");
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(keys->stringSelectedKey(), first);
    EXPECT_FALSE(keys->stringUsage().empty());

    // A category, then a search: the search's rows, not the category's.
    keys->keyLabelList()->doAction_GoToRow(1);
    // Moving the cursor alone is not relied on here; this call fills the function list for the
    // chosen category.
    keys->doSetKeyList();
    const int64_t categoryRows = keys->keyList()->getTablePacket()->tbRows;
    // `table` is still the packet of the full list, so this compares the category with all
    // functions.
    EXPECT_LT(categoryRows, table->tbRows);
    keys->searchField()->setSearchString("EMA");
    // The list is read right after the search text is set, without a wait: the search takes effect
    // at once.
    auto found = keys->keyList()->getTablePacket();
    ASSERT_GT(found->tbRows, 0);
    bool hasEma = false;
    for (int64_t r = 0; r < found->tbRows; ++r)
        hasEma = hasEma || keys->keyList()->getDataStringAtRow(r, 1).value_or("") == "EMA";
    EXPECT_TRUE(hasEma);
    EXPECT_EQ(keys->keyList()->getCursorRow(), 0);
    const std::string usage = keys->stringUsage();
    // A search that finds nothing keeps the last usage text.
    keys->searchField()->setSearchString("EMA-nothing-matches-this");
    EXPECT_EQ(keys->keyList()->getTablePacket()->tbRows, 0);
    EXPECT_EQ(keys->stringUsage(), usage);

    // The editor's "插入函数" opens the list; OK without a choice inserts row 0's usage text.
    auto view = editor("A:1;");
    std::string listTitle, rowZeroUsage;
    platform::RunLoop::main().post([&] {
        CancelOnFailure guard;
        auto list = std::dynamic_pointer_cast<xbase::XDialog>(containers::RunningFormulaDialog());
        ASSERT_TRUE(list);
        listTitle = list->title();
        auto shown = std::dynamic_pointer_cast<XFormulaKeysView>(list->dialogContentView()->dialogView());
        ASSERT_TRUE(shown);
        // Read before OK, because the list's view is not held past this step.
        rowZeroUsage = shown->stringUsage();
        list->dialogContentView()->doOk();
    });
    view->btnKeys()->performClick();
    EXPECT_EQ(listTitle, "公式函数");
    // An empty text is found in any string, so without this check the next line would prove
    // nothing.
    ASSERT_FALSE(rowZeroUsage.empty());
    // A search and not an equality, since the editor's earlier text may stand around the inserted
    // part.
    EXPECT_NE(view->getStringFormula().find(rowZeroUsage), std::string::npos) << view->getStringFormula();
    view->destroy();

    auto dialog = xbase::XDialog::initWithTitle("公式函数", keys, {0, 0, 560, 620},
                                                xbase::XDialogContentView::kCancelOk);
    // The last search left no rows, so it is cleared before the picture is taken.
    keys->searchField()->setSearchString("");
    auto png = Snap(*dialog, "formula-function-list.png");
    ASSERT_TRUE(png);
    EXPECT_GT(Colours(*png, 140, 60, 540, 300), 3u) << "the function rows are drawn";
}

TEST_F(FormulaDialogs, TheDeveloperMenuTextDialogsShowAndEditTheirText) {
    std::string shown;
    platform::RunLoop::main().post([&] {
        CancelOnFailure guard;
        auto dialog = std::dynamic_pointer_cast<xbase::XDialog>(containers::RunningFormulaDialog());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->title(), "修改指标公式");
        auto sheet = std::dynamic_pointer_cast<controls::XPropertyScrollView>(dialog->dialogContentView()->dialogView());
        ASSERT_TRUE(sheet);
        auto group = sheet->xPropertyView()->propertyPage->arrayGroup().at(0);
        EXPECT_EQ(group->idGroup(), "Formula");
        EXPECT_EQ(group->arrayLine().at(0)->getCell(0)->title, "titleformulas");
        auto cell = group->arrayLine().at(1)->getCell(0);
        shown = cell->getCellText().value_or("");
        Snap(*dialog, "formula-text-dialog.png");
        EXPECT_TRUE(cell->setCellEditText("A:2;"));
        dialog->dialogContentView()->doOk();
    });
    // The edited text comes back as the function's result. The original, with its CR and LF, must
    // reach the cell unchanged, which is checked next.
    EXPECT_EQ(containers::RunFormulaTextDialog("titleformulas", "A:1;\r\n"), "A:2;");
    EXPECT_EQ(shown, "A:1;\r\n");

    platform::RunLoop::main().post([&] {
        CancelOnFailure guard;
        auto dialog = std::dynamic_pointer_cast<xbase::XDialog>(containers::RunningFormulaDialog());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->title(), "SQL语句");
        auto sheet = std::dynamic_pointer_cast<controls::XPropertyScrollView>(dialog->dialogContentView()->dialogView());
        ASSERT_TRUE(sheet);
        auto line = sheet->xPropertyView()->propertyPage->arrayGroup().at(0)->arrayLine().at(0);
        EXPECT_EQ(line->idLine(), "line");
        EXPECT_EQ(line->getCell(0)->title, "SQL语句");
        EXPECT_EQ(line->getCell(1)->getCellText().value_or(""), "[main]====>\nselect 1\n\n");
        auto png = Snap(*dialog, "formula-query-text-dialog.png");
        ASSERT_TRUE(png);
        // The text cell is taller than the sheet: it is cut at the sheet, the buttons below stay clear.
        const auto ok = dialog->dialogContentView()->buttonOk()->frame();
        // The button's frame is relative to the content view while the picture shows the whole
        // window, so 22 is added to reach the button's row.
        const int y = int(22 + ok.midY());
        // (300, 150) lies in the text cell's area. If the cell were drawn over the button, both
        // pixels would have the same colour. The second probe, 3 in from the button's left edge,
        // keeps the result from resting on the caption at its centre.
        EXPECT_NE(png->pixel(int(ok.midX()), y), png->pixel(300, 150));
        EXPECT_NE(png->pixel(int(ok.x()) + 3, y), png->pixel(300, 150));
        dialog->dialogContentView()->doCancel();
    });
    containers::RunTextDialog("SQL语句", "[main]====>\nselect 1\n\n", 600, 300);
}

}  // namespace

TEST_F(FormulaDialogs, AnEndedDialogLetsItsWindowAndEditorGo) {
    indexTypes({{"MyIndex", "我的指标"}});
    // Cancel, the script's close and OK (checked first; the editor closes the dialog when it compiles).
    const std::function<void(xbase::XDialog&)> ends[] = {
        [](xbase::XDialog& d) { d.dialogContentView()->doCancel(); },
        [](xbase::XDialog& d) { d.close(); },
        [](xbase::XDialog& d) { d.dialogContentView()->doOk(); },
    };
    // Matches `ends` by index. A plain close() counts as a cancel.
    const int codes[] = {platform::kModalResponseCancel, platform::kModalResponseCancel, platform::kModalResponseOK};
    for (size_t i = 0; i < std::size(ends); ++i) {
        // Weak pointers declared outside the inner block: the block drops the test's own
        // references, so whatever is still alive afterwards is held by something else.
        std::weak_ptr<XFormulaEditView> editorLeft;
        std::weak_ptr<platform::Window> windowLeft;
        {
            auto view = editor("A:MA(MATCH,5);");
            auto dialog = xbase::XDialog::initWithTitle("指标公式编辑器", view, {-1, -1, 780, 560},
                                                        xbase::XDialogContentView::kCancelOk);
            // On OK the dialog asks the editor through this callback. "noclose" keeps it open, and
            // the editor closes it when the compile has succeeded.
            dialog->regCallback(view, "isValidateFormula");
            editorLeft = view;
            windowLeft = dialog;
            // The lambda refers to `dialog` and `i`; both are still in scope because the run below
            // returns within the block.
            platform::RunLoop::main().post([&] { ends[i](*dialog); });
            // Set up before the run, so that a dialog that fails to end does not block the test
            // for good.
            kit::ModalDeadline deadline(10000, "the formula dialog's run");
            EXPECT_EQ(containers::RunFormulaDialogModal(dialog), codes[i]) << "way " << i;
        }
        EXPECT_TRUE(windowLeft.expired()) << "way " << i << ": the dialog window was kept";
        EXPECT_TRUE(editorLeft.expired()) << "way " << i << ": the editor was kept by " << editorLeft.use_count();
    }
}
