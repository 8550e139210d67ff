// The indicator parameter page built from a line object's records: which rows it shows, what each
// cell is bound to, the note of a formula without parameters, the formula button by the chart's
// flags, and the row table that never grows past its 16 rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chart/XChartLineObject.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "containers/XFormulaProperty.h"
#include "controls/XProperty.h"
#include "formula/HHFormulaInterface.h"
#include "formula/HHMarkOutput.h"

namespace {

using containers::XFormulaProperty;
using controls::XProperty_Group;
using controls::XProperty_Line;

constexpr int32_t kShowMax = 0x100000;

struct Line {
    std::shared_ptr<chart::XChartLineObject> object = std::make_shared<chart::XChartLineObject>();
    ~Line() {
        object->orgDataRef().pScaleX = nullptr;
        formula::HHFormulaInterface::releaseOrgData(&object->orgDataRef());
    }
    void param(const char* name, const char* remark, int64_t value, char boundLine = 0) {
        auto& p = object->m_Prop.params[object->m_Prop.n_Params];
        std::strncpy(p.szName, name, sizeof p.szName - 1);
        std::strncpy(p.szRemark, remark, sizeof p.szRemark - 1);
        p.cBoundLine = boundLine;
        object->m_Param.param[object->m_Prop.n_Params++].l_param = value;
    }
    // An output line m drawn by the last run.
    void line(int m, const char* paramName, int32_t flags = 0, char boundParam = 0) {
        auto& l = object->m_Prop.lines[m];
        std::strncpy(l.szParamName, paramName, sizeof l.szParamName - 1);
        l.nFlags = flags;
        l.cBoundParam = boundParam;
        formula::AddMarkOutput(&object->orgDataRef(), formula::kOutputBaseLine)->Data.BaseLine.nLine = m;
    }
};

std::shared_ptr<XProperty_Group> Group(XFormulaProperty& page, const std::string& id) {
    for (const auto& g : page.xPropertyView()->propertyPage->arrayGroup())
        if (g->idGroup() == id) return g;
    return nullptr;
}

// The identifiers of the parameter group's lines.
std::vector<std::string> LineIds(XFormulaProperty& page) {
    std::vector<std::string> ids;
    for (const auto& l : Group(page, "Paramete")->arrayLine()) ids.push_back(l->idLine());
    return ids;
}

std::shared_ptr<XProperty_Line> Row(XFormulaProperty& page, const std::string& id) {
    for (const auto& l : Group(page, "Paramete")->arrayLine())
        if (l->idLine() == id) return l;
    return nullptr;
}

TEST(FormulaProperty, AFormulaWithoutParametersShowsSixRowsAndTheNoteInTheThird) {
    Line line;
    line.object->stringFormulaName = "均线";
    line.object->stringFormulaDes = "用法";
    auto page = XFormulaProperty::create();
    page->setLineObject(line.object, nullptr);
    EXPECT_EQ(page->xPropertyView()->propertyPage->idPage(), "SetParameter");
    EXPECT_EQ(LineIds(*page), (std::vector<std::string>{"ParameteTitle", "Parameter0", "Parameter1", "Parameter2",
                                                       "Parameter3", "Parameter4", "Parameter5",
                                                       "ParameterSeparate"}));
    auto note = Row(*page, "Parameter2")->getCell(1);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, "  本指标无参数");
    EXPECT_EQ(note->foreground, 0xFF000000u);
    for (const char* empty : {"Parameter0", "Parameter1", "Parameter3", "Parameter5"})
        EXPECT_TRUE(Row(*page, empty)->isNull()) << empty;
    auto title = Group(*page, "Formalu")->arrayLine().at(0);
    EXPECT_EQ(title->getCell(0)->title, "均线 用法说明");
    auto des = Group(*page, "FormaluDesGroup")->arrayLine().at(0);
    EXPECT_EQ(des->idLine(), "FormulaDes");
    EXPECT_EQ(des->getCell(0)->getCellText().value_or(""), "用法");
}

