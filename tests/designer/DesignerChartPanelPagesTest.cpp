// The inspector's pages of the designed chart, data panel and thumbnail strip, on live views dropped
// from the library in a headless main window against the loopback data server: every row loads the
// view's value and writes a new one back without touching the rest of the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "designer/XChartObjectPropertyView.h"
#include "designer/XLabelObjectPropertyView.h"
#include "designer/XListObjectPropertyView.h"
#include "designer/XPanelObjectPropertyView.h"
#include "designer/XThumbnailObjectPropertyView.h"
#include "designer/XToolBarObjectPropertyView.h"
#include "designer/ZEUIDesignObjectControlProperty.h"
#include "designer/ZEUIDesignObject.h"
#include "designer/ZEUIDesignedUtility.h"
#include "formula/HHFormulaInterface.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Event.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/TextField.h"
#include "tests/designer/DesignerKit.h"
#include "xbase/ZEUIColorWell.h"
#include "xviews/XGroupView.h"
#include "xviews/XLabelView.h"
#include "xviews/XListView.h"
#include "xviews/XPanelView.h"
#include "xviews/XTabView.h"
#include "xviews/XTextViews.h"
#include "xviews/XThumbnailView.h"
#include "xviews/XToolBar.h"

namespace {

using namespace designer_test;
using designer::ZEUIDesignObjectPropertyPacket;
using designer::ZEUIDesignObjectView;
using xviews::XPanelDataCell;
using xviews::XPanelView;

// The designer with its inspector open.
struct Pages : InspectorDesigner {
    // Null clears the selection. The tests do that before they select the same packet again, so
    // that the page loads its rows afresh from the view.
    void select(const Packet& p) {
        canvas->setSelectedObjectPacket(p);
        window->displayIfNeeded();
    }
};

// What the row's control shows, as the row's value.
int64_t shown(ZEUIDesignObjectView& page, const std::string& key) {
    auto row = page.packetForKey(key);
    // -999 stands for a missing row and -998, below, for a row type without a number, so a failed
    // comparison tells the two apart.
    if (!row) return -999;
    switch (row->type) {
        case ZEUIDesignObjectPropertyPacket::kCheck:
        case ZEUIDesignObjectPropertyPacket::kMaskCheck:
            return std::static_pointer_cast<platform::CheckBox>(row->control)->state();
        case ZEUIDesignObjectPropertyPacket::kPopUp:
            return std::static_pointer_cast<platform::ComboBox>(row->control)->indexOfSelectedItem();
        case ZEUIDesignObjectPropertyPacket::kEditInteger:
            return std::stoll(std::static_pointer_cast<platform::TextField>(row->control)->stringValue());
        case ZEUIDesignObjectPropertyPacket::kEditFloat:
            // The fraction is cut off, so 1.75 reads as 1. The tables below therefore use whole
            // numbers.
            return static_cast<int64_t>(
                std::stod(std::static_pointer_cast<platform::TextField>(row->control)->stringValue()));
        case ZEUIDesignObjectPropertyPacket::kColor:
            // Taken from the row and not from its colour well, because a loaded 0 leaves the well
            // showing its earlier colour.
            return row->integerValue;
        default:
            return -998;
    }
}

// Changes a row's control as the user does and lets it act.
void edit(ZEUIDesignObjectView& page, const std::string& key, int64_t value) {
    auto row = page.packetForKey(key);
    // A failed assertion leaves this helper alone; the calling test runs on and fails again at its
    // next comparison.
    ASSERT_TRUE(row) << key;
    // Switches, pop-ups and colours are dealt with by this call. What remains for the switch below
    // are the number fields.
    if (setChoiceRow(page, *row, value)) return;
    switch (row->type) {
        case ZEUIDesignObjectPropertyPacket::kEditInteger:
        case ZEUIDesignObjectPropertyPacket::kEditFloat: {
            auto field = std::static_pointer_cast<platform::TextField>(row->control);
            field->setStringValue(std::to_string(value));
            // Setting the text and sending the action are two steps; the action stands for the
            // user finishing the entry.
            field->sendAction();
            break;
        }
        default:
            FAIL() << key << " has no editable control";
    }
}

// Opens a font row's panel, picks the font there and sends it to the page.
void pickFont(ZEUIDesignObjectView& page, const std::string& key, const platform::Font& font) {
    auto button = std::static_pointer_cast<platform::Button>(page.packetForKey(key)->control);
    // Has to come first: changeFont takes no key, so the button pressed last tells the page which
    // row the font is for.
    button->sendAction();
    platform::FontManager::sharedFontManager().setSelectedFont(font);
    page.changeFont();
}

// ------------------------------------------------------------------------------------------- chart

struct ChartPage : Pages {
    Packet packet;
    std::shared_ptr<chart::XChartView> chart;
    std::shared_ptr<designer::XChartObjectPropertyView> view;

