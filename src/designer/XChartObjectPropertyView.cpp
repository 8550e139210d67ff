// The designed chart's page: style bits, counts, colours, fonts and the pane formula bench.
#include "designer/XChartObjectPropertyView.h"

#include <algorithm>
#include <cstring>

#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHFormulaInterface.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XListView.h"

namespace designer {

using chart::XChartViewColor;
using platform::Rect;

namespace {

// Ties a row key to its bit in the chart's styleMasks. The bit is 64 bits wide so that 0x80000000
// stays a positive number instead of turning into a sign bit.
struct StyleBit {
    const char* key;
    int64_t bit;
};
// The fifteen style switches; each row holds its own bit.
constexpr StyleBit kStyleBits[] = {
    {"DrawBorder", 0x1},         {"DisplayDataTitle", 0x4},   {"XYSwitching", 0x20},
    {"ScaleTop", 0x10000},       {"ScaleBottom", 0x20000},    {"ScaleLeft", 0x40000},
    {"ScaleRight", 0x80000},     {"ScaleLineX", 0x1000000},   {"ScaleLineY", 0x2000000},
    {"ScaleCrossX", 0x4000000},  {"ScaleCrossY", 0x8000000},  {"ScaleZooming", 0x10000000},
    {"ScaleMoving", 0x20000000}, {"ChartPaging", 0x40000000}, {"RegionZooming", 0x80000000},
};

// Ties a row key to a colour member, so loading in setObject and storing in doSetProperty run
// through the same table. A colour row needs both an entry here and an addColor call with the same
// key in setClass.
struct ColourFieldObjectPropertyView {
    const char* key;
    int64_t XChartViewColor::*field;
};
constexpr ColourFieldObjectPropertyView kColoursObjectPropertyView[] = {
    {"ScaleBackground", &XChartViewColor::scaleBackground},
    {"GraphBackground", &XChartViewColor::graphBackground},
    {"BorderColor", &XChartViewColor::borderColor},
    {"ScaleColor", &XChartViewColor::scaleColor},
    {"SplitLineColor", &XChartViewColor::graphBorderColor},
    {"ScaleLineColor", &XChartViewColor::scaleLineColor},
    {"ScaleLineColor1", &XChartViewColor::scaleLineColor1},
    {"ScaleCrossXColor", &XChartViewColor::scaleCrossXColor},
    {"ScaleCrossYColor", &XChartViewColor::scaleCrossYColor},
    {"ScaleValueColor", &XChartViewColor::scaleValueColor},
    {"ScaleValueColor1", &XChartViewColor::scaleValueUpColor},
    {"ScaleValueColor2", &XChartViewColor::scaleValueDownColor},
    {"ScaleTimeColor1", &XChartViewColor::scaleTimeColor1},
    {"ScaleTimeColor2", &XChartViewColor::scaleTimeColor2},
    {"CursorForeground", &XChartViewColor::cursorForeground},
    {"CursorBackground", &XChartViewColor::cursorBackground},
};

// Ties a font row to the two members that keep it: a fixed buffer of 64 bytes for the name and a
// floating-point size.
struct FontField {
    const char* key;
    char (XChartViewColor::*name)[64];
    double XChartViewColor::*size;
};
constexpr FontField kFonts[] = {
    {"ScaleFont", &XChartViewColor::chScaleXFontName, &XChartViewColor::pointScaleXFontSize},
    {"ValueFont", &XChartViewColor::chScaleYFontName, &XChartViewColor::pointScaleYFontSize},
    {"TitleFont", &XChartViewColor::chTitleFontName, &XChartViewColor::pointTitleFontSize},
};

// The chart's own rows: its table's properties that name a designer row.
const platform::Class& chartClass() {
    return chart::XChartView::staticClass();
}

// Titles of the pane popup, in index order: index 2 shows "第三个". The length of this array is also
// the upper bound in selectFormulaPane, so adding a title makes one more pane selectable.
constexpr const char* kPanes[] = {"第一个", "第二个", "第三个", "第四个",
                                  "第五个", "第六个", "第七个", "第八个"};

}  // namespace

// Publishes the bench's actions by name. The buttons made in setClass refer to them by these
// strings, so a renamed method has to change in both places.
HX_CLASS(XChartObjectPropertyView) {
    c.declare({
        method("formulaRun", [](XChartObjectPropertyView& v) { v.formulaRun(); }),
        method("exampleFormulaQuery", [](XChartObjectPropertyView& v) { v.exampleFormulaQuery(); }),
        method("formulaKeys", [](XChartObjectPropertyView& v) { v.formulaKeys(); }),
    });
}

// Builds the rows once, at fixed offsets below setY as it stands after the base call. Rows are
// found later by their keys, so the keys used here must match the tables above and the branches of
// doSetProperty.
void XChartObjectPropertyView::setClass(const platform::Class* viewClass,
                                        const platform::Class* propertyClass) {
    ZEUIDesignObjectView::setClass(viewClass, propertyClass);
    // A repeated call still reaches the base class but stops here, otherwise every row and button
    // would be added a second time.
    if (built_) return;
    built_ = true;
    const double y = static_cast<double>(setY);
    // labelWidth is state shared by the rows that follow, set again before each group. Moving a
    // row across one of these assignments gives it another group's width.
    labelWidth = 80;
    addPopUp("ChartType", "图表类型", {"K线图", "分时图"}, {8, y, 240, 20});
    labelWidth = 10;
    auto check = [&](const char* key, const char* title, double x, double dy) {
        // A key missing from kStyleBits leaves the bit at 0, and such a switch would stand for no
        // style at all.
        int64_t bit = 0;
        for (const auto& s : kStyleBits)
            if (std::strcmp(s.key, key) == 0) bit = s.bit;
        addMaskCheck(key, std::nullopt, title, bit, {x, y + dy, 240, 20});
    };
    check("DisplayDataTitle", "显示数据Title", 8, 28);
    check("ScaleLineX", "显示X坐标线", 8, 52);
    check("ScaleLineY", "显示Y坐标线", 8, 76);
    check("ScaleCrossX", "X坐标交叉背景色", 8, 100);
    check("ScaleCrossY", "Y坐标交叉背景色", 8, 124);
    check("XYSwitching", "XY轴交换", 144, 28);
    check("ScaleTop", "上坐标", 144, 52);
    check("ScaleBottom", "下坐标", 144, 76);
    check("ScaleLeft", "左坐标", 144, 100);
    check("ScaleRight", "右坐标", 144, 124);
    check("ScaleZooming", "允许水平缩放（K线图类）", 224, 52);
    check("ScaleMoving", "允许平移", 224, 76);
    check("ChartPaging", "允许翻页", 224, 100);
    check("RegionZooming", "允许区域缩放", 224, 124);
    labelWidth = 150;
    auto count = [&](const char* key, double dy) {
        // These counts have no branch of their own in doSetProperty; they take their caption from
        // the chart's class and are loaded and stored through the declared rows.
        addEditInteger(key, declaredCaption(chartClass(), key), {36, y + dy, 188, 20});
    };
    count("ChartItems", 148);
    count("MinChartItems", 172);
    count("EdgeItems", 196);
    labelWidth = 10;
    addCheck("UseSystemColorScheme", std::nullopt,
             declaredCaption(chartClass(), "UseSystemColorScheme").value_or(""), {8, y + 224, 240, 20});
    labelWidth = 256;
    addLabel("Tab", "------------------------ 图表颜色 -----------------------", "", {8, y + 244, 240, 20});
    labelWidth = 80;
    addColor("ScaleBackground", "坐标背景", {0, y + 268, 120, 20});
    addColor("GraphBackground", "图形背景", {0, y + 292, 120, 20});
    labelWidth = 8;
    check("DrawBorder", "图表边框", 0, 316);
    // The border's colour has no caption because it shares the line at offset 316 with the
    // DrawBorder switch, which already names it.
    labelWidth = 0;
    addColor("BorderColor", std::nullopt, {80, y + 316, 40, 20});
    labelWidth = 80;
    addColor("ScaleColor", "标尺颜色", {0, y + 340, 120, 20});
    addColor("SplitLineColor", "分割线颜色", {0, y + 364, 120, 20});
    addColor("ScaleLineColor", "坐标线颜色", {0, y + 388, 120, 20});
    addColor("ScaleLineColor1", "强调坐标线", {0, y + 412, 120, 20});
    addColor("ScaleCrossXColor", "X轴交叉色", {0, y + 436, 120, 20});
    addColor("ScaleCrossYColor", "Y轴交叉色", {0, y + 460, 120, 20});
    addColor("ScaleValueColor", "坐标值", {120, y + 268, 120, 20});
    addColor("ScaleValueColor1", "上涨坐标值", {120, y + 292, 120, 20});
    addColor("ScaleValueColor2", "下跌坐标值", {120, y + 316, 120, 20});
    addColor("ScaleTimeColor1", "时间坐标值1", {120, y + 340, 120, 20});
    addColor("ScaleTimeColor2", "时间坐标值2", {120, y + 364, 120, 20});
    addColor("CursorForeground", "游标前景", {120, y + 388, 120, 20});
    addColor("CursorBackground", "游标背景", {120, y + 412, 120, 20});
    addFont("ScaleFont", "坐标字体", {0, y + 484, 230, 20});
    addFont("ValueFont", "指标字体", {0, y + 508, 230, 20});
    addFont("TitleFont", "抬头字体", {0, y + 532, 230, 20});
    labelWidth = 256;
    addLabel("Tab", "------------------------ 指标公式 -----------------------", "", {0, y + 552, 240, 20});
    labelWidth = 60;
    addEditInteger("ChartNumber", "指标个数", {8, y + 580, 80, 20});
    addPopUp("Formula", "设置", std::vector<std::string>(std::begin(kPanes), std::end(kPanes)),
             {80, y + 580, 140, 20});
    // The cast is unchecked and relies on addTextView returning a scroll view. The text itself is
    // its document view, which setFrame, editorText and setEditorText go through.
    formulaView_ = std::static_pointer_cast<platform::ScrollView>(
        addTextView("Formula", std::nullopt, {8, y + 608, -1, -1}));
    labelWidth = 80;

    // The bench's buttons sit in the strip above the editor.
    auto self = shared_from_this();
    auto button = [&](const char* title, const char* action, const Rect& r) {
        auto b = std::make_shared<platform::Button>(r, title);
        b->setTarget(self);
        b->setAction(action);
        addSubview(b);
        return b;
    };
    btnFormulaRun_ = button("Run", "formulaRun", {12, y + 602, 48, 24});
    btnFormulaExamples_ = button("Examples", "exampleFormulaQuery", {68, y + 602, 64, 24});
    btnFormulaKeys_ = button("Keys", "formulaKeys", {148, y + 602, 64, 24});
}

void XChartObjectPropertyView::setFrame(const Rect& frame) {
    // The base class goes first, so that the scroll view's visible size is read after the page has
    // its new frame.
    ZEUIDesignObjectView::setFrame(frame);
    // The editor's text takes the visible width and grows downwards only.
    if (auto text = formulaView_ ? formulaView_->documentView() : nullptr) {
        const platform::Size visible = formulaView_->contentSize();
        // With 300 visible, a text 900 high stays at 900 and one 100 high is stretched to 300, so
        // the editor fills its pane.
        text->setFrame({0, 0, visible.width, std::max(visible.height, text->frame().height())});
    }
}

// Gives an empty string before the editor is built, the same answer as for an editor without text.
std::string XChartObjectPropertyView::editorText() const {
    auto text =
        formulaView_ ? std::dynamic_pointer_cast<platform::TextView>(formulaView_->documentView()) : nullptr;
    return text ? text->string() : std::string();
}

void XChartObjectPropertyView::setEditorText(const std::string& text) {
    if (auto t = formulaView_ ? std::dynamic_pointer_cast<platform::TextView>(formulaView_->documentView())
                              : nullptr)
        t->setString(text);
}

void XChartObjectPropertyView::loadStyleRows(int64_t styleMasks) {
    // Each row receives the whole mask, not its single bit; picking the bit out is left to the
    // row.
    for (const auto& s : kStyleBits) setIntegerValue(styleMasks, s.key);
}

// Loads the pane's formula over whatever the editor holds, so text typed for another pane stays
// only if formulaRun has stored it. Without a chart the remembered index is left alone.
void XChartObjectPropertyView::selectFormulaPane(int64_t index) {
    auto chart = xChartObject();
    if (!chart) return;
    editFormulaIndex_ = index;
    // With 3 panes, index 5 becomes 2. With no panes this gives -1, which the clamp below raises
    // to 0.
    if (editFormulaIndex_ >= chart->getChartNumber()) editFormulaIndex_ = chart->getChartNumber() - 1;
    // Only eight panes can be chosen.
    editFormulaIndex_ = std::clamp<int64_t>(editFormulaIndex_, 0, std::size(kPanes) - 1);
    setIntegerValue(editFormulaIndex_, "Formula");
    setEditorText(chart->getFormulaAtLineViewIndex(editFormulaIndex_));
}

// Points the page at the packet's chart and fills the rows from it. A null packet or an object
// that is not a chart clears the reference, after which edits, font changes and Run do nothing.
void XChartObjectPropertyView::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    auto chart = packet ? std::dynamic_pointer_cast<chart::XChartView>(packet->object()) : nullptr;
    // Must be set before selectFormulaPane, which fetches the chart through this weak reference.
    xChartObject_ = chart;
    if (!chart) return;
    loadStyleRows(chart->styleMasks);
    loadDeclaredRows(chartClass(), *chart);
    setIntegerValue(chart->chartType, "ChartType");
    setIntegerValue(chart->getChartNumber(), "ChartNumber");
    // The pane index outlives the object, so another chart opens at the same pane, or at its last
    // one if it has fewer.
    selectFormulaPane(editFormulaIndex_);
    const XChartViewColor& colors = chart->xChartViewColor;
    for (const auto& c : kColoursObjectPropertyView) setColorValue(colors.*(c.field), c.key);
    for (const auto& f : kFonts) {
        const char* name = colors.*(f.name);
        // strnlen stops at the buffer's 64 bytes, so a name that fills it without a terminator is
        // not read past its end. The size loses its fraction: 10.5 is shown as 10.
        setFontName(std::string(name, strnlen(name, 64)), static_cast<int64_t>(colors.*(f.size)), f.key);
    }
    setNeedsDisplay(true);
}