TEST(FormulaProperty, RowsAndTheFieldsTheirCellsAreBoundTo) {
    Line line;
    line.param("N", "周期", 5);
    line.param("M", "", 10);
    line.param("K", "bound", 3, /*boundLine*/ 1);  // shown by its line, no row of its own
    line.line(0, "周期");                            // matched by remark: drawn on the parameter's row
    line.line(1, "MAX", kShowMax);                  // no row
    line.line(2, "LINE2", 0, /*boundParam*/ 2);     // a row of its own showing parameter 2
    line.line(3, "MASKED");
    line.object->m_Param.lineMask[3] = 0x04;        // masked off: no row
    auto page = XFormulaProperty::create();
    page->setLineObject(line.object, nullptr);
    EXPECT_EQ(LineIds(*page), (std::vector<std::string>{"ParameteTitle", "Parameter0", "Parameter1", "Parameter2",
                                                       "Parameter3", "Parameter4", "Parameter5",
                                                       "ParameterSeparate"}));
    auto& settings = line.object->m_Param;
    auto p0 = Row(*page, "Parameter0");
    EXPECT_EQ(p0->getCell(0)->cellType(), 30);
    EXPECT_EQ(p0->getCell(0)->title, "周期");
    EXPECT_EQ(p0->getCell(0)->pData, &settings.b_DrawFlag[0]);
    EXPECT_EQ(p0->getCell(1)->pData, &settings.param[0].l_param);
    EXPECT_EQ(p0->getCell(2)->pData, &settings.lineColor[0]);
    EXPECT_EQ(p0->getCell(3)->pData, &settings.lineWidth[0]);
    auto p1 = Row(*page, "Parameter1");
    EXPECT_EQ(p1->getCell(0)->cellType(), 0);
    EXPECT_EQ(p1->getCell(0)->title, "M");  // no remark: the name
    EXPECT_EQ(p1->getCell(1)->cellType(), 3);
    EXPECT_EQ(p1->getCell(1)->getCellText().value_or(""), "10");
    EXPECT_FALSE(p1->getCell(2));
    auto p2 = Row(*page, "Parameter2");
    EXPECT_EQ(p2->getCell(0)->title, "LINE2");
    EXPECT_EQ(p2->getCell(0)->pData, &settings.b_DrawFlag[2]);
    EXPECT_EQ(p2->getCell(1)->pData, &settings.param[1].l_param);
    EXPECT_EQ(p2->getCell(1)->getCellText().value_or(""), "10");
    // The note is only for formulas without rows.
    EXPECT_TRUE(Row(*page, "Parameter3")->isNull());

    // An edit writes straight into the line's settings.
    EXPECT_TRUE(p1->getCell(1)->setCellEditText("21"));
    EXPECT_EQ(settings.param[1].l_param, 21);
}