    // Fatal assertions cannot be used in a constructor, so a failed drop leaves null pointers here
    // and each test checks them before going on.
    ChartPage() {
        packet = dropped("XChart", {220, 180});
        chart = packet ? std::dynamic_pointer_cast<chart::XChartView>(packet->object()) : nullptr;
        view = page<designer::XChartObjectPropertyView>();
    }
};

// What a chart page edits of the chart, compared as a whole.
struct ChartState {
    int64_t styleMasks, chartItems, minChartItems, edgeItems, chartType, chartNumber;
    bool useSystemColorScheme;
    chart::XChartViewColor colours;
    static ChartState of(const chart::XChartView& c) {
        // Fills the members by position, so this list has to follow the order in which they are
        // declared.
        return {c.styleMasks, c.chartItems,       c.minChartItems,        c.edgeItems,
                c.chartType,  c.getChartNumber(), c.useSystemColorScheme, c.xChartViewColor};
    }
    bool operator==(const ChartState& o) const {
        return styleMasks == o.styleMasks && chartItems == o.chartItems && minChartItems == o.minChartItems &&
               edgeItems == o.edgeItems && chartType == o.chartType && chartNumber == o.chartNumber &&
               useSystemColorScheme == o.useSystemColorScheme &&
               std::memcmp(&colours, &o.colours, sizeof colours) == 0;
    }
};

// Each row goes through the same round: select again, compare the row with the chart, take a
// snapshot, apply the expected change to the snapshot, edit the row and compare the whole state. A
// row that also touched another setting would fail the last step.
TEST(DesignerPages, EveryChartRowLoadsTheChartAndWritesOnlyItsOwnPart) {
    ChartPage d;
    ASSERT_TRUE(d.chart);
    ASSERT_TRUE(d.view) << "the chart's entry names its page";
    auto& chart = *d.chart;
    // The answer first: it sets the chart's window of items.
    ASSERT_TRUE(d.kit.waitUntil([&] { return chart.scaleX.nTotalItems > 0; }));
    // A colour of 0 loads as 0 while its well keeps the colour it showed.
    auto scaleWell =
        std::static_pointer_cast<xbase::ZEUIColorWell>(d.view->packetForKey("ScaleColor")->control);
    const int64_t wellBefore = scaleWell->color();
    ASSERT_NE(wellBefore, 0);
    // Written straight into the chart, behind the page's back; the new selection below is what
    // makes the page read it.
    chart.xChartViewColor.scaleColor = 0;
    d.select(nullptr);
    d.select(d.packet);
    EXPECT_EQ(d.view->getColorValue("ScaleColor"), 0);
    EXPECT_EQ(scaleWell->color(), wellBefore);

    using chart::XChartViewColor;
    using Change = std::function<void(ChartState&)>;
    // Each row shows the chart's value at the time it is loaded (drawing may fit the item counts).
    using Read = std::function<int64_t()>;
    // loaded is compared with the row after a fresh selection, written is entered into the row,
    // and change makes the same edit on the snapshot.
    struct Case {
        const char* key;
        Read loaded;
        int64_t written;
        Change change;
    };
    std::vector<Case> cases;
    const std::pair<const char*, int64_t> bits[] = {
        {"DrawBorder", 0x1},         {"DisplayDataTitle", 0x4},   {"XYSwitching", 0x20},
        {"ScaleTop", 0x10000},       {"ScaleBottom", 0x20000},    {"ScaleLeft", 0x40000},
        {"ScaleRight", 0x80000},     {"ScaleLineX", 0x1000000},   {"ScaleLineY", 0x2000000},
        {"ScaleCrossX", 0x4000000},  {"ScaleCrossY", 0x8000000},  {"ScaleZooming", 0x10000000},
        {"ScaleMoving", 0x20000000}, {"ChartPaging", 0x40000000}, {"RegionZooming", 0x80000000},
    };
    // Each switch flips its own bit and no other; the default chart shows its left axis, and unticking
    // it clears 0x40000 alone.
    ASSERT_TRUE(chart.styleMasks & 0x40000);
    for (const auto& [key, bit] : bits) {
        // Read while the table is built. This stays right because each case flips a different bit,
        // so earlier cases do not disturb it.
        const int64_t on = (chart.styleMasks & bit) ? 1 : 0;
        // The bit is copied into both functions, since they run after this loop has ended. Writing
        // 1 - on makes sure that the edit changes something.
        cases.push_back({key, [&chart, b = bit] { return (chart.styleMasks & b) ? int64_t{1} : 0; }, 1 - on,
                         [b = bit](ChartState& s) { s.styleMasks ^= b; }});
    }
    cases.push_back(
        {"ChartItems", [&] { return chart.chartItems; }, 80, [](ChartState& s) { s.chartItems = 80; }});
    cases.push_back({"MinChartItems", [&] { return chart.minChartItems; }, 7,
                     [](ChartState& s) { s.minChartItems = 7; }});
    cases.push_back(
        {"EdgeItems", [&] { return chart.edgeItems; }, 3, [](ChartState& s) { s.edgeItems = 3; }});
    cases.push_back({"UseSystemColorScheme", [] { return int64_t{1}; }, 0,
                     [](ChartState& s) { s.useSystemColorScheme = false; }});
    // The pane count stays within 1 ... 10.
    cases.push_back(
        {"ChartNumber", [] { return int64_t{3}; }, 12, [](ChartState& s) { s.chartNumber = 10; }});
    // The three pane cases depend on their order: 12 is cut to 10, which this case expects to see
    // loaded; 0 is raised to 1, which the next one expects; and that one puts the chart back to
    // three panes.
    cases.push_back({"ChartNumber", [] { return int64_t{10}; }, 0, [](ChartState& s) { s.chartNumber = 1; }});
    cases.push_back({"ChartNumber", [] { return int64_t{1}; }, 3, [](ChartState& s) { s.chartNumber = 3; }});
    // Some keys differ from the field they edit: SplitLineColor writes graphBorderColor, and
    // ScaleValueColor1 and ScaleValueColor2 write the up and down colours.
    const std::pair<const char*, int64_t XChartViewColor::*> colours[] = {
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
    // Counting up gives the sixteen rows the values 0xFF102030 to 0xFF10203F. As no two are equal,
    // a row that wrote into another row's field would show.
    int64_t next = 0xFF102030;
    for (const auto& [key, field] : colours) {
        const int64_t value = next++;
        cases.push_back({key, [&chart, f = field] { return chart.xChartViewColor.*f; }, value,
                         [f = field, value](ChartState& s) { s.colours.*f = value; }});
    }
    for (const auto& c : cases) {
        d.select(nullptr);
        d.select(d.packet);
        EXPECT_EQ(shown(*d.view, c.key), c.loaded()) << c.key;
        // Taken after the selection and right before the edit, because drawing in between may fit
        // the item counts.
        ChartState expected = ChartState::of(chart);
        c.change(expected);
        edit(*d.view, c.key, c.written);
        EXPECT_TRUE(ChartState::of(chart) == expected) << c.key;
    }

    // Fonts go into the record's name and size fields.
    const platform::Font courier = platform::Font::fontWithName("Courier", 13);
    const std::pair<const char*, char(XChartViewColor::*)[64]> fonts[] = {
        {"ScaleFont", &XChartViewColor::chScaleXFontName},
        {"ValueFont", &XChartViewColor::chScaleYFontName},
        {"TitleFont", &XChartViewColor::chTitleFontName},
    };
    for (const auto& [key, name] : fonts) {
        pickFont(*d.view, key, courier);
        // Compared with the family name the font reports and not with the name asked for, so the
        // test holds if the system answers with another family.
        EXPECT_EQ(std::string(chart.xChartViewColor.*name), courier.familyName()) << key;
    }
    // The same pick sets both parts: the name goes into the 64-character field and the size 13
    // into the record's own size field.
    EXPECT_EQ(chart.xChartViewColor.pointScaleXFontSize, 13);
    EXPECT_EQ(chart.xChartViewColor.pointTitleFontSize, 13);

    // A time-sharing chart drops its zoom, pan and paging switches; a later edit does not bring them back.
    for (const char* key : {"ScaleZooming", "ScaleMoving", "ChartPaging"}) edit(*d.view, key, 1);
    // 0x70000000 is 0x10000000, 0x20000000 and 0x40000000 together, the bits of the zoom, move and
    // paging rows in the table above. They have to be on first, or their loss would prove nothing.
    ASSERT_EQ(chart.styleMasks & 0x70000000, 0x70000000);
    edit(*d.view, "ChartType", 1);
    EXPECT_EQ(chart.chartType, 1);
    EXPECT_FALSE(chart.styleMasks & 0x10000000);
    // No new selection was made, so the page itself refreshed this row after the change of type.
    EXPECT_EQ(shown(*d.view, "ScaleZooming"), 0);
    edit(*d.view, "GraphBackground", 0xFF334455);
    EXPECT_FALSE(chart.styleMasks & 0x70000000);
}

// Follows the formula editor from the choice of a pane, through running a formula, to the two
// lists that put text into it. The steps build on each other, since the page keeps its chosen pane
// and its text.
TEST(DesignerPages, TheChartFormulaBenchPicksPanesRunsAndFillsTheEditor) {
    ChartPage d;
    ASSERT_TRUE(d.chart && d.view);
    auto& chart = *d.chart;
    ASSERT_EQ(chart.getChartNumber(), 3);
    auto pop = std::static_pointer_cast<platform::ComboBox>(d.view->packetForKey("Formula")->control);
    // The list offers eight entries whatever the number of panes, so an entry beyond the last pane
    // has to be brought back into range.
    ASSERT_EQ(pop->numberOfItems(), 8);
    // "第八个" on three panes picks the third and loads its formula.
    edit(*d.view, "Formula", 7);
    EXPECT_EQ(d.view->editFormulaIndex(), 2);
    EXPECT_EQ(pop->indexOfSelectedItem(), 2);
    EXPECT_EQ(d.view->editorText(), chart.getFormulaAtLineViewIndex(2));
    EXPECT_FALSE(d.view->editorText().empty());

    // Run: the editor's text becomes the second pane's formula, computed over the server's answer.
    ASSERT_TRUE(d.kit.waitUntil([&] { return chart.scaleX.nTotalItems > 0; }));
    edit(*d.view, "Formula", 1);
    // HIGH-HIGH+7 is 7 for whatever prices the server sends, so the result can be checked without
    // knowing them, while the calculation still needs the HIGH series.
    const std::string formula = "SEVEN:HIGH-HIGH+7;";
    d.view->setEditorText(formula);
    auto run = std::dynamic_pointer_cast<platform::Button>(d.view->subviews().back());
    // The Run button is not looked up as a row, so it is found by its title. If no button has that
    // title, the check below fails.
    for (const auto& v : d.view->subviews())
        if (auto b = std::dynamic_pointer_cast<platform::Button>(v); b && b->title() == "Run") run = b;
    ASSERT_TRUE(run && run->title() == "Run");
    run->sendAction();
    // The pane keeps the text with its own line end.
    EXPECT_EQ(chart.getFormulaAtLineViewIndex(1).substr(0, formula.size()), formula);
    // Text in the pane would not show that the formula ran. The line also needs a compiled object
    // and a value at the last item.
    auto line = chart.lineViewAtIndex(1)->getLineObjectAtIndex(0);
    ASSERT_TRUE(line && line->hasCompiledObject());
    EXPECT_EQ(line->getCursorValueAtIndex(chart.scaleX.nTotalItems - 1), 7);
    d.window->displayIfNeeded();

    // Examples: eleven formulas in a list of tall rows; OK takes the current row, Cancel nothing.
    int examples = 0;
    // The examples are used here in the order of the list's rows, so table[2] is what choosing row
    // 2 must give.
    const formula::FormulaExample* table = formula::HHFormulaInterface::getExamples(&examples);
    ASSERT_EQ(examples, 11);
    int64_t rows = -1, height = -1;
    std::string message, informative;
    // Installs the reply for the alerts that follow: it notes their texts and list, puts the
    // cursor on the row and returns the button code. The row and the code are copied, since the
    // reply runs after this call has returned; the noted values are written through references.
    auto answer = [&](int64_t row, int code) {
        platform::Alert::setHeadlessResponder([&, row, code](platform::Alert& a) {
            message = a.messageText();
            informative = a.informativeText();
            auto list = std::dynamic_pointer_cast<xviews::XListView>(a.accessoryView());
            // An alert without a list is still answered, but rows and height keep their earlier
            // values.
            if (!list) return code;
            rows = list->getTablePacket() ? list->getTablePacket()->tbRows : -1;
            height = list->rowHeight();
            // The cursor row is how the choice is made; the returned code tells whether it is
            // taken.
            list->cursorRow = row;
            // Row height is what tells the two lists apart here: 160 for the examples, 64 for the
            // keys.
            renderPage(*list, std::string("designer-pages/list-") + (height == 160 ? "examples" : "keys") + ".png");
            return code;
        });
    };
    // The reply has to be set before the query opens its alert, because the alert is answered
    // inside that call.
    answer(2, platform::kAlertFirstButtonReturn);
    d.view->exampleFormulaQuery();
    EXPECT_EQ(message, "Data Store");
    EXPECT_EQ(informative, "Analysis Line:");
    EXPECT_EQ(rows, 11);
    EXPECT_EQ(height, 160);
    EXPECT_EQ(d.view->editorText(), table[2].formula);
    // Row 4 is chosen and then cancelled. With row 2 again, a choice taken by mistake would leave
    // the same text and go unnoticed.
    answer(4, platform::kAlertSecondButtonReturn);
    d.view->exampleFormulaQuery();
    EXPECT_EQ(d.view->editorText(), table[2].formula) << "Cancel leaves the editor";

    // Keys: the example of the chosen keyword after a line break, also on an empty editor.
    const formula::HHKeyListTable keys = formula::HHFormulaInterface::getKeysWithTdField(nullptr, 0);
    // Finds the first keyword with an example in column 2, passing over the separator rows, whose
    // first column holds dashes.
    int keyRow = -1;
    for (int r = 0; r < keys.nTbRows && keyRow < 0; ++r)
        if (!keys.Text(r, 2).empty() && keys.Text(r, 0) != "--------") keyRow = r;
    ASSERT_GE(keyRow, 0);
    answer(keyRow, platform::kAlertFirstButtonReturn);
    d.view->setEditorText("A:1;");
    d.view->formulaKeys();
    EXPECT_EQ(informative, "");
    EXPECT_EQ(height, 64);
    // An example from the keys is added after the existing text, while one from the examples list
    // replaced it.
    EXPECT_EQ(d.view->editorText(), "A:1;\n" + keys.Text(keyRow, 2));
    d.view->setEditorText("");
    d.view->formulaKeys();
    EXPECT_EQ(d.view->editorText(), "\n" + keys.Text(keyRow, 2));
    // The reply refers to local variables of this test, so it is removed before they go out of
    // scope.
    platform::Alert::setHeadlessResponder(nullptr);
    d.render("designer-pages/window-chart-run.png");
    renderPage(*d.view, "designer-pages/page-chart.png");
}

// ------------------------------------------------------------------------------------------ data panel

struct PanelPage : Pages {
    // A data panel (or its scroll wrapper) dropped from the library over an answer of these fields.
    std::shared_ptr<XPanelView> drop(const std::string& title, const std::string& fields, size_t count,
                                     Point at = {150, 150}) {
        packet = dropped(title, at);
        auto object = packet ? packet->object() : nullptr;
        // For the scroll wrapper the packet stays the wrapper's own, while panel points to the
        // panel inside it.
        auto wrapper = std::dynamic_pointer_cast<xviews::XPanelScrollView>(object);
        panel = wrapper ? wrapper->xPanelView() : std::dynamic_pointer_cast<XPanelView>(object);
        if (!panel) return nullptr;
        // Replaces the fields of the panel's query and leaves the names in braces as placeholders
        // for the panel to fill.
        panel->getMainQueryPacket()->setStringSQL("qselect " + fields +
                                                  " from {dbName}.{tbName} collect ('{ZelkCode}')");
        panel->querySQL();
        // A cell exists before its value arrives, so the wait also asks for text in the last cell.
        // That makes 1 the smallest usable count, as back() needs a cell.
        if (!kit.waitUntil(
                [&] { return cells().size() == count && !cells().back().second->cellData->title.empty(); }))
            return nullptr;
        // The cells were made after the drop, so the packet is selected again to let the page load
        // them.
        select(nullptr);
        select(packet);
        return panel;
    }
    // Pairs each data cell with its packet in the order of the panel's objects, and passes over
    // labels and other objects. The list is built anew on each call, so a kept copy does not show
    // cells added later.
    std::vector<std::pair<Packet, std::shared_ptr<XPanelDataCell>>> cells() const {
        std::vector<std::pair<Packet, std::shared_ptr<XPanelDataCell>>> out;
        if (panel && panel->getArrayObjects())
            for (const auto& p : *panel->getArrayObjects())
                if (auto c = std::dynamic_pointer_cast<XPanelDataCell>(p->object())) out.emplace_back(p, c);
        return out;
    }
    // Gives the page for the current selection. A cell has its own page instance, so a page
    // fetched before a cell was selected is not the one that edits it.
    std::shared_ptr<designer::XPanelObjectPropertyView> view() {
        return page<designer::XPanelObjectPropertyView>();
    }

    Packet packet;
    std::shared_ptr<XPanelView> panel;
};

// The position matters: high is fourth, so it is cells()[3] but item 4 in the field list, where
// item 0 stands for all fields.
constexpr const char* kFiveFields = "zelkcode, name, open, high, match";

// What the cell rows edit of one cell.
struct CellState {
    // A cell has two parts with masks and colours of their own: the item members describe its
    // caption, the data members its value.
    int64_t itemMasks, dataMasks, itemFg, itemBg, dataFg, dataBg, itemGrid, dataGrid, splitX;
    std::string title;
    Rect frame;
    static CellState of(const XPanelDataCell& c) {
        // The values go in by position and have to keep the order of the members above.
        return {c.cellItem->masks,
                c.cellData->masks,
                c.cellItem->foreground,
                c.cellItem->background,
                c.cellData->foreground,
                c.cellData->background,
                c.cellItem->gridColor,
                c.cellData->gridColor,
                c.splitX,
                c.cellItem->title,
                c.rectCell};
    }
    // Compares member by member, the frame included, so a moved or resized cell counts as changed.
    bool operator==(const CellState&) const = default;
};

// Holds the panel's own settings and nothing of its cells, which the tests compare separately
// through CellState.
struct PanelState {
    bool useSystemColorScheme;
    int64_t borderType;
    xviews::XPanelViewColor colours;
    xviews::ZEUIColor_SDB sdb;
    static PanelState of(const XPanelView& p) {
        return {p.useSystemColorScheme, p.borderType, p.panelColor, p.sdbColor};
    }
    bool operator==(const PanelState& o) const {
        // Both colour records are compared as raw bytes, so a field that no row shows is covered
        // as well.
        return useSystemColorScheme == o.useSystemColorScheme && borderType == o.borderType &&
               std::memcmp(&colours, &o.colours, sizeof colours) == 0 &&
               std::memcmp(&sdb, &o.sdb, sizeof sdb) == 0;
    }
};

// Edits one cell through its own page, then shows that the other four cells and the panel's own
// settings did not move.
TEST(DesignerPages, TheDataPanelPageEditsOneCellAndLeavesTheRest) {
    PanelPage d;
    ASSERT_TRUE(d.drop("XPanel", kFiveFields, 5));
    auto panelPage = d.view();
    ASSERT_TRUE(panelPage);
    auto fieldPop = std::static_pointer_cast<platform::ComboBox>(panelPage->packetForKey("FieldID")->control);
    EXPECT_EQ(fieldPop->numberOfItems(), 6) << "全部 and the five fields";
    EXPECT_EQ(fieldPop->stringValue(), "全部");
    EXPECT_FALSE(panelPage->packetForKey("Arrange")->isHide);

    // A cell of the fourth field selects item 4 and hides the arrangement.
    const auto all = d.cells();
    const auto [record, cell] = all[3];
    ASSERT_EQ(cell->tbField, "high");
    // These masks fix what the switches must load. The caption is hidden and has a background but
    // no foreground of its own; the value has a foreground and no background. The extra bits 0x10
    // and 0x200 belong to no switch in the table, so losing them in an edit would show.
    cell->cellItem->masks = 0x1 | 0x4 | 0x10;
    cell->cellData->masks = 0x1 | 0x2 | 0x200;
    cell->cellItem->foreground = 0xFF000011;
    cell->cellData->background = 0xFF000022;
    // Selected after the direct writes above, so that the page loads them.
    d.select(record);
    auto page = d.view();
    ASSERT_TRUE(page);
    EXPECT_NE(page, panelPage) << "a cell has its own page instance";
    EXPECT_EQ(page->getIntegerValue("FieldID"), 4);
    EXPECT_EQ(page->setCellPacket(), record);
    // The row's flag and its control are checked separately, since a flag alone would not take the
    // control off the page.
    EXPECT_TRUE(page->packetForKey("Arrange")->isHide);
    EXPECT_TRUE(page->packetForKey("Arrange")->control->isHidden());

    std::vector<CellState> others;
    // Includes the edited cell, which keeps the indexes equal to those of all; the comparison at
    // the end leaves out number 3.
    for (const auto& [p, c] : all) others.push_back(CellState::of(*c));
    const PanelState panelBefore = PanelState::of(*d.panel);
    using Change = std::function<void(CellState&)>;
    struct Case {
        const char* key;
        int64_t loaded, written;
        Change change;
    };
    // Supplies the loaded values for the colours this test did not set itself. They stay right
    // because each row is edited once and changes nothing that a later row loads.
    const CellState s0 = CellState::of(*cell);
    const Case cases[] = {
        // Unticking the caption's hide bit keeps the value part's.
        {"HideItem", 1, 0, [](CellState& s) { s.itemMasks &= ~int64_t{1}; }},
        {"DrawLabelForeground", 0, 1, [](CellState& s) { s.itemMasks |= 2; }},
        {"DrawLabelBackground", 1, 0, [](CellState& s) { s.itemMasks &= ~int64_t{4}; }},
        {"LabelDefaultFont", 0, 1, [](CellState& s) { s.itemMasks |= 0x10000; }},
        {"LabelAutoSizeFont", 0, 1, [](CellState& s) { s.itemMasks |= 0x20000; }},
        {"DrawDataForeground", 1, 0, [](CellState& s) { s.dataMasks &= ~int64_t{2}; }},
        {"DrawDataBackground", 0, 1, [](CellState& s) { s.dataMasks |= 4; }},
        {"DataDefaultFont", 0, 1, [](CellState& s) { s.dataMasks |= 0x10000; }},
        {"DataAutoSizeFont", 0, 1, [](CellState& s) { s.dataMasks |= 0x20000; }},
        {"LabelForeground", 0xFF000011, 0xFF0000AA, [](CellState& s) { s.itemFg = 0xFF0000AA; }},
        {"LabelBackground", s0.itemBg, 0xFF0000BB, [](CellState& s) { s.itemBg = 0xFF0000BB; }},
        {"DataForeground", s0.dataFg, 0xFF0000CC, [](CellState& s) { s.dataFg = 0xFF0000CC; }},
        {"DataBackground", 0xFF000022, 0xFF0000DD, [](CellState& s) { s.dataBg = 0xFF0000DD; }},
        {"GridColor", s0.itemGrid, 0xFF00EE00, [](CellState& s) { s.itemGrid = s.dataGrid = 0xFF00EE00; }},
        {"SplitX", 60, 80, [](CellState& s) { s.splitX = 80; }},
        {"Width", 200, 150, [](CellState& s) { s.frame.size.width = 150; }},
        {"Height", 20, 24, [](CellState& s) { s.frame.size.height = 24; }},
    };
    for (const auto& c : cases) {
        d.select(nullptr);
        d.select(record);
        EXPECT_EQ(shown(*page, c.key), c.loaded) << c.key;
        CellState expected = CellState::of(*cell);
        c.change(expected);
        edit(*page, c.key, c.written);
        // Compares the whole cell, so a caption edit that reached the value part would fail.
        // GridColor is the one row here that is meant to change both parts.
        EXPECT_EQ(CellState::of(*cell), expected) << c.key;
    }
    // Width and Height were edited through the cell, and the packet's frame has to follow it.
    EXPECT_EQ(record->rectFrame, cell->rectCell);
    // Holds text, which the table of whole numbers above cannot carry, so it is edited by hand.
    auto name = std::static_pointer_cast<platform::TextField>(page->packetForKey("ItemName")->control);
    name->setStringValue("最高价");
    name->sendAction();
    EXPECT_EQ(cell->cellItem->title, "最高价");
    // A font of one cell goes to that cell's part.
    const platform::Font courier = platform::Font::fontWithName("Courier", 15);
    // Kept so that the caption's new font can be shown not to have reached the value part.
    const auto dataFont = cell->cellData->fontName;
    pickFont(*page, "LabelFont", courier);
    EXPECT_EQ(cell->cellItem->fontName, courier.familyName());
    EXPECT_EQ(cell->cellItem->fontSize, 15);
    EXPECT_EQ(cell->cellData->fontName, dataFont);
    // The other cells and the panel stayed as they were.
    for (size_t i = 0; i < all.size(); ++i)
        if (i != 3) {
            EXPECT_EQ(CellState::of(*all[i].second), others[i]) << i;
        }
    EXPECT_TRUE(PanelState::of(*d.panel) == panelBefore);
    renderPage(*page, "designer-pages/page-panel-cell.png");
}

// With the panel itself selected, the colour and border rows write the panel's settings and leave
// the cells alone. With all fields chosen, the font row sets the panel's font and the width row
// goes to every cell.
TEST(DesignerPages, TheDataPanelRowsWriteThePanelAndKeepTheCells) {
    PanelPage d;
    ASSERT_TRUE(d.drop("XPanel", kFiveFields, 5));
    auto page = d.view();
    ASSERT_TRUE(page);
    auto& panel = *d.panel;
    // The look of the panel's own colours: the system scheme off first, so drawing keeps them.
    edit(*page, "UseSystemColorScheme", 0);
    EXPECT_FALSE(panel.useSystemColorScheme);
    // Four marker values that no row in the table shows. If an edit rebuilt the colour block from
    // the visible rows alone, they would be lost and the byte comparison below would fail.
    panel.sdbColor.numberChangedColor = 0xFF000101;
    panel.sdbColor.upChangedColor = 0xFF000202;
    panel.sdbColor.downChangedColor = 0xFF000303;
    panel.sdbColor.holdChangedColor = 0xFF000404;
    std::vector<CellState> cells;
    for (const auto& [p, c] : d.cells()) cells.push_back(CellState::of(*c));
    using Change = std::function<void(PanelState&)>;
    struct Case {
        const char* key;
        int64_t loaded, written;
        Change change;
    };
    // Taken after the system scheme is off and the markers are set, so it matches what the rows
    // load.
    const PanelState s0 = PanelState::of(panel);
    // Order matters in this table. The second Border case expects what the first one wrote, and
    // the system scheme is switched on last, after the panel's own colours have been tested. Item
    // 1 of the Border list is stored as border type 2.
    const Case cases[] = {
        {"Border", 0, 1, [](PanelState& s) { s.borderType = 2; }},
        {"Border", 1, 0, [](PanelState& s) { s.borderType = 0; }},
        {"BorderColor", s0.colours.borderColor, 0xFF112233,
         [](PanelState& s) { s.colours.borderColor = 0xFF112233; }},
        {"Foreground", s0.colours.foreground, 0xFF223344,
         [](PanelState& s) { s.colours.foreground = 0xFF223344; }},
        {"Background", s0.colours.background, 0xFFCCEEFF,
         [](PanelState& s) { s.colours.background = 0xFFCCEEFF; }},
        // The data-colour block keeps the four changed colours it does not show.
        {"SDBColor-TextForeground", s0.sdb.textForeground, 0xFF445566,
         [](PanelState& s) { s.sdb.textForeground = 0xFF445566; }},
        {"SDBColor-DrawHighBackground", (s0.sdb.styleMask & 0x100) ? 1 : 0,
         (s0.sdb.styleMask & 0x100) ? 0 : 1, [](PanelState& s) { s.sdb.styleMask ^= 0x100; }},
        {"SDBColor-ChangeMode", s0.sdb.changeColorMode, 1, [](PanelState& s) { s.sdb.changeColorMode = 1; }},
        {"UseSystemColorScheme", 0, 1, [](PanelState& s) { s.useSystemColorScheme = true; }},
    };
    for (const auto& c : cases) {
        d.select(nullptr);
        d.select(d.packet);
        EXPECT_EQ(shown(*page, c.key), c.loaded) << c.key;
        // A fresh snapshot per case, so that the changes of earlier cases are part of what is
        // expected.
        PanelState expected = PanelState::of(panel);
        c.change(expected);
        edit(*page, c.key, c.written);
        EXPECT_TRUE(PanelState::of(panel) == expected) << c.key;
        // The snapshot moves along with the cases, so it would not notice a grid colour lost
        // between two of them. This compares with the value from the start.
        EXPECT_EQ(panel.panelColor.gridColor, s0.colours.gridColor) << c.key;
    }
    const auto now = d.cells();
    // The cells are compared with their state before the whole table ran.
    for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(CellState::of(*now[i].second), cells[i]) << i;

    // "全部": a font becomes the panel's; a width of 150 resizes every cell at its old origin and height.
    d.select(nullptr);
    d.select(d.packet);
    // Item 0 is the entry for all fields, which is what sends the font and the width below to the
    // panel and to all its cells.
    EXPECT_EQ(shown(*page, "FieldID"), 0);
    const platform::Font courier = platform::Font::fontWithName("Courier", 15);
    pickFont(*page, "DataFont", courier);
    EXPECT_EQ(panel.dataFont, courier.familyName());
    EXPECT_EQ(panel.dataFontSize, 15);
    edit(*page, "Width", 150);
    for (size_t i = 0; i < now.size(); ++i) {
        const Rect old = cells[i].frame;
        // Only the width changes. The cells are not arranged again, so a cell to the right keeps
        // its x even if its neighbour is now wider or narrower.
        EXPECT_EQ(now[i].first->rectFrame, (Rect{old.x(), old.y(), 150, old.height()})) << i;
        EXPECT_EQ(now[i].second->rectCell, now[i].first->rectFrame) << i;
    }

    // A click on the caption box's top edge borders every cell's caption.
    const Rect box = page->rectLabelBorder();
    platform::Event click;
    click.type = platform::EventType::kLeftMouseDown;
    // The middle of the box's top edge, turned from the page's coordinates into the window's,
    // which is what the null view stands for. The page gets the click directly, without passing
    // through the window.
    click.locationInWindow = page->convertPointToView({box.x() + box.width() / 2, box.y()}, nullptr);
    page->mouseDown(click);
    // 0x10 is the bit for the caption's top border. It is set in the cells' captions because no
    // single cell is selected.
    for (const auto& [p, c] : d.cells()) EXPECT_TRUE(c->cellItem->masks & 0x10);
}

TEST(DesignerPages, BorderThroughTheScrollWrapperSetsBoth) {
    PanelPage d;
    ASSERT_TRUE(d.drop("XScrollPanel", kFiveFields, 5));
    auto wrapper = std::dynamic_pointer_cast<xviews::XPanelScrollView>(d.packet->object());
    ASSERT_TRUE(wrapper && d.view());
    // Choosing item 1 must give border type 2 in the wrapper and in the panel inside it; the two
    // keep separate values.
    edit(*d.view(), "Border", 1);
    EXPECT_EQ(wrapper->borderType, 2);
    EXPECT_EQ(d.panel->borderType, 2);
    edit(*d.view(), "Border", 0);
    EXPECT_EQ(wrapper->borderType, 0);
    EXPECT_EQ(d.panel->borderType, 0);
}

TEST(DesignerPages, SixCellsArrangeInOneOrTwoColumns) {
    PanelPage d;
    ASSERT_TRUE(d.drop("XPanel", "zelkcode, name, open, high, low, match", 6));
    // Two labels in the panel are no data cells: they are neither placed nor counted in the split.
    const auto& entries = designer::designLibraryEntries();
    // The result is used without a check, so the library has to contain an XLabel entry.
    auto labelEntry =
        *std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e->title == "XLabel"; });
    auto label = d.panel->addSubObject(labelEntry, {120, 200}, d.panel, 99);
    ASSERT_TRUE(label && d.panel->addSubObject(labelEntry, {120, 230}, d.panel, 100));
    // Kept to show after each arrangement that the label has not moved.
    const Rect labelFrame = label->rectFrame;
    d.select(nullptr);
    d.select(d.packet);
    auto page = d.view();
    ASSERT_TRUE(page);
    // The second column starts one cell width to the right, so the expected places are built from
    // the width the panel gave its first cell.
    const double w = d.cells().front().first->rectFrame.width();
    struct Case {
        int64_t item;
        std::vector<Point> places;
    };
    // Item 1 is a single column. Item 2 fills two columns downwards, splitting six cells after the
    // third; counting the two labels as well would split after the fourth. Item 3 fills across, so
    // the second cell goes to the right of the first.
    const Case cases[] = {
        {1, {{0, 0}, {0, 20}, {0, 40}, {0, 60}, {0, 80}, {0, 100}}},
        {2, {{0, 0}, {0, 20}, {0, 40}, {w, 0}, {w, 20}, {w, 40}}},
        {3, {{0, 0}, {w, 0}, {0, 20}, {w, 20}, {0, 40}, {w, 40}}},
        // "none" moves nothing.
        {0, {{0, 0}, {w, 0}, {0, 20}, {w, 20}, {0, 40}, {w, 40}}},
    };
    for (const auto& c : cases) {
        // The page is not selected again between cases, so item 0 starts from the places that item
        // 3 left, and those are what it expects.
        edit(*page, "Arrange", c.item);
        const auto cells = d.cells();
        ASSERT_EQ(cells.size(), 6u);
        for (size_t k = 0; k < cells.size(); ++k) {
            EXPECT_EQ(cells[k].first->rectFrame.origin, c.places[k]) << c.item << " cell " << k;
            EXPECT_EQ(cells[k].first->rectFrame.height(), 20) << c.item << " cell " << k;
            // The cell's own rectangle has to move together with its packet's frame.
            EXPECT_EQ(cells[k].second->rectCell, cells[k].first->rectFrame);
        }
        EXPECT_EQ(label->rectFrame, labelFrame) << c.item;
    }
}

