// Daily bars as the data server answers them, and the reference run of a line object's formula through
// the formula interface over the same chart data table.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/XChartLineObject.h"
#include "chart/XChartView.h"
#include "chart/ZEChartServices.h"
#include "formula/HHFormulaInterface.h"
#include "formula/HHMarkOutput.h"
#include "formula/originalData.h"
#include "tables/AnswerTable.h"

namespace charttest {

// A chart made in code, loaded without page XML.
inline std::shared_ptr<chart::XChartView> CodeChart() {
    auto view = std::make_shared<chart::XChartView>();
    view->viewDidLoad();
    return view;
}

// A stand-in for the file manager and the shell, recording what the chart and the store ask; its
// formula editor answers as told (cancel without a function).
class FakeServices : public chart::ZEChartServices {
  public:
    std::string folder;
    int64_t login = 1;
    std::vector<std::string> uploads, deletes, queries;
    std::function<void(const std::optional<std::string>&)> pendingParams;
    std::optional<FormulaEdit> seen;
    std::function<bool(FormulaEdit&)> editor;
    std::string currentUsersPath() override { return folder; }
    std::string formulaParamsFolder() override { return folder + "/serialize"; }
    int64_t loginSerial() override { return login; }
    std::string userInnerId() override { return "7"; }
    void uploadFormulaFile(const std::string& id, const std::map<std::string, std::string>&) override {
        uploads.push_back(id);
    }
    // Downloads answer at once unless deferred; deferred ones wait in `downloads` until the test runs them.
    bool deferDownloads = false;
    std::vector<std::function<void()>> downloads;
    void downloadFormulaFile(const std::string& id, std::function<void(const std::string&)> done) override {
        auto answer = [done, path = folder + "/formulas/" + id + ".xml"] { done(path); };
        if (deferDownloads) downloads.push_back(answer);
        else answer();
    }
    void deleteFormulaFile(const std::string& id) override { deletes.push_back(id); }
    std::vector<std::string> drawerUploads;
    void uploadChartDrawerFile(const std::string& path) override { drawerUploads.push_back(path); }
    void updateIndexType(const std::string&, const std::string&) override {}
    void deleteIndexType(const std::string&) override {}
    void queryFirstRowText(const std::string&, const std::string& statement, const std::string&,
                           std::function<void(const std::optional<std::string>&)> done) override {
        queries.push_back(statement);
        pendingParams = std::move(done);
    }
    void requestProvider(const std::string&) override {}
    bool runFormulaEditor(FormulaEdit& edit) override {
        seen = edit;
        return editor && editor(edit);
    }
    // The formula text dialog answers as told (cancel without a function); text dialogs are kept.
    std::function<std::optional<std::string>(const std::string&)> textEditor;
    std::vector<std::pair<std::string, std::string>> textDialogs;
    std::optional<std::string> editFormulaText(const std::string&, const std::string& text) override {
        return textEditor ? textEditor(text) : std::nullopt;
    }
    void showTextDialog(const std::string& title, const std::string& text, double, double) override {
        textDialogs.emplace_back(title, text);
    }
    // The parameter dialog: its titles are kept and it edits the line object as told.
    std::vector<std::string> parameterTitles;
    std::function<void(chart::XChartLineObject&)> parameterDialog;
    void runParameterDialog(const std::string& title, chart::XChartLineObject& object) override {
        parameterTitles.push_back(title);
        if (parameterDialog) parameterDialog(object);
    }
};

// Prices carry two decimals (precision code 3), as the data server's do.
constexpr int32_t kTwoDecimals = 3;

// `rows` bars ending at `last` (0 = the last bar of the base series), prices wandering by `seed`.
// The statement a day chart of 600000.SH asks with for its last `rows` bars.
inline std::string DailyBarsStatement(int rows) {
    return "qselect row -1 to -" + std::to_string(rows) +
           " * from md.quote/day fixed '600000.SH' where _date>19000101 latency(50)";
}

inline tables::AnswerTable DailyBars(int rows, int total, int seed = 0,
                                     const std::string& key = "600000.SH") {
    tables::AnswerTable t("md.quote/day", tables::kTableSeries,
                  {{"TIME", tables::kFieldDate, 4},
                   {"OPEN", tables::kFieldDouble, 8, false, kTwoDecimals},
                   {"HIGH", tables::kFieldDouble, 8, false, kTwoDecimals},
                   {"LOW", tables::kFieldDouble, 8, false, kTwoDecimals},
                   {"MATCH", tables::kFieldDouble, 8, false, kTwoDecimals},
                   {"VOLUME", tables::kFieldInt64, 8},
                   {"TURNOVER", tables::kFieldDouble, 8}});
    double price = 10;
    int date = 20200101;
    for (int i = 0; i < rows; ++i) {
        uint8_t* r = t.AddRow();
        const double open = price;
        price += ((i * 7 + seed) % 13 - 6) * 0.05;
        if (price < 1) price = 1;
        t.SetInt(r, 0, date);
        t.SetDouble(r, 1, open);
        t.SetDouble(r, 2, std::max(open, price) + 0.1);
        t.SetDouble(r, 3, std::min(open, price) - 0.1);
        t.SetDouble(r, 4, price);
        t.SetInt(r, 5, 1000 + (i * 37 + seed) % 500);
        t.SetDouble(r, 6, price * 1000);
        // Calendar days are enough: the engine only needs rising dates.
        date = date % 100 >= 28
                   ? (date / 100 % 100 == 12 ? (date / 10000 + 1) * 10000 + 101 : date + 100 - 27)
                   : date + 1;
    }
    t.begin_row = total - rows + 1;
    t.total_records = total;
    t.fixed_key = key;
    return t;
}

// The compile and run of one formula through the formula interface, as a line object would.
struct ReferenceRun {
    formula::originalData data{};
    uint8_t* object = nullptr;
    int32_t length = 0;

