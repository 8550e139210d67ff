// The property grid in a window of the running terminal: its editors open through the shell's popover,
// the font panel and the code-search list of the loopback data server, and write back into the bound
// variables; a page holding every cell type renders.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "controls/XProperty.h"
#include "controls/XPropertyView.h"
#include "controls/ZEUIEdit.h"
#include "list/ZEUIKeyboardSpiritList.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Event.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "xbase/XPickerView.h"
#include "xbase/ZEUILineWells.h"

namespace controls {
namespace {

using platform::Event;
using platform::EventType;
using platform::Rect;
using Widths = XProperty_Line::Widths;

// Each test gets a fresh page window holding one scroll view, one grid page and one group. A test
// adds lines with line(), binds a variable to column 1, calls layOut() and then click(), because
// click() aims at the cell rectangles. It ends by checking the bound variable and the ids
// collected in calls.
class GridKit : public ::testing::Test {
  protected:
    void SetUp() override {
        page = kit.open(R"XML(<page name="grid"/>)XML", {420, 420});
        ASSERT_TRUE(page);
        scroll = XPropertyScrollView::create();
        scroll->setFrame({0, 0, 420, 420});
        kit.window()->contentView()->addSubview(scroll);
        view = scroll->xPropertyView();
        grid = scroll->createPageWithId("p");
        Widths w{};
        // Column 0 is 100 wide for the label and column 1 is 200 wide for the value; the entries
        // not set here keep the zero from the braces.
        w[0] = 100;
        w[1] = 200;
        group = grid->addGroupWithId("g", &w);
        target = std::make_shared<int>(0);
        // The lambda holds the bare fixture pointer and records the line's id, so calls shows
        // which lines reported a change and in what order.
        scroll->setPropertyChangedAction(
            [this](XProperty_Line& line, XProperty_Cell&) { calls.push_back(line.idLine()); }, target);
    }
    // Column 0 shows the id as its text and binds no variable, which leaves column 1 for the
    // caller to fill.
    std::shared_ptr<XProperty_Line> line(const std::string& id) {
        auto l = group->addLineWithId(id);
        l->setCellForData(0, id, 0, nullptr, nullptr);
        return l;
    }
    // The frame is the one from SetUp, so the size stays the same; tests call this after the last
    // cell is added.
    void layOut() { scroll->setFrame({0, 0, 420, 420}); }
    // Takes the centre of the cell to window coordinates and hands press and release straight to
    // the grid view, so the window does not pick the receiving view and an open popover cannot
    // take the click.
    void click(const std::shared_ptr<XProperty_Line>& l, int column = 1) {
        const platform::Point at = view->convertPointToView(platform::Point{l->getCellRect(column).midX(), l->getCellRect(column).midY()}, nullptr);
        view->mouseDown(Event::mouse(EventType::kLeftMouseDown, at));
        view->mouseUp(Event::mouse(EventType::kLeftMouseUp, at));
    }