// ------------------------------------------------------------------------------------- thumbnail strip

TEST(DesignerPages, TheThumbnailRowsWriteOnlyTheirOwnFlagOrColour) {
    Pages d;
    const Packet packet = d.dropped("XThumbnail", {250, 100});
    auto strip = packet ? std::dynamic_pointer_cast<xviews::XThumbnailView>(packet->object()) : nullptr;
    ASSERT_TRUE(strip);
    auto page = d.page<designer::XThumbnailObjectPropertyView>();
    ASSERT_TRUE(page);
    // The three flags and the colour record are what the rows below edit. The font is not among
    // the flags and is checked on its own at the end.
    struct StripState {
        bool system, border, scale;
        xviews::XThumbnailColor colours;
        bool operator==(const StripState& o) const {
            return system == o.system && border == o.border && scale == o.scale &&
                   std::memcmp(&colours, &o.colours, sizeof colours) == 0;
        }
    };
    // Reads the strip anew on each call, so it serves for the snapshot before an edit and for the
    // result after it.
    auto state = [&] {
        return StripState{strip->useSystemColorScheme, strip->bShowBorder, strip->bShowXScale,
                          strip->thumbnailColor()};
    };
    using C = xviews::XThumbnailColor;
    using Change = std::function<void(StripState&)>;
    struct Case {
        const char* key;
        int64_t loaded, written;
        Change change;
    };
    // Switched on before the first snapshot, so that unticking the row has something to clear.
    strip->bShowBorder = true;
    const StripState s0 = state();
    std::vector<Case> cases = {
        {"UseSystemColorScheme", 1, 0, [](StripState& s) { s.system = false; }},
        // Unticking the border keeps its colour.
        {"Border", 1, 0, [](StripState& s) { s.border = false; }},
        {"ShowXScale", 0, 1, [](StripState& s) { s.scale = true; }},
    };
    const std::pair<const char*, int64_t C::*> colours[] = {
        {"BorderColor", &C::borderColor},           {"Background", &C::background},
        {"ThumbnailLineColor", &C::lineColor},      {"ThumbnailFillColor", &C::fillColor},
        {"XScaleTextColor", &C::xScaleColor},       {"CursorBorderColor", &C::cursorBorderColor},
        {"CursorBackground", &C::cursorBackground}, {"CursorBar", &C::cursorBarColor},
    };
    // Different values for the eight colours, so that a row wired to the wrong field cannot pass.
    int64_t next = 0xFF203040;
    for (const auto& [key, field] : colours) {
        const int64_t v = next++;
        // The loaded colour comes from the first snapshot, which is right as long as no earlier
        // case writes the same field. The field pointer and the value are copied, as the function
        // runs after the loop.
        cases.push_back({key, s0.colours.*field, v, [f = field, v](StripState& s) { s.colours.*f = v; }});
    }
    for (const auto& c : cases) {
        d.select(nullptr);
        d.select(packet);
        EXPECT_EQ(shown(*page, c.key), c.loaded) << c.key;
        // Only the one change is applied to the snapshot, so the border case also proves that the
        // border colour is still there.
        StripState expected = state();
        c.change(expected);
        edit(*page, c.key, c.written);
        EXPECT_TRUE(state() == expected) << c.key;
    }
    const platform::Font courier = platform::Font::fontWithName("Courier", 11);
    pickFont(*page, "Font", courier);
    EXPECT_EQ(strip->xScaleFontName, courier.familyName());
    // The size is stored apart from the name, so both are checked after the pick.
    EXPECT_EQ(strip->xScalePointFontSize, 11);
    renderPage(*page, "designer-pages/page-thumbnail.png");
}