// Stores an edited row in the chart, then reloads the switches and has the chart redrawn. The
// result is null on every path, so a caller cannot tell from it whether something was stored.
ZEUIDesignObjectView::Row XChartObjectPropertyView::doSetProperty(
    const std::shared_ptr<platform::Object>& sender) {
    auto chart = xChartObject();
    if (!objectPacket_ || !chart) return nullptr;
    auto row = ZEUIDesignObjectView::doSetProperty(sender);
    if (!row) return nullptr;
    int64_t mask = chart->styleMasks;
    // Folds all fifteen switches whichever row was edited, starting from the chart's current mask
    // and feeding each result into the next step.
    for (const auto& s : kStyleBits) mask = getMaskValue(s.key, mask);
    chart->styleMasks = mask;
    XChartViewColor colors = chart->xChartViewColor;
    const std::string& key = row->key;
    // The store happens inside the condition; an empty branch means a declared row is finished and
    // the keys below need no test.
    if (storeDeclaredRow(chartClass(), *chart, row)) {
    } else if (key == "ChartType") {
        chart->setchartType(getIntegerValue(key));
    } else if (key == "ChartNumber") {
        chart->setChartNumber(getIntegerValue(key));
        // Reads the count back, so the row shows what the chart kept rather than what was typed.
        // The pane choice then follows: with pane index 4 chosen, a count of 3 moves it to 2.
        setIntegerValue(chart->getChartNumber(), key);
        selectFormulaPane(editFormulaIndex_);
    } else if (key == "Formula") {
        selectFormulaPane(getIntegerValue(key));
    } else {
        for (const auto& c : kColoursObjectPropertyView)
            if (key == c.key) colors.*(c.field) = getColorValue(key);
    }
    // The rows follow what the chart keeps (a time-sharing chart drops its zoom switches), so the next
    // edit does not bring back a bit the chart cleared.
    loadStyleRows(chart->styleMasks);
    chart->xChartViewColor = colors;
    chart->clearCapturedView(true);
    return nullptr;
}

