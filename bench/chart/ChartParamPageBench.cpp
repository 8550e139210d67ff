// The parameter page of an indicator with 16 parameters and 16 lines (each line drawn on its
// parameter's row) built from the line's records and laid out, against a plain grid page of the same
// groups, lines and cells bound to the same fields.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/Ratio.h"
#include "chart/XChartLineObject.h"
#include "containers/XFormulaProperty.h"
#include "controls/XPropertyView.h"
#include "formula/HHFormulaInterface.h"
#include "formula/HHMarkOutput.h"

namespace {

using controls::XProperty_Group;

// Keeps one made-up line object and has two scroll views rebuild a page from it over and over: one
// through setLineObject, the other through PlainPage, which sets its cells by hand. Both closures
// finish with calcRect on these same bounds, so layout counts on either side. The timing loop runs
// just the first closure, and the ratio of the two is reported behind a static flag.
const platform::Rect kBounds{0, 0, 500, 400};

struct Line {
    std::shared_ptr<chart::XChartLineObject> object = std::make_shared<chart::XChartLineObject>();
    Line() {
        auto& prop = object->m_Prop;
        for (int i = 0; i < 16; ++i) {
            const std::string name = "P" + std::to_string(i), remark = "参数" + std::to_string(i);
            // strncpy adds no terminator when the source fills the bound, so the last byte is left
            // out of the copy and has to be zero already.
            std::strncpy(prop.params[i].szName, name.c_str(), sizeof prop.params[i].szName - 1);
            std::strncpy(prop.params[i].szRemark, remark.c_str(), sizeof prop.params[i].szRemark - 1);
            std::strncpy(prop.lines[i].szParamName, remark.c_str(), sizeof prop.lines[i].szParamName - 1);
            object->m_Param.param[i].l_param = i + 1;
            // Output i carries nLine = i and lines[i].szParamName equals params[i].szRemark, which
            // ties line and parameter together: for i = 3 both texts are "参数3".
            formula::AddMarkOutput(&object->orgDataRef(), formula::kOutputBaseLine)->Data.BaseLine.nLine = i;
        }
        prop.n_Params = 16;
        object->stringFormulaName = "十六参数";
        object->stringFormulaDes = "用法说明";
    }
    ~Line() {
        // Cleared before the release, so that releaseOrgData finds no scale pointer in the record
        // it is given.
        object->orgDataRef().pScaleX = nullptr;
        formula::HHFormulaInterface::releaseOrgData(&object->orgDataRef());
    }
};

// Fills the widths from the left and leaves the rest zero: {80, 20} sets w[0] and w[1]. The list
// must not hold more values than Widths has slots.
XProperty_Group::Widths Widths(std::initializer_list<double> values) {
    XProperty_Group::Widths w{};
    size_t i = 0;
    for (double v : values) w[i++] = v;
    return w;
}

// The same page written out cell by cell.
void PlainPage(controls::XPropertyScrollView& sheet, Line& line) {
    auto& settings = line.object->m_Param;
    sheet.xPropertyView()->setFontSize(12);
    // The function runs again and again on the same sheet and creates its page under the same id,
    // so the old page has to go first.
    sheet.removePage();
    auto page = sheet.createPageWithId("SetParameter");
    const auto w = Widths({100, 60, 60, 30});
    auto group = page->addGroupWithId("Paramete", &w);
    auto title = group->addLineWithId("ParameteTitle");
    const char* titles[] = {"名称", "参数", "颜色", "线宽"};
    for (int i = 0; i < 4; ++i) title->setCellForData(i, titles[i], 0, nullptr, nullptr);
    for (int i = 0; i < 16; ++i) {
        auto row = group->addLineWithId("Parameter" + std::to_string(i));
        // The cells get addresses inside the line's own settings, so the line must outlive the
        // sheet's use of them.
        row->setCellForData(0, line.object->m_Prop.params[i].szRemark, 30, nullptr, &settings.b_DrawFlag[i]);
        row->setCellForData(1, "", 3, nullptr, &settings.param[i].l_param);
        row->setCellForData(2, "", 40, nullptr, &settings.lineColor[i]);
        row->setCellForData(3, "", 1, nullptr, &settings.lineWidth[i]);
    }
    group->addLineWithId("ParameterSeparate");
    const auto fw = Widths({80, 20}), ff = Widths({0, 92});
    auto formula = page->addGroupWithId("Formalu", &fw, &ff);
    formula->addLineWithId("FormulaTitle")->setCellForData(0, "十六参数 用法说明", 0, nullptr, nullptr);
    auto des = page->addGroupWithId("FormaluDesGroup")->addLineWithId("FormulaDes");
    des->setHeight(24);
    des->setCellForObject(0, "", 0x8015, nullptr,
                          std::make_shared<controls::XPropertyText>(controls::XPropertyText{"用法说明", false}));
}

void ParameterPageBuild(benchmark::State& state) {
    Line line;
    auto page = containers::XFormulaProperty::create();
    auto plain = controls::XPropertyScrollView::create();
    auto figure = [&] {
        page->setLineObject(line.object, nullptr);
        page->xPropertyView()->calcRect(kBounds);
    };
    auto reference = [&] {
        PlainPage(*plain, line);
        plain->xPropertyView()->calcRect(kBounds);
    };
    for (auto _ : state) figure();
    // The library may call this function several times while it settles on an iteration count; the
    // flag keeps the ratio to the first call.
    static bool reported = false;
    if (!reported) {
        reported = true;
        bench::Report("parameter page of 16 parameters and 16 lines built and laid out",
                      "a plain grid page of the same cells built and laid out", bench::Measure(figure, reference),
                      bench::AtMost(1.5));
    }
}

}  // namespace

BENCHMARK(ParameterPageBuild)->Unit(benchmark::kMicrosecond);