// The strip's flag rows are the strip's own table entries that name a designer row: the same keys and
// titles, and an edit stores through the entry (so observers of the property hear of it).
TEST(DesignerPages, TheThumbnailFlagRowsAreTheStripsDeclaredOnes) {
    Pages d;
    const Packet packet = d.dropped("XThumbnail", {250, 100});
    auto strip = packet ? std::dynamic_pointer_cast<xviews::XThumbnailView>(packet->object()) : nullptr;
    ASSERT_TRUE(strip);
    auto page = d.page<designer::XThumbnailObjectPropertyView>();
    ASSERT_TRUE(page);
    // Sets of key and title pairs, so the order of the rows does not matter, while a missing,
    // extra or renamed row does.
    std::set<std::pair<std::string, std::string>> rows, declared;
    for (const auto& row : page->arrayProp())
        if (row->type == ZEUIDesignObjectPropertyPacket::kCheck)
            rows.insert({row->key, std::static_pointer_cast<platform::CheckBox>(row->control)->title()});
    for (const platform::Property* p : xviews::XThumbnailView::staticClass().designProperties())
        declared.insert({std::string(p->design.key), std::string(p->design.caption)});
    EXPECT_EQ(rows, declared);
    EXPECT_EQ(declared.size(), 3u);

    // Notes the property name of each change it hears of, so the test can check both which
    // property changed and how often.
    struct Listener : platform::Object {
        std::vector<std::string> heard;
        void observeValueForKeyPath(const std::string& keyPath, platform::Object*, const platform::KeyValueChange&,
                                    void*) override {
            heard.push_back(keyPath);
        }
    };
    auto listener = std::make_shared<Listener>();
    // The listener is passed by reference, so it has to stay alive until it is removed again
    // below.
    strip->addObserver(*listener, "bShowXScale", platform::kKeyValueObservingOptionNew, nullptr);
    d.select(packet);
    // Writes the opposite of the current flag, so that the edit is a real change.
    edit(*page, "ShowXScale", strip->bShowXScale ? 0 : 1);
    // Exactly one entry: storing past the property would give none, storing twice would give two.
    EXPECT_EQ(listener->heard, std::vector<std::string>{"bShowXScale"});
    strip->removeObserver(*listener, "bShowXScale");
}