// Writes the font picked for one row into a copy of the chart's colour record and puts the copy
// back. A missing font name is stored as an empty one.
void XChartObjectPropertyView::changeFont() {
    auto row = doChangeFont();
    auto chart = xChartObject();
    if (!row || !chart) return;
    XChartViewColor colors = chart->xChartViewColor;
    for (const auto& f : kFonts) {
        if (row->key != f.key) continue;
        const std::string name = getFontNSName(row->key).value_or("");
        chart::CopyFixedText(colors.*(f.name), 64, name.c_str());
        colors.*(f.size) = static_cast<double>(getFontSize(row->key));
    }
    chart->xChartViewColor = colors;
    chart->clearCapturedView(true);
}

// Stores the editor's text under the remembered pane index before running, since running first
// would calculate with the old formula. The captured view is cleared last, once the new results
// exist.
void XChartObjectPropertyView::formulaRun() {
    auto chart = xChartObject();
    if (!chart) return;
    chart->setFormula(editorText(), std::string(), editFormulaIndex_, false);
    chart->runFormula();
    chart->clearCapturedView(true);
}

// Blocks in a modal alert until it is closed. The keys flag selects the table, and field must name
// a column of that table. Cancel and an empty cell both give no value, so callers need a single
// test.
std::optional<std::string> XChartObjectPropertyView::pickFromList(const std::string& informative,
                                                                  double rowHeight, bool keys,
                                                                  const std::string& field) {
    platform::Alert alert;
    alert.addButtonWithTitle("OK");
    alert.addButtonWithTitle("Cancel");
    alert.setMessageText("Data Store");
    alert.setInformativeText(informative);
    alert.setAlertStyle(platform::AlertStyle::kWarning);
    auto list = std::make_shared<xviews::XListView>();
    list->setFrame({0, 0, 720, 400});
    list->listStyleMask |= 0x100060;
    list->showKeyList(keys ? formula::HHFormulaInterface::getKeysWithTdField(nullptr, 0)
                           : formula::HHFormulaInterface::getExamples(),
                      0);
    list->setRowHeight(rowHeight);
    alert.setAccessoryView(list);
    std::optional<std::string> value;
    if (alert.runModal() == platform::kAlertFirstButtonReturn)
        value = list->getCursorRowDataStringAtFieldName(field);
    alert.setAccessoryView(nullptr);
    list->destroy();
    if (value && value->empty()) value.reset();
    return value;
}

void XChartObjectPropertyView::exampleFormulaQuery() {
    // Replaces the whole editor text; the chart is not touched until formulaRun.
    if (auto formula = pickFromList("Analysis Line:", 160, false, "FORMULA")) setEditorText(*formula);
}

void XChartObjectPropertyView::formulaKeys() {
    // The line break is added even when the editor is empty, so the first example then starts on
    // the second line.
    if (auto example = pickFromList("", 64, true, "EXAMPLE")) setEditorText(editorText() + "\n" + *example);
}

}  // namespace designer
