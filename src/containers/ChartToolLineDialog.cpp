/*
 * Builds and runs a property grid for one drawn tool line and passes edits on to that line.
 * create() makes the object, build() lays out either mark rows or line rows, and the dialog is
 * then wrapped around the finished grid. Colour, flag and number cells hold addresses inside the
 * line's record, so the record must stay in place while the grid exists. Two kinds of mark text go
 * through buffers kept here instead, and doParameterChanged() copies them into the record before
 * it notifies the line.
 */
#include "containers/ChartToolLineDialog.h"

#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

#include "chart/ToolLineKinds.h"
#include "chart/XChartToolLine.h"
#include "controls/XProperty.h"
#include "controls/XPropertyView.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "xbase/XDialog.h"

namespace containers {

HX_CLASS(XChartToolLineProperty) {}

namespace {

using chart::XChartLineSet;
using controls::XProperty_Cell;
using controls::XProperty_Line;
using controls::XPROPERTY_FORMAT;
using Widths = XProperty_Line::Widths;

// Cell types for setCellForData. The type has to agree with the pointer passed beside it:
// kToolInt32 goes with an int32_t, kToolDouble with a double, and kToolBitCheck with a flags word
// plus the bit it toggles.
constexpr int64_t kToolLabel = 0, kToolInt8 = 1, kToolInt32 = 2, kToolDouble = 5, kToolCheck = 30, kToolRadio = 33, kToolBitCheck = 37,
                  kToolColor = 40, kToolStyle = 43, kToolWidth = 44, kToolSymbol = 72;

// Weak, so it does not prolong the dialog's life: doSetProperty() holds the owning pointer while
// the modal loop runs.
std::weak_ptr<XChartToolLineProperty> gRunning;

// A label heading a row: black on white.
void headLabel(XProperty_Line& line, const std::string& title) {
    auto cell = line.setCellForData(0, title, kToolLabel, nullptr, nullptr);
    cell->background = 0xffffffff;
    cell->foreground = 0xff000000;
}

// Colour, style and width of a line set from column `from` on.
void lineSetCells(XProperty_Line& line, int from, XChartLineSet& set) {
    // Takes three adjacent columns: from 1 fills 1 to 3, from 2 fills 2 to 4, so the group needs
    // widths for them. The cells keep the addresses of the set's fields, so a temporary must not
    // be passed.
    line.setCellForData(from, "颜色", kToolColor, nullptr, &set.lColor);
    line.setCellForData(from + 1, "线型", kToolStyle, nullptr, &set.cStyle);
    line.setCellForData(from + 2, "线宽", kToolWidth, nullptr, &set.cWidth);
}

}  // namespace

const std::array<std::array<const char*, XChartToolLineProperty::kSymbolColumns>, XChartToolLineProperty::kSymbolRows>&
XChartToolLineProperty::orderSymbols() {
    // Built once on the first call and handed out by reference. The cell's title is also the value
    // stored in the mark, so changing an entry changes what gets written. In UTF-8 the longest
    // entries, such as 拾贰, take 6 bytes and fit the mark's buffer with its terminator.
    static const std::array<std::array<const char*, kSymbolColumns>, kSymbolRows> kSymbols{{
        {"１", "２", "３", "４", "５", "６", "７", "８", "９", "10", "11", "12"},
        {"Ⅰ", "Ⅱ", "Ⅲ", "Ⅳ", "Ⅴ", "Ⅵ", "Ⅶ", "Ⅷ", "Ⅸ", "Ⅹ", "Ⅺ", "Ⅻ"},
        {"ⅰ", "ⅱ", "ⅲ", "ⅳ", "ⅴ", "ⅵ", "ⅶ", "ⅷ", "ⅸ", "ⅹ", "xi", "xii"},
        {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"},
        {"壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖", "拾", "拾壹", "拾贰"},
        {"⒈", "⒉", "⒊", "⒋", "⒌", "⒍", "⒎", "⒏", "⒐", "⒑", "⒒", "⒓"},
        {"Ａ", "Ｂ", "Ｃ", "Ｄ", "Ｅ", "Ｆ", "Ｇ", "Ｈ", "Ｉ", "Ｊ", "Ｋ", "Ｌ"},
        {"ａ", "ｂ", "ｃ", "ｄ", "ｅ", "ｆ", "ｇ", "ｈ", "ｉ", "ｊ", "ｋ", "ｌ"},
        {"㈠", "㈡", "㈢", "㈣", "㈤", "㈥", "㈦", "㈧", "㈨", "㈩", "㊣", "㈱"},
        {"①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨", "⑩", "⑪", "⑫"},
        {"⑴", "⑵", "⑶", "⑷", "⑸", "⑹", "⑺", "⑻", "⑼", "⑽", "⑾", "⑿"},
    }};
    return kSymbols;
}

XChartToolLineProperty::~XChartToolLineProperty() {
    // The grid's cells point into the line and the text buffers this object keeps: its window goes first.
    if (dialog_) dialog_->platform::Window::close();
    // Comes after the close because the edit cell holds the address of this pointer. The text was
    // allocated with malloc, hence free, which accepts null for lines that have no free text.
    std::free(freeText_);
}

std::shared_ptr<XChartToolLineProperty> XChartToolLineProperty::create(
    const std::shared_ptr<chart::XChartToolLine>& line) {
    if (!line) return nullptr;
    auto d = std::make_shared<XChartToolLineProperty>();
    d->line_ = line;
    // Cannot move into the constructor: build() calls shared_from_this(), which needs a shared_ptr
    // to own the object already. It also has to precede the dialog, which takes scroll_ as its
    // content.
    d->build();
    d->dialog_ = xbase::XDialog::initWithTitle(line->getToolLineName() + "  设置参数", d->scroll_,
                                               {-1, -1, kWidth, kHeight}, xbase::XDialogContentView::kCancelOk);
    return d;
}

// The modal code is ignored because edits reach the record as they are made, so there is nothing
// to apply or roll back here. The local pointer keeps the grid and its buffers alive until the
// loop returns.
void XChartToolLineProperty::doSetProperty(const std::shared_ptr<chart::XChartToolLine>& line) {
    auto d = create(line);
    if (!d) return;
    gRunning = d;
    platform::Application::shared().runModalForWindow(d->dialog_);
    gRunning.reset();
}

std::shared_ptr<XChartToolLineProperty> XChartToolLineProperty::running() {
    // Null before a dialog starts and again once doSetProperty() has reset the pointer.
    return gRunning.lock();
}

void XChartToolLineProperty::build() {
    scroll_ = controls::XPropertyScrollView::create();
    scroll_->xPropertyView()->setFontSize(12);
    // The grid is owned by this object and stores the callback, so a strong pointer captured there
    // would form a cycle and the destructor would not run.
    std::weak_ptr<XChartToolLineProperty> weak = std::static_pointer_cast<XChartToolLineProperty>(shared_from_this());
    scroll_->setPropertyChangedAction(
        [weak](XProperty_Line& line, XProperty_Cell& cell) {
            if (auto self = weak.lock()) self->doParameterChanged(line, cell);
        },
        std::make_shared<char>(0));
    page_ = scroll_->createPageWithId("SetParameter");
    const Widths widths{160, 30, 30, 30};
    // The title row sits in column 0 of a group whose other three columns stay free; buildLine()
    // later puts the line's own colour, style and width into them.
    auto title = page_->addGroupWithId("Paramete", &widths)->addLineWithId("ParameteTitle");
    headLabel(*title, line_->getToolLineName());
    if (chart::IsToolMarkKind(line_->getToolLineId()))
        buildMark();
    else
        buildLine();
    // Done last, once the rows of either branch exist, since the document's extent depends on
    // them.
    scroll_->xPropertyView()->setDocumentViewRect();
}

// Rows depend on the mark's kind. 161 and 162 get colour and size and stop there; 170 stops after
// the text foreground; 163 adds the symbol table and a short text; 166 adds a multi-line text.
// Other mark kinds end with the three colours.
void XChartToolLineProperty::buildMark() {
    auto& rec = line_->getToolLineData();
    const int32_t kind = rec.iType;
    auto group = page_->addGroupWithId("Paramete");
    auto locate = group->addLineWithId("LocatationLine");
    if (kind == 161 || kind == 162) {
        headLabel(*locate, "箭头颜色和大小");
        locate->setCellForData(1, "颜色", kToolColor, nullptr, &rec.lineSet.lColor);
        locate->setCellForData(2, "大小", kToolInt8, nullptr, &rec.lineSet.cWidth);
        return;
    }
    headLabel(*locate, "定位线");
    lineSetCells(*locate, 1, rec.lineSet);

    const Widths text{100, 60, 60, 30};
    auto colours = page_->addGroupWithId("Paramete0", &text);
    auto fore = colours->addLineWithId("Foreground");
    headLabel(*fore, "文本前景");
    fore->setCellForData(2, "", kToolColor, nullptr, &rec.mark.lForeColor);
    if (kind == 170) return;
    auto back = colours->addLineWithId("Background");
    headLabel(*back, "文本背景");
    back->setCellForData(2, "", kToolColor, nullptr, &rec.mark.lBackColor);
    auto border = colours->addLineWithId("boderColor");
    headLabel(*border, "边框颜色");
    border->setCellForData(2, "", kToolColor, nullptr, &rec.mark.lBorderColor);

    if (kind == 163) {
        const Widths one{100};
        headLabel(*page_->addGroupWithId("OrderMark", &one)->addLineWithId("OrderMark"), "编号标记");
        Widths grid{};
        for (int c = 0; c < kSymbolColumns; ++c) grid[size_t(c)] = 8;
        auto order = page_->addGroupWithId("order", &grid);
        // Passed as the second argument of each cell's setAction, while the lambda itself captures
        // the weak pointer.
        auto self = std::static_pointer_cast<XChartToolLineProperty>(shared_from_this());
        std::weak_ptr<XChartToolLineProperty> weak = self;
        // Makes 11 rows of 12 cells, 132 in all. They have no data pointer: a click hands the
        // cell's title to doSetOrderMark(), which does the storing.
        for (int r = 0; r < kSymbolRows; ++r) {
            auto row = order->addLineWithId(fmt::format("order{}", r));
            for (int c = 0; c < kSymbolColumns; ++c)
                row->setCellForData(c, orderSymbols()[size_t(r)][size_t(c)], kToolSymbol, nullptr, nullptr)
                    ->setAction(
                        [weak](XProperty_Line&, XProperty_Cell& cell) {
                            if (auto d = weak.lock()) d->doSetOrderMark(cell.title);
                        },
                        self);
        }
        // The text typed here stays within the mark's 17-byte buffer, cut at a character boundary.
        controls::CopyTextIntoBuffer(rec.mark.text.value_or(""), orderText_, sizeof orderText_);
        auto own = page_->addGroupWithId("text", &text)->addLineWithId("text");
        headLabel(*own, "自编标记");
        // The edit is given the buffer and its full size, and doParameterChanged() recognises it
        // later by this same address.
        own->setCellForEditCString(1, "文本", orderText_, sizeof orderText_);
    } else if (kind == 166) {
        const std::string current = rec.mark.text.value_or("");
        // One byte more than the text for its terminator, which the copy below takes along. If the
        // allocation fails, the row is still added but gets no edit cell.
        freeText_ = static_cast<char*>(std::malloc(current.size() + 1));
        if (freeText_) std::memcpy(freeText_, current.c_str(), current.size() + 1);
        const Widths one{100};
        auto line = page_->addGroupWithId("text", &one)->addLineWithId("text");
        line->setHeight(8);
        // Passes the address of the member, not the text, so a replacement made by the edit lands
        // in freeText_ and is the one freed in the end.
        if (freeText_) line->setCellForEditCStringPointer(0, "文本", &freeText_, true);
    }
}

// Chooses rows from the kind's option bytes: a nonzero entry adds its row. An unknown kind leaves
// just the title row.
void XChartToolLineProperty::buildLine() {
    auto& rec = line_->getToolLineData();
    const chart::ToolLineKind* kind = chart::FindToolLineKind(rec.iType);
    if (!kind) return;
    auto group = page_->addGroupWithId("Paramete");
    // Relies on addGroupWithId returning the group build() made under the same id: its first line
    // is then the title, and the line set goes beside the name. With a new, empty group front()
    // would be undefined.
    lineSetCells(*group->arrayLine().front(), 1, rec.lineSet);
    const auto& option = kind->cOption;
    if (option[10]) {
        auto locate = group->addLineWithId("LocatationLine");
        locate->setCellForData(0, "定位线", kToolBitCheck, nullptr, &rec.iFlags, chart::kToolLocateLine);
        lineSetCells(*locate, 1, rec.lineSetLocate);
    }
    if (option[0]) {
        auto fill = group->addLineWithId("Fill");
        fill->setCellForData(0, "填充颜色", kToolBitCheck, nullptr, &rec.iFlags, chart::kToolFill);
        fill->setCellForData(1, "颜色", kToolColor, nullptr, &rec.lFillColor);
    }

    const Widths advanced{100, 60, 60, 30};
    auto more = page_->addGroupWithId("Paramete0", &advanced);
    auto head = more->addLineWithId("AdvancedSet");
    headLabel(*head, "高级设置");
    for (int c = 1; c <= 3; ++c) head->setCellForData(c, "", kToolLabel, nullptr, nullptr);
    // One row per direction: a flag bit turns the extension on, two radios share one type byte (0
    // for unlimited, 1 for a given length), and the last cell edits that length. Picking 指定延长 in
    // the end row writes 1 to cEndExType, and iEndEx holds the count.
    auto extension = [&](const char* id, const char* title, int32_t bit, int8_t* type, int32_t* count) {
        auto line = more->addLineWithId(id);
        line->setCellForData(0, title, kToolBitCheck, nullptr, &rec.iFlags, bit);
        line->setCellForData(1, "无限延长", kToolRadio, nullptr, type, 0);
        line->setCellForData(2, "指定延长", kToolRadio, nullptr, type, 1);
        line->setCellForData(3, "", kToolInt32, nullptr, count);
    };
    if (option[3])
        extension("ExtendRight", "向结束段延长", chart::kToolExtendEnd, &rec.line.cEndExType, &rec.line.iEndEx);
    if (option[2])
        extension("ExtendLeft", "向起始段延长", chart::kToolExtendStart, &rec.line.cStartExType, &rec.line.iStartEx);
    struct Switch {
        size_t option;
        const char* id;
        const char* title;
        int32_t bit;
    };
    // Maps an option index to its row and flag bit. For example, a nonzero option[8] adds
    // "Paramete31", which toggles kToolShowParams. The rows share iFlags, so the bits must stay
    // distinct.
    constexpr Switch kSwitches[] = {{4, "Paramete2", "显示交点值", chart::kToolShowCrossValue},
                                    {8, "Paramete31", "显示指参数", chart::kToolShowParams},
                                    {9, "Paramete3", "显示指标值", chart::kToolShowValues},
                                    {12, "Paramete4", "显示划线名称", chart::kToolShowName}};
    for (const auto& s : kSwitches)
        if (option[s.option]) more->addLineWithId(s.id)->setCellForData(0, s.title, kToolBitCheck, nullptr, &rec.iFlags, s.bit);

    // The shorter list wins, so neither is read past its end: 3 stored parameters against 5
    // described ones give rows OtherParameter1 to OtherParameter3. With none in common the whole
    // group is left out.
    const size_t n = std::min(rec.params.size(), kind->params.size());
    if (n == 0) return;
    const Widths columns{100, 60, 30, 30, 30};
    auto params = page_->addGroupWithId("Paramete2", &columns);
    auto header = params->addLineWithId("Paramete");
    const char* titles[] = {"划线", "参数", "颜色", "线型", "线宽"};
    for (int c = 0; c < 5; ++c) header->setCellForData(c, titles[c], kToolLabel, nullptr, nullptr);
    XPROPERTY_FORMAT three;
    three.nDec = 3;
    for (size_t i = 0; i < n; ++i) {
        auto& p = rec.params[i];
        const auto& d = kind->params[i];
        auto line = params->addLineWithId(fmt::format("OtherParameter{}", i + 1));
        // A zero cell value gives a plain name, 1 gives a show check with an editable number, and
        // other values give the check alone. Cells point into rec.params, so its elements must not
        // move while the grid is up.
        if (d.cell != 0) {
            line->setCellForData(0, d.name, kToolCheck, nullptr, &p.lineSet.cShow);
            if (d.cell == 1) line->setCellForData(1, "", kToolDouble, &three, &p.dValue);
        } else {
            line->setCellForData(0, d.name, kToolLabel, nullptr, nullptr);
        }
        lineSetCells(*line, 2, p.lineSet);
    }
}

// Runs after a cell has changed. Only the two buffered texts need copying, found by address and
// not by row id; other cells have already written to the record. strnlen stops at the buffer's end
// even without a terminator, and the free text is cut to kToolLineMaxText. The line is notified
// last, when the record is up to date.
void XChartToolLineProperty::doParameterChanged(XProperty_Line&, XProperty_Cell& cell) {
    auto& rec = line_->getToolLineData();
    if (cell.pData == orderText_)
        rec.mark.text = std::string(orderText_, strnlen(orderText_, sizeof orderText_));
    else if (cell.ppData == &freeText_ && freeText_)
        rec.mark.text = chart::CutUtf8(freeText_, chart::kToolLineMaxText);
    line_->doParameterChanged();
}

void XChartToolLineProperty::doSetOrderMark(const std::string& symbol) {
    // Keeps the typed-text cell in step with the clicked symbol. The buffer changes without the
    // grid knowing, hence the redraw request at the end.
    controls::CopyTextIntoBuffer(symbol, orderText_, sizeof orderText_);
    line_->doSetOrderMark(symbol);
    if (scroll_) scroll_->xPropertyView()->setNeedsDisplay(true);
}

}  // namespace containers
