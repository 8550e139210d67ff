/*
 * Turns one indicator line's records into grid rows, rebuilding everything on each call.
 * setLineObject first matches drawn output lines to parameters by name, then makes the parameter
 * rows, then rows for the lines left over, then blank rows up to the minimum, and last the usage
 * group. Cells are given addresses inside the object's m_Param, so they depend on that object
 * staying alive, while the page itself holds it weakly. doModifyFormula runs the editor and then
 * goes through the same rebuild.
 */
#include "containers/XFormulaProperty.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "chart/XChartLineObject.h"
#include "chart/XChartView.h"
#include "formula/HHMarkOutput.h"
#include "platform/object/ClassBuilder.h"

namespace containers {

using controls::XProperty_Cell;
using controls::XProperty_Group;
using controls::XProperty_Line;
using controls::XPROPERTY_FORMAT;

HX_CLASS(XFormulaProperty) {
    c.factory([]() -> std::shared_ptr<platform::Object> { return XFormulaProperty::create(); });
    c.declare({
        method("doModifyFormula", &XFormulaProperty::doModifyFormula),
    });
}

namespace {

// Cell types of the grid.
constexpr int64_t kFormulaLabel = 0, kFormulaByte = 1, kFormulaInt64 = 3, kFormulaTextBuffer = 22, kFormulaCheck = 30, kFormulaColor = 40, kFormulaButton = 72;
constexpr int64_t kFormulaObjectText = 0x8015;
constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;
// Output attributes that keep a line off the page.
constexpr int32_t kShowMax = 0x100000, kShowMin = 0x200000;

// Slots beyond the listed values stay zero. The list must not be longer than Widths.
XProperty_Group::Widths WidthsXFormulaProperty(std::initializer_list<double> values) {
    XProperty_Group::Widths w{};
    size_t i = 0;
    for (double v : values) w[i++] = v;
    return w;
}

// A fixed-size name field as text: up to its terminator or its end.
std::string_view FieldView(const char* field, size_t size) { return std::string_view(field, strnlen(field, size)); }
// Makes a copy of its own, whereas FieldView points into the record and is good only as long as
// the record is.
std::string FieldText(const char* field, size_t size) { return std::string(FieldView(field, size)); }

void SetLabel(XProperty_Line& line, int slot, const std::string& text) {
    auto cell = line.setCellForData(slot, text, kFormulaLabel, nullptr, nullptr);
    if (!cell) return;
    cell->foreground = kBlack;
    cell->background = kWhite;
}

// The value is a union, so the parameter's type decides which member is bound. Type 3 edits s_code
// in place, with the buffer's size passed along as its limit; other types edit l_param as an
// integer.
void SetValue(XProperty_Line& line, int slot, const formula::tagParameter& parameter,
              formula::analysis_ParamUnion& value) {
    if (parameter.cType == 3)
        line.setCell(slot, "", kFormulaTextBuffer, nullptr, value.s_code, nullptr, 0, nullptr, sizeof value.s_code);
    else
        line.setCellForData(slot, "", kFormulaInt64, nullptr, &value.l_param);
}

}  // namespace

std::shared_ptr<XFormulaProperty> XFormulaProperty::create() {
    auto page = std::make_shared<XFormulaProperty>();
    page->buildPropertyView();
    return page;
}

// A null object is allowed: the page then has the titles, six filler rows with the note, and an
// empty usage text.
void XFormulaProperty::setLineObject(const std::shared_ptr<chart::XChartLineObject>& object,
                                     const std::shared_ptr<chart::XChartView>& chart) {
    lineObject_ = object;
    xChartView_ = chart;
    // Drops the rows of the previous build, so a parameter that gets no row this time does not
    // keep an old one.
    rows_ = {};
    auto& grid = *xPropertyView();
    grid.setFontSize(12);
    removePage();
    auto page = createPageWithId("SetParameter");
    const auto paramWidths = WidthsXFormulaProperty({100, 60, 60, 30});
    auto group = page->addGroupWithId("Paramete", &paramWidths);
    auto title = group->addLineWithId("ParameteTitle");
    const char* titles[] = {"名称", "参数", "颜色", "线宽"};
    for (int i = 0; i < 4; ++i) title->setCellForData(i, titles[i], kFormulaLabel, nullptr, nullptr);

    // Counts the rows of the whole group across the three loops below. It numbers their ids from
    // Parameter0 and is what kMaxRows and kMinRows are checked against.
    long counter = 0;
    auto addRow = [&]() { return group->addLineWithId("Parameter" + std::to_string(counter++)); };
    if (object) {
        const formula::analysis_LineProperty& prop = object->m_Prop;
        chart::LineObjectSettings& settings = object->m_Param;
        // A damaged record cannot claim more parameters than the record holds.
        const int params = std::clamp<int>(prop.n_Params, 0, kMaxRows);
        // Views into the record, taken once because each line's name may be compared with all of
        // them. The caller's shared pointer keeps the record alive meanwhile.
        std::array<std::string_view, kMaxRows> remarks{};
        for (int j = 0; j < params; ++j) remarks[size_t(j)] = FieldView(prop.params[j].szRemark, sizeof prop.params[j].szRemark);

        // A drawn line goes on the row of the first parameter (without a bound line) whose remark is the
        // line's parameter name, else on a row of its own. Worked out for each line once, before any row
        // is made, so that every cell is set once.
        constexpr int kUnknown = -2, kOwnRow = -1;
        // Holds -2 for a line not looked at yet, -1 for a line with a row of its own, and
        // otherwise the index of the parameter whose row it shares.
        std::array<int, 16> rowOfLine;
        rowOfLine.fill(kUnknown);
        // Returns the output's line index, or -1 if the output gets no place on the page. The
        // range test must precede the lookups in lines and lineMask. As a side effect it fills
        // rowOfLine, so callers may read that entry after a result of 0 or more.
        auto drawnLine = [&](const formula::tagMarkOutput& out) {
            if (out.nType != formula::kOutputBaseLine) return -1;
            const int m = out.Data.BaseLine.nLine;
            if (m < 0 || m >= 16) return -1;
            if (prop.lines[m].nFlags & (kShowMax | kShowMin)) return -1;
            if (settings.lineMask[m] & (0x01 | 0x04)) return -1;
            if (rowOfLine[size_t(m)] == kUnknown) {
                const std::string_view name = FieldView(prop.lines[m].szParamName, sizeof prop.lines[m].szParamName);
                rowOfLine[size_t(m)] = kOwnRow;
                // The first match wins: with remarks A, B, B, a line named B goes to parameter 1.
                for (int i = 0; i < params; ++i)
                    if (!prop.params[i].cBoundLine && remarks[size_t(i)] == name) {
                        rowOfLine[size_t(m)] = i;
                        break;
                    }
            }
            return m;
        };
        auto colourAndWidth = [&](XProperty_Line& row, int m) {
            const int64_t colour = settings.lineColor[m];
            // The unsigned cast matters: with the top bit set, a signed shift would bring in sign
            // bits and give -2 instead of 2.
            const bool schemeReference = (uint64_t(colour) >> 62) == 2;
            row.setCellForData(2, "", schemeReference ? (kFormulaColor | XProperty_Cell::kPlain) : kFormulaColor, nullptr,
                               &settings.lineColor[m]);
            row.setCellForData(3, "", kFormulaByte, nullptr, &settings.lineWidth[m]);
        };
        // Each line shown has its colour resolved as it is shown, in the order of the run's outputs.
        auto resolveColour = [&](int m) {
            int64_t& colour = settings.lineColor[m];
            // Only the low 32 bits are replaced, so the two top bits tested in colourAndWidth
            // survive. For example 0x8000000000000005 with a resolved 0xFF112233 becomes
            // 0x80000000FF112233.
            colour = (colour & ~int64_t{0xFFFFFFFF}) | int64_t{object->getChartLineColor(colour)};
        };

        const formula::originalData& run = object->getOrgData();
        const int outputs = run.pOutputs ? run.nOutputs : 0;
        // The last line drawn on a parameter's row is the one it shows.
        std::array<int, kMaxRows> lineOnRow;
        lineOnRow.fill(-1);
        // Handles just the lines that share a parameter's row. Lines with their own row are
        // resolved in the later loop, and those cut off by the row limit are not resolved at all.
        for (int r = 0; r < outputs; ++r) {
            const int m = drawnLine(run.pOutputs[r]);
            if (m < 0 || rowOfLine[size_t(m)] < 0) continue;
            resolveColour(m);
            lineOnRow[size_t(rowOfLine[size_t(m)])] = m;
        }

        for (int j = 0; j < params && counter < kMaxRows; ++j) {
            const formula::tagParameter& p = prop.params[j];
            if (p.cBoundLine) continue;
            auto row = addRow();
            // Indexed by parameter number, not by row: if parameter 0 has a bound line and is
            // skipped, parameter 1 sits in row Parameter0 but in rows_[1].
            rows_[size_t(j)] = row;
            const std::string_view remark = remarks[size_t(j)];
            const int m = lineOnRow[size_t(j)];
            if (m < 0) {
                // A parameter without a remark shows its short name instead.
                SetLabel(*row, 0, std::string(remark.empty() ? FieldView(p.szName, sizeof p.szName) : remark));
            } else {
                auto cell = row->setCellForData(0, std::string(remark), kFormulaCheck, nullptr, &settings.b_DrawFlag[m]);
                // Black on white, as the row's label would be.
                cell->foreground = kBlack;
                cell->background = kWhite;
            }
            SetValue(*row, 1, p, settings.param[j]);
            if (m >= 0) colourAndWidth(*row, m);
        }

        for (int r = 0; r < outputs; ++r) {
            const int m = drawnLine(run.pOutputs[r]);
            if (m < 0 || rowOfLine[size_t(m)] != kOwnRow) continue;
            // The table holds the first rows only; the rest of the lines get none.
            if (counter >= kMaxRows) continue;
            resolveColour(m);
            auto row = addRow();
            row->setCellForData(0, FieldText(prop.lines[m].szParamName, sizeof prop.lines[m].szParamName), kFormulaCheck,
                                nullptr, &settings.b_DrawFlag[m]);
            // The bound parameter is counted from 1, so 3 binds param[2] and 0 binds nothing.
            // Reading the byte as unsigned keeps values above 127 from turning negative before the
            // range test.
            const int bound = static_cast<unsigned char>(prop.lines[m].cBoundParam);
            if (bound >= 1 && bound <= 16) row->setCellForData(1, "", kFormulaInt64, nullptr, &settings.param[bound - 1].l_param);
            colourAndWidth(*row, m);
        }
    }

    // Set only when no row was made at all. The filler loop then starts at 0 and writes the note
    // on its third row. With two parameter rows it adds four blank ones.
    const std::string note = counter == 0 ? "  本指标无参数" : "";
    while (counter < kMinRows) {
        const bool noteRow = counter == 2;
        auto row = addRow();
        if (noteRow && !note.empty()) SetLabel(*row, 1, note);
    }
    group->addLineWithId("ParameterSeparate");

    const auto formulaWidths = WidthsXFormulaProperty({80, 20});
    const auto formulaFixed = WidthsXFormulaProperty({0, 92});
    auto formula = page->addGroupWithId("Formalu", &formulaWidths, &formulaFixed);
    auto formulaTitle = formula->addLineWithId("FormulaTitle");
    const XPROPERTY_FORMAT zero{};
    formulaTitle->setCellForData(0, (object ? object->stringFormulaName : std::string()) + " 用法说明", kFormulaLabel,
                                 &zero, nullptr);
    if (chart && (chart->styleLineMasks & 8)) {
        auto button = formulaTitle->setCellForData(1, "修改公式", kFormulaButton, &zero, nullptr);
        // The closure is stored in a cell of this page's own grid, so a strong pointer in it would
        // tie the page to itself in a cycle.
        std::weak_ptr<XFormulaProperty> self = std::static_pointer_cast<XFormulaProperty>(shared_from_this());
        if (button)
            button->setAction(
                [self](XProperty_Line&, XProperty_Cell&) {
                    if (auto page = self.lock()) page->doModifyFormula();
                },
                shared_from_this());
    }
    auto des = page->addGroupWithId("FormaluDesGroup");
    auto desLine = des->addLineWithId("FormulaDes");
    desLine->setHeight(24);
    desLine->setCellForObject(0, "", kFormulaObjectText, nullptr,
                              std::make_shared<controls::XPropertyText>(controls::XPropertyText{
                                  object ? object->stringFormulaDes : std::string(), false}));
}

// Without the line object there is nothing to edit. A chart that is gone is tolerated: the rebuild
// then makes no edit button.
void XFormulaProperty::doModifyFormula() {
    auto object = lineObject_.lock();
    if (!object) return;
    auto chart = xChartView_.lock();
    // The line object runs the editor and stores a changed formula as a new user formula; the preview
    // query it hands on is the chart's main query, which is this page's query too.
    object->doEditFormula();
    setLineObject(object, chart);
    // The rebuild replaced all rows, so the grid is laid out again for the current bounds.
    xPropertyView()->calcRect(bounds());
    if (chart) chart->clearCapturedView(true);
}

}  // namespace containers
