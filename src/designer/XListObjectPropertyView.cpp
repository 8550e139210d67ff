// The data list page: rows, loading from the list and writing back one row at a time.
#include "designer/XListObjectPropertyView.h"

#include <string_view>

#include "platform/object/ClassBuilder.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XListView.h"

namespace designer {

namespace {

using xviews::XListView;
using xviews::XListViewColor;

// The 13 colour rows and their fields; the other eight colours of the record are never touched.
struct ListColour {
    const char* key;
    int64_t XListViewColor::*field;
};
// The table serves setObject for filling and doSetProperty for storing. Key and field names do not
// always agree: "ListBackground" stands for listBackground1, for instance.
constexpr ListColour kColoursXListObjectPropertyView[] = {
    {"HeaderForeground", &XListViewColor::headerForeground},
    {"HeaderBackground", &XListViewColor::headerBackground},
    {"HeaderBorderColor", &XListViewColor::headerBorderColor},
    {"ListBackground", &XListViewColor::listBackground1},
    {"ListBackground2", &XListViewColor::listBackground2},
    {"ListBorderColor", &XListViewColor::listBorderColor},
    {"HSplitColor", &XListViewColor::horiSplitColor},
    {"VSplitColor", &XListViewColor::vertSplitColor},
    {"VLockSplitColor", &XListViewColor::lockColumnSplitColor},
    {"CursorForeground", &XListViewColor::cursorForeground},
    {"CursorBackground", &XListViewColor::cursorBackground},
    {"MultiForeground", &XListViewColor::multiForeground},
    {"MultiBackground", &XListViewColor::multiBackground},
};

// The mask-check rows over listStyleMask.
constexpr const char* kMaskKeys[] = {
    "AlternatingBackground", "DrawListBorder", "DrawHSplit",      "DrawVSplit",  "DrawLockSplit",
    "DrawCursorForeground",  "MultiSelected",  "MultifidColumns", "HidenHeader", "DescribeData"};

// The list's own rows: its table's properties that name a designer row.
const platform::Class& listClass() {
    return XListView::staticClass();
}

// Null for an empty packet and for an object that is not a data list, so callers need a single
// test.
std::shared_ptr<XListView> listOf(const ZEUIDesignObjectView::Packet& packet) {
    return packet ? std::dynamic_pointer_cast<XListView>(packet->object()) : nullptr;
}

}  // namespace

HX_CLASS(XListObjectPropertyView) {}

// Builds the page from top to bottom at fixed offsets from setY. An inserted row means shifting
// the offsets of those below it by hand. labelWidth is set ahead of the rows it is meant for, so
// the two belong together when code is moved.
XListObjectPropertyView::XListObjectPropertyView() {
    const double y0 = static_cast<double>(setY);
    labelWidth = 80;
    addFont("HeaderFont", "表头字体", {8, y0, 240, 20});
    addFont("ListFont", "列表字体", {8, y0 + 24, 240, 20});
    addEditInteger("LineSpace", declaredCaption(listClass(), "LineSpace"), {8, y0 + 52, 120, 20});
    // Shares the line at y0 + 52 with the line spacing, starting at x = 120. The header colours
    // further down are paired in the same way.
    addEditInteger("LockColumn", declaredCaption(listClass(), "LockColumn"), {120, y0 + 52, 120, 20});
    labelWidth = 10;
    addCheck("ReverseOrder", std::nullopt, declaredTitle(listClass(), "ReverseOrder"), {8, y0 + 76, 300, 20});
    addCheck("ShowHiddenFields", std::nullopt, declaredTitle(listClass(), "ShowHiddenFields"),
             {8, y0 + 100, 300, 20});
    addMaskCheck("HidenHeader", std::nullopt, "隐藏栏目抬头", XListView::kHidenHeader,
                 {8, y0 + 124, 300, 20});
    addMaskCheck("DescribeData", std::nullopt, "显示描述数据", XListView::kDescribeData,
                 {8, y0 + 148, 300, 20});
    addMaskCheck("MultifidColumns", std::nullopt, "水平排列", XListView::kMultifidColumns,
                 {8, y0 + 172, 300, 20});
    addCheck("AutoHeaderCellWidth", std::nullopt, declaredTitle(listClass(), "AutoHeaderCellWidth"),
             {8, y0 + 196, 300, 20});
    addCheck("CanSelectHeader", std::nullopt, declaredTitle(listClass(), "CanSelectHeader"),
             {8, y0 + 220, 300, 20});
    // Takes 60 in height instead of 20 to give the query several lines; the next row therefore
    // starts 64 lower, at y0 + 308.
    addEditText("SQBHeaderCell", std::nullopt, {28, y0 + 244, 300, 60});
    addCheck("UseSystemColorScheme", std::nullopt, declaredTitle(listClass(), "UseSystemColorScheme"),
             {8, y0 + 308, 240, 20});
    labelWidth = 256;
    addLabel("Tab", "------------------------ 表头颜色 -----------------------", "", {8, y0 + 332, 240, 20});
    labelWidth = 80;
    addColor("HeaderForeground", "前景", {8, y0 + 356, 120, 20});
    addColor("HeaderBackground", "背景", {120, y0 + 356, 120, 20});
    addColor("HeaderBorderColor", "边框颜色", {8, y0 + 380, 120, 20});
    addMask("HeaderHAlignment", "表头对齐", ZEUIDesignObjectPropertyPacket::kHAlignment,
            {8, y0 + 404, 120, 20});
    labelWidth = 256;
    addLabel("Tab", "------------------------ 列表颜色 -----------------------", "", {8, y0 + 428, 120, 20});
    labelWidth = 80;
    addColor("ListBackground", "背景1", {8, y0 + 452, 120, 20});
    labelWidth = 10;
    addMaskCheck("AlternatingBackground", std::nullopt, "交叉", XListView::kAlternatingBackground,
                 {140, y0 + 452, 120, 20});
    // Third control on the line at y0 + 452, after the first background colour and the check that
    // switches alternation on.
    addColor("ListBackground2", std::nullopt, {190, y0 + 452, 50, 20});
    // Check and colour pairs: the check's title on the left, the well 72 points in.
    struct Pair {
        const char* check;
        const char* title;
        int64_t bit;
        // Key of the colour row placed beside the check; it has to appear in the colour table
        // above to be loaded and stored.
        const char* colour;
    };
    static constexpr Pair kPairs[] = {
        {"DrawListBorder", "列表边框", XListView::kDrawListBorder, "ListBorderColor"},
        {"DrawHSplit", "水平分割", XListView::kDrawHSplit, "HSplitColor"},
        {"DrawVSplit", "垂直分割", XListView::kDrawVSplit, "VSplitColor"},
        {"DrawLockSplit", "锁定分割", XListView::kDrawLockSplit, "VLockSplitColor"},
        {"DrawCursorForeground", "光标前景", 0x1000000, "CursorForeground"},
        {"MultiSelected", "复选", XListView::kMultiSelected, "MultiForeground"},
    };
    // The index gives both the line and, for the last two pairs, the extra background colour, so
    // the order of kPairs matters.
    for (size_t i = 0; i < std::size(kPairs); ++i) {
        // The pairs run from y0 + 476 to y0 + 596, and the last one ends at y0 + 616, just above
        // the data-item colours at y0 + 624. A seventh pair would start at y0 + 620 and run into
        // that block.
        const double y = y0 + 476 + 24.0 * static_cast<double>(i);
        // Set back on every pass, because the lines below leave it at 80 for the captioned
        // background colours.
        labelWidth = 0;
        addMaskCheck(kPairs[i].check, std::nullopt, kPairs[i].title, kPairs[i].bit, {16, y, 120, 20});
        addColor(kPairs[i].colour, std::nullopt, {88, y, 40, 20});
        labelWidth = 80;
        // The cursor and multiple-selection pairs, at index 4 and 5, have a background colour as
        // well as a foreground one. Neither background has a check of its own.
        if (i == 4) addColor("CursorBackground", "背景", {120, y, 120, 20});
        if (i == 5) addColor("MultiBackground", "背景", {120, y, 120, 20});
    }
    addSDBColor("SDBColor", "---------------------- 数据项颜色 ---------------------", {8, y0 + 624});
    labelWidth = 80;
}

// Fills the page from the list after the base has taken the packet. An object of another type ends
// the load early and leaves the rows as they were.
void XListObjectPropertyView::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    auto list = listOf(packet);
    if (!list) return;
    setFontName(list->headerFontName, static_cast<int64_t>(list->headerPointFontSize), "HeaderFont");
    setFontName(list->listFontName, static_cast<int64_t>(list->listPointFontSize), "ListFont");
    loadDeclaredRows(listClass(), *list);
    // Each row receives the whole mask and its key; the bit it shows was fixed when the row was
    // added.
    for (const char* key : kMaskKeys) setMaskValue(list->listStyleMask, key);
    setStringValue(list->getFieldsSQL(), "SQBHeaderCell");
    for (const auto& c : kColoursXListObjectPropertyView) setColorValue(list->listColor.*(c.field), c.key);
    // The whole mask is shown, but doSetProperty takes back bits 8-11 alone. With a mask of 0x1234
    // and a row value of 0x500 the header ends up with 0x1534.
    setIntegerValue(list->headerStyleMask, "HeaderHAlignment");
    setSDBColorValue(list->sdbColor, "SDBColor");
}