    ReferenceRun(formula::tableData* table, formula::scaleXData* scaleX, const chart::XChartLineObject& like,
                 bool calcScaleX) {
        data.pSdbData = table;
        data.pScaleX = scaleX;
        std::string text = like.getTitleFormula().empty() ? like.getFormula()
                                                          : like.getFormula() + ";" + like.getTitleFormula();
        formula::HHFormulaInterface compiler;
        object = compiler.Compiler(text.c_str(), &data, &length, nullptr);
        for (int i = 0; i < 16; ++i) data.Paramete[i].value = data.Prop.params[i].value;
        data.bMidValue = false;
        data.ScaleYMaxMin.nEdgeX = data.ScaleYMaxMin.nEdgeY = -1;
        formula::analysis_Paramete param{};
        for (int i = 0; i < 16; ++i) {
            param.js_Param.b_DrawFlag[i] = data.Prop.lines[i].bShow;
            param.hx_Def.lineType[i] = data.Prop.lines[i].lineType;
            param.hx_Def.lineMask[i] = data.Prop.lines[i].lineMask;
        }
        param_ = param;
        data.pParam = &param_;
        formula::HHFormulaInterface runner;
        if (object) runner.Run(object, length, &data, calcScaleX);
    }
    ~ReferenceRun() {
        std::free(object);
        data.pScaleX = nullptr;
        formula::HHFormulaInterface::releaseOrgData(&data);
    }
    ReferenceRun(const ReferenceRun&) = delete;
    ReferenceRun& operator=(const ReferenceRun&) = delete;
    formula::analysis_Paramete param_{};
};

// The base-line values of every output of two run records, for comparison.
inline std::vector<std::vector<double>> BaseLines(const formula::originalData& d) {
    std::vector<std::vector<double>> lines;
    for (int r = 0; r < d.nOutputs; ++r) {
        const formula::tagMarkOutput& out = d.pOutputs[r];
        if (out.nType != formula::kOutputBaseLine) continue;
        const formula::BaseLineDefine& line = out.Data.BaseLine;
        lines.emplace_back(line.pValues, line.pValues + (line.pValues ? line.nEnd + 1 : 0));
    }
    return lines;
}

inline std::vector<int> OutputTypes(const formula::originalData& d) {
    std::vector<int> types;
    for (int r = 0; r < d.nOutputs; ++r) types.push_back(d.pOutputs[r].nType);
    return types;
}

}  // namespace charttest