    // Declared first and so destroyed last, after the page and the views that were opened or added
    // through it.
    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<XPropertyScrollView> scroll;
    std::shared_ptr<XPropertyView> view;
    std::shared_ptr<XProperty_Page> grid;
    std::shared_ptr<XProperty_Group> group;
    std::shared_ptr<int> target;
    std::vector<std::string> calls;
};

TEST_F(GridKit, LineWellsOpenTheirChooserAndWriteBack) {
    int64_t style = 0;
    // The variable's type has to fit the cell type by hand: 41 is bound to an int64_t here and 44
    // to an int8_t.
    int8_t width = 1;
    auto styleLine = line("style");
    styleLine->setCellForData(1, "", 41, nullptr, &style);
    auto widthLine = line("width");
    widthLine->setCellForData(1, "", 44, nullptr, &width);
    layOut();

    click(styleLine);
    auto chooser = view->lineStyleWell->lineStyleView();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(chooser->window()) << "the chooser is shown in the shared popover";
    // The value is set on the chooser and the well's change handler is called directly, in place
    // of a pick with the mouse.
    chooser->setLineStyle(3);
    view->lineStyleWell->doLineStyleChanged();
    EXPECT_EQ(style, 3);

    click(widthLine);
    auto widths = view->lineWidthWell->lineWidthView();
    ASSERT_TRUE(widths && widths->window());
    widths->setLineWidth(4);
    view->lineWidthWell->doLineWidthChanged();
    EXPECT_EQ(width, 4);
    // One entry per written value: opening a chooser must not count as a change.
    EXPECT_EQ(calls, (std::vector<std::string>{"style", "width"}));
}

TEST_F(GridKit, TheDatePickerWritesIntoTheBoundTime) {
    int64_t when = 1700000000000;  // 2023-11-14 UTC
    auto dateLine = line("date");
    dateLine->setCellForData(1, "", 10, nullptr, &when);
    layOut();
    const auto before = dateLine->getCell(1)->getCellText();
    click(dateLine);
    ASSERT_TRUE(view->datePicker);
    ASSERT_TRUE(view->datePicker->window()) << "the picker is shown in the shared popover";
    view->datePicker->doGoToday();
    // Relies on the clock, since today has to differ from the starting date.
    EXPECT_NE(when, 1700000000000);
    EXPECT_NE(dateLine->getCell(1)->getCellText(), before);
}

TEST_F(GridKit, TheFontPanelWritesNameAndSizeWithinTheBuffer) {
    // Room for seven characters and the terminator, so the 16 characters of "DejaVu Sans Mono"
    // cannot fit.
    char name[8] = "";
    double size = 0;
    auto fontLine = line("font");
    fontLine->setCellForFontname(1, "", name, sizeof name, &size);
    layOut();
    click(fontLine);
    auto& fonts = platform::FontManager::sharedFontManager();
    // The bound size is still 0 at this point, so 13 cannot have come from the variable.
    EXPECT_EQ(fonts.selectedFont().pointSize(), 13) << "the cell's default size reaches the panel";
    view->changeFont(platform::Font::fontWithName("DejaVu Sans Mono", 18));
    EXPECT_EQ(std::strlen(name), 7u) << "a long family name is cut within the buffer";
    EXPECT_EQ(size, 18);
    // Name and size are two variables but one change, so the line reports once.
    EXPECT_EQ(calls, (std::vector<std::string>{"font"}));
}

TEST_F(GridKit, ACodeSearchCellStoresNameAndCodeFromTheServer) {
    // Shared with the cell, and empty at first, which is what the later wait uses to notice the
    // pick.
    auto stock = std::make_shared<XPropertyText>(XPropertyText{"", true});
    auto codeLine = line("code");
    codeLine->setCellForObject(1, "", 26, nullptr, stock);
    layOut();
    click(codeLine);
    click(codeLine);
    ASSERT_FALSE(view->editSpirit->isHidden());
    // Typed text goes to the window, so the field needs the focus first.
    view->editSpirit->focusTextField();
    kit.backend().typeText(*kit.window(), "600000");
    auto* list = view->editSpirit->spiritList();
    ASSERT_TRUE(list);
    // The rows arrive later than the typing; the arrow key must wait until there is a row to move
    // to.
    ASSERT_TRUE(kit.waitUntil([&] { return list->numberOfRows() > 0; }))
        << "the grid's editor lies outside any page: it asks through the default engine of this start-up";
    kit.keyDown(platform::kVK_DownArrow);
    kit.keyDown(platform::kVK_Return);
    ASSERT_TRUE(kit.waitUntil([&] { return !stock->text.empty(); }));
    // The closing bracket is left out of the search, so "X(600000.A)" would match as well as
    // "X(600000)".
    EXPECT_NE(stock->text.find("(600000"), std::string::npos) << stock->text;
    EXPECT_NE(stock->text.rfind(")"), std::string::npos);
    // A text that starts with the bracket gives position 0 and fails, which proves that something
    // precedes the code.
    EXPECT_GT(stock->text.find('('), 0u) << "the name comes first: " << stock->text;
    EXPECT_EQ(calls, (std::vector<std::string>{"code"}));
}

TEST_F(GridKit, APageOfEveryCellTypeRenders) {
    int32_t i32 = 42, choice = 1;
    int64_t i64 = 7, check = 1, radio = 0, date = 1700000000000, lineStyle = 6;
    float f = 1.5f;
    double d = 2.25, fontSize = 14;
    uint64_t colour = 0x800000FFull | (0x80ull << 48) | (1ull << 61);
    int8_t lineWidth = 2;
    char text[32] = "text", combo[16] = "Week", font[32] = "DejaVu Sans";
    // The data pointer is untyped, so the compiler cannot check a row: each type number must be
    // paired with a variable of the right width. The button row binds nothing.
    struct Row {
        const char* id;
        int64_t type;
        void* data;
    } rows[] = {
        {"int32", 2, &i32},      {"int64", 3, &i64},     {"float", 4, &f},         {"double", 5, &d},
        {"date", 10, &date},     {"check", 30, &check},  {"radio", 33, &radio},    {"colour", 40, &colour},
        {"style", 41, &lineStyle}, {"width", 44, &lineWidth}, {"button", 70, nullptr},
    };
    XPROPERTY_FORMAT two;
    two.nDec = 2;
    for (const Row& r : rows) line(r.id)->setCellForData(1, r.type == 70 ? "Do" : "", r.type, &two, r.data);
    // Character buffers are passed with their size, which a bare pointer does not carry.
    line("text")->setCellForEditCString(1, "", text, sizeof text);
    line("object")->setCellForObject(1, "", 20, nullptr, std::make_shared<XPropertyText>(XPropertyText{"object", true}));
    line("choice")->setCellForComboInt32(1, "Day;Week;Month;", &choice);
    line("string")->setCellForComboCString(1, "Day;Week;", combo, sizeof combo);
    line("font")->setCellForFontname(1, "", font, sizeof font, &fontSize);
    layOut();
    // Selects the first line before rendering, so that the pixel checks below have a selected cell
    // to read.
    click(group->arrayLine()[0]);
    const auto png = kit.render("property-grid-page.png");
    ASSERT_TRUE(std::filesystem::exists(png));
    // Every value cell shows its text; the selected one is opaque blue.
    for (const auto& l : group->arrayLine()) {
        const int64_t type = l->getCell(1) ? l->getCell(1)->cellType() : 0;
        // Leaves the colour, style and width cells (40, 41 and 44) out of the text check.
        if (type < 40 || type > 44) {
            EXPECT_TRUE(l->getCell(1)->getCellText().has_value()) << l->idLine();
        }
    }
    const Rect selected = view->convertRectToView(group->arrayLine()[0]->getCellRect(1), nullptr);
    // Two samples, 4 and 6 pixels inside the right edge, must agree, so the colour tested next
    // comes from an even fill and not from a glyph or border. The mask drops the top byte.
    EXPECT_EQ(kit.pixel(int(selected.maxX()) - 4, int(selected.midY())) & 0xFFFFFF,
              kit.pixel(int(selected.maxX()) - 6, int(selected.midY())) & 0xFFFFFF);
    const uint32_t blue = kit.pixel(int(selected.maxX()) - 4, int(selected.midY()));
    // Blue sits in bits 16 to 23 and red in the lowest byte: 0xFFE06010 gives 0xE0 and 0x10 and
    // passes both checks.
    EXPECT_GT((blue >> 16) & 0xFF, 0x80u) << std::hex << blue;  // blue leads, red is low
    EXPECT_LT(blue & 0xFF, 0x80u) << std::hex << blue;
}

}  // namespace
}  // namespace controls