// Every page that reads rows from its class's table shows each row the class declares, under the
// caption the table gives it and with the property's value; an edit of a row stores through the
// property, so an observer of the property hears of it once.
TEST(DesignerPages, EachConvertedPageShowsItsClassesDeclaredRowsAndStoresThroughThem) {
    using P = ZEUIDesignObjectPropertyPacket;
    // One entry per page: what to drop, how to get its page, the class whose table is the
    // standard, and the row to edit.
    struct Case {
        const char* library;  // the library entry dropped
        std::function<std::shared_ptr<ZEUIDesignObjectView>(Pages&)> page;
        const platform::Class& cls;
        const char* edited;  // the row edited
        // The object the rows belong to, when not the dropped one (the panel in its scroll wrapper).
        std::function<platform::Object*(platform::Object&)> owner = [](platform::Object& o) { return &o; };
    };
    // The argument is a null pointer that serves to pass the page type; it is not dereferenced.
    // The result hides that type, so pages of different classes fit into one table.
    auto pageOf = []<class T>(T*) {
        return [](Pages& d) -> std::shared_ptr<ZEUIDesignObjectView> { return d.page<T>(); };
    };
    const Case cases[] = {
        {"XChart", pageOf((designer::XChartObjectPropertyView*)nullptr), chart::XChartView::staticClass(),
         "ChartItems"},
        {"XLabel", pageOf((designer::XLabelObjectPropertyView*)nullptr), xviews::XLabelView::staticClass(), "Text"},
        {"XGroup", pageOf((designer::XGroupObjectPropertyView*)nullptr), xviews::XGroupView::staticClass(),
         "UseSystemColorScheme"},
        {"XEdit", pageOf((designer::XEditObjectPropertyView*)nullptr), xviews::XEdit::staticClass(), "Text"},
        {"XTextView", pageOf((designer::XTextObjectPropertyView*)nullptr), xviews::XTextView::staticClass(),
         "DrawBackground"},
        {"XList", pageOf((designer::XListObjectPropertyView*)nullptr), xviews::XListView::staticClass(),
         "LockColumn"},
        {"XToolbar", pageOf((designer::XToolBarObjectPropertyView*)nullptr), xviews::XToolBar::staticClass(),
         "DefaultCmd"},
        {"XTab", pageOf((designer::XTabObjectPropertyView*)nullptr), xviews::XTabView::staticClass(), "Alignment"},
        {"Button", pageOf((designer::ZEUIDesignObjectButtonProperty*)nullptr), platform::Button::staticClass(),
         "BezelStyle"},
        {"Edit", pageOf((designer::ZEUIDesignObjectTextFieldProperty*)nullptr),
         platform::TextField::staticClass(), "Edit"},
        {"XScrollPanel", pageOf((designer::XPanelObjectPropertyView*)nullptr), XPanelView::staticClass(),
         "UseSystemColorScheme",
         [](platform::Object& o) -> platform::Object* {
             // The dropped object is the wrapper, but the declared rows are those of the panel
             // inside. Reading the wrapper through the panel's properties would address the wrong
             // object.
             auto* wrapper = dynamic_cast<xviews::XPanelScrollView*>(&o);
             return wrapper ? wrapper->xPanelView().get() : nullptr;
         }},
    };
    struct Listener : platform::Object {
        std::vector<std::string> heard;
        void observeValueForKeyPath(const std::string& keyPath, platform::Object*, const platform::KeyValueChange&,
                                    void*) override {
            heard.push_back(keyPath);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        // Each library entry gets a designer of its own, so no selection or view is carried over
        // from the entry before.
        Pages d;
        const Packet packet = d.dropped(c.library, {250, 100});
        ASSERT_TRUE(packet && packet->object());
        platform::Object* owner = c.owner(*packet->object());
        ASSERT_TRUE(owner);
        platform::Object& object = *owner;
        auto page = c.page(d);
        ASSERT_TRUE(page);
        d.reselect(packet);
        const auto declared = c.cls.designProperties();
        // An empty table would let the loop below pass without checking a row.
        ASSERT_FALSE(declared.empty());
        for (const platform::Property* p : declared) {
            const std::string key(p->design.key);
            auto row = page->packetForKey(key);
            ASSERT_TRUE(row) << key;
            // A check box carries its caption in its own title, while the other rows have it in a
            // separate label.
            const std::string caption = row->type == P::kCheck
                                            ? std::static_pointer_cast<platform::CheckBox>(row->control)->title()
                                            : row->label.value_or("");
            EXPECT_EQ(caption, p->design.caption) << key;
            const platform::Value v = p->get(object);
            // Text rows are compared as text, and a nil value has to show as an empty string. For
            // the NSColor rows it is compared only whether there is a colour; the remaining types
            // go through shown as whole numbers.
            if (row->type == P::kEditText || row->type == P::kTextView)
                EXPECT_EQ(page->getStringValue(key).value_or(""), v.isNil() ? "" : v.stringValue()) << key;
            else if (row->type == P::kNSColor)
                EXPECT_EQ(page->getNSColorValue(key).has_value(), !v.isNil()) << key;
            else
                EXPECT_EQ(shown(*page, key), v.longLongValue()) << key;
        }

        const platform::Property* edited = c.cls.designProperty(c.edited);
        ASSERT_TRUE(edited);
        // Kept for two uses: to choose a new value that differs, and to show at the end that the
        // property did change.
        const platform::Value before = edited->get(object);
        auto listener = std::make_shared<Listener>();
        object.addObserver(*listener, edited->name, platform::kKeyValueObservingOptionNew, nullptr);
        auto row = page->packetForKey(c.edited);
        // The edit has to suit the row: text is typed, a number goes up by 3, and a choice moves
        // to 0 or 1, whichever the old value was not. Writing the old value again could pass
        // without a change to hear of.
        if (row->type == P::kEditText) {
            d.type(row->control, "changed");
        } else if (row->type == P::kEditInteger) {
            edit(*page, c.edited, before.longLongValue() + 3);
        } else {
            ASSERT_TRUE(setChoiceRow(*page, *row, before.longLongValue() ? 0 : 1));
        }
        // One entry under the property's own name shows that the edit went through the property,
        // and went through it once.
        EXPECT_EQ(listener->heard, std::vector<std::string>{edited->name});
        EXPECT_FALSE(edited->get(object) == before);
        object.removeObserver(*listener, edited->name);
    }
}

// ------------------------------------------------------------------------------------------- picture

// The share of a view's pixels (probed every 3 points) that have the colour.
double share(Designer& d, const platform::View& view, const Rect& r, uint32_t abgr) {
    // Draws what is pending, so that the bitmap matches the latest edits before it is read.
    d.window->displayIfNeeded();
    int hits = 0, all = 0;
    // The outermost point on each side is left out. A 90 by 20 rectangle at the origin gives 30
    // probes across and 6 down, 180 in all.
    for (double y = r.y() + 1; y < r.maxY() - 1; y += 3)
        for (double x = r.x() + 1; x < r.maxX() - 1; x += 3) {
            // The rectangle is in the view's coordinates and the bitmap belongs to the window. The
            // point is then used as a pixel index, which supposes one pixel per point.
            const Point w = view.convertPointToView({x, y}, nullptr);
            ++all;
            // The top byte is forced to FF on both sides, so the three colour bytes decide and
            // alpha does not.
            if ((d.window->backingBitmap().pixel(int(w.x), int(w.y)) | 0xFF000000u) == (abgr | 0xFF000000u))
                ++hits;
        }
    // A rectangle too small for a probe gives 0 and not a division by zero.
    return all ? double(hits) / all : 0;
}

// Restyles four views through their pages and then reads the drawn window, so it checks that the
// stored values reach the picture. The views share one window and are dropped at different places.
TEST(DesignerPages, AChartADataPanelAListAndALabelRestyledOnTheirPages) {
    PanelPage d;
    const Packet chartPacket = d.dropped("XChart", {220, 200});
    auto chart = chartPacket ? std::dynamic_pointer_cast<chart::XChartView>(chartPacket->object()) : nullptr;
    ASSERT_TRUE(chart);
    auto chartPage = d.page<designer::XChartObjectPropertyView>();
    ASSERT_TRUE(chartPage);
    ASSERT_TRUE(d.kit.waitUntil([&] { return chart->scaleX.nTotalItems > 0; }));
    // The colours used here differ from one another, so a counted pixel can be put down to one
    // setting.
    const uint32_t graph = 0xFF5088F0, scale = 0xFF503010;
    edit(*chartPage, "GraphBackground", graph);
    edit(*chartPage, "ScaleBackground", scale);
    renderPage(*chartPage, "designer-pages/page-chart-restyled.png");
    const Rect c0 = chart->frame();

    auto* panel = d.drop("XPanel", kFiveFields, 5, {560, 150}).get();
    ASSERT_TRUE(panel);
    // The shares are read from the window's bitmap, so a panel lying over the chart would be
    // counted as part of it.
    ASSERT_GE(panel->frame().x(), c0.maxX()) << "side by side";
    auto page = d.view();
    const uint32_t ground = 0xFFD8F0E0, caption = 0xFF2020C0;
    // Off before the colours are set, as in the panel test above, so that drawing keeps the
    // panel's own colours.
    edit(*page, "UseSystemColorScheme", 0);
    edit(*page, "Background", ground);
    // cells() returns a temporary list, so the pair is copied out of it. Cell 1 is the second
    // field, name.
    const auto [record, cell] = d.cells()[1];
    d.select(record);
    // Fetched again, because the selected cell has a page of its own; the page held so far edits
    // the panel.
    page = d.view();
    edit(*page, "DrawLabelBackground", 1);
    edit(*page, "LabelBackground", caption);
    // Makes the caption 90 points wide, the width that the last two checks measure.
    edit(*page, "SplitX", 90);
    renderPage(*page, "designer-pages/page-panel-restyled.png");

    // A list and a label beside them, restyled on their own pages.
    const Packet listPacket = d.dropped("XList", {760, 170});
    auto list = listPacket ? std::dynamic_pointer_cast<xviews::XListView>(listPacket->object()) : nullptr;
    ASSERT_TRUE(list);
    auto listPage = d.page<designer::XListObjectPropertyView>();
    ASSERT_TRUE(listPage);
    const uint32_t header = 0xFF00A000, rowsGround = 0xFFD0E0FF;
    edit(*listPage, "UseSystemColorScheme", 0);
    edit(*listPage, "HeaderBackground", header);
    // Switched off so that the rows are painted with the list background alone; alternating rows
    // would lower the share counted below.
    edit(*listPage, "AlternatingBackground", 0);
    edit(*listPage, "ListBackground", rowsGround);
    const Packet labelPacket = d.dropped("XLabel", {760, 40});
    auto label = labelPacket ? std::dynamic_pointer_cast<xviews::XLabelView>(labelPacket->object()) : nullptr;
    ASSERT_TRUE(label);
    auto labelPage = d.page<designer::XLabelObjectPropertyView>();
    ASSERT_TRUE(labelPage);
    const uint32_t labelGround = 0xFF0000D0;
    edit(*labelPage, "UseSystemColorScheme", 0);
    // The label's ground has a switch of its own, which is turned on here so that the colour set
    // next is painted.
    edit(*labelPage, "DrawBackground", 1);
    edit(*labelPage, "Background", labelGround);
    d.select(nullptr);
    d.render("designer-pages/restyled-chart-and-panel.png");
    const Rect head = list->rectHeader(), rows = list->rectList();
    // An empty header would give a share of 0 and look like a wrong colour; this tells the two
    // apart.
    ASSERT_GT(head.height(), 0);
    // The limits stay well below 1, since text and lines cover part of each area.
    EXPECT_GT(share(d, *list, head, header), 0.5);
    EXPECT_GT(share(d, *list, rows, rowsGround), 0.5);
    EXPECT_GT(share(d, *label, label->bounds(), labelGround), 0.5);

    // The chart's graph area in its new ground, its axes in theirs; the panel's ground and the caption.
    const Rect c = chart->bounds();
    EXPECT_GT(share(d, *chart, c, graph), 0.3);
    // The axes take up only a narrow part of the chart, hence the much lower limit than for the
    // graph area.
    EXPECT_GT(share(d, *chart, c, scale), 0.05);
    EXPECT_GT(share(d, *panel, panel->bounds(), ground), 0.4);
    const Rect r = cell->rectCell;
    // The first 90 points of the cell are its caption, as set by SplitX.
    EXPECT_GT(share(d, *panel, {r.x(), r.y(), 90, r.height()}, caption), 0.5);
    // Starts 5 points after the split and ends 5 before the cell's right edge, so neither border
    // is probed. The caption's colour must not appear in the value part at all.
    EXPECT_EQ(share(d, *panel, {r.x() + 95, r.y(), r.width() - 100, r.height()}, caption), 0);
}

}  // namespace