TEST(FormulaProperty, TheLastLineDrawnOnAParameterRowIsTheOneItShowsAndEveryShownLineIsResolved) {
    chart::XChartViewColor colors;
    colors.scaleTimeColor1 = 0xFF123456;
    Line line;
    line.object = chart::XChartLineObject::initWithXChartView(nullptr, &colors, nullptr, nullptr);
    line.param("N", "周期", 5);
    line.param("M", "长度", 7);
    line.line(4, "周期");
    line.line(2, "OWN");
    line.line(6, "周期");  // the same row again: this one shows
    const int64_t scheme = int64_t(uint64_t{1} << 63) | (int64_t{5} << 40);
    for (int m : {2, 4, 6}) line.object->m_Param.lineColor[m] = scheme;
    auto page = XFormulaProperty::create();
    page->setLineObject(line.object, nullptr);
    auto& settings = line.object->m_Param;
    EXPECT_EQ(LineIds(*page), (std::vector<std::string>{"ParameteTitle", "Parameter0", "Parameter1", "Parameter2",
                                                       "Parameter3", "Parameter4", "Parameter5",
                                                       "ParameterSeparate"}));
    auto shared = Row(*page, "Parameter0");
    EXPECT_EQ(shared->getCell(0)->cellType(), 30);
    EXPECT_EQ(shared->getCell(0)->title, "周期");
    EXPECT_EQ(shared->getCell(0)->pData, &settings.b_DrawFlag[6]);
    EXPECT_EQ(shared->getCell(0)->foreground, 0xFF000000u);
    EXPECT_EQ(shared->getCell(0)->background, 0xFFFFFFFFu);
    EXPECT_EQ(shared->getCell(1)->pData, &settings.param[0].l_param);
    EXPECT_EQ(shared->getCell(2)->pData, &settings.lineColor[6]);
    EXPECT_EQ(shared->getCell(2)->nType, 0x8028);
    EXPECT_EQ(shared->getCell(3)->pData, &settings.lineWidth[6]);
    // A parameter no line is drawn on keeps its label and has no colour.
    auto plain = Row(*page, "Parameter1");
    EXPECT_EQ(plain->getCell(0)->cellType(), 0);
    EXPECT_EQ(plain->getCell(0)->title, "长度");
    EXPECT_FALSE(plain->getCell(2));
    auto own = Row(*page, "Parameter2");
    EXPECT_EQ(own->getCell(0)->title, "OWN");
    EXPECT_EQ(own->getCell(0)->pData, &settings.b_DrawFlag[2]);
    // Each line shown, the hidden one drawn on a shared row too, has its colour resolved from the scheme.
    for (int m : {2, 4, 6}) EXPECT_EQ(settings.lineColor[m], scheme | 0xFF123456) << m;
}

TEST(FormulaProperty, ASchemeColourGetsThePlainWellAndTheResolvedColourKeepsItsReference) {
    Line line;
    line.line(0, "A");
    line.line(1, "B");
    const int64_t scheme = int64_t(uint64_t{1} << 63) | (int64_t{5} << 40);
    line.object->m_Param.lineColor[0] = scheme;
    line.object->m_Param.lineColor[1] = 0xFF00FF00;
    auto page = XFormulaProperty::create();
    page->setLineObject(line.object, nullptr);
    EXPECT_EQ(Row(*page, "Parameter0")->getCell(2)->nType, 0x8028);
    EXPECT_EQ(Row(*page, "Parameter1")->getCell(2)->nType, 40);
    EXPECT_EQ(line.object->m_Param.lineColor[0] & ~int64_t{0xFFFFFFFF}, scheme);
}

TEST(FormulaProperty, TheRowTableKeepsTheFirstSixteenRows) {
    Line line;
    for (int i = 0; i < 16; ++i) line.param(("P" + std::to_string(i)).c_str(), "", i);
    for (int m = 0; m < 16; ++m) line.line(m, ("L" + std::to_string(m)).c_str());
    // A damaged count claims more parameters than the record holds.
    line.object->m_Prop.n_Params = 99;
    auto page = XFormulaProperty::create();
    page->setLineObject(line.object, nullptr);
    const auto ids = LineIds(*page);
    ASSERT_EQ(ids.size(), 1u + 16u + 1u);
    EXPECT_EQ(ids[16], "Parameter15");
    EXPECT_EQ(Row(*page, "Parameter15")->getCell(0)->title, "P15");
    EXPECT_EQ(page->parameterRows()[15], Row(*page, "Parameter15"));
}

TEST(FormulaProperty, TheFormulaButtonNeedsStyleLineFlagEight) {
    Line line;
    auto chart = std::make_shared<chart::XChartView>();
    chart->viewDidLoad();
    auto page = XFormulaProperty::create();
    for (int64_t flags : {int64_t{8}, int64_t{2056}, int64_t{0}, int64_t{2048}}) {
        chart->styleLineMasks = flags;
        page->setLineObject(line.object, chart);
        auto button = Group(*page, "Formalu")->arrayLine().at(0)->getCell(1);
        EXPECT_EQ(bool(button), (flags & 8) != 0) << flags;
        if (button) {
            EXPECT_EQ(button->cellType(), 72);
            EXPECT_EQ(button->title, "修改公式");
        }
    }
}

}  // namespace