// Finds the edited row through the base and stores that one value. The handlers are tried in turn,
// and done stops the later ones from looking at a key already dealt with. The result is null on
// every path.
ZEUIDesignObjectView::Row XListObjectPropertyView::doSetProperty(
    const std::shared_ptr<platform::Object>& sender) {
    if (!objectPacket_) return nullptr;
    auto row = ZEUIDesignObjectView::doSetProperty(sender);
    auto list = listOf(objectPacket_);
    if (!row || !list) return nullptr;
    XListViewColor colours = list->listColor;
    const std::string& key = row->key;
    // Rows declared by the list's class are stored generically; false means the key needs one of
    // the special cases below.
    bool done = storeDeclaredRow(listClass(), *list, row);
    if (!done && key == "SQBHeaderCell") {
        // Goes through the list's setter, as the text is a query for the header fields and not a
        // plain member.
        list->setFieldsSQL(getStringValue(key));
        done = true;
    }
    for (const auto& c : kColoursXListObjectPropertyView)
        if (!done && key == c.key) {
            colours.*(c.field) = getColorValue(key);
            done = true;
        }
    // The data-item colours are a block of several rows, so the key is tested for belonging to the
    // block instead of being compared with one name.
    if (!done && isSDBColor("SDBColor", key)) {
        // The block starts from the list's record: the changed colours it does not show stay.
        list->sdbColor = getSDBColorValue("SDBColor", list->sdbColor);
        done = true;
    }
    // Only the alignment field: header bits changed since the page was filled stay.
    if (!done && key == "HeaderHAlignment")
        list->headerStyleMask = (list->headerStyleMask & ~int64_t{0xF00}) | (getIntegerValue(key) & 0xF00);
    // Read only now, after the earlier steps, so that a mask change made by one of them is not
    // lost when the value is written back.
    int64_t mask = list->listStyleMask;
    for (const char* m : kMaskKeys)
        if (key == m) mask = getMaskValue(key, mask);
    list->listStyleMask = mask;
    list->listColor = colours;
    // Called for each stored row, whichever handler took it, since fonts, switches and spacing can
    // all alter the layout.
    list->reflashListView();
    return nullptr;
}

// Two font rows share this method, and the key decides whether header or list is changed. A
// missing name keeps the old one, while the size is taken in either case.
void XListObjectPropertyView::changeFont() {
    auto row = doChangeFont();
    auto list = listOf(objectPacket_);
    if (!row || !list) return;
    if (row->key == "HeaderFont") {
        list->headerFontName = getFontNSName(row->key).value_or(list->headerFontName);
        list->headerPointFontSize = static_cast<double>(getFontSize(row->key));
    } else if (row->key == "ListFont") {
        list->listFontName = getFontNSName(row->key).value_or(list->listFontName);
        list->listPointFontSize = static_cast<double>(getFontSize(row->key));
    } else {
        // Leaves before the refresh below, as nothing in the list has changed.
        return;
    }
    list->reflashListView();
}

}  // namespace designer
